// The widening that keeps the templates' texts whole, judged by what it is for: with the scale
// applied, each line that must stay whole fits its box, and a text that may wrap takes no more
// lines than its box holds.
#include "frontends/qt/qt_text_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include <string>

#include "frontends/qt/qt_texts.h"

namespace vxt {
namespace {

QFont test_font() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(8);
  return font;
}

frontend::Metrics test_metrics() {
  frontend::Metrics m;
  m.base_x = 6;
  m.base_y = QFontMetrics(test_font()).height();
  return m;
}

// Room in pixels of a control `units` dialog units wide at `scale`.
double room(int units, double scale) { return units * test_metrics().base_x / 4.0 * scale; }

int advance(const std::string& line) {
  return QFontMetrics(test_font()).horizontalAdvance(from_bytes(line));
}

ControlState label(const std::string& text, int width, int height) {
  ControlState c;
  c.kind = ControlKind::static_text;
  c.text = text;
  c.width = width;
  c.height = height;
  return c;
}

double scale_of(const ControlState& control) {
  WindowSnapshot w;
  w.controls = {control};
  return text_fit_scale(w, test_metrics(), test_font());
}

TEST(TextFit, EachLineThatMustStayWholeFitsOnceScaled) {
  const std::string one_line = "Uploading Firmware To VXT";
  const int width = advance(one_line) * 4 / test_metrics().base_x * 9 / 10;  // 10% short
  struct Case {
    const char* what;
    ControlState control;
    std::string widest_line;
    int overhead;
  } cases[] = {
      {"a one-line label", label(one_line, width, 8), one_line, label_overhead},
      {"lines of their own in a tall label", label("short\r\n" + one_line + "\r\nshort", width, 40),
       one_line, label_overhead},
      {"a button",
       [&] {
         ControlState c = label(one_line, width, 14);
         c.kind = ControlKind::push_button;
         return c;
       }(),
       one_line, button_overhead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double scale = scale_of(c.control);
    EXPECT_GT(scale, 1.0);
    EXPECT_LE(advance(c.widest_line) + c.overhead, room(c.control.width, scale) + 0.5);
  }
}

TEST(TextFit, WhatFitsOrMayScrollOrWrapLeavesTheWindowAsItIs) {
  ControlState typed = label(std::string(200, 'W'), 40, 14);
  typed.kind = ControlKind::edit;  // a box a person types into scrolls
  const std::string paragraph(400, 'x');
  struct Case {
    const char* what;
    ControlState control;
  } cases[] = {
      {"a label with room to spare", label("OK", 50, 8)},
      {"an edit box a person types into", typed},
      {"a line no stretch could hold: a paragraph", label(paragraph, 40, 8)},
      {"no text", label("", 10, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scale_of(c.control), 1.0);
  }
}

TEST(TextFit, AWrappingTextTakesNoMoreLinesThanItsBoxHolds) {
  const std::string text =
      "Please do not unplug the power of your VXT until the Status Light stops blinking";
  const QFontMetrics fm(test_font());
  // Two lines tall, and just too narrow for the text to wrap into two at the template's width.
  const int lines_tall = 2;
  const int height = lines_tall * fm.height() * 8 / test_metrics().base_y + 1;
  int width = 400;
  while (wrapped_line_count(fm, from_bytes(text),
                            static_cast<int>(room(width, 1.0)) - label_overhead) <= lines_tall)
    --width;
  const double scale = scale_of(label(text, width, height));
  EXPECT_GT(scale, 1.0);
  EXPECT_LE(scale, widest_text_fit);
  EXPECT_LE(wrapped_line_count(fm, from_bytes(text),
                               static_cast<int>(room(width, scale)) - label_overhead),
            lines_tall);
}

TEST(TextFit, NoWindowIsStretchedBeyondTheWidestFit) {
  WindowSnapshot w;
  const std::string line = "Updating Firmware to VXT@255.255.255.255";
  // Just short of what the widest fit could hold, in a box that is far too narrow.
  const int width = static_cast<int>(advance(line) * 4 / test_metrics().base_x / widest_text_fit);
  w.controls = {label(line, width + 1, 8), label("OK", 50, 8)};
  EXPECT_LE(text_fit_scale(w, test_metrics(), test_font()), widest_text_fit);
}

}  // namespace
}  // namespace vxt

int main(int argc, char** argv) {
  // Fonts need an application, which needs a platform, also when the tests are only listed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
