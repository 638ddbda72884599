// What the socket layer's tests need from each system directly (socket_test_errors_posix.cpp,
// socket_test_errors_win32.cpp): the error numbers as it names them, and what the layer does
// not offer.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace vxt {

struct SocketErrors {
  int connection_refused;
  int timed_out;
  int address_in_use;
  int access_denied;  // Windows' answer to a bind that exclusive use refuses
  int address_not_available;
  int not_a_socket;  // a call on invalid_socket
  int invalid_argument;
};
extern const SocketErrors socket_errors;

// A send on a connection whose peer has closed it.
bool is_peer_gone_error(int error);

// Whether the socket lets no other socket share its port: SO_EXCLUSIVEADDRUSE on Windows,
// neither SO_REUSEADDR nor SO_REUSEPORT on Linux.
bool binds_exclusively(Socket s);

// A socket bound the way another program would bind it: the system's defaults, no option set.
// Returns 0 and the socket in *made, or the bind's error number (the socket then closed).
int bind_as_another_program(bool udp, std::uint32_t address, std::uint16_t port, Socket* made);

}  // namespace vxt
