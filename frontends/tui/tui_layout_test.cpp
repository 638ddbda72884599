// Every screen of the wizard as it opens (its texts put in by the screen itself, read from the
// recording front end) and every message text, laid out by the terminal program for terminals
// of several sizes. Each text must lie whole inside the box it is drawn in: its words all there
// and in order, no line wider than the cells it may take, as many lines as the box has rows;
// and where the terminal is too small for that, scrollable with the marks' column kept free.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "core/session_state.h"
#include "frontends/tui/tui_layout.h"
#include "platform/window.h"
#include "recovery/recovery_entry_screen.h"
#include "resources/resource_ids.h"
#include "testing/frontend_recording.h"
#include "testing/recorded.h"
#include "testing/shown_messages.h"
#include "tftp/success_window.h"
#include "tftp/tftp_listener.h"
#include "web/connecting_window.h"
#include "web/password_window.h"
#include "wizard/address_screen.h"
#include "wizard/upgrade_path.h"
#include "wizard/warning_screen.h"
#include "wizard/welcome_screen.h"

namespace vxt {
namespace {

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::vector<std::string> words(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return words(joined);
}

std::string letters(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& word : words(lines)) out += word;
  return out;
}

// ---- every screen as it opens ---------------------------------------------------------------

struct Screen {
  std::string name;
  WindowSnapshot window;
};

int run_password_window() { return run_modal(password_dialog, password_window_proc); }
int run_success_window() { return run_modal(success_dialog, success_window_proc); }

int plain_proc(Window*, const Event&) { return 0; }

// The windows the transfer opens, with the texts and captions it gives them.
int open_connecting() {
  Window* w = create_modeless(connecting_dialog, connecting_window_proc);
  show_window(w);
  destroy_window(w);
  return 0;
}
int open_uploading() {
  Window* w = create_modeless(uploading_dialog, plain_proc);
  set_caption(w, "Uploading Firmware to VXT@192.168.100.200 761368/761368 Bytes");
  show_window(w);
  destroy_window(w);
  return 0;
}
int open_waiting() {
  Window* w = create_modeless(waiting_dialog, plain_proc);
  set_control_text(w, waiting_instructions, waiting_instruction_text);
  show_window(w);
  destroy_window(w);
  return 0;
}

struct ScreenRun {
  const char* name;
  int device_kind;
  int (*run)();
  int dialog;
  bool modal;
};

const std::vector<Screen>& every_screen() {
  static const std::vector<Screen> screens = [] {
    const ScreenRun runs[] = {
        {"welcome", 0, run_welcome_screen, welcome_dialog, true},
        {"warning", 0, run_warning_screen, warning_dialog, true},
        {"adapter's address", 0, run_address_screen, address_dialog_adapter, true},
        {"phone's address", 1, run_address_screen, address_dialog_phone, true},
        {"confirm", 0, run_confirm_screen, confirm_dialog, true},
        {"password", 0, run_password_window, password_dialog, true},
        {"connecting", 0, open_connecting, connecting_dialog, false},
        {"uploading", 0, open_uploading, uploading_dialog, false},
        {"waiting", 0, open_waiting, waiting_dialog, false},
        {"success", 0, run_success_window, success_dialog, true},
        {"adapter's recovery entry", 0, run_recovery_entry_screen, recovery_entry_dialog, true},
        {"phone's recovery entry", 1, run_recovery_entry_screen, recovery_entry_dialog, true},
    };
    std::vector<Screen> out;
    for (const ScreenRun& run : runs) {
      recording::clear();
      session = SessionState{};
      session.mode = 1;
      session.device_kind = run.device_kind;
      std::strcpy(session.model_name, "ODM-Product");
      std::strcpy(session.image.version_text, "3.1.8-standin");
      std::strcpy(session.device_label, "192.168.100.200");
      std::strcpy(session.device_info.serial_number, "VX0001234567");
      std::strcpy(session.device_info.mac_address, "00:1A:2B:3C:4D:5E");
      std::strcpy(session.device_info.software_version, "2.4.1-device");
      std::strcpy(session.device_info.hardware_version, "HW-1.2");
      std::strcpy(session.device_info.product_name, "ODM-Product VXT-4400");
      auto result = std::async(std::launch::async, run.run);
      const int number = recording::wait_for_window(run.dialog);
      EXPECT_NE(number, 0) << run.name;
      if (number == 0) continue;
      out.push_back({run.name, test::shown_snapshot(number)});
      if (run.modal) gesture::close(number, nullptr);
      result.get();
    }
    return out;
  }();
  return screens;
}

bool overlap(const DeviceBox& a, const DeviceBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct Terminal {
  int cols, rows;
  bool room_for_all;  // every window fits whole
};

// Each text lies inside its box: whole where `room_for_all`, else whole or scrolling with its
// marks in a column of their own, and scrolling only where the window takes the terminal's
// whole height.
void expect_texts_inside_boxes(const Screen& screen, const Terminal& terminal) {
  const WindowSnapshot& w = screen.window;
  SCOPED_TRACE(screen.name + " at " + std::to_string(terminal.cols) + "x" +
               std::to_string(terminal.rows));
  const tui::CellLayout layout = tui::lay_out(w, terminal.cols, terminal.rows);
  ASSERT_EQ(layout.boxes.size(), w.controls.size());
  if (terminal.room_for_all) {
    EXPECT_TRUE(layout.fits(terminal.cols, terminal.rows))
        << "window " << layout.cols << "x" << layout.rows << " inside its frame";
  }
  // The caption sits in the top edge with a corner and a space on each side.
  if (layout.cols + 2 <= terminal.cols) {
    EXPECT_LE(tui::cells(w.caption) + 4, layout.cols) << w.caption;
  }
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    const ControlState& c = w.controls[i];
    const DeviceBox& box = layout.boxes[i];
    SCOPED_TRACE("control " + std::to_string(c.id) + " \"" + c.text.substr(0, 40) + "\"");
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_GE(box.width, 1);
    EXPECT_GE(box.height, 1);
    EXPECT_LE(box.x + box.width, layout.cols);
    EXPECT_LE(box.y + box.height, layout.rows);
    // The icon has no likeness in text: nothing is drawn where it lies.
    if (c.kind == ControlKind::icon) continue;
    for (std::size_t j = i + 1; j < w.controls.size(); ++j) {
      if (w.controls[j].kind == ControlKind::icon) continue;
      EXPECT_FALSE(overlap(box, layout.boxes[j])) << "overlaps control " << w.controls[j].id;
    }
    if (c.text.empty()) continue;
    if (tui::shows_wrapped_text(c)) {
      const tui::TextView view = tui::text_view(c, box, layout.reflowed, 0);
      // Every word there, in order; a word longer than the whole box goes in pieces, each
      // letter kept.
      bool long_word = false;
      for (const std::string& word : words(c.text))
        long_word = long_word || tui::cells(word) > view.columns;
      if (long_word) {
        EXPECT_EQ(letters(view.lines), letters({c.text}));
      } else {
        EXPECT_EQ(words(view.lines), words(c.text));
      }
      for (const std::string& line : view.lines) EXPECT_LE(tui::cells(line), view.columns) << line;
      // A label's last cell stays free (the field beside it never touches its last letter);
      // a text that scrolls leaves that column to its marks, and a blank before them.
      if (c.kind == ControlKind::static_text) {
        EXPECT_LT(view.columns, box.width);
      }
      if (view.overflows() && box.width > 2) {
        EXPECT_LE(view.columns + 2, box.width);
      }
      if (terminal.room_for_all) {
        EXPECT_FALSE(view.overflows())
            << view.lines.size() << " lines in " << box.height << " rows";
      } else if (view.overflows()) {
        EXPECT_GE(layout.rows + 2, terminal.rows) << "scrolls with rows to spare";
        const tui::TextView last = tui::text_view(c, box, layout.reflowed, 1 << 20);
        EXPECT_EQ(last.first + box.height, static_cast<int>(last.lines.size()));
        EXPECT_TRUE(last.more_above);
        EXPECT_FALSE(last.more_below);
      }
    } else if (c.kind == ControlKind::push_button) {
      std::string label = c.text;
      while (!label.empty() && label.back() == ' ') label.pop_back();
      EXPECT_LE(tui::cells(label) + 2, box.width);
    } else if (c.kind == ControlKind::edit && (c.style & style_read_only)) {
      EXPECT_LE(tui::cells(c.text), box.width);
    }
  }
}

TEST(TuiTexts, EveryScreenShowsEveryTextWholeWhereTheTerminalHasTheRoom) {
  ASSERT_EQ(every_screen().size(), 12u);
  for (const Terminal& terminal : {Terminal{80, 24, true}, Terminal{200, 60, true}})
    for (const Screen& screen : every_screen()) expect_texts_inside_boxes(screen, terminal);
}

TEST(TuiTexts, ASmallTerminalScrollsTextsWithMarksBesideTheLetters) {
  ASSERT_EQ(every_screen().size(), 12u);
  for (const Terminal& terminal : {Terminal{60, 20, false}, Terminal{40, 12, false}})
    for (const Screen& screen : every_screen()) expect_texts_inside_boxes(screen, terminal);
}

// At 80x24 the password help fits only with its paragraphs flowed anew; its banner line still
// stands alone, and its last word is there.
TEST(TuiTexts, ThePasswordHelpReflowsAndKeepsItsBannerAlone) {
  const Screen* password = nullptr;
  for (const Screen& screen : every_screen())
    if (screen.name == "password") password = &screen;
  ASSERT_NE(password, nullptr);
  const WindowSnapshot& w = password->window;
  const tui::CellLayout layout = tui::lay_out(w, 80, 24);
  EXPECT_TRUE(layout.reflowed);
  std::size_t help = 0;
  while (help < w.controls.size() && w.controls[help].id != password_help_box) ++help;
  ASSERT_LT(help, w.controls.size());
  const tui::TextView view = tui::text_view(w.controls[help], layout.boxes[help], true, 0);
  bool banner = false;
  for (const std::string& line : view.lines)
    if (line.find("Warning") != std::string::npos) {
      banner = true;
      EXPECT_EQ(words(line), words("* * * * * * * * * * * Warning * * * * * * * * * * *"));
    }
  EXPECT_TRUE(banner);
  ASSERT_FALSE(view.lines.empty());
  EXPECT_EQ(words(view.lines.back()).back(), "information.");
  // The same text where the terminal has the room keeps its own line breaks.
  EXPECT_FALSE(tui::lay_out(w, 200, 60).reflowed);
}

// ---- message windows ------------------------------------------------------------------------

TEST(TuiTexts, EveryMessageTextWrapsWholeInsideItsWindow) {
  for (const Terminal& terminal : {Terminal{80, 24, true}, Terminal{200, 60, true},
                                   Terminal{60, 20, true}, Terminal{40, 12, true}}) {
    for (const auto& [title, text] : shown_messages()) {
      SCOPED_TRACE(text + " at " + std::to_string(terminal.cols) + "x" +
                   std::to_string(terminal.rows));
      const tui::MessageLayout m = tui::lay_out_message(title, text, terminal.cols);
      EXPECT_LE(m.cols, terminal.cols);
      EXPECT_LE(m.rows, terminal.rows);
      EXPECT_EQ(m.rows, static_cast<int>(m.lines.size()) + 5);
      EXPECT_EQ(words(m.lines), words(text));
      // Two cells of margin on each side inside the frame.
      for (const std::string& line : m.lines) EXPECT_LE(tui::cells(line) + 4, m.cols) << line;
      // The title in the top edge, a corner and a space on each side.
      EXPECT_LE(tui::cells(title) + 6, m.cols);
      // A line wraps only where the terminal or a reading width asks for it.
      if (terminal.cols >= 80) {
        EXPECT_EQ(m.lines.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace vxt
