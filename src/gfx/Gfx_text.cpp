// Text operators, glyph reporting and marked content.
#include "fonts/GfxFont.h"
#include "foundation/JXTextDirection.h"
#include "gfx/Gfx.h"
#include "gfx/GfxResources.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "pdf/Lexer.h"
#include "pdf/OptionalContent.h"
#include "pdf/PDFDoc.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/Parser.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The width, in ems, a glyph of a font whose advances are all 0 is reported with when its
// font's metrics do not tell one: half an em, an average letter's. A width the metrics give
// beyond four ems is taken for none.
constexpr double kUnknownDrawnWidth = 0.5;
constexpr double kMaxDrawnWidth = 4.0;

bool onlyMarks(const Unicode* u, int uLen) {
    for (int i = 0; i < uLen; ++i) {
        if (!JXIsCombiningMark(u[i])) {
            return false;
        }
    }
    return uLen > 0;
}

} // namespace

void Gfx::opBeginText(Object[], int) {
    ++state->beginTextCount;
    ++textObjects;
    state->textObject = textObjects;
    clippingGlyphsShown = false;
    state->setTextMat(1, 0, 0, 1, 0, 0);
    state->textMoveTo(0, 0);
}

// The glyphs shown in a clipping mode join the clip here, as the text object ends.
void Gfx::opEndText(Object[], int) {
    if (clippingGlyphsShown)
        state->textClip = state->textObject;
    clippingGlyphsShown = false;
}

void Gfx::opSetCharSpacing(Object args[], int) {
    state->setCharSpace(args[0].getNum());
}

void Gfx::opSetWordSpacing(Object args[], int) {
    state->setWordSpace(args[0].getNum());
}

void Gfx::opSetHorizScaling(Object args[], int) {
    state->setHorizScaling(args[0].getNum());
}

void Gfx::opSetTextLeading(Object args[], int) {
    state->setLeading(args[0].getNum());
}

void Gfx::opSetTextRender(Object args[], int) {
    state->setRender(args[0].getInt());
}

void Gfx::opSetTextRise(Object args[], int) {
    state->setRise(args[0].getNum());
}

GfxFont* Gfx::annotationStandInFont(const char* name) {
    if (!standInFonts) {
        Object fonts, font, obj;
        font.initDict(xref);
        font.dictAdd(copyString("Type"), obj.initName("Font"));
        font.dictAdd(copyString("Subtype"), obj.initName("Type1"));
        font.dictAdd(copyString("BaseFont"), obj.initName("Helvetica"));
        font.dictAdd(copyString("Encoding"), obj.initName("WinAnsiEncoding"));
        fonts.initDict(xref);
        fonts.dictAdd(copyString("Helv"), &font);
        standInFonts = new GfxFontDict(xref, nullptr, fonts.getDict(), nullptr);
        fonts.free();
    }
    char tag[] = "Helv";
    GfxFont* font = standInFonts->lookup(tag);
    if (font && font->resourceName[0] == '\0') {
        strncpy(font->resourceName, name, sizeof(font->resourceName) - 1);
        font->resourceName[sizeof(font->resourceName) - 1] = '\0';
    }
    return font;
}

void Gfx::opSetFont(Object args[], int) {
    GfxFont* font = resources->lookupFont(args[0].getName());
    // An annotation's face that names a font no resources hold still shows its text, in a
    // standard font, as viewers show it: a filled-in box would otherwise show nothing. So does
    // a page of a damaged file (a rebuilt table, an object stream that did not decode) whose
    // font, or resources, the damage took: its text is what can still be read.
    const bool objectsLost = xref && (xref->isRebuilt() || xref->hasDamagedObjectStream());
    if (!font && (state->inAnnotation || objectsLost)) {
        font = annotationStandInFont(args[0].getName());
    }
    if (!font) {
        return;
    }
    if (printCommands) {
        printf("  font: tag=%s name='%s' %g\n", font->getTag() ? font->getTag()->getCString() : "",
               font->getName() ? font->getName()->getCString() : "???", args[1].getNum());
        fflush(stdout);
    }
    if (font->getDamage() && !fontDamage) {
        noteFontDamage(font);
    }
    state->setFont(font, args[1].getNum());
    sendCallback_didScanFont(state, font, (float)args[1].getNum());
}

