#include "scan/PDXScanner.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fonts/FontNameText.h"
#include "fonts/GfxFont.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXTransform.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxState.h"
#include "image/ImageLimits.h"
#include "image/PDXImageKit.h"
#include "image/PDXPathConversions.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"
#include "scan/PDXDocument.h"
#include "scan/PDXImageStore.h"
#include "scan/PDXUnicode.h"
#include "scan/PDXXObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// Invisible glyphs sampled for the OCR-layer test, and images noted for it.
constexpr size_t kOCRSampleGlyphs = 4096;
constexpr size_t kOCRImagesMax = 4096;
// A mark drawn just after a letter within this share of the letter's width from where it
// starts is that letter's.
constexpr double kMarkAtLetterShare = 0.25;
// A mark back past where its letter starts by more than this share of the em may stand over the
// next letter, drawn before it; the next letter's width decides (a wide mark placed from its left
// edge over a narrow letter overhangs that letter's start too).
constexpr double kMarkPastStartEm = 0.1;
// A mark drawn before its letter stands over it, about half way along it; one further along the
// letter drawn next, towards its end, overhangs from the letter drawn before.
constexpr double kMarkOverNextShare = 0.6;

// Glyph sizes within this share of each other are one size, rounding apart.
constexpr double kSameSizeShare = 0.01;

bool sameSize(double a, double b) {
    return std::fabs(a - b) <= kSameSizeShare * std::max(a, b);
}

// Below one percent, in single precision, counts as transparent.
bool isTransparent(double opacity) {
    return (float)opacity < 0.01f;
}

// The stop flag of a scanner made without one: never set.
std::atomic<bool> neverStopped{false};

// Stroke and fill together are dropped only when both are transparent.
bool paintIsTransparent(GfxState* state, bool stroke, bool fill) {
    // Only the paints used are read: a glyph asks this of its fill alone, nearly always.
    if (stroke && !isTransparent(state->getStrokeOpacity()))
        return false;
    if (fill && !isTransparent(state->getFillOpacity()))
        return false;
    return stroke || fill;
}

bool hasSubpath(GfxState* state) {
    GfxPath* path = state->getPath();
    return path && path->getNumSubpaths() > 0;
}

// The converted current path, or null when no segment remains.
JXPath* currentPath(GfxState* state) {
    JXPath* path = JXPathFromGfxPath(state->getPath(), 1);
    if (path && path->elementCount <= 0) {
        path->release();
        return nullptr;
    }
    return path;
}

// A font name's text (autoreleased), as JXStringFromGString gives it: null for no bytes, empty
// for bytes that are no text.
JXString* nameText(GString* name, const char* collection) {
    if (name == nullptr || name->getLength() <= 0)
        return nullptr;
    std::string text = JXFontNameText(name->getCString(), name->getLength(), collection);
    return _JXString(static_cast<long>(text.size()), text.c_str());
}

// The image key as a file-name part: letters, digits, "_", "-" and "." only.
struct SafeName {
    explicit SafeName(const char* key) { jx_utf8_last_filename(key ? key : "", text, sizeof text); }
    char text[1024];
};

// A point of the current text line, in device space.
JXPoint pointOnLine(GfxState* state, double lineX, double lineY) {
    double ux, uy, x, y;
    state->textTransform(lineX, lineY, &ux, &uy);
    state->transform(ux, uy, &x, &y);
    return JXPoint{(float)x, (float)y};
}

// Where the glyph being reported starts, in device space.
JXPoint glyphOrigin(GfxState* state) {
    return pointOnLine(state, state->getLineX(), state->getLineY());
}

// A point on a picture's box, within a point of it.
bool onPicture(JXPoint p, const JXRect& r) {
    return p.x >= r.origin.x - 1 && p.x <= r.origin.x + r.size.width + 1 && p.y >= r.origin.y - 1 &&
           p.y <= r.origin.y + r.size.height + 1;
}

GString* newGString(JXString* s) {
    const char* t = s ? s->UTF8String() : nullptr;
    return new GString(t ? t : "");
}

} // namespace

PDXScanner::PDXScanner(PDXScannerDelegate* delegate, JXString* tempFolder, std::atomic<bool>* stop)
    : stop_(stop), delegate_(delegate) {
    if (tempFolder)
        tempFolder->retain();
    tempFolder_ = tempFolder;
    const char* base = tempFolder && tempFolder->UTF8String() ? tempFolder->UTF8String() : "";
    // Made, private, with the first picture written into it (see picturePath).
    mediaFolder_ = new JXString("%s/tempMedia", base);
    images_ = new JXDictionary();
}

PDXScanner::~PDXScanner() {
    dropHeldClipText();
    if (tempFolder_)
        tempFolder_->release();
    if (mediaFolder_)
        mediaFolder_->release();
    if (images_)
        images_->release();
}

int PDXScanner::scanPageAtIndex(Page* page, int pageIndex, bool skipImages, bool drawAnnotations) {
    if (images_)
        images_->release();
    images_ = new JXDictionary();
    if (!page || !page->isOk())
        return -1;
    pageIndex_ = pageIndex;
    skipImages_ = skipImages;
    skippedPicture_ = false;
    visibleGlyphs_ = invisibleGlyphs_ = 0;
    invisibleOrigins_.clear();
    pendingMark_.clear();
    handingCarried_ = false;
    imageBoxes_.clear();
    dropHeldClipText();
    sight_.reset();
    page->scanner = this;
    page_ = page;
    struct Forget {
        Page*& page;
        ~Forget() { page = nullptr; }
    } forget{page_};
    // A failure inside one page fails that page, never the process.
    try {
        // The interpreter reads the flag itself before every operator and glyph string.
        page->display(72, 72, 0, false, true, false, PDXAbortCheck_stopFlag,
                      stop_ ? stop_ : &neverStopped, drawAnnotations);
    } catch (const GMemException&) {
        page->scanner = nullptr;
        dropHeldClipText();
        return -4;
    } catch (const std::exception&) {
        page->scanner = nullptr;
        dropHeldClipText();
        return -4;
    }
    page->scanner = nullptr;
    sight_.settle();
    countUnpaintedClipText();
    dropHeldClipText();
    return -3;
}

void PDXScanner::dropHeldClipText() {
    for (GfxState* state : heldClipStates_)
        delete state;
    heldClipStates_.clear();
    heldClipGlyphs_.clear();
    heldClipUnicode_.clear();
    heldStateSource_ = HeldStateSource{};
}

