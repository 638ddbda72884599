// The Windows front end: every window of the model is its template drawn by the dialog manager
// (an in-memory DLGTEMPLATEEX in "MS Shell Dlg" 8 pt), and what the person does becomes a
// gesture. Where the person's font or DPI sets a text wider or taller than its template holds,
// the fitting rule (frontends/support/window_fit.h) moves the controls and sizes the window
// before it shows; where the template holds every text, the dialog manager's layout stays.
//
// All windows live on the process's first thread. The model notifies from wizard threads while
// it holds its lock, so a notification only copies its data and posts it to a message-only
// window of that thread; nothing here ever waits for it. Dialogs never decide anything: a
// click, Enter, Escape or the close box becomes a gesture, and a window goes only when the
// model destroys it. Input reaches a window exactly when the model would take it: a window the
// model keeps blocked behind a message window is disabled, and only then.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frontends/support/accessible_names.h"
#include "frontends/support/dialog_units.h"
#include "frontends/support/display_pacer.h"
#include "frontends/support/echo_filter.h"
#include "frontends/support/metrics_store.h"
#include "frontends/support/text_flow.h"
#include "frontends/support/window_fit.h"
#include "frontends/win32/accessible_order.h"
#include "frontends/win32/win32_resource_ids.h"
#include "platform/frontend.h"
#include "resources/resource_ids.h"

