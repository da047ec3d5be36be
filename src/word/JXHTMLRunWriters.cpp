// The HTML form of the page objects: text runs as spans, pictures as img elements, shapes as
// SVG, turned text as placed boxes, and the paragraphs that hold them. Lengths are page points
// written in rem in the exact page layout, or in percent of the container in text flow.
#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/JXHTMLDocument.h"
#include "word/JXHTMLPageWriter.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXHTMLUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Text flow measures against an A4 page when the section gives no width.
constexpr float kDefaultPageWidth = 596.0f;
constexpr float kDefaultLeftMargin = 2.4f;
constexpr float kMinPageWidth = 10.0f;
// Text flow leaves out pictures that are tall slivers (rules and bars drawn as images).
constexpr float kSliverMinHeight = 128.0f;
constexpr float kSliverRatio = 4.0f;
// Shapes wider than this keep a readable size when the window narrows.
constexpr float kMinShapeWidth = 240.0f;
// A filled shape thinner than this is drawn as a stroked line, as in the docx output.
constexpr float kHairlineFill = 1.0f;
constexpr float kMinStrokeWeight = 0.01f;
// The stacking value of pictures starts far below zero in the page model; CSS gets it from 1.
constexpr int32_t kPictZIndexOffset = 251657499;
// No paragraph line is drawn lower than this, so even an empty line shows.
constexpr float kMinLineHeight = 5.0f;

char* C(const char* text) {
    return const_cast<char*>(text);
}

using jxhtml::conv;
using jxhtml::kExactLayout;
using jxhtml::kTextFlowLayout;
using jxhtml::layoutOf;
using jxhtml::unit;
using jxhtml::unitType;

int32_t mappedZIndex(int32_t z) {
    return z < 0 ? z + kPictZIndexOffset : z;
}

// Writes the style attribute unless nothing was collected.
void writeStyle(JXHTMLFileWriter* w, JXString* style) {
    if (style->byteLength > 0) {
        w->writeAttributeWithName(C("style"), C(style->UTF8String()));
    }
}

void writeBox(JXHTMLFileWriter* w, JXRect r) {
    w->writeAttributeWithName(C("jx-pdf-x"), "%0.2f", r.origin.x);
    w->writeAttributeWithName(C("jx-pdf-y"), "%0.2f", r.origin.y);
    w->writeAttributeWithName(C("jx-pdf-width"), "%0.2f", r.size.width);
    w->writeAttributeWithName(C("jx-pdf-height"), "%0.2f", r.size.height);
}

void appendPlacement(JXString* s, JXRect r) {
    s->appendFormat("left: %0.2f%s;", conv(r.origin.x), unit());
    s->appendFormat("top: %0.2f%s;", conv(r.origin.y), unit());
    s->appendFormat("width: %0.2f%s;", conv(r.size.width), unit());
    s->appendFormat("height: %0.2f%s;", conv(r.size.height), unit());
}

// Page width and left margin that text flow measures against.
void pageMeasures(JXDocx_SectPr* s, float* width, float* left) {
    *width = s != nullptr && s->pgSz.width > kMinPageWidth ? s->pgSz.width : kDefaultPageWidth;
    *left = s != nullptr ? s->pgMar.left : kDefaultLeftMargin;
}

// Text flow: the object's offset and width in percent of its container, or of the page.
void appendFlowPlacement(JXString* s, JXRect r, JXRect container, bool byContainer, float page,
                         float left) {
    if (byContainer && container.size.width > 0) {
        s->appendFormat("margin-left: %0.2f%%;",
                        (r.origin.x - container.origin.x) * 100.0f / container.size.width);
        s->appendFormat("width: %0.2f%%;", r.size.width * 100.0f / container.size.width);
    } else {
        s->appendFormat("margin-left: %0.2f%%;", (r.origin.x - left) * 100.0f / page);
        s->appendFormat("width: %0.2f%%;", r.size.width * 100.0f / page);
    }
}

