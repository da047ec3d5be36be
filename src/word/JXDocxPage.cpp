#include "word/JXDocxPage.h"

#include "foundation/JXArray.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/JXHTMLPageWriter.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXDocxDrawnWords.h"
#include "word/internal/JXDocxFontAnswers.h"
#include "word/internal/JXDocxPageOptions.h"
#include "word/internal/JXDocxStretchSort.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace {

// A glyph joins the current line when its box overlaps the line's by this share of the
// smaller height, and it does not step back further than this many ems.
constexpr float kLineOverlapShare = 0.5f;
constexpr float kLineStepBackEm = 0.5f;
// Turned text continues a line when the glyph starts within this many ems of where the
// previous glyph ended, at the same angle within kSideAngleTolerance degrees.
constexpr float kSideContinueEm = 1.5f;
constexpr float kSideAngleTolerance = 1.0f;
// Margin steps: below each limit a margin takes the step's value (the first step rounds up).
constexpr float kMarginStep1Limit = 35.75f;
constexpr float kMarginStep1 = 36.0f;
constexpr float kMarginStep2Limit = 71.75f;
constexpr float kMarginStep2 = 72.0f;
constexpr float kMarginStep3Limit = 143.75f;
constexpr float kMarginStep3 = 144.0f;
// Header and footer distance, given when the margin leaves at least kHeaderMinMargin.
constexpr float kHeaderDistance = 35.4f;
constexpr float kHeaderMinMargin = 36.0f;
// Upright text is laid out in sections, columns and paragraphs; without it each line is a
// paragraph of its own.
constexpr bool kUseColumnLayout = true;
// Auto-rotation: pages with more upright runs than this are never turned.
constexpr int kAutoRotationMainMax = 99;

const char* textOf(JXDocxRunText* run) {
    const char* t = run->text ? run->text->UTF8String() : nullptr;
    return t ? t : "";
}

// The whole points below a coordinate, as (long)std::floor(v) gives them, without the
// library's rounding steps: the conversion truncates, and a negative fraction steps down one.
// A value out of a long's range converts as std::floor's would.
long wholePoints(float v) {
    long t = (long)v;
    return t != LONG_MIN && (float)t > v ? t - 1 : t;
}

float verticalOverlap(float top1, float bottom1, float top2, float bottom2) {
    return std::min(bottom1, bottom2) - std::max(top1, top2);
}

} // namespace

JXDocxPage::JXDocxPage(JXSize size, JXTransform transform, int number, int index, bool first,
                       bool last, std::atomic<bool>* stop)
    : pageTransform(transform), pageNumber(number), pageIndex(index), isDocumentFirstPage(first),
      isDocumentLastPage(last), stopFlag(stop) {
    sectProperty = JXDocxUtilities::defaultSectPropertyHidden();
    sectProperty.enabled = true;
    sectProperty.type = JXDocx_PPr_SectType_Continuous;
    sectProperty.pgSz.width = size.width;
    sectProperty.pgSz.height = size.height;
    for (JXArray** a :
         {&allRunTextArray, &allRunTextBoxArray, &allRunTextPathArray, &allRunImageArray,
          &allRunPathArray, &allTableArray, &textLines, &textUnderPictures})
        *a = new JXArray();
}

JXDocxPage::~JXDocxPage() {
    for (JXDocxPageSection* s : pageSectionArray)
        delete s;
    for (JXArray* a : {allRunTextArray, allRunTextBoxArray, allRunTextPathArray, allRunImageArray,
                       allRunPathArray, allTableArray, textLines, textUnderPictures})
        a->release();
    stopFlag = nullptr;
}

JXObject* JXDocxPage::copy() {
    auto* page = new JXDocxPage(pageSize(), pageTransform, pageNumber, pageIndex,
                                isDocumentFirstPage, isDocumentLastPage, stopFlag);
    page->sectProperty = sectProperty;
    return page;
}

JXDocxPage* JXDocxPage::retain() {
    JXObject::retain();
    return this;
}

