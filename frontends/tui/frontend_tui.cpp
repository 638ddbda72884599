// The terminal front end: shows the window model as boxed dialogs with ncursesw and turns keys
// into gestures, for a person on a text terminal (over SSH, or a box without a display).
//
// Threads: the model notifies from wizard threads while it holds its lock, so a notification
// only queues a copy of its data and wakes this front end's thread through a pipe. Only that
// thread (the process's first) calls ncurses. It sleeps in poll() on the keyboard and the pipe
// and draws when something changed, at most every `frame_ms`; moving bars and changing
// captions are paced (frontends/support/display_pacer.h) so they wake it at most that often.
//
// Where each control goes in cells is tui_layout.h's: every text whole wherever the terminal
// has the room. Where even the whole terminal is too small, a text scrolls inside its box
// (PgUp/PgDn for the focused one or else the one that does not fit; "v" and "^" mark more)
// and a window larger than the terminal scrolls: the view follows the focus, PgUp/PgDn move it.
//
// Keys: Tab and Shift-Tab move the focus in the template's order, as on the desktop; the
// arrows move it by where controls stand on the screen, between buttons and fields only (a
// read-only text is for reading, not a stop on the way): Left/Right to the previous or next
// one top to bottom, left to right, Up/Down to the nearest one above or below. Enter presses
// the focused button, elsewhere the default one; Space presses the focused button; Escape is
// the window's Escape key; Ctrl-C is its close box; Up/Down pick in a drop-down list; Space or
// F4 opens a drop-down list (Up/Down, then Enter picks, Escape closes); typing and Backspace
// edit. Message windows go with Enter, Space, Escape or Ctrl-C. The terminal's cursor stands on
// the focus (a field's insertion point, a button's first letter), for people and screen
// readers that follow it.
//
// The terminal is restored on every ending: the wizard's end of the process (before it ends),
// Ctrl-C or SIGINT while no window is open, every signal that ends the process, and a stop
// (SIGTSTP), after which SIGCONT draws everything anew.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1  // stdscr functions, not macros that clash with std::move and others

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "frontends/support/display_pacer.h"
#include "frontends/support/echo_filter.h"
#include "frontends/support/metrics_store.h"
#include "frontends/tui/terminal_kind.h"
#include "frontends/tui/tui_layout.h"
#include "platform/frontend.h"

