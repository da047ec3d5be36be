#include "scan/PDXSight.h"

#include "fonts/GfxFont.h"
#include "gfx/GfxBlend.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/Function.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/GfxState.h"

#include <algorithm>
#include <cmath>

namespace {

// Paint hides what lies under it from this opacity on (0..1).
constexpr double kHidingAlphaMin = 0.9;
// Paint in a blend mode hides a glyph when, blended, the glyph and the paper beside it differ
// by at most this much in every RGB component: what paint at kHidingAlphaMin leaves of black
// text on white paper. Multiply by a grey of 0.1 or darker hides black text; a highlighter's
// yellow leaves it readable.
constexpr double kBlendedContrastMax = 1.0 - kHidingAlphaMin;
// The share of a glyph's box each side of the points asked about stays off its edge: a cover
// that meets the box's edges exactly still covers the glyph, one a hair short does not.
constexpr double kCoverInset = 0.08;
// A picture is covered only when hardly any of it shows.
constexpr double kPictureInset = 0.01;
// For the clip: a glyph shows when any of its points close to its edge or inside lies within.
constexpr double kClipInset = 0.02;
// The glyph's box in text space, in ems from its baseline: capitals and descenders.
constexpr double kGlyphTop = 0.72, kGlyphBottom = -0.2;
// Clip and paint outlines of more points are not looked into (a clip of a map's coast): a
// clip so made is taken to show everything, paint so made to hide nothing.
constexpr size_t kShapePointsMax = 4096;
// Covers noted on a page at most; paint beyond is taken to hide nothing.
constexpr size_t kCoversMax = 20000;
// Glyph-and-cover pairs looked into on a page at most.
constexpr long kCoverChecksMax = 20000000;
// Steps a Bezier segment is flattened into.
constexpr int kCurveSteps = 8;
// Points across and up a glyph at which covers side by side must all hold it: steps of about
// a twentieth of an em up, finer than a stroke of its letters.
constexpr int kSeamColumns = 9, kSeamRows = 17;
// The cover index's cells across and down.
constexpr int kGridCells = 32;
// A glyph whose em is narrower than this is a speck, not print to read (points). Drawing
// frames and stamps are set at 2 points and are read.
constexpr double kPrintEmMin = 1.0;
// White text: each colour byte above this.
constexpr long kWhiteByteMin = 245;
// A glyph drawn before lies under a white one when their boxes share at least this part of
// the white one's width and of its height: neighbours on a line, kerned into each other or
// drawn again a little aside, and lines set close only touch.
constexpr double kUnderShareMin = 0.5;
// A glyph of the same face whose box edges all lie within this share of the white glyph's em
// of its own is the same text drawn again (its outline, a drop shadow, a copy a size larger):
// the white letters drawn on it show as the dark copy does, which is the one written. Told by
// the em, not each letter's width, so that all the letters of a shadowed word agree.
constexpr double kEchoEmMax = 0.35;
// A soft mask lets a glyph through where it gives at least this (0..1): what a paint's own
// opacity must reach to be seen.
constexpr double kMaskShowsMin = 0.01;
// Soft masks kept on a page, paints kept in one, and paints kept over the page's masks; past
// them, what a mask lets through is not told. The page's share bounds the work of drawing many
// large masks again: each is a group read once more.
constexpr size_t kMasksMax = 64, kMaskPathsMax = 256, kMaskPagePathsMax = 1024;
// Box pairs looked into on a page for glyphs under white ones; past it, white text is taken to
// lie on something and kept.
constexpr long kUnderChecksMax = 4000000;

using Pt = PDXSight::Pt;

Pt map(const double* m, double x, double y) {
    return Pt{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// The device box around the points; false when one is not finite.
struct Bounds {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool add(Pt p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
        return true;
    }
    bool empty() const { return x0 > x1; }
};

Bounds boundsOf(const Pt* points, int n) {
    Bounds b;
    for (int i = 0; i < n; ++i)
        b.add(points[i]);
    return b;
}

// Whether paint within the device box shows anywhere: inside the clip's box and the page's.
// A box not told (not finite) is taken to show.
bool landsOnPage(GfxState* state, double x0, double y0, double x1, double y1) {
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return true;
    double cx0, cy0, cx1, cy1;
    state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
    cx0 = std::max(cx0, std::min(state->getX1(), state->getX2()));
    cy0 = std::max(cy0, std::min(state->getY1(), state->getY2()));
    cx1 = std::min(cx1, std::max(state->getX1(), state->getX2()));
    cy1 = std::min(cy1, std::max(state->getY1(), state->getY2()));
    return std::max(x0, cx0) <= std::min(x1, cx1) && std::max(y0, cy0) <= std::min(y1, cy1);
}

// Whether the current path, filled or stroked, shows anywhere on the page. The points it is
// drawn through (curves' control points too) bound it.
bool pathLands(GfxState* state, bool stroke) {
    GfxPath* path = state->getPath();
    if (path == nullptr)
        return false;
    const double* m = state->getCTM();
    Bounds b;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        for (int k = 0; k < sub->getNumPoints(); ++k)
            if (!b.add(map(m, sub->getX(k), sub->getY(k))))
                return true;
    }
    if (b.empty())
        return false;
    // A stroke reaches past its points by half its width (a hairline by half a point).
    double half = stroke ? std::max(state->getTransformedLineWidth() / 2, 0.5) : 0;
    return landsOnPage(state, b.x0 - half, b.y0 - half, b.x1 + half, b.y1 + half);
}

// The path's subpaths through the matrix, curves flattened; false past kShapePointsMax.
bool shapeOf(GfxPath* path, const double* m, PDXSight::Shape* out) {
    size_t points = 0;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        int n = sub->getNumPoints();
        std::vector<Pt> ring;
        ring.reserve((size_t)n);
        Pt last = map(m, sub->getX(0), sub->getY(0));
        ring.push_back(last);
        for (int k = 1; k < n; ++k) {
            if (sub->getCurve(k) && k + 2 < n) {
                Pt c1 = map(m, sub->getX(k), sub->getY(k));
                Pt c2 = map(m, sub->getX(k + 1), sub->getY(k + 1));
                Pt end = map(m, sub->getX(k + 2), sub->getY(k + 2));
                for (int s = 1; s <= kCurveSteps; ++s) {
                    double t = (double)s / kCurveSteps, u = 1 - t;
                    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    ring.push_back(Pt{a * last.x + b * c1.x + c * c2.x + d * end.x,
                                      a * last.y + b * c1.y + c * c2.y + d * end.y});
                }
                last = end;
                k += 2;
            } else {
                last = map(m, sub->getX(k), sub->getY(k));
                ring.push_back(last);
            }
        }
        points += ring.size();
        if (points > kShapePointsMax)
            return false;
        out->closed.push_back(sub->isClosed() ? 1 : 0);
        out->rings.push_back(std::move(ring));
    }
    Bounds b;
    for (const auto& ring : out->rings)
        for (const Pt& p : ring)
            if (!b.add(p))
                return false;
    out->x0 = b.x0;
    out->y0 = b.y0;
    out->x1 = b.x1;
    out->y1 = b.y1;
    return !b.empty();
}

// Whether p lies within half of the width of the segment a-b; a butt end stops at the end
// point, the other ends reach past it.
bool nearSegment(Pt p, Pt a, Pt b, double half, bool square) {
    double vx = b.x - a.x, vy = b.y - a.y;
    double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
    if (!square && len2 > 0 && (t < 0 || t > 1))
        return false;
    t = std::clamp(t, 0.0, 1.0);
    double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
    return dx * dx + dy * dy <= half * half;
}

// The colour components of a GfxRGB in 0..1.
void rgbOf(const GfxRGB& rgb, float out[3]) {
    out[0] = (float)colToDbl(rgb.r);
    out[1] = (float)colToDbl(rgb.g);
    out[2] = (float)colToDbl(rgb.b);
}

bool isWhite(const float rgb[3]) {
    for (int i = 0; i < 3; ++i)
        if (!(std::lround(rgb[i] * 255.0) > kWhiteByteMin))
            return false;
    return true;
}

// Whether the function gives one value wherever it is asked (a stitch of such pieces all alike,
// a sampled table of one value); out takes the value. Functions it cannot see through, and
// tables past a size, are taken to vary.
bool constantFunction(Function* f, int depth) {
    constexpr long kSamplesMax = 65536;
    if (f == nullptr || depth > 8)
        return false;
    switch (f->getType()) {
    case 2: {
        auto* e = static_cast<ExponentialFunction*>(f);
        for (int i = 0; i < f->getOutputSize(); ++i)
            if (e->getC0()[i] != e->getC1()[i])
                return false;
        return true;
    }
    case 3: {
        auto* st = static_cast<StitchingFunction*>(f);
        double first[funcMaxOutputs], next[funcMaxOutputs];
        for (int k = 0; k < st->getNumFuncs(); ++k) {
            Function* piece = st->getFunc(k);
            if (!constantFunction(piece, depth + 1) || piece->getOutputSize() > funcMaxOutputs)
                return false;
            double in = piece->getDomainMin(0);
            piece->transform(&in, k == 0 ? first : next);
            if (k > 0)
                for (int i = 0; i < piece->getOutputSize(); ++i)
                    if (next[i] != first[i])
                        return false;
        }
        return st->getNumFuncs() > 0;
    }
    case 0: {
        auto* sampled = static_cast<SampledFunction*>(f);
        long count = f->getOutputSize();
        for (int i = 0; i < f->getInputSize(); ++i) {
            count *= sampled->getSampleSize(i);
            if (count > kSamplesMax)
                return false;
        }
        const double* samples = sampled->getSamples();
        const int n = f->getOutputSize();
        if (samples == nullptr || n <= 0)
            return false;
        for (long k = n; k < count; ++k)
            if (samples[k] != samples[k % n])
                return false;
        return true;
    }
    default:
        return false;
    }
}

// Whether the shading paints all of the clip it is drawn in, and the colour at its middle: an
// axial one carried on past both ends, along an axis of some length, without a box of its
// own. uniform tells whether its colour is the same all along it; a blend mode is judged only
// from such a one.
bool fillsItsClip(GfxShading* shading, float rgb[3], bool* uniform) {
    if (shading == nullptr || shading->getType() != 2 || shading->getHasBBox())
        return false;
    auto* axial = static_cast<GfxAxialShading*>(shading);
    if (!axial->getExtend0() || !axial->getExtend1())
        return false;
    double x0, y0, x1, y1;
    axial->getCoords(&x0, &y0, &x1, &y1);
    // An axis of no length paints nothing.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) ||
        (x0 == x1 && y0 == y1))
        return false;
    GfxColor colour;
    GfxRGB middle;
    axial->getColor(0.5 * (axial->getDomain0() + axial->getDomain1()), &colour);
    shading->getColorSpace()->getRGB(&colour, &middle);
    rgbOf(middle, rgb);
    *uniform = axial->getNFuncs() > 0;
    for (int i = 0; i < axial->getNFuncs() && *uniform; ++i)
        *uniform = constantFunction(axial->getFunc(i), 0);
    return true;
}

