#include "frontends/tui/tui_layout.h"

#include <algorithm>
#include <tuple>

#include "frontends/support/text_flow.h"

namespace vxt::tui {
namespace {

constexpr int units_per_column = 4;
constexpr int min_units_per_row = 8;
constexpr int max_units_per_row = 12;

int round_div(int value, int by) { return (value * 2 + by) / (by * 2); }

const TextAdvance cell_advance = [](std::string_view run) { return cells(run); };

bool is_label(const ControlState& c) { return c.kind == ControlKind::static_text; }

bool multi_line_text(const ControlState& c) {
  return c.kind == ControlKind::edit && (c.style & style_multi_line);
}

// The lines of a text in a box `width` cells wide; a label keeps its last cell free.
std::vector<std::string> flowed(const ControlState& c, int width, bool reflow) {
  const int columns = std::max(1, width - (is_label(c) ? 1 : 0));
  return flow_text(c.text, columns, cell_advance, reflow);
}

// The widest line of a text, as the text breaks itself (paragraphs joined when `reflow`).
int widest_line(const ControlState& c, bool reflow) {
  int widest = 0;
  for (const std::string& line : flow_text(c.text, 1 << 20, cell_advance, reflow))
    widest = std::max(widest, cells(line));
  return widest + (is_label(c) ? 1 : 0);
}

int across(int col, double stretch) { return static_cast<int>(col * stretch + 1e-9); }

int line_width(const ControlState& c) {
  if (c.kind != ControlKind::push_button) return cells(c.text);
  std::string label = c.text;
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return cells(label) + 2;  // "<" and ">", or "[" and "]"
}

// How far the window widens before the fitting rule sees it: until every wrapping text's own
// lines fit its box, so that a line the text breaks itself never wraps short of its end and
// leaves a lone word below. A text whose lines would need more than the fitting rule's usual
// widening, or more than the terminal (a paragraph written as one line), is left to wrap: the
// window then keeps its size whatever the terminal's, as long as the terminal holds it. A
// window wider than the terminal already scrolls sideways: there it also widens for its
// one-line texts, which would otherwise be cut.
double line_stretch(const WindowSnapshot& window, int max_cols, bool reflow) {
  const int width = round_div(window.width_units, units_per_column);
  if (width <= 0) return 1.0;
  const double most =
      std::min(FitLimits{}.max_stretch, std::max(1.0, static_cast<double>(max_cols) / width));
  const bool sideways = width > max_cols;
  double stretch = 1.0;
  for (const ControlState& c : window.controls) {
    const TextNeed need_kind = text_need(c);
    if (c.text.empty() || need_kind == TextNeed::none) continue;
    if (need_kind == TextNeed::one_line && !sideways) continue;
    const int col = round_div(c.x, units_per_column);
    const int end = round_div(c.x + c.width, units_per_column);
    const int need = need_kind == TextNeed::one_line ? line_width(c) : widest_line(c, reflow);
    const double limit = need_kind == TextNeed::one_line ? 4.0 : most;
    for (double s = stretch; s <= limit; s += 1.0 / 64) {
      if (across(end, s) - across(col, s) >= need) {
        stretch = s;
        break;
      }
    }
  }
  return stretch;
}

// The window with every control put on whole cells at `u` vertical units per row and widened
// by `stretch`, in units that base units of 1 (4 across and 8 down to a cell) turn back into
// those cells.
WindowSnapshot on_cells(const WindowSnapshot& window, int u, double stretch) {
  WindowSnapshot cells = window;
  int right = 0, bottom = 0;
  for (ControlState& c : cells.controls) {
    const int col = across(round_div(c.x, units_per_column), stretch);
    const int cols = std::max(1, across(round_div(c.x + c.width, units_per_column), stretch) - col);
    int row = 0, rows = 1;
    const bool tall = multi_line_text(c) || (is_label(c) && c.height * 2 > u * 3);
    if (tall) {
      row = round_div(c.y, u);
      rows = std::max(1, round_div(c.y + c.height, u) - row);
    } else {
      // The template's height of a drop-down list includes its dropped list.
      const int height = c.kind == ControlKind::drop_down_list ? 14 : c.height;
      row = (c.y + height / 2) / u;
      rows = c.kind == ControlKind::icon ? std::max(1, round_div(c.height, u)) : 1;
    }
    c.x = col * 4;
    c.width = cols * 4;
    c.y = row * 8;
    c.height = rows * 8;
    right = std::max(right, col + cols);
    bottom = std::max(bottom, row + rows);
  }
  cells.width_units =
      std::max(across(round_div(window.width_units, units_per_column), stretch), right) * 4;
  cells.height_units = std::max(round_div(window.height_units, u), bottom) * 8;
  return cells;
}

FitMeasure cell_measure(const WindowSnapshot& window, bool reflow) {
  FitMeasure measure;
  measure.line_width = line_width;
  measure.wrapped_height = [reflow](const ControlState& c, int width) {
    return static_cast<int>(flowed(c, width, reflow).size());
  };
  // The title sits in the top edge between a corner and a space on each side.
  measure.caption_width = window.caption.empty() ? 0 : cells(window.caption) + 4;
  return measure;
}

int overflowing_texts(const WindowSnapshot& window, const CellLayout& layout) {
  int count = 0;
  for (std::size_t i = 0; i < window.controls.size(); ++i) {
    const ControlState& c = window.controls[i];
    if (shows_wrapped_text(c) && text_view(c, layout.boxes[i], layout.reflowed, 0).overflows())
      ++count;
  }
  return count;
}

}  // namespace

int cells(std::string_view text) { return static_cast<int>(text.size()); }

bool shows_wrapped_text(const ControlState& control) {
  return text_need(control) == TextNeed::wrapping;
}

CellLayout lay_out(const WindowSnapshot& window, int terminal_cols, int terminal_rows) {
  FitLimits limits;
  limits.max_width = std::max(1, terminal_cols - 2);
  limits.max_height = std::max(1, terminal_rows - 2);
  // A cell holds fewer letters than the dialog font: a window may take the whole terminal.
  limits.max_stretch = 1 << 20;
  CellLayout best;
  std::tuple<bool, int, int> best_rank{true, 1 << 30, 1 << 30};
  // The texts' own line breaks at any row height before paragraphs flowed anew.
  for (bool reflow : {false, true}) {
    const FitMeasure measure = cell_measure(window, reflow);
    const double stretch = line_stretch(window, limits.max_width, reflow);
    for (int u = min_units_per_row; u <= max_units_per_row; ++u) {
      const WindowSnapshot snapped = on_cells(window, u, stretch);
      const FittedWindow fitted = fit_window(snapped, 1, 1, measure, limits);
      CellLayout layout;
      layout.cols = fitted.width;
      layout.rows = fitted.height;
      layout.boxes = fitted.controls;
      layout.reflowed = reflow;
      layout.units_per_row = u;
      for (const DeviceBox& box : layout.boxes) {
        layout.cols = std::max(layout.cols, box.x + box.width);
        layout.rows = std::max(layout.rows, box.y + box.height);
      }
      const int overflowing = overflowing_texts(window, layout);
      const bool fits = layout.fits(terminal_cols, terminal_rows);
      if (fits && overflowing == 0) return layout;
      // Otherwise: one that fits the terminal with the fewest texts that scroll, else the
      // most compact, whose view then scrolls.
      const std::tuple<bool, int, int> rank{!fits, fits ? overflowing : layout.rows,
                                            fits ? 0 : overflowing};
      if (rank < best_rank) {
        best_rank = rank;
        best = layout;
      }
    }
  }
  return best;
}

TextView text_view(const ControlState& control, const DeviceBox& box, bool reflowed, int first) {
  TextView view;
  const int rows = std::max(1, box.height);
  view.columns = std::max(1, box.width - (is_label(control) ? 1 : 0));
  view.lines = flowed(control, box.width, reflowed);
  if (static_cast<int>(view.lines.size()) > rows) {
    // The marks take the last column and a blank parts them from the text, which wraps short
    // of both ("VXT v", never "VXTv").
    view.columns = std::max(1, box.width - 2);
    view.lines = flow_text(control.text, view.columns, cell_advance, reflowed);
  }
  const int most = std::max(0, static_cast<int>(view.lines.size()) - rows);
  view.first = std::clamp(first, 0, most);
  view.more_above = view.first > 0;
  view.more_below = view.first < most;
  return view;
}

MessageLayout lay_out_message(const std::string& title, const std::string& text,
                              int terminal_cols) {
  // Two cells of margin on each side of the text, inside the frame.
  const int room = std::max(1, terminal_cols - 2 - 4);
  const int most = std::min(message_max_text_columns, room);
  const int least = std::min(message_min_columns - 4, most);
  const auto lines_at = [&text](int width) { return flow_text(text, width, cell_advance, false); };
  const MessageFit fit =
      fit_message(widest_hard_line(text, cell_advance), cells(title) + 4, least, most,
                  [&](int width) { return static_cast<int>(lines_at(width).size()); });
  MessageLayout layout;
  layout.lines = lines_at(fit.text_width);
  layout.cols = fit.text_width + 4;
  // The frame, a blank row, the text, a blank row, the OK button, the frame.
  layout.rows = static_cast<int>(layout.lines.size()) + 5;
  return layout;
}

}  // namespace vxt::tui
