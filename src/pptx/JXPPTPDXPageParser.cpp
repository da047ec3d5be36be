// Page set-up, the scan, and the text boxes built from glyph events.
//
// Text layout: a glyph's display transform is the line offset (text space), then the text
// matrix, the CTM and the page transform. Glyphs of equal run properties that follow each
// other on a line join one run, gaps become spaces, a glyph starting a line close enough
// below becomes a new paragraph, and anything else closes the box and opens a new one.
#include "pptx/JXPPTPDXPageParser.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "fonts/GfxFont.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "gfx/GfxState.h"
#include "pdf/Page.h"
#include "pptx/JXPPTXDocument.h"
#include "pptx/JXPPTXPage.h"
#include "pptx/JXPPTXShape.h"
#include "pptx/JXPPTXText.h"
#include "scan/JXPDFExporter.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Float to int without overflow; NaN gives 0.
int toInt(double v) {
    if (!(v == v))
        return 0;
    if (v > INT_MAX / 2)
        return INT_MAX / 2;
    if (v < INT_MIN / 2)
        return INT_MIN / 2;
    return (int)v;
}

int colorByte(GfxColorComp c) {
    long v = ((long)c * 255 + 0x8000) >> 16;
    return v < 0 ? 0 : v > 255 ? 255 : (int)v;
}

// Near 0, 90, 180 and 270 the angle snaps; any other angle is kept. Opening a box and testing
// a glyph against it use the same classes: an upside-down glyph measures 179.99 as often as
// 180, and a box that kept the raw angle would take no second glyph.
float rotationClass(float r) {
    if (r < kJXPPTXRotationUprightLimit)
        return 0;
    for (float snap : {90.0f, 180.0f, 270.0f})
        if (r > snap - kJXPPTXRotationClassHalfWidth && r < snap + kJXPPTXRotationClassHalfWidth)
            return snap;
    return r;
}

// Japanese foundries name their weights W0 to W9 (HiraKakuPro-W3 is the text face, -W6 its
// bold): a word W6 or heavier of the name is a bold face.
bool isBoldWeightCode(const std::string& name) {
    size_t i = 0;
    while (i < name.size()) {
        size_t end = i;
        while (end < name.size() && isalnum((unsigned char)name[end]))
            ++end;
        if (end - i >= 2 && (name[i] == 'W' || name[i] == 'w')) {
            bool digits = true;
            for (size_t k = i + 1; k < end; ++k)
                digits = digits && isdigit((unsigned char)name[k]);
            if (digits && atoi(name.c_str() + i + 1) >= 6)
                return true;
        }
        i = end + 1;
    }
    return false;
}

bool isEmptyText(JXString* s) {
    return !s || s->byteLength == 0 || !s->UTF8String();
}

// The pen advance without character spacing (and word spacing after a space): the spacing
// moves the pen on but is no part of the glyph. Gaps measured from the pen glue numbers that a
// large character spacing sets apart and break words whose glyphs a TJ adjustment pulls back.
// A negative spacing keeps the pen advance, so tightly set text keeps measuring as before.
JXSize glyphOwnAdvance(GfxState* state, JXString* text, JXSize advance) {
    GfxFont* font = state ? state->getFont() : nullptr;
    double hScale = state ? state->getHorizScaling() : 0;
    if (!font || font->getWMode() || hScale == 0)
        return advance;
    double spacing = state->getCharSpace();
    // Inserted gap spaces come before the glyph, so an all-space text is a space glyph.
    const char* bytes = text ? text->UTF8String() : nullptr;
    bool space = bytes && bytes[0];
    for (const char* c = bytes; space && *c; ++c)
        space = *c == ' ';
    if (space)
        spacing += state->getWordSpace();
    float own = advance.width - (float)(spacing * hScale);
    if (own >= 0 && own < advance.width)
        advance.width = own;
    return advance;
}

// A letter of a right-to-left word whose gaps the line reads: Arabic, or Hebrew, whose letters
// join none.
bool isRightToLeftWordLetter(uint32_t cp) {
    return JXIsArabicLetter(cp) || (cp >= 0x05D0 && cp <= 0x05F2);
}

// A right-to-left letter beside a letter or digit of another script: a Latin word or a number
// in a right-to-left line stands as far from its neighbours as the line's words do.
bool besideRightToLeftLetter(uint32_t a, uint32_t b) {
    bool left = isRightToLeftWordLetter(a), right = isRightToLeftWordLetter(b);
    uint32_t other = left ? b : a;
    return left != right && !JXIsRightToLeftLetter(other) &&
           (JXIsLetter(other) || JXIsDigit(other));
}

