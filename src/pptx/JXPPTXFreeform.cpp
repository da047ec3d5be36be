/*
 * Turns a page path and its drawing settings into the XML of one slide shape. The shape retains
 * the path and an info object with colours, sizes and dashes; a writer that finds no info object
 * uses a default one on its stack. For the geometry the path is copied into temporary elements,
 * which write their own guides and points relative to the display origin and are then released.
 * Output goes straight to the XML writer, so the order of the calls is the order of the elements
 * in the slide. Writing can also change the info object: a missing fill or stroke is turned into a
 * transparent one there.
 */
#include "pptx/JXPPTXFreeform.h"

#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "pptx/JXPPTXText.h"
#include "pptx/internal/PPTXXml.h"

#include <cmath>
#include <cstdio>

using namespace jxpptx;

namespace {

// A path of more elements gets no guide and no connection site for each point: they tripled a
// map's slide XML (a pptx seven times the size of its PDF) and the time the office suite takes
// to open it, and nothing is connected to a drawing taken from a page.
constexpr size_t kConnectionSitesMax = 100;

// The copy is made before the old colour is released, so the colour the field already holds may be
// passed in. The field owns the one reference of the copy.
void replaceColorCopy(JXColor*& field, JXColor* color) {
    JXColor* copy = color ? new JXColor(color) : new JXColor();
    if (field)
        field->release();
    field = copy;
}

// Null for a type that is not written with points, such as the end of a sub-path; writePathList
// then writes nothing.
const char* pathElementName(JXPathElementType type) {
    switch (type) {
    case kJXPathElementTypeMoveToPoint:
        return "moveTo";
    case kJXPathElementTypeAddLineToPoint:
        return "lnTo";
    case kJXPathElementTypeAddQuadCurveToPoint:
        return "quadBezTo";
    case kJXPathElementTypeAddCurveToPoint:
        return "cubicBezTo";
    default:
        return nullptr;
    }
}

// Every coordinate of a path point, EMU; the guide formulas and path extents share the range.
double pathCoordinate(double points) {
    return JXPPTXClamp(JXPPTXEMU(points), -kJXPPTXCoordinateMax, kJXPPTXCoordinateMax);
}

// hex is six digits without a leading sign. The alpha element must stay inside srgbClr, as it
// modifies that colour.
void writeColor(JXXMLFileWriter* w, const char* hex, float alpha) {
    open(w, nsA(), "solidFill");
    open(w, nsA(), "srgbClr");
    attr(w, "val", hex);
    open(w, nsA(), "alpha");
    // An alpha of 0.5 is written as 50000; values outside 0 to 1 are clamped.
    w->writeAttribute(C("val"), "%0.0f",
                      JXPPTXClamp(alpha * kJXPPTXAlphaUnit, 0, kJXPPTXAlphaUnit));
    close(w);
    close(w);
    close(w);
}

} // namespace

JXPPTXFreeformInfo::~JXPPTXFreeformInfo() {
    if (fillcolor)
        fillcolor->release();
    if (strokecolor)
        strokecolor->release();
}

// Returns the derived type, so callers need no cast.
JXPPTXFreeformInfo* JXPPTXFreeformInfo::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXFreeformInfo::setFillcolor(JXColor* color) {
    replaceColorCopy(fillcolor, color);
}

void JXPPTXFreeformInfo::setStrokecolor(JXColor* color) {
    replaceColorCopy(strokecolor, color);
}

void JXPPTXFreeformInfo::setStrokeDash(const double* values, int count, double phase) {
    strokeDashPattern.clear();
    if (values && count > 0)
        strokeDashPattern.assign(values, values + count);
    // The cast drops the fraction, so 2.7 is kept as 2. A NaN, an infinity or a magnitude from
    // 1e15 up gives 0 instead of being cast.
    strokeDashPhase = std::isfinite(phase) && std::fabs(phase) < 1e15 ? (long)phase : 0;
}

