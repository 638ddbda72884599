/*
 * Supplies the same test helpers over Winsock, with WSA error numbers. A Socket is narrowed
 * through unsigned both in raw and in the store into *made, so the two conversions must stay
 * matched.
 */
#include <winsock2.h>

#include <cstring>

#include "platform/socket_test_errors.h"

namespace vxt {

const SocketErrors socket_errors{WSAECONNREFUSED,  WSAETIMEDOUT, WSAEADDRINUSE, WSAEACCES,
                                 WSAEADDRNOTAVAIL, WSAENOTSOCK,  WSAEINVAL};

// Windows reports a closed peer as a reset or an abort instead of EPIPE.
bool is_peer_gone_error(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

namespace {
SOCKET raw(Socket s) { return static_cast<SOCKET>(static_cast<unsigned>(s)); }
}  // namespace

bool binds_exclusively(Socket s) {
  BOOL exclusive = FALSE;
  int length = sizeof exclusive;
  // A failed query answers false, as if the option were off.
  if (::getsockopt(raw(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
                   &length) != 0) {
    return false;
  }
  return exclusive != FALSE;
}

int bind_as_another_program(bool udp, std::uint32_t address, std::uint16_t port, Socket* made) {
  const SOCKET s =
      ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  sockaddr_in endpoint;
  std::memset(&endpoint, 0, sizeof endpoint);
  endpoint.sin_family = AF_INET;
  endpoint.sin_addr.s_addr = htonl(address);
  endpoint.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0) {
    // The error is read before closesocket, which can replace it.
    const int error = WSAGetLastError();
    ::closesocket(s);
    return error;
  }
  *made = static_cast<Socket>(static_cast<unsigned>(s));
  return 0;
}

}  // namespace vxt
