#include "pdf/OptionalContent.h"

#include "pdf/PDFDocEncoding.h"
#include "pdf/XRef.h"
#include "support/PdfFileBuilder.h"

#include <gtest/gtest.h>

namespace {

// A document with groups 10 (g1) and 11 (g2), g1 listed in OFF, and `more` objects; the
// configuration dictionary's entries are `config`.
std::unique_ptr<OpenedPdf> docWithGroups(const std::string& config, std::vector<PdfObj> more = {},
                                         const std::string& ocgs = "[10 0 R 11 0 R]") {
    std::vector<PdfObj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs " + ocgs + " /D << " + config +
                " >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {10, "<< /Type /OCG /Name (g1) /Usage << /View << /ViewState /ON >> >> >>"},
        {11, "<< /Type /OCG /Name <FEFF00410042> /Usage << /View << /ViewState /OFF >> >> >>"},
    };
    objs.insert(objs.end(), more.begin(), more.end());
    return openPdf(buildPdf(objs, "/Root 1 0 R"));
}

// The verdict on an OC entry given as "num gen R" or "null": -1 when not judged.
int judge(OptionalContent* oc, XRef* xref, const std::string& text) {
    (void)xref;
    int num = 0, gen = 0;
    Object obj;
    if (sscanf(text.c_str(), "%d %d R", &num, &gen) == 2) {
        obj.initRef(num, gen);
    } else {
        obj.initNull();
    }
    int visible = -1;
    if (!oc->evalOCObject(&obj, &visible)) {
        visible = -1;
    }
    obj.free();
    return visible;
}

} // namespace

TEST(OptionalContentTest, GroupsStatesAndNames) {
    auto opened = docWithGroups("/OFF [10 0 R 99 0 R]");
    OptionalContent* oc = opened->doc->getOptionalContent();
    ASSERT_NE(oc, nullptr);
    ASSERT_EQ(oc->getNumOCGs(), 2);
    // g1 is in OFF; g2's usage says OFF but usage is only recorded.
    EXPECT_FALSE(oc->getOCG(0)->getState());
    EXPECT_TRUE(oc->getOCG(1)->getState());
    EXPECT_EQ(oc->getOCG(0)->getViewState(), ocUsageOn);
    EXPECT_EQ(oc->getOCG(1)->getViewState(), ocUsageOff);
    EXPECT_EQ(oc->getOCG(1)->getPrintState(), ocUsageUnset);
    ASSERT_EQ(oc->getOCG(1)->getNameLength(), 2);
    EXPECT_EQ(oc->getOCG(1)->getName()[0], 0x41u);
    EXPECT_EQ(oc->getOCG(1)->getName()[1], 0x42u);
    EXPECT_EQ(pdfDocEncoding[0x80], 0x2022u);
}

