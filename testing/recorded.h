// Lookups over what the recording front end noted, shared by the tests that read windows back.
#pragma once

#include <string>
#include <vector>

#include "platform/frontend.h"
#include "testing/frontend_recording.h"

namespace vxt::test {

// The snapshot with which window `number` was first shown; a test failure when it never was.
WindowSnapshot shown_snapshot(int number);
// Waits for the newest window of `dialog`, then its snapshot as shown (a failure on time-out).
WindowSnapshot wait_shown(int dialog, double seconds = 10);

// The control `id` of a snapshot, or null.
const ControlState* control_of(const WindowSnapshot& w, int id);
// Its text, or "<no control>" so that a missing control reads differently from an empty one.
std::string text_of(const WindowSnapshot& w, int id);

// The values set on `control` in order (progress positions); window 0 takes every window.
std::vector<int> control_values(int window, int control);
// The captions window `number` was given after it was shown, in order.
std::vector<std::string> captions_of(int number);
// How many notes of that kind there are.
int count_notes(recording::Note::Kind kind);

}  // namespace vxt::test
