// What the desktop's texts need, measured the way Qt's widgets lay them out, for the fitting
// rule (frontends/support/window_fit.h).
//
// Each measure asks the widget that draws the text (its style, frame, margins and text
// layout), so a box sized by it shows its text whole: a label wraps as its own heightForWidth
// says, a read-only text area advances each line by the line height its document layout uses
// (the font's line spacing rounded up, not the rounded font height), a button and a one-line
// field add what their style draws around the text.
#pragma once

#include <QFont>
#include <QString>

#include "frontends/support/window_fit.h"
#include "platform/frontend.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vxt {

// A long device value scrolls in its box rather than stretching the whole window this far.
constexpr double widest_text_fit = 1.6;

// Pixels per 4 horizontal and 8 vertical dialog units of a dialog set in `font`, reckoned as
// the dialog manager does: the average width of the 52 Latin letters, rounded, and the font's
// height. Only base_x and base_y of the result are filled in.
frontend::Metrics dialog_base_units(const QFont& font);

// How wide the button must be to show `text` (mnemonics as it shows them) whole.
int button_width_for(const QPushButton& button, const QString& text);
// How wide the one-line field must be to show `text` whole, with its frame and margins.
int line_edit_width_for(const QLineEdit& edit, const QString& text);
// How tall the word-wrapping label must be to show its text whole `width` wide.
int label_height_for(const QLabel& label, int width);
// How tall the text area must be to show `text` whole `width` wide: its document's lines,
// margin and frame.
int text_area_height_for(const QPlainTextEdit& edit, const QString& text, int width);

// How wide the label or the text area must be to show each of `text`'s own lines unbroken.
int label_lines_width(const QLabel& label);
int text_area_lines_width(const QPlainTextEdit& edit, const QString& text);

// The room the text inside each kind of box really has, from the widget's geometry as it
// stands (what it draws into, not what a measure above assumed).
int button_text_room(const QPushButton& button);
int line_edit_text_room(const QLineEdit& edit);

// How wide a window must be for the title bar to show `caption` whole: the title font (bold,
// as title bars set it, and never smaller than the dialogs' font) plus room for the window
// icon and the title bar's buttons on either side, as a title may be centred.
int caption_width_for(const QString& caption, const QFont& dialog_font);

// The room on the primary screen for a window's client area (its available geometry less
// what a window frame takes).
FitLimits screen_limits(const QFont& dialog_font);

}  // namespace vxt