struct RGB {
    double c[3];
};

// The colour paint leaves on the colour under it: blended in its mode, at its opacity.
RGB paintedOver(const RGB& under, const float fill[3], int mode, double alpha) {
    double source[3] = {fill[0], fill[1], fill[2]}, blended[3];
    gfxBlendRGB((GfxBlendMode)mode, under.c, source, blended);
    RGB out;
    for (int i = 0; i < 3; i++)
        out.c[i] = (1 - alpha) * under.c[i] + alpha * blended[i];
    return out;
}

// The point at (u, v) of a glyph's box, u along its advance and v up from its bottom.
Pt at(const Pt* c, double u, double v) {
    Pt bottom{c[0].x + u * (c[1].x - c[0].x), c[0].y + u * (c[1].y - c[0].y)};
    Pt top{c[3].x + u * (c[2].x - c[3].x), c[3].y + u * (c[2].y - c[3].y)};
    return Pt{bottom.x + v * (top.x - bottom.x), bottom.y + v * (top.y - bottom.y)};
}

// Nine points spread over the glyph's box, inset from its edges by the share.
int samples(const Pt* corner, double inset, Pt* out) {
    const double s[3] = {inset, 0.5, 1 - inset};
    int n = 0;
    for (double u : s)
        for (double v : s)
            out[n++] = at(corner, u, v);
    return n;
}

} // namespace

