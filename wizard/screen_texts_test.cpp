// Every text the person reads, compared whole: the fixed texts of the dialog templates, the
// texts the screens put in when they open (read from the recording front end), and the texts
// of the message windows. The expected texts are the system's own, typos included.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "platform/window.h"
#include "recovery/recovery_entry_screen.h"
#include "resources/dialog_template.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"
#include "tftp/success_window.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_session.h"
#include "web/connecting_window.h"
#include "web/password_window.h"
#include "wizard/address_screen.h"
#include "wizard/upgrade_path.h"
#include "wizard/warning_screen.h"
#include "wizard/welcome_screen.h"

namespace vxt {
namespace {

using Texts = std::vector<std::pair<int, std::string>>;  // control id, text
// Static labels share this id, so labels are told apart only by their text and their place in the
// list.
constexpr int label = no_control_id;

// One row per dialog template, in the order all_dialog_templates returns them; the loop pairs rows
// with templates by index and then checks that the ids agree.
struct TemplateTexts {
  int dialog;
  const char* caption;  // nullptr: replaced whenever the screen opens, and given nowhere
  Texts texts;          // every control with a text of its own, in tab order
};

// For each template, collects the controls with non-empty text in template order and compares them
// whole with the row, so a changed, added, dropped or reordered text fails.
TEST(ScreenTexts, TemplatesCarryTheirFixedTextsWhole) {
  // Dialogs 101 and 168 share this list and have no fixed caption, because open_address_screen
  // sets the caption when either one opens.
  const Texts address_screen = {{1, "OK"}, {2, "Cancel"}, {label, "Your IP Address"}};
  // The rows must follow the template array's order. In dialog 141 the ids 1029 and 1028 are the
  // two choice buttons, and the trailing space in "Upgrade Firmware " belongs to the expected
  // text.
  const std::vector<TemplateTexts> table = {
      {101, nullptr, address_screen},
      {103,
       "Confirm Upgrade",
       {{1, "Upgrade"},
        {2, "Cancel"},
        {label, "Serial Number"},
        {label, "MAC Address"},
        {label, "Software Version"},
        {label, "Hardware Version"},
        {label, "Product Name"}}},
      {104,
       "Enter Password Information",
       {{1, "OK"}, {2, "Cancel"}, {label, "User"}, {label, "Password"}}},
      {105, "Connecting with VXT", {{2, "Cancel"}}},
      {110,
       "Uploading Firmware To VXT",
       {{2, "Cancel"},
        {label,
         "Please do not unplug the power of your VXT until the Status Light stops blinking"}}},
      {111, nullptr, {{1, "OK"}}},
      {114, "Waiting For Firmware Download Request From VXT", {{2, "Cancel"}}},
      {139, "VXT-4400 Firmware Upgrade", {{1, "Continue"}, {2, "Cancel"}}},
      {141,
       "Tavero Firmware Upgrade Utility",
       {{1029, "Recover Firmware"}, {1028, "Upgrade Firmware "}}},
      {142,
       "VXT Firmware Recovery",
       {{label, "Enter the serial number of your VXT:"},
        {label, "Your IP Address"},
        {1, "Continue"},
        {2, "Cancel"}}},
      {168, nullptr, address_screen},
  };

  // A count mismatch stops the test here, before table is indexed past its end.
  std::size_t count = 0;
  const DialogTemplate* const* templates = all_dialog_templates(&count);
  ASSERT_EQ(count, table.size());
  for (std::size_t i = 0; i < count; ++i) {
    const DialogTemplate& dialog = *templates[i];
    const TemplateTexts& expected = table[i];
    // Every failure inside this iteration is reported together with the dialog id.
    SCOPED_TRACE(dialog.id);
    ASSERT_EQ(dialog.id, expected.dialog);
    // A nullptr caption skips the check, because that screen writes its own caption when it opens.
    if (expected.caption != nullptr) {
      EXPECT_STREQ(dialog.caption, expected.caption);
    }
    Texts texts;
    for (std::size_t j = 0; j < dialog.control_count; ++j) {
      const ControlTemplate& c = dialog.controls[j];
      // The success window's web-address label is the product's own choice, not pinned here.
      if (dialog.id == 111 && c.kind == ControlKind::static_text && c.id == label) continue;
      // Controls with empty text are left out, so edit fields and similar controls without text do
      // not appear in the expected lists.
      if (c.text[0] != '\0') texts.emplace_back(c.id, c.text);
    }
    // Comparing the vectors checks the count, the ids, the texts and the order at once.
    EXPECT_EQ(texts, expected.texts);
  }
}

// The expected text of control 1031 on dialog 141; each \r\n pair is compared literally, so line
// breaks must match too.
const char* const welcome_text =
    "Welcome to the Tavero Firmware Upgrade Utility!\r\n\r\n"
    "To begin, select the [Upgrade Firmware]\r\n"
    "option if you would like upgrade the fimrware\r\non a normal VXT unit.\r\n\r\n"
    "If your VXT has a corrupted image and the\r\n"
    "Status LED is blinking irratically, select\r\n"
    "the [Recover Firmware] option and follow the\r\non-screen instructions.";

// The expected text of control 1021 on the warning screen, dialog 139.
const char* const warning_text =
    "WARNING: Forcing a firmware upgrade on your VXT\r\n"
    "without prior approval from your service provider or\r\n"
    "network administrator may cause interruption to your\r\n"
    "service.  If your VXT is managed by a service\r\n"
    "provider who retains administrative control of the\r\n"
    "device, please contact the service provider for\r\n"
    "authorization before proceeding.  In such cases, the\r\n"
    "most current, approved for service firmware is\r\n"
    "automatically provided by your service provider without\r\n"
    "any onus on the end user to upgrade manually.";

// Repeats address_screen.cpp's introduction here, so a change there fails this test instead of
// moving the expectation with it.
const char* const address_introduction = "This program will upgrade your VXT\r\nfirmware to:";

// Expected in control 1008 when session.device_kind is 1.
const char* const phone_address_prompt =
    "To proceed, please provide the IP address\r\n"
    "of your VXT. To find out the IP address of\r\n"
    "your VXT, press the I button on the phone,\r\n"
    "select \"Network\" option, and check the\r\n"
    "value of \"Current IP\". For example, 10.1.0.13\r\n\r\n"
    "Please enter IP address of your VXT:";

// Expected in control 1008 for every other kind; the test case uses kind 0.
const char* const adapter_address_prompt =
    "To proceed, please provide the IP address\r\nof your VXT. To find out the IP address\r\n"
    "of your VXT, using a telephone handset,\r\n"
    "enter # # # #, option 110#, and write down\r\nthe value. For example, 10.1.0.123\r\n\r\n"
    "Please enter IP address of your VXT:";

// The expected text of control 1007 on the confirm screen, dialog 103.
const char* const confirm_introduction =
    "The following information was extracted\r\nfrom your VXT. Please click \"Upgrade\"\r\n"
    "if you would like to proceed. If you would\r\nlike to quit click \"Cancel\".";

// Three pieces: the request, a banner line, the warning.
std::string password_help() {
  // The banner is "*" followed by ten " *" pairs: eleven asterisks and 21 characters, placed on
  // each side of "  Warning  ".
  std::string asterisks = "*";
  for (int i = 1; i < 11; ++i) asterisks += " *";
  return "This VXT requires a password in order to be\r\n"
         "upgraded. If you do not have administrator's\r\n"
         "privileges for this unit, please contact your\r\n"
         "Service Provider or network administrator,\r\nbefore proceeding.\r\n\r\n"
         "You must provide the VXT administrator's\r\n"
         "password to upgrade. If you are the administrator\r\n"
         "and forgot the password, you may perform a\r\n"
         "factory reset by entering # # # #, option 51946#,\r\n"
         "and value 1 from a telephone connected to the\r\nunit to be upgraded.\r\n\r\n" +
         asterisks + "  Warning  " + asterisks + "\r\n" +
         "All settings will revert to default values\r\n"
         "after factory reset!  You may not be able to\r\n"
         "reestablish service after completing this upgrade\r\n"
         "without first reentering service configuration\r\ninformation.";
}

// Control 1007 of the success window; the version under it is checked separately as control 1004.
const char* const success_text =
    "Your VXT has been successfully\r\nupgraded to the version shown\r\nbelow.";

// Control 1031 of the recovery entry screen, the same for both device kinds.
const char* const recovery_introduction =
    "You can use this utility to recover a VXT unit\r\nwith a corrupted firmware image to:";

// Control 1030 when device_kind is not 1; note the trailing \r\n at the end.
const char* const adapter_recovery_instructions =
    "Before proceeding, please confirm that the VXT's\r\n"
    "Status LED is blinking repeatedly with the pattern:\r\n"
    "short-short-short-long-long-short-short-short.\r\n"
    "Otherwise, restart this utility and select the\r\n"
    "[Upgrade Firmware] option. To continue, you must\r\n"
    "provide the serial number of the VXT unit.\r\n"
    "The serial number is printed on the bar code\r\n"
    "label located at the back cover of the unit.\r\n"
    "Please also make sure that the VXT is in the\r\nsame subnet as this PC.\r\n";

// Control 1030 when device_kind is 1.
const char* const phone_recovery_instructions =
    "Before proceeding, please confirm that the IP\r\n"
    "Phone screen is showing the message:\r\n\"S.O.S. Phone In Recovery Mode\"\r\n"
    "Otherwise, restart this utility and select the\r\n"
    "[Upgrade Firmware] option. To continue, you must\r\n"
    "provide the serial number of the VXT unit.\r\n"
    "The serial number is printed on the bar code\r\n"
    "label located at the back cover of the unit.\r\n"
    "Please also make sure that the VXT is in the\r\nsame subnet as this PC.\r\n";

// Compared in the message table with waiting_instruction_text; its paragraphs have no line breaks
// inside them.
const char* const waiting_instructions_text =
    "Firmware upload will begin when the VXT is idle, where the VXT will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\n"
    "If firmware download does not start, please check that you have done the following: "
    "a) Hangup properly all the phones attached to the VXT, b) Disable any firewall software "
    "(such as Internet Connection Firewall) on this PC, and c) Make sure that this PC and the "
    "VXT are on the same LAN subnet; it will not work for example if this PC is behind a "
    "router while the VXT is in front of it.";

// Wrappers like these give every case the same int() signature, so each can run through
// ScreenCase::run on its own thread.
int run_password_window() { return run_modal(password_dialog, password_window_proc); }
// Fits run_success_window to ScreenCase::run with a fixed argument for this one case.
int run_success_after_check() { return run_success_window(0x0A01000D); }
// Shown as run_web_request shows it; closing it would end the process, so it goes by itself.
int open_and_destroy_connecting_window() {
  // Returns 0 like a closed modal screen, which the test expects of every case.
  Window* w = create_modeless(connecting_dialog, connecting_window_proc);
  show_window(w);
  destroy_window(w);
  return 0;
}

// One screen to run: dialog names the template to wait for, and modal tells whether the test must
// close it.
struct ScreenCase {
  const char* name;
  int device_kind;
  int (*run)();  // on a thread of its own; the test closes modal screens
  int dialog;
  // false means the runner closes its own window and the test sends no close gesture.
  bool modal;
  std::string caption;
  std::map<int, std::string> texts;  // the controls the screen fills in, as shown
};

// Runs each screen on its own thread, waits until the recording front end shows its dialog, then
// compares the caption and the listed controls' texts as shown.
TEST(ScreenTexts, ScreensPutInTheirTextsWhole) {
  // This is open_address_screen's "Version %s" format applied to the version_text set in the loop;
  // the recovery entry screen is expected to show the same line.
  const std::string version = "Version 3.1.8-standin";
  // The expected captions carry session values set in the loop: the warning caption carries
  // model_name, the confirm caption the image version, and the connecting and success captions
  // device_label. The password case expects control 1005 to be shown empty.
  const std::vector<ScreenCase> cases = {
      {"welcome",
       0,
       run_welcome_screen,
       141,
       true,
       "Tavero Firmware Upgrade Utility",
       {{1031, welcome_text}}},
      {"warning",
       0,
       run_warning_screen,
       139,
       true,
       "ODM-Product Firmware Upgrade",
       {{1021, warning_text}}},
      {"adapter's address screen",
       0,
       run_address_screen,
       101,
       true,
       "VXT Firmware Upgrade",
       {{1007, address_introduction}, {1008, adapter_address_prompt}, {1015, version}}},
      {"phone's address screen",
       1,
       run_address_screen,
       168,
       true,
       "VXT Firmware Upgrade",
       {{1007, address_introduction}, {1008, phone_address_prompt}, {1015, version}}},
      {"confirm",
       0,
       run_confirm_screen,
       103,
       true,
       "Confirm Upgrade to Ver. 3.1.8-standin",
       {{1007, confirm_introduction}}},
      {"password",
       0,
       run_password_window,
       104,
       true,
       "Enter Password Information",
       {{1007, password_help()}, {1003, "admin"}, {1005, ""}}},
      {"connecting",
       0,
       open_and_destroy_connecting_window,
       105,
       false,
       "Connecting with VXT@10.1.0.13",
       {}},
      {"success",
       0,
       run_success_after_check,
       111,
       true,
       "VXT@10.1.0.13 Upgrade Successful!",
       {{1007, success_text}, {1004, "2.4.1-device"}}},
      {"adapter's recovery entry",
       0,
       run_recovery_entry_screen,
       142,
       true,
       "VXT Firmware Recovery",
       {{1031, recovery_introduction}, {1032, version}, {1030, adapter_recovery_instructions}}},
      {"phone's recovery entry",
       1,
       run_recovery_entry_screen,
       142,
       true,
       "VXT Firmware Recovery",
       {{1031, recovery_introduction}, {1032, version}, {1030, phone_recovery_instructions}}},
  };
  // Each case starts from a fresh SessionState, so values written by an earlier screen cannot
  // reach the next one.
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    recording::clear();
    session = SessionState{};
    // Every case runs in mode 1; only device_kind varies between cases.
    session.mode = 1;
    session.device_kind = c.device_kind;
    std::strcpy(session.model_name, "ODM-Product");
    std::strcpy(session.image.version_text, "3.1.8-standin");
    std::strcpy(session.device_label, "10.1.0.13");
    std::strcpy(session.device_info.software_version, "2.4.1-device");

    // launch::async forces a new thread, because a modal screen blocks its caller until it is
    // closed.
    auto result = std::async(std::launch::async, c.run);
    // A result of 0 means no window of that dialog was recorded.
    const int number = recording::wait_for_window(c.dialog);
    ASSERT_NE(number, 0);
    const WindowSnapshot shown = test::shown_snapshot(number);
    EXPECT_EQ(shown.caption, c.caption);
    std::map<int, std::string> texts;
    // Only the controls named in the case are gathered, so other controls are ignored; a named
    // control that is absent leaves the maps unequal.
    for (const ControlState& control : shown.controls)
      if (c.texts.count(control.id) != 0) texts[control.id] = control.text;
    EXPECT_EQ(texts, c.texts);
    if (c.modal) {
      // Closes the modal window with a gesture, and the test then expects 0 from the screen.
      ASSERT_TRUE(gesture::close(number, nullptr));
    }
    // get waits for the screen's thread to finish and yields its return value.
    EXPECT_EQ(result.get(), 0);
  }
}

// The message windows' texts; those shown only when the socket layer or memory fails are
// compared as the code holds them.
TEST(ScreenTexts, MessagesAndTheWaitingInstructionsAreWhole) {
  // Each message constant is paired with its expected literal.
  const std::pair<const char*, const char*> table[] = {
      {failure_title, "VXT Firwmare Upgrade Error"},
      {winsock_failure_text, "Upgrade Failed: Winsock init error"},
      {no_response_failure_text, "Upgrade Failed: No Response From VXT"},
      {user_abort_failure_text, "Upgrade Failed: User Abort"},
      {device_not_found_failure_text, "Recovery Failed: Cannot find the specified device!"},
      {http_socket_failure_text, "Upgrade Failed: Can't open HTTP socket"},
      {http_bind_failure_text, "Upgrade Failed: Can't bind HTTP socket"},
      {http_connect_failure_text, "Upgrade Failed: Can't connect to VXT"},
      {listener_memory_failure_text, "Upgrade Failed: Can't malloc for TFTP listener"},
      {listener_socket_failure_text, "Upgrade Failed: Can't create TFTP listener socket"},
      {listener_bind_failure_text, "Upgrade Failed: Can't bind TFTP listener socket"},
      {session_memory_failure_text, "Upgrade Failed: Can't malloc for TFTP session"},
      {upload_incomplete_failure_text, "Upgrade Failed: Firmware Upload Incomplete"},
      {no_response_after_upload_failure_text,
       "Upgrade Failed: VXT not responding after firmware upload"},
      {error_title, "Error"},
      {invalid_address_text, "Invalid IP Address"},
      {listener_group_text, "setsockopt"},
      {recovery_allocate_failure_format, "Allocating socket failed! Error: %d"},
      {recovery_non_blocking_failure_format, "Set socket Non-blocking failed! Error: %d"},
      {recovery_bind_failure_format, "Binding socket failed! Error: %d"},
      {recovery_group_failure_format, "setsockopt failed! Error: %d"},
      {sending_error_title, "error"},
      {sending_error_text, "Sending error"},
      {waiting_instruction_text, waiting_instructions_text},
  };
  // EXPECT_STREQ compares the contents, not the pointers, so each constant may be stored anywhere.
  for (const auto& [text, expected] : table) EXPECT_STREQ(text, expected);
}

}  // namespace
}  // namespace vxt
