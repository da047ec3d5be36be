// Writing direction of text, from its letters: Hebrew, Arabic and the scripts near them read
// from the right, Latin, Greek, CJK and the like and the digits from the left; spaces,
// punctuation and marks take the direction of what surrounds them.
#pragma once

#include "foundation/jx_utf8.h"

#include <cstdint>
#include <string>
#include <vector>

// A decimal digit of any script (Unicode category Nd): ASCII, Arabic-Indic, Devanagari,
// full-width and the rest. A digit is told by its category, never by the block it lies in.
bool JXIsDigit(uint32_t codePoint);
// A letter of any script (Unicode categories Lu, Ll, Lt, Lm and Lo); digits, marks and
// symbols are none.
bool JXIsLetter(uint32_t codePoint);
// An opening bracket or quote (Unicode categories Ps and Pi, and the straight quotes).
bool JXIsOpeningMark(uint32_t codePoint);
// Digits, of right-to-left scripts too, read from the left: a number keeps its order in
// right-to-left text.
bool JXIsRightToLeftLetter(uint32_t codePoint);
bool JXIsLeftToRightLetter(uint32_t codePoint);
// A combining mark of a right-to-left script (Hebrew points, Arabic harakat and shadda).
bool JXIsRightToLeftMark(uint32_t codePoint);
// A combining mark of any script (Unicode categories Mn, Mc and Me): accents, tone marks,
// Indic vowel signs. Fonts often draw them without an advance of their own.
bool JXIsCombiningMark(uint32_t codePoint);
// True when the UTF-8 text is not empty and every code point of it is a combining mark; null
// is false.
bool JXTextIsCombiningMarks(const char* utf8);
// A conjoining Hangul vowel or final consonant jamo (U+1160-U+11FF, U+D7B0-U+D7FF): with the
// leading consonant before it, it makes one syllable, and fonts draw it over that consonant,
// often without an advance of its own.
bool JXIsJamoVowelOrFinal(uint32_t codePoint);
// True when the UTF-8 text is not empty and every code point of it goes with the letter drawn
// before it: combining marks, and conjoining vowel and final jamo. Null is false.
bool JXTextJoinsLetterBefore(const char* utf8);
// `before` followed by `after`, where Hangul jamo that meet are composed into the syllable
// they make, as Unicode composes them (a modern leading consonant and vowel, and such a
// syllable and a modern final); older jamo, which no syllable holds, stay as they are. Null
// texts count as empty.
std::string JXJoinHangulJamo(const char* before, const char* after);
// An Arabic letter that joins the letter before it but never the one after it (alef, dal,
// reh, waw, teh marbuta and their kin): the gap after it may lie inside a word.
bool JXIsRightJoiningLetter(uint32_t codePoint);
// A letter of the Arabic script, which joins its letters and so has no width of its own
// apart from its neighbours.
bool JXIsArabicLetter(uint32_t codePoint);
// A Hangul syllable or jamo: Korean parts its words with spaces, though its letters are as
// wide as ideographs.
bool JXIsHangul(uint32_t codePoint);

// What a gap of `gap` between the letters `before` and `after` (in reading order), in text of
// `em` size, says of words: 1 when it parts two words (Korean syllables a sixth of an em
// apart, however wide the font's space), -1 when it lies inside a word (a kerning gap after
// an Arabic letter that does not join the next one), 0 when the letters leave it to the
// caller's rules. In Korean text (amongHangul) a gap between two Chinese characters parts
// words as one between two Hangul syllables does.
int JXGapBetweenLetters(uint32_t before, uint32_t after, float gap, float em,
                        bool amongHangul = false);
// The same for the last letter of the UTF-8 text `before` and the first of `after`; null or
// empty texts give 0.
int JXGapBetweenTexts(const char* before, const char* after, float gap, float em,
                      bool amongHangul = false);
// Whether the UTF-8 text holds Hangul (see JXIsHangul).
bool JXHoldsHangul(const char* utf8);

// The first and the last code point of a UTF-8 text; 0 for null or empty text.
uint32_t JXFirstCodePoint(const char* utf8);
uint32_t JXLastCodePoint(const char* utf8);
// The last code point that is no right-to-left mark: the letter a word ends in, though its
// vowel marks follow it.
uint32_t JXLastBaseCodePoint(const char* utf8);

// 1 when the UTF-8 text has right-to-left letters and no left-to-right letters or digits, -1
// when it has left-to-right ones, -2 when it has digits of a right-to-left script (Arabic-Indic
// ones) and neither (a number of right-to-left text: it reads from the left, but apart from a
// Latin word beside it), 0 when it has none of them. Null is 0.
int JXTextDirection(const char* utf8);

