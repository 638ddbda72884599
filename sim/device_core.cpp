/*
 * Helpers of the shared core. Logging is serialized on a lock of its own. Status changes and
 * record entries are made under the shared mutex, and waiters are woken only after that mutex is
 * released. The busy and wanted checks read the shared state.
 */
#include "sim/device_core.h"

#include <utility>

namespace sim {

DeviceCore::DeviceCore(DeviceConfig device_config) : config(std::move(device_config)) {
  status.software_version = config.identity.software_version;
}

void DeviceCore::log(const std::string& line) {
  if (!config.log) return;
  std::lock_guard<std::mutex> lock(log_mutex_);
  config.log(line);
}

void DeviceCore::update(const std::function<void(DeviceStatus&)>& change) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    change(status);
  }
  changed.notify_all();
}

void DeviceCore::note(WireEntry entry) {
  // The log line is formatted before locking. Once record_limit entries are kept, later entries
  // only raise record_dropped, but they are still logged.
  const std::string line = describe(entry);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (record.size() < config.record_limit) {
      record.push_back(std::move(entry));
    } else {
      ++status.counters.record_dropped;
    }
  }
  changed.notify_all();
  log(line);
}

bool DeviceCore::busy_locked() const {
  return status.state == DeviceState::transferring || status.state == DeviceState::restarting ||
         status.state == DeviceState::gone;
}

std::optional<bool> DeviceCore::wanted(bool DeviceCore::*want) const {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopping) return std::nullopt;
  return this->*want;
}

}  // namespace sim
