// Stacking of the page's floating pictures and shapes: one with nothing drawn over it may stand
// in front of the text; one that other content covers stays behind it, as the PDF draws it.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "gfx/GfxState.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxTable.h"
#include "word/internal/JXDocxPageOptions.h"

#include <algorithm>

namespace {

// The cover tests look at the rectangle less this border on each side, when it is wider (or
// higher) than the limit; a smaller one is reduced to a sliver across its middle.
constexpr float kCoverShrinkLimit = 4.0f;
constexpr float kCoverShrink = 2.0f;
constexpr float kCoverSliverHalf = 0.1f;
// Tables are looked at less a wider border: their rules lie on the cells' edges.
constexpr float kTableCoverShrinkLimit = 6.0f;
constexpr float kTableCoverShrink = 3.0f;
// A page with more floating objects than this anchors them all in its first paragraph.
constexpr long kAnchorEachMax = 50;
// A cut box looks for the boxes it would rise onto among at most this many of the page's
// floating objects; a page of more rises its cut boxes all the way.
constexpr long kRiseNeighboursMax = 2000;

// Where a text box the page's end cuts rises to: its end on the page, but not onto an upright
// box standing above it (a chart's row of labels over its cut axis label stays readable). It
// then rises as far as that box's foot, if at all, and still reaches past the page's end, as
// boxes that draw over nothing may.
float riseOntoPage(JXArray* list, JXDocxRunTextBox* box, float pageHeight) {
    JXRect cut = box->displayRect();
    float top = std::max(0.0f, pageHeight - cut.size.height);
    if (list->count > kRiseNeighboursMax)
        return top;
    for (long i = 0; i < list->count; i++) {
        auto* other = dynamic_cast<JXDocxRunTextBox*>(list->slots[i]);
        if (other == nullptr || other == box || other->textBoxInfo == nullptr ||
            other->textBoxInfo->rotation != 0)
            continue;
        JXRect r = other->displayRect();
        float bottom = r.origin.y + r.size.height;
        bool across =
            std::min(JXRectGetMaxX(r), JXRectGetMaxX(cut)) > std::max(r.origin.x, cut.origin.x);
        if (across && r.origin.y < cut.origin.y && bottom > top)
            top = std::min(cut.origin.y, bottom);
    }
    return top;
}

// Anything drawn from the run's own index up to this one counts as drawn over it.
constexpr int kCoverLastIndex = 99999;
// Pictures this faint or fainter stay behind the text.
constexpr float kFrontAlphaMin = 0.6f;
// Stacking values of the page parser's pictures start at the negative seed; one that may stand
// in front gets the value moved above this line.
constexpr int kFrontZIndexBase = 251661312;

float shrinkStart(float origin, float extent, float limit, float border) {
    return extent > limit ? origin + border : origin + extent / 2 - kCoverSliverHalf;
}

float shrinkExtent(float extent, float limit, float border) {
    return extent > limit ? extent - 2 * border : 2 * kCoverSliverHalf;
}

JXRect shrunk(JXRect r, float limit = kCoverShrinkLimit, float border = kCoverShrink) {
    return JXRect{
        {shrinkStart(r.origin.x, r.size.width, limit, border),
         shrinkStart(r.origin.y, r.size.height, limit, border)},
        {shrinkExtent(r.size.width, limit, border), shrinkExtent(r.size.height, limit, border)}};
}

// Whether a run of the array (runs only) meets the rectangle, with its index in range when
// asked.
template <typename Accept>
bool anyMeets(JXArray* runs, JXRect rect, int fromIndex, int toIndex, bool useIndex, Accept accept,
              bool tables = false) {
    JXRect r = tables ? shrunk(rect, kTableCoverShrinkLimit, kTableCoverShrink) : shrunk(rect);
    // Every picture asks about every run of the page: a box wholly to one side of the
    // rectangle, which cannot meet it, is passed over before the full test.
    float minX = JXRectGetMinX(r), maxX = JXRectGetMaxX(r);
    float minY = JXRectGetMinY(r), maxY = JXRectGetMaxY(r);
    for (long i = 0; runs != nullptr && i < runs->count; i++) {
        auto* run = static_cast<JXDocxRun*>(runs->slots[i]);
        if (useIndex && (run->pdfScanIndex < fromIndex || run->pdfScanIndex > toIndex))
            continue;
        JXRect box = tables ? static_cast<JXDocxTable*>(run)->bounds : run->displayRect();
        if (JXRectGetMinX(box) > maxX || JXRectGetMaxX(box) < minX || JXRectGetMinY(box) > maxY ||
            JXRectGetMaxY(box) < minY)
            continue;
        if (JXRectIntersectsRect(r, box) && accept(run))
            return true;
    }
    return false;
}

bool anyRun(JXDocxRun*) {
    return true;
}

int frontZIndex(int z) {
    return z < 1 ? z + kFrontZIndexBase : kFrontZIndexBase - z;
}

// A picture or shape painted in a blend mode lets what lies beneath show through, as a
// highlight lets its text: in front of the text it would hide it. The text a shape in any
// mode but Normal leaves is text the page shows through it (Luminosity too: black text under
// red shows grey on red).
bool mayStandInFront(JXDocxRunPictInfo* info, bool shape) {
    if (info == nullptr)
        return true;
    const bool blends = shape ? info->blendMode != gfxBlendNormal : info->blendsWithBackdrop();
    return info->alpha > kFrontAlphaMin && !blends;
}

} // namespace