namespace vxt {
namespace {

// ---- texts ---------------------------------------------------------------------------------

// The model's texts are single-byte (Latin-1 maps them one to one); Windows holds UTF-16.
std::wstring wide(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) out += static_cast<wchar_t>(c);
  return out;
}

// Characters outside the single-byte set become '?', as a single-byte system shows them.
std::string narrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out += static_cast<unsigned>(c) <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::wstring window_text(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

// ---- the dialog template in memory ---------------------------------------------------------

// The templates are laid out for 8-point "MS Sans Serif". Windows maps "MS Shell Dlg" (without
// DS_FIXEDSYS, which would make it Tahoma) to "Microsoft Sans Serif", its scalable twin, so the
// layouts keep their proportions at any DPI; base units come from the font the dialog got.
constexpr wchar_t dialog_face[] = L"MS Shell Dlg";
constexpr WORD dialog_point_size = 8;

// Predefined window classes of a dialog item template, by ordinal.
constexpr WORD class_button = 0x0080;
constexpr WORD class_edit = 0x0081;
constexpr WORD class_static = 0x0082;
constexpr WORD class_combo_box = 0x0085;

class TemplateWriter {
 public:
  void word(WORD value) { words_.push_back(value); }
  void dword(DWORD value) {
    word(LOWORD(value));
    word(HIWORD(value));
  }
  void text(const std::wstring& value) {
    for (wchar_t c : value) word(static_cast<WORD>(c));
    word(0);
  }
  void ordinal(WORD value) {
    word(0xFFFF);
    word(value);
  }
  void align_dword() {
    if (words_.size() % 2 != 0) word(0);
  }
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;  // WORD-aligned by construction, DWORD-aligned at the start
};

// The dialog's own record: extended template, no menu, the standard dialog class.
void write_dialog_header(TemplateWriter& out, DWORD style, int items, int width, int height,
                         const std::string& caption) {
  out.word(1);       // dlgVer
  out.word(0xFFFF);  // signature: DLGTEMPLATEEX
  out.dword(0);      // helpID
  out.dword(0);      // exStyle
  out.dword(style);
  out.word(static_cast<WORD>(items));
  out.word(0);  // x, y: placed later
  out.word(0);
  out.word(static_cast<WORD>(width));
  out.word(static_cast<WORD>(height));
  out.word(0);  // no menu
  out.word(0);  // the dialog class
  out.text(wide(caption));
  out.word(dialog_point_size);
  out.word(FW_NORMAL);
  out.word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
  out.text(dialog_face);
}

DWORD text_alignment(unsigned style, DWORD left, DWORD center, DWORD right) {
  if (style & style_align_right) return right;
  if (style & style_align_center) return center;
  return left;
}

// The window style and class of one control. `scrolls`: a read-only text that even the whole
// screen cannot hold gets a scroll bar.
void write_control(TemplateWriter& out, const ControlState& control, bool scrolls) {
  const unsigned s = control.style;
  const DWORD tab_stop = (s & style_no_tab_stop) ? 0 : WS_TABSTOP;
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  int height = control.height;
  std::wstring class_name;
  WORD class_ordinal = 0;
  std::wstring title = wide(control.text);
  WORD title_ordinal = 0;
  switch (control.kind) {
    case ControlKind::push_button:
      class_ordinal = class_button;
      style |= tab_stop | ((s & style_default) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case ControlKind::static_text:
      class_ordinal = class_static;
      style |= WS_GROUP | text_alignment(s, SS_LEFT, SS_CENTER, SS_RIGHT);
      if (s & style_border) style |= WS_BORDER;
      break;
    case ControlKind::edit:
      class_ordinal = class_edit;
      style |= tab_stop | text_alignment(s, ES_LEFT, ES_CENTER, ES_RIGHT);
      if (s & style_multi_line) style |= ES_MULTILINE;
      if (s & style_read_only) style |= ES_READONLY;
      if (s & style_masked) style |= ES_PASSWORD;
      if (s & style_upper_case) style |= ES_UPPERCASE;
      if ((s & style_vscroll) || scrolls) style |= WS_VSCROLL | ES_AUTOVSCROLL;
      if ((s & style_auto_hscroll) || !(s & style_multi_line)) style |= ES_AUTOHSCROLL;
      if (s & style_border) ex_style |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::progress_bar:
      class_name = PROGRESS_CLASSW;
      if (s & style_border) style |= WS_BORDER;
      title.clear();
      break;
    case ControlKind::drop_down_list:
      // The template's height is the box with its list dropped.
      class_ordinal = class_combo_box;
      style |= tab_stop | CBS_DROPDOWNLIST | ((s & style_vscroll) ? WS_VSCROLL : 0);
      title.clear();
      break;
    case ControlKind::ipv4_field:
      class_name = WC_IPADDRESSW;
      style |= tab_stop;
      title.clear();
      break;
    case ControlKind::icon:
      class_ordinal = class_static;
      style |= SS_ICON;
      title_ordinal = VXT_PROGRAM_ICON;
      break;
  }
  out.align_dword();
  out.dword(0);  // helpID
  out.dword(ex_style);
  out.dword(style);
  out.word(static_cast<WORD>(control.x));
  out.word(static_cast<WORD>(control.y));
  out.word(static_cast<WORD>(control.width));
  out.word(static_cast<WORD>(height));
  // Controls nothing refers to get the dialog manager's "no id".
  out.dword(control.id == no_control_id ? static_cast<DWORD>(-1) : static_cast<DWORD>(control.id));
  if (class_ordinal != 0) {
    out.ordinal(class_ordinal);
  } else {
    out.text(class_name);
  }
  if (title_ordinal != 0) {
    out.ordinal(title_ordinal);
  } else {
    out.text(title);
  }
  out.word(0);  // no creation data
}

// A label a screen reader finds before `field` but a person does not see: the field's label
// is part of a paragraph (frontends/win32/accessible_order.h).
void write_hidden_label(TemplateWriter& out, const ControlState& field, const std::string& label) {
  out.align_dword();
  out.dword(0);  // helpID
  out.dword(0);  // exStyle
  out.dword(WS_CHILD | SS_LEFT | SS_NOPREFIX);
  out.word(static_cast<WORD>(field.x));
  out.word(static_cast<WORD>(field.y));
  out.word(static_cast<WORD>(field.width));
  out.word(static_cast<WORD>(field.height));
  out.dword(static_cast<DWORD>(-1));
  out.ordinal(class_static);
  out.text(wide(label));
  out.word(0);  // no creation data
}

DWORD dialog_style(bool modal_frame) {
  // The window stays hidden until it stands where the model put it.
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  if (modal_frame) style |= DS_MODALFRAME;
  return style;
}

// ---- measuring texts as the controls draw them --------------------------------------------------

// A control's text in the dialog's font, as DrawText sets it.
class TextMeasure {
 public:
  explicit TextMeasure(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    old_font_ = SelectObject(dc_, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~TextMeasure() {
    SelectObject(dc_, old_font_);
    DeleteDC(dc_);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  SIZE extent(const std::wstring& text, int width, UINT flags) const {
    RECT r{0, 0, std::max(1, width), 0};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

 private:
  HDC dc_;
  HGDIOBJ old_font_;
};

// How each kind of control sets its text.
constexpr UINT label_flags = DT_WORDBREAK | DT_EXPANDTABS;
constexpr UINT text_area_flags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;
constexpr UINT edit_line_flags = DT_SINGLELINE | DT_NOPREFIX;
constexpr UINT button_flags = DT_SINGLELINE;

// A text that ends in a line break shows an empty last line; nothing is lost when it is hidden.
std::wstring without_final_breaks(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return text;
}

// What a control draws around its text, measured on the control itself: its border, and for an
// edit box the margins of its formatting rectangle.
struct TextFrame {
  int across = 0, down = 0;
};

TextFrame text_frame(HWND item, const ControlState& control) {
  RECT outer{}, client{};
  GetWindowRect(item, &outer);
  GetClientRect(item, &client);
  TextFrame frame;
  frame.across = (outer.right - outer.left) - client.right;
  frame.down = (outer.bottom - outer.top) - client.bottom;
  if (control.kind == ControlKind::edit) {
    RECT format{};
    SendMessageW(item, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    frame.across += client.right - (format.right - format.left);
    // The box shows whole lines only; the space above the first is kept below the last too.
    frame.down += 2 * std::max<int>(0, format.top);
  } else if (control.kind == ControlKind::push_button) {
    // The text stands inside the button's bevel and the focus rectangle.
    frame.across += 4 * GetSystemMetrics(SM_CXEDGE) + 4;
  }
  return frame;
}

// What the fitting rule needs of a window beside its texts, measured on the window the dialog
// manager made from the template.
struct WindowMeasures {
  std::vector<TextFrame> frames;  // in the snapshot's order
  int caption_width = 0;
  int frame_width = 0, frame_height = 0;  // the window's frame and title bar around its client
  bool scroll_bar = false;                // whether a text area's frame holds a scroll bar
};

// A window whose caption carries what the person must read (the version about to be flashed,
// the device upgraded) is as wide as its caption.
bool caption_matters(int dialog) { return dialog == confirm_dialog || dialog == success_dialog; }

int caption_width(const std::wstring& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  int width = 0;
  {
    TextMeasure measure(font);
    width = measure.extent(caption, 1, DT_SINGLELINE | DT_NOPREFIX).cx;
  }
  DeleteObject(font);
  // The icon, the title bar's buttons and the space around them.
  return width + GetSystemMetrics(SM_CXSMICON) + 3 * GetSystemMetrics(SM_CXSIZE) +
         4 * GetSystemMetrics(SM_CXEDGE);
}

FitLimits screen_limits(int frame_width, int frame_height) {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  FitLimits limits;
  limits.max_width = std::max<int>(1, (work.right - work.left) - frame_width);
  limits.max_height = std::max<int>(1, (work.bottom - work.top) - frame_height);
  return limits;
}

FittedWindow fit_texts(const WindowSnapshot& window, HWND dialog, const WindowMeasures& frames,
                       int base_x, int base_y) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  TextMeasure measure(font);
  const auto frame_of = [&](const ControlState& control) -> const TextFrame& {
    const auto index = static_cast<std::size_t>(&control - window.controls.data());
    return frames.frames[index];
  };
  FitMeasure fit;
  fit.line_width = [&](const ControlState& c) {
    const UINT flags = c.kind == ControlKind::push_button ? button_flags : edit_line_flags;
    // One pixel more for the caret at the text's end.
    return measure.extent(wide(c.text), 1, flags).cx + frame_of(c).across + 1;
  };
  fit.wrapped_height = [&](const ControlState& c, int width) {
    const TextFrame& frame = frame_of(c);
    const int inside = width - frame.across;
    if (c.kind == ControlKind::static_text) {
      // A label breaks only between words; a word wider than its box would be cut.
      const SIZE size = measure.extent(wide(c.text), inside, label_flags);
      return size.cx > inside ? (1 << 20) : static_cast<int>(size.cy) + frame.down;
    }
    const SIZE size = measure.extent(without_final_breaks(wide(c.text)), inside, text_area_flags);
    return static_cast<int>(size.cy) + frame.down;
  };
  fit.caption_width = frames.caption_width;
  return fit_window(window, base_x, base_y, fit,
                    screen_limits(frames.frame_width, frames.frame_height));
}

// ---- the GUI thread's state ----------------------------------------------------------------

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

HICON program_icon(int size) {
  return static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(VXT_PROGRAM_ICON), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

void set_window_icons(HWND hwnd) {
  if (HICON big = program_icon(GetSystemMetrics(SM_CXICON)))
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (HICON small = program_icon(GetSystemMetrics(SM_CXSMICON)))
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// A read-only text area is there to be read: Tab, Enter and Escape in it stay the dialog's
// (a multi-line edit box would take them, and turn Escape into closing the window), and coming
// in by Tab selects nothing, so the text stays where it begins.
LRESULT CALLBACK text_area_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR) {
  if (message == WM_GETDLGCODE)
    return DefSubclassProc(hwnd, message, wparam, lparam) & ~(DLGC_WANTALLKEYS | DLGC_HASSETSEL);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, text_area_procedure, id);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// Name a dialog's window number and a message window's number, for whoever looks at the
// program's windows from outside.
constexpr wchar_t window_number_property[] = L"vxt.window";
constexpr wchar_t message_number_property[] = L"vxt.message";

class DialogWindow {
 public:
  explicit DialogWindow(const WindowSnapshot& window)
      : number_(window.number),
        shown_(window),
        model_width_(window.width),
        model_height_(window.height),
        x_(window.x),
        y_(window.y) {
    for (const ControlState& control : window.controls)
      if (control.id != no_control_id) controls_[control.id] = Control{control.kind, {}};
    std::vector<bool> scrolls(window.controls.size(), false);
    if (!create(scrolls)) return;
    FittedWindow fitted = fit();
    if (fitted.scrolls != scrolls) {
      // Even the whole screen is too small: the texts that do not fit get scroll bars, which
      // only a control made with one has.
      DestroyWindow(hwnd_);
      hwnd_ = nullptr;
      if (!create(fitted.scrolls)) return;
      fitted = fit();
    }
    lay_out(fitted);
    for (const ControlState& control : window.controls) {
      if (control.id == no_control_id) continue;
      if (control.kind == ControlKind::progress_bar) set_progress(control);
      if (control.kind == ControlKind::drop_down_list) set_list(control);
    }
    place(window.x, window.y);
    set_blocked(window.blocked);
  }

  ~DialogWindow() {
    if (hwnd_ != nullptr) {
      SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
      ShowWindow(hwnd_, SW_HIDE);
      RemovePropW(hwnd_, window_number_property);
      DestroyWindow(hwnd_);
    }
  }

  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void attach(HWND hwnd) { hwnd_ = hwnd; }

  void show(int focus) {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (controls_.count(focus) != 0) {
      set_focus(focus);
    } else if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) {
      // Where the dialog manager itself would put it.
      SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
  }

  // The model centres a window of its own size (the client area its base units give); the
  // frame, the caption and whatever the texts added keep the centre the model gave it.
  void place(int x, int y) {
    x_ = x;
    y_ = y;
    RECT outer{};
    if (!GetWindowRect(hwnd_, &outer)) return;
    const int extra_x = (outer.right - outer.left) - model_width_;
    const int extra_y = (outer.bottom - outer.top) - model_height_;
    SetWindowPos(hwnd_, HWND_TOP, x - extra_x / 2, y - extra_y / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void set_blocked(bool blocked) {
    blocked_ = blocked;
    EnableWindow(hwnd_, blocked ? FALSE : TRUE);
  }
  bool blocked() const { return blocked_; }

  void set_caption(const std::string& caption) {
    SetWindowTextW(hwnd_, wide(caption).c_str());
    if (shown_.caption == caption) return;
    shown_.caption = caption;
    if (caption_matters(shown_.dialog)) refit();
  }

  void change(const ControlState& control, ControlChange what) {
    switch (what) {
      case ControlChange::text:
        set_text(control);
        break;
      case ControlChange::progress:
        set_progress(control);
        break;
      case ControlChange::list:
        set_list(control);
        break;
    }
  }

  void set_focus(int control_id) {
    HWND item = GetDlgItem(hwnd_, control_id);
    if (item == nullptr || controls_.count(control_id) == 0) return;
    // As the dialog manager moves the focus: the default button follows it, and an edit box's
    // text is selected, so the next keystroke replaces a refused text.
    SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
  }

  // What the dialog manager reports, turned into gestures.
  INT_PTR command(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    const HWND from = reinterpret_cast<HWND>(lparam);
    auto found = controls_.find(id);
    const Control* control = found == controls_.end() ? nullptr : &found->second;
    std::string error;
    if (control != nullptr && from != nullptr) {
      switch (control->kind) {
        case ControlKind::push_button:
          if (code == BN_CLICKED) gesture::press(number_, id, &error);
          return TRUE;
        case ControlKind::edit:
        case ControlKind::ipv4_field:
          if (code == EN_CHANGE && setting_ == 0) typed(id, current_text(id));
          return TRUE;
        case ControlKind::drop_down_list:
          if (code == CBN_SELCHANGE && setting_ == 0) {
            const auto index = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
            if (index >= 0) gesture::select(number_, id, index, &error);
          }
          return TRUE;
        default:
          return FALSE;
      }
    }
    // Enter and Escape as IsDialogMessage gives them when no button of that number exists.
    if (id == IDCANCEL) {
      gesture::key_escape(number_, &error);
      return TRUE;
    }
    if (id == IDOK) {
      gesture::key_enter(number_, &error);
      return TRUE;
    }
    return FALSE;
  }

  void close_box() {
    std::string error;
    gesture::close(number_, &error);
  }

 private:
  struct Control {
    ControlKind kind;
    EchoFilter typed;  // what the person typed, not yet seen coming back from the model
  };

  // The template as the dialog manager draws it, hidden.
  bool create(const std::vector<bool>& scrolls) {
    TemplateWriter out;
    // Made in the order that names each field after its label; Tab keeps the template's order.
    const std::vector<ChildSlot> order = child_order(shown_);
    write_dialog_header(out, dialog_style(true), static_cast<int>(order.size()), shown_.width_units,
                        shown_.height_units, shown_.caption);
    for (const ChildSlot& slot : order) {
      if (slot.hidden_label) {
        write_hidden_label(out, shown_.controls[slot.control], control_label(shown_, slot.control));
      } else {
        write_control(out, shown_.controls[slot.control], scrolls[slot.control]);
      }
    }
    hwnd_ = CreateDialogIndirectParamW(instance(), out.data(), nullptr, dialog_proc,
                                       reinterpret_cast<LPARAM>(this));
    if (hwnd_ == nullptr) return false;
    SetPropW(hwnd_, window_number_property,
             reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number_)));
    set_window_icons(hwnd_);
    RECT units{0, 0, 4, 8};
    MapDialogRect(hwnd_, &units);
    base_x_ = std::max<int>(1, units.right);
    base_y_ = std::max<int>(1, units.bottom);
    // The controls in the snapshot's order, from the order they were made in.
    std::vector<HWND> made;
    for (HWND item = GetWindow(hwnd_, GW_CHILD); item != nullptr;
         item = GetWindow(item, GW_HWNDNEXT))
      made.push_back(item);
    items_.clear();
    hidden_labels_.clear();
    if (made.size() == order.size()) {
      items_.resize(shown_.controls.size());
      for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k].hidden_label) {
          hidden_labels_.emplace_back(order[k].control, made[k]);
        } else {
          items_[order[k].control] = made[k];
        }
      }
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const ControlState& c = shown_.controls[i];
      if (c.kind == ControlKind::edit && (c.style & style_read_only) &&
          (c.style & style_multi_line))
        SetWindowSubclass(items_[i], text_area_procedure, 1, 0);
    }
    measures_ = WindowMeasures{};
    for (std::size_t i = 0; i < items_.size(); ++i)
      measures_.frames.push_back(text_frame(items_[i], shown_.controls[i]));
    RECT outer{}, client{};
    GetWindowRect(hwnd_, &outer);
    GetClientRect(hwnd_, &client);
    measures_.frame_width = (outer.right - outer.left) - client.right;
    measures_.frame_height = (outer.bottom - outer.top) - client.bottom;
    return true;
  }

  FittedWindow fit() {
    if (items_.empty()) return template_layout(shown_, base_x_, base_y_);
    measures_.caption_width =
        caption_matters(shown_.dialog) ? caption_width(wide(shown_.caption)) : 0;
    return fit_texts(shown_, hwnd_, measures_, base_x_, base_y_);
  }

  // Where the template holds every text the dialog manager's own layout stays, to the pixel.
  void lay_out(const FittedWindow& fitted) {
    if (items_.empty()) return;
    if (laid_out_ || !equal(fitted, template_layout(shown_, base_x_, base_y_))) {
      laid_out_ = true;
      for (std::size_t i = 0; i < items_.size(); ++i) {
        const DeviceBox& box = fitted.controls[i];
        // A picture keeps the icon's own size.
        const UINT size = shown_.controls[i].kind == ControlKind::icon ? SWP_NOSIZE : 0;
        SetWindowPos(items_[i], nullptr, box.x, box.y, box.width, box.height,
                     size | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      SetWindowPos(hwnd_, nullptr, 0, 0, fitted.width + measures_.frame_width,
                   fitted.height + measures_.frame_height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(hwnd_, nullptr, TRUE);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (shown_.controls[i].kind != ControlKind::progress_bar) continue;
      RECT bar{};
      GetClientRect(items_[i], &bar);
      pacer_bar_laid_out(shown_.controls[i], bar.right);
    }
  }

  // A text or caption changed after the window was made: the texts are fitted again.
  void refit() {
    lay_out(fit());
    place(x_, y_);
  }

  static bool equal(const FittedWindow& a, const FittedWindow& b) {
    return a.width == b.width && a.height == b.height && a.controls == b.controls;
  }

  void pacer_bar_laid_out(const ControlState& bar, int width);

  // The text a control shows. The address field is read from its four parts, so a blank
  // field stays blank (and all blank is empty) rather than a 0 Windows would fill in.
  std::string current_text(int id) const {
    HWND item = GetDlgItem(hwnd_, id);
    auto found = controls_.find(id);
    if (item == nullptr || found == controls_.end()) return {};
    if (found->second.kind != ControlKind::ipv4_field) return narrow(window_text(item));
    std::vector<std::pair<LONG, std::wstring>> parts;
    for (HWND part = GetWindow(item, GW_CHILD); part != nullptr;
         part = GetWindow(part, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(part, &r);
      parts.emplace_back(r.left, window_text(part));
    }
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::wstring joined;
    bool blank = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) joined += L'.';
      joined += parts[i].second;
      blank = blank && parts[i].second.empty();
    }
    return blank ? std::string() : narrow(joined);
  }

  void typed(int id, const std::string& text) {
    EchoFilter& filter = controls_[id].typed;
    filter.sent(text);
    std::string error;
    // A refused gesture is not echoed.
    if (!gesture::type_text(number_, id, text, &error)) filter.refused();
  }

  void set_text(const ControlState& state) {
    auto found = controls_.find(state.id);
    HWND item = GetDlgItem(hwnd_, state.id);
    if (found == controls_.end() || item == nullptr) return;
    Control& control = found->second;
    if (control.kind == ControlKind::edit || control.kind == ControlKind::ipv4_field) {
      // The model echoes what the person typed; leave the box (and its caret) alone then.
      // Newer typing may already stand in the box; it comes back in its own turn.
      if (control.typed.is_echo(state.text)) return;
      if (state.text == current_text(state.id)) return;
    }
    ++setting_;
    if (control.kind == ControlKind::ipv4_field) {
      set_address_field(item, state.text);
    } else {
      SetWindowTextW(item, wide(state.text).c_str());
    }
    --setting_;
    for (ControlState& kept : shown_.controls) {
      if (kept.id != state.id) continue;
      kept.text = state.text;
      if (text_need(kept) != TextNeed::none) refit();
    }
    // A paragraph whose last line labels a field.
    for (const auto& [field, label] : hidden_labels_)
      SetWindowTextW(label, wide(control_label(shown_, field)).c_str());
  }

  // Only a dotted address can stand in the four parts; anything else leaves them blank.
  static void set_address_field(HWND item, const std::string& text) {
    unsigned parts[4] = {};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &tail) == 4 &&
        std::all_of(std::begin(parts), std::end(parts), [](unsigned p) { return p <= 255; })) {
      SendMessageW(item, IPM_SETADDRESS, 0,
                   static_cast<LPARAM>(MAKEIPADDRESS(parts[0], parts[1], parts[2], parts[3])));
    } else {
      SendMessageW(item, IPM_CLEARADDRESS, 0, 0);
    }
  }

  void set_progress(const ControlState& state) {
    HWND bar = GetDlgItem(hwnd_, state.id);
    if (bar == nullptr) return;
    // The model keeps positions outside the range; only the display is clamped.
    const int low = state.range_min;
    const int high = std::max(state.range_min, state.range_max);
    SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(low),
                 static_cast<LPARAM>(high > low ? high : low + 1));
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(clamped_position(state)), 0);
  }

  void set_list(const ControlState& state) {
    HWND list = GetDlgItem(hwnd_, state.id);
    if (list == nullptr) return;
    ++setting_;
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    bool same = count == static_cast<int>(state.items.size());
    for (int i = 0; same && i < count; ++i) {
      const auto length = static_cast<int>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0));
      std::wstring item(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
      SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(std::max(0, length)));
      same = narrow(item) == state.items[static_cast<std::size_t>(i)];
    }
    if (!same) {
      SendMessageW(list, CB_RESETCONTENT, 0, 0);
      for (const std::string& item : state.items)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    }
    const int selected =
        (state.selected >= 0 && state.selected < static_cast<int>(state.items.size()))
            ? state.selected
            : -1;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    --setting_;
  }

  int number_;
  WindowSnapshot shown_;  // the texts as they stand now
  HWND hwnd_ = nullptr;
  int model_width_ = 0, model_height_ = 0;
  int x_ = 0, y_ = 0;
  int base_x_ = 1, base_y_ = 1;
  std::vector<HWND> items_;  // the snapshot's controls, in its order
  std::vector<std::pair<std::size_t, HWND>> hidden_labels_;  // (field's index, its label)
  WindowMeasures measures_;
  bool laid_out_ = false;  // moved from where the dialog manager put the controls
  std::map<int, Control> controls_;
  bool blocked_ = false;
  int setting_ = 0;  // above 0 while the model's own change is written into a control
};

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* window = reinterpret_cast<DialogWindow*>(lparam);
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(window));
    window->attach(hwnd);
    return FALSE;  // the model says where the focus goes
  }
  auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (window == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return window->command(wparam, lparam);
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) != SC_CLOSE) return FALSE;
      // The model decides what the close box does; the window goes when the model destroys it.
      window->close_box();
      return TRUE;
    case WM_CLOSE:
      // Not the close box (that is SC_CLOSE above): an edit box's Escape.
      window->command(IDCANCEL, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- the hub: a message-only window of the GUI thread ----------------------------------------

constexpr UINT message_work = WM_APP + 1;     // lparam: a std::function<void()>* to run
constexpr UINT message_display = WM_APP + 2;  // the pending bars and captions are due soon
constexpr UINT_PTR display_timer = 1;
// Progress bars may move every millisecond; a person sees no more than the screen shows.
constexpr UINT display_interval_ms = 30;

class MessageWindow;
struct Gui {
  std::map<int, std::unique_ptr<DialogWindow>> windows;
  std::map<int, std::unique_ptr<MessageWindow>> messages;
};
Gui* gui = nullptr;  // GUI thread only

std::mutex hub_mutex;
HWND hub = nullptr;  // set while run() pumps

// Bars and captions wait here for the next look; the hub's timer paces the looks.
DisplayPacer pacer;
MetricsStore stored_metrics;

void DialogWindow::pacer_bar_laid_out(const ControlState& bar, int width) {
  pacer.bar_laid_out(number_, bar, width);
}

DialogWindow* find_window(int number) {
  if (gui == nullptr) return nullptr;
  auto found = gui->windows.find(number);
  return found == gui->windows.end() ? nullptr : found->second.get();
}

// Queues work for the GUI thread. Never blocks beyond posting a message.
void post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(hub_mutex);
  if (hub == nullptr) return;
  auto* item = new std::function<void()>(std::move(work));
  if (!PostMessageW(hub, message_work, 0, reinterpret_cast<LPARAM>(item))) delete item;
}

