#include "word/JXDocxPage.h"

#include "driver/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "word/JXDocxPageSection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Duplicates: the same glyph drawn again within these distances (points) — fake bold, or a
// shadow drawn in the same colour — is kept once.
constexpr float kDuplicateBaselineTolerance = 1.5f;
constexpr float kDuplicateLeftTolerance = 1.0f;
// A glyph joins the current line when its box overlaps the line's by this share of the
// smaller height, and it does not step back further than this many ems.
constexpr float kLineOverlapShare = 0.5f;
constexpr float kLineStepBackEm = 0.5f;
// Turned text continues a line when the glyph starts within this many ems of where the
// previous glyph ended, at the same angle within kSideAngleTolerance degrees.
constexpr float kSideContinueEm = 1.5f;
constexpr float kSideAngleTolerance = 1.0f;
// Auto-rotation: pages with more upright glyphs than this are never turned.
constexpr int kAutoRotationMainMax = 99;

JXDocx_SectPr defaultSectPropertyHidden() {
    JXDocx_SectPr s;
    memset(&s, 0, sizeof(s));
    s.type = JXDocx_PPr_SectType_Continuous;
    s.pgSz.width = 578;
    s.pgSz.height = 640;
    s.pgMar.top = 63;
    return s;
}

float verticalOverlap(float top1, float bottom1, float top2, float bottom2) {
    return std::min(bottom1, bottom2) - std::max(top1, top2);
}

int rotationBucket(float r) {
    if (r > 85 && r < 95)
        return 90;
    if (r > 175 && r < 185)
        return 180;
    if (r > 265 && r < 275)
        return 270;
    return 0;
}

} // namespace

JXDocxPage::JXDocxPage(JXSize size, JXTransform transform, int number, int index, bool first,
                       bool last, std::atomic<bool>* stop)
    : pageTransform(transform), pageNumber(number), pageIndex(index), isDocumentFirstPage(first),
      isDocumentLastPage(last), stopFlag(stop) {
    sectProperty = defaultSectPropertyHidden();
    sectProperty.enabled = true;
    sectProperty.type = JXDocx_PPr_SectType_Continuous;
    sectProperty.pgSz.width = size.width;
    sectProperty.pgSz.height = size.height;
}

JXDocxPage::~JXDocxPage() {
    for (JXDocxPageSection* s : pageSectionArray)
        delete s;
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

int JXDocxPage::styleIndexForRProperty(const JXDocx_RPr& rPr) {
    if (!runStyles.empty() && memcmp(&runStyles.back(), &rPr, sizeof(rPr)) == 0)
        return (int)runStyles.size() - 1;
    // Pages switch between a few styles; a short look back avoids most new entries.
    int from = std::max(0, (int)runStyles.size() - 8);
    for (int i = (int)runStyles.size() - 1; i >= from; i--)
        if (memcmp(&runStyles[i], &rPr, sizeof(rPr)) == 0)
            return i;
    runStyles.push_back(rPr);
    return (int)runStyles.size() - 1;
}

int JXDocxPage::textRunCount() const {
    return (int)glyphRuns.size();
}

void JXDocxPage::removeAllObjectsHiddenBehindInRect(JXRect rect) {
    for (auto& g : glyphRuns)
        if (!g.removed && !g.sideText && JXRectContainsRect(rect, g.displayRect()))
            g.removed = true;
}

int JXDocxPage::autoRotationOfPDFPage() {
    int n = 0;
    int buckets[4] = {0, 0, 0, 0};
    int t = 0;
    for (const auto& g : glyphRuns) {
        if (g.removed)
            continue;
        if (!g.sideText) {
            n++;
            continue;
        }
        int b = g.rotation >= 0 ? rotationBucket(g.rotation) : 0;
        if (b > 0) {
            buckets[b / 90]++;
            t++;
        }
    }
    if (n > kAutoRotationMainMax || std::max(n, 2) >= t)
        return 0;
    int best = 1;
    for (int i = 2; i < 4; i++)
        if (buckets[i] > buckets[best])
            best = i;
    return best * 90;
}

void JXDocxPage::processPDFPage(bool isOnlyText) {
    (void)isOnlyText;
    // The steps in their order; the layout issues add theirs to this list.
    using Step = void (JXDocxPage::*)();
    static const Step kSteps[] = {&JXDocxPage::updateAllPDFScanIndex,
                                  &JXDocxPage::filterAllRunTextArray, &JXDocxPage::createTextLines,
                                  &JXDocxPage::createPageWithColumn,
                                  &JXDocxPage::createPageXMLObjects};
    for (Step step : kSteps) {
        if (isStopped())
            return;
        (this->*step)();
    }
}

void JXDocxPage::updateAllPDFScanIndex() {
    std::stable_sort(glyphRuns.begin(), glyphRuns.end(),
                     [](const JXDocxGlyphRun& a, const JXDocxGlyphRun& b) {
                         return a.pdfScanIndex < b.pdfScanIndex;
                     });
    int i = 0;
    for (auto& g : glyphRuns)
        g.pdfScanIndex = i++;
}

void JXDocxPage::filterAllRunTextArray() {
    struct Key {
        std::string text;
        long x, y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && text == o.text; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<std::string>()(k.text) ^ (size_t)(k.x * 73856093L) ^
                   (size_t)(k.y * 19349663L);
        }
    };
    std::unordered_map<Key, std::vector<int>, KeyHash> seen;
    for (int i = 0; i < (int)glyphRuns.size(); i++) {
        if ((i & 1023) == 0 && isStopped())
            return;
        JXDocxGlyphRun& g = glyphRuns[i];
        if (g.removed || g.sideText)
            continue;
        long bx = (long)std::floor(g.xLeft), by = (long)std::floor(g.yBase);
        bool duplicate = false;
        for (long dx = -1; dx <= 1 && !duplicate; dx++) {
            for (long dy = -2; dy <= 2 && !duplicate; dy++) {
                auto it = seen.find(Key{g.text, bx + dx, by + dy});
                if (it == seen.end())
                    continue;
                for (int j : it->second) {
                    const JXDocxGlyphRun& o = glyphRuns[j];
                    if (std::fabs(o.yBase - g.yBase) <= kDuplicateBaselineTolerance &&
                        std::fabs(o.xLeft - g.xLeft) <= kDuplicateLeftTolerance &&
                        (o.styleIndex == g.styleIndex ||
                         IsEqualRPr(runStyles[o.styleIndex], runStyles[g.styleIndex]))) {
                        duplicate = true;
                        break;
                    }
                }
            }
        }
        if (duplicate)
            g.removed = true;
        else
            seen[Key{g.text, bx, by}].push_back(i);
    }
}