void PDXScanner::countUnpaintedClipText() {
    // Only the first scan looks for a text layer; the held copies' matrices place the glyphs
    // (their fonts may be gone with the forms that named them, and are not read).
    if (keptLayer_.found())
        return;
    for (const HeldClipGlyph& g : heldClipGlyphs_) {
        if (g.shown)
            continue;
        const unsigned int* u = &heldClipUnicode_[g.unicodeAt];
        bool blank = true;
        for (int i = 0; i < g.count && blank; ++i)
            blank = u[i] == ' ';
        if (blank)
            continue;
        ++invisibleGlyphs_;
        if (invisibleOrigins_.size() < kOCRSampleGlyphs) {
            GfxState* state = heldClipStates_[g.state];
            state->textMoveTo(g.lineX, g.lineY);
            invisibleOrigins_.push_back(glyphOrigin(state));
        }
    }
}

int PDXScanner::pdx_callBack_didScanFont(GfxState*, GfxFont* font, float) {
    if (!font || font->getNameReplace())
        return 0;
    // A kept font met on a later page: the names below depend on its fresh state alone.
    if (font->isFresh() && font->applyScanNames())
        return 0;
    bool fresh = font->isFresh();
    GString* n = font->getName();
    GString* m = font->getEmbeddedFontName();
    bool hasN = n && n->getLength() > 0;
    bool hasM = m && m->getLength() > 0;
    if (!hasN && !hasM)
        font->setName(new GString("Null"));
    else if (hasM && (!hasN || m->getLength() > 1))
        font->setName(new GString(m->getCString(), m->getLength()));

    // The names' text as their bytes give it: a CJK face's name may be in its script, in
    // UTF-16 or in its system's code page.
    const char* collection = nullptr;
    if (font->isCIDFont()) {
        GString* c = static_cast<GfxCIDFont*>(font)->getCollection();
        collection = c != nullptr ? c->getCString() : nullptr;
    }
    JXString* a = nameText(font->getName(), collection);
    JXString* e = nameText(m, collection);
    JXString* prefixFree = nullptr;
    JXString* embedded = nullptr;
    JXString* name = JXPDFFontUtilities::FontName_Normalize(a, e, &prefixFree, &embedded);
    if (!name)
        name = a;
    font->setName(newGString(name));

    JXString* standard = JXPDFFontUtilities::FontBook_FindStandardNameByFontName(name);
    if (standard) {
        if (strcmp(standard->UTF8String() ? standard->UTF8String() : "", "Courier") == 0) {
            standard->release();
            standard = new JXString(-1L, "Courier New");
        }
        font->setName(newGString(standard));
        font->setNameReplace(newGString(standard));
        standard->autorelease();
        name = standard;
    }

    bool bold = font->isBold(), italic = font->isItalic(), fixed = font->isFixedWidth();
    bool serif = font->isSerif(), allCap = font->isAllCap();
    bool byStyle = false;
    JXString* replacement = JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFont(
        name, name, &bold, &italic, &fixed, &serif, &allCap, prefixFree, embedded, &byStyle);
    if (byStyle && replacement) {
        JXString* localized = nullptr;
        switch (font->getFontLanguage()) {
        case 14:
            localized =
                JXPDFFontUtilities::GetLocalizedFontNameDict_ChineseSimplified(replacement, true);
            break;
        case 15:
            localized =
                JXPDFFontUtilities::GetLocalizedFontNameDict_ChineseTraditional(replacement, true);
            break;
        case 16:
            localized = JXPDFFontUtilities::GetLocalizedFontNameDict_Korean(replacement, true);
            break;
        case 17:
            localized = JXPDFFontUtilities::GetLocalizedFontNameDict_Japanese(replacement, true);
            break;
        default:
            break;
        }
        const char* l = localized ? localized->UTF8String() : nullptr;
        if (l && *l) {
            replacement->release();
            replacement = new JXString(localized);
        }
    }
    font->setFontBold(bold);
    font->setFontItalic(italic);
    font->setFontFixedWidth(fixed);
    font->setFontSerif(serif);
    font->setFontAllCap(allCap);
    if (replacement) {
        font->setNameReplace(newGString(replacement));
        replacement->release();
    }
    if (fresh)
        font->keepScanNames();
    return 0;
}

bool PDXScanner::notePictureCovered(GfxState* state, bool opaque) {
    // Noted as a cover first, so that it covers only what was drawn before it, not itself.
    sight_.notePicture(state, opaque);
    int mark = sight_.notePictureItem(state);
    return mark >= 0 && (size_t)mark < covered_.size() && covered_[(size_t)mark];
}

bool PDXScanner::markGlyph(GfxState* state, JXString* text, double dx, double dy, bool layer) {
    bool blank = text->byteLength == 1 && text->UTF8String()[0] == ' ';
    int mark = sight_.noteGlyph(state, dx, dy, blank, layer);
    sight_.setCurrentMark(mark);
    if (layer || (mark >= 0 && !((size_t)mark < covered_.size() && covered_[(size_t)mark])))
        return true;
    if (handedText_ == text)
        text->release();
    handedText_ = nullptr;
    return false;
}

inline void PDXScanner::sendText(GfxState* state, JXString* text, double dx, double dy,
                                 bool layer) {
    // The parsers size a glyph by the font size: a Type 3 font's em may span many text units.
    GfxFont* font = state->getFont();
    double em = font && font->getType() == fontType3 ? font->getTextSpaceEm() : 1;
    handedText_ = text;
    if (!layer && em == 1 && !(state->getFontSize() < 0)) {
        // Nearly every glyph: the state as it is.
        if (!markGlyph(state, text, dx, dy, false))
            return;
        delegate_->PDXScannerDelegate_didScanText(this, state, text, JXSize{(float)dx, (float)dy});
    } else {
        int render = state->getRender();
        double fillOpacity = state->getFillOpacity();
        // A negative size turns the glyphs by half a turn: the parsers see the same glyph at
        // a positive size under a text matrix so turned, which tells them which way it reads
        // (upright, on a page itself turned by half a turn). The stamp of the turned
        // matrices is kept while the interpreter's stays.
        bool turned = state->getFontSize() * em < 0;
        if (turned) {
            uint64_t stamp = state->getMatrixStamp();
            if (stamp != turnedFromStamp_) {
                turnedFromStamp_ = stamp;
                turnedStamp_ = GfxState::NextStamp();
            }
            state->turnTextHalfway(turnedStamp_);
            dx = -dx;
            dy = -dy;
        }
        double size = state->getFontSize();
        // The kept layer reaches the parsers as opaque filled text, which they all know.
        if (layer) {
            state->setRender(0);
            state->setFillOpacity(1);
        }
        state->setFont(font, size * em);
        handingLayerText_ = layer;
        if (markGlyph(state, text, dx, dy, layer))
            delegate_->PDXScannerDelegate_didScanText(this, state, text,
                                                      JXSize{(float)dx, (float)dy});
        handingLayerText_ = false;
        state->setFont(font, size);
        state->setRender(render);
        state->setFillOpacity(fillOpacity);
        if (turned)
            state->turnTextHalfway(turnedFromStamp_);
    }
    sight_.setCurrentMark(-1);
    // Unless the delegate took it: one count fewer to add and drop per glyph.
    if (handedText_ == text)
        text->release();
    handedText_ = nullptr;
}

