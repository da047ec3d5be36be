#include "image/PDXPictureRendering.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "image/ImageLimits.h"
#include "image/ImageLoaders.h"
#include "image/JXCanvas.h"
#include "image/PDXImageKit.h"
#include "image/PDXPathConversions.h"
#include "image/PictureCanvas.h"
#include "image/PictureNames.h"
#include "image/internal/RenderedPictureCache.h"
#include "image/internal/ShadingPainters.h"
#include "pdf/Dict.h"
#include "pdf/Object.h"
#include "pdf/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using jx_image::ClipBounds;
using jx_image::kNameSize;
using jx_image::partOfCanvas;
using jx_image::PictureCanvas;
using jx_image::PictureKey;
using jx_image::pictureName;
using jx_image::picturePath;
using jx_image::pixelRectOf;
using jx_image::RenderedPictureCache;
using jx_image::scaledContextSize;

namespace {

bool hasArea(JXRect r) {
    return r.size.width > 0 && r.size.height > 0;
}

JXRect rectOf(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// The part of box inside the wp x hp context; out (when given) gets it measured from the top.
JXRect visiblePart(JXRect box, float wp, float hp, JXRect* out) {
    JXRect i = JXRectIntersection(box, rectOf(0, 0, wp, hp));
    if (out) {
        *out = rectOf(i.origin.x, hp - i.origin.y - i.size.height, i.size.width, i.size.height);
    }
    return i;
}

// A shading is drawn at 150 dots per inch at most, and in two million pixels at most (about
// 170 dots per inch over a letter page). A smooth fill shows nothing more at a finer
// resolution, while its drawing and its picture's compression cost every pixel: at the 300 of
// the callers, a page of shadings took seconds.
const double kMaxShadingPixelsPerPoint = 150.0 / 72.0;
const double kMaxShadingPixels = 2.0 * 1024 * 1024;

// The bottom-up picture of the part of a ws x hs canvas under the visible rectangle (page
// units), clipped by the clip paths, its canvas mapping page space by page. False when none of
// it lies on the canvas or its buffer cannot be had.
bool createVisiblePicture(PictureCanvas& pic, JXRect visible, int ws, int hs, JXTransform scale,
                          JXTransform page, JXArray* clipPaths) {
    int part[4];
    if (!partOfCanvas(pixelRectOf(visible, scale), ws, hs, part) ||
        !pic.create(part[0], part[1], part[2], part[3], true, scale)) {
        return false;
    }
    pic.clipWith(clipPaths, nullptr);
    pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(page));
    return true;
}

unsigned char toByte(GfxColorComp v) {
    long b = ((long)v * 255 + 32768) >> 16;
    return (unsigned char)(b < 0 ? 0 : b > 255 ? 255 : b);
}

agg::trans_affine floatMatrix(const double* m) {
    return agg::trans_affine((float)m[0], (float)m[1], (float)m[2], (float)m[3], (float)m[4],
                             (float)m[5]);
}

// The colours at the start and the end of an axial shading's domain, the two it is drawn
// between.
void axialEnds(GfxAxialShading* shading, JXCanvas::Color ends[2]) {
    double t[2] = {shading->getDomain0(), shading->getDomain1()};
    for (int k = 0; k < 2; ++k) {
        GfxColor c;
        GfxRGB rgb;
        shading->getColor(t[k], &c);
        shading->getColorSpace()->getRGB(&c, &rgb);
        ends[k] = JXCanvas::Color(toByte(rgb.r), toByte(rgb.g), toByte(rgb.b), 255);
    }
}

// The first number of a picture's key, by kind.
const int kShadingPicture = 1;
const int kClippedPicture = 2;

// The whole file at path, after its length; false when it cannot be read or is too long to
// be worth keying.
bool addFileBytes(PictureKey& key, const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        return false;
    }
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    ok = size >= 0 && (size_t)size <= jx_image::RenderedPictureCache::kLongestKey &&
         fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        std::vector<unsigned char> bytes((size_t)size);
        ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size() && fgetc(f) == EOF;
        key.add(size);
        key.addBytes(bytes.data(), bytes.size());
    }
    fclose(f);
    return ok;
}

void addTransform(PictureKey& key, JXTransform t) {
    const float v[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    for (float f : v) {
        key.add(f);
    }
}

void addColour(PictureKey& key, const JXCanvas::Color& c) {
    const unsigned char v[4] = {c.r, c.g, c.b, c.a};
    key.addBytes(v, sizeof v);
}

// Every point of the path with its curve flags, and every sub-path's closing: the painters
// read single points too.
void addGfxPath(PictureKey& key, GfxPath* path) {
    key.add(path->getNumSubpaths());
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* s = path->getSubpath(i);
        key.add(s->getNumPoints());
        key.add(s->isClosed());
        for (int j = 0; j < s->getNumPoints(); ++j) {
            key.add(s->getX(j));
            key.add(s->getY(j));
            key.add(s->getCurve(j));
        }
    }
}

