/*
 * Implements the base object, text run and picture run of the docx model, along with the hook
 * table through which floating-run code reaches paragraphs and page sections. Runs are ordered by
 * pdfScanIndex: the static helpers sort an array on it, test it for gaps and renumber it from
 * zero, changing the caller's array in place. Copies carry layout state over field by field, so a
 * new field has to be added to the matching copy method as well. Picture placement and blending
 * are kept in a separate info object.
 */
#include "word/JXDocxObject.h"

#include "foundation/JXArray.h"
#include "gfx/GfxState.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxUtilities.h"

#include <cstring>

// What the floating runs ask of paragraphs and page sections.
namespace {

// Accepts a paragraph or a page section; anything else, null included, yields nullptr because the
// casts fail. The paragraph's array gets an extra retain before it is returned, while the
// section's is passed on exactly as received.
JXArray* collectAllRunTextArrayOf(JXObject* o) {
    if (auto* p = dynamic_cast<JXDocxParagraph*>(o)) {
        JXArray* runs = p->collectAllRunTextArray();
        return runs ? static_cast<JXArray*>(runs->retain()) : nullptr;
    }
    if (auto* s = dynamic_cast<JXDocxPageSection*>(o))
        return s->collectAllRunTextArray();
    return nullptr;
}

void convertToWriteRunArrayFloatRunPictOf(JXObject* o) {
    if (auto* p = dynamic_cast<JXDocxParagraph*>(o))
        p->convertToWriteRunArrayFloatRunPict();
}

void writePageSectionXMLOf(JXObject* o, JXXMLFileWriter* w, bool flag) {
    if (auto* s = dynamic_cast<JXDocxPageSection*>(o))
        s->writeWithXMLWriter(w, flag);
}

float paragraphFrameYOf(JXDocxParagraph* p) {
    return p->getParagraphFrame().origin.y;
}

// Backs the paragraph's leading space out of its content position: with a content y of 100 and
// yBefore of 12 the result is 88.
float paragraphContentTopOf(JXDocxParagraph* p) {
    return p->contentFrame.origin.y - p->yBefore;
}

} // namespace

// The initialisers are positional, so their order must follow the field order of
// JXDocxLayoutHooks.
JXDocxLayoutHooks gl_docxLayoutHooks = {collectAllRunTextArrayOf,
                                        convertToWriteRunArrayFloatRunPictOf, writePageSectionXMLOf,
                                        paragraphFrameYOf, paragraphContentTopOf};

// ---- JXDocxObject ----

JXObject* JXDocxObject::copy() {
    JXDocxObject* o = new JXDocxObject();
    o->containerFrame = containerFrame;
    o->sectProperty = sectProperty;
    return o;
}

void JXDocxObject::writeWithXMLWriter(JXXMLFileWriter*) {}
void JXDocxObject::writeWithWriter_TXT(JXTextFileWriter*, bool) {}
void JXDocxObject::writeWithWriter_HTML(JXHTMLFileWriter*, bool) {}

// ---- JXDocxRun ----

JXDocxRun::JXDocxRun() : JXDocxRun(JXDocxUtilities::defaultRProperty()) {}

JXDocxRun::JXDocxRun(const JXDocx_RPr& rPr)
    : pdfFormDepth(0), pdfAnnotationIndex(0), paragraphProperty(nullptr), rProperty(rPr),
      pdfScanIndex(0), pdfScanIndex_original(-1), pdfScanLength(1), isInAnnotation(false),
      isShading(false) {
    // Zeroing by bytes requires ctmInfo to stay plain data, without constructors or owned members.
    memset(&ctmInfo, 0, sizeof(ctmInfo));
}

