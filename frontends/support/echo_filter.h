// Telling the model's echo of a person's typing from a text the wizard set.
//
// A front end sends what the person typed as a gesture; the model then announces the same
// text back. Setting it into the box again would move the caret and lose newer keystrokes
// that are already there, so the echo is let pass; any other text the model sets (the wizard
// clearing a box, say) replaces what the box shows.
#pragma once

#include <deque>
#include <string>

namespace vxt {

class EchoFilter {
 public:
  // A typed text went to the model as a gesture.
  void sent(const std::string& text);
  // The gesture last sent was refused: no echo will come for it.
  void refused();
  // The model set `text`. True when it is the echo of typing (it and older typing are then
  // forgotten); false when the box must show it (all typing still waiting is forgotten).
  bool is_echo(const std::string& text);

 private:
  static constexpr std::size_t most_waiting = 64;
  std::deque<std::string> waiting_;
};

}  // namespace vxt
