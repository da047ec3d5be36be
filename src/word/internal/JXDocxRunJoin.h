// Whether a line being made joins run r into the run that starts its group: r drawn n places
// after first, on its baseline, further right, starting within the merge gap of the end of prev
// (the run drawn just before r) widened by that run's letter spacing (trackingWidth), or after
// a gap the line's gaps tell a letter gap and never after one they tell a word gap
// (wordGapBefore, where prev is the neighbour they told it from), in the same property, and
// not after a blank that was left out (a word set close to the one before stays a word), nor
// across the end of a right-to-left stretch mirrored into reading order (the glyphs that touch
// there were not neighbours as drawn). The column layout asks the same to know whether making
// a line would join runs at all.
#pragma once

#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxTrackedStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The widest gap after run r that joins the next glyph into its word: kJXDocxLineMergeGap, but
// less than half the font's word space in text so small (under about 7 points) that a point is
// a word gap: a drawing's title block set at 2 to 3.5 points, placed word by word.
inline float JXDocxLineMergeGapOf(const JXDocxRunText* r) {
    float space = r->blankWidth > 0 ? r->blankWidth : r->pdfSpaceWidth;
    return space > 0 ? std::min(kJXDocxLineMergeGap, kJXDocxMergeGapSpaceShare * space)
                     : kJXDocxLineMergeGap;
}

// A letter of a right-to-left script whose words a gap alone may part, with no blank drawn:
// Arabic, and Hebrew.
bool JXDocxIsRightToLeftWordLetter(uint32_t cp);

// Whether right-to-left letters stand either side of the gap between runs l and r.
inline bool JXDocxRightToLeftLettersAround(const JXDocxRunText* l, const JXDocxRunText* r) {
    const char* a = l->text != nullptr ? l->text->UTF8String() : nullptr;
    const char* b = r->text != nullptr ? r->text->UTF8String() : nullptr;
    // Right-to-left letters are never ASCII: most pairs are answered by a byte.
    if (a == nullptr || b == nullptr || (unsigned char)b[0] < 0x80 || *a == '\0')
        return false;
    return JXDocxIsRightToLeftWordLetter(JXFirstCodePoint(b)) &&
           JXDocxIsRightToLeftWordLetter(JXLastBaseCodePoint(a));
}

// The narrowest gap between right-to-left letters set in l's size that may part words: a
// tenth of an em. In text under about 10 points it is narrower than the point a merge allows.
inline float JXDocxRightToLeftWordGapLeast(const JXDocxRunText* l) {
    return (kJXDocxWordGapMinEm - kJXDocxGapRoundingEm) * std::fabs(l->ctmInfo.fontSize.width);
}

// Whether a right-to-left letter stands on one side of the gap between runs l and r (or texts
// a and b) and a letter or digit of another script on the other: a Latin word or a number set in a tracked
// right-to-left line is spaced as the line's words are.
inline bool JXDocxRightToLeftLetterBeside(const char* a, const char* b) {
    if (a == nullptr || b == nullptr || *a == '\0' || *b == '\0')
        return false;
    size_t n = strlen(a);
    if ((unsigned char)b[0] < 0x80 && (unsigned char)a[n - 1] < 0x80)
        return false;
    uint32_t before = JXLastBaseCodePoint(a), after = JXFirstCodePoint(b);
    bool left = JXDocxIsRightToLeftWordLetter(before), right = JXDocxIsRightToLeftWordLetter(after);
    uint32_t other = left ? after : before;
    return left != right && !JXIsRightToLeftLetter(other) &&
           (JXIsLetter(other) || JXIsDigit(other));
}

inline bool JXDocxRightToLeftLetterBeside(const JXDocxRunText* l, const JXDocxRunText* r) {
    return JXDocxRightToLeftLetterBeside(l->text != nullptr ? l->text->UTF8String() : nullptr,
                                         r->text != nullptr ? r->text->UTF8String() : nullptr);
}

// Whether a gap after run l, spaced out by character spacing, stands a step above that spacing
// that letters spaced exactly alike show: their words carry no blank to tell them by.
inline bool JXDocxTrackedGapOpen(const JXDocxRunText* l, float gap) {
    float tracking = l->trackingWidth;
    float em = std::fabs(l->ctmInfo.fontSize.width);
    return tracking > 0 && gap >= kJXDocxEvenGapStep * tracking - kJXDocxGapRoundingEm * em &&
           gap - tracking >= kJXDocxEvenGapStepEm * em;
}

