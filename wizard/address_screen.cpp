/*
 * Runs the device-address screen: when it opens, it fills in the local-address chooser, the
 * caption, the introduction, a prompt chosen by session.device_kind and a version line. On OK, it
 * parses the address field into session.device_address. A nonzero address sets the TFTP file name
 * and the chosen local address, then ends the modal with 1. A zero address shows an error and
 * keeps the screen open. Cancel ends it with 0. run_address_screen picks the template by device
 * kind, with 1 meaning the phone template.
 */
#include "wizard/address_screen.h"

#include <cstdio>

#include "core/center_window.h"
#include "core/ipv4_text.h"
#include "core/local_address_chooser.h"
#include "core/message_texts.h"
#include "core/random.h"
#include "core/session_state.h"
#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

constexpr const char* introduction = "This program will upgrade your VXT\r\nfirmware to:";

// Shown only when session.device_kind is 1; every other kind gets adapter_prompt below.
constexpr const char* phone_prompt =
    "To proceed, please provide the IP address\r\nof your VXT. To find out the IP address of\r\n"
    "your VXT, press the I button on the phone,\r\nselect \"Network\" option, and check the\r\n"
    "value of \"Current IP\". For example, 10.1.0.13\r\n\r\nPlease enter IP address of your VXT:";

constexpr const char* adapter_prompt =
    "To proceed, please provide the IP address\r\nof your VXT. To find out the IP address\r\n"
    "of your VXT, using a telephone handset,\r\nenter # # # #, option 110#, and write down\r\n"
    "the value. For example, 10.1.0.123\r\n\r\nPlease enter IP address of your VXT:";

void open_address_screen(Window* window) {
  fill_local_address_chooser(window);
  set_caption(window, "VXT Firmware Upgrade");
  set_control_text(window, introduction_box, introduction);
  set_control_text(window, prompt_box, session.device_kind == 1 ? phone_prompt : adapter_prompt);
  char version[64];
  // snprintf cuts a long version_text so the line fits in 63 characters plus the terminator.
  std::snprintf(version, sizeof version, "Version %s", session.image.version_text);
  set_control_text(window, version_line, version);
  set_focus(window, address_field);
  center_window(window);
}

void accept_address(Window* window) {
  // At most 30 characters of the field are read; device_label keeps a rejected text too.
  constexpr int address_text_limit = 30;
  // The size passed is one more than the limit so that the terminator fits after 30 characters.
  get_control_text(window, address_field, session.device_label, address_text_limit + 1);
  parse_ipv4_text(session.device_label, &session.device_address);
  if (session.device_address != 0) {
    // These steps run before end_modal, so the file name and local address are already set when
    // run_modal returns 1.
    draw_tftp_file_name();
    session.local_address = chosen_local_address(window);
    end_modal(window, 1);
    return;
  }
  // On a refusal the screen stays open and focus goes back to the field for another try.
  message_box(window, error_title, invalid_address_text);
  set_focus(window, address_field);
}

int address_screen_proc(Window* window, const Event& event) {
  switch (event.kind) {
    case Event::open:
      open_address_screen(window);
      return 1;
    case Event::command:
      if (event.id == command_ok) accept_address(window);
      if (event.id == command_cancel) end_modal(window, 0);
      return 1;
    case Event::close:
      return 0;  // becomes Cancel
    // Timer events are taken with no action.
    case Event::timer:
      return 1;
  }
  // Any other event kind is reported as not handled.
  return 0;
}

}  // namespace

// The result is run_modal's value: 1 from accept_address, 0 from Cancel or a close.
int run_address_screen() {
  return run_modal(session.device_kind == 1 ? address_dialog_phone : address_dialog_adapter,
                   address_screen_proc);
}

}  // namespace vxt
