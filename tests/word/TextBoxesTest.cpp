// Text that floats at its place: annotations, text inside drawings and large initials become
// text boxes; floating objects are anchored in the paragraph beside them.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxTextBoxParagraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

// The paragraphs with text of a laid-out box, section by section, column by column.
std::vector<JXDocxParagraph*> paragraphsOf(JXDocxRunTextBox* box) {
    std::vector<JXDocxParagraph*> out;
    for (long k = 0; k < box->pageSections->count; k++) {
        auto* s = static_cast<JXDocxPageSection*>(box->pageSections->slots[k]);
        for (long c = 0; s->columnParagraphArray && c < s->columnParagraphArray->count; c++) {
            auto* column = static_cast<JXArray*>(s->columnParagraphArray->slots[c]);
            for (long i = 0; i < column->count; i++)
                if (auto* p = dynamic_cast<JXDocxParagraph*>(column->slots[i]))
                    if (!p->isParagraphBlankText())
                        out.push_back(p);
        }
    }
    return out;
}

// The paragraph's text, word spaces included.
std::string textOf(JXDocxParagraph* p) {
    return p->paragraphText ? p->paragraphText->UTF8String() : "";
}

constexpr float kGlyph = 6;

class TextBoxesTest : public WordTest {
protected:
    void SetUp() override {
        WordTest::SetUp();
        page = new JXDocxPage(JXSize{612, 792}, JXTransformIdentity, 1, 1, true, true, nullptr);
    }
    void TearDown() override {
        page->release();
        WordTest::TearDown();
    }

    // One glyph run per character, kGlyph wide, on the baseline y, drawn next.
    void addText(const char* text, float x, float y, float em = 12) {
        for (const char* c = text; *c; c++, x += kGlyph) {
            JXDocxRunText* run = wordtest::makeGlyph(c, x, y, kGlyph, em);
            run->spaceWidth = run->pdfSpaceWidth = 3;
            run->setPdfScanIndex(page->nextPdfScanIndex++);
            run->textScanIndex = run->pdfScanIndex;
            page->allRunTextArray->addObject(run);
            run->release();
        }
    }

    // A closed polygon of many corners around the box: a drawing complex enough to be a
    // picture, drawn next.
    JXDocxRunPath* addDrawing(float x, float y, float w, float h) {
        std::vector<JXPoint> points;
        constexpr int kCorners = 40;
        for (int i = 0; i < kCorners; i++) {
            double a = 2 * M_PI * i / kCorners;
            points.push_back(JXPoint{x + w / 2 + (float)(w / 2 * std::cos(a)),
                                     y + h / 2 + (float)(h / 2 * std::sin(a))});
        }
        JXDocxRunPath* run = makePath(points, true, filledWith(0, 0, 0), 0);
        run->setPdfScanIndex(page->nextPdfScanIndex++);
        run->pictZIndex = page->nextPictZIndex++;
        page->allRunPathArray->addObject(run);
        run->release();
        return run;
    }

    // The text of the main runs, in their order.
    std::string mainText() {
        std::string s;
        for (long i = 0; i < page->allRunTextArray->count; i++)
            s += static_cast<JXDocxRunText*>(page->allRunTextArray->slots[i])->text->UTF8String();
        return s;
    }

    // The text of each text box, its paragraphs joined by "/": those of its sections, or of
    // its lines where it is laid out line by line.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
            auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[i]);
            std::string s;
            for (JXDocxParagraph* p : paragraphsOf(box)) {
                if (!s.empty())
                    s += "/";
                s += textOf(p);
            }
            for (long k = 0; box->pageSections->count == 0 && k < box->paragraphs->count; k++) {
                auto* line = static_cast<JXDocxTextBoxParagraph*>(box->paragraphs->slots[k]);
                if (!s.empty())
                    s += "/";
                for (long r = 0; r < line->runs->count; r++)
                    s += static_cast<JXDocxRunText*>(line->runs->slots[r])->text->UTF8String();
            }
            out.push_back(s);
        }
        return out;
    }

    JXDocxPage* page = nullptr;
};