bool PDXSight::Shape::holds(Pt p) const {
    const double m = halfWidth;
    if (p.x < x0 - m || p.x > x1 + m || p.y < y0 - m || p.y > y1 + m)
        return false;
    if (filled) {
        // Crossings of a ray from p to the right: counted for even-odd, summed by direction
        // for non-zero.
        int winding = 0, crossings = 0;
        for (const auto& ring : rings) {
            size_t n = ring.size();
            for (size_t i = 0; i < n; ++i) {
                Pt a = ring[i], b = ring[(i + 1) % n];
                if ((a.y <= p.y) == (b.y <= p.y))
                    continue;
                double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > p.x) {
                    winding += b.y > a.y ? 1 : -1;
                    ++crossings;
                }
            }
        }
        if (evenOdd ? (crossings & 1) != 0 : winding != 0)
            return true;
    }
    if (m > 0) {
        for (size_t r = 0; r < rings.size(); ++r) {
            const auto& ring = rings[r];
            size_t n = ring.size();
            if (n == 1 && nearSegment(p, ring[0], ring[0], m, true))
                return true;
            size_t edges = closed[r] ? n : n - 1;
            for (size_t i = 0; i < edges; ++i)
                if (nearSegment(p, ring[i], ring[(i + 1) % n], m, squareEnds || closed[r]))
                    return true;
        }
    }
    return false;
}

PDXSight::~PDXSight() {
    reset();
}

void PDXSight::reset() {
    glyphs_.clear();
    state_.clear();
    covers_.clear();
    shapes_.clear();
    clipShape_.clear();
    for (void* clip : heldClips_)
        GfxState::releaseClipPath(static_cast<GfxState::SharedClipPath*>(clip));
    heldClips_.clear();
    current_ = -1;
    hiddenCount_ = 0;
    fillStamp_ = 0;
    painted_ = false;
    inked_.clear();
    underBudget_ = kUnderChecksMax;
    masks_.clear();
    maskPaths_ = 0;
    maskOpen_ = maskUnknown_ = false;
}

bool PDXSight::clipShapes(GfxState* state, std::vector<int>* out) {
    int n = state->getClipPathCount();
    for (int i = 0; i < n; ++i) {
        GfxState::SharedClipPath* clip = state->clipPathArray[i];
        auto found = clipShape_.find(clip);
        int index;
        if (found != clipShape_.end()) {
            index = found->second;
        } else {
            Shape shape;
            GfxPath* path = clip->path;
            index = -1;
            if (path != nullptr && shapeOf(path, path->clipMatrix, &shape)) {
                shape.evenOdd = path->clipType == clipEvenOdd;
                index = (int)shapes_.size();
                shapes_.push_back(std::move(shape));
            }
            clipShape_.emplace(clip, index);
            heldClips_.push_back(GfxState::retainClipPath(clip));
        }
        if (index < 0)
            return false;
        out->push_back(index);
    }
    return true;
}

int PDXSight::noteGlyph(GfxState* state, double dx, double dy, bool blank, bool layer) {
    const double size = state->getFontSize();
    const double* tm = state->textMat;
    const double* ctm = state->getCTM();
    // The em along the baseline, on the page. A layer is never seen, whatever its size.
    if (!blank && !layer) {
        double ex = size * (ctm[0] * tm[0] + ctm[2] * tm[1]);
        double ey = size * (ctm[1] * tm[0] + ctm[3] * tm[1]);
        if (!(ex * ex + ey * ey >= kPrintEmMin * kPrintEmMin))
            return -1;
    }
    // Seeing the clip only, a glyph no clip nor mask can hide is seen wherever it lies.
    const bool masked =
        !blank && !layer && state->softMask >= 0 && (size_t)state->softMask < masks_.size();
    if (clipOnly_ && (blank || state->getClipPathCount() <= 0) && !masked)
        return 0;
    Glyph g;
    const double x = state->getLineX(), y = state->getLineY() + state->getRise();
    // The glyph's own width: character and word spacing move the pen past it.
    double own = dx - (state->getCharSpace() + (blank ? state->getWordSpace() : 0)) *
                          state->getHorizScaling();
    if (!(own > 0))
        own = dx > 0 ? dx : 0;
    double left = 0, right = own, bottom = kGlyphBottom * size, top = kGlyphTop * size;
    // Set vertically: the glyph stands an em wide about the pen, down to the next one.
    if (dx == 0 && dy != 0) {
        left = -size / 2;
        right = size / 2;
        bottom = dy;
        top = 0;
    } else if (own == 0) {
        right = size / 2;
    }
    const double corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int i = 0; i < 4; ++i) {
        Pt text = map(tm, x + corners[i][0], y + corners[i][1]);
        g.corner[i] = map(ctm, text.x, text.y);
    }
    // A blank shows nothing but the gap between words, which it keeps wherever it lies.
    if (!blank && state->getClipPathCount() > 0) {
        std::vector<int>& clips = clipScratch_;
        clips.clear();
        if (clipShapes(state, &clips) && !clips.empty()) {
            Pt points[9];
            int n = samples(g.corner, kClipInset, points);
            bool shows = false;
            for (int k = 0; k < n && !shows; ++k) {
                bool inside = true;
                for (int c : clips)
                    inside = inside && shapes_[(size_t)c].holds(points[k]);
                shows = inside;
            }
            if (!shows)
                return -1;
        }
    }
    if (masked && maskHides(masks_[(size_t)state->softMask], g.corner))
        return -1;
    // No glyph recorded: no paint is either (notePath and the rest wait for a glyph).
    if (clipOnly_)
        return 0;
    // The colour the glyph is painted in; a fill is read once for all the glyphs it paints.
    GfxRGB rgb;
    int render = state->getRender() & 3;
    if (render == 1 && state->getStrokeColorSpace() != nullptr) {
        state->getStrokeRGB(&rgb);
        rgbOf(rgb, g.rgb);
    } else {
        if (fillStamp_ != state->getFillStamp() || fillStamp_ == 0) {
            if (state->getFillColorSpace() != nullptr)
                state->getFillRGB(&rgb);
            else
                rgb = GfxRGB{0, 0, 0};
            rgbOf(rgb, fillRGB_);
            fillStamp_ = state->getFillStamp();
        }
        std::copy(fillRGB_, fillRGB_ + 3, g.rgb);
    }
    g.knockout = state->knockoutGroup;
    g.blank = blank;
    g.layer = layer;
    g.picture = false;
    g.paper = false;
    const int mode = state->getRender();
    if (!painted_ && !blank && !layer)
        g.paper = whiteOnPaper(state, mode, g);
    // Paint of its own that white text drawn later over it may lie on (a clip alone paints
    // nothing).
    if (!blank && !layer && !g.paper && mode != 7) {
        GfxFont* font = state->getFont();
        const Bounds b = boundsOf(g.corner, 4);
        inked_.push_back(Box{b.x0, b.y0, b.x1, b.y1,
                             font != nullptr && font->getType() != fontType3 && !state->inType3Glyph
                                 ? static_cast<const void*>(font)
                                 : nullptr});
    }
    glyphs_.push_back(g);
    return (int)glyphs_.size() - 1;
}

