// Stacking of the page's floating pictures and shapes: one with nothing drawn over it may stand
// in front of the text; one that other content covers stays behind it, as the PDF draws it.
#include "foundation/JXArray.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"

namespace {

// The cover tests look at the rectangle less this border on each side, when it is wider (or
// higher) than the limit; a smaller one is reduced to a sliver across its middle.
constexpr float kCoverShrinkLimit = 4.0f;
constexpr float kCoverShrink = 2.0f;
constexpr float kCoverSliverHalf = 0.1f;
// Anything drawn from the run's own index up to this one counts as drawn over it.
constexpr int kCoverLastIndex = 99999;
// Pictures this faint or fainter stay behind the text.
constexpr float kFrontAlphaMin = 0.6f;
// Stacking values of the page parser's pictures start at the negative seed; one that may stand
// in front gets the value moved above this line.
constexpr int kFrontZIndexBase = 251661312;

float shrinkStart(float origin, float extent) {
    return extent > kCoverShrinkLimit ? origin + kCoverShrink
                                      : origin + extent / 2 - kCoverSliverHalf;
}

float shrinkExtent(float extent) {
    return extent > kCoverShrinkLimit ? extent - 2 * kCoverShrink : 2 * kCoverSliverHalf;
}

JXRect shrunk(JXRect r) {
    return JXRect{{shrinkStart(r.origin.x, r.size.width), shrinkStart(r.origin.y, r.size.height)},
                  {shrinkExtent(r.size.width), shrinkExtent(r.size.height)}};
}

// Whether a run of the array (runs only) meets the rectangle, with its index in range when
// asked.
template <typename Accept>
bool anyMeets(JXArray* runs, JXRect rect, int fromIndex, int toIndex, bool useIndex,
              Accept accept) {
    JXRect r = shrunk(rect);
    for (long i = 0; runs != nullptr && i < runs->count; i++) {
        auto* run = static_cast<JXDocxRun*>(runs->slots[i]);
        if (useIndex && (run->pdfScanIndex < fromIndex || run->pdfScanIndex > toIndex))
            continue;
        if (JXRectIntersectsRect(r, run->displayRect()) && accept(run))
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

bool mayStandInFront(JXDocxRunPictInfo* info) {
    return info == nullptr || info->alpha > kFrontAlphaMin;
}

} // namespace

bool JXDocxPage::haveTextUpperInRect(JXRect rect, int fromIndex, int toIndex) {
    return anyMeets(allRunTextArray, rect, fromIndex, toIndex, true, [](JXDocxRun* run) {
        return dynamic_cast<JXDocxRunText*>(run) != nullptr;
    });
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

void JXDocxPage::insertAllFloatRunPicts() {
    for (long i = 0; i < allRunImageArray->count && !isStopped(); i++) {
        auto* image = static_cast<JXDocxRunImage*>(allRunImageArray->slots[i]);
        if (!mayStandInFront(image->imageInfo))
            continue;
        JXRect r = image->displayRect();
        int s = image->pdfScanIndex;
        if (!haveTextUpperInRect(r, s, kCoverLastIndex) && !haveTextBoxUpperInRect(r, s, 0) &&
            !haveShapeUpperInRect(r, s, kCoverLastIndex))
            image->pictZIndex = frontZIndex(image->pictZIndex);
    }
    for (long i = 0; i < allRunPathArray->count && !isStopped(); i++) {
        auto* path = static_cast<JXDocxRunPath*>(allRunPathArray->slots[i]);
        if (!mayStandInFront(path->pathInfo))
            continue;
        JXRect r = path->displayRect();
        int s = path->pdfScanIndex;
        if (!haveTextUpperInRect(r, s, kCoverLastIndex) && !haveTextBoxUpperInRect(r, s, 0) &&
            !haveImageUpperInRect(r, s, kCoverLastIndex))
            path->pictZIndex = frontZIndex(path->pictZIndex);
    }
}
