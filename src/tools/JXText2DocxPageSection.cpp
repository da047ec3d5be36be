/*
 * Lays text out in equal columns and flattens them into one ordered list of paragraphs, blank
 * lines and section breaks that is then written as body XML. The columns must be set up before
 * paragraphs are added, and streaming must be switched on while the first column is still empty.
 * While it is on, middle paragraphs leave memory for a fragment file, and an object in the column
 * stands for them. Building the write list comes last before writing; it moves spacing between
 * paragraphs in place. Sections of a page share the page's type claim, so the order in which they
 * build their lists matters.
 */
#include "tools/JXText2DocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "tools/JXText2DocxPage.h"
#include "ooxml/JXText2DocxUtilities.h"

#include <algorithm>
#include <vector>

namespace {

constexpr float kColumnGap = JXText2DocxPageSection::kColumnGap;

// Tests only the section break flag, so a paragraph with null or empty text passes too.
bool isTextParagraph(JXObject* o) {
    auto* p = dynamic_cast<JXText2DocxParagraph*>(o);
    return p != nullptr && !p->sectProperty.enabled;
}

// The result is borrowed from the outer array, and null when the entry is not an array.
JXArray* columnAt(JXArray* columns, long i) {
    return dynamic_cast<JXArray*>(columns->objectAtIndex((int)i));
}

} // namespace

// Paragraphs already written to a body fragment, in order; pastes the fragment into the writer
// of the section.
class JXText2DocxStreamedParagraphs : public JXText2DocxObject {
public:
    // Takes over the caller's reference to the writer without retaining it. The path is retained
    // on its own because finish() releases the writer before the fragment is read back.
    explicit JXText2DocxStreamedParagraphs(JXXMLFileWriter* writer)
        : writer_(writer),
          path_(writer->filePath != nullptr ? writer->filePath->retain() : nullptr) {}
    // Covers a section destroyed without being written: the fragment file is still closed and the
    // writer released.
    ~JXText2DocxStreamedParagraphs() override {
        finish();
        if (path_ != nullptr) {
            path_->release();
        }
    }

    // Does nothing once finish() has run, so every paragraph has to arrive before the section is
    // written.
    void add(JXText2DocxParagraph* p) {
        // The same test the section applies to the paragraphs it writes itself.
        if (writer_ != nullptr && !p->isCanIgnore()) {
            p->writeWithXMLWriter(writer_);
        }
    }

    // The fragment is closed before it is read back. The path outlives the writer, so a second
    // call pastes the same fragment again.
    void writeWithXMLWriter(JXXMLFileWriter* out) override {
        finish();
        // A fragment lost or cut short fails the document rather than dropping lines.
        if (failed_ || path_ == nullptr ||
            !out->writeFile(const_cast<char*>(path_->UTF8String()))) {
            out->writeError = true;
        }
    }

private:
    void finish() {
        if (writer_ != nullptr) {
            writer_->closeFile();
            // Read after closing, so an error raised by the close counts as well, and before the
            // release, after which the writer may no longer exist.
            failed_ = writer_->hasError();
            writer_->release();
            writer_ = nullptr;
        }
    }

    JXXMLFileWriter* writer_;
    JXString* path_;
    bool failed_ = false;
};

JXText2DocxPageSection::JXText2DocxPageSection()
    : JXText2DocxPageSection(JXText2DocxUtilities::defaultSectPropertyHidden()) {}

// The column array starts empty, so adding a paragraph has no effect until setup. The write list
// stays null until it is first built.
JXText2DocxPageSection::JXText2DocxPageSection(JXDocx_SectPr sect) : sectProperty(sect) {
    columnArray = new JXArray();
    headBlankParagraphArray = new JXArray();
    footBlankParagraphArray = new JXArray();
}

JXText2DocxPageSection::~JXText2DocxPageSection() {
    // The page is a borrowed link and is not released here, unlike the previous section, which is
    // retained.
    page = nullptr;
    for (JXArray* a :
         {columnArray, headBlankParagraphArray, footBlankParagraphArray, writeObjectArray}) {
        if (a != nullptr) {
            a->release();
        }
    }
    if (previousSection != nullptr) {
        previousSection->release();
    }
    if (streamed_ != nullptr) {
        streamed_->release();
    }
    // Only the widths allocated here are freed. The pointer inside sectProperty may instead be one
    // that came in with the constructor argument.
    delete[] ownedCols_;
}

