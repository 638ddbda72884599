// The password window (dialog 104): asks for the user name and password the device demands.
#pragma once

#include "platform/window.h"
#include "resources/resource_ids.h"

namespace vxt {

// OK stores both boxes in session.digest (at most 126 characters each) and ends with 1; Cancel
// ends with 0 and leaves them as they were.
int password_window_proc(Window* window, const Event& event);

}  // namespace vxt
