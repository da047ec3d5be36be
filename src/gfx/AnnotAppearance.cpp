// Appearance streams for form fields: background, border, then the field's value, caption or
// mark as content-stream text in appearBuf.
#include "fonts/GfxFont.h"
#include "gfx/Annot.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "pdf/Lexer.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bezier control-point distance for a quarter circle.
const double bezierCircle = 0.55228475;

// Parent chains longer than this are taken as malformed.
const int maxParentDepth = 64;

// Field flag bits (Ff).
const int fieldFlagMultiline = 1 << 12;
const int fieldFlagPassword = 1 << 13;
const int fieldFlagRadio = 1 << 15;
const int fieldFlagPushbutton = 1 << 16;
const int fieldFlagCombo = 1 << 17;
const int fieldFlagMultiSelect = 1 << 21;
const int fieldFlagComb = 1 << 24;

bool nonEmptyArray(Object* obj) {
    return obj->isArray() && obj->arrayGetLength() > 0;
}

double byteWidth(GfxFont* font, unsigned char c) {
    if (font && !font->isCIDFont()) {
        return static_cast<Gfx8BitFont*>(font)->getWidth(c);
    }
    return 0.5;
}

double textWidth(GString* text, GfxFont* font) {
    if (font && !font->isCIDFont()) {
        double w = 0;
        for (int i = 0; i < text->getLength(); ++i) {
            w += byteWidth(font, (unsigned char)text->getChar(i));
        }
        return w;
    }
    return 0.5 * text->getLength();
}

double quaddedX(int quadding, double dx, double bw, double width) {
    switch (quadding) {
    case 1:
        return (dx - width) / 2;
    case 2:
        return dx - bw - 2 - width;
    default:
        return bw + 2;
    }
}

// The automatic font size for text of the given unscaled width.
double autoSize(double h, double w, double bw, double width) {
    double size = h - 2 * bw;
    if (width > 0) {
        size = std::min(size, (w - 4 - 2 * bw) / width);
    }
    return floor(size);
}

void setToken(GList* tok, int i, GString* s) {
    delete (GString*)tok->get(i);
    tok->put(i, s);
}

// Writes a chosen font size into the Tf operands, when the DA has a Tf.
void setFontSizeToken(GList* tok, int tfPos, double fontSize) {
    if (tfPos >= 0) {
        setToken(tok, tfPos + 1, GString::format("{0:.2f}", fontSize));
    }
}

