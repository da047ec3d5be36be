#include "scan/PDXMergeImages.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "image/ImageLimits.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/JXCanvas.h"
#include "image/PDXPathConversions.h"
#include "image/PictureNames.h"
#include "image/PixelBuffer.h"
#include "scan/PDXItem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using jx_image::kNameSize;
using jx_image::pictureName;
using jx_image::picturePath;

namespace {

JXRect rectOf(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// A transparent top-down RGBA canvas of the scaled context, owning its buffer.
struct MergeCanvas {
    unsigned char* buf = nullptr;
    size_t bytes = 0;
    int ws = 0;
    int hs = 0;
    float wp = 0;
    float hp = 0;
    JXCanvas canvas;

    bool create(JXSize contextSize, JXTransform scale) {
        wp = std::ceil(contextSize.width);
        hp = std::ceil(contextSize.height);
        double w = std::ceil((double)wp * scale.a + (double)hp * scale.c);
        double h = std::ceil((double)wp * scale.b + (double)hp * scale.d);
        if (!(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) {
            return false;
        }
        ws = (int)w;
        hs = (int)h;
        // Starts transparent without being written: only the drawn part of the page costs.
        bytes = jx_image::imageBytes((size_t)ws, (size_t)hs, 4);
        buf = jx_image::allocateClearPixels(bytes);
        if (!buf) {
            return false;
        }
        canvas.attach(buf, (unsigned)ws, (unsigned)hs, 4 * ws);
        canvas.concatTransformCTM(AGGMatrixFromJXTransform(scale));
        return true;
    }
    ~MergeCanvas() { jx_image::freeClearPixels(buf, bytes); }

    // Saves the whole canvas, or the pixel part covering pageRect.
    JXString* save(bool whole, JXRect pageRect, JXTransform scale, JXString* path) {
        if (!path) {
            return nullptr;
        }
        agg::rendering_buffer source(buf, (unsigned)ws, (unsigned)hs, 4 * ws);
        if (whole) {
            return agg_save_png(path->UTF8String(), source) ? path : nullptr;
        }
        JXRect r = JXRectIntegral(JXRectApplyAffineTransform(pageRect, scale));
        if (!(r.size.width > 0)) {
            return nullptr;
        }
        if (r.origin.x == 0 && r.origin.y == 0 && r.size.width == ws && r.size.height == hs) {
            return agg_save_png(path->UTF8String(), source) ? path : nullptr;
        }
        agg::rect_i rect((int)r.origin.x, (int)r.origin.y, (int)(r.origin.x + r.size.width),
                         (int)(r.origin.y + r.size.height));
        agg::rendering_buffer part = agg_copy_rendering_buffer_rect(source, rect, false);
        if (!part.buf()) {
            return nullptr;
        }
        bool ok = agg_save_png(path->UTF8String(), part) != 0;
        free(part.buf());
        return ok ? path : nullptr;
    }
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

bool drawImageItem(JXCanvas& canvas, PDXImageFile* item) {
    if (!item || !item->filePath) {
        return false;
    }
    agg::rendering_buffer image;
    if (!agg_load_image_rgba32(item->filePath->UTF8String(), image, item->flipY ? 1 : 0)) {
        return false;
    }
    JXCanvas::Image img(image.buf(), image.width(), image.height(), image.stride());
    canvas.setImageResample(JXCanvas::ResampleAlways);
    if (item->rotation == 0) {
        JXRect r = displayRectOf(item);
        canvas.drawImage(img, (double)r.origin.x, (double)r.origin.y,
                         (double)(r.origin.x + r.size.width), (double)(r.origin.y + r.size.height));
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

} // namespace

bool _XImageFileDrawInContext(JXCanvas& canvas, PDXImageFile* item, JXTransform, bool) {
    return drawImageItem(canvas, item);
}

bool _XShapePathDrawInContext(JXCanvas& canvas, PDXShapePath* shape, JXTransform, JXTransform,
                              bool) {
    if (!shape || !shape->path) {
        return false;
    }
    agg::path_storage p = AGGPathFromJXPath(shape->path, shape->filled ? 1 : 0);
    canvas.resetPath();
    canvas.addPath(p);
    bool fillPaint = false;
    bool strokePaint = false;
    if (shape->filled) {
        float alpha = shape->opacity * shape->fillAlpha;
        if (alpha > 0) {
            JXColor* c = shape->fillColor;
            canvas.setFillColor(c ? channel(c->red) : 0, c ? channel(c->green) : 0,
                                c ? channel(c->blue) : 0, channel(alpha));
            fillPaint = true;
        }
    }
    if (shape->stroked && shape->strokeAlpha > 0) {
        JXColor* c = shape->strokeColor;
        canvas.setStrokeColor(c ? channel(c->red) : 0, c ? channel(c->green) : 0,
                              c ? channel(c->blue) : 0,
                              channel(shape->strokeAlpha * shape->opacity));
        canvas.setLineWidth(shape->strokeWeight);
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

JXString* PDXMergeImagesToImage(JXArray* imageItems, JXSize contextSize, JXTransform scale,
                                JXTransform, JXRect* outRect, JXSize*, char* name,
                                JXString* folder) {
    if (!imageItems || imageItems->count < 2) {
        return nullptr;
    }
    MergeCanvas m;
    if (!m.create(contextSize, scale)) {
        return nullptr;
    }
    JXRect bounds = JXRectZero;
    for (long i = 0; i < imageItems->count; ++i) {
        PDXImageFile* item = itemAt<PDXImageFile>(imageItems, i, "PDXImageFile");
        if (!item) {
            continue;
        }
        extendBounds(bounds, itemRect(item));
        drawImageItem(m.canvas, item);
    }
    JXRect visible = JXRectIntersection(bounds, rectOf(0, 0, m.wp, m.hp));
    if (outRect) {
        *outRect = visible;
    }
    char nm[kNameSize];
    pictureName(name, "Images", nm);
    return m.save(false, visible, scale,
                  picturePath(folder, "/IMG_%s_ImagesMerged_%s.PNG", nm, 32, false));
}

JXString* PDXMergePathsToImage(JXArray* shapeItems, JXSize contextSize, JXTransform scale,
                               JXTransform page, bool crop, JXRect* outRect, JXSize*, char* name,
                               JXString* folder) {
    if (!shapeItems || shapeItems->count < 1) {
        return nullptr;
    }
    MergeCanvas m;
    if (!m.create(contextSize, scale)) {
        return nullptr;
    }
    JXRect bounds = JXRectZero;
    for (long i = 0; i < shapeItems->count; ++i) {
        PDXShapePath* item = itemAt<PDXShapePath>(shapeItems, i, "PDXShapePath");
        if (!item) {
            continue;
        }
        extendBounds(bounds, displayRectOf(item));
        _XShapePathDrawInContext(m.canvas, item, scale, page, crop);
    }
    JXRect out = rectOf(0, 0, m.wp, m.hp);
    if (crop) {
        out = JXRectIntersection(bounds, out);
    }
    if (outRect) {
        *outRect = out;
    }
    char nm[kNameSize];
    pictureName(name, "Paths", nm);
    return m.save(!crop, out, scale,
                  picturePath(folder, "/IMG_%s_PathsMerged_%s.PNG", nm, 16, false));
}

JXString* OptimizeImageFileSize(JXString*, char*, JXString*, int, float) {
    return nullptr;
}
