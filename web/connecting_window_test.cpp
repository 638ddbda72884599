/*
 * Checks the connecting window against the recording frontend in three ways. The first test checks
 * what the window shows when opened with and without a start_search callback. The second checks
 * that an OK sent from another thread ends a modal run with 1. The third checks that Cancel
 * destroys the window, shows the mode's failure message and ends the process with code 0. That
 * last test runs inside a death-test child, because the window itself ends the process.
 */
#include "web/connecting_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/session_state.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"

namespace vxt {
namespace {

// What the window looked like when the search was started.
Rect rect_at_search;
// Reset before each pass, so true proves the callback ran for that pass's window.
bool searched = false;

// Passed as start_search: it notes where the window stood when the search began, so the test can
// tell that centring came before it.
void note_search(Window* window) {
  searched = true;
  window_rect(window, &rect_at_search);
  set_progress_range(window, progress_indicator, 7);  // the opening sets 100 after this
}

int window_with_search(Window* window, const Event& event) {
  return connecting_window_event(window, event, note_search);
}

using test::shown_snapshot;

TEST(ConnectingWindow, OpeningOrderWithAndWithoutSearch) {
  session = SessionState{};
  // The caption check below shows the whole 31-character label placed behind "Connecting with
  // VXT@".
  std::strcpy(session.device_label, "VX-SERIAL-0123456789-ABCDEFGHIJ");  // 31 characters
  for (const bool with_search : {false, true}) {
    SCOPED_TRACE(with_search);
    // Cleared so the snapshot and the notes belong to this pass's window only.
    recording::clear();
    searched = false;
    Window* w = create_modeless(connecting_dialog,
                                with_search ? window_with_search : connecting_window_proc);
    show_window(w);
    const WindowSnapshot s = shown_snapshot(window_number(w));
    EXPECT_EQ(s.caption, "Connecting with VXT@VX-SERIAL-0123456789-ABCDEFGHIJ");
    EXPECT_EQ(searched, with_search);
    ASSERT_FALSE(s.controls.empty());
    EXPECT_EQ(s.controls[0].id, progress_indicator);
    EXPECT_EQ(s.controls[0].range_max, 100);
    EXPECT_EQ(s.controls[0].position, 0);
    if (with_search) {
      // Centred before the search started.
      EXPECT_EQ(rect_at_search.left, s.x);
      EXPECT_EQ(rect_at_search.top, s.y);
      // x is (1024 - width) halved and rounded down; a width of 401 gives 311.
      EXPECT_EQ(s.x, (1024 - s.width) >> 1);
    }
    destroy_window(w);
  }
}

// The device search runs the window modally; its worker ends it through OK, delivered from
// another thread.
void answer_from_another_thread(Window* window) {
  // Detached, so start_search returns at once and the OK arrives from a thread that is not the one
  // running the window.
  std::thread([window] { send_command(window, command_ok); }).detach();
}

int window_answered_at_once(Window* window, const Event& event) {
  return connecting_window_event(window, event, answer_from_another_thread);
}

TEST(ConnectingWindow, OkFromTheSearchEndsTheModalRunWithOne) {
  recording::clear();
  EXPECT_EQ(run_modal(connecting_dialog, window_answered_at_once), 1);
}

// Cancel in either mode: the window goes first, then the mode's message, then the end.
TEST(ConnectingWindowDeathTest, CancelReportsTheModesMessageAndEnds) {
  // The threads started inside the statement need the threadsafe style, which runs each child as a
  // fresh execution of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int mode;
    const char* message;
  } cases[] = {{1, "Upgrade Failed: User Abort"},
               {0, "Recovery Failed: Cannot find the specified device!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          session = SessionState{};
          session.mode = c.mode;
          recording::clear();
          Window* w = create_modeless(connecting_dialog, connecting_window_proc);
          show_window(w);
          std::thread person([] {
            // Plays the user: waits for the message box and notes whether the window's destroyed
            // note came first. It then prints the line the exit pattern matches and dismisses the
            // box, so the Cancel handling can go on and end the process.
            const MessageSnapshot m = recording::wait_for_message();
            const bool destroyed = test::count_notes(recording::Note::destroyed) > 0;
            std::fprintf(stderr, "message[%s] title[%s] destroyed-first[%d]\n", m.text.c_str(),
                         m.title.c_str(), destroyed ? 1 : 0);
            gesture::dismiss(m.number, nullptr);
          });
          person.detach();
          gesture::press(window_number(w), command_cancel, nullptr);
          for (;;) {
            // Keeps delivering events until the Cancel handling ends the process; the loop itself
            // never leaves.
            poll_event(w);
            sleep_ms(1);
          }
        },
        ::testing::ExitedWithCode(0),
        std::string("message\\[") + c.message +
            "\\] title\\[VXT Firwmare Upgrade Error\\] destroyed-first\\[1\\]");
  }
}

}  // namespace
}  // namespace vxt
