/*
 * Turns PDF pages into positioned text runs and passes the finished pages to a workbook document.
 * For each page the exporter makes a parser, which lets a scanner walk the page and receives the
 * text glyph by glyph through a callback. Each glyph is placed in display space, then joined to
 * the last run on the page or made into a new one. A page may be scanned up to four times, because
 * one scan can show that the next must read it differently. Call begin first, then the pages, then
 * end; a shared stop flag can cut the work short.
 */
#include "excel/JXExcelPDFExporter.h"

#include "excel/JXExcelDocument.h"
#include "excel/JXExcelManager.h"
#include "excel/JXExcelPage.h"
#include "excel/JXExcelRunText.h"
#include "excel/JXExcelStyle.h"
#include "excel/JXExcelUtilities.h"
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "fonts/GfxFont.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxState.h"
#include "pdf/Page.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
// Degrees off an exact quarter turn within which a glyph still counts as standing at that turn:
// 4.9 is in, 5 is out. It also decides what is upright enough for the horizontal path.
constexpr float kMaxRotation = 5.0f;
constexpr float kMinRunFontSize = 3.0f;
// In display units. Vertical writing uses it too, for how far a glyph's centre may lie from the
// centre of its column.
constexpr float kSameBaseline = 1.0f;
constexpr float kCharacterGap = 1.0f;
// Turned text: glyphs whose direction differs by less than this many degrees are one line;
// a glyph starting this many ems from where the last one ended is a word apart, or a new run.
constexpr float kTurnedSameDirection = 2.0f;
constexpr float kTurnedLetterGapEms = 0.2f;
constexpr float kTurnedWordGapEms = 1.0f;
// Vertical writing: the next column of a block stands this many ems left of the last.
constexpr float kVerticalColumnPitchMinEms = 0.5f;
constexpr float kVerticalColumnPitchMaxEms = 2.5f;
// Floor for the blank width in addToAllRunTextArray. With a width of 0 the word gap test could not
// hold, and words would no longer be joined.
constexpr float kMinBlankWidth = 1.0f;
// Opacity on a scale of 0 to 255: 0.11 gives 28 and counts as faint, 0.12 gives 30 and does not.
constexpr unsigned kFaintAlpha = 30;
constexpr int kFaintGrey = 230;
constexpr double kSlantLow = 0.9;
constexpr double kSlantHigh = 1.1;
constexpr int kModeGlyphsOnly = 1;
constexpr size_t kMaxFontNameBytes = 255;

bool isOnly(JXString* s, char c) {
    return s && s->byteLength > 0 && s->isAllThisChar(c);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// page parser

JXExcelPDFPageParser::JXExcelPDFPageParser(JXExcelDocument* document, std::atomic<bool>* stop)
    : stopFlag(stop), documentHandle(document) {}

// The parser holds a reference to the page of its last scan, so whoever wants the page must take
// it over while the parser is alive.
JXExcelPDFPageParser::~JXExcelPDFPageParser() {
    if (currentPage)
        currentPage->release();
    currentPage = nullptr;
}

bool JXExcelPDFPageParser::convertPDFPage(Page* page, int index, bool, bool, bool skipImages) {
    if (!documentHandle || !page || !page->isOk())
        return false;
    // The geometry must be set before any scan, since each glyph is placed through
    // currentPageTransform. The kept layer and covered list are emptied so that the first scan
    // reads the page without findings from an earlier one.
    setUpPageGeometry(page, 0);
    keptLayer = PDXOCRLayer{};
    keptCovered.clear();
    scanPage(page, index, skipImages);
    if (stopped())
        return false;
    // scanPage overwrites foundLayer and foundCovered each time. The layer is therefore copied to
    // keptLayer before the second scan, and the covered list tested below belongs to the latest
    // scan.
    if (foundLayer.found()) {
        keptLayer = foundLayer;
        scanPage(page, index, skipImages);
        if (stopped())
            return false;
    }
    // Text that paint covers is read again without it, as no reader sees it.
    if (!foundCovered.empty()) {
        keptCovered = foundCovered;
        scanPage(page, index, skipImages);
        if (stopped())
            return false;
    }
    // A page whose text is turned as a whole (a landscape page kept upright by /Rotate, say)
    // is read again in the orientation that makes its text upright; otherwise all of it
    // would be left out as rotated text.
    int turn = dominantTextTurn();
    // The turn is judged on the latest scan, and the kept layer and covered list stay in force for
    // the new one. It is not judged again afterwards, so a page cannot be scanned round and round.
    if (turn != 0) {
        setUpPageGeometry(page, turn);
        scanPage(page, index, skipImages);
        if (stopped())
            return false;
    }
    // Must wait until the last scan is over: the glyph ends it needs are gathered while runs are
    // joined, and the text has to be in order before the sheet is made.
    putRightToLeftTextInReadingOrder();
    currentPage->createPageSheet();
    return true;
}

void JXExcelPDFPageParser::setUpPageGeometry(Page* page, int turn) {
    // The remainder keeps the sign of the dividend, hence the correction below. A /Rotate of 90
    // with a turn of 90 gives 0; a /Rotate of 0 with a turn of 270 gives -270, which becomes 90.
    int rotation = (page->getRotate() - turn) % 360;
    if (rotation < 0)
        rotation += 360;
    currentPageRotationAngle = rotation;
    currentPageMediaBox =
        JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Media, rotation);
    // A box need not start at the origin (a page cut from a larger sheet): the sheet shows what
    // lies in the box, counted from its corner, not the sheet's first points.
    JXRect unrotated = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Media, 0);
    // The shift comes first, in unrotated page space: for a box that starts at (100, 50), that
    // point becomes (0, 0) before the page is turned. The size is that of the rotated box, so
    // currentPageMediaBox must be set by now.
    currentPageTransform =
        JXTransformConcat(JXTransformMakeTranslation(-unrotated.origin.x, -unrotated.origin.y),
                          FTransfromFromSizeRotated(currentPageMediaBox.size, rotation));
}

