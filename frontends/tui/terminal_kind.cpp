// Apart from the front end: term.h defines a macro for every capability's name (lines,
// columns, ...), which would clash with names there.
#include "frontends/tui/terminal_kind.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace vxt::tui {

bool terminal_shows_windows(const char* term, std::string* why) {
  const std::string needed =
      "the windows need a terminal with cursor addressing (such as xterm, linux or vt100)";
  if (term == nullptr || *term == '\0') {
    *why = "TERM is not set; " + needed;
    return false;
  }
  const std::string named = "cannot use terminal type \"" + std::string(term) + "\" (TERM): ";
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    *why = named + "not in the terminal database; " + needed;
    return false;
  }
  // A dumb or printing terminal would print the first line of a frame and nothing after.
  const char* move = tigetstr(const_cast<char*>("cup"));
  const bool addressable = move != nullptr && move != reinterpret_cast<const char*>(-1) &&
                           *move != '\0' && tigetflag(const_cast<char*>("hc")) <= 0 &&
                           tigetflag(const_cast<char*>("gn")) <= 0;
  del_curterm(cur_term);
  if (!addressable) *why = named + needed;
  return addressable;
}

}  // namespace vxt::tui