void JXDocxPage::removeAllObjectsHiddenBehindInRect(JXRect rect, bool picture) {
    auto* hidden = new JXArray();
    for (long i = 0; i < allRunTextArray->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(allRunTextArray->objectAtIndex((int)i));
        if (JXDocxIsSideRunText(run) || !JXRectContainsRect(rect, run->displayRect()))
            continue;
        // A text layer is never seen, so no picture hides it: it is the text of the scan
        // drawn over it.
        if (!picture)
            hidden->addObject(run);
        else if (!run->rProperty.transparent)
            textUnderPictures->addObject(run);
    }
    if (hidden->count > 0)
        allRunTextArray->removeObjectsInArray(hidden);
    hidden->release();
    hidden = new JXArray();
    for (long i = 0; i < allRunPathArray->count; i++) {
        auto* run = static_cast<JXDocxRunPath*>(allRunPathArray->objectAtIndex((int)i));
        if (JXRectContainsRect(rect, run->displayRect()))
            hidden->addObject(run);
    }
    if (hidden->count > 0)
        allRunPathArray->removeObjectsInArray(hidden);
    hidden->release();
    hidden = new JXArray();
    for (long i = 0; i < allRunImageArray->count; i++) {
        auto* run = static_cast<JXDocxRunImage*>(allRunImageArray->objectAtIndex((int)i));
        if (JXRectContainsRect(rect, run->displayRect()))
            hidden->addObject(run);
    }
    if (hidden->count > 0)
        allRunImageArray->removeObjectsInArray(hidden);
    hidden->release();
}

// The page is scanned again turned when its turned text, in text boxes, outweighs a little
// main text. Main text has a run per glyph while a box joins the glyphs of a line into one
// run, so the boxes' glyphs are counted: a page of one turned line is turned too.
// Runs, not characters, are weighed: one long turned label on a figure page is one run, and
// must not outweigh the page's upright caption. Vertical writing is upright already: turning
// its page would lay its glyphs on their sides.
int JXDocxPage::autoRotationOfPDFPage() {
    long turned = 0;
    for (long i = 0; i < allRunTextBoxArray->count; i++) {
        auto* box = static_cast<JXDocxRunTextBox*>(allRunTextBoxArray->objectAtIndex((int)i));
        if (box->textBoxInfo == nullptr || !box->textBoxInfo->isVerticalWriting)
            turned += box->wordRunCount();
    }
    long main = allRunTextArray->count;
    if (main > kAutoRotationMainMax || std::max(main, 2L) >= turned)
        return 0;
    return JXDocxRunTextBox::RotationOfRunTextBoxArray(allRunTextBoxArray);
}

void JXDocxPage::processPDFPage(bool isOnlyText) {
    // The steps in their order; the layout issues add theirs to this list. Pictures are neither
    // merged nor drawn for plain text.
    using Step = void (JXDocxPage::*)();
    struct Entry {
        Step step;
        bool pictures;
    };
    static const Entry kSteps[] = {{&JXDocxPage::updateAllPDFScanIndex, false},
                                   {&JXDocxPage::optimizeAllRunTextPropertyIfNeed, false},
                                   {&JXDocxPage::filterAllRunTextArray, false},
                                   {&JXDocxPage::filterAllRunPathArray, false},
                                   {&JXDocxPage::convertImages2ImageIfNeed, true},
                                   {&JXDocxPage::convertPathsForUnderLineIfNeed, false},
                                   {&JXDocxPage::convertPathsForHighLightIfNeed, false},
                                   {&JXDocxPage::removeDuplicateRunTexts, false},
                                   {&JXDocxPage::removeShadowCopies, false},
                                   {&JXDocxPage::convertPath2TableIfNeed, false},
                                   {&JXDocxPage::convertAnnotation2TextBox, false},
                                   {&JXDocxPage::convertTextInShape2TextBox, false},
                                   {&JXDocxPage::convertPageFoot2TextBox, false},
                                   {&JXDocxPage::placeSideBarOnPage, false},
                                   {&JXDocxPage::createTextLines, false},
                                   {&JXDocxPage::createPageWithColumn, false},
                                   {&JXDocxPage::convertShapes2ImageIfNeed, true},
                                   {&JXDocxPage::convertImages2ImageIfTextFlow, true},
                                   {&JXDocxPage::createPageXMLObjects, false},
                                   {&JXDocxPage::insertAllFloatRunPicts, false}};
    for (const Entry& e : kSteps) {
        if (isStopped())
            return;
        if (e.pictures && isOnlyText)
            continue;
        (this->*e.step)();
    }
}

