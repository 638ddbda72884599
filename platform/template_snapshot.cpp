// A window's snapshot from its template alone; kept apart from the model so that code which
// only lays templates out links no front end.
#include <utility>

#include "platform/frontend.h"

namespace vxt {

WindowSnapshot snapshot_of_template(const DialogTemplate& t) {
  WindowSnapshot v;
  v.dialog = t.id;
  v.caption = t.caption;
  v.width_units = t.width;
  v.height_units = t.height;
  for (std::size_t i = 0; i < t.control_count; ++i) {
    const ControlTemplate& ct = t.controls[i];
    ControlState c;
    c.id = ct.id;
    c.kind = ct.kind;
    c.style = ct.style;
    c.icon_id = ct.icon_id;
    c.x = ct.x;
    c.y = ct.y;
    c.width = ct.width;
    c.height = ct.height;
    c.text = ct.text;
    v.controls.push_back(std::move(c));
  }
  return v;
}

}  // namespace vxt
