// The DOCX form of a path run: a VML shape inside a run.
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxVML.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A filled shape thinner than this is written as a stroked line: Word draws no fill that thin.
constexpr float kHairlineFill = 1.0f;
constexpr float kMinStrokeWeight = 0.01f;
// The shape's box is one point larger on every side, so a stroke on its edge is not clipped.
constexpr float kShapeMargin = 1.0f;
// A sub-path that ends this close to its start is closed already as far as a stroke shows.
constexpr float kClosedEndDistance = 0.5f;

// A fill closes every sub-path, as the PDF's fill does, but some readers fill only the
// sub-paths that the path text closes, and leave an open one empty. The closes are written
// out: always for a fill alone, and under a stroke only where the sub-path ends on its start,
// so that no edge the page leaves open gets stroked.
JXPath* newPathClosedForFill(JXPath* path, bool stroked) {
    auto* out = new JXPath();
    if (path == nullptr)
        return out;
    bool open = false;
    JXPoint start = JXPointZero, end = JXPointZero;
    auto closeOpen = [&]() {
        if (open && (!stroked || (std::fabs(end.x - start.x) <= kClosedEndDistance &&
                                  std::fabs(end.y - start.y) <= kClosedEndDistance)))
            out->close(false);
        open = false;
    };
    for (int32_t i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            closeOpen();
            out->moveTo(e.points[0]);
            start = end = e.points[0];
            break;
        case kJXPathElementTypeAddLineToPoint:
            out->lineTo(e.points[0]);
            end = e.points[0];
            open = true;
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            out->quadCurveTo(e.points[0], e.points[1]);
            end = e.points[1];
            open = true;
            break;
        case kJXPathElementTypeAddCurveToPoint:
            out->curveTo(e.points[0], e.points[1], e.points[2]);
            end = e.points[2];
            open = true;
            break;
        case kJXPathElementTypeCloseSubpath:
            out->close(false);
            open = false;
            end = start;
            break;
        }
    }
    closeOpen();
    out->fillMode = path->fillMode;
    out->transform = path->transform;
    return out;
}

} // namespace

