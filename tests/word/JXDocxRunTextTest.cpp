#include "word/JXDocxRunText.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxFontAnswers.h"
#include "testsupport/Fonts.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunTextTest : public WordTest {};

// A run of text on the baseline y, starting at x, each character w wide.
JXDocxRunText* makeText(const char* text, float x, float y, float charWidth = 5) {
    auto* r = new JXDocxRunText();
    JXString* s = new JXString(-1, text);
    r->setRunText(s);
    s->release();
    float width = charWidth * static_cast<float>(r->text->length());
    r->ctmInfo.xLeft = x;
    r->ctmInfo.xRight = x + width;
    r->ctmInfo.yBase = y;
    r->ctmInfo.frame = JXRect{{x, y - 10}, {width, 12}};
    r->ctmInfo.fontSize = JXSize{10, 10};
    r->textWidth = width;
    r->spaceWidth = 3;
    r->pdfSpaceWidth = 6;
    return r;
}

std::string textOf(JXDocxRunText* r) {
    return r->text->buffer != nullptr ? r->text->buffer : "";
}

// A run to fit: its text, font names, size, widths and weight.
struct FitRun {
    const char *text, *font, *replacement;
    float size, width, space, blank, inside;
    bool bold, caps;
};

// Fits one such run with the font book and another with the answers: both must come out the
// same to the bit.
void expectFitAsFontBook(const FitRun& f, JXDocxFontAnswers* answers) {
    JXDocxRunText* runs[2];
    for (JXDocxRunText*& r : runs) {
        r = makeText(f.text, 0, 50);
        r->rProperty.sz = f.size;
        r->rProperty.bold = f.bold;
        r->rProperty.caps = f.caps;
        r->textWidth = f.width;
        r->spaceWidth = f.space;
        r->blankWidth = f.blank;
        r->insideSpacing = f.inside;
        for (int i = 0; i < 4; i++) {
            r->rProperty.fontNames[i] = f.font;
            r->rProperty.replaceFontNames[i] = f.replacement;
        }
    }
    JXDocxRunText *a = runs[0], *b = runs[1];
    float direct = a->optimizePropertyAtStart(true, nullptr);
    float memo = b->optimizePropertyAtStart(true, answers);
    EXPECT_EQ(direct, memo);
    EXPECT_EQ(textOf(a), textOf(b));
    for (auto field : {&JXDocxRunText::textWidth, &JXDocxRunText::spaceWidth,
                       &JXDocxRunText::blankWidth, &JXDocxRunText::pdfSpaceWidth,
                       &JXDocxRunText::insideSpacing, &JXDocxRunText::wordLineHeight})
        EXPECT_EQ(memcmp(&(a->*field), &(b->*field), sizeof(float)), 0);
    for (auto field : {&JXDocx_RPr::sz, &JXDocx_RPr::sizeCs, &JXDocx_RPr::spacing})
        EXPECT_EQ(memcmp(&(a->rProperty.*field), &(b->rProperty.*field), sizeof(float)), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(a->rProperty.fontNames[i], b->rProperty.fontNames[i]);
    a->release();
    b->release();
}

} // namespace

TEST_F(JXDocxRunTextTest, Duplicates) {
    JXDocxRunText* a = makeText("ab", 100.0f, 200.0f);
    JXDocxRunText* b = makeText("ab", 101.4f, 200.9f);
    EXPECT_TRUE(a->isDuplicateRunText(b));
    EXPECT_FALSE(a->isOverprintedCopy(b)) << "the same colour is a bold effect";
    b->rProperty.color = JXDocx_Color{128, 128, 128, 255};
    EXPECT_FALSE(a->isDuplicateRunText(b));
    EXPECT_FALSE(a->isOverprintedCopy(b)) << "moved by a point: a caption over a word";
    b->ctmInfo.xLeft = 100.4f;
    b->ctmInfo.yBase = 200.3f;
    EXPECT_TRUE(a->isOverprintedCopy(b));
    b->ctmInfo.xLeft = 101.6f;
    EXPECT_FALSE(a->isDuplicateRunText(b));
    EXPECT_FALSE(a->isOverprintedCopy(b));
    b->ctmInfo.xLeft = 100;
    b->rProperty.bold = true;
    EXPECT_FALSE(a->isDuplicateRunText(b));
    EXPECT_FALSE(a->isOverprintedCopy(b)) << "another colour only";
    a->release();
    b->release();

    // "ii" in small print: the second glyph starts one advance (1.3 pt) on and is a letter of
    // its own; a bold copy moved by 0.3 pt is still a copy.
    JXDocxRunText* i1 = makeText("i", 100.0f, 200.0f, 1.3f);
    JXDocxRunText* i2 = makeText("i", 101.3f, 200.0f, 1.3f);
    EXPECT_FALSE(i2->isDuplicateRunText(i1));
    JXDocxRunText* copy = makeText("i", 100.3f, 200.0f, 1.3f);
    EXPECT_TRUE(copy->isDuplicateRunText(i1));
    i1->release();
    i2->release();
    copy->release();
}

