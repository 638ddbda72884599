/*
 * Each lookup works on a fresh copy of the recorded notes. A missing window is reported through
 * ADD_FAILURE, which lets the test go on with an empty snapshot.
 */
#include "testing/recorded.h"

#include <gtest/gtest.h>

namespace vxt::test {

WindowSnapshot shown_snapshot(int number) {
  // Returns the first shown note with that number.
  for (const recording::Note& n : recording::notes())
    if (n.kind == recording::Note::shown && n.window == number) return n.snapshot;
  ADD_FAILURE() << "window " << number << " was not shown";
  return {};
}

WindowSnapshot wait_shown(int dialog, double seconds) {
  const int number = recording::wait_for_window(dialog, seconds);
  // 0 means the wait timed out.
  if (number == 0) {
    ADD_FAILURE() << "dialog " << dialog << " was not shown";
    return {};
  }
  // Reads the notes again after the wait; the shown note is already in them by then.
  return shown_snapshot(number);
}

const ControlState* control_of(const WindowSnapshot& w, int id) {
  for (const ControlState& c : w.controls)
    if (c.id == id) return &c;
  return nullptr;
}

std::string text_of(const WindowSnapshot& w, int id) {
  const ControlState* c = control_of(w, id);
  return c != nullptr ? c->text : "<no control>";
}

std::vector<int> control_values(int window, int control) {
  std::vector<int> values;
  for (const recording::Note& n : recording::notes())
    if (n.kind == recording::Note::control_change && n.control == control &&
        (window == 0 || n.window == window))
      values.push_back(n.value);
  return values;
}

std::vector<std::string> captions_of(int number) {
  std::vector<std::string> captions;
  for (const recording::Note& n : recording::notes())
    if (n.kind == recording::Note::caption && n.window == number) captions.push_back(n.text);
  return captions;
}

int count_notes(recording::Note::Kind kind) {
  int count = 0;
  for (const recording::Note& n : recording::notes())
    if (n.kind == kind) ++count;
  return count;
}

}  // namespace vxt::test