bool PDXSight::whiteOnPaper(GfxState* state, int mode, const Glyph& g) {
    // Text that is also a clip (modes 4 to 6) shows whatever is painted through it later.
    if (mode > 2)
        return false;
    GfxFont* font = state->getFont();
    if (font == nullptr || state->inType3Glyph)
        return false;
    // A Type 3 glyph paints as its procedure does: white only when that paints in the text's
    // colours alone (filled, and stroked where it strokes) and they are white.
    bool strokes = mode == 2;
    if (font->getType() == fontType3) {
        if (mode != 0 ||
            (state->type3Paint != gfxType3FillColour && state->type3Paint != gfxType3FillAndStroke))
            return false;
        strokes = state->type3Paint == gfxType3FillAndStroke;
    }
    // White only where every paint the mode uses is: an outline drawn black round white
    // letters shows them.
    if (!isWhite(g.rgb))
        return false;
    if (strokes) {
        GfxRGB stroke;
        float rgb[3];
        if (state->getStrokeColorSpace() == nullptr)
            return false;
        state->getStrokeRGB(&stroke);
        rgbOf(stroke, rgb);
        if (!isWhite(rgb))
            return false;
    }
    // Text drawn before it whose box lies under the glyph's is the ground it shows on.
    const Bounds box = boundsOf(g.corner, 4);
    const double x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    const double needX = kUnderShareMin * (x1 - x0), needY = kUnderShareMin * (y1 - y0);
    const double* tm = state->textMat;
    const double* ctm = state->getCTM();
    const double echo = kEchoEmMax * state->getFontSize() *
                        std::hypot(ctm[0] * tm[0] + ctm[2] * tm[1], ctm[1] * tm[0] + ctm[3] * tm[1]);
    // A copy of its own under it makes the white glyph a highlight of that text, whatever
    // its neighbours' copies (a shadow set aside lies partly under the next letter too).
    bool ground = false;
    for (const Box& b : inked_) {
        if (--underBudget_ < 0)
            return false;
        if (b.font == font && std::fabs(b.x0 - x0) <= echo && std::fabs(b.x1 - x1) <= echo &&
            std::fabs(b.y0 - y0) <= echo && std::fabs(b.y1 - y1) <= echo)
            return true;
        ground = ground || (std::min(x1, b.x1) - std::max(x0, b.x0) > needX &&
                            std::min(y1, b.y1) - std::max(y0, b.y0) > needY);
    }
    return !ground;
}

int PDXSight::notePictureItem(GfxState* state) {
    if (clipOnly_)
        return 0;
    Glyph g;
    const double* m = state->getCTM();
    g.corner[0] = map(m, 0, 0);
    g.corner[1] = map(m, 1, 0);
    g.corner[2] = map(m, 1, 1);
    g.corner[3] = map(m, 0, 1);
    for (const Pt& p : g.corner)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return -1;
    g.rgb[0] = g.rgb[1] = g.rgb[2] = 0;
    g.knockout = state->knockoutGroup;
    g.blank = g.layer = g.paper = false;
    g.picture = true;
    glyphs_.push_back(g);
    return (int)glyphs_.size() - 1;
}

