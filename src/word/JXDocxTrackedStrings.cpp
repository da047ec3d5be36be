// Letter spacing made with a string's own offsets: the gaps of a tracked heading are told from
// the gaps between its words.
#include "word/internal/JXDocxTrackedStrings.h"

#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "scan/JXTrackedLineGaps.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxRunJoin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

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

// What a glyph's text starts with: a blank, a letter of any script, a digit of any script
// (by its Unicode category), or none of them (a leader's dot, punctuation).
enum class Kind { blank, letter, digit, other };

Kind kindOf(const JXDocxRunText* r) {
    if (r->startsWithBlank || r->endsWithBlank)
        return Kind::blank;
    const char* t = r->text != nullptr ? r->text->UTF8String() : "";
    uint32_t cp = JXFirstCodePoint(t);
    if (JXIsLetter(cp))
        return Kind::letter;
    return JXIsDigit(cp) ? Kind::digit : Kind::other;
}

// One gap of the string between two glyphs that are no blanks: after glyph `at`, and whether
// blanks stand in it (a word gap the string shows).
struct Gap {
    long at, next;
    float width;
    bool acrossBlank;
    Kind before, after;
};

// The gaps of the string of the runs first .. end-1 (one string's glyphs along one line);
// false when its glyphs leave that line or some two are set close (words set whole, as most
// strings with offsets set them, or a bracket against a one-letter word).
bool stringGaps(JXObject* const* slots, long first, long end, std::vector<Gap>& gaps) {
    gaps.clear();
    long last = -1; // the last glyph that is no blank
    bool blankSince = false;
    for (long k = first; k < end; k++) {
        if (k > first && !nextOfString(runAt(slots, k - 1), runAt(slots, k)))
            return false;
        JXDocxRunText* r = runAt(slots, k);
        Kind kind = kindOf(r);
        if (kind == Kind::blank) {
            blankSince = last >= 0;
            continue;
        }
        if (last >= 0) {
            JXDocxRunText* before = runAt(slots, last);
            float width = r->ctmInfo.xLeft - before->ctmInfo.xRight;
            if (!blankSince && width < kJXDocxSetCloseShare * JXDocxLineMergeGapOf(before))
                return false;
            gaps.push_back(Gap{last, k, width, blankSince, kindOf(before), kind});
        }
        last = k;
        blankSince = false;
    }
    return true;
}

// The narrowest gap of the string that reads as a word gap by the string alone: one across a
// blank, or the narrowest of the offsets that stand clearly wider than the narrower gaps of
// the string (a step of kJXDocxWordGapStep from the next narrower one, with at least
// kJXDocxTrackedGapsMin gaps below it, or of kJXDocxEvenGapStep where those are right-to-left
// letters spaced exactly alike); infinity without one. `letters` becomes the widest gap below it,
// and evenLetters whether the lesser step parted them.
float evidentWordGap(const std::vector<Gap>& gaps, float em, bool rightToLeft,
                     std::vector<float>& widths, float& letters, bool& evenLetters) {
    constexpr float none = std::numeric_limits<float>::infinity();
    float across = none;
    widths.clear();
    for (const Gap& g : gaps) {
        if (g.acrossBlank)
            across = std::min(across, g.width);
        else
            widths.push_back(g.width);
    }
    std::sort(widths.begin(), widths.end());
    letters = widths.empty() ? 0 : widths.back();
    // The narrower gaps are a word's letters, as many as letters spaced alike must be; where
    // no clear step stands above them, right-to-left letters spaced exactly alike are parted
    // from the word gaps by a lesser one (such a line draws no blank to tell its words by).
    for (bool even : {false, true})
        for (size_t i = (size_t)kJXDocxTrackedGapsMin - 1; i + 1 < widths.size(); i++) {
            float lo = widths[i], hi = widths[i + 1];
            if (even && (!rightToLeft || lo - widths[0] > kJXDocxEvenGapSpreadEm * em))
                break;
            // So slight a step shows words only where it recurs: one pair kerned a little
            // wider inside a tracked word (a heading of one word) is no word gap.
            if (even && widths.size() - (i + 1) < kJXDocxEvenWordGapsMin)
                break;
            float step = even ? kJXDocxEvenGapStep : kJXDocxWordGapStep;
            float stepEm = even ? kJXDocxEvenGapStepEm : kJXDocxWordGapStepEm;
            if (hi >= step * lo - kJXDocxGapRoundingEm * em && hi - lo >= stepEm * em) {
                letters = lo;
                evenLetters = even;
                return std::min(across, hi);
            }
        }
    return across;
}

// A right-to-left string whose letters are all set apart, wider or less evenly than the word
// gaps above tell (evidentWordGap): its gaps between glyphs that are no blanks, read as a
// tracked line's are (JXTrackedLineWordGap). True with `wordGap` the narrowest gap that parts
// words, `letters` the widest that does not.
bool groupedWordGap(const std::vector<Gap>& gaps, float em, float& wordGap, float& letters) {
    thread_local std::vector<JXTrackedLineGap> widths;
    widths.clear();
    for (const Gap& g : gaps) {
        if (g.acrossBlank)
            return false;
        widths.push_back(JXTrackedLineGap{g.width, em});
    }
    JXTrackedLineGap letter, word;
    if (!JXTrackedLineWordGap(widths, letter, word))
        return false;
    wordGap = word.width - kJXTrackedGapRoundingEm * em;
    letters = letter.width;
    return true;
}