void Gfx::noteFontDamage(GfxFont* font) {
    fontDamage = font->getDamage();
    fontDamageHow = font->getDamageHow();
    const char* name = font->getName() ? font->getName()->getCString() : nullptr;
    // A subset's name starts with six capitals and a plus sign; the face is what a reader knows.
    if (name && strlen(name) > 7 && name[6] == '+' &&
        strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") == 6) {
        name += 7;
    }
    if (!name || !*name) {
        name = font->getTag() ? font->getTag()->getCString() : "";
    }
    fontDamageName = name;
}

void Gfx::opTextMove(Object args[], int) {
    state->concatTextMat(1, 0, 0, 1, args[0].getNum(), args[1].getNum());
    state->textMoveTo(0, 0);
}

void Gfx::opTextMoveSet(Object args[], int) {
    state->setLeading(-args[1].getNum());
    state->concatTextMat(1, 0, 0, 1, args[0].getNum(), args[1].getNum());
    state->textMoveTo(0, 0);
}

void Gfx::opSetTextMatrix(Object args[], int) {
    state->setTextMat(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                      args[4].getNum(), args[5].getNum());
    state->textMoveTo(0, 0);
}

void Gfx::opTextNextLine(Object[], int) {
    state->concatTextMat(1, 0, 0, 1, 0, -state->getLeading());
    state->textMoveTo(0, 0);
}

void Gfx::opShowText(Object args[], int) {
    ++state->showTextCount;
    if (!state->getFont()) {
        error(catSyntaxError, getPos(), "No font in show");
        return;
    }
    if (contentVisible) {
        doShowText(args[0].getString());
    }
}

void Gfx::opMoveShowText(Object args[], int) {
    ++state->showTextCount;
    if (!state->getFont()) {
        error(catSyntaxError, getPos(), "No font in move/show");
        return;
    }
    opTextNextLine(nullptr, 0);
    if (contentVisible) {
        doShowText(args[0].getString());
    }
}

void Gfx::opMoveSetShowText(Object args[], int) {
    ++state->showTextCount;
    if (!state->getFont()) {
        error(catSyntaxError, getPos(), "No font in move/set/show");
        return;
    }
    state->setWordSpace(args[0].getNum());
    state->setCharSpace(args[1].getNum());
    opTextNextLine(nullptr, 0);
    if (contentVisible) {
        doShowText(args[2].getString());
    }
}

void Gfx::opShowSpaceText(Object args[], int) {
    ++state->showTextCount;
    if (!state->getFont()) {
        error(catSyntaxError, getPos(), "No font in show/space");
        return;
    }
    if (!contentVisible) {
        return;
    }
    int wMode = state->getFont()->getWMode();
    Array* a = args[0].getArray();
    showingTextArray = true;
    // A stop is looked for by each string's show, which then reports no glyph, and before the
    // next operator: not between the kerning numbers too.
    for (int i = 0; i < a->getLength(); ++i) {
        // The strings are read where the array holds them: a copy of each cost an allocation.
        // Only a reference, which a content stream should not hold, is resolved into a copy.
        Object fetched;
        Object* obj = a->peekNF(i);
        bool resolved = obj->isRef();
        if (resolved)
            obj = a->get(i, &fetched);
        if (obj->isNum()) {
            double s = -obj->getNum() * 0.001 * state->getFontSize();
            if (wMode) {
                state->textShift(0, s);
            } else {
                state->textShift(s * state->getHorizScaling(), 0);
            }
        } else if (obj->isString()) {
            doShowText(obj->getString());
        } else {
            error(catSyntaxError, getPos(), "Element of show/space array must be number or string");
        }
        if (resolved)
            fetched.free();
    }
    showingTextArray = false;
    reportHeldSpanText();
}

