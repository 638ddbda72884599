#include "frontends/automation/paced_line_writer.h"

#include <iterator>
#include <thread>

namespace vxt {

void PacedLineWriter::start() {
  std::thread([this] { write_lines(); }).detach();
}

void PacedLineWriter::put(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || broken_) return;
  lines_.push_back(Line{std::move(text) + '\n', false, {}});
  wake_if_idle();
}

void PacedLineWriter::put_progress(const ProgressLine& progress) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || broken_) return;
  const std::pair<int, int> key{progress.window, progress.control};
  auto pending = pending_progress_.find(key);
  if (pending != pending_progress_.end()) {
    // The unwritten line moves behind the lines made since, and takes the new state.
    lines_.splice(lines_.end(), lines_, pending->second);
    pending->second->state = progress;
  } else {
    lines_.push_back(Line{{}, true, progress});
    pending_progress_.emplace(key, std::prev(lines_.end()));
  }
  wake_if_idle();
}

void PacedLineWriter::finish(std::string text) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) {
    for (;;) idle_.wait(lock);
  }
  lines_.push_back(Line{std::move(text) + '\n', false, {}});
  closed_ = true;
  wake_.notify_one();  // also ends a pause between writes: the last line does not wait
  idle_.wait(lock, [this] { return (lines_.empty() && !writing_) || broken_; });
}

void PacedLineWriter::wake_if_idle() {
  if (idle_waiting_) wake_.notify_one();
}

void PacedLineWriter::write_lines() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (lines_.empty()) {
      idle_waiting_ = true;
      wake_.wait(lock, [this] { return !lines_.empty(); });
      idle_waiting_ = false;
    }
    // Everything waiting goes out in one write; what comes meanwhile waits for the next.
    std::list<Line> batch;
    batch.swap(lines_);
    pending_progress_.clear();
    writing_ = true;
    lock.unlock();
    std::string text;
    for (const Line& line : batch) text += line.progress ? format_(line.state) + '\n' : line.text;
    const bool written = sink_(text);
    lock.lock();
    writing_ = false;
    if (!written) broken_ = true;  // the reader has gone: nobody reads any more
    if (lines_.empty() || broken_) idle_.notify_all();
    if (broken_) lines_.clear();
    // The pause that gathers a flood into the next write; the last line cuts it short.
    wake_.wait_for(lock, interval_, [this] { return closed_; });
  }
}

}  // namespace vxt