// A field's text string as code points (ISO 32000-2 §7.9.2.2): UTF-16BE after its mark, with
// surrogate pairs joined; UTF-8 after its mark; else PDFDocEncoding, where a byte the table
// leaves undefined stands for itself. *pdfDoc tells the last kind, whose bytes line up with
// the code points.
std::vector<Unicode> decodeFieldText(GString* text, bool* pdfDoc) {
    const unsigned char* p = (const unsigned char*)text->getCString();
    const int n = text->getLength();
    std::vector<Unicode> out;
    *pdfDoc = false;
    if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
        for (int i = 2; i + 1 < n; i += 2) {
            Unicode u = ((Unicode)p[i] << 8) | p[i + 1];
            if (u >= 0xd800 && u < 0xdc00 && i + 3 < n) {
                const Unicode low = ((Unicode)p[i + 2] << 8) | p[i + 3];
                if (low >= 0xdc00 && low < 0xe000) {
                    u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            out.push_back(u);
        }
    } else if (n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf) {
        for (int i = 3; i < n;) {
            const unsigned char c = p[i];
            const int len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
            Unicode u = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
            bool ok = len > 0 && i + len <= n;
            for (int k = 1; ok && k < len; ++k) {
                ok = (p[i + k] & 0xc0) == 0x80;
                u = (u << 6) | (p[i + k] & 0x3f);
            }
            // A broken sequence counts one byte as a character it cannot name.
            out.push_back(ok ? u : 0xfffd);
            i += ok ? len : 1;
        }
    } else {
        *pdfDoc = true;
        for (int i = 0; i < n; ++i) {
            out.push_back(pdfDocEncoding[p[i]] ? pdfDocEncoding[p[i]] : p[i]);
        }
    }
    return out;
}

bool sameFieldText(GString* a, GString* b) {
    bool pdfDoc;
    return decodeFieldText(a, &pdfDoc) == decodeFieldText(b, &pdfDoc);
}

// The field's text in the one-byte codes of the DA font, so that the glyphs shown read as the
// text: a code the font gives the character to, else the character's own byte when it has
// one. A character the font has no code for is shown as the byte it would take without a
// font, or "?", and its entry of *actualText (0 for the others) names it, to be marked as
// the glyph's ActualText. Line ends and blanks keep their bytes, which the layout reads.
GString* encodeFieldText(GString* text, GfxFont* font, std::vector<Unicode>* actualText) {
    bool pdfDoc;
    const std::vector<Unicode> chars = decodeFieldText(text, &pdfDoc);
    // What the font shows for each byte; only a font of one-byte codes is asked, and one that
    // names no character at all tells nothing.
    Unicode shown[256];
    bool known = false;
    if (font && !font->isCIDFont() && static_cast<Gfx8BitFont*>(font)->readsSingleBytes()) {
        auto* simple = static_cast<Gfx8BitFont*>(font);
        for (int c = 0; c < 256; ++c) {
            char b = (char)c;
            CharCode code;
            Unicode u[8];
            int uLen;
            double dx, dy, ox, oy;
            simple->getNextByte(&b, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
            shown[c] = uLen == 1 ? u[0] : 0;
            known = known || shown[c] != 0;
        }
    }
    GString* out = new GString();
    actualText->clear();
    for (size_t i = 0; i < chars.size(); ++i) {
        const Unicode u = chars[i];
        int own = pdfDoc ? (unsigned char)text->getChar((int)i) : u < 256 ? (int)u : -1;
        int code = -1;
        if (u == ' ' || u < 0x20 || !known) {
            code = own;
        } else if (own >= 0 && shown[own] == u) {
            code = own;
        } else {
            for (int c = 0; c < 256 && code < 0; ++c) {
                code = shown[c] == u ? c : -1;
            }
        }
        actualText->push_back(code < 0 ? u : 0);
        out->append((char)(code >= 0 ? code : own >= 0 ? own : '?'));
    }
    return out;
}

// The normal appearance a widget stores for a state: the reference its AP N dictionary holds
// under that name, in ref; false (ref null) when there is none. Only an indirect stream serves,
// as when the annotation is read; a down (D) or rollover (R) appearance is never the page's.
bool storedStateAppearance(Dict* annot, const char* state, Object* ref) {
    Object ap, n;
    ref->initNull();
    if (annot->lookup("AP", &ap)->isDict() && ap.dictLookup("N", &n)->isDict() &&
        !n.dictLookupNF(state, ref)->isRef()) {
        ref->free();
        ref->initNull();
    }
    n.free();
    ap.free();
    return ref->isRef();
}

// Whether a widget's normal appearance is one stream (by reference, as when the annotation is
// read) rather than a dictionary of states: that one face serves every state.
bool oneNormalAppearance(Dict* annot) {
    Object ap, n;
    const bool one = annot->lookup("AP", &ap)->isDict() && ap.dictLookupNF("N", &n)->isRef();
    n.free();
    ap.free();
    return one;
}

// The resources of a check box's or radio button's generated face: the field's DR, with a
// ZapfDingbats font under the name its marks are drawn with ("/ZaDb") when DR has no font by
// that name. Without it the mark would name a font nobody defines, and a ticked box would show
// nothing. DR itself is shared with the document and is never changed.
void markResources(XRef* xref, Object* dr, Object* out) {
    Object fonts, obj;
    const bool named = dr->isDict() && dr->dictLookup("Font", &fonts)->isDict() &&
                       !fonts.dictLookupNF("ZaDb", &obj)->isNull();
    obj.free();
    if (named) {
        fonts.free();
        dr->copy(out);
        return;
    }
    out->initDict(xref);
    for (int i = 0; dr->isDict() && i < dr->dictGetLength(); ++i) {
        if (strcmp(dr->dictGetKey(i), "Font")) {
            out->dictAdd(copyString(dr->dictGetKey(i)), dr->dictGetValNF(i, &obj));
        }
    }
    Object markFonts, font;
    markFonts.initDict(xref);
    for (int i = 0; fonts.isDict() && i < fonts.dictGetLength(); ++i) {
        markFonts.dictAdd(copyString(fonts.dictGetKey(i)), fonts.dictGetValNF(i, &obj));
    }
    fonts.free();
    font.initDict(xref);
    font.dictAdd(copyString("Type"), obj.initName("Font"));
    font.dictAdd(copyString("Subtype"), obj.initName("Type1"));
    font.dictAdd(copyString("BaseFont"), obj.initName("ZapfDingbats"));
    markFonts.dictAdd(copyString("ZaDb"), &font);
    out->dictAdd(copyString("Font"), &markFonts);
}

void deleteTokens(GList* tok) {
    for (int i = 0; i < tok->getLength(); ++i) {
        delete (GString*)tok->get(i);
    }
    delete tok;
}

} // namespace

Object* Annot::fieldLookup(Dict* field, Dict* acroForm, const char* key, Object* obj) {
    std::vector<Ref> chain;
    Object parent, parentNF;
    Dict* dict = field;
    for (int depth = 0; depth <= maxParentDepth; ++depth) {
        if (!dict->lookup(key, obj)->isNull()) {
            parent.free();
            return obj;
        }
        obj->free();
        dict->lookupNF("Parent", &parentNF);
        bool loop = false;
        if (parentNF.isRef()) {
            Ref r = parentNF.getRef();
            for (const Ref& seen : chain) {
                loop = loop || (seen.num == r.num && seen.gen == r.gen);
            }
            chain.push_back(r);
        }
        parentNF.free();
        Object next;
        if (loop || !dict->lookup("Parent", &next)->isDict()) {
            next.free();
            break;
        }
        parent.free();
        parent = next;
        dict = parent.getDict();
    }
    parent.free();
    if (acroForm) {
        return acroForm->lookup(key, obj);
    }
    return obj->initNull();
}

void Annot::setColor(Array* a, int fill, int adjust) {
    int n = a->getLength();
    double color[4] = {0, 0, 0, 0};
    for (int i = 0; i < n && i < 4; ++i) {
        Object obj;
        if (a->get(i, &obj)->isNum()) {
            color[i] = obj.getNum();
        }
        obj.free();
    }
    if (n >= 4) {
        adjust = -adjust;
    }
    for (int i = 0; i < 4; ++i) {
        if (adjust > 0) {
            color[i] = 0.5 * color[i] + 0.5;
        } else if (adjust < 0) {
            color[i] = 0.5 * color[i];
        }
    }
    if (n >= 4) {
        appearBuf->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:c}\n", color[0], color[1], color[2],
                           color[3], fill ? 'k' : 'K');
    } else if (n == 3) {
        appearBuf->appendf("{0:.2f} {1:.2f} {2:.2f} {3:s}\n", color[0], color[1], color[2],
                           fill ? "rg" : "RG");
    } else if (n >= 1) {
        appearBuf->appendf("{0:.2f} {1:c}\n", color[0], fill ? 'g' : 'G');
    }
}

