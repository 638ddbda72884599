/*
 * Runs a one-connection-at-a-time web peer on a single thread that the constructor starts once the
 * listener opens. For each connection it reads up to the blank line that ends a request head,
 * records that head and the client port under the mutex, sends the canned response chosen by the
 * connection count, then closes it. The destructor raises stopping_, which every wait sees within
 * 10 ms, and joins the thread before closing the listener.
 */
#include "testing/canned_http_peer.h"

#include "platform/socket.h"
#include "testing/tcp_listener.h"

namespace vxt::test {

CannedHttpPeer::CannedHttpPeer(std::uint32_t address, std::uint16_t port,
                               std::vector<std::string> responses)
    : responses_(std::move(responses)) {
  listener_ = open_tcp_listener(address, port, 16, &port_);
  // A thread starts only when the listener opened; otherwise listening() is false and the
  // destructor has nothing to join.
  if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
}

CannedHttpPeer::~CannedHttpPeer() {
  if (thread_.joinable()) {
    stopping_ = true;
    thread_.join();
  }
  // The listener is closed only after the join, so serve() never waits on a closed descriptor.
  if (listener_ >= 0) socket_close(listener_);
}

std::vector<std::string> CannedHttpPeer::heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

std::vector<std::uint16_t> CannedHttpPeer::client_ports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_ports_;
}

// Waits of 10 ms at most, so that the destructor's stop is seen soon.
bool CannedHttpPeer::wait_readable(int s) const {
  while (!stopping_) {
    if (socket_wait_readable(s, 10)) return true;
  }
  return false;
}

void CannedHttpPeer::serve() {
  // served advances on every pass, including one whose accept failed, so it picks the response
  // index.
  for (std::size_t served = 0;; ++served) {
    if (!wait_readable(listener_)) return;
    std::uint16_t peer_port = 0;
    const Socket c = socket_accept(listener_, nullptr, &peer_port);
    if (c == invalid_socket) continue;
    std::string head;
    char chunk[4096];
    // Reading stops at the end of the head, at 65536 bytes, or when the client closes or errs, so
    // a recorded head may be partial.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      // A stop during the read drops this connection unrecorded.
      if (!wait_readable(c)) {
        socket_close(c);
        return;
      }
      const int n = socket_receive(c, chunk, sizeof chunk);
      if (n <= 0) break;
      head.append(chunk, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      heads_.push_back(head);
      client_ports_.push_back(peer_port);
    }
    if (!responses_.empty()) {
      const std::string& r =
          responses_[served < responses_.size() ? served : responses_.size() - 1];
      std::size_t sent = 0;
      // Partial sends are resumed; a failed send abandons the rest of the response.
      while (sent < r.size()) {
        const int n = socket_send(c, r.data() + sent, static_cast<int>(r.size() - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    socket_close(c);
  }
}

}  // namespace vxt::test
