/*
 * Opens the PC's TFTP server socket, waits for the device's read request and hands the same socket
 * to the upload session. start_tftp_listener allocates a TftpListener, fills it through
 * open_tftp_listener_socket and passes it to tftp_listener_thread, which owns it from then on.
 * That thread shows the waiting window, makes the socket non-blocking and calls
 * wait_for_read_request, which polls the socket and pumps window events until a matching request
 * arrives. The request stays in the listener's packet buffer, and the file name is read from it
 * for start_tftp_session. A group that cannot be joined gets a message box; every other failure
 * ends the process.
 */
#include "tftp/tftp_listener.h"

#include <new>

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "tftp/transfer_window.h"
#include "tftp/upload_session.h"

namespace vxt {

const char* const waiting_instruction_text =
    "Firmware upload will begin when the VXT is idle, where the VXT will request to download "
    "the firmware from this PC using TFTP at the first available UDP port starting at port "
    "number 69.\r\n\r\nIf firmware download does not start, please check that you have done "
    "the following: a) Hangup properly all the phones attached to the VXT, b) Disable any "
    "firewall software (such as Internet Connection Firewall) on this PC, and c) Make sure "
    "that this PC and the VXT are on the same LAN subnet; it will not work for example if "
    "this PC is behind a router while the VXT is in front of it.";

namespace {

// Being [[noreturn]] is what lets the switch cases in start_tftp_listener that call this go
// without a break.
[[noreturn]] void fail(const char* text) {
  report_failure(text);
  end_process(0);
}

}  // namespace

// Port 0 marks "not bound yet" and stops the loop once a bind succeeds. For example, with 69 and
// 70 taken, tries 0 and 1 fail, try 2 binds 71 and the loop ends.
ListenerSocketResult open_tftp_listener_socket(TftpListener* listener, std::uint32_t local_address,
                                               const char* group) {
  listener->socket = udp_socket();
  if (listener->socket == invalid_socket) return ListenerSocketResult::no_socket;
  // Linux hands group datagrams only to sockets bound to the any-address; with a group the
  // socket binds that and sends from the PC's address through the group's interface instead.
  const std::uint32_t bind_address = group != nullptr ? 0 : local_address;
  listener->port = 0;
  for (int i = 0; i < tftp_port_tries && listener->port == 0; ++i) {
    const auto port = static_cast<std::uint16_t>(first_tftp_port + i);
    if (socket_bind(listener->socket, bind_address, port)) listener->port = port;
  }
  if (listener->port == 0) {
    socket_close(listener->socket);
    return ListenerSocketResult::no_free_port;
  }
  // Cleared first so a listener opened without a group reports 0.
  listener->group_address = 0;
  if (group != nullptr) {
    std::uint32_t group_address = 0;
    // Any of the three steps failing closes the socket, so the port it took is free again.
    if (!dotted_to_address(group, &group_address) ||
        !socket_join_group(listener->socket, group_address, local_address) ||
        !socket_set_multicast_interface(listener->socket, local_address)) {
      socket_close(listener->socket);
      return ListenerSocketResult::group_not_joined;
    }
    listener->group_address = group_address;
  }
  // Stored as given, not as the bind address, so the session sends from the PC's own address even
  // when the socket is bound to any-address.
  listener->local_address = local_address;
  return ListenerSocketResult::opened;
}

// Only a group failure comes back to the caller, as port 0, after the listener is freed.
std::uint16_t start_tftp_listener(std::uint32_t local_address, const char* group) {
  auto* listener = new (std::nothrow) TftpListener{};
  if (listener == nullptr) fail(listener_memory_failure_text);
  switch (open_tftp_listener_socket(listener, local_address, group)) {
    case ListenerSocketResult::opened:
      break;
    case ListenerSocketResult::no_socket:
      fail(listener_socket_failure_text);
    case ListenerSocketResult::no_free_port:
      fail(listener_bind_failure_text);
    case ListenerSocketResult::group_not_joined:
      message_box(nullptr, error_title, listener_group_text);
      delete listener;
      return 0;
  }
  if (start_thread(tftp_listener_thread, listener) == nullptr) {
    // No thread, no server: the nearest of the listener's own messages.
    fail(listener_socket_failure_text);
  }
  return listener->port;
}

// Expects a non-blocking socket, and every caller shown sets that first. Returns only on a match.
// The position climbs by one per empty poll and wraps to 0 on the thousandth, matching the range
// of 1000 the listener thread sets.
void wait_for_read_request(TftpListener* listener, Window* window, const char* file_name,
                           std::uint32_t* peer_address, std::uint16_t* peer_port) {
  int activity = 0;
  for (;;) {
    Ipv4Endpoint source{0, 0};
    const int received = socket_receive_from_endpoint(listener->socket, listener->packet,
                                                      tftp_receive_limit, &source);
    if (received <= 0) {
      // At most 1 ms, ending when a datagram arrives: a request is taken at once.
      socket_wait_readable(listener->socket, 1);
      if (++activity == 1000) activity = 0;
      set_progress_position(window, progress_indicator, activity);
      // Empties the window's whole event queue before polling again, so the window stays
      // responsive while nothing arrives.
      while (poll_event(window)) {
      }
      continue;
    }
    // Everything else is drained at once: no pause, no progress step, no events.
    if (is_read_request_for(listener->packet, received, file_name)) {
      // The packet buffer is left holding the accepted request, because tftp_listener_thread reads
      // the file name from it.
      split_ipv4_endpoint(source, peer_address, peer_port);
      return;
    }
  }
}

int tftp_listener_thread(void* argument) {
  auto* listener = static_cast<TftpListener*>(argument);
  Window* window = create_modeless(waiting_dialog, transfer_window_proc);
  show_window(window);
  set_progress_range(window, progress_indicator, 1000);
  set_progress_position(window, progress_indicator, 0);
  set_control_text(window, waiting_instructions, waiting_instruction_text);
  socket_set_non_blocking(listener->socket);

  std::uint32_t peer_address = 0;
  std::uint16_t peer_port = 0;
  wait_for_read_request(listener, window, session.tftp_file_name, &peer_address, &peer_port);
  destroy_window(window);
  // The offset of 2 skips the request's two-byte opcode, leaving the NUL-terminated file name that
  // the match has just accepted.
  start_tftp_session(listener->socket, listener->group_address, listener->local_address,
                     listener->port, peer_address, peer_port,
                     reinterpret_cast<const char*>(listener->packet + 2));
}

}  // namespace vxt
