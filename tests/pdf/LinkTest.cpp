/*
 * Checks how link destinations, link actions and a page's list of link annotations are built from
 * PDF objects. Each object is written as PDF text, placed in a small document and read back
 * through the page, so the link code gets what the real parser produces. The checks run in a
 * callback while that document is still open. Two tests walk tables of inputs, including malformed
 * ones that must be refused, and the last looks up links by position.
 */
#include "pdf/Link.h"

#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/Page.h"
#include "support/PdfFileBuilder.h"

#include <gtest/gtest.h>

namespace {

// Parses `text` (one PDF object) with the document layer's own parser, through a page's
// Annots entry of a throwaway document, and hands it to `fn`.
template <typename Fn> void withObject(const std::string& text, Fn fn) {
    // Object 4 is the text under test. Annots refers to it, and since it is fetched without a type
    // check here, a dictionary works as well as an array.
    auto opened = openPdf(buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                    {3, "<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>"},
                                    {4, text}},
                                   "/Root 1 0 R"));
    // On failure this returns from withObject, so fn is never called with an unset object.
    ASSERT_TRUE(opened->doc->isOk());
    Object obj;
    opened->doc->getCatalog()->getPage(1)->getAnnots(&obj);
    // The object is valid only during the call: it is freed right after, and the document closes
    // on return.
    fn(&obj);
    obj.free();
}

} // namespace

// A page given as a number counts from 0 in the file and from 1 in LinkDest, so 2 becomes 3.
// Missing or null XYZ operands mean "leave unchanged". A FitH operand that is not a number turns
// the destination into a plain Fit, but FitR with only three numbers is refused, as is a missing
// or unknown kind or a page that is a string.
TEST(LinkTest, Destinations) {
    struct {
        const char* text;
        bool ok;
        int kind;
        bool pageIsRef;
        int pageNum;
        bool changeLeft, changeTop, changeZoom;
        double top;
    } cases[] = {
        {"[0 /XYZ]", true, destXYZ, false, 1, false, false, false, 0},
        {"[3 0 R /XYZ null 700 null]", true, destXYZ, true, 0, false, true, false, 700},
        {"[5 0 R /FitH /abc]", true, destFit, true, 0, false, false, false, 0},
        {"[5 0 R /FitR 0 0 100]", false, destFitR, true, 0, false, false, false, 0},
        {"[5 0 R /FitR 0 0 100 200]", true, destFitR, true, 0, false, false, false, 200},
        {"[5 0 R]", false, 0, false, 0, false, false, false, 0},
        {"[(p) /Fit]", false, 0, false, 0, false, false, false, 0},
        {"[0 /Nonsense]", false, 0, false, 0, false, false, false, 0},
        {"[2 /FitBV 30]", true, destFitBV, false, 3, true, false, false, 0},
    };
    for (auto& c : cases) {
        withObject(c.text, [&](Object* obj) {
            ASSERT_TRUE(obj->isArray()) << c.text;
            LinkDest dest(obj->getArray());
            EXPECT_EQ(dest.isOk(), c.ok) << c.text;
            if (!c.ok) {
                // Leaves only the lambda, and the loop goes on. For refused rows the remaining
                // columns are therefore never compared.
                return;
            }
            EXPECT_EQ(dest.getKind(), c.kind) << c.text;
            EXPECT_EQ(dest.isPageRef(), c.pageIsRef) << c.text;
            if (!c.pageIsRef) {
                EXPECT_EQ(dest.getPageNum(), c.pageNum) << c.text;
            }
            // The change flags are compared only for the kinds below; in the other rows their
            // values are fillers.
            if (c.kind == destXYZ) {
                EXPECT_EQ(dest.getChangeLeft(), c.changeLeft) << c.text;
                EXPECT_EQ(dest.getChangeTop(), c.changeTop) << c.text;
                EXPECT_EQ(dest.getChangeZoom(), c.changeZoom) << c.text;
            }
            if (c.kind == destFitBV) {
                EXPECT_EQ(dest.getChangeLeft(), c.changeLeft) << c.text;
            }
            // Checked for every accepted row, so a destination without a top coordinate must
            // report 0.
            EXPECT_EQ(dest.getTop(), c.top) << c.text;
        });
    }
}