// Reads the page once from scratch. The page object of the previous scan is replaced, so runs
// never mix between scans, and the findings that may call for another scan are left in foundLayer
// and foundCovered.
void JXExcelPDFPageParser::scanPage(Page* page, int index, bool skipImages) {
    nextGlyph.fontSize = 1;
    nextGlyph.transform = JXTransformIdentity;
    pdfScanIndex = 0;
    noGlyphYet = true;
    // Both point at runs held by the page released below, so they must not outlive it. The last
    // turned angle and pen position need no reset, as they count only while lastTurnedRun matches.
    lastVerticalRun = nullptr;
    lastTurnedRun = nullptr;
    for (int& n : glyphsByQuarterTurn)
        n = 0;
    if (currentPage)
        currentPage->release();
    currentPage = new JXExcelPage(index, documentHandle->workFolder);
    currentPage->document = documentHandle;
    // The text callback drops whatever arrives while this is false, so it must be set before the
    // scan starts.
    currentPage->isScanning = true;
    pageScanner = new PDXScanner(this, documentHandle->workFolder, stopFlag);
    bool annotations = !options || options->drawAnnotations > 0;
    // What to leave out or keep has to reach the scanner before the scan, and its findings must be
    // copied out before it is deleted.
    pageScanner->keepOCRLayer(keptLayer);
    pageScanner->keepCovered(keptCovered);
    pageScanner->scanPageAtIndex(page, index, skipImages, annotations);
    currentPage->isScanning = false;
    foundLayer = pageScanner->ocrLayer();
    foundCovered.clear();
    if (pageScanner->sight().hidesAny())
        foundCovered = pageScanner->sight().covered();
    delete pageScanner;
    pageScanner = nullptr;
}

// Entry q counts the glyphs turned by q times 90 degrees. Counts of 10, 40, 0 and 5 give 90. A tie
// with the upright count gives 0, so a page is turned only when one direction clearly outnumbers
// upright text.
int JXExcelPDFPageParser::dominantTextTurn() const {
    int best = 1;
    for (int q = 2; q < 4; ++q)
        if (glyphsByQuarterTurn[q] > glyphsByQuarterTurn[best])
            best = q;
    return glyphsByQuarterTurn[best] > glyphsByQuarterTurn[0] ? best * 90 : 0;
}

void JXExcelPDFPageParser::PDXScannerDelegate_didScanText(PDXScanner*, GfxState* state,
                                                          JXString* text, JXSize advance) {
    if (stopped())
        return;
    // The helpers that place and measure a glyph read the state from here rather than as an
    // argument, so it must be set before collectRunText runs.
    currentState = state;
    if (currentPage && currentPage->isScanning && state && text)
        collectRunText(text, advance);
}

static JXTransform lineTransform(GfxState* s) {
    JXTransform L = JXTransformMakeTranslation((float)s->getLineX(), (float)s->getLineY());
    return JXTransformConcat(L, JXTransformFromCTM(s->getTextMat()));
}

// Maps text space to the sheet: pen position, text matrix, the page's CTM, then the page
// transform, in that order. The result has y pointing down.
JXTransform JXExcelPDFPageParser::currentDisplayTextTransform() {
    if (!currentState)
        return JXTransformIdentity;
    JXTransform B =
        JXTransformConcat(lineTransform(currentState), JXTransformFromCTM(currentState->getCTM()));
    return JXTransformConcat(B, currentPageTransform);
}