JXObject* JXDocxRun::copy() {
    JXDocxRun* r = new JXDocxRun();
    r->pdfScanIndex = pdfScanIndex;
    // -1 marks a run that has no recorded original index. Copying such a run at index 7 records 7,
    // and copying that copy passes 7 on even if its own pdfScanIndex is 2 by then.
    r->pdfScanIndex_original = pdfScanIndex_original == -1 ? pdfScanIndex : pdfScanIndex_original;
    r->rProperty = rProperty;
    r->ctmInfo = ctmInfo;
    r->paragraphProperty = paragraphProperty;
    r->sectProperty = sectProperty;
    r->containerFrame = containerFrame;
    r->pdfScanLength = pdfScanLength;
    r->pdfFormDepth = pdfFormDepth;
    r->isInAnnotation = isInAnnotation;
    r->isShading = isShading;
    r->pdfAnnotationIndex = pdfAnnotationIndex;
    return r;
}

JXRect JXDocxRun::displayRect() {
    return JXRectZero;
}

// Neighbours in either direction count, and so do equal indexes: 5 matches 4, 5 and 6 but not 7.
// pdfScanLength plays no part.
bool JXDocxRun::isPDFScanIndexContinue(JXDocxRun* other) {
    if (other == nullptr) {
        return false;
    }
    // In 64 bits: indexes near the int limits must not overflow the difference.
    int64_t d = static_cast<int64_t>(pdfScanIndex) - other->pdfScanIndex;
    return d >= -1 && d <= 1;
}

// An inch is 72 points or 914400 EMU, so one point gives 12700.
float JXDocxRun::PointToEmus(float points) {
    return points / 72.0f * 914400.0f;
}

namespace {
JXDocxRun* runAt(const void* slot) {
    // A slot holds a JXObject pointer, so it is read as that type first and only then cast down to
    // the run.
    return static_cast<JXDocxRun*>(*static_cast<JXObject* const*>(slot));
}
} // namespace

