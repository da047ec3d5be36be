// Runs a page through the content interpreter and turns its events into the converter's own
// types (UTF-8 text, paths, image items) for a page parser, the delegate.
#ifndef JX_SCAN_PDXSCANNER_H
#define JX_SCAN_PDXSCANNER_H

#include "foundation/JXGeometry.h"
#include "gfx/PDXScannerCallbacks.h"
#include "scan/PDXSight.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class GfxShading;
class JXString;
class JXPath;
class JXColor;
class JXDictionary;
class Page;
class PDXImageStore;
class PDXScanner;
class PDXXObjectImage;
struct PDXPixelPart;

// Whether two texts of right-to-left marks hold the same mark, or marks of which a letter
// carries one only (two vowel points of Hebrew, two harakat of Arabic).
bool PDXMarksAlike(const char* a, const char* b);

class PDXScannerDelegate {
public:
    virtual void PDXScannerDelegate_didScanText(PDXScanner*, GfxState*, JXString*, JXSize) {}
    virtual void PDXScannerDelegate_didScanImage(PDXScanner*, GfxState*, PDXXObjectImage*) {}
    virtual void PDXScannerDelegate_didScanTextBox(PDXScanner*, JXRect, JXString*, JXString*,
                                                   JXColor*, float, int, bool, bool) {}
    virtual void PDXScannerDelegate_didScanPaintShading(PDXScanner*, void*) {}
    virtual void PDXScannerDelegate_didScanPath(PDXScanner*, GfxState*, JXPath*, bool, bool, bool) {
    }
    virtual void PDXScannerDelegate_didScanPathPattern(PDXScanner*, GfxState*, JXPath*, bool, bool,
                                                       bool) {}
    virtual void PDXScannerDelegate_didScanShadingFill(PDXScanner*, GfxState*, GfxShading*) {}
    // Whether the state's plain painted path is to be handed on, asked before it is built (the
    // box of its points: PDXScanner::pathHull). Asked only in a scan that asks before paths
    // (PDXScanner::askBeforePaths).
    virtual bool PDXScannerDelegate_wantsPath(PDXScanner*, GfxState*, bool /*stroke*/,
                                              bool /*fill*/) {
        return true;
    }
    // Whether the image about to be sent with this state will be cut to the part *crop of its
    // unit square where the page's edge trims it (and how a JPEG cut would be encoded,
    // *quality from 1 to 100), so that the scanner may hand over that part alone, its item
    // marked isCut. Asked without side effects; the delegate must then cut it so.
    virtual bool PDXScannerDelegate_imageCutAtEdge(PDXScanner*, GfxState*, JXRect* /*crop*/,
                                                   int* /*quality*/) {
        return false;
    }

protected:
    ~PDXScannerDelegate() = default;
};

// The text layer a scanned page carries for search: glyphs nobody sees (render mode 3, a clip
// that encloses nothing, or a paint too transparent to show) lying on the page's pictures. It is
// the only text a scan gives, while invisible text elsewhere is hidden text and stays out.
struct PDXOCRLayer {
    // The page shows no text and its invisible text meets its pictures: the whole layer is
    // kept, lines a little beside a picture too.
    bool whole = false;
    // Otherwise the invisible glyphs that lie on these pictures (device space) are kept.
    std::vector<JXRect> pictures;
    // The text objects (by the interpreter's number) whose clip-only glyphs the page paints
    // through, ascending: seen, so never part of the layer.
    std::vector<int> paintedTextClips;
    bool found() const { return whole || !pictures.empty(); }
};

class PDXScanner : public PDXScannerCallbacks {
public:
    PDXScanner(PDXScannerDelegate* delegate, JXString* tempFolder, std::atomic<bool>* stop);
    ~PDXScanner() override;
    PDXScanner(const PDXScanner&) = delete;
    PDXScanner& operator=(const PDXScanner&) = delete;

    // -1 for a missing or invalid page, -3 when the scan ended or was stopped, -4 when the
    // page failed (the failure is contained here).
    int scanPageAtIndex(Page* page, int pageIndex, bool skipImages, bool drawAnnotations);

    JXString* mediaFolder() const { return mediaFolder_; }
    // The document's store of image pictures, shared by its pages (none: each page makes its
    // own). Set before the scan; the store outlives the scanner.
    void setImageStore(PDXImageStore* store) { store_ = store; }