void PDXSight::addCover(GfxState* state, Cover c, int shape) {
    // A Type 3 glyph's own paint is text, which covers nothing.
    if (covers_.size() >= kCoversMax || state->inType3Glyph)
        return;
    if (!clipShapes(state, &c.clips))
        return;
    // The device space is the page's own, however the page is turned: its box bounds what
    // a shading with no clip path paints.
    double cx0 = std::min(state->getX1(), state->getX2());
    double cy0 = std::min(state->getY1(), state->getY2());
    double cx1 = std::max(state->getX1(), state->getX2());
    double cy1 = std::max(state->getY1(), state->getY2());
    for (int clip : c.clips) {
        const Shape& s = shapes_[(size_t)clip];
        cx0 = std::max(cx0, s.x0);
        cy0 = std::max(cy0, s.y0);
        cx1 = std::min(cx1, s.x1);
        cy1 = std::min(cy1, s.y1);
    }
    if (shape >= 0) {
        const Shape& s = shapes_[(size_t)shape];
        cx0 = std::max(cx0, s.x0 - s.halfWidth);
        cy0 = std::max(cy0, s.y0 - s.halfWidth);
        cx1 = std::min(cx1, s.x1 + s.halfWidth);
        cy1 = std::min(cy1, s.y1 + s.halfWidth);
    }
    if (!(cx1 > cx0 && cy1 > cy0))
        return;
    c.after = (int)glyphs_.size();
    c.x0 = cx0;
    c.y0 = cy0;
    c.x1 = cx1;
    c.y1 = cy1;
    c.shape = shape;
    c.blend = state->getBlendMode();
    c.knockout = state->knockoutGroup;
    c.knocksOut = state->knocksOut;
    covers_.push_back(std::move(c));
}

void PDXSight::notePath(GfxState* state, bool stroke, bool fill, bool evenOdd) {
    painted_ = painted_ || ((stroke || fill) && pathLands(state, stroke));
    // Paint under a soft mask shows where the mask lets it: nothing is known to be covered.
    if (glyphs_.empty() || state->inSoftMask || state->softMasked || (!stroke && !fill))
        return;
    addPathCover(state, stroke, fill, evenOdd, nullptr, false);
}

void PDXSight::addPathCover(GfxState* state, bool stroke, bool fill, bool evenOdd,
                            const float* colour, bool varied) {
    double* dash;
    int dashes;
    double phase;
    state->getLineDash(&dash, &dashes, &phase);
    double half = stroke && dashes == 0 ? state->getTransformedLineWidth() / 2 : 0;
    if (!fill && !(half > 0))
        return;
    Shape shape;
    if (!shapeOf(state->getPath(), state->getCTM(), &shape))
        return;
    shape.filled = fill;
    shape.evenOdd = evenOdd;
    shape.halfWidth = half;
    shape.squareEnds = state->getLineCap() != 0;
    Cover c;
    if (colour != nullptr) {
        std::copy(colour, colour + 3, c.rgb);
    } else {
        GfxRGB rgb;
        if (fill)
            state->getFillRGB(&rgb);
        else
            state->getStrokeRGB(&rgb);
        rgbOf(rgb, c.rgb);
    }
    c.alpha = (fill ? state->getFillOpacity() : state->getStrokeOpacity()) * state->groupAlpha;
    c.picture = false;
    c.varied = varied;
    c.opaque = true;
    addShapeCover(state, std::move(c), std::move(shape));
}

void PDXSight::notePatternPath(GfxState* state, bool stroke, bool fill, bool evenOdd) {
    painted_ = painted_ || pathLands(state, stroke);
    if (glyphs_.empty() || state->inSoftMask || state->softMasked)
        return;
    // A shading pattern that paints all of the path is paint like any other; a tiling one may
    // leave gaps between its cells. One with a graphics state of its own (an opacity, a blend
    // mode) or a matrix that flattens it to nothing is not looked into.
    auto shadingOf = [](GfxPattern* pattern, float rgb[3], bool* uniform) {
        if (pattern == nullptr || pattern->getType() != 2)
            return false;
        auto* shading = static_cast<GfxShadingPattern*>(pattern);
        const double* m = shading->getMatrix();
        const double det = m[0] * m[3] - m[1] * m[2];
        return !shading->hasExtGState() && std::isfinite(det) && std::fabs(det) > 1e-9 &&
               fillsItsClip(shading->getShading(), rgb, uniform);
    };
    float rgb[3];
    bool uniform = false;
    if (fill && shadingOf(state->getFillPattern(), rgb, &uniform))
        addPathCover(state, false, true, evenOdd, rgb, !uniform);
    if (stroke && shadingOf(state->getStrokePattern(), rgb, &uniform))
        addPathCover(state, true, false, evenOdd, rgb, !uniform);
}

void PDXSight::noteShading(GfxState* state, GfxShading* shading) {
    // A shading fills its clip, as far as the page goes.
    if (!painted_) {
        double x0, y0, x1, y1;
        state->getClipBBox(&x0, &y0, &x1, &y1);
        painted_ = landsOnPage(state, x0, y0, x1, y1);
    }
    if (glyphs_.empty() || state->inSoftMask || state->softMasked)
        return;
    // Only a shading known to fill all of its clip covers.
    Cover c;
    bool uniform = false;
    if (!fillsItsClip(shading, c.rgb, &uniform))
        return;
    c.varied = !uniform;
    c.alpha = state->getFillOpacity() * state->groupAlpha;
    c.picture = true;
    c.opaque = true;
    addCover(state, std::move(c), -1);
}

void PDXSight::notePicture(GfxState* state, bool opaque) {
    const double* m = state->getCTM();
    const Pt corner[4] = {map(m, 0, 0), map(m, 1, 0), map(m, 1, 1), map(m, 0, 1)};
    Bounds b;
    bool finite = true;
    for (const Pt& p : corner)
        finite = b.add(p) && finite;
    if (!painted_)
        painted_ = !finite || landsOnPage(state, b.x0, b.y0, b.x1, b.y1);
    if (!finite || glyphs_.empty() || (opaque && (state->inSoftMask || state->softMasked)))
        return;
    Shape shape;
    shape.rings.push_back({corner[0], corner[1], corner[2], corner[3]});
    shape.closed.push_back(1);
    shape.x0 = b.x0;
    shape.y0 = b.y0;
    shape.x1 = b.x1;
    shape.y1 = b.y1;
    Cover c;
    c.rgb[0] = c.rgb[1] = c.rgb[2] = 0;
    c.alpha = state->getFillOpacity() * state->groupAlpha;
    c.picture = true;
    c.opaque = opaque;
    addShapeCover(state, std::move(c), std::move(shape));
}

