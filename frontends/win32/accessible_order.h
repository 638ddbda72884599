// The order the dialog manager makes a window's controls in, chosen for screen readers.
//
// Windows names a field (an edit box, a drop-down) by the static text made right before it:
// Active Accessibility looks back through the dialog's children (GetWindow GW_HWNDPREV) for a
// static, stopping at one that is both a group start and a tab stop. The templates keep their
// controls in tab order, which puts most labels after their fields. So each field's label
// (frontends/support/accessible_names.h) is made right before the field instead; a field whose
// label is the last line of a paragraph gets a hidden static with that line there. Statics are
// no tab stops, so the focusable controls keep the template's order and Tab is unchanged.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/frontend.h"

namespace vxt {

struct ChildSlot {
  std::size_t control = 0;    // index into the window's controls
  bool hidden_label = false;  // a hidden static holding the label of `control`, not `control`
};

// Every control once, and the hidden labels, in the order they are to be made. Who labels
// whom is decided by where the controls stand, not by their texts, so a paragraph filled in
// after the window is made still has its hidden label ready.
std::vector<ChildSlot> child_order(const WindowSnapshot& window);

}  // namespace vxt