    // Invisible text (render mode 3, or under a clip that encloses nothing, which hides paths,
    // images and shadings too) is dropped, and text painted too transparent to show is handed
    // on as it is, except an OCR layer (see PDXOCRLayer). A parser that finds one in
    // ocrLayer() after a scan scans the page again with it kept: its glyphs are handed on as
    // opaque filled text while isHandingLayerText() says they are the layer's.
    void keepOCRLayer(const PDXOCRLayer& layer) { keptLayer_ = layer; }
    PDXOCRLayer ocrLayer() const;
    bool isHandingLayerText() const { return handingLayerText_; }
    // Whether a glyph's text handed on in the scan had a letter that reads from the right
    // (JXIsRightToLeftLetter of its characters up to a NUL, as UTF-8 decodes them).
    bool sawRightToLeftLetter() const { return rightToLeftLetter_; }
    // Whether the scan so far painted a picture (an image, a shading or a pattern fill) that
    // skipped images kept from the delegate: text drawn after it may lie on it.
    bool skippedPicture() const { return skippedPicture_; }
    std::atomic<bool>* stopFlag() const { return stop_; }
    // What a reader sees of the page: while a glyph is handed on, glyphMark() names it; once
    // the scan is over, sight() tells which marks paint drawn later covers. A glyph the clip
    // leaves wholly outside is not handed on.
    int glyphMark() const { return sight_.currentMark(); }
    // While a glyph is handed on: the right-to-left mark its text ends with that was drawn
    // back past the start of the letter before it and carried on to this one, or null. A wide
    // mark drawn after a narrow letter overhangs the next one as far: should this letter take
    // a mark of its own alike (PDXMarksAlike), the carried one was the letter before's.
    const char* carriedMark() const { return handingCarried_ ? carriedMark_.c_str() : nullptr; }
    const PDXSight& sight() const { return sight_; }
    // The glyphs a scan before found covered (PDXSight::covered), left out of this scan.
    void keepCovered(std::vector<char> covered) { covered_ = std::move(covered); }
    // A scan that only reads where the text lies: the clip still hides glyphs, but nothing is
    // found covered and sight() tells nothing after it (PDXSight::setClipOnly).
    void seeClipOnly(bool clipOnly) { sight_.setClipOnly(clipOnly); }
    // A scan whose delegate turns down most paths: each is offered first by the box of its
    // points (PDXScannerDelegate_wantsPath), and one turned down is never built or split.
    void askBeforePaths(bool ask) { askBeforePaths_ = ask; }
    // The box of every point of the state's current path, user space: x0, y0, x1, y1, each NaN
    // where a point is not finite or there is none.
    static void pathHull(GfxState* state, double hull[4]);

    int pdx_callBack_didScanText(GfxState* state, unsigned int* unicode, int count, double dx,
                                 double dy) override;
    // While a delegate handles a glyph's text it may take the scanner's reference to it instead
    // of adding one: true (once) when text is the glyph's text and now the caller's.
    bool takeScannedText(JXString* text) {
        if (text == nullptr || text != handedText_)
            return false;
        handedText_ = nullptr;
        return true;
    }
    int pdx_callBack_didScanFont(GfxState* state, GfxFont* font, float fontSize) override;
    int pdx_callBack_didScanPath(GfxState* state, bool stroke, bool fill, bool eoFill) override;
    int pdx_callBack_didScanPathPattern(GfxState* state, bool patternStroke, bool patternFill,
                                        bool eoFill, char* key) override;
    int pdx_callBack_didScanShadingFill(GfxState* state, GfxShading* shading, char* key) override;
    int pdx_callBack_didScanImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  GfxImageColorMap* colorMap, int* maskColors, int inlineImg,
                                  char* key) override;
    int pdx_callBack_didScanImageMasked(GfxState* state, Object* ref, Stream* str, int width,
                                        int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                        int maskWidth, int maskHeight,
                                        GfxImageColorMap* maskColorMap, int maskInvert,
                                        char* key) override;
    int pdx_callBack_didScanImageMaskedSoft(GfxState* state, Object* ref, Stream* str, int width,
                                            int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                            int maskWidth, int maskHeight,
                                            GfxImageColorMap* maskColorMap, double* matte,
                                            char* key) override;
    int pdx_callBack_didScanImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                      int height, GfxImageColorMap* colorMap, int invert,
                                      int inlineImg, GfxRGB fillRGB, char* key) override;
    int pdx_callBack_didScanOperator(char* name, GfxState* state, Object* args,
                                     int numArgs) override;
    int pdx_callBack_didScanXObjectImage(GfxState* state, Object* ref, Stream* str, int inlineImg,
                                         char* key) override;
    // A soft mask's group is drawn for the sight alone: its paint reaches no writer.
    bool pdx_callBack_willDrawSoftMask(GfxState* state) override;
    bool pdx_callBack_softMaskUntold() override { return sight_.maskUntold(); }
    int pdx_callBack_didDrawSoftMask(GfxState* state, bool luminosity, double backdrop,
                                     const float* transfer) override;

