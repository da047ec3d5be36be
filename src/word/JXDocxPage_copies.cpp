// Copies of text: words drawn again a little beside themselves, as shadows and layers draw them.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxDrawnWords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A glyph goes on the word of the glyph drawn before it when the same operator drew both, its
// baseline stays within this share of the em and it starts no further than this share of the
// em after the glyph before ends (letter-spaced words stay whole).
constexpr float kWordBaseShare = 0.3f;
constexpr float kWordGapShare = 0.3f;
// A shadow lies within this share of the em of its word, less than half its narrowest glyph
// away (a glyph repeated at its own advance is the next letter, not a copy), every glyph moved
// alike within this share of the em and this many points more.
constexpr float kShadowReachShare = 0.2f;
constexpr float kShadowNarrowShare = 0.5f;
constexpr float kShadowDriftShare = 0.02f;
constexpr float kShadowDriftPoints = 0.1f;

bool isBlankRun(JXDocxRunText* r) {
    // A glyph's run knows whether its text starts with a blank: most are told so without
    // reading the text.
    return r->startsWithBlank ? r->isBankSpaceRunText()
                              : r->text == nullptr || r->text->byteLength == 0;
}

} // namespace

namespace {

// Calls visit(first, count, apart) for each word of the n runs in turn (see JXDocxDrawnWords);
// apart tells a blank or turned glyph, which is a word of its own.
template <class Visit> void forEachDrawnWord(JXObject* const* runs, long n, Visit visit) {
    long first = 0;
    bool firstApart = false;
    JXDocxRunText* last = nullptr;
    for (long i = 0; i < n; i++) {
        auto* r = static_cast<JXDocxRunText*>(runs[i]);
        bool apart = JXDocxIsSideRunText(r) || isBlankRun(r);
        bool joins = false;
        if (last != nullptr && !apart) {
            const JXPDFCTMInfo& a = last->ctmInfo;
            const JXPDFCTMInfo& b = r->ctmInfo;
            float em = std::max(a.fontSize.height, b.fontSize.height);
            joins = r->textObject != 0 && r->textObject == last->textObject &&
                    r->ShowTextIndex == last->ShowTextIndex &&
                    std::fabs(b.yBase - a.yBase) <= kWordBaseShare * em && b.xLeft >= a.xLeft &&
                    b.xLeft - a.xRight <= kWordGapShare * em;
        }
        if (!joins && i > 0) {
            visit(first, i - first, firstApart);
            first = i;
        }
        if (!joins)
            firstApart = apart;
        last = apart ? nullptr : r;
    }
    if (n > 0)
        visit(first, n - first, firstApart);
}

} // namespace

std::vector<long> JXDocxDrawnWords(JXObject* const* runs, long n) {
    std::vector<long> word((size_t)std::max(0L, n));
    long current = 0;
    forEachDrawnWord(runs, n, [&](long first, long count, bool) {
        for (long k = first; k < first + count; k++)
            word[(size_t)k] = current;
        current++;
    });
    return word;
}

void JXDocxPage::removeShadowCopies() {
    JXObject* const* slots = allRunTextArray->slots;
    long n = allRunTextArray->count;
    if (n < 2)
        return;
    auto run = [&](long i) { return static_cast<JXDocxRunText*>(slots[i]); };
    // The words as drawn, by their first glyph's baseline, then its left edge: a word and its
    // copies come within reach of each other, and only words near each other are compared.
    // A copy is matched from the start of a word of the first drawing, whose glyphs it follows
    // in drawing order however they were split into strings. Most pages draw their words in
    // this order already.
    struct Entry {
        float y, x;
        int32_t at, count;
    };
    // Kept from page to page: most pages' words fit what an earlier page reserved.
    thread_local std::vector<Entry> entries;
    entries.clear();
    bool ordered = true;
    forEachDrawnWord(slots, n, [&](long first, long count, bool apart) {
        if (apart)
            return;
        const JXPDFCTMInfo& g = run(first)->ctmInfo;
        Entry e{g.yBase, g.xLeft, (int32_t)first, (int32_t)count};
        if (!entries.empty()) {
            const Entry& l = entries.back();
            ordered = ordered && (l.y < e.y || (l.y == e.y && l.x <= e.x));
        }
        entries.push_back(e);
    });
    auto before = [](const Entry& a, const Entry& b) {
        return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.at < b.at;
    };
    if (!ordered)
        std::sort(entries.begin(), entries.end(), before);
    std::vector<char> copy;
    // Whether the word of count glyphs from later repeats the glyphs drawn from earlier on, a
    // little beside them and each moved alike.
    auto repeats = [&](long earlier, long later, long count) {
        JXDocxRunText* a0 = run(earlier);
        JXDocxRunText* b0 = run(later);
        float em = std::max(a0->ctmInfo.fontSize.height, b0->ctmInfo.fontSize.height);
        float dx = b0->ctmInfo.xLeft - a0->ctmInfo.xLeft;
        float dy = b0->ctmInfo.yBase - a0->ctmInfo.yBase;
        if (!(std::fabs(dx) <= kShadowReachShare * em && std::fabs(dy) <= kShadowReachShare * em))
            return false;
        float drift = kShadowDriftShare * em + kShadowDriftPoints;
        for (long k = 0; k < count; k++) {
            JXDocxRunText* a = run(earlier + k);
            JXDocxRunText* b = run(later + k);
            float narrow = std::min(a->ctmInfo.xRight - a->ctmInfo.xLeft,
                                    b->ctmInfo.xRight - b->ctmInfo.xLeft);
            if ((!copy.empty() && copy[(size_t)(earlier + k)]) || JXDocxIsSideRunText(a) ||
                !(std::fabs(dx) < kShadowNarrowShare * narrow) ||
                !(std::fabs(b->ctmInfo.xLeft - a->ctmInfo.xLeft - dx) <= drift) ||
                !(std::fabs(b->ctmInfo.yBase - a->ctmInfo.yBase - dy) <= drift) ||
                b->copyKindOfText(a) == 0)
                return false;
        }
        return true;
    };
    for (size_t e = 0; e < entries.size(); e++) {
        if ((e & 1023) == 0 && isStopped())
            return;
        const Entry& a = entries[e];
        float reach = kShadowReachShare * run(a.at)->ctmInfo.fontSize.height;
        for (size_t f = e + 1; f < entries.size() && entries[f].y - a.y <= reach; f++) {
            const Entry& b = entries[f];
            if (!(std::fabs(b.x - a.x) <= reach))
                continue;
            const Entry& earlier = a.at < b.at ? a : b;
            const Entry& later = a.at < b.at ? b : a;
            if ((!copy.empty() && copy[(size_t)later.at]) || earlier.at + later.count > later.at ||
                !repeats(earlier.at, later.at, later.count))
                continue;
            if (copy.empty())
                copy.assign((size_t)n, 0);
            // The copy drawn later goes; the first drawing takes the colour on top.
            for (long k = 0; k < later.count; k++) {
                copy[(size_t)(later.at + k)] = 1;
                run(earlier.at + k)->rProperty.color = run(later.at + k)->rProperty.color;
            }
        }
    }
    if (copy.empty())
        return;
    auto* kept = new JXArray((int)n);
    for (long i = 0; i < n; i++)
        if (!copy[(size_t)i])
            kept->addObject(slots[i]);
    allRunTextArray->release();
    allRunTextArray = kept;
}
