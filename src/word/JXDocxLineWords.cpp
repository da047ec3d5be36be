// Word gaps read along a line: the gaps of a stretch of glyphs are sorted into those inside
// words and those between them, as a reader sorts them at a glance.
#include "word/internal/JXDocxLineWords.h"

#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxRunJoin.h"
#include "word/internal/JXDocxTrackedStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Latin, Greek and Cyrillic letters, digits and the punctuation around them: scripts that part
// their words with spaces and set each letter on its own. Others (joined, unspaced or
// right-to-left scripts) have rules of their own.
bool readScript(uint32_t cp) {
    return cp < 0x0530 || (cp >= 0x1E00 && cp <= 0x1FFF) || (cp >= 0x2000 && cp <= 0x206F);
}

enum class Kind { letter, digit, other, unread };

Kind kindOf(uint32_t cp) {
    if (cp == 0 || !readScript(cp))
        return Kind::unread;
    if (JXIsLetter(cp))
        return Kind::letter;
    return JXIsDigit(cp) ? Kind::digit : Kind::other;
}

// The small letter of a capital of Latin-1, Greek and Cyrillic (the letters whose order in the
// alphabet is their order in Unicode); others as they are.
uint32_t folded(uint32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
        (cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    return cp;
}

// A small letter of the blocks folded() reads.
bool isSmall(uint32_t cp) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 0xDF && cp <= 0xFF && cp != 0xF7) ||
           (cp >= 0x3AC && cp <= 0x3CE) || (cp >= 0x430 && cp <= 0x45F);
}

// Letters whose vowels are told below: Latin up to its extended blocks, Greek and Cyrillic.
bool toldScript(uint32_t cp) {
    return cp < 0x0250 || (cp >= 0x0370 && cp <= 0x03FF) || (cp >= 0x0400 && cp <= 0x04FF);
}

// A vowel of Latin (with its accents), Greek or Cyrillic, of a folded letter.
bool isVowel(uint32_t c) {
    switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
        return true;
    default:
        break;
    }
    if (c >= 0xE0 && c <= 0xFC)
        return c <= 0xE6 || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF6) || c >= 0xF8;
    if (c >= 0x100 && c <= 0x17F)
        return c <= 0x105 || (c >= 0x112 && c <= 0x11B) || (c >= 0x128 && c <= 0x131) ||
               (c >= 0x14C && c <= 0x153) || (c >= 0x168 && c <= 0x173);
    if (c >= 0x370 && c <= 0x3FF) {
        static const uint32_t greek[] = {0x386, 0x388, 0x389, 0x38A, 0x38C, 0x38E, 0x38F,
                                         0x390, 0x3AC, 0x3AD, 0x3AE, 0x3AF, 0x3B0, 0x3B1,
                                         0x3B5, 0x3B7, 0x3B9, 0x3BF, 0x3C5, 0x3C9, 0x3CA,
                                         0x3CB, 0x3CC, 0x3CD, 0x3CE};
        return std::binary_search(std::begin(greek), std::end(greek), c);
    }
    static const uint32_t cyrillic[] = {0x430, 0x435, 0x438, 0x43E, 0x443, 0x44B, 0x44D,
                                        0x44E, 0x44F, 0x451, 0x454, 0x456, 0x457};
    return std::binary_search(std::begin(cyrillic), std::end(cyrillic), c);
}

JXDocxRunText* runAt(JXObject* const* runs, long i) {
    return static_cast<JXDocxRunText*>(runs[i]);
}

const char* textOf(const JXDocxRunText* r) {
    const char* t = r->text != nullptr ? r->text->UTF8String() : nullptr;
    return t != nullptr ? t : "";
}

float emOf(const JXDocxRunText* r) {
    return std::fabs(r->ctmInfo.fontSize.width);
}

// Upright glyphs read from the left, with a size to measure their gaps by.
bool readable(const JXDocxRunText* r) {
    return r != nullptr && !JXDocxIsSideRunText(r) && !r->inRightToLeftStretch &&
           *textOf(r) != '\0' && emOf(r) > 0 && std::isfinite(r->ctmInfo.xLeft) &&
           std::isfinite(r->ctmInfo.xRight);
}

Kind beforeOf(const JXDocxLineGap& g) {
    return kindOf(JXLastCodePoint(g.leftText));
}

Kind afterOf(const JXDocxLineGap& g) {
    return kindOf(JXFirstCodePoint(g.rightText));
}

void appendLetters(const char* t, std::vector<uint32_t>& letters) {
    while (*t != '\0') {
        uint32_t cp = jx_decode_utf8(&t);
        if (JXIsLetter(cp))
            letters.push_back(cp);
    }
}

// A capital of the letters JXDocxLettersSpellWord tells (Latin up to its Extended-A block,
// Greek and Cyrillic).
bool isCapital(uint32_t cp) {
    if (folded(cp) != cp)
        return true;
    if (cp >= 0x100 && cp <= 0x137)
        return cp % 2 == 0;
    if (cp >= 0x139 && cp <= 0x148)
        return cp % 2 == 1;
    if (cp >= 0x14A && cp <= 0x177)
        return cp % 2 == 0;
    if (cp == 0x178 || cp == 0x179 || cp == 0x17B || cp == 0x17D)
        return true;
    return cp == 0x386 || (cp >= 0x388 && cp <= 0x38F) || cp == 0x3AA || cp == 0x3AB;
}

