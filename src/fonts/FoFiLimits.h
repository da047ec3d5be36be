// Limits shared by the font-program parsers and the font code that feeds them.
#ifndef JX_FONTS_FOFILIMITS_H
#define JX_FONTS_FOFILIMITS_H

// Embedded font programs above this size are refused as too large: no real font comes
// near it, and the parsers' signed 32-bit offsets stay far from overflow.
const int fofiMaxFontFileLength = 64 * 1024 * 1024;

#endif
