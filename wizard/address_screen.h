// The address screen (dialog 101 for adapters, 168 for the phone): the device's IPv4 address
// and the PC address to use.
#pragma once

#include "resources/resource_ids.h"

namespace vxt {

// 1 = a valid address was accepted (device_label, device_address, tftp_file_name and
// local_address set), 0 = Cancel.
int run_address_screen();

}  // namespace vxt
