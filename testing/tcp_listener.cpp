/*
 * Creates a TCP socket, allows address reuse, binds it and listens, closing it on any failure.
 */
#include "testing/tcp_listener.h"

#include "platform/socket.h"

namespace vxt::test {

int open_tcp_listener(std::uint32_t address, std::uint16_t port, int backlog,
                      std::uint16_t* bound_port) {
  const Socket s = tcp_socket();
  if (s == invalid_socket) return -1;
  // Set before the bind, which it is meant to affect.
  socket_allow_address_reuse(s);
  if (!socket_bind(s, address, port) || !socket_listen(s, backlog)) {
    socket_close(s);
    return -1;
  }
  // Reads the port back, so a request for port 0 learns the one picked.
  if (bound_port != nullptr) *bound_port = socket_local_port(s);
  return s;
}

}  // namespace vxt::test
