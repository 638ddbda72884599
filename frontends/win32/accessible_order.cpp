#include "frontends/win32/accessible_order.h"

#include "frontends/support/accessible_names.h"

namespace vxt {

std::vector<ChildSlot> child_order(const WindowSnapshot& window) {
  // Texts filled in later count as there: only where a control stands decides.
  WindowSnapshot placed = window;
  for (ControlState& c : placed.controls) {
    if (c.text.empty()) c.text = "-";
  }
  const std::size_t count = placed.controls.size();
  std::vector<int> label(count, -1);
  std::vector<bool> moved(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (!needs_label(placed.controls[i])) continue;
    label[i] = label_control(placed, i);
    if (label[i] < 0) continue;
    const auto l = static_cast<std::size_t>(label[i]);
    // A static can stand right before one field only; any other it labels gets its own.
    if (placed.controls[l].kind == ControlKind::static_text && !moved[l]) {
      moved[l] = true;
    } else {
      label[i] = -2;
    }
  }
  std::vector<ChildSlot> order;
  for (std::size_t i = 0; i < count; ++i) {
    if (moved[i]) continue;
    if (label[i] == -2) order.push_back({i, true});
    if (label[i] >= 0) order.push_back({static_cast<std::size_t>(label[i]), false});
    order.push_back({i, false});
  }
  return order;
}

}  // namespace vxt