// One drawing order across all kinds of runs; each path run also learns the page's number for
// its shape ids. Annotations are drawn after the page's content and keep that place: their
// borders never come between two glyphs of the page.
void JXDocxPage::updateAllPDFScanIndex() {
    const std::initializer_list<JXArray*> arrays = {allRunTextArray, allRunTextBoxArray,
                                                    allRunTextPathArray, allRunImageArray,
                                                    allRunPathArray};
    for (long i = 0; i < allRunPathArray->count; i++)
        static_cast<JXDocxRunPath*>(allRunPathArray->slots[i])->shapeIdPage = pageIndex + 1;
    size_t total = 0;
    for (JXArray* a : arrays)
        total += (size_t)a->count;
    // Runs that hold each index from 0 up once, each covering one, would each be given the index
    // they have: so the page's runs come from the parser, and so most later steps leave them.
    // They are only read then, once.
    // A page's few thousand runs are noted on the stack.
    char onStack[4096];
    std::vector<char> onHeap;
    char* seen = onStack;
    if (total > sizeof onStack) {
        onHeap.assign(total, 0);
        seen = onHeap.data();
    } else {
        memset(onStack, 0, total);
    }
    // Whether a text run was drawn by an annotation is read beside its length, on the same
    // cache line: the annotations' step then need not read every run again.
    bool annotated = false;
    auto noteAnnotations = [&] {
        annotationsCheckedIn = allRunTextArray;
        annotationsCheckedCount = allRunTextArray->count;
        annotatedText = annotated;
    };
    // Each array's runs, the text runs' annotations noted too.
    auto numberedIn = [&](JXArray* a, auto text) {
        JXObject** slots = a->slots;
        for (long i = 0, count = a->count; i < count; i++) {
            auto* r = static_cast<JXDocxRun*>(slots[i]);
            uint32_t at = (uint32_t)r->pdfScanIndex;
            if (at >= total || seen[at] || r->pdfScanLength != 1 ||
                r->pdfScanIndex_original == -1)
                return false;
            if (decltype(text)::value)
                annotated |= r->isInAnnotation;
            seen[at] = 1;
        }
        return true;
    };
    auto numbered = [&] {
        for (JXArray* a : arrays)
            if (a == allRunTextArray ? !numberedIn(a, std::true_type{})
                                     : !numberedIn(a, std::false_type{}))
                return false;
        return true;
    };
    if (numbered()) {
        noteAnnotations();
        return;
    }
    annotated = false;
    // Borrowed pointers: the page's arrays hold the runs while they are numbered. Each is
    // sorted by its key: the drawing order above, the place in this list below, so that equal
    // orders keep the list's order (a stable sort) and no comparison reads a run.
    std::vector<std::pair<uint64_t, JXDocxRun*>> all;
    all.reserve(total);
    for (JXArray* a : arrays)
        for (long i = 0; i < a->count; i++) {
            auto* r = static_cast<JXDocxRun*>(a->slots[i]);
            // The sign bit flipped orders negative indexes first, as ints compare.
            uint64_t order = (uint64_t)((uint32_t)r->pdfScanIndex ^ 0x80000000u) << 32;
            annotated |= a == allRunTextArray && r->isInAnnotation;
            all.emplace_back(order | (uint64_t)all.size(), r);
        }
    noteAnnotations();
    // Each array is mostly in order already: the list is a few ordered stretches, merged two
    // by two until one is left.
    auto before = [](const std::pair<uint64_t, JXDocxRun*>& a,
                     const std::pair<uint64_t, JXDocxRun*>& b) { return a.first < b.first; };
    JXDocxMergeAscendingStretches(all, before);
    for (size_t i = 0; i < all.size(); i++) {
        all[i].second->setPdfScanIndex((int)i);
        all[i].second->pdfScanLength = 1;
    }
}

