// East Asian Windows code pages in simple fonts. A PDF maker that writes the text of a
// Chinese, Japanese or Korean system font without embedding it may leave the text in the
// system's code page: two bytes a character, under a simple font and WinAnsiEncoding. What
// tells it is the font's name (SimSun, or its Chinese name in GBK bytes), a charset it declares, or
// an /Encoding that names one of the code page's CMaps.
#pragma once

namespace widecodes {

struct CodePage {
    const char* collection; // the character collection of its CMap
    const char* cMapName;   // the predefined CMap that reads its codes
    int language;           // the font language of its script (14, 15, 16 or 17)
};

// The code page a font name stands for: a Chinese, Japanese or Korean system font's name in
// Latin letters, or in the bytes of its own code page or of UTF-8; null for any other name.
// name holds len bytes (a PDF name may hold any byte but NUL).
const CodePage* codePageOfFontName(const char* name, int len);

// The code page a declared charset names ("GB2312", "Big5", "ShiftJIS", "Hangul" and their
// kin, written in any case with or without separators); null for anything else.
const CodePage* codePageOfCharSet(const char* charSet, int len);

// The code page of a Windows character set number, as a /WinCharSet entry gives it (128
// Shift-JIS, 129 Hangul, 134 GB2312, 136 Big5); null for any other.
const CodePage* codePageOfWindowsCharSet(int number);

// The collection of a predefined CMap of an East Asian code page named as a simple font's
// /Encoding (GBK-EUC-H, ETen-B5-H, 90ms-RKSJ-H, KSCms-UHC-H and their kin); null otherwise.
const char* collectionOfEncodingCMap(const char* cMapName);

// The font language of a character collection's script; 0 for an unknown collection.
int languageOfCollection(const char* collection);

} // namespace widecodes
