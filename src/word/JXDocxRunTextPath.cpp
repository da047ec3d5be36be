#include "word/JXDocxRunTextPath.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxColorText.h"
#include "word/internal/JXDocxShapeIds.h"
#include "word/internal/JXDocxVML.h"

#include <cmath>
#include <cstring>

namespace {

bool fontInstalled(const char* name) {
    if (name[0] == '\0') {
        return false;
    }
    JXString* s = new JXString(-1, name);
    bool found = JXPDFFontUtilities::SystemFont_IsFontNameExist(s, true);
    s->release();
    return found;
}

} // namespace

void JXDocxRunTextPath::substituteReplacementFont() {
    JXDocx_RPr r = rProperty;
    if (!fontInstalled(r.fontNames[0]) && fontInstalled(r.replaceFontNames[0])) {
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

void JXDocxRunTextPath::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr) {
        return;
    }
    JXDocxTextPathInfo empty;
    JXDocxTextPathInfo* info = textPathInfo != nullptr ? textPathInfo : &empty;

    jxvml::startW(w, "r");
    JXDocxUtilities::WriteRProperty(rProperty, w);
    jxvml::startW(w, "pict");

    substituteReplacementFont();

    JXDocxShapeIds::StartShape(w, "TextPath", "_x0000_t136");
    jxvml::Style style;
    style.add("position:%s;", "absolute");
    style.add("left:%0.2f;", 0.0);
    style.add("text-align:%s;", "left");
    style.add("margin-left:%0.2fpt;", info->displayX);
    style.add("margin-top:%0.2fpt;", info->displayY);
    style.add("width:%0.2fpt;", std::fabs(info->displayWidth));
    style.add("height:%0.2fpt;", std::fabs(info->displayHeight));
    style.add("mso-position-horizontal-relative:%s;", "page");
    style.add("mso-position-vertical-relative:%s;", "page");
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
    style.add("z-index:%d", pictZIndex);
    jxvml::plain(w, "style", style.text.c_str());
    jxvml::plain(w, "filled", info->filled ? "t" : "f");
    if (info->filled) {
        jxvml::plain(w, "fillcolor", info->fillcolorString().c_str());
    }
    jxvml::plain(w, "stroked", info->stroked ? "t" : "f");
    if (info->stroked) {
        w->writeAttribute(const_cast<char*>("strokeweight"), "%0.0fpt", info->strokeweight);
        jxvml::plain(w, "strokecolor", info->strokecolorString().c_str());
    }

    if (info->alpha < 1) {
        jxvml::startV(w, "fill");
        w->writeAttribute(const_cast<char*>("opacity"), "%0.0ff",
                          info->alpha * jxvml::kOpacityUnit);
        w->writeEndElement();
    }
    jxvml::startO(w, "extrusion");
    w->writeAttributeWithNamespace(gl_namespace_xmlns_v, const_cast<char*>("ext"),
                                   const_cast<char*>("view"));
    jxvml::plain(w, "autorotationcenter", "t");
    w->writeEndElement();
    jxvml::startV(w, "textpath");
    jxvml::plain(w, "style", JXDocxUtilities::TextPathStyleForRProperty(rProperty).c_str());
    jxvml::plain(w, "string", text->buffer != nullptr ? text->buffer : "");
    w->writeEndElement();
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, const_cast<char*>("wrap"));
    jxvml::plain(w, "anchorx", "page");
    jxvml::plain(w, "anchory", "page");
    w->writeEndElement();
    w->writeEndElement(); // v:shape

    w->writeEndElement(); // w:pict
    w->writeEndElement(); // w:r
}
