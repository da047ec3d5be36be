// What a character is by its Unicode general category, whatever its script: a letter, a
// decimal digit (Arabic-Indic and Devanagari digits as much as ASCII ones), a combining mark, or
// something else (punctuation, symbols, blanks, unassigned code points).
#pragma once

#include <cstdint>

enum class JXUnicodeKind { letter, digit, mark, other };

// Categories L*, Nd, M* and the rest; code points past U+10FFFF are other.
JXUnicodeKind JXUnicodeKindOf(uint32_t codePoint);