// Everything the shading's painter reads of the shading itself, after the kind; false for the
// kinds not kept, whose painters read more than is worth keying. A radial shading's colours
// go to colours too, for its painter: working them out takes a thousand function calls.
bool addShading(PictureKey& key, GfxShading* shading, std::vector<JXCanvas::Color>& colours) {
    const int type = shading->getType();
    key.add(type);
    if (!shading->getColorSpace()) {
        return false;
    }
    if (type == 2) {
        auto* axial = static_cast<GfxAxialShading*>(shading);
        double x0, y0, x1, y1;
        axial->getCoords(&x0, &y0, &x1, &y1);
        for (double v : {x0, y0, x1, y1}) {
            key.add(v);
        }
        JXCanvas::Color ends[2];
        axialEnds(axial, ends);
        addColour(key, ends[0]);
        addColour(key, ends[1]);
        return true;
    }
    if (type != 3) {
        return false;
    }
    auto* radial = static_cast<GfxRadialShading*>(shading);
    double c[6];
    radial->getCoords(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    for (double v : c) {
        key.add(v);
    }
    key.add(radial->getExtend0());
    key.add(radial->getExtend1());
    key.add(radial->getHasBBox());
    if (radial->getHasBBox()) {
        double b[4];
        radial->getBBox(&b[0], &b[1], &b[2], &b[3]);
        for (double v : b) {
            key.add(v);
        }
    }
    colours = jx_image::radialColours(radial);
    for (const JXCanvas::Color& colour : colours) {
        addColour(key, colour);
    }
    return true;
}

// The file kept for a picture drawn from the same inputs, written at a new path of the format
// (folder + format(name, random part)). Null when none is kept or it cannot be written; found
// says which.
JXString* writeDrawnAgain(const PictureKey& key, JXString* folder, const char* format,
                          const char* name, bool* found) {
    RenderedPictureCache::Bytes png = RenderedPictureCache::shared().find(key);
    *found = png != nullptr;
    if (!png) {
        return nullptr;
    }
    JXString* out = picturePath(folder, format, name, 32, false);
    return out && jx_image::writeKeptPng(out->UTF8String(), *png) ? out : nullptr;
}

// Saves the picture at a new path of the format and, when keyed, keeps its file under the key
// of the inputs it was drawn from. The path, or null when the picture could not be written.
JXString* saveDrawn(PictureCanvas& pic, const PictureKey& key, bool keyed, JXString* folder,
                    const char* format, const char* name, bool smooth) {
    RenderedPictureCache::Bytes png;
    JXString* out =
        pic.save(picturePath(folder, format, name, 32, false), keyed ? &png : nullptr, smooth);
    if (out && png) {
        RenderedPictureCache::shared().add(key, std::move(png));
    }
    return out;
}

// The rectangle an image placed by image (unit square to page) paints, as far as the caller's
// content rectangle tells: an upright image paints its content rectangle, a turned one the box
// of its corners, which reaches past the rectangle its sides make.
JXRect paintedRect(JXRect contentRect, JXTransform image) {
    const float kHair = 1e-4f;
    if (std::fabs(image.b) <= kHair * std::fabs(image.a) &&
        std::fabs(image.c) <= kHair * std::fabs(image.d)) {
        return contentRect;
    }
    return JXRectUnion(contentRect, JXRectApplyAffineTransform(rectOf(0, 0, 1, 1), image));
}

// "%s_%s" of a base name and a resource name, bounded to the name buffer.
void joinName(char* base, const char* part) {
    char joined[kNameSize];
    snprintf(joined, sizeof(joined), "%.80s_%.40s", base, part ? part : "");
    memcpy(base, joined, kNameSize);
}

} // namespace

JXPath* PDXClipPathInContextSize(JXSize contextSize, JXPath* path, float lineWidth,
                                 JXTransform scale, JXTransform page, JXTransform,
                                 JXArray* clipPaths, JXRect* outClipRect, char*, JXString*) {
    PDXClipBoxes boxes(clipPaths, page);
    return PDXClipPathInClipBoxes(contextSize, path, lineWidth, scale, boxes, outClipRect);
}