namespace {

// The glyph's text: one byte, nearly always, is made inline.
inline JXString* glyphString(const char* chars, long length) {
    return length == 1 ? JXString::NewWithByte(chars[0]) : new JXString(length, chars);
}

} // namespace

[[gnu::always_inline]] inline void PDXScanner::deliverText(GfxState* state, const char* chars,
                                                           long length, bool blank, double dx,
                                                           double dy) {
    ++deliveredGlyphs_;
    int render = state->getRender();
    // Nobody sees text in render mode 3, nor text under a clip that encloses nothing, nor
    // text whose paint is too transparent to show.
    bool unseen = render == 3 || state->isClipEmpty() ||
                  (render <= 2 && paintIsTransparent(state, render != 0, render != 1));
    if (unseen) {
        bool layer = keptLayer_.found() && keepsLayerGlyph(state);
        if (!layer && !keptLayer_.found() && !blank) {
            ++invisibleGlyphs_;
            if (invisibleOrigins_.size() < kOCRSampleGlyphs)
                invisibleOrigins_.push_back(glyphOrigin(state));
        }
        // Only the kept layer goes on, to be found: no format writes what nobody sees.
        if (!layer)
            return;
        sendText(state, glyphString(chars, length), dx, dy, layer);
        return;
    }
    if (!blank)
        ++visibleGlyphs_;
    sendText(state, glyphString(chars, length), dx, dy, false);
}

[[gnu::always_inline]] inline int PDXScanner::scanGlyph(GfxState* state, unsigned int* unicode,
                                                        int count, double dx, double dy) {
    // Vertical writing advances downwards (a negative dy): only a glyph that does not move
    // the pen at all is dropped, unless it is a mark that joins the next glyph.
    bool still = dx == 0 && dy == 0;
    if (count == 1 && unicode[0] >= 0x20 && unicode[0] < 0x7F && pendingMark_.empty()) {
        // Nearly every glyph: one printable ASCII code, which no folding, joining or cleaning
        // changes, and no mark waits for it.
        if (still)
            return 0;
        char c = (char)unicode[0];
        deliverText(state, &c, 1, c == ' ', dx, dy);
        return 0;
    }
    return scanUnusualText(state, unicode, count, dx, dy, still);
}

int PDXScanner::pdx_callBack_didScanText(GfxState* state, unsigned int* unicode, int count,
                                         double dx, double dy) {
    if (__builtin_expect(state != nullptr && state->inSoftMask, 0)) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (!delegate_ || !state || isTransparent(state->groupAlpha))
        return 0;
    if (count <= 0 || !unicode)
        return 0;
    if (__builtin_expect(state->getRender() == 7, 0))
        return scanClipOnlyText(state, unicode, count, dx, dy);
    return scanGlyph(state, unicode, count, dx, dy);
}

int PDXScanner::scanClipOnlyText(GfxState* state, unsigned int* unicode, int count, double dx,
                                 double dy) {
    // Text shown in a pattern colour comes in this mode, and its pattern fills it at once
    // (see the interpreter's pattern text): it is seen.
    GfxColorSpace* fill = state->getFillColorSpace();
    if (fill != nullptr && fill->getMode() == csPattern)
        return scanGlyph(state, unicode, count, dx, dy);
    int object = state->textObject;
    // A scan's kept text layer may be drawn in this mode; a glyph the first scan saw painted
    // is no part of it.
    if (keptLayer_.found() &&
        !std::binary_search(keptLayer_.paintedTextClips.begin(), keptLayer_.paintedTextClips.end(),
                            object) &&
        keepsLayerGlyph(state)) {
        state->setRender(3);
        scanGlyph(state, unicode, count, dx, dy);
        state->setRender(7);
        return 0;
    }
    HeldStateSource from{state->getMatrixStamp(),  state->getFillStamp(), state->getFont(),
                         state->getFontSize(),     state->getCharSpace(), state->getWordSpace(),
                         state->getHorizScaling(), state->getRise(),      object};
    const HeldStateSource& last = heldStateSource_;
    if (heldClipStates_.empty() || from.matrixStamp != last.matrixStamp ||
        from.fillStamp != last.fillStamp || from.font != last.font ||
        from.fontSize != last.fontSize || from.charSpace != last.charSpace ||
        from.wordSpace != last.wordSpace || from.horizScaling != last.horizScaling ||
        from.rise != last.rise || from.textObject != last.textObject) {
        // The slot first, so that a copy that fails to allocate leaves nothing to leak.
        heldClipStates_.push_back(nullptr);
        heldClipStates_.back() = state->copy(0);
        heldStateSource_ = from;
    }
    heldClipGlyphs_.push_back(HeldClipGlyph{object, heldClipStates_.size() - 1, state->getLineX(),
                                            state->getLineY(), dx, dy, heldClipUnicode_.size(),
                                            count, false});
    heldClipUnicode_.insert(heldClipUnicode_.end(), unicode, unicode + count);
    return 0;
}

