#include <cerrno>

#include "platform/socket_test_errors.h"

namespace vxt {

const SocketErrors socket_errors{ECONNREFUSED, ETIMEDOUT, EADDRINUSE, EADDRNOTAVAIL, EBADF, EINVAL};

bool is_peer_gone_error(int error) { return error == EPIPE || error == ECONNRESET; }

}  // namespace vxt
