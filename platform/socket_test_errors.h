// The error numbers the socket layer's tests expect, as each system names them
// (socket_test_errors_posix.cpp, socket_test_errors_win32.cpp).
#pragma once

namespace vxt {

struct SocketErrors {
  int connection_refused;
  int timed_out;
  int address_in_use;
  int address_not_available;
  int not_a_socket;  // a call on invalid_socket
  int invalid_argument;
};
extern const SocketErrors socket_errors;

// A send on a connection whose peer has closed it.
bool is_peer_gone_error(int error);

}  // namespace vxt