// The advance is added in text space, before the matrices, so it follows their scale and turn:
// under a text matrix that doubles sizes, an advance of 6 moves the pen 12 units in page space.
JXTransform JXExcelPDFPageParser::nextDisplayTextTransform(JXSize advance) {
    if (!currentState)
        return JXTransformIdentity;
    JXTransform A =
        JXTransformTranslate(lineTransform(currentState), advance.width, advance.height);
    return JXTransformConcat(JXTransformConcat(A, JXTransformFromCTM(currentState->getCTM())),
                             currentPageTransform);
}

static void fontMetrics(GfxState* s, float* size, float* ascent, float* descent) {
    GfxFont* f = s ? s->getFont() : nullptr;
    *size = s ? (float)s->getFontSize() : 0;
    *ascent = f ? (float)f->getAscent() : 0;
    *descent = f ? (float)f->getDescent() : 0;
}

// Measures a text space width as it appears on the sheet by placing the font frame between the pen
// and a second pen that far along, so text matrix, CTM and page turn are all counted in.
JXSize JXExcelPDFPageParser::convertToDisplaySpaceWidth(float width) {
    if (!currentState)
        return JXSize{0, 0};
    JXTransform D = currentDisplayTextTransform();
    JXTransform D2 = JXTransformConcat(
        JXTransformConcat(JXTransformTranslate(lineTransform(currentState), width, 0),
                          JXTransformFromCTM(currentState->getCTM())),
        currentPageTransform);
    float size, ascent, descent;
    fontMetrics(currentState, &size, &ascent, &descent);
    return JXPDFTransformGetFontFrame(D, D2, size, ascent, descent).size;
}

JXString* JXExcelPDFPageParser::fixErrorFontName(JXString* name) {
    if (!name || name->byteLength == 0)
        return _JXString("%s", "Arial");
    JXString* lower = name->lowercaseString();
    for (const char* bad : {"unkonw", "null", "?", "font0000"})
        if (lower && lower->containsChars(bad))
            return _JXString("%s", "Arial");
    return name;
}

// Returns a new object whose reference belongs to the caller, or null when the state has no font,
// in which case collectRunText drops the glyph.
JXExcelRunTextProperty* JXExcelPDFPageParser::currentRProperty() {
    GfxFont* font = currentState ? currentState->getFont() : nullptr;
    if (!font)
        return nullptr;
    auto* p = new JXExcelRunTextProperty();
    float size, ascent, descent;
    fontMetrics(currentState, &size, &ascent, &descent);
    JXTransform D = currentDisplayTextTransform();
    p->fontSize =
        std::fmax(kMinRunFontSize, JXPDFTransformGetFontSize(D, size, ascent, descent).width);

    JXString* name = JXStringFromGString(font->getName());
    JXString* replace = JXStringFromGString(font->getNameReplace());
    if (name)
        name->autorelease();
    if (replace)
        replace->autorelease();
    // The first filled one of font name, replacement name and Arial. It steps in further down only
    // where the replacement is null or the written face has no name.
    JXString* chosen = (name && name->byteLength)         ? name
                       : (replace && replace->byteLength) ? replace
                                                          : _JXString("%s", "Arial");
    if (!replace)
        replace = chosen;
    // The face the Word writer names for the font, whatever this machine has installed.
    JXString* used = _JXString("%s", JXWrittenFaces::forFontKept(font).standIn.name.c_str());
    if (!used || used->byteLength == 0)
        used = chosen;
    p->setFontName(used);
    p->setFamilyName(used);
    p->setFontNameReplace(replace);

    // Modes 2 and 6 fill the letters and stroke their outline as well, which thickens them, so
    // they count as bold whatever the font says.
    int render = currentState->getRender();
    p->bold = (name && JXPDFFontUtilities::isBoldFontName(name)) || (font->getFlags() & fontBold) ||
              render == 2 || render == 6;
    // Compares the horizontal with the vertical scale. Upright text with a = 12 and d = -12 gives
    // 1; a shear of c = 3 gives 15 / 12 = 1.25, above kSlantHigh, so it is italic. A zero
    // denominator counts as no slant.
    double denominator = std::fabs((double)D.b + D.d);
    double ratio = denominator > 0 ? std::fabs((double)D.a + D.c) / denominator : 1.0;
    p->italic = (name && JXPDFFontUtilities::isItalicFontName(name)) ||
                (font->getFlags() & fontItalic) || ratio > kSlantHigh || ratio < kSlantLow;

    unsigned alpha = ((unsigned)(currentState->getFillOpacity() * 255)) & 0xFF;
    JXColor* color;
    // Nearly transparent text is not dropped but written in a solid light grey, so its own colour
    // and opacity are lost here.
    if (alpha < kFaintAlpha) {
        color = new JXColor(kFaintGrey, kFaintGrey, kFaintGrey, 255);
    } else {
        GfxRGB rgb{};
        if (currentState->getFillColorSpace())
            currentState->getFillColorSpace()->getRGB(currentState->getFillColor(), &rgb);
        // Colour components are fixed point with 65536 as full strength; adding 0x8000 rounds to
        // the nearest step. 65536 becomes 255 and 32768 becomes 128.
        auto byte = [](int c) { return (int)((((long long)c * 255 + 0x8000) >> 16) & 0xFF); };
        color = new JXColor(byte(rgb.r), byte(rgb.g), byte(rgb.b), (int)alpha);
    }
    p->setColor(color);
    color->release();
    return p;
}