TEST_F(TextBoxesTest, TextInsideADrawingBecomesABoxWhenTheDrawingIsLargeAndUnderTheText) {
    struct Case {
        const char* name;
        float side;       // of the drawing
        bool plainRect;   // a rectangle is no complex drawing
        bool textFirst;   // text drawn before the drawing
        bool transparent; // the drawing is see-through
        bool boxed;
    };
    const Case cases[] = {
        {"complex 14 x 14", 14, false, false, false, true},
        {"complex 13 high", 13, false, false, false, false},
        {"plain rectangle", 40, true, false, false, false},
        {"text drawn before", 40, false, true, false, false},
        {"transparent drawing", 40, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        float x = 100, y = 100;
        if (c.textFirst)
            addText("A", x + c.side / 2 - 3, y + c.side / 2 + 4);
        if (c.plainRect) {
            JXDocxRunPath* r = makeRect(x, y, c.side, c.side, strokedWith(1), 0);
            r->setPdfScanIndex(page->nextPdfScanIndex++);
            page->allRunPathArray->addObject(r);
            r->release();
        } else {
            JXDocxRunPath* d = addDrawing(x, y, c.side, c.side);
            if (c.transparent)
                d->getPathInfo()->alpha = 0.5f;
        }
        if (!c.textFirst)
            addText("A", x + c.side / 2 - 3, y + c.side / 2 + 4);
        addText("Body", 300, 600);
        page->convertTextInShape2TextBox();
        EXPECT_EQ(c.boxed ? 1u : 0u, boxTexts().size());
        EXPECT_EQ(c.boxed ? "Body" : "ABody", mainText());
    }
}

// The lines' bands found while looking for a large initial serve the merging of the lines
// again only when no initial left them: taking one out hands none back.
TEST_F(TextBoxesTest, LineBandsComeBackOnlyWhenNoInitialWasTaken) {
    for (bool withInitial : {false, true}) {
        SCOPED_TRACE(withInitial);
        auto* lines = new JXArray();
        auto addLine = [&](const char* text, float x, float y, float size) {
            auto* runs = new JXArray();
            for (const char* c = text; *c; c++, x += kGlyph) {
                JXDocxRunText* run = wordtest::makeGlyph(c, x, y, kGlyph, size);
                run->rProperty.sz = size;
                run->setPdfScanIndex(page->nextPdfScanIndex++);
                page->allRunTextArray->addObject(run);
                runs->addObject(run);
                run->release();
            }
            auto* line = new JXDocxRunTextLine(runs);
            runs->release();
            lines->addObject(line);
            line->release();
        };
        if (withInitial)
            addLine("T", 72, 700, 40);
        addLine("he quick brown fox", 110, 676, 10);
        addLine("the lazy dog runs", 110, 688, 10);
        addLine("into the dark wood", 110, 700, 10);
        JXArray* bands = nullptr;
        EXPECT_EQ(page->convertLargeInitials2TextBox(lines, &bands), withInitial);
        if (withInitial) {
            EXPECT_EQ(bands, nullptr);
        } else {
            ASSERT_NE(bands, nullptr);
            JXArray* fresh = JXDocxRunTextLine::GroupIntersectRunTextLineArrayY(lines);
            ASSERT_EQ(bands->count, fresh->count);
            for (long b = 0; b < fresh->count; b++) {
                auto* kept = static_cast<JXArray*>(bands->slots[b]);
                auto* found = static_cast<JXArray*>(fresh->slots[b]);
                ASSERT_EQ(kept->count, found->count);
                for (long i = 0; i < found->count; i++)
                    EXPECT_EQ(kept->slots[i], found->slots[i]);
            }
            fresh->release();
            bands->release();
        }
        lines->release();
    }
}

TEST_F(TextBoxesTest, FlowingHTMLKeepsTextOverADrawingInTheMainText) {
    exporttest::TempFolder folder;
    auto* format = new JXString(-1L, "html");
    auto* output = new JXString(-1L, folder.file("out.html").c_str());
    auto document = std::make_unique<JXDocxDocument>(format, output, 1);
    format->release();
    output->release();
    JXPDFOptions options;
    options.wordOptions = new JXDED2IdirOptions();
    options.wordOptions->htmlLayoutMode = 1;
    page->document = document.get();
    page->options = &options;
    addDrawing(100, 100, 200, 80);
    addText("Inside", 120, 130);
    page->convertTextInShape2TextBox();
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ("Inside", mainText());
    page->document = nullptr;
    page->options = nullptr;
}

TEST_F(TextBoxesTest, TextInADrawingKeepsItsWordsAndLinesAndDuplicatesStayInTheMainText) {
    addDrawing(100, 100, 200, 80);
    addText("Hi you", 120, 130);
    addText("ok X", 120, 144);
    // The last letter drawn again at its place, for a bold look.
    addText("X", 138, 144);
    page->convertTextInShape2TextBox();
    ASSERT_EQ(1u, boxTexts().size());
    // A word gap is a space or a tab, as the paragraph decides.
    std::string got = boxTexts()[0];
    std::replace(got.begin(), got.end(), '\t', ' ');
    EXPECT_EQ("Hi you/ok X", got);
    // The copy no box took is still on the page, and so are the blank glyphs, whose word
    // spaces the box writes itself.
    EXPECT_EQ("  X", mainText());
    auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[0]);
    JXArray* runs = box->allRunTextArray();
    EXPECT_TRUE(static_cast<JXDocxRunText*>(runs->lastObject())->rProperty.bold);
    runs->release();
    // The box stands 2 points outside its text.
    JXRect r = box->displayRect();
    EXPECT_FLOAT_EQ(118, r.origin.x);
    EXPECT_FLOAT_EQ(130 - 9 - 2, r.origin.y);
}

