#include "word/JXDocxPDFPageParser.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "fonts/GfxFont.h"
#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxState.h"
#include "image/PDXImageKit.h"
#include "image/PDXPathConversions.h"
#include "image/PDXPictureRendering.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "scan/JXPDFExporter.h"
#include "scan/JXPDFLineUtilities.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "scan/PDXXObject.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxPageFeet.h"
#include "word/internal/JXDocxRunJoin.h"
#include "word/internal/JXDocxTrackedStrings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The glyph road's rejections are rare: without the hint the compiler takes the making of the
// run at its end for a cold path, and copies the property and the box with slow string moves.
#define JX_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)

namespace {

// Glyphs of one right-to-left stretch lie on one baseline, within this share of a glyph height.
constexpr float kRightToLeftBaselineShare = 0.3f;
// Glyphs closer than this share of a glyph height touch: no word gap parts them.
constexpr float kTouchingGapShare = 0.15f;
// A stretch drawn from the right sets each glyph left of the one before, overlapping it by no
// more than kerning does: this share of the em.
constexpr float kLeftwardKernEm = 0.25f;

// Glyphs of a font without advances follow at one pitch when their steps differ by no more
// than this share (and a rounding of the positions written): generated placements repeat one
// step exactly, while the widths of a font's letters differ by more than this.
constexpr float kPlacedPitchSlack = 0.02f;
constexpr float kPlacedPitchRounding = 0.05f;
// A step of more ems than this is no cell of a word: fixed pitches of Latin text are 0.5 to
// 0.8 em, of ideographs 1 em.
constexpr float kPlacedCellMaxEm = 1.5f;
// The pitch is told by this many steps at least.
constexpr size_t kPlacedPitchMinSteps = 2;

constexpr int kTilingPattern = 1;
constexpr int kShadingPattern = 2;
constexpr int kFunctionShading = 1;
constexpr int kLastMeshShading = 7;

// JXPDFGlyphEmShapeFontSize's width, and whether its height is finite, which is all that is
// asked of the height: the root of a sum of squares (never negative) is finite exactly when
// the sum is, so one root a glyph is spared.
struct GlyphEmWidth {
    float width;
    bool heightFinite;
};

inline GlyphEmWidth glyphEmWidth(const JXPDFGlyphEmShape& shape, float tx, float ty) {
    JXPDFGlyphEmShape at = JXPDFGlyphEmShapePlace(shape, tx, ty);
    float dx = at.endAscent.x - at.endDescent.x;
    float dy = at.endAscent.y - at.endDescent.y;
    return GlyphEmWidth{jxtextctm::distance(at.originDescent, at.endDescent),
                        std::isfinite(dx * dx + dy * dy)};
}

// The font flags the names' answers depend on: serif 1, fixed width 2.
int fontStyleBits(GfxFont* font) {
    return (font->isSerif() ? 1 : 0) | (font->isFixedWidth() ? 2 : 0);
}

int normalizedDegrees(int degrees) {
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// The advance of a simple font's space glyph (text space, size 1), or 0 when code 32 is not a
// space there or has no width: the blank a document writes stands for this glyph.
double ownSpaceAdvance(GfxFont* font) {
    if (font == nullptr || font->isCIDFont())
        return 0;
    char s[1] = {' '};
    CharCode code = 0;
    Unicode u[4] = {0, 0, 0, 0};
    int uLen = 0;
    double dx = 0, dy = 0, ox = 0, oy = 0;
    font->getNextChar(s, 1, &code, u, 4, &uLen, &dx, &dy, &ox, &oy);
    return uLen == 1 && u[0] == 0x20 && dx > 0 && dx < 1 ? dx : 0;
}

// The key of the document's answers for the font's names (the scanner's) and its serif and
// fixed-width flags, into key (its bytes replaced).
void namesKeyInto(std::string& key, const JXDocxDocument* document, GfxFont* font, int styleBits) {
    GString* pdfName = font->getName();
    GString* replacement = font->getNameReplace();
    key.assign(reinterpret_cast<const char*>(&document), sizeof document);
    key.append(pdfName ? pdfName->getCString() : "");
    key.push_back('\0');
    key.append(replacement ? replacement->getCString() : "");
    key.push_back('\0');
    key.push_back((char)styleBits);
}

// What the font gives the runs (see JXDocxDocument::FontNaming).
JXDocxDocument::FontNaming fontNamingOf(GfxFont* font) {
    JXWrittenFace written = JXWrittenFaces::forFont(font);
    JXDocxDocument::FontNaming naming;
    naming.family = std::move(written.family);
    naming.standIn = std::move(written.standIn);
    naming.boldName = written.boldName;
    naming.italicName = written.italicName;
    // The names fill most of the property; they are set once per font, not per glyph.
    JXDocx_RPr& named = naming.named;
    named = JXDocxUtilities::defaultRProperty();
    // Each name is interned once and its handle copied: interning takes the shared table.
    named.fontNames[0] = naming.family.name.c_str();
    for (auto& n : named.fontNames)
        n = named.fontNames[0];
    named.paragraphFontName = named.fontNames[0];
    named.replaceFontNames[0] = naming.standIn.name.c_str();
    for (auto& n : named.replaceFontNames)
        n = named.replaceFontNames[0];
    return naming;
}

// A decimal digit of any script starts the glyph's text.
bool startsWithDigit(JXString* text) {
    return text != nullptr && JXIsDigit(JXFirstCodePoint(text->UTF8String()));
}

bool inOpenRange(float v, float lo, float hi) {
    return v > lo && v < hi;
}

bool isUprightRotation(float r) {
    return r < kJXDocxUprightTolerance ||
           inOpenRange(r, 360 - kJXDocxUprightTolerance, 360 + kJXDocxUprightTolerance);
}

// The rotation class of a glyph: 0, 90, 180 or 270 when within the tolerance of a quarter
// turn, else the rotation itself (bounds exclusive).
float rotationClass(float r) {
    if (isUprightRotation(r))
        return 0;
    for (int turn : {90, 180, 270})
        if (inOpenRange(r, turn - kJXDocxUprightTolerance, turn + kJXDocxUprightTolerance))
            return (float)turn;
    return r;
}

// The smaller difference of two angles in degrees.
float angleDifference(float a, float b) {
    float d = std::fabs(std::fmod(a - b, 360.0f));
    return d > 180 ? 360 - d : d;
}

// A colour component (16.16 fixed point) as a byte, rounded.
int colorByte(GfxColorComp c) {
    return ((c * 255 + 0x8000) >> 16) & 0xFF;
}

JXColor* colorFromRGB(const GfxRGB& rgb) {
    return new JXColor(colorByte(rgb.r), colorByte(rgb.g), colorByte(rgb.b), 255);
}

void copyText(char* to, size_t size, const char* from) {
    snprintf(to, size, "%s", from ? from : "");
}

// The program is read only this far: the tables come first in the file, and a font read
// for its table need not be held whole.
constexpr int kPanoseProgramMax = 16 * 1024 * 1024;

// The PANOSE classification of an embedded TrueType or OpenType program, as 20 hex digits
// (the 10 bytes of its OS/2 table); empty when the font has no such program or table, or the
// table does not fit in the program.
std::string embeddedPanose(GfxFont* font, XRef* xref) {
    static const GfxFontType kSfntTypes[] = {fontType1COT,    fontTrueType, fontTrueTypeOT,
                                             fontCIDType0COT, fontCIDType2, fontCIDType2OT};
    Ref id;
    if (font == nullptr || xref == nullptr ||
        std::find(std::begin(kSfntTypes), std::end(kSfntTypes), font->getType()) ==
            std::end(kSfntTypes) ||
        !font->getEmbeddedFontID(&id))
        return "";
    Object ref, stream;
    ref.initRef(id.num, id.gen);
    if (!ref.fetch(xref, &stream)->isStream()) {
        stream.free();
        ref.free();
        return "";
    }
    // The program is inflated only as far as the classification: its glyphs, most of its
    // bytes, usually lie after the OS/2 table, and inflating them for ten bytes took a
    // twentieth of the instructions of a one-page document.
    Stream* s = stream.getStream();
    s->reset();
    std::string program;
    auto readTo = [&](size_t end) {
        char block[16384];
        end = std::min(end, (size_t)kPanoseProgramMax);
        int got = 0;
        while (program.size() < end &&
               (got = s->getBlock(block, (int)std::min(sizeof block, end - program.size()))) > 0)
            program.append(block, (size_t)got);
    };
    // The table directory of an sfnt file: the count at byte 4, then 16-byte records of tag,
    // checksum, offset and length from byte 12.
    auto u16 = [&](size_t at) {
        return at + 2 <= program.size()
                   ? ((size_t)(unsigned char)program[at] << 8) | (unsigned char)program[at + 1]
                   : 0;
    };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    readTo(12);
    const size_t tables = u16(4);
    readTo(12 + 16 * tables);
    std::string panose;
    for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= program.size(); i++) {
        size_t record = 12 + 16 * i;
        if (program.compare(record, 4, "OS/2") != 0)
            continue;
        size_t offset = u32(record + 8), length = u32(record + 12);
        // The classification is 10 bytes, 32 bytes into the table.
        if (length >= 42)
            readTo(offset + 42);
        if (length < 42 || offset > program.size() || program.size() - offset < 42)
            break;
        for (size_t b = 0; b < 10; b++) {
            char digits[3];
            snprintf(digits, sizeof digits, "%02X", (unsigned char)program[offset + 32 + b]);
            panose += digits;
        }
        break;
    }
    s->close();
    stream.free();
    ref.free();
    return panose;
}

// Every kind of shading is painted: function-based (1), axial (2), radial (3) and the meshes
// (4 to 7).
bool shadingPaints(GfxShading* shading) {
    return shading != nullptr && shading->getType() >= kFunctionShading &&
           shading->getType() <= kLastMeshShading;
}

// What the canvas can paint of a pattern: a shading, or a tiling whose cell draws paths or
// holds an image (cells drawn with text are not painted).
bool patternPaints(GfxPattern* pattern) {
    if (pattern == nullptr)
        return false;
    if (pattern->getType() == kShadingPattern)
        return shadingPaints(static_cast<GfxShadingPattern*>(pattern)->getShading());
    if (pattern->getType() != kTilingPattern)
        return false;
    const GfxTilingCell* cell = static_cast<GfxTilingPattern*>(pattern)->getCell();
    if (cell != nullptr && cell->drawable)
        return true;
    Dict* resources = static_cast<GfxTilingPattern*>(pattern)->getResDict();
    if (resources == nullptr)
        return false;
    Object xobjects;
    bool image = false;
    if (resources->lookup("XObject", &xobjects)->isDict()) {
        for (int i = 0; i < xobjects.dictGetLength() && !image; i++) {
            Object xo;
            if (xobjects.dictGetVal(i, &xo)->isStream() && xo.getStream()->getDict()) {
                Object subtype;
                image = xo.getStream()->getDict()->lookup("Subtype", &subtype)->isName("Image");
                subtype.free();
            }
            xo.free();
        }
    }
    xobjects.free();
    return image;
}

// Moves every x of a glyph box by dx.
void shiftGlyphBox(JXPDFCTMInfo& b, float dx) {
    for (float* x : {&b.xTop, &b.xBase, &b.xBottom, &b.xLeft, &b.xRight, &b.frame.origin.x,
                     &b.topLeft.x, &b.bottomLeft.x})
        *x += dx;
}

bool isBlankGlyph(JXDocxRunText* r) {
    const char* t = r->text != nullptr ? r->text->UTF8String() : "";
    if (*t == '\0')
        return false;
    for (; *t != '\0'; t++)
        if (*t != ' ')
            return false;
    return true;
}

// Mirrors the right-to-left stretches of the line of `runs` from `begin` to `end`, whose glyphs
// have the `directions` JXDocxTextDirection gives them.
void mirrorLineStretches(JXArray* runs, long begin, long end, const std::vector<int>& directions) {
    auto runAt = [runs](long i) {
        return static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
    };
    std::string text;
    for (long k = begin; k < end; k++)
        if (runAt(k) != nullptr && runAt(k)->text != nullptr)
            text += runAt(k)->text->UTF8String();
    std::vector<int> resolved =
        JXResolvedDirections(directions, JXTextIsMainlyRightToLeft(text.c_str()));
    // Marks that read from the right only for the line's direction join a stretch where they
    // touch its letters (a full stop after an Arabic word); one set apart by a gap (a bracket
    // around a Latin word) stays where it is drawn, with the word it belongs to.
    auto touches = [&](long a, long b) {
        float height = std::max(runAt(a)->ctmInfo.frame.size.height, 1.0f);
        return runAt(b)->ctmInfo.xLeft - runAt(a)->ctmInfo.xRight < kTouchingGapShare * height;
    };
    for (long g = begin; g < end;) {
        if (directions[(size_t)(g - begin)] != 0) {
            g++;
            continue;
        }
        long h = g;
        while (h < end && directions[(size_t)(h - begin)] == 0)
            h++;
        const bool rightBefore = g > begin && directions[(size_t)(g - 1 - begin)] > 0;
        const bool rightAfter = h < end && directions[(size_t)(h - begin)] > 0;
        if (!(rightBefore && rightAfter) && resolved[(size_t)(g - begin)] > 0) {
            long from = g, to = h; // the marks that stay where they are drawn
            if (rightBefore)
                while (from < h && touches(from - 1, from))
                    from++;
            if (rightAfter)
                while (to > from && touches(to - 1, to))
                    to--;
            for (long k = from; k < to; k++)
                resolved[(size_t)(k - begin)] = 0;
        }
        g = h;
    }
    // A percent sign stays with the number it touches (U+066A, U+2030 too).
    if (text.find('%') != std::string::npos || text.find("\xD9\xAA") != std::string::npos ||
        text.find("\xE2\x80\xB0") != std::string::npos) {
        std::vector<std::string> glyphs;
        for (long k = begin; k < end; k++)
            glyphs.emplace_back(runAt(k) != nullptr && runAt(k)->text != nullptr
                                    ? runAt(k)->text->UTF8String()
                                    : "");
        JXKeepPercentWithNumbers(glyphs, resolved);
    }
    // Drawn from the right: each glyph from `from` to `to` left of the one before.
    auto drawnLeftward = [&](long from, long to) {
        bool leftward = to > from && runAt(from) != nullptr;
        for (long k = from + 1; k <= to && leftward; k++)
            leftward = runAt(k) != nullptr &&
                       runAt(k)->ctmInfo.xRight <=
                           runAt(k - 1)->ctmInfo.xLeft +
                               kLeftwardKernEm * std::fabs(runAt(k)->ctmInfo.fontSize.width);
        return leftward;
    };
    auto reverseDrawingOrder = [&](long a, long z) {
        for (; a < z; a++, z--) {
            JXDocxRunText* ra = runAt(a);
            JXDocxRunText* rz = runAt(z);
            std::swap(ra->pdfScanIndex, rz->pdfScanIndex);
            std::swap(ra->pdfScanIndex_original, rz->pdfScanIndex_original);
            std::swap(ra->textScanIndex, rz->textScanIndex);
            std::swap(runs->slots[a], runs->slots[z]);
        }
    };
    // The Latin words and digits of a line drawn glyph by glyph from the right stand where a
    // reader sees them already, but in drawing order they follow each other leftward and
    // would read as letters apart: they are put in order left to right.
    for (long k = begin; k < end;) {
        if (resolved[(size_t)(k - begin)] > 0) {
            k++;
            continue;
        }
        long last = k;
        while (last + 1 < end && resolved[(size_t)(last + 1 - begin)] <= 0)
            last++;
        if (drawnLeftward(k, last))
            reverseDrawingOrder(k, last);
        k = last + 1;
    }
    long i = begin;
    while (i < end) {
        if (resolved[(size_t)(i - begin)] <= 0) {
            i++;
            continue;
        }
        long last = i;
        while (last + 1 < end && resolved[(size_t)(last + 1 - begin)] > 0)
            last++;
        // Blanks at an end of the stretch move to its other end: the glyphs they parted from
        // the text beside the stretch are then still set apart from it, as after a blank.
        bool blankFirst = isBlankGlyph(runAt(i)), blankLast = isBlankGlyph(runAt(last));
        bool drawnFromRight = drawnLeftward(i, last);
        float left = runAt(i)->ctmInfo.xLeft, right = runAt(i)->ctmInfo.xRight;
        for (long k = i + 1; k <= last; k++) {
            left = std::min(left, runAt(k)->ctmInfo.xLeft);
            right = std::max(right, runAt(k)->ctmInfo.xRight);
        }
        for (long k = i; k <= last; k++) {
            JXDocxRunText* r = runAt(k);
            shiftGlyphBox(r->ctmInfo, left + right - r->ctmInfo.xRight - r->ctmInfo.xLeft);
            std::string glyph = r->text->UTF8String();
            std::string turned = JXMirroredText(glyph);
            if (turned != glyph)
                r->takeRunText(new JXString((long)turned.size(), turned.c_str()));
            r->inRightToLeftStretch = true;
        }
        // Drawing order follows: the layout reads glyphs that follow each other left to
        // right as one word. A stretch drawn from the right, glyph by glyph, already follows
        // its mirrored places.
        if (!drawnFromRight)
            reverseDrawingOrder(i, last);
        if (blankFirst && !isBlankGlyph(runAt(i)))
            runAt(i)->afterBlank = true;
        if (drawnFromRight) {
            // Drawn from the right, the last blank lay at the stretch's left end: what it
            // parted from the stretch now meets the stretch's first letter. The first blank
            // lay at its right end: the glyph right of the stretch is set apart from it.
            if (blankLast && !isBlankGlyph(runAt(i)))
                runAt(i)->afterBlank = true;
            JXDocxRunText* rightOf = nullptr;
            for (long k = begin; k < end && blankFirst; k++) {
                JXDocxRunText* r = runAt(k);
                if ((k < i || k > last) && r != nullptr && r->ctmInfo.xLeft >= right - 1 &&
                    (rightOf == nullptr || r->ctmInfo.xLeft < rightOf->ctmInfo.xLeft))
                    rightOf = r;
            }
            if (rightOf != nullptr && !isBlankGlyph(rightOf))
                rightOf->afterBlank = true;
        } else if (blankLast && last + 1 < end) {
            runAt(last + 1)->afterBlank = true;
        }
        i = last + 1;
    }
}

// The glyphs of a font without advances are placed by the content one by one, and a producer
// that places them at one pitch (letters set in cells, or by even offsets) draws a word as
// glyphs that far apart, whatever their widths: a narrow letter stands as far from the next
// as a wide one. A glyph that the next follows at the pitch fills the step, so that a word's
// letters touch, while a longer step (a cell left empty) still parts words. The pitch of a
// row of such glyphs is the step most of its steps take; a row too short to tell takes that of
// the page's glyphs of its size. Glyphs placed by their own widths seldom follow each other at
// one step, and where they do, the step is their width.
void fitPlacedGlyphs(JXArray* runs) {
    struct Step {
        JXDocxRunText* run;
        float em, step;
        size_t row;
    };
    std::vector<Step> steps;
    size_t rows = 0;
    bool open = false;
    for (long i = 1; i < runs->count; i++) {
        auto* a = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)(i - 1)));
        auto* b = static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
        bool follows =
            a != nullptr && b != nullptr && a->placedWithoutAdvance && b->placedWithoutAdvance;
        float em = follows ? a->ctmInfo.fontSize.width : 0;
        float step = follows ? b->ctmInfo.xLeft - a->ctmInfo.xLeft : 0;
        follows =
            follows && std::fabs(b->ctmInfo.fontSize.width - em) <= kPlacedPitchSlack * em &&
            std::fabs(b->ctmInfo.yBase - a->ctmInfo.yBase) <= kRightToLeftBaselineShare * em &&
            step > 0 && step <= kPlacedCellMaxEm * em;
        if (!follows) {
            open = false;
            continue;
        }
        if (!open)
            rows++;
        open = true;
        steps.push_back(Step{a, em, step, rows - 1});
    }
    auto near = [](float step, float pitch) {
        return step >= pitch - kPlacedPitchRounding &&
               step <= pitch * (1 + kPlacedPitchSlack) + kPlacedPitchRounding;
    };
    // The step most of the given steps take, when at least kPlacedPitchMinSteps and half of
    // them take it; else 0.
    auto pitchOf = [&](std::vector<float> taken) {
        std::sort(taken.begin(), taken.end());
        size_t most = 0;
        float pitch = 0;
        for (size_t k = 0, m = 0; k < taken.size(); k++) {
            m = std::max(m, k);
            while (m < taken.size() && near(taken[m], taken[k]))
                m++;
            if (m - k > most) {
                most = m - k;
                pitch = taken[k];
            }
        }
        return most >= kPlacedPitchMinSteps && 2 * most >= taken.size() ? pitch : 0.0f;
    };
    auto fill = [](const Step& s) {
        JXPDFCTMInfo& box = s.run->ctmInfo;
        float right = box.xLeft + s.step;
        if (right > box.xRight) {
            box.xRight = right;
            box.frame.size.width = right - box.xLeft;
            s.run->textWidth = box.frame.size.width;
        }
    };
    // The page's pitches of glyphs of one size, worked out once a size.
    std::vector<std::pair<float, float>> pagePitches;
    auto pagePitch = [&](float em) {
        for (const auto& known : pagePitches)
            if (std::fabs(known.first - em) <= kPlacedPitchSlack * em)
                return known.second;
        std::vector<float> sized;
        for (const Step& s : steps)
            if (std::fabs(s.em - em) <= kPlacedPitchSlack * em)
                sized.push_back(s.step);
        pagePitches.emplace_back(em, pitchOf(std::move(sized)));
        return pagePitches.back().second;
    };
    std::vector<float> taken;
    for (size_t r = 0, k = 0; r < rows; r++) {
        size_t end = k;
        taken.clear();
        while (end < steps.size() && steps[end].row == r)
            taken.push_back(steps[end++].step);
        float pitch = pitchOf(taken);
        if (pitch == 0)
            pitch = pagePitch(steps[k].em);
        for (; k < end; k++)
            if (pitch > 0 && near(steps[k].step, pitch))
                fill(steps[k]);
    }
}

