// Annotations: reading their dictionaries, choosing the visible ones, naming them for the
// interpreter, and walking form-field trees (including hostile ones).
#include "gfx/Annot.h"

#include "fonts/GlobalParams.h"
#include "gfx/GfxState.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/Page.h"
#include "support/AnnotTestDoc.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ReadCase {
    const char* name;
    const char* entries;
    double rect[4];
    AnnotBorderType borderType;
    double width;
    std::vector<double> dash;
    double color[3];
    const char* state;
};

TEST(Annot, ReadsItsDictionary) {
    const ReadCase cases[] = {
        {"defaults", "/Rect [0 0 1 1]", {0, 0, 1, 1}, annotBorderSolid, 1, {}, {0, 0, 1}, "Off"},
        {"rectangle normalised",
         "/Rect [300 700 100 500]",
         {100, 500, 300, 700},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Off"},
        {"non-numbers leave 0",
         "/Rect [/a 2 (b) 4]",
         {0, 2, 0, 4},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Off"},
        {"Border width",
         "/Rect [0 0 1 1] /Border [0 0 2]",
         {0, 0, 1, 1},
         annotBorderSolid,
         2,
         {},
         {0, 0, 1},
         "Off"},
        {"Border dash",
         "/Rect [0 0 1 1] /Border [0 0 2 [3 /x]]",
         {0, 0, 1, 1},
         annotBorderDashed,
         2,
         {3, 1},
         {0, 0, 1},
         "Off"},
        {"Border fourth element not an array",
         "/Rect [0 0 1 1] /Border [0 0 2 5]",
         {0, 0, 1, 1},
         annotBorderSolid,
         0,
         {},
         {0, 0, 1},
         "Off"},
        {"BS wins over Border",
         "/Rect [0 0 1 1] /BS << /S /U /W 3 >> /Border [0 0 7]",
         {0, 0, 1, 1},
         annotBorderUnderlined,
         3,
         {},
         {0, 0, 1},
         "Off"},
        {"BS dash and unknown style",
         "/Rect [0 0 1 1] /BS << /S /Q /D [2 4] >>",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {2, 4},
         {0, 0, 1},
         "Off"},
        {"colour",
         "/Rect [0 0 1 1] /C [1 0.5 /x]",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {1, 0.5, 1},
         "Off"},
        {"colour of 4 ignored",
         "/Rect [0 0 1 1] /C [1 1 1 1]",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Off"},
        {"AS",
         "/Rect [0 0 1 1] /AS /Yes /AP << /N << /On 3 0 R >> >>",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Yes"},
        {"lone N entry is the state",
         "/Rect [0 0 1 1] /AP << /N << /On 3 0 R >> >>",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "On"},
        {"two N entries give Off",
         "/Rect [0 0 1 1] /AP << /N << /On 3 0 R /Off 3 0 R >> >>",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Off"},
        // The entries are found in one pass over the dictionary: as with a lookup, the first
        // of a repeated key counts (the Subtype too), and a key sharing only its first letters
        // with one read is another key.
        {"the first of repeated keys counts",
         "/Rect [0 0 1 1] /Rect [0 0 5 5] /C [1 0 0] /C [0 1 0] /Border [0 0 2] "
         "/Border [0 0 4] /AS /Yes /AS /No /Subtype /Link",
         {0, 0, 1, 1},
         annotBorderSolid,
         2,
         {},
         {1, 0, 0},
         "Yes"},
        {"keys alike in their first letters are not read",
         "/Re [0 0 9 9] /Rect [0 0 1 1] /CA [1 1 1] /BSx << /W 5 >> /Borders [0 0 6] "
         "/ASx /No /Bx [0 0 6]",
         {0, 0, 1, 1},
         annotBorderSolid,
         1,
         {},
         {0, 0, 1},
         "Off"},
    };
    AnnotTestDoc doc({"<< /Length 0 >>"});
    for (const ReadCase& c : cases) {
        Object dict;
        doc.parse(std::string("<< /Subtype /Square ") + c.entries + " >>", &dict);
        Ref ref = {-1, -1};
        Annot a(doc.doc(), dict.getDict(), &ref);
        dict.free();
        ASSERT_TRUE(a.isOk()) << c.name;
        EXPECT_STREQ(a.getType()->getCString(), "Square");
        EXPECT_EQ(a.getXMin(), c.rect[0]) << c.name;
        EXPECT_EQ(a.getYMin(), c.rect[1]) << c.name;
        EXPECT_EQ(a.getXMax(), c.rect[2]) << c.name;
        EXPECT_EQ(a.getYMax(), c.rect[3]) << c.name;
        AnnotBorderStyle* bs = a.getBorderStyle();
        EXPECT_EQ(bs->getType(), c.borderType) << c.name;
        EXPECT_EQ(bs->getWidth(), c.width) << c.name;
        double* dash;
        int dashLength;
        bs->getDash(&dash, &dashLength);
        EXPECT_EQ(std::vector<double>(dash, dash + dashLength), c.dash) << c.name;
        double r, g, b;
        bs->getColor(&r, &g, &b);
        EXPECT_EQ(r, c.color[0]) << c.name;
        EXPECT_EQ(g, c.color[1]) << c.name;
        EXPECT_EQ(b, c.color[2]) << c.name;
        EXPECT_STREQ(a.getAppearanceState()->getCString(), c.state) << c.name;
    }
}

TEST(Annot, AppearanceMustBeIndirect) {
    AnnotTestDoc doc({gfxAnnotStream("0 0 1 1 re f")});
    struct Case {
        const char* ap;
        bool found;
    };
    const Case cases[] = {
        {"/AP << /N 3 0 R >>", true},
        {"/AS /On /AP << /N << /On 3 0 R /Off 3 0 R >> >>", true},
        {"/AS /Off /AP << /N << /On 3 0 R >> >>", false},
        {"/AP << /N << /On << /Length 0 >> >> >>", false},
        {"/AP 3 0 R", false},
    };
    for (const Case& c : cases) {
        Object dict, app;
        doc.parse(std::string("<< /Rect [0 0 1 1] ") + c.ap + " >>", &dict);
        Ref ref = {-1, -1};
        Annot a(doc.doc(), dict.getDict(), &ref);
        dict.free();
        EXPECT_EQ(a.getAppearance(&app)->isStream(), c.found) << c.ap;
        app.free();
    }
}

// Records the paths and glyphs the interpreter reports, with the form name they carry.
class EventLog : public PDXScannerCallbacks {
public:
    int pdx_callBack_didScanText(GfxState* state, unsigned int* u, int n, double, double) override {
        for (int i = 0; i < n; ++i) {
            text += (char)u[i];
            chars.push_back(u[i]);
            annotations += state->inAnnotation ? std::to_string(state->annotationIndex) : "-";
        }
        return 1;
    }
    int pdx_callBack_didScanFont(GfxState*, GfxFont*, float) override { return 1; }
    int pdx_callBack_didScanPath(GfxState* state, bool, bool, bool) override {
        paths.push_back(state->formName);
        return 1;
    }
    int pdx_callBack_didScanPathPattern(GfxState*, bool, bool, bool, char*) override { return 1; }
    int pdx_callBack_didScanShadingFill(GfxState*, GfxShading*, char*) override { return 1; }
    int pdx_callBack_didScanImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, int*,
                                  int, char*) override {
        return 1;
    }
    int pdx_callBack_didScanImageMasked(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*,
                                        Stream*, int, int, GfxImageColorMap*, int, char*) override {
        return 1;
    }
    int pdx_callBack_didScanImageMaskedSoft(GfxState*, Object*, Stream*, int, int,
                                            GfxImageColorMap*, Stream*, int, int, GfxImageColorMap*,
                                            double*, char*) override {
        return 1;
    }
    int pdx_callBack_didScanImageMask(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, int,
                                      int, GfxRGB, char*) override {
        return 1;
    }
    int pdx_callBack_didScanOperator(char*, GfxState*, Object*, int) override { return 1; }
    int pdx_callBack_didScanXObjectImage(GfxState*, Object*, Stream*, int, char*) override {
        return 1;
    }

    std::vector<std::string> paths;
    std::string text;
    std::vector<unsigned int> chars; // the glyphs' characters, whole
    // Per glyph of text: the index of the annotation that drew it, "-" for the page's own.
    std::string annotations;
};

// A page run needs the process-wide configuration; an empty one keeps every default.
class AnnotPage : public ::testing::Test {
protected:
    // Runs a page of doc (the first by default) and returns the scanner's log.
    EventLog run(AnnotTestDoc& doc, int printing, int pageNum = 1) {
        EventLog log;
        Page* page = doc.doc()->getCatalog()->getPage(pageNum);
        EXPECT_NE(page, nullptr);
        if (page) {
            page->scanner = &log;
            page->display(72, 72, 0, 1, 0, printing, nullptr, nullptr, 1);
            page->scanner = nullptr;
        }
        return log;
    }

    ScopedGlobalParams config;
};

// Appends a page holding the annotations to objects (numbered from 3) and returns the page
// tree over it.
std::string annotPage(std::vector<std::string>* objects, const std::string& annots) {
    objects->push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots +
                       " >>");
    return "<< /Type /Pages /Count 1 /Kids [" + std::to_string(objects->size() + 2) + " 0 R] >>";
}

TEST_F(AnnotPage, FlagsOptionalContentAndNames) {
    // 3: appearance; 4: a hidden optional-content group, 5: a visible one.
    const std::string ap = "/AP << /N 3 0 R >>";
    std::vector<std::string> objects{gfxAnnotStream("0 0 1 1 re f"), "<< /Type /OCG /Name (off) >>",
                                     "<< /Type /OCG /Name (on) >>"};
    std::string pages =
        annotPage(&objects, "[<< /Rect [0 0 10 10] /F 4 " + ap +
                                " >>"
                                " << /Rect [0 0 10] /F 4 " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] /F 6 " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] /F 32 " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] /F 36 " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] /F 4 /OC 4 0 R " +
                                ap +
                                " >>"
                                " << /Rect [0 0 10 10] /F 4 /OC 5 0 R " +
                                ap +
                                " >>"
                                " << /Subtype /Link /Rect [0 0 10 10] /F 4 /Border [0 0 2] >>"
                                " << /Subtype /Square /Rect [0 0 10 10] /F 4 /Border [0 0 2] >>"
                                " 7 (x)]");
    AnnotTestDoc doc(objects, "/OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >>",
                     pages);
    ErrorCapture errors;
    // The bad rectangle drops the second entry, so the third is Annot1; the Link's border is
    // drawn outside any form, the Square's not at all; non-dictionaries are skipped quietly.
    EXPECT_EQ(run(doc, 0).paths, (std::vector<std::string>{"Annot0", "Annot1", "Annot6", ""}));
    EXPECT_EQ(errors.count("Bad bounding box for annotation"), 1);
    EXPECT_EQ(run(doc, 1).paths, (std::vector<std::string>{"Annot0", "Annot4", "Annot6", ""}));
}

TEST_F(AnnotPage, NeedAppearancesGeneratesFieldText) {
    const std::string helv = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Helvetica >> >> >>";
    for (const char* need : {"true", "false"}) {
        std::vector<std::string> objects{
            "<< /Subtype /Widget /FT /Tx /Rect [10 10 110 30] /F 4 /V (Hi) /AP << /N 5 0 R >> >>",
            "<< /FT /Tx /V (Yo) /Kids [6 0 R] >>", gfxAnnotStream("0 0 1 1 re f"),
            "<< /Subtype /Widget /Rect [10 40 110 60] /F 4 /AP << /N 5 0 R >> >>"};
        std::string pages = annotPage(&objects, "[3 0 R 6 0 R]");
        AnnotTestDoc doc(objects,
                         std::string("/AcroForm << /Fields [3 0 R 4 0 R] /DA (/Helv 0 Tf 0 g) ") +
                             helv + " /NeedAppearances " + need + " >>",
                         pages);
        EventLog log = run(doc, 0);
        if (std::string(need) == "true") {
            EXPECT_EQ(log.text, "HiYo");
            // Each field's glyphs carry its annotation's index, so that they stay together.
            EXPECT_EQ(log.annotations, "0011");
            EXPECT_TRUE(log.paths.empty());
        } else {
            EXPECT_EQ(log.text, "");
            EXPECT_EQ(log.paths, (std::vector<std::string>{"Annot0", "Annot1"}));
        }
    }
}

// A filled form whose appearances are made: a button with a face stored for its state shows
// that face (frame and mark as drawn); one without shows its caption's ZapfDingbats character,
// even where the form's resources lack the font; a radio group's parent names the chosen kid,
// which shows the ZapfDingbats dot, a character, without caption or border colour. Hidden
// widgets and down faces show nothing.
TEST_F(AnnotPage, FilledButtonsShowTheirState) {
    const std::string faces = "/AP << /N << /Yes 3 0 R /Off 4 0 R >> >>";
    std::vector<std::string> objects{
        gfxAnnotStream("0 0 1 1 re f 0 0 1 1 re f"), gfxAnnotStream("0 0 1 1 re S"),
        "<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /F 4 /V /Yes /AS /Yes " + faces + " >>",
        "<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /F 4 /V /Off /AS /Off " + faces + " >>",
        "<< /Subtype /Widget /FT /Btn /Rect [0 20 10 30] /F 4 /V /Yes /AS /Yes "
        "/DA (/Helv 0 Tf 0 g) /MK << /CA (4) >> >>",
        "<< /FT /Btn /Ff 49152 /V /b /Kids [9 0 R 10 0 R] >>",
        "<< /Subtype /Widget /Parent 8 0 R /Rect [0 40 10 50] /F 4 /AS /Off >>",
        "<< /Subtype /Widget /Parent 8 0 R /Rect [20 40 30 50] /F 4 /AS /b >>",
        "<< /Subtype /Widget /FT /Btn /Rect [0 60 10 70] /F 6 /V /Yes /AS /Yes "
        "/DA (/ZaDb 0 Tf 0 g) /MK << /CA (4) >> >>",
        "<< /Subtype /Widget /FT /Btn /Rect [0 80 10 90] /F 4 /V /Yes /AS /Yes "
        "/DA (/Helv 0 Tf 0 g) /MK << /CA (8) >> /AP << /D << /Yes 3 0 R >> /N << /Off 4 0 R >> "
        ">> >>"};
    std::string pages = annotPage(&objects, "[5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 11 0 R 12 0 R]");
    AnnotTestDoc doc(objects,
                     "/AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 11 0 R 12 0 R] "
                     "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                     ">> >> >> /NeedAppearances true >>",
                     pages);
    EventLog log = run(doc, 0);
    EXPECT_EQ(log.paths, (std::vector<std::string>{"Annot0", "Annot0", "Annot1"}));
    // ZapfDingbats 4 is the heavy check mark, l the black circle, 8 the heavy ballot X.
    EXPECT_EQ(log.chars, (std::vector<unsigned int>{0x2714, 0x25CF, 0x2718}));
    EXPECT_EQ(log.annotations, "246");
}

// A face that names a font it does not hold takes the form's font of that name, else a
// standard one: a box ticked in /ZaDb that only the form's DR defines shows its tick, and a
// face whose font is nowhere still shows its character. The page's own text keeps to its
// resources.
TEST_F(AnnotPage, FacesFindTheirFontsInTheFormOrAStandardOne) {
    const std::string zadb = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
    struct Case {
        const char* name;
        std::string acroForm;
        std::vector<unsigned int> chars; // of the /ZaDb face, then of the /Nowhere one
    } cases[] = {
        {"the form's DR holds ZaDb",
         "/AcroForm << /Fields [] /DR << /Font << /ZaDb " + zadb + " >> >> >>",
         {0x2714, '4'}},
        {"no DR", "/AcroForm << /Fields [] >>", {'4', '4'}},
        {"no form", "", {'4', '4'}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> objects{
            gfxAnnotStream("BT /ZaDb 1 Tf 0 0 Td (4) Tj ET"),
            gfxAnnotStream("BT /Nowhere 1 Tf 0 0 Td (4) Tj ET"),
            "<< /Subtype /Widget /Rect [0 0 10 10] /F 4 /AP << /N 3 0 R >> >>",
            "<< /Subtype /Widget /Rect [20 0 30 10] /F 4 /AP << /N 4 0 R >> >>",
            PdfBuilder::streamText("", "BT /Nowhere 10 Tf 50 50 Td (x) Tj ET"),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R "
            "/Annots [5 0 R 6 0 R] >>"};
        AnnotTestDoc doc(objects, c.acroForm, "<< /Type /Pages /Count 1 /Kids [8 0 R] >>");
        EventLog log = run(doc, 0);
        EXPECT_EQ(log.chars, c.chars) << c.name;
        EXPECT_EQ(log.annotations, "01") << c.name;
    }
}

TEST_F(AnnotPage, OneFieldTreeServesEveryPage) {
    // The field tree is walked once for the document; each page still gets the text of its
    // own widgets only, in any order of pages, also through a kid without a Parent entry.
    const std::string helv = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Helvetica >> >> >>";
    std::vector<std::string> objects{
        "<< /Subtype /Widget /FT /Tx /Rect [10 10 110 30] /F 4 /V (Hi) >>",
        "<< /FT /Tx /V (Yo) /Kids [5 0 R] >>",
        "<< /Subtype /Widget /Rect [10 40 110 60] /F 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    AnnotTestDoc doc(objects,
                     "/AcroForm << /Fields [3 0 R 4 0 R] /DA (/Helv 0 Tf 0 g) " + helv +
                         " /NeedAppearances true >>",
                     "<< /Type /Pages /Count 3 /Kids [6 0 R 7 0 R 8 0 R] >>");
    EXPECT_EQ(run(doc, 0, 2).text, "Yo");
    EXPECT_EQ(run(doc, 0, 3).text, "");
    EXPECT_EQ(run(doc, 0, 1).text, "Hi");
    EXPECT_EQ(run(doc, 0, 2).text, "Yo");
}

TEST_F(AnnotPage, DocumentCopiesShareOneFieldIndex) {
    // Two openings of one file, as two workers hold them, share the index: the tree is walked
    // once (its one malformed branch is reported once), and the second copy finds a widget's
    // field through a node given directly in the Fields array, which it reads for its page.
    const std::string helv = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Helvetica >> >> >>";
    std::vector<std::string> objects{
        "<< /Subtype /Widget /FT /Tx /Rect [10 10 110 30] /F 4 /V (Hi) >>",
        "<< /Subtype /Widget /Rect [10 40 110 60] /F 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"};
    // 7 onwards: a chain of Kids deeper than any form.
    for (int i = 0; i < 70; ++i) {
        objects.push_back("<< /Kids [" + std::to_string(i + 8) + " 0 R] >>");
    }
    objects.push_back("<< /Kids [] >>");
    const std::string catalog =
        "/AcroForm << /Fields [3 0 R << /FT /Tx /V (Yo) /Kids [4 0 R] >> 7 0 R] "
        "/DA (/Helv 0 Tf 0 g) " +
        helv + " /NeedAppearances true >>";
    const std::string pages = "<< /Type /Pages /Count 2 /Kids [5 0 R 6 0 R] >>";
    AnnotTestDoc first(objects, catalog, pages), second(objects, catalog, pages);
    auto shared = std::make_shared<FormFieldIndex>();
    first.doc()->getCatalog()->setFormFieldIndex(shared);
    second.doc()->getCatalog()->setFormFieldIndex(shared);
    ErrorCapture errors;
    EXPECT_EQ(run(first, 0, 1).text, "Hi");
    EXPECT_EQ(run(second, 0, 2).text, "Yo");
    EXPECT_EQ(run(second, 0, 1).text, "Hi");
    EXPECT_EQ(run(first, 0, 2).text, "Yo");
    EXPECT_EQ(errors.count("Form field tree is too deep"), 1);
    EXPECT_EQ(shared->size(), 2u);
}

// Field trees reach widgets of the page by reference; malformed trees must end.
TEST(AnnotFields, HostileTreesEnd) {
    const std::string widget = "<< /Subtype /Widget /Rect [0 0 10 10] /FT /Tx /V (w) >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects; // numbered from 3; 3 is the widget
        int top;                          // the node the walk starts from
        bool generated;
        int tooDeep;
    };
    std::vector<std::string> deep{widget};
    for (int i = 0; i < 100; ++i) {
        deep.push_back("<< /Kids [" + std::to_string(i + 3) + " 0 R] >>");
    }
    std::vector<std::string> shallow(deep.begin(), deep.begin() + 11);
    // Every level lists the next one twice: 2^40 paths without the visited set.
    std::vector<std::string> diamond{widget};
    for (int i = 0; i < 40; ++i) {
        diamond.push_back("<< /Kids [" + std::to_string(i + 3) + " 0 R " + std::to_string(i + 3) +
                          " 0 R] >>");
    }
    const Case cases[] = {
        {"Kids loop", {widget, "<< /Kids [5 0 R] >>", "<< /Kids [4 0 R 3 0 R] >>"}, 4, true, 0},
        {"node listing itself", {widget, "<< /Kids [4 0 R 3 0 R] >>"}, 4, true, 0},
        {"Parent loop through inheritance",
         {"<< /Subtype /Widget /Rect [0 0 10 10] /Parent 4 0 R >>", "<< /Parent 3 0 R >>"},
         3,
         true,
         0},
        {"shallow chain", shallow, (int)shallow.size() + 2, true, 0},
        {"chain deeper than the limit", deep, (int)deep.size() + 2, false, 1},
        {"shared subtrees", diamond, (int)diamond.size() + 2, true, 0},
    };
    for (const Case& c : cases) {
        AnnotTestDoc doc(c.objects);
        ErrorCapture errors;
        Object annotsObj, top;
        doc.parse("[3 0 R]", &annotsObj);
        Annots annots(doc.doc(), &annotsObj);
        annotsObj.free();
        ASSERT_EQ(annots.getNumAnnots(), 1) << c.name;
        Ref ref = {c.top, 0};
        doc.xref()->fetch(c.top, 0, &top);
        annots.scanFieldAppearances(top.getDict(), &ref, nullptr, nullptr);
        top.free();
        EXPECT_EQ(annots.getAnnot(0)->getAppearBuf() != nullptr, c.generated) << c.name;
        EXPECT_EQ(errors.count("Form field tree is too deep"), c.tooDeep) << c.name;
    }
}

TEST(AnnotFields, WidgetTakesItsFieldFromTheWalk) {
    // 3: field with a kid widget that has no Parent entry: the walk's node above is the
    // field. 5: a widget with its own Parent is its own field.
    AnnotTestDoc doc({"<< /FT /Tx /V (up) /DA (/F 9 Tf) /Kids [4 0 R 5 0 R] >>",
                      "<< /Subtype /Widget /Rect [0 0 50 20] >>",
                      "<< /Subtype /Widget /Rect [0 0 50 20] /Parent 6 0 R >>",
                      "<< /FT /Tx /V (own) /DA (/F 9 Tf) >>"});
    Object annotsObj, top;
    doc.parse("[4 0 R 5 0 R << /Subtype /Widget /Rect [0 0 5 5] >>]", &annotsObj);
    Annots annots(doc.doc(), &annotsObj);
    annotsObj.free();
    ASSERT_EQ(annots.getNumAnnots(), 3);
    Ref ref = {3, 0};
    EXPECT_EQ(annots.findAnnot(&ref), nullptr);
    doc.xref()->fetch(3, 0, &top);
    annots.scanFieldAppearances(top.getDict(), &ref, nullptr, nullptr);
    top.free();
    ASSERT_NE(annots.getAnnot(0)->getAppearBuf(), nullptr);
    EXPECT_NE(std::string(annots.getAnnot(0)->getAppearBuf()->getCString()).find("(up) Tj"),
              std::string::npos);
    ASSERT_NE(annots.getAnnot(1)->getAppearBuf(), nullptr);
    EXPECT_NE(std::string(annots.getAnnot(1)->getAppearBuf()->getCString()).find("(own) Tj"),
              std::string::npos);
    EXPECT_EQ(annots.getAnnot(2)->getAppearBuf(), nullptr);
    Object obj;
    EXPECT_TRUE(annots.getAnnot(0)->getObject(&obj)->isDict());
    obj.free();
    EXPECT_TRUE(annots.getAnnot(2)->getObject(&obj)->isNull());
    obj.free();
}

} // namespace