bool allCapitals(const std::vector<uint32_t>& letters) {
    return !letters.empty() && std::all_of(letters.begin(), letters.end(), isCapital);
}

// Gaps set alike: their spread is what kerning gives a spaced-out word's letters, and none
// stands a step above the others.
bool alike(float lo, float hi) {
    return hi - lo <= kJXDocxKernSpreadEm &&
           hi < kJXDocxWordGapStep * std::max(lo, kJXDocxWordGapStepEm);
}

// Whether a stretch's gap of `ems` is as wide as `least`, rounding apart.
bool reaches(float ems, float least) {
    return ems >= least - kJXDocxGapRoundingEm;
}

// Tells the gaps first .. end-1 of a line, one stretch.
class Stretch {
public:
    // The kinds of the glyphs by each gap are read once: the groups are told over and over.
    Stretch(JXDocxLineGap* first, JXDocxLineGap* end) : first_(first), end_(end) {
        read_.reserve(count());
        for (const JXDocxLineGap* g = first_; g != end_; g++) {
            Kind before = beforeOf(*g), after = afterOf(*g);
            read_.push_back(Read{!g->blank && !(before == Kind::other && after == Kind::other),
                                 before == Kind::letter && after == Kind::letter});
        }
    }
    void tell();

private:
    // Gaps from .. to-1 of a word spaced out among words set whole, their narrowest and
    // widest in ems.
    struct Span {
        size_t from, to;
        float lo, hi;
    };
    size_t count() const { return (size_t)(end_ - first_); }
    // Whether the gap shows how the line sets its glyphs: a blank settles it already, and the
    // dots of a leader are set apart by their own measure.
    bool isMeasured(const JXDocxLineGap& g) const { return read_[(size_t)(&g - first_)].measured; }
    // Whether the gap is to be told: letter spacing joins it already, though it shows the
    // line's letter gaps.
    bool isCounted(const JXDocxLineGap& g) const { return isMeasured(g) && !g.tracked; }
    // Whether letters stand either side of the gap.
    bool betweenLetters(const JXDocxLineGap& g) const {
        return read_[(size_t)(&g - first_)].betweenLetters;
    }
    bool aside(const JXDocxLineGap* g) const {
        return !aside_.empty() && aside_[(size_t)(g - first_)] != 0;
    }
    bool apart(size_t glyph) const;
    bool lettersApart(float from, float to) const;
    bool spacedLetterGap(size_t k) const;
    void lettersOf(size_t from, size_t to);
    bool setSpacedWordsAside();
    bool spacedWord(const Span& s, float lineWordGap);
    void tellGroups();
    bool endsLetters(size_t k) const;
    bool pastSmallLean(size_t k) const;
    bool slantGap(const JXDocxLineGap& g) const;
    bool voicelessAt(size_t k);
    void joinSlantGaps();
    bool twoGroups();
    int8_t oneGroup();
    struct Read {
        bool measured, betweenLetters;
    };
    JXDocxLineGap* first_;
    JXDocxLineGap* end_;
    std::vector<Read> read_;
    std::vector<float> widths_;
    std::vector<uint32_t> letters_;
    std::vector<Span> spans_;
    // The gaps told on their own, as a spaced-out word's (setSpacedWordsAside).
    std::vector<char> aside_;
    // The narrowest word gaps of the last two groups found.
    float wordGap_ = 0;
};

// Whether glyph `glyph` (the one before gap `glyph`) is set apart from both its neighbours
// in the stretch, as the letters of a spaced-out word are, and not close as those of a word
// set whole.
bool Stretch::apart(size_t glyph) const {
    return !(glyph > 0 && first_[glyph - 1].close) && !(glyph < count() && first_[glyph].close);
}

// Whether every gap told of a width from .. to lies between glyphs set apart.
bool Stretch::lettersApart(float from, float to) const {
    for (size_t k = 0; k < count(); k++) {
        const JXDocxLineGap& g = first_[k];
        if (!aside(&g) && isMeasured(g) && g.ems >= from && g.ems <= to &&
            !(apart(k) && apart(k + 1)))
            return false;
    }
    return true;
}

// Whether gap k lies between two letters, each set apart from its neighbours, spaced no
// wider than letter spacing goes.
bool Stretch::spacedLetterGap(size_t k) const {
    const JXDocxLineGap& g = first_[k];
    return isMeasured(g) && !g.close && g.ems <= kJXDocxTrackingEmMax && betweenLetters(g) &&
           apart(k) && apart(k + 1);
}

// The letters of the glyphs either side of gaps from .. to-1, into letters_.
void Stretch::lettersOf(size_t from, size_t to) {
    letters_.clear();
    appendLetters(first_[from].leftText, letters_);
    for (size_t k = from; k < to; k++)
        appendLetters(first_[k].rightText, letters_);
}

