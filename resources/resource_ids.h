// The program's resource header: every dialog number and control number, named once here and
// used by name everywhere else, the dialog templates included.
//
// A control number belongs to its dialog, so one number may serve several dialogs. Where it
// plays the same part in each (the progress bar, the address chooser) it has one name; where
// its parts differ, each part has its own name, on the lines next to each other.
// OK and Cancel are the toolkit's own command numbers (command_ok, command_cancel).
#pragma once

namespace vxt {

// Dialogs.
constexpr int address_dialog_adapter = 101;  // address screen, telephone adapters
constexpr int confirm_dialog = 103;
constexpr int password_dialog = 104;
constexpr int connecting_dialog = 105;
constexpr int uploading_dialog = 110;
constexpr int success_dialog = 111;
constexpr int waiting_dialog = 114;  // waiting for the device's read request
constexpr int warning_dialog = 139;
constexpr int welcome_dialog = 141;
constexpr int recovery_entry_dialog = 142;
constexpr int address_dialog_phone = 168;  // address screen, IP phones

// The icon shown on the address screens.
constexpr int wizard_icon = 106;

// Controls, by number; the dialogs that carry each in brackets.
constexpr int address_field = 1000;              // the device's IPv4 address (101, 168)
constexpr int serial_number_field = 1002;        // (103)
constexpr int mac_address_field = 1003;          // (103)
constexpr int password_user_box = 1003;          // (104)
constexpr int software_version_field = 1004;     // the device's version (103, 111)
constexpr int hardware_version_field = 1005;     // (103)
constexpr int password_password_box = 1005;      // (104)
constexpr int product_name_field = 1006;         // (103)
constexpr int introduction_box = 1007;           // the text at the top (101, 168, 103)
constexpr int password_help_box = 1007;          // (104)
constexpr int success_text_area = 1007;          // (111)
constexpr int prompt_box = 1008;                 // (101, 168)
constexpr int success_web_label = 1009;          // "http://<device address>/" (111)
constexpr int progress_indicator = 1010;         // the progress bar (105, 110, 114)
constexpr int version_line = 1015;               // "Version %s" (101, 168)
constexpr int local_address_chooser = 1017;      // the PC's own addresses (101, 168, 142)
constexpr int warning_text_box = 1021;           // (139)
constexpr int serial_box = 1027;                 // (142)
constexpr int upgrade_button = 1028;             // (141)
constexpr int recover_button = 1029;             // (141)
constexpr int recovery_instructions_box = 1030;  // (142)
constexpr int welcome_text_box = 1031;           // (141)
constexpr int recovery_introduction_box = 1031;  // (142)
constexpr int waiting_instructions = 1032;       // (114)
constexpr int recovery_version_line = 1032;      // "Version %s" (142)

}  // namespace vxt
