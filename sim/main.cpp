// vxt-device-sim: a simulated VXT device for demos and for trying the wizard without hardware.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/options.h"

namespace {

std::mutex log_mutex;

// Prefixes each line with local wall-clock time to the millisecond, such as 14:03:07.042. It holds
// a lock while writing so lines from different threads do not interleave.
void print_line(const std::string& line) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  std::lock_guard<std::mutex> lock(log_mutex);
  std::cout << stamp << " " << line << std::endl;
}

void save_image(const std::string& path, const std::vector<std::uint8_t>& image) {
  // The image is written to PATH.part and then renamed over PATH, so PATH holds either the earlier
  // file or the whole new image. A write or rename failure is only reported and leaves PATH as it
  // was.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out) {
      print_line("cannot write " + temporary);
      return;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    print_line("cannot rename " + temporary + " to " + path);
    return;
  }
  print_line("saved the received image (" + std::to_string(image.size()) + " bytes) to " + path);
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions options;
  const sim::ParseOutcome outcome =
      sim::parse_command_line(argc, argv, &options, std::cout, std::cerr);
  // --help ends with exit status 0 and a usage error with 2, both before any device exists.
  if (!outcome.run) return outcome.exit_status;

  sim::DeviceConfig& config = options.config;
  config.log = print_line;
  // Without --save-image no callback is set and received images are not written to disk.
  if (!options.save_image_path.empty()) {
    config.on_image_received =
        [save_path = options.save_image_path](const std::vector<std::uint8_t>& image) {
          save_image(save_path, image);
        };
  }

  // The signals are taken by sigwait below; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads inherit this mask, so none of the device's threads takes SIGINT or SIGTERM and only
  // sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sim::Device device(config);
  std::string error;
  if (!device.start(&error)) {
    std::cerr << "vxt-device-sim: " << error << "\n";
    return 1;
  }
  int received = 0;
  // The main thread sleeps here until one of the two signals arrives, then stops the device and
  // exits with 0.
  sigwait(&signals, &received);
  print_line(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
  device.stop();
  return 0;
}
