// The write list of a section laid out in paragraphs: what the DOCX, text and HTML writers
// walk, with the section breaks that Word needs around a part with several columns.
#include "foundation/JXArray.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxColumnParagraphs.h"

#include <cmath>
#include <vector>

namespace {

JXArray* arrayAt(JXArray* a, long i) {
    return static_cast<JXArray*>(a->objectAtIndex((int)i));
}

// The blank room of a single-column foot reaches this far past the page's sides.
constexpr float kFootFrameSlack = 10.0f;
// A later page's first paragraph with more space before than this (or than two lines) gives it
// to blank paragraphs of its own; under kHeadBeforeIntoLine it joins the line instead.
constexpr float kHeadBeforeMax = 48.0f;
constexpr float kHeadBeforeIntoLine = 5.0f;

} // namespace

// Answers true once per page, for the first caller whose conditions hold, and records that on the
// page. It is not a plain query: calling it uses up the page's start, so the order of the calls
// decides which break gets it. False conditions use up nothing.
bool JXDocxPageSection::isPageBreakRule(bool conditions) {
    if (!conditions || page == nullptr || page->sectionStartWritten || sectionArea != 0)
        return false;
    page->sectionStartWritten = true;
    return true;
}

// Blanks for the room at the section's foot, styled after the first plain paragraph or the
// defaults. They start at the section's bottom less footBlankHeight: a section from 50 to 750 with
// a foot of 100 gets them from 650 on. The caller releases the array.
JXArray* JXDocxPageSection::createFootBlankParagraphArray() {
    JXDocxParagraph* r = jxcolumns::firstPlainParagraph(columnParagraphArray);
    JXDocx_SectPr blank = sectProperty;
    blank.enabled = false;
    float line = r ? r->pProperty.spacing.line : JXDocxUtilities::defaultPProperty().spacing.line;
    JXDocx_RPr rPr = r ? r->rProperty : JXDocxUtilities::defaultRProperty();
    return JXDocxParagraph::BlankParagraphs(
        footBlankHeight, line, columnGroupFrame.origin.x - sectionFrame.origin.x, 0,
        JXDocx_PPr_JC_Left, rPr, blank,
        sectionFrame.origin.y + sectionFrame.size.height - footBlankHeight, sectionFrame);
}

