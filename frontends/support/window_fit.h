// The fitting rule: where each control of a window is drawn so that every text is whole.
//
// The templates are in dialog units of an 8-point face, but a person's font, DPI or terminal
// sets the same words wider or taller. The front end measures its texts; the rule first widens
// the window (every position and width by one factor, so order and alignment stay), up to the
// screen or terminal, then lets a wrapping text grow downwards and moves what lies below it
// down by as much, growing the window. Where the template already holds every text, the result
// is the template exactly. Where even the whole screen is too small, the texts that still do
// not fit are marked to scroll.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/frontend.h"

namespace vxt {

// A rectangle in the front end's device units (pixels, or character cells), window-relative.
struct DeviceBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DeviceBox& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

// What a control's text needs to be whole.
enum class TextNeed {
  none,      // nothing of the model's to show whole: typed input, a list, a bar, a picture
  one_line,  // one line that cannot wrap: a button, a one-line read-only text
  wrapping,  // wraps at its box's width and may grow downwards: labels, read-only areas
};
TextNeed text_need(const ControlState& control);

// The front end's measures, in device units, each including what the control draws around its
// text (frames, margins, the caret).
struct FitMeasure {
  // How wide a one_line control must be to show its text.
  std::function<int(const ControlState&)> line_width;
  // How tall a wrapping control must be to show its text wrapped `width` wide.
  std::function<int(const ControlState&, int width)> wrapped_height;
  // The same with the breaks inside paragraphs given up (see flow_text); used only where the
  // text's own breaks leave a text that does not fit even on the whole screen. Optional.
  std::function<int(const ControlState&, int width)> reflowed_height;
  // How wide a wrapping control must be to show each of its text's own lines unbroken.
  // Optional: where given, the window widens for it as far as max_stretch allows, so a text
  // breaks where it breaks itself rather than wrapping inside spare lines of its box; a line
  // longer than that (a paragraph) wraps as wrapped_height says.
  std::function<int(const ControlState&)> own_lines_width;
  // How wide the window must be to show its caption whole in the title bar; 0 when no caption
  // matters.
  int caption_width = 0;
};

struct FitLimits {
  int max_width = 1 << 30;  // the screen or terminal, in device units
  int max_height = 1 << 30;
  // Widen at most this many times the template's width for the texts (a caption may widen
  // further, up to max_width); a paragraph that needs more grows downwards instead.
  double max_stretch = 1.6;
};

struct FittedWindow {
  int width = 0, height = 0;        // the window's client area
  std::vector<DeviceBox> controls;  // in the snapshot's order
  std::vector<bool> scrolls;        // this text still does not fit: its box scrolls
  double stretch = 1.0;             // the factor every position and width was widened by
  bool reflowed = false;            // wrapping texts use reflowed_height's lines
  bool whole() const {
    for (bool s : scrolls)
      if (s) return false;
    return true;
  }
};

// The template's own rectangles in device units, unchanged.
FittedWindow template_layout(const WindowSnapshot& window, int base_x, int base_y);

FittedWindow fit_window(const WindowSnapshot& window, int base_x, int base_y,
                        const FitMeasure& measure, const FitLimits& limits);

// A message window's text area: wide enough for its widest line up to `max_width` (longer
// lines wrap there), at least `min_width` and as wide as the title needs, and tall enough for
// every wrapped line. Never cut: taller than `max_height` only where nothing else can hold it.
struct MessageFit {
  int text_width = 0, text_height = 0;
};
MessageFit fit_message(int widest_line, int title_width, int min_width, int max_width,
                       const std::function<int(int width)>& wrapped_height);

}  // namespace vxt
