// The warning screen (dialog 139) shown before an upgrade.
#pragma once

#include "resources/resource_ids.h"

namespace vxt {

// 1 = Continue, 0 = Cancel.
int run_warning_screen();

}  // namespace vxt
