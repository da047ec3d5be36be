// Images on the canvas: drawing through the CTM and clip region, copying, blending and alpha
// conversion.
#include "image/JXCanvas.h"
#include "image/internal/JXCanvasRenderer.h"

#include <cmath>

// Converts image pixels between straight and premultiplied alpha, and puts images on the canvas by
// two routes. The drawImage and drawImagePath overloads all end in imagePath, which hands
// renderImage a source rectangle and three destination corners; renderImage fills the current path
// with the image, sampled through the inverse of the combined matrix and limited by the clip
// region. copyImage and setBlendImage instead map one destination point and transfer pixels one to
// one, without the path or the rasterizer. The canvas's current path, transform and blend mode are
// shared by these calls.
void JXCanvas::Image::premultiply() {
    for (unsigned y = 0; y < renBuf.height(); ++y) {
        agg::int8u* p = renBuf.row_ptr(int(y));
        for (unsigned x = 0; x < renBuf.width(); ++x, p += 4) {
            const unsigned a = p[3];
            for (int i = 0; i < 3; ++i) {
                // Divides by 255 with rounding but without a division: colour 200 at alpha 128
                // gives t = 25728, then (25728 + 100) >> 8 = 100. At alpha 255 the colour comes
                // back unchanged.
                const unsigned t = p[i] * a + 128;
                p[i] = agg::int8u((t + (t >> 8)) >> 8);
            }
        }
    }
}

void JXCanvas::Image::demultiply() {
    for (unsigned y = 0; y < renBuf.height(); ++y) {
        agg::int8u* p = renBuf.row_ptr(int(y));
        for (unsigned x = 0; x < renBuf.width(); ++x, p += 4) {
            const unsigned a = p[3];
            for (int i = 0; i < 3; ++i) {
                const unsigned c = p[i];
                // Catches zero alpha before the division below; the colour of a fully transparent
                // pixel becomes black.
                if (c * a == 0) {
                    p[i] = 0;
                } else if (c >= a) {
                    // A premultiplied colour cannot exceed its alpha, so one that does is held at
                    // 255 instead of wrapping in eight bits.
                    p[i] = 255;
                } else {
                    // Half the alpha is added to round to nearest. Eight bits lose detail on the
                    // way: 200 at alpha 128 premultiplies to 100 and returns as 199.
                    p[i] = agg::int8u((c * 255 + a / 2) / a);
                }
            }
        }
    }
}

// The kind is stored whatever its value, while the weight table is rebuilt for the listed filters
// and otherwise keeps its earlier contents. Passing true makes AGG normalize the weights, so that
// flat areas keep their brightness.
void JXCanvas::setImageFilter(ImageFilter f) {
    imageFilterKind = f;
    switch (f) {
    case Bilinear:
        imageFilterTable.calculate(agg::image_filter_bilinear(), true);
        break;
    case Hanning:
        imageFilterTable.calculate(agg::image_filter_hanning(), true);
        break;
    case Hermite:
        imageFilterTable.calculate(agg::image_filter_hermite(), true);
        break;
    case Quadric:
        imageFilterTable.calculate(agg::image_filter_quadric(), true);
        break;
    case Bicubic:
        imageFilterTable.calculate(agg::image_filter_bicubic(), true);
        break;
    case Catrom:
        imageFilterTable.calculate(agg::image_filter_catrom(), true);
        break;
    case Spline16:
        imageFilterTable.calculate(agg::image_filter_spline16(), true);
        break;
    case Spline36:
        imageFilterTable.calculate(agg::image_filter_spline36(), true);
        break;
    case Blackman144:
        imageFilterTable.calculate(agg::image_filter_blackman144(), true);
        break;
    default:
        break;
    }
}

// Replaces (or keeps) the current path and renders the image part onto it.
void JXCanvas::imagePath(int x1, int y1, int x2, int y2, const double* parl, bool replace,
                         const Image& img) {
    // Without replacement the caller's path stays as the shape to fill, and parl only decides
    // where the image lies under it.
    if (replace) {
        currentPath.remove_all();
        currentPath.move_to(parl[0], parl[1]);
        currentPath.line_to(parl[2], parl[3]);
        currentPath.line_to(parl[4], parl[5]);
        // The fourth corner follows from the other three as first + third - second: (0,0), (10,0),
        // (10,5) give (0,5).
        currentPath.line_to(parl[0] + parl[4] - parl[2], parl[1] + parl[5] - parl[3]);
        currentPath.close_polygon();
    }
    renderImage(img, x1, y1, x2, y2, parl, false);
}

void JXCanvas::drawImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                         double dstY1, double dstX2, double dstY2) {
    // The corners must run along the source's top edge and then down its right side, since the
    // matrix maps (x1,y1), (x2,y1), (x2,y2) to them in this order.
    const double parl[6] = {dstX1, dstY1, dstX2, dstY1, dstX2, dstY2};
    imagePath(imgX1, imgY1, imgX2, imgY2, parl, true, img);
}

void JXCanvas::drawImage(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2) {
    drawImage(img, 0, 0, img.width(), img.height(), dstX1, dstY1, dstX2, dstY2);
}

void JXCanvas::drawImage(const Image& img, const Rect& dst) {
    drawImage(img, dst.x1, dst.y1, dst.x2, dst.y2);
}

// Three free corners let the image be rotated, sheared or mirrored, which the two-corner overloads
// cannot express beyond mirroring.
void JXCanvas::drawImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                         const double* parl) {
    imagePath(imgX1, imgY1, imgX2, imgY2, parl, true, img);
}