JXPath* PDXClipPathInClipBoxes(JXSize contextSize, JXPath* path, float lineWidth, JXTransform scale,
                               PDXClipBoxes& clipBoxes, JXRect* outClipRect) {
    if (!path) {
        return nullptr;
    }
    JXRect b = path->boundingBox();
    if (lineWidth > b.size.width) {
        b = JXRectInset(rectOf(b.origin.x, b.origin.y, 0.01f, b.size.height), -lineWidth, 0);
    }
    if (b.size.height < lineWidth) {
        b = JXRectInset(rectOf(b.origin.x, b.origin.y, b.size.width, 0.01f), 0, -lineWidth);
    }
    bool isRect = false;
    bool contains = false;
    if (!clipBoxes.isContentVisible(contextSize, b, &isRect, &contains)) {
        return nullptr;
    }
    if (contains) {
        return path;
    }
    float wp, hp;
    int ws, hs;
    // Nothing is drawn, but a context too large for a canvas is refused as by the drawings.
    if (!scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs) ||
        jx_image::imageBytes((size_t)ws, (size_t)hs, 4) == 0) {
        return nullptr;
    }
    JXRect clipRect = rectOf(0, 0, (float)ws, (float)hs);
    for (long i = 0; i < clipBoxes.count(); ++i) {
        JXRect box = clipBoxes.boxAt(i);
        if (hasArea(box)) {
            clipRect = JXRectIntersection(clipRect, box);
        }
        if (clipRect.size.width < 0.00001f || clipRect.size.height < 0.00001f) {
            break;
        }
    }
    if (clipRect.size.width < 1 || clipRect.size.height < 1 ||
        !JXRectIntersectsRect(clipRect, rectOf(0, 0, (float)ws, (float)hs))) {
        return nullptr;
    }
    JXRect out = JXRectIntersection(clipRect, rectOf(0, 0, wp, hp));
    if (outClipRect) {
        *outClipRect = out;
    }
    // The path is already in display space, like the clip rectangle it is compared with:
    // mapping it by the page transform again would miss a path the clip shows in part.
    JXRect p = path->boundingBox();
    p.size.width = std::max(p.size.width, lineWidth);
    p.size.height = std::max(p.size.height, lineWidth);
    return JXRectContainsRect(out, p) || JXRectIntersectsRect(out, p) ? path : nullptr;
}

