// The search tick on the connecting window's bar.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"
#include "recovery/device_search.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"

namespace vxt {
namespace {

// The handler ignores every event, so the bar moves only through the direct search_tick calls
// below.
int ignore_events(Window*, const Event&) { return 1; }

TEST(SearchTick, TheBarClimbsToAHundredThenStartsAgainFromZero) {
  recording::clear();
  Window* window = create_modeless(105, ignore_events);
  ASSERT_NE(window, nullptr);
  show_window(window);
  // Starting at 98 shows the wrap in five ticks: 99, 100, then 0, 1, 2. Each tick also sets bar
  // control 1010, so the recorded values match the sampled globals.
  search_progress = 98;
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    search_tick(window);
    shown.push_back(search_progress);
  }
  EXPECT_EQ(shown, (std::vector<int>{99, 100, 0, 1, 2}));
  EXPECT_EQ(test::control_values(0, 1010), shown);
  destroy_window(window);
}

}  // namespace
}  // namespace vxt