void JXCanvas::drawImage(const Image& img, const double* parl) {
    imagePath(0, 0, img.width(), img.height(), parl, true, img);
}

void JXCanvas::drawImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                             double dstX1, double dstY1, double dstX2, double dstY2) {
    const double parl[6] = {dstX1, dstY1, dstX2, dstY1, dstX2, dstY2};
    imagePath(imgX1, imgY1, imgX2, imgY2, parl, false, img);
}

void JXCanvas::drawImagePath(const Image& img, double dstX1, double dstY1, double dstX2,
                             double dstY2) {
    drawImagePath(img, 0, 0, img.width(), img.height(), dstX1, dstY1, dstX2, dstY2);
}

void JXCanvas::drawImagePath(const Image& img, const Rect& dst) {
    drawImagePath(img, dst.x1, dst.y1, dst.x2, dst.y2);
}

void JXCanvas::drawImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                             const double* parl) {
    imagePath(imgX1, imgY1, imgX2, imgY2, parl, false, img);
}

void JXCanvas::drawImagePath(const Image& img, const double* parl) {
    imagePath(0, 0, img.width(), img.height(), parl, false, img);
}

void JXCanvas::renderImage(const Image& img, int x1, int y1, int x2, int y2, const double* parl,
                           bool noClip) {
    if (img.width() <= 0 || img.height() <= 0 || img.renBuf.buf() == nullptr) {
        return;
    }
    // Maps the source rectangle to the parallelogram in path units; multiplying by the current
    // transform afterwards carries it on to device pixels. The reverse order would apply the
    // transform to image coordinates.
    agg::trans_affine mtx(x1, y1, x2, y2, parl);
    mtx *= currentTransform;
    // A collapsed source rectangle or destination has no device-to-image mapping; sampling
    // through a non-finite matrix would read arbitrary positions.
    const double det = mtx.determinant();
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return;
    }
    // Sampling starts from a device pixel and asks for its image position, hence the inverse. An
    // image drawn at twice its size gets a factor of 0.5, so 60 pixels across the canvas span 30
    // image columns.
    mtx.invert();
    // An image so small on the canvas that its pixels lie beyond the span's integer
    // coordinates cannot be sampled; it is skipped.
    if (!sourceMappingFits(mtx, kMaxSpanSourceCoord)) {
        return;
    }
    JXCanvasRenderer::ImageInterpolator interpolator(mtx);

    // Cells of an earlier shape would otherwise join this one. The filling rule is the one the
    // last drawPath call stored.
    pathRasterizer.reset();
    pathRasterizer.filling_rule(evenOddFill ? agg::fill_even_odd : agg::fill_non_zero);
    pathRasterizer.add_path(pathTransformer);

    // The parameter is generic because renderThroughClip may pass different types of coverage
    // source; the blend mode picks the renderer.
    auto render = [&](auto& src) {
        if (pathBlendMode == PlainAlphaBlend) {
            JXCanvasRenderer::renderImage(*this, img, premultipliedBaseRenderer, interpolator, src,
                                          mtx);
        } else {
            JXCanvasRenderer::renderImage(*this, img, premultipliedCompositingBaseRenderer,
                                          interpolator, src, mtx);
        }
    };
    renderThroughClip(noClip, render);
}

void JXCanvas::copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                         double dstY) {
    // Only the destination point goes through the transform: scaling or rotation moves the image
    // but does not resize or turn it.
    worldToScreen(dstX, dstY);
    // AGG takes the last column and row; ours end before imgX2 and imgY2.
    agg::rect_i r(imgX1, imgY1, imgX2 - 1, imgY2 - 1);
    // AGG adds the offset to source coordinates, so the rectangle's origin is subtracted: with
    // imgX1 = 10 and a destination of 100 the offset is 90, and column 10 lands on 100.
    baseRenderer.copy_from(img.renBuf, &r, int(dstX) - imgX1, int(dstY) - imgY1);
}

void JXCanvas::copyImage(Image& img, double dstX, double dstY) {
    worldToScreen(dstX, dstY);
    // A null rectangle means the whole image, whose origin is zero, so the offset is the
    // destination itself.
    baseRenderer.copy_from(img.renBuf, nullptr, int(dstX), int(dstY));
}

void JXCanvas::setBlendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                             double dstY, unsigned alpha) {
    worldToScreen(dstX, dstY);
    // AGG takes the last column and row; ours end before imgX2 and imgY2.
    agg::rect_i r(imgX1, imgY1, imgX2 - 1, imgY2 - 1);
    agg::pixfmt_rgba32 source(img.renBuf);
    // Limited before narrowing to AGG's 8-bit cover, where 256 would wrap to 0 and make the image
    // vanish.
    const agg::cover_type cover = agg::cover_type(alpha > 255 ? 255 : alpha);
    const int dx = int(dstX) - imgX1, dy = int(dstY) - imgY1;
    if (pathBlendMode == PlainAlphaBlend) {
        premultipliedBaseRenderer.blend_from(source, &r, dx, dy, cover);
    } else {
        premultipliedCompositingBaseRenderer.blend_from(source, &r, dx, dy, cover);
    }
}

void JXCanvas::setBlendImage(Image& img, double dstX, double dstY, unsigned alpha) {
    // The point is passed on unconverted, because the overload called here applies the transform;
    // doing it here too would apply it twice.
    setBlendImage(img, 0, 0, img.width(), img.height(), dstX, dstY, alpha);
}