// Two letters or digits, neither of a right-to-left script: a number's digits or a Latin word's
// letters.
bool otherScriptPair(uint32_t a, uint32_t b) {
    auto other = [](uint32_t c) {
        return !JXIsRightToLeftLetter(c) && (JXIsLetter(c) || JXIsDigit(c));
    };
    return other(a) && other(b);
}

// A pair of glyphs of right-to-left text: one a right-to-left letter, neither a letter or digit
// that reads from the left.
bool rightToLeftPair(uint32_t a, uint32_t b) {
    return (JXIsRightToLeftLetter(a) || JXIsRightToLeftLetter(b)) && !JXIsLeftToRightLetter(a) &&
           !JXIsLeftToRightLetter(b);
}

// Whether the paragraph holds one glyph but the marks drawn over it: too few to show which way
// its line is drawn.
bool oneLetter(const JXPPTXParagraph* p) {
    size_t n = 0;
    for (const JXPPTXRunText* r : p->runTexts) {
        const char* bytes = r->text != nullptr ? r->text->UTF8String() : nullptr;
        long from = 0;
        for (long end : r->glyphEnds) {
            if (bytes == nullptr || end <= from || end > r->text->byteLength)
                return false;
            std::string glyph(bytes + from, (size_t)(end - from));
            n += !JXTextIsCombiningMarks(glyph.c_str());
            if (n > 1)
                return false;
            from = end;
        }
    }
    return n == 1;
}

} // namespace

JXPPTPDXPageParser::JXPPTPDXPageParser(JXPPTXDocument* document, std::atomic<bool>* stop)
    : stopFlag(stop), pptxDocument(document) {}

JXPPTPDXPageParser::~JXPPTPDXPageParser() {
    dropClippedGroup();
    if (currentPage)
        currentPage->release();
    currentPage = nullptr;
    currentState = nullptr;
    pageScanner = nullptr;
    pptxDocument = nullptr;
}

bool JXPPTPDXPageParser::convertPDFPage(Page* page, int index, bool, bool, bool skipImages) {
    if (!page)
        return false;
    setUpCurrentPageInfo(page, 0);
    keptLayer = PDXOCRLayer{};
    keptCovered.clear();
    _reScanPDFPageContent(page, index, skipImages);
    if (stopped())
        return false;
    if (foundLayer.found()) {
        keptLayer = foundLayer;
        _reScanPDFPageContent(page, index, skipImages);
        if (stopped())
            return false;
    }
    // Text that paint covers is read again without it, as no reader sees it.
    if (!foundCovered.empty()) {
        keptCovered = foundCovered;
        if (pptxDocument && currentPage)
            pptxDocument->forgetSlideMedia(currentPage->slideIndex);
        _reScanPDFPageContent(page, index, skipImages);
        if (stopped())
            return false;
    }
    int extra = currentPage ? currentPage->autoRotationOfPDFPage() : 0;
    if (extra > 0) {
        setUpCurrentPageInfo(page, extra);
        _reScanPDFPageContent(page, index, skipImages);
    }
    return true;
}

void JXPPTPDXPageParser::setUpCurrentPageInfo(Page* page, int extraRotation) {
    long angle = ((long)(page ? page->getRotate() : 0) - extraRotation) % 360;
    if (angle < 0)
        angle += 360;
    currentPageRotationAngle = (int)angle;
    currentPageMediaBox = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Media,
                                                                currentPageRotationAngle);
    JXRect crop = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Crop,
                                                        currentPageRotationAngle);
    if (crop.origin.x < 0)
        crop.origin.x = 0;
    if (crop.origin.y < 0)
        crop.origin.y = 0;
    currentPageCropBox = crop;
    // The crop origin is moved to 0 in page space, before the page is turned upright: the
    // rotated box gives it with x and y swapped for quarter turns.
    bool quarter = currentPageRotationAngle == 90 || currentPageRotationAngle == 270;
    float ox = quarter ? crop.origin.y : crop.origin.x;
    float oy = quarter ? crop.origin.x : crop.origin.y;
    currentPageTransform = JXTransformConcat(
        JXTransformMakeTranslation(-ox, -oy),
        JXPDFTransformGetTransfromForRotatedPage(crop.size, currentPageRotationAngle));
    float larger = std::fmax(crop.size.width, crop.size.height);
    float smaller = std::fmin(crop.size.width, crop.size.height);
    float s = 1;
    if (larger > kJXPPTXPageSideMax)
        s = kJXPPTXPageSideMax / larger;
    else if (smaller < kJXPPTXPageSideMin && smaller > 0)
        s = kJXPPTXPageSideMin / smaller;
    if (s == 1)
        return;
    // Scaled in slide space, so the slide's top left corner stays fixed for every rotation.
    currentPageTransform = JXTransformConcat(currentPageTransform, JXTransformMakeScale(s, s));
    currentPageCropBox.size.width *= s;
    currentPageCropBox.size.height *= s;
}