// Any thread: the first change after a quiet spell starts the looks.
void wake_display() {
  std::lock_guard<std::mutex> lock(hub_mutex);
  if (hub != nullptr) PostMessageW(hub, message_display, 0, 0);
}

// Shows what waits; false when nothing did, and the looks stop.
bool show_display() {
  DisplayPacer::Pending latest;
  if (!pacer.take(&latest)) return false;
  DisplayPacer::Pending early;
  for (auto& [number, caption] : latest.captions) {
    if (DialogWindow* window = find_window(number)) {
      window->set_caption(caption);
    } else {
      early.captions.emplace(number, std::move(caption));
    }
  }
  for (auto& [key, state] : latest.bars) {
    if (DialogWindow* window = find_window(key.first)) {
      window->change(state, ControlChange::progress);
    } else {
      early.bars.emplace(key, std::move(state));
    }
  }
  // A window whose making is still queued shows them once it stands.
  pacer.put_back(std::move(early));
  return true;
}

bool is_ours(HWND hwnd);

// ---- message windows -----------------------------------------------------------------------

INT_PTR CALLBACK message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

void write_message_item(TemplateWriter& out, DWORD style, DWORD id, WORD class_ordinal,
                        const std::wstring& title) {
  out.align_dword();
  out.dword(0);  // helpID
  out.dword(0);  // exStyle
  out.dword(style | WS_CHILD | WS_VISIBLE);
  for (int i = 0; i < 4; ++i) out.word(0);  // placed once the text is measured
  out.dword(id);
  out.ordinal(class_ordinal);
  out.text(title);
  out.word(0);
}

