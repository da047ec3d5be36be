// Text that floats at its place instead of flowing with the page's columns: the text of
// annotations, text drawn inside a drawing (a callout, a box of a diagram) and large initials
// become text boxes, and leave the main text.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxPageOptions.h"
#include "word/internal/JXDocxRunJoin.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The box stands this far outside its text on every side.
constexpr float kTextBoxMargin = 2.0f;
// Shapes touch when their boxes come this close (the box grows by minus this).
constexpr JXSize kShapeTouchGrow = {-16.0f, -16.0f};
// More paths than this are a chart or a map, not a few boxes with text in them.
constexpr long kShapePathsMax = 2000;
// A drawing must be wider and higher than this to hold text.
constexpr float kShapeSideMin = 13.0f;
// Text counts as inside when it lies within the drawing grown by this.
constexpr float kShapeTextGrow = 8.0f;
// Start index of a drawing none of whose paths counted.
constexpr int kNoShapeIndex = 100000;
// A word gap is wider than this share of a space, and at least this share of the em.
constexpr float kWordGapOfSpace = 0.5f;
constexpr float kWordGapEmMin = 0.12f;
constexpr float kDefaultSpaceEm = 0.25f;
// Two runs share a line when their baselines are closer than this share of the em; kerning
// may set a letter this share of the em into the one before it.
constexpr float kSameLineEm = 0.2f;
constexpr float kKernOverlapEm = 0.25f;
// Word refuses an exact line height under one point.
constexpr float kLineHeightMin = 1.0f;
// A line laid out on its baseline is this many of its largest sizes high.
constexpr float kBaselineLineEm = 1.2f;

JXDocxRunText* textAt(JXArray* a, long i) {
    return static_cast<JXDocxRunText*>(a->slots[i]);
}

float bottomOf(const JXPDFCTMInfo& box) {
    return box.yBottom;
}

// A word space goes between two runs of a line where the gap left after the spacing already
// given to the left run reads as one: the glyphs of the main text carry no spaces of their own.
void addWordSpaces(const std::vector<JXDocxRunText*>& runs) {
    for (size_t i = 1; i < runs.size(); i++) {
        JXDocxRunText* a = runs[i - 1];
        JXDocxRunText* b = runs[i];
        if (a->endsWithBlank || b->startsWithBlank || a->text->byteLength == 0)
            continue;
        float em = std::max(a->ctmInfo.fontSize.height, b->ctmInfo.fontSize.height);
        float space = a->spaceWidth > 0 ? a->spaceWidth : kDefaultSpaceEm * em;
        float gap = b->ctmInfo.xLeft - a->ctmInfo.xRight - a->outsideSpacing;
        if (gap >= std::max(kWordGapOfSpace * space, kWordGapEmMin * em))
            a->addBlankSpaceTextBehind();
    }
}

// True when the runs are letters of one word: on one line, the right one set against the
// left one closer than a word gap.
bool setTight(JXDocxRunText* a, JXDocxRunText* b) {
    JXDocxRunText* left = a->ctmInfo.xLeft <= b->ctmInfo.xLeft ? a : b;
    JXDocxRunText* right = left == a ? b : a;
    float em = std::max(a->ctmInfo.fontSize.height, b->ctmInfo.fontSize.height);
    if (a->ctmInfo.rotation != b->ctmInfo.rotation ||
        std::fabs(a->ctmInfo.yBase - b->ctmInfo.yBase) > kSameLineEm * em || left->endsWithBlank ||
        right->startsWithBlank || left->text->byteLength == 0 || right->text->byteLength == 0)
        return false;
    float space = left->spaceWidth > 0 ? left->spaceWidth : kDefaultSpaceEm * em;
    float gap = right->ctmInfo.xLeft - left->ctmInfo.xRight - left->outsideSpacing;
    return gap > -kKernOverlapEm * em &&
           gap < std::max(kWordGapOfSpace * space, kWordGapEmMin * em);
}

