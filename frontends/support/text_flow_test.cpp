/*
 * Checks the line breaking in text_flow.h with a measure that counts every byte as one unit, so
 * each width reads as a number of characters. A table of cases compares flow_text's whole list of
 * lines for fixed texts, widths and reflow settings; further tests check which lines count as
 * banners, that no letter is lost at any width from 1 to 60, and the widest of a text's own lines.
 */
#include "frontends/support/text_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vxt {
namespace {

// One unit per byte: at width 9, "one two" (7) fits but "one two three" (13) does not.
const TextAdvance cells = [](std::string_view run) { return static_cast<int>(run.size()); };
using Lines = std::vector<std::string>;

struct FlowCase {
  const char* name;
  std::string text;
  int width;
  bool reflow;
  Lines lines;
};

class FlowCases : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowCases, Lines) {
  const FlowCase& c = GetParam();
  EXPECT_EQ(flow_text(c.text, c.width, cells, c.reflow), c.lines);
}

// Shared by both warning cases: a banner, a paragraph broken over two lines, an empty line, then a
// last paragraph.
const char* warning_text =
    "* * * Warning * * *\r\nAll settings will be lost\r\nunless you write them down.\r\n\r\n"
    "Press OK.";

// The last argument names each instance after its name field, so names must stay unique and usable
// as test names.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowCases,
    ::testing::Values(
        FlowCase{"Empty", "", 10, false, {""}},
        FlowCase{"FitsAsItIs", "short", 10, false, {"short"}},
        FlowCase{"WrapsAtSpaces", "one two three four", 9, false, {"one two", "three", "four"}},
        FlowCase{"EveryBreakKind", "a\r\nb\nc\rd", 10, false, {"a", "b", "c", "d"}},
        FlowCase{"EmptyLinesStay", "a\r\n\r\nb", 10, false, {"a", "", "b"}},
        FlowCase{"LongWordInPieces", "abcdefghij kl", 4, false, {"abcd", "efgh", "ij", "kl"}},
        FlowCase{"IndentKept", "  x y", 10, false, {"  x y"}},
        FlowCase{"BreaksKeptWithoutReflow",
                 warning_text,
                 40,
                 false,
                 {"* * * Warning * * *", "All settings will be lost", "unless you write them down.",
                  "", "Press OK."}},
        // Reflowed, the paragraph's two lines join and wrap anew; the banner stays alone and
        // never joins the sentence after it.
        FlowCase{"ReflowJoinsParagraphsOnly",
                 warning_text,
                 40,
                 true,
                 {"* * * Warning * * *", "All settings will be lost unless you", "write them down.",
                  "", "Press OK."}}),
    [](const ::testing::TestParamInfo<FlowCase>& p) { return std::string(p.param.name); });

TEST(TextFlow, BannerLines) {
  EXPECT_TRUE(is_banner_line("* * * Warning * * *"));
  EXPECT_TRUE(is_banner_line("  *** Note ***  "));
  // Begins with '*' but ends with 'e', so it is not a banner.
  EXPECT_FALSE(is_banner_line("* a footnote"));
  // A lone '*' both begins and ends with a star, yet must not count as a banner.
  EXPECT_FALSE(is_banner_line("*"));
  EXPECT_FALSE(is_banner_line(""));
}

// At width 1, "Recovery" comes back as eight one-letter lines; the letters joined in order must
// still equal the text without spaces and breaks.
TEST(TextFlow, NoLetterIsLostWhateverTheWidth) {
  const std::string text = "Recovery Failed: Cannot find the specified device\r\nSerial VX0001";
  for (int width = 1; width <= 60; ++width) {
    std::string letters;
    for (const std::string& line : flow_text(text, width, cells, false)) {
      EXPECT_LE(static_cast<int>(line.size()), width) << line;
      for (char c : line)
        if (c != ' ') letters.push_back(c);
    }
    std::string expected;
    for (char c : text)
      if (c != ' ' && c != '\r' && c != '\n') expected.push_back(c);
    EXPECT_EQ(letters, expected) << "width " << width;
  }
}

TEST(TextFlow, WidestHardLine) {
  EXPECT_EQ(widest_hard_line("ab\r\nabcd\r\nabc", cells), 4);
  // An empty text has no width.
  EXPECT_EQ(widest_hard_line("", cells), 0);
}

}  // namespace
}  // namespace vxt
