// A listening TCP socket for the test peers that play a web server.
#pragma once

#include <cstdint>

namespace vxt::test {

// Listens on address:port (host order; port 0 picks one) with that backlog; the descriptor,
// or -1. bound_port (may be null) gets the port it listens on.
int open_tcp_listener(std::uint32_t address, std::uint16_t port, int backlog,
                      std::uint16_t* bound_port);

}  // namespace vxt::test
