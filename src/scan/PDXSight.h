// What a reader of the page can see: the one decision every page parser takes its text from.
// A glyph is unseen when the clip in force leaves it wholly outside (told as it is drawn), or
// when paint drawn after it lies over the whole glyph and leaves nothing of what is under it
// (told once the page is drawn): a filled path, a stroke, a shading, or a picture whose pixels
// are opaque, painted opaquely, or in a blend mode that makes the glyph and the paper beside it
// come out alike. A glyph only partly covered stays, and so does whatever is drawn after a
// cover. A glyph is unseen too when it is smaller than print (an em under a point), or when it
// is white on the bare paper (all its paint white, drawn before any other paint lands on the
// page and over no text drawn before it) and no paint in a blend mode brings it out. Text that
// is also a clip, and Type 3 glyphs, are never taken as white. Coordinates are device space (PDF points, the page's own origin).
#ifndef JX_SCAN_PDXSIGHT_H
#define JX_SCAN_PDXSIGHT_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class GfxPath;
class GfxShading;
class GfxState;

class PDXSight {
public:
    PDXSight() = default;
    ~PDXSight();
    PDXSight(const PDXSight&) = delete;
    PDXSight& operator=(const PDXSight&) = delete;

    // Forgets the page before.
    void reset();
    // Whether only the clip is to be told (a scan that reads where the text lies and nothing
    // of what covers it): glyphs and paint are not recorded, every glyph the clip shows gets
    // mark 0, and none is found covered. Kept across reset.
    void setClipOnly(bool clipOnly) { clipOnly_ = clipOnly; }

    // Notes the glyph about to be handed on (its advance dx, dy in text space, as the
    // interpreter reports it) and gives it the next mark; -1 when the clip in force leaves it
    // wholly outside, which no one is to see. A glyph of the page's text layer (kept to be
    // found, never seen) is neither hidden nor counted as seen.
    int noteGlyph(GfxState* state, double dx, double dy, bool blank, bool layer);
    // Whether the glyph of the mark is white on the bare paper: seen, once the page is
    // settled, only where paint in a blend mode brings it out in another colour.
    bool onPaper(int mark) const {
        return mark >= 0 && (size_t)mark < glyphs_.size() && glyphs_[(size_t)mark].paper;
    }
    // The mark of the glyph being handed on, -1 outside a glyph's hand-over.
    int currentMark() const { return current_; }
    void setCurrentMark(int mark) { current_ = mark; }

    // Notes a picture about to be handed on (the unit square of the CTM) and gives it the
    // next mark: a picture that paint drawn later covers wholly is no more seen than a glyph.
    int notePictureItem(GfxState* state);
    // Paint that may cover what was drawn before it; each is noted only once it is known
    // to be drawn.
    void notePath(GfxState* state, bool stroke, bool fill, bool evenOdd);
    void noteShading(GfxState* state, GfxShading* shading);
    // A picture drawn through the unit square of the CTM: opaque when each of its pixels is.
    void notePicture(GfxState* state, bool opaque);
    // The current path painted with a pattern: a shading pattern that paints all of the path
    // covers like a plain colour; any pattern marks the page as painted where it lands (white
    // text after it is no longer on the bare paper).
    void notePatternPath(GfxState* state, bool stroke, bool fill, bool evenOdd);

    // A soft mask's group being drawn: its paint tells what the mask lets through, which a
    // glyph drawn under the mask is seen through or not. beginMask is false when the page
    // keeps no more masks.
    bool beginMask();
    void noteMaskPath(GfxState* state, bool stroke, bool fill, bool evenOdd);
    // Paint in the group whose shape or colour is not told here (text, pictures, shadings,
    // patterns): the mask is not told either.
    void noteMaskUnknown();
    bool maskUntold() const { return maskUnknown_; }
    // The mask's number for GfxState::softMask, -1 when what it lets through is not told.
    // luminosity false is an alpha mask; transfer, when not null, gives 256 even steps of the
    // mask's transfer function.
    int endMask(bool luminosity, double backdrop, const float* transfer);

    // Decides, once the page is drawn, which glyphs are covered.
    void settle();
    // After settle: whether the glyph of the mark is covered, and whether it lies only under
    // pictures on a page that shows no other text (a scan over its recognised text: kept as
    // a text layer, to be found but not seen).
    bool hides(int mark) const {
        return mark >= 0 && (size_t)mark < state_.size() && state_[(size_t)mark] == kHidden;
    }
    bool isLayer(int mark) const {
        return mark >= 0 && (size_t)mark < state_.size() && state_[(size_t)mark] == kLayer;
    }
    bool hidesAny() const { return hiddenCount_ > 0; }
    // After settle: for each mark (glyph or picture), whether it is covered. A page parser that scans the same
    // page again hands it to the scanner, which then leaves those glyphs out (the glyphs of
    // the same page are marked alike in every scan that keeps the same text layer).
    std::vector<char> covered() const;