namespace vxt {
namespace {

using tui::CellLayout;
using tui::TextView;

constexpr int frame_ms = 30;  // a moving bar is drawn at most this often

// How long the bytes after an Escape may take to come, where ESCDELAY does not say: long
// enough that an arrow key's sequence split by a slow link is never read as Escape (which
// cancels an upgrade), as curses itself waits by default.
constexpr int default_escape_delay_ms = 1000;

// ---- what a signal handler may touch --------------------------------------------------------

int wake_pipe[2] = {-1, -1};
termios saved_termios;
bool have_saved_termios = false;
// The terminal's own sequences for leaving the full-screen mode, copied at start-up so a fatal
// signal can write them without ncurses.
char leave_sequence[256];
std::size_t leave_length = 0;
// Lock-free, so a signal handler may use it; set by whichever ending comes first.
std::atomic<bool> terminal_restored{true};

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: the terminal modes and screen as they were before we started.
void emergency_restore() {
  if (terminal_restored.exchange(true)) return;
  write_all(STDOUT_FILENO, leave_sequence, leave_length);
  if (have_saved_termios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void wake(char what) {
  if (wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  ssize_t ignored = ::write(wake_pipe[1], &what, 1);  // a full pipe already wakes the thread
  (void)ignored;
  errno = saved_errno;
}

// Signals become bytes in the pipe: the front end's thread handles them between two draws,
// whichever thread the kernel chose. (Signal numbers stay below the wake bytes' letters.)
void on_signal(int signal_number) { wake(static_cast<char>(signal_number)); }

void on_fatal_signal(int signal_number) {
  emergency_restore();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// ---- the queue from the wizard's threads ----------------------------------------------------

struct Ui;
std::mutex queue_mutex;
std::deque<std::function<void(Ui&)>> queue;
bool accepting = false;  // between start-up and the end: notifications before or after are lost

constexpr char wake_work = 'w';
constexpr char wake_paced = 'p';  // a bar or a caption waits in the pacer

DisplayPacer pacer;

void post(std::function<void(Ui&)> work) {
  std::lock_guard<std::mutex> lock(queue_mutex);
  if (!accepting) return;
  const bool was_empty = queue.empty();
  queue.push_back(std::move(work));
  if (was_empty) wake(wake_work);
}

// The end of the process, asked for by the wizard's thread and done by the front end's.
std::mutex ending_mutex;
std::condition_variable ending_done;
bool ended = false;
bool ending_finished = false;  // the front end's thread has restored the terminal

MetricsStore metrics_store;

std::thread::id ui_thread;

// ---- texts ----------------------------------------------------------------------------------

// Model texts are Latin-1 bytes, each byte its own code point.
std::wstring wide(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) out += (c < 0x20 || c == 0x7f) ? L' ' : static_cast<wchar_t>(c);
  return out;
}

// ---- what the front end's thread keeps ------------------------------------------------------

struct Field {
  std::string text;              // an editable box's text as shown
  EchoFilter typed;              // sent, not yet seen coming back from the model
  bool replace_on_type = false;  // the wizard put the focus here: the next key replaces all
};

struct TuiWindow {
  WindowSnapshot view;
  std::map<int, Field> fields;
  std::map<std::size_t, int> scroll;  // first line shown of a text, by control index
  int focus = 0;
  long order = 0;                  // stacking: the highest is on top
  int view_row = 0, view_col = 0;  // scroll of a window larger than the terminal
  int dropped = 0;                 // the drop-down list shown open, 0 when none
  int dropped_cursor = 0;          // its highlighted entry
  // The layout for the terminal's size, made anew when a text, the caption or the size
  // changes.
  CellLayout layout;
  int laid_out_cols = -1, laid_out_rows = -1;
  std::map<int, int> bar_columns;  // each bar's width as last told to the pacer
};

struct TuiMessage {
  MessageSnapshot message;
  long order = 0;
};

// Where the attributes of each part come from: colours, or plain attributes on a terminal
// without them (or NO_COLOR set).
enum Pair : short { pair_screen = 1, pair_dialog, pair_field, pair_focus, pair_bar, pair_title };

struct Ui {
  std::map<int, TuiWindow> windows;
  std::map<int, TuiMessage> messages;
  long next_order = 0;
  bool colour = false;
  bool dirty = true;
};

bool editable(const ControlState& c) {
  return (c.kind == ControlKind::edit && !(c.style & style_read_only)) ||
         c.kind == ControlKind::ipv4_field;
}

bool tab_stop(const ControlState& c) {
  if (c.style & style_no_tab_stop) return false;
  switch (c.kind) {
    case ControlKind::push_button:
    case ControlKind::edit:
    case ControlKind::ipv4_field:
    case ControlKind::drop_down_list:
      return true;
    default:
      return false;
  }
}

const CellLayout& layout_of(TuiWindow& w) {
  if (w.laid_out_cols != COLS || w.laid_out_rows != LINES) {
    w.layout = tui::lay_out(w.view, COLS, LINES);
    w.laid_out_cols = COLS;
    w.laid_out_rows = LINES;
  }
  return w.layout;
}

void lay_out_anew(TuiWindow& w) { w.laid_out_cols = w.laid_out_rows = -1; }

// The index of the control with that id, or -1.
int index_of(const TuiWindow& w, int control_id) {
  if (control_id == no_control_id) return -1;
  for (std::size_t i = 0; i < w.view.controls.size(); ++i)
    if (w.view.controls[i].id == control_id) return static_cast<int>(i);
  return -1;
}

TextView view_of(TuiWindow& w, std::size_t index) {
  const CellLayout& layout = layout_of(w);
  const TextView view =
      tui::text_view(w.view.controls[index], layout.boxes[index], layout.reflowed, w.scroll[index]);
  w.scroll[index] = view.first;
  return view;
}

// ---- drawing --------------------------------------------------------------------------------

struct Style {
  attr_t attr;
  short pair;
};

Style style_of(const Ui& ui, Pair pair) {
  if (ui.colour) {
    switch (pair) {
      case pair_title:
        return {A_BOLD, pair_dialog};
      default:
        return {A_NORMAL, pair};
    }
  }
  switch (pair) {
    case pair_focus:
    case pair_bar:
      return {A_REVERSE, 0};
    case pair_field:
      return {A_UNDERLINE, 0};
    case pair_title:
      return {A_BOLD, 0};
    default:
      return {A_NORMAL, 0};
  }
}

// Writes clipped to the screen.
void put(int row, int col, const std::wstring& text, Style style, int max_cols = 1 << 20) {
  if (row < 0 || row >= LINES) return;
  const int n = std::min(static_cast<int>(text.size()), max_cols);
  for (int i = 0; i < n; ++i) {
    const int x = col + i;
    if (x < 0) continue;
    if (x >= COLS) break;
    cchar_t cell;
    const wchar_t ch[2] = {text[static_cast<std::size_t>(i)], L'\0'};
    setcchar(&cell, ch, style.attr, style.pair, nullptr);
    mvadd_wch(row, x, &cell);
  }
}

void put_char(int row, int col, const cchar_t* ch, Style style) {
  if (row < 0 || row >= LINES || col < 0 || col >= COLS) return;
  cchar_t cell = *ch;
  wchar_t w[CCHARW_MAX + 1];
  attr_t attr;
  short pair;
  getcchar(ch, w, &attr, &pair, nullptr);
  setcchar(&cell, w, style.attr | (attr & A_ALTCHARSET), style.pair, nullptr);
  mvadd_wch(row, col, &cell);
}

// A frame with a title in its top edge, filled inside.
void draw_box(const Ui& ui, int top, int left, int rows, int cols, const std::string& title) {
  const Style body = style_of(ui, pair_dialog);
  const std::wstring blank(static_cast<std::size_t>(std::max(0, cols - 2)), L' ');
  for (int r = top + 1; r < top + rows - 1; ++r) {
    put_char(r, left, WACS_VLINE, body);
    put(r, left + 1, blank, body);
    put_char(r, left + cols - 1, WACS_VLINE, body);
  }
  for (int c = left + 1; c < left + cols - 1; ++c) {
    put_char(top, c, WACS_HLINE, body);
    put_char(top + rows - 1, c, WACS_HLINE, body);
  }
  put_char(top, left, WACS_ULCORNER, body);
  put_char(top, left + cols - 1, WACS_URCORNER, body);
  put_char(top + rows - 1, left, WACS_LLCORNER, body);
  put_char(top + rows - 1, left + cols - 1, WACS_LRCORNER, body);
  if (!title.empty() && cols > 6) {
    std::wstring t = L" " + wide(title) + L" ";
    if (static_cast<int>(t.size()) > cols - 4) t = t.substr(0, static_cast<std::size_t>(cols - 4));
    put(top, left + (cols - static_cast<int>(t.size())) / 2, t, style_of(ui, pair_title));
  }
}

std::wstring padded(std::wstring text, int cols, unsigned style) {
  const int n = static_cast<int>(text.size());
  if (n >= cols) return text.substr(0, static_cast<std::size_t>(std::max(0, cols)));
  int left = 0;
  if (style & style_align_right) left = cols - n;
  if (style & style_align_center) left = (cols - n) / 2;
  return std::wstring(static_cast<std::size_t>(left), L' ') + text +
         std::wstring(static_cast<std::size_t>(cols - n - left), L' ');
}

struct Cursor {
  bool shown = false;
  int row = 0, col = 0;
};

// The column of the first letter in `text`, 0 when it has none.
int first_letter(const std::wstring& text) {
  const std::size_t at = text.find_first_not_of(L' ');
  return at == std::wstring::npos ? 0 : static_cast<int>(at);
}

void draw_control(const Ui& ui, TuiWindow& w, std::size_t index, int top, int left, bool active,
                  Cursor* cursor) {
  const ControlState& c = w.view.controls[index];
  const DeviceBox& box = layout_of(w).boxes[index];
  const int row = top + box.y, col = left + box.x;
  const int cols = box.width, rows = box.height;
  const bool focused = active && c.id == w.focus && c.id != no_control_id;
  const Style body = style_of(ui, pair_dialog);
  switch (c.kind) {
    case ControlKind::push_button: {
      std::wstring label = wide(c.text);
      while (!label.empty() && label.back() == L' ') label.pop_back();
      const bool is_default = (c.style & style_default) != 0;
      const int inner = std::max(0, cols - 2);
      const std::wstring centred = padded(label, inner, style_align_center);
      std::wstring shown = (is_default ? L"<" : L"[") + centred + (is_default ? L">" : L"]");
      Style s = focused ? style_of(ui, pair_focus) : body;
      if (is_default) s.attr |= A_BOLD;
      put(row, col, shown, s);
      if (focused) *cursor = Cursor{true, row, col + 1 + first_letter(centred)};
      break;
    }
    case ControlKind::static_text:
    case ControlKind::edit:
    case ControlKind::ipv4_field: {
      if (tui::shows_wrapped_text(c)) {
        const TextView view = view_of(w, index);
        // A focused text shows it in bold, the cursor on its first letter in view: PgUp and
        // PgDn now scroll it.
        const Style text_style{body.attr | (focused ? A_BOLD : A_NORMAL), body.pair};
        bool cursor_placed = false;
        for (int i = 0; i < rows; ++i) {
          const std::size_t line = static_cast<std::size_t>(view.first + i);
          const std::wstring text = line < view.lines.size() ? wide(view.lines[line]) : L"";
          const std::wstring shown = padded(text, view.columns, c.style);
          put(row + i, col, shown, text_style);
          if (focused && !cursor_placed && text.find_first_not_of(L' ') != std::wstring::npos) {
            *cursor = Cursor{true, row + i, col + first_letter(shown)};
            cursor_placed = true;
          }
        }
        // Marks where the text goes on beyond the box, in the column the text leaves free.
        if (view.more_above) put(row, col + cols - 1, L"^", style_of(ui, pair_focus));
        if (view.more_below) put(row + rows - 1, col + cols - 1, L"v", style_of(ui, pair_focus));
        if (focused && !cursor_placed) *cursor = Cursor{true, row, col};
        break;
      }
      Field& field = w.fields[c.id];
      const bool can_edit = editable(c);
      std::wstring text = wide(can_edit ? field.text : c.text);
      if (c.style & style_masked) text.assign(text.size(), L'*');
      const int room = std::max(1, cols);
      // An edit box scrolls so that its end, where typing goes, stays in view.
      if (can_edit && static_cast<int>(text.size()) >= room)
        text = text.substr(text.size() - static_cast<std::size_t>(room - 1));
      Style s = body;
      if (can_edit || (c.style & style_border)) s = style_of(ui, pair_field);
      if (focused && !can_edit) s = style_of(ui, pair_focus);
      std::wstring shown = can_edit ? padded(text, room, 0) : padded(text, room, c.style);
      // Where colours are missing an empty field still shows where it is.
      if (can_edit && !ui.colour)
        for (std::size_t i = text.size(); i < shown.size(); ++i) shown[i] = L'_';
      put(row, col, shown, s);
      if (focused && can_edit)
        *cursor = Cursor{true, row, col + std::min(static_cast<int>(text.size()), room - 1)};
      else if (focused)
        *cursor = Cursor{true, row, col + first_letter(shown)};
      break;
    }
    case ControlKind::progress_bar: {
      const int done = drawn_bar(c, cols).filled;
      const int percent = drawn_bar(c, 100).filled;
      // The pacer skips a change only where neither the filled cells nor the percentage move.
      if (w.bar_columns[c.id] != cols) {
        w.bar_columns[c.id] = cols;
        pacer.bar_laid_out(w.view.number, c, cols * 100);
      }
      std::wstring bar(static_cast<std::size_t>(cols), L'.');
      std::wstring label = std::to_wstring(percent) + L"%";
      for (int i = 0; i < done; ++i) bar[static_cast<std::size_t>(i)] = L'#';
      if (cols >= static_cast<int>(label.size()) + 4)
        bar.replace((bar.size() - label.size()) / 2, label.size(), label);
      put(row, col, bar.substr(0, static_cast<std::size_t>(done)), style_of(ui, pair_bar));
      put(row, col + static_cast<int>(done), bar.substr(static_cast<std::size_t>(done)),
          style_of(ui, pair_field));
      break;
    }
    case ControlKind::drop_down_list: {
      const std::wstring item = c.selected >= 0 && c.selected < static_cast<int>(c.items.size())
                                    ? wide(c.items[static_cast<std::size_t>(c.selected)])
                                    : std::wstring();
      const int inner = std::max(1, cols - 2);
      put(row, col, padded(item, inner, 0) + L" v",
          focused ? style_of(ui, pair_focus) : style_of(ui, pair_field));
      if (focused) *cursor = Cursor{true, row, col};
      break;
    }
    case ControlKind::icon:
      // The program's icon has no likeness in text; the place stays empty.
      break;
  }
}

struct Placement {
  int top, left, rows, cols;  // the frame on the screen
};

// An open drop-down list: its entries in a box below the closed one (above it where the
// terminal ends), over whatever lies there.
void draw_dropped_list(const Ui& ui, TuiWindow& w, const Placement& at, Cursor* cursor) {
  const int index = index_of(w, w.dropped);
  if (index < 0) return;
  const DeviceBox& p = layout_of(w).boxes[static_cast<std::size_t>(index)];
  const ControlState& c = w.view.controls[static_cast<std::size_t>(index)];
  const int count = static_cast<int>(c.items.size());
  const int shown = std::max(1, std::min(count, 8));
  const int first = std::max(0, std::min(w.dropped_cursor - shown + 1, count - shown));
  const int cols = p.width + 2;
  const int left = at.left + 1 + p.x - 1;
  int top = at.top + 1 + p.y + 1;
  if (top + shown + 2 > LINES) top = at.top + 1 + p.y - shown - 2;
  draw_box(ui, top, left, shown + 2, cols, "");
  for (int i = 0; i < shown && first + i < count; ++i) {
    const int entry = first + i;
    put(top + 1 + i, left + 1, padded(wide(c.items[static_cast<std::size_t>(entry)]), p.width, 0),
        entry == w.dropped_cursor ? style_of(ui, pair_focus) : style_of(ui, pair_dialog));
    if (entry == w.dropped_cursor) *cursor = Cursor{true, top + 1 + i, left + 1};
  }
}

Placement place_window(TuiWindow& w, bool active) {
  const CellLayout& layout = layout_of(w);
  const int rows = layout.rows + 2, cols = layout.cols + 2;
  Placement at{(LINES - rows) / 2, (COLS - cols) / 2, rows, cols};
  if (rows > LINES || cols > COLS) {
    // Larger than the terminal: the last row says so, and the view follows the focus.
    const int view_rows = std::max(1, LINES - 1);
    if (active) {
      if (const int index = index_of(w, w.focus); index >= 0) {
        const DeviceBox& p = layout.boxes[static_cast<std::size_t>(index)];
        const int r = p.y + 1, c = p.x + 1;
        if (r < w.view_row) w.view_row = r;
        if (r >= w.view_row + view_rows) w.view_row = r - view_rows + 1;
        if (c < w.view_col) w.view_col = c;
        if (c + p.width > w.view_col + COLS) w.view_col = c + p.width - COLS;
      }
    }
    w.view_row = std::max(0, std::min(w.view_row, rows - view_rows));
    w.view_col = std::max(0, std::min(w.view_col, cols - COLS));
    at.top = rows > view_rows ? -w.view_row : (view_rows - rows) / 2;
    at.left = cols > COLS ? -w.view_col : (COLS - cols) / 2;
  } else {
    w.view_row = w.view_col = 0;
  }
  return at;
}

// The number of the entry opened last (highest order), 0 when there is none.
template <typename Entries>
int newest(const Entries& entries) {
  int number = 0;
  long order = -1;
  for (const auto& [n, entry] : entries)
    if (entry.order > order) order = entry.order, number = n;
  return number;
}

int top_window(const Ui& ui) { return newest(ui.windows); }

int top_message(const Ui& ui) { return newest(ui.messages); }

void draw(Ui& ui) {
  const Style screen = style_of(ui, pair_screen);
  for (int r = 0; r < LINES; ++r)
    put(r, 0, std::wstring(static_cast<std::size_t>(COLS), L' '), screen);
  Cursor cursor;
  const int active_window = ui.messages.empty() ? top_window(ui) : 0;
  std::vector<std::pair<long, int>> stack;
  for (const auto& [n, w] : ui.windows) stack.emplace_back(w.order, n);
  std::sort(stack.begin(), stack.end());
  std::map<int, Placement> placements;
  std::string too_small;
  for (const auto& entry : stack) {
    TuiWindow& w = ui.windows[entry.second];
    const bool active = entry.second == active_window && !w.view.blocked;
    const Placement at = place_window(w, active);
    placements[entry.second] = at;
    draw_box(ui, at.top, at.left, at.rows, at.cols, w.view.caption);
    for (std::size_t i = 0; i < w.view.controls.size(); ++i)
      draw_control(ui, w, i, at.top + 1, at.left + 1, active, &cursor);
    if (active && w.dropped != 0) draw_dropped_list(ui, w, at, &cursor);
    if (at.rows > LINES || at.cols > COLS) {
      too_small = "Window needs " + std::to_string(at.cols) + "x" + std::to_string(at.rows) +
                  " - PgUp/PgDn";
    } else {
      too_small.clear();
    }
  }
  if (!too_small.empty())
    put(LINES - 1, 0, padded(wide(too_small), COLS, 0), style_of(ui, pair_focus));
  std::vector<std::pair<long, int>> messages;
  for (const auto& [n, m] : ui.messages) messages.emplace_back(m.order, n);
  std::sort(messages.begin(), messages.end());
  for (const auto& entry : messages) {
    const MessageSnapshot& m = ui.messages[entry.second].message;
    const tui::MessageLayout fitted = tui::lay_out_message(m.title, m.text, COLS);
    const auto& lines = fitted.lines;
    const int width = fitted.cols, rows = fitted.rows;
    int centre_row = LINES / 2, centre_col = COLS / 2;
    auto owner = placements.find(m.owner);
    if (owner != placements.end()) {
      centre_row = owner->second.top + owner->second.rows / 2;
      centre_col = owner->second.left + owner->second.cols / 2;
    }
    const int top = std::max(0, std::min(centre_row - rows / 2, LINES - rows));
    const int left = std::max(0, std::min(centre_col - width / 2, COLS - width));
    draw_box(ui, top, left, rows, width, m.title);
    for (std::size_t i = 0; i < lines.size(); ++i)
      put(top + 2 + static_cast<int>(i), left + 2, wide(lines[i]), style_of(ui, pair_dialog));
    const std::wstring ok = L"<  OK  >";
    const bool on_top = entry.second == top_message(ui);
    Style s = on_top ? style_of(ui, pair_focus) : style_of(ui, pair_dialog);
    s.attr |= A_BOLD;
    const int ok_col = left + (width - static_cast<int>(ok.size())) / 2;
    put(top + rows - 2, ok_col, ok, s);
    cursor = Cursor{on_top, top + rows - 2, ok_col + first_letter(ok.substr(1)) + 1};
  }
  if (cursor.shown && cursor.row >= 0 && cursor.row < LINES && cursor.col >= 0 &&
      cursor.col < COLS) {
    curs_set(1);
    move(cursor.row, cursor.col);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  ui.dirty = false;
}

// ---- keys -----------------------------------------------------------------------------------

ControlState* find(TuiWindow& w, int id) {
  for (ControlState& c : w.view.controls)
    if (c.id == id && id != no_control_id) return &c;
  return nullptr;
}

void move_focus(TuiWindow& w, int step) {
  std::vector<int> stops;
  for (const ControlState& c : w.view.controls)
    if (tab_stop(c) && c.id != no_control_id) stops.push_back(c.id);
  if (stops.empty()) return;
  auto at = std::find(stops.begin(), stops.end(), w.focus);
  int i = at == stops.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - stops.begin());
  const int n = static_cast<int>(stops.size());
  w.focus = stops[static_cast<std::size_t>(((i + step) % n + n) % n)];
  w.fields[w.focus].replace_on_type = false;
}

// Where the arrows stop: buttons, fields and lists, never a read-only text.
bool arrow_stop(const ControlState& c) {
  return tab_stop(c) && c.id != no_control_id && (c.kind != ControlKind::edit || editable(c));
}

// An arrow key: Left/Right to the previous or next stop in screen order (top to bottom, left
// to right), Up/Down to the nearest stop on the closest row above or below, the one most in
// line with the focus (a field above a row of buttons leads to the first of them). The focus
// stays where nothing lies that way: the arrows do not wrap round as Tab does.
void move_by_arrow(TuiWindow& w, int key) {
  const CellLayout& layout = layout_of(w);
  const int from = index_of(w, w.focus);
  int best = -1;
  const auto better_in_order = [&](std::size_t i, bool forward) {
    if (best < 0) return true;
    const DeviceBox& a = layout.boxes[i];
    const DeviceBox& b = layout.boxes[static_cast<std::size_t>(best)];
    return forward ? std::make_pair(a.y, a.x) < std::make_pair(b.y, b.x)
                   : std::make_pair(a.y, a.x) > std::make_pair(b.y, b.x);
  };
  for (std::size_t i = 0; i < w.view.controls.size(); ++i) {
    if (!arrow_stop(w.view.controls[i]) || static_cast<int>(i) == from) continue;
    const DeviceBox& box = layout.boxes[i];
    const bool forward = key == KEY_RIGHT || key == KEY_DOWN;
    if (from < 0) {
      // No focus (the view was paged away from it): the first or last stop.
      if (better_in_order(i, forward)) best = static_cast<int>(i);
      continue;
    }
    const DeviceBox& at = layout.boxes[static_cast<std::size_t>(from)];
    if (key == KEY_RIGHT || key == KEY_LEFT) {
      const bool after = std::make_pair(box.y, box.x) > std::make_pair(at.y, at.x);
      if (after == forward && better_in_order(i, forward)) best = static_cast<int>(i);
      continue;
    }
    if (forward ? box.y < at.y + at.height : box.y + box.height > at.y) continue;
    // Nearest row first, then the least gap across, then the nearest left edge.
    const auto distance = [&at, forward](const DeviceBox& b) {
      const int gap = std::max(0, std::max(at.x, b.x) - std::min(at.x + at.width, b.x + b.width));
      return std::make_tuple(forward ? b.y : -b.y, gap, std::abs(b.x - at.x));
    };
    if (best < 0 || distance(box) < distance(layout.boxes[static_cast<std::size_t>(best)]))
      best = static_cast<int>(i);
  }
  if (best < 0) return;
  w.focus = w.view.controls[static_cast<std::size_t>(best)].id;
  w.fields[w.focus].replace_on_type = false;
}

void send_typed(TuiWindow& w, int id) {
  Field& field = w.fields[id];
  field.typed.sent(field.text);
  std::string error;
  if (!gesture::type_text(w.view.number, id, field.text, &error)) field.typed.refused();
}

void type_key(TuiWindow& w, ControlState& c, wint_t key, bool backspace) {
  Field& field = w.fields[c.id];
  if (field.replace_on_type) {
    field.text.clear();
    field.replace_on_type = false;
    if (backspace) {
      send_typed(w, c.id);
      return;
    }
  }
  if (backspace) {
    if (field.text.empty()) return;
    field.text.pop_back();
  } else {
    if (c.kind == ControlKind::ipv4_field && field.text.size() >= 30) return;
    char ch = key <= 0xFF ? static_cast<char>(key) : '?';
    if ((c.style & style_upper_case) && ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
    field.text += ch;
  }
  send_typed(w, c.id);
}

// Ctrl-C or SIGINT: the close box of the window in front, or the end when there is none.
bool interrupt(Ui& ui) {
  std::string error;
  if (const int m = top_message(ui)) return gesture::dismiss(m, &error), true;
  if (const int n = top_window(ui)) {
    ui.windows[n].dropped = 0;
    gesture::close(n, &error);
    return true;
  }
  return false;
}

// The text a person is reading and PgUp/PgDn scroll: the focused one where it goes on beyond
// its box, else the highest that does; -1 when every text is whole.
int reading_text(TuiWindow& w) {
  const int focused = index_of(w, w.focus);
  const auto overflows = [&w](std::size_t i) {
    return tui::shows_wrapped_text(w.view.controls[i]) && view_of(w, i).overflows();
  };
  if (focused >= 0 && overflows(static_cast<std::size_t>(focused))) return focused;
  int found = -1;
  const CellLayout& layout = layout_of(w);
  for (std::size_t i = 0; i < w.view.controls.size(); ++i) {
    if (!overflows(i)) continue;
    const DeviceBox& box = layout.boxes[i];
    if (found < 0 || std::make_pair(box.y, box.x) <
                         std::make_pair(layout.boxes[static_cast<std::size_t>(found)].y,
                                        layout.boxes[static_cast<std::size_t>(found)].x))
      found = static_cast<int>(i);
  }
  return found;
}

void scroll_text(TuiWindow& w, std::size_t index, int lines) {
  w.scroll[index] = view_of(w, index).first + lines;
  view_of(w, index);  // back within range
}

// PgUp/PgDn: a window taller than the terminal moves its view first, unless the person reads a
// focused text; then the text that goes on beyond its box scrolls by a box less a line.
void page(TuiWindow& w, int step) {
  const int text = reading_text(w);
  const CellLayout& layout = layout_of(w);
  const int rows = layout.rows + 2;
  if (rows > LINES && !(text >= 0 && text == index_of(w, w.focus))) {
    const int view_rows = std::max(1, LINES - 1);
    const int before = w.view_row;
    w.view_row =
        std::clamp(w.view_row + step * std::max(1, LINES - 2), 0, std::max(0, rows - view_rows));
    if (w.view_row != before) {
      w.focus = 0;  // the view no longer follows a control out of sight
      return;
    }
  }
  if (text < 0) return;
  const int box_rows = layout.boxes[static_cast<std::size_t>(text)].height;
  scroll_text(w, static_cast<std::size_t>(text), step * std::max(1, box_rows - 1));
}

// Keys while a drop-down list is open: Up and Down move, Enter or Space picks, Escape, Tab
// and F4 close it without picking.
void handle_dropped_key(TuiWindow& w, bool function_key, wint_t key) {
  ControlState* c = find(w, w.dropped);
  if (c == nullptr) {
    w.dropped = 0;
    return;
  }
  const int count = static_cast<int>(c->items.size());
  if (function_key && (key == KEY_UP || key == KEY_DOWN)) {
    w.dropped_cursor += key == KEY_DOWN ? 1 : -1;
    w.dropped_cursor = std::max(0, std::min(w.dropped_cursor, count - 1));
    return;
  }
  const bool pick = (function_key && key == KEY_ENTER) ||
                    (!function_key && (key == L'\n' || key == L'\r' || key == L' '));
  const bool close =
      pick || (function_key && key == KEY_F(4)) || (!function_key && (key == 27 || key == L'\t'));
  if (pick && w.dropped_cursor >= 0 && w.dropped_cursor < count) {
    std::string error;
    gesture::select(w.view.number, c->id, w.dropped_cursor, &error);
  }
  if (close) w.dropped = 0;
}

void handle_key(Ui& ui, int status, wint_t key) {
  const bool function_key = status == KEY_CODE_YES;
  if (function_key && key == KEY_RESIZE) return;
  std::string error;
  if (const int m = top_message(ui)) {
    if (!function_key && (key == L'\n' || key == L'\r' || key == L' ' || key == 27))
      gesture::dismiss(m, &error);
    if (function_key && key == KEY_ENTER) gesture::dismiss(m, &error);
    return;
  }
  const int number = top_window(ui);
  if (number == 0) return;
  TuiWindow& w = ui.windows[number];
  if (w.view.blocked) return;
  ControlState* c = find(w, w.focus);
  const bool on_button = c && c->kind == ControlKind::push_button;
  const bool on_list = c && c->kind == ControlKind::drop_down_list;
  if (w.dropped != 0) {
    handle_dropped_key(w, function_key, key);
    return;
  }
  if (on_list && ((function_key && key == KEY_F(4)) || (!function_key && key == L' '))) {
    w.dropped = c->id;
    w.dropped_cursor = std::max(0, c->selected);
    return;
  }
  if (function_key) {
    switch (key) {
      case KEY_BTAB:
        move_focus(w, -1);
        break;
      case KEY_ENTER:
        on_button ? gesture::press(number, c->id, &error) : gesture::key_enter(number, &error);
        break;
      case KEY_UP:
      case KEY_DOWN:
        // A closed drop-down list picks its neighbouring entry, as a combo box does.
        if (on_list) {
          const int next = c->selected + (key == KEY_DOWN ? 1 : -1);
          if (next >= 0 && next < static_cast<int>(c->items.size()))
            gesture::select(number, c->id, next, &error);
        } else {
          move_by_arrow(w, static_cast<int>(key));
        }
        break;
      case KEY_LEFT:
      case KEY_RIGHT:
        move_by_arrow(w, static_cast<int>(key));
        break;
      case KEY_NPAGE:
      case KEY_PPAGE: {
        page(w, key == KEY_NPAGE ? 1 : -1);
        break;
      }
      case KEY_BACKSPACE:
        if (c && editable(*c)) type_key(w, *c, 0, true);
        break;
      default:
        break;
    }
    return;
  }
  switch (key) {
    case L'\t':
      move_focus(w, 1);
      return;
    case L'\n':
    case L'\r':
      on_button ? gesture::press(number, c->id, &error) : gesture::key_enter(number, &error);
      return;
    case 27:
      gesture::key_escape(number, &error);
      return;
    case 3:
      return;  // Ctrl-C: the close box, sent before
    case 127:
    case 8:
      if (c && editable(*c)) type_key(w, *c, 0, true);
      return;
    default:
      break;
  }
  if (key == L' ' && on_button) {
    gesture::press(number, c->id, &error);
    return;
  }
  if (key >= 0x20 && c && editable(*c)) type_key(w, *c, key, false);
}

// ---- the terminal ---------------------------------------------------------------------------

bool clear_on_leaving = false;

bool has_capability(const char* capability) {
  const char* s = tigetstr(const_cast<char*>(capability));
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

void copy_sequence(const char* capability) {
  const char* s = tigetstr(const_cast<char*>(capability));
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  const std::size_t n = std::strlen(s);
  if (leave_length + n >= sizeof leave_sequence) return;
  std::memcpy(leave_sequence + leave_length, s, n);
  leave_length += n;
}

void update_metrics() {
  // One "pixel" is one dialog unit: the model's sizes read back as the templates'.
  frontend::Metrics m;
  m.base_x = 4;
  m.base_y = 8;
  m.screen_width = COLS * 4;
  m.screen_height = LINES * 8;
  metrics_store.store(m);
}

// ESCDELAY as curses programs take it, milliseconds; the default where it is unset or wrong.
int escape_delay_ms() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return default_escape_delay_ms;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 60000) return default_escape_delay_ms;
  return static_cast<int>(value);
}

// Called once on the front end's thread: the terminal back as it was.
void restore_terminal() {
  if (terminal_restored.exchange(true)) return;
  endwin();
  if (clear_on_leaving) {
    putp(tigetstr(const_cast<char*>("clear")));
    std::fflush(stdout);
  }
}

void set_up_colours(Ui& ui) {
  ui.colour = has_colors() && std::getenv("NO_COLOR") == nullptr;
  if (!ui.colour) return;
  start_color();
  init_pair(pair_screen, COLOR_WHITE, COLOR_BLUE);
  init_pair(pair_dialog, COLOR_BLACK, COLOR_WHITE);
  init_pair(pair_field, COLOR_BLACK, COLOR_CYAN);
  init_pair(pair_focus, COLOR_WHITE, COLOR_RED);
  init_pair(pair_bar, COLOR_WHITE, COLOR_BLUE);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Only where the signal would take its default course: a handler put there before (the test
// copy's SIGUSR1) or an ignored signal stays as it is.
void install_where_default(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    install(signal_number, handler);
}

// The signals whose default course ends the process and that come from outside it: the front
// end's thread restores the terminal, then lets the signal end the process.
bool ends_process(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
    case SIGTERM:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGPIPE:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGPOLL:
    case SIGPWR:
    case SIGSTKFLT:
      return true;
    default:
      return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
  }
}

void resize(Ui& ui) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  update_metrics();
  clearok(curscr, TRUE);
  ui.dirty = true;
}

// What the pacer held back, shown: the newest state of each moved bar and changed caption.
// False when nothing waited (the pacing stopped).
bool show_paced(Ui& ui) {
  DisplayPacer::Pending pending;
  if (!pacer.take(&pending)) return false;
  DisplayPacer::Pending early;
  for (auto& [key, bar] : pending.bars) {
    auto found = ui.windows.find(key.first);
    if (found == ui.windows.end()) {
      early.bars.emplace(key, bar);
    } else if (ControlState* c = find(found->second, key.second)) {
      *c = bar;
    }
  }
  for (auto& [window, caption] : pending.captions) {
    auto found = ui.windows.find(window);
    if (found == ui.windows.end()) {
      early.captions.emplace(window, caption);
    } else if (found->second.view.caption != caption) {
      found->second.view.caption = caption;
      lay_out_anew(found->second);  // a longer caption may widen the window
    }
  }
  if (!early.empty()) pacer.put_back(std::move(early));
  ui.dirty = true;
  return true;
}

// SIGCONT, after our own stop or anyone's: the program's terminal modes back, everything drawn
// anew at the size the terminal has now.
void come_back(Ui& ui) {
  terminal_restored = false;
  reset_prog_mode();
  // The keypad's mode now, not at the next key: curses would switch it on only when reading
  // that key, whose arrow would then come in the other mode, unknown, and read as Escape.
  keypad(stdscr, TRUE);
  resize(ui);
}

// SIGTSTP: the terminal as the shell wants it, then the stop itself; drawn anew on continuing.
void suspend(Ui& ui) {
  restore_terminal();
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);  // the whole process stops here until SIGCONT
  install(SIGTSTP, on_signal);
  come_back(ui);
}

// The end of the process: the terminal restored, then `signal_number` takes its default course.
[[noreturn]] void end_by_signal(int signal_number) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    accepting = false;
  }
  restore_terminal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

namespace frontend {

int run(int, char**, void (*start_wizard)()) {
  std::setlocale(LC_ALL, "");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "vxt-upgrade-tui: runs in a terminal (stdin and stdout)\n");
    return 1;
  }
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::perror("vxt-upgrade-tui: pipe");
    return 1;
  }
  // Refused before anything is drawn: an unknown TERM, none, or a terminal that cannot show
  // the windows.
  if (std::string why; !tui::terminal_shows_windows(std::getenv("TERM"), &why)) {
    std::fprintf(stderr, "vxt-upgrade-tui: %s\n", why.c_str());
    return 1;
  }
  have_saved_termios = tcgetattr(STDIN_FILENO, &saved_termios) == 0;
  // Before curses starts, so that it leaves these signals to us: its own handlers would end
  // the process from the handler, or stop it and draw from there, on whichever thread.
  for (int s : {SIGWINCH, SIGINT, SIGTSTP, SIGCONT}) install(s, on_signal);
  for (int s = 1; s <= SIGRTMAX; ++s)
    if (ends_process(s)) install_where_default(s, on_signal);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    install_where_default(s, on_fatal_signal);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    std::fprintf(stderr, "vxt-upgrade-tui: cannot use terminal type \"%s\"\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    return 1;
  }
  terminal_restored = false;
  for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"}) copy_sequence(capability);
  // Without a second screen to leave, the program's picture would stay: it is cleared instead.
  clear_on_leaving = !has_capability("rmcup");
  if (clear_on_leaving) copy_sequence("clear");
  // Shift-Tab, PgUp and PgDn send these on terminals whose description leaves them out
  // (vt100); unknown, each would read as Escape (Cancel) and three letters.
  define_key("\033[Z", KEY_BTAB);
  define_key("\033[5~", KEY_PPAGE);
  define_key("\033[6~", KEY_NPAGE);
  set_escdelay(escape_delay_ms());
  raw();  // Ctrl-C arrives as a key: the close box of the window in front
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  Ui ui;
  set_up_colours(ui);
  update_metrics();
  ui_thread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    accepting = true;
  }
  draw(ui);
  if (start_wizard) start_wizard();