// Right-to-left text is drawn in visual order: read left to right, its glyphs give the words
// backwards. Each stretch of glyphs on one baseline that reads from the right (its letters, and
// the spaces and punctuation that take their direction, a full stop at the end of an Arabic
// line too) is mirrored within the room it takes, so that the lines, built left to right, hold
// it in reading order; its brackets turn, as a reader sees them. A glyph's own text is already
// in reading order and stays whole.
void mirrorRightToLeftStretches(JXArray* runs) {
    long n = runs ? runs->count : 0;
    auto runAt = [runs](long i) {
        return static_cast<JXDocxRunText*>(runs->objectAtIndex((int)i));
    };
    // Only a letter that reads from the right turns a stretch: a page without one, as most
    // pages are, even with other letters beyond ASCII, is left without reading its lines. The
    // texts are decoded as the directions below decode them.
    bool rightToLeft = false;
    for (long i = 0; i < n && !rightToLeft; i++) {
        JXDocxRunText* r = runAt(i);
        if (r == nullptr || r->text == nullptr)
            continue;
        const char* p = r->text->UTF8String();
        while (*p != '\0' && !rightToLeft) {
            if ((unsigned char)*p < 0x80)
                p++;
            else
                rightToLeft = JXIsRightToLeftLetter(jx_decode_utf8(&p));
        }
    }
    if (!rightToLeft)
        return;
    std::vector<int> directions;
    long lineStart = 0;
    while (lineStart < n) {
        // The line: glyphs in drawing order on the first one's baseline.
        JXDocxRunText* first = runAt(lineStart);
        long lineEnd = lineStart + 1;
        if (first != nullptr) {
            float height = std::max(first->ctmInfo.frame.size.height, 1.0f);
            for (; lineEnd < n; lineEnd++) {
                JXDocxRunText* r = runAt(lineEnd);
                if (r == nullptr || std::fabs(r->ctmInfo.yBase - first->ctmInfo.yBase) >
                                        kRightToLeftBaselineShare * height)
                    break;
            }
        }
        directions.clear();
        bool anyRightToLeft = false;
        for (long k = lineStart; k < lineEnd; k++) {
            JXDocxRunText* r = runAt(k);
            directions.push_back(r && r->text ? JXDocxTextDirection(r->text->UTF8String()) : -1);
            anyRightToLeft = anyRightToLeft || directions.back() > 0;
        }
        if (anyRightToLeft)
            mirrorLineStretches(runs, lineStart, lineEnd, directions);
        lineStart = lineEnd;
    }
}

} // namespace

JXDocxPDFPageParser::JXDocxPDFPageParser(JXDocxDocument* doc, std::atomic<bool>* stop)
    : stopFlag(stop), document(doc) {
    options = JXDocxManager::SharedInstance()->options;
}

JXDocxPDFPageParser::~JXDocxPDFPageParser() {
    discardOpenText();
    currentState = nullptr;
    document = nullptr;
    if (currentPage)
        currentPage->release();
    currentPage = nullptr;
    scanner = nullptr;
    if (clipCache_.converted)
        clipCache_.converted->release();
    if (pageFolder_) {
        JXFileManagerDeleteItemS(pageFolder_);
        pageFolder_->release();
    }
}

JXArray* JXDocxPDFPageParser::clipPathsForState(GfxState* state) {
    int count = state->getClipPathCount();
    std::vector<void*> paths;
    for (int i = 0; i < count; i++)
        paths.push_back(state->getClipPath(i));
    double box[4];
    state->getClipBBox(&box[0], &box[1], &box[2], &box[3]);
    if (clipCache_.converted == nullptr || paths != clipCache_.paths ||
        memcmp(box, clipCache_.box, sizeof(box)) != 0) {
        if (clipCache_.converted)
            clipCache_.converted->release();
        std::vector<GfxPath*> gfx;
        for (int i = 0; i < count; i++)
            gfx.push_back(state->getClipPath(i));
        clipCache_.converted = JXPathsFromGfxPaths(gfx.data(), count, 1);
        clipCache_.paths = paths;
        memcpy(clipCache_.box, box, sizeof(box));
    }
    return clipCache_.converted;
}

PDXClipBoxes& JXDocxPDFPageParser::clipBoxesForState(GfxState* state) {
    JXArray* clips = clipPathsForState(state);
    if (!clipCache_.boxes || !clipCache_.boxes->isFor(clips, currentPageTransform))
        clipCache_.boxes.reset(new PDXClipBoxes(clips, currentPageTransform));
    return *clipCache_.boxes;
}

// The crop box's origin is taken away first, in PDF space, and the page is then turned and
// flipped into display space: shifting after the turn would move rotated pages off the page.
// Scaling is applied last, about the display origin, so it holds for every rotation.
void JXDocxPDFPageParser::setUpCurrentPageInfo(Page* page, int rotation) {
    // The text state memo holds for one page transform: this is the only place that sets it.
    textStateMemo_.valid = false;
    int r = normalizedDegrees(page->getRotate() - rotation);
    currentPageRotationAngle = r;
    currentPageMediaBox = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Media, r);
    currentPageCropBox = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Crop, r);
    if (currentPageCropBox.origin.x < 0)
        currentPageCropBox.origin.x = 0;
    if (currentPageCropBox.origin.y < 0)
        currentPageCropBox.origin.y = 0;
    JXRect unrotated = JXPDFUtilities::GetPDFPageRectRotated(page, JXPDFMediaBoxType_Crop, 0);
    currentPageTransform =
        JXTransformConcat(JXTransformMakeTranslation(-unrotated.origin.x, -unrotated.origin.y),
                          JXPDFTransformGetTransfromForRotatedPage(currentPageCropBox.size, r));

    float w = currentPageCropBox.size.width;
    float h = currentPageCropBox.size.height;
    float larger = std::max(w, h);
    float smaller = std::min(w, h);
    float f = 1;
    if (larger > kJXDocxPageSideMax)
        f = kJXDocxPageSideMax / larger;
    else if (smaller < kJXDocxPageSideMin && smaller > 0)
        f = kJXDocxPageSideMin / smaller;
    if (f == 1)
        return;
    currentPageTransform = JXTransformConcat(currentPageTransform, JXTransformMakeScale(f, f));
    currentPageCropBox.size.width = w * f;
    currentPageCropBox.size.height = h * f;
}

inline const JXDocxPDFPageParser::TextStateMemo& JXDocxPDFPageParser::textState() {
    // Nearly every glyph: the matrices of the glyph before, which their stamp names, on the
    // page the memo was made for (a new page transform drops it).
    const TextStateMemo& m = textStateMemo_;
    if (m.valid && m.stamp == currentState->getMatrixStamp())
        return m;
    return refreshTextState();
}

const JXDocxPDFPageParser::TextStateMemo& JXDocxPDFPageParser::refreshTextState() {
    TextStateMemo& m = textStateMemo_;
    m.stamp = currentState->getMatrixStamp();
    JXTransform textMatrix = JXTransformFromCTM(currentState->getTextMat());
    JXTransform ctmMatrix = JXTransformFromCTM(currentState->getCTM());
    // Most often only the text matrix's translation moved (a new line): the linear parts kept
    // derive from the three linear parts alone, so when these are the same to the bit, so is
    // everything below (the kept products' translations are never read).
    auto sameLinear = [](const JXTransform& x, const JXTransform& y) {
        const float u[4] = {x.a, x.b, x.c, x.d};
        const float v[4] = {y.a, y.b, y.c, y.d};
        return memcmp(u, v, sizeof u) == 0;
    };
    bool sameInputs = m.valid && sameLinear(textMatrix, m.textMatrix) &&
                      sameLinear(ctmMatrix, m.ctmMatrix) &&
                      sameLinear(currentPageTransform, m.page);
    m.page = currentPageTransform;
    m.textMatrix = textMatrix;
    m.ctmMatrix = ctmMatrix;
    if (sameInputs)
        return m;
    // A concatenation's linear part never reads the translations, so any pen position gives
    // these.
    m.lineLinear = JXTransformConcat(JXTransformIdentity, m.textMatrix);
    JXTransform t = JXTransformConcat(m.lineLinear, m.ctmMatrix);
    JXTransform display = JXTransformConcat(t, currentPageTransform);
    // A new line mostly moves the text matrix alone: the display transform's 2x2 matrix, to
    // the bit, is the one before, and so are the flip, rotation, shear and glyph shape that
    // follow from it alone.
    const float linear[4] = {display.a, display.b, display.c, display.d};
    const float before[4] = {m.displayLinear.a, m.displayLinear.b, m.displayLinear.c,
                             m.displayLinear.d};
    bool sameDisplay = m.valid && memcmp(linear, before, sizeof linear) == 0;
    m.displayLinear = display;
    m.valid = true;
    if (sameDisplay)
        return m;
    const JXTransform& d = m.displayLinear;
    m.displayFlip = d.a * d.d - d.b * d.c > 0;
    m.rotation = JXPDFTransformGetRotation(m.displayLinear, 0, 0, 0);
    m.uprightShear = JXPDFTransformGetShear(m.displayLinear, 0, 0);
    glyphShapeMemo_.valid = false;
    return m;
}

inline const JXDocxPDFPageParser::GlyphShapeMemo&
JXDocxPDFPageParser::glyphShape(const TextStateMemo& s, float fontSize, float ascent,
                                float descent) {
    GlyphShapeMemo& g = glyphShapeMemo_;
    // The values' bits are the key, compared as integers: a call out to compare 12 bytes cost
    // more than the rest of the test.
    auto bits = [](float v) {
        uint32_t u;
        memcpy(&u, &v, sizeof u);
        return u;
    };
    const uint32_t key[3] = {bits(fontSize), bits(ascent), bits(descent)};
    // Nearly every glyph: the font size and metrics of the glyph before.
    if (g.valid && ((g.key[0] ^ key[0]) | (g.key[1] ^ key[1]) | (g.key[2] ^ key[2])) == 0)
        return g;
    g.key[0] = key[0];
    g.key[1] = key[1];
    g.key[2] = key[2];
    g.em = JXPDFGlyphEmShapeMake(s.displayLinear, fontSize, ascent, descent);
    g.box = JXPDFGlyphBoxShapeMake(s.displayLinear, fontSize, ascent, descent, s.rotation);
    g.valid = true;
    return g;
}

