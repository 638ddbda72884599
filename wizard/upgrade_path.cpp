/*
 * Drives the upgrade path after the address screen. request_device_information fetches the
 * device's information page over HTTP into the shared http_buffer. run_confirm_screen shows the
 * fields of session.device_info in a modal dialog. start_upgrade_transfer opens a TFTP listener on
 * the PC, tells the device over HTTP to pull the file from it, and never returns. All of them read
 * the global session, so local_address, device_address and tftp_file_name must be set before they
 * run.
 */
#include "wizard/upgrade_path.h"

#include <cstdio>

#include "core/center_window.h"
#include "core/ipv4_text.h"
#include "core/session_state.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "resources/resource_ids.h"
#include "tftp/tftp_listener.h"
#include "web/request_runner.h"

namespace vxt {
namespace {

constexpr const char* introduction =
    "The following information was extracted\r\nfrom your VXT. Please click \"Upgrade\"\r\nif you "
    "would like to proceed. If you would\r\nlike to quit click \"Cancel\".";

// On open it fills the caption, the introduction and the five device_info fields; OK ends the
// modal loop with 1 and Cancel with 0.
int confirm_screen_proc(Window* window, const Event& event) {
  switch (event.kind) {
    case Event::open: {
      // snprintf cuts an overlong version text to fit the 80-byte caption instead of overflowing
      // it.
      char caption[80];
      std::snprintf(caption, sizeof caption, "Confirm Upgrade to Ver. %s",
                    session.image.version_text);
      set_caption(window, caption);
      set_control_text(window, introduction_box, introduction);
      const DeviceInfo& info = session.device_info;
      set_control_text(window, serial_number_field, info.serial_number);
      set_control_text(window, mac_address_field, info.mac_address);
      set_control_text(window, software_version_field, info.software_version);
      set_control_text(window, hardware_version_field, info.hardware_version);
      set_control_text(window, product_name_field, info.product_name);
      center_window(window);
      return 1;
    }
    case Event::command:
      if (event.id == command_ok) end_modal(window, 1);
      if (event.id == command_cancel) end_modal(window, 0);
      return 1;
    case Event::close:
      return 0;  // becomes Cancel
    case Event::timer:
      return 1;
  }
  return 0;
}

}  // namespace

// Connects from the PC's chosen address and the first local web port to the device's web port; the
// count comes straight from run_web_request.
int request_device_information() {
  return run_web_request(session.local_address, first_local_web_port, session.device_address,
                         device_web_port, information_page_path, session.http_buffer,
                         http_capacity);
}

int run_confirm_screen() { return run_modal(confirm_dialog, confirm_screen_proc); }

int format_upgrade_command(char* path, int capacity, std::uint32_t local_address,
                           std::uint16_t port, const char* file_name) {
  char address[16];
  format_ipv4(local_address, address);
  const int n =
      std::snprintf(path, static_cast<std::size_t>(capacity), "/admin/upgrade?tftp://%s:%u%s",
                    address, static_cast<unsigned>(port), file_name);
  return n < capacity ? n : capacity - 1;
}

void start_upgrade_transfer() {
  // The listener is bound before the command goes out, so the device never asks too early.
  const std::uint16_t port = start_tftp_listener(session.local_address, nullptr);
  char path[128];
  format_upgrade_command(path, sizeof path, session.local_address, port, session.tftp_file_name);
  // Whatever the device answers, the listener waits for its read request.
  run_web_request(session.local_address, first_local_web_port, session.device_address,
                  device_web_port, path, session.http_buffer, http_capacity);
  sleep_ms(10);
  for (;;) sleep_ms(10);
}

}  // namespace vxt