TEST_F(JXDocxRunTextTest, BlanksAndTrimmedFrame) {
    JXDocxRunText* r = makeText("word  ", 0, 50);
    EXPECT_TRUE(r->endsWithBlank);
    EXPECT_FALSE(r->startsWithBlank);
    EXPECT_FLOAT_EQ(r->trimBehindTextRect().size.width, r->ctmInfo.frame.size.width - 6);
    JXDocxRunText* blank = makeText("  ", 0, 50);
    EXPECT_TRUE(blank->isBankSpaceRunText());
    blank->rProperty.underline = JXDocx_RPr_Underline_Single;
    EXPECT_FALSE(blank->isBankSpaceRunText()) << "an underlined blank is visible";
    r->release();
    blank->release();
}

TEST_F(JXDocxRunTextTest, AddingABlankGrowsTheRun) {
    JXDocxRunText* r = makeText("ab", 0, 50);
    r->insideSpacing = 2;
    float before = r->ctmInfo.frame.size.width;
    EXPECT_FLOAT_EQ(r->addBlankSpaceTextBehind(), 3);
    EXPECT_EQ(textOf(r), "ab ");
    EXPECT_TRUE(r->endsWithBlank);
    EXPECT_FLOAT_EQ(r->insideSpacing, 3);                     // one character's share added
    EXPECT_FLOAT_EQ(r->ctmInfo.frame.size.width, before + 4); // space width plus that share
    r->release();

    // The blank goes on the run's own text alone: a text someone else holds stays as it was,
    // and a text with a NUL byte gives its text up to it, as a copy would.
    JXDocxRunText* held = makeText("ab", 0, 50);
    JXString* other = held->text->retain();
    held->addBlankSpaceTextBehind();
    EXPECT_EQ(textOf(held), "ab ");
    EXPECT_STREQ(other->UTF8String(), "ab");
    EXPECT_EQ(other->length(), 2);
    other->release();
    held->release();
    JXDocxRunText* nul = makeText("ab", 0, 50);
    auto* withNul = new JXString();
    for (char c : {'a', '\0', 'b'})
        withNul->appendChar(c);
    nul->setRunText(withNul);
    withNul->release();
    nul->addBlankSpaceTextBehind();
    EXPECT_EQ(nul->text->byteLength, 2);
    EXPECT_STREQ(nul->text->UTF8String(), "a ");
    nul->release();
}

TEST_F(JXDocxRunTextTest, AddingABlankKeepsTheCharacterCountAndShare) {
    // The count a grown text keeps must be the one counting afresh gives, also after a cut or
    // invalid sequence; and a zero spacing, with the count known or not, shares out nothing.
    for (const char* bytes : {"ab", "caf\xc3\xa9", "ab\xc3", "\xe2\x82", "a\xff"}) {
        for (float spacing : {0.0f, -0.0f, 2.0f}) {
            for (bool counted : {true, false}) {
                SCOPED_TRACE(std::string(bytes) + " spacing " + std::to_string(spacing) +
                             (counted ? " counted" : " not counted"));
                JXDocxRunText* r = makeText(bytes, 0, 50);
                long characters = r->text->length();
                if (!counted)
                    r->text->characterCount = -1;
                r->insideSpacing = spacing;
                float width = r->ctmInfo.frame.size.width;
                float share = spacing / static_cast<float>(characters);
                r->addBlankSpaceTextBehind();
                EXPECT_EQ(textOf(r), std::string(bytes) + " ");
                auto* fresh = new JXString(-1, r->text->buffer);
                EXPECT_EQ(r->text->length(), fresh->length());
                EXPECT_EQ(r->text->length(), characters + 1);
                fresh->release();
                EXPECT_FLOAT_EQ(r->insideSpacing, spacing + share);
                EXPECT_EQ(std::signbit(r->insideSpacing), std::signbit(spacing + share));
                EXPECT_FLOAT_EQ(r->ctmInfo.frame.size.width, width + 3 + share);
                EXPECT_FLOAT_EQ(r->ctmInfo.xRight, r->ctmInfo.xLeft + r->ctmInfo.frame.size.width);
                r->release();
            }
        }
    }
}