inline JXDocxPDFPageParser::PenPoint JXDocxPDFPageParser::penPoint(const TextStateMemo& s) {
    // The text rise lifts the glyph off the line (a superscript set with Ts).
    float lx = (float)currentState->getLineX();
    float ly = (float)(currentState->getLineY() + currentState->getRise());
    const JXTransform& tm = s.textMatrix;
    return PenPoint{lx * tm.a + ly * tm.c + tm.tx, lx * tm.b + ly * tm.d + tm.ty};
}

[[gnu::always_inline]] inline JXTransform
JXDocxPDFPageParser::displayTransformAt(const TextStateMemo& s, PenPoint pen, bool move, float dx,
                                        float dy) {
    // Translation, text matrix, the move along it, CTM and page transform, each step the
    // translation row of JXTransformConcat or JXTransformTranslate written out. A move by
    // (0, 0) is still made: it turns a -0 into 0 as the full product did.
    float x = pen.x;
    float y = pen.y;
    if (move) {
        const JXTransform& l = s.lineLinear;
        float nx = dx * l.a + dy * l.c + x;
        float ny = dx * l.b + dy * l.d + y;
        x = nx;
        y = ny;
    }
    const JXTransform& c = s.ctmMatrix;
    float cx = x * c.a + y * c.c + c.tx;
    float cy = x * c.b + y * c.d + c.ty;
    const JXTransform& p = s.page;
    const JXTransform& d = s.displayLinear;
    return JXTransform{d.a, d.b, d.c, d.d, cx * p.a + cy * p.c + p.tx, cx * p.b + cy * p.d + p.ty};
}

inline JXTransform JXDocxPDFPageParser::displayTransformAhead(const TextStateMemo& s, bool move,
                                                              float dx, float dy) {
    return displayTransformAt(s, penPoint(s), move, dx, dy);
}

JXPDFCTMInfo JXDocxPDFPageParser::glyphBoxOf(const TextStateMemo& s, JXTransform t) {
    GfxFont* font = currentState->getFont();
    return JXPDFTransformGetFontCTMInfoWithRotation(
        t, (float)currentState->getFontSize(), font ? (float)font->getAscent() : 0,
        font ? (float)font->getDescent() : 0, s.rotation);
}

[[gnu::always_inline]] inline float
JXDocxPDFPageParser::spaceFrameWidth(const TextStateMemo& s, PenPoint pen,
                                     JXPDFFontFrameStart start, float width, float fontSize) {
    return JXPDFFontFrameWidthTo(start, displayTransformAt(s, pen, true, width, 0).tx, fontSize);
}

JXSize JXDocxPDFPageParser::spaceFrameSize(const TextStateMemo& s, JXTransform t, float width) {
    GfxFont* font = currentState->getFont();
    float ascent = font ? (float)font->getAscent() : 0;
    float descent = font ? (float)font->getDescent() : 0;
    JXTransform t2 = displayTransformAhead(s, true, width, 0);
    return JXPDFTransformGetFontFrame(t, t2, (float)currentState->getFontSize(), ascent, descent)
        .size;
}

JXTransform JXDocxPDFPageParser::currentDisplayTextTransform() {
    return displayTransformAhead(textState(), false, 0, 0);
}

JXTransform JXDocxPDFPageParser::nextDisplayTextTransform(JXSize advance) {
    return displayTransformAhead(textState(), true, advance.width, advance.height);
}

JXSize JXDocxPDFPageParser::convertToDisplaySpaceWidth(float width) {
    const TextStateMemo& s = textState();
    return spaceFrameSize(s, displayTransformAhead(s, false, 0, 0), width);
}

JXDocx_RPr JXDocxPDFPageParser::currentRProperty(float rotation) {
    GfxFont* font = currentState ? currentState->getFont() : nullptr;
    if (font == nullptr)
        return JXDocxUtilities::defaultRProperty();

    JXTransform t = currentDisplayTextTransform();
    float fontSize = (float)currentState->getFontSize();
    JXSize em =
        JXPDFTransformGetFontSize(t, fontSize, (float)font->getAscent(), (float)font->getDescent());
    JXDocx_RPr rPr;
    fillRProperty(rPr, font, em, JXPDFTransformGetShear(t, fontSize, rotation));
    return rPr;
}

JXDocx_RPr JXDocxPDFPageParser::drawingRProperty() {
    JXDocx_RPr rPr = currentRProperty(0);
    // The run of a drawing sets no text: it names the face the text runs take, never a family
    // only the PDF knows.
    if (rPr.replaceFontNames[0][0] != '\0') {
        for (int i = 0; i < 4; i++)
            rPr.fontNames[i] = rPr.replaceFontNames[i];
    }
    return rPr;
}

inline void JXDocxPDFPageParser::settleFontCache(GfxFont* font) {
    // Nearly every glyph: the font of the glyph before, its names and flags untouched since.
    if (font != fontCache_.font || font->getNamesStamp() != fontCache_.namesStamp ||
        font->getFlags() != fontCache_.flags)
        refreshFontCache(font);
}

void JXDocxPDFPageParser::refreshFontCache(GfxFont* font) {
    if (!recallFontCache(font)) {
        settleFontNames(font);
        keepFontCache();
    }
    int flags = font->getFlags();
    fontCache_.flags = flags;
    fontCache_.boldByFont = fontCache_.boldName || (flags & (1 << 18)) != 0;
    fontCache_.italicByFont = fontCache_.italicName || (flags & 0x40) != 0;
    fontCache_.styleFlag = (flags & 0x2) != 0;
}

bool JXDocxPDFPageParser::recallFontCache(GfxFont* font) {
    unsigned long long stamp = font->getNamesStamp();
    int styleBits = fontStyleBits(font);
    for (const FontCache::Settled& kept : fontCache_.recent) {
        if (kept.font != font || kept.namesStamp != stamp || kept.styleBits != styleBits)
            continue;
        fontCache_.font = font;
        fontCache_.namesStamp = stamp;
        fontCache_.boldName = kept.boldName;
        fontCache_.italicName = kept.italicName;
        fontCache_.named = kept.named;
        fontCache_.ownSpace = kept.ownSpace;
        return true;
    }
    return false;
}

void JXDocxPDFPageParser::keepFontCache() {
    constexpr size_t kKeptFonts = 8;
    // The font's names are those just settled: assigned from them, or found equal to them.
    GfxFont* font = fontCache_.font;
    GString* pdfName = font->getName();
    GString* replacement = font->getNameReplace();
    FontCache::Settled kept{font,
                            fontCache_.namesStamp,
                            fontCache_.styleBits,
                            pdfName ? pdfName->getCString() : "",
                            replacement ? replacement->getCString() : "",
                            fontCache_.boldName,
                            fontCache_.italicName,
                            fontCache_.named,
                            fontCache_.ownSpace};
    std::vector<FontCache::Settled>& recent = fontCache_.recent;
    for (FontCache::Settled& old : recent) {
        if (old.font == kept.font) {
            old = std::move(kept);
            return;
        }
    }
    if (recent.size() < kKeptFonts) {
        recent.push_back(std::move(kept));
        return;
    }
    recent[fontCache_.nextRecent] = std::move(kept);
    fontCache_.nextRecent = (fontCache_.nextRecent + 1) % kKeptFonts;
}

void JXDocxPDFPageParser::settleFontNames(GfxFont* font) {
    fontCache_.namesStamp = font->getNamesStamp();
    GString* pdfNameText = font->getName();
    GString* replacementText = font->getNameReplace();
    const char* pdfName = pdfNameText ? pdfNameText->getCString() : "";
    const char* replacement = replacementText ? replacementText->getCString() : "";
    // The name tests are costly and the font seldom changes between glyphs; the names' known
    // lengths spare measuring them per glyph.
    auto sameName = [](const std::string& kept, GString* name, const char* text) {
        if (name != nullptr && kept.size() == (size_t)name->getLength())
            return memcmp(kept.data(), text, kept.size()) == 0 || kept == text;
        return kept == text;
    };
    // The names the current font was settled with are kept with it among the recent fonts:
    // every font settled or taken back is kept there, once, until another takes its place.
    const FontCache::Settled* current = nullptr;
    if (font == fontCache_.font) {
        for (const FontCache::Settled& kept : fontCache_.recent) {
            if (kept.font == font) {
                current = &kept;
                break;
            }
        }
    }
    if (current == nullptr || !sameName(current->pdfName, pdfNameText, pdfName) ||
        !sameName(current->replacement, replacementText, replacement)) {
        fontCache_.font = font;
        fontCache_.ownSpace = ownSpaceAdvance(font);
        fontCache_.styleBits = fontStyleBits(font);
        std::string& key = fontCache_.key;
        namesKeyInto(key, document, font, fontCache_.styleBits);
        // The answers hold for the whole document and are kept by it, which a page asks again
        // for the few fonts it takes back after others. Fonts of one name may differ in their
        // letters and widths (a subset on each page), which the answers depend on: where the
        // pages were surveyed, the names take the answer of the font that shows them first in
        // page order, on every page; elsewhere the answer of the font that shows them first
        // on this page, kept by the font's dictionary. Either way no page's answer depends on
        // which page converted first.
        const JXDocxDocument::FontNaming* answer =
            document != nullptr ? document->surveyedFontNaming(key) : nullptr;
        if (answer == nullptr) {
            const JXDocxDocument::FontNaming*& onPage = fontCache_.pageNamings[key];
            if (onPage == nullptr) {
                Ref* id = font->getID();
                key.append(reinterpret_cast<const char*>(&id->num), sizeof id->num);
                key.append(reinterpret_cast<const char*>(&id->gen), sizeof id->gen);
                // One pointer captured: the call wrapper holds it in place, not on the heap.
                auto make = [font] { return fontNamingOf(font); };
                if (document != nullptr && font->hasDocumentID()) {
                    onPage = &document->fontNaming(key, make);
                } else {
                    fontCache_.madeHere.push_back(make());
                    onPage = &fontCache_.madeHere.back();
                }
            }
            answer = onPage;
        }
        const JXDocxDocument::FontNaming& naming = *answer;
        if (document != nullptr) {
            std::string panose;
            if (fontCache_.panoseRead.insert(pdfName).second)
                panose = embeddedPanose(font, fontCache_.xref);
            // The program's digits describe the family only where runs name it.
            if (panose.empty() || naming.standIn.name != naming.family.name)
                document->noteFontNamingFamilies(naming);
            else
                document->noteFontFamily(naming.family, panose);
        }
        fontCache_.boldName = naming.boldName;
        fontCache_.italicName = naming.italicName;
        fontCache_.named = naming.named;
    }
}

void JXDocxPDFPageParser::fillRProperty(JXDocx_RPr& rPr, GfxFont* font, JXSize em, float shear) {
    settleFontCache(font);
    rPr = fontCache_.named;
    fillRPropertyFields(rPr, em.width, shear);
}

inline void JXDocxPDFPageParser::fillRPropertyFields(JXDocx_RPr& rPr, float emWidth, float shear) {
    float sz = std::max(emWidth, kJXDocxGlyphEmMin);
    rPr.sz = sz;
    rPr.sizeCs = sz;
    // An OCR layer is kept to be found and selected, not seen.
    rPr.transparent = layerGlyph;

    // The settled font's part is worked out already; the tests are made without branches.
    int render = currentState->getRender();
    rPr.bold = fontCache_.boldByFont | (render == 2) | (render == 6);
    rPr.italic = fontCache_.italicByFont | (shear < kJXDocxUprightShearMin) |
                 (shear > kJXDocxUprightShearMax);
    rPr.styleFlag = fontCache_.styleFlag;

    // didScanText has just answered for the glyph's state.
    rPr.color = (glyphKnown_ ? fillColorMemo_ : fillColorAnswers()).color;
}

inline const JXDocxPDFPageParser::FillColorMemo& JXDocxPDFPageParser::fillColorAnswers() {
    FillColorMemo& m = fillColorMemo_;
    // Nearly every glyph: the fill of the glyph before, which its stamp names.
    uint64_t stamp = currentState->getFillStamp();
    if (m.valid && m.stamp == stamp)
        return m;
    // Gray and RGB spaces give their components as they are; the others carry parameters of
    // their own, which one space's address does not tell apart from a later one's.
    GfxColorSpaceMode mode = currentState->getFillColorSpace()->getMode();
    const GfxColorComp* c = currentState->getFillColor()->c;
    double opacity = currentState->getFillOpacity();
    bool plain =
        mode == csDeviceGray || mode == csCalGray || mode == csDeviceRGB || mode == csCalRGB;
    if (plain && m.valid && m.mode == mode && m.comps[0] == c[0] && m.comps[1] == c[1] &&
        m.comps[2] == c[2] && m.opacity == opacity) {
        m.stamp = stamp;
        return m;
    }
    GfxRGB rgb;
    currentState->getFillRGB(&rgb);
    int alpha = (int)((unsigned)(opacity * 255) & 0xFF);
    int r = colorByte(rgb.r), g = colorByte(rgb.g), b = colorByte(rgb.b);
    JXDocx_Color color =
        alpha < kJXDocxFaintAlphaMax
            ? JXDocx_Color{kJXDocxFaintGrey, kJXDocxFaintGrey, kJXDocxFaintGrey, 255}
            : JXDocx_Color{r, g, b, alpha};
    m = FillColorMemo{plain, mode, {c[0], c[1], c[2]}, opacity, color, stamp};
    return m;
}

inline void JXDocxPDFPageParser::noteKnockoutGroup(GfxState* state) {
    const int group = state->knockoutGroup;
    if (JX_UNLIKELY(group > 0)) {
        if ((size_t)group > knockoutStarts_.size())
            knockoutStarts_.resize((size_t)group, -1);
        if (knockoutStarts_[(size_t)group - 1] < 0)
            knockoutStarts_[(size_t)group - 1] = currentPage->nextPdfScanIndex;
    }
}

void JXDocxPDFPageParser::PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state,
                                                         JXString* text, JXSize advance) {
    if (JX_UNLIKELY(survey_ != nullptr)) {
        surveyGlyph(state, text, advance);
        return;
    }
    if (JX_UNLIKELY(stopped() || text == nullptr || state == nullptr || currentPage == nullptr))
        return;
    currentState = state;
    noteKnockoutGroup(state);
    // Marks the runs made of this glyph, and of nothing after it, as the OCR layer's.
    struct LayerGlyphScope {
        bool& flag;
        ~LayerGlyphScope() { flag = false; }
    } layerScope{layerGlyph};
    layerGlyph = scanner != nullptr && scanner->isHandingLayerText();
    // The scanner hands on no text that nobody sees (render mode 3, transparent paint) but
    // the kept layer, which comes filled.
    if (JX_UNLIKELY(state->getRender() == 3))
        return;
    // Answered once per glyph: its run takes the colour from the memo.
    fillColorAnswers();
    // White text on the bare paper: the scanner's sight leaves it out unless a box painted
    // over it later in a blend mode brings it out (white in Difference shows it black), and
    // the page's clean-up gives such upright text the colour it comes out in.
    const bool onPaper = JX_UNLIKELY(scanner != nullptr &&
                                     scanner->sight().onPaper(scanner->sight().currentMark()));
    const char* bytes = text->UTF8String();
    // Leading blanks of a page are dropped; those inside an open text box or text path
    // separate its words, even on a page whose text is all turned.
    bool leading = noCharacterFound && !isTextPathWriting && !isTextBoxWriting;
    if (text->byteLength == 1) {
        unsigned char c = (unsigned char)bytes[0];
        if (JX_UNLIKELY(c <= 0x1F || (leading && c == 0x20)))
            return;
    } else if (leading && text->isOnlyWhitespace()) {
        return;
    }
    GfxFont* font = state->getFont();
    float ascent = font ? (float)font->getAscent() : 0;
    float descent = font ? (float)font->getDescent() : 0;
    float fontSize = (float)state->getFontSize();
    const TextStateMemo& ts = textState();
    const GlyphShapeMemo& shape = glyphShape(ts, fontSize, ascent, descent);
    PenPoint pen = penPoint(ts);
    JXTransform t = displayTransformAt(ts, pen, false, 0, 0);
    GlyphEmWidth em = glyphEmWidth(shape.em, t.tx, t.ty);
    if (JX_UNLIKELY(!(em.width >= kJXDocxGlyphEmVisibleMin) || !std::isfinite(em.width) ||
                    !em.heightFinite))
        return;
    JXPDFCTMInfo box = JXPDFGlyphBoxShapeCTMInfo(shape.box, t.tx, t.ty);
    // A glyph sized or placed beyond what a float holds lies on no page, and its box would
    // defeat every comparison the layout makes.
    if (JX_UNLIKELY(!std::isfinite(box.xLeft) || !std::isfinite(box.xRight) ||
                    !std::isfinite(box.yTop) || !std::isfinite(box.yBottom) ||
                    !std::isfinite(box.yBase)))
        return;
    // Text clipped away is not seen: a glyph that a clip's edge cuts shows its part within.
    if (JX_UNLIKELY(state->getClipPathCount() > 0)) {
        PDXClipBoxes& clips = clipBoxesForState(state);
        if (clips.count() > 0 &&
            !clips.isContentVisible(currentPageCropBox.size,
                                    glyphExtent(ts, pen, shape.box, t, advance), nullptr, nullptr))
            return;
    }
    // Display space runs y downwards, so an upright glyph has a negative determinant there and
    // a mirrored one a positive determinant: that of the display transform's 2x2 matrix.
    box.isFlip = ts.displayFlip;
    glyphKnown_ = true;
    glyphScanner_ = scanner;
    if (JX_UNLIKELY(isTextBoxWriting || isTextPathWriting)) {
        if (glyphOffPage(shape.box, t)) {
            glyphKnown_ = false;
            glyphScanner_ = nullptr;
            return;
        }
        glyphPen_ = pen;
        glyphTransform_ = t;
        glyphEmWidth_ = em.width;
        if (isTextBoxWriting)
            usingDocxTextBox(text, advance);
        else
            usingDocxTextPath(text, advance);
    } else {
        paperGlyph_ = onPaper;
        mainTextGlyph(text, advance, box,
                      MainGlyph{&ts, &shape, pen, t, em.width, true, font, fontSize, ascent,
                                descent, scanner});
        paperGlyph_ = false;
    }
    glyphKnown_ = false;
    glyphScanner_ = nullptr;
}