// A label set beside a drawing (a radio button's circle) reaches into the room around it:
// its letters stay together in the main text, while a word inside the drawing goes to its box.
TEST_F(TextBoxesTest, AWordRunningOutOfADrawingStaysWhole) {
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside);
        TearDown();
        SetUp();
        addDrawing(100, 100, 14, 14);
        if (inside)
            addText("o", 104, 110, 8);
        // The first letter lies mostly inside the room of 8 points around the drawing.
        addText("r1-a", 117, 111);
        page->convertTextInShape2TextBox();
        EXPECT_EQ(inside ? std::vector<std::string>{"o"} : std::vector<std::string>{}, boxTexts());
        EXPECT_EQ("r1-a", mainText());
    }
}

TEST_F(TextBoxesTest, AnnotationTextBecomesOneBoxPerAnnotationWithTheNextStackingValues) {
    addText("Body", 100, 100);
    auto markAnnotation = [&](long from, int annotation) {
        for (long i = from; i < page->allRunTextArray->count; i++) {
            auto* run = static_cast<JXDocxRunText*>(page->allRunTextArray->slots[i]);
            run->isInAnnotation = true;
            run->pdfAnnotationIndex = annotation;
        }
    };
    long start = page->allRunTextArray->count;
    addText("abc", 300, 300);
    markAnnotation(start, 1);
    start = page->allRunTextArray->count;
    addText("de", 300, 400);
    markAnnotation(start, 2);
    page->nextTextBoxZIndex = 3; // two boxes of the page parser came first
    page->convertAnnotation2TextBox();
    EXPECT_EQ((std::vector<std::string>{"abc", "de"}), boxTexts());
    EXPECT_EQ("Body", mainText());
    for (long i = 0; i < 2; i++) {
        auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[i]);
        EXPECT_EQ(3 + i, box->pictZIndex);
        EXPECT_TRUE(box->isInAnnotation);
    }
}