// A message window: its title, its text and OK. Made here rather than by MessageBox, whose
// modal loop would keep Tab, Enter and Escape from the program's other windows and would open
// a second message inside the first, so that the first could not go before the second. It
// blocks nothing itself: the model blocks what it says (input_blocked).
class MessageWindow {
 public:
  MessageWindow(const MessageSnapshot& message, HWND owner) : number_(message.number) {
    TemplateWriter out;
    write_dialog_header(out, dialog_style(true), 2, 0, 0, message.title);
    write_message_item(out, SS_LEFT | SS_NOPREFIX, static_cast<DWORD>(-1), class_static,
                       wide(message.text));
    write_message_item(out, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, class_button, L"OK");
    hwnd_ = CreateDialogIndirectParamW(instance(), out.data(), owner, message_proc,
                                       reinterpret_cast<LPARAM>(this));
    if (hwnd_ == nullptr) return;
    SetPropW(hwnd_, message_number_property,
             reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number_)));
    set_window_icons(hwnd_);
    lay_out(message, owner);
  }
  ~MessageWindow() {
    if (hwnd_ != nullptr) {
      SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
      ShowWindow(hwnd_, SW_HIDE);
      RemovePropW(hwnd_, message_number_property);
      DestroyWindow(hwnd_);
    }
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

  void show() {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd_, IDOK)), TRUE);
  }

  // OK, Enter, Escape and the close box all dismiss it; it goes at once.
  void dismiss();

 private:
  // The text wraps at a width a person reads comfortably and is never cut; the window is as
  // wide as its title; OK is centred below.
  void lay_out(const MessageSnapshot& message, HWND owner) {
    RECT units{0, 0, 4, 8};
    MapDialogRect(hwnd_, &units);
    const int base_x = std::max<int>(1, units.right), base_y = std::max<int>(1, units.bottom);
    const int margin_x = dialog_units_across(7, base_x), margin_y = dialog_units_down(7, base_y);
    const int button_width = dialog_units_across(50, base_x);
    const int button_height = dialog_units_down(14, base_y);
    RECT outer{}, client{};
    GetWindowRect(hwnd_, &outer);
    GetClientRect(hwnd_, &client);
    const int frame_width = (outer.right - outer.left) - client.right;
    const int frame_height = (outer.bottom - outer.top) - client.bottom;
    const FitLimits limits = screen_limits(frame_width, frame_height);

    const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    TextMeasure measure(font);
    constexpr UINT flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    const std::wstring text = wide(message.text);
    const int widest = widest_hard_line(message.text, [&](std::string_view line) {
      return static_cast<int>(measure.extent(wide(std::string(line)), 1, flags | DT_SINGLELINE).cx);
    });
    const int most =
        std::max(button_width, std::min(limits.max_width * 5 / 8, limits.max_width - 2 * margin_x));
    const MessageFit fit = fit_message(
        widest, caption_width(wide(message.title)) - 2 * margin_x, button_width, most,
        [&](int width) { return static_cast<int>(measure.extent(text, width, flags).cy); });

    const int width = fit.text_width + 2 * margin_x;
    const int button_top = margin_y + fit.text_height + margin_y;
    const int height = button_top + button_height + margin_y;
    SetWindowPos(GetDlgItem(hwnd_, -1), nullptr, margin_x, margin_y, fit.text_width,
                 fit.text_height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(GetDlgItem(hwnd_, IDOK), nullptr, (width - button_width) / 2, button_top,
                 button_width, button_height, SWP_NOZORDER | SWP_NOACTIVATE);

    // Centred on its owner, or on the screen when it has none, and kept on the screen.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT around = work;
    if (owner != nullptr) GetWindowRect(owner, &around);
    const int outer_width = width + frame_width, outer_height = height + frame_height;
    const int x = clamped((around.left + around.right - outer_width) / 2, work.left,
                          std::max<int>(work.left, work.right - outer_width));
    const int y = clamped((around.top + around.bottom - outer_height) / 2, work.top,
                          std::max<int>(work.top, work.bottom - outer_height));
    SetWindowPos(hwnd_, HWND_TOP, x, y, outer_width, outer_height, SWP_NOACTIVATE);
  }

  static int clamped(int value, int low, int high) { return std::min(std::max(value, low), high); }

  int number_;
  HWND hwnd_ = nullptr;
};

