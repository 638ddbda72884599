#include "frontends/support/window_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/support/text_flow.h"

namespace vxt {
namespace {

// A front end whose every letter is one device unit across and whose lines are 8 down, with
// base units of 4 and 8: device units are dialog units, so the cases read like templates.
const TextAdvance one_per_letter = [](std::string_view run) {
  return static_cast<int>(run.size());
};

FitMeasure letter_measure(int caption = 0) {
  FitMeasure measure;
  measure.line_width = [](const ControlState& c) { return static_cast<int>(c.text.size()) + 2; };
  measure.wrapped_height = [](const ControlState& c, int width) {
    return 8 * static_cast<int>(flow_text(c.text, width, one_per_letter, false).size());
  };
  measure.reflowed_height = [](const ControlState& c, int width) {
    return 8 * static_cast<int>(flow_text(c.text, width, one_per_letter, true).size());
  };
  measure.caption_width = caption;
  return measure;
}

ControlState control(int id, ControlKind kind, const std::string& text, int x, int y, int w, int h,
                     unsigned style = 0) {
  ControlState c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  c.style = style;
  return c;
}

// Forty words of four letters: 12 to a line 60 across, 14 at 69, 20 at 99.
std::string forty_words() {
  std::string text = "word";
  for (int i = 1; i < 40; ++i) text += " word";
  return text;
}

// A label over a field and a button, with a second label beside the first.
WindowSnapshot sample(const std::string& label_text, const std::string& button_text) {
  WindowSnapshot w;
  w.width_units = 100;
  w.height_units = 60;
  w.controls = {
      control(10, ControlKind::static_text, label_text, 4, 4, 60, 16),
      control(11, ControlKind::static_text, "Side", 70, 4, 20, 8),
      control(12, ControlKind::edit, "", 4, 24, 60, 12),
      control(1, ControlKind::push_button, button_text, 60, 44, 30, 12, style_default),
  };
  return w;
}

TEST(WindowFit, AWindowWhoseTextsFitIsTheTemplateExactly) {
  const WindowSnapshot w = sample("Short label", "OK");
  for (const auto& [bx, by] : {std::pair{4, 8}, {6, 13}, {7, 15}}) {
    const FittedWindow fitted = fit_window(w, bx, by, letter_measure(), FitLimits{});
    const FittedWindow plain = template_layout(w, bx, by);
    EXPECT_EQ(fitted.width, plain.width);
    EXPECT_EQ(fitted.height, plain.height);
    EXPECT_EQ(fitted.controls, plain.controls);
    EXPECT_TRUE(fitted.whole());
    EXPECT_EQ(fitted.stretch, 1.0);
  }
  const FittedWindow plain = template_layout(w, 6, 13);
  EXPECT_EQ(plain.width, 150);  // 100 * 6 / 4
  EXPECT_EQ(plain.height, 97);  // 60 * 13 / 8, rounded down
  EXPECT_EQ(plain.controls[3], (DeviceBox{90, 71, 45, 19}));
}

struct FitCase {
  const char* name;
  std::string label;
  std::string button;
  FitLimits limits;
  int caption;
  // Expected: the window, the label's box, the button's box, whether the label scrolls.
  int width, height;
  DeviceBox label_box, button_box;
  bool label_scrolls;
};

class WindowFitCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitCases, EveryTextWholeOrMarkedToScroll) {
  const FitCase& c = GetParam();
  const WindowSnapshot w = sample(c.label, c.button);
  const FittedWindow fitted = fit_window(w, 4, 8, letter_measure(c.caption), c.limits);
  EXPECT_EQ(fitted.width, c.width);
  EXPECT_EQ(fitted.height, c.height);
  EXPECT_EQ(fitted.controls[0], c.label_box);
  EXPECT_EQ(fitted.controls[3], c.button_box);
  EXPECT_EQ(fitted.scrolls[0], c.label_scrolls);
  // Whatever happened, the side label keeps its row and the field stays under the label.
  EXPECT_EQ(fitted.controls[1].y, 4);
  EXPECT_GE(fitted.controls[2].y, fitted.controls[0].y + fitted.controls[0].height);
  EXPECT_LE(fitted.controls[3].y + fitted.controls[3].height, fitted.height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowFitCases,
    ::testing::Values(
        // "Upgrade Firmware now" needs 22 across in a 30-wide button: fits; a 34-letter one
        // needs 36, so everything is widened by 36/30 (in 1/64 steps: 1.203125).
        FitCase{"ButtonWidensTheWindow",
                "Label",
                "A button text of thirty-four chars",
                FitLimits{},
                0,
                120,
                60,
                {4, 4, 72, 16},
                {72, 44, 36, 12},
                false},
        // Three lines in a box of two with no widening allowed: the label grows by one line,
        // the field and the button move down by as much, the window grows.
        FitCase{"TextGrowsAndMovesWhatIsBelow",
                "first line of it\r\nsecond line\r\nthird line",
                "OK",
                FitLimits{1 << 30, 1 << 30, 1.0},
                0,
                100,
                68,
                {4, 4, 60, 24},
                {60, 52, 30, 12},
                false},
        // The same text may widen: its lines are short, so it still needs three lines; the
        // window grows the same way and is not widened for nothing.
        FitCase{"HardBreaksAreKept",
                "one\r\ntwo\r\nthree",
                "OK",
                FitLimits{},
                0,
                100,
                68,
                {4, 4, 60, 24},
                {60, 52, 30, 12},
                false},
        // Forty words take 4 lines at 60 across; 20 to a line (99 across, 1.65625 in 1/64
        // steps) makes 2, which the box holds: widened, not grown.
        FitCase{"ParagraphWidensFirst",
                forty_words(),
                "OK",
                FitLimits{1 << 30, 1 << 30, 2.0},
                0,
                165,
                60,
                {6, 4, 99, 16},
                {99, 44, 49, 12},
                false},
        // The screen is only 116 across: widened to 14 words a line (69 across), 3 lines, and
        // grown by the third.
        FitCase{"ScreenWidthLimitsTheWidening",
                forty_words(),
                "OK",
                FitLimits{116, 1 << 30, 2.0},
                0,
                115,
                68,
                {4, 4, 69, 24},
                {69, 52, 34, 12},
                false},
        // And only 62 tall: the label gives back what the screen lacks and scrolls.
        FitCase{"ScreenHeightMakesTheTextScroll",
                forty_words(),
                "OK",
                FitLimits{116, 62, 2.0},
                0,
                115,
                62,
                {4, 4, 69, 18},
                {69, 46, 34, 12},
                true},
        // A caption of 150 in a window of 100 widens the window to hold it.
        FitCase{"CaptionWidensTheWindow",
                "Label",
                "OK",
                FitLimits{},
                150,
                150,
                60,
                {6, 4, 90, 16},
                {90, 44, 45, 12},
                false},
        // But never past the screen.
        FitCase{"CaptionStopsAtTheScreen",
                "Label",
                "OK",
                FitLimits{120, 1 << 30, 1.6},
                150,
                120,
                60,
                {4, 4, 72, 16},
                {72, 44, 36, 12},
                false}),
    [](const ::testing::TestParamInfo<FitCase>& p) { return std::string(p.param.name); });

TEST(WindowFit, ReflowOnlyWhereTheTextsOwnBreaksCannotFit) {
  // Four short lines of one paragraph need 4 rows; the box has 2 and the screen room for 3.
  WindowSnapshot w = sample("aa bb\r\ncc dd\r\nee ff\r\ngg hh", "OK");
  const FitLimits tight{100, 68, 1.0};
  const FittedWindow fitted = fit_window(w, 4, 8, letter_measure(), tight);
  EXPECT_TRUE(fitted.reflowed);
  EXPECT_TRUE(fitted.whole());
  EXPECT_EQ(fitted.controls[0].height, 16);  // one joined line fits 60 across
  // With room enough the text's own breaks stay.
  const FittedWindow roomy = fit_window(w, 4, 8, letter_measure(), FitLimits{100, 1000, 1.0});
  EXPECT_FALSE(roomy.reflowed);
  EXPECT_EQ(roomy.controls[0].height, 32);
}

TEST(WindowFit, OwnLinesStayWholeWhereTheWideningAllowsIt) {
  // A 70-letter line between two short ones, in a box 60 across with room for four lines: it
  // could wrap into the spare line, but with the own-lines measure the window widens instead.
  const std::string long_line(70, 'x');
  const WindowSnapshot w = sample("short\r\n" + long_line + "\r\nshort", "OK");
  WindowSnapshot tall = w;
  tall.controls[0].height = 32;
  FitMeasure measure = letter_measure();
  EXPECT_EQ(fit_window(tall, 4, 8, measure, FitLimits{}).stretch, 1.0);
  measure.own_lines_width = [](const ControlState& c) {
    return widest_hard_line(c.text, one_per_letter);
  };
  const FittedWindow fitted = fit_window(tall, 4, 8, measure, FitLimits{});
  EXPECT_EQ(fitted.stretch, 1.0 + 11.0 / 64);  // 70 across needs 60 * 1.171875 (70.3)
  EXPECT_EQ(fitted.controls[0], (DeviceBox{4, 4, 70, 32}));
  // A line no widening could hold is a paragraph: it wraps, and the window stays as it is.
  WindowSnapshot paragraph = tall;
  paragraph.controls[0].text = "short\r\n" + std::string(97, 'x');
  EXPECT_EQ(fit_window(paragraph, 4, 8, measure, FitLimits{}).stretch, 1.0);
}

TEST(WindowFit, AValueNoStretchCouldHoldScrollsWithoutWideningTheWindow) {
  WindowSnapshot w = sample("Label", "OK");
  w.controls.push_back(
      control(13, ControlKind::edit, std::string(200, 'x'), 4, 36, 40, 8, style_read_only));
  const FittedWindow fitted = fit_window(w, 4, 8, letter_measure(), FitLimits{});
  EXPECT_EQ(fitted.stretch, 1.0);
  EXPECT_TRUE(fitted.scrolls[4]);
}

TEST(WindowFit, ControlsBesideAGrownTextKeepTheirPlaceAndColumnsGrowOnce) {
  // Two columns of labels each growing by one line: what is below moves down once, not twice.
  WindowSnapshot w;
  w.width_units = 100;
  w.height_units = 40;
  w.controls = {
      control(20, ControlKind::static_text, "left one\r\nleft two", 4, 4, 40, 8),
      control(21, ControlKind::static_text, "right one\r\nright two", 50, 4, 40, 8),
      control(1, ControlKind::push_button, "OK", 60, 24, 30, 12, style_default),
  };
  const FittedWindow fitted =
      fit_window(w, 4, 8, letter_measure(), FitLimits{1 << 30, 1 << 30, 1.0});
  EXPECT_EQ(fitted.controls[0], (DeviceBox{4, 4, 40, 16}));
  EXPECT_EQ(fitted.controls[1], (DeviceBox{50, 4, 40, 16}));
  EXPECT_EQ(fitted.controls[2].y, 32);
  EXPECT_EQ(fitted.height, 48);
}

TEST(WindowFit, TypedInputListsAndBarsNeverDriveTheLayout) {
  for (ControlKind kind : {ControlKind::edit, ControlKind::drop_down_list,
                           ControlKind::progress_bar, ControlKind::ipv4_field, ControlKind::icon}) {
    ControlState c = control(30, kind, std::string(300, 'w'), 4, 4, 20, 8);
    EXPECT_EQ(text_need(c), TextNeed::none);
  }
  EXPECT_EQ(text_need(control(30, ControlKind::edit, "x", 0, 0, 1, 1, style_read_only)),
            TextNeed::one_line);
  EXPECT_EQ(text_need(control(30, ControlKind::edit, "x", 0, 0, 1, 1,
                              style_read_only | style_multi_line)),
            TextNeed::wrapping);
}

TEST(MessageFit, ShortTextsKeepTheLeastWidthLongOnesWrapAtTheMost) {
  const auto height_of = [](const std::string& text) {
    return [text](int width) {
      return 8 * static_cast<int>(flow_text(text, width, one_per_letter, false).size());
    };
  };
  const std::string short_text = "Done";
  MessageFit fit =
      fit_message(widest_hard_line(short_text, one_per_letter), 10, 40, 100, height_of(short_text));
  EXPECT_EQ(fit.text_width, 40);
  EXPECT_EQ(fit.text_height, 8);

  const std::string long_text(120, 'a');
  const std::string words = "Upgrade Failed: " + std::string(30, 'b') + " " + std::string(70, 'c');
  fit = fit_message(widest_hard_line(words, one_per_letter), 10, 40, 100, height_of(words));
  EXPECT_EQ(fit.text_width, 100);
  EXPECT_EQ(fit.text_height, 16);
  // Every letter is on some line.
  std::size_t letters = 0;
  for (const std::string& line : flow_text(words, fit.text_width, one_per_letter, false))
    letters += line.size();
  EXPECT_EQ(letters, words.size() - 1);  // the space at the wrap

  // The title is the widest: the text area is as wide as the title needs.
  fit = fit_message(4, 70, 40, 100, height_of(short_text));
  EXPECT_EQ(fit.text_width, 70);
}

}  // namespace
}  // namespace vxt
