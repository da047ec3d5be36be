// Words as the page drew them, for the steps that tell copies of text from text.
#pragma once

#include "foundation/JXObject.h"

#include <vector>

// The word of each of the n text runs (JXDocxRunText, in the page's drawing order): glyphs
// that one text-showing operator drew one after another along one line, each starting where
// the one before ended or a little beyond, share a number; a blank, a turned glyph, a glyph
// of another operator or one that steps back or away starts another; a glyph whose text object
// is unknown is a word of its own. Numbers grow along the runs from 0.
std::vector<long> JXDocxDrawnWords(JXObject* const* runs, long n);