INT_PTR CALLBACK message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    return FALSE;
  }
  auto* window = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (window == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) != IDOK && LOWORD(wparam) != IDCANCEL) return FALSE;
      window->dismiss();
      return TRUE;
    case WM_CLOSE:
      window->dismiss();
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK hub_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case message_work: {
      std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
      (*work)();
      return 0;
    }
    case message_display:
      SetTimer(hwnd, display_timer, display_interval_ms, nullptr);
      return 0;
    case WM_TIMER:
      if (wparam == display_timer && !show_display()) KillTimer(hwnd, display_timer);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// Base units from the font a dialog of the templates' font really gets, and the primary
// screen in pixels.
frontend::Metrics measure_metrics() {
  frontend::Metrics metrics;
  TemplateWriter out;
  write_dialog_header(out, dialog_style(true), 0, 100, 100, "");
  HWND probe = CreateDialogIndirectParamW(
      instance(), out.data(), nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; },
      0);
  if (probe != nullptr) {
    RECT units{0, 0, 4, 8};
    if (MapDialogRect(probe, &units)) {
      metrics.base_x = std::max<int>(1, units.right);
      metrics.base_y = std::max<int>(1, units.bottom);
    }
    DestroyWindow(probe);
  }
  metrics.screen_width = GetSystemMetrics(SM_CXSCREEN);
  metrics.screen_height = GetSystemMetrics(SM_CYSCREEN);
  return metrics;
}

