// Writing direction of text, from its letters: Hebrew, Arabic and the scripts near them read
// from the right, Latin, Greek, CJK and the like and the digits from the left; spaces,
// punctuation and marks take the direction of what surrounds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool JXIsRightToLeftLetter(uint32_t codePoint);
bool JXIsLeftToRightLetter(uint32_t codePoint);

// 1 when the UTF-8 text has right-to-left letters and no left-to-right letters or digits, -1
// when it has left-to-right ones, 0 when it has neither. Null is 0.
int JXTextDirection(const char* utf8);

// True when the UTF-8 text has more right-to-left letters than left-to-right letters and
// digits: a paragraph of such text reads from the right.
bool JXTextIsMainlyRightToLeft(const char* utf8);

// Glyph texts drawn left to right, as a line shows them, put in reading order: each
// right-to-left stretch (its glyphs and the neutral ones between them) is reversed, and with
// `rightToLeft` (a line that reads from the right) the order of the stretches is reversed
// too. A glyph's own text stays whole. Returns the glyphs' indices in reading order.
std::vector<size_t> JXReadingOrder(const std::vector<std::string>& glyphs, bool rightToLeft);

// A text whose glyphs end at the byte offsets `glyphEnds` (drawing order, left to right), in
// reading order by JXReadingOrder; the line reads from the right when it is mainly
// right-to-left. Leading spaces of a glyph's text are a glyph of their own. Offsets that do
// not fall on a character boundary are ignored.
std::string JXTextInReadingOrder(const std::string& text, const std::vector<long>& glyphEnds);