void JXPPTXFreeformInfo::setDisplayRect(JXRect r) {
    x = r.origin.x;
    y = r.origin.y;
    width = r.size.width;
    height = r.size.height;
}

// The result is either a literal or the buffer itself, which needs room for 8 characters. The next
// call with the same buffer overwrites the text.
static const char* hexOf(char* buffer, bool flag, JXColor* color) {
    if (!flag || !color)
        return "000000";
    auto byte = [](float v) {
        float c = v * 255.0f;
        // Written as a negated test so that a NaN gives 0 along with the negative values. Other
        // values are cut, not rounded: 0.5 gives 127.5, then 127, written as 7F.
        if (!(c > 0))
            return 0;
        return c >= 255 ? 255 : (int)c;
    };
    snprintf(buffer, 8, "%02X%02X%02X", byte(color->red), byte(color->green), byte(color->blue));
    return buffer;
}

// Fill and stroke have a buffer each, so both strings can be in use at once. The pointer is good
// only while this object lives.
const char* JXPPTXFreeformInfo::fillcolorString() {
    return hexOf(colorText_[0], hasFill, fillcolor);
}

const char* JXPPTXFreeformInfo::strokecolorString() {
    return hexOf(colorText_[1], hasStroke, strokecolor);
}

// The numbers are the PDF cap styles: 0 butt, 1 round, 2 projecting square. For an empty result
// writeLine leaves the attribute out.
const char* JXPPTXFreeformInfo::lineCapString() const {
    switch (lineCap) {
    case 0:
        return "flat";
    case 1:
        return "rnd";
    case 2:
        return "sq";
    default:
        return "";
    }
}

JXPPTXPathElement::JXPPTXPathElement(const JXPathElement& e) {
    setWithJXPathElement(e);
}

// Entries past pointCount keep their former values, so readers must stop at pointCount.
void JXPPTXPathElement::setWithJXPathElement(const JXPathElement& e) {
    elementType = e.type;
    pointCount = JXPathElementStoredPoints(e.type);
    for (int i = 0; i < pointCount; ++i)
        points[i] = e.points[i];
}

// Writes the guides connsiteX and connsiteY for the point where the element ends. The connection
// sites in writeCustomGeometry refer to them by these names, so the index must be the same in both
// places.
void JXPPTXPathElement::writeGuideList(JXXMLFileWriter* w, char* ns, JXPoint o, int index,
                                       const char* width, const char* height) {
    if (pointCount <= 0)
        return;
    JXPoint p = points[pointCount - 1];
    float dx = p.x - o.x, dy = p.y - o.y;
    w->writeStartElementWithNamespace(ns, C("gd"));
    w->writeAttribute(C("name"), "connsiteX%d", index);
    // The formula means a times b divided by c. A point 50 points from the origin in a shape 100
    // points wide gives 635000 * w / 1270000, half the current width, so the site follows when the
    // shape is resized.
    w->writeAttribute(C("fmla"), "*/ %0.0f w %s", pathCoordinate(dx), width);
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("gd"));
    w->writeAttribute(C("name"), "connsiteY%d", index);
    w->writeAttribute(C("fmla"), "*/ %0.0f h %s", pathCoordinate(dy), height);
    w->writeEndElement();
}

// The name is checked before anything is opened, so an element that cannot be written leaves no
// empty tag behind.
void JXPPTXPathElement::writePathList(JXXMLFileWriter* w, char* ns, JXPoint o) {
    const char* name = pathElementName(elementType);
    if (pointCount <= 0 || !name)
        return;
    w->writeStartElementWithNamespace(ns, C(name));
    for (int i = 0; i < pointCount; ++i) {
        w->writeStartElementWithNamespace(ns, C("pt"));
        // Both values are widened before the subtraction, so the difference is not rounded to
        // float.
        w->writeAttribute(C("x"), "%0.0f", pathCoordinate((double)points[i].x - (double)o.x));
        w->writeAttribute(C("y"), "%0.0f", pathCoordinate((double)points[i].y - (double)o.y));
        w->writeEndElement();
    }
    w->writeEndElement();
}

