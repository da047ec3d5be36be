// Letter spacing that a string makes with its own offsets, as TJ arrays set tracked headings.
#pragma once

#include "foundation/JXArray.h"
#include "word/JXDocxPDFPageParser.h"

#include <vector>

// An offset stands clearly wider than the next narrower gap of its string (a word gap, see
// kJXDocxWordGapStep) when it is also wider by at least this share of the em: gaps of a
// point or two that differ by less read alike.
constexpr float kJXDocxWordGapStepEm = 0.05f;
// Letters spaced exactly alike (within this share of the em, as positions rounded to
// thousandths leave them) stand apart from word gaps by a lesser step than kerned ones do:
// this step and this share of the em (Hebrew tracked by a tenth of an em, its words 0.14 em
// apart; by 0.32 em, its words half an em apart).
constexpr float kJXDocxEvenGapSpreadEm = 0.01f;
constexpr float kJXDocxEvenGapStep = 1.3f;
constexpr float kJXDocxEvenGapStepEm = 0.035f;
// The lesser step parts words only with at least this many gaps above it.
constexpr size_t kJXDocxEvenWordGapsMin = 2;
// The word space of a font without a space glyph of its own, as a share of the em: Times sets
// 0.25, Helvetica and Arial 0.278, Computer Modern 0.333 (Type 3 bitmap fonts of TeX have no
// space glyph).
constexpr float kJXDocxNominalSpaceEm = 0.25f;
// Right-to-left letters told from their word gaps by the step among the string's own gaps
// (JXTrackedLineWordGap) are tracked up to this share of the em: Hebrew headings set apart by
// more than half an em keep their words.
constexpr float kJXDocxTrackedGroupedEmMax = 1.0f;
// Fewer letters spaced alike may be one-letter words: "x y z" set with word gaps of a fifth
// of an em reads as three words, "THEM" tracked by as much as one.
constexpr long kJXDocxTrackedGapsMin = 3;
// Two glyphs of a string set closer than this share of the merge gap (kerned or touching) show
// that it sets its words whole, as LaTeX and word processors set body text with offsets at
// word gaps only, or a bracket against a one-letter word: its gaps are word gaps. Tracked
// headings keep their letters a point and more apart.
constexpr float kJXDocxSetCloseShare = 0.5f;

// Notes the letter spacing of the strings of the page's text runs (JXDocxRunText, in drawing
// order) that set their glyphs apart: in a string drawn along one line, each glyph followed by
// a gap that reads as a letter gap keeps it as its trackingWidth, as character spacing would,
// so that the line reads the letters as a word. A gap parts words when it is as wide as the
// word gaps the string shows (blanks, clearly wider offsets), or, where it shows none, as wide
// as the font's own space (kJXDocxNominalSpaceEm without one), or kJXDocxOneLetterWordsSpaceShare
// of it between letters that spell no word (JXDocxLettersSpellWord); letters are spaced only when
// their gaps are clearly narrower than the word gaps (kJXDocxWordGapStep), when at least
// kJXDocxTrackedGapsMin gaps between letters are spaced, and up to half an em. A string
// that sets any two glyphs close (words set whole, with offsets only at their gaps) is left as
// it is, as is a range that no longer holds one string's glyphs in drawing order; digits of any
// script count as digits, which alone space nothing. Null runs are ignored.
void JXDocxNoteEvenlySpacedStrings(JXArray* runs, const std::vector<JXDocxDrawnString>& strings);