// The letters of the runs first .. end-1, in letters.
const std::vector<uint32_t>& lettersOf(JXObject* const* slots, long first, long end,
                                       std::vector<uint32_t>& letters) {
    letters.clear();
    for (long k = first; k < end; k++) {
        const char* t = runAt(slots, k)->text != nullptr ? runAt(slots, k)->text->UTF8String() : "";
        while (t != nullptr && *t != '\0') {
            uint32_t cp = jx_decode_utf8(&t);
            if (JXIsLetter(cp))
                letters.push_back(cp);
        }
    }
    return letters;
}

// Notes the letter spacing of the runs first .. end-1, drawn by one string, one glyph each.
void settleString(JXObject* const* slots, long first, long end, std::vector<Gap>& gaps,
                  std::vector<float>& widths, std::vector<uint32_t>& spelt) {
    if (!stringGaps(slots, first, end, gaps) || gaps.empty())
        return;
    JXDocxRunText* head = runAt(slots, first);
    float em = head->ctmInfo.fontSize.width;
    float letters = 0;
    bool even = false;
    const char* drawn = head->text != nullptr ? head->text->UTF8String() : "";
    bool rightToLeft =
        (unsigned char)drawn[0] >= 0x80 && JXDocxIsRightToLeftWordLetter(JXFirstCodePoint(drawn));
    float wordGap = evidentWordGap(gaps, em, rightToLeft, widths, letters, even);
    bool grouped = false;
    if (rightToLeft) {
        // Letters that run through the alphabet are one-letter words, however grouped.
        const std::vector<uint32_t>& read = lettersOf(slots, first, end, spelt);
        if (JXTrackedLettersListAlphabet(read))
            return;
        if (!std::isfinite(wordGap) || letters > kJXDocxTrackingEmMax * em)
            grouped = groupedWordGap(gaps, em, wordGap, letters);
        if (grouped)
            even = true;
    }
    // Gaps from this width on part words.
    float parting;
    if (grouped) {
        parting = wordGap;
    } else if (std::isfinite(wordGap)) {
        // Letters read as one word when their gaps are clearly narrower than the word gaps the
        // string shows, however kerning varies them.
        float step = even ? kJXDocxEvenGapStep : kJXDocxWordGapStep;
        if (!(step * letters <= wordGap + kJXDocxGapRoundingEm * em))
            return;
        parting = wordGap;
    } else {
        // Gaps all alike: as wide as the font's own space, they part words (one-letter words
        // in a list), narrower they space a word's letters out; letters that spell no word
        // ("Y N Y N Y") are parted by gaps nearly as wide.
        float space = head->blankWidth > 0 ? head->blankWidth : kJXDocxNominalSpaceEm * em;
        parting = space;
        if (JXDocxLettersSpellWord(lettersOf(slots, first, end, spelt)) == 0)
            parting = kJXDocxOneLetterWordsSpaceShare * space;
    }
    // Only the gaps between letters tell: digits spaced apart may be numbers of their own (a
    // form's boxes, a table's columns), and dots set apart alike a leader. Letter spacing is
    // no wider than half an em; more may part columns.
    long spaced = 0;
    for (const Gap& g : gaps) {
        if (g.acrossBlank || g.width >= parting || g.before != Kind::letter ||
            g.after != Kind::letter)
            continue;
        if (g.width > (grouped ? kJXDocxTrackedGroupedEmMax : kJXDocxTrackingEmMax) * em)
            return;
        spaced += g.width > JXDocxLineMergeGapOf(runAt(slots, g.at));
    }
    if (spaced < kJXDocxTrackedGapsMin)
        return;
    // Character spacing may have noted as much already. Digits and punctuation among the
    // letters keep the spacing too ("REPORT 2024", "U.S.A." spaced out), but not the dots of
    // a leader beside each other.
    for (const Gap& g : gaps) {
        if (g.acrossBlank || g.width >= parting ||
            (g.before == Kind::other && g.after == Kind::other))
            continue;
        JXDocxRunText* r = runAt(slots, g.at);
        r->trackingWidth = std::max(r->trackingWidth, g.width);
    }
    // Word gaps a lesser step above such letters may be narrower than the spacing joins (see
    // JXDocxJoinGapAfter): they are noted as word gaps.
    if (!even)
        return;
    for (const Gap& g : gaps) {
        if (g.acrossBlank || g.width < parting)
            continue;
        JXDocxRunText* r = runAt(slots, g.next);
        r->wordGapBefore = 1;
        r->wordGapFrom = runAt(slots, g.at)->pdfScanIndex;
    }
}

} // namespace

void JXDocxNoteEvenlySpacedStrings(JXArray* runs, const std::vector<JXDocxDrawnString>& strings) {
    if (runs == nullptr)
        return;
    JXObject* const* slots = runs->slots;
    std::vector<Gap> gaps;
    std::vector<float> widths;
    std::vector<uint32_t> letters;
    for (const JXDocxDrawnString& s : strings)
        if (s.first >= 0 && s.end <= runs->count && s.end - s.first > kJXDocxTrackedGapsMin)
            settleString(slots, s.first, s.end, gaps, widths, letters);
}