long codePoints(const char* text) {
    long n = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            n++;
        }
    }
    return n;
}

} // namespace

// ---- text runs ----

JXString* JXDocxRunText::newHTMLStyle() {
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    JXDocx_RPr r = rProperty;
    r.spacing = htmlSpacing;
    long n = codePoints(text->UTF8String());
    if (n >= 2) {
        r.spacing /= n;
    }
    JXString* style = new JXString();
    JXHTMLUtilities::WriteRProperty(o, style, r, paragraphProperty);
    return style;
}

void JXDocxRunText::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr || text == nullptr || text->byteLength == 0) {
        return;
    }
    JXString* style = newHTMLStyle();
    w->writeStartElementWithName(C("span"), true);
    writeStyle(w, style);
    style->release();
    // Right-to-left text is stored in reading order; the browser lays it out.
    if (JXDocxTextDirection(text->UTF8String()) > 0)
        w->writeAttributeWithName(C("dir"), C("rtl"));
    w->writeCharacters(text->buffer, false);
    w->writeEndElement(true);
}

void JXDocxRunText::WriteSpanWithWriter_HTML(JXHTMLFileWriter* w, JXString* style,
                                             const std::string& text) {
    if (w == nullptr || text.empty()) {
        return;
    }
    w->writeStartElementWithName(C("span"), true);
    writeStyle(w, style);
    if (JXDocxTextDirection(text.c_str()) > 0)
        w->writeAttributeWithName(C("dir"), C("rtl"));
    w->writeCharacters(const_cast<char*>(text.c_str()), false);
    w->writeEndElement(true);
}

void JXDocxRunTab::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    const int layout = layoutOf(JXHTMLUtilities::CurrentOptions());
    if (dotLeader && !leaderText.empty() && layout == kExactLayout) {
        writeLeader_HTML(w);
        return;
    }
    w->writeStartElementWithName(C("span"), true);
    w->writeAttributeWithName(C("class"), C("tab"));
    w->writeAttributeWithName(C("jx-pdf-width"), "%0.2fpx", tabWidth);
    if (layout == kExactLayout) {
        // The gap holds a space, so that text selected, copied or extracted from the page
        // keeps the cells apart; as a block of the gap's width the space adds nothing to it.
        w->writeAttributeWithName(C("style"), "display: inline-block; width: %0.2f%s;",
                                  conv(std::max(tabWidth, 0.0f)), unit());
        w->writeCharacters(C(" "), true);
    } else if (layout == kTextFlowLayout) {
        w->writeCharacters(C("&nbsp;"), true);
    }
    w->writeEndElement(true);
}

// A block of the jump's width holding the dots, set against the page number as the page sets
// them; the letter spacing spreads them over the jump and the width keeps the number in place
// whatever the face's dots measure.
void JXDocxRunTab::writeLeader_HTML(JXHTMLFileWriter* w) {
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    w->writeStartElementWithName(C("span"), true);
    w->writeAttributeWithName(C("class"), C("tab leader"));
    w->writeAttributeWithName(C("jx-pdf-width"), "%0.2fpx", tabWidth);
    JXString* style = new JXString();
    style->appendFormat("display: inline-block; width: %0.2f%s; text-align: right; overflow: clip;",
                        conv(std::max(tabWidth, 0.0f)), unit());
    JXHTMLUtilities::WriteRProperty(o, style, rProperty, paragraphProperty);
    writeStyle(w, style);
    style->release();
    w->writeCharacters(const_cast<char*>(leaderText.c_str()), false);
    w->writeEndElement(true);
}

// ---- pictures ----