// Turns one shown glyph into a run of its own and sends it down one of three paths: turned,
// vertical or horizontal. Each path either merges the run into the last one on the page or adds
// it. The filters come first, so a rejected glyph leaves no run and no scan index behind.
void JXExcelPDFPageParser::collectRunText(JXString* text, JXSize advance) {
    if (noGlyphYet && text->byteLength == 1 &&
        ((unsigned char)text->buffer[0] < 0x20 || text->buffer[0] == ' '))
        return;
    float size, ascent, descent;
    fontMetrics(currentState, &size, &ascent, &descent);
    JXTransform D = currentDisplayTextTransform();
    JXPDFCTMInfo C = JXPDFTransformGetFontCTMInfo(D, size, ascent, descent);
    // Display space points y down, so an upright glyph has a negative determinant there and a
    // mirrored one a positive determinant; a tilt counts the same either way. A Type 3 font's
    // own matrix may flip its glyphs once more (FontMatrix [1 0 0 -1] under a text matrix
    // that turns the page's y axis down): upright again.
    GfxFont* font = currentState->getFont();
    const double* fm = font ? font->getFontMatrix() : nullptr;
    bool fontFlips = fm && fm[0] * fm[3] - fm[1] * fm[2] < 0;
    // Upright text with a = 12 and d = -12 has determinant -144 and is not mirrored. With a
    // flipping font matrix the determinant is positive for upright text, and the comparison
    // cancels the two flips.
    bool mirrored = (D.a * D.d - D.b * D.c > 0) != fontFlips;
    float tilt = std::fmin(C.rotation, 360.0f - C.rotation);
    // Counted before the page edge test, and for turned glyphs too, since dominantTextTurn needs
    // them. Blanks say nothing about direction. The angle wraps, so 359 degrees is 1 degree off
    // upright, while 45 degrees falls in no quarter.
    if (!mirrored && !text->isOnlyWhitespace()) {
        for (int q = 0; q < 4; ++q) {
            float off = std::fabs(C.rotation - 90.0f * (float)q);
            if (std::fmin(off, 360.0f - off) < kMaxRotation)
                ++glyphsByQuarterTurn[q];
        }
    }
    // Mirrored glyphs (a flipped font matrix draws pictures as glyphs) are no reading text;
    // turned text is kept where it stands.
    if (mirrored)
        return;
    // Written as a negation so that a tilt that is not a number counts as turned instead of
    // passing for upright text.
    bool turned = !(tilt < kMaxRotation);
    JXExcelRunTextProperty* property = currentRProperty();
    if (!property)
        return;
    noGlyphYet = false;
    // Letter spacing is room after the glyph, not part of it: a positive spacing that a TJ
    // offset takes back would otherwise stretch the glyph over the next cell's text.
    JXSize glyphAdvance = advance;
    // The spacing is scaled like the advance that contains it: an advance of 9 with a spacing of 3
    // ends the glyph at 6. It is taken off only when some width remains, so the glyph cannot
    // shrink to nothing or turn backwards.
    double charSpace = currentState->getCharSpace() * currentState->getHorizScaling();
    if (charSpace > 0 && glyphAdvance.width > charSpace)
        glyphAdvance.width -= (float)charSpace;
    nextGlyph.fontSize = size;
    nextGlyph.transform = nextDisplayTextTransform(glyphAdvance);
    nextGlyph.ctmInfo = JXPDFTransformGetFontCTMInfo(nextGlyph.transform, size, ascent, descent);
    const JXPDFCTMInfo& N = nextGlyph.ctmInfo;
    // A glyph wholly off the page is not seen, at whatever angle it is drawn.
    if (JXPDFGlyphOutsidePage(C.topLeft, C.bottomLeft, N.topLeft, N.bottomLeft,
                              currentPageMediaBox.size)) {
        property->release();
        return;
    }

    auto* run = new JXExcelRunText();
    // Numbers glyphs in drawing order. A joined run keeps the number of its first glyph, so the
    // runs on a page are in order but have gaps.
    run->pdfScanIndex = pdfScanIndex++;
    run->setRProperty(property);
    property->release();
    run->setText(text);
    run->ctmInfo = C;
    // The run is laid out as level text. The real angle stays in C, which addTurnedGlyph compares
    // with that of the glyph before.
    run->ctmInfo.rotation = 0;
    run->ctmInfo.xRight = N.topLeft.x;
    run->ctmInfo.frame.size.width = run->ctmInfo.xRight - run->ctmInfo.xLeft;
    run->width = std::fabs(N.topLeft.x - C.topLeft.x);
    // Vertical writing: the pen moves down the page from the glyph's top centre. The glyph
    // takes one em across that point and reaches down to where the next glyph starts, so that
    // a vertical line becomes one run standing where the line stands on the page.
    float down = nextGlyph.transform.ty - D.ty;
    // Needs both a vertical advance and a pen that moves more down than sideways on the sheet.
    // Horizontal text turned by 90 degrees also runs down the page, but its advance has no height,
    // so it stays turned text.
    bool vertical =
        advance.height != 0 && down > 0 && down > std::fabs(nextGlyph.transform.tx - D.tx);
    if (turned && !vertical) {
        addTurnedGlyph(run, C, N);
    } else if (vertical) {
        float em = C.fontSize.width;
        // With the pen at (100, 200), an em of 12 and a step down of 12, the box spans 94 to 106
        // across and 200 to 212 down. joinVerticalRun relies on the bottom meeting the next
        // glyph's top.
        run->ctmInfo.xLeft = D.tx - em / 2;
        run->ctmInfo.xRight = D.tx + em / 2;
        run->ctmInfo.yTop = D.ty;
        run->ctmInfo.yBottom = D.ty + down;
        run->ctmInfo.yBase = run->ctmInfo.yBottom;
        run->ctmInfo.frame = JXRect{{run->ctmInfo.xLeft, D.ty}, {em, down}};
        run->width = em;
        if (!joinVerticalRun(run))
            addVerticalRun(run);
    } else {
        float blank = 0;
        double hs = currentState->getHorizScaling();
        double fs = currentState->getFontSize();
        if (font && fs != 0 && hs != 0) {
            // The font takes and gives widths for size 1 without horizontal scaling. An advance of
            // 6 at size 12 goes in as 0.5; an answer of 0.25 becomes 3 again in text space and is
            // then measured on the sheet.
            double w = font->getBlankSpaceWidth(advance.width / fs / hs);
            blank = convertToDisplaySpaceWidth((float)(w * fs * hs)).width;
        }
        addToAllRunTextArray(run, blank);
    }

    if (documentHandle && documentHandle->style && run->rProperty) {
        JXExcelRunTextProperty* p = run->rProperty;
        JXExcel_Font f = JXExcelUtilities::defaultExcelFont();
        if (p->fontName && p->fontName->byteLength > 0) {
            // Up to 255 bytes are copied and the terminator goes after them, so the name buffer
            // must hold at least 256.
            size_t n = strnlen(p->fontName->UTF8String(), kMaxFontNameBytes);
            memcpy(f.name, p->fontName->UTF8String(), n);
            f.name[n] = 0;
        }
        f.size = p->fontSize;
        f.bold = p->bold;
        f.italic = p->italic;
        // The document takes them in page order (see assignCellValues); a page sets its text
        // in few fonts.
        auto* styleFont = new JXExcelStyleFont(f, p->color);
        JXArray& fonts = currentPage->scannedFonts;
        bool known = false;
        for (int i = 0; i < (int)fonts.count && !known; ++i)
            known =
                static_cast<JXExcelStyleFont*>(fonts.objectAtIndex(i))->isEqualToFont(styleFont);
        if (!known)
            fonts.addObject(styleFont);
        styleFont->release();
    }
    run->release();
}

