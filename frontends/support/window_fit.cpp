#include "frontends/support/window_fit.h"

#include <algorithm>
#include <cmath>

#include "frontends/support/dialog_units.h"

namespace vxt {

TextNeed text_need(const ControlState& control) {
  const bool read_only = (control.style & style_read_only) != 0;
  switch (control.kind) {
    case ControlKind::static_text:
      return TextNeed::wrapping;
    case ControlKind::push_button:
      return TextNeed::one_line;
    case ControlKind::edit:
      if (!read_only) return TextNeed::none;  // what a person types scrolls in its box
      return (control.style & style_multi_line) ? TextNeed::wrapping : TextNeed::one_line;
    default:
      return TextNeed::none;
  }
}

namespace {

int across(int units, int base_x, double stretch) {
  return static_cast<int>(std::floor(units * base_x * stretch / 4.0 + 1e-9));
}

// Boxes of the window widened by `stretch`, heights as the template has them.
FittedWindow stretched(const WindowSnapshot& window, int base_x, int base_y, double stretch) {
  FittedWindow fitted;
  fitted.stretch = stretch;
  fitted.width = across(window.width_units, base_x, stretch);
  fitted.height = dialog_units_down(window.height_units, base_y);
  for (const ControlState& c : window.controls) {
    DeviceBox box;
    box.x = across(c.x, base_x, stretch);
    box.y = dialog_units_down(c.y, base_y);
    box.width = across(c.width, base_x, stretch);
    box.height = dialog_units_down(c.height, base_y);
    fitted.controls.push_back(box);
  }
  fitted.scrolls.assign(window.controls.size(), false);
  return fitted;
}

bool has_text(const ControlState& c) { return !c.text.empty(); }

// The least stretch, in steps of 1/64, at which `fits` holds, or `most` when none does.
template <typename Fits>
double least_stretch(double most, Fits fits) {
  if (fits(1.0)) return 1.0;
  for (double s = 1.0 + 1.0 / 64; s < most; s += 1.0 / 64) {
    if (fits(s)) return s;
  }
  return most;
}

// Grows wrapping texts by `growth` (device units per control) and moves what lies below each
// down; returns the window's new height. A control lies below another when its template top is
// at or under the other's template bottom.
int grow(const WindowSnapshot& window, const std::vector<DeviceBox>& base,
         const std::vector<int>& growth, int base_height, std::vector<DeviceBox>* out) {
  const std::size_t n = base.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return window.controls[a].y < window.controls[b].y;
  });
  std::vector<int> bottom_moved(n, 0);  // how far each control's bottom went down
  *out = base;
  int lowest_moved = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = order[k];
    const ControlState& c = window.controls[i];
    int shift = 0;
    for (std::size_t m = 0; m < k; ++m) {
      const std::size_t j = order[m];
      const ControlState& above = window.controls[j];
      if (above.y + above.height <= c.y) shift = std::max(shift, bottom_moved[j]);
    }
    (*out)[i].y += shift;
    (*out)[i].height += growth[i];
    bottom_moved[i] = shift + growth[i];
    lowest_moved = std::max(lowest_moved, bottom_moved[i]);
  }
  return base_height + lowest_moved;
}

FittedWindow fit_heights(const WindowSnapshot& window, const FittedWindow& wide,
                         const std::function<int(const ControlState&, int)>& height_of,
                         const FitLimits& limits) {
  const std::size_t n = window.controls.size();
  std::vector<int> growth(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ControlState& c = window.controls[i];
    if (text_need(c) != TextNeed::wrapping || !has_text(c)) continue;
    const int needed = height_of(c, wide.controls[i].width);
    growth[i] = std::max(0, needed - wide.controls[i].height);
  }
  FittedWindow fitted = wide;
  fitted.height = grow(window, wide.controls, growth, wide.height, &fitted.controls);
  // Too tall for the screen: the texts that grew most give back growth, and scroll.
  const int limit = std::max(limits.max_height, wide.height);
  for (std::size_t round = 0; round < n && fitted.height > limit; ++round) {
    auto largest = std::max_element(growth.begin(), growth.end());
    if (*largest <= 0) break;
    const std::size_t i = static_cast<std::size_t>(largest - growth.begin());
    *largest = std::max(0, *largest - (fitted.height - limit));
    fitted.scrolls[i] = true;
    fitted.height = grow(window, wide.controls, growth, wide.height, &fitted.controls);
  }
  return fitted;
}

}  // namespace