void JXPPTXPathElement::writeClosePath(JXXMLFileWriter* w, char* ns) {
    w->writeStartElementWithNamespace(ns, C("close"));
    w->writeEndElement();
}

JXPPTXFreeform::~JXPPTXFreeform() {
    if (path)
        path->release();
    if (freeformInfo)
        freeformInfo->release();
}

JXPPTXFreeform* JXPPTXFreeform::retain() {
    JXObject::retain();
    return this;
}

void JXPPTXFreeform::setPath(JXPath* value) {
    JXReplaceRetained(path, value);
}

void JXPPTXFreeform::setFreeformInfo(JXPPTXFreeformInfo* value) {
    JXReplaceRetained(freeformInfo, value);
}

// A null path gives an empty list. The points are copied, so the elements do not depend on the
// path afterwards.
std::vector<JXPPTXPathElement*> JXPPTXFreeform::CreatePPTXPathElementsWithJXPath(JXPath* p) {
    std::vector<JXPPTXPathElement*> out;
    if (!p)
        return out;
    out.reserve(p->elementCount);
    for (int i = 0; i < p->elementCount; ++i)
        out.push_back(new JXPPTXPathElement(p->elements[i]));
    return out;
}

void JXPPTXFreeform::write_nvSpPr() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "nvSpPr");
    open(w, nsP(), "cNvPr");
    w->writeAttribute(C("id"), "%d", shapeId());
    w->writeAttribute(C("name"), "Freeform %d", shapeId());
    close(w);
    empty(w, nsP(), "cNvSpPr");
    empty(w, nsP(), "nvPr");
    close(w);
}

// The schema fixes the order: transform, geometry, fill, line. Without a path the geometry is left
// out and the rest is still written.
void JXPPTXFreeform::write_spPr() {
    JXXMLFileWriter* w = writer;
    JXPPTXFreeformInfo fallback;
    JXPPTXFreeformInfo* info = freeformInfo ? freeformInfo : &fallback;
    open(w, nsP(), "spPr");
    open(w, nsA(), "xfrm");
    JXPPTXWriteOffExt(w, info->x, info->y, info->width, info->height);
    close(w);
    if (path)
        writeCustomGeometry();
    writeFill();
    writeLine();
    close(w);
}