void Annot::drawCircle(double cx, double cy, double r, int fill) {
    const double kr = bezierCircle * r;
    appearBuf->appendf("{0:.2f} {1:.2f} m\n", cx + r, cy);
    const char* arc = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
    appearBuf->appendf(arc, cx + r, cy + kr, cx + kr, cy + r, cx, cy + r);
    appearBuf->appendf(arc, cx - kr, cy + r, cx - r, cy + kr, cx - r, cy);
    appearBuf->appendf(arc, cx - r, cy - kr, cx - kr, cy - r, cx, cy - r);
    appearBuf->appendf(arc, cx + kr, cy - r, cx + r, cy - kr, cx + r, cy);
    appearBuf->append(fill ? "f\n" : "s\n");
}

void Annot::drawCircleTopLeft(double cx, double cy, double r) {
    const double r2 = r / 1.4142135623730951;
    const double a = (1 - bezierCircle) * r2, b = (1 + bezierCircle) * r2;
    const char* arc = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
    appearBuf->appendf("{0:.2f} {1:.2f} m\n", cx + r2, cy + r2);
    appearBuf->appendf(arc, cx + a, cy + b, cx - a, cy + b, cx - r2, cy + r2);
    appearBuf->appendf(arc, cx - b, cy + a, cx - b, cy - a, cx - r2, cy - r2);
    appearBuf->append("S\n");
}

void Annot::drawCircleBottomRight(double cx, double cy, double r) {
    const double r2 = r / 1.4142135623730951;
    const double a = (1 - bezierCircle) * r2, b = (1 + bezierCircle) * r2;
    const char* arc = "{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n";
    appearBuf->appendf("{0:.2f} {1:.2f} m\n", cx - r2, cy - r2);
    appearBuf->appendf(arc, cx - a, cy - b, cx + a, cy - b, cx + r2, cy - r2);
    appearBuf->appendf(arc, cx + b, cy - a, cx + b, cy + a, cx + r2, cy + r2);
    appearBuf->append("S\n");
}

void Annot::writeDash() {
    double* dash;
    int dashLength;
    borderStyle->getDash(&dash, &dashLength);
    appearBuf->append("[");
    for (int i = 0; i < dashLength; ++i) {
        appearBuf->appendf(" {0:.2f}", dash[i]);
    }
    appearBuf->append("] 0 d\n");
}

void Annot::drawCircleBorder(Array* color, double w, double h, double bw) {
    const double r = 0.5 * std::min(w, h);
    switch (borderStyle->getType()) {
    case annotBorderDashed:
        writeDash();
        // A dashed circle is drawn as a solid one.
        [[fallthrough]];
    case annotBorderSolid:
    case annotBorderUnderlined:
        appearBuf->appendf("{0:.2f} w\n", bw);
        setColor(color, 0, 0);
        drawCircle(0.5 * w, 0.5 * h, r - 0.5 * bw, 0);
        break;
    case annotBorderBeveled:
    case annotBorderInset: {
        const int light = borderStyle->getType() == annotBorderBeveled ? 1 : -1;
        appearBuf->appendf("{0:.2f} w\n", 0.5 * bw);
        setColor(color, 0, 0);
        drawCircle(0.5 * w, 0.5 * h, r - 0.25 * bw, 0);
        setColor(color, 0, light);
        drawCircleTopLeft(0.5 * w, 0.5 * h, r - 0.75 * bw);
        setColor(color, 0, -light);
        drawCircleBottomRight(0.5 * w, 0.5 * h, r - 0.75 * bw);
        break;
    }
    }
}

void Annot::drawRectBorder(Array* color, double w, double h, double bw) {
    switch (borderStyle->getType()) {
    case annotBorderDashed:
        writeDash();
        // Then as a solid border.
        [[fallthrough]];
    case annotBorderSolid:
        appearBuf->appendf("{0:.2f} w\n", bw);
        setColor(color, 0, 0);
        appearBuf->appendf("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re s\n", 0.5 * bw, w - bw, h - bw);
        break;
    case annotBorderBeveled:
    case annotBorderInset: {
        const int light = borderStyle->getType() == annotBorderBeveled ? 1 : -1;
        setColor(color, 1, light);
        appearBuf->append("0 0 m\n");
        appearBuf->appendf("0 {0:.2f} l\n", h);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", w, h);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", w - bw, h - bw);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", bw, h - bw);
        appearBuf->appendf("{0:.2f} {0:.2f} l\n", bw);
        appearBuf->append("f\n");
        setColor(color, 1, -light);
        appearBuf->append("0 0 m\n");
        appearBuf->appendf("{0:.2f} 0 l\n", w);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", w, h);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", w - bw, h - bw);
        appearBuf->appendf("{0:.2f} {1:.2f} l\n", w - bw, bw);
        appearBuf->appendf("{0:.2f} {0:.2f} l\n", bw);
        appearBuf->append("f\n");
        break;
    }
    case annotBorderUnderlined:
        appearBuf->appendf("{0:.2f} w\n", bw);
        setColor(color, 0, 0);
        appearBuf->appendf("0 0 m {0:.2f} 0 l s\n", w);
        break;
    }
    appearBuf->appendf("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n", bw, w - 2 * bw, h - 2 * bw);
}