void JXDocxPDFPageParser::usingDocxMainText(JXString* text, JXSize advance,
                                            const JXPDFCTMInfo& box) {
    // didScanText has just settled the text state for a glyph it measured.
    const TextStateMemo& ts = glyphKnown_ ? textStateMemo_ : textState();
    PenPoint pen = glyphKnown_ ? glyphPen_ : penPoint(ts);
    JXTransform t = glyphKnown_ ? glyphTransform_ : displayTransformAt(ts, pen, false, 0, 0);
    GfxFont* font = currentState->getFont();
    mainTextGlyph(text, advance, box,
                  MainGlyph{&ts, glyphKnown_ ? &glyphShapeMemo_ : nullptr, pen, t, glyphEmWidth_,
                            glyphKnown_, font, (float)currentState->getFontSize(),
                            font ? (float)font->getAscent() : 0,
                            font ? (float)font->getDescent() : 0, glyphScanner_});
}

[[gnu::always_inline]] inline void JXDocxPDFPageParser::mainTextGlyph(JXString* text,
                                                                      JXSize advance,
                                                                      const JXPDFCTMInfo& box,
                                                                      const MainGlyph& g) {
    float w = currentPageCropBox.size.width;
    float h = currentPageCropBox.size.height;
    float emW = box.fontSize.width;
    bool upright = !box.isFlip && isUprightRotation(box.rotation);
    // An upright glyph's line keeps its rotation unless the pen moves more down than along.
    float direction = box.rotation;
    if (upright && std::fabs(advance.height) > std::fabs(advance.width)) {
        direction = lineRotation(box, advance);
        upright = isUprightRotation(direction);
    }
    // A glyph whose origin lies on the page shows at least there; one whose origin lies off it
    // is kept while any of its box (ascent to descent, to where the pen goes next) reaches the
    // page: numerals under an axis set on the page's edge show their upper part.
    if (JX_UNLIKELY(!(box.xLeft >= 0 && box.xLeft <= w && box.yBase >= 0 && box.yBase <= h)) &&
        mainGlyphOffPage(g, advance))
        return;
    if (JX_UNLIKELY(!upright)) {
        // Mirrored text and text at odd angles become text paths, text turned by quarter turns
        // text boxes.
        int turn = rotationClass(direction);
        // Turned text may hand the glyph back to main text, which then reads it from the fields.
        if (glyphKnown_) {
            glyphPen_ = g.pen;
            glyphTransform_ = g.t;
            glyphEmWidth_ = g.emWidth;
        }
        if (!box.isFlip && (turn == 90 || turn == 180 || turn == 270))
            newDocxTextBox(text, advance);
        else
            newDocxTextPath(text, advance);
        return;
    }
    // Only upright text goes on from here; text on bare paper may never be seen.
    noCharacterFound = noCharacterFound && paperGlyph_;
    // A mark that does not move the pen is read with the letter drawn before it: placed by its
    // own box it may sort after the next letter, or sit off the baseline in a line of its own.
    if (JX_UNLIKELY(advance.width == 0 && advance.height == 0) && joinMarksToLastRun(text, box))
        return;

    GfxFont* font = g.font;
    float fontSize = g.fontSize;
    float hScale = (float)currentState->getHorizScaling();
    float ascent = g.ascent;
    float descent = g.descent;
    // Everything below is measured from the glyph's display transform and the text state's
    // linear part, each worked out once per glyph.
    const TextStateMemo& ts = *g.ts;
    // The pen through the text matrix, shared by the moves below.
    PenPoint pen = g.pen;
    const JXTransform& t = g.t;
    // The font's names, property and space glyph are looked up once per font, not per glyph.
    if (font)
        settleFontCache(font);
    float spaceDisplayWidth = 0, blankDisplayWidth = 0;
    // Neither size is zero, NaN counting as no zero: tested on the bits, one test for both.
    auto magnitude = [](float v) {
        uint32_t u;
        memcpy(&u, &v, sizeof u);
        return u & 0x7fffffffu;
    };
    if (font && (magnitude(fontSize) != 0) & (magnitude(hScale) != 0)) {
        // Both spaces are measured from the glyph's start, worked out once.
        const GlyphShapeMemo& shape =
            g.shape != nullptr ? *g.shape : glyphShape(ts, fontSize, ascent, descent);
        JXPDFFontFrameStart start = JXPDFGlyphBoxShapeFrameStart(shape.box, t.tx);
        double ownSpace = fontCache_.ownSpace;
        if (ownSpace > 0)
            blankDisplayWidth = std::fabs(
                spaceFrameWidth(ts, pen, start, (float)(ownSpace * fontSize * hScale), fontSize));
        double widthOfSpace = font->getBlankSpaceWidth(advance.width / fontSize / hScale);
        float width = (float)(widthOfSpace * fontSize * hScale);
        spaceDisplayWidth = spaceFrameWidth(ts, pen, start, width, fontSize);
    }
    JXTransform next = displayTransformAt(ts, pen, true, advance.width, advance.height);
    // Only turned text that goes on reads the predicted box: it is made when asked for.
    mainTextBoxInputs_ = PredictedBoxInputs{next, fontSize, ascent, descent, ts.rotation};
    nextCTMInfoPending_ = true;
    mainTextCTMInfoPending_ = true;

    // The glyph's own extent: character and word spacing move the pen on but are no part of
    // the glyph, and counting them would close the gaps between words and table cells.
    // Without spacing the glyph ends where the pen goes next, worked out just above.
    float ownEndX = next.tx;
    bool blank = text->byteLength == 1 && text->UTF8String()[0] == ' ';
    if (hScale != 0) {
        double spacing = currentState->getCharSpace();
        if (blank)
            spacing += currentState->getWordSpace();
        // Negative spacing draws the next glyph over this one's end, or moves the pen back
        // past its start (text set from the right with spacing): the glyph keeps its width.
        float glyphOnly = advance.width - (float)(spacing * hScale);
        if (glyphOnly >= 0 && glyphOnly != advance.width)
            ownEndX = displayTransformAt(ts, pen, true, glyphOnly, advance.height).tx;
    }
    // Letter spacing up to half an em spaces a word's letters out; more may part columns.
    float tracking = blank ? 0 : next.tx - ownEndX;
    if (!(tracking > 0 && tracking <= kJXDocxTrackingEmMax * emW))
        tracking = 0;

    // A string only the scanner holds is this glyph's alone once the scanner lets it go: the
    // run keeps it rather than a copy, taking the scanner's reference when it may.
    JXString* ownText = nullptr;
    if (text->refCount.load() == 1)
        ownText = g.scanner != nullptr && g.scanner->takeScannedText(text) ? text : text->retain();
    // One place makes the run, which keeps this road small enough to be inlined whole: a glyph
    // without a font takes the default property.
    JXDocx_RPr fallback;
    const JXDocx_RPr* rPr = &fontCache_.named;
    if (font == nullptr) {
        fallback = JXDocxUtilities::defaultRProperty();
        rPr = &fallback;
    }
    JXDocxRunText* run = new JXDocxRunText(ownText, *rPr, box);
    if (font != nullptr) {
        // The em and the upright shear are those the glyph was measured with; a glyph handed
        // back from turned text has them worked out here. The property is finished in the run.
        float emWidth =
            g.emKnown ? g.emWidth : JXPDFTransformGetFontSize(t, fontSize, ascent, descent).width;
        fillRPropertyFields(run->rProperty, emWidth, ts.uprightShear);
    }
    // Main text keeps the glyph box, upright, with its right edge at the glyph's own end.
    JXPDFCTMInfo& info = run->ctmInfo;
    info.isFlip = false;
    info.rotation = 0;
    info.xRight = ownEndX;
    if (info.xRight < info.xLeft)
        info.xRight = info.xLeft;
    info.frame.size.width = info.xRight - info.xLeft;
    if (info.yBottom < info.yTop)
        std::swap(info.yTop, info.yBottom);
    // A run that took the glyph's text has noted its blank ends already.
    if (ownText == nullptr)
        run->setRunText(text);
    run->textWidth = info.xRight - info.xLeft;
    if (JX_UNLIKELY(font != nullptr && font->hasZeroWidths())) {
        run->placedWithoutAdvance = true;
        placedGlyphs_ = true;
    }
    run->onBarePaper = paperGlyph_;
    run->leaning = run->rProperty.italic ||
                   (font != nullptr && std::fabs(font->getItalicAngle()) >= kJXDocxLeaningAngleMin);
    run->spaceWidth = std::fabs(spaceDisplayWidth);
    run->pdfSpaceWidth = run->spaceWidth;
    run->blankWidth = blankDisplayWidth;
    if (JX_UNLIKELY(tracking > 0 || untrackedString_ >= 0))
        run->trackingWidth = settleTracking(tracking, box, text);
    // A new run's first drawing index is also its original one.
    int scanIndex = currentPage->nextPdfScanIndex++;
    run->pdfScanIndex = scanIndex;
    run->pdfScanIndex_original = scanIndex;
    run->textScanIndex = scanIndex;
    run->pdfAnnotationIndex = currentState->annotationIndex;
    run->isInAnnotation = currentState->inAnnotation != 0;
    run->ShowTextIndex = currentState->showTextCount;
    run->textBlockIndex = currentState->beginTextCount;
    run->textObject = currentState->textObject;
    noteDrawnGlyph(scanIndex, info.xLeft, info.xRight, currentPage->allRunTextArray->count);
    currentPage->allRunTextArray->addObjectTakingOwnership(run);
    if (JX_UNLIKELY(g.scanner != nullptr && g.scanner->carriedMark() != nullptr)) {
        carriedMarkIndex_ = scanIndex;
        carriedMarkPage_ = currentPage;
        carriedMark_ = g.scanner->carriedMark();
    }
}

inline void JXDocxPDFPageParser::noteDrawnGlyph(int32_t scanIndex, float left, float right,
                                                long place) {
    OpenString& s = drawnString_;
    int32_t textObject = currentState->textObject, show = currentState->showTextCount;
    if (textObject == s.textObject && show == s.show && scanIndex == s.lastIndex + 1) {
        s.apart = s.apart || left - s.right > kJXDocxLineMergeGap;
    } else {
        if (JX_UNLIKELY(s.apart))
            closeDrawnString(place);
        s.textObject = textObject;
        s.show = show;
        s.first = place;
        s.apart = false;
    }
    s.lastIndex = scanIndex;
    s.right = right;
}

void JXDocxPDFPageParser::closeDrawnString(long end) {
    if (drawnString_.apart && drawnString_.textObject != 0)
        apartStrings_.push_back(JXDocxDrawnString{drawnString_.first, end});
    drawnString_ = OpenString{};
}

namespace {

// Whether the glyph of text at box, drawn right after `last` by the same string, takes back
// the character spacing drawn after `last`: between digits, more than half of it, between
// other glyphs nearly all of it, as kerning that narrows a tracked word's gap does not.
bool takesBackTracking(const JXDocxRunText* last, const JXPDFCTMInfo& box, JXString* text) {
    float gap = box.xLeft - last->ctmInfo.xRight;
    if (!(gap < kJXDocxTrackingKeptDigitsShare * last->trackingWidth))
        return false;
    return gap < kJXDocxTrackingKeptShare * last->trackingWidth ||
           (startsWithDigit(text) && startsWithDigit(last->text));
}

} // namespace

float JXDocxPDFPageParser::settleTracking(float tracking, const JXPDFCTMInfo& box, JXString* text) {
    int64_t string =
        (int64_t)(uint32_t)currentState->textObject << 32 | (uint32_t)currentState->showTextCount;
    if (string == untrackedString_)
        return 0;
    JXArray* runs = currentPage->allRunTextArray;
    auto* last = static_cast<JXDocxRunText*>(runs->lastObject());
    // Spacing that only this glyph's string adds, set right after a glyph of the line that
    // it touches, makes a gap of its own (a producer spacing words out with it), not a
    // letter-spaced word, whose letters are all set apart alike.
    if (tracking > 0 && last != nullptr &&
        last->pdfScanIndex == currentPage->nextPdfScanIndex - 1 &&
        std::fabs(box.yBase - last->ctmInfo.yBase) < tracking && box.xLeft >= last->ctmInfo.xLeft &&
        box.xLeft - last->ctmInfo.xRight < tracking / 2 &&
        (last->textObject != currentState->textObject ||
         last->ShowTextIndex != currentState->showTextCount))
        return 0;
    if (last == nullptr || last->trackingWidth <= 0 ||
        last->pdfScanIndex != currentPage->nextPdfScanIndex - 1 ||
        last->textObject != currentState->textObject ||
        last->ShowTextIndex != currentState->showTextCount || !takesBackTracking(last, box, text))
        return tracking;
    // Spacing that the next gap does not keep is no letter spacing: a producer that spaces a
    // number's digits out and takes the spacing back inside its groups sets groups apart, one
    // that spaces a heading's words with it and takes it back after each letter sets words.
    untrackedString_ = string;
    for (long i = runs->count - 1; i >= 0; i--) {
        auto* r = static_cast<JXDocxRunText*>(runs->slots[i]);
        if (r->textObject != last->textObject || r->ShowTextIndex != last->ShowTextIndex)
            break;
        r->trackingWidth = 0;
    }
    return 0;
}

bool JXDocxPDFPageParser::joinMarksToLastRun(JXString* text, const JXPDFCTMInfo& box) {
    JXArray* runs = currentPage->allRunTextArray;
    if (runs->count == 0 || !JXTextJoinsLetterBefore(text->UTF8String()))
        return false;
    auto* last = static_cast<JXDocxRunText*>(runs->lastObject());
    // Nothing drawn between them, and the mark over the letter or just beside it; a mark on
    // bare paper is seen only with a letter that is.
    if (last->pdfScanIndex != currentPage->nextPdfScanIndex - 1 || last->onBarePaper != paperGlyph_)
        return false;
    const JXPDFCTMInfo& letter = last->ctmInfo;
    float em = std::max(letter.fontSize.height, box.fontSize.height);
    if (!(std::fabs(box.yBase - letter.yBase) <= em / 2 && box.xLeft >= letter.xLeft - em / 2 &&
          box.xLeft <= letter.xRight + em / 2))
        return false;
    if (JX_UNLIKELY(last->pdfScanIndex == carriedMarkIndex_ && carriedMarkPage_ == currentPage))
        handBackCarriedMark(runs, last, text->UTF8String());
    // Jamo drawn over their leading consonant make the syllable they spell with it.
    std::string both = JXJoinHangulJamo(last->text->UTF8String(), text->UTF8String());
    auto* joined = new JXString(-1L, both.c_str());
    last->setRunText(joined);
    joined->release();
    return true;
}

