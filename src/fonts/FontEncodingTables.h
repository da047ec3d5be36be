// The predefined simple-font encodings: glyph names and Unicode values by code. Constant data,
// safe to read from any thread.
#pragma once

// Glyph names by code, null where a code has none. 256 entries each, except
// PDFDocEncodingNames, which starts at code 24 (232 entries).
extern const char* AdobeWinAnsiEncodingNames[256];
extern const char* MacRomanEncodingNames[256];
extern const char* MacExpertEncodingNames[256];
extern const char* StandardEncodingNames[256];
extern const char* AdobeSymbolEncodingNames[256];
extern const char* ZapfEncodingNames[256];
extern const char* PDFDocEncodingNames[232];

// Unicode values by code, 0 where a code has none.
extern const unsigned short AdobeWinAnsiEncoding[256];
extern const unsigned short MacRomanEncoding[256];
extern const unsigned short MacExpertEncoding[256];
extern const unsigned short StandardEncoding[256];
extern const unsigned short AdobeSymbolEncoding[256];
extern const unsigned short ZapfEncoding[256];
extern const unsigned short PDFDocEncoding[256];
extern const unsigned short MSSymbolEncoding[256];

// Encoding numbers: 1 WinAnsi, 2 MacRoman, 3 MacExpert, 4 Standard, 5 Symbol, 6 ZapfDingbats,
// 7 PDFDoc, 8 Microsoft Symbol (Unicode table only).
// The Unicode table of encoding 1 to 8; null for any other number.
const unsigned short* PDF_UnicodesForPredefinedCharSet(int number);
// The glyph name of a code in encoding 1 to 7; null when the code has none.
const char* PDF_CharNameFromPredefinedCharSet(int number, unsigned char code);
// The first code whose value is unicode; 0 when none (indistinguishable from code 0).
int PDF_FindCode(const unsigned short* table, unsigned short unicode);