// The layout measures words in the fonts Word will use: each run is fitted to an installed
// font first, and the gap rules then read the widths the page had (pdfSpaceWidth).
void JXDocxPage::optimizeAllRunTextPropertyIfNeed() {
    bool flag = jxpage::wordOptions(this).enableOptimizeRunTextProperty;
    JXDocxFontAnswers& answers = JXDocxFontAnswers::ForThisThread();
    // Read through locals: a fit changes no array of the page.
    JXObject* const* slots = allRunTextArray->slots;
    long count = allRunTextArray->count;
    for (long i = 0; i < count; i++) {
        if ((i & 1023) == 0 && isStopped())
            return;
        static_cast<JXDocxRunText*>(slots[i])->optimizePropertyAtStart(flag, &answers);
    }
}

void JXDocxPage::keepWholeStringCopies(std::vector<Match>& matches) {
    // A word drawn again over another is a copy only as a whole: each glyph of it, blanks
    // aside, lies on a glyph of the same text (a word may draw each glyph twice itself, for a
    // bold effect). A word drawn over another word ("page3" over "Page") meets some glyphs of
    // it at their places, and both stay; so does a copy moved so far that only its wider
    // glyphs lie on the first, which the shadows' rule weighs as a whole.
    if (matches.empty())
        return;
    JXObject* const* slots = allRunTextArray->slots;
    long n = allRunTextArray->count;
    std::vector<long> word = JXDocxDrawnWords(slots, n);
    // Per word: its glyphs, and those that are a copy or that a copy in the word lies on.
    std::unordered_map<long, std::pair<long, long>> words;
    std::vector<char> copies((size_t)n, 0);
    for (const Match& m : matches) {
        copies[(size_t)m.run] = 1;
        if (word[(size_t)m.copied] == word[(size_t)m.run])
            copies[(size_t)m.copied] = 1;
        words.emplace(word[(size_t)m.run], std::make_pair(0L, 0L));
    }
    for (long i = 0; i < n; i++) {
        auto* r = static_cast<JXDocxRunText*>(slots[i]);
        if (JXDocxIsSideRunText(r))
            continue;
        auto it = words.find(word[(size_t)i]);
        if (it == words.end() || r->isBankSpaceRunText())
            continue;
        it->second.first++;
        it->second.second += copies[(size_t)i];
    }
    matches.erase(std::remove_if(matches.begin(), matches.end(),
                                 [&](const Match& m) {
                                     const std::pair<long, long>& w = words[word[(size_t)m.run]];
                                     return w.second < w.first;
                                 }),
                  matches.end());
}