void JXDocxRunImage::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr || imageInfo == nullptr) {
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = layoutOf(o);
    JXRect r = imageInfo->displayRect();
    if (layout == kTextFlowLayout && r.size.height > kSliverMinHeight &&
        r.size.height > kSliverRatio * r.size.width) {
        return;
    }
    // A cropped picture shows through a box of the shown part, which holds the whole picture
    // placed so that the part fills it.
    const bool cropped = imageInfo->isCropped();
    w->writeStartElement(C(cropped ? "div" : "img"));
    w->writeAttributeWithName(C("class"), C("image"));
    writeBox(w, r);
    JXString* style = new JXString();
    if (cropped) {
        style->appendFormat("overflow: hidden;");
        if (layout == kTextFlowLayout) {
            // The box has no content to give it a height, and holds the picture in place.
            style->appendFormat("position: relative;");
            style->appendFormat("aspect-ratio: %0.2f / %0.2f;", r.size.width, r.size.height);
        }
    }
    if (layout == kExactLayout) {
        appendPlacement(style, r);
    } else if (layout == kTextFlowLayout) {
        float page, left;
        pageMeasures(sectProperty, &page, &left);
        if (pictZIndex >= 0 && !cropped) {
            style->appendFormat("position: static;");
        }
        style->appendFormat("display: %s;", r.size.width > page / 2 ? "block" : "inline-block");
        appendFlowPlacement(style, r, containerFrame, pictZIndex >= 0, page, left);
        style->appendFormat("max-width: %0.2f%s;", conv(r.size.width), unit());
        style->appendFormat("max-height: %0.2f%s;", conv(r.size.height), unit());
    }
    // One transform declaration: a second one would replace the rotation.
    std::string transform;
    if (imageInfo->rotation != 0) {
        char buffer[48];
        snprintf(buffer, sizeof buffer, "rotate(%0.2fdeg)", imageInfo->rotation);
        transform = buffer;
    }
    if (imageInfo->flipX || imageInfo->flipY) {
        const char* flip = imageInfo->flipX && imageInfo->flipY ? "scaleX(-1) scaleY(-1)"
                           : imageInfo->flipX                   ? "scaleX(-1)"
                                                                : "scaleY(-1)";
        transform += transform.empty() ? flip : std::string(" ") + flip;
    }
    if (!transform.empty()) {
        style->appendFormat("transform:%s;", transform.c_str());
    }
    if (imageInfo->alpha < 1) {
        style->appendFormat("opacity:%0.2f;", imageInfo->alpha);
    }
    style->appendFormat("z-index: %d;", mappedZIndex(pictZIndex));
    writeStyle(w, style);
    style->release();
    if (cropped) {
        const JXRect c = imageInfo->crop;
        w->writeStartElement(C("img"));
        w->writeAttributeWithName(
            C("style"),
            "position: absolute; left: %0.4f%%; top: %0.4f%%; width: %0.4f%%; height: %0.4f%%; "
            "max-width: none; max-height: none;",
            -c.origin.x * 100.0f / c.size.width,
            -(1 - c.origin.y - c.size.height) * 100.0f / c.size.height, 100.0f / c.size.width,
            100.0f / c.size.height);
    }
    if (imagePath != nullptr && imagePath->byteLength > 0) {
        JXHTMLDocument::WriteImageSource(o != nullptr ? o->htmlMergeResources : 0, w,
                                         imagePath->UTF8String());
    }
    if (cropped) {
        w->writeEndElement(false); // img
    }
    w->writeEndElement(false);
}

// ---- shapes ----