bool PDXScanner::throughTextClip(GfxState* state, ClipPaint paint, bool visible,
                                 GfxShading* shading) {
    int object = state->textClip;
    if (object == 0)
        return false;
    auto first = std::lower_bound(heldClipGlyphs_.begin(), heldClipGlyphs_.end(), object,
                                  [](const HeldClipGlyph& g, int o) { return g.textObject < o; });
    auto end = first;
    bool waiting = false;
    for (; end != heldClipGlyphs_.end() && end->textObject == object; ++end)
        waiting = waiting || !end->shown;
    if (!visible || !waiting || delegate_ == nullptr)
        return true;
    // The paint's colour: a plain fill's or stroke's, or a shading's halfway along it.
    GfxColorSpace* space = nullptr;
    GfxColor color;
    memset(&color, 0, sizeof color);
    double opacity = state->getFillOpacity();
    if (paint == ClipPaint::fill) {
        space = state->getFillColorSpace();
        color = *state->getFillColor();
    } else if (paint == ClipPaint::stroke) {
        space = state->getStrokeColorSpace();
        color = *state->getStrokeColor();
        opacity = state->getStrokeOpacity();
    } else if (shading != nullptr && shading->getColorSpace() != nullptr) {
        if (shading->getType() == 2) {
            auto* axial = static_cast<GfxAxialShading*>(shading);
            axial->getColor((axial->getDomain0() + axial->getDomain1()) / 2, &color);
            space = shading->getColorSpace();
        } else if (shading->getType() == 3) {
            auto* radial = static_cast<GfxRadialShading*>(shading);
            radial->getColor((radial->getDomain0() + radial->getDomain1()) / 2, &color);
            space = shading->getColorSpace();
        }
    }
    if (space != nullptr && space->getMode() == csPattern)
        space = nullptr;
    auto painted = std::lower_bound(paintedTextClips_.begin(), paintedTextClips_.end(), object);
    if (painted == paintedTextClips_.end() || *painted != object)
        paintedTextClips_.insert(painted, object);
    size_t dressed = SIZE_MAX;
    for (auto g = first; g != end; ++g) {
        if (g->shown)
            continue;
        g->shown = true;
        GfxState* copy = heldClipStates_[g->state];
        if (g->state != dressed) {
            dressed = g->state;
            copy->setRender(0);
            if (space != nullptr) {
                copy->setFillColorSpace(space->copy());
                copy->setFillColor(&color);
            }
            copy->setFillOpacity(opacity);
        }
        copy->textMoveTo(g->lineX, g->lineY);
        scanGlyph(copy, &heldClipUnicode_[g->unicodeAt], g->count, g->dx, g->dy);
    }
    return true;
}

int PDXScanner::scanUnusualText(GfxState* state, unsigned int* unicode, int count, double dx,
                                double dy, bool still) {
    // A mark held from the glyph before goes with this glyph only.
    std::string mark;
    bool markOverLetter = false, markPastStart = false;
    if (!pendingMark_.empty()) {
        mark.swap(pendingMark_);
        markOverLetter = pendingMarkOverLetter_;
        markPastStart = pendingMarkPastStart_;
    }
    char buffer[17];
    long length = 1;
    bool blank = true;
    if (count == 1 && unicode[0] >= 0x20 && unicode[0] < 0x7F) {
        // A printable ASCII code after a held mark: nothing below changes it either.
        if (still)
            return 0;
        buffer[0] = (char)unicode[0];
        buffer[1] = '\0';
        blank = buffer[0] == ' ';
    } else {
        memset(buffer, 0, sizeof buffer);
        // The cleaning may rewrite the codes; work on a copy of at most 16 units.
        unsigned int cells[16];
        int n = count < 16 ? count : 16;
        memcpy(cells, unicode, sizeof(unsigned int) * (size_t)n);
        FixUnusualUnicodeMap(cells, &n);
        n = PDXNormalizeGlyphCells(cells, n, 16);
        if (n <= 0)
            return 0;
        if (PDXUTF162UTF8(cells, n, buffer, 16) <= 0 || !buffer[0])
            return 0;
        PDXReplaceAndCleanControlChars_UTF8(buffer);
        if (!buffer[0])
            return 0;
        // A mark that does not move the pen is drawn over the letter before it, as accents,
        // tone marks, Indic vowel signs and the vowels and finals of Hangul jamo often are: it
        // goes on with that letter. Right-to-left marks wait for their letter instead, and other
        // glyphs that do not move are dropped.
        if (still && (holdMark(state, buffer, mark) || !JXTextJoinsLetterBefore(buffer)))
            return 0;
        length = -1;
        for (const char* c = buffer; *c && blank; ++c)
            blank = *c == ' ';
    }
    if (mark.empty()) {
        // Nearly every glyph: no mark waits for it.
    } else if (markOverLetter && !still && drawnBackPastLetter(state)) {
        // The line is drawn from the right: the mark stood over the letter before.
        handMarkToLetter(state, mark);
        mark.clear();
    } else if (markPastStart && (still || !drawnBackPastLetter(state) || !marksGlyphAt(state) ||
                                 !markOverGlyph(state, dx))) {
        // Past the start of the letter before, but no letter drawn on from the right under it:
        // it stays with the letter it followed.
        handMarkToLetter(state, mark);
        mark.clear();
    } else if (marksGlyphAt(state)) {
        // The mark follows its letter in the text, as it is read.
        if (markPastStart) {
            carriedMark_ = mark;
            handingCarried_ = true;
        }
        mark.insert(0, buffer);
        length = (long)mark.size();
        blank = false;
    } else {
        mark.clear();
    }
    const char* chars = mark.empty() ? buffer : mark.c_str();
    // The common glyph, one printable ASCII code, is no such letter.
    bool rightToLeft = hasRightToLeftLetter(chars);
    rightToLeftLetter_ = rightToLeftLetter_ || rightToLeft;
    // A letter moves the pen; its marks do not.
    bool letter = rightToLeft && !still;
    // A mark handed on after its letter leaves that letter the last one, for a second mark.
    bool markAfterLetter = still && lastLetterGlyph_ == deliveredGlyphs_ && deliveredGlyphs_ > 0;
    JXPoint origin{0, 0}, end{0, 0};
    bool onLetterLine = false;
    if (letter) {
        onLetterLine = onLastLetterLine(state);
        origin = glyphOrigin(state);
        // Where the letter's own width ends: character spacing moves the pen beyond it.
        double own = dx - state->getCharSpace() * state->getHorizScaling();

        end = pointOnLine(state, state->getLineX() + (own > 0 ? own : dx), state->getLineY());
    }
    deliverText(state, chars, length, blank, dx, dy);
    handingCarried_ = false;
    if (letter) {
        // Along the new letter's line, where the letter before stands.
        double lineX = end.x - origin.x, lineY = end.y - origin.y;
        lastLetterLeftward_ =
            onLetterLine &&
            (lastLetterOrigin_.x - origin.x) * lineX + (lastLetterOrigin_.y - origin.y) * lineY > 0;
        lastLetterGlyph_ = deliveredGlyphs_;
        lastLetterOrigin_ = origin;
        lastLetterEnd_ = end;
        lastLetterTextObject_ = state->beginTextCount;
        lastLetterEm_ = std::fabs(state->getTransformedFontSize());
    } else if (markAfterLetter) {
        lastLetterGlyph_ = deliveredGlyphs_;
    }
    return 0;
}

namespace {

// The marks a letter carries one of at most: Hebrew vowel points, Hebrew dagesh, the dots of
// shin and sin, Arabic vowels (their doubled forms, sukun and the dagger alef too), shadda;
// 0 for any other mark.
int markClass(uint32_t cp) {
    if ((cp >= 0x05B0 && cp <= 0x05BB) || cp == 0x05C7)
        return 1;
    if (cp == 0x05BC)
        return 2;
    if (cp == 0x05C1 || cp == 0x05C2)
        return 3;
    if ((cp >= 0x064B && cp <= 0x0650) || cp == 0x0652 || cp == 0x0670)
        return 4;
    if (cp == 0x0651)
        return 5;
    return 0;
}

} // namespace