// The runs a drawing would take lose those set tight against a run of the main text, and
// the runs set tight against those in turn: a word that runs out of the drawing (the label
// beside a radio button's circle) is no text of it, and taking its first letter cut it in two.
void keepWordsWhole(JXArray* inside, JXArray* all) {
    std::vector<JXDocxRunText*> taken, left;
    JXRect reach{};
    for (long i = 0; i < inside->count; i++) {
        JXDocxRunText* run = textAt(inside, i);
        float em = run->ctmInfo.fontSize.height;
        JXRect r = JXRectInset(run->displayRect(), -em, -em);
        reach = i == 0 ? r : JXRectUnion(reach, r);
        taken.push_back(run);
    }
    for (long i = 0; i < all->count; i++) {
        JXDocxRunText* run = textAt(all, i);
        JXRect common = JXRectIntersection(run->displayRect(), reach);
        if (common.size.width > 0 && common.size.height > 0 && !inside->containObject(run))
            left.push_back(run);
    }
    bool changed = !left.empty();
    while (changed) {
        changed = false;
        for (size_t i = taken.size(); i-- > 0;) {
            JXDocxRunText* run = taken[i];
            if (std::any_of(left.begin(), left.end(),
                            [run](JXDocxRunText* o) { return setTight(run, o); })) {
                left.push_back(run);
                taken.erase(taken.begin() + (long)i);
                inside->removeObject(run);
                changed = true;
            }
        }
    }
}

// Neighbouring runs of one style written as one, as the page parser writes the lines of its
// boxes: a run per glyph would make a w:r per glyph. The merged runs are new (the caller
// releases them); the given ones are left as they are.
// starts (may be null) receives the place in runs of each merged run's first run.
std::vector<JXDocxRunText*> mergedRuns(const std::vector<JXDocxRunText*>& runs,
                                       std::vector<size_t>* starts = nullptr) {
    std::vector<JXDocxRunText*> out;
    for (size_t i = 0; i < runs.size(); i++) {
        JXDocxRunText* r = runs[i];
        if (!out.empty() && IsEqualRPr(out.back()->rProperty, r->rProperty)) {
            JXDocxRunText* m = out.back();
            m->text->appendString(r->text);
            m->setRunText(m->text);
            m->textWidth += r->textWidth;
            m->insideSpacing += r->insideSpacing;
            m->faceSpacing += r->faceSpacing;
            m->outsideSpacing += r->outsideSpacing;
            continue;
        }
        auto* copy = static_cast<JXDocxRunText*>(r->copy());
        copy->ctmInfo = r->ctmInfo;
        copy->isInAnnotation = r->isInAnnotation;
        copy->pdfAnnotationIndex = r->pdfAnnotationIndex;
        copy->pdfScanIndex_original = r->pdfScanIndex_original;
        copy->setPdfScanIndex(r->pdfScanIndex);
        out.push_back(copy);
        if (starts != nullptr)
            starts->push_back(i);
    }
    return out;
}

// Each merged run of a line spans what its runs span on the page, up to where the next one
// starts, as the text of the page's columns does: the character spacing takes up what the
// reader's face sets wider or narrower than the page, and the gap to the next run. lefts and
// rights are the runs' ends before any blank was added to them.
void fitToPage(const std::vector<JXDocxRunText*>& merged, const std::vector<size_t>& starts,
               const std::vector<float>& lefts, const std::vector<float>& rights) {
    for (size_t k = 0; k < merged.size(); k++) {
        size_t from = starts[k], to = k + 1 < merged.size() ? starts[k + 1] : rights.size();
        float right = k + 1 < merged.size() ? lefts[to] : rights[from];
        for (size_t i = from; k + 1 == merged.size() && i < to; i++)
            right = std::max(right, rights[i]);
        float spacing = right - lefts[from] - merged[k]->textWidth;
        if (std::isfinite(spacing))
            merged[k]->outsideSpacing = spacing;
    }
}

} // namespace

