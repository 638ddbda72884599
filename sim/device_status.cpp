/*
 * Gives each device state its lowercase name for log lines; a value outside the enumerators falls
 * through the switch to "?".
 */
#include "sim/device_status.h"

namespace sim {

const char* to_string(DeviceState state) {
  switch (state) {
    case DeviceState::serving:
      return "serving";
    case DeviceState::recovery:
      return "recovery";
    case DeviceState::transferring:
      return "transferring";
    case DeviceState::restarting:
      return "restarting";
    case DeviceState::gone:
      return "gone";
    case DeviceState::stopped:
      return "stopped";
  }
  return "?";
}

}  // namespace sim