// The shape is kept only while a cover uses it.
void PDXSight::addShapeCover(GfxState* state, Cover cover, Shape shape) {
    int index = (int)shapes_.size();
    shapes_.push_back(std::move(shape));
    size_t before = covers_.size();
    addCover(state, std::move(cover), index);
    // Only when nothing came after it: the cover's clip may have added shapes of its own,
    // which the clip cache names.
    if (covers_.size() == before && shapes_.size() == (size_t)index + 1)
        shapes_.pop_back();
}

bool PDXSight::insideAll(const Cover& c, const Pt* points, int n) const {
    for (int k = 0; k < n; ++k) {
        const Pt p = points[k];
        if (p.x < c.x0 || p.x > c.x1 || p.y < c.y0 || p.y > c.y1)
            return false;
        if (c.shape >= 0 && !shapes_[(size_t)c.shape].holds(p))
            return false;
        for (int clip : c.clips)
            if (!shapes_[(size_t)clip].holds(p))
                return false;
    }
    return true;
}

bool PDXSight::covers(const Cover& c, const Glyph& g, double inset) const {
    Pt points[9];
    int n = samples(g.corner, inset, points);
    return insideAll(c, points, n);
}

// Whether paint in a blend mode leaves the glyph unseen: the paint over the glyph and the
// paint over each backdrop beside it come out (nearly) alike. The backdrop is the last opaque
// paint drawn before the glyph that holds it, or bare white paper; a picture stands for both
// black and white. The page is drawn as an isolated group on the paper, so over bare paper
// the paint shows its own colour.
bool PDXSight::blendHides(const Cover& c, const Glyph& g, int mark) const {
    const RGB white = {{1, 1, 1}}, black = {{0, 0, 0}};
    const RGB text = {{g.rgb[0], g.rgb[1], g.rgb[2]}};
    // A gradient's colour over the glyph is not known from one point of it.
    if (c.varied)
        return false;
    const RGB shown = paintedOver(text, c.rgb, c.blend, c.alpha);
    struct Backdrop {
        RGB colour;
        bool painted;
    };
    Backdrop around[2] = {{white, false}, {white, false}};
    int count = 1;
    for (size_t i = covers_.size(); i-- > 0;) {
        const Cover& under = covers_[i];
        if (under.after > mark || !(under.picture || (under.alpha >= kHidingAlphaMin &&
                                                      under.blend == gfxBlendNormal)))
            continue;
        if (!covers(under, g, kCoverInset))
            continue;
        if (under.picture || under.varied) {
            around[0] = {black, true};
            around[1] = {white, true};
            count = 2;
        } else {
            around[0] = {{{under.rgb[0], under.rgb[1], under.rgb[2]}}, true};
        }
        break;
    }
    for (int b = 0; b < count; ++b) {
        const RGB next = paintedOver(around[b].colour, c.rgb,
                                     around[b].painted ? c.blend : gfxBlendNormal, c.alpha);
        for (int i = 0; i < 3; i++)
            if (std::fabs(shown.c[i] - next.c[i]) > kBlendedContrastMax)
                return false;
    }
    return true;
}

bool PDXSight::coveredTogether(const Glyph& g, int mark,
                               const std::vector<std::vector<int>>& grid, double gx0,
                               double gy0, double cw, double ch, long& budget) const {
    auto cell = [&](double v, double from, double step) {
        if (!(step > 0))
            return 0;
        return std::clamp((int)((v - from) / step), 0, kGridCells - 1);
    };
    // Whether each point lies under some opaque cover drawn after the glyph.
    auto held = [&](const Pt* points, int n) {
        for (int k = 0; k < n; ++k) {
            const Pt p = points[k];
            const auto& list =
                grid[(size_t)cell(p.y, gy0, ch) * kGridCells + cell(p.x, gx0, cw)];
            bool under = false;
            for (auto it = std::lower_bound(
                     list.begin(), list.end(), mark,
                     [&](int i, int m) { return covers_[(size_t)i].after <= m; });
                 it != list.end() && !under && budget > 0; ++it, --budget) {
                const Cover& c = covers_[(size_t)*it];
                under = c.alpha >= kHidingAlphaMin && c.blend == gfxBlendNormal &&
                        insideAll(c, &p, 1);
            }
            if (!under)
                return false;
        }
        return true;
    };
    // The nine points first, which most glyphs beside covers fail at once; then a finer grid,
    // so that a gap between the covers as narrow as a stroke is not passed over.
    Pt points[9];
    if (!held(points, samples(g.corner, kCoverInset, points)))
        return false;
    for (int i = 0; i < kSeamColumns; ++i)
        for (int j = 0; j < kSeamRows; ++j) {
            Pt p = at(g.corner, kCoverInset + (1 - 2 * kCoverInset) * i / (kSeamColumns - 1),
                      kCoverInset + (1 - 2 * kCoverInset) * j / (kSeamRows - 1));
            if (!held(&p, 1))
                return false;
        }
    return true;
}

bool PDXSight::beginMask() {
    if (maskOpen_ || masks_.size() >= kMasksMax || maskPaths_ >= kMaskPagePathsMax)
        return false;
    masks_.emplace_back();
    maskOpen_ = true;
    maskUnknown_ = false;
    return true;
}

void PDXSight::noteMaskUnknown() {
    maskUnknown_ = maskUnknown_ || maskOpen_;
}