void JXPPTPDXPageParser::_reScanPDFPageContent(Page* page, int index, bool skipImages) {
    if (!page || !page->isOk())
        return;
    nextGlyph = JXPPTXNextGlyph();
    pdfScanIndex = 0;
    // Fonts are loaded afresh for each scan; a freed font's address may come back.
    eastAsianFaces.clear();
    if (currentPage)
        currentPage->release();
    dropClippedGroup();
    currentPage = new JXPPTXPage(index, pptxDocument ? pptxDocument->workFolder : nullptr);
    bool drawAnnotations = !(pdfOptions && pdfOptions->drawAnnotations <= 0);
    JXString* folder = pptxDocument ? pptxDocument->workFolder : nullptr;
    std::unique_ptr<PDXScanner> scanner(new PDXScanner(this, folder, stopFlag));
    pageScanner = scanner.get();
    if (pptxDocument)
        scanner->setImageStore(pptxDocument->imageStore.get());
    pictureCuts.reset(pptxDocument ? pptxDocument->imageStore.get() : nullptr,
                      scanner->mediaFolder());
    // An exception inside the interpreter (out of memory among them) fails the page rather
    // than leaving a slide with part of its content.
    scanner->keepOCRLayer(keptLayer);
    scanner->keepCovered(keptCovered);
    scanFailed =
        scanner->scanPageAtIndex(page, index, skipImages, drawAnnotations) == kJXPPTXScanFailed;
    foundLayer = scanner->ocrLayer();
    foundCovered.clear();
    if (scanner->sight().hidesAny())
        foundCovered = scanner->sight().covered();
    if (stopped()) {
        dropClippedGroup();
        pageScanner = nullptr;
        return;
    }
    // The pictures drawn here go into the scanner's media folder.
    flushClippedGroup();
    endTextBoxWritingIfNeed();
    boundSlideDrawing();
    boundSlidePictures();
    pageScanner = nullptr;
    scanner.reset();
    currentPage->foldCopiedParagraphs();
}

bool JXPPTPDXPageParser::isContentCurrentEmpty() {
    return !currentPage || currentPage->shapes.empty();
}

JXString* JXPPTPDXPageParser::mediaFolder() const {
    return pageScanner ? pageScanner->mediaFolder() : nullptr;
}

// The pen in text space: the position within the line, lifted by the text rise (a superscript
// set with Ts).
static JXTransform penTransform(GfxState* state) {
    return JXTransformMakeTranslation((float)state->getLineX(),
                                      (float)(state->getLineY() + state->getRise()));
}

JXTransform JXPPTPDXPageParser::currentDisplayTextTransform() {
    if (!currentState)
        return currentPageTransform;
    JXTransform L = penTransform(currentState);
    JXTransform A = JXTransformConcat(L, JXTransformFromCTM(currentState->getTextMat()));
    JXTransform B = JXTransformConcat(A, JXTransformFromCTM(currentState->getCTM()));
    return JXTransformConcat(B, currentPageTransform);
}

JXTransform JXPPTPDXPageParser::nextDisplayTextTransform(JXSize advance) {
    if (!currentState)
        return currentPageTransform;
    JXTransform L = penTransform(currentState);
    JXTransform A = JXTransformConcat(L, JXTransformFromCTM(currentState->getTextMat()));
    A = JXTransformTranslate(A, advance.width, advance.height);
    return JXTransformConcat(JXTransformConcat(A, JXTransformFromCTM(currentState->getCTM())),
                             currentPageTransform);
}

JXSize JXPPTPDXPageParser::convertToDisplaySpaceWidth(float width) {
    if (!currentState)
        return JXSizeZero;
    // The pen's move, not the glyph's frame: a frame runs along x, so a turned line's advance,
    // down the slide, would measure nothing.
    JXTransform D = currentDisplayTextTransform();
    JXTransform D2 = nextDisplayTextTransform(JXSize{width, 0});
    return JXSize{std::fabs(D2.tx - D.tx), std::fabs(D2.ty - D.ty)};
}

JXPDFCTMInfo JXPPTPDXPageParser::glyphInfo(JXTransform display) {
    GfxFont* font = currentState ? currentState->getFont() : nullptr;
    float ascent = font ? (float)font->getAscent() : 0;
    float descent = font ? (float)font->getDescent() : 0;
    float size = currentState ? (float)currentState->getFontSize() : 1;
    return JXPDFTransformGetFontCTMInfo(display, size, ascent, descent);
}

