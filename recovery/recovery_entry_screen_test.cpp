// The recovery entry screen (dialog 142), run on a wizard thread while the test plays the
// person.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>

#include "core/random.h"
#include "core/session_state.h"
#include "platform/window.h"
#include "recovery/recovery_entry_screen.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"

namespace vxt {
namespace {

using test::control_of;
using test::text_of;

// The adapter check and the common text are written out whole, so the test checks the screen's
// joined result against the complete expected text.
const char* const adapter_instructions =
    "Before proceeding, please confirm that the VXT's\r\nStatus LED is blinking repeatedly with "
    "the pattern:\r\nshort-short-short-long-long-short-short-short.\r\nOtherwise, restart this "
    "utility and select the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide the "
    "serial number of the VXT unit.\r\nThe serial number is printed on the bar code\r\nlabel "
    "located at the back cover of the unit.\r\nPlease also make sure that the VXT is in the\r\n"
    "same subnet as this PC.\r\n";

// This is the expected text for device_kind 1. Only the first paragraph differs from the adapter
// text.
const char* const phone_instructions =
    "Before proceeding, please confirm that the IP\r\nPhone screen is showing the "
    "message:\r\n\"S.O.S. Phone In Recovery Mode\"\r\nOtherwise, restart this utility and select "
    "the\r\n[Upgrade Firmware] option. To continue, you must\r\nprovide the serial number of the "
    "VXT unit.\r\nThe serial number is printed on the bar code\r\nlabel located at the back "
    "cover of the unit.\r\nPlease also make sure that the VXT is in the\r\nsame subnet as this "
    "PC.\r\n";

class RecoveryEntryScreen : public ::testing::Test {
 protected:
  // Each test starts from an empty session. Two addresses give the chooser two items. Seed 0 makes
  // the drawn file name repeatable.
  void SetUp() override {
    recording::clear();
    session = SessionState{};
    std::strcpy(session.image.version_text, "3.1.8-standin");
    session.local_addresses[0] = 0x0A010002;
    session.local_addresses[1] = 0xC0A80005;
    seed_random(0);
  }
};

TEST_F(RecoveryEntryScreen, ShowsTheInstructionsOfEachDeviceKindTheImageVersionAndTheChooser) {
  struct Case {
    int device_kind;
    const char* instructions;
  } cases[] = {{0, adapter_instructions}, {1, phone_instructions}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_kind);
    recording::clear();
    session.device_kind = c.device_kind;
    // run_modal blocks until the screen ends, so the screen runs on another thread. This thread
    // waits for the window and plays the person.
    auto result = std::async(std::launch::async, run_recovery_entry_screen);
    const WindowSnapshot w = test::wait_shown(recovery_entry_dialog);
    EXPECT_EQ(w.caption, "VXT Firmware Recovery");
    EXPECT_TRUE(w.modal);
    EXPECT_EQ(w.focus, 1027);
    EXPECT_EQ(text_of(w, 1031),
              "You can use this utility to recover a VXT unit\r\nwith a corrupted firmware image "
              "to:");
    EXPECT_EQ(text_of(w, 1032), "Version 3.1.8-standin");
    EXPECT_EQ(text_of(w, 1030), c.instructions);
    EXPECT_EQ(text_of(w, 1027), "");
    const ControlState* chooser = control_of(w, 1017);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->items, (std::vector<std::string>{"10.1.0.2", "192.168.0.5"}));
    // The first address starts out selected, so an untouched chooser gives 10.1.0.2.
    EXPECT_EQ(chooser->selected, 0);
    EXPECT_EQ(w.x, (1024 - w.width) >> 1);  // centred on the recording front end's screen
    // Button 2 ends the screen with 0, which closes it before the next case opens it again.
    ASSERT_TRUE(gesture::press(w.number, 2, nullptr));
    EXPECT_EQ(result.get(), 0);
  }
}

TEST_F(RecoveryEntryScreen, ContinueTakesTheCapitalisedSerialCutTo19AndTheChosenAddress) {
  struct Case {
    const char* name;
    std::string typed;
    const char* serial;
    bool enter_key;
  } cases[] = {
      {"small letters become capitals", "vx00ab-1z", "VX00AB-1Z", false},
      {"only the first 19 characters count", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRS",
       true},
      {"an empty serial is accepted", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording::clear();
    // The seed is reset for each case, so every case draws the same file name on Continue.
    seed_random(0);
    // The label starts non-empty, which proves Continue overwrites it with the serial, even with
    // the empty one.
    std::strcpy(session.device_label, "earlier label");
    auto result = std::async(std::launch::async, run_recovery_entry_screen);
    const WindowSnapshot w = test::wait_shown(recovery_entry_dialog);
    ASSERT_TRUE(gesture::type_text(w.number, 1027, c.typed, nullptr));
    ASSERT_TRUE(gesture::select(w.number, 1017, 1, nullptr));
    // Enter ends the screen just as button 1 does; the cases alternate to cover both.
    ASSERT_TRUE(c.enter_key ? gesture::key_enter(w.number, nullptr)
                            : gesture::press(w.number, 1, nullptr));
    EXPECT_EQ(result.get(), 1);
    // The 26 typed letters keep only their first 19, capitalised: A through S.
    EXPECT_STREQ(session.recovery_serial, c.serial);
    EXPECT_STREQ(session.device_label, c.serial);
    EXPECT_EQ(session.local_address, 0xC0A80005u);
    EXPECT_STREQ(session.tftp_file_name, "/vxt26.bin");  // drawn once: the first value after 0
  }
}

// Each way out must end with 0 and leave serial, file name and address as SetUp left them, because
// accept_serial never runs.
TEST_F(RecoveryEntryScreen, CancelEscapeAndTheCloseBoxEndItWithZeroAndDrawNoName) {
  struct Case {
    const char* name;
    bool (*gesture)(int, std::string*);
  } cases[] = {
      {"cancel", [](int w, std::string* e) { return gesture::press(w, 2, e); }},
      {"escape", gesture::key_escape},
      {"close box", gesture::close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording::clear();
    auto result = std::async(std::launch::async, run_recovery_entry_screen);
    const WindowSnapshot w = test::wait_shown(recovery_entry_dialog);
    // The typed serial must not reach the session when the screen is left without Continue.
    ASSERT_TRUE(gesture::type_text(w.number, 1027, "VX1", nullptr));
    ASSERT_TRUE(c.gesture(w.number, nullptr));
    EXPECT_EQ(result.get(), 0);
    EXPECT_STREQ(session.recovery_serial, "");
    EXPECT_STREQ(session.tftp_file_name, "");
    EXPECT_EQ(session.local_address, 0u);
  }
}

TEST_F(RecoveryEntryScreen, AnEmptyChooserLeavesTheLocalAddressZero) {
  // With the first address zero, the chooser shows no items, even though the second address is
  // still set.
  session.local_addresses[0] = 0;
  // A non-zero start proves Continue writes 0 rather than keeping the old address.
  session.local_address = 0x01010101;
  auto result = std::async(std::launch::async, run_recovery_entry_screen);
  const WindowSnapshot w = test::wait_shown(recovery_entry_dialog);
  ASSERT_TRUE(control_of(w, 1017)->items.empty());
  ASSERT_TRUE(gesture::press(w.number, 1, nullptr));
  EXPECT_EQ(result.get(), 1);
  EXPECT_EQ(session.local_address, 0u);
}

}  // namespace
}  // namespace vxt