void JXDocxPDFPageParser::handBackCarriedMark(JXArray* runs, JXDocxRunText* last,
                                              const char* mark) {
    if (runs->count < 2 || !PDXMarksAlike(mark, carriedMark_.c_str()))
        return;
    carriedMarkIndex_ = -1;
    auto* before = static_cast<JXDocxRunText*>(runs->slots[runs->count - 2]);
    // The run drawn just before, on the same baseline.
    const JXPDFCTMInfo &a = before->ctmInfo, &b = last->ctmInfo;
    float em = std::max(a.fontSize.height, b.fontSize.height);
    if (before->pdfScanIndex != last->pdfScanIndex - 1 || before->text == nullptr ||
        !(std::fabs(a.yBase - b.yBase) <= em / 2))
        return;
    // The carried mark follows the letter it was drawn with.
    std::string text = last->text->UTF8String();
    const char* first = text.c_str();
    jx_decode_utf8(&first);
    size_t at = text.find(carriedMark_, (size_t)(first - text.c_str()));
    if (at == std::string::npos)
        return;
    text.erase(at, carriedMark_.size());
    std::string back = std::string(before->text->UTF8String()) + carriedMark_;
    auto* left = new JXString(-1L, text.c_str());
    last->setRunText(left);
    left->release();
    auto* given = new JXString(-1L, back.c_str());
    before->setRunText(given);
    given->release();
}

bool JXDocxPDFPageParser::glyphOffPage(const JXPDFGlyphBoxShape& shape, const JXTransform& t) {
    // Upright main text is cut at the page's edges as it is laid; a glyph of turned or
    // mirrored text wholly off the page is not seen, at whatever angle.
    auto at = [&](JXPoint p) { return JXPoint{p.x + t.tx, p.y + t.ty}; };
    return JXPDFGlyphOutsidePage(at(shape.pA), at(shape.pD), at(shape.endAscent),
                                 at(shape.endDescent), currentPageCropBox.size);
}

bool JXDocxPDFPageParser::mainGlyphOffPage(const MainGlyph& g, JXSize advance) {
    const GlyphShapeMemo& shape =
        g.shape != nullptr ? *g.shape : glyphShape(*g.ts, g.fontSize, g.ascent, g.descent);
    JXRect r = glyphExtent(*g.ts, g.pen, shape.box, g.t, advance);
    const JXSize& page = currentPageCropBox.size;
    return r.origin.x + r.size.width < 0 || r.origin.x > page.width ||
           r.origin.y + r.size.height < 0 || r.origin.y > page.height;
}

JXRect JXDocxPDFPageParser::glyphExtent(const TextStateMemo& ts, const PenPoint& pen,
                                        const JXPDFGlyphBoxShape& shape, const JXTransform& t,
                                        JXSize advance) {
    auto at = [](JXPoint p, const JXTransform& m) { return JXPoint{p.x + m.tx, p.y + m.ty}; };
    JXPoint endAscent = at(shape.endAscent, t), endDescent = at(shape.endDescent, t);
    // A pen that goes back (letters set closer than their widths, right to left) or only down
    // tells nothing of the glyph's width: an em stands for it.
    if (advance.width > 0) {
        // The glyph's linear part is the same where the pen goes next.
        JXTransform next = displayTransformAt(ts, pen, true, advance.width, advance.height);
        endAscent = at(shape.pA, next);
        endDescent = at(shape.pD, next);
    }
    return JXPDFQuadBounds(at(shape.pA, t), at(shape.pD, t), endAscent, endDescent);
}

JXPDFCTMInfo JXDocxPDFPageParser::currentGlyphBox() {
    const TextStateMemo& s = textState();
    JXTransform t = displayTransformAhead(s, false, 0, 0);
    JXPDFCTMInfo box = glyphBoxOf(s, t);
    box.isFlip = t.a * t.d - t.b * t.c > 0;
    return box;
}

float JXDocxPDFPageParser::lineRotation(const JXPDFCTMInfo& box, JXSize advance) {
    if (box.isFlip || !isUprightRotation(box.rotation) ||
        std::fabs(advance.height) <= std::fabs(advance.width))
        return box.rotation;
    // Vertical writing: upright glyphs whose line runs down the page read as turned text, in
    // the direction the pen moves.
    JXTransform end = nextDisplayTextTransform(advance);
    JXTransform start = currentDisplayTextTransform();
    float degrees = std::atan2(end.ty - start.ty, end.tx - start.tx) * 180.0f / 3.1415927f;
    return degrees < 0 ? degrees + 360 : degrees;
}

void JXDocxPDFPageParser::settleNextCTMInfo() {
    if (!nextCTMInfoPending_)
        return;
    // Only main text writes the inputs, so the pending box is always main text's.
    const PredictedBoxInputs& in = mainTextBoxInputs_;
    nextCTMInfo = JXPDFTransformGetFontCTMInfoWithRotation(in.transform, in.fontSize, in.ascent,
                                                           in.descent, in.rotation);
    nextCTMInfoPending_ = false;
}

void JXDocxPDFPageParser::restoreMainTextPrediction() {
    nextCTMInfo = mainTextNextCTMInfo;
    nextCTMInfoPending_ = mainTextCTMInfoPending_;
}

void JXDocxPDFPageParser::predictNextGlyph(JXSize advance) {
    const TextStateMemo& s = textState();
    JXTransform t = displayTransformAhead(s, true, advance.width, advance.height);
    nextCTMInfo = glyphBoxOf(s, t);
    nextCTMInfoPending_ = false;
    nextCTMInfo.isFlip = t.a * t.d - t.b * t.c > 0;
}

void JXDocxPDFPageParser::handGlyphBackToMainText(JXString* text, JXSize advance) {
    endTextBoxWritingIfNeed();
    endTextPathWritingIfNeed();
    restoreMainTextPrediction();
    usingDocxMainText(text, advance, currentGlyphBox());
}

void JXDocxPDFPageParser::discardOpenText() {
    turnedLine_.clear();
    isTextBoxWriting = false;
    isTextPathWriting = false;
    auto drop = [](auto*& object) {
        if (object != nullptr)
            object->release();
        object = nullptr;
    };
    drop(cachedTextBoxInfo);
    drop(cachedTextBoxParagraphs);
    drop(cachedTextPathText);
    drop(cachedTextPathInfo);
}

void JXDocxPDFPageParser::newDocxTextBox(JXString* text, JXSize advance) {
    if (glyphKnown_ && glyphOffPage(glyphShapeMemo_.box, glyphTransform_))
        return;
    if (text->byteLength == 1 &&
        ((unsigned char)text->UTF8String()[0] <= 0x1F || text->UTF8String()[0] == ' '))
        return;
    JXPDFCTMInfo box = currentGlyphBox();
    float turn = rotationClass(lineRotation(box, advance));
    discardOpenText();
    auto* info = new JXDocxTextBoxInfo();
    JXSize page = currentPage->pageSize();
    info->displayX = box.topLeft.x;
    info->displayY = box.topLeft.y;
    info->displayWidth = std::fabs(page.width - info->displayX);
    info->displayHeight = std::fabs(page.height - info->displayY);
    info->filled = false;
    info->stroked = false;
    info->strokeWeight = 1;
    GfxRGB rgb;
    currentState->getFillRGB(&rgb);
    JXColor* fillColor = colorFromRGB(rgb);
    info->setFillColor(fillColor);
    fillColor->release();
    currentState->getStrokeRGB(&rgb);
    JXColor* strokeColor = colorFromRGB(rgb);
    info->setStrokeColor(strokeColor);
    strokeColor->release();
    info->isVerticalWriting = !box.isFlip && isUprightRotation(box.rotation) && turn != 0;
    info->rotation = turn;
    cachedTextBoxInfo = info;
    cachedTextBoxParagraphs = new JXArray();
    auto* paragraph = new JXDocxTextBoxParagraph(box.fontSize.height, 0);
    cachedTextBoxParagraphs->addObject(paragraph);
    paragraph->release();
    isTextBoxWriting = true;
    appendDocxTextBox(text, advance);
    noteTurnedGlyph(text, 0, 0, false);
}

void JXDocxPDFPageParser::appendDocxTextBox(JXString* text, JXSize advance) {
    if (!isTextBoxWriting || cachedTextBoxParagraphs->count == 0)
        return;
    JXPDFCTMInfo box = currentGlyphBox();
    // The lean of a glyph is measured from its own upright: in vertical writing the box turns
    // with the line, the glyphs do not, and would read as slanted a quarter turn.
    JXDocx_RPr rPr =
        currentRProperty(cachedTextBoxInfo->isVerticalWriting ? 0 : cachedTextBoxInfo->rotation);
    auto* paragraph = static_cast<JXDocxTextBoxParagraph*>(
        cachedTextBoxParagraphs->objectAtIndex((int)cachedTextBoxParagraphs->count - 1));
    JXDocxRunText* run = paragraph->lastRunText();
    if (run != nullptr && IsEqualRPr(rPr, run->rProperty)) {
        // In place: a line of many glyphs would otherwise leave a copy per glyph behind.
        run->text->appendString(text);
        run->setRunText(run->text);
    } else {
        run = new JXDocxRunText();
        run->isInAnnotation = currentState->inAnnotation != 0;
        run->pdfFormDepth = currentState->formDepth;
        run->pdfAnnotationIndex = currentState->annotationIndex;
        run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
        run->textScanIndex = run->pdfScanIndex;
        run->rProperty = rPr;
        run->setRunText(text);
        paragraph->addRunText(run);
        run->release();
        paragraph->setLineHeight(std::max(paragraph->lineHeight(), box.fontSize.height));
    }
    predictNextGlyph(advance);
    settleNextCTMInfo();
    float grown = 0;
    JXDocxTextBoxInfo* info = cachedTextBoxInfo;
    switch ((int)info->rotation) {
    case 90:
        info->displayX = std::max(info->displayX, nextCTMInfo.xRight);
        grown = std::fabs(nextCTMInfo.topLeft.y - box.yTop);
        break;
    case 180:
        grown = std::fabs(nextCTMInfo.topLeft.x - box.topLeft.x);
        info->displayY = std::min(info->displayY, nextCTMInfo.yBottom);
        break;
    case 270:
        info->displayX = std::min(info->displayX, nextCTMInfo.topLeft.x);
        grown = std::fabs(nextCTMInfo.topLeft.y - box.yTop);
        break;
    default:
        grown = std::fabs(nextCTMInfo.topLeft.x - box.topLeft.x);
        break;
    }
    run->textWidth += grown;
}

void JXDocxPDFPageParser::usingDocxTextBox(JXString* text, JXSize advance) {
    JXPDFCTMInfo box = currentGlyphBox();
    float turn = box.isFlip ? box.rotation : rotationClass(lineRotation(box, advance));
    if (box.isFlip || turn != cachedTextBoxInfo->rotation) {
        endTextBoxWritingIfNeed();
        if (!box.isFlip && (turn == 90 || turn == 270))
            newDocxTextBox(text, advance);
        else
            handGlyphBackToMainText(text, advance);
        return;
    }
    GfxFont* font = currentState->getFont();
    float fontSize = (float)currentState->getFontSize();
    float hScale = (float)currentState->getHorizScaling();
    JXSize space{0, 0};
    float spaceAlong = 0;
    if (font && fontSize != 0 && hScale != 0) {
        double widthOfSpace = font->getBlankSpaceWidth(advance.width / fontSize / hScale);
        float width = (float)(widthOfSpace * fontSize * hScale);
        space = convertToDisplaySpaceWidth(width);
        JXTransform t1 = currentDisplayTextTransform();
        JXTransform t2 = nextDisplayTextTransform(JXSize{width, 0});
        spaceAlong = std::hypot(t2.tx - t1.tx, t2.ty - t1.ty);
    }
    settleNextCTMInfo();
    const JXPDFCTMInfo& predicted = nextCTMInfo;
    // How far the glyph starts into the box along its lines: a new line may not begin before
    // the box's first.
    float indent;
    float along, across, e, lineHeight;
    if (turn == 90 || turn == 270) {
        float sign = turn == 90 ? 1.0f : -1.0f;
        along = sign * (box.yBottom - predicted.yBottom);
        // The next line of text read downwards stands to the left of the last, that of text
        // read upwards to its right: columns of vertical writing go from right to left.
        across = sign * (predicted.xLeft - box.xLeft);
        indent = sign * (box.topLeft.y - cachedTextBoxInfo->displayY);
        // The glyph frame of text turned a quarter has no height, so the space is measured
        // along the line.
        e = spaceAlong;
        lineHeight = std::round(std::fabs(predicted.topLeft.x - box.bottomLeft.x));
    } else {
        // Upside down, the line runs to the left: a gap is as far as the glyph lies left of
        // where it was expected.
        along = (turn == 180 ? -1.0f : 1.0f) * (box.bottomLeft.x - predicted.bottomLeft.x);
        across = box.yBase - predicted.yBase;
        e = space.width;
        indent = box.topLeft.x - cachedTextBoxInfo->displayX;
        lineHeight = std::round(std::fabs(predicted.yTop - box.yBottom));
    }
    e = std::max(e, 1.0f);
    if (across > 1) {
        if (indent < 0 || across >= kJXDocxTextBoxLineDistanceMax) {
            handGlyphBackToMainText(text, advance);
            return;
        }
        settleTurnedLine();
        auto* paragraph = new JXDocxTextBoxParagraph(across, indent);
        cachedTextBoxParagraphs->addObject(paragraph);
        paragraph->release();
        appendDocxTextBox(text, advance);
        noteTurnedGlyph(text, 0, 0, false);
        return;
    }
    if (across <= -1 || along < -kJXDocxTextBoxBackShare * lineHeight ||
        along >= kJXDocxTextBoxGapSpaces * e) {
        handGlyphBackToMainText(text, advance);
        return;
    }
    int spaces = along > 0 ? std::min((int)std::floor(along / e), kJXDocxTextBoxSpacesMax) : 0;
    if (spaces >= 1) {
        std::string prefixed(spaces, ' ');
        prefixed += text->UTF8String();
        JXString* withSpaces = new JXString(-1L, prefixed.c_str());
        appendDocxTextBox(withSpaces, advance);
        withSpaces->release();
    } else {
        appendDocxTextBox(text, advance);
    }
    noteTurnedGlyph(text, spaces, along, true);
}

void JXDocxPDFPageParser::noteTurnedGlyph(JXString* text, int spaces, float along, bool afterGap) {
    auto* paragraph = static_cast<JXDocxTextBoxParagraph*>(cachedTextBoxParagraphs->lastObject());
    JXDocxRunText* run = paragraph != nullptr ? paragraph->lastRunText() : nullptr;
    if (run == nullptr || run->text == nullptr)
        return;
    // The em along the line and the face's own word space, which the line's gaps are told by.
    GfxFont* font = currentState->getFont();
    float fontSize = (float)currentState->getFontSize();
    float hScale = (float)currentState->getHorizScaling();
    float em = 0, spaceEm = kJXDocxNominalSpaceEm;
    if (font && fontSize != 0 && hScale != 0) {
        JXTransform t1 = currentDisplayTextTransform();
        JXTransform t2 = nextDisplayTextTransform(JXSize{fontSize * hScale, 0});
        em = std::hypot(t2.tx - t1.tx, t2.ty - t1.ty);
        settleFontCache(font);
        if (fontCache_.ownSpace > 0)
            spaceEm = (float)fontCache_.ownSpace;
    }
    int64_t bytes = (int64_t)text->byteLength + spaces;
    turnedLine_.push_back(TurnedGlyph{run, run->text->byteLength - bytes, spaces, along, em,
                                      spaceEm, afterGap, text->UTF8String()});
}

