// The success window (111), shown after the device has answered the check that follows the
// upload: caption with the device's label, the version the device now reports, and the
// address of the device's web pages, where the person can look at it.
#pragma once

#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {

int success_window_proc(Window* window, const Event& event);

}  // namespace vxt