void JXDocxPage::removeDuplicateRunTexts() {
    // Runs are bucketed by whole points, and each run is compared only with the runs drawn
    // before it in the neighbouring buckets: one row up and down, one point left and right.
    // Copies' baselines lie within a point, so their whole points differ by one at most; only
    // near 0, where the float difference of the baselines may round down to a point, by two.
    // The buckets are ordered by row, then left edge, then drawing order; that order decides
    // which earlier copy a run matches.
    struct Entry {
        long y, x, index;
        bool operator<(const Entry& o) const {
            return y != o.y ? y < o.y : x != o.x ? x < o.x : index < o.index;
        }
    };
    long n = allRunTextArray->count;
    std::vector<Entry> byIndex;
    byIndex.reserve((size_t)n);
    long yMin = LONG_MAX, yMax = LONG_MIN;
    // Whether the runs are drawn in their buckets' order already, row by row downwards and
    // left to right in a row, as a page of plain text mostly is: they need no ordering then.
    bool ordered = true;
    JXObject* const* slots = allRunTextArray->slots;
    for (long i = 0; i < n; i++) {
        auto* run = static_cast<JXDocxRunText*>(slots[i]);
        if (JXDocxIsSideRunText(run))
            continue;
        Entry e{wholePoints(run->ctmInfo.yBase), wholePoints(run->ctmInfo.xLeft), i};
        yMin = std::min(yMin, e.y);
        yMax = std::max(yMax, e.y);
        if (ordered && !byIndex.empty()) {
            const Entry& last = byIndex.back();
            ordered = last.y < e.y || (last.y == e.y && last.x <= e.x);
        }
        byIndex.push_back(e);
    }
    // Where each row of buckets lies in the ordered entries: rowStart[y - yMin] up to
    // rowStart[y - yMin + 1]. A page's rows span its height; rows far apart (a hostile
    // baseline) are sorted and searched instead of counted.
    std::vector<Entry> entries;
    std::vector<long> rowStart;
    long span = byIndex.empty() ? 0 : yMax - yMin;
    bool counted = span >= 0 && span <= 4 * (long)byIndex.size() + 4096;
    if (counted) {
        rowStart.assign((size_t)span + 2, 0);
        for (const Entry& e : byIndex)
            rowStart[(size_t)(e.y - yMin) + 1]++;
        for (size_t r = 1; r < rowStart.size(); r++)
            rowStart[r] += rowStart[r - 1];
    }
    if (ordered) {
        entries.swap(byIndex);
    } else if (counted) {
        // Counted in drawing order, so each row is in drawing order; a row is mostly drawn
        // left to right already.
        // Each row's start serves as its cursor, and the cursors, at the next row's start once
        // all are placed, move back by a row.
        entries.resize(byIndex.size());
        for (const Entry& e : byIndex)
            entries[(size_t)rowStart[(size_t)(e.y - yMin)]++] = e;
        for (size_t r = rowStart.size() - 1; r > 0; r--)
            rowStart[r] = rowStart[r - 1];
        rowStart[0] = 0;
        auto leftOf = [](const Entry& a, const Entry& b) { return a.x < b.x; };
        for (size_t r = 0; r + 1 < rowStart.size(); r++) {
            auto first = entries.begin() + rowStart[r], last = entries.begin() + rowStart[r + 1];
            if (!std::is_sorted(first, last, leftOf))
                std::stable_sort(first, last, leftOf);
        }
    } else {
        entries = byIndex;
        std::sort(entries.begin(), entries.end());
    }
    // The entries of row y: through the counts, or a search among the sorted entries.
    auto rowOf = [&](long y) -> std::pair<size_t, size_t> {
        if (counted) {
            if (y < yMin || y > yMax)
                return {0, 0};
            return {(size_t)rowStart[(size_t)(y - yMin)], (size_t)rowStart[(size_t)(y - yMin) + 1]};
        }
        auto lo = std::lower_bound(entries.begin(), entries.end(), Entry{y, LONG_MIN, LONG_MIN});
        auto hi = std::lower_bound(lo, entries.end(), Entry{y, LONG_MAX, LONG_MAX});
        return {(size_t)(lo - entries.begin()), (size_t)(hi - entries.begin())};
    };
    // Every earlier run each run copies, in the order the runs are tried: row by row
    // downwards, left to right in a row. A row's runs come in the order of their left edges,
    // so the first candidate in each neighbouring row only moves on: no search per run.
    std::vector<Match> matches;
    for (size_t s = 0; s < entries.size();) {
        long y = entries[s].y;
        size_t e = counted ? rowOf(y).second : s + 1;
        while (e < entries.size() && entries[e].y == y)
            e++;
        long reach = y >= -4 && y <= 4 ? 2 : 1;
        // Most rows hold runs two points apart or more, between empty rows: no run of theirs
        // has a candidate, and the row is passed over. (A left edge is at most 2^63 less a
        // float's step, so one more does not overflow.)
        bool alone = true;
        for (long dy = -reach; dy <= reach && alone; dy++) {
            std::pair<size_t, size_t> row = dy != 0 ? rowOf(y + dy) : std::make_pair(s, s);
            alone = row.first == row.second;
        }
        for (size_t q = s + 1; q < e && alone; q++)
            alone = entries[q].x > entries[q - 1].x + 1;
        if (alone) {
            if (isStopped())
                return;
            s = e;
            continue;
        }
        for (long dy = -reach; dy <= reach; dy++) {
            if (isStopped())
                return;
            std::pair<size_t, size_t> row = rowOf(y + dy);
            size_t first = row.first;
            for (size_t q = s; q < e && first < row.second; q++) {
                long i = entries[q].index, bx = entries[q].x;
                while (first < row.second && entries[first].x < bx - 1)
                    first++;
                auto* run = static_cast<JXDocxRunText*>(allRunTextArray->slots[i]);
                for (size_t t = first; t < row.second && entries[t].x <= bx + 1; t++) {
                    long other = entries[t].index;
                    if (other >= i)
                        continue;
                    int kind = run->copyKindOf(
                        static_cast<JXDocxRunText*>(allRunTextArray->slots[other]));
                    if (kind != 0)
                        matches.push_back(Match{i, other, kind == 2});
                }
            }
        }
        s = e;
    }
    keepWholeStringCopies(matches);
    // In drawing order, a run is a copy of the first of its candidates that is no copy itself.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.run < b.run; });
    std::vector<char> duplicate((size_t)n, 0), bolden((size_t)n, 0);
    bool any = false;
    for (const Match& m : matches) {
        if (duplicate[(size_t)m.run] || duplicate[(size_t)m.copied])
            continue;
        duplicate[(size_t)m.run] = 1;
        if (m.overprint)
            static_cast<JXDocxRunText*>(allRunTextArray->slots[m.copied])->rProperty.color =
                static_cast<JXDocxRunText*>(allRunTextArray->slots[m.run])->rProperty.color;
        else
            bolden[(size_t)m.copied] = 1;
        any = true;
    }
    if (!any)
        return;
    // A glyph drawn again at its own place is how a PDF fakes bold type; set only now, so
    // that a third copy still matches the first.
    for (long i = 0; i < n; i++)
        if (bolden[i])
            static_cast<JXDocxRunText*>(allRunTextArray->objectAtIndex((int)i))->rProperty.bold =
                true;
    auto* kept = new JXArray();
    for (long i = 0; i < n; i++)
        if (!duplicate[i])
            kept->addObject(allRunTextArray->objectAtIndex((int)i));
    allRunTextArray->release();
    allRunTextArray = kept;
}