// A turned line's gaps told as an upright line's are (JXDocxTellLineGaps): a word gap the
// spaces put in by the gap alone missed gets one, a letter gap loses them. The blanks of the
// line are no glyphs of it: the gap across them is a word gap of the width they take.
void JXDocxPDFPageParser::settleTurnedLine() {
    std::vector<TurnedGlyph>& line = turnedLine_;
    std::vector<size_t> glyphs;
    std::vector<JXDocxLineGap> gaps;
    auto isBlank = [](const TurnedGlyph& g) {
        return !g.text.empty() && g.text.find_first_not_of(' ') == std::string::npos;
    };
    float across = 0;
    bool blank = false;
    for (size_t i = 0; i < line.size(); i++) {
        const TurnedGlyph& g = line[i];
        if (!glyphs.empty())
            across += g.along;
        if (isBlank(g)) {
            across += g.spaceEm * g.em;
            blank = true;
            continue;
        }
        if (!glyphs.empty()) {
            const TurnedGlyph& p = line[glyphs.back()];
            JXDocxLineGap gap;
            gap.width = across;
            gap.leftEm = p.em;
            gap.rightEm = g.em;
            gap.spaceEm = p.spaceEm;
            gap.leftText = p.text.c_str();
            gap.rightText = g.text.c_str();
            gap.inStretch = g.afterGap;
            gap.blank = blank;
            float merge =
                std::min(kJXDocxLineMergeGap, kJXDocxMergeGapSpaceShare * p.spaceEm * p.em);
            gap.close = across < kJXDocxSetCloseShare * merge;
            gaps.push_back(gap);
        }
        glyphs.push_back(i);
        across = 0;
        blank = false;
    }
    JXDocxTellLineGaps(gaps);
    // Right-to-left letters are left to their own rule: a tenth of an em parts their words,
    // as on an upright line, but a kerning gap after an Arabic letter that joins none. As much
    // parts such a letter from a Latin letter or a digit beside it (a prefix joined to a Latin
    // word touches it).
    for (size_t k = 0; k < gaps.size(); k++) {
        JXDocxLineGap& gap = gaps[k];
        const TurnedGlyph& p = line[glyphs[k]];
        float em = std::max(p.em, line[glyphs[k + 1]].em);
        if (gap.verdict != 0 || gap.blank || !(em > 0) || gap.width >= em)
            continue;
        if (JXDocxRightToLeftLetterBeside(gap.leftText, gap.rightText)) {
            if (gap.width >= (kJXDocxWordGapMinEm - kJXDocxGapRoundingEm) * em)
                gap.verdict = 1;
            continue;
        }
        if (!JXTextMayHoldRightToLeftLetter(gap.leftText, (long)p.text.size()) ||
            !JXDocxIsRightToLeftWordLetter(JXLastBaseCodePoint(gap.leftText)) ||
            !JXDocxIsRightToLeftWordLetter(JXFirstCodePoint(gap.rightText)))
            continue;
        if (gap.width >= (kJXDocxWordGapMinEm - kJXDocxGapRoundingEm) * em &&
            JXGapBetweenTexts(gap.leftText, gap.rightText, gap.width, em) >= 0)
            gap.verdict = 1;
        else if (gap.width < kJXDocxWordGapMinEm * em)
            gap.verdict = -1;
    }
    // From the line's end, so that the places of the glyphs before stay.
    for (size_t k = gaps.size(); k-- > 0;) {
        TurnedGlyph& g = line[glyphs[k + 1]];
        int8_t verdict = gaps[k].verdict;
        if (gaps[k].blank || (verdict > 0) == (g.spaces > 0) || verdict == 0)
            continue;
        std::string t(g.run->text->UTF8String(), (size_t)g.run->text->byteLength);
        if (g.at < 0 || (size_t)g.at > t.size())
            continue;
        if (verdict > 0)
            t.insert((size_t)g.at, 1, ' ');
        else
            t.erase((size_t)g.at, (size_t)g.spaces);
        g.run->takeRunText(new JXString((long)t.size(), t.data()));
    }
    readTurnedLineInOrder();
    line.clear();
}

void JXDocxPDFPageParser::readTurnedLineInOrder() {
    // The box holds the line's glyphs as drawn along it; one that reads from the right is
    // put in reading order, as an upright line's stretches are. The line is the tail of its
    // run: each glyph's text, after the blanks its gap was given. A line of several runs
    // (faces changing along it) is put in order across them (readTurnedRunsInOrder): a
    // stretch of one run alone would lose the gaps that part it from the next.
    const std::vector<TurnedGlyph>& line = turnedLine_;
    bool rightToLeft = false, runs = false;
    for (const TurnedGlyph& g : line) {
        runs = runs || g.run != line[0].run;
        rightToLeft =
            rightToLeft || JXTextMayHoldRightToLeftLetter(g.text.data(), (long)g.text.size());
    }
    if (!rightToLeft)
        return;
    if (runs) {
        readTurnedRunsInOrder();
        return;
    }
    std::vector<long> ends;
    for (size_t i = 0; i < line.size();) {
        JXDocxRunText* run = line[i].run;
        size_t j = line.size();
        if (run == nullptr || run->text == nullptr || line[i].at < 0 ||
            line[i].at > run->text->byteLength) {
            i = j;
            continue;
        }
        std::string all(run->text->UTF8String(), (size_t)run->text->byteLength);
        std::string tail = all.substr((size_t)line[i].at);
        ends.clear();
        size_t at = 0;
        bool found = true;
        for (size_t k = i; k < j && found; k++) {
            const std::string& t = line[k].text;
            if (t.empty() || t.find_first_not_of(' ') == std::string::npos)
                continue;
            while (at < tail.size() && tail[at] == ' ')
                at++;
            found = tail.compare(at, t.size(), t) == 0;
            at += t.size();
            ends.push_back((long)at);
        }
        if (found && at == tail.size()) {
            std::string ordered =
                all.substr(0, (size_t)line[i].at) + JXTextInReadingOrder(tail, ends);
            run->takeRunText(new JXString((long)ordered.size(), ordered.data()));
        }
        i = j;
    }
}

void JXDocxPDFPageParser::endTextBoxWritingIfNeed() {
    if (!isTextBoxWriting)
        return;
    settleTurnedLine();
    // A box clips what does not fit: lines as long as the reader sets them in its fonts
    // (they wrap to hidden lines otherwise), and across turned lines the room a reader gives
    // the glyphs of the last line beyond its exact line height, in faces it falls back to as
    // well. A box turned a quarter grows away from the side its first line starts at, one
    // turned upside down on both sides of its lines, which stay in its middle, so the text
    // keeps its place.
    float widest = 0, height = 0, lastLine = 0;
    for (long i = 0; i < cachedTextBoxParagraphs->count; i++) {
        auto* p =
            static_cast<JXDocxTextBoxParagraph*>(cachedTextBoxParagraphs->objectAtIndex((int)i));
        widest = std::max(widest, p->readerWidth());
        height += p->lineHeight();
        lastLine = p->lineHeight();
    }
    float w = widest + kJXDocxTextBoxExtraWidth;
    float room = lastLine * kJXDocxTurnedLineRoomShare;
    JXDocxTextBoxInfo* info = cachedTextBoxInfo;
    int turn = (int)info->rotation;
    if (turn == 90 || turn == 270) {
        info->displayWidth = height + room;
        info->displayHeight = w;
    } else if (turn == 180) {
        info->displayWidth = w;
        info->displayHeight = height + room;
        info->displayY -= room / 2;
    } else {
        info->displayWidth = w;
        info->displayHeight = height;
    }
    auto* run = new JXDocxRunTextBox();
    run->isInAnnotation = currentState != nullptr && currentState->inAnnotation != 0;
    run->pdfAnnotationIndex = currentState != nullptr ? currentState->annotationIndex : 0;
    run->pdfFormDepth = currentState != nullptr ? currentState->formDepth : 0;
    run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
    run->pictZIndex = currentPage->nextTextBoxZIndex++;
    run->setParagraphs(cachedTextBoxParagraphs);
    run->setTextBoxInfo(info);
    currentPage->allRunTextBoxArray->addObject(run);
    run->release();
    discardOpenText();
}

void JXDocxPDFPageParser::newDocxTextPath(JXString* text, JXSize advance) {
    if (glyphKnown_ && glyphOffPage(glyphShapeMemo_.box, glyphTransform_))
        return;
    JXPDFCTMInfo box = currentGlyphBox();
    discardOpenText();
    auto* info = new JXDocxTextPathInfo();
    info->displayX = box.topLeft.x;
    info->displayY = box.topLeft.y;
    info->displayWidth = box.fontSize.width;
    info->displayHeight = box.fontSize.height;
    info->filled = true;
    info->stroked = false;
    info->strokeweight = 1;
    GfxRGB rgb;
    currentState->getFillRGB(&rgb);
    JXColor* fillColor = colorFromRGB(rgb);
    info->setFillColor(fillColor);
    fillColor->release();
    currentState->getStrokeRGB(&rgb);
    JXColor* strokeColor = colorFromRGB(rgb);
    info->setStrokeColor(strokeColor);
    strokeColor->release();
    info->rotation = lineRotation(box, advance);
    info->flipY = box.isFlip;
    info->alpha = (float)currentState->getFillOpacity();
    // The shear is measured against the glyph's own turn: turned upright text is not italic.
    info->rProperty = currentRProperty(box.rotation);
    cachedTextPathInfo = info;
    cachedTextPathText = new JXString();
    isTextPathWriting = true;
    appendDocxTextPath(text, advance);
}

void JXDocxPDFPageParser::appendDocxTextPath(JXString* text, JXSize advance) {
    if (!isTextPathWriting)
        return;
    cachedTextPathText->appendString(text);
    predictNextGlyph(advance);
}

void JXDocxPDFPageParser::usingDocxTextPath(JXString* text, JXSize advance) {
    JXPDFCTMInfo box = currentGlyphBox();
    float rotation = lineRotation(box, advance);
    JXPoint start{cachedTextPathInfo->displayX, cachedTextPathInfo->displayY};
    float a = JXPDFTwoPointDirectionAngle(start, box.topLeft);
    settleNextCTMInfo();
    if (angleDifference(rotation, nextCTMInfo.rotation) <= kJXDocxTextPathAngleTolerance &&
        box.isFlip == nextCTMInfo.isFlip &&
        angleDifference(rotation, a) <= kJXDocxTextPathAngleTolerance) {
        // Words set apart by positioning rather than by a space glyph keep their gap as a
        // space, as they do in main text.
        float rad = rotation * 3.1415927f / 180.0f;
        float gap = (box.topLeft.x - nextCTMInfo.topLeft.x) * std::cos(rad) +
                    (box.topLeft.y - nextCTMInfo.topLeft.y) * std::sin(rad);
        if (gap > kJXDocxTextPathWordGapEm * box.fontSize.width && !text->isOnlyWhitespace() &&
            !cachedTextPathText->hasSuffix(" ")) {
            JXString* space = new JXString(-1, " ");
            cachedTextPathText->appendString(space);
            space->release();
        }
        appendDocxTextPath(text, advance);
        return;
    }
    handGlyphBackToMainText(text, advance);
}

void JXDocxPDFPageParser::endTextPathWritingIfNeed() {
    if (!isTextPathWriting)
        return;
    JXDocxTextPathInfo* info = cachedTextPathInfo;
    JXPoint start{info->displayX, info->displayY};
    settleNextCTMInfo();
    JXPoint end = nextCTMInfo.topLeft;
    float dx = end.x - start.x, dy = end.y - start.y;
    float length = std::sqrt(dx * dx + dy * dy);
    info->displayWidth = length;
    info->displayX = start.x + dx / 2 - length / 2;
    info->displayY = start.y + dy / 2;
    auto* run = new JXDocxRunTextPath();
    run->pdfFormDepth = currentState != nullptr ? currentState->formDepth : 0;
    run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
    run->pictZIndex = currentPage->nextTextBoxZIndex++;
    run->setText(cachedTextPathText);
    run->setTextPathInfo(info);
    run->rProperty = info->rProperty;
    currentPage->allRunTextPathArray->addObject(run);
    run->release();
    discardOpenText();
}

// Clip paths arrive in default user space, so a clip that replaces a filled rectangle is
// brought into display space by the page transform alone.
JXPath* JXDocxPDFPageParser::settleRectangleClip(JXPath* path, JXPath* display, JXArray* clips,
                                                 JXRect clipRect, bool* clipsRemain) {
    bool allRectangles = true;
    for (long i = 0; i < clips->count; i++) {
        auto* clip = static_cast<JXPath*>(clips->objectAtIndex((int)i));
        if (!clip->isRectangle(kJXDocxRectangleTolerance)) {
            allRectangles = false;
            break;
        }
    }
    if (!allRectangles) {
        JXRect received = JXRectApplyAffineTransform(path->boundingBox(),
                                                     JXTransformFromCTM(currentState->getCTM()));
        for (long i = 0; i < clips->count; i++) {
            auto* clip = static_cast<JXPath*>(clips->objectAtIndex((int)i));
            if (clip->isRectangle(kJXDocxRectangleTolerance) || clip->fillMode == 1 ||
                !IsAlmostEqualRect(clip->boundingBox(), received, kJXDocxClipShapeTolerance))
                continue;
            JXPath* shape = clip->copyPathByApplyTransform(currentPageTransform);
            if (shape == nullptr)
                return nullptr;
            shape->transform = display->transform;
            shape->fillMode = display->fillMode;
            *clipsRemain = false;
            return shape;
        }
        return nullptr;
    }
    JXRect box = display->boundingBox();
    if (JXRectContainsRect(clipRect, box)) {
        *clipsRemain = false;
        return nullptr;
    }
    JXRect overlap = JXRectIntersection(box, clipRect);
    if (overlap.size.width > kJXDocxRectangleTolerance &&
        overlap.size.height > kJXDocxRectangleTolerance) {
        auto* rect = new JXPath();
        rect->transform = display->transform;
        rect->fillMode = display->fillMode;
        rect->addRect(overlap);
        *clipsRemain = false;
        return rect;
    }
    return nullptr;
}