TEST_F(JXDocxRunTextTest, SplittingTheTrailingBlank) {
    JXDocxRunText* single = makeText("ab ", 0, 50);
    bool removed = true;
    EXPECT_EQ(single->splitBankSpaceRunTextBehind(&removed), nullptr);
    EXPECT_TRUE(removed) << "left untouched";
    single->release();

    JXDocxRunText* r = makeText("ab ", 10, 50);
    r->setPdfScanIndex(4);
    r->pdfScanLength = 3;
    JXDocxRunText* space = r->splitBankSpaceRunTextBehind(&removed);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(removed);
    EXPECT_EQ(textOf(r), "ab");
    EXPECT_EQ(space->pdfScanIndex, 4 + 2);
    EXPECT_EQ(textOf(space), " ");
    EXPECT_FLOAT_EQ(space->ctmInfo.xLeft, r->ctmInfo.frame.origin.x + r->ctmInfo.frame.size.width);
    EXPECT_FLOAT_EQ(r->ctmInfo.xRight, r->ctmInfo.xLeft + r->ctmInfo.frame.size.width);
    space->release();
    r->release();

    JXDocxRunText* accented = makeText("caf\xc3\xa9 ", 10, 50);
    accented->pdfScanLength = 2;
    space = accented->splitBankSpaceRunTextBehind(&removed);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(textOf(accented), "caf\xc3\xa9") << "a character is not a byte";
    space->release();
    accented->release();

    JXDocxRunText* plain = makeText("ab", 10, 50);
    plain->setPdfScanIndex(4);
    plain->pdfScanLength = 3;
    space = plain->splitBankSpaceRunTextBehind(&removed);
    ASSERT_NE(space, nullptr);
    EXPECT_FALSE(removed);
    EXPECT_EQ(space->pdfScanIndex, 4 + 3);
    space->release();
    plain->release();
}

TEST_F(JXDocxRunTextTest, TextBoxGapRules) {
    struct Case {
        const char* name;
        const char* leftText;
        float gap; // in units of the left run's pdfSpaceWidth (6)
        int resultCount;
        float leftOutside, rightOutside;
    } cases[] = {
        {"small gap split between both", "abc", 1.5f / 6, 2, 0.75f, 0.75f},
        {"one character takes the gap", "a", 2.4f / 6, 2, 2.4f, 0},
        {"space run inserted", "abc", 1.4f, 3, 0, 0},
        {"wide gap ends the line", "abc", 1.6f, 1, 0, 0},
        {"overlap ends the line", "abc", -3.0f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        JXDocxRunText* left = makeText(c.leftText, 0, 50);
        left->pdfScanLength = 2;
        float dx = c.gap * 6;
        JXDocxRunText* right = makeText("next", left->ctmInfo.xRight + dx, 50);
        JXArray* runs = arrayOf({left, right});
        JXArray* line = JXDocxRunText::CollectTextBoxRunTexts(runs);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->count, c.resultCount) << c.name;
        EXPECT_NEAR(left->outsideSpacing, c.leftOutside, 1e-4) << c.name;
        EXPECT_NEAR(right->outsideSpacing, c.rightOutside, 1e-4) << c.name;
        if (c.resultCount == 3) {
            auto* space = static_cast<JXDocxRunText*>(line->slots[1]);
            EXPECT_EQ(textOf(space), " ") << c.name;
            EXPECT_NEAR(space->outsideSpacing, dx - space->textWidth, 1e-4) << c.name;
        }
        line->release();
        runs->release();
        left->release();
        right->release();
    }
}

TEST_F(JXDocxRunTextTest, TextBoxLineContinuesOnTheNextLine) {
    JXDocxRunText* first = makeText("abc", 0, 50);
    first->textScanIndex = 3;
    JXDocxRunText* second = makeText("def", 0, 62);
    second->textScanIndex = 4;
    JXArray* runs = arrayOf({first, second});
    JXArray* line = JXDocxRunText::CollectTextBoxRunTexts(runs);
    EXPECT_EQ(line->count, 2);
    line->release();
    second->textScanIndex = 6; // not the next piece of text
    line = JXDocxRunText::CollectTextBoxRunTexts(runs);
    EXPECT_EQ(line->count, 1);
    line->release();
    runs->release();
    first->release();
    second->release();
}

// Lines are taken as the next runs in baseline order; they must be the runs the gathering
// over all remaining runs finds, the tolerance's edge included.
TEST_F(JXDocxRunTextTest, SameBaseLineCountMatchesGathering) {
    const float bases[] = {50, 50.2f, 50.99f, 51, 51.5f, 80, 80, 200};
    std::vector<JXDocxRunText*> made;
    for (float y : bases)
        made.push_back(makeText("x", 0, y));
    JXArray* runs = new JXArray();
    for (JXDocxRunText* r : made)
        runs->addObject(r);
    std::vector<long> counts;
    for (long from = 0; from < runs->count;) {
        long n = JXDocxRunText::CountSameBaseLineRunTexts(runs, from);
        JXArray* rest = runs->subarrayWithRange(_JXRange{from, runs->count - from});
        JXArray* gathered = JXDocxRunText::CollectSameBaseLineRunTexts(rest);
        ASSERT_EQ(gathered->count, n) << "from " << from;
        for (long i = 0; i < n; i++)
            EXPECT_EQ(gathered->slots[i], runs->slots[from + i]);
        gathered->release();
        counts.push_back(n);
        from += n;
    }
    EXPECT_EQ(counts, (std::vector<long>{3, 2, 2, 1}));
    runs->release();
    for (JXDocxRunText* r : made)
        r->release();
}

