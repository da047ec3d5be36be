// Copies of text: words drawn again a little beside themselves, as shadows and layers draw them.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxDrawnWords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    const JXString* t = r->text;
    if (t == nullptr || t->buffer == nullptr || t->byteLength == 0)
        return true;
    // Most glyphs are told from a blank by their first byte.
    char c = t->buffer[0];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
        return false;
    return r->isBankSpaceRunText();
}

// The glyph's first bytes of text and its size in quarter points: equal for a glyph and its
// copies, and for few other glyphs.
uint64_t glyphKey(JXDocxRunText* r) {
    uint64_t key = 0;
    const JXString* t = r->text;
    memcpy(&key, t->buffer, std::min<size_t>(4, (size_t)t->byteLength));
    return key << 16 ^ (uint64_t)((long)std::lround(r->rProperty.sz * 4) & 0xFFFF);
}

} // namespace

std::vector<long> JXDocxDrawnWords(JXObject* const* runs, long n) {
    std::vector<long> word((size_t)std::max(0L, n));
    long current = -1;
    JXDocxRunText* last = nullptr;
    for (long i = 0; i < n; i++) {
        auto* r = static_cast<JXDocxRunText*>(runs[i]);
        bool apart = JXDocxIsSideRunText(r) || isBlankRun(r);
        bool joins = false;
        if (last != nullptr && !apart) {
            const JXPDFCTMInfo& a = last->ctmInfo;
            const JXPDFCTMInfo& b = r->ctmInfo;
            float em = std::max(a.fontSize.height, b.fontSize.height);
            joins = r->textObject != 0 && r->textObject == last->textObject && r->ShowTextIndex == last->ShowTextIndex &&
                    std::fabs(b.yBase - a.yBase) <= kWordBaseShare * em && b.xLeft >= a.xLeft &&
                    b.xLeft - a.xRight <= kWordGapShare * em;
        }
        if (!joins)
            current++;
        word[(size_t)i] = current;
        last = apart ? nullptr : r;
    }
    return word;
}

void JXDocxPage::removeShadowCopies() {
    JXObject* const* slots = allRunTextArray->slots;
    long n = allRunTextArray->count;
    if (n < 2)
        return;
    auto run = [&](long i) { return static_cast<JXDocxRunText*>(slots[i]); };
    std::vector<long> wordOf = JXDocxDrawnWords(slots, n);
    // Every glyph that may begin a copy's match, sorted by its text and size, then by its
    // baseline: the glyphs a word's first glyph may lie on are found by a search.
    struct Entry {
        uint64_t key;
        float y;
        long at;
    };
    std::vector<Entry> entries;
    entries.reserve((size_t)n);
    for (long i = 0; i < n; i++) {
        JXDocxRunText* r = run(i);
        if (!JXDocxIsSideRunText(r) && !isBlankRun(r))
            entries.push_back(Entry{glyphKey(r), r->ctmInfo.yBase, i});
    }
    auto before = [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.y != b.y ? a.y < b.y : a.at < b.at;
    };
    std::sort(entries.begin(), entries.end(), before);
    std::vector<char> copy((size_t)n, 0);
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
            if (copy[(size_t)(earlier + k)] || JXDocxIsSideRunText(a) ||
                !(std::fabs(dx) < kShadowNarrowShare * narrow) ||
                !(std::fabs(b->ctmInfo.xLeft - a->ctmInfo.xLeft - dx) <= drift) ||
                !(std::fabs(b->ctmInfo.yBase - a->ctmInfo.yBase - dy) <= drift) ||
                b->copyKindOfText(a) == 0)
                return false;
        }
        return true;
    };
    bool any = false;
    for (long first = 0; first < n;) {
        if ((first & 1023) == 0 && isStopped())
            return;
        long count = 1;
        while (first + count < n && wordOf[(size_t)(first + count)] == wordOf[(size_t)first])
            count++;
        JXDocxRunText* r = run(first);
        if (!JXDocxIsSideRunText(r) && !isBlankRun(r)) {
            float reach = kShadowReachShare * r->ctmInfo.fontSize.height;
            uint64_t key = glyphKey(r);
            auto at = std::lower_bound(entries.begin(), entries.end(),
                                       Entry{key, r->ctmInfo.yBase - reach, -1}, before);
            for (; at != entries.end() && at->key == key && at->y <= r->ctmInfo.yBase + reach;
                 ++at) {
                long earlier = at->at;
                if (earlier + count > first || !repeats(earlier, first, count))
                    continue;
                // The copy drawn later goes; the first drawing takes the colour on top.
                for (long k = 0; k < count; k++) {
                    copy[(size_t)(first + k)] = 1;
                    run(earlier + k)->rProperty.color = run(first + k)->rProperty.color;
                }
                any = true;
                break;
            }
        }
        first += count;
    }
    if (!any)
        return;
    auto* kept = new JXArray((int)n);
    for (long i = 0; i < n; i++)
        if (!copy[(size_t)i])
            kept->addObject(slots[i]);
    allRunTextArray->release();
    allRunTextArray = kept;
}
