/*
 * Turns placed text boxes and pictures into the p:sp and p:pic elements of a slide. A caller fills
 * a shape with its placement record and, for text, its paragraphs, then calls writeShapeWith,
 * which stores the writer and runs the part writers in schema order. Those part writers read the
 * shape's writer field, so they depend on that call having come first. Image records derive box,
 * turn and flip from a transform, and the picture writer later reads them back. Shapes and records
 * hold counted references, which their destructors release.
 */
#include "pptx/JXPPTXShape.h"

#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "image/PDXPathConversions.h"
#include "pptx/JXPPTXText.h"
#include "pptx/internal/PPTXXml.h"

#include <cmath>

using namespace jxpptx;

namespace {

constexpr float kPi = 3.1415927f;

// The geometry and fill that text boxes and pictures share: a plain rectangle, nothing filled.
void writeRectangleWithoutFill(JXXMLFileWriter* w) {
    open(w, nsA(), "prstGeom");
    attr(w, "prst", "rect");
    empty(w, nsA(), "avLst");
    close(w);
    empty(w, nsA(), "noFill");
}

} // namespace

// Offsets may be negative, for a box that starts off the slide, but extents may not: a negative
// width or height is written as 0.
void JXPPTXWriteOffExt(JXXMLFileWriter* w, double x, double y, double cx, double cy) {
    open(w, nsA(), "off");
    w->writeAttribute(C("x"), "%0.0f",
                      JXPPTXClamp(JXPPTXEMU(x), -kJXPPTXCoordinateMax, kJXPPTXCoordinateMax));
    w->writeAttribute(C("y"), "%0.0f",
                      JXPPTXClamp(JXPPTXEMU(y), -kJXPPTXCoordinateMax, kJXPPTXCoordinateMax));
    close(w);
    open(w, nsA(), "ext");
    w->writeAttribute(C("cx"), "%0.0f", JXPPTXClamp(JXPPTXEMU(cx), 0, kJXPPTXExtentMax));
    w->writeAttribute(C("cy"), "%0.0f", JXPPTXClamp(JXPPTXEMU(cy), 0, kJXPPTXExtentMax));
    close(w);
}

JXPPTXShape::JXPPTXShape() : bodyProperty(JXPPTXUtilities::defaultTextBodyProperty()) {}

JXPPTXShape::JXPPTXShape(JXPPTX_Shape_Type type)
    : shapeType(type), bodyProperty(JXPPTXUtilities::defaultTextBodyProperty()) {}

// Gives back the reference taken over with each paragraph, and the writer kept since the last
// write.
JXPPTXShape::~JXPPTXShape() {
    for (JXPPTXParagraph* p : paragraphs)
        p->release();
    if (writer)
        writer->release();
}

JXPPTXShape* JXPPTXShape::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXShape::setWriter(JXXMLFileWriter* w) {
    JXReplaceRetained(writer, w);
}

// Does not retain: the caller's reference passes to the shape, so a caller that goes on using the
// paragraph needs one of its own. Null is ignored.
void JXPPTXShape::addParagraph(JXPPTXParagraph* paragraph) {
    if (paragraph)
        paragraphs.push_back(paragraph);
}

// A shape with no paragraphs counts as blank too.
bool JXPPTXShape::isBlankText() {
    for (JXPPTXParagraph* p : paragraphs)
        if (!p->isBlankText())
            return false;
    return true;
}

void JXPPTXShape::writeShapeWith(JXXMLFileWriter* w) {
    // The part writers take no argument and read this field. The reference is held until another
    // writer replaces it or the shape is destroyed.
    setWriter(w);
    open(w, nsP(), "sp");
    write_nvSpPr();
    write_spPr();
    write_style();
    write_txBody();
    close(w);
}

JXPPTXTextBoxInfo::~JXPPTXTextBoxInfo() {
    if (fillcolor)
        fillcolor->release();
    if (strokecolor)
        strokecolor->release();
}