TEST_F(JXDocxRunTextTest, ArraysOfRuns) {
    JXDocxRunText* a = makeText("a", 0, 50);
    JXDocxRunText* b = makeText("b", 20, 50.5f);
    JXDocxRunText* c = makeText("c", 0, 80);
    a->isInAnnotation = c->isInAnnotation = true;
    a->pdfAnnotationIndex = c->pdfAnnotationIndex = 2;
    JXArray* runs = arrayOf({a, b, c});

    JXArray* same = JXDocxRunText::CollectSameBaseLineRunTexts(runs);
    EXPECT_EQ(same->count, 2);
    same->release();
    EXPECT_EQ(JXDocxRunText::FindMinBaseLineRunText(runs), a);
    EXPECT_EQ(JXDocxRunText::FindBottomAfterRunText(runs), c);
    JXRect frame = JXDocxRunText::FrameOfRunTextArray(runs);
    EXPECT_FLOAT_EQ(frame.origin.y, 40);
    EXPECT_FLOAT_EQ(frame.size.height, 80 + 2 - 40);
    EXPECT_EQ(JXDocxRunText::CollectSameBaseLineRunTexts(nullptr), nullptr);

    JXArray* groups = JXDocxRunText::FindGroupSameAnnotionRunText(runs);
    EXPECT_EQ(runs->count, 0);
    ASSERT_EQ(groups->count, 2);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[0])->count, 2);
    groups->release();
    runs->release();
    a->release();
    b->release();
    c->release();
}

TEST_F(JXDocxRunTextTest, SizeIsRoundedToHalfPoints) {
    struct Case {
        float size, rounded;
    } cases[] = {{10.3f, 10.5f}, {10.2f, 10.0f}, {10.25f, 10.5f}};
    for (const Case& c : cases) {
        JXDocxRunText* r = makeText("abc", 0, 50);
        r->rProperty.fontNames[0] = "NoSuchFontQzx";
        r->rProperty.replaceFontNames[0] = "";
        r->rProperty.sz = c.size;
        r->insideSpacing = 1;
        float entry = r->textWidth;
        r->optimizePropertyAtStart(true);
        EXPECT_FLOAT_EQ(r->rProperty.sz, c.rounded);
        EXPECT_FLOAT_EQ(r->textWidth, entry * c.rounded / c.size);
        EXPECT_FLOAT_EQ(r->insideSpacing, entry - r->textWidth + 1);
        EXPECT_FLOAT_EQ(r->rProperty.spacing, r->insideSpacing);
        EXPECT_FLOAT_EQ(r->pdfSpaceWidth, 3) << "the space width before the change";
        r->release();
    }
}

TEST_F(JXDocxRunTextTest, Writers) {
    JXDocxRunText* r = makeText("abcd", 0, 50);
    r->outsideSpacing = 2;
    std::string xml = xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
    EXPECT_NE(xml.find("<w:spacing w:val=\"10\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:t>abcd</w:t></w:r>"), std::string::npos) << xml;

    JXDocxRunText* one = makeText("a", 0, 50);
    one->outsideSpacing = 2;
    xml = xmlOf([&](JXXMLFileWriter* w) { one->writeWithXMLWriter(w); });
    EXPECT_NE(xml.find("<w:spacing w:val=\"40\"/>"), std::string::npos) << xml;

    // Text from the PDF is escaped, loses what XML forbids, and keeps its edge blanks.
    JXDocxRunText* odd = makeText("a<b>&\x01 ", 0, 50);
    xml = xmlOf([&](JXXMLFileWriter* w) { odd->writeWithXMLWriter(w); });
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">a&lt;b&gt;&amp; </w:t>"), std::string::npos)
        << xml;

    JXDocxRunText* empty = new JXDocxRunText();
    EXPECT_EQ(xmlOf([&](JXXMLFileWriter* w) { empty->writeWithXMLWriter(w); }), "");
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { r->writeWithWriter_TXT(w, true); }), "abcd");

    for (JXDocxRunText* x : {r, one, odd, empty}) {
        x->release();
    }
}

TEST_F(JXDocxRunTextTest, CopyKeepsTextNotPlacement) {
    JXDocxRunText* r = makeText("abc", 10, 50);
    r->setPdfScanIndex(5);
    r->outsideSpacing = 1.5f;
    auto* c = static_cast<JXDocxRunText*>(r->copy());
    EXPECT_EQ(textOf(c), "abc");
    EXPECT_NE(c->text, r->text);
    EXPECT_EQ(c->pdfScanIndex, 0);
    EXPECT_FLOAT_EQ(c->ctmInfo.xLeft, 0);
    EXPECT_FLOAT_EQ(c->outsideSpacing, 1.5f);
    c->release();
    r->release();
}

