#include "frontends/support/accessible_names.h"

#include <algorithm>
#include <climits>

#include "frontends/support/text_flow.h"

namespace vxt {

namespace {

// A drop-down's template height includes its dropped list; the closed box is a line tall.
constexpr int one_line_height = 14;
// Dialog units of slack: templates place labels and fields by hand.
constexpr int slack = 3;
// A text further above than this is something else (a paragraph that ends a screen's part).
constexpr int most_gap_above = 8;

int shown_height(const ControlState& c) {
  return c.kind == ControlKind::drop_down_list ? std::min(c.height, one_line_height) : c.height;
}

bool is_paragraph(const ControlState& c) {
  return c.kind == ControlKind::edit && (c.style & style_read_only) && (c.style & style_multi_line);
}

std::string without_mnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" stands for one '&'
    out.push_back(text[i]);
  }
  return out;
}

std::string last_line(const std::string& text) {
  const std::vector<std::string> lines = hard_lines(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->find_first_not_of(" \t") != std::string::npos) return *line;
  }
  return "";
}

}  // namespace

bool needs_label(const ControlState& control) {
  switch (control.kind) {
    case ControlKind::edit:
      return !is_paragraph(control);
    case ControlKind::ipv4_field:
    case ControlKind::drop_down_list:
      return true;
    default:
      return false;
  }
}

int label_control(const WindowSnapshot& window, std::size_t index) {
  if (index >= window.controls.size()) return -1;
  const ControlState& field = window.controls[index];
  const int top = field.y, bottom = field.y + shown_height(field);
  const int centre = (top + bottom) / 2;
  const auto index_of = [&window](const ControlState& c) {
    return static_cast<int>(&c - window.controls.data());
  };

  // On the field's row, to its left: the nearest.
  const ControlState* beside = nullptr;
  for (const ControlState& c : window.controls) {
    if (c.kind != ControlKind::static_text || c.text.empty()) continue;
    const int c_centre = c.y + c.height / 2;
    const bool same_row =
        (c_centre >= top && c_centre <= bottom) || (centre >= c.y && centre <= c.y + c.height);
    if (same_row && c.x + c.width <= field.x + slack && (!beside || c.x > beside->x)) beside = &c;
  }
  if (beside) return index_of(*beside);

  // Right above it, overlapping it across: the nearest.
  const ControlState* above = nullptr;
  int gap = INT_MAX;
  for (const ControlState& c : window.controls) {
    if (&c == &field || c.text.empty()) continue;
    if (c.kind != ControlKind::static_text && !is_paragraph(c)) continue;
    const int c_bottom = c.y + c.height;
    const bool overlaps = c.x < field.x + field.width && field.x < c.x + c.width;
    if (overlaps && c_bottom <= top + slack && top - c_bottom <= most_gap_above &&
        top - c_bottom < gap) {
      gap = top - c_bottom;
      above = &c;
    }
  }
  return above ? index_of(*above) : -1;
}

std::string control_label(const WindowSnapshot& window, std::size_t index) {
  const int label = label_control(window, index);
  if (label < 0) return "";
  const ControlState& c = window.controls[static_cast<std::size_t>(label)];
  return without_mnemonics(is_paragraph(c) ? last_line(c.text) : c.text);
}

}  // namespace vxt
