// What a simulated device shows of itself: the state it is in and what it has counted so far.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class DeviceState {
  serving,       // web server up, nothing under way
  recovery,      // recovery loader: no web server, answers the recovery group
  transferring,  // fetching an image over TFTP (the web server stays up in normal mode)
  restarting,    // image stored, web server silent for the restart delay
  gone,          // stored an image and never came back (fault)
  stopped,
};

const char* to_string(DeviceState state);

struct DeviceCounters {
  std::uint32_t http_requests = 0;  // requests handled, whatever the answer
  std::uint32_t http_refused = 0;   // of which answered 401
  std::uint32_t searches_matched =
      0;  // searches for our serial (answered unless the fault is silent)
  std::uint32_t recovery_ignored = 0;  // datagrams on the recovery port not answered
  std::uint32_t start_requests = 0;
  std::uint32_t transfers_started = 0;
  std::uint32_t transfers_completed = 0;
  std::uint32_t transfers_failed = 0;
  std::uint32_t blocks_received = 0;
  std::uint32_t acks_sent = 0;
  std::uint32_t restarts = 0;
  std::uint32_t violations = 0;      // strict rules broken (each one also in the record)
  std::uint32_t record_dropped = 0;  // entries past DeviceConfig::record_limit, not kept
};

struct DeviceStatus {
  DeviceState state = DeviceState::stopped;
  bool in_recovery = false;
  bool web_listening = false;  // the web server's socket is open
  std::string software_version;
  DeviceCounters counters;
  std::string last_failure;  // why the last transfer failed
};

}  // namespace sim
