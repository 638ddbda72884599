// The scripted front end's ties to the process that drives it, one file per operating system
// (driver_link_posix.cpp, driver_link_win32.cpp): its end, and the program's standard streams.
#pragma once

#include <string>

namespace vxt {

// Readies stdin and stdout for the protocol's bytes, and makes the program end at once,
// without an exit line, when the process that started it (its driver) ends, so that a dead
// driver leaves no wizard holding ports behind. Ends the program now when that process has
// already gone.
void link_to_driver();

// Writes all of `text` to stdout unbuffered; false once the reader has gone.
bool write_to_driver(const std::string& text);

// Blocks the calling thread for the rest of the process.
[[noreturn]] void idle_until_process_end();

}  // namespace vxt
