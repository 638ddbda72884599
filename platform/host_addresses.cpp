/*
 * Lists the host's IPv4 addresses, in host byte order, from either a test override or the system's
 * interface list ordered by order_host_addresses. Once set, the override replaces the system list.
 * It lives in a function-local static guarded by its own mutex.
 */
#include "platform/host_addresses.h"

#include <mutex>
#include <vector>

#include "platform/host_interfaces.h"

namespace vxt {

namespace {

struct Override {
  std::mutex lock;
  bool active = false;
  int count = 0;
  std::uint32_t addresses[max_host_address_override] = {};
};

Override& host_override() {
  static Override instance;
  return instance;
}

}  // namespace

int order_host_addresses(const InterfaceAddress* interfaces, int count, std::uint32_t* addresses,
                         int capacity) {
  int written = 0;
  for (const bool loopback_pass : {false, true}) {
    for (int i = 0; i < count && written < capacity; ++i) {
      const InterfaceAddress& entry = interfaces[i];
      if (!entry.up || entry.loopback != loopback_pass || entry.address == 0) continue;
      addresses[written++] = entry.address;
    }
  }
  return written;
}

int list_host_addresses(std::uint32_t* addresses, int capacity) {
  if (addresses == nullptr || capacity <= 0) return 0;
  {
    Override& o = host_override();
    std::lock_guard<std::mutex> hold(o.lock);
    if (o.active) {
      int written = 0;
      // Copies at most capacity entries; an active override with a count of 0 yields no addresses
      // rather than the system list.
      for (; written < o.count && written < capacity; ++written) {
        addresses[written] = o.addresses[written];
      }
      return written;
    }
  }
  const std::vector<InterfaceAddress> interfaces = system_interface_addresses();
  return order_host_addresses(interfaces.data(), static_cast<int>(interfaces.size()), addresses,
                              capacity);
}

void set_host_addresses_override(const std::uint32_t* addresses, int count) {
  Override& o = host_override();
  std::lock_guard<std::mutex> hold(o.lock);
  o.active = true;
  // The count is reset first, so a null array leaves an active, empty override; entries past
  // max_host_address_override are dropped.
  o.count = 0;
  if (addresses == nullptr) return;
  for (int i = 0; i < count && i < max_host_address_override; ++i) {
    o.addresses[o.count++] = addresses[i];
  }
}

}  // namespace vxt