// The runs as the box's paragraphs, one per line, top to bottom: each line starts where the
// PDF starts it, and its height reaches down to the next line's top, so the lines keep their
// places inside the box. On baselines, each line is as high as kBaselineLineEm of its largest
// written size and sets its baseline where the PDF draws it: readers set an exact line's
// baseline at kJXDocxExactBaselineShare of its height, which places the first line's top.
JXArray* JXDocxPage::TextBoxLineParagraphs(JXArray* runs, JXRect frame, std::atomic<bool>* stop,
                                           bool onBaselines, float* firstTop) {
    JXArray* lines = JXDocxCreateTextLines(runs, stop);
    struct Line {
        std::vector<JXDocxRunText*> runs;
        float top, bottom, left, baseline, size;
    };
    std::vector<Line> laid;
    for (long i = 0; i < lines->count; i++) {
        JXArray* lineRuns = static_cast<JXDocxRunTextLine*>(lines->slots[i])->runTextArray;
        if (lineRuns == nullptr || lineRuns->count == 0)
            continue;
        Line line{{}, 0, 0, 0, 0, 0};
        for (long k = 0; k < lineRuns->count; k++)
            line.runs.push_back(textAt(lineRuns, k));
        std::stable_sort(
            line.runs.begin(), line.runs.end(),
            [](JXDocxRunText* a, JXDocxRunText* b) { return a->ctmInfo.xLeft < b->ctmInfo.xLeft; });
        line.top = line.runs.front()->ctmInfo.yTop;
        line.bottom = bottomOf(line.runs.front()->ctmInfo);
        line.left = line.runs.front()->ctmInfo.xLeft;
        line.baseline = line.runs.front()->ctmInfo.yBase;
        for (JXDocxRunText* r : line.runs) {
            line.top = std::min(line.top, r->ctmInfo.yTop);
            line.bottom = std::max(line.bottom, bottomOf(r->ctmInfo));
            line.size = std::max(line.size, r->rProperty.sz);
        }
        laid.push_back(line);
    }
    lines->release();
    std::stable_sort(laid.begin(), laid.end(), [onBaselines](const Line& a, const Line& b) {
        return onBaselines ? a.baseline < b.baseline : a.top < b.top;
    });
    // Laid out on baselines, runs on one baseline less than a tab's gap apart are one line,
    // left to right, however the lines were found: a page number "- 9 -" whose digits are of
    // another face than its dashes is read as one.
    auto right = [](const Line& line) {
        float r = -INFINITY;
        for (JXDocxRunText* run : line.runs)
            r = std::max(r, run->ctmInfo.xRight);
        return r;
    };
    auto apart = [&right](const Line& a, const Line& b, float size) {
        return std::max(a.left, b.left) - std::min(right(a), right(b)) > kJXDocxTabGapEm * size;
    };
    for (size_t i = 1; onBaselines && i < laid.size();) {
        Line& above = laid[i - 1];
        const Line& line = laid[i];
        float size = std::max(above.size, line.size);
        if (line.baseline - above.baseline > kSameLineEm * size || apart(above, line, size)) {
            i++;
            continue;
        }
        above.runs.insert(above.runs.end(), line.runs.begin(), line.runs.end());
        std::stable_sort(
            above.runs.begin(), above.runs.end(),
            [](JXDocxRunText* a, JXDocxRunText* b) { return a->ctmInfo.xLeft < b->ctmInfo.xLeft; });
        above.top = std::min(above.top, line.top);
        above.bottom = std::max(above.bottom, line.bottom);
        above.left = std::min(above.left, line.left);
        above.size = size;
        laid.erase(laid.begin() + (long)i);
    }
    auto* paragraphs = new JXArray();
    float cursor = frame.origin.y;
    if (onBaselines && !laid.empty()) {
        cursor = laid[0].baseline - kJXDocxExactBaselineShare * kBaselineLineEm * laid[0].size;
        if (firstTop != nullptr)
            *firstTop = cursor;
    }
    for (size_t i = 0; i < laid.size(); i++) {
        const Line& line = laid[i];
        float height = i + 1 < laid.size() ? laid[i + 1].top - line.top : line.bottom - line.top;
        float before = 0;
        if (onBaselines) {
            height = kBaselineLineEm * line.size;
            float top = line.baseline - kJXDocxExactBaselineShare * height;
            // A line that would start above the one before it is made lower instead.
            if (top < cursor) {
                height = (line.baseline - cursor) / kJXDocxExactBaselineShare;
                top = cursor;
            }
            before = top - cursor;
            height = std::max(height, kLineHeightMin);
            cursor = top + height;
        }
        float indent = std::max(0.0f, line.left - frame.origin.x - kTextBoxMargin);
        auto* p = new JXDocxTextBoxParagraph(std::max(height, kLineHeightMin), indent);
        p->pProperty.spacing.before = before;
        std::vector<float> lefts, rights;
        for (JXDocxRunText* r : line.runs) {
            lefts.push_back(r->ctmInfo.xLeft);
            rights.push_back(r->ctmInfo.xRight);
        }
        addWordSpaces(line.runs);
        std::vector<size_t> starts;
        std::vector<JXDocxRunText*> merged = mergedRuns(line.runs, &starts);
        // The page's foot, laid out on its baselines, keeps the page's widths.
        if (onBaselines)
            fitToPage(merged, starts, lefts, rights);
        for (JXDocxRunText* r : merged) {
            p->addRunText(r);
            r->release();
        }
        paragraphs->addObject(p);
        p->release();
    }
    return paragraphs;
}

