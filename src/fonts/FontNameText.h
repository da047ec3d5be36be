// The text of a font's name. A PDF gives a font's name as bytes: mostly ASCII, but a Chinese,
// Japanese or Korean system font may be named in its own script, in UTF-16 or in the code
// page of its system.
#pragma once

#include <string>

// The name's text in UTF-8: bytes in UTF-16 after a byte-order mark, or without one where
// NUL bytes fall where UTF-16 puts the high bytes of Latin letters, well-formed UTF-8 (ASCII
// included) as they are, or text of an East Asian code page (GBK, Big5, Shift-JIS, Unified
// Hangul Code) where the bytes say so: a word of a system family's native name in that code
// page (黑体 in GBK), or, for a CID font, the code page of its character collection
// (collection may be null). Empty where the bytes are none of these: they name no face a
// reader could find.
std::string JXFontNameText(const char* bytes, int length, const char* collection);
