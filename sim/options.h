// The command line of vxt-device-sim: one table of options, from which both the parser and the
// --help text are made. Each row says the option's name, what argument it takes, its help and
// how it sets the options; a usage error ends with exit status 2 and one message.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/device_config.h"

namespace sim {

struct SimOptions {
  DeviceConfig config;
  std::string save_image_path;  // empty: received images are not written
  bool help = false;            // --help was given
};

enum class ArgumentUse { none, required, optional };  // optional: only as --name=VALUE

// One word a choice argument accepts, with its line in --help (none: the word is only listed).
struct OptionWord {
  std::string word;
  std::string help;
};

struct OptionRow {
  std::string name;  // without the leading dashes
  ArgumentUse argument = ArgumentUse::none;
  std::string placeholder;        // the argument's name in --help
  std::string help;               // lines separated by '\n'
  std::vector<OptionWord> words;  // listed beneath the help when they have help of their own
  // Sets the options from the argument (nullptr when none was given); returns what is wrong
  // with the argument, or an empty text.
  std::function<std::string(SimOptions&, const std::string*)> apply;
};

struct OptionSection {
  std::string heading;  // may be empty
  std::string note;     // text printed under the heading, lines separated by '\n'
  std::vector<OptionRow> rows;
};

const std::vector<OptionSection>& option_table();
std::string usage_text();

struct ParseOutcome {
  bool run = false;     // start the device with the options
  int exit_status = 0;  // otherwise exit with this: 0 after --help, 2 after a usage error
};

// Reads argv[1..argc) into *options; --help is written to out, a usage error to err.
ParseOutcome parse_command_line(int argc, const char* const* argv, SimOptions* options,
                                std::ostream& out, std::ostream& err);

}  // namespace sim