// A word spaced out in a line whose other words are set whole ("on the S P E C I A L deals")
// is told by its own gaps against the line's word gaps: gaps of a step of their own, neither
// the line's letter gaps nor its word gaps, would otherwise be taken for one or the other.
// True when one was found and the stretch is told.
bool Stretch::setSpacedWordsAside() {
    const size_t n = count();
    spans_.clear();
    for (size_t k = 0; k < n;) {
        if (!spacedLetterGap(k)) {
            k++;
            continue;
        }
        size_t to = k + 1;
        float lo = first_[k].ems, hi = lo;
        for (; to < n && spacedLetterGap(to); to++) {
            float w = first_[to].ems;
            if (!alike(std::min(lo, w), std::max(hi, w)))
                break;
            lo = std::min(lo, w);
            hi = std::max(hi, w);
        }
        if (to - k >= 2)
            spans_.push_back(Span{k, to, lo, hi});
        k = to;
    }
    if (spans_.empty())
        return false;
    aside_.assign(n, 0);
    for (const Span& s : spans_)
        std::fill(aside_.begin() + (long)s.from, aside_.begin() + (long)s.to, 1);
    long close = 0;
    for (const JXDocxLineGap* g = first_; g != end_; g++)
        close += !aside(g) && isMeasured(*g) && g->close;
    if (close < kJXDocxLineWordsCloseMin) {
        aside_.clear();
        return false;
    }
    // The line's word gaps, told without the spaced letters: the narrowest of its two
    // groups, or else its blanks.
    wordGap_ = std::numeric_limits<float>::infinity();
    tellGroups();
    float lineWordGap = wordGap_;
    if (!std::isfinite(lineWordGap))
        for (const JXDocxLineGap* g = first_; g != end_; g++)
            if (!aside(g) && g->blank)
                lineWordGap = std::min(lineWordGap, g->ems);
    bool any = false;
    for (const Span& s : spans_) {
        bool word = spacedWord(s, lineWordGap);
        any = any || word;
        if (!word)
            std::fill(aside_.begin() + (long)s.from, aside_.begin() + (long)s.to, 0);
    }
    for (JXDocxLineGap* g = first_; g != end_; g++)
        g->verdict = 0;
    if (!any) {
        aside_.clear();
        return false;
    }
    tellGroups();
    for (size_t k = 0; k < n; k++)
        if (aside_[k] && isCounted(first_[k]))
            first_[k].verdict = -1;
    return true;
}

// Whether the letters of span s are one word spaced out: where letter spacing joins some of
// its gaps already, the rest alike them; else where they spell a word (or are of a script
// whose spelling is not told) over kJXDocxTrackedGapsMin gaps or more, and stand clearly
// closer than the line's word gaps, or are tracked, which carries their spacing into a word
// gap beside them (kJXDocxCarriedGapShare), in capitals where wider than the face's space.
bool Stretch::spacedWord(const Span& s, float lineWordGap) {
    for (size_t k = s.from; k < s.to; k++)
        if (first_[k].tracked)
            return true;
    if ((long)(s.to - s.from) < kJXDocxTrackedGapsMin || !std::isfinite(lineWordGap))
        return false;
    lettersOf(s.from, s.to);
    int spell = JXDocxLettersSpellWord(letters_);
    if (spell == 0)
        return false;
    if (lineWordGap >= kJXDocxWordGapStep * s.hi && lineWordGap - s.hi >= kJXDocxWordGapStepEm)
        return true;
    auto carries = [&](size_t k) {
        return first_[k].ems - s.hi >= kJXDocxCarriedGapShare * lineWordGap;
    };
    bool carried = (s.from > 0 && carries(s.from - 1)) || (s.to < count() && carries(s.to));
    return spell > 0 && carried && (s.hi < first_[s.from].spaceEm || allCapitals(letters_));
}

void Stretch::tellGroups() {
    widths_.clear();
    bool told = false;
    for (const JXDocxLineGap* g = first_; g != end_; g++) {
        if (aside(g))
            continue;
        if (isMeasured(*g) || g->blank)
            widths_.push_back(g->ems);
        told = told || isCounted(*g);
    }
    if (!told)
        return;
    std::sort(widths_.begin(), widths_.end());
    if (twoGroups())
        return;
    int8_t verdict = oneGroup();
    if (verdict != 0)
        for (JXDocxLineGap* g = first_; g != end_; g++)
            if (isCounted(*g) && !aside(g))
                g->verdict = verdict;
}