bool Annot::keepsStoredAppearance(Object* ftObj, int ff, Dict* annot) {
    if (appearance.isNull()) {
        return false;
    }
    if (ftObj->isName("Tx")) {
        return ff & fieldFlagPassword;
    }
    if (!ftObj->isName("Btn")) {
        return false;
    }
    Object obj;
    bool kept;
    if (ff & fieldFlagPushbutton) {
        Object mkObj;
        kept = !(annot->lookup("MK", &mkObj)->isDict() && mkObj.dictLookup("CA", &obj)->isString());
        mkObj.free();
    } else {
        kept = storedStateAppearance(annot, appearanceState->getCString(), &obj) ||
               oneNormalAppearance(annot);
    }
    obj.free();
    return kept;
}

void Annot::takeButtonState(Dict* field, Dict* annot, Dict* acroForm) {
    Object as, value, ref;
    if (!annot->lookup("AS", &as)->isName() &&
        fieldLookup(field, acroForm, "V", &value)->isName() &&
        storedStateAppearance(annot, value.getName(), &ref)) {
        delete appearanceState;
        appearanceState = new GString(value.getName());
        appearance.free();
        ref.copy(&appearance);
    }
    ref.free();
    value.free();
    as.free();
}

void Annot::drawFieldFrame(Dict* mk, Object* ftObj, int ff, double w, double h) {
    Object obj1;
    if (mk->lookup("BG", &obj1)->isArray() && obj1.arrayGetLength() > 0) {
        setColor(obj1.getArray(), 1, 0);
        appearBuf->appendf("0 0 {0:.2f} {1:.2f} re f\n", w, h);
    }
    obj1.free();
    const double bw = borderStyle->getWidth();
    if (bw <= 0) {
        return;
    }
    Object color;
    if (!nonEmptyArray(mk->lookup("BC", &color))) {
        color.free();
        mk->lookup("BG", &color);
    }
    if (nonEmptyArray(&color)) {
        bool circle = false;
        if (ftObj->isName("Btn") && (ff & fieldFlagRadio)) {
            circle = !mk->lookup("CA", &obj1)->isString();
            obj1.free();
        }
        if (circle) {
            drawCircleBorder(color.getArray(), w, h, bw);
        } else {
            drawRectBorder(color.getArray(), w, h, bw);
        }
    }
    color.free();
}

GString* Annot::fieldDA(Dict* field, Dict* acroForm) {
    Object obj1;
    if (fieldLookup(field, acroForm, "DA", &obj1)->isNull() && acroForm) {
        obj1.free();
        acroForm->lookup("DA", &obj1);
    }
    GString* da = obj1.isString() ? obj1.getString()->copy() : nullptr;
    obj1.free();
    return da;
}

void Annot::drawButtonFace(Dict* field, Dict* acroForm, Dict* mk, int ff, const FieldText& ft) {
    Object obj1, obj2;
    GString* caption = nullptr;
    if (mk) {
        if (mk->lookup("CA", &obj1)->isString()) {
            caption = obj1.getString()->copy();
        }
        obj1.free();
    }
    // The field's value says whether the button is on; a field without a value (as a name)
    // shows the state its widget is in.
    const bool off = !appearanceState->cmp("Off");
    if (ff & fieldFlagRadio) {
        fieldLookup(field, acroForm, "V", &obj1);
        if (!off && (!obj1.isName() || obj1.isName(appearanceState->getCString()))) {
            if (caption) {
                drawText(caption, ft.da, ft.fonts, 0, 0, 1, 0, 1, ft.rot);
            } else {
                // The dot takes the border's colour; a chosen button without one still shows.
                // It is the ZapfDingbats dot, a character, so that the choice is read as text
                // too, not a shape that text output leaves out.
                appearBuf->append("q\n");
                if (mk && nonEmptyArray(mk->lookup("BC", &obj2))) {
                    setColor(obj2.getArray(), 1, 0);
                } else {
                    appearBuf->append("0 g\n");
                }
                obj2.free();
                // At half the box's smaller side the dot is about as wide as a circle of a
                // fifth of that side in radius.
                const double side = std::min(xMax - xMin, yMax - yMin);
                GString dot("l");
                std::unique_ptr<GString> dotDA(GString::format("/ZaDb {0:.2f} Tf", 0.5 * side));
                drawText(&dot, dotDA.get(), ft.fonts, 0, 0, 1, 0, 1, ft.rot);
                appearBuf->append("Q\n");
            }
        }
        obj1.free();
    } else if (ff & fieldFlagPushbutton) {
        if (caption) {
            drawText(caption, ft.da, ft.fonts, 0, 0, 1, 0, 0, ft.rot);
        }
    } else {
        fieldLookup(field, acroForm, "V", &obj1);
        if (obj1.isName() ? !obj1.isName("Off") : !off) {
            GString check("3");
            drawText(caption ? caption : &check, ft.da, ft.fonts, 0, 0, 1, 0, 1, ft.rot);
        }
        obj1.free();
    }
    delete caption;
}

