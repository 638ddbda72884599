/*
 * Runs a child program on pipes and exchanges one JSON line per message with it for the end-to-end
 * tests. The constructor forks and execs the program with stdin, stdout and, if asked, stderr
 * redirected. The send methods write newline-terminated lines to the child's stdin. The read side
 * splits stdout into lines through a buffer kept between calls, and parsed event objects build up
 * in events_. expect scans them from cursor_ onward before reading more, so successive calls
 * consume events in order. Every wait is bounded by a guard in seconds, and the destructor kills
 * and reaps any child that wait_exit has not collected.
 */
#include "tests/scripted_wizard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vxt::test {

using nlohmann::json;

namespace {

// line: a whole line was taken from the buffer. ended: the descriptor is closed or at end of
// input. silent: the deadline passed without a complete line.
enum class ReadResult { line, ended, silent };

// One line from `fd` into *line, keeping what follows it in `pending`.
ReadResult read_line_from(int fd, std::string& pending, std::string* line, double seconds) {
  // The deadline is fixed once, so repeated wakeups that bring no newline cannot stretch the total
  // wait beyond `seconds`.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Buffered lines are served first, so lines read earlier still come out after the descriptor
    // is closed or the deadline has passed.
    const std::size_t newline = pending.find('\n');
    if (newline != std::string::npos) {
      *line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      return ReadResult::line;
    }
    // A descriptor of -1 reports ended only once the buffer holds no full line. This happens after
    // close_input, or for diagnostics when stderr was not captured.
    if (fd < 0) return ReadResult::ended;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ReadResult::silent;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll loops back to the deadline check above, which then ends the
    // wait.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero means the child closed its output, and a read error is treated the same way. A last
    // line without a newline stays in `pending` and is never returned.
    if (n <= 0) return ReadResult::ended;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Splits the text at each '|'. For "a|b" it yields {"a", "b"}. Text with no bar becomes one item,
// and empty text gives one empty item.
std::vector<std::string> wizard_command() {
  // The build's list, its items joined by '|'.
  std::vector<std::string> command;
  const std::string text = VXT_WIZARD_COMMAND;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    command.push_back(text.substr(start, bar - start));
    // substr with npos takes the rest of the text, so the last item is pushed before returning.
    if (bar == std::string::npos) return command;
    start = bar + 1;
  }
}

bool wizard_runs_under_wine() {
#ifdef VXT_WIZARD_UNDER_WINE
  return true;
#else
  return false;
#endif
}

ScriptedWizard::ScriptedWizard(const std::string& program)
    : ScriptedWizard(Launch{program, {}, false}) {}

ScriptedWizard::ScriptedWizard(const Launch& launch) {
  int in[2];
  int out[2];
  int err[2] = {-1, -1};
  // stderr gets a pipe only when asked. Otherwise err stays {-1, -1} and the child writes to the
  // test's own stderr.
  if (pipe(in) != 0 || pipe(out) != 0 || (launch.capture_stderr && pipe(err) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> words =
      launch.program.empty() ? wizard_command() : std::vector<std::string>{launch.program};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // execv takes char*, and the strings in `words` are still alive at the exec call in the child,
  // so these pointers are valid there.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The child makes the pipe ends its stdin, stdout and possibly stderr. It then closes the
    // originals, so the parent holds the only write end of the input pipe and close_input gives
    // the child end of input.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (err[1] >= 0) dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd > STDERR_FILENO) close(fd);
    // execv does no PATH search, so the first word must be a path. If exec fails, the child exits
    // with 127 through _exit, skipping the parent's atexit handlers.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes the child's ends so that reading stdout sees end of file once the child
  // exits.
  close(in[0]);
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  to_program_ = in[1];
  from_program_ = out[0];
  diagnostics_ = err[0];
  // With SIGPIPE ignored, a write to a child that has gone fails with an error, which write_all
  // reports, instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
}

ScriptedWizard::~ScriptedWizard() {
  if (to_program_ >= 0) close(to_program_);
  if (from_program_ >= 0) close(from_program_);
  if (diagnostics_ >= 0) close(diagnostics_);
  // SIGKILL followed by waitpid leaves no zombie. pid_ is -1 after wait_exit has collected the
  // child, so an id that was already reaped is never signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// dump with its default settings produces single-line JSON, so each action is exactly one protocol
// line.
void ScriptedWizard::send(const json& action) { send_raw(action.dump()); }

void ScriptedWizard::send_raw(const std::string& line) { write_all(line + "\n"); }

void ScriptedWizard::send_together(const std::vector<json>& actions) {
  std::vector<std::string> lines;
  for (const json& a : actions) lines.push_back(a.dump());
  send_raw_together(lines);
}

void ScriptedWizard::send_raw_together(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  write_all(text);
}

// Loops because a pipe write may accept only part of the text. On failure it records a test
// failure and drops the rest.
void ScriptedWizard::write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(to_program_, text.data() + done, text.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "the program no longer reads its input";
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Setting -1 makes a second call and the destructor skip the close.
void ScriptedWizard::close_input() {
  if (to_program_ >= 0) close(to_program_);
  to_program_ = -1;
}

bool ScriptedWizard::read_line(std::string* line, double seconds) {
  return read_line_from(from_program_, pending_, line, seconds) == ReadResult::line;
}

bool ScriptedWizard::read_diagnostic_line(std::string* line, double seconds) {
  return read_line_from(diagnostics_, pending_diagnostics_, line, seconds) == ReadResult::line;
}

// cursor_ only moves forward. Events already read are checked first, and any event passed over is
// never offered to a later expect, though events() keeps it. The guard applies to each line read,
// so a stream of non-matching events can keep the call going longer than `seconds`.
json ScriptedWizard::expect(const std::function<bool(const json&)>& match, const std::string& what,
                            double seconds) {
  for (;;) {
    while (cursor_ < events_.size()) {
      const json& e = events_[cursor_++];
      if (match(e)) return e;
    }
    std::string line;
    if (!read_line(&line, seconds)) {
      ADD_FAILURE() << "no " << what << " event came";
      return json();
    }
    // With exceptions off, parse returns a discarded value on bad JSON. Such a line fails the
    // test, but reading goes on with the next line.
    json e = json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.is_object() || !e.contains("event")) {
      ADD_FAILURE() << "not a JSON event line: " << line;
      continue;
    }
    events_.push_back(std::move(e));
  }
}

json ScriptedWizard::expect_event(const std::string& event, double seconds) {
  return expect([&](const json& e) { return e["event"] == event; }, event, seconds);
}

json ScriptedWizard::expect_open(int dialog, double seconds) {
  return expect([&](const json& e) { return e["event"] == "open" && e["dialog"] == dialog; },
                "open of dialog " + std::to_string(dialog), seconds);
}

// Unlike expect, this uses one total deadline. Events are appended without moving cursor_, so a
// later expect still sees them.
bool ScriptedWizard::read_to_end(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    std::string line;
    // A negative remaining time makes read_line_from return silent, unless a full line is already
    // buffered.
    switch (read_line_from(from_program_, pending_, &line, left)) {
      case ReadResult::ended:
        return true;
      case ReadResult::silent:
        return false;
      case ReadResult::line:
        break;
    }
    json e = json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.is_object() || !e.contains("event")) {
      ADD_FAILURE() << "not a JSON event line: " << line;
      continue;
    }
    events_.push_back(std::move(e));
  }
}

int ScriptedWizard::wait_exit(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A child killed by a signal maps to 128 plus the signal number, as shells do: SIGKILL (9)
      // gives 137. Clearing pid_ keeps the destructor away from the reaped id.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Polls with WNOHANG every 2 ms so that the guard can end the wait.
    usleep(2000);
  }
  return -1;
}

std::string control_text(const json& open, int control) {
  if (!open.contains("controls")) return "<none>";
  for (const json& c : open["controls"])
    if (c["id"] == control) return c["text"].get<std::string>();
  return "<none>";
}

}  // namespace vxt::test