void JXDocxRunPath::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr || pathInfo == nullptr || runJXPath == nullptr) {
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = layoutOf(o);
    JXRect r = pathInfo->displayRect();
    bool filled = pathInfo->filled;
    bool stroked = pathInfo->stroked;
    float weight = pathInfo->strokeweight;
    std::string strokeColor = pathInfo->strokecolorString(true);
    JXPath* path = nullptr;
    // A fill too thin to show is drawn as a line of its width.
    if (filled && !stroked && (r.size.width < kHairlineFill || r.size.height < kHairlineFill)) {
        bool vertical = r.size.width < kHairlineFill;
        path = new JXPath();
        path->moveTo(r.origin.x, r.origin.y);
        if (vertical) {
            path->lineTo(r.origin.x, r.origin.y + r.size.height);
        } else {
            path->lineTo(r.origin.x + r.size.width, r.origin.y);
        }
        stroked = true;
        filled = false;
        strokeColor = pathInfo->fillcolorString(true);
        weight = vertical ? r.size.width : r.size.height;
    } else {
        path = new JXPath(runJXPath);
    }
    // The stroke is drawn half outside the path: the box grows to hold it.
    if (stroked && r.size.width < weight) {
        r.origin.x -= weight;
        r.size.width += 2 * weight;
    }
    if (stroked && r.size.height < weight) {
        r.origin.y -= weight;
        r.size.height += 2 * weight;
    }

    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("shape"));
    writeBox(w, r);
    JXString* style = new JXString();
    if (layout == kExactLayout) {
        style->appendFormat("display: block;");
        appendPlacement(style, r);
        // A shape that nothing covers stands in front, as in the docx, over the pictures drawn
        // before it (a form's box frames under its tick); the others stay beneath every
        // picture and text box.
        if (pictZIndex >= 0) {
            style->appendFormat("z-index: %d;", pictZIndex);
        }
    } else if (layout == kTextFlowLayout) {
        float page, left;
        pageMeasures(sectProperty, &page, &left);
        const bool wide = r.size.width > page / 2;
        const bool rule = runLineType == 1 || runLineType == 2 || runLineType == 6;
        const bool hidden = rule || (wide && r.size.height > page / 2);
        if (hidden) {
            style->appendFormat("position: absolute;display: none;");
        } else {
            style->appendFormat("display: %s;", wide ? "block" : "inline-block");
        }
        if (r.size.width > kMinShapeWidth) {
            style->appendFormat("min-width: %0.2f%s;", conv(kMinShapeWidth), unit());
        }
        appendFlowPlacement(style, r, containerFrame, !hidden, page, left);
        style->appendFormat("max-width: %0.2f%s;", conv(r.size.width), unit());
        style->appendFormat("max-height: %0.2f%s;", conv(r.size.height), unit());
    }
    writeStyle(w, style);
    style->release();

    w->writeStartElement(C("svg"));
    w->writeAttributeWithName(C("class"), C("graphic"));
    w->writeAttributeWithName(C("viewbox"), "%0.2f,%0.2f,%0.2f,%0.2f", r.origin.x, r.origin.y,
                              r.size.width, r.size.height);
    w->writeAttributeWithName(C("style"),
                              "display: block; left: 0.00rem; top: -0.00rem;width: %0.2f%s;"
                              "height: %0.2f%s;z-index: %d;",
                              conv(r.size.width), unit(), conv(r.size.height), unit(),
                              mappedZIndex(pictZIndex));
    w->writeAttributeWithName(C("id"), "WS_Shape_%d", pdfScanIndex + 1);

    w->writeStartElement(C("path"));
    JXString* d = path->svgString(1);
    if (d != nullptr) {
        w->writeAttributeWithName(C("d"), C(d->UTF8String()));
        d->release();
    }
    path->release();
    std::string fill = filled ? pathInfo->fillcolorString(true) : "none";
    w->writeAttributeWithName(C("fill"), C(fill.c_str()));
    w->writeAttributeWithName(C("stroke"), C(stroked ? strokeColor.c_str() : "none"));
    if (stroked) {
        w->writeAttributeWithName(C("stroke-width"), "%0.4f", std::max(kMinStrokeWeight, weight));
        float alpha = pathInfo->alpha * pathInfo->strokeAlpha;
        if (alpha < 1) {
            w->writeAttributeWithName(C("stroke-opacity"), "%0.4f", alpha);
        }
    }
    if (filled) {
        float alpha = pathInfo->alpha * pathInfo->fillAlpha;
        if (alpha < 1) {
            w->writeAttributeWithName(C("fill-opacity"), "%0.4f", alpha);
        }
    }
    std::string dash;
    if (pathInfo->strokeDashPatternString(&dash) && !dash.empty()) {
        w->writeAttributeWithName(C("stroke-dasharray"), C(dash.c_str()));
    }
    w->writeEndElement(false); // path
    w->writeEndElement(false); // svg
    w->writeEndElement(false); // div
}

