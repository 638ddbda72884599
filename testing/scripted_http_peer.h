// A web peer scripted per connection, for the interleavings of overlapping requests: which
// connection is answered at once, which when the test says, which never, and which the client
// ended first.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/tcp_listener.h"

namespace vxt::test {

// The device's web server as the interleavings need it. Each connection (in the order
// accepted) follows its step: answered as soon as its request head is in, answered once the
// test releases it, or never answered. The peer notes when the client ends a connection.
class ScriptedHttpPeer {
 public:
  enum class Reply { at_once, when_released, never };
  struct Step {
    Reply reply;
    std::string response;
  };

  // backlog 0 with serving false: the first connection fills the accept queue and every later
  // one waits in its connect until serve() (the kernel drops their SYNs).
  ScriptedHttpPeer(std::uint32_t address, std::uint16_t port, std::vector<Step> steps,
                   int backlog = 8, bool serving = true)
      : steps_(std::move(steps)) {
    listener_ = open_tcp_listener(address, port, backlog, nullptr);
    listening_ = listener_ >= 0;
    if (serving) serve();
  }
  ~ScriptedHttpPeer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : handlers_) t.join();
    if (listener_ >= 0) ::close(listener_);
  }

  bool listening() const { return listening_; }
  void serve() {
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  void release(int connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_.push_back(connection);
    changed_.notify_all();
  }
  int accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> all;
    for (const auto& h : heads_)
      if (!h.empty()) all.push_back(h);
    return all;
  }
  bool wait_for_head(int connection, double seconds = 20) {
    return wait(
        [&] {
          return connection < static_cast<int>(heads_.size()) &&
                 !heads_[static_cast<std::size_t>(connection)].empty();
        },
        seconds);
  }
  bool wait_for_client_close(int connection, double seconds = 20) {
    return wait([&] { return contains(client_closed_, connection); }, seconds);
  }
  bool has_head(int connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection < static_cast<int>(heads_.size()) &&
           !heads_[static_cast<std::size_t>(connection)].empty();
  }

 private:
  static bool contains(const std::vector<int>& list, int value) {
    for (int v : list)
      if (v == value) return true;
    return false;
  }
  bool wait(const std::function<bool()>& done, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), done);
  }

  void accept_loop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      int index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = accepted_++;
        heads_.emplace_back();
      }
      handlers_.emplace_back([this, c, index] { handle(c, index); });
    }
  }

  // False when the client ended the connection (or the peer stops) first.
  bool readable_or_gone(int c, bool* gone) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) return false;
    char byte;
    if (::recv(c, &byte, 1, MSG_PEEK) <= 0) *gone = true;
    return true;
  }

  void handle(int c, int index) {
    const Step step = index < static_cast<int>(steps_.size())
                          ? steps_[static_cast<std::size_t>(index)]
                          : Step{Reply::never, ""};
    std::string head;
    bool gone = false;
    while (!stop_ && !gone && head.find("\r\n\r\n") == std::string::npos) {
      if (!readable_or_gone(c, &gone) || gone) continue;
      char chunk[4096];
      const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
      if (n > 0) head.append(chunk, static_cast<std::size_t>(n));
    }
    if (!gone && !stop_) {
      std::lock_guard<std::mutex> lock(mutex_);
      heads_[static_cast<std::size_t>(index)] = head;
      changed_.notify_all();
    }
    bool answer = step.reply == Reply::at_once;
    while (!stop_ && !gone && !answer) {
      readable_or_gone(c, &gone);
      if (gone) break;
      char sink[512];
      if (::recv(c, sink, sizeof sink, MSG_DONTWAIT) < 0) {
      }
      std::lock_guard<std::mutex> lock(mutex_);
      answer = step.reply == Reply::when_released && contains(released_, index);
    }
    if (answer && !gone) {
      ::send(c, step.response.data(), step.response.size(), MSG_NOSIGNAL);
    } else if (gone) {
      std::lock_guard<std::mutex> lock(mutex_);
      client_closed_.push_back(index);
      changed_.notify_all();
    }
    ::close(c);
  }

  std::vector<Step> steps_;
  int listener_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> handlers_;  // the acceptor's alone until it has been joined
  std::mutex mutex_;
  std::condition_variable changed_;
  int accepted_ = 0;
  std::vector<std::string> heads_;  // per connection; empty until its head is complete
  std::vector<int> released_;
  std::vector<int> client_closed_;
};

}  // namespace vxt::test
