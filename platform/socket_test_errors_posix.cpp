/*
 * Gives the socket tests the Linux side of their helpers: errno values for each named error, a
 * check that a socket allows no port sharing, and a bind with default options. The bind lets a
 * test hold a port the way an outside program would.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_test_errors.h"

namespace vxt {

const SocketErrors socket_errors{ECONNREFUSED,  ETIMEDOUT, EADDRINUSE, EACCES,
                                 EADDRNOTAVAIL, EBADF,     EINVAL};

bool is_peer_gone_error(int error) { return error == EPIPE || error == ECONNRESET; }

bool binds_exclusively(Socket s) {
  int reuse_address = 1;
  int reuse_port = 1;
  socklen_t length = sizeof reuse_address;
  // Either query failing answers false, so a socket whose options cannot be read never counts as
  // exclusive.
  if (::getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse_address, &length) != 0) return false;
  length = sizeof reuse_port;
  if (::getsockopt(s, SOL_SOCKET, SO_REUSEPORT, &reuse_port, &length) != 0) return false;
  return reuse_address == 0 && reuse_port == 0;
}

int bind_as_another_program(bool udp, std::uint32_t address, std::uint16_t port, Socket* made) {
  const int s = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (s < 0) return errno;
  sockaddr_in endpoint;
  std::memset(&endpoint, 0, sizeof endpoint);
  endpoint.sin_family = AF_INET;
  endpoint.sin_addr.s_addr = htonl(address);
  endpoint.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
    // errno is copied before close, which may overwrite it.
    const int error = errno;
    ::close(s);
    return error;
  }
  *made = s;
  return 0;
}

}  // namespace vxt