// The write list is shared by reference: createXMLObjects empties and refills it in place, so a
// rebuild by either section shows in both. The streaming object is not carried over, so paragraphs
// added through the copy are not streamed.
JXObject* JXText2DocxPageSection::copy() {
    auto* s = new JXText2DocxPageSection(sectProperty);
    if (ownedCols_ != nullptr) {
        // The copy gets its own widths, so each section frees only what it allocated.
        s->ownedCols_ = new JXDocx_Col[sectProperty.cols.num];
        std::copy(ownedCols_, ownedCols_ + sectProperty.cols.num, s->ownedCols_);
        s->sectProperty.cols.cols = s->ownedCols_;
    }
    s->page = page;
    s->sectionArea = sectionArea;
    s->isDocumentFirstPage = isDocumentFirstPage;
    s->isDocumentLastPage = isDocumentLastPage;
    s->isPageHeadSection = isPageHeadSection;
    s->isPageFootSection = isPageFootSection;
    s->sectionFrame = sectionFrame;
    s->columnGroupFrame = columnGroupFrame;
    s->footBlankHeight = footBlankHeight;
    s->previousSection = previousSection != nullptr ? previousSection->retain() : nullptr;
    s->columnArray->release();
    s->columnArray = new JXArray(columnArray);
    s->headBlankParagraphArray->release();
    s->headBlankParagraphArray = new JXArray(headBlankParagraphArray);
    s->footBlankParagraphArray->release();
    s->footBlankParagraphArray = new JXArray(footBlankParagraphArray);
    s->writeObjectArray = writeObjectArray != nullptr ? writeObjectArray->retain() : nullptr;
    return s;
}

JXText2DocxPageSection* JXText2DocxPageSection::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxPageSection::idClassName() {
    return "P22JXText2DocxPageSection";
}
const char* JXText2DocxPageSection::className() {
    return "JXText2DocxPageSection";
}
const char* JXText2DocxPageSection::descriptionN(int) {
    return idClassName();
}

JXDocx_VerticalAlignment_Type JXText2DocxPageSection::verticalAlignment() {
    return sectProperty.vAlign;
}

// On a 612 by 792 page with margins of 72, the section frame is 468 by 648 at (72, 72). Two
// columns then get frames 234 wide, the second starting at x = 306. Any columns built earlier are
// dropped with their paragraphs.
void JXText2DocxPageSection::setupPageWithColumNumber(int columnCount) {
    int count = std::min(std::max(columnCount, 1), 10);
    if (columnArray != nullptr) {
        columnArray->release();
    }
    const JXDocx_PgMar& m = sectProperty.pgMar;
    sectionFrame = JXRect{{m.left, m.top},
                          {sectProperty.pgSz.width - (m.right + m.left),
                           sectProperty.pgSz.height - (m.top + m.bottom)}};
    columnGroupFrame = sectionFrame;
    // Has to run before the loop below, because each opening paragraph copies sectProperty and a
    // break made from that paragraph later takes its column settings from the copy.
    createSectProperty_Cols(count);
    float columnWidth = sectionFrame.size.width / count;
    columnArray = new JXArray();
    for (int i = 0; i < count; i++) {
        auto* column = new JXArray();
        // Each column after the first starts with a paragraph without text that spans the whole
        // column frame. The first column stays empty, which streamFirstColumnTo requires.
        if (i > 0) {
            auto* opening = new JXText2DocxParagraph(nullptr);
            opening->pProperty = JXText2DocxUtilities::defaultPProperty();
            opening->rProperty = JXText2DocxUtilities::defaultRProperty();
            opening->sectProperty = sectProperty;
            JXRect frame = {{sectionFrame.origin.x + i * columnWidth, m.top},
                            {columnWidth, sectionFrame.size.height}};
            opening->columnFrame = frame;
            opening->contentFrame = frame;
            column->addObject(opening);
            // The column holds its own reference, so the local one is given up.
            opening->release();
        }
        columnArray->addObject(column);
        column->release();
    }
}