// Renumbering notes whether any main text came from an annotation, so that the annotation
// step may pass over a page without: the note must hold whichever way the runs were
// numbered, and must not hide text added after it.
TEST_F(TextBoxesTest, AnnotationTextIsFoundAfterTheRunsAreRenumbered) {
    struct Case {
        const char* name;
        bool outOfOrder; // the runs are sorted and renumbered, not only checked
        bool addedAfter; // the annotation's text joins after the renumbering
        bool annotated;
    };
    const Case cases[] = {{"numbered", false, false, true},
                          {"sorted", true, false, true},
                          {"added after", false, true, true},
                          {"none", false, false, false},
                          {"none sorted", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->release();
        page = new JXDocxPage(JXSize{612, 792}, JXTransformIdentity, 1, 1, true, true, nullptr);
        auto addNote = [&] {
            long start = page->allRunTextArray->count;
            addText("abc", 300, 300);
            for (long i = start; i < page->allRunTextArray->count; i++) {
                auto* run = static_cast<JXDocxRunText*>(page->allRunTextArray->slots[i]);
                run->isInAnnotation = c.annotated;
                run->pdfAnnotationIndex = 1;
            }
        };
        addText("Body", 100, 100);
        if (!c.addedAfter)
            addNote();
        if (c.outOfOrder)
            static_cast<JXDocxRunText*>(page->allRunTextArray->slots[0])->pdfScanLength = 2;
        page->updateAllPDFScanIndex();
        if (c.addedAfter)
            addNote();
        page->convertAnnotation2TextBox();
        EXPECT_EQ(c.annotated ? std::vector<std::string>{"abc"} : std::vector<std::string>{},
                  boxTexts());
        EXPECT_EQ(c.annotated ? "Body" : "Bodyabc", mainText());
    }
}

TEST_F(TextBoxesTest, EveryTextBoxContentEndsWithAParagraph) {
    auto* info = new JXDocxTextBoxInfo();
    auto* box = new JXDocxRunTextBox();
    box->setTextBoxInfo(info);
    info->release();
    auto content = [&]() {
        std::string xml = xmlOf([&](JXXMLFileWriter* w) { box->writeWithXMLWriter(w); });
        size_t start = xml.find("<w:txbxContent>");
        size_t end = xml.find("</w:txbxContent>");
        EXPECT_NE(std::string::npos, end);
        return xml.substr(start, end - start);
    };
    // Empty, a paragraph last, and an object that writes nothing last.
    EXPECT_EQ(1, countOf(content(), "<w:p>"));
    auto* paragraphs = new JXArray();
    auto* p = new JXDocxTextBoxParagraph(12, 0);
    paragraphs->addObject(p);
    p->release();
    box->setParagraphs(paragraphs);
    EXPECT_EQ(1, countOf(content(), "<w:p>"));
    auto* nothing = new JXDocxObject();
    paragraphs->addObject(nothing);
    nothing->release();
    std::string last = content();
    EXPECT_EQ(2, countOf(last, "<w:p>"));
    EXPECT_EQ(last.size() - 6, last.rfind("</w:p>"));
    paragraphs->release();
    box->release();
}

// Content drawing a filled polygon of many corners inside the box, in PDF user space.
std::string polygonContent(float x, float y, float w, float h) {
    std::string s = "0.8 g ";
    constexpr int kCorners = 40;
    for (int i = 0; i < kCorners; i++) {
        double a = 2 * M_PI * i / kCorners;
        char point[64];
        snprintf(point, sizeof point, "%.2f %.2f %s ", x + w / 2 + w / 2 * std::cos(a),
                 y + h / 2 + h / 2 * std::sin(a), i == 0 ? "m" : "l");
        s += point;
    }
    return s + "h f 0 g ";
}

std::string withoutBars(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '|'), s.end());
    return s;
}

// The lines with text, each ended by a line break: blank glyphs that no box takes stay in
// the main text.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        if (l.find_first_not_of(' ') != std::string::npos)
            s += l + "\n";
    return s;
}

TEST(TextBoxesPdfTest, AnAnnotationsTextIsWrittenInItsOwnBoxAndNotInTheBody) {
    std::string appearance = "BT /F1 12 Tf 2 10 Td (Note one two) Tj ET";
    exporttest::ParsedImages page = exporttest::parseImages(
        "BT /F1 12 Tf 72 700 Td (Body text) Tj ET", "/Annots [11 0 R]", false,
        {"<< /Type /Annot /Subtype /FreeText /Rect [300 500 450 530] /Contents (Note one two) "
         "/DA (/F1 12 Tf) /AP << /N 12 0 R >> >>",
         PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 150 30] /Resources "
                                "<< /Font << /F1 3 0 R >> >>",
                                appearance)});
    ASSERT_EQ(1u, page.textBoxes.size());
    ASSERT_EQ(1u, page.textBoxes[0].paragraphs.size());
    EXPECT_EQ("Note one two", withoutBars(page.textBoxes[0].paragraphs[0]));
    EXPECT_EQ("Body text\n", joined(page.lines));
    // The box's text is written once, inside the box.
    EXPECT_EQ(1, countOf(page.xml, "<w:txbxContent>"));
    // The box's text, its runs' markup left out.
    size_t open = page.xml.find("<w:txbxContent>"), close = page.xml.find("</w:txbxContent>");
    ASSERT_LT(open, close);
    std::string boxText;
    bool inTag = false;
    for (char c : page.xml.substr(open, close - open)) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            boxText += c;
    }
    EXPECT_EQ("Note one two", boxText);
    EXPECT_EQ(1, countOf(page.xml, "Note"));
    EXPECT_EQ(1, countOf(page.txt, "Note one two"));
}

