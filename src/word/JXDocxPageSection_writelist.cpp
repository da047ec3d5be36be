// The write list of a section laid out in paragraphs: what the DOCX, text and HTML writers
// walk, with the section breaks that Word needs around a part with several columns.
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXDocxColumnParagraphs.h"

#include <cmath>
#include <vector>

namespace {

JXArray* arrayAt(JXArray* a, long i) {
    return static_cast<JXArray*>(a->objectAtIndex((int)i));
}

} // namespace

bool JXDocxPageSection::isPageBreakRule(bool conditions) {
    if (!conditions || page == nullptr || page->sectionStartWritten || sectionArea != 0)
        return false;
    page->sectionStartWritten = true;
    return true;
}

JXArray* JXDocxPageSection::createFootBlankParagraphArray() {
    JXDocxParagraph* r = jxcolumns::firstPlainParagraph(columnParagraphArray);
    JXDocx_SectPr blank = sectProperty;
    blank.enabled = false;
    float line = r ? r->pProperty.spacing.line : JXDocxUtilities::defaultPProperty().spacing.line;
    JXDocx_RPr rPr = r ? r->rProperty : JXDocxUtilities::defaultRProperty();
    return JXDocxParagraph::BlankParagraphs(
        footBlankHeight, line, columnGroupFrame.origin.x - sectionFrame.origin.x, 0, JXDocx_PPr_JC_Left, rPr,
        blank, sectionFrame.origin.y + sectionFrame.size.height - footBlankHeight, sectionFrame);
}

