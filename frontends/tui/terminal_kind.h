// Whether the terminal named by TERM can show the terminal program's windows, asked of the
// terminal database before curses takes the terminal, so that a refusal leaves it untouched.
#pragma once

#include <string>

namespace vxt::tui {

// True when `term` names a terminal that can put the cursor anywhere on its screen; otherwise
// false, with the one line to print on stderr in `why`.
bool terminal_shows_windows(const char* term, std::string* why);

}  // namespace vxt::tui