JXPPTX_RunPr JXPPTPDXPageParser::currentRProperty() {
    JXPPTX_RunPr r = JXPPTXUtilities::defaultRunProperty();
    GfxFont* font = currentState ? currentState->getFont() : nullptr;
    if (!font)
        return r;
    JXTransform D = currentDisplayTextTransform();
    float size = JXPDFTransformGetFontSize(D, (float)currentState->getFontSize(),
                                           (float)font->getAscent(), (float)font->getDescent())
                     .width;
    if (!(size >= kJXPPTXRunSizeMin) || !std::isfinite(size))
        size = kJXPPTXRunSizeMin;
    // Sizes are written in hundredths of a point; glyphs that would be written alike compare
    // alike, so rounding noise of the glyph matrices does not split a run.
    size = std::round(size * 100.0f) / 100.0f;

    JXString* name = JXStringFromGString(font->getName());
    JXString* replace = JXStringFromGString(font->getNameReplace());
    JXString* chosen = !isEmptyText(name) ? name : !isEmptyText(replace) ? replace : nullptr;
    std::string chosenText = chosen ? chosen->UTF8String() : "Arial";
    std::string replaceText = !isEmptyText(replace) ? replace->UTF8String() : chosenText;

    int render = currentState->getRender();
    bool bold = JXPDFFontUtilities::isBoldFontName(name) || isBoldWeightCode(chosenText) ||
                (font->getFlags() & fontBold) || render == 2 || render == 6;
    float slantNum = std::fabs(D.a + D.c), slantDen = std::fabs(D.b + D.d);
    bool slanted = false;
    if (slantDen > 0) {
        float ratio = slantNum / slantDen;
        slanted = ratio > kJXPPTXSlantHigh || ratio < kJXPPTXSlantLow;
    }
    bool italic =
        JXPDFFontUtilities::isItalicFontName(name) || (font->getFlags() & fontItalic) || slanted;

    double opacity = currentState->getFillOpacity();
    if (!(opacity >= 0))
        opacity = 0;
    if (opacity > 1)
        opacity = 1;
    unsigned alpha = ((unsigned)(opacity * 255)) & 0xFF;
    int red = 230, green = 230, blue = 230;
    if (alpha > kJXPPTXTransparentTextAlpha && currentState->getFillColorSpace()) {
        GfxRGB rgb;
        currentState->getFillRGB(&rgb);
        red = colorByte(rgb.r);
        green = colorByte(rgb.g);
        blue = colorByte(rgb.b);
    }
    r.sz = size;
    r.b = bold;
    r.i = italic;
    // The face the Word writer names for the font, whatever this machine has installed.
    const JXWrittenFace& written = JXWrittenFaces::forFontKept(font);
    const std::string& face = written.standIn.name;
    for (JXPPTX_RunPr_Font* f : {&r.latin, &r.cs, &r.ea}) {
        JXPPTXCopyText(f->typeface, face.c_str());
        JXPPTXCopyText(f->replaceTypeface, replaceText.c_str());
    }
    // East Asian text is set in the a:ea face: one of the font's own script, so that the
    // reader neither falls back to another script's glyph forms nor loses the weight.
    std::string eastAsian = eastAsianTypeface(font, written.eastAsianFace);
    JXPPTXCopyText(r.ea.typeface, eastAsian.c_str());
    JXPPTXCopyText(r.ea.replaceTypeface, eastAsian.c_str());
    snprintf(r.color, sizeof(r.color), "%02X%02X%02X", red, green, blue);
    r.hidden = false;
    return r;
}

void JXPPTPDXPageParser::PDXScannerDelegate_didScanText(PDXScanner* from, GfxState* state,
                                                        JXString* text, JXSize advance) {
    if (stopped() || !state || !currentPage)
        return;
    currentState = state;
    // A glyph wholly off the slide is not seen, at whatever angle it is drawn.
    GfxFont* font = state->getFont();
    if (JXPDFGlyphOutsidePageBetween(
            currentDisplayTextTransform(),
            nextDisplayTextTransform(glyphOwnAdvance(state, text, advance)),
            (float)state->getFontSize(), font ? (float)font->getAscent() : 0,
            font ? (float)font->getDescent() : 0, currentPageCropBox.size))
        return;
    JXPPTX_RunPr rpr = currentRProperty();
    // An OCR layer is kept to be found and selected, not seen.
    rpr.hidden = from != nullptr && from->isHandingLayerText();
    if (currentPage->isTextBoxWriting)
        usingPPTXTextBox(text, advance, &rpr);
    else
        newPPTXTextBox(text, advance, &rpr);
}

