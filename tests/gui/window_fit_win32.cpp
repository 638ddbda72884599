// Every screen and every message window of the Windows program, shown by its real front end,
// and each text measured as its control sets it: DrawText in the control's own font, at the
// control's own width, must lie inside the control; every control inside its window, and each
// window on the screen. Run under Wine on a display (tests/gui/windows_text_fit_test.sh), at
// the DPI and with the fonts the prefix has. Prints what it checked; exit status 1 on a cut.
//
// With --names it checks instead what a screen reader calls each field: the static text made
// right before it (as Active Accessibility looks for it) holds the label a person sees, Tab
// still goes the template's way, and the name IAccessible gives is that label where Wine's
// oleacc derives it (edit boxes); for other fields it prints what Wine says.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/report_failure.h"
#include "core/session_state.h"
#include "frontends/support/accessible_names.h"
#include "platform/frontend.h"
#include "platform/window.h"
#include "recovery/recovery_entry_screen.h"
#include "resources/resource_ids.h"
#include "testing/shown_messages.h"
#include "tftp/success_window.h"
#include "tftp/tftp_listener.h"
#include "tftp/transfer_window.h"
#include "web/connecting_window.h"
#include "web/password_window.h"
#include "wizard/address_screen.h"
#include "wizard/upgrade_path.h"
#include "wizard/warning_screen.h"
#include "wizard/welcome_screen.h"

