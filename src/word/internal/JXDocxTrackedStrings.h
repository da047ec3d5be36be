// Letter spacing that a string makes with its own offsets, as TJ arrays set tracked headings.
#pragma once

#include "foundation/JXArray.h"
#include "word/JXDocxPDFPageParser.h"

#include <vector>

// Notes the letter spacing of the strings of the page's text runs (JXDocxRunText, in drawing
// order) that set their glyphs apart by even gaps: in a string drawn along one line whose
// letters all stand apart alike, each glyph followed by about that gap, or less, keeps it as
// its trackingWidth, as character spacing would, so that the line reads the letters as a word.
// A blank glyph or a clearly larger gap still parts words. A string that sets any two glyphs
// close (words set whole, with offsets only at their gaps), spaces fewer than four letters
// alike, or spaces a digit from a letter as its letters (a list of one-character words) is
// left as it is, as is a range that no longer holds one string's glyphs in drawing order.
// Null runs are ignored.
void JXDocxNoteEvenlySpacedStrings(JXArray* runs, const std::vector<JXDocxDrawnString>& strings);
