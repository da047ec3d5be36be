#include "word/JXDocxRunTextPath.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxColorText.h"
#include "word/internal/JXDocxShapeIds.h"
#include "word/internal/JXDocxVML.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A text box turned like the path is this much wider than the drawn line, plus an em, and at
// least this many ems high.
constexpr float kBoxWidthRoom = 1.1f;
constexpr float kBoxLineHeight = 1.3f;

} // namespace

void JXDocxRunTextPath::substituteReplacementFont() {
    JXDocx_RPr r = rProperty;
    // The face policy's stand-in names the text whatever faces this machine has.
    const char* font = r.fontNames[0];
    const char* standIn = r.replaceFontNames[0];
    if (standIn[0] != '\0' && strcmp(font, standIn) != 0) {
        if (r.caps) {
            JXString* upper = text->uppercaseString();
            if (upper != nullptr) {
                setText(upper);
            }
        }
        for (int i = 0; i < 4; i++) {
            r.fontNames[i] = r.replaceFontNames[i];
        }
    }
    rProperty = r;
}

// ---- JXDocxTextPathInfo ----

JXDocxTextPathInfo::JXDocxTextPathInfo()
    : filled(false), stroked(false), fillJXColor(nullptr), strokeJXColor(nullptr), strokeweight(0),
      strokeDash(nullptr), strokeDashPhase(0), rotation(0), flipX(false), flipY(false),
      isTextPath(false), rProperty(JXDocxUtilities::defaultRProperty()) {}