namespace {

bool blankRunFlag() {
    JXPDFOptions* options = JXDocxManager::SharedInstance()->options;
    if (options == nullptr || options->wordOptions == nullptr)
        return JXDED2IdirOptions().enableBlankSpaceRunSplit;
    return options->wordOptions->enableBlankSpaceRunSplit;
}

} // namespace

JXDocxRunTextBox* JXDocxPage::NewTextBoxWithRunTextArray(JXArray* runs, JXDocxPage* page,
                                                         const JXRect* lineFrame) {
    if (runs == nullptr || runs->count == 0)
        return nullptr;
    JXRect text = JXDocxRunText::FrameOfRunTextArray(runs);
    JXRect frame = JXRectInset(text, -kTextBoxMargin, -kTextBoxMargin);
    JXArray* lines = nullptr;
    if (lineFrame != nullptr) {
        frame = *lineFrame;
        float top = frame.origin.y;
        lines = TextBoxLineParagraphs(runs, frame, nullptr, true, &top);
        frame.size.height += frame.origin.y - top;
        frame.origin.y = top;
    }
    auto* info = new JXDocxTextBoxInfo();
    info->displayX = frame.origin.x;
    info->displayY = frame.origin.y;
    info->displayWidth = frame.size.width;
    info->displayHeight = frame.size.height;
    info->filled = false;
    info->stroked = false;
    info->rotation = 0;
    info->strokeWeight = 1;

    auto* box = new JXDocxRunTextBox();
    JXDocxRunText* first = textAt(runs, 0);
    box->isInAnnotation = first->isInAnnotation;
    box->pdfAnnotationIndex = first->pdfAnnotationIndex;
    box->pdfFormDepth = first->pdfFormDepth;
    box->pdfScanIndex_original = first->pdfScanIndex_original;
    box->setPdfScanIndex(first->pdfScanIndex);
    if (lines != nullptr) {
        box->setParagraphs(lines);
        lines->release();
    } else if (page != nullptr) {
        // The text is laid out as the box's own page: its margins leave exactly the box.
        JXSize size = page->pageSize();
        JXDocx_SectPr property = JXDocxUtilities::defaultSectPropertyHidden();
        property.type = static_cast<JXDocx_PPr_SectType>(kJXDocxFrameSectionType);
        property.pgSz = JXDocx_PgSz{size.width, size.height};
        property.pgMar = JXDocx_PgMar{frame.origin.y,
                                      size.width - JXRectGetMaxX(frame),
                                      size.height - JXRectGetMaxY(frame),
                                      frame.origin.x,
                                      0,
                                      0,
                                      0};
        JXArray* sections = JXDocxPageSection::CreatePageSection(
            runs, property, kJXDocxSectionAreaTextBox, false, page);
        for (long i = 0; i < sections->count; i++) {
            auto* section = static_cast<JXDocxPageSection*>(sections->objectAtIndex((int)i));
            section->page = page;
            section->createXMLObjects();
        }
        box->setPageSections(sections);
        sections->release();
    } else {
        JXArray* paragraphs = TextBoxLineParagraphs(runs, frame, nullptr, false, nullptr);
        box->setParagraphs(paragraphs);
        paragraphs->release();
    }
    box->setTextBoxInfo(info);
    info->release();
    box->pictZIndex = page != nullptr ? page->nextTextBoxZIndex++ : 1;
    return box;
}