void Annot::drawTextFieldValue(Dict* field, Dict* acroForm, int ff, const FieldText& ft) {
    Object obj1, obj2;
    if (!fieldLookup(field, acroForm, "V", &obj1)->isString()) {
        obj1.free();
        fieldLookup(field, acroForm, "DV", &obj1);
    }
    // A password field's value is drawn by no one: without an appearance of its own it
    // shows its background and border only.
    if (obj1.isString() && !(ff & fieldFlagPassword)) {
        int quadding = fieldLookup(field, acroForm, "Q", &obj2)->isInt() ? obj2.getInt() : 0;
        obj2.free();
        int comb = 0;
        if (ff & fieldFlagComb) {
            comb = fieldLookup(field, acroForm, "MaxLen", &obj2)->isInt() ? obj2.getInt() : 0;
            obj2.free();
        }
        drawText(obj1.getString(), ft.da, ft.fonts, (ff & fieldFlagMultiline) ? 1 : 0, comb,
                 quadding, 1, 0, ft.rot);
    }
    obj1.free();
}

void Annot::drawChoiceField(Dict* field, Dict* acroForm, int ff, const FieldText& ft) {
    Object obj1, obj2;
    int quadding = fieldLookup(field, acroForm, "Q", &obj1)->isInt() ? obj1.getInt() : 0;
    obj1.free();
    if (ff & fieldFlagCombo) {
        if (fieldLookup(field, acroForm, "V", &obj1)->isString()) {
            drawText(obj1.getString(), ft.da, ft.fonts, 0, 0, quadding, 1, 0, ft.rot);
        }
        obj1.free();
        return;
    }
    if (!field->lookup("Opt", &obj1)->isArray()) {
        obj1.free();
        return;
    }
    const int n = obj1.arrayGetLength();
    std::vector<GString*> texts((size_t)n, nullptr);
    // An option written as [export display] is chosen by its export value, which is what V
    // holds; a form filler that wrote the display text instead is met too.
    std::vector<GString*> exports((size_t)n, nullptr);
    std::vector<int> selected((size_t)n, 0);
    for (int i = 0; i < n; ++i) {
        Object opt, first, second;
        if (obj1.arrayGet(i, &opt)->isString()) {
            texts[(size_t)i] = opt.getString()->copy();
        } else if (opt.isArray() && opt.arrayGetLength() == 2 &&
                   opt.arrayGet(1, &second)->isString()) {
            texts[(size_t)i] = second.getString()->copy();
            if (opt.arrayGet(0, &first)->isString()) {
                exports[(size_t)i] = first.getString()->copy();
            }
        } else {
            texts[(size_t)i] = new GString();
        }
        first.free();
        second.free();
        opt.free();
    }
    auto chooses = [&](GString* v, int i) {
        return sameFieldText(v, texts[(size_t)i]) ||
               (exports[(size_t)i] != nullptr && sameFieldText(v, exports[(size_t)i]));
    };
    Object value;
    fieldLookup(field, acroForm, "V", &value);
    // A value written as a name (/four) is met too: its text is the option's.
    GString* named = value.isName() ? new GString(value.getName()) : nullptr;
    for (int i = 0; i < n; ++i) {
        if (value.isString() || named) {
            selected[(size_t)i] = chooses(named ? named : value.getString(), i);
        } else if (value.isArray()) {
            for (int j = 0; j < value.arrayGetLength() && !selected[(size_t)i]; ++j) {
                Object v;
                if (value.arrayGet(j, &v)->isString() && chooses(v.getString(), i)) {
                    selected[(size_t)i] = 1;
                }
                v.free();
            }
        }
    }
    delete named;
    value.free();
    // I lists the chosen rows by index: it tells apart options that show or export the same
    // text, and chooses alone when there is no V. Indexes that disagree with V are not taken.
    std::vector<int> listed((size_t)n, 0);
    bool anyListed = false;
    if (fieldLookup(field, acroForm, "I", &obj2)->isArray()) {
        for (int j = 0; j < obj2.arrayGetLength(); ++j) {
            Object index;
            if (obj2.arrayGet(j, &index)->isInt() && index.getInt() >= 0 && index.getInt() < n) {
                listed[(size_t)index.getInt()] = 1;
            }
            index.free();
        }
    }
    obj2.free();
    fieldLookup(field, acroForm, "V", &value);
    const bool hasValue = value.isString() || value.isName() || value.isArray();
    const bool oneValue = hasValue && !value.isArray();
    value.free();
    for (int i = 0; i < n; ++i) {
        anyListed = anyListed || (listed[(size_t)i] && (!hasValue || selected[(size_t)i]));
    }
    if (anyListed) {
        for (int i = 0; i < n; ++i) {
            selected[(size_t)i] = listed[(size_t)i] && (!hasValue || selected[(size_t)i]);
        }
    }
    // One value in a list that chooses one row shows one row: of options alike, the first.
    if (oneValue && !(ff & fieldFlagMultiSelect)) {
        bool chosen = false;
        for (int i = 0; i < n; ++i) {
            selected[(size_t)i] = selected[(size_t)i] && !chosen;
            chosen = chosen || selected[(size_t)i];
        }
    }
    int topIdx = field->lookup("TI", &obj2)->isInt() ? obj2.getInt() : 0;
    obj2.free();
    if (n > 0) {
        drawListBox(texts.data(), selected.data(), n, topIdx, ft.da, ft.fonts, quadding);
    }
    for (GString* t : texts) {
        delete t;
    }
    for (GString* t : exports) {
        delete t;
    }
    obj1.free();
}

