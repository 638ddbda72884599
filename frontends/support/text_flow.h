// Breaking a text into the lines a box shows, in any front end's units.
//
// The wizard's texts carry their own line breaks ("\r\n"): an empty line parts paragraphs, a
// banner line ("* * * Warning * * *") stands alone, and inside a paragraph the breaks were set
// for the templates' font. A front end measures runs of text in its own units (pixels of its
// font, or character cells) and gets the lines back; words wrap at spaces, and a word wider
// than the box is cut where it must be, so no letter is ever lost off the right edge.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vxt {

// How wide a run of bytes is set, in the front end's units.
using TextAdvance = std::function<int(std::string_view)>;

// The text's own lines: "\r\n", "\n" and a lone "\r" each end one; no line keeps a break.
std::vector<std::string> hard_lines(std::string_view text);

// A line that stands apart from the sentence around it: after trimming, it begins and ends
// with '*' ("* * * Warning * * *").
bool is_banner_line(std::string_view line);

// The lines of `text` set `width` wide. Every hard line break is kept unless `reflow` is set:
// then the breaks inside a paragraph become spaces, while empty lines and banner lines stay
// lines of their own. Spaces at a wrap are dropped; an empty text is one empty line.
std::vector<std::string> flow_text(std::string_view text, int width, const TextAdvance& advance,
                                   bool reflow);

// The widest of the text's own lines.
int widest_hard_line(std::string_view text, const TextAdvance& advance);

}  // namespace vxt