// Every painted path becomes a path run in display space with its style; an opaque filled
// rectangle also hides what was drawn beneath it.
void JXDocxPDFPageParser::PDXScannerDelegate_didScanPath(PDXScanner*, GfxState* state, JXPath* path,
                                                         bool stroke, bool fill, bool) {
    if (JX_UNLIKELY(survey_ != nullptr)) {
        surveyPath(state, path, fill);
        return;
    }
    if (stopped() || state == nullptr || currentPage == nullptr)
        return;
    currentState = state;
    noteKnockoutGroup(state);
    if (path == nullptr || path->elementCount <= 1)
        return;
    JXTransform transformA =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    float lineWidth =
        JXPDFLineUtilities::LineWidthApplyTransform((float)state->getLineWidth(), transformA);
    lineWidth = std::max(lineWidth, kJXDocxMinLineWidth);
    JXPath* display = path->copyPathByApplyTransform(transformA);
    if (display == nullptr)
        return;

    JXArray* clips = nullptr;
    if (state->getClipPathCount() > 0) {
        clips = clipPathsForState(state);
        if (clips != nullptr && clips->count > 0) {
            JXRect clipRect = display->boundingBox();
            JXPath* visible =
                PDXClipPathInClipBoxes(currentPageCropBox.size, display, lineWidth,
                                       JXTransformIdentity, clipBoxesForState(state), &clipRect);
            if (visible == nullptr || visible->elementCount == 0) {
                display->release();
                return;
            }
            // A clip that plainly holds the path changes nothing; one that cuts into it stays
            // with the run, which is then drawn through it as a picture.
            JXRect content = JXRectInset(display->boundingBox(), stroke ? -lineWidth / 2 : 0,
                                         stroke ? -lineWidth / 2 : 0);
            bool clipsRemain = PDXClipCutsContent(clips, currentPageTransform, content);
            if (clipsRemain && fill && display->isRectangle(kJXDocxRectangleTolerance)) {
                JXPath* settled = settleRectangleClip(path, display, clips, clipRect, &clipsRemain);
                if (settled != nullptr) {
                    display->release();
                    display = settled;
                }
            }
            if (!clipsRemain)
                clips = nullptr;
        } else {
            clips = nullptr;
        }
    }

    JXRect box = display->boundingBox();
    if (JXRectIsNull(box)) {
        display->release();
        return;
    }
    if (stroke) {
        if (box.size.width < kJXDocxFlatSide) {
            box.origin.x -= lineWidth / 2;
            box.size.width = lineWidth;
        } else if (box.size.height < kJXDocxFlatSide) {
            box.origin.y -= lineWidth / 2;
            box.size.height = lineWidth;
        }
    }
    JXRect pageRect{{0, 0}, currentPageCropBox.size};
    if (!JXRectIntersectsRect(box, pageRect) || box.size.width < kJXDocxPathSideMin ||
        box.size.height < kJXDocxPathSideMin) {
        display->release();
        return;
    }

    auto* info = new JXDocxPathInfo();
    info->displayX = box.origin.x;
    info->displayY = box.origin.y;
    info->displayWidth = box.size.width;
    info->displayHeight = box.size.height;
    info->filled = fill;
    info->stroked = stroke;
    info->strokeweight = lineWidth;
    info->hairline = stroke && !(state->getLineWidth() > 0);
    info->lineCap = state->getLineCap();
    info->alpha = state->formAlpha;
    info->transform = JXTransformIdentity;
    JXColor* white = new JXColor(1.0f, 1.0f, 1.0f, 1.0f);
    GfxRGB rgb;
    if (stroke) {
        state->getStrokeRGB(&rgb);
        info->setStrokecolor(JXColorFromGfxRGB(&rgb));
    } else {
        info->setStrokecolor(white);
    }
    if (fill) {
        state->getFillRGB(&rgb);
        info->setFillcolor(JXColorFromGfxRGB(&rgb));
    } else {
        info->setFillcolor(white);
    }
    white->release();
    info->setFillAlpha((float)state->getFillOpacity());
    info->setStrokeAlpha((float)state->getStrokeOpacity());
    info->blendMode = state->getBlendMode();
    info->softMasked = state->softMasked;
    if (state->knocksOut && state->knockoutGroup > 0 &&
        (size_t)state->knockoutGroup <= knockoutStarts_.size())
        info->knockoutFrom = knockoutStarts_[(size_t)state->knockoutGroup - 1];
    double* dash = nullptr;
    int dashCount = 0;
    double phase = 0;
    state->getLineDash(&dash, &dashCount, &phase);
    if (dash != nullptr && dashCount > 0) {
        double* ctm = state->getCTM();
        double factor = ctm[0] + ctm[2];
        double lengths[kJXDocxDashEntriesMax];
        int n = std::min(dashCount, kJXDocxDashEntriesMax);
        for (int i = 0; i < n; i++)
            lengths[i] = std::max(0.0, dash[i] * factor);
        info->setStrokeDash(lengths, n, phase * factor);
    }

    // Turned text drawn before the shape ends where the shape begins.
    if (isTextBoxWriting) {
        endTextBoxWritingIfNeed();
        restoreMainTextPrediction();
    } else if (isTextPathWriting) {
        endTextPathWritingIfNeed();
        restoreMainTextPrediction();
    }
    auto* run = new JXDocxRunPath();
    run->pdfFormDepth = state->formDepth;
    run->isInAnnotation = state->inAnnotation != 0;
    run->pdfAnnotationIndex = state->annotationIndex;
    // An annotation's path keeps its place in the drawing order, after the page's content: the
    // page's pictures must not be stacked over a tick or a chosen button's dot.
    run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
    run->pictZIndex = currentPage->nextPictZIndex++;
    run->setPictInfo(info);
    info->release();
    run->rProperty = drawingRProperty();
    if (clips != nullptr && clips->count > 0)
        run->setClipPaths(clips);
    // display is this parser's own transformed copy: the run takes it over rather than copying.
    run->adoptRunJXPath(display);
    JXArray* points = JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(display);
    run->setRunLinePointArray(points);
    if (points != nullptr)
        points->release();
    display->release();

    // A rectangle that its clip cuts into hides only what the clip lets it cover: nothing is
    // taken away for it.
    JXRect shown = run->displayRect();
    if (run->clipPathArray() == nullptr && shown.size.width > kJXDocxCoverSideMin &&
        shown.size.height > kJXDocxCoverSideMin &&
        run->runLineType == JXDocxRunPathLineType_Rectangle && info->filled &&
        !info->isTransparent() && info->blendMode == gfxBlendNormal)
        currentPage->removeAllObjectsHiddenBehindInRect(shown);
    currentPage->allRunPathArray->addObject(run);
    run->release();
}

namespace {

// Where an image's unit square lies on the page: its corners, its size along its sides, its
// upright box about its centre, its turn (degrees, clockwise) and whether it shows mirrored.
struct ImagePlacement {
    JXPoint p00, p10, p11, p01;
    float width = 0, height = 0;
    JXRect display{};
    float degrees = 0;
    bool flipY = false;
};

ImagePlacement placementOf(JXTransform t) {
    ImagePlacement at;
    auto corner = [&](float x, float y) {
        return JXPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
    };
    at.p00 = corner(0, 0);
    at.p10 = corner(1, 0);
    at.p11 = corner(1, 1);
    at.p01 = corner(0, 1);
    at.width = std::hypot(at.p10.x - at.p00.x, at.p10.y - at.p00.y);
    at.height = std::hypot(at.p11.x - at.p10.x, at.p11.y - at.p10.y);
    JXPoint centre{(at.p00.x + at.p11.x) / 2, (at.p00.y + at.p11.y) / 2};
    at.display = {{centre.x - at.width / 2, centre.y - at.height / 2}, {at.width, at.height}};
    float vx = at.p10.x - at.p00.x, vy = at.p10.y - at.p00.y;
    float angle = 0;
    if (std::fabs(vx) >= 0.00001f || std::fabs(vy) >= 0.00001f) {
        angle = std::fmod(std::atan2(vy, vx), 2 * 3.1415927f);
        if (std::fabs(angle) < 0.00001f)
            angle = 0;
    }
    float degrees = angle * 180 / 3.1415927f;
    float cross = (at.p10.x - at.p00.x) * (at.p11.y - at.p10.y) -
                  (at.p10.y - at.p00.y) * (at.p11.x - at.p10.x);
    at.flipY = cross > 0;
    if (at.flipY)
        degrees = 360 - degrees;
    while (degrees < 0)
        degrees += 360;
    while (degrees >= 360)
        degrees -= 360;
    at.degrees = degrees;
    return at;
}

std::string lowerSuffix(JXString* file) {
    const char* ext = strrchr(file->UTF8String(), '.');
    std::string suffix = ext ? ext + 1 : "";
    for (auto& c : suffix)
        c = (char)tolower((unsigned char)c);
    return suffix;
}

// The options' JPEG quality in percent.
int qualityPercent(const JXPDFOptions* options) {
    float q = options ? options->pictureQuality : 0.92f;
    return std::max(1, std::min(100, (int)std::lround(q * 100)));
}

} // namespace

bool JXDocxPDFPageParser::PDXScannerDelegate_imageCutAtEdge(PDXScanner* from, GfxState* state,
                                                             JXRect* crop, int* quality) {
    if (!from || !state || !currentPage || stopped() || isOnlyText || !crop || !quality)
        return false;
    // The picture didScanImage cuts at the page's edge: one reaching past the page beyond its
    // margins, not mirrored (its cut is turned), whose clips with the page's edge are upright
    // rectangles.
    const JXTransform transformA =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    const ImagePlacement at = placementOf(transformA);
    const JXRect pageRect{{0, 0}, currentPageCropBox.size};
    if (at.flipY || !JXRectIntersectsRect(at.display, pageRect))
        return false;
    JXArray* clips = state->getClipPathCount() > 0 ? clipPathsForState(state) : nullptr;
    JXArray* toPage =
        PDXClipPathsCutToPage(clips, currentPageTransform, pageRect.size, transformA);
    if (!toPage)
        return false;
    JXRect part{{0, 0}, {1, 1}};
    const bool cuts = toPage->count > 0 &&
                      PDXImageCropOfClips(toPage, currentPageTransform, transformA, &part) &&
                      part.size.width > 0 && part.size.height > 0 &&
                      !PDXCropCutsOnlyMargins(part);
    toPage->release();
    if (!cuts)
        return false;
    *crop = part;
    *quality = qualityPercent(options);
    return true;
}

void JXDocxPDFPageParser::PDXScannerDelegate_didScanImage(PDXScanner* from, GfxState* state,
                                                          PDXXObjectImage* image) {
    if (image == nullptr || state == nullptr || currentPage == nullptr)
        return;
    currentState = state;
    noteKnockoutGroup(state);
    if (stopped() || isOnlyText)
        return;
    if (image->filePath == nullptr || image->filePath->byteLength == 0)
        return;
    const JXTransform transformA =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    ImagePlacement at = placementOf(transformA);

    // Turned text drawn before the picture ends where the picture begins.
    if (isTextBoxWriting) {
        endTextBoxWritingIfNeed();
        restoreMainTextPrediction();
    } else if (isTextPathWriting) {
        endTextPathWritingIfNeed();
        restoreMainTextPrediction();
    }
    JXRect pageRect{{0, 0}, currentPageCropBox.size};
    if (!JXRectIntersectsRect(at.display, pageRect))
        return;

    JXString* file = image->filePath;
    JXSize pixels{0, 0};
    // The unit square of the part of the file that shows, to the page.
    JXTransform shown = transformA;
    JXRect crop{{0, 0}, {1, 1}};
    bool drawn = false;
    bool partTurned = false; // the part cut is already turned
    JXArray* clips = state->getClipPathCount() > 0 ? clipPathsForState(state) : nullptr;
    // What lies beyond the page's edge is hidden as a clip hides it.
    std::unique_ptr<JXArray, void (*)(JXArray*)> toPage(
        PDXClipPathsCutToPage(clips, currentPageTransform, pageRect.size, transformA),
        [](JXArray* a) { a->release(); });
    if (toPage)
        clips = toPage.get();
    if (image->isCut) {
        // The scanner made the part alone that the page's edge leaves, as imageCutAtEdge
        // asked.
        shown = PDXCroppedImageTransform(shown, image->cut);
        at = placementOf(shown);
    } else if (clips != nullptr && clips->count > 0 && from != nullptr) {
        // A photograph cut by rectangles along its sides stays a JPEG: drawing it through the
        // clip made a PNG many times its size, one for each page. Its file is kept, cropped,
        // where the clip trims its margins; otherwise only the part that shows is written. A
        // picture of another kind reaching past the page is cut so too, at its own pixels, or
        // cropped where the page trims no more than its margins.
        const bool jpeg = PDXIsJPEGFile(file);
        bool cropped =
            (jpeg || toPage) && PDXImageCropOfClips(clips, currentPageTransform, transformA, &crop);
        if (cropped && (crop.size.width <= 0 || crop.size.height <= 0))
            return;
        if (cropped && !PDXCropCutsOnlyMargins(crop)) {
            JXRect part = crop;
            JXString* cut =
                pictureCuts_.cut(file, &part, at.flipY, image->name, qualityPercent(options));
            if (cut != nullptr) {
                file = cut;
                shown = PDXCroppedImageTransform(shown, part);
                crop = JXRect{{0, 0}, {1, 1}};
                partTurned = at.flipY;
                if (partTurned)
                    shown = JXTransformConcat(JXTransform{1, 0, 0, -1, 0, 1}, shown);
                at = placementOf(shown);
            }
            cropped = cut != nullptr;
        }
        if (!cropped) {
            crop = JXRect{{0, 0}, {1, 1}};
            // Otherwise a clipped image becomes the picture of what its clip lets through.
            int resolution = options ? options->pictureResolution : kJXDocxPictureResolutionMax;
            resolution = std::max(kJXDocxPictureResolutionMin,
                                  std::min(kJXDocxPictureResolutionMax, resolution));
            JXTransform scale = JXTransformMakeScale(resolution / 72.0f, resolution / 72.0f);
            JXRect clippedRect = at.display;
            JXString* clipped = PDXClipImageInContextSize(
                currentPageCropBox.size, file, scale, currentPageTransform, transformA, at.display,
                clips, &clippedRect, &pixels, image->name, from->mediaFolder(),
                options ? options->pictureQuality : 0.92f);
            if (clipped == nullptr)
                return;
            if (clipped != file && strcmp(clipped->UTF8String(), file->UTF8String()) != 0) {
                file = clipped;
                drawn = true;
                at.display = clippedRect;
                at.width = clippedRect.size.width;
                at.height = clippedRect.size.height;
                at.degrees = 0;
                at.flipY = false;
            }
        }
    }
    if (!drawn && !partTurned) {
        // A mirrored image is written with its picture turned upside down and placed unmirrored:
        // readers differ on a mirrored picture's flip, never on its pixels.
        JXString* turned =
            at.flipY && from ? pictureCuts_.turned(file, qualityPercent(options)) : nullptr;
        if (turned != nullptr) {
            file = turned;
            shown = JXTransformConcat(JXTransform{1, 0, 0, -1, 0, 1}, shown);
            crop.origin.y = 1 - crop.origin.y - crop.size.height;
        }
        if (!PDXCropIsWhole(crop))
            shown = PDXCroppedImageTransform(shown, crop);
        else
            crop = JXRect{{0, 0}, {1, 1}};
        if (turned != nullptr || !PDXCropIsWhole(crop))
            at = placementOf(shown);
    }

    auto* info = new JXDocxImageInfo();
    info->transform = shown;
    info->imageID = new JXString(-1L, image->name);
    info->fileName = file->lastPathComponent()->retain();
    info->width = (int32_t)pixels.width;
    info->height = (int32_t)pixels.height;
    info->alpha = state->formAlpha * (float)state->getFillOpacity();
    info->blendMode = state->getBlendMode();
    info->isSoftMask = state->inSoftMask != 0;
    info->corners[0] = at.p00;
    info->corners[1] = at.p10;
    info->corners[2] = at.p11;
    info->corners[3] = at.p01;
    info->displayX = at.display.origin.x;
    info->displayY = at.display.origin.y;
    info->displayWidth = at.width;
    info->displayHeight = at.height;
    info->rotation = at.degrees;
    info->flipY = at.flipY;
    info->crop = crop;
    info->hres = info->vres = 72;

    auto* run = new JXDocxRunImage();
    run->setImageInfo(info);
    info->release();
    run->isInAnnotation = state->inAnnotation != 0;
    run->pdfAnnotationIndex = state->annotationIndex;
    run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
    run->pictZIndex = currentPage->nextPictZIndex++;
    run->runImageTitle = new JXString(-1L, image->name);
    run->imagePath = file->retain();
    run->rProperty = drawingRProperty();

    // An opaque JPEG hides the text beneath it; other formats may be transparent.
    std::string suffix = lowerSuffix(file);
    bool upright = std::fabs(at.degrees) < kJXDocxCoverRotationMax ||
                   std::fabs(at.degrees - 360) < kJXDocxCoverRotationMax;
    if (info->alpha >= kJXDocxCoverImageOpacityMin && !info->blendsWithBackdrop() &&
        at.width > kJXDocxCoverSideMin && at.height > kJXDocxCoverSideMin && upright &&
        (suffix == "jpg" || suffix == "jpeg" || suffix == "jp2"))
        currentPage->removeAllObjectsHiddenBehindInRect(run->displayRect(), true);
    currentPage->allRunImageArray->addObject(run);
    run->release();
}