// Rebuilds the write list in document order: start marker, head blanks, columns, foot, section
// break, end marker. Tables are tried against each blank area on the way, and those left at the
// end float. It needs columnParagraphArray to be set, and it changes footBlankHeight, paragraph
// spacing and the columns as it goes, so the order of the steps matters.
void JXDocxPageSection::createXMLObjectsOfColumns() {
    if (writeObjectArray)
        writeObjectArray->release();
    writeObjectArray = new JXArray();
    // The objects keep a pointer to this section's property, so the section must outlive its list.
    // The qualified name picks the pointer of the base class, as paragraphs and tables have a
    // sectProperty of their own. Pass owned for a newly created object, so that the list is left
    // as its holder.
    auto add = [this](JXDocxObject* o, bool owned) {
        o->JXDocxObject::sectProperty = &sectProperty;
        writeObjectArray->addObject(o);
        if (owned)
            o->release();
    };
    // A section break carried by an empty paragraph with the reference's properties; with no
    // reference (nothing but tables) the defaults.
    auto addBreak = [&](JXDocxParagraph* r, bool oneColumn, bool pageRule) {
        // A section property in a paragraph describes the section that ends there. The break
        // written ahead of the columns therefore asks for one column, and the one behind them
        // keeps the column count.
        JXDocx_SectPr s = r ? r->sectProperty : sectProperty;
        s.enabled = true;
        s.type = JXDocx_PPr_SectType_Continuous;
        if (oneColumn)
            s.cols.num = 1;
        // Asked last and once per break, because a true answer uses up the page's start.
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
    if (tableArray == nullptr)
        tableArray = new JXArray();
    // Collected just when the list is empty, so tables already assigned are kept.
    if (tableArray->count == 0 && page != nullptr && sectionArea == kJXDocxSectionAreaPage)
        for (JXDocxTable* table : tablesOfSection())
            tableArray->addObject(table);
    // A working copy. Each step takes out the tables it has placed, while tableArray keeps the
    // full set.
    auto* openTables = new JXArray(tableArray);
    for (long i = 0; i < openTables->count; i++) {
        auto* table = static_cast<JXDocxTable*>(openTables->objectAtIndex((int)i));
        table->sectProperty = sectProperty;
        table->convertToXMLProperty();
    }
    // Blank paragraphs, or, where tables were found over them, the tables in their place with
    // the columns below (head blanks) or above (foot blanks) them. Releases found.
    auto addBlanksOrTables = [&](JXArray* found, JXArray* blanks, bool columnsAbove) {
        if (found != nullptr && found->count > 0) {
            auto* none = new JXArray();
            // The columns go in on the side where they really are, since they may lend spacing to
            // a table or take some. The empty list on the other side can do neither.
            JXArray* replaced = columnsAbove ? InsertTables(found, blanks, C, none)
                                             : InsertTables(found, blanks, none, C);
            removePlacedTables(openTables, replaced);
            // Not owned here: the replacement list still holds these objects and is released on
            // its own.
            for (long i = 0; i < replaced->count; i++)
                add(static_cast<JXDocxObject*>(replaced->objectAtIndex((int)i)), false);
            replaced->release();
            none->release();
        } else {
            for (long i = 0; i < blanks->count; i++)
                add(static_cast<JXDocxObject*>(blanks->objectAtIndex((int)i)), false);
        }
        if (found != nullptr)
            found->release();
    };
    // This marker must stay first, as ensurePictureParagraph inserts right behind it.
    add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionStart), true);
    // The page's pictures, shapes and turned text travel in the head section, as before.
    if (isPageHeadSection && page != nullptr && sectionArea == kJXDocxSectionAreaPage) {
        if (page->hasHeadFloatingObjects())
            add(new JXDocxPictureParagraph(this), true);
        for (int line : lines)
            add(new JXDocxLineParagraph(this, line), true);
    }

    if (!headEmpty) {
        float left = 0, right = 0;
        JXDocx_PPr_JC jc = JXDocx_PPr_JC_Left;
        // With several columns the blanks are indented to where the column group begins: a section
        // at 50 and a group at 90 give 40. With one column they follow its first plain paragraph,
        // so that the blanks line up with the text.
        if (n >= 2) {
            left = columnGroupFrame.origin.x - sectionFrame.origin.x;
        } else if (JXDocxParagraph* first = jxcolumns::firstPlainParagraph(C)) {
            jc = first->pProperty.jc;
            left = first->pProperty.ind.left;
            // For right-aligned text the right indent is the distance from the content's right
            // edge to the column's, less 1, rounded to hundredths. A column from 50 to 550 with
            // content ending at 530 gives 19.
            if (jc == JXDocx_PPr_JC_Right && first->runTextLineArray->count > 0)
                right =
                    std::round((first->columnFrame.origin.x + first->columnFrame.size.width -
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
            // The blanks give the vertical extent and the section the width, so the indents just
            // set do not shut out a table.
            JXRect f = FrameOfParagraphArray(H, false);
            found = FindTablesInBlankFrame(JXRect{{sectionFrame.origin.x, f.origin.y},
                                                  {sectionFrame.size.width, f.size.height}},
                                           openTables);
        }
        addBlanksOrTables(found, H, false);
        // Ends the part above the columns as a single-column section of its own; without this
        // break the blanks would be set in the columns.
        if (n >= 2)
            addBreak(static_cast<JXDocxParagraph*>(H->lastObject()), true,
                     isPageHeadSection && !isDocumentFirstPage);
    } else if (n >= 2 && previousSection != nullptr &&
               (previousSection->columnParagraphArray == nullptr ||
                previousSection->columnParagraphArray->count == 1) &&
               (previousSection->isDocumentFirstPage || !previousSection->isPageHeadSection)) {
        // A single-column section that is not at the page's foot can end without a break, see the
        // last branches below. Its text would then run into this section's columns, so the break
        // is written here with that section's last paragraph as reference.
        addBreak(jxcolumns::lastPlainParagraph(previousSection->columnParagraphArray), true, false);
    }

    if (n >= 2) {
        // The last paragraph with the least spacing after it. That spacing is counted as foot
        // room: with 6, 4 and 9 under three columns, 4 is added to footBlankHeight.
        JXDocxParagraph* m = nullptr;
        for (long c = 0; c < n; c++) {
            auto* last = JXDocxCast<JXDocxParagraph>(arrayAt(C, c)->lastObject());
            if (last &&
                (m == nullptr || last->pProperty.spacing.after < m->pProperty.spacing.after))
                m = last;
        }
        if (m)
            footBlankHeight += m->pProperty.spacing.after;
        // The spacing has moved to the foot, so the last paragraphs are set to zero. A foot too
        // small for blank paragraphs goes back to the chosen paragraph instead, and
        // footBlankHeight is then cleared so that it is not written a second time below.
        for (long c = 0; c < n; c++)
            if (auto* last = JXDocxCast<JXDocxParagraph>(arrayAt(C, c)->lastObject()))
                last->setSpaceLineAfter(
                    last == m && footBlankHeight < kJXDocxFootBlankMin ? footBlankHeight : 0);
        if (footBlankHeight < kJXDocxFootBlankMin)
            footBlankHeight = 0;
        add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsStart), true);
    }
    // Tables inside the columns are placed here, after the head has had its turn and before the
    // foot is tried.
    writeContentWithTableArray(openTables);
    // Must be read before the end marker is added, which would then be the last object.
    bool endsWithTable = JXDocxCast<JXDocxTable>(writeObjectArray->lastObject()) != nullptr;
    if (n >= 2)
        add(JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsEnd), true);

    // handled means that the foot has been dealt with, and footClosed that its section break is
    // already written. The closing branches test them to avoid a second break.
    bool handled = false, footClosed = false;
    const float sfBottom = JXRectGetMaxY(sectionFrame);
    if (footBlankHeight > 1 && (!isPageFootSection || sectProperty.vAlign == 2)) {
        JXArray* blanks = createFootBlankParagraphArray();
        // A table over the foot's blank room takes the place of its blank paragraphs.
        JXArray* found = nullptr;
        // The frame runs from 10 left of the page to 10 past its right side, taking the right
        // margin to equal the left. A section at 50, 500 wide, gives -10 to 610.
        if (n == 1 && openTables->count > 0)
            found = FindTablesInBlankFrame(
                JXRect{{-kFootFrameSlack, sectionFrame.origin.y},
                       {2 * sectionFrame.origin.x + sectionFrame.size.width + 2 * kFootFrameSlack,
                        sectionFrame.size.height}},
                openTables);
        addBlanksOrTables(found, blanks, true);
        blanks->release();
        if (n >= 2) {
            // The foot blanks come ahead of this break and so belong to the columns' section. The
            // page rule is asked just when there were no head blanks, as their break has asked it
            // before.
            addBreak(jxcolumns::lastPlainParagraph(C), false,
                     isPageHeadSection && !isDocumentFirstPage && headEmpty);
            footClosed = true;
        }
        handled = true;
    } else if (footBlankHeight > 1 && openTables->count > 0) {
        // The page's last section needs no blanks for its foot room, but tables may stand there.
        // They are laid out within the room, with the columns above as neighbours.
        JXDocxParagraph* r = jxcolumns::lastPlainParagraph(C);
        JXRect blankFrame;
        if (n >= 2) {
            // The columns are closed first, so that the tables come after them and not inside the
            // last column.
            addBreak(r, false, true);
            handled = true;
            blankFrame = JXRect{{sectionFrame.origin.x, sfBottom - footBlankHeight},
                                {sectionFrame.size.width, footBlankHeight}};
        } else {
            blankFrame =
                JXRect{{-kFootFrameSlack, sfBottom - footBlankHeight},
                       {2 * sectionFrame.origin.x + sectionFrame.size.width + 2 * kFootFrameSlack,
                        footBlankHeight}};
        }
        JXArray* found = FindTablesInBlankFrame(blankFrame, openTables);
        if (found->count > 0 && r != nullptr) {
            auto* none = new JXArray();
            JXArray* made = CreateParagraphsAndTables(found, true, blankFrame, r, C, none);
            removePlacedTables(openTables, made);
            // What follows the last table is the page's own foot room.
            long last = -1;
            // Finds the last table so that blanks behind it are dropped. With no table in the
            // list, last stays -1 and nothing is written.
            for (long i = 0; i < made->count; i++)
                if (JXDocxCast<JXDocxTable>(static_cast<JXObject*>(made->objectAtIndex((int)i))))
                    last = i;
            for (long i = 0; i <= last; i++)
                add(static_cast<JXDocxObject*>(made->objectAtIndex((int)i)), false);
            if (last >= 0)
                endsWithTable = true;
            made->release();
            none->release();
        }
        found->release();
    }

    if (sectProperty.type != 6) {
        JXDocxParagraph* r = jxcolumns::lastPlainParagraph(C);
        if (isDocumentLastPage && isPageFootSection) {
            // The body's own section property ends the document, after at least one paragraph:
            // Word wants one after a table.
            if (endsWithTable && !handled) {
                // Needed when a table would otherwise be the last content of the document.
                JXArray* blank = JXDocxParagraph::BlankParagraphs(
                    kJXDocxPictureParagraphHeight, kJXDocxPictureParagraphHeight, 0, 0,
                    JXDocx_PPr_JC_Left, JXDocxUtilities::defaultRProperty(),
                    JXDocxUtilities::defaultSectPropertyHidden(), JXRectGetMaxY(columnGroupFrame),
                    sectionFrame);
                for (long i = 0; i < blank->count; i++)
                    add(static_cast<JXDocxObject*>(blank->objectAtIndex((int)i)), false);
                blank->release();
            }
            JXDocx_SectPr s = sectProperty;
            s.enabled = true;
            s.type = JXDocx_PPr_SectType_Continuous;
            // Skipped when the foot was handled; otherwise the final property may still be the one
            // that starts the page.
            if (isPageBreakRule(!handled && isPageHeadSection && !isDocumentFirstPage))
                s.type = JXDocx_PPr_SectType_None;
            add(JXDocxProperty::NewWriteSectProperty(s), true);
        } else if (!handled && n >= 2) {
            addBreak(r, false, isPageHeadSection && !isDocumentFirstPage && headEmpty);
        } else if (isDocumentFirstPage || !isPageHeadSection) {
            // A single-column section inside the page leaves its break out and flows on. If a
            // section with several columns and no head blanks follows, that one writes the missing
            // break itself.
            if (isPageFootSection)
                addBreak(r, false, false);
        } else if (isPageFootSection || !footClosed) {
            addBreak(r, false, true);
        }
    }
    if (isPageFootSection) {
        // Takes up to 2 points from the spacing before each column's last plain paragraph, in two
        // steps that need more than 1 left: 5 becomes 3, 1.5 becomes 0.5, and 1 stays. This gives
        // the page's foot a little slack.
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

    // The tables no part of the flow took float in text boxes of their own.
    if (floatTableArray == nullptr)
        floatTableArray = new JXArray();
    // Emptied first, so that a repeated run does not list a table twice.
    floatTableArray->removeAllObjects();
    for (long i = 0; i < openTables->count; i++) {
        auto* table = static_cast<JXDocxTable*>(openTables->objectAtIndex((int)i));
        table->changeXMLPropertyTextWrappingToNoneInFloatTextBox();
        table->isWrittenInParagraph = true;
        floatTableArray->addObject(table);
    }
    openTables->release();
    // Floating tables travel in the picture paragraph, and a page without pictures has none yet.
    if (floatTableArray->count > 0)
        ensurePictureParagraph();
}

