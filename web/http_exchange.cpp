/*
 * Runs one GET against the device on a new TCP connection and reads its answer. connect_device
 * binds the first local port of the scan that works, publishes the socket to the hand-over module
 * and connects. http_get writes the request head, adding a Digest Authorization line once
 * session.digest holds a password, and reads until the device closes or the buffer is full. It
 * then either stores a 401 challenge and returns -1, or copies labelled device details from the
 * page. Failures end the process, unless a later call has already ended this exchange; then the
 * worker returns quietly and leaves the socket for that call to close.
 */
#include "web/http_exchange.h"

#include <cstdio>
#include <cstring>

#include "core/message_texts.h"
#include "core/report_failure.h"
#include "core/session_state.h"
#include "core/text.h"
#include "platform/process.h"
#include "web/digest.h"
#include "web/request_handover.h"

namespace vxt {
namespace {

[[noreturn]] void fail(const char* message) {
  report_failure(message);
  end_process(0);
}

// A failure of an exchange that a later call has ended is no longer this worker's to report:
// the later call makes its own connection.
Socket give_up(const char* message) {
  // exchange_ends_on_its_own settles the state once. When it returns true, a later call can no
  // longer end this exchange, so the failure is this worker's own and fail never returns.
  if (!exchange_ends_on_its_own()) return invalid_socket;
  fail(message);
}

constexpr int device_text_limit = 127;

}  // namespace

Socket connect_device(std::uint32_t local_address, std::uint16_t local_port_base,
                      std::uint32_t device_address, std::uint16_t device_port) {
  const Socket s = tcp_socket();
  if (s == invalid_socket) return give_up(http_socket_failure_text);
  // Published before binding, so a later call can shut it down while this worker still scans ports
  // or connects.
  publish_exchange_socket(s);
  bool bound = false;
  // With base 23456 the ports 23456 to 23556 are tried; the cast wraps sums past 65535 back to low
  // numbers.
  for (int i = 0; i < local_port_span && !bound; ++i) {
    // Any failure, whatever its cause, moves on to the next port.
    bound = socket_bind(s, local_address, static_cast<std::uint16_t>(local_port_base + i));
  }
  if (!bound) return give_up(http_bind_failure_text);
  // Ended during the scan: no connect is made, and the socket stays open for the later call to
  // close.
  if (exchange_was_ended()) return invalid_socket;
  handover_pause(HandoverPoint::worker_connecting);
  const bool connected = socket_connect(s, device_address, device_port);
  handover_pause(HandoverPoint::worker_connected);
  // A connect broken by the later call's shutdown also lands here; give_up then returns
  // invalid_socket instead of failing.
  if (!connected) return give_up(http_connect_failure_text);
  return s;
}

std::int32_t http_get(std::uint32_t local_address, std::uint16_t local_port_base,
                      std::uint32_t device_address, std::uint16_t device_port, const char* path,
                      char* buffer, std::int32_t capacity) {
  const Socket s = connect_device(local_address, local_port_base, device_address, device_port);
  // Ended by a later call while connecting: the device gets nothing, and the socket is that
  // call's to close.
  if (s == invalid_socket || exchange_was_ended()) return 0;
  DigestState& digest = session.digest;

  // The buffer holds capacity bytes and a terminator, far more than any request head.
  const std::size_t room = static_cast<std::size_t>(capacity) + 1;
  int length =
      std::snprintf(buffer, room, "GET %s HTTP/1.1\r\nHost: %s\r\n", path, host_line_address);
  // A head that fails or does not fit counts as empty.
  if (length < 0 || static_cast<std::size_t>(length) >= room) length = 0;
  if (digest.password[0] != '\0') {
    // Counted before the line is built, so the first authorized request carries nonce count 1; uri
    // is set so the digest covers this path.
    ++digest.nonce_count;
    copy_text(digest.uri, path);
    // build_authorization adds 0 when its line does not fit in the room that is left.
    length += build_authorization(digest, buffer + length, room - static_cast<std::size_t>(length));
  }
  // The blank line that ends the head, added only when both bytes fit short of the last byte of
  // room.
  if (static_cast<std::size_t>(length) + 2 < room) {
    buffer[length++] = '\r';
    buffer[length++] = '\n';
  }
  // A failed send shows up as an empty response.
  socket_send(s, buffer, length);

  std::int32_t held = 0;
  // Cleared first, so a connection that brings nothing reads as empty text rather than as the
  // request just sent.
  buffer[0] = '\0';
  // Stops when the device closes or errs, or once capacity bytes are held. With capacity 131071
  // and a 200000-byte page it stops at 131071 and writes the terminator into the extra byte.
  while (held < capacity) {
    const int n = socket_receive(s, buffer + held, capacity - held);
    if (n <= 0) break;
    held += n;
    buffer[held] = '\0';
  }
  handover_pause(HandoverPoint::worker_answered);

  if (held > 0 && demands_credentials(buffer, digest)) {
    // Closed only when this worker decided its own end; an exchange that a later call ended keeps
    // its socket for that call.
    if (exchange_ends_on_its_own()) socket_close(s);
    return -1;
  }
  if (held > 0) {
    DeviceInfo& info = session.device_info;
    extract_labelled_text(buffer, "Product Name:", info.product_name, device_text_limit);
    extract_labelled_text(buffer, "MAC Address:", info.mac_address, device_text_limit);
    extract_labelled_text(buffer, "Software Version:", info.software_version, device_text_limit);
    extract_labelled_text(buffer, "Hardware Version:", info.hardware_version, device_text_limit);
    extract_labelled_text(buffer, "Serial Number:", info.serial_number, device_text_limit);
  }
  if (exchange_ends_on_its_own()) socket_close(s);
  return held;
}

bool demands_credentials(const char* response, DigestState& digest) {
  if (std::strncmp(response, "HTTP/1.1", 8) != 0) return false;
  // Guards the step to response + 9, which skips exactly one character after the version, blank or
  // tab alike.
  if (response[8] == '\0') return false;  // nothing behind the version
  const char* status = response + 9;
  while (*status == ' ' || *status == '\t') ++status;
  // Only three characters are compared, so "4012" passes and "40" does not.
  if (std::strncmp(status, "401", 3) != 0) return false;
  const char* challenge = std::strstr(status, "WWW-Authenticate:");
  if (challenge == nullptr) return false;
  return parse_challenge(challenge, digest);
}

void extract_labelled_text(const char* response, const char* label, char* field, int limit) {
  const char* found = std::strstr(response, label);
  if (found == nullptr) return;
  // The first ">" after the label closes the label's own tag. In "<td>Serial
  // Number:</td><td>VX0001</td>" that is the one of "</td>", and the loop below then skips "<td>"
  // to reach "VX0001".
  const char* close = std::strchr(found, '>');
  if (close == nullptr) return;
  const char* value = close + 1;
  // Only tags that start right at the value are skipped; a line break between two tags becomes the
  // value itself.
  while (*value == '<') {
    close = std::strchr(value, '>');
    if (close == nullptr) return;
    value = close + 1;
  }
  int n = 0;
  while (n < limit && value[n] != '\0' && value[n] != '<') {
    field[n] = value[n];
    ++n;
  }
  // field needs limit + 1 bytes; an empty value, as in "Serial Number:></td>", leaves "".
  field[n] = '\0';
}

}  // namespace vxt
