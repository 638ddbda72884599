// The welcome screen (dialog 141): the person chooses between upgrading and recovering.
#pragma once

#include "resources/resource_ids.h"

namespace vxt {

// Sets `mode` and returns 1, or returns 0 when the window was closed.
int run_welcome_screen();

}  // namespace vxt