void JXPPTPDXPageParser::newPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr) {
    if (!text || !text->UTF8String())
        return;
    if (text->byteLength == 1) {
        unsigned char c = (unsigned char)text->UTF8String()[0];
        if (c < 0x20 || c == ' ')
            return;
    }
    JXPDFCTMInfo C = glyphInfo(currentDisplayTextTransform());
    JXPPTXTextBoxInfo* info = new JXPPTXTextBoxInfo();
    info->x = C.topLeft.x;
    info->y = C.topLeft.y;
    info->alpha = 1;
    GfxRGB rgb;
    if (currentState->getStrokeColorSpace()) {
        currentState->getStrokeRGB(&rgb);
        info->setStrokecolor(JXColorFromGfxRGB(&rgb));
    }
    if (currentState->getFillColorSpace()) {
        currentState->getFillRGB(&rgb);
        info->setFillcolor(JXColorFromGfxRGB(&rgb));
    }
    info->rotation = rotationClass(C.rotation);

    JXPPTX_PPr p = JXPPTXUtilities::defaultPProperty();
    p.lnSpc = toInt(C.fontSize.height);

    currentPage->clearTextBoxCache();
    currentPage->isTextBoxWriting = true;
    currentPage->setTextBoxInfo(info);
    info->release();
    currentPage->cachedParagraphs = new std::vector<JXPPTXParagraph*>();
    currentPage->cachedTextBoxNewParagraph()->pProperty = p;
    appendPPTXTextBox(text, advance, rpr, 0);
}