// Two groups: the narrow gaps show letters set close or spaced alike, the wide ones stand
// clearly wider. Of several such steps the lowest holds, unless a higher one over gaps still
// narrower than the face's word space stands out further, by a step of kJXDocxWordGapStep, or
// at all when it reaches the blanks, and the gaps it takes for letter gaps part letters set
// apart: kerning varies a tracked word's gaps by steps as large as the one to its word gaps
// (0.06 to 0.09 and 0.15 em, words 0.5 em apart or a blank), while a thin space between
// letters or digits set close is a word gap however the blanks over it stand out.
bool Stretch::twoGroups() {
    float space = first_->spaceEm;
    long best = -1;
    float bestLo = 0, bestHi = 0, bestStep = 0;
    for (size_t i = 0; i + 1 < widths_.size(); i++) {
        float lo = widths_[i], hi = widths_[i + 1];
        if (lo > kJXDocxTrackingEmMax)
            break;
        if (!(hi - lo >= kJXDocxWordGapStepEm &&
              reaches(hi, kJXDocxWordGapStep * std::max(lo, 0.0f)) &&
              reaches(hi, kJXDocxWordGapMinEm)))
            continue;
        // Enough narrow gaps to show how the letters are set, and no blank among them.
        long close = 0, narrow = 0;
        bool blankNarrow = false, blankWide = false;
        for (const JXDocxLineGap* g = first_; g != end_; g++) {
            if (aside(g))
                continue;
            blankWide = blankWide || (g->blank && g->ems == hi);
            if (g->ems > lo)
                continue;
            blankNarrow = blankNarrow || g->blank;
            narrow += isMeasured(*g);
            close += isMeasured(*g) && g->close;
        }
        // Too few narrow gaps leave the gaps above them untold, as letters or as words.
        if (blankNarrow || (close < kJXDocxLineWordsCloseMin && narrow < kJXDocxTrackedGapsMin))
            break;
        // Gaps narrower than the step itself count as touching. A step up to the blanks
        // that show the word gaps needs to stand out no further than the step below it.
        float step = hi / std::max(lo, kJXDocxWordGapStepEm);
        if (best < 0 ||
            (lo < kJXDocxWordSpaceShare * space &&
             step >= (blankWide ? 1 : kJXDocxWordGapStep) * bestStep && lettersApart(bestHi, lo))) {
            best = (long)i;
            bestLo = lo;
            bestHi = hi;
            bestStep = step;
        }
    }
    if (best < 0)
        return false;
    wordGap_ = bestHi;
    for (JXDocxLineGap* g = first_; g != end_; g++)
        if (isCounted(*g) && !aside(g))
            g->verdict = g->ems >= bestHi ? 1 : g->ems <= bestLo ? -1 : 0;
    return true;
}

// One group: letters all set apart alike are a spaced-out word or a row of one-letter words.
int8_t Stretch::oneGroup() {
    long letterGaps = 0;
    constexpr float none = std::numeric_limits<float>::infinity();
    float blankGap = none, lo = none, hi = -none;
    for (const JXDocxLineGap* g = first_; g != end_; g++) {
        if (aside(g))
            continue;
        if (g->blank)
            blankGap = std::min(blankGap, g->ems);
        if (!isMeasured(*g))
            continue;
        // Glyphs set close show words set whole; letter spacing noted already reads the
        // stretch's letters, and gaps it leaves part words by its rules.
        if (g->close || g->tracked)
            return 0;
        lo = std::min(lo, g->ems);
        hi = std::max(hi, g->ems);
        letterGaps += betweenLetters(*g);
    }
    if (hi > kJXDocxTrackingEmMax || letterGaps < kJXDocxTrackedGapsMin)
        return 0;
    int8_t words = reaches(lo, kJXDocxWordGapMinEm) ? 1 : 0;
    // Blanks show the word gaps: gaps clearly narrower are a word's letters, others words.
    if (std::isfinite(blankGap)) {
        if (blankGap >= kJXDocxWordGapStep * hi && blankGap - hi >= kJXDocxWordGapStepEm)
            return -1;
        return words;
    }
    lettersOf(0, count());
    float space = first_->spaceEm;
    int spell = JXDocxLettersSpellWord(letters_);
    if (spell > 0) {
        // A full space of the face parts words whatever the letters ("t i l f", "I a m"),
        // unless they are capitals, which headings space out wider.
        if (reaches(lo, space) && !allCapitals(letters_))
            return words;
        if (hi < space || hi - lo <= kJXDocxKernSpreadEm)
            return -1;
        return words;
    }
    if (spell == 0 && lo >= kJXDocxOneLetterWordsSpaceShare * space)
        return 1;
    return 0;
}

// A small Latin letter that does not reach right past its advance at the top, as an f's hook
// does.
bool leansLittle(uint32_t cp) {
    return (cp >= 'a' && cp <= 'z' && cp != 'f') || (cp >= 0xDF && cp <= 0xFF && cp != 0xF7);
}

// Whether the glyph before gap k ends letters set close: another letter stands in its glyph
// or just before it, across a gap narrower than any lean. A formula's slanted letters stand
// alone ("f irst", "P OS"); an italic word's last f or capital ("of", "USA") ends such letters.
bool Stretch::endsLetters(size_t k) const {
    const JXDocxLineGap& g = first_[k];
    long letters = 0;
    for (const char* t = g.leftText; *t != '\0' && letters < 2;)
        letters += JXIsLetter(jx_decode_utf8(&t));
    if (letters >= 2)
        return true;
    if (k == 0)
        return false;
    const JXDocxLineGap& before = first_[k - 1];
    return !before.blank && betweenLetters(before) &&
           before.ems < kJXDocxSlantSmallGapEm - kJXDocxGapRoundingEm;
}