void Annot::setGeneratedAppearance(Object* resources) {
    Object appearDict, obj1, obj2;
    appearDict.initDict(xref);
    obj1.initInt(appearBuf->getLength());
    appearDict.dictAdd(copyString("Length"), &obj1);
    obj1.initName("Form");
    appearDict.dictAdd(copyString("Subtype"), &obj1);
    obj1.initArray(xref);
    const double bbox[4] = {0, 0, xMax - xMin, yMax - yMin};
    for (double v : bbox) {
        obj2.initReal(v);
        obj1.arrayAdd(&obj2);
    }
    appearDict.dictAdd(copyString("BBox"), &obj1);
    if (resources->isDict()) {
        resources->copy(&obj1);
        appearDict.dictAdd(copyString("Resources"), &obj1);
    }
    MemStream* str = new MemStream(appearBuf->getCString(), 0, (unsigned int)appearBuf->getLength(),
                                   &appearDict);
    appearance.initStream(str);
}

void Annot::generateFieldAppearance(Dict* field, Dict* annot, Dict* acroForm) {
    if (type && type->cmp("Widget")) {
        return;
    }
    Object mkObj, ftObj, obj1;
    fieldLookup(field, acroForm, "FT", &ftObj);
    int ff = 0;
    fieldLookup(field, acroForm, "Ff", &obj1)->getFlagBits(&ff);
    obj1.free();
    const bool checkOrRadio = ftObj.isName("Btn") && !(ff & fieldFlagPushbutton);
    if (checkOrRadio) {
        takeButtonState(field, annot, acroForm);
    }
    // A push button shows no value: without a caption to draw, a new stream would only erase
    // the label its stored appearance carries, so that appearance is kept. A password field
    // never shows its value; its own appearance (its masked text, if drawn) is what the page
    // shows. A check box or radio button that stores a face for its state, or one face for
    // all of them, shows that face, frame and mark as the form drew them.
    if (keepsStoredAppearance(&ftObj, ff, annot)) {
        ftObj.free();
        return;
    }
    // The old stream reads the old buffer: drop the stream first.
    appearance.free();
    appearance.initNull();
    delete appearBuf;
    appearBuf = new GString();

    Dict* mk = nullptr;
    if (annot->lookup("MK", &mkObj)->isDict()) {
        mk = mkObj.getDict();
    }
    if (mk) {
        drawFieldFrame(mk, &ftObj, ff, xMax - xMin, yMax - yMin);
    }

    FieldText text;
    Object drObj, resources;
    fieldLookup(field, acroForm, "DR", &drObj);
    if (checkOrRadio) {
        markResources(xref, &drObj, &resources);
    } else if (drObj.isDict()) {
        drObj.copy(&resources);
    }
    drObj.free();
    if (resources.isDict()) {
        if (resources.dictLookup("Font", &obj1)->isDict()) {
            text.fonts = new GfxFontDict(xref, nullptr, obj1.getDict());
        }
        obj1.free();
    }
    text.da = fieldDA(field, acroForm);
    if (mk) {
        if (mk->lookup("R", &obj1)->isInt()) {
            text.rot = obj1.getInt();
        }
        obj1.free();
    }

    if (ftObj.isName("Btn")) {
        drawButtonFace(field, acroForm, mk, ff, text);
    } else if (ftObj.isName("Tx")) {
        drawTextFieldValue(field, acroForm, ff, text);
    } else if (ftObj.isName("Ch")) {
        drawChoiceField(field, acroForm, ff, text);
    } else if (ftObj.isName("Sig")) {
        // Signatures keep no generated appearance of their own.
    } else {
        error(catSyntaxError, -1, "Unknown field type");
    }

    delete text.da;
    delete text.fonts;
    setGeneratedAppearance(&resources);
    resources.free();
    ftObj.free();
    mkObj.free();
}

//------------------------------------------------------------------------
// Field text layout
//------------------------------------------------------------------------

GfxFont* Annot::parseDA(GString* da, GfxFontDict* fontDict, int forceZapfDingbats, GList* tok,
                        int* tfPos, int* tmPos, double* fontSize) {
    *tfPos = *tmPos = -1;
    *fontSize = 0;
    if (da) {
        int i = 0;
        const int n = da->getLength();
        while (i < n) {
            while (i < n && Lexer::isSpace((unsigned char)da->getChar(i))) {
                ++i;
            }
            int j = i;
            while (j < n && !Lexer::isSpace((unsigned char)da->getChar(j))) {
                ++j;
            }
            if (j > i) {
                tok->append(new GString(da, i, j - i));
            }
            i = j;
        }
        for (int k = 0; k < tok->getLength(); ++k) {
            GString* t = (GString*)tok->get(k);
            if (k >= 2 && !t->cmp("Tf")) {
                *tfPos = k - 2;
            }
            if (k >= 6 && !t->cmp("Tm")) {
                *tmPos = k - 6;
            }
        }
    }
    if (*tfPos < 0) {
        error(catSyntaxError, -1, "Missing 'Tf' operator in field's DA string");
        return nullptr;
    }
    GString* fontTok = (GString*)tok->get(*tfPos);
    if (forceZapfDingbats && fontTok->cmp("/ZaDb")) {
        setToken(tok, *tfPos, new GString("/ZaDb"));
        fontTok = (GString*)tok->get(*tfPos);
    }
    GfxFont* font = nullptr;
    if (fontTok->getLength() < 1 || fontTok->getChar(0) != '/') {
        error(catSyntaxError, -1, "Invalid font name in 'Tf' operator in field's DA string");
    } else {
        // A bounded copy of the name after the slash.
        std::string tag(fontTok->getCString() + 1, (size_t)fontTok->getLength() - 1);
        if (fontDict) {
            font = fontDict->lookup(&tag[0]);
        }
        if (!font) {
            error(catSyntaxError, -1, "Unknown font in field's DA string");
        }
    }
    *fontSize = strtod(((GString*)tok->get(*tfPos + 1))->getCString(), nullptr);
    return font;
}