  auto last_draw = std::chrono::steady_clock::now();
  auto last_look = last_draw;  // the pacer's
  bool pacing = false;
  const auto until_frame = [](std::chrono::steady_clock::time_point since) {
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - since)
                            .count();
    return static_cast<int>(std::max<long long>(0, frame_ms - passed));
  };
  for (;;) {
    int wait_ms = -1;
    if (ui.dirty) wait_ms = until_frame(last_draw);
    if (pacing) {
      const int look = until_frame(last_look);
      wait_ms = wait_ms < 0 ? look : std::min(wait_ms, look);
    }
    bool look_now = false;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    bool typed = false;
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char bytes[64];
      ssize_t n;
      while ((n = ::read(wake_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          const int what = static_cast<unsigned char>(bytes[i]);
          if (what == wake_paced) {
            look_now = !pacing;  // the first change after a quiet spell shows at once
            pacing = true;
          } else if (what == SIGWINCH) {
            resize(ui);
          } else if (what == SIGINT) {
            if (!interrupt(ui)) end_by_signal(SIGINT);
          } else if (what == SIGTSTP) {
            suspend(ui);
          } else if (what == SIGCONT) {
            come_back(ui);
          } else if (ends_process(what)) {
            end_by_signal(what);
          }
        }
      }
      std::deque<std::function<void(Ui&)>> work;
      {
        std::lock_guard<std::mutex> lock(queue_mutex);
        work.swap(queue);
      }
      for (auto& item : work) item(ui);
      if (!work.empty()) ui.dirty = true;
      std::unique_lock<std::mutex> lock(ending_mutex);
      if (ended) {
        // The wizard's thread ends the process once we are done here.
        ending_finished = true;
        ending_done.notify_all();
        for (;;) ending_done.wait(lock);
      }
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (fds[0].revents & (POLLHUP | POLLERR) && !(fds[0].revents & POLLIN))
        end_by_signal(SIGHUP);  // the terminal went away
      wint_t key;
      int status;
      while ((status = get_wch(&key)) != ERR) {
        // resizeterm() queues KEY_RESIZE itself: the resize was handled when the signal came.
        if (status == OK && key == 3 && !interrupt(ui)) end_by_signal(SIGINT);
        handle_key(ui, status, key);
        typed = true;
      }
    }
    if (typed) ui.dirty = true;
    const auto now = std::chrono::steady_clock::now();
    if (pacing && (look_now || now - last_look >= std::chrono::milliseconds(frame_ms))) {
      last_look = now;
      pacing = show_paced(ui);
    }
    if (ui.dirty && (typed || now - last_draw >= std::chrono::milliseconds(frame_ms))) {
      draw(ui);
      last_draw = now;
    }
  }
  restore_terminal();
  return 1;
}