JXString* PDXClipImageInContextSize(JXSize contextSize, JXString* imagePath, JXTransform scale,
                                    JXTransform page, JXTransform imageTransform,
                                    JXRect contentRect, JXArray* clipPaths, JXRect* outRect,
                                    JXSize*, char* name, JXString* folder, float) {
    // A run asked to stop throws its pictures away: none is begun.
    if (JXWorkStopRequested()) {
        return nullptr;
    }
    bool isRect = false;
    bool contains = false;
    const JXRect painted = paintedRect(contentRect, imageTransform);
    if (!PDXClipIsContentVisibleInClipContext(contextSize, page, clipPaths, painted, &isRect,
                                              &contains)) {
        return nullptr;
    }
    // Rectangles that hold the image (give or take the slack of a frame on their edge) leave
    // it whole. Any other clip may hide some of it, and what it hides is not written.
    isRect = isRect && PDXClipsAreRectangles(clipPaths, page);
    if (contains && isRect) {
        return imagePath;
    }
    if (!imagePath || imagePath->length() == 0 || PDXClipEnclosesNothing(clipPaths, page)) {
        return nullptr;
    }
    if (!PDXClipCutsContent(clipPaths, page, painted)) {
        return imagePath;
    }
    float wp, hp;
    int ws, hs;
    if (!scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
        return imagePath;
    }
    ClipBounds bounds(ws, hs);
    JXRect box = bounds.addClipPaths(clipPaths, AGGMatrixFromJXTransform(scale), &page)
                     ? bounds.box(scale)
                     : rectOf(0, 0, (float)ws, (float)hs);
    if (box.size.width < 1 || box.size.height < 1 ||
        !JXRectIntersectsRect(box, rectOf(0, 0, (float)ws, (float)hs))) {
        return nullptr;
    }
    if (isRect && JXRectContainsRect(box, painted)) {
        return imagePath;
    }
    JXRect i = JXRectIntersection(box, rectOf(0, 0, wp, hp));
    JXRect r = pixelRectOf(i, scale);
    if (!(r.size.width > 0)) {
        return nullptr;
    }
    // A clip that keeps the whole page cuts nothing from an image that lies on it.
    if (isRect && r.origin.x == 0 && r.origin.y == 0 && r.size.width == ws && r.size.height == hs &&
        JXRectContainsRect(
            JXRectInset(rectOf(0, 0, wp, hp), -kPDXPageEdgeSlack, -kPDXPageEdgeSlack), painted)) {
        return imagePath;
    }
    // The picture covers what the image can paint of the clip box, not the whole box: an
    // image far smaller than its clip then costs its own pixels. It is placed by the pixels
    // it keeps, so what shows stays where it was.
    JXRect kept =
        JXRectIntersection(i, JXRectApplyAffineTransform(rectOf(0, 0, 1, 1), imageTransform));
    int part[4];
    if (!hasArea(kept) || !partOfCanvas(pixelRectOf(kept, scale), ws, hs, part)) {
        return nullptr;
    }
    auto setOutRect = [&]() {
        if (outRect) {
            JXRect pixels = rectOf((float)part[0], (float)part[1], (float)part[2], (float)part[3]);
            *outRect = JXRectApplyAffineTransform(pixels, JXTransformInvert(scale));
        }
    };
    char nm[kNameSize];
    pictureName(name, "Clipped", nm);
    // The same image file drawn through the same clip onto the same part of the canvas gives
    // the same picture: its file is written again as it was.
    PictureKey key;
    key.add(kClippedPicture);
    for (int v : part) {
        key.add(v);
    }
    addTransform(key, scale);
    addTransform(key, page);
    addTransform(key, imageTransform);
    jx_image::forEachClipPath(clipPaths, &page, [&](agg::path_storage& p, bool evenOdd) {
        key.addPath(p);
        key.add(evenOdd);
    });
    const char* format = "/IMG_%s_Cliped_%s.PNG";
    const bool keyed =
        addFileBytes(key, imagePath->UTF8String()) && RenderedPictureCache::worthKeeping(key);
    bool found = false;
    JXString* again = keyed ? writeDrawnAgain(key, folder, format, nm, &found) : nullptr;
    if (found) {
        setOutRect();
        return again;
    }
    PictureCanvas pic;
    if (!pic.create(part[0], part[1], part[2], part[3], false, scale)) {
        return nullptr;
    }
    pic.clipWith(clipPaths, &page);
    agg::rendering_buffer image;
    if (agg_load_image_rgba32(imagePath->UTF8String(), image, 1)) {
        JXCanvas::Image img(image.buf(), image.width(), image.height(), image.stride());
        // The canvas blends an image's samples as premultiplied colours: a soft-masked
        // picture's straight colours would come out darkened where it is translucent.
        img.premultiply();
        pic.canvas.setImageResample(JXCanvas::ResampleAlways);
        pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(imageTransform));
        pic.canvas.drawImage(img, 0.0, 0.0, 1.0, 1.0);
        free(image.buf());
    }
    // A clip whose shape misses every pixel the image paints shows nothing of it.
    if (pic.isBlank()) {
        return nullptr;
    }
    pic.demultiply();
    setOutRect();
    return saveDrawn(pic, key, keyed, folder, format, nm, false);
}

void _DrawShading_AxialShFill(JXCanvas& canvas, GfxPath* path, GfxAxialShading* shading,
                              JXTransform, char*, JXString*) {
    if (!path || !shading) {
        return;
    }
    agg::path_storage p = AGGPathFromGfxPath(path, 1);
    double x0, y0, x1, y1;
    shading->getCoords(&x0, &y0, &x1, &y1);
    if (std::fabs(x1 - x0) < 0.01 && std::fabs(y1 - y0) < 0.01) {
        return;
    }
    JXCanvas::Color ends[2];
    axialEnds(shading, ends);
    canvas.setFillColorLinearGradient(x0, y0, x1, y1, ends[0], ends[1], 1.0);
    canvas.resetPath();
    canvas.addPath(p);
    canvas.drawPath(JXCanvas::FillOnly);
}