// Whether a gap between runs l and r, beyond l's letter spacing, is as wide as a word gap of
// right-to-left letters though narrower than the merge gap; or, l spaced out by character
// spacing, a tracked word gap (JXDocxTrackedGapOpen) beside a right-to-left letter.
inline bool JXDocxRightToLeftGapOpen(const JXDocxRunText* l, const JXDocxRunText* r, float gap) {
    float open = gap - std::max(0.0f, l->trackingWidth);
    bool word = open >= JXDocxRightToLeftWordGapLeast(l) && open < kJXDocxLineMergeGap;
    if (word && JXDocxRightToLeftLettersAround(l, r))
        return true;
    return JXDocxTrackedGapOpen(l, gap) &&
           (JXDocxRightToLeftLettersAround(l, r) || JXDocxRightToLeftLetterBeside(l, r));
}

// The widest gap after run l that leaves the next run r in its word: l's merge gap, but less
// than a tenth of an em between right-to-left letters.
inline float JXDocxLetterMergeGap(const JXDocxRunText* l, const JXDocxRunText* r) {
    float merge = JXDocxLineMergeGapOf(l);
    float least = JXDocxRightToLeftWordGapLeast(l);
    return least < merge && JXDocxRightToLeftLettersAround(l, r) ? least : merge;
}

// The widest gap after run prev that joins the next glyph into its word: its merge gap,
// widened by its letter spacing, as long as the gap is not clearly wider than that spacing (a
// word gap of a letter-spaced line, narrower than the merge gap and the spacing together).
inline float JXDocxJoinGapAfter(const JXDocxRunText* prev) {
    float merge = JXDocxLineMergeGapOf(prev);
    float tracking = prev->trackingWidth;
    if (!(tracking > 0))
        return merge;
    return std::max(merge, std::min(merge + tracking, kJXDocxWordGapStep * tracking));
}

inline bool JXDocxRunJoinsGroup(const JXDocxRunText* first, const JXDocxRunText* r, long n,
                                const JXDocxRunText* prev) {
    // The property comparison, the dearest test, comes last. The gaps of the line may have
    // told a letter gap or a word gap already.
    return std::fabs(r->ctmInfo.yBase - first->ctmInfo.yBase) < kJXDocxLineMergeBaseline &&
           r->pdfScanIndex == first->pdfScanIndex + n && r->ctmInfo.xLeft > first->ctmInfo.xLeft &&
           (r->wordGapBefore != 0 && r->wordGapFrom == prev->pdfScanIndex
                ? r->wordGapBefore < 0 && r->ctmInfo.xLeft > prev->ctmInfo.xLeft
                : r->ctmInfo.xLeft - prev->ctmInfo.xRight < JXDocxJoinGapAfter(prev) &&
                      !JXDocxRightToLeftGapOpen(prev, r,
                                                r->ctmInfo.xLeft - prev->ctmInfo.xRight)) &&
           !r->afterBlank && r->inRightToLeftStretch == first->inRightToLeftStretch &&
           IsEqualRPr(r->rProperty, first->rProperty);
}

// Before the blanks leave a line: each run drawn next after a blank, going on along the
// blank's line, is noted as following it (afterBlank), as the join above asks. A producer
// may set a word so close after its blank (overlapping it) that, the blank left out, the gap
// alone would read as none. The runs (JXDocxRunText) in drawing order; isBlank(i) tells the
// blanks among them.
template <class Blank>
void JXDocxMarkRunsAfterBlanks(JXObject* const* runs, long count, Blank isBlank) {
    JXDocxRunText* blank = nullptr;
    for (long i = 0; i < count; i++) {
        auto* run = static_cast<JXDocxRunText*>(runs[i]);
        if (isBlank(i)) {
            blank = run;
            continue;
        }
        if (blank != nullptr && !JXDocxIsSideRunText(run) &&
            run->pdfScanIndex > blank->pdfScanIndex &&
            JXDocxRunText::IsSameBaseLine(blank->ctmInfo.yBase, run->ctmInfo.yBase) &&
            run->ctmInfo.xLeft >= blank->ctmInfo.xLeft)
            run->afterBlank = true;
        blank = nullptr;
    }
}
