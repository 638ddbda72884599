// What the parts of a simulated device share: its config and addresses, its status, received
// image and wire record under one lock, which services should be up, and the stop and wake
// signals. The web server, the recovery loader and the firmware update report through it; Device
// reads it. The fields declared after `mutex` are shared by the threads and guarded by it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_config.h"
#include "sim/device_status.h"
#include "sim/udp_socket.h"
#include "sim/wire_record.h"

namespace sim {

struct DeviceCore {
  explicit DeviceCore(DeviceConfig device_config);

  void log(const std::string& line);  // through config.log, one line at a time
  void update(const std::function<void(DeviceStatus&)>& change);  // then wakes the waiters
  void note(WireEntry entry);  // adds to the record (within record_limit) and logs it

  // The status says whether a download or restart is under way (a new one must wait).
  bool busy_locked() const;
  // Whether a service should be up (&DeviceCore::want_web or want_recovery); nothing once the
  // device stops.
  std::optional<bool> wanted(bool DeviceCore::*want) const;

  const DeviceConfig config;
  std::uint32_t address = 0;  // set by Device::start before any thread runs
  std::uint32_t group = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  DeviceStatus status;
  std::vector<std::uint8_t> received;
  std::vector<WireEntry> record;
  bool want_web = false;       // the web thread opens or closes its listener to match
  bool want_recovery = false;  // likewise the recovery thread its sockets
  bool stopping = false;
  bool started = false;
  std::uint16_t web_port = 0;  // the bound port, kept across a restart

  Signal stop_signal;    // raised once, never drained
  Signal web_wake;       // "look at want_web again"
  Signal recovery_wake;  // "look at want_recovery again"

 private:
  std::mutex log_mutex_;
};

}  // namespace sim
