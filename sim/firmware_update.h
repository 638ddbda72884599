// The device taking a new image: fetches it over TFTP on its own thread, stores it when it holds
// a complete header, then takes both services down for the restart delay and comes back serving
// with the image's version (or, with DeviceConfig::never_returns, stays silent for good). One
// transfer at a time; a request while one is under way is turned down.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/device_core.h"

namespace sim {

class FirmwareUpdate {
 public:
  explicit FirmwareUpdate(DeviceCore& core) : core_(core) {}
  FirmwareUpdate(const FirmwareUpdate&) = delete;
  FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;

  // Starts fetching file_name from server:port; false when the device is stopping or busy.
  // group: non-zero in a recovery (DATA comes to the group). answer_address: where the server's
  // answers must come from.
  bool start(std::uint32_t server, std::uint16_t port, const std::string& file_name,
             std::uint32_t group, std::uint32_t answer_address);
  // Waits for the transfer thread; call after the stop signal.
  void join();

 private:
  void run(std::uint32_t server, std::uint16_t port, std::string file_name, std::uint32_t group,
           std::uint32_t answer_address);

  DeviceCore& core_;
  std::mutex thread_mutex_;
  std::thread thread_;
};

}  // namespace sim