TEST_F(JXDocxRunTextTest, SetRunTextLeavesOtherHoldersAlone) {
    // A new run's text is filled in place only while the run alone holds it.
    auto* r = new JXDocxRunText();
    JXString* held = r->text->retain();
    JXString* abc = new JXString(-1, "abc");
    r->setRunText(abc);
    EXPECT_EQ(textOf(r), "abc");
    EXPECT_NE(r->text, abc);
    EXPECT_EQ(held->byteLength, 0);
    held->release();
    r->release();

    // Bytes after a NUL stay in the run's text.
    r = new JXDocxRunText();
    JXString* withNul = new JXString(-1, "a b");
    withNul->buffer[1] = '\0';
    r->setRunText(withNul);
    ASSERT_EQ(r->text->byteLength, 3);
    EXPECT_EQ(std::string(r->text->buffer, 3), std::string("a\0b", 3));
    withNul->release();

    // Filled in place, the text is still the run's own copy.
    auto* fresh = new JXDocxRunText();
    fresh->setRunText(abc);
    abc->appendChars("d");
    EXPECT_EQ(textOf(fresh), "abc");
    fresh->release();
    abc->release();
    r->release();
}

TEST_F(JXDocxRunTextTest, SharedLanguageIsRetainedNotCopied) {
    JXString* language = new JXString(-1, "en-US");
    auto* a = new JXDocxRunText(language);
    auto* b = new JXDocxRunText(language);
    EXPECT_EQ(a->language, language);
    EXPECT_EQ(b->language, language);
    // Giving one run another language leaves the others' alone.
    a->language->release();
    a->language = new JXString(-1, "fr-FR");
    EXPECT_STREQ(b->language->buffer, "en-US");
    a->release();
    b->release();
    EXPECT_STREQ(language->buffer, "en-US");
    language->release();
}

// Glyph runs of every page hold one process-wide language and count no reference on it:
// many runs made and freed leave it whole, a copy gets its own, and the placement given to
// the run is its box.
TEST_F(JXDocxRunTextTest, GlyphRunsShareTheProcessLanguage) {
    JXString* shared = JXDocxRunText::SharedLanguage();
    ASSERT_NE(shared, nullptr);
    int32_t count = shared->retainCount();
    JXPDFCTMInfo box{};
    box.xLeft = 12;
    box.yBase = 30;
    JXDocx_RPr rPr = JXDocxUtilities::defaultRProperty();
    rPr.sz = 14;
    for (int i = 0; i < 3; i++) {
        auto* glyph = new JXDocxRunText(nullptr, rPr, box);
        EXPECT_EQ(glyph->language, shared);
        EXPECT_EQ(glyph->ctmInfo.xLeft, 12);
        EXPECT_EQ(glyph->ctmInfo.yBase, 30);
        EXPECT_EQ(glyph->rProperty.sz, 14);
        auto* copy = static_cast<JXDocxRunText*>(glyph->copy());
        EXPECT_NE(copy->language, shared);
        EXPECT_STREQ(copy->language->buffer, "en-US");
        glyph->release();
        copy->release();
    }
    // Asked for by name, the shared string is not retained either.
    auto* named = new JXDocxRunText(shared);
    EXPECT_EQ(named->language, shared);
    named->release();
    EXPECT_EQ(shared->retainCount(), count);
    EXPECT_STREQ(shared->buffer, "en-US");
}

TEST_F(JXDocxRunTextTest, MissingFontIsReplacedAndMeasured) {
    JX_REQUIRE_FACES("DejaVu Sans");
    JXDocxRunText* r = makeText("wide text", 0, 50, 9);
    for (int i = 0; i < 4; i++) {
        r->rProperty.fontNames[i] = "NoSuchFontQzx";
        r->rProperty.replaceFontNames[i] = "DejaVu Sans";
    }
    r->rProperty.sz = 10;
    float entry = r->textWidth;
    r->optimizePropertyAtStart(true);
    EXPECT_STREQ(r->rProperty.fontNames[0], "DejaVu Sans");
    EXPECT_GT(r->textWidth, 0);
    EXPECT_NE(r->textWidth, entry) << "measured in the replacement";
    EXPECT_FLOAT_EQ(r->rProperty.spacing, entry - r->textWidth);
    EXPECT_GT(r->spaceWidth, 0);
    EXPECT_NE(r->spaceWidth, 3);
    r->release();
}