void Annot::writeTokens(GList* tok) {
    for (int i = 0; i < tok->getLength(); ++i) {
        appearBuf->append((GString*)tok->get(i));
        appearBuf->append(' ');
    }
}

void Annot::writeTokensAt(GList* tok, int tmPos, double x, double y) {
    if (tmPos >= 0) {
        setToken(tok, tmPos + 4, GString::format("{0:.2f}", x));
        setToken(tok, tmPos + 5, GString::format("{0:.2f}", y));
    }
    writeTokens(tok);
    if (tmPos < 0) {
        appearBuf->appendf("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
    }
}

// Field text comes from the document: every delimiter and control byte is escaped, so it
// can never end the string early. A byte that stands in for a character the font cannot show
// is a string of its own, marked with the character as its ActualText.
void Annot::writeString(GString* text, int start, int n, const std::vector<Unicode>& actualText) {
    const int stop = start + n;
    auto actualAt = [&](int i) {
        return (size_t)i < actualText.size() ? actualText[(size_t)i] : 0;
    };
    // An empty text is still shown, as an empty string.
    int i = start;
    do {
        const Unicode actual = i < stop ? actualAt(i) : 0;
        int end = std::min(i + 1, stop);
        if (actual) {
            appearBuf->append("/Span <</ActualText <FEFF");
            if (actual >= 0x10000) {
                appearBuf->appendf("{0:04x}{1:04x}", (int)(0xd800 + ((actual - 0x10000) >> 10)),
                                   (int)(0xdc00 + ((actual - 0x10000) & 0x3ff)));
            } else {
                appearBuf->appendf("{0:04x}", (int)actual);
            }
            appearBuf->append(">>> BDC\n");
        } else {
            while (end < stop && !actualAt(end)) {
                ++end;
            }
        }
        appearBuf->append('(');
        for (int k = i; k < end; ++k) {
            const unsigned char c = (unsigned char)text->getChar(k);
            if (c == '(' || c == ')' || c == '\\') {
                appearBuf->append('\\');
                appearBuf->append((char)c);
            } else if (c < 0x20 || c >= 0x80) {
                appearBuf->appendf("\\{0:03o}", (unsigned int)c);
            } else {
                appearBuf->append((char)c);
            }
        }
        appearBuf->append(") Tj\n");
        if (actual) {
            appearBuf->append("EMC\n");
        }
        i = end;
    } while (i < stop);
}

void Annot::getNextLine(GString* text, int start, GfxFont* font, double fontSize, double wMax,
                        int* end, double* width, int* next) {
    const int n = text->getLength();
    double w = 0;
    int j = start;
    while (j < n && w <= wMax) {
        const char c = text->getChar(j);
        if (c == '\n' || c == '\r') {
            break;
        }
        w += fontSize * byteWidth(font, (unsigned char)c);
        ++j;
    }
    if (w > wMax) {
        int k = j;
        while (k > start && text->getChar(k - 1) != ' ') {
            --k;
        }
        while (k > start && text->getChar(k - 1) == ' ') {
            --k;
        }
        if (k > start) {
            j = k;
        }
        if (j == start) {
            j = start + 1;
        }
    }
    *end = j;
    w = 0;
    for (int k = start; k < j; ++k) {
        w += fontSize * byteWidth(font, (unsigned char)text->getChar(k));
    }
    *width = w;
    int k = j;
    while (k < n && text->getChar(k) == ' ') {
        ++k;
    }
    if (k < n && text->getChar(k) == '\r') {
        ++k;
    }
    if (k < n && text->getChar(k) == '\n') {
        ++k;
    }
    // Every call moves on, whatever the text holds.
    *next = std::max(k, start + 1);
}

void Annot::drawText(GString* text, GString* da, GfxFontDict* fontDict, int multiline, int comb,
                     int quadding, int txField, int forceZapfDingbats, int rot) {
    const double w = xMax - xMin, h = yMax - yMin;
    const double bw = borderStyle->getWidth();

    GList* tok = new GList();
    int tfPos, tmPos;
    double fontSize;
    GfxFont* font = parseDA(da, fontDict, forceZapfDingbats, tok, &tfPos, &tmPos, &fontSize);

    // A caption in ZapfDingbats names its symbol by its code: it is shown as it is written.
    std::vector<Unicode> actualText;
    GString* encoded = forceZapfDingbats ? nullptr : encodeFieldText(text, font, &actualText);
    if (encoded) {
        text = encoded;
    }

    if (txField) {
        appearBuf->append("/Tx BMC\n");
    }
    appearBuf->append("q\n");
    double dx, dy;
    switch (rot) {
    case 90:
        appearBuf->appendf("0 1 -1 0 {0:.2f} 0 cm\n", w);
        dx = h;
        dy = w;
        break;
    case 180:
        appearBuf->appendf("-1 0 0 -1 {0:.2f} {1:.2f} cm\n", w, h);
        dx = w;
        dy = h;
        break;
    case 270:
        appearBuf->appendf("0 -1 1 0 0 {0:.2f} cm\n", h);
        dx = h;
        dy = w;
        break;
    default:
        dx = w;
        dy = h;
        break;
    }
    appearBuf->append("BT\n");

    if (multiline) {
        const double wMax = dx - 2 * bw - 4;
        if (fontSize == 0) {
            fontSize = 1;
            for (int size = 20; size >= 2; --size) {
                double y = dy - 3;
                for (int i = 0; i < text->getLength();) {
                    int end, next;
                    double lw;
                    getNextLine(text, i, font, size, wMax, &end, &lw, &next);
                    y -= size;
                    i = next;
                }
                if (0.33 * size <= y) {
                    fontSize = size;
                    break;
                }
            }
            setFontSizeToken(tok, tfPos, fontSize);
        }
        const double y = dy - 3;
        if (tmPos >= 0) {
            setToken(tok, tmPos + 4, new GString("0"));
            setToken(tok, tmPos + 5, GString::format("{0:.2f}", y));
        }
        writeTokens(tok);
        if (tmPos < 0) {
            appearBuf->appendf("1 0 0 1 0 {0:.2f} Tm\n", y);
        }
        double xPrev = 0;
        for (int i = 0; i < text->getLength();) {
            int end, next;
            double lw;
            getNextLine(text, i, font, fontSize, wMax, &end, &lw, &next);
            const double x = quaddedX(quadding, dx, bw, lw);
            appearBuf->appendf("{0:.2f} {1:.2f} Td\n", x - xPrev, -fontSize);
            writeString(text, i, end - i, actualText);
            xPrev = x;
            i = next;
        }
    } else if (comb > 0) {
        const double cw = (dx - 2 * bw) / comb;
        if (fontSize == 0) {
            fontSize = floor(std::min(cw, dy - 2 * bw));
            setFontSizeToken(tok, tfPos, fontSize);
        }
        const int n = text->getLength();
        double x;
        switch (quadding) {
        case 1:
            x = bw + 2 + 0.5 * (comb - n) * cw;
            break;
        case 2:
            x = bw + 2 + (comb - n) * cw;
            break;
        default:
            x = bw + 2;
            break;
        }
        const double y = 0.5 * dy - 0.4 * fontSize;
        writeTokensAt(tok, tmPos, x, y);
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                appearBuf->appendf("{0:.2f} 0 Td\n", cw);
            }
            writeString(text, i, 1, actualText);
        }
    } else {
        const double tw = textWidth(text, font);
        if (fontSize == 0) {
            fontSize = autoSize(dy, dx, bw, tw);
            setFontSizeToken(tok, tfPos, fontSize);
        }
        const double x = quaddedX(quadding, dx, bw, tw * fontSize);
        const double y = 0.5 * dy - 0.4 * fontSize;
        writeTokensAt(tok, tmPos, x, y);
        writeString(text, 0, text->getLength(), actualText);
    }

    appearBuf->append("ET\n");
    appearBuf->append("Q\n");
    if (txField) {
        appearBuf->append("EMC\n");
    }
    deleteTokens(tok);
    delete encoded;
}

