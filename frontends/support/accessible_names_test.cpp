/*
 * Checks needs_label and control_label against the real dialog templates. screen() builds a
 * template's snapshot and lays the wizard's texts over it by control id, and label_of looks a
 * control up by id and asks for its label. Each case pairs a dialog and a field with the label a
 * person sees. The address field's label is the last line of the prompt paragraph.
 */
#include "frontends/support/accessible_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

// The window as the model shows it: the template, with the texts the wizard puts in.
WindowSnapshot screen(int dialog, const std::map<int, std::string>& texts = {}) {
  WindowSnapshot w = snapshot_of_template(*find_dialog_template(dialog));
  for (ControlState& c : w.controls) {
    auto text = texts.find(c.id);
    // Ids the dialog lacks are skipped, so one map of texts can serve every dialog.
    if (text != texts.end()) c.text = text->second;
  }
  return w;
}

std::string label_of(const WindowSnapshot& w, int id) {
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    if (w.controls[i].id == id) return control_label(w, i);
  }
  // A missing id fails the test here instead of returning "" silently, which would make the cases
  // that expect no label pass.
  ADD_FAILURE() << "no control " << id;
  return "";
}

// The blank line splits it into two paragraphs, and only the line after the break is expected as
// the address field's label.
const char* prompt =
    "To find the address, press **** on the phone.\r\n\r\nPlease enter IP address of your VXT:";

TEST(AccessibleNames, EveryFieldIsNamedByTheLabelAPersonSees) {
  struct Case {
    int dialog;
    int control;
    std::string label;
  } cases[] = {
      {address_dialog_adapter, address_field, "Please enter IP address of your VXT:"},
      {address_dialog_adapter, local_address_chooser, "Your IP Address"},
      {address_dialog_phone, address_field, "Please enter IP address of your VXT:"},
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
      // The success window's version has no label; the paragraph far above is not one.
      {success_dialog, software_version_field, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(c.control));
    // Every case gets the same three texts. In the success case, the filled paragraph above the
    // version field must still not be taken as its label.
    const WindowSnapshot w = screen(c.dialog, {{prompt_box, prompt},
                                               {success_text_area, "upgraded to the\r\nbelow."},
                                               {success_web_label, "http://10.1.0.13/"}});
    EXPECT_EQ(label_of(w, c.control), c.label);
  }
}

TEST(AccessibleNames, FieldsNeedNamesParagraphsAndButtonsSpeakForThemselves) {
  const WindowSnapshot w = screen(address_dialog_adapter);
  std::map<int, bool> needs;
  for (const ControlState& c : w.controls) needs[c.id] = needs_label(c);
  EXPECT_TRUE(needs[address_field]);
  EXPECT_TRUE(needs[local_address_chooser]);
  EXPECT_TRUE(needs[version_line]);  // a read-only one-line value
  EXPECT_FALSE(needs[prompt_box]);
  EXPECT_FALSE(needs[1]);
}

TEST(AccessibleNames, MnemonicMarksAreNotSpoken) {
  WindowSnapshot w = screen(password_dialog);
  for (ControlState& c : w.controls) {
    // Only the static text reading "User" changes. The expected result shows the marked 'U' losing
    // its '&' and "&&" becoming one '&'.
    if (c.kind == ControlKind::static_text && c.text == "User") c.text = "&User && Co";
  }
  EXPECT_EQ(label_of(w, password_user_box), "User & Co");
}

}  // namespace
}  // namespace vxt
