/*
 * Serves the device's web interface over TCP, one thread per connection, while a loop thread
 * follows DeviceCore::want_web to open and close the listener. Each connection reads a single
 * request head, snapshots device state under core_.mutex, asks the shared WebResponder under
 * responder_mutex_, logs wire entries and counters, then sends, holds or silently closes. An
 * accepted upgrade command starts the firmware update. This happens either after the connection
 * has closed, or, with hold_upgrade_connection, while it stays open until the restart or a
 * failure. Connection threads are tracked with done flags and joined by reap_connections.
 */
#include "sim/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include "sim/http_request.h"
#include "sim/web_responder.h"

namespace sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Clamps the time left to the range [0, INT_MAX] milliseconds so it fits poll's timeout. A far-off
// deadline such as time_point::max() becomes INT_MAX.
int remaining_ms(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  if (left <= 0) return 0;
  return left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(left);
}

// Waits for the socket to become readable or writable, a stop, or the deadline.
bool wait_socket(int fd, short events, int stop_fd, SteadyClock::time_point deadline) {
  // The timeout is recomputed on each EINTR retry, so an interrupted wait still ends at the
  // deadline. The result is true only when the socket has events and the stop fd does not. A
  // hang-up counts as an event, and the following recv then returns zero or less.
  pollfd polled[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  while (true) {
    const int ready = ::poll(polled, 2, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && polled[1].revents == 0 && polled[0].revents != 0;
  }
}

}  // namespace

WebServer::WebServer(DeviceCore& core, FirmwareUpdate& firmware)
    : core_(core), firmware_(firmware) {}

WebServer::~WebServer() = default;

bool WebServer::open_listener(std::string* error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  std::uint16_t port;
  {
    std::lock_guard<std::mutex> lock(core_.mutex);
    // A restart comes back on the same port.
    port = core_.web_port != 0 ? core_.web_port : core_.config.web_port;
  }
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_addr.s_addr = htonl(core_.address);
  endpoint.sin_port = htons(port);
  // SO_REUSEADDR lets a restarted listener bind the same port again. If socket() itself failed,
  // errno still holds its error for the message.
  if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    *error = "web server on " + format_endpoint(core_.address, port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t size = sizeof endpoint;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&endpoint), &size);
  {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.web_port = ntohs(endpoint.sin_port);
  }
  listener_ = std::move(fd);
  core_.log("web server listening on " + format_endpoint(core_.address, ntohs(endpoint.sin_port)));
  return true;
}

void WebServer::start() { thread_ = std::thread(&WebServer::loop, this); }

void WebServer::join() {
  if (thread_.joinable()) thread_.join();
}

void WebServer::close() { listener_.reset(); }

