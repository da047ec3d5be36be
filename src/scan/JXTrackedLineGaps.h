// The word gaps of a line whose letters are all set apart, each glyph placed on its own or
// spaced by offsets, with no blank drawn: its gaps, sorted, fall into letter gaps and word gaps
// at a step. Docx, txt and slides read such right-to-left lines by the same step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One gap between neighbouring glyphs of the line, in points, and the em of its glyphs.
struct JXTrackedLineGap {
    float width = 0, em = 0;
};

// A step parts letter gaps from word gaps when the wider stands this ratio and share of the em
// above the narrower; above letter gaps spaced exactly alike (within kJXTrackedEvenSpreadEm, as
// positions rounded to thousandths leave them) the lesser step kJXTrackedEvenStep and
// kJXTrackedEvenStepEm will do (Hebrew tracked by a tenth of an em, its words 0.14 em apart; by
// 0.32 em, its words half an em apart), where at least kJXTrackedEvenWordGapsMin gaps stand
// above it: one pair kerned a little wider inside a tracked word is no word gap.
constexpr float kJXTrackedWordGapStep = 1.6f;
constexpr float kJXTrackedWordGapStepEm = 0.05f;
constexpr float kJXTrackedEvenStep = 1.3f;
constexpr float kJXTrackedEvenStepEm = 0.035f;
constexpr float kJXTrackedEvenSpreadEm = 0.01f;
constexpr size_t kJXTrackedEvenWordGapsMin = 2;
// Letters tracked unevenly (kerning kept under wide tracking, offsets rounded differently)
// still fall into two groups where the step between them is this ratio, this share of the em
// and kJXTrackedGroupedSpreadShare times the spread of the letter gaps below it (Hebrew tracked
// by 0.28-0.32 em, its words 0.43-0.47 em apart), with at least kJXTrackedEvenWordGapsMin gaps
// above it.
constexpr float kJXTrackedGroupedStep = 1.25f;
constexpr float kJXTrackedGroupedStepEm = 0.1f;
constexpr float kJXTrackedGroupedSpreadShare = 2.5f;
// Where fewer than `fewWordGaps` gaps stand above the step, they part words only at
// kJXTrackedLoneWordGapEm or more: in a word alone on its line (a heading, a table cell) a pair
// kerned wider is no word gap (kJXTrackedFewWordGaps). Lines placed glyph by glyph by their
// matrices may take kJXTrackedPlacedFewWordGaps: two such pairs are no word gaps either.
constexpr size_t kJXTrackedFewWordGaps = 2;
constexpr size_t kJXTrackedPlacedFewWordGaps = 3;
constexpr float kJXTrackedLoneWordGapEm = 0.25f;
// Fewer letter gaps below the step than this show no letter spacing: "x y z" or a pair of
// one-letter words may stand apart as words do.
constexpr size_t kJXTrackedLetterGapsMin = 3;
// Gaps are measured from positions and widths given to thousandths: within this share of the
// em a gap reaches a threshold it was drawn at.
constexpr float kJXTrackedGapRoundingEm = 0.005f;

// Of the line's gaps (any order; sorted in place), the largest step above at least
// kJXTrackedLetterGapsMin of them: true with `letterGap` the widest gap below it and `wordGap`
// the narrowest above it; false, the outputs untouched, where no step shows (letters set apart
// alike, a row of one-letter words).
bool JXTrackedLineWordGap(std::vector<JXTrackedLineGap>& gaps, JXTrackedLineGap& letterGap,
                          JXTrackedLineGap& wordGap, size_t fewWordGaps = kJXTrackedFewWordGaps);

// Whether right-to-left letters set apart, four or more, run through their alphabet in either
// order, every one the letter beside the one before (Hebrew final forms counting as their
// letter): a row of one-letter words ("א ב ג  ד ה ו", however grouped) lists letters, it spells
// no tracked words.
bool JXTrackedLettersListAlphabet(const std::vector<uint32_t>& letters);