JXPPTXTextBoxInfo* JXPPTXTextBoxInfo::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXTextBoxInfo::setFillcolor(JXColor* color) {
    JXReplaceRetained(fillcolor, color);
}

void JXPPTXTextBoxInfo::setStrokecolor(JXColor* color) {
    JXReplaceRetained(strokecolor, color);
}

JXPPTXTextbox::~JXPPTXTextbox() {
    if (textBoxInfo)
        textBoxInfo->release();
}

JXPPTXTextbox* JXPPTXTextbox::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXTextbox::setTextBoxInfo(JXPPTXTextBoxInfo* info) {
    JXReplaceRetained(textBoxInfo, info);
}

// Ids follow shapeIndex, so the shape with index 0 is written with id 2 and the name "TextBox 2".
void JXPPTXTextbox::write_nvSpPr() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "nvSpPr");
    open(w, nsP(), "cNvPr");
    w->writeAttribute(C("id"), "%d", shapeId());
    w->writeAttribute(C("name"), "TextBox %d", shapeId());
    close(w);
    open(w, nsP(), "cNvSpPr");
    attr(w, "txBox", "1");
    close(w);
    empty(w, nsP(), "nvPr");
    close(w);
}

void JXPPTXTextbox::write_spPr() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "spPr");
    // Without a placement record no xfrm is written, only the geometry.
    if (textBoxInfo) {
        const float x = textBoxInfo->x, y = textBoxInfo->y;
        const float wd = textBoxInfo->width, ht = textBoxInfo->height;
        const float r = textBoxInfo->rotation;
        open(w, nsA(), "xfrm");
        if (r > 0)
            w->writeAttribute(C("rot"), "%0.0f", r * kJXPPTXAngleUnit);
        // A turned box is stored as the area it covers; the shape is written unturned about
        // the same centre.
        if (r == 90) {
            // Here x is the right edge and y the top of the covered area. With x 100, y 50, width
            // 20 and height 80 the area's centre is (90, 90); the code gives offset (50, 80) and
            // extent 80 by 20, which has the same centre.
            float ox = (float)((double)x - ht / 2.0 - wd / 2.0);
            float oy = (float)((double)y + ht / 2.0 - wd / 2.0);
            JXPPTXWriteOffExt(w, ox, oy, ht, wd);
        } else if (r == 270) {
            // Here x is the left edge and y the bottom. The same numbers give offset (70, 0) and
            // extent 80 by 20, centred on (110, 10).
            float ox = (float)((double)x - ht / 2.0 + wd / 2.0);
            float oy = (float)((double)y - ht / 2.0 - wd / 2.0);
            JXPPTXWriteOffExt(w, ox, oy, ht, wd);
        } else if (r == 180) {
            JXPPTXWriteOffExt(w, x - wd, y, wd, ht);
        } else {
            JXPPTXWriteOffExt(w, x, y, wd, ht);
        }
        close(w);
    }
    writeRectangleWithoutFill(w);
    close(w);
}

void JXPPTXTextbox::write_txBody() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "txBody");
    open(w, nsA(), "bodyPr");
    attr(w, "wrap", bodyProperty.wrap);
    // The insets go out as stored, with no conversion from points, so bodyProperty must already
    // hold them in the file's unit.
    w->writeAttribute(C("lIns"), "%d", bodyProperty.lIns);
    w->writeAttribute(C("tIns"), "%d", bodyProperty.tIns);
    w->writeAttribute(C("rIns"), "%d", bodyProperty.rIns);
    w->writeAttribute(C("bIns"), "%d", bodyProperty.bIns);
    w->writeAttribute(C("rtlCol"), "%d", bodyProperty.rtlCol ? 1 : 0);
    empty(w, nsA(), "spAutoFit");
    close(w);
    empty(w, nsA(), "lstStyle");
    // Stays false when there are no paragraphs or when none of them has a run, since such a
    // paragraph writes nothing and returns false.
    bool wrote = false;
    for (JXPPTXParagraph* p : paragraphs)
        wrote |= p->writeParagraphWithXMLWriter(w);
    // A text body needs at least one paragraph.
    if (!wrote)
        empty(w, nsA(), "p");
    close(w);
}

