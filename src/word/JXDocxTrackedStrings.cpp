// Letter spacing made with a string's own offsets: the even gaps of a tracked heading are told
// from the gaps between its words.
#include "word/internal/JXDocxTrackedStrings.h"

#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A gap is as even as the string's common gap from half of it (kerning inside a spaced word)
// up to this share of it, or this share of the em, more; a wider one parts words.
constexpr float kEvenGapSlackShare = 0.25f;
constexpr float kEvenGapSlackEm = 0.05f;
// Fewer gaps alike may part one-letter words ("x y z" set with word gaps).
constexpr long kEvenGapsMin = 3;

JXDocxRunText* runAt(JXObject* const* slots, long i) {
    return static_cast<JXDocxRunText*>(slots[i]);
}

// b is the glyph that a's string draws next, along a's line (a string's glyphs are all turned
// or none). Mirroring right-to-left text may have moved glyphs of other strings in between.
bool nextOfString(const JXDocxRunText* a, const JXDocxRunText* b) {
    return b->textObject == a->textObject && b->ShowTextIndex == a->ShowTextIndex &&
           b->textObject != 0 && b->pdfScanIndex == a->pdfScanIndex + 1 &&
           std::fabs(b->ctmInfo.yBase - a->ctmInfo.yBase) < kJXDocxLineMergeBaseline &&
           b->ctmInfo.xLeft > a->ctmInfo.xLeft && !JXDocxIsSideRunText(b);
}

// What a glyph's text starts with: a blank, a letter of any script, a digit, or none of them
// (a leader's dot, punctuation).
enum class Kind { blank, letter, digit, other };

Kind kindOf(const JXDocxRunText* r) {
    if (r->startsWithBlank || r->endsWithBlank)
        return Kind::blank;
    const char* t = r->text != nullptr ? r->text->UTF8String() : "";
    unsigned char c = (unsigned char)t[0];
    if (c < 0x80) {
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
            return Kind::letter;
        return c >= '0' && c <= '9' ? Kind::digit : Kind::other;
    }
    uint32_t cp = JXFirstCodePoint(t);
    // Digits of other scripts count as letters here, as they seldom stand apart alike.
    return JXIsRightToLeftLetter(cp) || JXIsLeftToRightLetter(cp) ? Kind::letter : Kind::other;
}

float gapAfter(JXObject* const* slots, long k) {
    return runAt(slots, k + 1)->ctmInfo.xLeft - runAt(slots, k)->ctmInfo.xRight;
}

// The common gap between the letters of the string of the runs first .. end-1 (one string's
// glyphs along one line) when its glyphs all stand apart, 0 when some are set close (words set
// whole, as most strings with offsets set them, or a bracket against a one-letter word) or
// fewer than kEvenGapsMin letters stand apart. Notes the glyphs' kinds as far as it reads.
float evenLetterGap(JXObject* const* slots, long first, long end, std::vector<Kind>& kinds,
                    std::vector<float>& gaps) {
    kinds.clear();
    gaps.clear();
    kinds.push_back(kindOf(runAt(slots, first)));
    for (long k = first; k + 1 < end; k++) {
        kinds.push_back(kindOf(runAt(slots, k + 1)));
        Kind a = kinds[(size_t)(k - first)], b = kinds[(size_t)(k + 1 - first)];
        if (a == Kind::blank || b == Kind::blank)
            continue;
        float gap = gapAfter(slots, k);
        if (gap < kJXDocxLineMergeGap / 2)
            return 0;
        // Only the gaps between letters tell: digits spaced apart may be numbers of their own
        // (a form's boxes, a table's columns), and dots set apart alike a leader.
        if (a == Kind::letter && b == Kind::letter)
            gaps.push_back(gap);
    }
    if ((long)gaps.size() < kEvenGapsMin)
        return 0;
    auto middle = gaps.begin() + (long)(gaps.size() - 1) / 2;
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle;
}

// The runs first .. end-1, drawn by one string, one glyph each.
void settleString(JXObject* const* slots, long first, long end, std::vector<float>& gaps,
                  std::vector<Kind>& kinds) {
    float even = evenLetterGap(slots, first, end, kinds, gaps);
    float em = runAt(slots, first)->ctmInfo.fontSize.width;
    // A gap the line closes anyway, or one too wide for letter spacing (columns apart).
    if (!(even > kJXDocxLineMergeGap && even <= kJXDocxTrackingEmMax * em))
        return;
    float low = even / 2;
    float high = even + std::max(kEvenGapSlackShare * even, kEvenGapSlackEm * em);
    long alike = 0;
    for (float gap : gaps)
        alike += gap <= high;
    if (alike < kEvenGapsMin)
        return;
    for (long k = first; k + 1 < end; k++) {
        if (!nextOfString(runAt(slots, k), runAt(slots, k + 1)))
            return;
        Kind a = kinds[(size_t)(k - first)], b = kinds[(size_t)(k + 1 - first)];
        if (a == Kind::blank || b == Kind::blank)
            continue;
        float gap = gapAfter(slots, k);
        // Glyphs set closer than the letters, or a digit spaced from a letter like them: a list
        // of one-character words ("0 1 2 A B C", code in a typewriter face) rather than one.
        if (gap < low || (gap <= high && ((a == Kind::digit && b == Kind::letter) ||
                                          (a == Kind::letter && b == Kind::digit))))
            return;
    }
    // Character spacing may have noted as much already. Digits and punctuation among the
    // letters keep the spacing too ("REPORT 2024", "U.S.A." spaced out), but not the dots of
    // a leader beside each other.
    for (long k = first; k + 1 < end; k++) {
        Kind a = kinds[(size_t)(k - first)], b = kinds[(size_t)(k + 1 - first)];
        float gap = gapAfter(slots, k);
        if (a != Kind::blank && b != Kind::blank && (a != Kind::other || b != Kind::other) &&
            gap >= low && gap <= high) {
            JXDocxRunText* r = runAt(slots, k);
            r->trackingWidth = std::max(r->trackingWidth, gap);
        }
    }
}

} // namespace

void JXDocxNoteEvenlySpacedStrings(JXArray* runs, const std::vector<JXDocxDrawnString>& strings) {
    if (runs == nullptr)
        return;
    JXObject* const* slots = runs->slots;
    std::vector<float> gaps;
    std::vector<Kind> kinds;
    for (const JXDocxDrawnString& s : strings)
        if (s.first >= 0 && s.end <= runs->count && s.end - s.first > kEvenGapsMin)
            settleString(slots, s.first, s.end, gaps, kinds);
}
