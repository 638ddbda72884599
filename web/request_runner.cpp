#include "web/request_runner.h"

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "web/connecting_window.h"
#include "web/http_exchange.h"
#include "web/password_window.h"
#include "web/request_handover.h"

namespace vxt {

int web_worker(void* argument) {
  const WebRequest& r = *static_cast<const WebRequest*>(argument);
  handover_pause(HandoverPoint::worker_begins);
  const int result = http_get(r.local_address, r.local_port_base, r.device_address, r.device_port,
                              r.path, r.buffer, r.capacity);
  handover_pause(HandoverPoint::worker_ends);
  return result;
}

int run_web_request(std::uint32_t local_address, std::uint16_t local_port_base,
                    std::uint32_t device_address, std::uint16_t device_port, const char* path,
                    char* buffer, std::int32_t capacity) {
  // The bar moves on across the attempts of one call.
  int progress_position = 0;
  int poll_count = 0;
  int silent_retries = 0;
  Exchange* previous = nullptr;  // this call's last attempt, which holds the shared state
  for (;;) {
    // Lives in this frame until the process ends or this call returns, which is after the
    // worker has ended; a Cancel ends the process from inside the loops below.
    WebRequest request{local_address, local_port_base, device_address, device_port,
                       path,          buffer,          capacity};
    Window* window = create_modeless(connecting_dialog, connecting_window_proc);
    show_window(window);
    const auto poll = [&] {
      poll_event(window);
      sleep_ms(1);
      if (++poll_count == 10) {
        set_progress_position(window, progress_indicator, progress_position);
        if (++progress_position > 100) progress_position = 0;
        poll_count = 0;
      }
    };
    // An earlier call may still be in its exchange; ending it can take a while, and this
    // window stays alive meanwhile, its Cancel included.
    Exchange* exchange = new_exchange();
    while (!take_shared_state(exchange, previous)) poll();
    previous = exchange;

    Thread* worker = start_thread(web_worker, &request);
    if (worker == nullptr) {
      // Without a worker there is no exchange to wait for; the device was not reached.
      destroy_window(window);
      report_failure(http_connect_failure_text);
      end_process(0);
    }
    handover_pause(HandoverPoint::worker_started);
    exchange_worker_started(exchange, worker);
    int result = 0;
    while (!thread_ended(worker, &result)) poll();
    destroy_window(window);
    if (exchange_ended_by_later_call(exchange)) return result > 0 ? result : 0;
    if (result >= 0) {
      release_shared_state(exchange);
      return result;
    }

    // Refused. A password with an unused nonce means the device only renewed its nonce: try
    // the same credentials once more without asking. The shared state stays this call's.
    const DigestState& digest = session.digest;
    if (digest.password[0] != '\0' && digest.nonce_count == 0 && silent_retries == 0) {
      silent_retries = 1;
      continue;
    }
    if (run_modal(password_dialog, password_window_proc) != 1) {
      report_failure(user_abort_failure_text);
      end_process(0);
    }
    silent_retries = 0;
  }
}

}  // namespace vxt