// Takes out of the first list what occurs in the second. The matches are gathered first, because
// removing them during the walk would shift the indices.
void JXDocxPageSection::removePlacedTables(JXArray* tables, JXArray* written) {
    auto* placed = new JXArray();
    for (long i = 0; i < tables->count; i++)
        if (written->containObject(tables->objectAtIndex((int)i)))
            placed->addObject(tables->objectAtIndex((int)i));
    tables->removeObjectsInArray(placed);
    placed->release();
}

// The page's floating objects travel in one paragraph of the page's head section; a page whose
// only floating objects are tables gets that paragraph once it has them.
void JXDocxPageSection::ensurePictureParagraph() {
    if (page == nullptr || sectionArea != kJXDocxSectionAreaPage || page->pageSectionArray.empty())
        return;
    // The paragraph belongs to the page's first section, whichever section calls. That section's
    // list must already be built; without it nothing is inserted.
    JXDocxPageSection* head = page->pageSectionArray.front();
    JXArray* list = head->writeObjectArray;
    if (list == nullptr)
        return;
    for (long i = 0; i < list->count; i++)
        if (JXDocxCast<JXDocxPictureParagraph>(static_cast<JXObject*>(list->objectAtIndex((int)i))))
            return;
    auto* p = new JXDocxPictureParagraph(head);
    p->JXDocxObject::sectProperty = &head->sectProperty;
    // Right after the section's start marker.
    list->insertObjectAtIndex(list->count > 0 ? 1 : 0, p);
    p->release();
}