JXArray* JXDocxPage::CreateTextboxArrayWithRunTextArray(JXArray* runs) {
    auto* result = new JXArray();
    if (runs == nullptr || runs->count == 0)
        return result;
    // A glyph drawn twice at its place (a bold effect) is kept once, made bold.
    auto* dropped = new JXArray();
    auto* kept = new JXArray();
    auto* rest = new JXArray(runs);
    while (rest->count > 0) {
        JXArray* group = JXDocxRunTextLine::FindDuplicateRunTexts(rest);
        auto* keep = static_cast<JXDocxRunText*>(group->lastObject());
        if (group->count > 1)
            keep->rProperty.bold = true;
        for (long i = 0; i + 1 < group->count; i++)
            dropped->addObject(group->slots[i]);
        kept->addObject(keep);
        rest->removeObjectsInArray(group);
        group->release();
    }
    rest->release();
    JXArray* ordered = JXDocxRunTextLine::SortRunTextArrayByIndex(kept);
    kept->release();

    bool dropBlanks = blankRunFlag();
    while (ordered->count > 0) {
        JXArray* group = JXDocxRunText::CollectTextBoxRunTexts(ordered);
        if (group == nullptr)
            break;
        ordered->removeObjectsInArray(group);
        // The first run is always taken, so the loop ends; a guard in case it is not.
        if (ordered->count > 0 && ordered->slots[0] == group->slots[0])
            ordered->removeObjectAtIndex(0);
        JXArray* blanks = JXDocxRunTextLine::FindBlankSpaceRunTextArray(group);
        if (blanks->count == group->count) {
            dropped->addObjectsFromArray(group);
        } else {
            if (dropBlanks && blanks->count > 0) {
                JXDocxMarkRunsAfterBlanks(group->slots, group->count, [&](long i) {
                    return textAt(group, i)->isBankSpaceRunText();
                });
                dropped->addObjectsFromArray(blanks);
                group->removeObjectsInArray(blanks);
            }
            result->addObject(group);
        }
        blanks->release();
        group->release();
    }
    ordered->release();
    runs->removeObjectsInArray(dropped);
    dropped->release();
    // Only the text order is renumbered: the drawing order is the page's, and runs that stay in
    // the main text must keep their place in it.
    JXDocxRunText::UpdateRunTextArrayPDFScanIndex(runs);
    return result;
}

void JXDocxPage::convertAnnotation2TextBox() {
    // Runs leave the main text but never join it after the parser: none drawn by an
    // annotation when the runs were last numbered is none now.
    if (!annotatedText && allRunTextArray == annotationsCheckedIn &&
        allRunTextArray->count <= annotationsCheckedCount)
        return;
    auto* annotated = new JXArray();
    for (long i = 0; i < allRunTextArray->count; i++)
        if (textAt(allRunTextArray, i)->isInAnnotation)
            annotated->addObject(allRunTextArray->slots[i]);
    if (annotated->count == 0) {
        annotated->release();
        return;
    }
    allRunTextArray->removeObjectsInArray(annotated);
    JXArray* groups = JXDocxRunText::FindGroupSameAnnotionRunText(annotated);
    for (long g = 0; g < groups->count; g++) {
        auto* group = static_cast<JXArray*>(groups->slots[g]);
        // An annotation's appearance sets its own lines (the rows of a list box, under the bar
        // that marks the chosen one; a field's value broken to its width): each stays a line
        // where the appearance draws it, for text reflowed in another face moves words between
        // lines and away from what is drawn with them. The box starts where the text does
        // (its lines are indented from there) and leaves the margin's room on the right.
        JXRect text = JXDocxRunText::FrameOfRunTextArray(group);
        JXRect frame{{text.origin.x, text.origin.y},
                     {text.size.width + 2 * kTextBoxMargin, text.size.height}};
        if (JXDocxRunTextBox* box = NewTextBoxWithRunTextArray(group, this, &frame)) {
            allRunTextBoxArray->addObject(box);
            box->release();
        }
    }
    groups->release();
    annotated->release();
}