int JXDocxRun::Comparator_SortRunByPDFScanIndex(const void* a, const void* b) {
    int x = runAt(a)->pdfScanIndex;
    int y = runAt(b)->pdfScanIndex;
    // Comparing instead of subtracting keeps the sign right for indexes far apart, where a
    // difference could overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}

int JXDocxRun::Comparator_SortByJXArrayCount(const void* a, const void* b) {
    long x = static_cast<JXArray*>(*static_cast<JXObject* const*>(a))->count;
    long y = static_cast<JXArray*>(*static_cast<JXObject* const*>(b))->count;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void JXDocxRun::SortRunArrayByPDFScanIndex(JXArray* runs) {
    if (runs == nullptr) {
        return;
    }
    // The arrays are numbered again after each filter and are mostly in order by then.
    for (long i = 1; i < runs->count; i++) {
        // One inversion is enough to sort the whole array and stop; equal neighbours do not
        // trigger a sort.
        if (runAt(&runs->slots[i])->pdfScanIndex < runAt(&runs->slots[i - 1])->pdfScanIndex) {
            runs->sortUsingComparator(Comparator_SortRunByPDFScanIndex);
            return;
        }
    }
}

// Closes gaps and separates duplicates: indexes 3, 7, 7 become 0, 1, 2. The return value is the
// run count, which is also the next unused index; null gives 0.
int JXDocxRun::UpdateRunArrayPDFScanIndex(JXArray* runs) {
    if (runs == nullptr) {
        return 0;
    }
    // Sorting has to come first, since the new numbers are taken from array positions and would
    // otherwise lose the scan order.
    SortRunArrayByPDFScanIndex(runs);
    for (long i = 0; i < runs->count; i++) {
        JXDocxRun* r = static_cast<JXDocxRun*>(runs->slots[i]);
        r->setPdfScanIndex(static_cast<int>(i));
        r->pdfScanLength = 1;
    }
    return static_cast<int>(runs->count);
}

// True only when the sorted indexes are exactly 0 to count - 1: 0, 1, 3 fails at the third run,
// and 1, 2 fails at once. Null and empty arrays pass. The caller's array may be reordered by the
// check.
bool JXDocxRun::IsPDFScanIndexContinue(JXArray* runs) {
    if (runs == nullptr) {
        return true;
    }
    SortRunArrayByPDFScanIndex(runs);
    for (long i = 0; i < runs->count; i++) {
        if (static_cast<JXDocxRun*>(runs->slots[i])->pdfScanIndex != i) {
            return false;
        }
    }
    return true;
}

JXDocxRun* JXDocxRun::FindMaxPDFScanIndex(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXDocxRun* first = static_cast<JXDocxRun*>(runs->slots[0]);
    JXDocxRun* found = first;
    for (long i = 1; i < runs->count; i++) {
        JXDocxRun* r = static_cast<JXDocxRun*>(runs->slots[i]);
        if (r->pdfScanIndex > first->pdfScanIndex) {
            found = r;
        }
    }
    return found;
}

// ---- JXDocxRunPict ----

JXDocxRunPict::JXDocxRunPict()
    : anchorParagraph(nullptr), anchorOffset(JXPointZero), pictZIndex(1) {}

JXDocxRunPict::~JXDocxRunPict() {
    anchorParagraph = nullptr;
}

JXObject* JXDocxRunPict::copy() {
    JXDocxRunPict* p = new JXDocxRunPict();
    p->rProperty = rProperty;
    p->containerFrame = containerFrame;
    p->pictZIndex = pictZIndex;
    p->anchorOffset = anchorOffset;
    // Both pictures refer to the same paragraph; it is not duplicated.
    p->anchorParagraph = anchorParagraph;
    p->placedOnPage = placedOnPage;
    p->keepsTextOff = keepsTextOff;
    return p;
}

// The base picture run has no info to offer, so callers must be ready for nullptr.
JXDocxRunPictInfo* JXDocxRunPict::getPictInfo() {
    return nullptr;
}

// ---- JXDocxRunPictInfo ----

JXDocxRunPictInfo::JXDocxRunPictInfo()
    : transform(JXTransformIdentity), displayWidth(0), displayHeight(0), displayX(0), displayY(0),
      wrap(0), alpha(1.0f), blendMode(gfxBlendNormal) {}

JXDocxRunPictInfo::~JXDocxRunPictInfo() = default;

// Overwrites these fields in an existing object, which must not be null; copy() relies on it too.
void JXDocxRunPictInfo::copyPictInfoTo(JXDocxRunPictInfo* o) {
    o->transform = transform;
    o->displayWidth = displayWidth;
    o->displayHeight = displayHeight;
    o->displayX = displayX;
    o->displayY = displayY;
    o->wrap = wrap;
    o->alpha = alpha;
    o->blendMode = blendMode;
}

// Luminosity is treated like normal here, so it is neither taken over from a part nor protected
// from being replaced.
bool JXDocxRunPictInfo::blendsWithBackdrop() const {
    return blendMode != gfxBlendNormal && blendMode != gfxBlendLuminosity;
}

// The flattened picture holds the part's paint without its blend, which a renderer cannot apply
// to pixels it does not have: the mode stays on the picture, so that it is stacked as the part
// would be (a highlight stays beneath the text it lets show through).
void JXDocxRunPictInfo::takeBlendModeOf(const JXDocxRunPictInfo* part) {
    // The first blending part wins: with parts in normal, multiply and screen order, a normal
    // picture ends up with multiply and ignores screen.
    if (part != nullptr && part->blendsWithBackdrop() && !blendsWithBackdrop())
        blendMode = part->blendMode;
}

JXObject* JXDocxRunPictInfo::copy() {
    JXDocxRunPictInfo* o = new JXDocxRunPictInfo();
    copyPictInfoTo(o);
    return o;
}

// Built from the stored position and size alone; transform is not applied.
JXRect JXDocxRunPictInfo::displayRect() {
    return JXRect{{displayX, displayY}, {displayWidth, displayHeight}};
}