TEST(LinkTest, Actions) {
    struct {
        const char* text;
        const char* base;
        int kind; // -1: no action
        const char* value;
    } cases[] = {
        {"<< /S /URI /URI (mailto:a/b) >>", "http://base/", actionURI, "mailto:a/b"},
        {"<< /S /URI /URI (a/b:c) >>", "http://base/", actionURI, "http://base/a/b:c"},
        {"<< /S /URI /URI (/x.html) >>", "http://base", actionURI, "http://base/x.html"},
        {"<< /S /URI /URI (x.html) >>", "http://q?", actionURI, "http://q?x.html"},
        {"<< /S /URI /URI (x.html) >>", "", actionURI, "/x.html"},
        {"<< /S /URI /URI (www.example.org) >>", nullptr, actionURI, "http://www.example.org"},
        {"<< /S /URI /URI (rel) >>", nullptr, actionURI, "rel"},
        {"<< /S /URI /URI 5 >>", nullptr, -1, nullptr},
        {"<< /S /Launch /Win << /F (a.exe) >> >>", nullptr, -1, nullptr},
        {"<< /S /Launch /F (doc.pdf) >>", nullptr, actionLaunch, "doc.pdf"},
        {"<< /S /Launch /Unix << /F (run) /P (-x) >> >>", nullptr, actionLaunch, "run"},
        {"<< /S /GoToR /F << /F (other.pdf) >> /D (chap) >>", nullptr, actionGoToR, "other.pdf"},
        {"<< /S /GoTo /D /somewhere >>", nullptr, actionGoTo, "somewhere"},
        {"<< /S /Named /N /NextPage >>", nullptr, actionNamed, "NextPage"},
        {"<< /S /Movie /T (clip) >>", nullptr, actionMovie, "clip"},
        {"<< /S /Movie >>", nullptr, -1, nullptr},
        {"<< /S /JavaScript /JS (x) >>", nullptr, actionUnknown, "JavaScript"},
        {"<< /URI (x) >>", nullptr, -1, nullptr},
    };
    for (auto& c : cases) {
        withObject(c.text, [&](Object* obj) {
            GString* base = c.base ? new GString(c.base) : nullptr;
            LinkAction* action = LinkAction::parseAction(obj, base);
            // Deleted before the action is examined, so an action that kept a pointer to the base
            // instead of copying from it would be caught.
            delete base;
            if (c.kind < 0) {
                EXPECT_EQ(action, nullptr) << c.text;
                // Does nothing in the expected null case, and avoids a leak when the expectation
                // above fails.
                delete action;
                return;
            }
            ASSERT_NE(action, nullptr) << c.text;
            EXPECT_EQ(action->getKind(), c.kind) << c.text;
            GString* value = nullptr;
            // Switches on the actual kind, not the expected one, so each cast matches the object
            // even when the kind check has failed.
            switch (action->getKind()) {
            case actionURI:
                value = ((LinkURI*)action)->getURI();
                break;
            case actionLaunch:
                value = ((LinkLaunch*)action)->getFileName();
                break;
            case actionGoToR:
                value = ((LinkGoToR*)action)->getFileName();
                break;
            case actionGoTo:
                value = ((LinkGoTo*)action)->getNamedDest();
                break;
            case actionNamed:
                value = ((LinkNamed*)action)->getName();
                break;
            case actionMovie:
                value = ((LinkMovie*)action)->getTitle();
                break;
            case actionUnknown:
                value = ((LinkUnknown*)action)->getAction();
                break;
            }
            ASSERT_NE(value, nullptr) << c.text;
            // The value belongs to the action and has to be compared before the action is deleted.
            EXPECT_STREQ(value->getCString(), c.value) << c.text;
            delete action;
        });
    }
}

TEST(LinkTest, LinksOfAPage) {
    withObject("[<< /Subtype /Link /Rect [0 0 100 100] /A << /S /URI /URI (http://one) >> >>"
               " << /Subtype /Link /Rect [150 150 50 50] /Dest [0 /Fit] >>"
               " << /Subtype /Link /Rect [0 0 1] /Dest [0 /Fit] >>"
               " << /Subtype /Text /Rect [0 0 9 9] >>"
               " << /Subtype /Link /Rect [0 0 9 9] >>]",
               [](Object* obj) {
                   Links links(obj, nullptr);
                   // Of the five annotations only the first two count: the third has a Rect of
                   // three numbers, the fourth is not a link, and the fifth has neither action nor
                   // destination. Stopping here on a mismatch also protects getLink(1) below.
                   ASSERT_EQ(links.getNumLinks(), 2);
                   double x1, y1, x2, y2;
                   links.getLink(1)->getRect(&x1, &y1, &x2, &y2);
                   // The second Rect was written with its corners swapped, 150 150 50 50, and
                   // comes back ordered.
                   EXPECT_EQ(x1, 50);
                   EXPECT_EQ(y2, 150);
                   // Overlap: the later link wins; edges count.
                   ASSERT_NE(links.find(75, 75), nullptr);
                   EXPECT_EQ(links.find(75, 75)->getKind(), actionGoTo);
                   // (10, 10) lies only in the first rectangle, whereas (75, 75) lies in both.
                   EXPECT_EQ(links.find(10, 10)->getKind(), actionURI);
                   EXPECT_NE(links.find(150, 150), nullptr);
                   // x = 151 is just past the right edge of the second link and well outside the
                   // first.
                   EXPECT_EQ(links.find(151, 10), nullptr);
                   EXPECT_TRUE(links.onLink(0, 0));
                   EXPECT_FALSE(links.onLink(-1, 0));
               });
}