// True when the UTF-8 text has more right-to-left letters than left-to-right letters: a
// paragraph of such text reads from the right. Digits count for neither side: Hebrew and
// Arabic text holds numbers as Latin text does, and a form's line of a short word and a long
// number reads from the right.
bool JXTextIsMainlyRightToLeft(const char* utf8);

// False when none of the n bytes can start a right-to-left letter (U+0590-08FF,
// U+FB1D-FDFF, U+FE70-FEFF, U+10800-10FFF, U+1E800-1EFFF) as the UTF-8 decoder reads it:
// two-byte forms from D6-DF, three-byte ones from E0 or EF, four-byte ones from F0. However
// the bytes align, a text without these bytes decodes to no such letter, so it is not mainly
// right-to-left: most text is told so without being decoded. Inline: asked of runs' texts.
inline bool JXTextMayHoldRightToLeftLetter(const char* bytes, long n) {
    for (long i = 0;; i++) {
        i += (long)jx_ascii_prefix_length(bytes + i, n - i);
        if (i >= n)
            return false;
        unsigned char c = (unsigned char)bytes[i];
        if ((c >= 0xD6 && c <= 0xE0) || c == 0xEF || c == 0xF0)
            return true;
    }
}

// The direction each glyph reads in, from the directions JXTextDirection gives them (drawing
// order, left to right): letters and numbers keep theirs; spaces and punctuation between two
// letters of one direction (a number of right-to-left text counts as right-to-left) take it,
// between two numbers stay in the number, and elsewhere, at the line's ends too, take the
// line's: right-to-left (1) with `rightToLeft`, else left-to-right (-1).
std::vector<int> JXResolvedDirections(const std::vector<int>& directions, bool rightToLeft);

// True when the UTF-8 text is a number: it holds a digit, and besides digits only the marks
// a number holds ("1,250", "12/34", "3.5", "12:30", "-5", "50%", the Arabic decimal and
// thousands signs). A blank ends a number. Null is false.
bool JXTextIsNumber(const char* utf8);

// JXResolvedDirections for glyphs whose texts are known. In a line that reads from the right,
// numbers set apart by a blank read as the bidirectional algorithm reads them: each number
// from the left, the numbers from the right ("12 34" after a Hebrew word shows as "34 12"), so
// the blanks between them take the line's direction. Not where a Latin word stands among the
// numbers with no right-to-left letter between them: there the numbers read with the word.
std::vector<int> JXResolvedDirections(const std::vector<int>& directions, bool rightToLeft,
                                      const std::vector<std::string>& texts);

// Glyphs of a line (drawing order): a percent sign touching a digit on either side, with no
// blank between, takes the digit's direction in `resolved`, as a number's terminator does: in a
// line read from the right "3.5%" stays whole, its sign not moved to the number's other side.
void JXKeepPercentWithNumbers(const std::vector<std::string>& texts, std::vector<int>& resolved);

// The bracket or quote that a right-to-left reader sees in place of `codePoint` ("(" for ")"),
// or `codePoint` itself; JXMirroredText maps each character of a UTF-8 text so.
uint32_t JXMirroredCodePoint(uint32_t codePoint);
std::string JXMirroredText(const std::string& utf8);

// Glyph texts drawn left to right, as a line shows them, put in reading order: each glyph reads
// in its direction by JXResolvedDirections, the glyphs fall into stretches of one direction,
// each right-to-left stretch is reversed, and with `rightToLeft` (a line that reads from the
// right) the order of the stretches is reversed too. A glyph's own text stays whole. Returns
// the glyphs' indices in reading order; `mirrored`, when given, tells per glyph whether it reads
// from the right, so that its brackets are to be mirrored (JXMirroredText): a bracket drawn
// as "(" to the left of a Latin word in Arabic text closes it.
std::vector<size_t> JXReadingOrder(const std::vector<std::string>& glyphs, bool rightToLeft,
                                   std::vector<bool>* mirrored = nullptr);

// A text whose glyphs end at the byte offsets `glyphEnds` (drawing order, left to right), in
// reading order by JXReadingOrder; the line reads from the right when it is mainly
// right-to-left. Leading spaces of a glyph's text are a glyph of their own. Offsets that do
// not fall on a character boundary are ignored.
std::string JXTextInReadingOrder(const std::string& text, const std::vector<long>& glyphEnds);
