// Pacing what the model changes faster than a person can see.
//
// Progress bars may move every millisecond and the upload's caption changes with every block,
// yet a person sees no more than the screen shows. The newest state of each moved bar and each
// changed caption waits here; a bar's change that draws the same picture as the one already on
// its way (the same range, the same filled device units) wakes no one. The first change after
// a quiet spell tells the caller to wake the front end's thread, which takes what waits, shows
// it, and looks again an interval later until a look finds nothing. Every front end paces the
// same way; only how it wakes its thread and how long it waits between looks is its own.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/frontend.h"

namespace vxt {

// A progress bar's position within its range; the model keeps positions outside it.
int clamped_position(const ControlState& bar);

// What a bar draws: its range and how many of its device units are filled.
struct DrawnBar {
  int low = 0, high = 0, filled = 0;
  bool operator==(const DrawnBar& other) const {
    return low == other.low && high == other.high && filled == other.filled;
  }
};
DrawnBar drawn_bar(const ControlState& bar, int units);

class DisplayPacer {
 public:
  struct Pending {
    std::map<std::pair<int, int>, ControlState> bars;  // by window and control
    std::map<int, std::string> captions;               // by window
    bool empty() const { return bars.empty() && captions.empty(); }
  };

  // Any thread. Each returns true when the caller must wake the front end's thread.
  bool progress(int window, const ControlState& bar);
  bool caption(int window, const std::string& text);

  void window_opened(int window);
  // Nothing of the window waits any more.
  void window_closed(int window);
  // The bar is drawn `units` device units wide now (its window was made or laid out anew).
  void bar_laid_out(int window, const ControlState& bar, int units);

  // The front end's thread: takes what waits. False when nothing did: the pacing stops, and
  // the next change wakes the thread again.
  bool take(Pending* out);
  // Changes taken for windows the front end has not made yet wait again, unless newer ones
  // came meanwhile or the window is gone.
  void put_back(Pending early);
  // Forget everything (the front end's run ended).
  void reset();

 private:
  bool schedule();  // lock held

  std::mutex mutex_;
  Pending pending_;
  bool pacing_ = false;
  std::set<int> open_windows_;
  struct Picture {
    int units = 1;
    DrawnBar drawn;
  };
  std::map<std::pair<int, int>, Picture> pictures_;
};

}  // namespace vxt