TEST(TextBoxesPdfTest, TextDrawnOverADrawingIsWrittenInABoxAtItsPlace) {
    exporttest::ParsedImages page = exporttest::parseImages(
        "BT /F1 12 Tf 72 700 Td (Body text) Tj ET " + polygonContent(100, 400, 200, 80) +
        "BT /F1 12 Tf 130 440 Td (Inside the shape) Tj ET");
    ASSERT_EQ(1u, page.textBoxes.size());
    EXPECT_EQ("Inside the shape", withoutBars(page.textBoxes[0].paragraphs[0]));
    EXPECT_EQ("Body text\n", joined(page.lines));
    // The box starts 2 points left of the text and its top 2 points above the text's.
    EXPECT_NEAR(128, page.textBoxes[0].x, 0.5);
    EXPECT_EQ(1, countOf(page.txt, "Inside the shape"));
}

// The page converted for plain text, or for Word with its markup: the texts of its text boxes
// and of its paragraphs.
void layOutWithBoxes(const std::string& content, std::vector<std::string>* boxes,
                     std::vector<std::string>* paragraphs, std::string* xml = nullptr) {
    exporttest::withLaidOutPage(
        exporttest::makePdf({content}), xml != nullptr, [&](JXDocxPage* page, JXPDFOptions&) {
            ASSERT_NE(nullptr, page);
            if (xml != nullptr)
                *xml = xmlOf([&](JXXMLFileWriter* w) { page->writePageWithXMLWriter(w, false); });
            for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
                auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[i]);
                std::string text;
                for (JXDocxParagraph* p : paragraphsOf(box))
                    text += textOf(p);
                boxes->push_back(text);
            }
            for (JXDocxPageSection* s : page->pageSectionArray)
                for (long c = 0; s->columnParagraphArray && c < s->columnParagraphArray->count;
                     c++) {
                    auto* column = static_cast<JXArray*>(s->columnParagraphArray->slots[c]);
                    for (long i = 0; i < column->count; i++) {
                        auto* p = dynamic_cast<JXDocxParagraph*>(column->slots[i]);
                        if (p && p->paragraphText && p->paragraphText->byteLength > 0)
                            paragraphs->push_back(p->paragraphText->UTF8String());
                    }
                }
        });
}

TEST(TextBoxesPdfTest, ALargeInitialFloatsInABoxBesideItsLines) {
    const std::string text = "BT /F1 10 Tf 110 690 Td (he quick brown fox jumps over) Tj 0 -12 Td "
                             "(the lazy dog and runs far away) Tj 0 -12 Td (into the dark green "
                             "forest now) Tj 0 -12 Td (and sleeps there until morning) Tj ET";
    std::vector<std::string> boxes, paragraphs;
    layOutWithBoxes("BT /F1 40 Tf 72 660 Td (T) Tj ET " + text, &boxes, &paragraphs);
    EXPECT_EQ(std::vector<std::string>{"T"}, boxes);
    std::string all;
    for (const std::string& p : paragraphs)
        all += p + "\n";
    EXPECT_EQ(0u, all.find("he quick brown fox")) << all;
    EXPECT_EQ(std::string::npos, all.find('T')) << all;
    // The same lines without the initial keep every line as it is.
    boxes.clear();
    paragraphs.clear();
    layOutWithBoxes(text, &boxes, &paragraphs);
    EXPECT_TRUE(boxes.empty());
}

