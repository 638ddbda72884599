// How much wider than its template a window is drawn so that its texts break only where the
// templates' own font breaks them.
//
// The templates were sized for "MS Sans Serif"; the face that stands in for it (DejaVu Sans on
// most Linux desktops) sets the same words wider relative to its average letter, so the base
// units alone do not hold the texts. A text that carries its own line breaks must keep each
// line whole; one without breaks may wrap within the lines its box is tall enough for, as the
// original does, and so may a line far longer than its box (a paragraph). What a person types
// is left out: its box scrolls.
#pragma once

#include <QFont>

#include "platform/frontend.h"

namespace vxt {

// A long device value scrolls in its box rather than stretching the whole window this far.
constexpr double widest_text_fit = 1.6;

// Pixels a line of text needs beyond its own advance inside each kind of box (frames, margins,
// the caret).
constexpr int text_area_overhead = 6;
constexpr int text_line_overhead = 10;
constexpr int label_overhead = 2;
constexpr int button_overhead = 12;

// Pixels per 4 horizontal and 8 vertical dialog units of a dialog set in `font`, reckoned as
// the dialog manager does: the average width of the 52 Latin letters, rounded, and the font's
// height. Only base_x and base_y of the result are filled in.
frontend::Metrics dialog_base_units(const QFont& font);

// The horizontal scale, 1 to widest_text_fit, for the window's texts set in `font` with the
// given base units; 1 when everything fits.
double text_fit_scale(const WindowSnapshot& window, const frontend::Metrics& metrics,
                      const QFont& font);

// Lines of `text` when it wraps at `width` pixels (as a word-wrapping label or text area does).
int wrapped_line_count(const QFontMetrics& font_metrics, const QString& text, int width);

}  // namespace vxt