void JXPPTXFreeform::writeCustomGeometry() {
    JXXMLFileWriter* w = writer;
    JXPPTXFreeformInfo fallback;
    JXPPTXFreeformInfo* info = freeformInfo ? freeformInfo : &fallback;
    char W[64], H[64];
    // These texts are used twice, as the size of the path's coordinate space and as the divisors
    // in the guide formulas. Both uses must agree, or the sites move off the path.
    snprintf(W, sizeof(W), "%0.0f", JXPPTXClamp(JXPPTXEMU(info->width), 0, kJXPPTXExtentMax));
    snprintf(H, sizeof(H), "%0.0f", JXPPTXClamp(JXPPTXEMU(info->height), 0, kJXPPTXExtentMax));
    JXPoint o = info->displayOrigin();
    std::vector<JXPPTXPathElement*> elements = CreatePPTXPathElementsWithJXPath(path);

    // The children of custGeom have a fixed order as well; the lists stay in place even when they
    // are empty.
    open(w, nsA(), "custGeom");
    empty(w, nsA(), "avLst");
    const bool sites = elements.size() <= kConnectionSitesMax;
    open(w, nsA(), "gdLst");
    // The index counts elements without points too, so the guide numbers may have gaps but match
    // those of the sites below.
    for (size_t i = 0; sites && i < elements.size(); ++i)
        elements[i]->writeGuideList(w, nsA(), o, (int)i, W, H);
    close(w);
    empty(w, nsA(), "ahLst");
    open(w, nsA(), "cxnLst");
    for (size_t i = 0; sites && i < elements.size(); ++i) {
        // writeGuideList wrote nothing for such an element, and a site would name a guide that
        // does not exist.
        if (elements[i]->pointCount <= 0)
            continue;
        open(w, nsA(), "cxn");
        w->writeAttribute(C("ang"), "%d", (int)i);
        open(w, nsA(), "pos");
        w->writeAttribute(C("x"), "connsiteX%d", (int)i);
        w->writeAttribute(C("y"), "connsiteY%d", (int)i);
        close(w);
        close(w);
    }
    close(w);
    // The text rectangle is the whole shape, given by the built-in guides for its four edges.
    open(w, nsA(), "rect");
    attr(w, "l", "l");
    attr(w, "t", "t");
    attr(w, "r", "r");
    attr(w, "b", "b");
    close(w);
    open(w, nsA(), "pathLst");
    open(w, nsA(), "path");
    attr(w, "w", W);
    attr(w, "h", H);
    // Every closed sub-path is closed in the output as well, not only the last one.
    for (JXPPTXPathElement* e : elements) {
        if (e->elementType == kJXPathElementTypeCloseSubpath)
            e->writeClosePath(w, nsA());
        else
            e->writePathList(w, nsA(), o);
    }
    close(w);
    close(w);
    close(w); // custGeom
    // Drops the single reference each element was created with; the vector does not do it.
    for (JXPPTXPathElement* e : elements)
        e->release();
}

// A shape without a fill gets a black fill of alpha 0 rather than no fill element. The 0 is stored
// in the info object and stays there after writing.
void JXPPTXFreeform::writeFill() {
    JXXMLFileWriter* w = writer;
    JXPPTXFreeformInfo fallback;
    JXPPTXFreeformInfo* info = freeformInfo ? freeformInfo : &fallback;
    if (!info->hasFill)
        info->fillAlpha = 0;
    writeColor(w, info->fillcolorString(), info->fillAlpha);
}

void JXPPTXFreeform::writeLine() {
    JXXMLFileWriter* w = writer;
    JXPPTXFreeformInfo fallback;
    JXPPTXFreeformInfo* info = freeformInfo ? freeformInfo : &fallback;
    // Here too the line is written but transparent. The width of 1 point is stored, and writeDash
    // reads it later.
    if (!info->hasStroke) {
        info->strokeAlpha = 0;
        info->lineWidth = 1;
    }
    open(w, nsA(), "ln");
    float lw = info->lineWidth < kJXPPTXLineWidthMax ? info->lineWidth : kJXPPTXLineWidthMax;
    if (!(lw >= 0))
        lw = 0;
    // A width of 1.5 points is written as 19050.
    w->writeAttribute(C("w"), "%0.0f", JXPPTXEMU(lw));
    const char* cap = info->lineCapString();
    if (cap[0])
        attr(w, "cap", cap);
    // The colour must come before the dash inside the line element.
    writeColor(w, info->strokecolorString(), info->strokeAlpha);
    writeDash();
    close(w);
}