// Whether gap k, after a letter that leans little, is wider than its lean: after a small Latin
// letter but f, or after a Latin f or capital that ends a word's letters set close, from
// kJXDocxSlantSmallGapEm on. A ligature's last f ("ff") leans as an f alone does, up to
// kJXDocxSlantSmallWordGapEm: the ligature sets its letters close itself, inside words too.
bool Stretch::pastSmallLean(size_t k) const {
    const JXDocxLineGap& g = first_[k];
    if (g.ems < kJXDocxSlantSmallGapEm - kJXDocxGapRoundingEm)
        return false;
    uint32_t cp = JXLastCodePoint(g.leftText);
    if (leansLittle(cp))
        return true;
    if (cp == 'f' && g.ems < kJXDocxSlantSmallWordGapEm - kJXDocxGapRoundingEm) {
        long letters = 0;
        for (const char* t = g.leftText; *t != '\0' && letters < 2;)
            letters += JXIsLetter(jx_decode_utf8(&t));
        if (letters >= 2)
            return false;
    }
    return cp < 0x250 && JXIsLetter(cp) && endsLetters(k);
}

// Whether the gap may be a slanted letter's lean, not a word gap: between letters of one
// slanted face, no blank in it, and no wider than the letter before it may lean.
bool Stretch::slantGap(const JXDocxLineGap& g) const {
    if (!g.slanted || g.blank || !betweenLetters(g) || g.ems > kJXDocxSlantGapEm)
        return false;
    return g.ems < kJXDocxSlantSmallWordGapEm - kJXDocxGapRoundingEm ||
           !pastSmallLean((size_t)(&g - first_));
}

// Whether the small letters set close on either side of gap k, two or more, hold no vowel (y
// counts as one), and neither side stands between gap k and another gap alike: such letters
// are no word of their own ("str ange"). Capitals without one spell acronyms ("PDF"); letters
// between two gaps alike, a tight line's word gaps, are words whatever they spell ("the vlk
// in", "str ange man").
bool Stretch::voicelessAt(size_t k) {
    const float gap = first_[k].ems;
    // Glyphs from .. to, glyph i standing before gap i.
    auto voiceless = [&](size_t from, size_t to) {
        letters_.clear();
        for (size_t i = from; i <= to; i++)
            appendLetters(i < count() ? first_[i].leftText : first_[i - 1].rightText, letters_);
        // A word's capital starts a cluster of three small letters or more ("Schm idt"): two
        // and fewer after a capital are abbreviations ("Mr", "St", "Ltd").
        size_t at = letters_.size() >= 4 && isCapital(letters_[0]) &&
                    !isVowel(folded(letters_[0])) && folded(letters_[0]) != 'y';
        if (letters_.size() - at < 2)
            return false;
        for (; at < letters_.size(); at++)
            if (!isSmall(letters_[at]) || isVowel(letters_[at]) || letters_[at] == 'y')
                return false;
        return true;
    };
    auto closeGap = [&](size_t j) {
        const JXDocxLineGap& g = first_[j];
        return !g.blank && betweenLetters(g) &&
               g.ems < kJXDocxSlantSmallGapEm - kJXDocxGapRoundingEm;
    };
    // Whether the piece's other end, gap j (none at the stretch's ends, where a line starts
    // or ends a word), parts words as narrowly as gap k.
    auto alikeGap = [&](size_t j, bool inStretch) {
        if (!inStretch)
            return false;
        const JXDocxLineGap& g = first_[j];
        return !g.blank && reaches(g.ems, kJXDocxSlantSmallGapEm) &&
               !(g.ems >= kJXDocxSlantWordGapStep * gap &&
                 g.ems - gap >= kJXDocxSlantWordGapStepEm);
    };
    size_t from = k;
    while (from > 0 && closeGap(from - 1))
        from--;
    size_t to = k + 1;
    while (to < count() && closeGap(to))
        to++;
    return (voiceless(from, k) || voiceless(k + 1, to)) && !alikeGap(from - 1, from > 0) &&
           !alikeGap(to, to < count());
}

// A slanted letter's after-gap told a word gap, where the stretch's other word gaps (or its
// blanks) stand clearly wider, is a gap inside the word: the letter leans into it. After a
// letter that leans little a gap wider than its lean needs word gaps far wider still, or
// letters on one side that spell no word where the line's word gaps mostly stand clearly
// wider: a tight line sets most of its words as narrowly, and only a few wider (after a comma).
void Stretch::joinSlantGaps() {
    float wordGap = std::numeric_limits<float>::infinity();
    widths_.clear();
    for (const JXDocxLineGap* g = first_; g != end_; g++) {
        if (aside(g) || !(g->blank || (isCounted(*g) && g->verdict > 0)))
            continue;
        widths_.push_back(g->ems);
        if (!slantGap(*g))
            wordGap = std::min(wordGap, g->ems);
    }
    if (!std::isfinite(wordGap))
        return;
    auto middle = widths_.begin() + (long)(widths_.size() - 1) / 2;
    std::nth_element(widths_.begin(), middle, widths_.end());
    const float typicalWordGap = *middle;
    for (JXDocxLineGap* g = first_; g != end_; g++) {
        if (aside(g) || !isCounted(*g) || g->verdict < 0 || !slantGap(*g))
            continue;
        size_t k = (size_t)(g - first_);
        bool wide = pastSmallLean(k);
        auto exceeds = [&](float step, float stepEm) {
            return wordGap >= step * g->ems && wordGap - g->ems >= stepEm;
        };
        auto typicallyExceeds = [&](float step, float stepEm) {
            return typicalWordGap >= step * g->ems && typicalWordGap - g->ems >= stepEm;
        };
        if (wide ? exceeds(kJXDocxSlantSmallWordGapStep, kJXDocxSlantSmallWordGapStepEm) ||
                       (exceeds(kJXDocxSlantWordGapStep, kJXDocxSlantWordGapStepEm) &&
                        typicallyExceeds(kJXDocxSlantWordGapStep, kJXDocxSlantWordGapStepEm) &&
                        voicelessAt(k))
                 : exceeds(kJXDocxSlantWordGapStep, kJXDocxSlantWordGapStepEm))
            g->verdict = -1;
    }
}