    struct Pt {
        double x, y;
    };
    // A region painted or clipped to: closed polygons under a fill rule, or, with a half
    // width, the band along its segments a stroke paints.
    struct Shape {
        std::vector<std::vector<Pt>> rings;
        // Per ring: whether a stroke closes it (a fill always does).
        std::vector<char> closed;
        bool filled = true;
        bool evenOdd = false;
        double halfWidth = 0;
        bool squareEnds = false;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool holds(Pt p) const;
    };

private:
    enum : uint8_t { kSeen = 0, kHidden = 1, kLayer = 2 };
    struct Glyph {
        Pt corner[4];
        float rgb[3];
        int knockout;
        bool blank, layer, picture;
        // White, drawn before any other paint on the page.
        bool paper;
    };
    struct Cover {
        // Glyphs with a mark below it were drawn before it.
        int after = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Indices in shapes_: the paint's own region (-1: all of the clip) and its clips.
        int shape = -1;
        std::vector<int> clips;
        float rgb[3] = {0, 0, 0};
        double alpha = 1;
        int blend = 0;
        int knockout = 0;
        bool knocksOut = false;
        bool picture = false, opaque = false;
        // A gradient: its colour differs along it, so its middle one tells no blend.
        bool varied = false;
    };
    // The clip in force as indices in shapes_ (kept for the stored clip paths while they
    // live); false when a clip path is too complex to be told.
    bool clipShapes(GfxState* state, std::vector<int>* out);
    // Whether the glyph is white on the bare paper (nothing painted yet, no text under it).
    bool whiteOnPaper(GfxState* state, int mode, const Glyph& g);
    bool insideAll(const Cover& c, const Pt* points, int n) const;
    bool covers(const Cover& c, const Glyph& g, double inset) const;
    bool blendHides(const Cover& c, const Glyph& g, int mark) const;
    bool coveredTogether(const Glyph& g, int mark, const std::vector<std::vector<int>>& grid,
                         double gx0, double gy0, double cw, double ch, long& budget) const;
    void addCover(GfxState* state, Cover cover, int shape);
    // Paint of a soft mask's group: where it lies (by its box, shape and clips) and what it
    // gives the mask there, at its opacity.
    struct MaskPaint {
        int shape = -1;
        std::vector<int> clips;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float value = 0, alpha = 1;
    };
    struct Mask {
        std::vector<MaskPaint> paints;
        // Paths of the group told so far (a path both filled and stroked gives two paints).
        size_t paths = 0;
        bool luminosity = true;
        float backdrop = 0;
        std::vector<float> transfer;
    };
    // Whether the mask lets nothing of the glyph's box through.
    bool maskHides(const Mask& mask, const Pt* corner) const;
    // The path as a cover, in the colour given or else the state's (fill's or stroke's).
    void addPathCover(GfxState* state, bool stroke, bool fill, bool evenOdd, const float* colour,
                      bool varied);
    void addShapeCover(GfxState* state, Cover cover, Shape shape);

    std::vector<Glyph> glyphs_;
    std::vector<Mask> masks_;
    // A mask's group is being drawn, and whether some of its paint was not told.
    bool maskOpen_ = false, maskUnknown_ = false;
    size_t maskPaths_ = 0; // paints kept over the page's masks
    std::vector<uint8_t> state_;
    std::vector<Cover> covers_;
    std::vector<Shape> shapes_;
    // The stored clip paths met on the page and their shapes (-1: too complex). Each key is
    // held so that its address is not given to another clip while it stands here.
    std::unordered_map<const void*, int> clipShape_;
    std::vector<void*> heldClips_;
    int current_ = -1;
    bool clipOnly_ = false;
    // Whether any paint has been drawn on the page yet (text aside).
    bool painted_ = false;
    struct Box {
        double x0, y0, x1, y1;
        // The face it was drawn in: a copy of the same glyph in the same face, drawn again in
        // nearly the same place, is an outline or a shadow of the white one, not its ground.
        const void* font;
    };
    // The boxes of the glyphs drawn so far that paint (white ones on the paper aside), and the
    // pairs still to look into for white glyphs drawn over them.
    std::vector<Box> inked_;
    long underBudget_ = 0;
    long hiddenCount_ = 0;
    std::vector<int> clipScratch_;
    // The fill the last glyph was painted with, by the state's stamp, and its colour.
    uint64_t fillStamp_ = 0;
    float fillRGB_[3] = {0, 0, 0};
};

#endif