// A picture that a pattern or shading was rendered into becomes an image run placed by the
// rectangle the rendering covered.
void JXDocxPDFPageParser::addRenderedPicture(GfxState* state, JXString* file, const char* name,
                                             JXRect display, JXSize pixels) {
    if (file == nullptr || file->byteLength == 0 || display.size.width <= 0 ||
        display.size.height <= 0)
        return;
    JXString* fileName = file->lastPathComponent();
    auto* info = new JXDocxImageInfo();
    info->transform = JXTransformIdentity;
    info->imageID =
        name != nullptr && name[0] != '\0' ? new JXString(-1L, name) : fileName->retain();
    info->fileName = fileName->retain();
    info->alpha = state->formAlpha * (float)state->getFillOpacity();
    info->blendMode = state->getBlendMode();
    info->width = (int32_t)pixels.width;
    info->height = (int32_t)pixels.height;
    info->displayX = display.origin.x;
    info->displayY = display.origin.y;
    info->displayWidth = display.size.width;
    info->displayHeight = display.size.height;
    info->rotation = 0;
    info->hres = std::round(pixels.width * 72 / display.size.width);
    info->vres = std::round(pixels.height * 72 / display.size.height);

    auto* run = new JXDocxRunImage();
    run->setImageInfo(info);
    info->release();
    run->pdfFormDepth = state->formDepth;
    run->isInAnnotation = state->inAnnotation != 0;
    run->pdfAnnotationIndex = state->annotationIndex;
    run->setPdfScanIndex(currentPage->nextPdfScanIndex++);
    run->pictZIndex = currentPage->nextPictZIndex++;
    run->runImageTitle = fileName->retain();
    run->imagePath = file->retain();
    run->rProperty = drawingRProperty();
    run->isShading = true;
    currentPage->allRunImageArray->addObject(run);
    run->release();
}

void JXDocxPDFPageParser::PDXScannerDelegate_didScanPathPattern(PDXScanner* from, GfxState* state,
                                                                JXPath* path, bool stroke,
                                                                bool fill, bool) {
    if (stopped() || isOnlyText || state == nullptr || currentPage == nullptr)
        return;
    currentState = state;
    noteKnockoutGroup(state);
    if (path == nullptr || state->getPath() == nullptr)
        return;
    JXArray* clips = state->getClipPathCount() > 0 ? clipPathsForState(state) : nullptr;
    if (isTextBoxWriting) {
        endTextBoxWritingIfNeed();
        restoreMainTextPrediction();
    }
    GfxPattern* fillPattern = fill ? state->getFillPattern() : nullptr;
    GfxPattern* strokePattern = stroke ? state->getStrokePattern() : nullptr;
    if (!patternPaints(fillPattern) && !patternPaints(strokePattern))
        return;
    char name[sizeof(fillPattern->name)] = "";
    if (fillPattern != nullptr)
        copyText(name, sizeof(name), fillPattern->name);
    if (strokePattern != nullptr)
        copyText(name, sizeof(name), strokePattern->name);
    JXTransform transformA =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    float factor = kJXDocxPatternResolution / 72.0f;
    JXRect display{};
    JXSize pixels{0, 0};
    JXString* file = PDXDrawPatternInContextSize(
        currentPageCropBox.size, state->getPath(), fillPattern, strokePattern, stroke, fill, false,
        transformA, JXTransformMakeScale(factor, factor), currentPageTransform, clips, &display,
        &pixels, name, from ? from->mediaFolder() : nullptr);
    if (file == nullptr)
        return;
    addRenderedPicture(state, file, name, display, pixels);
}

void JXDocxPDFPageParser::PDXScannerDelegate_didScanShadingFill(PDXScanner* from, GfxState* state,
                                                                GfxShading* shading) {
    if (stopped() || isOnlyText || state == nullptr || currentPage == nullptr)
        return;
    currentState = state;
    noteKnockoutGroup(state);
    if (!shadingPaints(shading))
        return;
    JXArray* clips = state->getClipPathCount() > 0 ? clipPathsForState(state) : nullptr;
    JXTransform transformA =
        JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    // The area is the whole page brought back into user space; a flat CTM has no inverse and
    // paints nothing.
    float det = transformA.a * transformA.d - transformA.b * transformA.c;
    if (!std::isfinite(det) || std::fabs(det) < kJXDocxSingularDeterminant)
        return;
    auto* page = new JXPath();
    page->addRect(JXRect{{0, 0}, currentPageCropBox.size});
    JXPath* user = page->copyPathByApplyTransform(JXTransformInvert(transformA));
    page->release();
    if (user == nullptr)
        return;
    GfxPath* area = GfxPathFromJXPath(user, 0);
    user->release();
    if (area == nullptr)
        return;
    float factor = kJXDocxPatternResolution / 72.0f;
    JXRect display{};
    JXSize pixels{0, 0};
    JXString* file = PDXDrawShadingInContextSize(
        currentPageCropBox.size, area, shading, transformA, JXTransformMakeScale(factor, factor),
        currentPageTransform, clips, &display, &pixels, shading->name,
        from ? from->mediaFolder() : nullptr);
    delete area;
    if (file == nullptr)
        return;
    addRenderedPicture(state, file, shading->name, display, pixels);
}

bool JXDocxPDFPageParser::convertPDFPage(Page* page, int order, bool isFirstPage, bool isLastPage,
                                         bool onlyText) {
    if (page == nullptr)
        return false;
    setUpCurrentPageInfo(page, 0);
    noCharacterFound = true;
    isOnlyText = onlyText;
    keptLayer = PDXOCRLayer{};
    keptCovered.clear();
    _reScanPDFPageContent(page, order, isFirstPage, isLastPage, onlyText);
    if (stopped())
        return true;
    if (foundLayer.found()) {
        keptLayer = foundLayer;
        _reScanPDFPageContent(page, order, isFirstPage, isLastPage, onlyText);
        if (stopped())
            return true;
    }
    // Text that paint covers is read again without it, as no reader sees it: in every
    // format alike, turned text too.
    if (!foundCovered.empty()) {
        keptCovered = foundCovered;
        _reScanPDFPageContent(page, order, isFirstPage, isLastPage, onlyText);
        if (stopped())
            return true;
    }
    int n = currentPage ? currentPage->autoRotationOfPDFPage() : 0;
    if (n > 0) {
        setUpCurrentPageInfo(page, n);
        _reScanPDFPageContent(page, order, isFirstPage, isLastPage, onlyText);
    }
    if (currentPage && !stopped())
        currentPage->processPDFPage(onlyText);
    return true;
}

bool JXDocxPDFPageParser::surveyPDFPage(Page* page, int order, JXDocxPageFootSurvey* survey,
                                        bool offerFonts) {
    if (page == nullptr || survey == nullptr)
        return false;
    if (!page->isOk())
        return true;
    setUpCurrentPageInfo(page, 0);
    survey->width = currentPageCropBox.size.width;
    survey->height = currentPageCropBox.size.height;
    survey->pageNumber = page->getNum();
    survey_ = survey;
    surveyFonts_ = SurveyFonts{};
    surveyFonts_.order = order;
    surveyFonts_.offer = offerFonts;
    PDXScanner reader(this, nullptr, stopFlag);
    // What covers the text counts for nothing here: the conversion reads it again.
    reader.seeClipOnly(true);
    // Only fills that may be a bar are wanted; the rest need not be built.
    reader.askBeforePaths(true);
    reader.scanPageAtIndex(page, 0, true, options == nullptr || options->drawAnnotations > 0);
    survey_ = nullptr;
    currentState = nullptr;
    return true;
}

// What the page's conversion keeps of a glyph, where it lies: visible, upright, on the page and
// unclipped, its middle in the foot zone.
void JXDocxPDFPageParser::surveyGlyph(GfxState* state, JXString* text, JXSize advance) {
    if (stopped() || text == nullptr || state == nullptr || text->byteLength == 0)
        return;
    int render = state->getRender();
    if (render == 3 ||
        ((render == 0 || render == 2) && state->getFillOpacity() < kJXDocxVisibleOpacityMin))
        return;
    // A blank's run is written in its font as any other's.
    GfxFont* font = state->getFont();
    if (font != nullptr && surveyFonts_.offer)
        surveyFont(font);
    if (text->isOnlyWhitespace())
        return;
    currentState = state;
    float ascent = font ? (float)font->getAscent() : 0;
    float descent = font ? (float)font->getDescent() : 0;
    float fontSize = (float)state->getFontSize();
    const TextStateMemo& ts = textState();
    if (ts.displayFlip || !isUprightRotation(ts.rotation))
        return;
    const GlyphShapeMemo& shape = glyphShape(ts, fontSize, ascent, descent);
    PenPoint pen = penPoint(ts);
    JXTransform t = displayTransformAt(ts, pen, false, 0, 0);
    GlyphEmWidth em = glyphEmWidth(shape.em, t.tx, t.ty);
    if (!(em.width >= kJXDocxGlyphEmVisibleMin) || !std::isfinite(em.width))
        return;
    JXPDFCTMInfo box = JXPDFGlyphBoxShapeCTMInfo(shape.box, t.tx, t.ty);
    float w = currentPageCropBox.size.width, h = currentPageCropBox.size.height;
    float middle = (box.yTop + box.yBottom) / 2;
    if (std::isfinite(middle) && middle < (1 - kJXDocxFootZone) * h) {
        survey_->noteBody(text->UTF8String(), (size_t)text->byteLength);
        return;
    }
    float right = displayTransformAt(ts, pen, true, advance.width, advance.height).tx;
    if (!std::isfinite(box.xLeft) || !std::isfinite(right) || !std::isfinite(middle) ||
        middle > h || box.xLeft > w || right < 0)
        return;
    if (state->getClipPathCount() > 0) {
        PDXClipBoxes& clips = clipBoxesForState(state);
        if (clips.count() > 0 &&
            !clips.isContentVisible(currentPageCropBox.size,
                                    glyphExtent(ts, pen, shape.box, t, advance), nullptr, nullptr))
            return;
    }
    survey_->glyphs.push_back(
        JXDocxFootGlyph{box.xLeft, std::max(box.xLeft, right), std::min(box.yTop, box.yBottom),
                        std::max(box.yTop, box.yBottom), em.width, text->UTF8String()});
}

// Offers the document the font of a visible glyph at its place in page order, once per font
// and names in a row.
void JXDocxPDFPageParser::surveyFont(GfxFont* font) {
    SurveyFonts& s = surveyFonts_;
    s.glyph++;
    int styleBits = fontStyleBits(font);
    if (document == nullptr ||
        (font == s.font && font->getNamesStamp() == s.namesStamp && styleBits == s.styleBits))
        return;
    s.font = font;
    s.namesStamp = font->getNamesStamp();
    s.styleBits = styleBits;
    namesKeyInto(s.key, document, font, styleBits);
    if (!s.offered.insert(s.key).second)
        return;
    uint64_t place =
        (uint64_t)(uint32_t)s.order << 32 | (uint32_t)std::min<uint64_t>(s.glyph, UINT32_MAX);
    document->offerFontNaming(s.key, place, [font] { return fontNamingOf(font); });
}

// A filled shape as wide as a bar behind a footer, its middle in the foot zone.
void JXDocxPDFPageParser::surveyPath(GfxState* state, JXPath* path, bool fill) {
    if (stopped() || state == nullptr || path == nullptr || !fill || path->elementCount <= 1)
        return;
    JXTransform t = JXTransformConcat(JXTransformFromCTM(state->getCTM()), currentPageTransform);
    JXRect r = JXRectApplyAffineTransform(path->boundingBox(), t);
    float x0 = r.origin.x, y0 = r.origin.y;
    float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    float w = currentPageCropBox.size.width, h = currentPageCropBox.size.height;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        (y0 + y1) / 2 < (1 - kJXDocxFootZone) * h || (y0 + y1) / 2 > h ||
        x1 - x0 < kJXDocxFootBarWidthShare * w || y1 - y0 > kJXDocxFootZone * h)
        return;
    survey_->bars.push_back(JXRect{{x0, y0}, {x1 - x0, y1 - y0}});
}

bool JXDocxPDFPageParser::PDXScannerDelegate_wantsPath(PDXScanner*, GfxState* state, bool,
                                                       bool fill) {
    if (survey_ == nullptr)
        return true;
    // The survey reads fills alone.
    if (!fill || state == nullptr)
        return false;
    double hull[4];
    PDXScanner::pathHull(state, hull);
    return surveyMayBar(state, hull);
}

// Each piece surveyPath is handed lies within the hull of the path's points, so its box on the
// page lies within the hull's: a hull too narrow, or wholly above the foot zone or below the
// page, holds no bar. Where float rounding could decide it, or a point is not finite, the path
// is kept and surveyPath decides.
bool JXDocxPDFPageParser::surveyMayBar(GfxState* state, const double* hull) const {
    const double* m = state->getCTM();
    const JXTransform& p = currentPageTransform;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; i++) {
        const double ux = hull[i & 1 ? 2 : 0], uy = hull[i & 2 ? 3 : 1];
        const double dx = m[0] * ux + m[2] * uy + m[4], dy = m[1] * ux + m[3] * uy + m[5];
        const double x = p.a * dx + p.c * dy + p.tx, y = p.b * dx + p.d * dy + p.ty;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double w = currentPageCropBox.size.width, h = currentPageCropBox.size.height;
    const double reach = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1),
                                   std::fabs(w), std::fabs(h)});
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !(reach < 1e30))
        return true;
    const double slack = 1 + reach * 1e-4;
    return x1 - x0 >= kJXDocxFootBarWidthShare * w - slack &&
           y1 >= (1 - kJXDocxFootZone) * h - slack && y0 <= h + slack;
}

void JXDocxPDFPageParser::_reScanPDFPageContent(Page* page, int order, bool isFirstPage,
                                                bool isLastPage, bool onlyText) {
    if (page == nullptr || !page->isOk())
        return;
    fontCache_.xref = page->getPDFDoc() != nullptr ? page->getPDFDoc()->getXRef() : nullptr;
    noCharacterFound = true;
    untrackedString_ = -1;
    drawnString_ = OpenString{};
    apartStrings_.clear();
    discardOpenText();
    if (currentPage)
        currentPage->release();
    currentPage = new JXDocxPage(currentPageCropBox.size, currentPageTransform, page->getNum(),
                                 order, isFirstPage, isLastPage, stopFlag);
    currentPage->document = document;
    currentPage->options = options;
    currentPage->defaultFontSize = 12;
    if (page->getPDFDoc() != nullptr)
        currentPage->pdfPageCount = std::max(1, page->getPDFDoc()->getNumPages());
    // Each page exports its pictures into a folder of its own, so pages converting at the same
    // time never write the same file name. It is made with the first picture, if any.
    JXString* folder = nullptr;
    if (document && document->savedWorkFolder) {
        folder = _JXString("%s/pages/%d", document->savedWorkFolder->UTF8String(), order);
        if (pageFolder_)
            pageFolder_->release();
        pageFolder_ = folder->retain();
    }
    scanner = new PDXScanner(this, folder, stopFlag);
    if (document)
        scanner->setImageStore(document->imageStore.get());
    pictureCuts_.reset(document ? document->imageStore.get() : nullptr, scanner->mediaFolder());
    bool drawAnnotations = options == nullptr || options->drawAnnotations > 0;
    scanner->keepOCRLayer(keptLayer);
    scanner->keepCovered(keptCovered);
    placedGlyphs_ = false;
    knockoutStarts_.clear();
    scanner->scanPageAtIndex(page, order, onlyText, drawAnnotations);
    foundLayer = scanner->ocrLayer();
    foundCovered.clear();
    if (scanner->sight().hidesAny())
        foundCovered = scanner->sight().covered();
    if (!stopped() && placedGlyphs_)
        fitPlacedGlyphs(currentPage->allRunTextArray);
    // The runs' texts are glyphs' texts the scanner handed on: where none had a letter that
    // reads from the right there is no stretch to mirror, and the runs are not read again.
    if (!stopped() && scanner->sawRightToLeftLetter())
        mirrorRightToLeftStretches(currentPage->allRunTextArray);
    // Letters that a string sets apart by even offsets are a word, as character spacing makes
    // one: the glyphs note the gaps as their letter spacing, read in the line's order.
    closeDrawnString(currentPage->allRunTextArray->count);
    if (!stopped())
        JXDocxNoteEvenlySpacedStrings(currentPage->allRunTextArray, apartStrings_);
    apartStrings_.clear();
    // The interpreter's states are gone once the scan returns: closing the last text box must
    // not read the one seen last.
    currentState = nullptr;
    if (!stopped()) {
        endTextBoxWritingIfNeed();
        JXDocxRunTextBox::SortVerticalColumnsRightToLeft(currentPage->allRunTextBoxArray);
        endTextPathWritingIfNeed();
    }
    PDXScanner* done = scanner;
    scanner = nullptr;
    delete done;
}