namespace {

// A cell whose repeat is narrower than this many pixels either way is painted as its mean
// colour: its shapes cannot be told apart at that size, and sampling so small a tile would
// alias into stripes. The tile of a larger one is drawn at most this many pixels across.
constexpr double kMinTilePixels = 3;
constexpr double kMaxTilePixels = 2048;
// The mean colour is taken from a tile of this many pixels across.
constexpr int kMeanTilePixels = 16;
// How many repeats of the cell either way of its own may reach into one repeat's area (a
// bounding box much larger than the step), and how many path points a tile may take to draw;
// the farther repeats are not drawn.
constexpr int kMaxCellReach = 16;
constexpr double kMaxTilePoints = 500000;

JXCanvas::LineCap capOf(int cap) {
    return cap == 1 ? JXCanvas::RoundCap : cap == 2 ? JXCanvas::SquareCap : JXCanvas::ButtCap;
}

JXCanvas::LineJoin joinOf(int join) {
    return join == 1 ? JXCanvas::RoundJoin : join == 2 ? JXCanvas::BevelJoin : JXCanvas::MiterJoin;
}

// Draws one repeat (xs by ys in pattern space) of the cell's paths onto the tile canvas,
// tw x th pixels: every copy of the cell, clipped to its bounding box, that reaches into it.
void drawCellRepeat(JXCanvas& tile, const GfxTilingCell& cell, GfxTilingPattern* pattern, double xs,
                    double ys, int tw, int th) {
    const double* b = pattern->getBBox();
    const double x1 = std::min(b[0], b[2]), x2 = std::max(b[0], b[2]);
    const double y1 = std::min(b[1], b[3]), y2 = std::max(b[1], b[3]);
    if (!(x2 > x1) || !(y2 > y1)) {
        return;
    }
    auto range = [](double lo, double hi, double step, int* first, int* last) {
        double f = std::floor(-hi / step), l = std::ceil((step - lo) / step);
        *first = (int)std::max(f, (double)-kMaxCellReach);
        *last = (int)std::min(l, (double)kMaxCellReach);
    };
    int i0, i1, j0, j1;
    range(x1, x2, xs, &i0, &i1);
    range(y1, y2, ys, &j0, &j1);
    double points = 1;
    for (const GfxTilingCellPaint& paint : cell.paints) {
        for (int k = 0; k < paint.path->getNumSubpaths(); ++k) {
            points += paint.path->getSubpath(k)->getNumPoints();
        }
    }
    const int reach = (int)std::floor((std::sqrt(kMaxTilePoints / points) - 1) / 2);
    i0 = std::max(i0, -reach);
    j0 = std::max(j0, -reach);
    i1 = std::min(i1, reach);
    j1 = std::min(j1, reach);
    const agg::trans_affine toTile = agg::trans_affine_scaling(tw / xs, th / ys);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            agg::trans_affine shift = agg::trans_affine_translation(i * xs, j * ys);
            shift *= toTile;
            tile.resetClip();
            tile.setTransformCTM(shift);
            tile.clipToRect(x1, y1, x2 - x1, y2 - y1);
            for (const GfxTilingCellPaint& paint : cell.paints) {
                const double* c = paint.ctm;
                agg::trans_affine m(c[0], c[1], c[2], c[3], c[4], c[5]);
                m *= shift;
                tile.setTransformCTM(m);
                agg::path_storage p = AGGPathFromGfxPath(paint.path.get(), paint.stroke ? 0 : 1);
                if (paint.fill) {
                    tile.setFillColor(
                        colToByte(paint.fillRGB.r), colToByte(paint.fillRGB.g),
                        colToByte(paint.fillRGB.b),
                        (unsigned)std::lround(255 * std::clamp(paint.fillOpacity, 0.0, 1.0)));
                }
                if (paint.stroke) {
                    tile.setStrokeColor(
                        colToByte(paint.strokeRGB.r), colToByte(paint.strokeRGB.g),
                        colToByte(paint.strokeRGB.b),
                        (unsigned)std::lround(255 * std::clamp(paint.strokeOpacity, 0.0, 1.0)));
                    // A hairline is one pixel of the tile, as of the page.
                    double scale = std::sqrt(std::fabs(m.determinant()));
                    double width = paint.lineWidth;
                    if (scale > 0 && width * scale < 1) {
                        width = 1 / scale;
                    }
                    tile.setLineWidth(width);
                    tile.setLineCap(capOf(paint.lineCap));
                    tile.setLineJoin(joinOf(paint.lineJoin));
                }
                tile.resetPath();
                tile.addPath(p);
                tile.drawPath(paint.fill && paint.stroke ? JXCanvas::FillThenStroke
                              : paint.fill               ? JXCanvas::FillOnly
                                                         : JXCanvas::StrokeOnly,
                              paint.eoFill);
            }
        }
    }
}

