#!/usr/bin/python3
"""What a screen reader finds in the desktop program's window, read over AT-SPI.

    atspi_check.py CAPTION-REGEX [ROLE:NAME ...]

Waits for a dialog whose name matches CAPTION-REGEX, prints every control with its role, name
and (for texts) what it reads, and fails unless: the dialog has a name; every push button, and
every field a person types into or picks from, has a name; every drop-down says the entry
picked (its description, as Qt 6.4 carries no selection over AT-SPI); and each ROLE:NAME given
is there (a control with exactly that role and name: a label, never the field's own value).
"""
import re
import sys
import time

import pyatspi

FIELD_ROLES = {"text", "password text", "combo box", "entry", "spin button"}


def find_dialog(pattern, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and re.search(pattern, window.name or ""):
                    return window
        time.sleep(0.2)
    return None


def controls(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        # A drop-down's list and a text's scroll bars are parts of it, not controls of their own.
        if child.getRoleName() not in ("combo box", "text", "password text"):
            yield from controls(child)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def main():
    pattern, wanted = sys.argv[1], sys.argv[2:]
    dialog = find_dialog(pattern)
    if dialog is None:
        print(f"no window matching {pattern!r} over AT-SPI")
        return 1
    failures = []
    print(f"{dialog.getRoleName()}: {dialog.name!r}")
    if not dialog.name:
        failures.append("the window has no name")
    found = set()
    for control in controls(dialog):
        role, name = control.getRoleName(), control.name or ""
        if role in ("filler", "scroll bar", "panel", "list", "list item", "menu", "menu item"):
            continue
        states = control.getState()
        editable = states.contains(pyatspi.STATE_EDITABLE)
        value = text_of(control)
        shown = "" if value is None else f" reads {value!r}"
        if role == "combo box":
            # The entry picked must be audible beside the label.
            picked = control.description or ""
            shown = f" says {picked!r}"
            if not picked:
                failures.append(f"the drop-down {name!r} does not say which entry is picked")
        print(f"  {role}: {name!r}{' (editable)' if editable else ''}{shown}")
        found.add(f"{role}:{name}")
        if role == "push button" and not name:
            failures.append("a button without a name")
        if role in FIELD_ROLES and (editable or role == "combo box") and not name:
            failures.append(f"a {role} without a name")
    for want in wanted:
        if want not in found:
            failures.append(f"no {want!r}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