void PDXSight::noteMaskPath(GfxState* state, bool stroke, bool fill, bool evenOdd) {
    if (!maskOpen_ || maskUnknown_ || (!stroke && !fill))
        return;
    Mask& mask = masks_.back();
    double* dash;
    int dashes;
    double phase;
    state->getLineDash(&dash, &dashes, &phase);
    // A dashed stroke, a blend mode or a mask within the mask: not told.
    Shape shape;
    std::vector<int> clips;
    if (state->softMasked || state->getBlendMode() != gfxBlendNormal || (stroke && dashes != 0) ||
        mask.paths >= kMaskPathsMax || maskPaths_ >= kMaskPagePathsMax ||
        !shapeOf(state->getPath(), state->getCTM(), &shape) || !clipShapes(state, &clips)) {
        maskUnknown_ = true;
        return;
    }
    ++mask.paths;
    ++maskPaths_;
    shape.evenOdd = evenOdd;
    shape.squareEnds = state->getLineCap() != 0;
    // Luminosity by the usual weights of red, green and blue; of CMYK ink, as the backdrop's.
    auto add = [&](Shape s, const GfxRGB& rgb, double alpha, GfxColorSpace* space,
                   const GfxColor* colour) {
        MaskPaint paint;
        paint.x0 = s.x0 - s.halfWidth;
        paint.y0 = s.y0 - s.halfWidth;
        paint.x1 = s.x1 + s.halfWidth;
        paint.y1 = s.y1 + s.halfWidth;
        for (int clip : clips) {
            const Shape& c = shapes_[(size_t)clip];
            paint.x0 = std::max(paint.x0, c.x0);
            paint.y0 = std::max(paint.y0, c.y0);
            paint.x1 = std::min(paint.x1, c.x1);
            paint.y1 = std::min(paint.y1, c.y1);
        }
        paint.clips = clips;
        if (space != nullptr && space->getMode() == csDeviceCMYK) {
            double c[4];
            for (int i = 0; i < 4; ++i)
                c[i] = std::clamp(colToDbl(colour->c[i]), 0.0, 1.0);
            paint.value = (float)(1 - std::min(1.0, 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2] + c[3]));
        } else {
            paint.value =
                (float)(0.3 * colToDbl(rgb.r) + 0.59 * colToDbl(rgb.g) + 0.11 * colToDbl(rgb.b));
        }
        paint.alpha = (float)alpha;
        paint.shape = (int)shapes_.size();
        shapes_.push_back(std::move(s));
        mask.paints.push_back(std::move(paint));
    };
    GfxRGB rgb;
    if (fill) {
        Shape filled = shape;
        filled.filled = true;
        state->getFillRGB(&rgb);
        add(std::move(filled), rgb, state->getFillOpacity(), state->getFillColorSpace(),
            state->getFillColor());
    }
    if (stroke) {
        shape.filled = false;
        shape.halfWidth = state->getTransformedLineWidth() / 2;
        state->getStrokeRGB(&rgb);
        add(std::move(shape), rgb, state->getStrokeOpacity(), state->getStrokeColorSpace(),
            state->getStrokeColor());
    }
}

int PDXSight::endMask(bool luminosity, double backdrop, const float* transfer) {
    if (!maskOpen_)
        return -1;
    maskOpen_ = false;
    if (maskUnknown_) {
        masks_.pop_back();
        return -1;
    }
    Mask& mask = masks_.back();
    mask.luminosity = luminosity;
    mask.backdrop = luminosity ? (float)std::clamp(backdrop, 0.0, 1.0) : 0.0f;
    if (transfer != nullptr)
        mask.transfer.assign(transfer, transfer + 256);
    return (int)masks_.size() - 1;
}

namespace {

// Whether the segment a-b meets the box (edges included).
bool segmentMeetsBox(Pt a, Pt b, double x0, double y0, double x1, double y1) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Each side of the box cuts the segment's span down to the part within it.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

enum class Reach { none, part, whole };

// How much of the box the shape paints: a filled outline none of whose edges meets the box
// holds all of it or none; a stroke's band is taken to reach only a part.
Reach reachOf(const PDXSight::Shape& s, double x0, double y0, double x1, double y1) {
    const double m = s.halfWidth;
    if (s.x1 + m < x0 || s.x0 - m > x1 || s.y1 + m < y0 || s.y0 - m > y1)
        return Reach::none;
    if (!s.filled)
        return m > 0 ? Reach::part : Reach::none;
    for (const auto& ring : s.rings) {
        const size_t n = ring.size();
        for (size_t i = 0; i < n; ++i)
            if (segmentMeetsBox(ring[i], ring[(i + 1) % n], x0, y0, x1, y1))
                return Reach::part;
    }
    if (s.holds(Pt{0.5 * (x0 + x1), 0.5 * (y0 + y1)}))
        return Reach::whole;
    return m > 0 ? Reach::part : Reach::none;
}

} // namespace

bool PDXSight::maskHides(const Mask& mask, const Pt* corner) const {
    // The box the glyph's ink lies in, as covers judge it; the mask must let nothing through
    // anywhere in it. The value is bounded from above and below over the box: paint reaching
    // all of it moves both bounds, paint reaching a part of it only widens them (a fine screen
    // of black dots over white hides no glyph).
    const double in = kCoverInset, out = 1 - kCoverInset;
    const Pt inner[4] = {at(corner, in, in), at(corner, out, in), at(corner, out, out),
                         at(corner, in, out)};
    const Bounds box = boundsOf(inner, 4);
    if (box.empty())
        return false;
    double low = mask.backdrop, high = mask.backdrop;
    for (const MaskPaint& paint : mask.paints) {
        if (paint.x1 < box.x0 || paint.x0 > box.x1 || paint.y1 < box.y0 || paint.y0 > box.y1)
            continue;
        Reach reach = reachOf(shapes_[(size_t)paint.shape], box.x0, box.y0, box.x1, box.y1);
        for (size_t i = 0; i < paint.clips.size() && reach != Reach::none; ++i) {
            const Reach clip =
                reachOf(shapes_[(size_t)paint.clips[i]], box.x0, box.y0, box.x1, box.y1);
            if (clip != Reach::whole)
                reach = clip;
        }
        if (reach == Reach::none)
            continue;
        // The group's paint composed over what is under it: a luminosity mask takes the
        // colour's luminosity, an alpha mask how opaque the paint is.
        const double a = std::clamp((double)paint.alpha, 0.0, 1.0);
        const double value = mask.luminosity ? paint.value : 1.0;
        const double up = (1 - a) * high + a * value, down = (1 - a) * low + a * value;
        if (reach == Reach::whole) {
            high = up;
            low = down;
        } else {
            high = std::max(high, up);
            low = std::min(low, down);
        }
    }
    if (mask.transfer.empty())
        return high < kMaskShowsMin;
    // The transfer function need not rise: every step between the bounds must stay dark.
    const long from = (long)std::floor(std::clamp(low, 0.0, 1.0) * 255);
    const long to = (long)std::ceil(std::clamp(high, 0.0, 1.0) * 255);
    for (long k = from; k <= to; ++k)
        if (mask.transfer[(size_t)k] >= kMaskShowsMin)
            return false;
    return true;
}

