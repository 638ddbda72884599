/*
 * Parses the simulator's command line against a table of option rows built once. Each row holds a
 * name, whether it takes an argument, its help text and an apply function that writes into
 * SimOptions and returns an error message, or an empty string on success. Helpers build rows for
 * flags, free text, bounded numbers and fixed word choices. parse_command_line finds rows by full
 * name or unique prefix, applies each one and stops at the first error or at --help. usage_text
 * renders the same table, so the help lists exactly the rows the parser accepts.
 */
#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

#include "sim/udp_socket.h"

namespace sim {
namespace {

const char kProgram[] = "vxt-device-sim";

// Printed right after the usage line, before the first section.
const char kIntroduction[] =
    R"(Runs a simulated VXT device until SIGINT or SIGTERM, logging one line per request, per
transfer step and per refusal. Ports 80 and 69 need root or cap_net_bind_service; run it in a
private network namespace (tests/in_netns) to keep its traffic on loopback.
)";

// A left part of up to 27 characters is padded out to column 29; a longer one pushes its help onto
// the next line.
constexpr std::size_t kHelpColumn = 29;  // where an option's help starts

template <typename T>
struct Choice {
  const char* word;
  T value;
  const char* help = "";
};

using Apply = std::function<std::string(SimOptions&, const std::string*)>;

OptionRow row(std::string name, ArgumentUse argument, std::string placeholder, std::string help,
              Apply apply, std::vector<OptionWord> words = {}) {
  // Every row is built here. Its apply gets nullptr when no value was given, which happens only
  // for rows whose argument is not required.
  OptionRow made;
  made.name = std::move(name);
  made.argument = argument;
  made.placeholder = std::move(placeholder);
  made.help = std::move(help);
  made.words = std::move(words);
  made.apply = std::move(apply);
  return made;
}

OptionRow flag(std::string name, std::string help, std::function<void(SimOptions&)> set) {
  // A row without an argument whose apply cannot fail; it ignores the value pointer, which the
  // parser leaves null for it.
  return row(std::move(name), ArgumentUse::none, "", std::move(help),
             [set](SimOptions& options, const std::string*) {
               set(options);
               return std::string();
             });
}

OptionRow text(std::string name, std::string placeholder, std::string help,
               std::function<void(SimOptions&, const std::string&)> set) {
  // Accepts any text, the empty string included; the argument is required, so the parser always
  // passes a value to dereference.
  return row(std::move(name), ArgumentUse::required, std::move(placeholder), std::move(help),
             [set](SimOptions& options, const std::string* value) {
               set(options, *value);
               return std::string();
             });
}

// A whole decimal number from min to max; nothing when the text is not one.
std::optional<unsigned long> parse_number(const std::string& text, unsigned long min,
                                          unsigned long max) {
  char* end = nullptr;
  // errno is cleared first because strtoul only sets it on overflow. The leading-minus test is
  // needed because strtoul accepts and negates a minus sign. For example, "80" within 0..65535
  // gives 80, "80x" fails on *end, and "70000" fails on max.
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-' || value < min || value > max)
    return std::nullopt;
  return value;
}

std::string bad_number(const std::string& name, const std::string& text, unsigned long min,
                       unsigned long max) {
  return "bad number for --" + name + ": \"" + text + "\" (" + std::to_string(min) + " to " +
         std::to_string(max) + ")";
}

OptionRow number(std::string name, std::string placeholder, unsigned long min, unsigned long max,
                 std::string help, std::function<void(SimOptions&, unsigned long)> set) {
  // The name is copied before it is moved into the row, so the error message can still quote it.
  const std::string option = name;
  return row(std::move(name), ArgumentUse::required, std::move(placeholder), std::move(help),
             [option, min, max, set](SimOptions& options, const std::string* value) {
               const auto parsed = parse_number(*value, min, max);
               if (!parsed) return bad_number(option, *value, min, max);
               set(options, *parsed);
               return std::string();
             });
}

template <typename T>
std::vector<OptionWord> words_of(const std::vector<Choice<T>>& choices) {
  // Keeps only each word and its help; the values stay inside the apply closure.
  std::vector<OptionWord> words;
  for (const Choice<T>& choice : choices) words.push_back({choice.word, choice.help});
  return words;
}

template <typename T>
std::string word_list(const std::vector<Choice<T>>& choices, const char* separator) {
  // For example, the words none and auth with "|" give "none|auth"; the list serves both
  // placeholders and error messages.
  std::string list;
  for (const Choice<T>& choice : choices)
    list += (list.empty() ? "" : separator) + std::string(choice.word);
  return list;
}

template <typename T>
std::optional<T> find_choice(const std::vector<Choice<T>>& choices, const std::string& word) {
  // Exact, case-sensitive match; the first choice with that word wins.
  for (const Choice<T>& choice : choices) {
    if (word == choice.word) return choice.value;
  }
  return std::nullopt;
}

template <typename T>
std::string unknown_word(const std::string& name, const std::string& word,
                         const std::vector<Choice<T>>& choices) {
  return "unknown value \"" + word + "\" for --" + name + " (one of " + word_list(choices, ", ") +
         ")";
}

// One of a few words; the placeholder, when empty, lists them.
template <typename T>
OptionRow choice(std::string name, std::string placeholder, std::string help,
                 std::vector<Choice<T>> choices, std::function<void(SimOptions&, T)> set) {
  // For example, the qop row without a placeholder shows as --qop
  // none|auth|auth-int|auth,auth-int.
  if (placeholder.empty()) placeholder = word_list(choices, "|");
  const std::string option = name;
  return row(
      std::move(name), ArgumentUse::required, std::move(placeholder), std::move(help),
      [option, choices, set](SimOptions& options, const std::string* value) {
        const auto chosen = find_choice(choices, *value);
        if (!chosen) return unknown_word(option, *value, choices);
        set(options, *chosen);
        return std::string();
      },
      words_of(choices));
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  // Empty items are kept because the loop runs while at is at most the size. "a,,b" gives a,
  // empty, b; "a," gives a and an empty item; "" gives one empty item.
  while (at <= text.size()) {
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    items.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

// Words separated by commas, each applied in turn.
template <typename T>
Apply apply_list(const std::string& option, std::vector<Choice<T>> choices,
                 std::function<void(SimOptions&, T)> set) {
  return [option, choices, set](SimOptions& options, const std::string* value) {
    // Words before a bad one have already been applied when the error is returned. An empty item,
    // as from a trailing comma, is reported as an unknown word "".
    for (const std::string& word : split_list(*value)) {
      const auto chosen = find_choice(choices, word);
      if (!chosen) return unknown_word(option, word, choices);
      set(options, *chosen);
    }
    return std::string();
  };
}

bool parse_mac(const std::string& text, std::array<std::uint8_t, 6>* mac) {
  std::string digits;
  // Colons and dashes are dropped wherever they stand, so 001A2B3C4D5E and 00-1A-2B-3C-4D-5E both
  // parse. Exactly 12 hex digits are needed, and each pair becomes one byte. On a bad character or
  // a wrong count, mac is left unchanged.
  for (char c : text) {
    if (c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() != 12) return false;
  for (int i = 0; i < 6; ++i)
    (*mac)[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
  return true;
}

using LeniencyPoint = bool Leniency::*;

// Each word names a Leniency field through a member pointer, so applying a word is one assignment.
// Line breaks in these help texts continue at the word-help column of the usage text.
const std::vector<Choice<LeniencyPoint>> kLeniencyPoints = {
    {"http-head", &Leniency::http_head,
     "any HTTP/1.x head: other header lines, no\nHost, HTTP/1.0, bare LF line ends"},
    {"authorization", &Leniency::authorization, "any RFC 2617 Authorization form"},
    {"tftp-option-ack", &Leniency::tftp_option_ack,
     "DATA without option acknowledgement, options\nin any order, letter case and timeout"},
    {"tftp-stop-and-wait", &Leniency::tftp_stop_and_wait,
     "DATA beyond the last block acknowledged"},
    {"tftp-server-port", &Leniency::tftp_server_port,
     "answers from another port of the server\n(tftpd-hpa answers from a fresh port)"},
    {"tftp-group-data", &Leniency::tftp_group_data, "unicast DATA during a recovery"},
    {"zero-source", &Leniency::zero_source, "answer datagrams from 0.0.0.0"},
    {"recovery-requests", &Leniency::recovery_requests,
     "requests not to the group or not from 4811"},
};

// KIND words of --ack-fault; their help texts are listed under that option in the usage text.
const std::vector<Choice<AckFault>> kAckFaults = {
    {"lose", AckFault::lose, "send nothing, acknowledge the retransmission"},
    {"duplicate", AckFault::duplicate, "send the acknowledgement twice"},
    {"stale", AckFault::stale, "send the previous block's acknowledgement first"},
    {"foreign-port", AckFault::foreign_port, "send it from another source port once"},
    {"error", AckFault::error, "send an ERROR packet and abandon the transfer"},
    {"stop", AckFault::stop, "acknowledge nothing from this block on"},
};

std::vector<OptionSection> make_table() {
  using O = SimOptions;
  // Sections are printed in this order, each heading and note before its rows, and a row's words
  // with help are listed beneath it.
  std::vector<OptionSection> table;

  table.push_back(
      {"",
       "The device is strict: it refuses what a real VXT device would not understand, logs the "
       "rule\nbroken and answers nothing more (HTTP: 400 Bad Request; TFTP: the transfer is "
       "abandoned, nothing\nis flashed; recovery: no reply). Third-party peers such as curl or "
       "tftpd-hpa need:",
       {row(
           "lenient", ArgumentUse::optional, "POINT,...",
           "tolerate every point, or only those named:",
           [](O& o, const std::string* value) {
             // A bare --lenient sets every point, while --lenient=a,b sets only the points named.
             // Points already set stay set, so repeated options add up. A separate next argument
             // is never its value, since optional values are taken only after '='.
             if (value == nullptr) {
               o.config.lenient = Leniency::all();
               return std::string();
             }
             return apply_list<LeniencyPoint>(
                 "lenient", kLeniencyPoints,
                 [](O& to, LeniencyPoint point) { to.config.lenient.*point = true; })(o, value);
           },
           words_of(kLeniencyPoints))}});

  table.push_back(
      {"Device:",
       "",
       {
           row("address", ArgumentUse::required, "A.B.C.D",
               "the device's IPv4 address; every socket binds it (127.0.0.2)",
               [](O& o, const std::string* value) {
                 // The text is only checked with parse_ipv4; it is stored exactly as given.
                 if (!parse_ipv4(*value)) return "bad address \"" + *value + "\"";
                 o.config.address = *value;
                 return std::string();
               }),
           number("web-port", "N", 0, 65535, "web server port; 0 picks a free one (80)",
                  [](O& o, unsigned long v) { o.config.web_port = static_cast<std::uint16_t>(v); }),
           flag("recovery", "start in recovery loader mode: no web server until a recovery",
                [](O& o) { o.config.start_in_recovery = true; }),
           text("product-name", "TEXT", "\"Product Name:\" and the reply's product name (VXT-200)",
                [](O& o, const std::string& v) { o.config.identity.product_name = v; }),
           row("mac", ArgumentUse::required, "XX:XX:XX:XX:XX:XX",
               "MAC address, colons optional (00:1A:2B:3C:4D:5E)",
               [](O& o, const std::string* value) {
                 if (!parse_mac(*value, &o.config.identity.mac))
                   return "bad MAC address \"" + *value + "\"";
                 return std::string();
               }),
           text("software-version", "TEXT", "software version until an upgrade replaces it (1.0.0)",
                [](O& o, const std::string& v) { o.config.identity.software_version = v; }),
           text("hardware-version", "TEXT", "hardware version (HW-1)",
                [](O& o, const std::string& v) { o.config.identity.hardware_version = v; }),
           text("serial", "TEXT", "serial number (VX0001)",
                [](O& o, const std::string& v) { o.config.identity.serial_number = v; }),
           number("restart-delay", "MS", 0, 86400000,
                  "silence of the web server after an upload (3000)",
                  [](O& o, unsigned long v) {
                    o.config.restart_delay_ms = static_cast<std::uint32_t>(v);
                  }),
           flag("never-return", "after an upload the device never comes back",
                [](O& o) { o.config.never_returns = true; }),
           text("save-image", "PATH", "write each received image to PATH (replaced atomically)",
                [](O& o, const std::string& v) { o.save_image_path = v; }),
       }});

  table.push_back(
      {"Digest authentication (only with a password):",
       "",
       {
           text("user", "NAME", "user name (admin)",
                [](O& o, const std::string& v) { o.config.auth.user = v; }),
           text("password", "TEXT", "password; without it pages are served to anyone",
                [](O& o, const std::string& v) { o.config.auth.password = v; }),
           text("realm", "TEXT", "realm (VXT)",
                [](O& o, const std::string& v) { o.config.auth.realm = v; }),
           choice<DigestQop>("qop", "", "qop offered in the challenge (auth)",
                             {{"none", DigestQop::none},
                              {"auth", DigestQop::auth},
                              {"auth-int", DigestQop::auth_int},
                              {"auth,auth-int", DigestQop::auth_list}},
                             [](O& o, DigestQop v) { o.config.auth.qop = v; }),
           choice<DigestAlgorithm>("algorithm", "", "algorithm of the challenge (MD5)",
                                   {{"none", DigestAlgorithm::none},
                                    {"MD5", DigestAlgorithm::md5},
                                    {"MD5-sess", DigestAlgorithm::md5_sess}},
                                   [](O& o, DigestAlgorithm v) { o.config.auth.algorithm = v; }),
           flag("algorithm-unquoted", "write algorithm=MD5 instead of algorithm=\"MD5\"",
                [](O& o) { o.config.auth.quote_algorithm = false; }),
           text("opaque", "TEXT", "opaque value of the challenge (none)",
                [](O& o, const std::string& v) { o.config.auth.opaque = v; }),
           number("nonce-lifetime", "MS", 0, 86400000,
                  "a nonce expires this long after it was issued (no limit)",
                  [](O& o, unsigned long v) {
                    o.config.auth.nonce_lifetime_ms = static_cast<std::uint32_t>(v);
                  }),
           number("nonce-uses", "N", 0, 1000000,
                  "a nonce expires after N accepted requests; 1 makes every nonce\nstale after "
                  "one request (no limit)",
                  [](O& o, unsigned long v) {
                    o.config.auth.nonce_max_uses = static_cast<std::uint32_t>(v);
                  }),
           flag("keep-nonce", "keep the nonce across the restart after an upload",
                [](O& o) { o.config.auth.keep_nonce_across_restart = true; }),
       }});

  table.push_back(
      {"Web faults:",
       "",
       {
           flag("no-answer", "read each request and never answer (the connection stays open)",
                [](O& o) { o.config.web_faults.no_answer = true; }),
           flag("close-without-response", "read each request and close without a byte",
                [](O& o) { o.config.web_faults.close_without_response = true; }),
           number("page-size", "BYTES", 0, 64u << 20,
                  "pad the information page body to at least BYTES (e.g. 140000)",
                  [](O& o, unsigned long v) { o.config.web_faults.page_size = v; }),
           flag("no-challenge", "answer every request 401 without WWW-Authenticate",
                [](O& o) { o.config.web_faults.unauthorized_without_challenge = true; }),
           flag("http10", "status lines say HTTP/1.0",
                [](O& o) { o.config.web_faults.http10_status_line = true; }),
           choice<PageVariant>(
               "page-variant", "KIND", "layout of the information page (normal):",
               {{"normal", PageVariant::normal, "<td>Label</td><td>value</td>"},
                {"label-missing", PageVariant::label_missing, "leaves out --omit-label"},
                {"line-break", PageVariant::line_break_between_tags,
                 "CR LF between the label's cell and the value's"},
                {"empty-cell", PageVariant::empty_cell_before_value,
                 "an empty cell before the value"},
                {"no-labels", PageVariant::no_labels, "none of the five labels"}},
               [](O& o, PageVariant v) { o.config.web_faults.page_variant = v; }),
           text("omit-label", "TEXT", "the label label-missing leaves out (\"MAC Address:\")",
                [](O& o, const std::string& v) { o.config.web_faults.omitted_label = v; }),
           flag("hold-upgrade-connection",
                "answer the upgrade command, then keep its connection open until\nthe device is "
                "back from the restart",
                [](O& o) { o.config.web_faults.hold_upgrade_connection = true; }),
           number("upgrade-error-status", "N", 400, 599,
                  "answer the upgrade command with error status N (e.g. 404, 500)\nand start no "
                  "download",
                  [](O& o, unsigned long v) {
                    o.config.web_faults.upgrade_error_status = static_cast<int>(v);
                  }),
           flag("upgrade-close-without-response",
                "read the upgrade command, close without a byte, start no download",
                [](O& o) { o.config.web_faults.upgrade_close_without_response = true; }),
           number("max-connections", "N", 1, 1024,
                  "web connections served at once, each on its own thread (16)",
                  [](O& o, unsigned long v) { o.config.max_connections = v; }),
       }});

  table.push_back(
      {"TFTP client:",
       "",
       {
           number("tftp-timeout", "MS", 0, 600000,
                  "silence before the last packet is sent again (1000)",
                  [](O& o, unsigned long v) {
                    o.config.tftp.timeout_ms = static_cast<std::uint32_t>(v);
                  }),
           number("tftp-retries", "N", 0, 1000, "resends before a transfer is given up (5)",
                  [](O& o, unsigned long v) {
                    o.config.tftp.retries = static_cast<std::uint32_t>(v);
                  }),
           row(
               "ack-fault", ArgumentUse::required, "BLOCK:KIND",
               "instead of the plain acknowledgement of BLOCK (0 = the option\nacknowledgement); "
               "may be given several times; KIND one of:",
               [](O& o, const std::string* value) {
                 // Splits at the first colon, so "3:lose" sets block 3 to lose and "0:stop"
                 // targets the option acknowledgement. A later entry for the same block replaces
                 // an earlier one, and "3:" fails as the unknown word "".
                 const std::size_t colon = value->find(':');
                 if (colon == std::string::npos) return std::string("--ack-fault wants BLOCK:KIND");
                 const std::string block_text = value->substr(0, colon);
                 const auto block = parse_number(block_text, 0, 65535);
                 if (!block) return bad_number("ack-fault", block_text, 0, 65535);
                 const auto kind = find_choice(kAckFaults, value->substr(colon + 1));
                 if (!kind) return unknown_word("ack-fault", value->substr(colon + 1), kAckFaults);
                 o.config.tftp.ack_faults[static_cast<std::uint32_t>(*block)] = *kind;
                 return std::string();
               },
               words_of(kAckFaults)),
           flag("rrq-no-options", "the read request carries no tsize and timeout options",
                [](O& o) { o.config.tftp.read_request.options = false; }),
           text("rrq-mode", "MODE", "transfer mode of the read request (octet)",
                [](O& o, const std::string& v) { o.config.tftp.read_request.mode = v; }),
           flag("rrq-swap-case", "ask for the file name with its letters' case swapped",
                [](O& o) { o.config.tftp.read_request.swap_name_case = true; }),
           text(
               "rrq-wrong-name-first", "NAME", "ask for NAME first, then for the right file",
               [](O& o, const std::string& v) { o.config.tftp.read_request.wrong_name_first = v; }),
           row("rrq-packets-before", ArgumentUse::required, "LIST",
               "send these packets to the server before the read request, in\norder "
               "(comma-separated): wrq, data, ack, error",
               apply_list<std::uint16_t>(
                   "rrq-packets-before", {{"wrq", 2}, {"data", 3}, {"ack", 4}, {"error", 5}},
                   [](O& o, std::uint16_t opcode) {
                     // Each word appends its opcode, so "wrq,ack" queues 2 then 4. Giving the
                     // option again appends to the earlier list.
                     o.config.tftp.read_request.opcodes_before.push_back(opcode);
                   })),
       }});

  table.push_back(
      {"Recovery loader:",
       "",
       {
           flag("match-any-serial", "answer requests for any serial number",
                [](O& o) { o.config.recovery.match_any_serial = true; }),
           choice<RecoveryRequestTarget>(
               "rrq-to", "", "where the read request of a recovery goes (group)",
               {{"group", RecoveryRequestTarget::group},
                {"requester", RecoveryRequestTarget::requester}},
               [](O& o, RecoveryRequestTarget v) { o.config.recovery.read_request_target = v; }),
           choice<RecoveryReplyFault>(
               "reply-fault", "", "no reply at all, 99 or 101 bytes, or address 0.0.0.0 (none)",
               {{"none", RecoveryReplyFault::none},
                {"silent", RecoveryReplyFault::silent},
                {"short", RecoveryReplyFault::short_reply},
                {"long", RecoveryReplyFault::long_reply},
                {"zero-address", RecoveryReplyFault::zero_address}},
               [](O& o, RecoveryReplyFault v) { o.config.recovery.reply_fault = v; }),
           flag("no-start-reply", "do not answer start requests with the reply datagram",
                [](O& o) { o.config.recovery.answer_start_requests = false; }),
       }});

  // --help only sets a flag; the parser acts on it right after applying it.
  table.push_back({"", "", {flag("help", "show this text", [](O& o) { o.help = true; })}});
  return table;
}

// Text whose lines after the first start at the given indent.
void write_lines(std::ostream& out, const std::string& text, const std::string& indent) {
  // Splits at line breaks; an empty text writes nothing, not even a newline.
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    out << (first ? "" : indent) << line << "\n";
    first = false;
  }
}

// "  --name ARG" padded to the help column, or on a line of its own when too long for it; then
// the words that have help of their own, one a line.
void write_row(std::ostream& out, const OptionRow& option) {
  // For example, "  --web-port N" is 14 characters and gets 15 spaces to reach column 29. "
  // --upgrade-close-without-response" is 34 characters, so its help starts on the next line.
  std::string left = "  --" + option.name;
  if (option.argument == ArgumentUse::required) left += " " + option.placeholder;
  // An optional argument shows as "  --lenient[=POINT,...]", because its value can only be given
  // after '='.
  if (option.argument == ArgumentUse::optional) left += "[=" + option.placeholder + "]";
  const std::string indent(kHelpColumn, ' ');
  out << left;
  if (left.size() + 1 < kHelpColumn) {
    out << std::string(kHelpColumn - left.size(), ' ');
  } else {
    out << "\n" << indent;
  }
  write_lines(out, option.help, indent);
  // Word help aligns two columns after the widest word that has help. For --ack-fault the widest
  // word is foreign-port (12), so each word's help starts at column 45, and its continuation lines
  // start at 29 + 12 + 4 = 45 too.
  std::size_t widest = 0;
  for (const OptionWord& word : option.words) {
    if (!word.help.empty()) widest = std::max(widest, word.word.size());
  }
  for (const OptionWord& word : option.words) {
    if (word.help.empty()) continue;
    out << indent << "  " << word.word << std::string(widest + 2 - word.word.size(), ' ');
    write_lines(out, word.help, indent + std::string(widest + 4, ' '));
  }
}

// A row by its full name, or by a prefix that names only one; nullptr with *error otherwise.
const OptionRow* find_row(const std::string& name, std::string* error) {
  // An exact name wins even when it also prefixes other rows. Otherwise a prefix must match
  // exactly one row: --algorithm is exact, --algo is ambiguous and --web means web-port. An empty
  // name, as in "--=x", is reported as unknown.
  const OptionRow* found = nullptr;
  int prefixed = 0;
  for (const OptionSection& section : option_table()) {
    for (const OptionRow& option : section.rows) {
      if (option.name == name) return &option;
      if (option.name.compare(0, name.size(), name) == 0) {
        found = &option;
        ++prefixed;
      }
    }
  }
  if (prefixed == 1 && !name.empty()) return found;
  *error = std::string(prefixed > 1 && !name.empty() ? "ambiguous" : "unknown") + " option \"--" +
           name + "\"";
  return nullptr;
}

// Exit status 2 marks a usage error; run false tells main not to start the device.
ParseOutcome usage_error(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\nTry '" << kProgram << " --help'.\n";
  return {false, 2};
}

}  // namespace

const std::vector<OptionSection>& option_table() {
  // Built on first use and kept for the rest of the program, so the row pointers that find_row
  // returns stay valid; C++ runs this initialization once even on concurrent first calls.
  static const std::vector<OptionSection> table = make_table();
  return table;
}

std::string usage_text() {
  std::ostringstream out;
  out << "Usage: " << kProgram << " [OPTION]...\n" << kIntroduction;
  for (const OptionSection& section : option_table()) {
    out << "\n";
    if (!section.heading.empty()) out << section.heading << "\n";
    if (!section.note.empty()) out << section.note << "\n";
    for (const OptionRow& option : section.rows) write_row(out, option);
  }
  return out.str();
}

ParseOutcome parse_command_line(int argc, const char* const* argv, SimOptions* options,
                                std::ostream& out, std::ostream& err) {
  std::optional<std::string> operand;  // the first argument that is no option
  bool options_ended = false;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    // A lone "-", an empty argument, anything not starting with '-', and everything after "--"
    // count as operands. Only the first is kept, and it is reported only after every option has
    // parsed.
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      if (!operand) operand = argument;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Single-dash options are not accepted, so "-h" is an unknown option.
    if (argument.compare(0, 2, "--") != 0)
      return usage_error(err, "unknown option \"" + argument + "\"");
    const std::size_t equals = argument.find('=');
    // The name is the text between "--" and the first '=', so "--web-port=8080" gives web-port
    // with value "8080". Without '=' the whole rest is the name.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    std::string error;
    const OptionRow* option = find_row(name, &error);
    if (option == nullptr) return usage_error(err, error);
    const std::string spelled = "--" + option->name;
    std::optional<std::string> value;
    // A value after '=' is used even for a required argument and may be empty, as in
    // "--password=". A required argument without '=' takes the next argv entry whatever it looks
    // like, so "--user --help" sets the user name to "--help".
    if (equals != std::string::npos) {
      if (option->argument == ArgumentUse::none)
        return usage_error(err, spelled + " takes no argument");
      value = argument.substr(equals + 1);
    } else if (option->argument == ArgumentUse::required) {
      if (at + 1 >= argc) return usage_error(err, spelled + " wants an argument");
      value = argv[++at];
    }
    // Optional rows given without '=' get nullptr, which --lenient reads as every point.
    error = option->apply(*options, value ? &*value : nullptr);
    if (!error.empty()) return usage_error(err, error);
    // Help goes to out as soon as --help is applied; later arguments are never looked at, and the
    // exit status is 0.
    if (options->help) {
      out << usage_text();
      return {false, 0};
    }
  }
  if (operand) return usage_error(err, "unexpected argument \"" + *operand + "\"");
  return {true, 0};
}

}  // namespace sim