void JXPPTPDXPageParser::usingPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr) {
    auto replaceBox = [&]() {
        endTextBoxWritingIfNeed();
        newPPTXTextBox(text, advance, rpr);
    };
    JXPDFCTMInfo C = glyphInfo(currentDisplayTextTransform());
    const float r = rotationClass(C.rotation);
    JXPPTXTextBoxInfo* box = currentPage->textBoxInfo;
    if (!box || box->rotation != r)
        return replaceBox();

    GfxFont* font = currentState->getFont();
    double fontSize = currentState->getFontSize();
    double hScale = currentState->getHorizScaling();
    double blank = 0;
    if (font && fontSize != 0 && hScale != 0)
        blank = font->getBlankSpaceWidth(advance.width / fontSize / hScale) * fontSize * hScale;
    JXSize display = convertToDisplaySpaceWidth((float)blank);
    float sw = (r == 90 || r == 270) ? display.height : display.width;
    if (!(sw >= 1))
        sw = 1;
    // The face's own space, which its word gaps are set by: the blank width above shrinks to
    // the narrowest glyph seen, and a Helvetica i is narrower than its space.
    auto faceSpace = [&](float blankWidth) {
        if (font == nullptr || font->isCIDFont())
            return blankWidth;
        double w = static_cast<Gfx8BitFont*>(font)->getWidth(32);
        if (!(w > 0 && w < 1))
            return blankWidth;
        JXSize d = convertToDisplaySpaceWidth((float)(w * fontSize * hScale));
        return std::fmax(blankWidth, (r == 90 || r == 270) ? d.height : d.width);
    };

    const JXPDFCTMInfo& N = nextGlyph.info;
    float h, dy, dx;
    if (r == 90) {
        // Reading downward: the gap is measured along y.
        h = std::round(std::fabs(N.topLeft.x - C.bottomLeft.x));
        dy = C.xLeft - N.xLeft;
        dx = C.bottomLeft.y - N.bottomLeft.y;
    } else if (r == 180) {
        // Upside down: lines and gaps run the other way than on an upright page.
        h = std::round(std::fabs(N.topLeft.y - C.bottomLeft.y));
        dy = N.yBase - C.yBase;
        dx = N.bottomLeft.x - C.bottomLeft.x;
    } else if (r == 270) {
        h = std::round(std::fabs(N.topLeft.x - C.bottomLeft.x));
        dy = N.xLeft - C.xLeft;
        dx = N.bottomLeft.y - C.bottomLeft.y;
    } else {
        h = std::round(std::fabs(N.topLeft.y - C.bottomLeft.y));
        dy = C.yBase - N.yBase;
        dx = C.bottomLeft.x - N.bottomLeft.x;
    }
    const float nHeight = N.frame.size.height, cHeight = C.frame.size.height;
    float m = std::fmin(nHeight, cHeight);
    float t;
    if (m > kJXPPTXUpTolerance * nHeight)
        t = kJXPPTXUpTolerance * nHeight;
    else if (m > kJXPPTXUpTolerance * cHeight)
        t = kJXPPTXUpTolerance * cHeight;
    else
        t = m;

    if (dy >= cHeight) {
        float W = currentPage->cachedTextBoxWidth();
        float X = box->x;
        if (C.topLeft.x < X - kJXPPTXLeftOfBoxLines * h)
            return replaceBox();
        if (C.topLeft.x >= X + W + kJXPPTXRightOfBoxLines * h)
            return replaceBox();
        JXPPTXParagraph* lastParagraph = currentPage->cachedTextBoxLastParagraph();
        JXPPTXRunText* lastRun = lastParagraph->lastRunText();
        float L = lastRun ? lastRun->rProperty.sz : 0;
        float S = rpr->sz;
        float reference;
        if (L > 1) {
            if (std::fabs(S - L) > kJXPPTXSizeJumpMax)
                return replaceBox();
            reference = std::fmax(kJXPPTXParagraphSizeMin, std::fmin(S, L));
        } else {
            reference = std::fmax(kJXPPTXParagraphSizeMin, S);
        }
        if (dy >= kJXPPTXParagraphGapSizes * reference)
            return replaceBox();
        if (X > C.topLeft.x) {
            box->x = C.topLeft.x;
            currentPage->cachedTextBoxUpdateParagraphsMarginLeft(box->x);
        }
        JXPPTX_PPr p = JXPPTXUtilities::defaultPProperty();
        p.marL = C.topLeft.x - box->x;
        p.lnSpc = toInt(dy);
        currentPage->cachedTextBoxNewParagraph()->pProperty = p;
        appendPPTXTextBox(text, advance, rpr, 0);
        return;
    }
    if (dy <= -t)
        return replaceBox();

    JXPPTXParagraph* paragraph = currentPage->cachedTextBoxLastParagraph();
    JXPPTXRunText* before = paragraph->lastRunText();
    uint32_t a =
        before ? JXLastBaseCodePoint(before->text ? before->text->UTF8String() : nullptr) : 0;
    uint32_t b = JXFirstCodePoint(text->UTF8String());
    float em = C.fontSize.width;
    // Right-to-left text set glyph by glyph from the right: each glyph ends where the one before
    // it starts, and its gap is measured back from there. A mark drawn over the glyph before
    // goes with it. The Latin words and digits of such a line, drawn the same way, go on with
    // it (the box puts its glyphs in order as a whole), but only across a word space: a Latin
    // string drawn whole from its left end starts further back than that.
    bool leftward = false;
    const bool rightToLeft = rightToLeftPair(a, b);
    // A second mark over the same letter is drawn where the first was, without a step back.
    const bool marks = JXTextIsCombiningMarks(text->UTF8String());
    if (r == 0 && (dx < 0 || (marks && dx <= 0)) &&
        (paragraph->drawnLeftward || oneLetter(paragraph))) {
        float start = C.bottomLeft.x;
        float end =
            glyphInfo(nextDisplayTextTransform(glyphOwnAdvance(currentState, text, advance)))
                .bottomLeft.x;
        float back = nextGlyph.startX - end;
        float most = kJXPPTXWideGapSpaces * sw;
        float overlap = kJXPPTXLeftwardOverlapEm * em;
        if (!rightToLeft) {
            most = std::fmin(most, kJXPPTXLeftwardLatinGapEm * em);
            overlap = kJXPPTXLeftwardLatinOverlapEm * em;
        }
        if (back > -overlap && back < most &&
            start < nextGlyph.startX - kJXPPTXLeftwardStepEm * em) {
            leftward = true;
            dx = back;
        } else if ((rightToLeft || paragraph->drawnLeftward) && marks &&
                   start >= nextGlyph.startX - kJXPPTXLeftwardOverlapEm * em) {
            // Over a lone letter it shows no direction yet: it follows the letter as drawn.
            leftward = paragraph->drawnLeftward;
            nextGlyph.keepStart = true;
            dx = 0;
        }
    }
    // A box keeps one drawing direction: its glyphs are put in order by it.
    if (paragraph->drawnLeftward && !leftward)
        return replaceBox();
    if (!leftward && dx < -kJXPPTXBackStepLines * h)
        return replaceBox();
    if (!leftward && dx >= kJXPPTXWideGapSpaces * sw) {
        // The frame's width runs along upright lines only.
        JXRect F = currentPage->cachedTextBoxFrame();
        if (r == 0 ? F.origin.x + F.size.width + sw <= C.xRight
                   : dx >= kJXPPTXTurnedGapHeights * std::fmax(cHeight, 1.0f))
            return replaceBox();
    }
    nextGlyph.apart = std::fabs(dx) >= kJXPPTXSetApartEm * C.fontSize.width;
    float spaces = std::floor(dx / sw);
    // In a font without a space glyph the blank width is only the narrowest glyph seen so far,
    // often wider than the word space: a gap of half of it is still a space.
    if (spaces < 1 && dx >= kJXPPTXSingleSpaceGapMin * sw)
        spaces = 1;
    // The letters on both sides know better: Korean words set tighter than the font's space,
    // an Arabic word's kerning gap after a letter that does not join on. Right-to-left text
    // comes in drawn order, so the pair is asked both ways.
    if (before != nullptr) {
        int ab = JXGapBetweenLetters(a, b, dx, em), ba = JXGapBetweenLetters(b, a, dx, em);
        // A vowel or final jamo goes with the consonant before it, wherever it is drawn.
        if (ab < 0 || ba < 0 || JXIsJamoVowelOrFinal(b))
            spaces = 0;
        else if ((ab > 0 || ba > 0) && spaces < 1)
            spaces = 1;
        // A slanted letter's lean before a letter of its own face is no word gap.
        else if (nextGlyph.slantedFont != nullptr &&
                 nextGlyph.slantedFont == currentState->getFont() &&
                 nextGlyph.fontSize == (float)fontSize && JXIsLetter(a) && JXIsLetter(b) &&
                 dx <= kJXPPTXSlantGapEm * em && dx < kJXPPTXSlantGapSpaceShare * faceSpace(sw))
            spaces = 0;
    }
    int n = spaces > kJXPPTXInsertedSpacesMax ? kJXPPTXInsertedSpacesMax
            : spaces > 0                      ? (int)spaces
                                              : 0;
    if (leftward) {
        paragraph->drawnLeftward = true;
        if (box->x > C.topLeft.x) {
            box->x = C.topLeft.x;
            currentPage->cachedTextBoxUpdateParagraphsMarginLeft(box->x);
        }
    }
    if (n > 0) {
        JXString* spaced = new JXString(-1L, std::string((size_t)n, ' ').c_str());
        spaced->appendString(text);
        appendPPTXTextBox(spaced, advance, rpr, n * sw);
        spaced->release();
    } else {
        appendPPTXTextBox(text, advance, rpr, 0);
    }
    // The gaps between a right-to-left line's letters are read as a line once it is whole
    // (JXPPTXParagraph::settleRightToLeftGaps).
    JXPPTXRunText* run = paragraph->lastRunText();
    if (run == nullptr)
        return;
    if (leftward)
        run->placement = C;
    if (!(em > 0) || dx >= kJXPPTXTrackedWordGapEmMax * em)
        return;
    const char* own = text->UTF8String();
    bool drawnBlank = own != nullptr && *own != '\0' && strspn(own, " ") == strlen(own);
    if (drawnBlank && JXIsRightToLeftLetter(a))
        paragraph->rightToLeftBlank = true;
    const bool rightToLeftWords = isRightToLeftWordLetter(a) && isRightToLeftWordLetter(b);
    const bool beside = !rightToLeftWords && besideRightToLeftLetter(a, b);
    // Inside a number or a Latin word the letters of a tracked line are spaced as its own
    // letters are: the blanks put there are taken out with theirs.
    const bool within = !rightToLeftWords && !beside && otherScriptPair(a, b);
    if (!rightToLeftWords && !beside && !within)
        return;
    if (dx >= (kJXPPTXRightToLeftGapMinEm - kJXPPTXGapRoundingEm) * em) {
        size_t glyphs = run->glyphEnds.size();
        long start = glyphs >= 2 ? run->glyphEnds[glyphs - 2] : 0;
        paragraph->rightToLeftGaps.push_back(
            {run, start, dx, em, n, n > 0 ? n * sw : 0, beside, within, dx >= em});
    } else if (!within && dx > -kJXPPTXLeftwardOverlapEm * em) {
        paragraph->rightToLeftCloseLetters++;
        paragraph->rightToLeftLetterGap = std::max(paragraph->rightToLeftLetterGap, dx);
    }
}