void Stretch::tell() {
    if (!setSpacedWordsAside())
        tellGroups();
    joinSlantGaps();
}

// A letter of Chinese or Japanese: ideographs, kana and the marks that repeat or lengthen them
// (letters by their Unicode category). Their punctuation is none.
bool isIdeographLetter(uint32_t cp) {
    bool block = (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) ||
                 (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                 (cp >= 0xFF66 && cp <= 0xFF9F) || (cp >= 0x20000 && cp <= 0x3FFFF);
    return block && JXIsLetter(cp);
}

// Whether a glyph's text keeps a stretch from the Chinese and Japanese rule: letters of the
// scripts that part words with spaces (Latin, Greek, Cyrillic, Hangul), ASCII digits, and
// full-width Latin letters and digits, beside which the line's gaps read as they do now.
bool spacedScriptIn(const char* t) {
    while (*t != '\0') {
        uint32_t cp = jx_decode_utf8(&t);
        if ((JXIsLetter(cp) && !isIdeographLetter(cp)) || (cp >= '0' && cp <= '9') ||
            (cp >= 0xFF10 && cp <= 0xFF19) || JXIsHangul(cp))
            return true;
    }
    return false;
}

// The gaps first .. end-1 of glyphs on one baseline, of sizes alike: those between two Chinese
// or Japanese letters a clear step wider than the stretch's middle letter gap are word gaps.
void tellIdeographStretch(JXDocxLineGap* first, JXDocxLineGap* end) {
    thread_local std::vector<float> letterGaps, pitches;
    letterGaps.clear();
    pitches.clear();
    if (spacedScriptIn(first->leftText))
        return;
    for (JXDocxLineGap* g = first; g != end; g++) {
        if (spacedScriptIn(g->rightText))
            return;
        if (!g->blank && isIdeographLetter(JXLastCodePoint(g->leftText)) &&
            isIdeographLetter(JXFirstCodePoint(g->rightText))) {
            letterGaps.push_back(g->ems);
            pitches.push_back(g->pitch / std::max(g->leftEm, g->rightEm));
        }
    }
    if ((long)letterGaps.size() < kJXDocxLineWordsCloseMin + 1)
        return;
    // A document grid steps every letter alike: a narrow letter's gap there is the rest of its
    // cell, the same in every word, not a space.
    auto [least, most] = std::minmax_element(pitches.begin(), pitches.end());
    if (*least > 0 && *most - *least <= 2 * kJXDocxIdeographPitchSpreadEm)
        return;
    auto middle = letterGaps.begin() + (long)(letterGaps.size() - 1) / 2;
    std::nth_element(letterGaps.begin(), middle, letterGaps.end());
    float letterGap = *middle;
    long close = 0;
    for (float w : letterGaps)
        close += w <= letterGap + kJXDocxGapRoundingEm;
    if (close < kJXDocxLineWordsCloseMin)
        return;
    float wordGap =
        std::max(letterGap + kJXDocxIdeographWordGapStepEm, kJXDocxIdeographWordGapMinEm) -
        kJXDocxGapRoundingEm;
    // Letters that touch, every other gap between them within kJXDocxIdeographTouchEm: any
    // gap that stands out from them shows, down to kJXDocxIdeographTouchWordGapEm.
    if (std::fabs(letterGap) <= kJXDocxIdeographTouchEm) {
        float least = kJXDocxIdeographTouchWordGapEm - kJXDocxGapRoundingEm;
        long wider = 0;
        bool touch = true;
        for (float w : letterGaps) {
            wider += w >= least;
            touch = touch && (w >= least || std::fabs(w - letterGap) <= kJXDocxIdeographTouchEm);
        }
        if (touch && wider < close)
            wordGap = std::min(wordGap, least);
    }
    for (JXDocxLineGap* g = first; g != end; g++)
        if (!g->blank && g->ems >= wordGap && g->ems < kJXDocxIdeographWordGapMaxEm &&
            isIdeographLetter(JXLastCodePoint(g->leftText)) &&
            isIdeographLetter(JXFirstCodePoint(g->rightText)))
            g->verdict = 1;
}

// The stretches of one baseline and size in a line, told by the Chinese and Japanese rule.
// Asked before the gaps are narrowed to the stretches of spaced scripts.
void tellIdeographGaps(std::vector<JXDocxLineGap>& gaps) {
    auto aligned = [](const JXDocxLineGap& g) {
        float em = std::max(g.leftEm, g.rightEm);
        return g.inStretch && em > 0 &&
               em <= kJXDocxLineWordsSizeRatio * std::min(g.leftEm, g.rightEm) &&
               g.ems <= kJXDocxLineWordsStretchEm && g.ems >= -kJXDocxLineWordsOverlapEm;
    };
    for (size_t i = 0; i < gaps.size();) {
        size_t end = i;
        while (end < gaps.size() && aligned(gaps[end]))
            end++;
        if (end > i)
            tellIdeographStretch(gaps.data() + i, gaps.data() + end);
        i = end + 1;
    }
}

// A glyph of another line near this one's baseline (a raised or lowered letter, a mark): the
// gap it stands in is not the gap a reader sees.
struct Intruder {
    float centre, yBase;
};

float centreOf(const JXDocxRunText* r) {
    return (r->ctmInfo.xLeft + r->ctmInfo.xRight) / 2;
}

// Whether a glyph of another line stands between p and c, near their baseline.
bool occupied(const std::vector<Intruder>& intruders, const JXDocxRunText* p,
              const JXDocxRunText* c, float em) {
    float from = centreOf(p), to = centreOf(c);
    auto at = std::upper_bound(intruders.begin(), intruders.end(), from,
                               [](float x, const Intruder& i) { return x < i.centre; });
    for (; at != intruders.end() && at->centre < to; ++at)
        if (std::fabs(at->yBase - p->ctmInfo.yBase) < em)
            return true;
    return false;
}

// The gaps between the line's neighbouring runs (sorted by left edge), each glyph noted with
// the gap after it.
void gapsOfLine(std::vector<JXDocxRunText*>& runs, const std::vector<Intruder>& intruders,
                std::vector<JXDocxLineGap>& gaps) {
    std::stable_sort(runs.begin(), runs.end(), [](const JXDocxRunText* a, const JXDocxRunText* b) {
        return a->ctmInfo.xLeft < b->ctmInfo.xLeft;
    });
    gaps.clear();
    for (size_t i = 1; i < runs.size(); i++) {
        JXDocxRunText* p = runs[i - 1];
        JXDocxRunText* c = runs[i];
        JXDocxLineGap g;
        if (readable(p) && readable(c)) {
            g.width = c->ctmInfo.xLeft - p->ctmInfo.xRight;
            g.pitch = c->ctmInfo.xLeft - p->ctmInfo.xLeft;
            g.leftEm = emOf(p);
            g.rightEm = emOf(c);
            g.spaceEm = p->blankWidth > 0 ? p->blankWidth / emOf(p) : kJXDocxNominalSpaceEm;
            g.leftText = textOf(p);
            g.rightText = textOf(c);
            g.inStretch =
                std::fabs(c->ctmInfo.yBase - p->ctmInfo.yBase) < kJXDocxLineMergeBaseline &&
                !occupied(intruders, p, c, std::max(g.leftEm, g.rightEm));
            g.blank = c->afterBlank || p->endsWithBlank || c->startsWithBlank;
            g.tracked = p->trackingWidth > 0 && g.width < JXDocxJoinGapAfter(p);
            g.close = g.width < kJXDocxSetCloseShare * JXDocxLineMergeGapOf(p);
            g.slanted = p->leaning && c->leaning &&
                        p->rProperty.fontNames[0] == c->rProperty.fontNames[0] &&
                        std::fabs(g.leftEm - g.rightEm) <= kJXDocxSameSizeShare * g.leftEm;
        }
        gaps.push_back(g);
    }
}

} // namespace

