/*
 * Turns each front-end notification into a Note appended to one process-wide recorder, and lets
 * tests read, clear or wait on that list. Every append notifies the condition variable, so
 * wait_for re-runs its predicate under the lock after each note. frontend::run calls the wizard
 * start on the calling thread, and metrics() returns whatever a test last gave set_metrics.
 */
#include "testing/frontend_recording.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vxt {
namespace {

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<recording::Note> notes;
  frontend::Metrics metrics;
};

Recorder& recorder() {
  static Recorder* instance = new Recorder;  // outlives late notifications at exit
  return *instance;
}

void add(recording::Note note) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.notes.push_back(std::move(note));
  // Wakes every wait_for so each re-checks its predicate against the new list.
  r.changed.notify_all();
}

}  // namespace

namespace recording {

std::vector<Note> notes() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.notes;
}

void clear() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Clearing does not notify; waiters are re-checked only at the next note. Metrics are left as
  // set.
  r.notes.clear();
}

bool wait_for(const std::function<bool(const std::vector<Note>&)>& pred, double seconds) {
  Recorder& r = recorder();
  std::unique_lock<std::mutex> lock(r.mutex);
  // The predicate runs with the mutex held, so it must not call notes() or anything that adds a
  // note. On time-out the result is the predicate's last value.
  return r.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return pred(r.notes); });
}

int wait_for_window(int dialog, double seconds) {
  // Stays 0 when the wait times out.
  int number = 0;
  wait_for(
      [&](const std::vector<Note>& notes) {
        // Searching from the newest note means a dialog shown as windows 4 and then 7 yields 7.
        for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
          if (it->kind == Note::shown && it->snapshot.dialog == dialog) {
            number = it->window;
            return true;
          }
        }
        return false;
      },
      seconds);
  return number;
}

MessageSnapshot wait_for_message(double seconds) {
  // Default-constructed, so it is what a time-out returns.
  MessageSnapshot found;
  wait_for(
      [&](const std::vector<Note>& notes) {
        // Takes the oldest open note with no matching close; each open is checked against the
        // whole list.
        for (const Note& n : notes) {
          if (n.kind != Note::message_open) continue;
          bool closed = false;
          // A close with the same number counts wherever it sits in the list.
          for (const Note& c : notes)
            if (c.kind == Note::message_closed && c.window == n.window) closed = true;
          if (!closed) {
            found = n.message;
            return true;
          }
        }
        return false;
      },
      seconds);
  return found;
}

void set_metrics(const frontend::Metrics& metrics) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.metrics = metrics;
}

}  // namespace recording

namespace frontend {

int run(int, char**, void (*start_wizard)()) {
  // Runs the wizard start synchronously and returns 0 whatever it did.
  start_wizard();
  return 0;
}

Metrics metrics() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.metrics;
}

void window_shown(const WindowSnapshot& window) {
  recording::Note n;
  n.kind = recording::Note::shown;
  n.window = window.number;
  n.text = window.caption;
  n.snapshot = window;
  add(std::move(n));
}

void caption_changed(int window, const std::string& caption) {
  recording::Note n;
  n.kind = recording::Note::caption;
  n.window = window;
  n.text = caption;
  add(std::move(n));
}

// The kind of change is not kept; value holds the control's position.
void control_changed(int window, const ControlState& control, ControlChange) {
  recording::Note n;
  n.kind = recording::Note::control_change;
  n.window = window;
  n.control = control.id;
  n.value = control.position;
  n.text = control.text;
  add(std::move(n));
}

void focus_changed(int window, int control) {
  recording::Note n;
  n.kind = recording::Note::focus;
  n.window = window;
  n.control = control;
  add(std::move(n));
}

// Only x is kept; the y coordinate is dropped.
void window_moved(int window, int x, int) {
  recording::Note n;
  n.kind = recording::Note::moved;
  n.window = window;
  n.value = x;
  add(std::move(n));
}

// The flag argument is dropped; value holds the result.
void window_destroyed(int window, bool, int result) {
  recording::Note n;
  n.kind = recording::Note::destroyed;
  n.window = window;
  n.value = result;
  add(std::move(n));
}

void message_opened(const MessageSnapshot& message) {
  recording::Note n;
  n.kind = recording::Note::message_open;
  // The message number goes in window, which is what message_closed matches on.
  n.window = message.number;
  n.text = message.text;
  n.message = message;
  add(std::move(n));
}

void message_closed(int message) {
  recording::Note n;
  n.kind = recording::Note::message_closed;
  n.window = message;
  add(std::move(n));
}

void input_blocked(int window, bool blocked) {
  recording::Note n;
  n.kind = recording::Note::blocked;
  n.window = window;
  n.value = blocked ? 1 : 0;
  add(std::move(n));
}

void gesture_refused(const std::string& text) {
  recording::Note n;
  n.kind = recording::Note::refused;
  n.text = text;
  add(std::move(n));
}

void process_ending(int status) {
  recording::Note n;
  n.kind = recording::Note::ending;
  n.value = status;
  add(std::move(n));
}

}  // namespace frontend
}  // namespace vxt
