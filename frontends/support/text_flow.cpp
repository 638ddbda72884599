/*
 * Splits text at hard breaks and wraps each line to a width measured by the caller's TextAdvance.
 * hard_lines cuts at "\r\n", "\r" or "\n". flow_text may first join each paragraph's lines, then
 * wrap_line breaks at spaces and cuts over-wide words by binary search. widest_hard_line gives the
 * width at which flow_text, without reflow, wraps no line.
 */
#include "frontends/support/text_flow.h"

#include <algorithm>

namespace vxt {

std::vector<std::string> hard_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // "\r\n" counts as one break. The last line is pushed after the loop, so "a\r\n" gives "a"
      // and "", and empty text gives one empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  lines.push_back(line);
  return lines;
}

namespace {

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

// The longest prefix of `word` (at least one byte) that fits `width`.
std::size_t fitting_prefix(std::string_view word, int width, const TextAdvance& advance) {
  // low starts at 1, so a piece takes at least one byte and the cutting loop always advances. The
  // middle rounds up so that setting low moves it. For "abcdef" with four bytes fitting, middle 4
  // fits and low becomes 4, then middle 5 fails and high becomes 4.
  std::size_t low = 1, high = word.size();
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (advance(word.substr(0, middle)) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// Wraps one line of words into `out`.
void wrap_line(std::string_view line, int width, const TextAdvance& advance,
               std::vector<std::string>* out) {
  // Blank lines and lines that fit are kept unchanged, blanks included.
  if (trimmed(line).empty() || advance(line) <= width) {
    out->emplace_back(line);
    return;
  }
  std::string current;
  std::size_t i = 0;
  // Leading blanks belong to the first line (indentation), as the text has them.
  while (i < line.size() && line[i] == ' ') current.push_back(line[i++]);
  while (i < line.size()) {
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(i, end - i);
    i = end;
    while (i < line.size() && line[i] == ' ') ++i;
    if (word.empty()) continue;
    const std::string candidate =
        trimmed(current).empty() ? current + std::string(word) : current + " " + std::string(word);
    if (advance(candidate) <= width) {
      current = candidate;
      continue;
    }
    if (!trimmed(current).empty()) {
      out->push_back(current);
      current.clear();
    }
    // A word wider than the whole box goes in pieces.
    while (!word.empty() && advance(word) > width) {
      const std::size_t piece = fitting_prefix(word, width, advance);
      out->emplace_back(word.substr(0, piece));
      word.remove_prefix(piece);
    }
    current = std::string(word);
  }
  if (!current.empty() || out->empty()) out->push_back(current);
}

}  // namespace

bool is_banner_line(std::string_view line) {
  const std::string_view text = trimmed(line);
  // A lone "*" is not a banner, but "* * * Warning * * *" is.
  return text.size() >= 2 && text.front() == '*' && text.back() == '*';
}

std::vector<std::string> flow_text(std::string_view text, int width, const TextAdvance& advance,
                                   bool reflow) {
  std::vector<std::string> source = hard_lines(text);
  if (reflow) {
    // Lines of one paragraph join into one, to wrap anew; empty and banner lines stay alone.
    std::vector<std::string> joined;
    bool open = false;
    for (const std::string& line : source) {
      const bool alone = trimmed(line).empty() || is_banner_line(line);
      if (alone) {
        joined.push_back(line);
        open = false;
      } else if (open) {
        // A continuation line loses its own indentation and joins with one space. The paragraph's
        // first line keeps its indentation.
        joined.back() += " ";
        joined.back() += trimmed(line);
      } else {
        joined.push_back(line);
        open = true;
      }
    }
    source.swap(joined);
  }
  std::vector<std::string> lines;
  // A width below 1 counts as 1, so over-wide words still go in pieces of at least one byte.
  for (const std::string& line : source) wrap_line(line, std::max(1, width), advance, &lines);
  return lines;
}

int widest_hard_line(std::string_view text, const TextAdvance& advance) {
  int widest = 0;
  for (const std::string& line : hard_lines(text)) widest = std::max(widest, advance(line));
  return widest;
}

}  // namespace vxt
