/*
 * Device owns a DeviceCore and three parts built from it. Members are built in declaration order,
 * so firmware_ exists before web_ and recovery_ are given it. Every accessor copies a field of the
 * core while holding core_.mutex, and the two wait methods sleep on core_.changed until a
 * predicate over the status or the record holds. start opens only the sockets of the starting
 * mode, publishes the status, then starts both service parts; stop signals, joins every thread,
 * closes, and marks the status stopped.
 */
#include "sim/device.h"

#include <utility>

namespace sim {

Device::Device(DeviceConfig config)
    : core_(std::move(config)),
      firmware_(core_),
      web_(core_, firmware_),
      recovery_(core_, firmware_) {}

// The threads are joined before any member is destroyed. For a device that never started, stop
// returns at once.
Device::~Device() { stop(); }

DeviceStatus Device::status() const {
  std::lock_guard<std::mutex> lock(core_.mutex);
  return core_.status;
}

std::vector<std::uint8_t> Device::received_image() const {
  std::lock_guard<std::mutex> lock(core_.mutex);
  return core_.received;
}

std::uint16_t Device::web_port() const {
  std::lock_guard<std::mutex> lock(core_.mutex);
  return core_.web_port;
}

bool Device::wait_until(const std::function<bool(const DeviceStatus&)>& predicate,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(core_.mutex);
  // wait_for re-runs the predicate on every wake-up, spurious or notified, and returns its last
  // value. The predicate runs under core_.mutex, so it must not call Device accessors, which lock
  // the same mutex.
  return core_.changed.wait_for(lock, timeout, [&] { return predicate(core_.status); });
}

std::vector<WireEntry> Device::record() const {
  std::lock_guard<std::mutex> lock(core_.mutex);
  return core_.record;
}

std::vector<WireEntry> Device::record(WireKind kind) const { return entries_of(record(), kind); }

std::vector<std::string> Device::http_request_heads() const {
  std::vector<std::string> heads;
  for (const WireEntry& entry : record(WireKind::http_request)) heads.push_back(entry.bytes);
  return heads;
}

std::vector<WireEntry> Device::violations() const { return record(WireKind::violation); }

void Device::clear_record() {
  std::lock_guard<std::mutex> lock(core_.mutex);
  core_.record.clear();
}

bool Device::wait_for_record(const std::function<bool(const std::vector<WireEntry>&)>& predicate,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(core_.mutex);
  return core_.changed.wait_for(lock, timeout, [&] { return predicate(core_.record); });
}

bool Device::start(std::string* error) {
  std::string ignored;
  // Callers may pass null; messages then go to a local that is thrown away.
  if (error == nullptr) error = &ignored;
  const DeviceConfig& config = core_.config;
  if (core_.started) {
    *error = "already started";
    return false;
  }
  // Both strings must parse before anything is opened, so a bad address leaves the device
  // unstarted with no sockets.
  const auto address = parse_ipv4(config.address);
  const auto group = parse_ipv4(config.recovery.group);
  if (!address || !group) {
    *error = "bad address \"" + config.address + "\" or group \"" + config.recovery.group + "\"";
    return false;
  }
  core_.address = *address;
  core_.group = *group;
  const bool recovery = config.start_in_recovery;
  // Only the starting mode's sockets are opened. On failure started stays false, so a later stop()
  // does nothing.
  if (recovery ? !recovery_.open_sockets(error) : !web_.open_listener(error)) return false;
  {
    // Status and mode are set before the threads start, so a waiter sees the right mode from the
    // moment start returns true.
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.started = true;
    core_.want_web = !recovery;
    core_.want_recovery = recovery;
    core_.status.in_recovery = recovery;
    core_.status.web_listening = !recovery;
    core_.status.state = recovery ? DeviceState::recovery : DeviceState::serving;
  }
  core_.log(std::string("device ") + config.address + " started in " +
            (recovery ? "recovery mode" : "normal mode") + ", software " +
            config.identity.software_version);
  // Both parts are started whatever the mode; want_web and want_recovery were already set under
  // the lock.
  web_.start();
  recovery_.start();
  return true;
}

void Device::stop() {
  {
    std::lock_guard<std::mutex> lock(core_.mutex);
    // Returns for a device never started or already stopping. stopping is never cleared, so a
    // device stops only once.
    if (!core_.started || core_.stopping) return;
    core_.stopping = true;
  }
  // Wakes callers of wait_until and wait_for_record so they re-check while the device shuts down.
  core_.changed.notify_all();
  core_.stop_signal.raise();
  // Threads are joined before the sockets are closed, so no service thread is still using a socket
  // when it is closed.
  web_.join();
  recovery_.join();
  firmware_.join();
  web_.close();
  recovery_.close();
  core_.update([](DeviceStatus& status) {
    status.state = DeviceState::stopped;
    status.web_listening = false;
  });
  core_.log("device " + core_.config.address + " stopped");
}

}  // namespace sim
