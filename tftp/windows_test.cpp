// Windows 110, 111 and 114 as the person sees them (the recording front end).
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "core/center_window.h"
#include "core/session_state.h"
#include "core/text.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"
#include "tftp/success_window.h"
#include "tftp/tftp_session.h"
#include "tftp/transfer_window.h"

namespace vxt {
namespace {

using test::shown_snapshot;
using test::text_of;

// Both axes must sit where centered_origin puts a window of that size on the current screen.
void expect_centred(const WindowSnapshot& w) {
  const Size screen = screen_size();
  EXPECT_EQ(w.x, centered_origin(screen.width, w.width));
  EXPECT_EQ(w.y, centered_origin(screen.height, w.height));
}

// Both dialogs share transfer_window_proc, which centres them on opening; each is checked for
// caption, size in dialog units and the Cancel text of control 2.
TEST(TransferWindows, UploadingAndWaitingWindowsOpenCentredWithTheirTexts) {
  struct Case {
    int dialog;
    const char* caption;
    int width_units, height_units;
  } cases[] = {{110, "Uploading Firmware To VXT", 244, 77},
               {114, "Waiting For Firmware Download Request From VXT", 294, 135}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    recording::clear();
    Window* w = create_modeless(c.dialog, transfer_window_proc);
    show_window(w);
    const WindowSnapshot s = shown_snapshot(window_number(w));
    EXPECT_EQ(s.caption, c.caption);
    EXPECT_EQ(s.width_units, c.width_units);
    EXPECT_EQ(s.height_units, c.height_units);
    expect_centred(s);
    EXPECT_EQ(text_of(s, 2), "Cancel");
    destroy_window(w);
  }
}

TEST(SuccessWindow, ShowsTheVersionTheDeviceReportsAndEndsWithOkOrClose) {
  copy_text(session.device_label, "10.1.0.13");
  copy_text(session.device_info.software_version, "2.4.1-device");
  session.device_address = 0x0A01000D;  // 10.1.0.13
  // The image's version differs from the device's, so the check on control 1004 shows which one
  // the window displays.
  copy_text(session.image.version_text, "3.1.8-standin");
  struct Case {
    const char* what;
    bool (*gesture)(int, std::string*);
    int result;
  } cases[] = {
      {"OK", [](int w, std::string* e) { return gesture::press(w, 1, e); }, 1},
      {"Enter", gesture::key_enter, 1},
      {"close box", gesture::close, 0},
      {"Escape", gesture::key_escape, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recording::clear();
    // The success window is modal and blocks until dismissed, so it runs on its own thread while
    // the test finds it and sends the gesture.
    auto result = std::async(std::launch::async, [] { return run_success_window(0x0A01000E); });
    const int number = recording::wait_for_window(success_dialog);
    // A zero number means the window never appeared, and nothing after this could be checked.
    ASSERT_NE(number, 0);
    const WindowSnapshot s = shown_snapshot(number);
    EXPECT_TRUE(s.modal);
    EXPECT_EQ(s.caption, "VXT@10.1.0.13 Upgrade Successful!");
    EXPECT_EQ(text_of(s, 1007),
              "Your VXT has been successfully\r\nupgraded to the version shown\r\nbelow.");
    EXPECT_EQ(text_of(s, 1004), "2.4.1-device") << "the device's answer, not the image's version";
    // The address the final check reached, not the one typed (10.1.0.13).
    EXPECT_EQ(text_of(s, success_web_label), "http://10.1.0.14/");
    expect_centred(s);
    ASSERT_TRUE(c.gesture(number, nullptr));
    // OK and Enter end the window with 1; the close box and Escape end it with 0.
    EXPECT_EQ(result.get(), c.result);
  }
}

}  // namespace
}  // namespace vxt
