// Lines for a reader that may be slow, written by a thread of their own: putting a line never
// blocks the caller, so a driver that reads slowly holds up only its own view.
//
// Writes are at least `interval` apart: a line after a quiet spell goes out at once, and what a
// flood brings meanwhile goes out in one write at the end of the pause. The threads that make
// lines wake the writer only when it is idle, never during a pause. A progress line keeps only
// the bar's numbers until it is written and replaces the unwritten line of the same bar, so a
// bar moved a thousand times a second costs a hundred formatted lines at most; no other line
// is ever dropped, and lines go out in the order put (a replaced progress line moves to the
// end, behind the lines put since).
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vxt {

struct ProgressLine {
  int window = 0;
  int control = 0;
  int min = 0;
  int max = 0;
  int pos = 0;
};

class PacedLineWriter {
 public:
  // Writes the whole text; false when the reader has gone (nothing is written after that).
  using Sink = bool (*)(const std::string& text);
  // The progress line's text, without its newline.
  using ProgressFormat = std::string (*)(const ProgressLine& progress);

  PacedLineWriter(Sink sink, ProgressFormat format, std::chrono::milliseconds interval)
      : sink_(sink), format_(format), interval_(interval) {}

  // Starts the writing thread, which runs until the process ends: the writer must live as long.
  void start();

  // Each takes the line without its newline.
  void put(std::string text);
  void put_progress(const ProgressLine& progress);

  // Queues the last line and waits until everything before it, and it, has been written (or
  // the reader has gone). Later lines are dropped; a later finish waits for good, since the
  // first one is followed by the end of the process.
  void finish(std::string text);

 private:
  struct Line {
    std::string text;  // with its newline; empty for a progress line
    bool progress;
    ProgressLine state;
  };

  void wake_if_idle();  // lock held
  void write_lines();

  const Sink sink_;
  const ProgressFormat format_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;  // lines to write, or the last one
  std::condition_variable idle_;  // everything written
  std::list<Line> lines_;
  // The unwritten progress line of each (window, control).
  std::map<std::pair<int, int>, std::list<Line>::iterator> pending_progress_;
  bool idle_waiting_ = false;  // the writer waits for lines, not for its next turn
  bool writing_ = false;
  bool closed_ = false;
  bool broken_ = false;
};

}  // namespace vxt
