/*
 * Shows the modal warning dialog before an upgrade. On open its procedure builds the caption from
 * session.model_name, fills the warning text, puts the focus on Cancel and centres the window. OK
 * ends the loop with 1 and Cancel with 0; every event other than close is answered with 1.
 */
#include "wizard/warning_screen.h"

#include <cstdio>

#include "core/center_window.h"
#include "core/session_state.h"
#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

constexpr const char* warning_text =
    "WARNING: Forcing a firmware upgrade on your VXT\r\nwithout prior approval from your service "
    "provider or\r\nnetwork administrator may cause interruption to your\r\nservice.  If your VXT "
    "is managed by a service\r\nprovider who retains administrative control of the\r\ndevice, "
    "please contact the service provider for\r\nauthorization before proceeding.  In such cases, "
    "the\r\nmost current, approved for service firmware is\r\nautomatically provided by your "
    "service provider without\r\nany onus on the end user to upgrade manually.";

int warning_screen_proc(Window* window, const Event& event) {
  if (event.kind == Event::open) {
    // A model name too long for the 64-byte caption is cut by snprintf.
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s Firmware Upgrade", session.model_name);
    set_caption(window, caption);
    set_control_text(window, warning_text_box, warning_text);
    // With the focus on Cancel, Enter chooses Cancel rather than Continue.
    set_focus(window, command_cancel);
    center_window(window);
    return 1;
  }
  if (event.kind == Event::command && (event.id == command_ok || event.id == command_cancel)) {
    end_modal(window, event.id == command_ok ? 1 : 0);
    return 1;
  }
  return event.kind == Event::close ? 0 : 1;  // close becomes Cancel
}

}  // namespace

int run_warning_screen() { return run_modal(warning_dialog, warning_screen_proc); }

}  // namespace vxt