void Gfx::doShowText(GString* s) {
    GfxFont* font = state->getFont();
    if (!font) {
        return;
    }
    // A tiling cell keeps paths only: one that shows text cannot be drawn from them.
    if (cellRecording != nullptr) {
        if (state->getRender() != 3) {
            cellRecording->drawable = false;
        }
        return;
    }
    if (__builtin_expect(state->softMaskSource != nullptr, 0)) {
        seeSoftMask();
    }
    int wMode = font->getWMode();
    int render = state->getRender();
    bool patternText = !(render & 1) && state->getFillColorSpace()->getMode() == csPattern;
    clippingGlyphsShown |= render >= 4 && render <= 7;
    double x0 = 0, y0 = 0;
    if (patternText) {
        saveState();
        state->setRender((render == 2 || render == 6) ? 5 : 7);
        state->textTransform(state->getLineX(), state->getLineY() + state->getRise(), &x0, &y0);
    }

    // A Type 3 glyph that maps to no text is drawn from its procedure instead, so what it
    // shows reaches the page's pictures; glyphs inside a glyph are not drawn again.
    const bool type3 = font->getType() == fontType3;
    bool drawGlyphs = type3 && !drawingType3Glyph && render != 3 && render != 7;

    // The stop is asked once per string, not per glyph: the operator loop asks it between
    // operators too, and a string's glyphs are few.
    PDXScannerCallbacks* scanner = getListeningScanner();
    // Every font that is not a CID font is a simple one: its glyphs are decoded without a
    // virtual call each, one byte each unless it reads a code page's two-byte characters.
    Gfx8BitFont* simpleFont = font->isCIDFont() ? nullptr : static_cast<Gfx8BitFont*>(font);
    if (simpleFont != nullptr && !simpleFont->readsSingleBytes()) {
        simpleFont = nullptr;
    }
    char* p = s->getCString();
    int len = s->getLength();
    float lastWidth = 0;
    HeldSpanText& held = heldSpanText;
    while (len > 0) {
        CharCode code;
        Unicode u[8];
        int uLen;
        double dx, dy, ox, oy;
        int n;
        if (simpleFont != nullptr) {
            // It sets every value: none is cleared first, once per glyph.
            n = simpleFont->getNextByte(p, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
        } else {
            code = 0;
            uLen = 0;
            dx = dy = ox = oy = 0;
            n = font->getNextChar(p, len, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
        }
        if (n < 1) {
            // A font that consumes nothing would loop forever.
            n = 1;
        }
        if (n > len) {
            n = len;
        }
        // A font that gives every glyph an advance of 0 leaves the pen where it is, as every
        // reader does: the content places each glyph. The glyph is still drawn as wide as its
        // letter, and is reported so, lest it be taken for a mark over the glyph before.
        // Combining marks stay without a width: they sit on the letter before them.
        double drawnWidth = -1;
        if (dx == 0 && dy == 0 && !wMode && font->hasZeroWidths() && !onlyMarks(u, uLen)) {
            drawnWidth = font->getDrawnWidth(code);
            if (!(drawnWidth > 0 && drawnWidth < kMaxDrawnWidth)) {
                drawnWidth = kUnknownDrawnWidth;
            }
            drawnWidth *= font->getTextSpaceEm();
        } else if (uLen < 1 && dx == 0 && dy == 0) {
            // A glyph without text still has its width in the font: guessing one instead
            // moves every later glyph of the string. Only a code the font gives no advance
            // for is guessed at.
            if (lastWidth > 0) {
                dx = lastWidth;
            } else {
                dx = font->isFixedWidth() ? 1.0 : 0.5;
                lastWidth = (float)dx;
            }
            dy = 0;
        } else {
            lastWidth = (float)dx;
        }
        bool wordSpace = n == 1 && (unsigned char)*p == 32;
        if (wMode) {
            dx = dx * state->getFontSize();
            dy = dy * state->getFontSize() + state->getCharSpace() +
                 (wordSpace ? state->getWordSpace() : 0);
        } else {
            dx = (dx * state->getFontSize() + state->getCharSpace() +
                  (wordSpace ? state->getWordSpace() : 0)) *
                 state->getHorizScaling();
            dy = dy * state->getFontSize();
        }
        // Nearly every glyph: one code below the private-use ranges and their surrogates.
        if (uLen != 1 || u[0] >= 0xdb80)
            dropPrivateUse(u, &uLen, font->getType() == fontType3);
        bool drawn = drawGlyphs && !hasReadableText(u, uLen);
        if (type3 && scanner != nullptr)
            state->type3Paint = type3GlyphPaint(code);
        double shownDx = dx;
        if (drawnWidth > 0) {
            shownDx = dx + drawnWidth * state->getFontSize() * state->getHorizScaling();
        }
        // Nearly every glyph: no span's text stands for it, and it goes straight to the scanner.
        if (outerActualText == nullptr) {
            if (scanner != nullptr)
                scanner->pdx_callBack_didScanText(state, u, uLen, shownDx, dy);
        } else if (held.open) {
            // A later glyph of the held span: its text is the span's, its width too.
            held.dx = state->getLineX() - held.x + shownDx;
            held.dy = state->getLineY() - held.y + dy;
        } else if (!drawGlyphs && !drawingType3Glyph && !outerActualText->actualTextTaken) {
            held = HeldSpanText{true, state->getLineX(), state->getLineY(), shownDx, dy, scanner};
        } else {
            reportGlyph(scanner, u, uLen, shownDx, dy, drawn);
        }
        if (drawn) {
            drawType3Glyph(code);
        }
        state->textShift(dx, dy);
        p += n;
        len -= n;
    }
    if (!showingTextArray)
        reportHeldSpanText();
    state->type3Paint = -1;

    if (patternText) {
        double x1, y1;
        state->textTransform(state->getLineX(), state->getLineY() + state->getRise(), &x1, &y1);
        double* tm = state->getTextMat();
        double fs = state->getFontSize();
        double wx = 2 * std::max(std::fabs(fs * tm[0]), std::fabs(fs * tm[2]));
        double wy = 2 * std::max(std::fabs(fs * tm[1]), std::fabs(fs * tm[3]));
        state->clipToRect(std::min(x0, x1) - wx, std::min(y0, y1) - wy, std::max(x0, x1) + wx,
                          std::max(y0, y1) + wy);
        state->setRender(0);
        state->paintsGlyphs = true;
        doPatternText();
        restoreState();
    }
    workCount += 10 * s->getLength();
}

namespace {

// Private use: U+E000 to U+F8FF, and the planes 15 and 16, whose UTF-16 high surrogates are
// 0xDB80 to 0xDBFF (a font may also give the code point whole). The units a private-use
// character takes at u[i]: 0 for none.
int privateUseUnits(const unsigned int* u, int uLen, int i) {
    if ((u[i] >= 0xe000 && u[i] <= 0xf8ff) || (u[i] >= 0xf0000 && u[i] <= 0x10ffff)) {
        return 1;
    }
    if (u[i] >= 0xdb80 && u[i] <= 0xdbff && i + 1 < uLen && u[i + 1] >= 0xdc00 &&
        u[i + 1] <= 0xdfff) {
        return 2;
    }
    return 0;
}

} // namespace

bool Gfx::hasReadableText(const unsigned int* u, int uLen) {
    for (int i = 0; i < uLen; ++i) {
        // Control codes are what numeric glyph names such as "a1" give; no one reads them.
        if (u[i] >= 0x20 && !(u[i] >= 0x7f && u[i] < 0xa0) && u[i] != 0xfffd) {
            return true;
        }
    }
    return false;
}

void Gfx::dropPrivateUse(unsigned int* u, int* uLen, bool type3) {
    // Nearly every glyph: one code below the private-use ranges and their surrogates.
    if (*uLen == 1 && u[0] < 0xdb80) {
        return;
    }
    int kept = 0;
    for (int i = 0; i < *uLen; ++i) {
        int units = privateUseUnits(u, *uLen, i);
        if (units == 0 || (!type3 && u[i] >= 0xf020 && u[i] <= 0xf0ff)) {
            u[kept++] = u[i];
        } else {
            i += units - 1;
        }
    }
    *uLen = kept;
}

void Gfx::reportHeldSpanText() {
    HeldSpanText held = heldSpanText;
    if (!held.open)
        return;
    heldSpanText = HeldSpanText{};
    double endX = state->getLineX(), endY = state->getLineY();
    state->textMoveTo(held.x, held.y);
    reportGlyph(held.scanner, nullptr, 0, held.dx, held.dy, false);
    state->textMoveTo(endX, endY);
}

void Gfx::reportGlyph(PDXScannerCallbacks* scanner, unsigned int* u, int uLen, double dx, double dy,
                      bool drawn) {
    GfxMarkedContent* span = outerActualText;
    if (span == nullptr || (span->actualTextTaken && span->actualTextObject != textObjects)) {
        if (scanner != nullptr)
            scanner->pdx_callBack_didScanText(state, u, uLen, dx, dy);
        return;
    }
    bool first = !span->actualTextTaken;
    span->actualTextTaken = true;
    span->actualTextObject = textObjects;
    if (scanner == nullptr)
        return;
    if (first && !drawn) {
        std::vector<unsigned int>& text = span->actualText;
        scanner->pdx_callBack_didScanText(state, text.data(), (int)text.size(), dx, dy);
    } else {
        // Still a glyph that moves the pen, without text of its own.
        scanner->pdx_callBack_didScanText(state, u, 0, dx, dy);
    }
}

void Gfx::drawType3Glyph(unsigned int code) {
    // Only simple fonts are of Type 3.
    auto* font = static_cast<Gfx8BitFont*>(state->getFont());
    Object proc;
    if (!font->getCharProc((int)code, &proc)->isStream()) {
        proc.free();
        return;
    }
    // The glyph space, placed at the pen: font matrix, then size, horizontal scaling and
    // rise, then the text matrix.
    double* tm = state->getTextMat();
    double* fm = font->getFontMatrix();
    double fs = state->getFontSize();
    double textMat[6];
    memcpy(textMat, tm, sizeof(textMat));
    double lineX = state->getLineX(), lineY = state->getLineY();
    Dict* fontResources = font->getResources();

    // Only a font that is an object of its own has a number that tells it apart from every
    // other font of the page; fonts written into their resources get generations past 65535.
    glyphImageKey[0] = '\0';
    glyphImageCount = 0;
    if (font->getID()->num >= 0 && font->getID()->gen >= 0 && font->getID()->gen <= 65535) {
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        snprintf(glyphImageKey, sizeof(glyphImageKey), "Glyph_%d_%d_%u_%06x", font->getID()->num,
                 font->getID()->gen, code,
                 (unsigned)(colToByte(rgb.r) << 16 | colToByte(rgb.g) << 8 | colToByte(rgb.b)));
    }

    saveState();
    state->inType3Glyph = true;
    state->concatCTM(tm[0], tm[1], tm[2], tm[3], tm[4], tm[5]);
    state->concatCTM(fs * state->getHorizScaling(), 0, 0, fs, lineX, lineY + state->getRise());
    state->concatCTM(fm[0], fm[1], fm[2], fm[3], fm[4], fm[5]);
    state->clearPath();
    drawingType3Glyph = true;
    // Without resources of its own a glyph uses the page's.
    if (fontResources) {
        pushResources(fontResources);
    }
    Parser* oldParser = parser;
    auto leaveGlyph = [&]() {
        parser = oldParser;
        if (fontResources) {
            popResources();
        }
        drawingType3Glyph = false;
        glyphImageKey[0] = '\0';
        restoreState();
        // The text position is not part of the saved state; a glyph that shows text must not
        // move the pen of the string it belongs to.
        state->setTextMat(textMat[0], textMat[1], textMat[2], textMat[3], textMat[4], textMat[5]);
        state->textMoveTo(lineX, lineY);
        proc.free();
    };
    try {
        display(&proc, 0);
    } catch (...) {
        leaveGlyph();
        throw;
    }
    leaveGlyph();
}

int Gfx::type3GlyphPaint(unsigned int code) {
    auto* font = static_cast<Gfx8BitFont*>(state->getFont());
    int known = font->getType3Paint((int)code);
    if (known >= 0) {
        return known;
    }
    // Operators read at most: a glyph of more is taken to paint in colours of its own.
    constexpr int kOperatorsMax = 2000;
    int paint = gfxType3OwnColours;
    Object proc;
    if (font->getCharProc((int)code, &proc)->isStream()) {
        Lexer lexer(xref, &proc);
        Parser reader(xref, lexer, 0);
        // d1 makes the glyph a shape painted in the text's fill colour, whatever colours it
        // sets and however it paints; d0 leaves it its own, which are the text's fill and
        // stroke colours while it sets none and draws no picture.
        bool uncoloured = false, strokes = false, own = false;
        int operators = 0;
        Object obj;
        for (reader.getObj(&obj, 1); !obj.isEOF() && !own; reader.getObj(&obj, 1)) {
            if (!obj.isCmd()) {
                obj.free();
                continue;
            }
            const std::string op = obj.getCmd();
            obj.free();
            if (++operators > kOperatorsMax) {
                own = true;
            } else if (operators == 1) {
                uncoloured = op == "d1";
                own = !uncoloured && op != "d0";
            } else if (op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
                       op == "b*") {
                strokes = true;
            } else if (op == "ID") {
                // An inline picture's bytes are no operators: read on past its end. Only a
                // stencil, painted in the fill, is drawn by a glyph in the text's colours.
                own = !uncoloured;
                for (reader.getObj(&obj, 1); !obj.isEOF() && !obj.isCmd("EI");
                     reader.getObj(&obj, 1)) {
                    obj.free();
                }
                obj.free();
            } else if (op == "Do" || op == "sh" || op == "BT" ||
                       (!uncoloured &&
                        (op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" ||
                         op == "K" || op == "cs" || op == "CS" || op == "sc" || op == "SC" ||
                         op == "scn" || op == "SCN" || op == "gs"))) {
                own = true;
            }
        }
        obj.free();
        if (!own) {
            paint = strokes && !uncoloured ? gfxType3FillAndStroke : gfxType3FillColour;
        }
    }
    proc.free();
    font->setType3Paint((int)code, paint);
    return paint;
}

void Gfx::opSetCharWidth(Object[], int) {}

void Gfx::opSetCacheDevice(Object[], int) {
    state->setIgnoreColorOps(1);
}

void Gfx::opBeginMarkedContent(Object args[], int numArgs) {
    if (printCommands) {
        printf("  marked content: %s ", args[0].getName());
        if (numArgs == 2) {
            args[1].print(stdout);
        }
        printf("\n");
        fflush(stdout);
    }
    GfxMarkedContentKind kind = mcOther;
    int outerVisible = contentVisible;
    if (numArgs == 2 && args[0].isName("OC") && args[1].isName()) {
        Object ocObj;
        if (resources->lookupPropertiesNF(args[1].getName(), &ocObj)) {
            int visible = 1;
            OptionalContent* oc = doc ? doc->getOptionalContent() : nullptr;
            if (oc && oc->evalOCObject(&ocObj, &visible)) {
                // A group shown inside hidden content stays hidden.
                contentVisible = contentVisible && visible;
            }
            kind = mcOptionalContent;
        }
        ocObj.free();
    }
    auto* mc = new GfxMarkedContent(kind, contentVisible, outerVisible);
    if (numArgs == 2 && args[0].isName("Span") && args[1].isDict()) {
        Object text;
        if (args[1].dictLookup("ActualText", &text)->isString()) {
            // The replacement text of the span's glyphs: the first glyph shown in the span
            // reports it in its place, and a span without glyphs at its end (opEndMarkedContent).
            mc->kind = mcActualText;
            GString* str = text.getString();
            const unsigned char* b = (const unsigned char*)str->getCString();
            int n = str->getLength();
            if (n >= 2 && b[0] == 254 && b[1] == 255) {
                for (int i = 0; i < (n - 2) / 2; ++i) {
                    mc->actualText.push_back(((unsigned int)b[2 + 2 * i] << 8) | b[3 + 2 * i]);
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    mc->actualText.push_back(pdfDocEncoding[b[i]]);
                }
            }
        }
        text.free();
    }
    if (mc->kind == mcActualText && outerActualText == nullptr) {
        outerActualText = mc;
    }
    markedContentStack->append(mc);
}

void Gfx::opEndMarkedContent(Object[], int) {
    int n = markedContentStack->getLength();
    if (n == 0) {
        error(catSyntaxWarning, getPos(), "Mismatched EMC operator");
        return;
    }
    GfxMarkedContent* mc = (GfxMarkedContent*)markedContentStack->del(n - 1);
    if (mc->kind == mcOptionalContent) {
        contentVisible = mc->outerVisible;
    }
    // A span that showed no glyph (a figure drawn with paths, say) gives its text where the
    // text position is; an enclosing span's text already covers an inner one.
    if (mc == outerActualText) {
        outerActualText = nullptr;
    }
    if (mc->kind == mcActualText && !mc->actualTextTaken && mc->visible &&
        outerActualText == nullptr) {
        sendCallback_didScanText(state, mc->actualText.data(), (int)mc->actualText.size(), 1.0,
                                 0.0);
    }
    delete mc;
}

void Gfx::opMarkPoint(Object args[], int numArgs) {
    if (printCommands) {
        printf("  mark point: %s ", args[0].getName());
        if (numArgs == 2) {
            args[1].print(stdout);
        }
        printf("\n");
        fflush(stdout);
    }
}
