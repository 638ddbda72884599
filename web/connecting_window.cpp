/*
 * Handles the events of the connecting window: on opening it sets the caption from the device
 * label, centres the window and starts any search passed in. It also sets a progress range of 100.
 * OK ends the modal loop with 1; Cancel destroys the window, reports a failure and ends the
 * process.
 */
#include "web/connecting_window.h"

#include <cstdio>

#include "core/center_window.h"
#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "platform/process.h"

namespace vxt {

int connecting_window_event(Window* window, const Event& event, void (*start_search)(Window*)) {
  switch (event.kind) {
    case Event::open: {
      char caption[80];
      std::snprintf(caption, sizeof caption, "Connecting with VXT@%s", session.device_label);
      set_caption(window, caption);
      center_window(window);
      // The search starts before the progress range is set.
      if (start_search != nullptr) start_search(window);
      set_progress_range(window, progress_indicator, 100);
      return 1;
    }
    case Event::command:
      if (event.id == command_ok) {
        end_modal(window, 1);
        return 1;
      }
      if (event.id == command_cancel) {
        destroy_window(window);
        // The message follows the mode alone, whatever the window was waiting for.
        report_failure(session.mode == 1 ? user_abort_failure_text : device_not_found_failure_text);
        end_process(0);
      }
      return 0;
    case Event::close:
    case Event::timer:
      return 0;
  }
  return 0;
}

int connecting_window_proc(Window* window, const Event& event) {
  // Without a search callback, opening only sets the caption, centring and progress range.
  return connecting_window_event(window, event, nullptr);
}

}  // namespace vxt