JXDocxTextPathInfo::~JXDocxTextPathInfo() {
    for (JXObject* o : {static_cast<JXObject*>(fillJXColor), static_cast<JXObject*>(strokeJXColor),
                        static_cast<JXObject*>(strokeDash)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

JXObject* JXDocxTextPathInfo::copy() {
    JXDocxTextPathInfo* o = new JXDocxTextPathInfo();
    copyPictInfoTo(o);
    o->strokeweight = strokeweight;
    JXReplaceRetained(o->strokeDash, strokeDash);
    o->strokeDashPhase = strokeDashPhase;
    o->rotation = rotation;
    o->flipX = flipX;
    o->flipY = flipY;
    o->isTextPath = isTextPath;
    o->rProperty = rProperty;
    o->setFillColor(fillJXColor);
    o->setStrokeColor(strokeJXColor);
    return o;
}

void JXDocxTextPathInfo::setFillColor(JXColor* color) {
    JXReplaceRetained(fillJXColor, color);
}

void JXDocxTextPathInfo::setStrokeColor(JXColor* color) {
    JXReplaceRetained(strokeJXColor, color);
}

std::string JXDocxTextPathInfo::fillcolorString() {
    return jxcolortext::hexOrWhite(filled ? fillJXColor : nullptr, true);
}

std::string JXDocxTextPathInfo::strokecolorString() {
    return jxcolortext::hexOrWhite(stroked ? strokeJXColor : nullptr, true);
}

// ---- JXDocxRunTextPath ----

JXDocxRunTextPath::JXDocxRunTextPath() : text(new JXString()), textPathInfo(nullptr) {}

JXDocxRunTextPath::~JXDocxRunTextPath() {
    text->release();
    if (textPathInfo != nullptr) {
        textPathInfo->release();
    }
}

JXObject* JXDocxRunTextPath::copy() {
    JXDocxRunTextPath* r = new JXDocxRunTextPath();
    r->rProperty = rProperty;
    r->setText(text);
    if (textPathInfo != nullptr) {
        r->textPathInfo = static_cast<JXDocxTextPathInfo*>(textPathInfo->copy());
    }
    r->pdfFormDepth = pdfFormDepth;
    return r;
}

void JXDocxRunTextPath::setText(JXString* newText) {
    if (newText == text) {
        return;
    }
    JXString* old = text;
    text = newText != nullptr ? new JXString(newText) : new JXString();
    old->release();
}

void JXDocxRunTextPath::setTextPathInfo(JXDocxTextPathInfo* info) {
    JXReplaceRetained(textPathInfo, info);
}

JXRect JXDocxRunTextPath::displayRect() {
    return textPathInfo != nullptr ? textPathInfo->displayRect() : JXRectZero;
}

JXDocxRunPictInfo* JXDocxRunTextPath::getPictInfo() {
    return textPathInfo;
}

void JXDocxRunTextPath::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    w->writeCharacters(const_cast<char*>("["));
    if (text->buffer != nullptr) {
        w->writeCharacters(text->buffer);
    }
    w->writeCharacters(const_cast<char*>("]"));
}

// Written as a turned text box holding the text as a paragraph: a WordArt text path would
// keep the words out of the document's text, and some readers draw no text path at all.
void JXDocxRunTextPath::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr) {
        return;
    }
    JXDocxTextPathInfo empty;
    JXDocxTextPathInfo* info = textPathInfo != nullptr ? textPathInfo : &empty;

    JXDocxShapeIds::DefineTextBoxTypeBeforeRun(w);
    jxvml::startW(w, "r");
    JXDocxUtilities::WriteRProperty(rProperty, w);
    jxvml::startW(w, "pict");

    substituteReplacementFont();

    // The box is centred on the drawn line and turned about its centre. The reader's font may
    // run a little wider than the PDF's, and the line may stand higher than the glyphs' em:
    // the box leaves room for both, and its text does not wrap.
    float width = std::fabs(info->displayWidth);
    float height = std::fabs(info->displayHeight);
    float boxWidth = width * kBoxWidthRoom + rProperty.sz;
    float boxHeight = std::max(height, rProperty.sz * kBoxLineHeight);
    float x = info->displayX - (boxWidth - width) / 2;
    float y = info->displayY - (boxHeight - height) / 2;

    // A turned box goes in a group of its size, which readers turn it in.
    bool turned = info->rotation != 0;
    if (turned)
        jxvml::startTurnGroup(w, x, y, boxWidth, boxHeight, pictZIndex);
    JXDocxShapeIds::StartShape(w, "TextPath", "_x0000_t202");
    jxvml::Style style;
    style.add("position:%s;", "absolute");
    if (turned) {
        style.add("left:%d;top:%d;", 0, 0);
        style.add("width:%ld;", jxvml::groupUnits(boxWidth));
        style.add("height:%ld;", jxvml::groupUnits(boxHeight));
    } else {
        style.add("left:%0.2f;", 0.0);
        style.add("text-align:%s;", "left");
        jxvml::addPageBox(style, x, y, boxWidth, boxHeight);
    }
    if (info->rotation != 0) {
        style.add("rotation:%0.0f;", info->rotation);
    }
    if (info->flipX && info->flipY) {
        style.add("flip:x y;");
    } else if (info->flipX) {
        style.add("flip:x;");
    } else if (info->flipY) {
        style.add("flip:y;");
    }
    if (!turned)
        style.add("z-index:%d;", pictZIndex);
    style.add("mso-wrap-style:%s;", "none");
    style.add("v-text-anchor:%s", "middle");
    jxvml::plain(w, "style", style.text.c_str());
    jxvml::plain(w, "filled", "f");
    jxvml::plain(w, "stroked", "f");

    jxvml::startV(w, "textbox");
    jxvml::plain(w, "inset", "0pt,0pt,0pt,0pt");
    jxvml::startW(w, "txbxContent");
    jxvml::startW(w, "p");
    jxvml::startW(w, "pPr");
    jxvml::startW(w, "spacing");
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("before"),
                                   const_cast<char*>("0"));
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("after"),
                                   const_cast<char*>("0"));
    w->writeEndElement();
    jxvml::startW(w, "jc");
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("val"),
                                   const_cast<char*>("center"));
    w->writeEndElement();
    w->writeEndElement(); // w:pPr
    const char* t = text->buffer != nullptr ? text->buffer : "";
    jxvml::startW(w, "r");
    JXDocx_RPr r = rProperty;
    // The text takes the path's fill; a translucent one (a watermark, say) shows on the white
    // page as its colour faded towards white.
    if (info->filled && info->fillJXColor != nullptr) {
        float a = std::min(std::max(info->alpha, 0.0f), 1.0f);
        auto fade = [a](float c) {
            return (int)std::lround(255.0f - (255.0f - (float)jxcolortext::channel(c)) * a);
        };
        JXColor* fill = info->fillJXColor;
        r.color = JXDocx_Color{fade(fill->red), fade(fill->green), fade(fill->blue), 255};
    }
    JXDocxUtilities::WriteRProperty(r, w, JXDocxTextDirection(t) > 0);
    jxvml::startW(w, "t");
    w->writeAttribute(const_cast<char*>("xml:space"), const_cast<char*>("preserve"));
    w->writeCharacters(const_cast<char*>(t));
    w->writeEndElement(); // w:t
    w->writeEndElement(); // w:r
    w->writeEndElement(); // w:p
    w->writeEndElement(); // w:txbxContent
    w->writeEndElement(); // v:textbox
    if (turned)
        w->writeEndElement(); // v:shape
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, const_cast<char*>("wrap"));
    jxvml::plain(w, "anchorx", "page");
    jxvml::plain(w, "anchory", "page");
    w->writeEndElement();
    if (turned)
        JXDocxShapeIds::EndGroup(w);
    else
        w->writeEndElement(); // v:shape

    w->writeEndElement(); // w:pict
    w->writeEndElement(); // w:r
}