bool JXDocxPage::haveTextUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allRunTextArray, rect, fromIndex, toIndex, true,
                    [](JXDocxRun* run) { return dynamic_cast<JXDocxRunText*>(run) != nullptr; });
}

bool JXDocxPage::haveTextBoxUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allRunTextBoxArray, rect, fromIndex, toIndex, false, anyRun);
}

bool JXDocxPage::haveImageUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allRunImageArray, rect, fromIndex, toIndex, true, anyRun);
}

bool JXDocxPage::haveShapeUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allRunPathArray, rect, fromIndex, toIndex, true, anyRun);
}

bool JXDocxPage::haveTableUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allTableArray, rect, fromIndex, toIndex, true, anyRun, true);
}

void JXDocxPage::insertAllFloatRunPicts() {
    // Plain text writes no stacking order: its pictures and shapes are not asked what covers
    // them, which tests every one against the page's runs.
    bool stacked = document == nullptr || document->outputKind != JXDocxOutputKind_Txt;
    for (long i = 0; stacked && i < allRunImageArray->count && !isStopped(); i++) {
        auto* image = static_cast<JXDocxRunImage*>(allRunImageArray->slots[i]);
        if (!mayStandInFront(image->imageInfo, false))
            continue;
        JXRect r = image->displayRect();
        int s = image->pdfScanIndex;
        if (!haveTextUpperInRect(r, s, kCoverLastIndex) && !haveTextBoxUpperInRect(r, s, 0) &&
            !haveTableUpperInRect(r, s, kCoverLastIndex) &&
            !haveShapeUpperInRect(r, s, kCoverLastIndex))
            image->pictZIndex = frontZIndex(image->pictZIndex);
    }
    for (long i = 0; stacked && i < allRunPathArray->count && !isStopped(); i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        if (!mayStandInFront(path->pathInfo, true))
            continue;
        JXRect r = path->displayRect();
        int s = path->pdfScanIndex;
        if (!haveTextUpperInRect(r, s, kCoverLastIndex) && !haveTextBoxUpperInRect(r, s, 0) &&
            !haveTableUpperInRect(r, s, kCoverLastIndex) &&
            !haveImageUpperInRect(r, s, kCoverLastIndex))
            path->pictZIndex = frontZIndex(path->pictZIndex);
    }
    if (isStopped())
        return;
    // Every output keeps a floating object with the paragraph it stands beside, so that text
    // flow reads it in its place; only the exact HTML layout places each object on the page
    // by itself.
    if (document != nullptr && document->outputKind == JXDocxOutputKind_Html &&
        !jxpage::isHTMLTextFlow(this))
        return;
    auto* list = new JXArray();
    for (JXArray* a : {allRunImageArray, allRunPathArray, allRunTextBoxArray, allRunTextPathArray})
        list->addObjectsFromArray(a);
    for (JXDocxPageSection* s : pageSectionArray)
        list->addObjectsFromArray(s->floatTableArray);
    doInsertAllRunPictArray(list);
    list->release();
}