TEST(OptionalContentTest, MembershipPoliciesAndExpressions) {
    std::string deep = "12 0 R";
    std::vector<PdfObj> more = {
        {20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>"},
        {21, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOn >>"},
        {22, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOff >>"},
        {23, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOff >>"},
        {24, "<< /Type /OCMD /P /AnyOn >>"},
        {25, "<< /Type /OCMD /OCGs 10 0 R /P /AllOff >>"},
        {26, "<< /Type /OCMD /VE [/Not 10 0 R] /OCGs 10 0 R /P /AllOn >>"},
        {27, "<< /Type /OCMD /VE [/Not 10 0 R 11 0 R] >>"},
        {28, "<< /Type /OCMD /VE [/And] >>"},
        {29, "<< /Type /OCMD /VE [/Or] >>"},
        {30, "<< /Type /OCMD /VE [/Or 10 0 R [/And 11 0 R [/Not 10 0 R]]] >>"},
        {31, "<< /Type /OCMD /VE 32 0 R >>"},
        {32, "[/Not 32 0 R]"}, // refers to itself: the loop is cut
        {33, "<< /Type /OCG /Name (stray) >>"},
        {34, "<< /Type /OCMD /OCGs [33 0 R] /P /AllOff >>"},
        {35, "<< /Type /Foo >>"},
    };
    auto opened = docWithGroups("/OFF [10 0 R]", more);
    OptionalContent* oc = opened->doc->getOptionalContent();
    XRef* xref = opened->doc->getXRef();
    struct {
        const char* entry;
        int visible;
    } cases[] = {
        {"10 0 R", 0},  // g1 off
        {"11 0 R", 1},  // g2 on
        {"20 0 R", 0},  // AllOn
        {"21 0 R", 1},  // AnyOn
        {"22 0 R", 1},  // AnyOff
        {"23 0 R", 0},  // AllOff
        {"24 0 R", 1},  // no OCGs
        {"25 0 R", 1},  // AllOff of the single group g1 (off)
        {"26 0 R", 1},  // VE wins over P and OCGs
        {"27 0 R", 1},  // invalid Not
        {"28 0 R", 1},  // And alone
        {"29 0 R", 0},  // Or alone
        {"30 0 R", 1},  // g1 off, g2 on and not g1
        {"31 0 R", 0},  // self-referring: 51 negations of the visible cut-off
        {"34 0 R", 1},  // only groups outside the OCGs array
        {"33 0 R", -1}, // a group not in OCGs is not judged
        {"35 0 R", -1}, // not an OCMD
        {"null", -1},
    };
    for (auto& c : cases) {
        ErrorCapture errors;
        EXPECT_EQ(judge(oc, xref, c.entry), c.visible) << c.entry;
        EXPECT_EQ(errors.count("Loop detected in optional content visibility expression"),
                  std::string(c.entry) == "31 0 R" ? 1 : 0)
            << c.entry;
    }

    // Both groups off.
    oc->getOCG(1)->setState(0);
    EXPECT_EQ(judge(oc, xref, "21 0 R"), 0);
    EXPECT_EQ(judge(oc, xref, "23 0 R"), 1);
}

TEST(OptionalContentTest, DisplayOrder) {
    struct {
        const char* name;
        std::string order;
        int rootName; // first code point of the root's label, or 0 for none
        int rootChildren;
        int firstChildKids;
    } cases[] = {
        {"nested empty array", "[10 0 R []]", 0, 1, 0},
        {"nested array of null", "[10 0 R [null]]", 0, 1, 0},
        {"labelled with a sublist", "[(Layers) 10 0 R [11 0 R 10 0 R]]", 'L', 1, 2},
        {"unlabelled with a sublist", "[10 0 R [11 0 R 10 0 R]]", 0, 1, 2},
    };
    for (auto& c : cases) {
        auto opened = docWithGroups("/Order " + c.order);
        OCDisplayNode* root = opened->doc->getOptionalContent()->getDisplayRoot();
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(root->getNameLength() > 0 ? (int)root->getName()[0] : 0, c.rootName) << c.name;
        ASSERT_EQ(root->getNumChildren(), c.rootChildren) << c.name;
        EXPECT_NE(root->getChild(0)->getOCG(), nullptr) << c.name;
        EXPECT_EQ(root->getChild(0)->getNumChildren(), c.firstChildKids) << c.name;
    }

    // Without OCProperties: no groups and an empty root.
    auto plain = openPdf(buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
        "/Root 1 0 R"));
    ASSERT_TRUE(plain->doc->isOk());
    OptionalContent* oc = plain->doc->getOptionalContent();
    EXPECT_EQ(oc->getNumOCGs(), 0);
    EXPECT_EQ(oc->getDisplayRoot()->getNumChildren(), 0);
}

TEST(OptionalContentTest, DeeplyNestedOrderIsCut) {
    std::string order = "10 0 R";
    for (int i = 0; i < 60; ++i) {
        order = "[" + order + "]";
    }
    ErrorCapture errors;
    auto opened = docWithGroups("/Order " + order);
    EXPECT_NE(opened->doc->getOptionalContent()->getDisplayRoot(), nullptr);
    EXPECT_EQ(errors.count("Loop detected in optional content order"), 1);
}