bool PDXMarksAlike(const char* a, const char* b) {
    for (const char* p = a; *p != '\0';) {
        uint32_t x = jx_decode_utf8(&p);
        if (!JXIsRightToLeftMark(x))
            continue;
        for (const char* q = b; *q != '\0';) {
            uint32_t y = jx_decode_utf8(&q);
            if (JXIsRightToLeftMark(y) &&
                (x == y || (markClass(x) != 0 && markClass(x) == markClass(y))))
                return true;
        }
    }
    return false;
}

bool PDXScanner::hasRightToLeftLetter(const char* text) {
    const char* p = text;
    while (*p != '\0') {
        if ((unsigned char)*p < 0x80)
            p++;
        else if (JXIsRightToLeftLetter(jx_decode_utf8(&p)))
            return true;
    }
    return false;
}

bool PDXScanner::holdMark(GfxState* state, const char* text, std::string& held) {
    // Right-to-left text is drawn from a word's end, and a shaper puts each mark before the
    // letter that carries it, without an advance of its own, where that letter starts (where
    // the letter drawn before it ends). A mark drawn just after a letter, where that letter
    // starts, is that letter's: a word processor draws each mark after its letter, and text
    // drawn from the right in reading order does too.
    const char* p = text;
    while (*p != '\0')
        if (!JXIsRightToLeftMark(jx_decode_utf8(&p)))
            return false;
    JXPoint pen = glyphOrigin(state);
    bool afterLetter = lastLetterGlyph_ == deliveredGlyphs_ && onLastLetterLine(state);
    // At the letter's start, or just after it: a shaper that puts a mark before its letter
    // places it from where the letter before ends, moved back at most half way over a narrow
    // letter to stand over its own. Raised or lowered by an em at most.
    double em = std::fabs(state->getTransformedFontSize());
    // Measured along the letter's line and across it, in device space (a turned page too).
    double lineX = lastLetterEnd_.x - lastLetterOrigin_.x,
           lineY = lastLetterEnd_.y - lastLetterOrigin_.y;
    double width = std::hypot(lineX, lineY);
    double offX = pen.x - lastLetterOrigin_.x, offY = pen.y - lastLetterOrigin_.y;
    double along = width > 0 ? (offX * lineX + offY * lineY) / width : 0;
    double across = width > 0 ? std::fabs(offX * lineY - offY * lineX) / width : 0;
    // Where the letters are drawn from the right, the next one lies back past this one's
    // start: a mark anywhere over this letter, at its end too, is this letter's.
    double reach = lastLetterLeftward_ ? width : kMarkAtLetterShare * width;
    bool near = afterLetter && width > 0 && along >= -em / 2 && across <= em;
    // Back past the letter's start it may stand over the next letter, drawn before it in a line
    // drawn from the right: that letter, if it follows there, takes it.
    bool pastStart = near && along < -kMarkPastStartEm * em;
    if (held.empty() && near && along <= reach && !pastStart)
        return false;
    if (!held.empty()) {
        // A second mark over the same letter waits with the first.
        pendingMark_ = held + text;
        return true;
    }
    // Over the letter, its line's direction unknown (its first letter): the next letter tells.
    pendingMarkOverLetter_ = near && !pastStart && !lastLetterLeftward_ && along <= width;
    pendingMarkPastStart_ = pastStart;
    if (pendingMarkOverLetter_ || pendingMarkPastStart_) {
        memcpy(pendingMarkMatrix_, state->getTextMat(), sizeof pendingMarkMatrix_);
        pendingMarkLineX_ = state->getLineX();
        pendingMarkLineY_ = state->getLineY();
    }
    pendingMark_ = text;
    pendingMarkPen_ = pen;
    pendingMarkTextObject_ = state->beginTextCount;
    pendingMarkEm_ = em;
    return true;
}

bool PDXScanner::drawnBackPastLetter(GfxState* state) const {
    if (lastLetterGlyph_ != deliveredGlyphs_ || !onLastLetterLine(state))
        return false;
    double lineX = lastLetterEnd_.x - lastLetterOrigin_.x,
           lineY = lastLetterEnd_.y - lastLetterOrigin_.y;
    double width = std::hypot(lineX, lineY);
    if (!(width > 0))
        return false;
    JXPoint pen = glyphOrigin(state);
    double along =
        ((pen.x - lastLetterOrigin_.x) * lineX + (pen.y - lastLetterOrigin_.y) * lineY) / width;
    // Back by about a letter: a word's next letter, not one of another line or column.
    double em = std::fabs(state->getTransformedFontSize());
    return along < -kMarkAtLetterShare * width && along >= -2 * em;
}

bool PDXScanner::markOverGlyph(GfxState* state, double dx) const {
    JXPoint origin = glyphOrigin(state);
    double own = dx - state->getCharSpace() * state->getHorizScaling();
    JXPoint end = pointOnLine(state, state->getLineX() + (own > 0 ? own : dx), state->getLineY());
    double lineX = end.x - origin.x, lineY = end.y - origin.y;
    double width = std::hypot(lineX, lineY);
    if (!(width > 0))
        return false;
    double along =
        ((pendingMarkPen_.x - origin.x) * lineX + (pendingMarkPen_.y - origin.y) * lineY) / width;
    return along <= kMarkOverNextShare * width;
}