JXPPTXImageInfo::JXPPTXImageInfo(JXTransform t, float a) {
    setUpWithTransform(t, a);
}

JXPPTXImageInfo::~JXPPTXImageInfo() {
    if (relationshipID)
        relationshipID->release();
    if (imageName)
        imageName->release();
}

JXPPTXImageInfo* JXPPTXImageInfo::retain() {
    JXObject::retain();
    return this;
}

// Moves the unturned box only; rotation, flips and the corners that isPointInImage tests stay as
// they were.
void JXPPTXImageInfo::setDisplayRect(JXRect r) {
    x = r.origin.x;
    y = r.origin.y;
    width = r.size.width;
    height = r.size.height;
}

void JXPPTXImageInfo::setUpWithTransform(JXTransform t, float a) {
    auto map = [&](float u, float v) {
        return JXPoint{t.a * u + t.c * v + t.tx, t.b * u + t.d * v + t.ty};
    };
    // The corners go round the unit square from its origin. With a 100, d -50, tx 10 and ty 60
    // they are (10, 60), (110, 60), (110, 10) and (10, 10): an upright picture, as slide y grows
    // downwards.
    JXPoint p0 = map(0, 0), p1 = map(1, 0), p2 = map(1, 1), p3 = map(0, 1);
    corners[0] = p0;
    corners[1] = p1;
    corners[2] = p2;
    corners[3] = p3;
    float w = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
    float h = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y));
    // The direction of the picture's bottom edge; with y down, a positive angle turns clockwise,
    // as rot does in the file.
    float rot = std::atan2(p1.y - p0.y, p1.x - p0.x) * 180.0f / kPi;
    // Brings the angle into 0 up to but not including 360. The second loop also matters after the
    // first: a tiny negative angle plus 360 can round to exactly 360. A NaN would pass both loops
    // unchanged, so it becomes 0.
    if (std::isfinite(rot)) {
        while (rot < 0)
            rot += 360;
        while (rot >= 360)
            rot -= 360;
    } else {
        rot = 0;
    }
    rotation = rot;
    flipH = false;
    // The sign of the cross product of two neighbouring edges tells a mirrored picture. The
    // upright example gives -100 * 50 = -5000, so no flip. With a -100 and tx 110 it gives 5000
    // and the angle is 180: a left-right mirror is written as a half turn plus flipV, so flipH is
    // not needed.
    flipV = (p0.x - p1.x) * (p1.y - p2.y) - (p0.y - p1.y) * (p1.x - p2.x) > 0;
    alpha = a;
    // The file turns a shape about its centre, so the unturned box is laid around the midpoint of
    // the diagonal.
    float cx = (p0.x + p2.x) / 2, cy = (p0.y + p2.y) / 2;
    width = w;
    height = h;
    x = cx - w / 2;
    y = cy - h / 2;
}

// Counts the edges crossed to the left of the point; an odd count means inside. This works for
// turned and slanted pictures, and corners that are all zero contain no point.
bool JXPPTXImageInfo::isPointInImage(JXPoint p) const {
    const JXPoint* c = corners;
    const int edges[4][2] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
    bool inside = false;
    for (const auto& e : edges) {
        JXPoint pa = c[e[0]], pb = c[e[1]];
        // One end of the y range is left out, so a corner shared by two edges is not counted
        // twice, and a level edge never reaches the division by its zero height.
        if ((pa.y < p.y && p.y <= pb.y) || (pb.y < p.y && p.y <= pa.y)) {
            if (p.x > pa.x + (pb.x - pa.x) * (p.y - pa.y) / (pb.y - pa.y))
                inside = !inside;
        }
    }
    return inside;
}

