// The writing system of a character, as far as telling text from bytes read in the wrong
// encoding needs it.
#pragma once

#include <cstdint>

// The script of a letter (and of the marks and digits of its block): Latin (ASCII, the micro
// sign, IPA and the Latin extensions), Greek, Cyrillic, Armenian, Hebrew, Arabic, Hangul, and Han
// with the Japanese kana, bopomofo and the full-width forms, which Chinese and Japanese text mix.
// Any other code point gets its 128-character block, which holds one script or none. Spacing
// modifier letters (U+02B0 to U+02FF) are a script of their own: text puts them beside IPA,
// not in words.
uint32_t JXTextScriptOf(uint32_t codePoint);

// Whether the code point is punctuation or a sign that text of any script uses (U+2002 to
// U+2BFF but for the bidirectional controls, CJK punctuation, the full-width and small forms,
// pictographs) or a combining mark any script's letters take (U+0300 to U+036F and their
// supplements).
bool JXTextIsCommonMark(uint32_t codePoint);