// ---- text boxes ----

void JXDocxRunTextBox::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = layoutOf(o);
    JXDocxTextBoxInfo empty;
    JXDocxTextBoxInfo* info = textBoxInfo != nullptr ? textBoxInfo : &empty;
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("textbox"));
    JXString* style = new JXString();
    if (info->filled) {
        style->appendFormat("background-color: %s;", info->fillcolorString().c_str());
    }
    if (info->stroked) {
        style->appendFormat("border: %0.2fpt solid %s;", info->strokeWeight,
                            info->strokecolorString().c_str());
    }
    if (info->distanceTop > 0 && info->distanceRight > 0 && info->distanceBottom > 0 &&
        info->distanceLeft > 0) {
        style->appendFormat("padding: %0.0fpt %0.0fpt %0.0fpt %0.0fpt;", info->distanceTop,
                            info->distanceRight, info->distanceBottom, info->distanceLeft);
    }
    if (layout == kExactLayout) {
        const float x = info->displayX, y = info->displayY;
        const float width = info->displayWidth, height = info->displayHeight;
        float left = x, top = y;
        const char* mode = "writing-mode: horizontal-tb;";
        const int rotation = static_cast<int>(std::lround(info->rotation));
        if (rotation == 90) {
            left = x - width;
            mode = "writing-mode: vertical-rl; direction:rtl;";
        } else if (rotation == 180) {
            left = x - width;
            top = y + height;
            mode = "writing-mode: horizontal-tb;transform: rotate(180deg);";
        } else if (rotation == 270) {
            top = y - height;
            mode = "writing-mode: vertical-lr; direction:ltr;transform: rotate(180deg);";
        }
        style->appendFormat("left: %0.2f%s;top: %0.2f%s;width:  %0.2f%s;height: %0.2f%s;%s",
                            conv(left), unit(), conv(top), unit(), conv(width), unit(),
                            conv(height), unit(), mode);
    } else if (layout == kTextFlowLayout) {
        style->appendFormat("display: none;");
    }
    style->appendFormat("z-index: %d;", pictZIndex);
    writeStyle(w, style);
    style->release();
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("textbox-content"));
    _writeParagraphs_HTML(w);
    w->writeEndElement(false);
    w->writeEndElement(false);
}

// Laid-out sections are written by the layout's own writers once boxes are laid out with
// them; until then a box holds its paragraphs.
void JXDocxRunTextBox::_writeParagraphs_HTML(JXHTMLFileWriter* w) {
    bool wrote = false;
    for (long i = 0; i < pageSections->count; i++) {
        auto* s =
            dynamic_cast<JXDocxPageSection*>(pageSections->objectAtIndex(static_cast<int>(i)));
        if (s == nullptr) {
            continue;
        }
        s->containerFrame = displayRect();
        s->JXDocxObject::sectProperty = sectProperty;
        s->writeWithWriter_HTML(w, false);
        wrote = true;
    }
    const bool fromSections = wrote;
    for (long i = 0; !fromSections && i < paragraphs->count; i++) {
        auto* p = dynamic_cast<JXDocxObject*>(paragraphs->objectAtIndex(static_cast<int>(i)));
        if (p == nullptr) {
            continue;
        }
        if (gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict != nullptr) {
            gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict(p);
        }
        p->containerFrame = displayRect();
        p->sectProperty = sectProperty;
        p->writeWithWriter_HTML(w, false);
        wrote = true;
    }
    if (!wrote) {
        float height = textBoxInfo != nullptr ? textBoxInfo->displayHeight : 0;
        w->writeStartElement(C("p"));
        w->writeAttributeWithName(C("style"), "font-size: %0.2f%s;", conv(height), unit());
        w->writeEndElement(true);
    }
}