void JXDocxPageSection::createXMLObjectsOfColumns() {
    if (writeObjectArray)
        writeObjectArray->release();
    writeObjectArray = new JXArray();
    auto add = [this](JXDocxObject* o, bool owned) {
        o->JXDocxObject::sectProperty = &sectProperty;
        writeObjectArray->addObject(o);
        if (owned)
            o->release();
    };
    // A section break carried by an empty paragraph with the reference's properties; with no
    // reference (nothing but tables) the defaults.
    auto addBreak = [&](JXDocxParagraph* r, bool oneColumn, bool pageRule) {
        JXDocx_SectPr s = r ? r->sectProperty : sectProperty;
        s.enabled = true;
        s.type = JXDocx_PPr_SectType_Continuous;
        if (oneColumn)
            s.cols.num = 1;
        if (isPageBreakRule(pageRule))
            s.type = JXDocx_PPr_SectType_None;
        add(JXDocxProperty::NewWrite1BlankParagraphWithProperty(
                r ? r->pProperty : JXDocxUtilities::defaultPProperty(),
                r ? r->rProperty : JXDocxUtilities::defaultRProperty(), s),
            true);
    };
    JXArray* C = columnParagraphArray;
    long n = C->count;
    JXArray* H = headBlankParagraphArray;
    bool headEmpty = H == nullptr || H->count == 0;
    // The section's tables: those drawn over blank paragraphs join the flow in their place,
    // above the columns or inside one; the others float. Sections of text boxes and cells have
    // no page and place no page tables.
    auto* openTables = new JXArray();
    if (page != nullptr && sectionArea == 0)
        for (JXDocxTable* table : tablesOfSection()) {
            table->sectProperty = sectProperty;
            table->convertToXMLProperty();
            openTables->addObject(table);
        }
    add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionStart), true);
    // The page's pictures, shapes and turned text travel in the head section, as before.
    if (isPageHeadSection && page != nullptr) {
        if (page->allRunImageArray->count > 0 || page->allRunPathArray->count > 0 ||
            page->allRunTextBoxArray->count > 0 || page->allRunTextPathArray->count > 0)
            add(new JXDocxPictureParagraph(this), true);
        for (int line : lines)
            add(new JXDocxLineParagraph(this, line), true);
    }

    if (!headEmpty) {
        float left = 0, right = 0;
        JXDocx_PPr_JC jc = JXDocx_PPr_JC_Left;
        if (n >= 2) {
            left = columnGroupFrame.origin.x - sectionFrame.origin.x;
        } else if (JXDocxParagraph* first = jxcolumns::firstPlainParagraph(C)) {
            jc = first->pProperty.jc;
            left = first->pProperty.ind.left;
            if (jc == JXDocx_PPr_JC_Right && first->runTextLineArray->count > 0)
                right = std::round((first->columnFrame.origin.x + first->columnFrame.size.width -
                                    first->contentFrame.origin.x - first->contentFrame.size.width - 1) *
                                   100) /
                        100;
        }
        for (long i = 0; i < H->count; i++) {
            auto* p = static_cast<JXDocxParagraph*>(H->objectAtIndex((int)i));
            p->pProperty.ind.left = left;
            p->pProperty.ind.right = right;
            p->pProperty.jc = jc;
        }
        // Tables over the blank space above the columns take the place of its blanks.
        JXArray* found = nullptr;
        if (openTables->count > 0) {
            JXRect f = FrameOfParagraphArray(H, false);
            found = FindTablesInBlankFrame(
                JXRect{{sectionFrame.origin.x, f.origin.y}, {sectionFrame.size.width, f.size.height}},
                openTables);
        }
        if (found != nullptr && found->count > 0) {
            auto* none = new JXArray();
            JXArray* replaced = InsertTables(found, H, none, C);
            openTables->removeObjectsInArray(found);
            for (long i = 0; i < replaced->count; i++)
                add(static_cast<JXDocxObject*>(replaced->objectAtIndex((int)i)), false);
            replaced->release();
            none->release();
        } else {
            for (long i = 0; i < H->count; i++)
                add(static_cast<JXDocxObject*>(H->objectAtIndex((int)i)), false);
        }
        if (found != nullptr)
            found->release();
        if (n >= 2)
            addBreak(static_cast<JXDocxParagraph*>(H->lastObject()), true,
                     isPageHeadSection && !isDocumentFirstPage);
    } else if (n >= 2 && previousSection != nullptr &&
               (previousSection->columnParagraphArray == nullptr ||
                previousSection->columnParagraphArray->count == 1) &&
               (previousSection->isDocumentFirstPage || !previousSection->isPageHeadSection)) {
        addBreak(jxcolumns::lastPlainParagraph(previousSection->columnParagraphArray), true, false);
    }

    if (n >= 2) {
        JXDocxParagraph* m = nullptr;
        for (long c = 0; c < n; c++) {
            auto* last = dynamic_cast<JXDocxParagraph*>(arrayAt(C, c)->lastObject());
            if (last && (m == nullptr || last->pProperty.spacing.after < m->pProperty.spacing.after))
                m = last;
        }
        if (m)
            footBlankHeight += m->pProperty.spacing.after;
        for (long c = 0; c < n; c++)
            if (auto* last = dynamic_cast<JXDocxParagraph*>(arrayAt(C, c)->lastObject()))
                last->setSpaceLineAfter(last == m && footBlankHeight < kJXDocxFootBlankMin ? footBlankHeight : 0);
        if (footBlankHeight < kJXDocxFootBlankMin)
            footBlankHeight = 0;
        add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsStart), true);
    }
    placeTablesInColumns(openTables);
    std::vector<JXDocxTable*> tables;
    for (long i = 0; i < openTables->count; i++)
        tables.push_back(static_cast<JXDocxTable*>(openTables->objectAtIndex((int)i)));
    openTables->release();
    // The tables left float at their place on the page, so the paragraphs' spacing, which
    // already holds the room the table's text left, stays right. Each is listed in the column
    // under its middle, before the first paragraph that starts below its top, so that plain
    // text reads it where the page shows it.
    std::vector<long> tableColumn;
    for (JXDocxTable* table : tables) {
        long column = 0;
        float middle = JXRectGetMidX(table->bounds);
        for (long c = 1; c < n; c++)
            if (middle >= JXRectGetMinX(columnFrameAt(c)))
                column = c;
        tableColumn.push_back(column);
    }
    bool endsWithTable = false;
    auto addTablesAbove = [&](long c, float y) {
        for (size_t t = 0; t < tables.size(); t++) {
            if (tables[t] == nullptr || tableColumn[t] != c || JXRectGetMinY(tables[t]->bounds) > y)
                continue;
            add(tables[t]->retain(), true);
            tables[t] = nullptr;
            endsWithTable = true;
        }
    };
    for (long c = 0; c < n; c++) {
        JXArray* column = arrayAt(C, c);
        for (long i = 0; i < column->count; i++) {
            auto* object = static_cast<JXDocxObject*>(column->objectAtIndex((int)i));
            auto* p = dynamic_cast<JXDocxParagraph*>(object);
            // A column break stays on the column's first paragraph.
            if (p != nullptr && !(p->columnBreak && i == 0))
                addTablesAbove(c, JXRectGetMinY(p->contentFrame));
            add(object, false);
            endsWithTable = dynamic_cast<JXDocxTable*>(object) != nullptr;
        }
        addTablesAbove(c, INFINITY);
    }
    if (n >= 2)
        add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsEnd), true);

    bool handled = false, footClosed = false;
    if (footBlankHeight > 1 && (!isPageFootSection || sectProperty.vAlign == 2)) {
        JXArray* blanks = createFootBlankParagraphArray();
        for (long i = 0; i < blanks->count; i++)
            add(static_cast<JXDocxObject*>(blanks->objectAtIndex((int)i)), false);
        blanks->release();
        if (n >= 2) {
            addBreak(jxcolumns::lastPlainParagraph(C), false, isPageHeadSection && !isDocumentFirstPage && headEmpty);
            footClosed = true;
        }
        handled = true;
    }

    if (sectProperty.type != 6) {
        JXDocxParagraph* r = jxcolumns::lastPlainParagraph(C);
        if (isDocumentLastPage && isPageFootSection) {
            // The body's own section property ends the document, after at least one paragraph:
            // Word wants one after a table.
            if (endsWithTable && !handled) {
                JXArray* blank = JXDocxParagraph::BlankParagraphs(
                    kJXDocxPictureParagraphHeight, kJXDocxPictureParagraphHeight, 0, 0, JXDocx_PPr_JC_Left,
                    JXDocxUtilities::defaultRProperty(), JXDocxUtilities::defaultSectPropertyHidden(),
                    JXRectGetMaxY(columnGroupFrame), sectionFrame);
                for (long i = 0; i < blank->count; i++)
                    add(static_cast<JXDocxObject*>(blank->objectAtIndex((int)i)), false);
                blank->release();
            }
            JXDocx_SectPr s = sectProperty;
            s.enabled = true;
            s.type = JXDocx_PPr_SectType_Continuous;
            if (isPageBreakRule(!handled && isPageHeadSection && !isDocumentFirstPage))
                s.type = JXDocx_PPr_SectType_None;
            add(JXDocxProperty::NewWriteSectProperty(s), true);
        } else if (!handled && n >= 2) {
            addBreak(r, false, isPageHeadSection && !isDocumentFirstPage && headEmpty);
        } else if (isDocumentFirstPage || !isPageHeadSection) {
            if (isPageFootSection)
                addBreak(r, false, false);
        } else if (isPageFootSection || !footClosed) {
            addBreak(r, false, true);
        }
    }
    if (isPageFootSection) {
        for (long c = n - 1; c >= 0; c--) {
            JXArray* one = JXArray::NewArrayWithObjects(arrayAt(C, c));
            JXDocxParagraph* r = jxcolumns::lastPlainParagraph(one);
            one->release();
            for (int k = 0; r && k < 2; k++)
                if (r->pProperty.spacing.before > 1)
                    r->pProperty.spacing.before -= 1;
        }
    }
    add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionEnd), true);
}