void JXDocxTellLineGaps(std::vector<JXDocxLineGap>& gaps, bool unspacedWords) {
    for (JXDocxLineGap& g : gaps) {
        g.verdict = 0;
        float em = std::max(g.leftEm, g.rightEm);
        g.ems = em > 0 ? g.width / em : 0;
    }
    if (unspacedWords)
        tellIdeographGaps(gaps);
    for (JXDocxLineGap& g : gaps) {
        float em = std::max(g.leftEm, g.rightEm);
        g.inStretch = g.inStretch && em > 0 &&
                      em <= kJXDocxLineWordsSizeRatio * std::min(g.leftEm, g.rightEm) &&
                      g.ems <= kJXDocxLineWordsStretchEm && g.ems >= -kJXDocxLineWordsOverlapEm &&
                      beforeOf(g) != Kind::unread && afterOf(g) != Kind::unread;
    }
    for (size_t i = 0; i < gaps.size();) {
        size_t end = i;
        while (end < gaps.size() && gaps[end].inStretch)
            end++;
        if (end > i)
            Stretch(gaps.data() + i, gaps.data() + end).tell();
        i = end + 1;
    }
}

int JXDocxLettersSpellWord(const std::vector<uint32_t>& letters) {
    if (letters.empty())
        return -1;
    long vowels = 0, consonants = 0, alphabetSteps = 0;
    bool capitalAfterSmall = false;
    for (size_t i = 0; i < letters.size(); i++) {
        if (!toldScript(letters[i]) || !JXIsLetter(letters[i]))
            return -1;
        uint32_t c = folded(letters[i]);
        capitalAfterSmall =
            capitalAfterSmall || (i > 0 && c != letters[i] && isSmall(letters[i - 1]));
        if (isVowel(c))
            vowels++;
        else
            consonants++;
        alphabetSteps += i > 0 && c == folded(letters[i - 1]) + 1;
    }
    // A word is set in capitals, in small letters or capitalised: "àÀâÂ" lists letters.
    if (vowels == 0 || consonants == 0 || capitalAfterSmall)
        return 0;
    // "abcd", "xyz": letters that run through the alphabet are a list of them.
    return 2 * alphabetSteps > (long)letters.size() - 1 ? 0 : 1;
}