// Paints the area with a tiling pattern whose cell draws shapes. False when the pattern has no
// such cell (the caller then tries its pictures).
bool paintTilingCell(JXCanvas& canvas, agg::path_storage& area, GfxTilingPattern* pattern,
                     bool stroke, bool evenOdd) {
    const GfxTilingCell* cell = pattern->getCell();
    if (cell == nullptr || !cell->drawable) {
        return false;
    }
    const double xs = std::fabs(pattern->getXStep()), ys = std::fabs(pattern->getYStep());
    const double* sp = pattern->getSpace();
    agg::trans_affine toUser(sp[0], sp[1], sp[2], sp[3], sp[4], sp[5]);
    agg::trans_affine toPixels = toUser;
    toPixels *= canvas.transformCTM();
    // A step's length in pixels along either axis of the pattern.
    const double ux = xs * std::hypot(toPixels.sx, toPixels.shy);
    const double uy = ys * std::hypot(toPixels.shx, toPixels.sy);
    if (!(xs > 0) || !(ys > 0) || !std::isfinite(ux) || !std::isfinite(uy) || ux <= 0 || uy <= 0) {
        return true;
    }
    const bool flat = ux < kMinTilePixels || uy < kMinTilePixels;
    const int tw = flat ? kMeanTilePixels : (int)std::ceil(std::min(ux, kMaxTilePixels));
    const int th = flat ? kMeanTilePixels : (int)std::ceil(std::min(uy, kMaxTilePixels));
    std::vector<unsigned char> pixels;
    try {
        pixels.assign((size_t)tw * (size_t)th * 4, 0);
    } catch (const std::bad_alloc&) {
        return true;
    }
    JXCanvas tile;
    tile.attachBuffer(pixels.data(), (unsigned)tw, (unsigned)th, tw * 4);
    tile.clearAll(0, 0, 0, 0);
    drawCellRepeat(tile, *cell, pattern, xs, ys, tw, th);
    // Straight colours weighted by their alpha: the cell's mean colour.
    double a = 0, r = 0, g = 0, bl = 0;
    for (size_t k = 0; k < pixels.size(); k += 4) {
        double al = pixels[k + 3];
        r += pixels[k] * al;
        g += pixels[k + 1] * al;
        bl += pixels[k + 2] * al;
        a += al;
    }
    if (a <= 0) {
        return true;
    }
    const unsigned char mr = (unsigned char)std::lround(r / a);
    const unsigned char mg = (unsigned char)std::lround(g / a);
    const unsigned char mb = (unsigned char)std::lround(bl / a);

    canvas.setLineJoin(JXCanvas::RoundJoin);
    canvas.setLineCap(JXCanvas::RoundCap);
    canvas.setLineWidth(2);
    canvas.resetPath();
    canvas.addPath(area);
    if (flat) {
        JXCanvas::Color mean(mr, mg, mb, (unsigned)std::lround(a / ((double)tw * th)));
        if (stroke) {
            canvas.setStrokeColor(mean);
        } else {
            canvas.setFillColor(mean);
        }
    } else {
        // The tile is sampled between pixels in straight colours: the clear pixels take the
        // cell's colour, so that a shape's edge fades out rather than darkening.
        for (size_t k = 0; k < pixels.size(); k += 4) {
            if (pixels[k + 3] == 0) {
                pixels[k] = mr;
                pixels[k + 1] = mg;
                pixels[k + 2] = mb;
            }
        }
        // One tile pixel to pattern space, then to the canvas's user space.
        agg::trans_affine tileToUser = agg::trans_affine_scaling(xs / tw, ys / th);
        tileToUser *= toUser;
        JXCanvas::Pattern record;
        record.matrix = tileToUser;
        record.xStep = xs;
        record.yStep = ys;
        record.tiling = pattern->getTilingType();
        record.translucent = true;
        record.attach(JXCanvas::RenderingBuffer(pixels.data(), (unsigned)tw, (unsigned)th, tw * 4));
        if (stroke) {
            canvas.setStrokeColorPattern(record);
        } else {
            canvas.setFillColorPattern(record);
        }
    }
    canvas.drawPath(stroke ? JXCanvas::StrokeOnly : JXCanvas::FillOnly, evenOdd && !stroke);
    // The record points into this function's tile.
    canvas.setFillColorTransparent();
    canvas.setStrokeColorTransparent();
    return true;
}

} // namespace