TEST(TextBoxesPdfTest, AFloatingShapeIsWrittenInTheParagraphBesideIt) {
    std::vector<std::string> boxes, paragraphs;
    std::string xml;
    layOutWithBoxes("BT /F1 11 Tf 72 700 Td (First paragraph of the page) Tj 0 -60 Td (Second "
                    "paragraph beside the rule) Tj 0 -60 Td (Third paragraph far below) Tj ET "
                    "2 w 420 650 m 420 570 l S",
                    &boxes, &paragraphs, &xml);
    ASSERT_EQ(3u, paragraphs.size());
    // The rule's top is level with the second paragraph: that paragraph holds it, and it is
    // written nowhere else.
    size_t rule = xml.find("<v:shape ");
    ASSERT_NE(std::string::npos, rule) << xml;
    EXPECT_EQ(1, countOf(xml, "<w:pict>"));
    size_t start = xml.rfind("<w:p>", rule);
    size_t end = xml.find("</w:p>", rule);
    std::string holder = xml.substr(start, end - start);
    EXPECT_NE(std::string::npos, holder.find("Second")) << holder;
}

// Sections of a page laid out in paragraphs, built by hand: each paragraph's column is the
// section's width, its text at the given top.
class AnchorTest : public TextBoxesTest {
protected:
    JXDocxParagraph* addParagraph(JXDocxPageSection* s, float top, float height) {
        auto* p = new JXDocxParagraph();
        p->columnFrame = JXRect{{72, s->sectionFrame.origin.y}, {468, s->sectionFrame.size.height}};
        p->contentFrame = JXRect{{72, top}, {400, height}};
        p->pProperty.spacing.line = height;
        s->writeObjectArray->addObject(p);
        p->release();
        return p;
    }
    JXDocxPageSection* addSection(float top, float height) {
        auto* s = new JXDocxPageSection(page, page->sectProperty);
        s->sectionFrame = JXRect{{72, top}, {468, height}};
        s->writeObjectArray = new JXArray();
        page->pageSectionArray.push_back(s);
        return s;
    }
    JXDocxRunPath* addShape(float x, float y) {
        JXDocxRunPath* r = makeRect(x, y, 20, 20, strokedWith(1), 0);
        r->setPdfScanIndex(page->nextPdfScanIndex++);
        page->allRunPathArray->addObject(r);
        r->release();
        return r;
    }
};

TEST_F(AnchorTest, AFloatingObjectGoesToTheParagraphBesideItsTopLeftCorner) {
    JXDocxPageSection* s = addSection(72, 400);
    JXDocxParagraph* p1 = addParagraph(s, 80, 14);
    JXDocxParagraph* p2 = addParagraph(s, 200, 14);
    JXDocxParagraph* p3 = addParagraph(s, 300, 14);
    struct Case {
        const char* name;
        JXPoint corner;
        JXDocxParagraph* paragraph;
        bool anchored; // the paragraph also places it
    };
    const Case cases[] = {
        {"beside the first", {300, 82}, p1, true},
        {"between, beside the second's top", {300, 190}, p2, true},
        {"30 left of the column", {50, 305}, p3, true},
        {"below every section", {300, 700}, p1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxRunPath* shape = addShape(c.corner.x, c.corner.y);
        auto* list = arrayOf({shape});
        page->doInsertAllRunPictArray(list);
        list->release();
        EXPECT_TRUE(page->isAnchoredPict(shape));
        EXPECT_EQ(c.anchored ? c.paragraph : nullptr, shape->anchorParagraph);
        auto* group = static_cast<JXArray*>(c.paragraph->writeRunGroupArray->slots[0]);
        EXPECT_TRUE(group->containObject(shape));
    }
}

TEST_F(AnchorTest, ManyObjectsGoToTheFirstParagraphAndNoParagraphAnchorsNothing) {
    auto* list = new JXArray();
    for (int i = 0; i < 51; i++)
        list->addObject(addShape(300, 10.0f * (float)i));
    page->doInsertAllRunPictArray(list); // no section yet
    EXPECT_FALSE(page->isAnchoredPict(static_cast<JXDocxRunPict*>(list->slots[0])));
    JXDocxPageSection* s = addSection(72, 400);
    // A paragraph with a section break is never an anchor.
    JXDocxParagraph* breaking = addParagraph(s, 76, 2);
    breaking->sectProperty.enabled = true;
    JXDocxParagraph* first = addParagraph(s, 80, 14);
    addParagraph(s, 300, 14);
    page->doInsertAllRunPictArray(list);
    auto* group = static_cast<JXArray*>(first->writeRunGroupArray->slots[0]);
    EXPECT_EQ(51, group->count);
    EXPECT_EQ(0, breaking->writeRunGroupArray->count);
    list->release();
}

} // namespace