// For a count of one the column settings stay as they were given.
void JXText2DocxPageSection::createSectProperty_Cols(int count) {
    if (count <= 1) {
        return;
    }
    JXDocx_Cols& cols = sectProperty.cols;
    cols.num = (uint64_t)count;
    cols.separator = true;
    cols.space = kColumnGap;
    // The gaps are taken out before dividing: a text width of 468 with three columns gives (468 -
    // 40) / 3, about 142.7 each. This is narrower than the column frames of the setup, which
    // ignore the gap.
    cols.equalWidth = (sectProperty.pgSz.width - sectProperty.pgMar.left -
                       sectProperty.pgMar.right - (count - 1) * kColumnGap) /
                      count;
    auto* widths = new JXDocx_Col[count];
    for (int i = 0; i < count; i++) {
        // Each entry carries the gap, the last column's included.
        widths[i] = JXDocx_Col{cols.equalWidth, kColumnGap};
    }
    delete[] ownedCols_;
    ownedCols_ = widths;
    cols.cols = widths;
}

// The paragraph takes a copy of sectProperty as it is now, so later changes to the section do not
// reach it. A negative column lands in the first, one past the end in the last.
void JXText2DocxPageSection::addParagraphToColumWithText(JXString* text, JXDocx_RPr rPr,
                                                         JXDocx_PPr pPr, JXRect frame, int column) {
    if (columnArray == nullptr || columnArray->count == 0) {
        return;
    }
    int index = std::min(std::max(column, 0), (int)columnArray->count - 1);
    auto* p = new JXText2DocxParagraph(text, rPr, pPr, sectProperty, frame);
    columnAt(columnArray, index)->addObject(p);
    p->release();
    // Runs after the append, since the newest paragraph is what pushes the one before it into the
    // middle. Other columns are kept whole in memory.
    if (streamed_ != nullptr && index == 0) {
        streamMiddleOfFirstColumn();
    }
}

// The writer belongs to the section from this call on, whatever the result, so the caller must not
// release it again.
bool JXText2DocxPageSection::streamFirstColumnTo(JXXMLFileWriter* writer) {
    if (writer == nullptr) {
        return false;
    }
    JXArray* first = columnArray != nullptr ? columnAt(columnArray, 0) : nullptr;
    // Starting on a filled column would break the order: with two or more paragraphs present, the
    // first streamed index would be above 1, and the fragment would never be put into the column.
    if (streamed_ != nullptr || first == nullptr || first->count > 0) {
        writer->release();
        return false;
    }
    streamed_ = new JXText2DocxStreamedParagraphs(writer);
    return true;
}

// The first paragraph (the column's top spacing) and the newest (the column's end, which the
// balancing and the section break read) stay; the one before the newest goes to the fragment.
// The column reads [first, streamed, newest] from the third paragraph on.
void JXText2DocxPageSection::streamMiddleOfFirstColumn() {
    JXArray* column = columnAt(columnArray, 0);
    if (column->count < 3) {
        return;
    }
    // With [a, b, c] the index is 1: b goes out and the fragment takes its place, giving [a,
    // fragment, c]. Adding d makes the index 2, so c goes out and [a, fragment, d] remains.
    long middle = column->count - 2;
    auto* p = dynamic_cast<JXText2DocxParagraph*>(column->objectAtIndex((int)middle));
    if (p == nullptr) {
        return;
    }
    // Written before the removal, which may drop the last reference to the paragraph.
    streamed_->add(p);
    column->removeObjectAtIndex(middle);
    // True only for the first paragraph streamed; after that the fragment already occupies index
    // 1.
    if (middle == 1) {
        column->insertObjectAtIndex(1, streamed_);
    }
}

