// Helpers shared by the JXString implementation files.
#pragma once

#include "foundation/JXString.h"

#include <cstdint>

namespace jx_internal {

// A new autoreleased string of n bytes (no buffer when bytes is null).
JXString* autoreleasedBytes(char const* bytes, int64_t n);
// Byte offset of character index `index` in text of `length` bytes, walking by the lead-byte
// table; length when the index is at or past the end.
int64_t byteOffsetOfCharacter(char const* text, int64_t length, int64_t index);
// First occurrence of pattern (patternLength bytes) at or after byte `from`, or -1.
int64_t findBytes(char const* text, int64_t length, char const* pattern, int64_t patternLength,
                  int64_t from);

} // namespace jx_internal
