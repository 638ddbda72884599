// The automation front end: the wizard driven by JSON lines on stdin, reporting on stdout.
//
// This protocol is a stable interface for tests, demos and outside checkers: extend it, never
// change what exists. One JSON object per line each way.
// Texts are bytes of the single-byte character set (Latin-1) inside the model and UTF-8 in
// JSON.
//
// Lines go out through a paced writer thread of their own (paced_line_writer.h), so a driver
// that reads slowly holds up only its own view, never the model's lock and with it every
// wizard thread.
#include <chrono>
#include <iostream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "frontends/automation/driver_link.h"
#include "frontends/automation/paced_line_writer.h"
#include "frontends/support/metrics_store.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/host_addresses.h"
#include "platform/socket.h"

namespace vxt {
namespace {

using nlohmann::json;

// Declared ahead because writer() hands it to the writer, which formats each progress line only
// when writing it.
std::string progress_line_text(const ProgressLine& p);

// Used until _exit, by every thread. Lines go out at most every 10 ms: a driver sees the
// latest position of a bar, not every step.
PacedLineWriter& writer() {
  // Allocated and never deleted, so no static destructor can run under a thread that is still
  // putting lines.
  static auto* w =
      new PacedLineWriter(write_to_driver, progress_line_text, std::chrono::milliseconds(10));
  return *w;
}

// Used until the process ends, by whichever thread asks last.
MetricsStore& metrics_store() {
  static auto* store = new MetricsStore;
  return *store;
}

// Each byte is its own code point; bytes from 0x80 take two UTF-8 bytes, so 0xE9 becomes 0xC3
// 0xA9.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// JSON strings are valid UTF-8 once parsed; characters beyond Latin-1 become '?', as a
// single-byte system shows what it cannot hold.
std::string utf8_to_latin1(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 110xxxxx two, 1110xxxx three, anything else four.
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    // A sequence cut off by the string's end is copied byte by byte.
    if (i + static_cast<std::size_t>(length) > text.size()) length = 1;
    if (length == 1) {
      out += static_cast<char>(c);
    } else if (length == 2) {
      // Rebuilds the code point: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9, while 0xC4 0x80 gives
      // 0x100, which does not fit and becomes '?'.
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      out += code <= 0xFF ? static_cast<char>(code) : '?';
    } else {
      // Three- and four-byte sequences always lie beyond Latin-1, so each becomes a single '?'.
      out += '?';
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string line_text(const json& line) {
  // Compact, on one line, with non-ASCII left as UTF-8; invalid UTF-8 becomes U+FFFD instead of
  // making dump throw.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Only queues the line; the writer thread sends it.
void emit(const json& line) { writer().put(line_text(line)); }

// Called by the writer thread at write time, so a coalesced progress line shows the newest state.
std::string progress_line_text(const ProgressLine& p) {
  return line_text({{"event", "progress"},
                    {"window", p.window},
                    {"control", p.control},
                    {"min", p.min},
                    {"max", p.max},
                    {"pos", p.pos}});
}

// Errors are ordinary queued lines, kept in order with the events around them.
void emit_error(const std::string& text) { emit({{"event", "error"}, {"text", text}}); }

const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::push_button:
      return "push_button";
    case ControlKind::static_text:
      return "static_text";
    case ControlKind::edit:
      return "edit";
    case ControlKind::progress_bar:
      return "progress_bar";
    case ControlKind::drop_down_list:
      return "drop_down_list";
    case ControlKind::ipv4_field:
      return "ipv4_field";
    case ControlKind::icon:
      return "icon";
  }
  // Reached by a kind not listed above.
  return "unknown";
}

json items_json(const ControlState& c) {
  json items = json::array();
  for (const std::string& item : c.items) items.push_back(latin1_to_utf8(item));
  return items;
}

json control_json(const ControlState& c) {
  json j = {{"id", c.id}, {"kind", kind_name(c.kind)}, {"text", latin1_to_utf8(c.text)}};
  // The default flag appears only on push buttons carrying style_default, and only as true.
  if (c.kind == ControlKind::push_button && (c.style & style_default)) j["default"] = true;
  if (c.kind == ControlKind::progress_bar) {
    j["min"] = c.range_min;
    j["max"] = c.range_max;
    j["pos"] = c.position;
  }
  // Lists carry their items as UTF-8 together with the selected index.
  if (c.kind == ControlKind::drop_down_list) {
    j["items"] = items_json(c);
    j["selected"] = c.selected;
  }
  return j;
}

// ---- the driver's lines ----

bool started = false;

// The window a line names: "window", or "dialog" for the newest open window of that template.
bool target_window(const json& line, int* window, std::string* error) {
  // An integer window wins over dialog when both are given; a non-integer window falls through to
  // dialog.
  if (line.contains("window") && line["window"].is_number_integer()) {
    *window = line["window"].get<int>();
    return true;
  }
  if (line.contains("dialog") && line["dialog"].is_number_integer()) {
    *window = gesture::newest_window_of_dialog(line["dialog"].get<int>());
    // newest_window_of_dialog gives 0 when no window of that template is open.
    if (*window != 0) return true;
    *error = "no open window of dialog " + std::to_string(line["dialog"].get<int>());
    return false;
  }
  *error = "missing window";
  return false;
}

bool integer_field(const json& line, const char* name, int* value, std::string* error) {
  if (!line.contains(name) || !line[name].is_number_integer()) {
    *error = std::string("missing or non-integer field ") + name;
    return false;
  }
  *value = line[name].get<int>();
  return true;
}

// Every field is checked before anything is set, so a refused start changes nothing and may be
// sent again.
bool apply_start(const json& line, void (*start_wizard)(), std::string* error) {
  if (started) {
    *error = "start was already given";
    return false;
  }
  if (line.contains("clock")) {
    // Negative and fractional numbers fail is_number_unsigned; the cap keeps the later cast exact.
    if (!line["clock"].is_number_unsigned() || line["clock"].get<std::uint64_t>() > 0xFFFFFFFFu) {
      *error = "clock must be a 32-bit unsigned number";
      return false;
    }
  }
  std::uint32_t addresses[8];
  int count = 0;
  if (line.contains("addresses")) {
    // The size check before the loop keeps count within the eight slots of addresses.
    if (!line["addresses"].is_array() || line["addresses"].size() > 8) {
      *error = "addresses must be a list of at most 8 dotted IPv4 texts";
      return false;
    }
    for (const json& a : line["addresses"]) {
      if (!a.is_string() || !dotted_to_address(a.get<std::string>().c_str(), &addresses[count])) {
        *error = "addresses must be a list of at most 8 dotted IPv4 texts";
        return false;
      }
      ++count;
    }
  }
  // Starts from the stored metrics, so a start without screen keeps the stored width and height.
  frontend::Metrics metrics = metrics_store().load();
  if (line.contains("screen")) {
    const json& s = line["screen"];
    if (!s.is_object() || !s.contains("w") || !s.contains("h") || !s["w"].is_number_integer() ||
        !s["h"].is_number_integer()) {
      *error = "screen must be {\"w\":int,\"h\":int}";
      return false;
    }
    metrics.screen_width = s["w"].get<int>();
    metrics.screen_height = s["h"].get<int>();
  }
  if (line.contains("clock"))
    set_clock_reading(static_cast<std::uint32_t>(line["clock"].get<std::uint64_t>()));
  if (line.contains("addresses")) set_host_addresses_override(addresses, count);
  // Stored before start_wizard, which runs on this reading thread, so the wizard's first windows
  // see the new screen.
  metrics_store().store(metrics);
  started = true;
  start_wizard();
  return true;
}

bool apply(const json& line, void (*start_wizard)(), std::string* error) {
  if (!line.is_object() || !line.contains("action") || !line["action"].is_string()) {
    *error = "a line must be an object with an \"action\"";
    return false;
  }
  const std::string action = line["action"].get<std::string>();
  // start is the one action taken before started is set; a later start is refused inside
  // apply_start.
  if (action == "start") return apply_start(line, start_wizard, error);
  if (!started) {
    *error = "the first line must be a start action";
    return false;
  }
  if (action == "advance_clock") {
    if (!line.contains("ms") || !line["ms"].is_number_unsigned() ||
        line["ms"].get<std::uint64_t>() > 0xFFFFFFFFu) {
      *error = "ms must be a 32-bit unsigned number";
      return false;
    }
    advance_clock(static_cast<std::uint32_t>(line["ms"].get<std::uint64_t>()));
    return true;
  }
  if (action == "virtual_sleeps") {
    // Both fields are checked before set_virtual_sleeps is called, so a half-valid line changes
    // nothing.
    for (const char* name : {"from_ms", "real_ms"}) {
      if (!line.contains(name) || !line[name].is_number_unsigned() ||
          line[name].get<std::uint64_t>() > 0xFFFFFFFFu) {
        *error = std::string(name) + " must be a 32-bit unsigned number";
        return false;
      }
    }
    set_virtual_sleeps(static_cast<unsigned>(line["from_ms"].get<std::uint64_t>()),
                       static_cast<unsigned>(line["real_ms"].get<std::uint64_t>()));
    return true;
  }
  int window = 0;
  int control = 0;
  // dismiss names its window by number only; it is handled before target_window, so dialog is not
  // accepted here.
  if (action == "dismiss") {
    return integer_field(line, "window", &window, error) && gesture::dismiss(window, error);
  }
  // Every later action shares this lookup, so an unknown action with a bad target reports the
  // target error first.
  if (!target_window(line, &window, error)) return false;
  if (action == "press") {
    return integer_field(line, "control", &control, error) &&
           gesture::press(window, control, error);
  }
  if (action == "type") {
    if (!integer_field(line, "control", &control, error)) return false;
    if (!line.contains("text") || !line["text"].is_string()) {
      *error = "missing text";
      return false;
    }
    // The driver's UTF-8 text becomes model bytes; characters beyond Latin-1 arrive as '?'.
    return gesture::type_text(window, control, utf8_to_latin1(line["text"].get<std::string>()),
                              error);
  }
  if (action == "select") {
    int index = 0;
    // The && chain stops at the first missing field, leaving its message in error.
    return integer_field(line, "control", &control, error) &&
           integer_field(line, "index", &index, error) &&
           gesture::select(window, control, index, error);
  }
  if (action == "key") {
    // A missing or non-string key counts as empty and gets the same error as an unknown one.
    const std::string key =
        line.contains("key") && line["key"].is_string() ? line["key"].get<std::string>() : "";
    if (key == "enter") return gesture::key_enter(window, error);
    if (key == "escape") return gesture::key_escape(window, error);
    *error = "key must be \"enter\" or \"escape\"";
    return false;
  }
  if (action == "close") return gesture::close(window, error);
  *error = "unknown action " + action;
  return false;
}

}  // namespace

namespace frontend {

int run(int, char**, void (*start_wizard)()) {
  // The wizard lives as long as its driver; the end of input alone changes nothing.
  link_to_driver();
  // The writer thread runs before the first line is read, since any accepted or refused line may
  // emit.
  writer().start();
  std::string text;
  while (std::getline(std::cin, text)) {
    // A lone \r is what getline leaves of an empty CRLF line.
    if (text.empty() || text == "\r") continue;
    std::string error;
    // With exceptions off, a parse failure yields a discarded value instead of throwing.
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded()) {
      emit_error("malformed JSON line");
    } else if (!apply(line, start_wizard, &error)) {
      emit_error(error);
    }
  }
  // The end of input changes nothing: the wizard ends the process.
  idle_until_process_end();
}

Metrics metrics() { return metrics_store().load(); }

void window_shown(const WindowSnapshot& w) {
  json controls = json::array();
  for (const ControlState& c : w.controls) controls.push_back(control_json(c));
  // One open line carries the whole window: caption, modality, focus, position, size and every
  // control.
  emit({{"event", "open"},
        {"window", w.number},
        {"dialog", w.dialog},
        {"caption", latin1_to_utf8(w.caption)},
        {"modal", w.modal},
        {"controls", controls},
        {"focus", w.focus},
        {"x", w.x},
        {"y", w.y},
        {"w", w.width},
        {"h", w.height}});
}

void caption_changed(int window, const std::string& caption) {
  emit({{"event", "caption"}, {"window", window}, {"text", latin1_to_utf8(caption)}});
}

void control_changed(int window, const ControlState& c, ControlChange change) {
  switch (change) {
    case ControlChange::text:
      emit({{"event", "text"},
            {"window", window},
            {"control", c.id},
            {"text", latin1_to_utf8(c.text)}});
      break;
    case ControlChange::progress:
      // Progress goes through put_progress, which keeps one unwritten line per window and control,
      // so a fast bar sends its latest position rather than every step.
      writer().put_progress({window, c.id, c.range_min, c.range_max, c.position});
      break;
    case ControlChange::list:
      emit({{"event", "list"},
            {"window", window},
            {"control", c.id},
            {"items", items_json(c)},
            {"selected", c.selected}});
      break;
  }
}

void focus_changed(int window, int control) {
  emit({{"event", "focus"}, {"window", window}, {"control", control}});
}

void window_moved(int window, int x, int y) {
  emit({{"event", "move"}, {"window", window}, {"x", x}, {"y", y}});
}

void window_destroyed(int window, bool had_result, int result) {
  json line = {{"event", "destroy"}, {"window", window}};
  // result appears only when the window ended with one.
  if (had_result) line["result"] = result;
  emit(line);
}

void message_opened(const MessageSnapshot& m) {
  emit({{"event", "message"},
        {"window", m.number},
        {"owner", m.owner != 0 ? json(m.owner) : json(nullptr)},
        {"title", latin1_to_utf8(m.title)},
        {"text", latin1_to_utf8(m.text)},
        {"task_modal", m.task_modal}});
}

// A message window's close uses the same destroy event as other windows, without a result.
void message_closed(int message) { emit({{"event", "destroy"}, {"window", message}}); }

// The driver learns of blocking from the message events themselves.
void input_blocked(int, bool) {}

// Refused gestures reach the driver as error lines, like refused driver lines.
void gesture_refused(const std::string& text) { emit_error(text); }

// Everything queued goes out first; nothing any thread does afterwards is printed.
void process_ending(int status) {
  // finish returns once the queue, exit line included, is written or the reader has gone; put
  // drops anything offered later.
  writer().finish(line_text({{"event", "exit"}, {"status", status}}));
}

}  // namespace frontend
}  // namespace vxt
