/*
 * Tests the command-line parser by calling parse_command_line with argument lists and capturing
 * what it writes to each stream. Table-driven cases check two things: valid arguments set their
 * fields, and refused ones end with status 2, a message naming the problem and a hint to run
 * --help. The help test walks option_table() itself. Each row added to the table is therefore
 * checked, with no new test code, to appear in --help and to be known by its full name.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace sim {
namespace {

// Holds the outcome, the options it filled and both streams' text together, so a case can check
// them side by side.
struct Parsed {
  ParseOutcome outcome;
  SimOptions options;
  std::string out;
  std::string err;
};

// Puts the program name first, as main receives it, so the parser reads from argv[1]. The c_str
// pointers stay valid because arguments outlives the call. Each call starts from a fresh
// SimOptions, so no case sees another's settings.
Parsed parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"vxt-device-sim"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  Parsed parsed;
  std::ostringstream out;
  std::ostringstream err;
  parsed.outcome =
      parse_command_line(static_cast<int>(argv.size()), argv.data(), &parsed.options, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// Makes one text for SCOPED_TRACE so a failing case inside a loop names its arguments;
// {"--web-port", "0"} gives " --web-port 0".
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// The defaults are compared with a freshly built DeviceConfig, so this test follows whatever that
// type holds; a plain run must print nothing at all.
TEST(SimCommandLine, NoArgumentsRunTheDefaultDevice) {
  const Parsed parsed = parse({});
  EXPECT_TRUE(parsed.outcome.run);
  EXPECT_EQ(parsed.options.config.address, DeviceConfig().address);
  EXPECT_EQ(parsed.options.config.web_port, DeviceConfig().web_port);
  EXPECT_TRUE(parsed.options.save_image_path.empty());
  EXPECT_EQ(parsed.out + parsed.err, "");
}

// check receives the parsed options and makes its own expectations, letting one table hold fields
// of different types.
struct ValidCase {
  std::vector<std::string> arguments;
  std::function<void(const SimOptions&)> check;
};

TEST(SimCommandLine, EachKindOfArgumentSetsItsField) {
  const std::vector<ValidCase> cases = {
      // numbers at both ends of their range, both spellings
      {{"--web-port", "0"}, [](const SimOptions& o) { EXPECT_EQ(o.config.web_port, 0); }},
      {{"--web-port=65535"}, [](const SimOptions& o) { EXPECT_EQ(o.config.web_port, 65535); }},
      {{"--upgrade-error-status", "400"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.web_faults.upgrade_error_status, 400); }},
      {{"--upgrade-error-status", "599"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.web_faults.upgrade_error_status, 599); }},
      {{"--max-connections", "1"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.max_connections, 1u); }},
      {{"--restart-delay", "86400000"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.restart_delay_ms, 86400000u); }},
      // flags
      {{"--recovery"}, [](const SimOptions& o) { EXPECT_TRUE(o.config.start_in_recovery); }},
      {{"--no-start-reply"},
       [](const SimOptions& o) { EXPECT_FALSE(o.config.recovery.answer_start_requests); }},
      // text, also when it looks like an option
      {{"--user", "root"}, [](const SimOptions& o) { EXPECT_EQ(o.config.auth.user, "root"); }},
      {{"--user", "--password"},
       [](const SimOptions& o) {
         // A required argument is taken verbatim even when it begins with dashes, so --password
         // becomes the user name and the password stays empty.
         EXPECT_EQ(o.config.auth.user, "--password");
         EXPECT_EQ(o.config.auth.password, "");
       }},
      {{"--omit-label=Serial Number:"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.web_faults.omitted_label, "Serial Number:"); }},
      {{"--save-image", "/tmp/image.bin"},
       [](const SimOptions& o) { EXPECT_EQ(o.save_image_path, "/tmp/image.bin"); }},
      // checked text
      {{"--address", "10.0.0.9"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.address, "10.0.0.9"); }},
      {{"--mac", "00-11-22-aa-BB-cc"},
       [](const SimOptions& o) {
         // Dash separators and mixed-case hex are both accepted.
         EXPECT_EQ(o.config.identity.mac,
                   (std::array<std::uint8_t, 6>{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
       }},
      {{"--mac", "0A1B2C3D4E5F"},
       [](const SimOptions& o) {
         // Twelve hex digits with no separators give the same six bytes, read in pairs.
         EXPECT_EQ(o.config.identity.mac,
                   (std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
       }},
      // choices, one of them with a comma in the word
      {{"--qop", "auth,auth-int"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.auth.qop, DigestQop::auth_list); }},
      {{"--page-variant", "line-break"},
       [](const SimOptions& o) {
         // The choice word differs from the enumerator's name; only the table's mapping joins
         // them.
         EXPECT_EQ(o.config.web_faults.page_variant, PageVariant::line_break_between_tags);
       }},
      {{"--reply-fault", "zero-address"},
       [](const SimOptions& o) {
         EXPECT_EQ(o.config.recovery.reply_fault, RecoveryReplyFault::zero_address);
       }},
      // the full name wins over the longer option it begins
      {{"--algorithm", "MD5-sess"},
       [](const SimOptions& o) {
         // Setting the algorithm leaves the quoting on; only --algorithm-unquoted turns it off.
         EXPECT_EQ(o.config.auth.algorithm, DigestAlgorithm::md5_sess);
         EXPECT_TRUE(o.config.auth.quote_algorithm);
       }},
      {{"--algorithm-unquoted"},
       [](const SimOptions& o) { EXPECT_FALSE(o.config.auth.quote_algorithm); }},
      // a prefix that names one option
      {{"--pass", "secret"},
       [](const SimOptions& o) { EXPECT_EQ(o.config.auth.password, "secret"); }},
      // lists
      {{"--rrq-packets-before", "wrq,ack,error"},
       [](const SimOptions& o) {
         // The words map to the TFTP opcodes write request 2, acknowledgement 4 and error 5, in
         // the order given.
         EXPECT_EQ(o.config.tftp.read_request.opcodes_before,
                   (std::vector<std::uint16_t>{2, 4, 5}));
       }},
      {{"--ack-fault", "0:lose", "--ack-fault", "7:foreign-port", "--ack-fault=7:stop"},
       [](const SimOptions& o) {
         // Repeats accumulate into a map keyed by block. A later fault for the same block replaces
         // the earlier one, so 7:foreign-port then 7:stop leaves only stop for block 7.
         EXPECT_EQ(o.config.tftp.ack_faults,
                   (std::map<std::uint32_t, AckFault>{{0, AckFault::lose}, {7, AckFault::stop}}));
       }},
      // an optional argument: none means every point
      {{"--lenient"},
       [](const SimOptions& o) {
         // With no argument, every leniency point is turned on.
         const Leniency& l = o.config.lenient;
         EXPECT_TRUE(l.http_head && l.authorization && l.tftp_option_ack && l.tftp_stop_and_wait &&
                     l.tftp_server_port && l.tftp_group_data && l.zero_source &&
                     l.recovery_requests);
       }},
      {{"--lenient=zero-source,http-head"},
       [](const SimOptions& o) {
         // With a list, only the named points are set and the rest keep their default of off.
         EXPECT_TRUE(o.config.lenient.zero_source);
         EXPECT_TRUE(o.config.lenient.http_head);
         EXPECT_FALSE(o.config.lenient.authorization);
         EXPECT_FALSE(o.config.lenient.tftp_server_port);
       }},
  };
  for (const ValidCase& valid : cases) {
    SCOPED_TRACE(joined(valid.arguments));
    const Parsed parsed = parse(valid.arguments);
    // ASSERT skips this case's field checks when the parse refused the arguments, and prints the
    // error instead.
    ASSERT_TRUE(parsed.outcome.run) << parsed.err;
    EXPECT_EQ(parsed.err, "");
    valid.check(parsed.options);
  }
}

struct RefusedCase {
  std::vector<std::string> arguments;
  // Matched as a substring, so a case can pin the whole message or just the option's name.
  std::string message;  // part of what the error says
};

// Covers out-of-range and malformed numbers, a missing required argument and an empty list item.
// Also covered: "--" ending option parsing, so the next word is a stray argument, and --bogus
// before --help failing before --help is reached.
TEST(SimCommandLine, RefusesBadArgumentsWithStatusTwo) {
  const std::vector<RefusedCase> cases = {
      {{"--web-port", "65536"}, "bad number for --web-port: \"65536\""},
      {{"--web-port", "-1"}, "bad number for --web-port"},
      {{"--web-port", "80x"}, "bad number for --web-port"},
      {{"--web-port", ""}, "bad number for --web-port"},
      {{"--web-port="}, "bad number for --web-port"},
      {{"--web-port"}, "--web-port wants an argument"},
      {{"--upgrade-error-status", "399"}, "--upgrade-error-status"},
      {{"--upgrade-error-status", "600"}, "--upgrade-error-status"},
      {{"--max-connections", "0"}, "--max-connections"},
      {{"--restart-delay", "86400001"}, "--restart-delay"},
      {{"--tftp-retries", "99999999999999999999999"}, "--tftp-retries"},
      {{"--address", "1.2.3"}, "bad address \"1.2.3\""},
      {{"--address", "1.2.3.256"}, "bad address"},
      {{"--mac", "00:11:22:33:44"}, "bad MAC address"},
      {{"--mac", "00:11:22:33:44:GG"}, "bad MAC address"},
      {{"--qop", "MD5"}, "\"MD5\" for --qop"},
      {{"--algorithm", "md5"}, "\"md5\" for --algorithm"},
      {{"--page-variant", "tiny"}, "--page-variant"},
      {{"--ack-fault", "3"}, "--ack-fault wants BLOCK:KIND"},
      {{"--ack-fault", "3:bogus"}, "\"bogus\" for --ack-fault"},
      {{"--ack-fault", "65536:lose"}, "bad number for --ack-fault"},
      {{"--lenient=bogus"}, "\"bogus\" for --lenient"},
      {{"--lenient=http-head,"}, "\"\" for --lenient"},
      {{"--rrq-packets-before", "wrq,rrq"}, "\"rrq\" for --rrq-packets-before"},
      {{"--recovery=yes"}, "--recovery takes no argument"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-r"}, "unknown option \"-r\""},
      {{"--page"}, "ambiguous option \"--page\""},
      {{"stray"}, "unexpected argument \"stray\""},
      {{"--", "--recovery"}, "unexpected argument \"--recovery\""},
      {{"--bogus", "--help"}, "unknown option"},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(joined(refused.arguments));
    const Parsed parsed = parse(refused.arguments);
    EXPECT_FALSE(parsed.outcome.run);
    EXPECT_EQ(parsed.outcome.exit_status, 2);
    // Every message starts with the program name and ends with the hint, and nothing goes to out.
    EXPECT_NE(parsed.err.find("vxt-device-sim: "), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find(refused.message), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find("Try 'vxt-device-sim --help'."), std::string::npos);
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(SimCommandLine, HelpListsEveryOptionAndEndsTheParse) {
  // --bogus after --help is never examined, because --help ends the parse with status 0.
  const Parsed parsed = parse({"--help", "--bogus"});
  EXPECT_FALSE(parsed.outcome.run);
  EXPECT_EQ(parsed.outcome.exit_status, 0);
  EXPECT_EQ(parsed.err, "");
  // rfind starting at position 0 can only match at 0, so this checks that the output begins with
  // the usage line.
  ASSERT_EQ(parsed.out.rfind("Usage: vxt-device-sim [OPTION]...\n", 0), 0u);

  std::size_t rows = 0;
  for (const OptionSection& section : option_table()) {
    if (!section.heading.empty()) {
      EXPECT_NE(parsed.out.find("\n" + section.heading + "\n"), std::string::npos);
    }
    for (const OptionRow& option : section.rows) {
      ++rows;
      SCOPED_TRACE(option.name);
      // Its line in the help, and its help text (the first line at least) beside it.
      const std::size_t line = parsed.out.find("\n  --" + option.name);
      ASSERT_NE(line, std::string::npos);
      // Five characters for "\n  --" plus the name land just after it. For "mac" found at L, the
      // name fills L+5 to L+7 and after is at L+8. Requiring a space, '[' or newline there keeps
      // --algorithm from matching the line of --algorithm-unquoted.
      const char after = parsed.out[line + 5 + option.name.size()];
      EXPECT_TRUE(after == ' ' || after == '[' || after == '\n') << after;
      const std::string first_help_line = option.help.substr(0, option.help.find('\n'));
      // Searching from the option's line onward ties the help text to that line rather than to any
      // earlier one.
      EXPECT_NE(parsed.out.find(first_help_line, line), std::string::npos);
      for (const OptionWord& word : option.words) {
        if (!word.help.empty()) {
          // A word that has help of its own is listed followed by two spaces, then its help.
          EXPECT_NE(parsed.out.find(word.word + "  ", line), std::string::npos) << word.word;
        }
      }

      // The parser knows it by its full name: alone it is taken, or it asks for its argument.
      const Parsed alone = parse({"--" + option.name});
      if (option.argument == ArgumentUse::required) {
        EXPECT_NE(alone.err.find("--" + option.name + " wants an argument"), std::string::npos)
            << alone.err;
      } else {
        // A flag, or an option whose argument is optional, must parse without error and with
        // status 0.
        EXPECT_EQ(alone.err, "");
        EXPECT_EQ(alone.outcome.exit_status, 0);
      }
    }
  }
  // Keeps an empty table from passing every check above without testing anything.
  EXPECT_GT(rows, 0u);
}

}  // namespace
}  // namespace sim