// Runs until core_.wanted returns no value. It opens or closes the listener to follow want_web,
// waits on the listener, the wake fd and the stop signal, and hands each accepted connection to
// its own thread.
void WebServer::loop() {
  const DeviceConfig& config = core_.config;
  {
    std::lock_guard<std::mutex> lock(responder_mutex_);
    responder_ = std::make_unique<WebResponder>(config);
  }
  bool retry_open = false;
  while (true) {
    reap_connections(false);
    const std::optional<bool> want = core_.wanted(&DeviceCore::want_web);
    if (!want) break;
    if (*want && !listener_.valid()) {
      std::string error;
      // A failed reopen sets retry_open, which makes the wait below time out after 200 ms so the
      // open is tried again.
      retry_open = !open_listener(&error);
      if (retry_open) {
        core_.log("cannot reopen the " + error + "; trying again");
      } else {
        // The responder is replaced under its mutex, because connection threads use it under the
        // same lock.
        if (!config.auth.keep_nonce_across_restart) {
          std::lock_guard<std::mutex> lock(responder_mutex_);
          responder_ = std::make_unique<WebResponder>(config);  // a restart forgets its nonces
        }
        core_.update([](DeviceStatus& status) {
          status.web_listening = true;
          if (status.state == DeviceState::restarting) status.state = DeviceState::serving;
        });
      }
    } else if (!*want && listener_.valid()) {
      listener_.reset();
      core_.update([](DeviceStatus& status) { status.web_listening = false; });
      core_.log("web server down");
    }

    // At the connection limit the listener is left alone (its backlog holds newcomers) until a
    // connection thread ends; the short timeout looks for that.
    const bool full = connections_.size() >= std::max<std::size_t>(1, config.max_connections);
    std::size_t which = 0;
    const WaitResult waited =
        wait_readable({full ? -1 : listener_.get(), core_.web_wake.fd()}, core_.stop_signal.fd(),
                      full ? 20 : (retry_open ? 200 : -1), &which);
    if (waited == WaitResult::stopped) break;
    if (waited == WaitResult::timeout) continue;
    // Index 1 is web_wake. It is drained so the next wait blocks again, and the loop restarts to
    // re-read want_web.
    if (which == 1) {
      core_.web_wake.drain();
      continue;
    }
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int accepted =
        ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (accepted < 0) continue;
    sockaddr_in local{};
    size = sizeof local;
    ::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &size);
    const WireEndpoint from{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
    const WireEndpoint to{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)};
    // The done flag is shared between the thread and its list entry, so reap_connections can join
    // only threads that have finished.
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back({std::thread([this, accepted, from, to, done] {
                              serve_connection(accepted, from, to);
                              done->store(true);
                            }),
                            done});
  }
  // Every connection thread captures this, so all of them are joined before the loop returns. They
  // end because each of their waits also watches the stop signal.
  reap_connections(true);
}