void PDXSight::settle() {
    state_.assign(glyphs_.size(), kSeen);
    hiddenCount_ = 0;
    if (glyphs_.empty())
        return;
    // White on the bare paper, with nothing after it to bring it out.
    if (covers_.empty()) {
        for (size_t m = 0; m < glyphs_.size(); ++m)
            if (glyphs_[m].paper) {
                state_[m] = kHidden;
                ++hiddenCount_;
            }
        return;
    }
    // Covers indexed by place: each cell lists the covers over it, in drawing order.
    double gx0 = covers_[0].x0, gy0 = covers_[0].y0, gx1 = covers_[0].x1, gy1 = covers_[0].y1;
    for (const Cover& c : covers_) {
        gx0 = std::min(gx0, c.x0);
        gy0 = std::min(gy0, c.y0);
        gx1 = std::max(gx1, c.x1);
        gy1 = std::max(gy1, c.y1);
    }
    const double cw = (gx1 - gx0) / kGridCells, ch = (gy1 - gy0) / kGridCells;
    auto cell = [&](double v, double from, double step) {
        if (!(step > 0))
            return 0;
        return std::clamp((int)((v - from) / step), 0, kGridCells - 1);
    };
    std::vector<std::vector<int>> grid((size_t)kGridCells * kGridCells);
    for (size_t i = 0; i < covers_.size(); ++i) {
        const Cover& c = covers_[i];
        if (!c.opaque)
            continue;
        int ax = cell(c.x0, gx0, cw), bx = cell(c.x1, gx0, cw);
        int ay = cell(c.y0, gy0, ch), by = cell(c.y1, gy0, ch);
        for (int y = ay; y <= by; ++y)
            for (int x = ax; x <= bx; ++x)
                grid[(size_t)y * kGridCells + x].push_back((int)i);
    }
    // Covers asked about on a page at most: a map whose labels and fills take turns by the
    // thousand is not looked into past it, and what is left is taken as seen.
    long budget = kCoverChecksMax;
    std::vector<char> byPicture(glyphs_.size(), 0);
    bool seen = false;
    for (size_t m = 0; m < glyphs_.size(); ++m) {
        const Glyph& g = glyphs_[m];
        if (g.layer || g.blank)
            continue;
        Pt centre = at(g.corner, 0.5, 0.5);
        if (centre.x < gx0 || centre.x > gx1 || centre.y < gy0 || centre.y > gy1) {
            if (g.paper) {
                state_[m] = kHidden;
                ++hiddenCount_;
            }
            seen = seen || !(g.picture || g.paper);
            continue;
        }
        const auto& list = grid[(size_t)cell(centre.y, gy0, ch) * kGridCells +
                                cell(centre.x, gx0, cw)];
        // The glyph's middle, which every cover of it holds: most covers of its cell are
        // told apart by their boxes alone.
        bool hidden = false;
        // White on the paper shows only in the colour a blend mode gives it.
        bool brought = false;
        for (auto it = std::lower_bound(list.begin(), list.end(), (int)m,
                                        [&](int i, int mark) { return covers_[(size_t)i].after <= mark; });
             it != list.end() && !hidden && budget > 0; ++it, --budget) {
            const Cover& c = covers_[(size_t)*it];
            if (centre.x < c.x0 || centre.x > c.x1 || centre.y < c.y0 || centre.y > c.y1)
                continue;
            if (c.alpha < kHidingAlphaMin || (g.picture && c.blend != gfxBlendNormal) ||
                !covers(c, g, g.picture ? kPictureInset : kCoverInset))
                continue;
            // In a knockout group paint covers what the group drew before it whatever its mode.
            hidden = c.blend == gfxBlendNormal || (c.knocksOut && c.knockout == g.knockout) ||
                     blendHides(c, g, (int)m);
            if (hidden)
                byPicture[m] = !g.picture && c.picture && c.shape >= 0;
            else
                brought = true;
        }
        if (g.paper && !brought)
            hidden = true;
        // Covers side by side, each holding a part of the glyph (a redaction drawn as two
        // boxes, a glyph on their seam): each of its points under some opaque cover.
        if (!hidden && !g.picture && budget > 0)
            hidden = coveredTogether(g, (int)m, grid, gx0, gy0, cw, ch, budget);
        if (hidden) {
            state_[m] = kHidden;
            ++hiddenCount_;
        } else {
            seen = seen || !(g.blank || g.picture);
        }
    }
    // A page that shows no text but under its pictures is a scan laid over its recognised
    // text: that text is kept as the page's text layer.
    if (!seen) {
        for (size_t m = 0; m < glyphs_.size(); ++m)
            if (byPicture[m]) {
                state_[m] = kLayer;
                --hiddenCount_;
            }
    }
}

std::vector<char> PDXSight::covered() const {
    std::vector<char> out(state_.size(), 0);
    for (size_t m = 0; m < state_.size(); ++m)
        out[m] = state_[m] == kHidden ? 1 : 0;
    return out;
}