namespace vxt {
namespace {

DWORD gui_thread = 0;
int failures = 0;
int checked_texts = 0;
bool check_names_only = false;

void fail(const std::string& where, const std::string& what) {
  ++failures;
  std::printf("%s %s: %s\n", check_names_only ? "WRONG" : "CUT", where.c_str(), what.c_str());
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<unsigned>(c) <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::wstring text_of(HWND hwnd) {
  wchar_t buffer[4096] = {};
  SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::string class_of(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return narrow(name);
}

// A guard against a hang, not a timing check.
bool wait_until(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The visible top-level window of the front end's thread for which `match` holds.
HWND find_window(const std::function<bool(HWND)>& match) {
  struct Search {
    const std::function<bool(HWND)>* match;
    HWND found;
  } search{&match, nullptr};
  EnumThreadWindows(
      gui_thread,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (IsWindowVisible(hwnd) && (*s->match)(hwnd)) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND dialog_window(int number) {
  return find_window([number](HWND hwnd) {
    return reinterpret_cast<INT_PTR>(GetPropW(hwnd, L"vxt.window")) == number;
  });
}

HWND message_window() {
  return find_window([](HWND hwnd) { return GetPropW(hwnd, L"vxt.message") != nullptr; });
}

// With VXT_FIT_SHOT_FILE set, each window waits while the script takes its picture: the
// program writes "<n> <name>" to that file and goes on once <file>.done holds n. Without a
// window manager Wine hides a window in no time, so a picture taken by watching could miss it.
void hold_for_screenshot(const std::string& name) {
  static int shown = 0;
  const char* file = std::getenv("VXT_FIT_SHOT_FILE");
  if (file == nullptr || *file == '\0') return;
  const int number = ++shown;
  const std::string path = file, written = path + ".new";
  { std::ofstream(written) << number << ' ' << name << '\n'; }
  MoveFileExA(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!wait_until([&] {
        int done = 0;
        std::ifstream(path + ".done") >> done;
        return done >= number;
      }))
    std::printf("no picture taken of %s\n", name.c_str());
}

// DrawText's extent of `text` set `width` wide in the control's font.
SIZE extent(HWND control, const std::wstring& text, int width, UINT flags) {
  HDC dc = GetDC(control);
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return SIZE{r.right, r.bottom};
}

std::string size_text(SIZE s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }
std::string size_text(const RECT& r) {
  return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

std::wstring without_final_breaks(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

void check_text_inside(const std::string& where, HWND control, const std::wstring& text,
                       const RECT& box, UINT flags) {
  ++checked_texts;
  const int width = box.right - box.left, height = box.bottom - box.top;
  const SIZE needed = extent(control, text, width, flags);
  if (needed.cx > width || needed.cy > height)
    fail(where, "needs " + size_text(needed) + ", has " + size_text(box) + ": \"" +
                    narrow(text.substr(0, 60)) + "\"");
}

// One control's text, measured as the control sets it.
void check_control(const std::string& where, HWND control) {
  const std::string kind = class_of(control);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  const std::wstring text = text_of(control);
  RECT client{};
  GetClientRect(control, &client);
  if (text.empty()) return;
  if (kind == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT) {
    const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    check_text_inside(where, control, text, client, DT_WORDBREAK | DT_EXPANDTABS | prefix);
  } else if (kind == "Button") {
    // Inside the button's bevel.
    RECT inside = client;
    InflateRect(&inside, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    check_text_inside(where, control, text, inside, DT_SINGLELINE);
  } else if (kind == "Edit" && (style & ES_READONLY)) {
    RECT format{};
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    if (!(style & ES_MULTILINE)) {
      check_text_inside(where, control, text, format, DT_SINGLELINE | DT_NOPREFIX);
      return;
    }
    check_text_inside(where, control, without_final_breaks(text), format,
                      DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    // And as the box itself sees it: every line with a letter in view, none scrolled off.
    int lines = static_cast<int>(SendMessageW(control, EM_GETLINECOUNT, 0, 0));
    while (lines > 1) {
      const auto start = SendMessageW(control, EM_LINEINDEX, lines - 1, 0);
      if (SendMessageW(control, EM_LINELENGTH, static_cast<WPARAM>(start), 0) != 0) break;
      --lines;
    }
    TEXTMETRICW metrics{};
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int visible = (format.bottom - format.top) / std::max<int>(1, metrics.tmHeight);
    const auto first = SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (lines > visible || first != 0)
      fail(where, std::to_string(lines) + " lines, " + std::to_string(visible) +
                      " in view from line " + std::to_string(first));
  }
}

RECT rect_in(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The face the window's font really got.
std::string face_of(HWND window) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return narrow(face);
}

// Every control inside the window, every text inside its control, the window on the screen.
void check_window(const std::string& name, HWND window, bool caption_counts) {
  RECT client{}, outer{}, work{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (!inside(outer, work)) fail(name, "the window " + size_text(outer) + " leaves the screen");
  int index = 0;
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT), ++index) {
    const std::string where =
        name + " control " + std::to_string(GetDlgCtrlID(c)) + " (#" + std::to_string(index) + ")";
    if (!IsWindowVisible(c)) continue;
    if (!inside(rect_in(window, c), client)) fail(where, "lies outside the window's client area");
    check_control(where, c);
  }
  if (caption_counts) {
    // The title bar holds the icon, the caption and the close box.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring caption = text_of(window);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font);
    ++checked_texts;
    const int room =
        (outer.right - outer.left) - GetSystemMetrics(SM_CXSMICON) - GetSystemMetrics(SM_CXSIZE);
    if (size.cx > room)
      fail(name + " caption", "needs " + std::to_string(size.cx) + " px, has " +
                                  std::to_string(room) + ": \"" + narrow(caption) + "\"");
  }
  std::printf("checked %s: %s window, %s\n", name.c_str(), size_text(outer).c_str(),
              face_of(window).c_str());
}

// ---- what a screen reader calls each field -----------------------------------------------------

std::string without_mnemonic(const std::wstring& text) {
  std::string out;
  const std::string bytes = narrow(text);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '&' && i + 1 < bytes.size()) ++i;
    out.push_back(bytes[i]);
  }
  return out;
}

// The window as the model holds it: its template, with the texts its controls show now.
WindowSnapshot shown_screen(HWND window, const DialogTemplate& t) {
  WindowSnapshot w = snapshot_of_template(t);
  for (ControlState& c : w.controls) {
    if (c.id != no_control_id) c.text = narrow(text_of(GetDlgItem(window, c.id)));
  }
  return w;
}

// The label Active Accessibility finds for a field: the nearest static text made before it,
// looking no further than a control that starts a group and is a tab stop.
HWND label_window(HWND field) {
  for (HWND c = GetWindow(field, GW_HWNDPREV); c != nullptr; c = GetWindow(c, GW_HWNDPREV)) {
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    if (class_of(c) == "Static" &&
        (type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP))
      return c;
    if ((style & WS_GROUP) && (style & WS_TABSTOP)) return nullptr;
  }
  return nullptr;
}

// What IAccessible calls the window's client object; "(none)" when it has no name.
std::string accessible_name(HWND hwnd) {
  IAccessible* object = nullptr;
  // Not IID_IAccessible: liboleacc.a's symbol of that name is an import thunk, not the GUID.
  const HRESULT made = AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&object));
  if (FAILED(made) || object == nullptr) {
    char code[32];
    std::snprintf(code, sizeof code, "(no object: %08lx)", static_cast<unsigned long>(made));
    return code;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT got = object->get_accName(self, &name);
  std::string text = got == S_OK && name != nullptr ? narrow(name) : "(none)";
  SysFreeString(name);
  object->Release();
  return text;
}

int checked_fields = 0;

void check_names(const std::string& name, HWND window, int dialog) {
  const DialogTemplate* t = find_dialog_template(dialog);
  const WindowSnapshot w = shown_screen(window, *t);
  for (std::size_t i = 0; i < w.controls.size(); ++i) {
    const ControlState& c = w.controls[i];
    if (!needs_label(c)) continue;
    const std::string where = name + " control " + std::to_string(c.id);
    const std::string label = control_label(w, i);
    HWND field = GetDlgItem(window, c.id);
    const std::string spoken = accessible_name(field);
    std::printf("%s (%s): label \"%s\", IAccessible name \"%s\"\n", where.c_str(),
                class_of(field).c_str(), label.c_str(), spoken.c_str());
    if (label.empty()) continue;
    ++checked_fields;
    HWND found = label_window(field);
    if (found == nullptr) {
      fail(where, "no static text before it");
    } else if (found != GetWindow(field, GW_HWNDPREV)) {
      fail(where, "another control stands between it and its label");
    } else if (without_mnemonic(text_of(found)) != label) {
      fail(where, "the static before it says \"" + narrow(text_of(found)) + "\"");
    }
    // Wine's oleacc takes the name from the label for edit boxes only.
    if (class_of(field) == "Edit" && spoken != label)
      fail(where, "IAccessible names it \"" + spoken + "\"");
  }
  // Tab goes through the focusable controls in the template's order.
  std::vector<int> expected, tab;
  for (const ControlState& c : w.controls) {
    HWND item = GetDlgItem(window, c.id);
    if (c.id == no_control_id || item == nullptr) continue;
    if ((GetWindowLongW(item, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(item) &&
        IsWindowVisible(item))
      expected.push_back(c.id);
  }
  HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
  for (HWND c = first; c != nullptr && tab.size() <= w.controls.size();) {
    tab.push_back(GetDlgCtrlID(c));
    c = GetNextDlgTabItem(window, c, FALSE);
    if (c == first) break;
  }
  // The dialog manager starts at its first tab stop; the template's order is a cycle.
  auto start = std::find(expected.begin(), expected.end(), tab.empty() ? 0 : tab.front());
  std::rotate(expected.begin(), start == expected.end() ? expected.begin() : start, expected.end());
  if (tab != expected) {
    std::string ids;
    for (int id : tab) ids += " " + std::to_string(id);
    fail(name, "Tab goes" + ids);
  }
}

// ---- the screens -------------------------------------------------------------------------------

void prepare_session(int device_kind) {
  session = SessionState{};
  session.mode = 1;
  session.device_kind = device_kind;
  std::strcpy(session.model_name, "ODM-Product");
  std::strcpy(session.image.version_text, "3.1.8-standin");
  std::strcpy(session.device_label, "10.1.0.13");
  std::strcpy(session.device_info.software_version, "2.4.1-device");
}

struct ModalScreen {
  const char* name;
  int device_kind;
  int dialog;
  int (*run)();
  bool caption_counts;
};

int run_password_window() { return run_modal(password_dialog, password_window_proc); }
int run_success_window() { return run_modal(success_dialog, success_window_proc); }

void check_modal_screen(const ModalScreen& screen) {
  prepare_session(screen.device_kind);
  auto result = std::async(std::launch::async, screen.run);
  int number = 0;
  HWND window = nullptr;
  if (!wait_until([&] {
        number = gesture::newest_window_of_dialog(screen.dialog);
        return number != 0 && (window = dialog_window(number)) != nullptr;
      })) {
    fail(screen.name, "never shown");
    std::_Exit(1);
  }
  // Texts set on opening arrive in the order the model set them; let the front end's queue
  // empty before measuring.
  SendMessageW(window, WM_NULL, 0, 0);
  if (check_names_only) {
    check_names(screen.name, window, screen.dialog);
  } else {
    check_window(screen.name, window, screen.caption_counts);
  }
  hold_for_screenshot(screen.name);
  gesture::close(number, nullptr);
  result.get();
}

// A modeless window made as its screen makes it; `fill` sets what the screen sets after showing.
void check_modeless(const char* name, int dialog, WindowProc proc,
                    const std::function<void(Window*)>& fill, int text_control, const char* text) {
  prepare_session(0);
  Window* w = create_modeless(dialog, proc);
  show_window(w);
  fill(w);
  HWND window = nullptr;
  const bool shown = wait_until([&] {
    window = dialog_window(window_number(w));
    return window != nullptr &&
           (text_control == 0 || narrow(text_of(GetDlgItem(window, text_control))) == text);
  });
  if (!shown) {
    fail(name, "never shown with its text");
  } else {
    SendMessageW(window, WM_NULL, 0, 0);
    check_window(name, window, false);
    hold_for_screenshot(name);
  }
  const int number = window_number(w);
  destroy_window(w);
  wait_until([number] { return dialog_window(number) == nullptr; });
}

void check_message(const std::string& name, const std::function<void()>& show) {
  std::thread shower(show);
  HWND box = nullptr;
  if (!wait_until([&] { return (box = message_window()) != nullptr; })) {
    fail(name, "no message window");
    std::_Exit(1);
  }
  check_window(name, box, true);
  hold_for_screenshot(name);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  shower.join();
  wait_until([] { return message_window() == nullptr; });
}

void check_everything() {
  const ModalScreen screens[] = {
      {"welcome", 0, welcome_dialog, run_welcome_screen, false},
      {"warning", 0, warning_dialog, run_warning_screen, false},
      {"adapter's address screen", 0, address_dialog_adapter, run_address_screen, false},
      {"phone's address screen", 1, address_dialog_phone, run_address_screen, false},
      {"confirm", 0, confirm_dialog, run_confirm_screen, true},
      {"password", 0, password_dialog, run_password_window, false},
      {"success", 0, success_dialog, run_success_window, true},
      {"adapter's recovery entry", 0, recovery_entry_dialog, run_recovery_entry_screen, false},
      {"phone's recovery entry", 1, recovery_entry_dialog, run_recovery_entry_screen, false},
  };
  for (const ModalScreen& screen : screens) check_modal_screen(screen);
  // The other windows have no field.
  if (check_names_only) return;

  check_modeless(
      "connecting", connecting_dialog, connecting_window_proc, [](Window*) {}, 0, nullptr);
  check_modeless(
      "waiting", waiting_dialog, transfer_window_proc,
      [](Window* w) { set_control_text(w, waiting_instructions, waiting_instruction_text); },
      waiting_instructions, waiting_instruction_text);
  check_modeless(
      "uploading", uploading_dialog, transfer_window_proc,
      [](Window* w) { set_caption(w, "Updating Firmware to VXT@10.1.0.13"); }, 0, nullptr);

  for (const ShownMessage& m : shown_messages()) {
    if (m.is_failure()) {
      check_message("failure \"" + m.text + "\"", [&m] { report_failure(m.text.c_str()); });
    } else {
      check_message("message \"" + m.text + "\"",
                    [&m] { message_box(nullptr, m.title.c_str(), m.text.c_str()); });
    }
  }
}

}  // namespace
}  // namespace vxt

int main(int argc, char** argv) {
  vxt::gui_thread = GetCurrentThreadId();
  vxt::check_names_only = argc > 1 && std::strcmp(argv[1], "--names") == 0;
  static std::thread driver;
  const int status = vxt::frontend::run(argc, argv, [] {
    driver = std::thread([] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      vxt::check_everything();
      PostThreadMessageW(vxt::gui_thread, WM_QUIT, 0, 0);
    });
  });
  driver.join();
  if (vxt::check_names_only) {
    std::printf("%d labelled fields checked; %d wrong\n", vxt::checked_fields, vxt::failures);
    std::fflush(stdout);
    std::_Exit(status != 0 || vxt::failures != 0 || vxt::checked_fields == 0 ? 1 : 0);
  }
  HDC screen = GetDC(nullptr);
  std::printf("%d texts checked at %d DPI; %d cut\n", vxt::checked_texts,
              GetDeviceCaps(screen, LOGPIXELSY), vxt::failures);
  ReleaseDC(nullptr, screen);
  std::fflush(stdout);
  std::_Exit(status != 0 || vxt::failures != 0 || vxt::checked_texts == 0 ? 1 : 0);
}