Metrics metrics() { return metrics_store.load(); }

void window_shown(const WindowSnapshot& window) {
  pacer.window_opened(window.number);
  post([window](Ui& ui) {
    TuiWindow& w = ui.windows[window.number];
    w = TuiWindow{};
    w.view = window;
    w.order = ui.next_order++;
    for (const ControlState& c : window.controls)
      if (editable(c)) w.fields[c.id].text = c.text;
    w.focus = window.focus;
    if (find(w, w.focus) == nullptr) move_focus(w, 1);
  });
}

void caption_changed(int window, const std::string& caption) {
  if (pacer.caption(window, caption)) wake(wake_paced);
}

void control_changed(int window, const ControlState& control, ControlChange change) {
  if (change == ControlChange::progress) {
    if (pacer.progress(window, control)) wake(wake_paced);
    return;
  }
  post([window, control](Ui& ui) {
    auto found = ui.windows.find(window);
    if (found == ui.windows.end()) return;
    TuiWindow& w = found->second;
    ControlState* c = find(w, control.id);
    if (c == nullptr) return;
    const bool text_changed = c->text != control.text;
    *c = control;
    if (!editable(control)) {
      if (text_changed) lay_out_anew(w);
      return;
    }
    Field& field = w.fields[control.id];
    // Our own typing coming back: what is shown is already newer or the same.
    if (!field.typed.is_echo(control.text)) field.text = control.text;
  });
}