// Merges a glyph into the current vertical block and returns true, or changes nothing and returns
// false. The block must still be the last run of the page, so any other run added in between ends
// it.
bool JXExcelPDFPageParser::joinVerticalRun(JXExcelRunText* G) {
    JXArray& all = currentPage->allRunTextArray;
    auto* L = static_cast<JXExcelRunText*>(all.lastObject());
    if (!L || L != lastVerticalRun || !L->rProperty || !L->rProperty->isEqualToRPr(G->rProperty))
        return false;
    JXRect& column = lastVerticalColumn;
    const JXRect& glyph = G->ctmInfo.frame;
    float across = JXRectGetMidX(glyph) - JXRectGetMidX(column);
    float em = glyph.size.width;
    if (std::fabs(across) < kSameBaseline &&
        std::fabs(G->ctmInfo.yTop - JXRectGetMaxY(column)) < kCharacterGap) {
        // The column is a reference to the member, so growing it here moves the bottom from which
        // the next glyph is measured.
        column.size.height = G->ctmInfo.yBottom - column.origin.y;
    } else if (across < -kVerticalColumnPitchMinEms * em &&
               across > -kVerticalColumnPitchMaxEms * em &&
               G->ctmInfo.yTop > L->ctmInfo.yTop - kCharacterGap &&
               G->ctmInfo.yTop < L->ctmInfo.yBottom) {
        // A new column to the left becomes a new line of the same run. With an em of 12 its centre
        // must lie more than 6 and less than 30 units left of the last, and its top within the
        // height of the block.
        L->text->appendChars("\n");
        column = glyph;
        L->ctmInfo.xLeft = G->ctmInfo.xLeft;
        L->width = L->ctmInfo.xRight - L->ctmInfo.xLeft;
    } else {
        return false;
    }
    L->text->appendString(G->text);
    // The larger value is kept, as a later column may be shorter: a first column down to 300 and a
    // second down to 220 leave the bottom at 300.
    L->ctmInfo.yBottom = std::fmax(L->ctmInfo.yBottom, G->ctmInfo.yBottom);
    L->ctmInfo.yBase = L->ctmInfo.yBottom;
    L->ctmInfo.frame =
        JXRect{{L->ctmInfo.xLeft, L->ctmInfo.yTop},
               {L->ctmInfo.xRight - L->ctmInfo.xLeft, L->ctmInfo.yBottom - L->ctmInfo.yTop}};
    return true;
}