bool is_ours(HWND hwnd) {
  if (gui == nullptr) return false;
  for (auto& [number, window] : gui->windows)
    if (window->hwnd() == hwnd) return true;
  for (auto& [number, window] : gui->messages)
    if (window->hwnd() == hwnd) return true;
  return false;
}

void MessageWindow::dismiss() {
  std::string error;
  gesture::dismiss(number_, &error);
  // Not from inside its own procedure.
  post([number = number_] {
    if (gui != nullptr) gui->messages.erase(number);
  });
}

// The window whose keyboard messages IsDialogMessage must see: Tab, Enter and Escape.
HWND dialog_of(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  return is_ours(root) ? root : nullptr;
}

}  // namespace

namespace frontend {

int run(int, char**, void (*start_wizard)()) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES | ICC_PROGRESS_CLASS |
                                    ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  stored_metrics.store(measure_metrics());
  WNDCLASSEXW hub_class{};
  hub_class.cbSize = sizeof hub_class;
  hub_class.lpfnWndProc = hub_proc;
  hub_class.hInstance = instance();
  hub_class.lpszClassName = L"vxt_frontend_hub";
  RegisterClassExW(&hub_class);
  HWND made = CreateWindowExW(0, hub_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              instance(), nullptr);
  if (made == nullptr) return 1;
  Gui state;
  gui = &state;
  {
    std::lock_guard<std::mutex> lock(hub_mutex);
    hub = made;
  }
  if (start_wizard) start_wizard();
  // Between two screens no window may be open; the process ends through the wizard.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (HWND dialog = dialog_of(msg.hwnd); dialog != nullptr && IsDialogMessageW(dialog, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  {
    std::lock_guard<std::mutex> lock(hub_mutex);
    hub = nullptr;
  }
  gui = nullptr;
  pacer.reset();
  DestroyWindow(made);
  return static_cast<int>(msg.wParam);
}