// Turns the space before a paragraph into blank paragraphs with its indents, alignment and font.
// They start at the top of that space: text at y = 172 with 100 before it gives blanks from y =
// 72. Clearing the space and the column break on the paragraph itself is left to the caller.
void JXText2DocxPageSection::writeBeforeBlankParagraphs(JXText2DocxParagraph* p) {
    JXDocx_SectPr sect = p->sectProperty;
    // The blanks must not carry a section break, whatever the source paragraph has.
    sect.enabled = false;
    JXArray* blanks = JXText2DocxParagraph::BlankParagraphs(
        p->pProperty.spacing.before, p->pProperty.spacing.line, p->pProperty.ind.left,
        p->pProperty.ind.right, p->pProperty.jc, p->rProperty, sect,
        p->contentFrame.origin.y - p->pProperty.spacing.before, p->columnFrame);
    // The column break has to precede the blank space, or the space would fall at the end of the
    // column before.
    if (p->columnBreakBefore && blanks->count > 0) {
        static_cast<JXText2DocxParagraph*>(blanks->objectAtIndex(0))->columnBreakBefore = true;
    }
    writeObjectArray->addObjectsFromArray(blanks);
    blanks->release();
}

// Searches from the last column backwards, so in a multi-column section an opening paragraph
// without text can be the result.
JXText2DocxParagraph* JXText2DocxPageSection::lastTextParagraph() {
    for (long c = columnArray->count - 1; c >= 0; c--) {
        JXArray* column = columnAt(columnArray, c);
        for (long i = column != nullptr ? column->count - 1 : -1; i >= 0; i--) {
            if (isTextParagraph(column->objectAtIndex((int)i))) {
                return static_cast<JXText2DocxParagraph*>(column->objectAtIndex((int)i));
            }
        }
    }
    return nullptr;
}

// The first section break of a later page starts a new page: it is the one that changes the
// page, so it takes the "auto" type once per page.
void JXText2DocxPageSection::applyTypeClaim(JXDocx_SectPr* sect) {
    if (page == nullptr || !isPageHeadSection || isDocumentFirstPage) {
        return;
    }
    // The flag lives on the page, so the first qualifying break of its sections takes the claim
    // and later ones keep the type they had.
    if (!page->sectionTypeClaimed && sectionArea == 0) {
        sect->type = JXDocx_PPr_SectType_None;
        page->sectionTypeClaimed = true;
    }
}

// Builds a blank paragraph carrying a section break. In WordprocessingML such a break describes
// the content before it, so its properties come from a paragraph of the part being closed. The
// caller owns the result.
JXText2DocxProperty* JXText2DocxPageSection::newBreakProperty(JXText2DocxParagraph* from,
                                                              bool typeClaim) {
    JXDocx_SectPr sect = from->sectProperty;
    sect.enabled = true;
    sect.type = JXDocx_PPr_SectType_Continuous;
    if (typeClaim) {
        applyTypeClaim(&sect);
    }
    return JXText2DocxProperty::NewWrite1BlankParagraphWithProperty(from->pProperty,
                                                                    from->rProperty, sect);
}