namespace {

// A LaTeX form with NeedAppearances: a text field, a check box and a push button.
TEST_F(AnnotPage, CorpusFormGetsAppearances) {
    std::string path = std::string(JX_CORPUS_DIR) + "/pdflatex-forms.pdf";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        GTEST_SKIP() << "missing " << path;
    }
    fclose(f);
    PDFDoc doc(new GString(path.c_str()));
    ASSERT_TRUE(doc.isOk());
    Page* page = doc.getCatalog()->getPage(1);
    ASSERT_NE(page, nullptr);
    Object annotsObj;
    Annots annots(&doc, page->getAnnots(&annotsObj));
    annotsObj.free();
    annots.generateAppearances();
    Ref textRef = {15, 0}, checkRef = {16, 0}, buttonRef = {17, 0};
    Annot* text = annots.findAnnot(&textRef);
    Annot* check = annots.findAnnot(&checkRef);
    Annot* button = annots.findAnnot(&buttonRef);
    ASSERT_TRUE(text && check && button);
    const std::string frame = "1.00 w\n1.00 0.00 0.00 RG\n";
    ASSERT_NE(text->getAppearBuf(), nullptr);
    EXPECT_STREQ(text->getAppearBuf()->getCString(),
                 ("1.00 1.00 1.00 rg\n0 0 87.03 17.53 re f\n" + frame +
                  "0.50 0.50 86.03 16.53 re s\n1.00 1.00 85.03 15.53 re W n\n"
                  "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 0 0 rg 1 0 0 1 3.00 4.77 Tm\n() Tj\nET\nQ\nEMC\n")
                     .c_str());
    // The check box is off: a frame only. The push button has no caption, so its stored
    // appearance (which carries its "Submit" label) is kept rather than replaced by a frame.
    ASSERT_NE(check->getAppearBuf(), nullptr);
    EXPECT_EQ(std::string(check->getAppearBuf()->getCString()).find("Tj"), std::string::npos);
    EXPECT_EQ(button->getAppearBuf(), nullptr);
    Object kept;
    EXPECT_TRUE(button->getAppearance(&kept)->isStream());
    kept.free();

    // The whole page runs with the generated appearances.
    EventLog log;
    page->scanner = &log;
    page->display(72, 72, 0, 1, 0, 0, nullptr, nullptr, 1);
    page->scanner = nullptr;
    int annotPaths = 0;
    for (const std::string& name : log.paths) {
        annotPaths += name.rfind("Annot", 0) == 0;
    }
    EXPECT_GE(annotPaths, 3);
}

} // namespace