// The simplest sound line building: runs in drawing order join the current line while they
// stay on its height and move on to the right; turned text joins while each run starts where
// the one before ended (its xRight and yRight hold that point). The runs keep their drawing
// order inside the line.
JXArray* JXDocxCreateTextLines(JXArray* runs, std::atomic<bool>* stop, bool turnedOnly) {
    struct Building {
        JXArray* runs;
        float top, bottom;
    };
    std::vector<Building> building;
    auto finish = [&]() {
        auto* textLines = new JXArray();
        for (Building& b : building) {
            auto* line = new JXDocxRunTextLine();
            line->takeRunTextArray(b.runs);
            textLines->addObject(line);
            line->release();
        }
        return textLines;
    };
    int mainLine = -1, sideLine = -1;
    // Read through locals: the lines' arrays growing could otherwise be taken to change the
    // runs' array, and a page of upright text asked for its turned lines passes over each run
    // on its placement alone.
    long count = runs != nullptr ? runs->count : 0;
    JXObject* const* slots = runs != nullptr ? runs->slots : nullptr;
    for (long i = 0; i < count; i++) {
        if ((i & 1023) == 0 && stop != nullptr && stop->load())
            break;
        auto* g = static_cast<JXDocxRunText*>(slots[i]);
        bool side = JXDocxIsSideRunText(g);
        if ((turnedOnly && !side) || textOf(g)[0] == '\0')
            continue;
        const JXPDFCTMInfo& box = g->ctmInfo;
        int* current = side ? &sideLine : &mainLine;
        bool joins = false;
        if (*current >= 0) {
            Building& line = building[*current];
            const JXPDFCTMInfo& last =
                static_cast<JXDocxRunText*>(line.runs->lastObject())->ctmInfo;
            if (!side) {
                float smaller = std::min(line.bottom - line.top, box.yBottom - box.yTop);
                joins = verticalOverlap(line.top, line.bottom, box.yTop, box.yBottom) >=
                            kLineOverlapShare * smaller &&
                        box.xLeft >= last.xLeft - kLineStepBackEm * box.fontSize.height;
            } else {
                float dx = box.xLeft - last.xRight, dy = box.yBase - last.yRight;
                joins = box.isFlip == last.isFlip &&
                        std::fabs(box.rotation - last.rotation) <= kSideAngleTolerance &&
                        std::sqrt(dx * dx + dy * dy) <= kSideContinueEm * box.fontSize.height;
            }
        }
        if (!joins) {
            building.push_back(Building{new JXArray(), box.yTop, box.yBottom});
            *current = (int)building.size() - 1;
        }
        Building& line = building[*current];
        line.runs->addObject(g);
        if (!side) {
            line.top = std::min(line.top, box.yTop);
            line.bottom = std::max(line.bottom, box.yBottom);
        }
    }
    return finish();
}