namespace {

// Whether a glyph of the line may be Chinese or Japanese: its first byte leads a code point
// of their blocks (U+3000 on), which most lines are answered by.
bool mayHoldIdeographs(const std::vector<JXDocxRunText*>& line) {
    for (const JXDocxRunText* r : line)
        if ((unsigned char)*textOf(r) >= 0xE3)
            return true;
    return false;
}

} // namespace

void JXDocxSettleLineWordGaps(JXArray* lines) {
    if (lines == nullptr)
        return;
    thread_local std::vector<JXDocxRunText*> line;
    thread_local std::vector<Intruder> intruders;
    thread_local std::vector<JXDocxLineGap> gaps;
    auto runsOf = [&](long k) { return static_cast<JXArray*>(lines->slots[k]); };
    auto baseOf = [&](long k) {
        JXArray* runs = runsOf(k);
        return runs != nullptr && runs->count > 0 && runs->slots[0] != nullptr
                   ? runAt(runs->slots, 0)->ctmInfo.yBase
                   : NAN;
    };
    for (long k = 0; k < lines->count; k++) {
        JXArray* runs = runsOf(k);
        if (runs == nullptr || runs->count < 2)
            continue;
        line.clear();
        float em = 0;
        for (long i = 0; i < runs->count; i++)
            if (JXDocxRunText* r = runAt(runs->slots, i)) {
                line.push_back(r);
                em = std::max(em, emOf(r));
            }
        // The glyphs of the lines whose baselines lie within an em of this one's.
        intruders.clear();
        float base = baseOf(k);
        auto gather = [&](long j) {
            float other = baseOf(j);
            if (!(std::fabs(other - base) < em))
                return false;
            JXArray* near = runsOf(j);
            for (long i = 0; i < near->count; i++)
                if (JXDocxRunText* r = runAt(near->slots, i))
                    intruders.push_back(Intruder{centreOf(r), r->ctmInfo.yBase});
            return true;
        };
        for (long j = k - 1; j >= 0 && gather(j); j--) {
        }
        for (long j = k + 1; j < lines->count && gather(j); j++) {
        }
        // Whether line k, its glyphs em high at most, stands beside larger text as ruby does.
        auto isRuby = [&](long k, float em) {
            float left = std::numeric_limits<float>::infinity(), right = -left;
            for (const JXDocxRunText* r : line) {
                left = std::min(left, r->ctmInfo.xLeft);
                right = std::max(right, r->ctmInfo.xRight);
            }
            auto besideLarger = [&](long j) {
                float d = std::fabs(baseOf(j) - base);
                if (!(d < kJXDocxRubyReachEm * kJXDocxRubySizeRatio * em * 2))
                    return -1;
                JXArray* near = runsOf(j);
                for (long i = 0; near != nullptr && i < near->count; i++) {
                    const JXDocxRunText* r = runAt(near->slots, i);
                    if (r != nullptr && emOf(r) >= kJXDocxRubySizeRatio * em &&
                        d <= kJXDocxRubyReachEm * emOf(r) && r->ctmInfo.xLeft < right &&
                        r->ctmInfo.xRight > left)
                        return 1;
                }
                return 0;
            };
            int b = 0;
            for (long j = k - 1; j >= 0 && b == 0; j--)
                b = besideLarger(j);
            if (b > 0)
                return true;
            b = 0;
            for (long j = k + 1; j < lines->count && b == 0; j++)
                b = besideLarger(j);
            return b > 0;
        };
        std::sort(intruders.begin(), intruders.end(),
                  [](const Intruder& a, const Intruder& b) { return a.centre < b.centre; });
        gapsOfLine(line, intruders, gaps);
        JXDocxTellLineGaps(gaps, mayHoldIdeographs(line) && !isRuby(k, em));
        for (size_t i = 0; i < gaps.size(); i++) {
            const JXDocxLineGap& g = gaps[i];
            if (g.verdict == 0)
                continue;
            JXDocxRunText* left = line[i];
            line[i + 1]->wordGapBefore = g.verdict;
            line[i + 1]->wordGapFrom = left->pdfScanIndex;
            // A letter gap wider than the line closes on its own is the glyph's letter
            // spacing, which the line joins and the run conversion measures apart from the
            // gap after the word.
            if (g.verdict < 0 && g.width > JXDocxLineMergeGapOf(left))
                left->trackingWidth = std::max(left->trackingWidth, g.width);
        }
    }
}