void PDXScanner::handMarkToLetter(GfxState* state, const std::string& mark) {
    double matrix[6];
    memcpy(matrix, state->getTextMat(), sizeof matrix);
    double lineX = state->getLineX(), lineY = state->getLineY();
    const double* m = pendingMarkMatrix_;
    state->setTextMat(m[0], m[1], m[2], m[3], m[4], m[5]);
    state->textMoveTo(pendingMarkLineX_, pendingMarkLineY_);
    deliverText(state, mark.c_str(), -1, false, 0, 0);
    // The letter stays the last one, for a mark drawn after the next.
    lastLetterGlyph_ = deliveredGlyphs_;
    state->setTextMat(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    state->textMoveTo(lineX, lineY);
}

bool PDXScanner::marksGlyphAt(GfxState* state) {
    // The letter is drawn where the mark was, give or take a kerning step, in the same text
    // object, or in the next of the same size where each glyph has an object of its own.
    double reach = std::fabs(state->getTransformedFontSize());
    if (state->beginTextCount != pendingMarkTextObject_ && !sameSize(reach, pendingMarkEm_))
        return false;
    JXPoint pen = glyphOrigin(state);
    return std::hypot(pen.x - pendingMarkPen_.x, pen.y - pendingMarkPen_.y) <= reach;
}

bool PDXScanner::onLastLetterLine(GfxState* state) const {
    if (lastLetterGlyph_ == 0)
        return false;
    if (lastLetterTextObject_ == state->beginTextCount)
        return true;
    // Each glyph drawn in a text object of its own: the glyph drawn right after the letter (or
    // after its marks), of its size, within two ems of it.
    double em = std::fabs(state->getTransformedFontSize());
    JXPoint pen = glyphOrigin(state);
    return lastLetterGlyph_ == deliveredGlyphs_ && sameSize(em, lastLetterEm_) &&
           std::hypot(pen.x - lastLetterOrigin_.x, pen.y - lastLetterOrigin_.y) <= 2 * em;
}

bool PDXScanner::keepsLayerGlyph(GfxState* state) const {
    if (keptLayer_.whole)
        return true;
    JXPoint p = glyphOrigin(state);
    for (const JXRect& r : keptLayer_.pictures) {
        if (onPicture(p, r))
            return true;
    }
    return false;
}

void PDXScanner::noteImage(GfxState* state) {
    if (!state || imageBoxes_.size() >= kOCRImagesMax)
        return;
    double xs[4], ys[4];
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        state->transform(corners[i][0], corners[i][1], &xs[i], &ys[i]);
    double x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < 4; ++i) {
        x0 = std::fmin(x0, xs[i]);
        x1 = std::fmax(x1, xs[i]);
        y0 = std::fmin(y0, ys[i]);
        y1 = std::fmax(y1, ys[i]);
    }
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0))
        return;
    imageBoxes_.push_back(JXRect{{(float)x0, (float)y0}, {(float)(x1 - x0), (float)(y1 - y0)}});
}

PDXOCRLayer PDXScanner::ocrLayer() const {
    PDXOCRLayer layer;
    if (keptLayer_.found() || invisibleGlyphs_ == 0)
        return layer;
    std::vector<bool> holds(imageBoxes_.size(), false);
    size_t over = 0;
    for (const JXPoint& p : invisibleOrigins_) {
        bool on = false;
        for (size_t i = 0; i < imageBoxes_.size(); ++i) {
            if (onPicture(p, imageBoxes_[i]))
                on = holds[i] = true;
        }
        over += on ? 1 : 0;
    }
    // A page that shows no text and whose invisible text meets its pictures is a scan: all of
    // that text is the layer, lines that a producer placed a little beside the picture too.
    // Beside text the page shows, only what lies on a picture is.
    if (visibleGlyphs_ == 0 && over > 0) {
        layer.whole = true;
    } else {
        for (size_t i = 0; i < imageBoxes_.size(); ++i) {
            if (holds[i])
                layer.pictures.push_back(imageBoxes_[i]);
        }
    }
    if (layer.found())
        layer.paintedTextClips = paintedTextClips_;
    return layer;
}

void PDXScanner::pathHull(GfxState* state, double hull[4]) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool finite = true;
    GfxPath* path = state->getPath();
    for (int i = 0; path != nullptr && i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        for (int k = 0; k < sub->getNumPoints(); ++k) {
            const double x = sub->getX(k), y = sub->getY(k);
            finite = finite && std::isfinite(x) && std::isfinite(y);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (!finite || !(x0 <= x1) || !(y0 <= y1))
        x0 = y0 = x1 = y1 = NAN;
    hull[0] = x0;
    hull[1] = y0;
    hull[2] = x1;
    hull[3] = y1;
}

int PDXScanner::pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill, bool eoFill) {
    if (state != nullptr && state->inSoftMask) {
        GfxColorSpace* space = state->getFillColorSpace();
        if (!(space && space->isNonMarking()) && !state->isClipEmpty())
            sight_.noteMaskPath(state, stroke, fill, eoFill);
        return 0;
    }
    if (!delegate_ || !state || state->isClipEmpty())
        return 0;
    GfxColorSpace* fillSpace = state->getFillColorSpace();
    if (fillSpace && fillSpace->isNonMarking())
        return 0;
    if (isTransparent(state->groupAlpha))
        return 0;
    if (paintIsTransparent(state, stroke, fill))
        return 0;
    if (!hasSubpath(state))
        return 0;
    if (__builtin_expect(state->textClip != 0, 0) &&
        throughTextClip(state, fill ? ClipPaint::fill : ClipPaint::stroke, stroke || fill))
        return 0;
    sight_.notePath(state, stroke, fill, eoFill);
    if (askBeforePaths_ && !delegate_->PDXScannerDelegate_wantsPath(this, state, stroke, fill))
        return 0;
    JXPath* path = currentPath(state);
    if (!path)
        return 0;
    path->fillMode = eoFill ? 1 : 0;

    JXArray* pieces = nullptr;
    JXRect box = path->boundingBox();
    if (box.size.width > 5 && box.size.height > 5 && !(stroke && fill)) {
        if (stroke)
            pieces = path->getSubPathsByRightAngle(false);
        else if (fill && (eoFill || path->getPathDirection() != 3))
            pieces = path->getSubPathsByRightAngle(true);
    }
    if (pieces && pieces->count >= 2) {
        for (long i = 0; i < pieces->count; ++i) {
            auto* piece = static_cast<JXPath*>(pieces->objectAtIndex((int)i));
            if (piece)
                delegate_->PDXScannerDelegate_didScanPath(this, state, piece, stroke, fill, eoFill);
        }
    } else {
        delegate_->PDXScannerDelegate_didScanPath(this, state, path, stroke, fill, eoFill);
    }
    if (pieces)
        pieces->release();
    path->release();
    return 0;
}

int PDXScanner::pdx_callBack_didScanPathPattern(GfxState* state, bool stroke, bool fill,
                                                bool eoFill, char*) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (!delegate_ || !state || state->isClipEmpty())
        return 0;
    if (state->textClip != 0 &&
        throughTextClip(state, ClipPaint::other,
                        !paintIsTransparent(state, stroke, fill) && hasSubpath(state)))
        return 0;
    if (paintIsTransparent(state, stroke, fill) || !hasSubpath(state))
        return 0;
    sight_.notePatternPath(state, stroke, fill, eoFill);
    if (skipsPicture())
        return 0;
    JXPath* path = currentPath(state);
    delegate_->PDXScannerDelegate_didScanPathPattern(this, state, path, stroke, fill, eoFill);
    if (path)
        path->release();
    return 0;
}