// Needs a non-null column array whose entries are arrays. Besides filling the list it changes
// spacing on the column paragraphs, indents on the blanks and footBlankHeight.
void JXText2DocxPageSection::createXMLObjects() {
    if (writeObjectArray == nullptr) {
        writeObjectArray = new JXArray();
    } else {
        writeObjectArray->removeAllObjects();
    }
    bool several = columnArray->count > 1;
    // For objects created here: the list keeps its own reference and the creating one is released.
    auto append = [this](JXText2DocxObject* o) {
        writeObjectArray->addObject(o);
        o->release();
    };
    auto firstText = [this](JXArray* column) -> JXText2DocxParagraph* {
        for (long i = 0; column != nullptr && i < column->count; i++) {
            if (isTextParagraph(column->objectAtIndex((int)i))) {
                return static_cast<JXText2DocxParagraph*>(column->objectAtIndex((int)i));
            }
        }
        return nullptr;
    };
    // Around several columns the blanks align left at the column group's offset within the
    // section, which is 0 after the normal setup. In a single column they follow the indents and
    // alignment of the neighbouring text, or stay as they are without a model.
    auto shapeBlanks = [&](JXArray* blanks, JXText2DocxParagraph* model) {
        for (long i = 0; i < blanks->count; i++) {
            auto* b = static_cast<JXText2DocxParagraph*>(blanks->objectAtIndex((int)i));
            if (several) {
                b->pProperty.ind.left = columnGroupFrame.origin.x - sectionFrame.origin.x;
                b->pProperty.ind.right = 0;
                b->pProperty.jc = JXDocx_PPr_JC_Left;
            } else if (model != nullptr) {
                b->pProperty.ind = model->pProperty.ind;
                b->pProperty.jc = model->pProperty.jc;
            }
            writeObjectArray->addObject(b);
        }
    };

    // 2. head blank paragraphs
    bool hasHead = headBlankParagraphArray->count > 0;
    if (hasHead) {
        shapeBlanks(headBlankParagraphArray, firstText(columnAt(columnArray, 0)));
    }
    // 3. close what comes before a multi-column band
    if (several) {
        JXText2DocxProperty* before = nullptr;
        if (hasHead) {
            auto* last = static_cast<JXText2DocxParagraph*>(headBlankParagraphArray->lastObject());
            before = newBreakProperty(last, true);
        } else if (previousSection != nullptr) {
            JXText2DocxPageSection* prev = previousSection;
            // These are bands that end with a break of their own: a multi-column band without foot
            // blanks adds one after its columns, and a single-column head band of a later page
            // adds one in step 7 if it has text. Another break here would enclose nothing.
            bool skip = (prev->isPageHeadSection && !prev->isDocumentFirstPage) ||
                        (prev->columnArray->count > 1 && prev->footBlankParagraphArray->count == 0);
            JXText2DocxParagraph* last = skip ? nullptr : prev->lastTextParagraph();
            if (last != nullptr) {
                before = newBreakProperty(last, false);
            }
        }
        if (before != nullptr) {
            // What precedes the band runs in one column, whatever count the source paragraph
            // carries.
            before->sectProperty.cols.num = 1;
            append(before);
        }
    }
    // 4. balance the column ends
    if (several) {
        // Moves the smallest space after among the column ends below the whole band. Ends of 30,
        // 12 and 20 with no foot height yet give a foot height of 12 and no space after any
        // column. Ends of 5 and 9 give 5, which is under 8, so the first column keeps 5, the
        // second gets 0 and the foot height returns to 0.
        JXText2DocxParagraph* smallest = nullptr;
        for (long c = 0; c < columnArray->count; c++) {
            auto* p = dynamic_cast<JXText2DocxParagraph*>(columnAt(columnArray, c)->lastObject());
            // The strict comparison leaves a tie with the leftmost column.
            if (p != nullptr && (smallest == nullptr ||
                                 p->pProperty.spacing.after < smallest->pProperty.spacing.after)) {
                smallest = p;
            }
        }
        if (smallest != nullptr) {
            footBlankHeight += smallest->pProperty.spacing.after;
            for (long c = 0; c < columnArray->count; c++) {
                auto* p =
                    dynamic_cast<JXText2DocxParagraph*>(columnAt(columnArray, c)->lastObject());
                if (p != nullptr) {
                    p->pProperty.spacing.after =
                        (p == smallest && footBlankHeight < 8) ? footBlankHeight : 0;
                }
            }
        }
        if (footBlankHeight < 8) {
            footBlankHeight = 0;
        }
    }
    // 5. the columns' content
    for (long c = 0; c < columnArray->count; c++) {
        JXArray* column = columnAt(columnArray, c);
        for (long i = 0; i < column->count; i++) {
            JXObject* o = column->objectAtIndex((int)i);
            // Null for the streamed fragment, which is then listed unchanged at its place among
            // the paragraphs.
            auto* p = dynamic_cast<JXText2DocxParagraph*>(o);
            // Only the top of a column in a multi-column band is treated this way, and only when
            // its space exceeds the font size: with size 12, a space of 100 becomes blanks while
            // 12 stays as spacing.
            if (i == 0 && several && p != nullptr &&
                p->pProperty.spacing.before > p->rProperty.sz) {
                writeBeforeBlankParagraphs(p);
                p->columnBreakBefore = false;
                // Without this the gap would count twice, as blanks and as spacing.
                p->pProperty.spacing.before = 0;
            }
            writeObjectArray->addObject(o);
        }
    }
    // 6. the empty space below the content
    bool footRan = false;
    if (footBlankHeight > 1 && (!isPageFootSection || verticalAlignment() == 2)) {
        footRan = true;
        if (several) {
            JXText2DocxParagraph* last = lastTextParagraph();
            if (last != nullptr) {
                // Closes the columns first, so that the blanks below do not flow into them. With
                // head blanks present, the break of step 3 has already asked for the type claim.
                append(newBreakProperty(last, !hasHead));
            }
        }
        JXText2DocxParagraph* model = nullptr;
        if (!several) {
            JXArray* column = columnAt(columnArray, 0);
            for (long i = column->count - 1; i >= 0 && model == nullptr; i--) {
                if (isTextParagraph(column->objectAtIndex((int)i))) {
                    model = static_cast<JXText2DocxParagraph*>(column->objectAtIndex((int)i));
                }
            }
        }
        shapeBlanks(footBlankParagraphArray, model);
    }
    // 7. close the section
    JXText2DocxParagraph* last = lastTextParagraph();
    // For this type the content is listed but no closing break follows, even at the end of the
    // document.
    if (sectProperty.type == 6) {
        return;
    }
    // The last section of a document is described by a property at the end of the body, not by one
    // inside a paragraph. It is built from the section itself, so it is added even when there is
    // no text.
    if (isDocumentLastPage && isPageFootSection) {
        JXDocx_SectPr sect = sectProperty;
        sect.enabled = true;
        sect.type = JXDocx_PPr_SectType_Continuous;
        if (!footRan) {
            applyTypeClaim(&sect);
        }
        append(JXText2DocxProperty::NewWriteSectProperty(sect));
    } else if (!several || footRan) {
        // On the first page, or below the head band, only the foot band is closed here, so
        // single-column bands in a row can share one break.
        if (isDocumentFirstPage || !isPageHeadSection) {
            if (isPageFootSection && last != nullptr) {
                append(newBreakProperty(last, false));
            }
        } else if (!(!isPageFootSection && footRan && several) && last != nullptr) {
            append(newBreakProperty(last, true));
        }
    } else if (last != nullptr) {
        append(newBreakProperty(last, !hasHead));
    }
}