// A run in a face no installed font measures as the page does (a narrow face the document
// names as Arial, or names not at all) is set by readers in Arial's metric-compatible face:
// where that face is wider, the difference goes into the spacing so the run keeps its width;
// where it is narrower, the run stays as it came.
TEST_F(JXDocxRunTextTest, RunsWiderInTheReaderFaceAreCondensed) {
    JX_REQUIRE_FACES("Liberation Sans");
    JXString* alias = new JXString(-1, "Liberation Sans");
    JXString* sample = new JXString(-1, "Narrow face");
    float reader = JXPDFFontUtilities::SystemFont_GetFontWidthForString(alias, 10, false, sample);
    alias->release();
    sample->release();
    ASSERT_GT(reader, 0);
    struct Case {
        const char* font;
        float pageShare; // the page's width as a share of the reader face's
        bool condensed;
    } cases[] = {{"Arial", 0.75f, true},
                 {"", 0.75f, true},
                 {"Arial", 1.5f, false},
                 {"", 1.5f, false},
                 {"NoSuchFontQzx", 0.75f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.font + "' at " + std::to_string(c.pageShare));
        JXDocxRunText* r = makeText("Narrow face", 0, 50);
        float entry = reader * c.pageShare;
        r->textWidth = entry;
        r->insideSpacing = 0.5f;
        r->rProperty.sz = 10;
        for (int i = 0; i < 4; i++) {
            r->rProperty.fontNames[i] = c.font;
            r->rProperty.replaceFontNames[i] = "";
        }
        r->optimizePropertyAtStart(true);
        EXPECT_STREQ(r->rProperty.fontNames[0], c.font);
        EXPECT_FLOAT_EQ(r->textWidth, c.condensed ? reader : entry);
        EXPECT_FLOAT_EQ(r->insideSpacing, entry - r->textWidth + 0.5f);
        EXPECT_FLOAT_EQ(r->rProperty.spacing, r->insideSpacing);
        r->release();
    }
}

// Old Hangul spells a syllable with conjoining jamo (ᄀ + ᆞ) that the reader's face shapes into
// one glyph as wide as a modern syllable, where the face's table gives each jamo a letter's
// width: the run is measured by its syllables, with or without the page's answers, and the
// spacing the writer gives it is spread over those syllables, not over its code points.
TEST_F(JXDocxRunTextTest, OldHangulIsMeasuredAndSpacedBySyllables) {
    JX_REQUIRE_FACES("Noto Sans CJK KR");
    JXString* face = new JXString(-1, "Noto Sans CJK KR");
    JXString* syllables = new JXString(-1, "\xE1\x84\x80\xE1\x84\x85\xEC\xB9\xA0\xE3\x80\xAE");
    float page = JXPDFFontUtilities::SystemFont_GetFontWidthForString(face, 10, false, syllables);
    face->release();
    syllables->release();
    ASSERT_GT(page, 0);
    // ᄀᆞᄅᆞ칠 with a tone mark: seven code points, three syllables and the mark.
    const char* oldHangul = "\xE1\x84\x80\xE1\x86\x9E\xE1\x84\x85\xE1\x86\x9E\xEC\xB9\xA0\xE3\x80\xAE";
    JXDocxFontAnswers answers;
    for (JXDocxFontAnswers* a : {(JXDocxFontAnswers*)nullptr, &answers}) {
        JXDocxRunText* r = makeText(oldHangul, 0, 50);
        r->textWidth = page;
        r->insideSpacing = 0;
        r->rProperty.sz = 10;
        for (int i = 0; i < 4; i++) {
            r->rProperty.fontNames[i] = "Noto Sans CJK KR";
            r->rProperty.replaceFontNames[i] = "";
        }
        r->optimizePropertyAtStart(true, a);
        EXPECT_FLOAT_EQ(r->textWidth, page) << (a ? "answers" : "font book");
        EXPECT_NEAR(r->rProperty.spacing, 0, 1e-3);
        r->outsideSpacing = 2;
        std::string xml = xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
        EXPECT_NE(xml.find("<w:spacing w:val=\"10\"/>"), std::string::npos) << xml;
        r->release();
    }
}

// The page's answers keep what fitting a run asks apart from its text for the last font, size
// and weight; runs that switch between fonts, names that are installed, stand in through a
// metric-compatible face, fall back to a replacement or find nothing must come out exactly as
// each run fitted on its own.
TEST_F(JXDocxRunTextTest, FontAnswersFitRunsAsTheFontBookDoes) {
    JX_REQUIRE_FACES("Liberation Sans", "DejaVu Sans", "DejaVu Serif");
    JXString* alias = new JXString(-1, "Liberation Sans");
    JXString* sample = new JXString(-1, "Agreed");
    // A width the metric-compatible face agrees with, so that one case takes that road.
    float agreed = JXPDFFontUtilities::SystemFont_GetFontWidthForString(alias, 10, false, sample);
    alias->release();
    sample->release();
    struct Case {
        const char *text, *font, *replacement;
        float size, width;
        bool bold, caps;
    } cases[] = {
        {"Agreed", "Arial", "DejaVu Sans", 10, agreed, false, false},
        {"Agreed", "Arial", "DejaVu Sans", 10, agreed * 1.5f, false, false},
        {"wide", "DejaVu Sans", "", 10.2f, 30, false, false},
        {"wide", "DejaVu Sans", "", 10.2f, 30, true, false},
        {"caps", "NoSuchFontQzx", "DejaVu Serif", 12, 25, false, true},
        {"x", "NoSuchFontQzx", "DejaVu Serif", 12, 6, false, false},
        {"y", "NoSuchFontQzx", "", 12, 6, false, false},
        {"z", "", "DejaVu Sans", 9, 5, false, false},
        {"z", "", "", 9, 5, false, false},
        {"Agreed", "Arial", "DejaVu Sans", 10, agreed, false, false},
        {"again", "DejaVu Sans", "", 10.2f, 30, false, false},
        // Narrower on the page than in the face readers take: condensed.
        {"Agreed", "Arial", "", 10, agreed * 0.75f, false, false},
        {"Agreed", "", "", 10, agreed * 0.75f, false, false},
    };
    JXDocxFontAnswers answers;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in '" + c.font + "'");
        expectFitAsFontBook(
            FitRun{c.text, c.font, c.replacement, c.size, c.width, 3, 2.5f, 0.5f, c.bold, c.caps},
            &answers);
    }
}

