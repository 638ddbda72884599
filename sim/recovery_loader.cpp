/*
 * Runs the simulated device's recovery listener on its own thread. loop opens or closes two UDP
 * sockets on the recovery port as the core's want_recovery changes, then waits on them, a wake
 * descriptor and a stop descriptor. handle_datagram logs each request as a wire entry and refuses
 * or ignores it by the leniency and serial settings. It may send a reply from the address-bound
 * socket, and for a start request naming a port and file it hands off to firmware_.start.
 */
#include "sim/recovery_loader.h"

#include <optional>

#include "sim/recovery_packets.h"

namespace sim {

bool RecoveryLoader::open_sockets(std::string* error) {
  // Group datagrams reach only any-bound sockets, so one socket is any-bound and joined, and a
  // second one on the same port is bound to the device address: replies leave from there.
  const std::uint16_t port = core_.config.recovery.port;
  UniqueFd own = open_udp_socket(core_.address, port, true, error);
  if (!own.valid() || !set_multicast_interface(own.get(), core_.address, error)) return false;
  UniqueFd group = open_udp_socket(0, port, true, error);
  if (!group.valid() || !enable_destination_info(group.get(), error) ||
      !join_multicast_group(group.get(), core_.group, core_.address, error)) {
    return false;
  }
  // The members are set only once both sockets are ready, so loop's own_socket_.valid() check sees
  // both sockets or neither.
  own_socket_ = std::move(own);
  group_socket_ = std::move(group);
  core_.log("recovery loader listening on " + format_endpoint(core_.group, port) + " and " +
            format_endpoint(core_.address, port));
  return true;
}

void RecoveryLoader::start() { thread_ = std::thread(&RecoveryLoader::loop, this); }

void RecoveryLoader::join() {
  // Joining only when joinable lets join be called even if start never ran.
  if (thread_.joinable()) thread_.join();
}

void RecoveryLoader::close() {
  group_socket_.reset();
  own_socket_.reset();
}

void RecoveryLoader::loop() {
  // After a failed open, waiting times out every 200 ms so the open is retried; otherwise the wait
  // has no timeout.
  bool retry_open = false;
  std::uint8_t buffer[512];
  while (true) {
    const std::optional<bool> want = core_.wanted(&DeviceCore::want_recovery);
    // An empty result ends the thread.
    if (!want) return;
    if (*want && !own_socket_.valid()) {
      std::string error;
      retry_open = !open_sockets(&error);
      if (retry_open) core_.log("cannot open the recovery sockets: " + error + "; trying again");
    } else if (!*want && own_socket_.valid()) {
      own_socket_.reset();
      group_socket_.reset();
      core_.log("recovery loader down");
    }

    // Set to the index in the list below: 0 is the group socket, 1 the address-bound one, 2 the
    // wake descriptor.
    std::size_t which = 0;
    const WaitResult waited =
        wait_readable({group_socket_.get(), own_socket_.get(), core_.recovery_wake.fd()},
                      core_.stop_signal.fd(), retry_open ? 200 : -1, &which);
    if (waited == WaitResult::stopped) return;
    if (waited == WaitResult::timeout) continue;
    // A wake only drains its descriptor and goes round again, so a change to want_recovery is
    // acted on at the loop's top.
    if (which == 2) {
      core_.recovery_wake.drain();
      continue;
    }
    const int fd = which == 0 ? group_socket_.get() : own_socket_.get();
    // Reads until receive_datagram returns nothing, so all queued datagrams are handled before
    // waiting again.
    while (const auto datagram = receive_datagram(fd, buffer, sizeof buffer)) {
      handle_datagram(fd, buffer, datagram->size, datagram->source_address, datagram->source_port,
                      datagram->destination_address, datagram->truncated);
    }
  }
}

void RecoveryLoader::handle_datagram(int fd, const std::uint8_t* bytes, std::size_t size,
                                     std::uint32_t source, std::uint16_t source_port,
                                     std::uint32_t destination, bool truncated) {
  const DeviceConfig& config = core_.config;
  const std::uint32_t address = core_.address;
  const std::uint32_t group = core_.group;
  // The any-bound socket also sees unicast for other addresses on this port: only the group is
  // ours.
  const bool to_the_group = fd == group_socket_.get();
  // The any-bound socket's destination address comes from the destination info enabled when it was
  // opened.
  if (to_the_group && destination != group) return;
  const WireEndpoint from_endpoint{source, source_port};
  const WireEndpoint to_endpoint{to_the_group ? group : address, config.recovery.port};
  {
    WireEntry entry;
    entry.kind = WireKind::recovery_request;
    entry.from = from_endpoint;
    entry.to = to_endpoint;
    entry.bytes.assign(reinterpret_cast<const char*>(bytes), size);
    // Every datagram that passes the group check is logged before any rule, so refused and ignored
    // ones also appear on the wire.
    core_.note(std::move(entry));
  }
  const std::string from = format_endpoint(source, source_port);
  const auto refuse = [&](const std::string& rule) {
    WireEntry entry;
    entry.kind = WireKind::violation;
    entry.from = from_endpoint;
    entry.to = to_endpoint;
    entry.rule = "recovery: " + rule;
    core_.note(std::move(entry));
    core_.update([](DeviceStatus& status) {
      ++status.counters.recovery_ignored;
      ++status.counters.violations;
    });
  };
  // refuse counts a violation as well as an ignored request, while ignore counts only the latter;
  // a zero source is checked before the addressing rules.
  if (source == 0 && !config.lenient.zero_source) return refuse("a datagram from 0.0.0.0");
  if (!config.lenient.recovery_requests) {
    if (!to_the_group) return refuse("a request not addressed to the group");
    if (source_port != kRecoveryPcPort)
      return refuse("a request from port " + std::to_string(source_port) + ", not " +
                    std::to_string(kRecoveryPcPort));
  }
  const auto ignore = [&](const std::string& why) {
    core_.log("recovery: ignored " + why + " from " + from);
    core_.update([](DeviceStatus& status) { ++status.counters.recovery_ignored; });
  };
  // A truncated datagram, longer than the 512-byte buffer, is never parsed.
  const auto request = truncated ? std::nullopt : parse_recovery_request(bytes, size);
  if (!request)
    return ignore("a " + std::string(truncated ? "too long" : std::to_string(size) + "-byte") +
                  " datagram that is no recovery request");
  const bool search = request->type == static_cast<std::uint8_t>(RecoveryRequestType::search);
  const bool start = request->type == static_cast<std::uint8_t>(RecoveryRequestType::start);
  if (!search && !start) return ignore("a request of type " + std::to_string(request->type));
  if (!config.recovery.match_any_serial && request->serial != config.identity.serial_number) {
    return ignore(std::string(search ? "a search" : "a start request") + " for serial \"" +
                  request->serial + "\"");
  }

  const RecoveryReplyFault fault = config.recovery.reply_fault;
  // A start request is answered only when answer_start_requests is set; a silent fault suppresses
  // every reply.
  const bool reply =
      fault != RecoveryReplyFault::silent && (search || config.recovery.answer_start_requests);
  std::string sent_reply = "no reply";
  if (reply) {
    DeviceIdentity identity = config.identity;
    {
      std::lock_guard<std::mutex> lock(core_.mutex);
      // The version is read under the mutex because status changes while the device runs.
      identity.software_version = core_.status.software_version;
    }
    const auto bytes_out = build_recovery_reply(identity, address, fault);
    // Replies go to the PC's recovery port, whatever port a tolerated request came from.
    const std::uint16_t reply_port =
        config.lenient.recovery_requests ? source_port : kRecoveryPcPort;
    send_datagram(own_socket_.get(), bytes_out, source, reply_port);
    WireEntry entry;
    entry.kind = WireKind::recovery_reply;
    entry.from = {address, config.recovery.port};
    entry.to = {source, reply_port};
    entry.bytes.assign(bytes_out.begin(), bytes_out.end());
    core_.note(std::move(entry));
    sent_reply = std::to_string(bytes_out.size()) + "-byte reply" +
                 (fault == RecoveryReplyFault::zero_address ? " with address 0.0.0.0" : "");
  } else if (fault == RecoveryReplyFault::silent) {
    sent_reply = "no reply (fault)";
  }
  if (search) {
    core_.log("recovery: search for serial \"" + request->serial + "\" from " + from + " -> " +
              sent_reply);
    core_.update([](DeviceStatus& status) { ++status.counters.searches_matched; });
    return;
  }
  const bool to_group = config.recovery.read_request_target == RecoveryRequestTarget::group;
  core_.log("recovery: start request from " + from + " for \"" + request->file_name +
            "\" at port " + std::to_string(request->tftp_port) + " -> " + sent_reply);
  core_.update([](DeviceStatus& status) { ++status.counters.start_requests; });
  // The start is still counted and logged, but port 0 or an empty file name leaves nothing to
  // fetch.
  if (request->tftp_port == 0 || request->file_name.empty()) {
    core_.log("recovery: start request names no port or file; not fetching");
    return;
  }
  // The read request goes to the group or back to the sender, as read_request_target chooses.
  firmware_.start(to_group ? group : source, request->tftp_port, request->file_name, group, source);
}

}  // namespace sim