void JXPPTPDXPageParser::appendPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr,
                                           float insertedWidth) {
    JXPDFCTMInfo C = glyphInfo(currentDisplayTextTransform());
    JXPPTXParagraph* paragraph = currentPage->cachedTextBoxLastParagraph();
    JXPPTXRunText* run = paragraph->lastRunText();
    // Marks that do not move the pen were handed on after the letter they go with.
    const bool joins = advance.width == 0 && advance.height == 0 && text != nullptr &&
                       JXTextIsCombiningMarks(text->UTF8String());
    if (run && JXPPTX_IsEqualRPr(*rpr, run->rProperty)) {
        run->appendText(text, joins);
    } else {
        run = new JXPPTXRunText();
        run->placement = C;
        run->pdfScanIndex = pdfScanIndex++;
        run->rProperty = *rpr;
        // A copy: later glyphs are appended to the run's own text.
        run->text = text ? new JXString(text) : new JXString();
        run->glyphEnds.push_back(run->text->byteLength);
        run->joinsBefore.push_back(joins);
        paragraph->addRunText(run);
        int em = toInt(C.fontSize.height);
        if (em > paragraph->pProperty.lnSpc)
            paragraph->pProperty.lnSpc = em;
    }
    if (!nextGlyph.keepStart || C.bottomLeft.x < nextGlyph.startX)
        nextGlyph.startX = C.bottomLeft.x;
    nextGlyph.keepStart = false;
    nextGlyph.transform = nextDisplayTextTransform(glyphOwnAdvance(currentState, text, advance));
    nextGlyph.fontSize = (float)currentState->getFontSize();
    // Slanted by its style, or by the angle its descriptor gives (a formula's letters in a face
    // flagged upright).
    GfxFont* face = currentState->getFont();
    bool leaning =
        rpr->i || (face != nullptr && std::fabs(face->getItalicAngle()) >= kJXPPTXLeaningAngleMin);
    nextGlyph.slantedFont = leaning && nextGlyph.apart ? face : nullptr;
    nextGlyph.apart = true;
    nextGlyph.info = glyphInfo(nextGlyph.transform);
    const JXPDFCTMInfo& N = nextGlyph.info;
    JXPPTXTextBoxInfo* box = currentPage->textBoxInfo;
    if (!box)
        return;
    if (box->rotation == 90) {
        box->x = std::fmax(box->x, N.xRight);
        run->textWidth += std::fabs(N.topLeft.y - C.topLeft.y) + insertedWidth;
    } else if (box->rotation == 180) {
        box->y = std::fmin(box->y, N.bottomLeft.y);
        run->textWidth += std::fabs(N.topLeft.x - C.topLeft.x) + insertedWidth;
    } else if (box->rotation == 270) {
        box->x = std::fmin(box->x, N.topLeft.x);
        run->textWidth += std::fabs(N.topLeft.y - C.topLeft.y) + insertedWidth;
    } else {
        box->y = std::fmin(box->y, C.topLeft.y);
        run->textWidth += std::fabs(N.topLeft.x - C.topLeft.x) + insertedWidth;
    }
}

