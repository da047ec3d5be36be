/*
 * Checks how picture runs are compared, searched, copied and written out as VML. A run holds an
 * image record with its place, opacity and flips, plus a drawing index that says when the page
 * painted it; the neighbour search combines the two, and the writer turns them into one shape
 * element. Tests that build a picture through the shared helper own one reference to it and must
 * release it. Arrays from arrayOf keep references of their own, so an array and its members are
 * released separately.
 */
#include "word/JXDocxRunImage.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace wordtest;

namespace {

class JXDocxRunImageTest : public WordTest {};

// The run keeps its own reference to the image record, so the local one is dropped right after the
// hand-over. The caller owns the returned run.
JXDocxRunImage* makeImage(float x, float y, float w, float h, int scanIndex = 0) {
    auto* info = new JXDocxImageInfo();
    info->displayX = x;
    info->displayY = y;
    info->displayWidth = w;
    info->displayHeight = h;
    auto* r = new JXDocxRunImage();
    r->setImageInfo(info);
    info->release();
    r->setPdfScanIndex(scanIndex);
    // Assigned straight to the fields, the new strings pass their first reference to the run, so
    // no release follows here. Replacing one later means releasing the old string first.
    r->imagePath = new JXString(-1, "/work/.out/tempMedia/IMG_a1.PNG");
    r->relationshipId = new JXString(-1, "rId7");
    return r;
}

std::string vml(JXDocxRunImage* r) {
    return xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
}

} // namespace

TEST_F(JXDocxRunImageTest, Overlap) {
    // Nearness can count as overlap, and the gap alone does not decide. The small pair is 65 - 50
    // = 15 apart and passes the strict test; the large pair has the same gap, 115 - 100 = 15, and
    // passes only the loose one. The strips are just 10 apart and fail even the loose test.
    struct Case {
        const char* name;
        JXRect a, b;
        bool strict, expected;
    } cases[] = {
        {"overlap of more than half", {{0, 0}, {100, 100}}, {{40, 0}, {100, 100}}, true, true},
        {"small pictures near", {{0, 0}, {50, 50}}, {{65, 0}, {50, 50}}, true, true},
        {"large pictures near, strict", {{0, 0}, {100, 100}}, {{115, 0}, {100, 100}}, true, false},
        {"large pictures side by side, loose",
         {{0, 0}, {100, 100}},
         {{115, 0}, {100, 100}},
         false,
         true},
        {"tall strips never", {{0, 0}, {10, 200}}, {{20, 0}, {10, 200}}, false, false},
        {"far apart", {{0, 0}, {50, 50}}, {{200, 200}, {50, 50}}, false, false},
    };
    for (const Case& c : cases) {
        JXDocxRunImage* a = makeImage(c.a.origin.x, c.a.origin.y, c.a.size.width, c.a.size.height);
        JXDocxRunImage* b = makeImage(c.b.origin.x, c.b.origin.y, c.b.size.width, c.b.size.height);
        EXPECT_EQ(JXDocxRunImage::IsIntersect(a, b, c.strict), c.expected) << c.name;
        a->release();
        b->release();
    }
}

TEST_F(JXDocxRunImageTest, StrictSearchNeedsANeighbourInDrawingOrder) {
    // The gap is 60 - 50 = 10 throughout, so only the index changes the strict answer: 9 is too
    // far from 3, while 4 directly follows it.
    JXDocxRunImage* a = makeImage(0, 0, 50, 50, 3);
    JXDocxRunImage* b = makeImage(60, 0, 50, 50, 9);
    JXArray* others = arrayOf({b});
    EXPECT_EQ(a->isIntersectWithOtherImages(others, true), nullptr);
    EXPECT_EQ(a->isIntersectWithOtherImages(others, false), b);
    b->pdfScanIndex = 4;
    EXPECT_EQ(a->isIntersectWithOtherImages(others, true), b);
    // A shading is left out of the strict search even though its place and index still match.
    b->isShading = true;
    EXPECT_EQ(a->isIntersectWithOtherImages(others, true), nullptr);
    others->release();
    a->release();
    b->release();
}

TEST_F(JXDocxRunImageTest, LargestAndDisplayRect) {
    JXDocxRunImage* a = makeImage(0, 0, 10, 10);
    JXDocxRunImage* b = makeImage(0, 0, 20, 5);
    JXDocxRunImage* c = makeImage(0, 0, 5, 40);
    JXArray* all = arrayOf({a, b, c});
    // The pictures cover 100, 100 and 200, so c wins by area.
    EXPECT_EQ(JXDocxRunImage::FindBigRectRunImage(all), c);
    EXPECT_EQ(JXDocxRunImage::FindBigRectRunImage(nullptr), nullptr);
    // A rotated picture is placed by its transform.
    c->imageInfo->rotation = 90;
    // The unit square goes through x = -20v + 100 and y = 30u + 200, so it covers 80 to 100 across
    // and 200 to 230 down. That gives the width of 20 and height of 30 below, and the display size
    // of 5 by 40 plays no part.
    c->imageInfo->transform = JXTransform{0, 30, -20, 0, 100, 200};
    JXRect r = c->displayRect();
    EXPECT_FLOAT_EQ(r.origin.x, 80);
    EXPECT_FLOAT_EQ(r.size.width, 20);
    EXPECT_FLOAT_EQ(r.size.height, 30);
    EXPECT_TRUE(a->isImagePathUsedInOtherImages(all));
    all->release();
    for (JXDocxRunImage* x : {a, b, c}) {
        x->release();
    }
}

