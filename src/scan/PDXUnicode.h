// Glyph text to clean UTF-8: the Unicode cells the interpreter reports for one glyph become
// text the writers can use. Output never holds surrogate code points, stray continuation
// bytes or bytes 0xF8-0xFF.
#pragma once

#include <cstdint>

// Rewrites two known multi-code maps in place: tab, CR, space, no-break space becomes one
// space; hyphen-minus, soft hyphen, hyphen becomes one hyphen (U+2010). Returns true when
// it changed the cells.
bool FixUnusualUnicodeMap(unsigned int* cells, int* count);

// Rewrites a glyph's cells in place into the letters a reader searches for: a ligature
// (U+FB00-FB06) becomes its letters, an Arabic presentation form the letters it presents
// (U+FEE3 MEEM INITIAL FORM gives U+0645, U+FEFB the two letters lam and alef), and a
// radical or compatibility ideograph that is the glyph's only character becomes its unified
// ideograph (U+2F47 KANGXI RADICAL SUN gives U+65E5), and a vertical presentation form that is
// the glyph's only character becomes the mark it presents (U+FE12 gives U+3002). Among
// several characters such CJK forms are left to PDXUTF162UTF8, which drops them beside the
// unified character. Letters that would not fit capacity cells, or capacity bytes of UTF-8,
// leave the glyph as it was. Returns the new count, at most capacity.
int PDXNormalizeGlyphCells(unsigned int* cells, int count, int capacity);

// The letters an Arabic presentation form (U+FB50-FDFF, U+FE70-FEFF) stands for, by its
// compatibility decomposition, into out; a mark's form gives the mark alone, without the
// space that carries it in a chart. Returns their count; 0 for any other code point or when
// they do not fit capacity. Other letters, U+06BE and U+06CC among them, are no forms.
int PDXArabicFormLetters(uint32_t cp, uint32_t* out, int capacity);

// The unified ideograph of a CJK radical or compatibility ideograph; any other code point
// unchanged.
uint32_t PDXUnifiedIdeograph(uint32_t cp);

// Writes the cells (code points or UTF-16 units) as UTF-8 without a terminator. Returns the
// byte count; 0 for bad arguments, an unpaired high surrogate, a value above U+10FFFF, or
// text that does not fit whole. A lone low surrogate becomes U+FFFD.
int PDXUTF162UTF8(const unsigned int* cells, int count, char* out, int capacity);

// In place on a zero-terminated buffer: tab, LF and CR become spaces, other controls below
// 0x20 are dropped, well-formed UTF-8 sequences are kept, and every other byte above 0x7F
// (a lead without its continuation bytes, a stray continuation byte, 0xF8-0xFF, an overlong
// or surrogate form) is dropped. Never makes the text longer.
void PDXReplaceAndCleanControlChars_UTF8(char* text);

// True for the four cells 9, 13, 32, 160.
bool IsUnusualUnicodeMap(const unsigned int* cells, int count);
// The white-space code points of Unicode.
bool IsWhiteSpace(uint16_t code);
// UTF-16 surrogate pair of a code point from U+10000.
void EnCode(uint32_t codePoint, uint16_t* high, uint16_t* low);
// Masks both units to 10 bits in place and combines them.
void DeCode(uint32_t* codePoint, uint16_t* high, uint16_t* low);
// Two bytes, high first, for values up to U+FFFF; else 0.
int PDXUnicode2UCS2(uint32_t codePoint, char* out, int capacity);