bool JXDocxPage::hasHeadFloatingObjects() const {
    if (allRunImageArray->count > 0 || allRunPathArray->count > 0 || allRunTextPathArray->count > 0)
        return true;
    for (long i = 0; i < allRunTextBoxArray->count; i++)
        if (!static_cast<JXDocxRunPict*>(allRunTextBoxArray->slots[i])->placedOnPage)
            return true;
    return false;
}

void JXDocxPage::doInsertAllRunPictArray(JXArray* list) {
    JXDocxParagraph* first = nullptr;
    for (JXDocxPageSection* s : pageSectionArray)
        if ((first = s->firstParagraph(true)) != nullptr)
            break;
    if (list == nullptr)
        return;
    if (first == nullptr) {
        // Nothing holds the foot's boxes: the paragraph of the page's pictures writes them.
        if (!hasHeadFloatingObjects() && allRunTextBoxArray->count > 0 && !pageSectionArray.empty())
            pageSectionArray.front()->ensurePictureParagraph();
        return;
    }
    // A right-to-left paragraph mirrors what it holds about the page's middle in the office
    // suite: the foot then goes with the paragraph of the page's pictures, which reads left to
    // right.
    JXString* firstText = first->paragraphText;
    bool firstRightToLeft =
        firstText != nullptr && firstText->buffer != nullptr &&
        JXTextMayHoldRightToLeftLetter(firstText->buffer, (long)firstText->byteLength) &&
        JXTextIsMainlyRightToLeft(firstText->UTF8String());
    auto anchor = [this](JXDocxParagraph* p, JXDocxRunPict* pict) {
        p->insertFloatRunPict(pict);
        anchoredPicts.insert(pict);
    };
    float pageHeight = sectProperty.pgSz.height;
    for (long i = 0; i < list->count; i++) {
        auto* pict = dynamic_cast<JXDocxRunPict*>(list->slots[i]);
        if (pict == nullptr || isAnchoredPict(pict))
            continue;
        // A text box the page's end cuts rises to end on the page, all its lines kept: a
        // reader moves a box reaching past the page's end, and the paragraph that holds it,
        // onto a page of its own. Turned boxes keep their place.
        if (auto* box = dynamic_cast<JXDocxRunTextBox*>(pict)) {
            JXDocxTextBoxInfo* info = box->textBoxInfo;
            if (info != nullptr && info->rotation == 0 && pageHeight > 0 &&
                info->displayHeight <= pageHeight &&
                info->displayY + info->displayHeight > pageHeight)
                info->displayY = riseOntoPage(list, box, pageHeight);
        }
        // A picture whose file could not be put in the package is written nowhere.
        if (auto* image = dynamic_cast<JXDocxRunImage*>(pict))
            if (image->relationshipId == nullptr || image->relationshipId->byteLength == 0)
                continue;
        JXPoint corner = pict->displayRect().origin;
        // The page's foot, and what is drawn at its height, stays at its place on the page:
        // the page's first paragraph holds it, which no text the reader sets taller carries
        // onto the next page, and its text reads before that paragraph's, apart from it.
        if (pict->placedOnPage || (footTop >= 0 && corner.y >= footTop)) {
            if (firstRightToLeft)
                pageSectionArray.front()->ensurePictureParagraph();
            else
                anchor(first, pict);
            // Placed on the page, not below the paragraph that holds it.
            pict->anchorParagraph = nullptr;
            continue;
        }
        if (list->count > kAnchorEachMax) {
            anchor(first, pict);
            continue;
        }
        JXDocxParagraph* target = nullptr;
        for (JXDocxPageSection* s : pageSectionArray) {
            if (!(JXRectGetMaxY(s->sectionFrame) > corner.y))
                continue;
            if ((target = s->getParagraphForInsertPoint(corner, true)) != nullptr)
                break;
        }
        if (target != nullptr) {
            anchor(target, pict);
        } else {
            anchor(first, pict);
            // Placed on the page, not below the paragraph that happens to hold it.
            pict->anchorParagraph = nullptr;
        }
    }
}