void JXExcelPDFPageParser::addTurnedGlyph(JXExcelRunText* G, const JXPDFCTMInfo& C,
                                          const JXPDFCTMInfo& N) {
    // The box the glyph covers: its ascent and descent lines from its origin to the next one.
    float xs[] = {C.xTop, C.xBase, C.xBottom, N.xTop, N.xBase, N.xBottom};
    float ys[] = {C.yTop, C.yBase, C.yBottom, N.yTop, N.yBase, N.yBottom};
    float x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < 6; ++i) {
        x0 = std::fmin(x0, xs[i]);
        x1 = std::fmax(x1, xs[i]);
        y0 = std::fmin(y0, ys[i]);
        y1 = std::fmax(y1, ys[i]);
    }
    // An infinite edge, or an axis without a single number, gives no box. The glyph is dropped
    // before any run or pen state changes.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return;
    float em = std::fmax(C.fontSize.height, 1.0f);
    JXArray& all = currentPage->allRunTextArray;
    auto* L = static_cast<JXExcelRunText*>(all.lastObject());
    float turn = std::fabs(C.rotation - lastTurnedRotation);
    // Takes the short way round the circle: 359.5 and 0.5 degrees differ by 1, not 359.
    turn = std::fmin(turn, 360.0f - turn);
    float gap = std::hypot(C.xBase - lastTurnedNext.x, C.yBase - lastTurnedNext.y);
    if (L && L == lastTurnedRun && L->rProperty && L->rProperty->isEqualToRPr(G->rProperty) &&
        turn < kTurnedSameDirection && gap < kTurnedWordGapEms * em) {
        // With an em of 10, a gap of 1 joins the glyph directly and a gap of 5 joins it after a
        // blank, unless one is already there; from 10 on a new run starts.
        if (gap >= kTurnedLetterGapEms * em && !L->text->isEndsWithWhitespace() &&
            !G->text->hasPrefix(" "))
            L->text->appendChars(" ");
        L->text->appendString(G->text);
        JXRect& f = L->ctmInfo.frame;
        float fx0 = std::fmin(f.origin.x, x0), fy0 = std::fmin(f.origin.y, y0);
        float fx1 = std::fmax(f.origin.x + f.size.width, x1);
        float fy1 = std::fmax(f.origin.y + f.size.height, y1);
        x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
        G = L;
    } else {
        if (G->text->isOnlyWhitespace())
            return;
        all.addObject(G);
        lastTurnedRun = G;
    }
    // Stored only after the comparison above, since the next glyph is measured against this one's
    // angle and end.
    lastTurnedRotation = C.rotation;
    lastTurnedNext = JXPoint{N.xBase, N.yBase};
    // G is now either the new run or the grown one. All edges are rewritten to the upright box
    // around the slanted text, so later steps can treat the run as level.
    JXPDFCTMInfo& I = G->ctmInfo;
    I.rotation = 0;
    I.isFlip = false;
    I.xLeft = x0;
    I.xRight = x1;
    I.yTop = y0;
    I.yBottom = y1;
    I.yBase = y1;
    I.yLeft = I.yRight = y1;
    I.frame = JXRect{{x0, y0}, {x1 - x0, y1 - y0}};
    I.topLeft = JXPoint{x0, y0};
    I.bottomLeft = JXPoint{x0, y1};
    G->width = x1 - x0;
}

