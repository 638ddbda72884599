/*
 * Tests for child_order, run on the real dialog templates and on one window built by hand. screen
 * makes a template's snapshot and lays the opening texts over it. Each case runs twice: once with
 * those texts and once with none. This shows that who labels whom depends only on where the
 * controls stand. made_before reads the computed order and reports what a screen reader would find
 * just before a field. tab_stop follows how write_control gives out WS_TABSTOP, so Tab's order can
 * be compared before and after the reordering.
 */
#include "frontends/win32/accessible_order.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frontends/support/accessible_names.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

// Only controls whose id is in `texts` are overwritten; every other control keeps the template's
// text.
WindowSnapshot screen(const DialogTemplate& t, const std::map<int, std::string>& texts) {
  WindowSnapshot w = snapshot_of_template(t);
  for (ControlState& c : w.controls) {
    auto text = texts.find(c.id);
    if (text != texts.end()) c.text = text->second;
  }
  return w;
}

// The texts the screens put in on opening (those that serve as labels), or none at all: the
// order must not depend on whether they have arrived when the window is made.
const std::map<int, std::string> opened_texts = {
    {introduction_box, "This wizard upgrades the firmware of your VXT to:"},
    {prompt_box,
     "To proceed, please provide the IP address\r\nof your VXT.\r\n\r\n"
     "Please enter IP address of your VXT:"},
    {success_text_area, "Your VXT was upgraded to the\r\nversion below."},
    {success_web_label, "http://10.1.0.13/"},
};
// With this map, every control keeps the text the template gives it.
const std::map<int, std::string> no_texts = {};

// Statics, progress bars and icons are never tab stops, so reordering them cannot change Tab's
// order.
bool tab_stop(const ControlState& c) {
  switch (c.kind) {
    case ControlKind::push_button:
    case ControlKind::drop_down_list:
    case ControlKind::ipv4_field:
      return true;
    case ControlKind::edit:
      return !(c.style & style_no_tab_stop);
    default:
      return false;
  }
}

// Returns 0 after recording the failure, so a missing id fails the test without stopping the loop.
std::size_t index_of(const WindowSnapshot& w, int id) {
  for (std::size_t i = 0; i < w.controls.size(); ++i)
    if (w.controls[i].id == id) return i;
  ADD_FAILURE() << "no control " << id;
  return 0;
}

// What stands right before the field: the static's text, or "hidden" for a hidden label.
std::string made_before(const WindowSnapshot& w, const std::vector<ChildSlot>& order, int id) {
  const std::size_t field = index_of(w, id);
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Hidden slots share their field's index, so they are skipped to find the field's own slot.
    if (order[k].control != field || order[k].hidden_label) continue;
    if (k == 0) return "nothing";
    const ChildSlot& before = order[k - 1];
    // A hidden label that belongs to a different field means this field's own label is not in
    // front of it.
    if (before.hidden_label) return before.control == field ? "hidden" : "another's hidden";
    const ControlState& c = w.controls[before.control];
    return c.kind == ControlKind::static_text ? c.text : "a control that is no static";
  }
  return "not made";
}

TEST(AccessibleOrder, EachFieldIsMadeRightAfterItsLabel) {
  struct Case {
    int dialog;
    int control;
    std::string before;  // the static's text, or "hidden" for a hidden label
  } cases[] = {
      {address_dialog_adapter, address_field, "hidden"},
      {address_dialog_adapter, version_line, "hidden"},
      {address_dialog_adapter, local_address_chooser, "Your IP Address"},
      {address_dialog_phone, address_field, "hidden"},
      {address_dialog_phone, version_line, "hidden"},
      {address_dialog_phone, local_address_chooser, "Your IP Address"},
      {confirm_dialog, serial_number_field, "Serial Number"},
      {confirm_dialog, mac_address_field, "MAC Address"},
      {confirm_dialog, software_version_field, "Software Version"},
      {confirm_dialog, hardware_version_field, "Hardware Version"},
      {confirm_dialog, product_name_field, "Product Name"},
      {password_dialog, password_user_box, "User"},
      {password_dialog, password_password_box, "Password"},
      {recovery_entry_dialog, serial_box, "Enter the serial number of your VXT:"},
      {recovery_entry_dialog, local_address_chooser, "Your IP Address"},
  };
  // With no_texts, child_order fills the empty texts with "-", so both runs must give the same
  // order.
  for (const auto* texts : {&opened_texts, &no_texts}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(c.control) +
                   (texts == &no_texts ? " before its texts" : ""));
      const WindowSnapshot w = screen(*find_dialog_template(c.dialog), *texts);
      EXPECT_EQ(made_before(w, child_order(w), c.control), c.before);
    }
  }
}

