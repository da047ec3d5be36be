// Where a floating picture, shape or text box of the page is anchored: Word keeps floating
// drawings inside a paragraph, and the paragraph near the drawing's top keeps it on its page
// and beside its text when the document is edited.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxColumnParagraphs.h"

namespace {

// The anchor point is tested this far to the right of the object's corner, so that an object
// standing a little left of its column still finds the column.
constexpr float kAnchorPointShiftX = 30.0f;
// A paragraph's search box reaches this far above and below its column.
constexpr float kAnchorReachY = 1000.0f;
// Columns within this of the section's edge reach out to the page's edge.
constexpr float kAnchorEdgeSlack = 10.0f;
// A paragraph of the columns is a candidate while its middle lies between these distances
// above the point.
constexpr float kAnchorAboveMin = 1.0f;
constexpr float kAnchorAboveMax = 99999.0f;

bool isPlainParagraph(JXDocxParagraph* p) {
    return p != nullptr && !p->sectProperty.enabled;
}

bool contains(JXRect r, JXPoint p) {
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y <= r.origin.y + r.size.height;
}

} // namespace

JXDocxParagraph* JXDocxPageSection::firstParagraph(bool fromWriteList) {
    if (fromWriteList) {
        for (long i = 0; writeObjectArray != nullptr && i < writeObjectArray->count; i++) {
            auto* p = JXDocxCast<JXDocxParagraph>(writeObjectArray->slots[i]);
            if (isPlainParagraph(p))
                return p;
        }
        return nullptr;
    }
    return jxcolumns::firstPlainParagraph(columnParagraphArray);
}

JXDocxParagraph* JXDocxPageSection::getParagraphForInsertPoint(JXPoint point, bool fromWriteList) {
    JXPoint test{point.x + kAnchorPointShiftX, point.y};
    float sectionLeft = sectionFrame.origin.x;
    float sectionRight = sectionFrame.origin.x + sectionFrame.size.width;
    JXDocxParagraph* candidate = nullptr;
    if (fromWriteList) {
        for (long i = 0; writeObjectArray != nullptr && i < writeObjectArray->count; i++) {
            auto* p = JXDocxCast<JXDocxParagraph>(writeObjectArray->slots[i]);
            if (!isPlainParagraph(p) || p->columnBreak)
                continue;
            JXRect box = p->columnFrame;
            box.origin.y -= kAnchorReachY;
            box.size.height += 2 * kAnchorReachY;
            if (box.origin.x < sectionLeft + kAnchorEdgeSlack) {
                box.size.width += box.origin.x;
                box.origin.x = 0;
            }
            if (box.origin.x + box.size.width >= sectionRight - kAnchorEdgeSlack)
                box.size.width += kAnchorReachY;
            if (!contains(box, test))
                continue;
            candidate = p;
            float contentBottom = p->contentFrame.origin.y + p->contentFrame.size.height;
            if (test.y < contentBottom - p->pProperty.spacing.line / 2)
                break;
        }
        return candidate;
    }
    long columns = columnParagraphArray != nullptr ? columnParagraphArray->count : 0;
    for (long c = 0; c < columns; c++) {
        auto* column = static_cast<JXArray*>(columnParagraphArray->slots[c]);
        JXRect box = sectionFrame;
        if (columns > 1)
            if (JXDocxParagraph* first = JXDocxParagraph::FirstParagraph(column))
                box = first->columnFrame;
        if (!contains(box, test))
            continue;
        for (long i = 0; i < column->count; i++) {
            auto* p = JXDocxCast<JXDocxParagraph>(column->slots[i]);
            if (!isPlainParagraph(p) || p->paragraphText == nullptr ||
                p->paragraphText->byteLength == 0)
                continue;
            float above = test.y - (p->contentFrame.origin.y + p->contentFrame.size.height / 2);
            if (above > kAnchorAboveMin && above < kAnchorAboveMax)
                candidate = p;
        }
    }
    return candidate;
}
