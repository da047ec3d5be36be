#include "image/PDXPictureRendering.h"

#include "agg_conv_curve.h"
#include "agg_conv_transform.h"
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "image/ImageLimits.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/JXCanvas.h"
#include "image/PDXImageKit.h"
#include "image/PDXPathConversions.h"
#include "image/PictureNames.h"
#include "image/PixelBuffer.h"
#include "image/internal/ShadingPainters.h"
#include "pdf/Dict.h"
#include "pdf/Object.h"
#include "pdf/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using jx_image::kNameSize;
using jx_image::pictureName;
using jx_image::picturePath;

namespace {

bool hasArea(JXRect r) {
    return r.size.width > 0 && r.size.height > 0;
}

JXRect rectOf(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// Rounded-up context and its scaled pixel size; false when the picture has no pixel, or, with
// whole, when a canvas of the whole context could not be allocated.
bool scaledSize(JXSize contextSize, JXTransform scale, float* wp, float* hp, int* ws, int* hs,
                bool whole = true) {
    *wp = std::ceil(contextSize.width);
    *hp = std::ceil(contextSize.height);
    double w = std::ceil((double)*wp * scale.a + (double)*hp * scale.c);
    double h = std::ceil((double)*wp * scale.b + (double)*hp * scale.d);
    if (!(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) {
        return false;
    }
    *ws = (int)w;
    *hs = (int)h;
    return !whole || jx_image::imageBytes((size_t)*ws, (size_t)*hs, 4) != 0;
}

// Calls fn with each clip path that has an area, mapped by its own transform and then extra,
// as an open AGG path.
template <class Fn> void forEachClipPath(JXArray* clipPaths, const JXTransform* extra, Fn fn) {
    long n = clipPaths ? clipPaths->count : 0;
    for (long i = 0; i < n; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        if (!clip) {
            continue;
        }
        JXTransform t = extra ? JXTransformConcat(clip->transform, *extra) : clip->transform;
        JXPath* mapped = clip->copyPathByApplyTransform(t);
        if (!mapped) {
            continue;
        }
        if (hasArea(mapped->boundingBox())) {
            agg::path_storage p = AGGPathFromJXPath(mapped, false);
            fn(p);
        }
        mapped->release();
    }
}

// The clip region's bounds in canvas pixels as the canvas keeps them (the box of the mapped,
// flattened vertices of each clip path, intersected), found without a canvas, so that a
// picture's canvas needs to cover only the part that can be painted.
struct ClipBounds {
    double x1, y1, x2, y2;
    ClipBounds(int ws, int hs) : x1(0), y1(0), x2(ws), y2(hs) {}

    void add(agg::path_storage& p, agg::trans_affine m) {
        agg::conv_curve<agg::path_storage> curve(p);
        agg::conv_transform<agg::conv_curve<agg::path_storage>> mapped(curve, m);
        double minX = 1, minY = 1, maxX = 0, maxY = 0;
        bool any = false;
        double x, y;
        unsigned cmd;
        mapped.rewind(0);
        while (!agg::is_stop(cmd = mapped.vertex(&x, &y))) {
            if (!agg::is_vertex(cmd)) {
                continue;
            }
            minX = any ? std::min(minX, x) : x;
            minY = any ? std::min(minY, y) : y;
            maxX = any ? std::max(maxX, x) : x;
            maxY = any ? std::max(maxY, y) : y;
            any = true;
        }
        x1 = std::max(x1, minX);
        y1 = std::max(y1, minY);
        x2 = std::min(x2, maxX);
        y2 = std::min(y2, maxY);
    }

    // Returns whether any clip path was applied.
    bool addClipPaths(JXArray* clipPaths, const agg::trans_affine& m) {
        bool applied = false;
        forEachClipPath(clipPaths, nullptr, [&](agg::path_storage& p) {
            add(p, m);
            applied = true;
        });
        return applied;
    }

    // In page units: x and y rounded, width and height rounded up.
    JXRect box(JXTransform scale) const {
        JXRect r = rectOf((float)x1, (float)y1, (float)(x2 - x1), (float)(y2 - y1));
        r = JXRectApplyAffineTransform(r, JXTransformInvert(scale));
        return rectOf(std::round(r.origin.x), std::round(r.origin.y), std::ceil(r.size.width),
                      std::ceil(r.size.height));
    }
};

// A transparent RGBA canvas that owns its buffer. With bottomUp, canvas row 0 is the last row
// in memory (y grows upwards as in PDF space).
struct Picture {
    unsigned char* buf = nullptr;
    size_t bytes = 0;
    int ws = 0;
    int hs = 0;
    bool bottomUp = false;
    JXCanvas canvas;

    // The canvas maps page units to pixels by scale. The buffer starts transparent without
    // being written, so a page-sized canvas costs only the part that is drawn and saved.
    bool create(int w, int h, bool up, JXTransform scale) {
        return createPart(0, 0, w, h, up, scale);
    }

    // Only the pixels from (x, y) to (x + w, y + h) of a canvas that maps page units by scale.
    bool createPart(int x, int y, int w, int h, bool up, JXTransform scale) {
        ws = w;
        hs = h;
        bottomUp = up;
        bytes = jx_image::imageBytes((size_t)w, (size_t)h, 4);
        buf = jx_image::allocateClearPixels(bytes);
        if (!buf) {
            return false;
        }
        canvas.attach(buf, (unsigned)w, (unsigned)h, up ? -4 * w : 4 * w);
        canvas.concatTransformCTM(agg::trans_affine_translation(-x, -y));
        canvas.concatTransformCTM(AGGMatrixFromJXTransform(scale));
        return true;
    }
    ~Picture() { jx_image::freeClearPixels(buf, bytes); }

    // Clip paths (each mapped by its transform, then by extra) intersect the clip region.
    // Returns whether any clip path was applied.
    bool clipWith(JXArray* clipPaths, const JXTransform* extra) {
        bool applied = false;
        forEachClipPath(clipPaths, extra, [&](agg::path_storage& p) {
            canvas.resetPath();
            canvas.addPath(p);
            canvas.clip(JXCanvas::NonZeroRule);
            applied = true;
        });
        return applied;
    }

    // The clip region's box in page units: x and y rounded, width and height rounded up.
    JXRect clipBox(JXTransform scale) {
        JXCanvas::Rect b = canvas.clipBoundingBox();
        JXRect r = rectOf((float)b.x1, (float)b.y1, (float)(b.x2 - b.x1), (float)(b.y2 - b.y1));
        r = JXRectApplyAffineTransform(r, JXTransformInvert(scale));
        return rectOf(std::round(r.origin.x), std::round(r.origin.y), std::ceil(r.size.width),
                      std::ceil(r.size.height));
    }

    // Writes the canvas part R (pixels) as a PNG; whole when R covers the canvas.
    JXString* save(JXRect r, JXString* path) {
        if (!path || !(r.size.width > 0)) {
            return nullptr;
        }
        // Memory order is the upright picture either way: top-down rows for a top-down canvas,
        // and the highest canvas row first for a bottom-up one.
        if (r.origin.x == 0 && r.origin.y == 0 && r.size.width == ws && r.size.height == hs) {
            return saveWhole(path);
        }
        agg::rendering_buffer source(buf, (unsigned)ws, (unsigned)hs, bottomUp ? -4 * ws : 4 * ws);
        agg::rect_i rect((int)r.origin.x, (int)r.origin.y, (int)(r.origin.x + r.size.width),
                         (int)(r.origin.y + r.size.height));
        agg::rendering_buffer part = agg_copy_rendering_buffer_rect(source, rect, bottomUp);
        if (!part.buf()) {
            return nullptr;
        }
        bool ok = part.width() > 0 && part.height() > 0 && agg_save_png(path->UTF8String(), part);
        free(part.buf());
        return ok ? path : nullptr;
    }

    JXString* saveWhole(JXString* path) {
        if (!path) {
            return nullptr;
        }
        agg::rendering_buffer whole(buf, (unsigned)ws, (unsigned)hs, 4 * ws);
        return agg_save_png(path->UTF8String(), whole) ? path : nullptr;
    }
};

// The pixels of R within a ws x hs canvas as (x, y, w, h); false when R starts outside it or
// leaves nothing, the cases in which a crop of the whole canvas gives no picture either.
bool partOfCanvas(JXRect r, int ws, int hs, int part[4]) {
    if (!(r.size.width > 0)) {
        return false;
    }
    long long left = (long long)r.origin.x, top = (long long)r.origin.y;
    long long right = (long long)(r.origin.x + r.size.width);
    long long bottom = (long long)(r.origin.y + r.size.height);
    if (left < 0 || top < 0 || left > ws || top > hs) {
        return false;
    }
    right = std::min<long long>(right, ws);
    bottom = std::min<long long>(bottom, hs);
    if (right <= left || bottom <= top) {
        return false;
    }
    part[0] = (int)left;
    part[1] = (int)top;
    part[2] = (int)(right - left);
    part[3] = (int)(bottom - top);
    return true;
}

// The part of box inside the wp x hp context; out (when given) gets it measured from the top.
JXRect visiblePart(JXRect box, float wp, float hp, JXRect* out) {
    JXRect i = JXRectIntersection(box, rectOf(0, 0, wp, hp));
    if (out) {
        *out = rectOf(i.origin.x, hp - i.origin.y - i.size.height, i.size.width, i.size.height);
    }
    return i;
}

// Pixels of one shading picture at most (about 170 dots per inch over a letter page).
const double kMaxShadingPixels = 2.0 * 1024 * 1024;

JXRect pixelRect(JXRect pageRect, JXTransform scale) {
    return JXRectIntegral(JXRectApplyAffineTransform(pageRect, scale));
}

// The bottom-up picture of the part of a ws x hs canvas under the visible rectangle (page
// units), clipped by the clip paths, its canvas mapping page space by page. False when none of
// it lies on the canvas or its buffer cannot be had.
bool createVisiblePicture(Picture& pic, JXRect visible, int ws, int hs, JXTransform scale,
                          JXTransform page, JXArray* clipPaths) {
    int part[4];
    if (!partOfCanvas(pixelRect(visible, scale), ws, hs, part) ||
        !pic.createPart(part[0], part[1], part[2], part[3], true, scale)) {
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
    if (!PDXClipIsContentVisibleInClipContext(contextSize, page, clipPaths, b, &isRect,
                                              &contains)) {
        return nullptr;
    }
    if (contains) {
        return path;
    }
    float wp, hp;
    int ws, hs;
    if (!scaledSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
        return nullptr;
    }
    JXRect clipRect = rectOf(0, 0, (float)ws, (float)hs);
    long n = clipPaths ? clipPaths->count : 0;
    for (long i = 0; i < n; ++i) {
        JXPath* clip = dynamic_cast<JXPath*>(clipPaths->objectAtIndex((int)i));
        JXPath* mapped =
            clip ? clip->copyPathByApplyTransform(JXTransformConcat(clip->transform, page))
                 : nullptr;
        if (!mapped) {
            continue;
        }
        JXRect box = mapped->boundingBox();
        mapped->release();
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
    bool isRect = false;
    bool contains = false;
    if (!PDXClipIsContentVisibleInClipContext(contextSize, page, clipPaths, contentRect, &isRect,
                                              &contains)) {
        return nullptr;
    }
    if (contains) {
        return imagePath;
    }
    if (!imagePath || imagePath->length() == 0) {
        return nullptr;
    }
    float wp, hp;
    int ws, hs;
    if (!scaledSize(contextSize, scale, &wp, &hp, &ws, &hs)) {
        return imagePath;
    }
    Picture pic;
    if (!pic.create(ws, hs, false, scale)) {
        return nullptr;
    }
    JXRect box =
        pic.clipWith(clipPaths, &page) ? pic.clipBox(scale) : rectOf(0, 0, (float)ws, (float)hs);
    if (box.size.width < 1 || box.size.height < 1 ||
        !JXRectIntersectsRect(box, rectOf(0, 0, (float)ws, (float)hs))) {
        return nullptr;
    }
    if (JXRectContainsRect(box, contentRect)) {
        return imagePath;
    }
    agg::rendering_buffer image;
    if (agg_load_image_rgba32(imagePath->UTF8String(), image, 1)) {
        JXCanvas::Image img(image.buf(), image.width(), image.height(), image.stride());
        pic.canvas.setImageResample(JXCanvas::ResampleAlways);
        pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(imageTransform));
        pic.canvas.drawImage(img, 0.0, 0.0, 1.0, 1.0);
        free(image.buf());
    }
    JXRect i = JXRectIntersection(box, rectOf(0, 0, wp, hp));
    if (outRect) {
        *outRect = i;
    }
    JXRect r = pixelRect(i, scale);
    if (!(r.size.width > 0)) {
        return nullptr;
    }
    if (r.origin.x == 0 && r.origin.y == 0 && r.size.width == ws && r.size.height == hs) {
        return imagePath;
    }
    char nm[kNameSize];
    pictureName(name, "Clipped", nm);
    return pic.save(r, picturePath(folder, "/IMG_%s_Cliped_%s.PNG", nm, 32, false));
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
    double t[2] = {shading->getDomain0(), shading->getDomain1()};
    for (int k = 0; k < 2; ++k) {
        GfxColor c;
        GfxRGB rgb;
        shading->getColor(t[k], &c);
        shading->getColorSpace()->getRGB(&c, &rgb);
        ends[k] = JXCanvas::Color(toByte(rgb.r), toByte(rgb.g), toByte(rgb.b), 255);
    }
    canvas.setFillColorLinearGradient(x0, y0, x1, y1, ends[0], ends[1], 1.0);
    canvas.resetPath();
    canvas.addPath(p);
    canvas.drawPath(JXCanvas::FillOnly);
}

void _DrawPattern_Tiling(JXCanvas& canvas, GfxPath* path, GfxTilingPattern* pattern, bool stroke,
                         bool, JXTransform, char* name, JXString* folder) {
    if (!pattern || !path) {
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
    if (!scaledSize(contextSize, scale, &wp, &hp, &ws, &hs, false)) {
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
    Picture pic;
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
    return pic.saveWhole(picturePath(folder, "/IMG_%s_%s.PNG", safe, 16, true));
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
    if (!scaledSize(contextSize, scale, &wp, &hp, &ws, &hs, false)) {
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
    // A smooth shading needs no more pixels than this: a larger area is drawn at a lower
    // resolution (it is placed by its page rectangle, so only its sharpness changes).
    JXRect full = pixelRect(i, scale);
    double area = (double)full.size.width * full.size.height;
    if (area > kMaxShadingPixels) {
        float f = (float)std::sqrt(kMaxShadingPixels / area);
        scale = JXTransform{scale.a * f, scale.b * f,  scale.c * f,
                            scale.d * f, scale.tx * f, scale.ty * f};
        if (!scaledSize(contextSize, scale, &wp, &hp, &ws, &hs, false)) {
            return nullptr;
        }
        i = visibleClipBox();
    }
    Picture pic;
    if (!createVisiblePicture(pic, i, ws, hs, scale, page, clipPaths)) {
        return nullptr;
    }
    pic.canvas.concatTransformCTM(AGGMatrixFromJXTransform(shadingTransform));
    if (shading->getType() == 2) {
        _DrawShading_AxialShFill(pic.canvas, path, static_cast<GfxAxialShading*>(shading),
                                 shadingTransform, name, folder);
    } else {
        jx_image::paintShadingWithoutGradient(pic.canvas, path, shading);
    }
    char nm[kNameSize];
    pictureName(name, "Shading", nm);
    return pic.saveWhole(picturePath(folder, "/IMG_%s_Shading_%s.PNG", nm, 32, false));
}