Metrics metrics() { return stored_metrics.load(); }

void window_shown(const WindowSnapshot& window) {
  pacer.window_opened(window.number);
  post([window] {
    gui->windows.erase(window.number);
    auto dialog = std::make_unique<DialogWindow>(window);
    if (dialog->hwnd() == nullptr) return;
    DialogWindow* shown = dialog.get();
    gui->windows[window.number] = std::move(dialog);
    shown->show(window.focus);
  });
}

void caption_changed(int window, const std::string& caption) {
  if (pacer.caption(window, caption)) wake_display();
}

void control_changed(int window, const ControlState& control, ControlChange change) {
  if (change == ControlChange::progress) {
    if (pacer.progress(window, control)) wake_display();
    return;
  }
  post([window, control, change] {
    if (DialogWindow* dialog = find_window(window)) dialog->change(control, change);
  });
}

void focus_changed(int window, int control) {
  post([window, control] {
    if (DialogWindow* dialog = find_window(window)) dialog->set_focus(control);
  });
}

void window_moved(int window, int x, int y) {
  post([window, x, y] {
    if (DialogWindow* dialog = find_window(window)) dialog->place(x, y);
  });
}

void window_destroyed(int window, bool /*had_result*/, int /*result*/) {
  pacer.window_closed(window);
  post([window] {
    // A caption or bar still pending for it finds nothing.
    if (gui != nullptr) gui->windows.erase(window);
  });
}

void message_opened(const MessageSnapshot& message) {
  post([message] {
    DialogWindow* owner = find_window(message.owner);
    auto window =
        std::make_unique<MessageWindow>(message, owner != nullptr ? owner->hwnd() : nullptr);
    if (window->hwnd() == nullptr) return;
    MessageWindow* shown = window.get();
    gui->messages[message.number] = std::move(window);
    shown->show();
  });
}

void message_closed(int message) {
  post([message] {
    if (gui != nullptr) gui->messages.erase(message);
  });
}

void input_blocked(int window, bool blocked) {
  post([window, blocked] {
    if (DialogWindow* dialog = find_window(window)) dialog->set_blocked(blocked);
  });
}

// A person sees the window go; nothing more to say.
void gesture_refused(const std::string& /*text*/) {}

// Nothing is buffered here: everything shown is already on the screen.
void process_ending(int /*status*/) {}

}  // namespace frontend
}  // namespace vxt