TEST_F(JXDocxRunImageTest, MergeNeedsTwoPictures) {
    JXDocxRunImage* a = makeImage(0, 0, 10, 10);
    JXArray* one = arrayOf({a});
    EXPECT_EQ(JXDocxRunImage::MergeRunImageArray2RunImage(one, JXSize{612, 792}, 300), nullptr);
    EXPECT_EQ(JXDocxRunImage::MergeRunImageArray2RunImage(nullptr, JXSize{612, 792}, 300), nullptr);
    one->release();
    a->release();
}

TEST_F(JXDocxRunImageTest, PointInCornerOutline) {
    auto* info = new JXDocxImageInfo();
    info->corners[0] = {0, 0};
    info->corners[1] = {10, 0};
    info->corners[2] = {10, 10};
    info->corners[3] = {0, 10};
    EXPECT_TRUE(info->isPointInImage({5, 5}));
    EXPECT_FALSE(info->isPointInImage({15, 5}));
    EXPECT_FALSE(info->isPointInImage({5, -1}));
    info->release();
}

TEST_F(JXDocxRunImageTest, VmlPicture) {
    JXDocxRunImage* r = makeImage(72, 100, 200, 50, 4);
    r->pictZIndex = 3;
    std::string xml = vml(r);
    EXPECT_NE(xml.find("<w:r><w:rPr>"), std::string::npos) << xml;
    // The number after "Picture " depends on the sequence, so the text is matched in two parts,
    // one on each side of it.
    EXPECT_NE(xml.find("<w:pict><v:shape id=\"Picture "), std::string::npos) << xml;
    // Outside a page the shapes are numbered from the thread's own sequence.
    EXPECT_NE(xml.find("\" type=\"#_x0000_t75\" alt=\"Image, Index(5), Rect(72, "
                       "100, 200, 50), File(IMG_a1.PNG)\" style=\"position:absolute;width:200.00pt;"
                       "height:50.00pt;z-index:3;mso-position-horizontal-relative:page;"
                       "margin-left:72.00pt;mso-position-vertical-relative:page;"
                       "margin-top:100.00pt;\" filled=\"f\" stroked=\"f\"><v:imagedata r:id=\"rId7\"/></v:shape></w:pict>"
                       "</w:r>"),
              std::string::npos)
        << xml;

    // Both opacity figures equal alpha times 65792: 0.5 gives 32896, and 0.8 gives 52633.6,
    // written as 52634. Only the half-transparent picture also gets the gain and black level, and
    // an opaque one has no fill element at all.
    struct Case {
        float alpha;
        bool washed;
        const char* fill;
    } alphas[] = {{0.5f, true, "opacity=\"32896f\""},
                  {0.8f, false, "opacity=\"52634f\""},
                  {1.0f, false, nullptr}};
    for (const Case& c : alphas) {
        r->imageInfo->alpha = c.alpha;
        xml = vml(r);
        EXPECT_EQ(xml.find("gain=\"19661f\" blacklevel=\"22938f\"") != std::string::npos, c.washed)
            << c.alpha;
        EXPECT_EQ(xml.find("<v:fill") != std::string::npos, c.fill != nullptr) << c.alpha;
        if (c.fill != nullptr) {
            EXPECT_NE(xml.find(c.fill), std::string::npos) << xml;
        }
    }
    r->imageInfo->alpha = 1;
    r->imageInfo->rotation = 0.5f;
    r->imageInfo->flipX = r->imageInfo->flipY = true;
    r->imageInfo->wrap = 1;
    xml = vml(r);
    EXPECT_NE(xml.find("rotation:0;flip:x y;"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w10:wrap type=\"topAndBottom\"/>"), std::string::npos) << xml;

    // Without a relationship the picture must not point at a part.
    r->relationshipId->release();
    // The field is cleared after the release, since the next write reads it again and would
    // otherwise follow a dead pointer.
    r->relationshipId = nullptr;
    EXPECT_EQ(vml(r).find("r:id"), std::string::npos);
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { r->writeWithWriter_TXT(w, false); }), "");
    r->release();
}

// The copy keeps the drawing index but goes back to stacking position 1. It gets an image record
// of its own, so moving or fading the copy leaves the original picture alone.
TEST_F(JXDocxRunImageTest, CopyStartsStackingAfresh) {
    JXDocxRunImage* r = makeImage(1, 2, 3, 4, 6);
    r->pictZIndex = 9;
    r->imageInfo->imageID = new JXString(-1, "pic");
    auto* c = static_cast<JXDocxRunImage*>(r->copy());
    EXPECT_EQ(c->pdfScanIndex, 6);
    EXPECT_EQ(c->pictZIndex, 1);
    ASSERT_NE(c->imageInfo, nullptr);
    EXPECT_NE(c->imageInfo, r->imageInfo);
    EXPECT_TRUE(c->imageInfo->imageID->isEqualToString(r->imageInfo->imageID));
    EXPECT_TRUE(c->relationshipId->isEqualToString(r->relationshipId));
    c->release();
    r->release();
}
