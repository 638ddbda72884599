/*
 * Sends one byte from a socket bound to the alias to one bound to loopback on a system-picked
 * port, waits up to 5 s, and reports whether the source address received equals the alias.
 */
#include "testing/loopback_alias.h"

#include "platform/socket.h"

namespace vxt::test {

bool loopback_alias_keeps_its_source() {
  constexpr std::uint32_t loopback = 0x7F000001;
  constexpr std::uint32_t alias = 0x7F000002;
  socket_layer_start();
  const Socket receiver = udp_socket();
  const Socket sender = udp_socket();
  bool kept = false;
  // Any failing step short-circuits and leaves kept false.
  if (receiver != invalid_socket && sender != invalid_socket &&
      socket_bind(receiver, loopback, 0) && socket_bind(sender, alias, 0) &&
      socket_send_to(sender, "?", 1, loopback, socket_local_port(receiver)) == 1 &&
      socket_wait_readable(receiver, 5000)) {
    char byte = 0;
    std::uint32_t from = 0;
    kept = socket_receive_from(receiver, &byte, 1, &from, nullptr) == 1 && from == alias;
  }
  // Each socket that was created is closed on every path.
  if (receiver != invalid_socket) socket_close(receiver);
  if (sender != invalid_socket) socket_close(sender);
  return kept;
}

}  // namespace vxt::test
