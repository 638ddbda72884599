// Two message windows owned by none over the welcome screen, each from a thread of its own,
// as the real front end shows them; a script drives them with keys (desktop_messages_test.sh).
// Prints a line as each message_box call returns, and ends with status 0 once both have and
// the welcome screen is closed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "core/session_state.h"
#include "platform/frontend.h"
#include "platform/window.h"
#include "resources/resource_ids.h"
#include "wizard/welcome_screen.h"

namespace {

DWORD gui_thread = 0;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Waits for the model's window of that template; a guard against a hang, not a timing check.
int wait_for_window(int dialog) {
  for (int i = 0; i < 3000; ++i) {
    if (const int number = vxt::gesture::newest_window_of_dialog(dialog)) return number;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

void scenario() {
  vxt::session = vxt::SessionState{};
  auto welcome = std::async(std::launch::async, vxt::run_welcome_screen);
  const int number = wait_for_window(vxt::welcome_dialog);
  std::thread first([] {
    // Wider than the second, which opens centred over it: its title bar's left end stays
    // in view for the script to click.
    vxt::message_box(nullptr, "First Message",
                     "The first of two messages, with a text long enough to make it the wider.");
    say("first returned");
  });
  // The second opens once the first stands.
  while (FindWindowW(nullptr, L"First Message") == nullptr)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::thread second([] {
    vxt::message_box(nullptr, "Second Message", "The second of two messages.");
    say("second returned");
  });
  first.join();
  second.join();
  vxt::gesture::close(number, nullptr);
  welcome.get();
  PostThreadMessageW(gui_thread, WM_QUIT, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  gui_thread = GetCurrentThreadId();
  static std::thread driver;
  const int status = vxt::frontend::run(argc, argv, [] { driver = std::thread(scenario); });
  driver.join();
  std::_Exit(status);
}
