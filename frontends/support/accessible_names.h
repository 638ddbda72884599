// What a screen reader calls each control: the label a person sees beside or above it.
//
// The templates keep their controls in tab order, which puts most labels after their fields,
// so a toolkit that names a field by the text before it (as Windows does) would name it wrong
// or not at all. The label is found by where it stands instead: the static text on the
// field's row to its left, or else the text right above it (of a paragraph, its last line, as
// the address screen's prompt ends in "Please enter IP address of your VXT:").
#pragma once

#include <string>

#include "platform/frontend.h"

namespace vxt {

// Whether a screen reader needs a name for the control beside what it shows: fields a person
// types into or picks from, and one-line values shown read-only (the confirm screen's).
bool needs_label(const ControlState& control);

// The index of the control whose text labels the window's control at `index`: a static text,
// or a read-only paragraph whose last line is the label; -1 when it has none.
int label_control(const WindowSnapshot& window, std::size_t index);

// The label of the window's control at `index`, without mnemonic marks, or "" when it has
// none. Reads the controls' current texts.
std::string control_label(const WindowSnapshot& window, std::size_t index);

}  // namespace vxt