void JXDocxTextBoxParagraph::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    JXDocx_PPr p = pProperty;
    p.spacing.line = std::max(p.spacing.line, kMinLineHeight);
    JXDocx_RPr r = p.rPr;
    if (runs->count > 0) {
        r = static_cast<JXDocxRunText*>(runs->objectAtIndex(0))->rProperty;
    }
    p.rPr = r;
    JXDocx_SectPr s =
        sectProperty != nullptr ? *sectProperty : JXDocxUtilities::defaultSectPropertyHidden();
    w->writeStartElement(C("p"));
    JXString* style = new JXString();
    JXHTMLUtilities::WritePProperty(o, style, p, r, s, JXDocxUtilities::defaultTabsProperty(),
                                    false, false, 0);
    JXHTMLUtilities::WriteRProperty(o, style, r, nullptr);
    writeStyle(w, style);
    style->release();
    for (long i = 0; i < runs->count; i++) {
        auto* run = static_cast<JXDocxRunText*>(runs->objectAtIndex(static_cast<int>(i)));
        JXDocx_PPr* previous = run->paragraphProperty;
        run->paragraphProperty = &p;
        run->writeWithWriter_HTML(w, false);
        run->paragraphProperty = previous;
    }
    w->writeEndElement(true);
}

// ---- text paths ----

void JXDocxRunTextPath::writeWithWriter_HTML(JXHTMLFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = layoutOf(o);
    // Text flow keeps the words where they stand in the flow, upright and wrapped like the
    // text around them: a page drawn at an odd angle would otherwise give no text at all.
    const bool flowing = layout == kTextFlowLayout;
    substituteReplacementFont();
    JXDocxTextPathInfo empty;
    JXDocxTextPathInfo* info = textPathInfo != nullptr ? textPathInfo : &empty;
    JXDocx_RPr r = rProperty;
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("textpath"));
    JXString* style = new JXString();
    if (layout == kExactLayout) {
        JXRect b = info->displayRect();
        style->appendFormat("left: %0.2f%s;top: %0.2f%s;width:  %0.2f%s;height: %0.2f%s;",
                            conv(b.origin.x), unit(), conv(b.origin.y), unit(), conv(b.size.width),
                            unit(), conv(b.size.height), unit());
    }
    if (r.fontNames[0][0] != '\0') {
        style->appendFormat("font-family:%s;",
                            JXHTMLUtilities::CSSFontFamily(r.fontNames[0], r.styleFlag).c_str());
    }
    if (r.bold) {
        style->appendFormat("font-weight:bold;");
    }
    if (r.italic) {
        style->appendFormat("font-style:italic;");
    }
    // Both lines in one declaration: a second one would replace the first.
    if (r.underline != 0 && r.strike != 0) {
        style->appendFormat("text-decoration:underline line-through;");
    } else if (r.underline != 0) {
        style->appendFormat("text-decoration:underline;");
    } else if (r.strike != 0) {
        style->appendFormat("text-decoration:line-through;");
    }
    if (r.caps) {
        style->appendFormat("text-transform:uppercase;");
    }
    if (info->filled) {
        style->appendFormat("color: %s;", info->fillcolorString().c_str());
    }
    if (flowing) {
        style->appendFormat("white-space:normal;");
    } else if (info->rotation != 0) {
        style->appendFormat("transform:rotate(%0.0fdeg);", info->rotation);
    }
    if (info->alpha < 1) {
        style->appendFormat("opacity:%0.2f;", info->alpha);
    }
    style->appendFormat("z-index:%d;", pictZIndex);
    writeStyle(w, style);
    style->release();
    w->writeCharacters(text->buffer != nullptr ? text->buffer : C(""), false);
    w->writeEndElement(true);
}
