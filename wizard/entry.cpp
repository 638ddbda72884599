/*
 * Runs start-up, then a chain of screens that only moves forward. Mode 1 goes through the warning
 * and address screens, and other modes go through recovery entry, device search and reply
 * decoding. Any screen answering 0 ends with 0. Mode 1 then needs a positive device-information
 * result, and the confirm screen comes before the transfers start.
 */
#include "wizard/entry.h"

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "core/start_up.h"
#include "recovery/recovery_entry_screen.h"
#include "recovery/recovery_path.h"
#include "recovery/recovery_reply.h"
#include "recovery/recovery_socket.h"
#include "wizard/address_screen.h"
#include "wizard/upgrade_path.h"
#include "wizard/warning_screen.h"
#include "wizard/welcome_screen.h"

namespace vxt {

int wizard_entry() {
  start_up();
  if (run_welcome_screen() == 0) return 0;

  int screen_result = 0;
  if (session.mode == 1) {
    if (run_warning_screen() == 0) return 0;
    screen_result = run_address_screen();
  } else {
    if (run_recovery_entry_screen() == 0) return 0;
    screen_result = run_device_search();
    decode_recovery_reply();
  }

  // A reply naming 0.0.0.0 ends silently; the recovery socket is closed on every way out.
  if (screen_result == 0 || session.device_address == 0) {
    close_recovery_socket();
    return 0;
  }

  if (session.mode == 1) {
    // A result of 0 or below means the device gave no usable answer; the failure is reported
    // before returning.
    screen_result = request_device_information();
    if (screen_result <= 0) {
      report_failure(no_response_failure_text);
      close_recovery_socket();
      return 0;
    }
  }

  if (run_confirm_screen() == 0) {
    report_failure(user_abort_failure_text);
    close_recovery_socket();
    return 0;
  }

  // Mode 1 starts the upgrade transfer first; the recovery transfer starts in both modes.
  if (session.mode == 1) start_upgrade_transfer();
  start_recovery_transfer();
}

}  // namespace vxt