JXPPTXPicture::~JXPPTXPicture() {
    if (relationshipID)
        relationshipID->release();
    if (imagePath)
        imagePath->release();
    if (imageInfo)
        imageInfo->release();
}

JXPPTXPicture* JXPPTXPicture::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXPicture::setRelationshipID(JXString* value) {
    JXReplaceRetained(relationshipID, value);
}

void JXPPTXPicture::setImagePath(JXString* value) {
    JXReplaceRetained(imagePath, value);
}

void JXPPTXPicture::setImageInfo(JXPPTXImageInfo* value) {
    JXReplaceRetained(imageInfo, value);
}

// A picture has its own element and sequence, with the fill before spPr; paragraphs added to it
// are not written.
void JXPPTXPicture::writeShapeWith(JXXMLFileWriter* w) {
    setWriter(w);
    open(w, nsP(), "pic");
    write_nvPicPr();
    write_blipFill();
    write_spPr();
    close(w);
}

void JXPPTXPicture::write_nvPicPr() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "nvPicPr");
    open(w, nsP(), "cNvPr");
    w->writeAttribute(C("id"), "%d", shapeId());
    w->writeAttribute(C("name"), "Picture %d", shapeId());
    close(w);
    open(w, nsP(), "cNvPicPr");
    open(w, nsA(), "picLocks");
    attr(w, "noChangeAspect", "0");
    attr(w, "noChangeArrowheads", "0");
    close(w);
    close(w);
    empty(w, nsP(), "nvPr");
    close(w);
}

void JXPPTXPicture::write_blipFill() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "blipFill");
    open(w, nsA(), "blip");
    // The id comes from the picture itself, not from the image record, which has a field of the
    // same name.
    const char* rid = relationshipID ? relationshipID->UTF8String() : nullptr;
    w->writeAttributeWithNamespace(nsR(), C("embed"), C(rid ? rid : ""));
    attr(w, "cstate", "print");
    // An opaque picture gets no alpha element. It has to be written while blip is still open, as
    // its child.
    if (imageInfo && imageInfo->alpha < 1) {
        open(w, nsA(), "alphaModFix");
        w->writeAttribute(C("amt"), "%0.0f",
                          JXPPTXClamp(imageInfo->alpha * kJXPPTXAlphaUnit, 0, kJXPPTXAlphaUnit));
        close(w);
    }
    close(w);
    // Each side's share of the picture cut away, in thousandths of a percent.
    open(w, nsA(), "srcRect");
    if (imageInfo) {
        static const char* const kSides[4] = {"l", "t", "r", "b"};
        double shares[4];
        PDXCropSides(imageInfo->crop, shares);
        for (int i = 0; i < 4; ++i) {
            // A quarter cut from one side gives 25000. Sides that round to 0 or less are left out,
            // which the schema reads as no crop.
            long units = std::lround(shares[i] * 100000.0);
            if (units > 0)
                w->writeAttribute(C(kSides[i]), "%ld", units);
        }
    }
    close(w);
    open(w, nsA(), "stretch");
    empty(w, nsA(), "fillRect");
    close(w);
    close(w);
}

void JXPPTXPicture::write_spPr() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "spPr");
    attr(w, "bwMode", "auto");
    open(w, nsA(), "xfrm");
    // A picture without a record is written with a default one: no turn or flip, and a box of zero
    // size at the origin.
    JXPPTXImageInfo empty0;
    const JXPPTXImageInfo& info = imageInfo ? *imageInfo : empty0;
    // The turn and flips are attributes of xfrm, so they must be written before JXPPTXWriteOffExt
    // opens its child elements.
    if (info.rotation != 0)
        w->writeAttribute(C("rot"), "%0.0f", info.rotation * kJXPPTXAngleUnit);
    if (info.flipH)
        attr(w, "flipH", "1");
    if (info.flipV)
        attr(w, "flipV", "1");
    JXPPTXWriteOffExt(w, info.x, info.y, info.width, info.height);
    close(w);
    writeRectangleWithoutFill(w);
    close(w);
}