// Each run fitted with one set of answers, twice over: the second round finds each fit kept.
static void expectEachFitAsFontBookTwice(const std::vector<FitRun>& runs) {
    JXDocxFontAnswers answers;
    for (int round = 0; round < 2; round++)
        for (const FitRun& v : runs) {
            SCOPED_TRACE(std::string(v.text) + " in '" + v.font + "' round " +
                         std::to_string(round));
            expectFitAsFontBook(v, &answers);
        }
}

// A run of one ASCII glyph takes the fit of an earlier run with the same font, replacement,
// size, weight, glyph and widths: a run that differs from a fitted one in any of them alone
// must still come out as the font book fits it.
TEST_F(JXDocxRunTextTest, GlyphFitsAreTakenOnlyForTheSameRun) {
    FitRun base{"e", "NoSuchFontQzx", "DejaVu Serif", 12, 6, 3, 2.5f, 0.5f, false, false};
    std::vector<FitRun> variants(13, base);
    variants[1].text = "f";
    variants[2].font = "DejaVu Sans";
    variants[3].replacement = "";
    variants[4].size = 12.2f;
    variants[5].width = 6.5f;
    variants[6].space = 0.05f;
    variants[7].blank = 0;
    variants[8].inside = 0.25f;
    variants[9].bold = true;
    variants[10].font = "Arial";
    variants[11].font = "";
    variants[12].space = 4;
    expectEachFitAsFontBookTwice(variants);
}

// A joined word takes the fit of an earlier run with the same text, font, replacement, size,
// weight and widths: a word that differs from a fitted one in any of them alone, also in its
// last byte or its length about the longest kept, must still come out as the font book fits it.
TEST_F(JXDocxRunTextTest, WordFitsAreTakenOnlyForTheSameRun) {
    FitRun base{"word", "NoSuchFontQzx", "DejaVu Serif", 12, 21, 3, 2.5f, 0.5f, false, false};
    std::vector<FitRun> variants(18, base);
    variants[1].text = "worm";
    variants[2].text = "words";
    variants[3].font = "DejaVu Sans";
    variants[4].replacement = "";
    variants[5].size = 12.2f;
    variants[6].width = 21.5f;
    variants[7].space = 0.05f;
    variants[8].blank = 0;
    variants[9].inside = 0.25f;
    variants[10].bold = true;
    variants[11].font = "Arial";
    variants[12].font = "";
    variants[13].caps = true;
    // The longest text kept, one differing only in its last byte, and one too long to keep.
    variants[14].text = "abcdefghijklmnopqrstuvwxyz012345";
    variants[15].text = "abcdefghijklmnopqrstuvwxyz012346";
    variants[16].text = "abcdefghijklmnopqrstuvwxyz0123456";
    variants[17].text = "w\xC3\xB6rd";
    // The inside spacing is no part of the key: words that differ in it alone take one kept
    // fit, and each must still come out with the spacing its own fit gives it.
    for (float inside : {-1.3f, 0.007f, 40.0f}) {
        variants.push_back(base);
        variants.back().inside = inside;
    }
    // Texts of every length kept, in pairs that differ only in their last byte (a narrow and
    // a wide letter), so that a byte left out of the key gives one the other's fit.
    std::vector<std::string> texts;
    for (size_t n = 2; n <= JXDocxWordFit::kMaxText; n++)
        for (char last : {'i', 'M'})
            texts.push_back(std::string(n - 1, 'a') + last);
    for (const std::string& t : texts) {
        variants.push_back(base);
        variants.back().text = t.c_str();
    }
    expectEachFitAsFontBookTwice(variants);
}