// Over every template: each control made once, Tab's order the template's, every hidden label
// right before its own field, and every field a person sees labelled has its label there.
TEST(AccessibleOrder, EveryTemplateKeepsItsControlsAndTabOrder) {
  std::size_t count = 0;
  // Fills `count` with the number of templates the returned array holds.
  const DialogTemplate* const* all = all_dialog_templates(&count);
  for (std::size_t t = 0; t < count; ++t) {
    for (const auto* texts : {&opened_texts, &no_texts}) {
      const WindowSnapshot w = screen(*all[t], *texts);
      SCOPED_TRACE(std::to_string(w.dialog) + (texts == &no_texts ? " before its texts" : ""));
      const std::vector<ChildSlot> order = child_order(w);
      std::vector<int> made(w.controls.size(), 0);
      std::vector<std::size_t> tab, template_tab;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const ChildSlot& slot = order[k];
        ASSERT_LT(slot.control, w.controls.size());
        // A hidden label must be followed directly by its own visible field, and it is not counted
        // as a made control.
        if (slot.hidden_label) {
          ASSERT_LT(k + 1, order.size());
          EXPECT_EQ(order[k + 1].control, slot.control);
          EXPECT_FALSE(order[k + 1].hidden_label);
          continue;
        }
        ++made[slot.control];
        // Tab stops are collected in the order they are made, then compared with the template's
        // order.
        if (tab_stop(w.controls[slot.control])) tab.push_back(slot.control);
      }
      for (std::size_t i = 0; i < w.controls.size(); ++i) {
        EXPECT_EQ(made[i], 1) << "control #" << i;
        if (tab_stop(w.controls[i])) template_tab.push_back(i);
      }
      // Equal only if moving statics and adding hidden labels left every focusable control in its
      // template position.
      EXPECT_EQ(tab, template_tab);
      // Labels are judged against the opened texts, which is what a person sees, even when `w` was
      // built without them.
      const WindowSnapshot shown = screen(*all[t], opened_texts);
      for (std::size_t i = 0; i < shown.controls.size(); ++i) {
        // Fields that need no label, or whose label comes out empty, have nothing to stand before
        // them.
        if (!needs_label(shown.controls[i]) || control_label(shown, i).empty()) continue;
        const std::string before = made_before(w, order, shown.controls[i].id);
        EXPECT_TRUE(before == "hidden" || before == control_label(shown, i))
            << "control " << shown.controls[i].id << " is made after " << before;
      }
    }
  }
}

// Two fields on one label's row: the static can stand before the first only.
TEST(AccessibleOrder, ALabelSharedByTwoFieldsGivesTheSecondAHiddenOne) {
  // Both edits sit on row y=10, with the static just to their left at x=0. Once field 10 claims
  // the static (`moved`), field 11 gets -2 from child_order, which means a hidden label.
  WindowSnapshot w;
  ControlState first, second, label;
  first.id = 10;
  first.kind = second.kind = ControlKind::edit;
  second.id = 11;
  first.x = 50, second.x = 110;
  first.y = second.y = 10;
  first.width = second.width = 50;
  first.height = second.height = 14;
  label.id = no_control_id;
  label.text = "Range";
  label.x = 0, label.y = 13, label.width = 45, label.height = 8;
  w.controls = {first, second, label};
  EXPECT_EQ(made_before(w, child_order(w), 10), "Range");
  EXPECT_EQ(made_before(w, child_order(w), 11), "hidden");
}

}  // namespace
}  // namespace vxt
