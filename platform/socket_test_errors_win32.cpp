#include <winsock2.h>

#include "platform/socket_test_errors.h"

namespace vxt {

const SocketErrors socket_errors{WSAECONNREFUSED,  WSAETIMEDOUT, WSAEADDRINUSE,
                                 WSAEADDRNOTAVAIL, WSAENOTSOCK,  WSAEINVAL};

bool is_peer_gone_error(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

}  // namespace vxt