FittedWindow template_layout(const WindowSnapshot& window, int base_x, int base_y) {
  return stretched(window, base_x, base_y, 1.0);
}

FittedWindow fit_window(const WindowSnapshot& window, int base_x, int base_y,
                        const FitMeasure& measure, const FitLimits& limits) {
  const FittedWindow plain = stretched(window, base_x, base_y, 1.0);
  const double screen_stretch =
      plain.width > 0 ? std::max(1.0, static_cast<double>(limits.max_width) / plain.width) : 1.0;
  const double text_most = std::min(std::max(1.0, limits.max_stretch), screen_stretch);

  double stretch = 1.0;
  std::vector<bool> line_cut(window.controls.size(), false);
  for (std::size_t i = 0; i < window.controls.size(); ++i) {
    const ControlState& c = window.controls[i];
    if (!has_text(c) || plain.controls[i].width <= 0) continue;
    const TextNeed need = text_need(c);
    if (need == TextNeed::one_line && measure.line_width) {
      const int needed = measure.line_width(c);
      const double s =
          least_stretch(text_most, [&](double t) { return across(c.width, base_x, t) >= needed; });
      // A value no stretch could hold (a long device text) scrolls in its box rather than
      // stretching the whole window for nothing.
      if (across(c.width, base_x, s) >= needed) {
        stretch = std::max(stretch, s);
      } else {
        line_cut[i] = true;
      }
    } else if (need == TextNeed::wrapping && measure.wrapped_height) {
      // Widen as far as it helps: to hold the text in its box, or else to the fewest lines
      // the widest window allows (lines the text breaks itself never get fewer).
      const int at_most = measure.wrapped_height(c, across(c.width, base_x, text_most));
      const int height = std::max(plain.controls[i].height, at_most);
      const double s = least_stretch(text_most, [&](double t) {
        return measure.wrapped_height(c, across(c.width, base_x, t)) <= height;
      });
      stretch = std::max(stretch, s);
      if (measure.own_lines_width) {
        const int widest = measure.own_lines_width(c);
        const double k = least_stretch(
            text_most, [&](double t) { return across(c.width, base_x, t) >= widest; });
        if (across(c.width, base_x, k) >= widest) stretch = std::max(stretch, k);
      }
    }
  }
  if (measure.caption_width > plain.width && plain.width > 0) {
    const double s = least_stretch(screen_stretch, [&](double t) {
      return across(window.width_units, base_x, t) >= measure.caption_width;
    });
    stretch = std::max(stretch, s);
  }
  const FittedWindow wide = stretched(window, base_x, base_y, stretch);

  FittedWindow fitted = fit_heights(window, wide, measure.wrapped_height, limits);
  if (!fitted.whole() && measure.reflowed_height) {
    FittedWindow reflowed = fit_heights(window, wide, measure.reflowed_height, limits);
    reflowed.reflowed = true;
    const auto cut = [](const FittedWindow& f) {
      return std::count(f.scrolls.begin(), f.scrolls.end(), true);
    };
    if (cut(reflowed) < cut(fitted) ||
        (cut(reflowed) == cut(fitted) && reflowed.height < fitted.height))
      fitted = reflowed;
  }
  for (std::size_t i = 0; i < line_cut.size(); ++i) {
    if (line_cut[i] &&
        across(window.controls[i].width, base_x, stretch) < measure.line_width(window.controls[i]))
      fitted.scrolls[i] = true;
  }
  return fitted;
}

MessageFit fit_message(int widest_line, int title_width, int min_width, int max_width,
                       const std::function<int(int width)>& wrapped_height) {
  MessageFit fit;
  max_width = std::max(max_width, min_width);
  fit.text_width = std::clamp(std::max(widest_line, title_width), min_width, max_width);
  fit.text_height = wrapped_height(fit.text_width);
  return fit;
}

}  // namespace vxt
