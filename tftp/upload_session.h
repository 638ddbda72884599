// The upload session: serves the firmware image to the device that asked for it, waits while
// the device stores it and restarts, checks the device and shows the result. It runs on the
// listener's thread and ends the process.
#pragma once

#include <cstdint>

#include "platform/socket.h"
#include "tftp/tftp_session.h"

namespace vxt {

// Fills a session for the accepted request and runs it. Never returns.
[[noreturn]] void start_tftp_session(Socket socket, std::uint32_t group_address,
                                     std::uint32_t local_address, std::uint16_t local_port,
                                     std::uint32_t peer_address, std::uint16_t peer_port,
                                     const char* file_name);
// Transfer, settle wait, check and result. Never returns.
[[noreturn]] void run_tftp_session(TftpSession* s);

}  // namespace vxt