// Writes the columns one after another, with the tables now standing in them. On a later page
// large spacing above a column's first paragraph is turned into blank paragraphs, which go to the
// write list and not into the column.
void JXDocxPageSection::writeContentWithTableArray(JXArray* tables) {
    placeTablesInColumns(tables);
    JXArray* C = columnParagraphArray;
    bool laterHead = isPageHeadSection && !isDocumentFirstPage;
    for (long c = 0; C != nullptr && c < C->count; c++) {
        JXArray* column = arrayAt(C, c);
        JXDocxParagraph* first = nullptr;
        long at = -1;
        // The first paragraph need not be the first entry, since a table may stand ahead of it.
        // Its index is kept so that the blanks go right before it.
        for (long i = 0; laterHead && i < column->count; i++)
            if ((first = JXDocxCast<JXDocxParagraph>(
                     static_cast<JXObject*>(column->objectAtIndex((int)i))))) {
                at = i;
                break;
            }
        JXArray* blanks = nullptr;
        if (first != nullptr) {
            JXDocx_Spacing& s = first->pProperty.spacing;
            // With a line of 14, a spacing of 30 exceeds two lines and becomes blanks. With a line
            // of 2, a spacing of 4.5 also exceeds two lines but is under 5, so the line grows to
            // 6.5.
            if (s.before > 2 * s.line || s.before > kHeadBeforeMax) {
                if (s.before < kHeadBeforeIntoLine) {
                    s.line += s.before;
                } else {
                    JXDocx_SectPr blank = first->sectProperty;
                    blank.enabled = false;
                    blanks = JXDocxParagraph::BlankParagraphs(
                        s.before, s.line, first->pProperty.ind.left, first->pProperty.ind.right,
                        first->pProperty.jc, first->rProperty, blank,
                        first->contentFrame.origin.y - first->yBefore, first->columnFrame);
                    if (auto* b = JXDocxCast<JXDocxParagraph>(
                            static_cast<JXObject*>(blanks->firstObject()))) {
                        // The first blank now leads the column, so it takes over the column break
                        // and the section property. Left on the paragraph, they would take effect
                        // after the blanks.
                        b->columnBreak = first->columnBreak;
                        b->sectProperty.enabled = first->sectProperty.enabled;
                        first->columnBreak = false;
                        first->sectProperty.enabled = false;
                    }
                }
                // Cleared once the blanks have been positioned from yBefore. The space now lives
                // in the blanks or in the line and would otherwise count twice.
                first->yBefore = 0;
                s.before = 0;
            }
        }
        for (long i = 0; i < column->count; i++) {
            if (i == at && blanks != nullptr)
                for (long k = 0; k < blanks->count; k++)
                    addToWriteList(static_cast<JXDocxObject*>(blanks->objectAtIndex((int)k)));
            addToWriteList(static_cast<JXDocxObject*>(column->objectAtIndex((int)i)));
        }
        if (blanks != nullptr)
            blanks->release();
    }
}

// Sets the section pointer as createXMLObjectsOfColumns does, but releases nothing: the caller's
// arrays keep their own hold on the object.
void JXDocxPageSection::addToWriteList(JXDocxObject* o) {
    o->JXDocxObject::sectProperty = &sectProperty;
    writeObjectArray->addObject(o);
}
