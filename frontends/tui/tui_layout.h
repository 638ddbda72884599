// Where the terminal program draws each control, in character cells, and which lines of a text
// each box shows. No curses here: the layout is the same whether a terminal draws it or a test
// reads it.
//
// Dialog units to cells: one column is 4 horizontal units (the dialog font's average letter);
// one row is 8 vertical units where the window fits the terminal that way, otherwise up to 12.
// One-row controls (buttons, fields, labels) sit on the row of their vertical centre, so a
// label and the field beside it share a row. The fitting rule (frontends/support/window_fit.h)
// then widens the window up to the terminal and lets a text grow downwards, so that every text
// is whole; where its own line breaks leave a text too tall for the terminal, its paragraphs
// are flowed anew to the width there is. Only where the whole terminal is too small does a
// text scroll inside its box, its last column kept for the marks ("^", "v").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontends/support/window_fit.h"
#include "platform/frontend.h"

namespace vxt::tui {

// A model text takes one cell per byte: its bytes are Latin-1 code points, each one wide.
int cells(std::string_view text);

struct CellLayout {
  int rows = 0, cols = 0;        // inside the frame
  std::vector<DeviceBox> boxes;  // per control in the snapshot's order; x column, y row
  bool reflowed = false;         // paragraphs flowed anew to the width of their boxes
  int units_per_row = 8;         // vertical dialog units per row
  bool fits(int terminal_cols, int terminal_rows) const {
    return cols + 2 <= terminal_cols && rows + 2 <= terminal_rows;
  }
};

// The layout of `window` in a terminal of that size (frame included).
CellLayout lay_out(const WindowSnapshot& window, int terminal_cols, int terminal_rows);

// Whether the control's text is one that wraps and may scroll in its box: labels and read-only
// text areas.
bool shows_wrapped_text(const ControlState& control);

// What a box of a wrapping text shows: `rows` lines from `first` on, each at most `columns`
// cells, and whether lines lie above or below (marked in the box's last column, which the
// text then never reaches: a blank column parts them). A label keeps its last column free,
// so that the control beside it never touches its last letter.
struct TextView {
  std::vector<std::string> lines;  // every line of the text as the box wraps it
  int first = 0;                   // the first line shown, within range
  int columns = 0;                 // the cells a line may take
  bool more_above = false, more_below = false;
  bool overflows() const { return more_above || more_below; }
};
TextView text_view(const ControlState& control, const DeviceBox& box, bool reflowed, int first);

// A message window: its size with the frame, and the lines of its text.
struct MessageLayout {
  int rows = 0, cols = 0;
  std::vector<std::string> lines;
};
// Message windows are at least this wide (160 units, as the model sizes them).
constexpr int message_min_columns = 40;
// Longer message lines wrap at this width.
constexpr int message_max_text_columns = 60;
MessageLayout lay_out_message(const std::string& title, const std::string& text, int terminal_cols);

}  // namespace vxt::tui
