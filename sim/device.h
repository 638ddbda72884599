// A VXT device in software: web server with Digest authentication, TFTP client for upgrades,
// recovery loader, restart after a "flash", and the fault knobs of DeviceConfig.
//
// It is a strict peer: it refuses what a real VXT device would not understand (DeviceConfig's
// Leniency turns each point back to tolerance, for third-party peers such as curl or
// tftpd-hpa):
//   HTTP      the head exactly as the wizard writes it and the Authorization line in its exact
//             Digest form (strict_request.h); anything else gets 400 Bad Request
//   TFTP      the server's first answer is the option acknowledgement "tsize" <size> then
//             "timeout" "5"; no DATA before the device acknowledged the block before it; every
//             answer from the port the command or start request named; in a recovery every
//             packet addressed to the group; the transfer is abandoned otherwise (nothing
//             flashed, no restart)
//   recovery  requests to the group 234.4.8.10:4810 only, from port 4811; otherwise no reply
//   any       a datagram from 0.0.0.0 is never answered
// Every refusal is logged and recorded as a violation.
//
// The record (wire_record.h) keeps, in order, what crossed the wire; record() returns a copy,
// and vxt-device-sim logs each entry as it is made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/device_config.h"
#include "sim/device_core.h"
#include "sim/device_status.h"
#include "sim/firmware_update.h"
#include "sim/recovery_loader.h"
#include "sim/web_server.h"
#include "sim/wire_record.h"

namespace sim {

// Starts and stops the device's parts (web_server.h, recovery_loader.h, firmware_update.h) and
// answers for their shared status and record (device_core.h).
class Device {
 public:
  explicit Device(DeviceConfig config);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the sockets of the starting mode and starts the service threads. When it returns true
  // the device answers at once.
  bool start(std::string* error);
  // Stops every thread and closes every socket; safe to call twice.
  void stop();

  DeviceStatus status() const;
  std::vector<std::uint8_t> received_image() const;  // the bytes of the last transfer
  std::uint16_t web_port() const;                    // the bound port (useful with web_port 0)

  // Blocks until predicate(status) holds or timeout passes; returns whether it holds.
  bool wait_until(const std::function<bool(const DeviceStatus&)>& predicate,
                  std::chrono::milliseconds timeout) const;

  // The wire record, in order (a copy), and filters over it.
  std::vector<WireEntry> record() const;
  std::vector<WireEntry> record(WireKind kind) const;
  std::vector<std::string> http_request_heads() const;  // the raw heads, one per connection
  std::vector<WireEntry> violations() const;
  void clear_record();
  // Blocks until predicate(record) holds or timeout passes; returns whether it holds.
  bool wait_for_record(const std::function<bool(const std::vector<WireEntry>&)>& predicate,
                       std::chrono::milliseconds timeout) const;

 private:
  DeviceCore core_;
  FirmwareUpdate firmware_;
  WebServer web_;
  RecoveryLoader recovery_;
};

}  // namespace sim
