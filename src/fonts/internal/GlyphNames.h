// Reading the letters of glyph names that the glyph list does not hold.
#pragma once

#include "fonts/CharCodeToUnicode.h"

namespace glyphnames {

// The letters a composed glyph name spells, at most max of them; 0 when it spells none. A
// period starts a variant's suffix ("a.sc", "f_f_i.liga"), underscores join the names of a
// ligature's parts ("f_f_i", "T_h"), and a part may be a name of the glyph list, "uni" with
// one or more groups of four hexadecimal digits, "u" with four to six, or, after a "uni" part,
// a bare group of four ("uni0066_0069"). Only names with a suffix or a joint, and bare "uni"
// and "u" names ("uniA749", "uni00660069", "u1F600"), are read: the others are left to the
// glyph list and the numeric-name rules.
int composedNameValues(const char* name, Unicode* out, int max);

// True when the name is a glyph's number rather than its letter: letters, then decimal digits
// up to the end, where the letters say so ("glyph12", "index7", "cid123", "gid5") or the
// number is too large for a one-byte code ("g481"); never a "uni" or "u" name that gives
// Unicode values ("uniA749" is no "uniA" and 749). A font whose names number its glyphs
// tells nothing of its letters through any of its numbered names.
bool namesGlyphNumber(const char* name);

// True when the name is letters followed by decimal digits up to its end ("g65", "c32"), and
// not a "uni" or "u" name whose digits are hexadecimal ("uniA749").
bool isNumberedName(const char* name);

} // namespace glyphnames
