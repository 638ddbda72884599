// What the socket layer does alike on every system; the system calls themselves are in
// socket_posix.cpp and socket_win32.cpp.
#include <cstring>

#include "platform/clock.h"
#include "platform/socket.h"

namespace vxt {

// Under a virtual sleep, the part left to wait for real is spent waiting for s to become readable.
// A real sleep, or any sleep while a hook is set, goes through sleep_ms, so the hook still sees
// it.
void socket_sleep_ms(Socket s, unsigned ms) {
  unsigned real_ms = 0;
  if (!take_virtual_sleep(ms, &real_ms)) {
    sleep_ms(ms);
    return;
  }
  // Converted to microseconds: a real part of 5 ms becomes 5000.
  socket_wait_readable_us(s, static_cast<long>(real_ms) * 1000);
}

// Network order is the bytes most significant first, whatever the machine's own order.
std::uint32_t host_to_network_32(std::uint32_t value) {
  // Lays the bytes out most significant first and copies them into the result, so 0x0A000001 sits
  // in memory as 0A 00 00 01 on any machine.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  std::uint32_t result;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

std::uint16_t host_to_network_16(std::uint16_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value)};
  std::uint16_t result;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

std::uint32_t network_to_host_32(std::uint32_t value) {
  // The inverse of host_to_network_32: it reads the value's bytes in memory as most significant
  // first.
  unsigned char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint16_t network_to_host_16(std::uint16_t value) {
  unsigned char bytes[2];
  std::memcpy(bytes, &value, sizeof bytes);
  // For example, the bytes 1F 90 in memory give 0x1F90, which is 8080.
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

int socket_send_to_endpoint(Socket s, const void* data, int length, const Ipv4Endpoint& to) {
  // The endpoint's fields are in network order and socket_send_to takes host order, so both are
  // converted.
  return socket_send_to(s, data, length, network_to_host_32(to.address),
                        network_to_host_16(to.port));
}

int socket_receive_from_endpoint(Socket s, void* buffer, int capacity, Ipv4Endpoint* from) {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  const int received = socket_receive_from(s, buffer, capacity, &address, &port);
  // from is filled only when the receive succeeds and from is given; a failed receive leaves it as
  // it was.
  if (received >= 0 && from != nullptr) {
    from->address = host_to_network_32(address);
    from->port = host_to_network_16(port);
  }
  return received;
}

}  // namespace vxt