void JXDocxRunPath::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr) {
        return;
    }
    jxvml::startW(w, "r");
    JXDocxUtilities::WriteRProperty(rProperty, w);
    if (gl_wordVersion == 2006) {
        JXDocxPathInfo empty;
        JXDocxPathInfo* info = pathInfo != nullptr ? pathInfo : &empty;
        JXRect f = info->displayRect();

        JXPath* written = nullptr;
        if (info->filled && !info->stroked &&
            (f.size.width < kHairlineFill || f.size.height < kHairlineFill)) {
            bool vertical = f.size.width < kHairlineFill;
            written = new JXPath();
            written->moveTo(f.origin.x, f.origin.y);
            if (vertical) {
                written->lineTo(f.origin.x, f.origin.y + f.size.height);
            } else {
                written->lineTo(f.origin.x + f.size.width, f.origin.y);
            }
            info->stroked = true;
            info->filled = false;
            info->setStrokecolor(info->fillJXColor);
            info->strokeweight = vertical ? f.size.width : f.size.height;
        } else if (info->filled) {
            written = newPathClosedForFill(runJXPath, info->stroked);
        } else {
            written = new JXPath(runJXPath);
        }

        int n = pdfScanIndex + 1;
        char shapeType[48];
        if (shapeIdPage > 0) {
            snprintf(shapeType, sizeof(shapeType), "Shape_%d_%d", shapeIdPage, n);
        } else {
            snprintf(shapeType, sizeof(shapeType), "Shape_%d", n);
        }

        // A custom shape (type 100) whose coordinate space is the shape's box: the path is in
        // twentieths of a point of the page, so the box's origin and size in the same units
        // put every point where the page has it. A preset type number would make readers
        // draw that preset (12 is a star) instead of the path.
        double boxX = (f.origin.x - kShapeMargin) * 20.0;
        double boxY = (f.origin.y - kShapeMargin) * 20.0;
        double boxWidth = (f.size.width + 2 * kShapeMargin) * 20.0;
        double boxHeight = (f.size.height + 2 * kShapeMargin) * 20.0;
        JXString* pathText = written->textString(20);
        std::string vmlPath =
            pathText != nullptr && pathText->buffer != nullptr ? pathText->buffer : "";
        if (pathText != nullptr) {
            pathText->release();
        }
        written->release();
        vmlPath += "e";

        jxvml::startW(w, "pict");
        jxvml::startV(w, "shapetype");
        jxvml::plain(w, "id", shapeType);
        w->writeAttribute(const_cast<char*>("coordorigin"), "%0.0f,%0.0f", boxX, boxY);
        w->writeAttribute(const_cast<char*>("coordsize"), "%0.0f,%0.0f", boxWidth, boxHeight);
        w->writeAttributeWithNamespace(gl_namespace_xmlns_o, const_cast<char*>("spt"),
                                       const_cast<char*>("100"));
        jxvml::plain(w, "path", vmlPath.c_str());
        jxvml::startV(w, "stroke");
        jxvml::plain(w, "joinstyle", "miter");
        w->writeEndElement(); // v:stroke
        w->writeEndElement(); // v:shapetype

        jxvml::startV(w, "shape");
        w->writeAttribute(const_cast<char*>("id"), "WS_%s", shapeType);
        w->writeAttribute(const_cast<char*>("type"), "#%s", shapeType);
        // The shape restates its geometry: readers that take a custom type's path only from
        // the shape itself draw nothing otherwise.
        w->writeAttribute(const_cast<char*>("coordorigin"), "%0.0f,%0.0f", boxX, boxY);
        w->writeAttribute(const_cast<char*>("coordsize"), "%0.0f,%0.0f", boxWidth, boxHeight);
        jxvml::plain(w, "path", vmlPath.c_str());
        w->writeAttribute(const_cast<char*>("alt"),
                          "%s, Index(%d), Rect(%0.0f, %0.0f, %0.0f, %0.0f), Stroked(%d), "
                          "Filled(%d)",
                          LineTypeString(runLineType), n, f.origin.x, f.origin.y, f.size.width,
                          f.size.height, info->stroked ? 1 : 0, info->filled ? 1 : 0);
        jxvml::Style style;
        style.add("position:%s;", "absolute");
        style.add("left:%0.2f;", 0.0);
        style.add("top:%0.2f;", 0.0);
        style.add("text-align:%s;", "left");
        style.add("width:%0.2fpt;", f.size.width + 2 * kShapeMargin);
        style.add("height:%0.2fpt;", f.size.height + 2 * kShapeMargin);
        style.add("mso-position-horizontal-relative:%s;", "page");
        style.add("margin-left:%0.2fpt;", f.origin.x - kShapeMargin);
        if (anchorParagraph != nullptr && gl_docxLayoutHooks.paragraphFrameY != nullptr) {
            style.add("mso-position-vertical-relative:%s;", "paragraph");
            style.add("margin-top:%0.2fpt;",
                      f.origin.y - gl_docxLayoutHooks.paragraphFrameY(anchorParagraph) -
                          kShapeMargin);
        } else {
            style.add("mso-position-vertical-relative:%s;", "page");
            style.add("margin-top:%0.2fpt;", f.origin.y - kShapeMargin);
        }
        style.add("z-index:%d", pictZIndex);
        jxvml::plain(w, "style", style.text.c_str());
        jxvml::plain(w, "filled", info->filled ? "t" : "f");
        if (info->filled) {
            jxvml::plain(w, "fillcolor", info->fillcolorString(true).c_str());
        }
        jxvml::plain(w, "stroked", info->stroked ? "t" : "f");
        if (info->stroked) {
            w->writeAttribute(const_cast<char*>("strokeweight"), "%0.2fpt",
                              std::max(kMinStrokeWeight, info->strokeweight));
            jxvml::plain(w, "strokecolor", info->strokecolorString(true).c_str());
        }

        if (info->filled) {
            jxvml::startV(w, "fill");
            jxvml::plain(w, "type", "solid");
            w->writeEndElement();
            float opacity = info->alpha * info->fillAlpha;
            if (opacity < 1) {
                jxvml::startV(w, "fill");
                w->writeAttribute(const_cast<char*>("opacity"), "%0.0ff",
                                  opacity * jxvml::kOpacityUnit);
                w->writeEndElement();
            }
        } else {
            jxvml::startV(w, "fill");
            jxvml::plain(w, "opacity", "0");
            w->writeEndElement();
        }
        if (info->stroked && info->alpha * info->strokeAlpha < 1) {
            jxvml::startV(w, "stroke");
            w->writeAttribute(const_cast<char*>("opacity"), "%0.0ff",
                              info->alpha * info->strokeAlpha * jxvml::kOpacityUnit);
            w->writeEndElement();
        }
        if (info->stroked && info->strokeDash != nullptr && info->strokeDash->count > 0) {
            jxvml::startV(w, "stroke");
            const char* dash =
                LineDashTypeStringForDashPattern(info->strokeDash, info->strokeweight, 2006);
            if (dash != nullptr) {
                jxvml::plain(w, "dashstyle", dash);
            }
            if (info->strokeDashPhase > 0) {
                jxvml::plain(w, "dashPhase", info->strokeDashPhaseString().c_str());
            }
            w->writeEndElement();
        }
        w->writeEndElement(); // v:shape

        w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, const_cast<char*>("wrap"));
        jxvml::plain(w, "type", "none");
        w->writeEndElement();
        w->writeEndElement(); // w:pict
    }
    w->writeEndElement(); // w:r
}
