/*
 * Runs one image download at a time on a worker thread. start claims the device by setting the
 * state to transferring under the shared lock. run drives the TFTP download with hooks that feed
 * the counters and the wire record, checks the image for a header and records the outcome. It then
 * either returns the device to serving or recovery, or takes both services down for the restart
 * delay and afterwards wants the web server back.
 */
#include "sim/firmware_update.h"

#include <chrono>
#include <optional>
#include <vector>

#include "sim/tftp_download.h"

namespace sim {
namespace {

// An image needs 128 header bytes; the version is read from byte 92 up to the first zero byte or
// the header's end, so it holds at most 36 characters.
constexpr std::size_t kImageHeaderSize = 128;
constexpr std::size_t kVersionOffset = 92;

// The version text of a received image, or nothing when the image is too short to hold a header.
std::optional<std::string> image_version(const std::vector<std::uint8_t>& image) {
  if (image.size() < kImageHeaderSize) return std::nullopt;
  std::string version;
  for (std::size_t at = kVersionOffset; at < kImageHeaderSize && image[at] != 0; ++at) {
    version += static_cast<char>(image[at]);
  }
  return version;
}

}  // namespace

bool FirmwareUpdate::start(std::uint32_t server, std::uint16_t port, const std::string& file_name,
                           std::uint32_t group, std::uint32_t answer_address) {
  {
    std::lock_guard<std::mutex> lock(core_.mutex);
    if (core_.stopping) return false;
    // The busy check and the claim share one lock, so of two concurrent starts only one proceeds.
    if (core_.busy_locked()) {
      core_.log("busy (" + std::string(to_string(core_.status.state)) + "), not fetching " +
                file_name);
      return false;
    }
    core_.status.state = DeviceState::transferring;
    ++core_.status.counters.transfers_started;
  }
  core_.changed.notify_all();
  std::lock_guard<std::mutex> lock(thread_mutex_);
  // A new start passes the busy check only after the previous run has set a non-busy state among
  // its last steps, so this join waits just for the tail of that run.
  if (thread_.joinable()) thread_.join();  // the previous one has finished
  thread_ = std::thread(&FirmwareUpdate::run, this, server, port, file_name, group, answer_address);
  return true;
}

void FirmwareUpdate::join() {
  std::lock_guard<std::mutex> lock(thread_mutex_);
  if (thread_.joinable()) thread_.join();
}

void FirmwareUpdate::run(std::uint32_t server, std::uint16_t port, std::string file_name,
                         std::uint32_t group, std::uint32_t answer_address) {
  const DeviceConfig& config = core_.config;
  TftpDownloadRequest request;
  request.local_address = core_.address;
  request.server_address = server;
  request.server_port = port;
  request.file_name = std::move(file_name);
  request.group = group;
  request.answer_address = answer_address;
  request.lenient = config.lenient;
  TftpDownloadHooks hooks;
  hooks.record = [this](WireEntry entry) {
    // Violations are counted before the entry is noted, so a waiter woken by the new record entry
    // already sees the raised counter.
    if (entry.kind == WireKind::violation)
      core_.update([](DeviceStatus& status) { ++status.counters.violations; });
    core_.note(std::move(entry));
  };
  hooks.log = [this](const std::string& line) { core_.log(line); };
  hooks.block_received = [this] {
    core_.update([](DeviceStatus& status) { ++status.counters.blocks_received; });
  };
  hooks.ack_sent = [this] {
    core_.update([](DeviceStatus& status) { ++status.counters.acks_sent; });
  };
  TftpDownloadResult result =
      run_tftp_download(request, config.tftp, core_.stop_signal.fd(), hooks);

  std::optional<std::string> version;
  if (result.ok) {
    version = image_version(result.bytes);
    // A complete download under 128 bytes becomes a failure marked complete. It is kept and
    // recorded as not flashed, counts as failed and starts no restart.
    if (!version) {
      result.ok = false;
      result.complete = true;
      result.failure =
          "image of " + std::to_string(result.bytes.size()) + " bytes has no complete header";
      core_.log("not flashing: " + result.failure);
    }
  }
  if (result.ok && config.on_image_received) config.on_image_received(result.bytes);
  {
    WireEntry entry;
    entry.kind = WireKind::tftp_end;
    entry.from = {server, port};
    entry.to = {core_.address, 0};
    entry.bytes.assign(result.bytes.begin(), result.bytes.end());
    entry.detail = result.ok         ? "stored"
                   : result.complete ? "not flashed: " + result.failure
                                     : "failed: " + result.failure;
    core_.note(std::move(entry));
  }

  std::unique_lock<std::mutex> lock(core_.mutex);
  core_.received = std::move(result.bytes);
  DeviceStatus& status = core_.status;
  // received is replaced on every outcome. A failure goes back to recovery or serving according to
  // in_recovery, which only a finished restart clears.
  if (!result.ok) {
    ++status.counters.transfers_failed;
    status.last_failure = result.failure;
    status.state = status.in_recovery ? DeviceState::recovery : DeviceState::serving;
    lock.unlock();
    core_.changed.notify_all();
    return;
  }
  ++status.counters.transfers_completed;
  status.state = config.never_returns ? DeviceState::gone : DeviceState::restarting;
  // Clearing both wants and raising both wake signals takes the web and recovery services down;
  // with never_returns nothing sets them again.
  core_.want_web = false;
  core_.want_recovery = false;
  lock.unlock();
  core_.changed.notify_all();
  core_.web_wake.raise();
  core_.recovery_wake.raise();
  if (config.never_returns) {
    core_.log("image stored (version " + *version + "); the device never comes back (fault)");
    return;
  }
  core_.log("image stored, restarting with software " + *version + " in " +
            std::to_string(config.restart_delay_ms) + " ms");

  lock.lock();
  const auto back =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(config.restart_delay_ms);
  // Returns early, leaving the state at restarting, only if stopping turns true and a notify
  // arrives within the delay. For example, with the default 3000 ms the web server is wanted again
  // 3 s after the image was stored.
  if (core_.changed.wait_until(lock, back, [this] { return core_.stopping; })) return;
  status.software_version = *version;
  status.in_recovery = false;
  ++status.counters.restarts;
  core_.want_web = true;  // the web thread reopens its listener and reports serving
  lock.unlock();
  core_.changed.notify_all();
  core_.web_wake.raise();
  core_.log("restarted with software " + *version);
}

}  // namespace sim