int PDXScanner::pdx_callBack_didScanShadingFill(GfxState* state, GfxShading* shading, char*) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    // A pattern filling glyphs is their colour: the writers give the text its own colour, and
    // the shading drawn as a picture would lie over the page wherever the clip is not drawn.
    if (!delegate_ || !state || state->isClipEmpty() || state->paintsGlyphs)
        return 0;
    if (state->textClip != 0 &&
        throughTextClip(state, ClipPaint::other, !isTransparent(state->getFillOpacity()), shading))
        return 0;
    if (isTransparent(state->getFillOpacity()))
        return 0;
    sight_.noteShading(state, shading);
    if (skipsPicture())
        return 0;
    delegate_->PDXScannerDelegate_didScanShadingFill(this, state, shading);
    return 0;
}

bool PDXScanner::sendStoredImage(GfxState* state, const char* key) {
    if (!images_)
        return false;
    auto* image = static_cast<PDXXObjectImage*>(images_->objectForKey(key ? key : ""));
    if (!image)
        return false;
    delegate_->PDXScannerDelegate_didScanImage(this, state, image);
    return true;
}

void PDXScanner::sendExportedImage(GfxState* state, const char* key, JXString* file) {
    bool isFolder = false;
    if (!file || !JXFileManagerIsExistItemS(file, &isFolder) || isFolder)
        return;
    auto* image = new PDXXObjectImage();
    image->setFilePath(file);
    image->setName(key ? key : "");
    image->transform = JXTransformFromCTM(state->getCTM());
    // The table keeps the only reference: a repeated draw of the key sends the same item.
    images_->setObjectForKey(image, key ? key : "");
    image->release();
    delegate_->PDXScannerDelegate_didScanImage(this, state, image);
}

// The key under which the document's store keeps an image's picture: the image object and the
// way it is drawn, or a Type 3 glyph's image key, which names its font, code and colour. An
// inline image of another kind has none: it is made for its page alone.
std::string PDXScanner::sharedImageKey(Object* ref, const char* key, const char* variant) const {
    if (!store_)
        return std::string();
    char text[160];
    if (ref && ref->isRef()) {
        snprintf(text, sizeof text, "image-%d-%d-%s", ref->getRefNum(), ref->getRefGen(), variant);
        return text;
    }
    if (key && strncmp(key, "Glyph_", 6) == 0) {
        SafeName safe(key);
        snprintf(text, sizeof text, "%.100s-%s", safe.text, variant);
        return text;
    }
    return std::string();
}

// Each image is written to the media folder once per scan and key, and once per document where
// its key is shared; later draws reuse the stored item. A failed export drops that image only.
template <class Export>
bool PDXScanner::exportImage(GfxState* state, Object* ref, const char* key, const char* variant,
                             Export&& make, int width, int height,
                             const std::function<JXString*(JXString*, const PDXPixelPart&)>& makePart) {
    if (sendStoredImage(state, key))
        return true;
    std::string shared = sharedImageKey(ref, key, variant);
    if (!shared.empty() && makePart && sendCutAtEdge(state, key, shared, width, height, makePart))
        return true;
    if (shared.empty()) {
        JXString* file = make(mediaFolder_);
        sendExportedImage(state, key, file);
        return file != nullptr;
    }
    PDXImageStore::Claim claim = store_->claim(shared);
    JXString* file = claim.file() ? claim.file() : claim.finish(make(store_->folder()));
    sendExportedImage(state, key, file);
    return file != nullptr;
}

bool PDXScanner::sendCutAtEdge(
    GfxState* state, const char* key, const std::string& shared, int width, int height,
    const std::function<JXString*(JXString*, const PDXPixelPart&)>& makePart) {
    JXRect crop{{0, 0}, {1, 1}};
    int quality = 0;
    PDXPixelPart part;
    if (!store_ || !delegate_->PDXScannerDelegate_imageCutAtEdge(this, state, &crop, &quality) ||
        !PDXPixelPartOfCrop(width, height, crop, &part))
        return false;
    // Named as a cut of the whole stored picture is: a page that has the whole one cut finds
    // this part, and this page finds a part cut from it.
    PDXImageStore::Claim claim =
        store_->claim(shared + PDXCutPictures::cutUse(part, false, quality));
    JXString* file = claim.file();
    // Each part is made from the image, decoding its rows down to the part's last: cheaper
    // than the whole picture written, read back and cut for every part, and nothing of the
    // image is kept between parts.
    if (!file)
        file = claim.finish(makePart(store_->folder(), part));
    if (!file)
        return false;
    auto* image = new PDXXObjectImage();
    image->setFilePath(file);
    image->setName(key ? key : "");
    image->transform = JXTransformFromCTM(state->getCTM());
    image->isCut = true;
    image->cut = PDXCropOfPixelPart(width, height, part);
    // Not kept for the key: another draw of the image may show another part of it.
    delegate_->PDXScannerDelegate_didScanImage(this, state, image);
    image->release();
    return true;
}

void PDXScanner::noteUnexported(const char* key, int width, int height) {
    if (PDXTakePictureUndecodable())
        noteLeftOut(key, width, height, true);
    else if (width > 0 && height > 0 && size_t(width) * size_t(height) > jx_image::kMaxImagePixels)
        noteLeftOut(key, width, height);
}

bool PDXScanner::imageThroughTextClip(GfxState* state, bool stencil) {
    if (state == nullptr || state->textClip == 0)
        return false;
    // A stencil paints in the fill colour, which may mark nothing.
    GfxColorSpace* fill = state->getFillColorSpace();
    bool visible = !isTransparent(state->groupAlpha) && !(stencil && fill && fill->isNonMarking());
    return throughTextClip(state, stencil ? ClipPaint::fill : ClipPaint::other, visible);
}

bool PDXScanner::leavesOutPicture(const char* key, int width, int height) {
    if (width <= 0 || height <= 0 || jx_image::pictureFits(size_t(width), size_t(height)))
        return false;
    noteLeftOut(key, width, height);
    return true;
}

void PDXScanner::noteLeftOut(const char* key, int width, int height, bool undecodable) {
    if (page_) {
        // An image XObject's key is its resource name and object number ("Im1_6_0"): the name
        // is what the page's content calls it.
        std::string name = key ? key : "";
        size_t second = name.rfind('_');
        size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                                  : name.rfind('_', second - 1);
        auto digits = [&](size_t from, size_t to) {
            if (from >= to)
                return false;
            for (size_t i = from; i < to; ++i)
                if (name[i] < '0' || name[i] > '9')
                    return false;
            return true;
        };
        if (first != std::string::npos && first > 0 && digits(first + 1, second) &&
            digits(second + 1, name.size()))
            name.resize(first);
        page_->notePictureLeftOut(name, width, height, undecodable);
    }
}

bool PDXScanner::imageUnseen(GfxState* state, bool stencil) {
    return (state != nullptr && state->isClipEmpty()) || imageThroughTextClip(state, stencil);
}