// The column layout makes its own lines of upright text and takes only the turned lines from
// here; the upright lines are made too only when it lays out nothing (see
// createPageWithColumnLayout), before it changes any run.
void JXDocxPage::createTextLines() {
    buildTextLines(kUseColumnLayout);
}

void JXDocxPage::buildTextLines(bool turnedOnly) {
    JXArray* lines = JXDocxCreateTextLines(allRunTextArray, stopFlag, turnedOnly);
    textLines->release();
    textLines = lines;
}

JXDocxRunTextLine* JXDocxPage::textLineAt(int index) const {
    return static_cast<JXDocxRunTextLine*>(textLines->objectAtIndex(index));
}

// The one section of a page without text or tables: a single empty paragraph inside the
// page's margins, written like any laid-out section, so that the page keeps Word's usual
// margins and its pictures travel in the section's head.
static JXDocxPageSection* blankPageSection(JXDocxPage* page) {
    JXDocxPageSection* section = JXDocxPageSection::BlankPageSectionWithSectProperty(
        page->sectProperty, kJXDocxSectionAreaPage);
    section->page = page;
    section->isDocumentFirstPage = page->isDocumentFirstPage;
    section->isDocumentLastPage = page->isDocumentLastPage;
    section->isPageHeadSection = true;
    section->isPageFootSection = true;
    return section;
}

void JXDocxPage::createPageWithColumn() {
    if (kUseColumnLayout && createPageWithColumnLayout())
        return;
    for (JXDocxPageSection* s : pageSectionArray)
        delete s;
    pageSectionArray.clear();
    // Nothing to lay out: one blank section within the page's margins.
    if (textLines->count == 0 && allTableArray->count == 0) {
        computePageMargins(nullptr);
        pageSectionArray.push_back(blankPageSection(this));
        return;
    }
    // Each PDF page is a section of its own that starts on a new page, until the section
    // layout writes its own breaks.
    JXDocx_SectPr property = sectProperty;
    property.type = JXDocx_PPr_SectType_NextPage;
    auto* section = new JXDocxPageSection(this, property);
    section->sectionFrame = JXRect{{0, 0}, pageSize()};
    section->isDocumentFirstPage = isDocumentFirstPage;
    section->isDocumentLastPage = isDocumentLastPage;
    section->isPageHeadSection = true;
    section->isPageFootSection = true;
    for (int i = 0; i < (int)textLines->count; i++)
        section->addLine(i);
    pageSectionArray.push_back(section);
}

void JXDocxPage::createPageXMLObjects() {
    sectionStartWritten = false;
    for (JXDocxPageSection* s : pageSectionArray)
        s->createXMLObjects();
    registerImages();
}

// Each picture file is moved to a name made of the page's position and the picture's, unique
// in the package and the same whatever thread converted the page, and registered with the
// document under an id made the same way. A file drawn twice on a page is registered once; the
// document takes a file of the same bytes as an earlier page's for that one as it merges pages.
void JXDocxPage::registerImages() {
    if (document == nullptr || document->savedWorkFolder == nullptr)
        return;
    std::unordered_map<std::string, std::pair<JXString*, JXString*>> done; // path -> (id, path)
    int number = 0;
    bool mediaFolderMade = false; // once per page, not per picture
    for (long i = 0; i < allRunImageArray->count; i++) {
        auto* run = static_cast<JXDocxRunImage*>(allRunImageArray->objectAtIndex((int)i));
        if (run->imagePath == nullptr || run->imagePath->byteLength == 0)
            continue;
        std::string from = run->imagePath->UTF8String();
        auto it = done.find(from);
        if (it == done.end() && document->imageStore && document->imageStore->holds(from.c_str())) {
            // A picture other pages draw too keeps its one file and name in the package.
            number++;
            JXString* id = document->collectImageWithPath(run->imagePath, false, pageIndex, number);
            if (id == nullptr)
                continue;
            it = done.emplace(from, std::make_pair(id, run->imagePath)).first;
        }
        if (it == done.end()) {
            const char* dot = strrchr(from.c_str(), '.');
            const char* slash = strrchr(from.c_str(), '/');
            // Content types go by the lower-case suffix.
            std::string ext = dot && (!slash || dot > slash) ? dot + 1 : "png";
            for (auto& c : ext)
                c = (char)tolower((unsigned char)c);
            number++;
            JXString* to =
                _JXString("%s/tempMedia/page%d-image%d.%s", document->savedWorkFolder->UTF8String(),
                          pageIndex, number, ext.c_str());
            if (!mediaFolderMade)
                mediaFolderMade =
                    JXFileManagerCreateDirectoryIfNeedS(to->stringByDeletingLastPathComponent());
            if (!JXFileManagerMoveItemS(run->imagePath, to))
                continue;
            JXString* id = document->collectImageWithPath(to, false, pageIndex, number);
            if (id == nullptr)
                continue;
            it = done.emplace(from, std::make_pair(id, to)).first;
        }
        if (run->relationshipId)
            run->relationshipId->release();
        run->relationshipId = it->second.first->retain();
        JXString* old = run->imagePath;
        run->imagePath = it->second.second->retain();
        old->release();
    }
}