// Writes nothing until the list has been built. The streamed fragment is pasted when its turn
// comes, which keeps the lines in order.
void JXText2DocxPageSection::writeWithXMLWriter(JXXMLFileWriter* writer) {
    for (long i = 0; writeObjectArray != nullptr && i < writeObjectArray->count; i++) {
        JXObject* o = writeObjectArray->objectAtIndex((int)i);
        if (auto* p = dynamic_cast<JXText2DocxParagraph*>(o)) {
            if (p->isCanIgnore()) {
                continue;
            }
        }
        if (auto* t = dynamic_cast<JXText2DocxObject*>(o)) {
            t->writeWithXMLWriter(writer);
        }
    }
}

namespace {

// Paragraphs that carry no section break, in order, from the write list or the columns.
std::vector<JXText2DocxParagraph*> paragraphsOf(JXText2DocxPageSection* s, bool fromWriteList,
                                                bool needText) {
    // Paragraphs already streamed are no longer objects in the columns or the list, so they are
    // not found.
    std::vector<JXText2DocxParagraph*> found;
    auto take = [&](JXArray* a) {
        for (long i = 0; a != nullptr && i < a->count; i++) {
            auto* p = dynamic_cast<JXText2DocxParagraph*>(a->objectAtIndex((int)i));
            if (p == nullptr || p->sectProperty.enabled) {
                continue;
            }
            if (needText && (p->paragraphText == nullptr || p->paragraphText->byteLength == 0)) {
                continue;
            }
            found.push_back(p);
        }
    };
    if (fromWriteList) {
        take(s->writeObjectArray);
    } else {
        for (long c = 0; s->columnArray != nullptr && c < s->columnArray->count; c++) {
            take(columnAt(s->columnArray, c));
        }
    }
    return found;
}

} // namespace

JXText2DocxParagraph* JXText2DocxPageSection::firstParagraph(bool fromWriteList) {
    auto all = paragraphsOf(this, fromWriteList, false);
    return all.empty() ? nullptr : all.front();
}

JXText2DocxParagraph* JXText2DocxPageSection::lastParagraph(bool fromWriteList) {
    auto all = paragraphsOf(this, fromWriteList, false);
    return all.empty() ? nullptr : all.back();
}

