// The device's web server: a listener on the device address that follows DeviceCore::want_web,
// and one thread per connection that reads one request head, answers it through WebResponder,
// records both and hands an upgrade command to the firmware update. A restart forgets the
// nonces issued unless the auth config keeps them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_core.h"
#include "sim/firmware_update.h"
#include "sim/udp_socket.h"

namespace sim {

class WebResponder;

class WebServer {
 public:
  WebServer(DeviceCore& core, FirmwareUpdate& firmware);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and listens on the device address (the port already bound, else the configured one).
  bool open_listener(std::string* error);
  void start();  // the accepting thread; it ends on the stop signal
  void join();   // waits for it and every connection thread
  void close();  // the listener, once joined

 private:
  void loop();
  void serve_connection(int fd, WireEndpoint peer, WireEndpoint local);
  void reap_connections(bool all);

  DeviceCore& core_;
  FirmwareUpdate& firmware_;
  UniqueFd listener_;  // owned by the accepting thread once it runs

  // Shared by the connection threads.
  std::mutex responder_mutex_;
  std::unique_ptr<WebResponder> responder_;

  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Connection> connections_;  // owned by the accepting thread
  std::thread thread_;
};

}  // namespace sim