void Annot::drawListBox(GString** text, int* selection, int nOptions, int topIdx, GString* da,
                        GfxFontDict* fontDict, int quadding) {
    const double w = xMax - xMin, h = yMax - yMin;
    const double bw = borderStyle->getWidth();

    GList* tok = new GList();
    int tfPos, tmPos;
    double fontSize;
    GfxFont* font = parseDA(da, fontDict, 0, tok, &tfPos, &tmPos, &fontSize);
    std::vector<GString*> options((size_t)nOptions);
    std::vector<std::vector<Unicode>> actualText((size_t)nOptions);
    for (int i = 0; i < nOptions; ++i) {
        options[(size_t)i] = encodeFieldText(text[i], font, &actualText[(size_t)i]);
    }
    text = options.data();

    if (fontSize == 0) {
        double widest = 0;
        for (int i = 0; i < nOptions; ++i) {
            widest = std::max(widest, textWidth(text[i], font));
        }
        fontSize = autoSize(h, w, bw, widest);
        setFontSizeToken(tok, tfPos, fontSize);
    }

    double y = h - 1.1 * fontSize;
    // A negative top index would read before the options.
    for (int i = std::max(topIdx, 0); i < nOptions; ++i) {
        appearBuf->append("q\n");
        if (selection[i]) {
            appearBuf->append("0 g f\n");
            appearBuf->appendf("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re f\n", bw, y - 0.2 * fontSize,
                               w - 2 * bw, 1.1 * fontSize);
        }
        appearBuf->append("BT\n");
        const double x = quaddedX(quadding, w, bw, textWidth(text[i], font) * fontSize);
        writeTokensAt(tok, tmPos, x, y);
        if (selection[i]) {
            appearBuf->append("1 g\n");
        }
        writeString(text[i], 0, text[i]->getLength(), actualText[(size_t)i]);
        appearBuf->append("ET\n");
        appearBuf->append("Q\n");
        y -= 1.1 * fontSize;
    }

    deleteTokens(tok);
    for (GString* option : options) {
        delete option;
    }
}
