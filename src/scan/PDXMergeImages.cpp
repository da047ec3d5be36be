#include "scan/PDXMergeImages.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "image/ImageLimits.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/JXCanvas.h"
#include "image/PDXPathConversions.h"
#include "image/PictureCanvas.h"
#include "image/PictureNames.h"
#include "scan/PDXItem.h"
#include "scan/internal/ThinMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using jx_image::kNameSize;
using jx_image::pictureName;
using jx_image::picturePath;

namespace {

JXRect rectOf(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// The top-down picture of the part of the scaled context that covers pageRect (the whole
// context with whole), drawn only there: a group of small items on a large page costs their
// pixels, not the page's.
struct MergePicture {
    jx_image::PictureCanvas pic;
    float wp = 0;
    float hp = 0;
    int ws = 0;
    int hs = 0;

    bool scale(JXSize contextSize, JXTransform scale) {
        return jx_image::scaledContextSize(contextSize, scale, &wp, &hp, &ws, &hs);
    }

    // With bandedFrom, a picture of at least that many bytes of pixels is made to be drawn in
    // bands of about bandBytes (see PictureCanvas::drawInBands).
    bool create(bool whole, JXRect pageRect, JXTransform scale, size_t bandedFrom = SIZE_MAX,
                size_t bandBytes = 0) {
        int part[4] = {0, 0, ws, hs};
        if (!whole &&
            !jx_image::partOfCanvas(jx_image::pixelRectOf(pageRect, scale), ws, hs, part)) {
            return false;
        }
        banded = jx_image::imageBytes((size_t)part[2], (size_t)part[3], 4) >= bandedFrom;
        return banded ? pic.createBanded(part[0], part[1], part[2], part[3], scale, bandBytes)
                      : pic.create(part[0], part[1], part[2], part[3], false, scale);
    }
    bool banded = false;
};

void extendBounds(JXRect& bounds, JXRect r) {
    bounds = bounds.size.width > 0 ? JXRectUnion(bounds, r) : r;
}

// Where the item sits on the page, unrotated.
JXRect displayRectOf(PDXItem* item) {
    return JXRect{item->displayOrigin, item->displaySize};
}

JXRect itemRect(PDXImageFile* item) {
    if (item->rotation != 0) {
        return JXRectApplyAffineTransform(rectOf(0, 0, 1, 1), item->transform);
    }
    return displayRectOf(item);
}

bool isOpaque(JXCanvas::Image& img) {
    for (int y = 0; y < img.height(); ++y) {
        const unsigned char* p = img.renBuf.row_ptr(y);
        for (int x = 0; x < img.width(); ++x) {
            if (p[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Caps each colour at its alpha, as the resampler does with the colours it blends, so that the
// pixels can be blended as they stand.
void capColoursAtAlpha(JXCanvas::Image& img) {
    for (int y = 0; y < img.height(); ++y) {
        unsigned char* p = img.renBuf.row_ptr(y);
        for (int x = 0; x < img.width(); ++x, p += 4) {
            for (int i = 0; i < 3; ++i) {
                p[i] = p[i] > p[3] ? p[3] : p[i];
            }
        }
    }
}

// An image that lands on the canvas pixel for pixel (unturned, at its own size, on whole pixels)
// is copied when opaque and blended pixel by pixel otherwise: resampling would give the same
// pixels, or a level off where a neighbour's weight rounds in, at many times the cost, and the
// raster strips of a printer's page are thousands of such images. False when the image must be
// drawn; img may then have its colours capped at their alpha.
bool copyPixelForPixel(JXCanvas& canvas, JXCanvas::Image& img, double x1, double y1, double x2,
                       double y2) {
    const agg::trans_affine& m = canvas.transformCTM();
    if (m.shx != 0 || m.shy != 0 || !(m.sx > 0) || !(m.sy > 0)) {
        return false;
    }
    double left = x1 * m.sx + m.tx, top = y1 * m.sy + m.ty;
    double right = x2 * m.sx + m.tx, bottom = y2 * m.sy + m.ty;
    const double near = 1e-3;
    double px = std::round(left), py = std::round(top);
    if (std::fabs(left - px) > near || std::fabs(top - py) > near ||
        std::fabs(right - left - img.width()) > near ||
        std::fabs(bottom - top - img.height()) > near) {
        return false;
    }
    // The canvas takes the whole pixel under the mapped point.
    double wx = px + 0.5, wy = py + 0.5;
    canvas.screenToWorld(wx, wy);
    if (isOpaque(img)) {
        canvas.copyImage(img, wx, wy);
    } else {
        capColoursAtAlpha(img);
        canvas.setBlendImage(img, wx, wy, 255);
    }
    return true;
}

// The pixels of the item's crop within its loaded image (rows bottom first when upsideDown);
// false when the crop keeps no whole pixel.
bool croppedImage(const agg::rendering_buffer& image, JXRect crop, bool upsideDown,
                  JXCanvas::Image* img) {
    const double w = image.width(), h = image.height();
    int x0 = (int)std::lround(std::max(0.0, (double)crop.origin.x) * w);
    int x1 = (int)std::lround(std::min(1.0, (double)crop.origin.x + crop.size.width) * w);
    // y counts up from the image's last row.
    double bottom = std::max(0.0, (double)crop.origin.y);
    double top = std::min(1.0, (double)crop.origin.y + crop.size.height);
    int y0 = (int)std::lround((upsideDown ? bottom : 1 - top) * h);
    int y1 = (int)std::lround((upsideDown ? top : 1 - bottom) * h);
    if (!(x1 > x0) || !(y1 > y0)) {
        return false;
    }
    img->attach(const_cast<unsigned char*>(image.row_ptr(y0)) + (size_t)x0 * 4, (unsigned)(x1 - x0),
                (unsigned)(y1 - y0), image.stride());
    return true;
}

bool drawImageItem(JXCanvas& canvas, PDXImageFile* item) {
    if (!item || !item->filePath) {
        return false;
    }
    // Placed by its display box, the image's first row goes at the top; placed by its
    // transform, the unit square's bottom row (y 0) is the image's last, whatever flips the
    // transform makes: the loaded rows must then run bottom first.
    const bool upsideDown = item->rotation != 0 || item->flipY;
    agg::rendering_buffer image;
    if (!agg_load_image_rgba32(item->filePath->UTF8String(), image, upsideDown ? 1 : 0)) {
        return false;
    }
    JXCanvas::Image img(image.buf(), image.width(), image.height(), image.stride());
    if (!PDXCropIsWhole(item->crop) && !croppedImage(image, item->crop, upsideDown, &img)) {
        free(image.buf());
        return true;
    }
    canvas.setImageResample(JXCanvas::ResampleAlways);
    if (item->rotation == 0) {
        JXRect r = displayRectOf(item);
        double x1 = r.origin.x, y1 = r.origin.y;
        double x2 = x1 + r.size.width, y2 = y1 + r.size.height;
        if (!copyPixelForPixel(canvas, img, x1, y1, x2, y2)) {
            canvas.drawImage(img, x1, y1, x2, y2);
        }
    } else {
        // Restore the saved matrix rather than concatenating the inverse: a singular image
        // transform has none, and would leave every later picture drawn through NaN.
        agg::trans_affine saved = canvas.transformCTM();
        canvas.concatTransformCTM(AGGMatrixFromJXTransform(item->transform));
        canvas.drawImage(img, 0.0, 0.0, 1.0, 1.0);
        canvas.setTransformCTM(saved);
    }
    free(image.buf());
    return true;
}

unsigned channel(float c) {
    float v = c * 255.0f;
    return v <= 0 ? 0u : v >= 255 ? 255u : (unsigned)v;
}

// The item of the given class name at index i, or null; checked by the name each item reports
// for its class.
template <class T> T* itemAt(JXArray* items, long i, const char* className) {
    JXObject* o = items->objectAtIndex((int)i);
    return o && strcmp(o->className(), className) == 0 ? static_cast<T*>(o) : nullptr;
}

double numberAt(JXArray* a, long i) {
    JXNumber* n = dynamic_cast<JXNumber*>(a->objectAtIndex((int)i));
    return n ? n->value : 0;
}

// The clip region of the paths (each by its own transform, then the page's) in place of the
// canvas's; none for an empty or missing array. A path whose box has no area clips nothing.
void setClipPaths(JXCanvas& canvas, JXArray* clips, JXTransform page) {
    canvas.resetClip();
    for (long i = 0; clips && i < clips->count; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clips->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXPath* mapped = clip->copyPathByApplyTransform(JXTransformConcat(clip->transform, page));
        if (!mapped) {
            continue;
        }
        JXRect box = mapped->boundingBox();
        if (box.size.width > 0 && box.size.height > 0) {
            agg::path_storage p = AGGPathFromJXPath(mapped, 1);
            canvas.resetPath();
            canvas.addPath(p);
            canvas.clip(clip->fillMode == 1 ? JXCanvas::EvenOddRule : JXCanvas::NonZeroRule);
        }
        mapped->release();
    }
}

// The part of the page the clip paths leave open, in page units: the intersection of their
// mapped boxes (boxes without area aside); false when there is no clip path with area.
bool clipBoxOf(JXArray* clips, JXTransform page, JXRect* box) {
    bool any = false;
    for (long i = 0; clips && i < clips->count; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clips->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXRect b = JXRectApplyAffineTransform(clip->boundingBox(),
                                              JXTransformConcat(clip->transform, page));
        if (b.size.width <= 0 || b.size.height <= 0) {
            continue;
        }
        *box = any ? JXRectIntersection(*box, b) : b;
        any = true;
    }
    return any;
}

// Where a shape item can show: its display box within its clip's box.
JXRect shownRectOf(PDXShapePath* item, JXTransform page) {
    JXRect r = displayRectOf(item);
    JXRect clip = JXRectZero;
    if (clipBoxOf(item->clipPaths, page, &clip)) {
        r = JXRectIntersection(r, clip);
    }
    return r;
}

// thin: the width the shape's thin lines and bars are drawn up to (page units), at most the
// hairline's; below 0, the hairline's.
bool drawShape(JXCanvas& canvas, PDXShapePath* shape, double thin = -1);

// The width of a hairline (a PDF line of width 0, one device pixel by definition) in a
// picture, in page units: the picture's pixel, and no less than a screen pixel of a viewer at
// 100 to 150 percent. Measured on a page of zero-width staves in a 300-dpi picture, as the office
// suite shows it at 60 dpi: drawn one picture pixel wide the lines came out 55 grey levels paler
// than the page itself drawn at 60 dpi, half a point wide 18 levels paler.
constexpr double kHairlinePoints = 0.5;

double pixelOf(const agg::trans_affine& m) {
    double pixelsPerUnit = std::sqrt(std::fabs(m.sx * m.sy - m.shx * m.shy));
    return pixelsPerUnit > 0 && std::isfinite(pixelsPerUnit) ? 1 / pixelsPerUnit : 0;
}

double hairlineWidth(const agg::trans_affine& m) {
    return std::max(pixelOf(m), kHairlinePoints);
}

// The rows of the picture (mapped by m) that a shape can paint: its path's points, widened by
// its stroke and by two pixels of anti-aliasing either way; every row when a point is not
// finite. The rows go from first to last inclusive.
struct ShapeRows {
    double first;
    double last;
    bool reaches(int top, int bottom) const { return last >= top && first < bottom; }
};

ShapeRows shapeRowsOf(PDXShapePath* item, const agg::trans_affine& m) {
    const ShapeRows every{-HUGE_VAL, HUGE_VAL};
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    JXPath* path = item->path;
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        for (int k = 0; k < JXPathElementStoredPoints(e.type); ++k) {
            double x = e.points[k].x, y = e.points[k].y;
            m.transform(&x, &y);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                return every;
            }
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    // A stroke reaches half its width beyond the path, mapped by m, and so does the outline of
    // a thin fill; curves stay within their points.
    const double spread = std::fabs(m.sx) + std::fabs(m.shx) + std::fabs(m.shy) + std::fabs(m.sy);
    const double width =
        std::max(item->stroked ? std::fabs(item->strokeWeight) : 0.0, hairlineWidth(m));
    const double reach = width * spread + 2;
    if (!std::isfinite(reach)) {
        return every;
    }
    return ShapeRows{std::floor(lo - reach), std::ceil(hi + reach)};
}

} // namespace

bool _XImageFileDrawInContext(JXCanvas& canvas, PDXImageFile* item, JXTransform, bool) {
    return drawImageItem(canvas, item);
}

bool _XShapePathDrawInContext(JXCanvas& canvas, PDXShapePath* shape, JXTransform, JXTransform page,
                              bool useClip) {
    if (!shape || !shape->path) {
        return false;
    }
    if (!useClip || !shape->clipPaths || shape->clipPaths->count == 0) {
        return drawShape(canvas, shape);
    }
    setClipPaths(canvas, shape->clipPaths, page);
    bool drawn = drawShape(canvas, shape);
    canvas.resetClip();
    return drawn;
}

namespace {

// The thickness of a shape's box: what a fill without a stroke covers across a bar.
double thicknessOf(PDXShapePath* shape) {
    JXRect box = shape->path->boundingBox();
    return std::min(box.size.width, box.size.height);
}

// Whether the shape draws a line thinner than upTo: a hairline, a thinner stroke, or a bar.
bool isThinMark(PDXShapePath* shape, double upTo) {
    if (shape->stroked) {
        return shape->hairline || !(shape->strokeWeight >= upTo);
    }
    return shape->filled && thicknessOf(shape) < upTo;
}

// The straight pieces of a thin mark: the lines of a stroked path (curves are left out), or
// the middle line of a bar along its length.
void addThinPieces(PDXShapePath* shape, size_t mark, std::vector<jx_scan::ThinPiece>& pieces) {
    JXPath* path = shape->path;
    if (!shape->stroked) {
        JXRect b = path->boundingBox();
        const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
        pieces.push_back(w >= h ? jx_scan::ThinPiece{x, y + h / 2, x + w, y + h / 2, mark}
                                : jx_scan::ThinPiece{x + w / 2, y, x + w / 2, y + h, mark});
        return;
    }
    JXPoint start{0, 0}, at{0, 0};
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            start = at = e.points[0];
            break;
        case kJXPathElementTypeAddLineToPoint:
            pieces.push_back({at.x, at.y, e.points[0].x, e.points[0].y, mark});
            at = e.points[0];
            break;
        case kJXPathElementTypeCloseSubpath:
            pieces.push_back({at.x, at.y, start.x, start.y, mark});
            at = start;
            break;
        default:
            if (JXPathElementStoredPoints(e.type) > 0) {
                at = e.points[JXPathElementStoredPoints(e.type) - 1];
            }
            break;
        }
    }
}

// The width each item's thin marks are drawn up to in a picture drawn by m (see ThinMarks).
std::vector<double> thinWidthsOf(JXArray* shapeItems, const agg::trans_affine& m) {
    const double upTo = hairlineWidth(m);
    std::vector<jx_scan::ThinPiece> pieces;
    // Room for every piece at once: a map's coasts give hundreds of thousands, and a vector
    // grown piece by piece spent more time copying them than measuring them.
    size_t room = 0;
    for (long i = 0; i < shapeItems->count; ++i) {
        PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath");
        if (item && item->path && isThinMark(item, upTo))
            room += item->stroked ? (size_t)std::max(0, item->path->elementCount) : 1;
    }
    pieces.reserve(room);
    // A mark's own width: a hairline and a bar without thickness have none.
    std::vector<double> own((size_t)shapeItems->count, 0.0);
    for (long i = 0; i < shapeItems->count; ++i) {
        PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath");
        if (item && item->path && isThinMark(item, upTo)) {
            addThinPieces(item, (size_t)i, pieces);
            const double width = item->stroked ? (item->hairline ? 0.0 : item->strokeWeight)
                                               : thicknessOf(item);
            own[(size_t)i] = width > 0 ? width : 0.0;
        }
    }
    return jx_scan::thinMarkWidths(pieces, (size_t)shapeItems->count, upTo,
                                   jx_scan::kThinMarkShare, &own);
}

bool drawShape(JXCanvas& canvas, PDXShapePath* shape, double thin) {
    agg::path_storage p = AGGPathFromJXPath(shape->path, shape->filled ? 1 : 0);
    canvas.resetPath();
    canvas.addPath(p);
    bool fillPaint = false;
    bool strokePaint = false;
    // A device draws a line thinner than its pixel a pixel wide: a line or bar thinner than
    // the hairline's width is drawn up to thin at full colour, which leaves fine hatching the
    // room between its lines.
    const double hairline = hairlineWidth(canvas.transformCTM());
    thin = thin < 0 ? hairline : std::min(thin, hairline);
    if (shape->filled) {
        float alpha = shape->opacity * shape->fillAlpha;
        if (alpha > 0) {
            JXColor* c = shape->fillColor;
            canvas.setFillColor(c ? channel(c->red) : 0, c ? channel(c->green) : 0,
                                c ? channel(c->blue) : 0, channel(alpha));
            fillPaint = true;
            // A bar thinner than that is outlined in its colour up to it.
            double thickness = thicknessOf(shape);
            if (!shape->stroked && thickness < thin) {
                canvas.setStrokeColor(c ? channel(c->red) : 0, c ? channel(c->green) : 0,
                                      c ? channel(c->blue) : 0, channel(alpha));
                canvas.setLineWidth(thin - std::max(thickness, 0.0));
                canvas.removeAllLineDashes();
                strokePaint = true;
            }
        }
    }
    if (shape->stroked && shape->strokeAlpha > 0) {
        JXColor* c = shape->strokeColor;
        canvas.setStrokeColor(c ? channel(c->red) : 0, c ? channel(c->green) : 0,
                              c ? channel(c->blue) : 0,
                              channel(shape->strokeAlpha * shape->opacity));
        const bool asHairline = shape->hairline || !(shape->strokeWeight > 0);
        canvas.setLineWidth(asHairline ? thin : std::max((double)shape->strokeWeight, thin));
        canvas.removeAllLineDashes();
        long n = shape->dashLengths ? shape->dashLengths->count : 0;
        for (long i = 0; i < n; i += 2) {
            double on = numberAt(shape->dashLengths, i);
            double off = i + 1 < n ? numberAt(shape->dashLengths, i + 1) : 0;
            if (i == 0) {
                canvas.setLineDash(on, off);
            } else {
                canvas.addLineDash(on, off);
            }
        }
        strokePaint = true;
    }
    if (!fillPaint && !strokePaint) {
        canvas.resetPath();
        return false;
    }
    canvas.drawPath(fillPaint && strokePaint ? JXCanvas::FillThenStroke
                    : fillPaint              ? JXCanvas::FillOnly
                                             : JXCanvas::StrokeOnly);
    return true;
}

// Draws the items in order, each through its clip paths; the clip region is made again only
// where the clip changes. With rows, only the items that can reach rows [top, bottom) are
// drawn, each under the clip it has when all are drawn: its own clip region, or, for an item
// without one, the open region that drawing them all has made by then once an item before it
// was clipped.
void drawPaths(JXCanvas& canvas, JXArray* shapeItems, JXTransform page,
               const std::vector<double>& thin, const std::vector<ShapeRows>* rows, int top,
               int bottom) {
    JXArray* clipped = nullptr;
    bool opened = false;   // the open region stands in place of none
    bool clipSeen = false; // an item before this one had a clip
    // A stop request leaves the rest undrawn: the run throws the picture away.
    for (long i = 0; i < shapeItems->count && !JXWorkStopRequested(); ++i) {
        PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath");
        if (!item || !item->path) {
            continue;
        }
        JXArray* clips = item->clipPaths && item->clipPaths->count > 0 ? item->clipPaths : nullptr;
        if (!rows || (*rows)[(size_t)i].reaches(top, bottom)) {
            if (clips ? !PDXSameClipPaths(clips, clipped)
                      : clipped != nullptr || (clipSeen && !opened)) {
                setClipPaths(canvas, clips, page);
                clipped = clips;
                opened = opened || clips == nullptr;
            }
            // An item that reaches several bands is stroked once for all of them.
            canvas.setPathKey((uint64_t)i + 1);
            drawShape(canvas, item, thin[(size_t)i]);
            canvas.setPathKey(0);
        }
        clipSeen = clipSeen || clips != nullptr;
    }
}

bool drawPathsInBands(jx_image::PictureCanvas& pic, JXArray* shapeItems, JXTransform page,
                      const std::vector<double>& thin) {
    std::vector<ShapeRows> rows((size_t)shapeItems->count, ShapeRows{0, -1});
    for (long i = 0; i < shapeItems->count; ++i) {
        PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath");
        if (item && item->path) {
            rows[(size_t)i] = shapeRowsOf(item, pic.toPixels());
        }
    }
    return pic.drawInBands([&](int top, int bottom) {
        drawPaths(pic.canvas, shapeItems, page, thin, &rows, top, bottom);
    });
}

} // namespace

JXString* PDXMergeImagesToImage(JXArray* imageItems, JXSize contextSize, JXTransform scale,
                                JXTransform, JXRect* outRect, JXSize*, char* name,
                                JXString* folder) {
    if (!imageItems || imageItems->count < 2) {
        return nullptr;
    }
    MergePicture m;
    if (!m.scale(contextSize, scale)) {
        return nullptr;
    }
    JXRect bounds = JXRectZero;
    for (long i = 0; i < imageItems->count; ++i) {
        if (PDXImageFile* item = itemAt<PDXImageFile>(imageItems, i, "PDXImageFile")) {
            extendBounds(bounds, itemRect(item));
        }
    }
    JXRect visible = JXRectIntersection(bounds, rectOf(0, 0, m.wp, m.hp));
    if (outRect) {
        *outRect = visible;
    }
    if (!m.create(false, visible, scale)) {
        return nullptr;
    }
    for (long i = 0; i < imageItems->count; ++i) {
        drawImageItem(m.pic.canvas, itemAt<PDXImageFile>(imageItems, i, "PDXImageFile"));
    }
    char nm[kNameSize];
    pictureName(name, "Images", nm);
    return m.pic.save(picturePath(folder, "/IMG_%s_ImagesMerged_%s.PNG", nm, 32, false));
}

JXString* PDXMergePathsToImage(JXArray* shapeItems, JXSize contextSize, JXTransform scale,
                               JXTransform page, bool crop, JXRect* outRect, JXSize*, char* name,
                               JXString* folder, size_t bandedFrom, size_t bandBytes) {
    if (!shapeItems || shapeItems->count < 1) {
        return nullptr;
    }
    MergePicture m;
    if (!m.scale(contextSize, scale)) {
        return nullptr;
    }
    JXRect bounds = JXRectZero;
    for (long i = 0; i < shapeItems->count; ++i) {
        if (PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath")) {
            JXRect shown = shownRectOf(item, page);
            if (shown.size.width > 0 && shown.size.height > 0) {
                extendBounds(bounds, shown);
            }
        }
    }
    JXRect out = rectOf(0, 0, m.wp, m.hp);
    if (crop) {
        out = JXRectIntersection(bounds, out);
    }
    if (outRect) {
        *outRect = out;
    }
    if (!m.create(!crop, out, scale, bandedFrom, bandBytes)) {
        return nullptr;
    }
    const std::vector<double> thin = thinWidthsOf(shapeItems, m.pic.toPixels());
    if (!m.banded) {
        drawPaths(m.pic.canvas, shapeItems, page, thin, nullptr, 0, 0);
    } else if (!drawPathsInBands(m.pic, shapeItems, page, thin)) {
        return nullptr;
    }
    char nm[kNameSize];
    pictureName(name, "Paths", nm);
    return m.pic.save(picturePath(folder, "/IMG_%s_PathsMerged_%s.PNG", nm, 16, false));
}

size_t PDXMergeBandedFrom() {
    return JXPictureThreadLimit() > 1 ? kMergeBandedFrom : SIZE_MAX;
}

JXString* OptimizeImageFileSize(JXString*, char*, JXString*, int, float) {
    return nullptr;
}