float JXDocxPage::PageMarginStepValue(float x) {
    if (x < kMarginStep1Limit)
        return std::ceil(x);
    if (x < kMarginStep2Limit)
        return kMarginStep1;
    if (x < kMarginStep3Limit)
        return kMarginStep2;
    return kMarginStep3;
}

// Margins snap to Word's usual steps but never exceed what the content allows; facing sides
// share the smaller step.
JXDocx_PgMar JXDocxPage::bestPgMarWithMaxPGMar(JXDocx_PgMar max) {
    JXDocx_PgMar m = JXDocxUtilities::defaultPageMarginProperty();
    m.left = PageMarginStepValue(max.left);
    m.right = PageMarginStepValue(max.right);
    m.top = PageMarginStepValue(max.top);
    m.bottom = PageMarginStepValue(max.bottom);
    float sides = std::min(m.left, m.right);
    if (sides > kMarginStep1Limit)
        m.left = m.right = sides;
    float ends = std::min(m.top, m.bottom);
    if (ends > kMarginStep2Limit)
        m.top = m.bottom = ends;
    if (max.top < m.top)
        m.top = max.top;
    if (max.left < m.left) {
        m.left = max.left;
        if (max.left < m.right)
            m.right = max.left;
    }
    if (max.right < m.right) {
        m.right = max.right;
        if (max.right < m.left)
            m.left = max.right;
    }
    if (max.bottom < m.bottom)
        m.bottom = max.bottom;
    m.header = m.top >= kHeaderMinMargin ? kHeaderDistance : 0;
    m.footer = m.bottom >= kHeaderMinMargin ? kHeaderDistance : 0;
    return m;
}

void JXDocxPage::writePDFPageBookmark(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, const_cast<char*>("bookmarkStart"));
    w->writeAttributeWithNamespace(ns, const_cast<char*>("id"), "%ld", (long)pageIndex);
    w->writeAttributeWithNamespace(ns, const_cast<char*>("name"), "%ld", (long)pageIndex);
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, const_cast<char*>("bookmarkEnd"));
    w->writeAttributeWithNamespace(ns, const_cast<char*>("id"), "%ld", (long)pageIndex);
    w->writeEndElement();
}

void JXDocxPage::writePageWithXMLWriter(JXXMLFileWriter* w, bool flag) {
    writePDFPageBookmark(w);
    for (JXDocxPageSection* s : pageSectionArray)
        s->writeWithXMLWriter(w, flag);
}

// Blank lines at the top of a page would only add to the break that ended the page before.
void JXDocxPage::writePageWithWriter_TXT(JXTextFileWriter* w, bool) {
    txtBlankLines = kJXDocxTextBlankLinesMax;
    for (JXDocxPageSection* s : pageSectionArray)
        s->writeWithWriter_TXT(w, false);
}

// The page box takes its margins from the page's section, whose text edges the paragraphs are
// placed against.
void JXDocxPage::writePageWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    JXDocx_SectPr box = sectProperty;
    if (!pageSectionArray.empty())
        box.pgMar = pageSectionArray.front()->sectProperty.pgMar;
    JXHTMLPageWriter::WritePageStart(o, w, pageIndex, box);
    for (size_t i = 0; i < pageSectionArray.size(); i++)
        pageSectionArray[i]->writeWithWriter_HTML(w, i + 1 == pageSectionArray.size());
    JXHTMLPageWriter::WritePageEnd(o, w);
}