void _DrawPattern_Tiling(JXCanvas& canvas, GfxPath* path, GfxTilingPattern* pattern, bool stroke,
                         bool, JXTransform, char* name, JXString* folder) {
    if (!pattern || !path) {
        return;
    }
    agg::path_storage area = AGGPathFromGfxPath(path, stroke ? 0 : 1);
    if (paintTilingCell(canvas, area, pattern, stroke, path->clipType == clipEvenOdd)) {
        return;
    }
    Dict* resources = pattern->getResDict();
    if (!resources) {
        return;
    }
    Object xobjects;
    resources->lookup("XObject", &xobjects);
    if (!xobjects.isDict()) {
        xobjects.free();
        return;
    }
    JXString* cell = nullptr;
    for (int i = 0; i < xobjects.dictGetLength(); ++i) {
        Object xo;
        xobjects.dictGetVal(i, &xo);
        if (xo.isStream() && xo.getStream()->getDict()) {
            Object subtype;
            if (xo.getStream()->getDict()->lookup("Subtype", &subtype)->isName("Image")) {
                // The last image decides, as a failed one leaves no cell picture.
                cell = PDXExportPDFStreamToImageXObject(xo.getStream(), 0, name, folder);
            }
            subtype.free();
        }
        xo.free();
    }
    xobjects.free();
    if (!cell || cell->length() == 0) {
        return;
    }
    agg::rendering_buffer tile;
    if (!agg_load_image_rgba32(cell->UTF8String(), tile, 1)) {
        return;
    }
    canvas.setImageResample(JXCanvas::ResampleAlways);
    agg::path_storage p = AGGPathFromGfxPath(path, stroke ? 0 : 1);
    double* bbox = pattern->getBBox();
    JXCanvas::Pattern record(bbox[0], bbox[1], bbox[2], bbox[3], floatMatrix(pattern->getMatrix()),
                             agg::point_d(pattern->getXStep(), pattern->getYStep()),
                             pattern->getTilingType(), false);
    record.attach(
        JXCanvas::RenderingBuffer(tile.buf(), tile.width(), tile.height(), tile.stride()));
    canvas.setLineJoin(JXCanvas::RoundJoin);
    canvas.setLineCap(JXCanvas::RoundCap);
    if (stroke) {
        canvas.setLineWidth(2);
        canvas.setStrokeColorPattern(record);
        canvas.resetPath();
        canvas.addPath(p);
        canvas.drawPath(JXCanvas::StrokeOnly);
    } else {
        canvas.setFillColorPattern(record);
        canvas.resetPath();
        canvas.addPath(p);
        canvas.drawPath(JXCanvas::FillOnly);
    }
    free(tile.buf());
}

void _DrawPattern(JXCanvas& canvas, GfxPath* path, GfxPattern* pattern, bool stroke, bool flag,
                  JXTransform transform, char* name, JXString* folder) {
    if (!pattern) {
        return;
    }
    if (pattern->getType() == 1) {
        _DrawPattern_Tiling(canvas, path, static_cast<GfxTilingPattern*>(pattern), stroke, flag,
                            transform, name, folder);
    } else if (pattern->getType() == 2) {
        GfxShadingPattern* sp = static_cast<GfxShadingPattern*>(pattern);
        canvas.concatTransformCTM(floatMatrix(sp->getMatrix()));
        GfxShading* shading = sp->getShading();
        if (shading && shading->getType() == 2) {
            _DrawShading_AxialShFill(canvas, path, static_cast<GfxAxialShading*>(shading),
                                     transform, name, folder);
        } else if (shading) {
            jx_image::paintShadingWithoutGradient(canvas, path, shading);
        }
    }
}

JXString* PDXDrawPatternInContextSize(JXSize contextSize, GfxPath* path, GfxPattern* fillPattern,
                                      GfxPattern* strokePattern, bool stroke, bool fill, bool flag,
                                      JXTransform patternTransform, JXTransform scale,
                                      JXTransform page, JXArray* clipPaths, JXRect* outRect,
                                      JXSize*, char* name, JXString* folder) {
    if ((!fillPattern && !strokePattern) || !path) {
        return nullptr;
    }
    float wp, hp;
    int ws, hs;
    if (!scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
        return nullptr;
    }
    // The clip box first, so that the canvas covers only what the picture keeps.
    agg::trans_affine toPixels = AGGMatrixFromJXTransform(scale);
    ClipBounds bounds(ws, hs);
    bounds.addClipPaths(clipPaths, toPixels);
    JXPath* content = JXPathFromGfxPath(path, 1);
    JXPath* mapped = content ? content->copyPathByApplyTransform(patternTransform) : nullptr;
    if (content) {
        content->release();
    }
    agg::path_storage contentClip;
    bool contentClips = mapped && hasArea(mapped->boundingBox());
    if (contentClips) {
        contentClip = AGGPathFromJXPath(mapped, 1);
        agg::trans_affine pageToPixels = AGGMatrixFromJXTransform(page);
        pageToPixels *= toPixels;
        bounds.add(contentClip, pageToPixels);
    }
    if (mapped) {
        mapped->release();
    }
    JXRect box = bounds.box(scale);
    JXRect i = visiblePart(box, wp, hp, outRect);
    PictureCanvas pic;
    if (!createVisiblePicture(pic, i, ws, hs, scale, page, clipPaths)) {
        return nullptr;
    }
    if (contentClips) {
        pic.canvas.resetPath();
        pic.canvas.addPath(contentClip);
        pic.canvas.clip(JXCanvas::NonZeroRule);
    }
    pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(patternTransform));

    // The picture is named after the base name, then the fill and the stroke pattern; each
    // painter gets the base name joined with its own pattern's name.
    char base[kNameSize];
    pictureName(name, "Pattern", base);
    char nm[kNameSize];
    memcpy(nm, base, kNameSize);
    if (fill && fillPattern) {
        char own[kNameSize];
        memcpy(own, base, kNameSize);
        joinName(own, fillPattern->name);
        joinName(nm, fillPattern->name);
        _DrawPattern(pic.canvas, path, fillPattern, false, flag, patternTransform, own, folder);
    }
    if (stroke && strokePattern) {
        char own[kNameSize];
        memcpy(own, base, kNameSize);
        joinName(own, strokePattern->name);
        joinName(nm, strokePattern->name);
        _DrawPattern(pic.canvas, path, strokePattern, true, flag, patternTransform, own, folder);
    }
    char safe[kNameSize];
    pictureName(nm, "Pattern", safe);
    return pic.save(picturePath(folder, "/IMG_%s_%s.PNG", safe, 16, true));
}