// The number of values picks the form: none is solid, six is a long dash with two dots, two depend
// on their lengths, and other counts are written as custom dashes.
void JXPPTXFreeform::writeDash() {
    JXXMLFileWriter* w = writer;
    JXPPTXFreeformInfo fallback;
    JXPPTXFreeformInfo* info = freeformInfo ? freeformInfo : &fallback;
    const std::vector<double>& v = info->strokeDashPattern;
    const size_t n = v.size();
    const char* preset = nullptr;
    if (n == 0) {
        preset = "solid";
    } else if (n == 6) {
        preset = "lgDashDotDot";
    } else if (n == 2) {
        // Lengths 0.3 and 4 give dots, as one is under 0.5; 3 and 3 have the ratio 1 and give even
        // dashes; 6 and 2 have the ratio 3 and give long dashes. The first test also keeps a gap
        // of 0 out of the division.
        double d = v[0], s = v[1];
        if (d < kJXPPTXDashDotLimit || s < kJXPPTXDashDotLimit)
            preset = "dot";
        else if (d / s > kJXPPTXDashEvenRatioLow && d / s < kJXPPTXDashEvenRatioHigh)
            preset = "dash";
        else
            preset = "lgDash";
    }
    if (preset) {
        open(w, nsA(), "prstDash");
        attr(w, "val", preset);
        close(w);
        return;
    }
    // Custom dashes are lengths relative to the line width (100000 is one width). An odd
    // pattern repeats, so it is read twice and never past its end.
    const size_t total = (n % 2) ? 2 * n : n;
    // Used as the divisor below, so it must not be 0.
    const double lineWidth = info->lineWidth > 0 ? info->lineWidth : 1;
    auto value = [&](size_t i) {
        double x = v[i % n];
        // An unset value becomes the line width less 2: a width of 5 gives 3, while a width of 1
        // gives -1, which the next test turns into 1.
        if (x > kJXPPTXDashUnsetValue)
            x = info->lineWidth - 2;
        if (x < 0)
            x = 1;
        return JXPPTXClamp(x / lineWidth * kJXPPTXAlphaUnit, 0, kJXPPTXExtentMax);
    };
    open(w, nsA(), "custDash");
    // Each step takes a dash and its gap. The values 4, 2, 1 are read as 4 2, 1 4, 2 1; the total
    // is even, so no dash is left without a gap.
    for (size_t i = 0; i + 1 < total; i += 2) {
        open(w, nsA(), "ds");
        w->writeAttribute(C("d"), "%0.0f", value(i));
        w->writeAttribute(C("sp"), "%0.0f", value(i + 1));
        close(w);
    }
    close(w);
}

// Theme defaults for the shape; the fill and line written in write_spPr take precedence over them.
void JXPPTXFreeform::write_style() {
    JXXMLFileWriter* w = writer;
    // One theme reference: its index and scheme colour, the colour shaded when shade is set.
    auto ref = [&](const char* name, const char* idx, const char* colour, const char* shade) {
        open(w, nsA(), name);
        attr(w, "idx", idx);
        open(w, nsA(), "schemeClr");
        attr(w, "val", colour);
        if (shade != nullptr) {
            open(w, nsA(), "shade");
            attr(w, "val", shade);
            close(w);
        }
        close(w);
        close(w);
    };
    open(w, nsP(), "style");
    // The schema wants the four references in this order. The index is passed as text because the
    // font reference takes a name instead of a number.
    ref("lnRef", "1", "accent1", "50000");
    ref("fillRef", "1", "accent1", nullptr);
    ref("effectRef", "0", "accent1", nullptr);
    ref("fontRef", "minor", "lt1", nullptr);
    close(w);
}

// Writes one paragraph without runs, which the schema needs even when the shape has no text. If
// the shape holds paragraphs, only the last one's alignment and languages are used.
void JXPPTXFreeform::write_txBody() {
    JXXMLFileWriter* w = writer;
    open(w, nsP(), "txBody");
    open(w, nsA(), "bodyPr");
    w->writeAttribute(C("rtlCol"), "%d", bodyProperty.rtlCol ? 1 : 0);
    attr(w, "anchor", bodyProperty.anchor);
    close(w);
    empty(w, nsA(), "lstStyle");
    open(w, nsA(), "p");
    if (!paragraphs.empty()) {
        JXPPTXParagraph* last = paragraphs.back();
        open(w, nsA(), "pPr");
        attr(w, "algn", last->pProperty.algn);
        close(w);
        open(w, nsA(), "endParaRPr");
        attr(w, "lang", last->pProperty.lang);
        attr(w, "altLang", last->pProperty.altLang);
        close(w);
    }
    close(w);
    close(w);
}
