/*
 * Shows a modal screen with the recovery instructions for the current device kind, the image
 * version and a local address chooser, and turns the person's answer into session fields.
 * run_recovery_entry_screen runs the dialog with recovery_entry_screen_proc. On open, that handler
 * fills and centres the window. On OK it stores the serial, a label copy and the chosen address,
 * then ends with 1. Cancel ends with 0. The handler returns 0 on close, and the header documents a
 * 0 result as Cancel. Only accept_serial writes session fields, so every other way out leaves them
 * as they were.
 */
#include "recovery/recovery_entry_screen.h"

#include <cstdio>

#include "core/center_window.h"
#include "core/local_address_chooser.h"
#include "core/random.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

constexpr const char* introduction =
    "You can use this utility to recover a VXT unit\r\nwith a corrupted firmware image to:";

// This text goes after the device-specific check. Lines break with \r\n inside the multi-line box.
constexpr const char* common_instructions =
    "Otherwise, restart this utility and select the\r\n[Upgrade Firmware] option. To continue, "
    "you must\r\nprovide the serial number of the VXT unit.\r\nThe serial number is printed on "
    "the bar code\r\nlabel located at the back cover of the unit.\r\nPlease also make sure that "
    "the VXT is in the\r\nsame subnet as this PC.\r\n";

constexpr const char* adapter_check =
    "Before proceeding, please confirm that the VXT's\r\nStatus LED is blinking repeatedly with "
    "the pattern:\r\nshort-short-short-long-long-short-short-short.\r\n";

constexpr const char* phone_check =
    "Before proceeding, please confirm that the IP\r\nPhone screen is showing the "
    "message:\r\n\"S.O.S. Phone In Recovery Mode\"\r\n";

// The chooser is filled first, so it already has its items and selection when the window is
// centred and shown.
void open_recovery_entry_screen(Window* window) {
  fill_local_address_chooser(window);
  set_control_text(window, recovery_introduction_box, introduction);
  char version[64];
  // snprintf cuts a long version text to fit the 64 bytes rather than overrunning the buffer.
  std::snprintf(version, sizeof version, "Version %s", session.image.version_text);
  set_control_text(window, recovery_version_line, version);
  char instructions[640];
  // Only device_kind 1 picks the phone check; 0 and every other value get the adapter check. The
  // 640-byte buffer holds either check plus the common text.
  std::snprintf(instructions, sizeof instructions, "%s%s",
                session.device_kind == 1 ? phone_check : adapter_check, common_instructions);
  set_control_text(window, recovery_instructions_box, instructions);
  set_focus(window, serial_box);
  // Centring runs last, once the contents are set; the test expects x = (1024 - width) >> 1, for
  // example width 400 gives 312.
  center_window(window);
}

void accept_serial(Window* window) {
  // The file name is drawn before anything is read, once for each Continue. Cancel never reaches
  // here, so it draws none.
  draw_tftp_file_name();
  // The box capitalises as the person types; only the first 19 characters count.
  get_control_text(window, serial_box, session.recovery_serial, sizeof session.recovery_serial);
  copy_text(session.device_label, session.recovery_serial);
  // With an empty chooser this yields 0, as the empty-chooser test shows.
  session.local_address = chosen_local_address(window);
  end_modal(window, 1);
}

int recovery_entry_screen_proc(Window* window, const Event& event) {
  switch (event.kind) {
    case Event::open:
      open_recovery_entry_screen(window);
      return 1;
    case Event::command:
      if (event.id == command_ok) accept_serial(window);
      if (event.id == command_cancel) end_modal(window, 0);
      return 1;
    case Event::close:
      return 0;  // becomes Cancel
    // Ticks need no work on this screen but are reported as handled.
    case Event::timer:
      return 1;
  }
  return 0;
}

}  // namespace

int run_recovery_entry_screen() {
  return run_modal(recovery_entry_dialog, recovery_entry_screen_proc);
}

}  // namespace vxt