JXString* PDXDrawShadingInContextSize(JXSize contextSize, GfxPath* path, GfxShading* shading,
                                      JXTransform shadingTransform, JXTransform scale,
                                      JXTransform page, JXArray* clipPaths, JXRect* outRect,
                                      JXSize*, char* name, JXString* folder) {
    if (!shading) {
        return nullptr;
    }
    float wp, hp;
    int ws, hs;
    if (!scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
        return nullptr;
    }
    // The clip box first: the canvas covers only what the picture keeps, so a small fill
    // on a large page costs what it paints.
    auto visibleClipBox = [&]() {
        ClipBounds bounds(ws, hs);
        JXRect box = bounds.addClipPaths(clipPaths, AGGMatrixFromJXTransform(scale))
                         ? bounds.box(scale)
                         : rectOf(0, 0, wp, hp);
        return visiblePart(box, wp, hp, outRect);
    };
    JXRect i = visibleClipBox();
    // Beyond these limits the picture is drawn at a lower resolution; it is placed by its page
    // rectangle, so only its sharpness changes.
    JXRect full = pixelRectOf(i, scale);
    double area = (double)full.size.width * full.size.height;
    double perPoint = std::sqrt(std::fabs((double)scale.a * scale.d - (double)scale.b * scale.c));
    double f = perPoint > kMaxShadingPixelsPerPoint ? kMaxShadingPixelsPerPoint / perPoint : 1;
    f = std::min(f, area * f * f > kMaxShadingPixels ? std::sqrt(kMaxShadingPixels / area) : 1.0);
    if (f < 1) {
        float k = (float)f;
        scale = JXTransform{scale.a * k, scale.b * k,  scale.c * k,
                            scale.d * k, scale.tx * k, scale.ty * k};
        if (!scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
            return nullptr;
        }
        i = visibleClipBox();
    }
    // The same shading drawn on the same canvas under the same clip gives the same picture:
    // its file is written again as it was.
    PictureKey key;
    key.add(kShadingPicture);
    key.add(ws);
    key.add(hs);
    for (float v : {i.origin.x, i.origin.y, i.size.width, i.size.height}) {
        key.add(v);
    }
    addTransform(key, scale);
    addTransform(key, page);
    addTransform(key, shadingTransform);
    jx_image::forEachClipPath(clipPaths, nullptr, [&](agg::path_storage& p, bool evenOdd) {
        key.addPath(p);
        key.add(evenOdd);
    });
    if (path) {
        addGfxPath(key, path);
    }
    std::vector<JXCanvas::Color> radialColours;
    const bool keyed =
        addShading(key, shading, radialColours) && RenderedPictureCache::worthKeeping(key);
    char nm[kNameSize];
    pictureName(name, "Shading", nm);
    const char* format = "/IMG_%s_Shading_%s.PNG";
    bool found = false;
    JXString* again = keyed ? writeDrawnAgain(key, folder, format, nm, &found) : nullptr;
    if (found) {
        return again;
    }
    PictureCanvas pic;
    if (!createVisiblePicture(pic, i, ws, hs, scale, page, clipPaths)) {
        return nullptr;
    }
    pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(shadingTransform));
    if (shading->getType() == 2) {
        _DrawShading_AxialShFill(pic.canvas, path, static_cast<GfxAxialShading*>(shading),
                                 shadingTransform, name, folder);
    } else {
        jx_image::paintShadingWithoutGradient(pic.canvas, path, shading,
                                              radialColours.empty() ? nullptr : &radialColours);
    }
    return saveDrawn(pic, key, keyed, folder, format, nm, true);
}
