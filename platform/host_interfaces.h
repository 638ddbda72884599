// The system's list of interface addresses, one file per operating system
// (host_addresses_posix.cpp, host_addresses_win32.cpp); host_addresses.cpp orders it.
#pragma once

#include <vector>

#include "platform/host_addresses.h"

namespace vxt {

// Every IPv4 address of every interface, in the system's order; empty when none can be read.
std::vector<InterfaceAddress> system_interface_addresses();

}  // namespace vxt