private:
    // The stored item of an image key, or null when the image has not been exported.
    bool sendStoredImage(GfxState* state, const char* key);
    // Wraps a file the export wrote, stores it under the key and sends it; drops a missing file.
    void sendExportedImage(GfxState* state, const char* key, JXString* file);
    // The store's key of an image drawn with the variant of its export; empty when it has none.
    std::string sharedImageKey(Object* ref, const char* key, const char* variant) const;
    // Sends the image's picture: the one stored for its key, or the one make(folder) writes.
    // makePart(folder, part), where given, writes a part of the width x height picture alone.
    template <class Export>
    bool exportImage(GfxState* state, Object* ref, const char* key, const char* variant,
                     Export&& make, int width = 0, int height = 0,
                     const std::function<JXString*(JXString*, const PDXPixelPart&)>& makePart =
                         nullptr);
    // Sends the part of a shared picture that the delegate cuts at the page's edge, made once
    // for the document from the image's stream; false when the delegate cuts none or the part
    // cannot be made so.
    bool sendCutAtEdge(GfxState* state, const char* key, const std::string& shared, int width,
                       int height,
                       const std::function<JXString*(JXString*, const PDXPixelPart&)>& makePart);

    // Whether pictures are kept from the delegate; notes that one was painted when they are.
    bool skipsPicture() {
        skippedPicture_ |= skipImages_;
        return skipImages_;
    }
    // Notes where an image lies, in device space, for the OCR-layer test.
    void noteImage(GfxState* state);
    // Holds the text of a glyph that does not move the pen for the glyph after it when it is
    // right-to-left marks; false, holding nothing, for other text.
    bool holdMark(GfxState* state, const char* text, std::string& held);
    // Whether the glyph being drawn carries the held mark.
    bool marksGlyphAt(GfxState* state);

    // pdx_callBack_didScanText for the glyphs that are not one printable ASCII code, or that a
    // held mark waits for: apart, so that the common glyph's call stays small.
    [[gnu::noinline]] int scanUnusualText(GfxState* state, unsigned int* unicode, int count,
                                          double dx, double dy, bool still);
    // Whether the glyph being reported belongs to the layer kept from the last scan.
    bool keepsLayerGlyph(GfxState* state) const;
    // Counts a glyph's text (length bytes, or up to its end for -1) and sends it, unless no
    // one is to see it.
    void deliverText(GfxState* state, const char* chars, long length, bool blank, double dx,
                     double dy);
    // Notes the glyph for the sight of the page; false, letting its text go, when the clip
    // leaves it unseen (the page's text layer is handed on all the same).
    bool markGlyph(GfxState* state, JXString* text, double dx, double dy, bool layer);
    // Notes a picture for the sight of the page, and whether it covers what is under it;
    // true when a scan before found the picture itself covered, not to be handed on.
    bool notePictureCovered(GfxState* state, bool opaque);
    // Sends one glyph's text, with the state as the delegate must see it for the duration.
    void sendText(GfxState* state, JXString* text, double dx, double dy, bool layer);
    // pdx_callBack_didScanText once the glyph is to be handed on as it is.
    [[gnu::always_inline]] inline int scanGlyph(GfxState* state, unsigned int* unicode, int count,
                                                double dx, double dy);

    // Text in render mode 7 joins the clip and paints nothing: it counts as invisible as it
    // is shown, and is held until the page paints through the clip it made (see
    // throughTextClip), then handed on as filled text in the paint's colour.
    [[gnu::noinline]] int scanClipOnlyText(GfxState* state, unsigned int* unicode, int count,
                                           double dx, double dy);
    // What paints through a text clip: a plain fill or stroke gives its colour to the text,
    // anything else (a pattern, a shading, a picture) leaves the text its own.
    enum class ClipPaint { fill, stroke, other };
    // True when the state's clip holds text: the paint shows only through those glyphs, which
    // stand for it, and is not handed on. A visible paint shows the held glyphs of the clip.
    bool throughTextClip(GfxState* state, ClipPaint paint, bool visible,
                         GfxShading* shading = nullptr);
    // throughTextClip for a picture, or for a stencil painted in the fill colour.
    bool imageThroughTextClip(GfxState* state, bool stencil);
    // True when an image is not handed on: a clip that encloses nothing hides it (it is no
    // picture a text layer may lie on either), or it shows only through a text clip.
    // True for a picture too large to write (see jx_image::pictureFits), which the page then
    // notes as left out under the name its content gives it.
    bool leavesOutPicture(const char* key, int width, int height);
    // Names a picture left out of the page (too wide, or of more pixels than can be held).
    void noteLeftOut(const char* key, int width, int height, bool undecodable = false);
    // A picture that could not be written: named when its data decodes to nothing or it has
    // more pixels than can be held.
    void noteUnexported(const char* key, int width, int height);
    bool imageUnseen(GfxState* state, bool stencil);
    void dropHeldClipText();
    // After the scan: the held glyphs nothing painted through are invisible text, counted
    // and sampled for the text-layer test as render mode 3 is.
    void countUnpaintedClipText();

    PDXSight sight_;
    std::vector<char> covered_;
    int pageIndex_ = 0;
    PDXOCRLayer keptLayer_;
    bool handingLayerText_ = false;
    bool rightToLeftLetter_ = false;
    static bool hasRightToLeftLetter(const char* text);
    long visibleGlyphs_ = 0;
    long invisibleGlyphs_ = 0;
    // Origins of invisible glyphs (a sample of the first ones) and image boxes, device space.
    std::vector<JXPoint> invisibleOrigins_;
    std::vector<JXRect> imageBoxes_;
    JXString* tempFolder_ = nullptr;
    JXString* mediaFolder_ = nullptr;
    std::atomic<bool>* stop_ = nullptr;
    bool skipImages_ = false;
    bool askBeforePaths_ = false;
    bool skippedPicture_ = false;
    // The page being scanned, while it is.
    Page* page_ = nullptr;
    JXDictionary* images_ = nullptr;
    PDXImageStore* store_ = nullptr;
    PDXScannerDelegate* delegate_ = nullptr;
    // The glyph text the delegate is handling, until it takes it.
    JXString* handedText_ = nullptr;
    // Marks drawn without an advance, waiting for the letter drawn after them.
    std::string pendingMark_;
    JXPoint pendingMarkPen_{0, 0};
    int pendingMarkTextObject_ = 0;
    double pendingMarkEm_ = 0;
    // The held mark stands over the letter drawn just before it, whose line's direction is
    // not known yet: where the next letter is drawn back past that letter's start, the mark
    // is that letter's. The text matrix and line position it was drawn at.
    bool pendingMarkOverLetter_ = false;
    // The held mark stands back past the start of the letter drawn just before it: the next
    // letter takes it where it is drawn from the right under it, else that letter keeps it.
    bool pendingMarkPastStart_ = false;
    double pendingMarkMatrix_[6] = {1, 0, 0, 1, 0, 0};
    double pendingMarkLineX_ = 0, pendingMarkLineY_ = 0;
    // Whether the held mark lies over the glyph to be drawn, at most a little past its middle.
    bool markOverGlyph(GfxState* state, double dx) const;
    // The mark a letter carried on from the letter before it, while that letter is handed on.
    std::string carriedMark_;
    bool handingCarried_ = false;
    // Whether the glyph to be drawn starts back along the last letter's line past its start.
    bool drawnBackPastLetter(GfxState* state) const;
    // Hands the held mark on where it was drawn, after the letter before it.
    void handMarkToLetter(GfxState* state, const std::string& mark);
    // Glyphs handed on so far, and the last right-to-left letter among them: its number in
    // that count, where it starts and where its width ends, and its text object.
    uint64_t deliveredGlyphs_ = 0;
    uint64_t lastLetterGlyph_ = 0;
    JXPoint lastLetterOrigin_{0, 0}, lastLetterEnd_{0, 0};
    int lastLetterTextObject_ = -1;
    double lastLetterEm_ = 0;
    // Whether the glyph to be drawn continues the last letter's line: in its text object, or,
    // where each glyph is drawn in an object of its own, the next glyph, of its size and near.
    bool onLastLetterLine(GfxState* state) const;
    // The last letter was drawn back along its line from the one before, in one text object:
    // its line is drawn from the right, in reading order.
    bool lastLetterLeftward_ = false;
    // Clip-only glyphs, in the order shown (so by text object), with the copies of the state
    // they were shown in: one copy serves the glyphs that differ only in their place on the
    // line, which each keeps with its Unicode units (in heldClipUnicode_).
    struct HeldClipGlyph {
        int textObject;
        size_t state;
        double lineX, lineY, dx, dy;
        size_t unicodeAt;
        int count;
        bool shown;
    };
    std::vector<HeldClipGlyph> heldClipGlyphs_;
    // The text objects whose held glyphs a paint showed, ascending.
    std::vector<int> paintedTextClips_;
    std::vector<GfxState*> heldClipStates_;
    std::vector<unsigned int> heldClipUnicode_;
    // The interpreter's state the last copy was made from, and what it held then.
    struct HeldStateSource {
        uint64_t matrixStamp = 0, fillStamp = 0;
        GfxFont* font = nullptr;
        double fontSize = 0, charSpace = 0, wordSpace = 0, horizScaling = 0, rise = 0;
        int textObject = 0;
    } heldStateSource_;
    // The stamp a text matrix turned by half a turn goes by, and the one it was turned from.
    uint64_t turnedFromStamp_ = 0, turnedStamp_ = 0;
};

#endif
