/*
 * Keeps sent texts oldest first, capped at 64. An echo removes its match and every older entry,
 * while any other text empties the queue.
 */
#include "frontends/support/echo_filter.h"

#include <algorithm>

namespace vxt {

void EchoFilter::sent(const std::string& text) {
  waiting_.push_back(text);
  if (waiting_.size() > most_waiting) waiting_.pop_front();
}

void EchoFilter::refused() {
  if (!waiting_.empty()) waiting_.pop_back();
}

bool EchoFilter::is_echo(const std::string& text) {
  auto echoed = std::find(waiting_.begin(), waiting_.end(), text);
  if (echoed == waiting_.end()) {
    waiting_.clear();
    return false;
  }
  waiting_.erase(waiting_.begin(), echoed + 1);
  return true;
}

}  // namespace vxt
