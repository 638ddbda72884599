/*
 * Reads the system's interface list with getifaddrs and keeps each IPv4 entry in host byte order,
 * together with whether its interface is up and whether it is loopback.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/host_interfaces.h"

namespace vxt {

std::vector<InterfaceAddress> system_interface_addresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  // If the call fails, the result is an empty list and callers see no addresses.
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Entries with no address, or of another family such as IPv6, are skipped.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    found.push_back(InterfaceAddress{ntohl(ipv4->sin_addr.s_addr), (entry->ifa_flags & IFF_UP) != 0,
                                     (entry->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return found;
}

}  // namespace vxt