void JXDocxPage::convertTextInShape2TextBox() {
    long n = allRunPathArray->count;
    if (jxpage::isHTMLTextFlow(this) || n == 0 || n > kShapePathsMax)
        return;
    auto* all = new JXArray(allRunPathArray);
    JXArray* groups = findIntersectRunPathGroupArray(all, kShapeTouchGrow);
    all->release();
    if (isStopped()) {
        groups->release();
        return;
    }
    for (long g = 0; g < groups->count && !isStopped(); g++) {
        auto* group = static_cast<JXArray*>(groups->slots[g]);
        if (group->count == 0 || static_cast<JXDocxRunPath*>(group->slots[0])->isInAnnotation)
            continue;
        bool counted = false;
        JXRect shape{};
        int start = kNoShapeIndex;
        for (long i = 0; i < group->count; i++) {
            auto* path = static_cast<JXDocxRunPath*>(group->slots[i]);
            JXDocxPathInfo* info = path->getPathInfo();
            if (info != nullptr && info->isTransparent())
                continue;
            shape = counted ? JXRectUnion(shape, path->displayRect()) : path->displayRect();
            start = counted ? std::min(start, (int)path->pdfScanIndex) : (int)path->pdfScanIndex;
            counted = true;
        }
        if (!counted || !(shape.size.width > kShapeSideMin) || !(shape.size.height > kShapeSideMin))
            continue;
        JXRect grown = JXRectInset(shape, -kShapeTextGrow, -kShapeTextGrow);
        auto* inside = new JXArray();
        for (long i = 0; i < allRunTextArray->count; i++) {
            JXDocxRunText* run = textAt(allRunTextArray, i);
            if (run->pdfScanIndex <= start)
                continue;
            JXRect r = run->displayRect();
            JXRect common = JXRectIntersection(r, grown);
            float area = r.size.width * r.size.height;
            if (common.size.width > 0 && common.size.height > 0 &&
                common.size.width * common.size.height > area / 2)
                inside->addObject(run);
        }
        if (inside->count > 0)
            keepWordsWhole(inside, allRunTextArray);
        if (inside->count > 0) {
            JXArray* sorted = JXDocxRunTextLine::SortRunTextArrayByIndex(inside);
            JXArray* boxes = CreateTextboxArrayWithRunTextArray(sorted);
            for (long b = 0; b < boxes->count; b++) {
                auto* runs = static_cast<JXArray*>(boxes->slots[b]);
                if (JXDocxRunTextBox* box = NewTextBoxWithRunTextArray(runs, this)) {
                    allRunTextBoxArray->addObject(box);
                    box->release();
                }
            }
            boxes->release();
            // What went into boxes leaves the main text; the duplicates and blanks that no box
            // took stay in it, so that nothing is lost.
            allRunTextArray->removeObjectsInArray(sorted);
            sorted->release();
        }
        inside->release();
    }
    groups->release();
    updateAllPDFScanIndex();
}

bool JXDocxPage::convertLargeInitials2TextBox(JXArray* lines, JXArray** bandsOut) {
    if (bandsOut != nullptr)
        *bandsOut = nullptr;
    if (lines == nullptr || lines->count == 0)
        return false;
    bool taken = false;
    // The bands do not overlap: taking an initial out of one leaves the others as they were.
    JXArray* bands = JXDocxRunTextLine::GroupIntersectRunTextLineArrayY(lines);
    for (long b = 0; b < bands->count && !isStopped(); b++) {
        auto* group = static_cast<JXArray*>(bands->slots[b])->retain();
        JXArray* initials = JXDocxRunTextLine::FindFirstBigFontRunTextLine(group);
        for (long i = 0; initials != nullptr && i < initials->count; i++) {
            JXDocxRunText* initial = textAt(initials, i);
            initial->retain();
            for (long k = 0; k < group->count; k++) {
                auto* line = static_cast<JXDocxRunTextLine*>(group->slots[k]);
                if (line->runTextArray == nullptr || !line->runTextArray->containObject(initial))
                    continue;
                line->runTextArray->removeObject(initial);
                if (line->runTextArray->count > 0)
                    line->processRunTextArray();
            }
            auto* one = new JXArray();
            one->addObject(initial);
            if (JXDocxRunTextBox* box = NewTextBoxWithRunTextArray(one, this)) {
                allRunTextBoxArray->addObject(box);
                box->release();
            }
            one->release();
            allRunTextArray->removeObject(initial);
            initial->release();
            taken = true;
        }
        if (initials != nullptr)
            initials->release();
        group->release();
    }
    if (!taken) {
        // The lines are as they were: their bands serve the caller again.
        if (bandsOut != nullptr)
            *bandsOut = bands;
        else
            bands->release();
        return false;
    }
    bands->release();
    for (long i = lines->count - 1; i >= 0; i--) {
        auto* line = static_cast<JXDocxRunTextLine*>(lines->slots[i]);
        if (line->runTextArray == nullptr || line->runTextArray->count == 0)
            lines->removeObjectAtIndex(i);
    }
    JXArray* sorted = JXDocxRunTextLine::SortRunTextLineArrayByTopY(lines);
    lines->removeAllObjects();
    lines->addObjectsFromArray(sorted);
    sorted->release();
    return true;
}
