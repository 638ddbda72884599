// The whole upload session: transfer, settle wait, the check of the device, the result.
#include "tftp/upload_session.h"

#include <new>

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/process.h"
#include "tftp/success_window.h"
#include "tftp/transfer_window.h"
#include "web/request_runner.h"

namespace vxt {

void start_tftp_session(Socket socket, std::uint32_t group_address, std::uint32_t local_address,
                        std::uint16_t local_port, std::uint32_t peer_address,
                        std::uint16_t peer_port, const char* file_name) {
  // Without memory, the session cannot run, so the failure is reported and the process ends here.
  auto* s = new (std::nothrow) TftpSession{};
  if (s == nullptr) {
    report_failure(session_memory_failure_text);
    end_process(0);
  }
  s->socket = socket;
  s->group_address = group_address;
  s->local_address = local_address;
  s->local_port = local_port;
  s->peer_address = peer_address;
  s->peer_port = peer_port;
  copy_text(s->file_name, file_name);
  prepare_tftp_session(s, session.image.size);
  run_tftp_session(s);
}

void run_tftp_session(TftpSession* s) {
  Window* window = create_modeless(uploading_dialog, transfer_window_proc);
  show_window(window);
  // Only the low 16 bits of the block count set the range; 761368 bytes gives 1488 blocks, well
  // inside.
  set_progress_range(window, progress_indicator, static_cast<int>(s->block_count & 0xFFFF));
  // The transfer polls the socket for each receive, so it must not block.
  socket_set_non_blocking(s->socket);

  const bool transferred = transfer_image(s, session.image.data, window);
  socket_close(s->socket);
  // The settle wait runs after a failed transfer too, before any result is reported.
  settle_wait(window);
  destroy_window(window);

  // The check asks the address the read request came from: the device that took the image.
  if (!transferred) {
    report_failure(upload_incomplete_failure_text);
  } else if (run_web_request(s->local_address, first_local_web_port, s->peer_address,
                             device_web_port, information_page_path, session.http_buffer,
                             http_capacity) <= 0) {
    report_failure(no_response_after_upload_failure_text);
  } else {
    // The success window gets the peer address, so the session is still needed until this returns.
    run_success_window(s->peer_address);
  }
  delete s;
  // Every path ends the process here, so the function never returns.
  end_process(0);
}

}  // namespace vxt
