/*
 * Handles events for the transfer windows: it centres them on opening, and Cancel destroys the
 * window, reports a user abort and ends the process.
 */
#include "tftp/transfer_window.h"

#include "core/center_window.h"
#include "core/message_texts.h"
#include "core/report_failure.h"
#include "platform/process.h"

namespace vxt {

int transfer_window_proc(Window* window, const Event& event) {
  if (event.kind == Event::open) {
    center_window(window);
    return 1;
  }
  if (event.kind == Event::command && event.id == command_cancel) {
    destroy_window(window);
    report_failure(user_abort_failure_text);
    end_process(0);
  }
  return 0;
}

}  // namespace vxt