// Glyphs were joined in drawing order, left to right: right-to-left words read backwards
// until they are put in reading order.
void JXExcelPDFPageParser::putRightToLeftTextInReadingOrder() {
    JXArray& all = currentPage->allRunTextArray;
    for (long i = 0; i < all.count; i++) {
        auto* run = static_cast<JXExcelRunText*>(all.objectAtIndex((int)i));
        if (run == nullptr || run->text == nullptr || run->text->byteLength == 0)
            continue;
        std::string text(run->text->UTF8String(), (size_t)run->text->byteLength);
        bool rightToLeft = false;
        for (const char* p = text.c_str(); *p != '\0' && !rightToLeft;)
            rightToLeft = JXIsRightToLeftLetter(jx_decode_utf8(&p));
        if (!rightToLeft)
            continue;
        // The glyph ends are byte offsets into the joined text. Only the horizontal path fills
        // them, and only from the first join on; single glyphs, turned runs and vertical runs pass
        // an empty list.
        std::string ordered = JXTextInReadingOrder(text, run->glyphEnds);
        JXString* replaced = new JXString((long)ordered.size(), ordered.c_str());
        run->setText(replaced);
        replaced->release();
        // The offsets belong to the text before reordering and would cut the new one in the wrong
        // places.
        run->glyphEnds.clear();
    }
}

void JXExcelPDFPageParser::addVerticalRun(JXExcelRunText* G) {
    if (G->text->isOnlyWhitespace())
        return;
    currentPage->allRunTextArray.addObject(G);
    lastVerticalRun = G;
    lastVerticalColumn = G->ctmInfo.frame;
}

void JXExcelPDFPageParser::addToAllRunTextArray(JXExcelRunText* G, float blankWidth) {
    JXArray& all = currentPage->allRunTextArray;
    auto* L = static_cast<JXExcelRunText*>(all.lastObject());
    float w = std::fmax(kMinBlankWidth, blankWidth);
    bool glyphsOnly = JXExcelManager::SharedInstance()->mode() == kModeGlyphsOnly;
    bool join = false, withSpace = false;
    if (L && std::fabs(G->ctmInfo.yBase - L->ctmInfo.yBase) < kSameBaseline && L->rProperty &&
        L->rProperty->isEqualToRPr(G->rProperty)) {
        // With a last run ending at 100 and a blank of 3, a glyph at 100.4 joins directly. One at
        // 104 has dWord 1 and can join with a blank; one at 106 has dWord 3, which is not below 3,
        // and starts a new run.
        float dChar = G->ctmInfo.xLeft - L->ctmInfo.xRight;
        float dWord = G->ctmInfo.xLeft - w - L->ctmInfo.xRight;
        // The kerning gap inside an Arabic word, after a letter that does not join on: drawn
        // order is the word's end first, so the pair is asked both ways.
        uint32_t a = JXLastCodePoint(L->text->UTF8String());
        uint32_t b = JXFirstCodePoint(G->text->UTF8String());
        float em = G->ctmInfo.fontSize.width;
        bool inWord = dChar > 0 && (JXGapBetweenLetters(a, b, dChar, em) < 0 ||
                                    JXGapBetweenLetters(b, a, dChar, em) < 0);
        if (std::fabs(dChar) < kCharacterGap || inWord) {
            if (glyphsOnly) {
                join = true;
            } else if (G->text->isOnlyWhitespace()) {
                // A blank after a run that begins with a currency symbol is joined, so the symbol
                // and its amount can stay in one run. Otherwise blanks do not pile up after a
                // blank, and one that is refused is dropped at the end.
                if (L->text->hasPrefixCurrencySymbol())
                    join = true;
                else
                    join = !(L->text->isEndsWithNumberAndWhitespace() ||
                             L->text->isEndsWithWhitespace());
            } else if (G->text->isOnlyNumber()) {
                // A digit after a blank starts its own run, so "Total " followed by 5 can end up
                // in two cells.
                join = !L->text->isEndsWithWhitespace();
            } else {
                join = !(G->text->hasPrefixCurrencySymbol() && L->text->hasPrefixCurrencySymbol() &&
                         G->text->length() > 1);
            }
        } else if (std::fabs(dWord) < w) {
            bool gSpace = isOnly(G->text, ' '), lSpace = L->text->hasSuffix(" ");
            bool gLine = isOnly(G->text, '_'), lLine = L->text->hasSuffix("_");
            // At word distance an underscore joins only another underscore, which keeps ruled
            // lines apart from words. Other texts are joined unless a blank is already there.
            if (gLine != lLine)
                join = false;
            else if (!gSpace && !lSpace)
                join = withSpace = true;
        }
    }
    if (join) {
        // The first join also records the end of the glyph already in the run. Joining b to a with
        // a blank between them gives the ends 1, 2 and 3.
        if (L->glyphEnds.empty())
            L->glyphEnds.push_back(L->text->byteLength);
        if (withSpace) {
            L->text->appendChars(" ");
            L->width += w;
            L->glyphEnds.push_back(L->text->byteLength);
        }
        L->text->appendString(G->text);
        L->glyphEnds.push_back(L->text->byteLength);
        L->width += G->width;
        // The right edge is taken from the new glyph, not from the summed widths, so the next gap
        // is measured from where the text really ends.
        L->ctmInfo.xRight = G->ctmInfo.xRight;
        L->ctmInfo.yRight = G->ctmInfo.yRight;
        L->ctmInfo.frame.size.width = L->ctmInfo.xRight - L->ctmInfo.xLeft;
        return;
    }
    if (!glyphsOnly && G->text->isOnlyWhitespace())
        return;
    all.addObject(G);
}

