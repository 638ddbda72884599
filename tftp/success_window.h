// The success window (111), shown after the device has answered the check that follows the
// upload: caption with the device's label, the version the device now reports, and the
// address of the device's web pages, where the person can look at it.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {

// Runs the window modally on the calling thread. `checked_address` is the address the final
// check reached (the source of the device's read request): the one whose pages the person can
// open, whatever was typed or reported before.
int run_success_window(std::uint32_t checked_address);

int success_window_proc(Window* window, const Event& event);

}  // namespace vxt