// The thread's answers are kept from page to page and emptied once they hold many widths; an
// answer given after the emptying is the font book's, not one left from before it. A single
// ASCII glyph is kept apart from longer texts and must answer as they do.
TEST_F(JXDocxRunTextTest, ThreadFontAnswersStayRightWhenEmptied) {
    JXDocxFontAnswers fresh;
    JXString* word = new JXString(-1, "Width");
    JXString* glyph = new JXString(-1, "W");
    float at10 = fresh.width("DejaVu Sans", 10, false, word);
    float at20 = fresh.width("DejaVu Sans", 20, false, word);
    float glyphAt10 = fresh.width("DejaVu Sans", 10, false, glyph);
    float glyphAt20 = fresh.width("DejaVu Sans", 20, false, glyph);
    EXPECT_GT(glyphAt20, glyphAt10);
    JXDocxFontAnswers* answers = &JXDocxFontAnswers::ForThisThread();
    EXPECT_EQ(answers->width("DejaVu Sans", 10, false, word), at10);
    EXPECT_EQ(answers->width("DejaVu Sans", 10, false, glyph), glyphAt10);
    // Many distinct texts, more than a thread keeps.
    for (int i = 0; i < 2000; i++) {
        JXString* text = new JXString(-1, std::to_string(i).c_str());
        answers->width("DejaVu Sans", 10, false, text);
        text->release();
    }
    answers = &JXDocxFontAnswers::ForThisThread();
    EXPECT_EQ(answers->width("DejaVu Sans", 20, false, word), at20);
    EXPECT_EQ(answers->width("DejaVu Sans", 10, false, word), at10);
    EXPECT_EQ(answers->width("DejaVu Sans", 20, false, glyph), glyphAt20);
    EXPECT_EQ(answers->width("DejaVu Sans", 10, false, glyph), glyphAt10);
    glyph->release();
    word->release();
}

// Words are kept in a table of fixed size that drops old ones and holds the widths of all
// fonts together: many more words than it holds, of every length about the longest it keeps,
// each in two of a few fonts, sizes and weights, answer as the font book measures them, asked
// again after the others pushed them out and at once while kept.
TEST_F(JXDocxRunTextTest, FontAnswersMeasureManyWordsAsTheFontBook) {
    struct Face {
        const char* font;
        float size;
        bool bold;
    } faces[] = {{"DejaVu Sans", 10, false}, {"DejaVu Sans", 10.5f, false},
                 {"DejaVu Serif", 10, true}, {"No Such Face", 10, false}};
    JXDocxFontAnswers answers;
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 12000; i++) {
            // Lengths 3 to 38 bytes, a character of two bytes in some; words of one length
            // share all but their last letters, which tell the number apart in widths.
            std::string text(size_t(i % 32), i % 2 == 0 ? 'n' : 'o');
            if (i % 3 == 0)
                text += "\xC3\xA9";
            for (int n = i + 1000; n > 0; n /= 8)
                text += "ilmwMWIj"[n % 8];
            JXString* word = new JXString(-1, text.c_str());
            for (const Face& f : {faces[i % 4], faces[(i + 1) % 4]}) {
                if (i % 97 == 0 || round == 1) {
                    JXString* name = new JXString(-1, f.font);
                    float book = JXPDFFontUtilities::SystemFont_GetFontWidthForString(
                        name, f.size, f.bold, word);
                    name->release();
                    ASSERT_EQ(answers.width(f.font, f.size, f.bold, word), book) << text;
                    ASSERT_EQ(answers.width(f.font, f.size, f.bold, word), book) << text;
                } else {
                    answers.width(f.font, f.size, f.bold, word);
                }
            }
            word->release();
        }
    }
}

// The answers know the name asked last by its address: names and sizes asked in turn, and a
// name asked under another address of the same text, each give what fresh answers give.
TEST_F(JXDocxRunTextTest, FontAnswersKeepNamesAskedInTurnApart) {
    JXString* word = new JXString(-1, "Width");
    const char* names[] = {"DejaVu Sans", "DejaVu Sans Mono", "Liberation Serif", "No Such Face"};
    const std::string copies[] = {names[0], names[1], names[2], names[3]};
    JXDocxFontAnswers answers;
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 4; i++) {
            for (const char* name : {names[i], copies[i].c_str()}) {
                for (float size : {10.0f, 20.0f}) {
                    JXDocxFontAnswers reference;
                    EXPECT_EQ(answers.width(name, size, false, word),
                              reference.width(names[i], size, false, word));
                    EXPECT_EQ(answers.exists(name, true), reference.exists(names[i], true));
                    EXPECT_EQ(answers.exists(name, false), reference.exists(names[i], false));
                    EXPECT_EQ(answers.metricCompatible(name), reference.metricCompatible(names[i]));
                }
            }
        }
    }
    word->release();
}

// Symbol font answers are kept per interned name in a few slots: many names, asked in turns,
// share slots, and each must still get its own answer.
TEST_F(JXDocxRunTextTest, SymbolFontAnswersFollowEachName) {
    std::vector<std::pair<std::string, bool>> names;
    for (int i = 0; i < 300; i++) {
        bool symbol = i % 3 == 0;
        names.emplace_back((symbol ? "Wingdings" : "Times") + std::to_string(i), symbol);
    }
    names.emplace_back("", false);
    JXDocxRunText* r = makeText("x", 0, 50);
    for (int round = 0; round < 2; round++)
        for (size_t k = 0; k < names.size(); k++) {
            const auto& n = names[round == 0 ? k : names.size() - 1 - k];
            r->rProperty.fontNames[0] = n.first.c_str();
            EXPECT_EQ(n.second, r->isSymbolFontName()) << n.first;
        }
    r->release();
}