// ---------------------------------------------------------------------------------------------
// exporter

JXPDFExporter* JXExcelPDFExporter::Create(JXPDFOptions* options) {
    // The manager is shared, so it is thrown away first and no settings of an earlier conversion
    // carry over. addToAllRunTextArray reads its mode from there.
    JXExcelManager::DestoryInstance();
    JXExcelManager::SharedInstance()->setOptions(options ? options->excelOptions : nullptr);
    return new JXExcelPDFExporter();
}

JXExcelPDFExporter::~JXExcelPDFExporter() {
    delete document;
}

// Gives 0 when there is no document, that is, before convertPDFBegin and after a finished
// convertPDFEnd.
int JXExcelPDFExporter::getWritePagesCount() {
    return document ? document->getWritePagesCount() : 0;
}
int JXExcelPDFExporter::getMergePagesCount() {
    return document ? document->getMergePagesCount() : 0;
}
bool JXExcelPDFExporter::mergeDocumentPageTempFileInOrderIfReady() {
    return document ? document->mergeDocumentPageTempFileInOrderIfReady() : false;
}

void JXExcelPDFExporter::convertPDFBegin(JXString* format, JXString* path, int count) {
    delete document;
    // Cleared before the new document is built, so that an exception in its constructor does not
    // leave a pointer to the deleted one for the destructor.
    document = nullptr;
    document = new JXExcelDocument(format, path, count);
    document->writeDocumentBegin();
}

bool JXExcelPDFExporter::convertPDFPage(Page* page, int, int order, int total,
                                        std::atomic<bool>* stop, bool) {
    if (!page || !page->isOk() || !document)
        return false;
    // Remembered for convertPDFEnd, so the flag must stay alive until then.
    stopFlag = stop;
    noteDocumentTitle(page);
    JXExcelPDFPageParser parser(document, stop);
    parser.options = options;
    bool ok = parser.convertPDFPage(page, order, order <= 1, order >= total, false);
    // Reported even when the page fails or is stopped; the geometry is set before the first scan
    // and is known by then.
    document->updateDocumentPageSize(parser.currentPageMediaBox.size);
    if (!ok || (stop && stop->load()))
        return false;
    // Must happen before the parser goes out of scope, as its destructor releases its reference to
    // the page.
    document->writeDocumentPage(parser.currentPage);
    return true;
}

void JXExcelPDFExporter::convertPDFEnd(JXPDFInfo* info) {
    // After a stop nothing is written out, and the document stays until the destructor or the next
    // convertPDFBegin deletes it.
    if (!document || (stopFlag && stopFlag->load()))
        return;
    document->writeDocumentEnd();
    document->title = documentTitle();
    bool ok = document->packetZipFileIfNeed(info);
    delete document;
    // The document is gone before a failure is thrown, so the exporter can begin another
    // conversion even after the error.
    document = nullptr;
    if (!ok)
        throw std::runtime_error("the spreadsheet could not be written");
}