int PDXScanner::pdx_callBack_didScanImage(GfxState* state, Object* ref, Stream* str, int width,
                                          int height, GfxImageColorMap* colorMap, int* maskColors,
                                          int inlineImg, char* key) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (imageUnseen(state, false))
        return 0;
    noteImage(state);
    if (notePictureCovered(state, maskColors == nullptr))
        return 0;
    if (!delegate_ || !state || skipsPicture())
        return 0;
    if (isTransparent(state->groupAlpha) || leavesOutPicture(key, width, height))
        return 0;
    SafeName safe(key);
    // A picture of more pixels than can be held is named when it could not be written.
    std::function<JXString*(JXString*, const PDXPixelPart&)> part;
    if (PDXExportsPartOfSource(str, colorMap, inlineImg))
        part = [&](JXString* folder, const PDXPixelPart& at) {
            return PDXExportPartOfSource(str, width, height, colorMap, inlineImg, at, safe.text,
                                         folder);
        };
    PDXTakePictureUndecodable();
    if (!exportImage(
            state, ref, key, "i",
            [&](JXString* folder) {
                return _ExportPDFStreamToImage_Source(str, width, height, colorMap, maskColors,
                                                      inlineImg, safe.text, folder);
            },
            width, height, part)) {
        noteUnexported(key, width, height);
    }
    return 0;
}

int PDXScanner::pdx_callBack_didScanImageMasked(GfxState* state, Object* ref, Stream* str,
                                                int width, int height, GfxImageColorMap* colorMap,
                                                Stream* maskStr, int maskWidth, int maskHeight,
                                                GfxImageColorMap* maskColorMap, int maskInvert,
                                                char* key) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (imageUnseen(state, false))
        return 0;
    noteImage(state);
    if (notePictureCovered(state, false))
        return 0;
    if (!delegate_ || !state || skipsPicture())
        return 0;
    if (leavesOutPicture(key, width, height) || leavesOutPicture(key, maskWidth, maskHeight))
        return 0;
    SafeName safe(key);
    PDXTakePictureUndecodable();
    if (!exportImage(state, ref, key, "m", [&](JXString* folder) {
            return _ExportPDFStreamToImage_AfterMasked(str, width, height, colorMap, maskStr,
                                                       maskWidth, maskHeight, maskColorMap,
                                                       maskInvert, safe.text, folder);
        }))
        noteUnexported(key, std::max(width, maskWidth), std::max(height, maskHeight));
    return 0;
}

int PDXScanner::pdx_callBack_didScanImageMaskedSoft(GfxState* state, Object* ref, Stream* str,
                                                    int width, int height,
                                                    GfxImageColorMap* colorMap, Stream* maskStr,
                                                    int maskWidth, int maskHeight,
                                                    GfxImageColorMap* maskColorMap, double* matte,
                                                    char* key) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (imageUnseen(state, false))
        return 0;
    noteImage(state);
    if (notePictureCovered(state, false))
        return 0;
    if (!delegate_ || !state || skipsPicture())
        return 0;
    if (leavesOutPicture(key, width, height) || leavesOutPicture(key, maskWidth, maskHeight))
        return 0;
    SafeName safe(key);
    std::function<JXString*(JXString*, const PDXPixelPart&)> part;
    if (PDXExportsPartOfSoftMasked(str, colorMap, maskStr, maskColorMap))
        part = [&](JXString* folder, const PDXPixelPart& at) {
            return PDXExportPartOfSoftMasked(str, width, height, colorMap, maskStr, maskWidth,
                                             maskHeight, maskColorMap, at, safe.text, folder);
        };
    PDXTakePictureUndecodable();
    if (!exportImage(
            state, ref, key, "s",
            [&](JXString* folder) {
                return _ExportPDFStreamToImage_AfterMaskedSoft(str, width, height, colorMap,
                                                               maskStr, maskWidth, maskHeight,
                                                               maskColorMap, matte, safe.text,
                                                               folder);
            },
            width, height, part))
        noteUnexported(key, std::max(width, maskWidth), std::max(height, maskHeight));
    return 0;
}

int PDXScanner::pdx_callBack_didScanImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                              int height, GfxImageColorMap*, int invert, int,
                                              GfxRGB fillRGB, char* key) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (imageUnseen(state, true))
        return 0;
    noteImage(state);
    if (notePictureCovered(state, false))
        return 0;
    if (!delegate_ || !state || skipsPicture())
        return 0;
    SafeName safe(key);
    GfxColorSpace* fillSpace = state->getFillColorSpace();
    if ((fillSpace && fillSpace->isNonMarking()) || leavesOutPicture(key, width, height))
        return 0;
    // A stencil shows as the page paints it: the fill colour where it paints, nothing
    // elsewhere. Its picture is kept once for each colour it is painted in (a glyph's key
    // names its colour already).
    char variant[16];
    snprintf(variant, sizeof variant, "g%02x%02x%02x", colToByte(fillRGB.r), colToByte(fillRGB.g),
             colToByte(fillRGB.b));
    std::string coloured = key ? key : "";
    if (!state->inType3Glyph)
        coloured.append("_").append(variant);
    PDXTakePictureUndecodable();
    if (!exportImage(state, ref, coloured.c_str(), variant, [&](JXString* folder) {
            return PDXExportStencilInFillColor(str, width, height, invert, fillRGB, safe.text,
                                               folder);
        }))
        noteUnexported(key, width, height);
    return 0;
}

bool PDXScanner::pdx_callBack_willDrawSoftMask(GfxState*) {
    return sight_.beginMask();
}

int PDXScanner::pdx_callBack_didDrawSoftMask(GfxState*, bool luminosity, double backdrop,
                                             const float* transfer) {
    return sight_.endMask(luminosity, backdrop, transfer);
}

int PDXScanner::pdx_callBack_didScanOperator(char*, GfxState*, Object*, int) {
    return 0;
}

int PDXScanner::pdx_callBack_didScanXObjectImage(GfxState* state, Object* ref, Stream* str,
                                                 int inlineImg, char* key) {
    if (state != nullptr && state->inSoftMask) {
        sight_.noteMaskUnknown();
        return 0;
    }
    if (imageUnseen(state, false))
        return 0;
    noteImage(state);
    if (notePictureCovered(state, false))
        return 0;
    if (!delegate_ || !state || skipsPicture())
        return 0;
    if (isTransparent(state->groupAlpha))
        return 0;
    SafeName safe(key);
    exportImage(state, ref, key, "x", [&](JXString* folder) {
        return PDXExportPDFStreamToImageXObject(str, inlineImg, safe.text, folder);
    });
    return 0;
}