void focus_changed(int window, int control) {
  post([window, control](Ui& ui) {
    auto found = ui.windows.find(window);
    if (found == ui.windows.end()) return;
    TuiWindow& w = found->second;
    w.focus = control;
    w.dropped = 0;
    // The wizard moves the focus into a box after refusing its text: the next key replaces it.
    if (ControlState* c = find(w, control); c && editable(*c))
      w.fields[control].replace_on_type = !w.fields[control].text.empty();
  });
}

void window_moved(int window, int, int) {
  // Windows are centred on the terminal; a move raises the window as it does on a desktop.
  post([window](Ui& ui) {
    auto found = ui.windows.find(window);
    if (found != ui.windows.end()) found->second.order = ui.next_order++;
  });
}

void window_destroyed(int window, bool, int) {
  pacer.window_closed(window);
  post([window](Ui& ui) { ui.windows.erase(window); });
}

void message_opened(const MessageSnapshot& message) {
  post([message](Ui& ui) { ui.messages[message.number] = TuiMessage{message, ui.next_order++}; });
}

void message_closed(int message) {
  post([message](Ui& ui) { ui.messages.erase(message); });
}

void input_blocked(int window, bool blocked) {
  post([window, blocked](Ui& ui) {
    auto found = ui.windows.find(window);
    if (found != ui.windows.end()) found->second.view.blocked = blocked;
  });
}

// A person sees the window go; nothing more to say.
void gesture_refused(const std::string&) {}

// The terminal goes back to how it was before the process ends. The front end's thread does
// it (it alone calls ncurses); should it not answer in time, the saved modes are put back
// directly.
void process_ending(int) {
  if (std::this_thread::get_id() == ui_thread) {
    restore_terminal();
    return;
  }
  std::unique_lock<std::mutex> lock(ending_mutex);
  {
    std::lock_guard<std::mutex> queue_lock(queue_mutex);
    if (!accepting) return;
    accepting = false;
    queue.push_back([](Ui&) { restore_terminal(); });
    ended = true;
    wake(wake_work);
  }
  if (!ending_done.wait_for(lock, std::chrono::seconds(2), [] { return ending_finished; }))
    emergency_restore();
}

}  // namespace frontend
}  // namespace vxt