void WebServer::reap_connections(bool all) {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || it->done->load()) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void WebServer::serve_connection(int fd, WireEndpoint peer, WireEndpoint local) {
  const DeviceConfig& config = core_.config;
  const int stop_fd = core_.stop_signal.fd();
  UniqueFd connection(fd);
  // Every exit path after the socket is taken calls this once, so each connection ends with an
  // http_closed entry.
  const auto closed = [&] {
    connection.reset();
    WireEntry entry;
    entry.kind = WireKind::http_closed;
    entry.from = peer;
    entry.to = local;
    core_.note(std::move(entry));
  };

  // One request per connection, read until its empty line, within a size and time limit.
  std::string received;
  bool too_long = false;
  bool complete = false;
  const auto read_deadline =
      SteadyClock::now() + std::chrono::milliseconds(config.request_read_timeout_ms);
  while (!complete && !too_long) {
    if (!wait_socket(connection.get(), POLLIN, stop_fd, read_deadline)) break;
    char chunk[2048];
    const ssize_t got = ::recv(connection.get(), chunk, sizeof chunk, 0);
    if (got <= 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
    const auto end = find_request_head_end(received);
    // A complete head within the limit is cut to its end, which drops any bytes sent after it. A
    // head whose end lies past the limit also makes the buffer exceed the limit, so it falls into
    // the too_long branch. For example, with a limit of 8192, 9000 bytes without an end become
    // too_long and are cut to 8192.
    if (end && *end <= config.max_request_size) {
      received.resize(*end);
      complete = true;
    } else if (received.size() > config.max_request_size) {
      too_long = true;
      received.resize(config.max_request_size);
    }
  }
  // A timeout, a peer close, a stop or a recv error before the head ends is logged and closed
  // without an answer.
  if (!complete && !too_long) {
    WireEntry entry;
    entry.kind = WireKind::http_request;
    entry.from = peer;
    entry.to = local;
    entry.bytes = received;
    entry.detail = "no complete request (closed or timed out), no answer";
    core_.note(std::move(entry));
    closed();
    return;
  }

  DeviceIdentity identity = config.identity;
  bool busy;
  DeviceCounters before;
  {
    std::lock_guard<std::mutex> lock(core_.mutex);
    // The version is read live, so it can differ from the configured identity after an update.
    // before keeps the counters from before this request for the waits below.
    identity.software_version = core_.status.software_version;
    busy = core_.busy_locked();
    before = core_.status.counters;
  }
  WebReply reply;
  {
    // The responder holds nonce state shared by all connection threads, so calls are serialised.
    std::lock_guard<std::mutex> lock(responder_mutex_);
    reply = responder_->respond(received, too_long, identity, busy);
  }
  {
    WireEntry entry;
    entry.kind = WireKind::http_request;
    entry.from = peer;
    entry.to = local;
    entry.bytes = received;
    entry.status = reply.action == WebReply::Action::respond ? reply.status : 0;
    entry.detail = reply.summary;
    entry.rule = reply.rule;
    // Passed as an lvalue because entry is reused for the violation record. The violation copy
    // drops the bytes and status.
    core_.note(entry);
    if (!reply.rule.empty()) {
      entry.kind = WireKind::violation;
      entry.bytes.clear();
      entry.status = 0;
      core_.note(std::move(entry));
    }
  }
  core_.update([&reply](DeviceStatus& status) {
    ++status.counters.http_requests;
    // Only 401 replies count as refused; a strict-rule 400 is counted under violations instead.
    if (reply.status == 401) ++status.counters.http_refused;
    if (!reply.rule.empty()) ++status.counters.violations;
  });

  if (reply.action == WebReply::Action::hold) {
    // Keep the connection open, unanswered, until the client gives up or the device stops.
    while (wait_socket(connection.get(), POLLIN, stop_fd, SteadyClock::time_point::max())) {
      char chunk[512];
      if (::recv(connection.get(), chunk, sizeof chunk, 0) <= 0) break;
    }
    closed();
    return;
  }
  if (reply.action == WebReply::Action::respond) {
    // Partial sends are resumed until all bytes are out, the 10-second deadline passes or a stop
    // arrives. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const auto send_deadline = SteadyClock::now() + std::chrono::seconds(10);
    std::size_t sent = 0;
    while (sent < reply.bytes.size() &&
           wait_socket(connection.get(), POLLOUT, stop_fd, send_deadline)) {
      const ssize_t wrote = ::send(connection.get(), reply.bytes.data() + sent,
                                   reply.bytes.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
  }
  if (reply.upgrade && config.web_faults.hold_upgrade_connection) {
    // Answered; the connection stays open through the download and the restart.
    if (firmware_.start(reply.upgrade->server_address, reply.upgrade->server_port,
                        reply.upgrade->file_name, 0, reply.upgrade->server_address)) {
      std::unique_lock<std::mutex> lock(core_.mutex);
      const DeviceStatus& status = core_.status;
      // Back means listening again, so a request made once this connection ends finds it.
      core_.changed.wait(lock, [&] {
        return core_.stopping ||
               (status.counters.restarts > before.restarts && status.web_listening) ||
               status.counters.transfers_failed > before.transfers_failed ||
               status.state == DeviceState::gone;
      });
    }
    // Cleared so the download is not started a second time after the close. This happens also when
    // start() refused.
    reply.upgrade.reset();
  }
  // Close gracefully: end our side, then let the client close, so no reset cuts the response.
  ::shutdown(connection.get(), SHUT_WR);
  // Reading for up to 500 ms after SHUT_WR lets the client read the whole response and close
  // first.
  const auto drain_deadline = SteadyClock::now() + std::chrono::milliseconds(500);
  while (wait_socket(connection.get(), POLLIN, stop_fd, drain_deadline)) {
    char chunk[512];
    if (::recv(connection.get(), chunk, sizeof chunk, 0) <= 0) break;
  }
  closed();
  // In the normal case the download starts only after the connection is closed and logged, so the
  // reply has gone out before the update begins.
  if (reply.upgrade) {
    firmware_.start(reply.upgrade->server_address, reply.upgrade->server_port,
                    reply.upgrade->file_name, 0, reply.upgrade->server_address);
  }
}

}  // namespace sim
