// Dialog units to a front end's device units (pixels or character cells).
//
// The templates are laid out in dialog units of an 8-point face: 4 across and 8 down make one
// base unit, whose size in device units the front end measures in its own font. Rounding
// always goes down, as the dialog manager rounds, so a window drawn at its template's size
// keeps every control where the template puts it.
#pragma once

namespace vxt {

inline int dialog_units_across(int units, int base_x) { return units * base_x / 4; }
inline int dialog_units_down(int units, int base_y) { return units * base_y / 8; }

}  // namespace vxt