// The simplest sound line building: glyphs in drawing order join the current line while they
// stay on its height and move on to the right; turned text joins while each glyph starts where
// the one before ended.
void JXDocxPage::createTextLines() {
    textLines.clear();
    int mainLine = -1, sideLine = -1;
    for (int i = 0; i < (int)glyphRuns.size(); i++) {
        if ((i & 1023) == 0 && isStopped())
            return;
        const JXDocxGlyphRun& g = glyphRuns[i];
        if (g.removed || g.text.empty())
            continue;
        int* current = g.sideText ? &sideLine : &mainLine;
        bool joins = false;
        if (*current >= 0) {
            JXDocxTextLine& line = textLines[*current];
            const JXDocxGlyphRun& last = glyphRuns[line.glyphs.back()];
            if (!g.sideText) {
                float smaller = std::min(line.bottom - line.top, g.yBottom - g.yTop);
                joins = verticalOverlap(line.top, line.bottom, g.yTop, g.yBottom) >=
                            kLineOverlapShare * smaller &&
                        g.xLeft >= last.xLeft - kLineStepBackEm * g.emHeight;
            } else {
                float dx = g.origin.x - last.next.x, dy = g.origin.y - last.next.y;
                joins = std::fabs(g.rotation - last.rotation) <= kSideAngleTolerance &&
                        std::sqrt(dx * dx + dy * dy) <= kSideContinueEm * g.emHeight;
            }
        }
        if (!joins) {
            JXDocxTextLine line;
            line.left = g.xLeft;
            line.right = g.xRight;
            line.top = g.yTop;
            line.bottom = g.yBottom;
            line.base = g.yBase;
            line.firstScanIndex = g.pdfScanIndex;
            textLines.push_back(line);
            *current = (int)textLines.size() - 1;
        }
        JXDocxTextLine& line = textLines[*current];
        line.glyphs.push_back(i);
        line.left = std::min(line.left, g.xLeft);
        line.right = std::max(line.right, g.xRight);
        if (!g.sideText) {
            line.top = std::min(line.top, g.yTop);
            line.bottom = std::max(line.bottom, g.yBottom);
        }
    }
}

// One section per page for now; the column and section layout replaces this step.
void JXDocxPage::createPageWithColumn() {
    for (JXDocxPageSection* s : pageSectionArray)
        delete s;
    pageSectionArray.clear();
    auto* section = new JXDocxPageSection(this, sectProperty);
    section->sectionFrame = JXRect{{0, 0}, pageSize()};
    section->isDocumentFirstPage = isDocumentFirstPage;
    section->isDocumentLastPage = isDocumentLastPage;
    section->isPageHeadSection = true;
    section->isPageFootSection = true;
    for (int i = 0; i < (int)textLines.size(); i++)
        section->addLine(i);
    pageSectionArray.push_back(section);
}

void JXDocxPage::createPageXMLObjects() {
    sectionStartWritten = false;
    for (JXDocxPageSection* s : pageSectionArray)
        s->createXMLObjects();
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

void JXDocxPage::writePageWithWriter_TXT(JXTextFileWriter* w, bool) {
    for (JXDocxPageSection* s : pageSectionArray)
        s->writeWithWriter_TXT(w, false);
}
