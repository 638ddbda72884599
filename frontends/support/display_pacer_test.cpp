#include "frontends/support/display_pacer.h"

#include <gtest/gtest.h>

namespace vxt {
namespace {

ControlState bar(int position, int max = 1000, int id = 7) {
  ControlState c;
  c.id = id;
  c.kind = ControlKind::progress_bar;
  c.range_min = 0;
  c.range_max = max;
  c.position = position;
  return c;
}

TEST(ProgressDisplay, PositionsOutsideTheRangeAreClampedOnlyForDrawing) {
  struct Case {
    int min, max, position, clamped, filled_of_100;
  } cases[] = {{0, 1000, 500, 500, 50}, {0, 1000, -5, 0, 0}, {0, 1000, 4000, 1000, 100},
               {0, 0, 3, 0, 0},         {10, 5, 7, 10, 0},   {0, 65535, 65535, 65535, 100}};
  for (const Case& c : cases) {
    ControlState b = bar(c.position, c.max);
    b.range_min = c.min;
    EXPECT_EQ(clamped_position(b), c.clamped) << c.min << ".." << c.max << " at " << c.position;
    EXPECT_EQ(drawn_bar(b, 100).filled, c.filled_of_100);
  }
}

TEST(DisplayPacer, TheFirstChangeWakesAndTheRestWaitNewestWinning) {
  DisplayPacer pacer;
  pacer.window_opened(1);
  EXPECT_TRUE(pacer.progress(1, bar(1)));
  EXPECT_FALSE(pacer.progress(1, bar(2)));
  EXPECT_FALSE(pacer.caption(1, "Sending 1"));
  EXPECT_FALSE(pacer.caption(1, "Sending 2"));
  DisplayPacer::Pending taken;
  ASSERT_TRUE(pacer.take(&taken));
  EXPECT_EQ(taken.bars.at({1, 7}).position, 2);
  EXPECT_EQ(taken.captions.at(1), "Sending 2");
  // The thread looks again: nothing came, the pacing stops, the next change wakes it.
  EXPECT_FALSE(pacer.take(&taken));
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(pacer.caption(1, "Sending 3"));
}

TEST(DisplayPacer, AChangeThatDrawsTheSamePictureWakesNoOne) {
  DisplayPacer pacer;
  pacer.window_opened(1);
  pacer.bar_laid_out(1, bar(0), 100);  // 100 units for 1000 steps: ten steps a unit
  EXPECT_FALSE(pacer.progress(1, bar(5)));
  EXPECT_FALSE(pacer.progress(1, bar(9)));
  EXPECT_TRUE(pacer.progress(1, bar(10)));
  DisplayPacer::Pending taken;
  ASSERT_TRUE(pacer.take(&taken));
  EXPECT_EQ(taken.bars.at({1, 7}).position, 10);
  // A change of range is a new picture even at the same fill.
  EXPECT_FALSE(pacer.take(&taken));
  EXPECT_TRUE(pacer.progress(1, bar(20, 2000)));
}

TEST(DisplayPacer, ChangesForWindowsNotMadeYetWaitUntilTheWindowGoes) {
  DisplayPacer pacer;
  pacer.window_opened(1);
  pacer.window_opened(2);
  EXPECT_TRUE(pacer.caption(1, "one"));
  pacer.caption(2, "two");
  DisplayPacer::Pending taken;
  ASSERT_TRUE(pacer.take(&taken));
  pacer.caption(1, "newer");  // came meanwhile: it wins over the put-back one
  pacer.window_closed(2);     // gone: its change is dropped
  pacer.put_back(taken);
  ASSERT_TRUE(pacer.take(&taken));
  EXPECT_EQ(taken.captions.size(), 1u);
  EXPECT_EQ(taken.captions.at(1), "newer");
}

}  // namespace
}  // namespace vxt