void JXPPTPDXPageParser::endTextBoxWritingIfNeed() {
    if (!currentPage || !currentPage->isTextBoxWriting)
        return;
    JXPPTXTextbox* shape = new JXPPTXTextbox(JXPPTX_Shape_TextBox);
    JXPPTXTextBoxInfo* info = currentPage->textBoxInfo;
    const float drawn = currentPage->cachedTextBoxWidthMax();
    float w = drawn;
    // The box wraps its lines: it must hold each line as wide as the reader's face sets it, or
    // the line wraps and overprints the lines below (a turned box, turned about its middle,
    // would wrap across the page). The box grows away from where the lines start.
    bool rightToLeft = false, leftToRight = false;
    if (currentPage->cachedParagraphs)
        JXPPTXParagraph::noteBoxDirection(*currentPage->cachedParagraphs);
    if (currentPage->cachedParagraphs)
        for (JXPPTXParagraph* p : *currentPage->cachedParagraphs) {
            w = std::max(w, p->readerWidth());
            if (!p->runTexts.empty())
                (p->isRightToLeft() ? rightToLeft : leftToRight) = true;
        }
    w += kJXPPTXBoxWidthPadding;
    float ht = currentPage->cachedTextBoxHeight();
    if (info && rightToLeft && !leftToRight) {
        // Right-aligned lines start at the box's far end, which stays where the page's lines
        // end: the box grows back over the start of its lines, along its own turn.
        float grow = w - drawn;
        if (info->rotation == 90)
            info->y -= grow;
        else if (info->rotation == 180)
            info->x += grow;
        else if (info->rotation == 270)
            info->y += grow;
        else
            info->x -= grow;
    }
    if (info) {
        if (info->rotation == 90 || info->rotation == 270) {
            info->width = ht;
            info->height = w;
        } else {
            info->width = w;
            info->height = ht;
        }
        shape->setTextBoxInfo(info);
    }
    for (JXPPTXParagraph* p : currentPage->takeCachedParagraphs()) {
        p->settleRightToLeftGaps();
        if (info && info->rotation == 0)
            p->setUpScriptRuns();
        shape->addParagraph(p);
    }
    addSlideShape(shape);
    currentPage->isTextBoxWriting = false;
    currentPage->clearTextBoxCache();
}
