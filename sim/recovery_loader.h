// The device's recovery loader: sockets on the recovery port that follow
// DeviceCore::want_recovery, answering searches for its serial with the 100-byte reply and start
// requests by handing the named image to the firmware update. Strict about where requests come
// from and go to, unless the device is lenient.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "sim/device_core.h"
#include "sim/firmware_update.h"
#include "sim/udp_socket.h"

namespace sim {

class RecoveryLoader {
 public:
  RecoveryLoader(DeviceCore& core, FirmwareUpdate& firmware) : core_(core), firmware_(firmware) {}
  RecoveryLoader(const RecoveryLoader&) = delete;
  RecoveryLoader& operator=(const RecoveryLoader&) = delete;

  // Joins the group on an any-bound socket and binds a second one to the device address.
  bool open_sockets(std::string* error);
  void start();  // the receiving thread; it ends on the stop signal
  void join();
  void close();  // the sockets, once joined

 private:
  void loop();
  void handle_datagram(int fd, const std::uint8_t* bytes, std::size_t size, std::uint32_t source,
                       std::uint16_t source_port, std::uint32_t destination, bool truncated);

  DeviceCore& core_;
  FirmwareUpdate& firmware_;
  // Owned by the receiving thread once it runs.
  UniqueFd group_socket_;
  UniqueFd own_socket_;
  std::thread thread_;
};

}  // namespace sim