// In the columns the paragraph must have non-empty text; in the write list a blank one is accepted
// too.
JXText2DocxParagraph* JXText2DocxPageSection::firstTextParagraph(bool fromWriteList) {
    auto all = paragraphsOf(this, fromWriteList, !fromWriteList);
    return all.empty() ? nullptr : all.front();
}

// Unlike the searches above, this keeps paragraphs that carry a section break. Without columns the
// array is empty, not null.
JXArray* JXText2DocxPageSection::collectAllParagraphs() {
    auto* result = new JXArray();
    for (long c = 0; columnArray != nullptr && c < columnArray->count; c++) {
        JXArray* column = columnAt(columnArray, c);
        for (long i = 0; column != nullptr && i < column->count; i++) {
            if (dynamic_cast<JXText2DocxParagraph*>(column->objectAtIndex((int)i)) != nullptr) {
                result->addObject(column->objectAtIndex((int)i));
            }
        }
    }
    result->autorelease();
    return result;
}

// Each column gives up the full height independently. For a height of 30, a column with 20 before
// and 15 after ends with 0 and 5 and nothing left over; one with 5 before and 0 after leaves 25.
// The smallest remainder, here 0, is returned. A negative height changes nothing, and without
// columns the height comes back whole.
float JXText2DocxPageSection::moveUpParagraphIfNeed(float height) {
    if (height < 0) {
        return 0;
    }
    float left = height;
    for (long c = 0; columnArray != nullptr && c < columnArray->count; c++) {
        JXArray* column = columnAt(columnArray, c);
        auto* first = dynamic_cast<JXText2DocxParagraph*>(column->firstObject());
        auto* last = dynamic_cast<JXText2DocxParagraph*>(column->lastObject());
        float rest = height;
        if (first != nullptr) {
            // Negative spacing counts as 0, so it is neither reduced further nor turned into extra
            // height to remove.
            float take = std::min(rest, std::max(first->pProperty.spacing.before, 0.0f));
            first->pProperty.spacing.before -= take;
            rest -= take;
        }
        if (last != nullptr && rest > 0) {
            float take = std::min(rest, std::max(last->pProperty.spacing.after, 0.0f));
            last->pProperty.spacing.after -= take;
            rest -= take;
        }
        left = c == 0 ? rest : std::min(left, rest);
    }
    return left;
}

// Appends the columns as they are, without blanks or breaks, and does not clear the list first:
// after createXMLObjects the same paragraphs would be listed twice.
void JXText2DocxPageSection::writeContentWithTableArray(JXArray*) {
    if (writeObjectArray == nullptr) {
        writeObjectArray = new JXArray();
    }
    for (long c = 0; c < columnArray->count; c++) {
        writeObjectArray->addObjectsFromArray(columnAt(columnArray, c));
    }
}

// The caller owns the returned section. Its page link and the first, last, head and foot flags
// keep their defaults until set.
JXText2DocxPageSection*
JXText2DocxPageSection::BlankPageSectionWithSectProperty(JXDocx_SectPr sect,
                                                         JXDocx_SectionArea area) {
    auto* section = new JXText2DocxPageSection(sect);
    section->sectionArea = area;
    const JXDocx_PgMar& m = sect.pgMar;
    section->sectionFrame =
        JXRect{{m.left, m.top},
               {sect.pgSz.width - (m.left + m.right), sect.pgSz.height - (m.top + m.bottom)}};
    section->columnGroupFrame = section->sectionFrame;
    auto* p = new JXText2DocxParagraph(nullptr);
    p->sectProperty = sect;
    // With the break flag off the paragraph counts as a text paragraph, so createXMLObjects can
    // find it and derive the closing break from it.
    p->sectProperty.enabled = false;
    p->sectProperty.type = JXDocx_PPr_SectType_Continuous;
    p->sectProperty.cols.num = 1;
    p->contentFrame = JXRect{{m.left, m.top}, {1, p->pProperty.spacing.line}};
    auto* column = new JXArray();
    column->addObject(p);
    p->release();
    section->columnArray->addObject(column);
    column->release();
    // The rest of the text area becomes foot space: a height of 648 with a line of 12 leaves 635.
    section->footBlankHeight = section->sectionFrame.size.height - p->pProperty.spacing.line - 1;
    return section;
}
