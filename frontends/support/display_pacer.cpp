/*
 * Paces display updates. progress and caption store the newest state under the lock and return
 * true only when pacing_ was off, telling the caller to wake the front end's thread. take hands
 * over everything waiting and turns pacing off once a look finds nothing. pictures_ keeps what
 * each laid-out bar last drew, so an unchanged picture is not queued. open_windows_ limits what
 * put_back restores.
 */
#include "frontends/support/display_pacer.h"

#include <algorithm>

namespace vxt {

int clamped_position(const ControlState& bar) {
  const int high = std::max(bar.range_min, bar.range_max);
  // The upper bound is the larger end, so a reversed range such as 10..5 clamps every position to
  // 10.
  return std::min(std::max(bar.position, bar.range_min), high);
}

DrawnBar drawn_bar(const ControlState& bar, int units) {
  DrawnBar drawn;
  drawn.low = bar.range_min;
  drawn.high = std::max(bar.range_min, bar.range_max);
  if (drawn.high > drawn.low) {
    // The product is taken in long long so that wide ranges cannot overflow. For example, position
    // 500 of 0..1000 at 100 units fills 500*100/1000 = 50. An empty range leaves filled at 0.
    const long long part = clamped_position(bar) - drawn.low;
    drawn.filled = static_cast<int>(part * std::max(1, units) / (drawn.high - drawn.low));
  }
  return drawn;
}

bool DisplayPacer::schedule() {
  // Only the first change after pacing stopped asks for a wake. Later changes wait for the look
  // already asked for.
  if (pacing_) return false;
  pacing_ = true;
  return true;
}

bool DisplayPacer::progress(int window, const ControlState& bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::pair<int, int> key{window, bar.id};
  auto waiting = pending_.bars.find(key);
  auto picture = pictures_.find(key);
  if (picture != pictures_.end()) {
    const DrawnBar drawn = drawn_bar(bar, picture->second.units);
    const bool same = drawn == picture->second.drawn;
    picture->second.drawn = drawn;
    // A bar with no picture yet, not laid out, always queues. A same picture with an entry already
    // waiting still refreshes that entry below.
    if (same && waiting == pending_.bars.end()) return false;  // the bar already shows it
  }
  if (waiting != pending_.bars.end()) {
    waiting->second = bar;
    return false;
  }
  pending_.bars.emplace(key, bar);
  return schedule();
}

bool DisplayPacer::caption(int window, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.captions[window] = text;
  return schedule();
}

void DisplayPacer::window_opened(int window) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_windows_.insert(window);
}

void DisplayPacer::window_closed(int window) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto erase_window = [window](auto& map) {
    // Keys sort by window first, so one window's entries run together from lower_bound.
    for (auto it = map.lower_bound({window, 0}); it != map.end() && it->first.first == window;)
      it = map.erase(it);
  };
  erase_window(pictures_);
  erase_window(pending_.bars);
  pending_.captions.erase(window);
  open_windows_.erase(window);
}

void DisplayPacer::bar_laid_out(int window, const ControlState& bar, int units) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::pair<int, int> key{window, bar.id};
  // A state that came while the window was being made is newer than its snapshot.
  auto waiting = pending_.bars.find(key);
  const ControlState& newest = waiting != pending_.bars.end() ? waiting->second : bar;
  // Drawing from the waiting state keeps the stored picture in step with what the thread will
  // show, so progress compares against the right picture.
  pictures_[key] = Picture{std::max(1, units), drawn_bar(newest, std::max(1, units))};
}

bool DisplayPacer::take(Pending* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  *out = Pending{};
  // *out was emptied first, so a false return leaves it empty. Pacing stops only here, when a look
  // finds nothing.
  if (pending_.empty()) {
    pacing_ = false;
    return false;
  }
  std::swap(*out, pending_);
  return true;
}

void DisplayPacer::put_back(Pending early) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [window, text] : early.captions) {
    // emplace keeps an existing key, so a newer caption that came meanwhile wins. Windows that are
    // no longer open are dropped.
    if (open_windows_.count(window)) pending_.captions.emplace(window, std::move(text));
  }
  for (auto& [key, bar] : early.bars) {
    if (open_windows_.count(key.first)) pending_.bars.emplace(key, std::move(bar));
  }
}

void DisplayPacer::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = Pending{};
  pacing_ = false;
  open_windows_.clear();
  pictures_.clear();
}

}  // namespace vxt
