// 2D vector canvas over a caller-owned 32-bit RGBA buffer: anti-aliased paths, gradients, tiled
// patterns, images and text, with an anti-aliased clip region.
#ifndef JX_IMAGE_JXCANVAS_H
#define JX_IMAGE_JXCANVAS_H

#include "agg_basics.h"
#include "agg_color_rgba.h"
#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_font_cache_manager.h"
#include "agg_image_filters.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_scanline_p.h"
#include "agg_scanline_storage_aa.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_gradient.h"
#include "agg_span_interpolator_linear.h"
#include "agg_trans_affine.h"
#include "image/AggGradientLinear.h"
#include "image/FontEngineFreeType.h"
#include "image/GlyphMetricsCache.h"
#include "image/MappedAllocator.h"
#include "image/SolidSpans.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class JXCanvasRenderer;
namespace jx_canvas {
struct PixelBox;
}

// A canvas serves one thread. Nothing is validated and nothing fails except where a result says
// so (setFont, textWidth). The canvas never owns the attached pixels, images, pattern tiles or
// the paths handed to addPath. Drawing before attach is not supported.
class JXCanvas {
public:
    friend class JXCanvasRenderer;

    typedef agg::rgba8T<agg::linear> Color;
    typedef agg::rect_base<double> Rect;
    typedef agg::row_accessor<agg::int8u> RenderingBuffer;

    // The rows the canvas paints: a whole buffer, or only rows [first, first + held) of a
    // taller picture, held alone and addressed by the picture's own row numbers, so that a
    // picture can be drawn a band of rows at a time in the memory of one band.
    class TargetRows : public RenderingBuffer {
    public:
        void attach(agg::int8u* buf, unsigned width, unsigned height, int stride) {
            RenderingBuffer::attach(buf, width, height, stride);
            first = 0;
            rows = height;
        }
        void attachBand(agg::int8u* buf, unsigned width, unsigned height, int firstRow,
                        unsigned held, int stride) {
            RenderingBuffer::attach(buf, width, held, stride);
            first = firstRow;
            rows = height;
        }
        // The picture's rows, and those held from firstRow on.
        unsigned height() const { return rows; }
        int firstRow() const { return first; }
        unsigned heldRows() const { return RenderingBuffer::height(); }
        agg::int8u* row_ptr(int x, int y, unsigned len) {
            return RenderingBuffer::row_ptr(x, y - first, len);
        }
        agg::int8u* row_ptr(int y) { return RenderingBuffer::row_ptr(y - first); }
        const agg::int8u* row_ptr(int y) const { return RenderingBuffer::row_ptr(y - first); }
        row_data row(int y) const { return RenderingBuffer::row(y - first); }

    private:
        int first = 0;
        unsigned rows = 0;
    };

    // Six doubles in AGG affine order: x' = sx*x + shx*y + tx, y' = shy*x + sy*y + ty.
    struct Matrix {
        double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
    };

    enum BlendMode {
        BlendClear,
        BlendSrc,
        BlendDst,
        BlendSrcOver,
        BlendDstOver,
        BlendSrcIn,
        BlendDstIn,
        BlendSrcOut,
        BlendDstOut,
        BlendSrcAtop,
        BlendDstAtop,
        BlendXor,
        BlendAdd,
        BlendMultiply,
        BlendScreen,
        BlendOverlay,
        BlendDarken,
        BlendLighten,
        BlendColorDodge,
        BlendColorBurn,
        BlendHardLight,
        BlendSoftLight,
        BlendDifference,
        BlendExclusion,
        PlainAlphaBlend
    };
    enum LineCap { ButtCap = 0, SquareCap = 1, RoundCap = 2 };
    enum LineJoin { MiterJoin = 0, MiterRevertJoin = 1, RoundJoin = 2, BevelJoin = 3 };
    enum DrawPathFlag { FillOnly = 0, StrokeOnly = 1, FillThenStroke = 2, FillWithStrokePaint = 3 };
    enum FillRule { NonZeroRule = 0, EvenOddRule = 1 };
    enum ViewportOption {
        StretchToFit = 0,
        XMinYMin,
        XMidYMin,
        XMaxYMin,
        XMinYMid,
        XMidYMid,
        XMaxYMid,
        XMinYMax,
        XMidYMax,
        XMaxYMax
    };
    enum ImageFilter {
        NoFilter = 0,
        Bilinear,
        Hanning,
        Hermite,
        Quadric,
        Bicubic,
        Catrom,
        Spline16,
        Spline36,
        Blackman144
    };
    enum ImageResample { NoResample = 0, ResampleOnZoomOut = 1, ResampleAlways = 2 };
    // 1 shifts the start by minus the whole text width (x) or height (y), 2 by minus half of it.
    enum TextAlignment { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
    enum FontCacheType { RasterFontCache = 0, VectorFontCache = 1 };
    enum Direction { NegativeSweep = 0, PositiveSweep = 1 };
    enum GradientDrawingOptions { GradientNoOptions = 0 };
    enum SBoolType {
        SBoolNone = 0,
        SBoolAnd = 1,
        SBoolXor = 2,
        SBoolXorSaddle = 3,
        SBoolXorAbsDiff = 4,
        SBoolAMinusB = 5,
        SBoolBMinusA = 6
    };
    typedef int PatternTiling;

    // A view of caller-owned RGBA pixels (4 bytes, R G B A); never owns them. A negative stride
    // makes the first row the last one in memory.
    struct Image {
        RenderingBuffer renBuf;

        Image() {}
        Image(unsigned char* buf, unsigned width, unsigned height, int stride)
            : renBuf(buf, width, height, stride) {}
        explicit Image(const RenderingBuffer& rb) : renBuf(rb) {}
        bool attach(unsigned char* buf, unsigned width, unsigned height, int stride) {
            renBuf.attach(buf, width, height, stride);
            return true;
        }
        int width() const { return int(renBuf.width()); }
        int height() const { return int(renBuf.height()); }
        // Straight to premultiplied alpha: each of R, G, B becomes c * a / 255 rounded.
        void premultiply();
        // Premultiplied to straight alpha; alpha is unchanged.
        void demultiply();
    };

    // A tiling pattern record the caller fills; the canvas copies it whole and reads only the
    // matrix (pattern space to user space) and the tile (one tile pixel per pattern unit).
    struct Pattern {
        double bbox[4] = {0, 0, 0, 0};
        agg::trans_affine matrix;
        double xStep = 0, yStep = 0;
        PatternTiling tiling = 0;
        bool flag = false;
        // Whether the tile's alpha is read (straight, not premultiplied): a cell drawn with
        // shapes leaves what lies between them showing.
        bool translucent = false;
        RenderingBuffer tile;

        Pattern() {}
        Pattern(double x1, double y1, double x2, double y2, const agg::trans_affine& m,
                const agg::point_d& step, PatternTiling t, bool f)
            : bbox{x1, y1, x2, y2}, matrix(m), xStep(step.x), yStep(step.y), tiling(t), flag(f) {}
        void attach(const RenderingBuffer& rb) { tile = rb; }
    };

    JXCanvas();
    ~JXCanvas();
    JXCanvas(const JXCanvas&) = delete;
    JXCanvas& operator=(const JXCanvas&) = delete;

    // ---- Attachment and clearing --------------------------------------------------------------
    void attach(unsigned char* buf, unsigned width, unsigned height, int stride);
    void attachBuffer(unsigned char* buf, unsigned width, unsigned height, int stride) {
        attach(buf, width, height, stride);
    }
    void attach(Image& img);
    void attachImage(Image& img) { attach(img); }
    // Attaches rows [first, first + held) of a picture of width x height pixels, held alone in
    // buf, and paints only those (see limitRows). The clip region is forgotten, as on a new
    // canvas.
    void attachBand(unsigned char* buf, unsigned width, unsigned height, int first, unsigned held,
                    int stride);
    void clearAll(Color c);
    void clearAll(unsigned r, unsigned g, unsigned b, unsigned a = 255);
    void clearClipBox(Color c);
    void clearClipBox(unsigned r, unsigned g, unsigned b, unsigned a = 255);
    void setClipBox(double x1, double y1, double x2, double y2);
    Rect clipBox() const { return clipBoxRect; }
    // Paints only rows [top, bottom) of the buffer, while paths are still rasterized and
    // clipped over the whole buffer: a picture drawn a band of rows at a time this way gets the
    // pixels it gets drawn whole. Holds until the next attach.
    void limitRows(int top, int bottom);
    // Marks the paths drawn next as one shape (key not 0) that later bands of rows draw again
    // the same way: the edges of those that reach past the open rows are made once and kept,
    // also across attach, until the bands pass below them or clearKeptEdges. 0 marks none.
    void setPathKey(uint64_t key) { pathKey = key; }
    void clearKeptEdges();
    // Device-space box of the clip region; empty or inverted (x1 > x2 or y1 > y2) when the clip
    // shapes do not overlap.
    Rect clipBoundingBox() const { return clipBounds; }

    // ---- Blending, alpha, gamma ---------------------------------------------------------------
    void setBlendMode(BlendMode m);
    BlendMode blendMode() const { return pathBlendMode; }
    void setImageBlendMode(BlendMode m) { storedImageBlendMode = m; }
    BlendMode imageBlendMode() const { return storedImageBlendMode; }
    void setImageBlendColor(Color c) { storedImageBlendColor = c; }
    void setImageBlendColor(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
        setImageBlendColor(Color(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF));
    }
    Color imageBlendColor() const { return storedImageBlendColor; }
    void setMasterAlpha(double a);
    double masterAlpha() const { return masterAlphaValue; }
    void setAntiAliasGamma(double g);
    double antiAliasGamma() const { return antiAliasGammaValue; }
    void updateRasterizerGamma();
    void setFillEvenOdd(bool evenOdd);
    bool fillEvenOdd() const { return evenOddFill; }

    // ---- Coordinates ---------------------------------------------------------------------------
    void worldToScreen(double& x, double& y) const;
    void screenToWorld(double& x, double& y) const;
    double worldToScreen(double scalar) const;
    double screenToWorld(double scalar) const;
    void alignPoint(double& x, double& y) const;
    bool inBox(double worldX, double worldY) const;

    // ---- CTM: each new matrix applies before the old CTM ---------------------------------------
    void resetTransformCTM();
    void setTransformCTM(const Matrix& m);
    void setTransformCTM(const agg::trans_affine& m);
    Matrix matrixCTM() const;
    const agg::trans_affine& transformCTM() const { return currentTransform; }
    void concatTransformCTM(const agg::trans_affine& m);
    void concatTransformCTM(const Matrix& m);
    void multiplyTransformCTM(const agg::trans_affine& m) { concatTransformCTM(m); }
    // The precision to which curves are flattened under the matrix m, as the canvas sets it for
    // its own CTM: a box found from flattened vertices elsewhere then matches the canvas's own.
    static double curveApproximationScale(const agg::trans_affine& m);
    void rotateTransformCTM(double angle);
    void scaleTransformCTM(double sx, double sy);
    void translateTransformCTM(double tx, double ty);
    void skewTransformCTM(double ax, double ay);
    void parallelogramTransformCTM(double x1, double y1, double x2, double y2, const double* para);
    void setViewport(double wx1, double wy1, double wx2, double wy2, double sx1, double sy1,
                     double sx2, double sy2, ViewportOption opt);

    // ---- Paint and lines -----------------------------------------------------------------------
    void setFillColor(Color c);
    void setFillColor(unsigned r, unsigned g, unsigned b, unsigned a = 255);
    void setFillColorTransparent() { setFillColor(Color(0, 0, 0, 0)); }
    void setStrokeColor(Color c);
    void setStrokeColor(unsigned r, unsigned g, unsigned b, unsigned a = 255);
    void setStrokeColorTransparent() { setStrokeColor(Color(0, 0, 0, 0)); }
    Color fillColor() const { return fillSolidColor; }
    Color strokeColor() const { return strokeSolidColor; }
    void setFillColorLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2,
                                    double profile = 1.0);
    void setStrokeColorLinearGradient(double x1, double y1, double x2, double y2, Color c1,
                                      Color c2, double profile = 1.0);
    void setFillColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                    double profile = 1.0);
    void setFillColorRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void setFillColorRadialGradient(double x, double y, double r);
    void setStrokeColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                      double profile = 1.0);
    void setStrokeColorRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void setStrokeColorRadialGradient(double x, double y, double r);
    void setFillColorPattern(const Pattern& p);
    void setStrokeColorPattern(const Pattern& p);
    int fillPaint() const { return fillPaintKind; }
    int strokePaint() const { return strokePaintKind; }
    // The gradient colour table of a side (256 entries).
    const Color* fillGradientColors() const { return &fillGradientTable[0]; }

    void setLineWidth(double w);
    double lineWidth() const { return strokeWidth; }
    void setLineCap(LineCap cap);
    LineCap lineCap() const { return lineCapStyle; }
    void setLineJoin(LineJoin join);
    LineJoin lineJoin() const { return lineJoinStyle; }
    // At most 16 dash-gap pairs are kept; further pairs are ignored. A pattern that cannot be
    // drawn (a negative or non-finite length, nothing but zeros) leaves strokes solid, as does
    // one whose dashes along a path would be absurdly many for its length (see drawPath).
    void addLineDash(double dash, double gap);
    void setLineDash(double dash, double gap);
    void removeAllLineDashes();
    unsigned lineDashCount() const { return dashPairCount; }

    // ---- Path building (user space; nothing renders) ------------------------------------------
    void resetPath() { currentPath.remove_all(); }
    void moveTo(double x, double y) { currentPath.move_to(x, y); }
    void moveToRel(double dx, double dy) { currentPath.move_rel(dx, dy); }
    void lineTo(double x, double y) { currentPath.line_to(x, y); }
    void lineToRel(double dx, double dy) { currentPath.line_rel(dx, dy); }
    void horLineTo(double x) { currentPath.hline_to(x); }
    void horLineToRel(double dx) { currentPath.hline_rel(dx); }
    void verLineTo(double y) { currentPath.vline_to(y); }
    void verLineToRel(double dy) { currentPath.vline_rel(dy); }
    void quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo);
    void quadricCurveToRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo);
    void quadricCurveTo(double xTo, double yTo);
    void quadricCurveToRel(double dxTo, double dyTo);
    void cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo,
                      double yTo);
    void cubicCurveToRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2,
                         double dxTo, double dyTo);
    void cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo);
    void cubicCurveToRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo);
    void arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x,
               double y);
    void arcToRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double dx,
                  double dy);
    void closePolygon();
    void addLine(double x1, double y1, double x2, double y2);
    void addTriangle(double x1, double y1, double x2, double y2, double x3, double y3);
    void addRectangle(double x1, double y1, double x2, double y2);
    void addRectangleWH(double x, double y, double w, double h) {
        addRectangle(x, y, x + w, y + h);
    }
    void addRoundedRect(double x1, double y1, double x2, double y2, double r);
    void addRoundedRect(double x1, double y1, double x2, double y2, double rx, double ry);
    void addRoundedRect(double x1, double y1, double x2, double y2, double rxBottom,
                        double ryBottom, double rxTop, double ryTop);
    void addRoundedRectWH(double x, double y, double w, double h, double r) {
        addRoundedRect(x, y, x + w, y + h, r);
    }
    void addRoundedRectWH(double x, double y, double w, double h, double rx, double ry) {
        addRoundedRect(x, y, x + w, y + h, rx, ry);
    }
    void addRoundedRectWH(double x, double y, double w, double h, double rxBottom, double ryBottom,
                          double rxTop, double ryTop) {
        addRoundedRect(x, y, x + w, y + h, rxBottom, ryBottom, rxTop, ryTop);
    }
    void addEllipse(double cx, double cy, double rx, double ry);
    void addEllipse(double cx, double cy, double rx, double ry, Direction dir);
    void addArc(double cx, double cy, double rx, double ry, double start, double sweep);
    void addStar(double cx, double cy, double r1, double r2, double startAngle, int numRays);
    void addCurve(double x1, double y1, double x2, double y2, double x3, double y3);
    void addCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4);
    void addPolygon(const double* xy, int numPoints);
    void addPolyline(const double* xy, int numPoints);
    void addPath(agg::path_storage& p);
    agg::path_storage copyPath() const { return currentPath; }

    // ---- Rendering and clipping ----------------------------------------------------------------
    // Renders the current path with the current paint and clears it.
    void drawPath(DrawPathFlag flag = FillThenStroke, bool evenOdd = false);
    void renderPath(bool fill, bool noClip);
    void drawGradient(const agg::point_d& p1, const agg::point_d& p2, GradientDrawingOptions opt,
                      DrawPathFlag flag, bool evenOdd);
    void drawPattern(const Pattern& stroke, const Pattern& fill, DrawPathFlag flag, bool evenOdd);
    // Intersects the clip region with the current path and clears the path. Once a clip is
    // set, an empty region blocks all drawing.
    void clip(FillRule rule);
    void eoClip() { clip(EvenOddRule); }
    void clipToRect(double x, double y, double w, double h);
    void resetClip();
    bool hasClip() const { return clipActive; }
    const agg::scanline_storage_aa8& clipRegion() const { return clipCoverage(); }

    // Shapes are clipped to the buffer in double precision before they become integer subpixel
    // cells, so page coordinates far outside the picture cannot overflow the cell arithmetic.
    typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> Rasterizer;
    typedef agg::scanline_storage_aa8 ScanlineStorage;
    void BooleanScanlineStroage(Rasterizer& ras, ScanlineStorage& out, int kind);
    void BooleanCombineScanlineStroage(ScanlineStorage& a, Rasterizer& b, ScanlineStorage& out,
                                       SBoolType op, int kind);
    void BooleanCombineRasterizer(Rasterizer& a, Rasterizer& b, ScanlineStorage& out, SBoolType op,
                                  int kind);

    // ---- Images --------------------------------------------------------------------------------
    void setImageFilter(ImageFilter f);
    ImageFilter imageFilter() const { return imageFilterKind; }
    void setImageResample(ImageResample r) { imageResampleKind = r; }
    ImageResample imageResample() const { return imageResampleKind; }
    void drawImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                   double dstY1, double dstX2, double dstY2);
    void drawImage(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2);
    void drawImage(const Image& img, const Rect& dst);
    void drawImage(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                   const double* parl);
    void drawImage(const Image& img, const double* parl);
    void drawImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                       double dstY1, double dstX2, double dstY2);
    void drawImagePath(const Image& img, double dstX1, double dstY1, double dstX2, double dstY2);
    void drawImagePath(const Image& img, const Rect& dst);
    void drawImagePath(const Image& img, int imgX1, int imgY1, int imgX2, int imgY2,
                       const double* parl);
    void drawImagePath(const Image& img, const double* parl);
    // Fills the current path, inside the clip region, with colours worked out for each pixel:
    // shade(Color* span, int x, int y, unsigned len) sets the opaque colours of the pixels it
    // paints from (x, y) along row y, in device pixels, and leaves the others untouched. A
    // template, so that the shader is inlined into the span loop.
    template <class Shader> void fillPathShaded(Shader&& shade);
    void renderImage(const Image& img, int x1, int y1, int x2, int y2, const double* parl,
                     bool noClip);
    void copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                   double dstY);
    void copyImage(Image& img, double dstX, double dstY);
    void setBlendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                       double dstY, unsigned alpha);
    void setBlendImage(Image& img, double dstX, double dstY, unsigned alpha);

    // ---- Fonts and text ------------------------------------------------------------------------
    // False when the face cannot be opened; bold and italic are not used.
    bool setFont(const char* fileName, double height, bool bold = false, bool italic = false,
                 int faceIndex = 0, FontCacheType cache = RasterFontCache, double angle = 0.0);
    void setFontFlipY(bool flip) { glyphEngine.flip_y(flip); }
    double fontHeight() const { return currentFontHeight; }
    void setTextAlignment(TextAlignment x, TextAlignment y) {
        textAlignHorizontal = x;
        textAlignVertical = y;
    }
    bool textHints() const { return textHinting; }
    void textHints(bool hints) { textHinting = hints; }
    // Width in the units of the font height; 0.0 for a null text, an allocation failure or any
    // character the font lacks.
    double textWidth(const char* utf8);
    double textWidth_old(const char* text);
    double textBBbox(const char* text);
    // Draws the bytes of the text with the fill paint.
    void drawText(double x, double y, const char* text, bool roundOff = false, double dx = 0.0,
                  double dy = 0.0);

private:
    // Sum over the text's bytes of each glyph's advance (with boxWidths, of its box width),
    // kerned, in glyph-cache units; false when the font lacks a glyph.
    bool byteGlyphsExtent(const char* text, bool boxWidths, double* extent);
    // Glyph-cache units to a text width in user units.
    double glyphUnitsToWidth(double x) const;
    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_plain<Color, agg::order_rgba>,
                                         TargetRows>
        PixFormat;
    typedef agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_plain<Color, agg::order_rgba>,
                                          TargetRows>
        PixFormatComp;
    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<Color, agg::order_rgba>,
                                         TargetRows>
        PixFormatPre;
    typedef agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_pre<Color, agg::order_rgba>,
                                          TargetRows>
        PixFormatCompPre;
    typedef agg::renderer_base<PixFormat> RendererBase;
    typedef agg::renderer_base<PixFormatComp> RendererBaseComp;
    typedef agg::renderer_base<PixFormatPre> RendererBasePre;
    typedef agg::renderer_base<PixFormatCompPre> RendererBaseCompPre;
    typedef agg::renderer_scanline_aa_solid<RendererBase> RendererSolid;
    typedef agg::renderer_scanline_aa_solid<RendererBaseComp> RendererSolidComp;
    typedef agg::span_allocator<Color> SpanAllocator;
    typedef agg::pod_auto_array<Color, 256> GradientArray;
    typedef agg::span_interpolator_linear<> Interpolator;
    typedef agg::conv_curve<agg::path_storage> ConvCurve;
    typedef agg::conv_stroke<ConvCurve> ConvStroke;
    typedef agg::conv_dash<ConvCurve> ConvDash;
    typedef agg::conv_stroke<ConvDash> ConvDashStroke;
    typedef agg::conv_transform<ConvCurve> PathTransform;
    typedef agg::conv_transform<ConvStroke> StrokeTransform;
    typedef agg::conv_transform<ConvDashStroke> DashStrokeTransform;
    typedef agg::font_engine_freetype_int32 FontEngine;
    typedef agg::font_cache_manager<FontEngine> FontCacheManager;

    void updateApproximationScale();
    void makeGradientTable(GradientArray& table, Color c1, Color c2, double profile);
    void makeGradientTable3(GradientArray& table, Color c1, Color c2, Color c3);
    void linearGradient(bool fill, double x1, double y1, double x2, double y2, Color c1, Color c2,
                        double profile);
    void radialGeometry(bool fill, double x, double y, double r);
    // Whether the canvas's corners, mapped by deviceToSource, stay within limit: the span
    // generators hold source coordinates in int at 1/256 pixel (gradients at a further 1/16
    // times the 256 entries of their table), so farther ones would overflow.
    bool sourceMappingFits(const agg::trans_affine& deviceToSource, double limit) const;
    // Reduces a linear gradient whose canvas corners lie too far along or across its axis to
    // the part of the axis the canvas sees, rescaled; a part without length becomes a solid.
    void fitLinearGradient(bool fill, double length);
    // Renders the main rasterizer (or, through the clip region, a storage) with a paint.
    template <class Source> void renderWithPaint(Source& src, bool fill);
    template <class Source, class Scanline, class Base>
    void renderPaintOn(Source& src, Scanline& sl, Base& base, bool fill);
    // What renderPaintOn's solid colours blended over the plain pixels lately.
    jx_canvas::SolidBlends solidBlends;
    void fillToStorage(Rasterizer& ras, ScanlineStorage& out);
    // The scanlines of the rows [top, bottom) of the main rasterizer, which holds exact cells
    // for those rows only (see drawCoverage).
    class RowBand {
    public:
        RowBand(Rasterizer& ras, int top, int bottom) : ras(ras), top(top), bottom(bottom) {}
        bool rewind_scanlines() {
            if (!ras.rewind_scanlines())
                return false;
            int first = ras.min_y() > top ? ras.min_y() : top;
            return first < bottom && ras.navigate_scanline(first);
        }
        int min_x() const { return ras.min_x(); }
        int max_x() const { return ras.max_x(); }
        template <class Scanline> bool sweep_scanline(Scanline& sl) {
            return ras.sweep_scanline(sl) && sl.y() < bottom;
        }

    private:
        Rasterizer& ras;
        int top;
        int bottom;
    };
    void fillToStorage(RowBand& band, ScanlineStorage& out);
    // Rasterizes the vertex source and renders it with the paint through the clip region. A
    // path of many vertices is rasterized in bands of rows, each from only the edges that reach
    // its rows: its cells, which a long thin stroke makes several of for every pixel it
    // crosses, are then held for one band at a time, and the pixels are the same.
    template <class VertexSource> void drawCoverage(VertexSource& vs, bool fill);
    // Whether the current path's stroke takes the dash pattern (see addLineDash).
    bool dashesDrawable() const;
    // The pixels drawing can still change (the clip region's box within the clip box and the
    // picture), widened by margin on every side; false when there are none.
    bool visibleBox(double margin, jx_canvas::PixelBox* box) const;
    // How far the stroke's pixels can lie from its path, in pixels.
    double strokeReach() const;
    // Adds to ras the edges of the vertex source that can make cells in the rows limitRows left
    // open; false when a line comes before any move (see drawCoverage), with ras then partly
    // filled.
    template <class VertexSource> bool addOpenRowEdges(VertexSource& vs, Rasterizer& ras);
    // Whether the current path's points, mapped to pixels and widened by the stroke, lie
    // within the open rows.
    bool pathWithinOpenRows();
    // An empty storage keeps its inverted initial bounds.
    static bool hasScanlines(const ScanlineStorage& s) { return s.min_y() <= s.max_y(); }
    bool clipBlocksAll() const { return clipActive && !hasScanlines(clipCoverage()); }
    // Hands render the path's coverage: the source (the main rasterizer or a band of it) as it
    // stands, or with a clip its part inside the clip region; nothing when the clip hides
    // everything.
    template <class Source, class Render>
    void renderThroughClip(Source& src, bool noClip, Render&& render) {
        if (noClip) {
            render(src);
            return;
        }
        if (clipBlocksAll()) {
            pathRasterizer.reset();
            return;
        }
        // Without a clip region the coverage is the rasterizer's as it stands: a copy of it
        // would give the same cells.
        if (!hasScanlines(clipCoverage())) {
            render(src);
            return;
        }
        visibleScratch.prepare();
        fillToStorage(src, visibleScratch);
        render(visibleScratch);
    }
    template <class Render> void renderThroughClip(bool noClip, Render&& render) {
        renderThroughClip(pathRasterizer, noClip, render);
    }
    void imagePath(int x1, int y1, int x2, int y2, const double* parl, bool replace,
                   const Image& img);
    double textHeightForAlignment();

    TargetRows renderingBuffer;
    PixFormat pixelView;
    PixFormatComp compositingPixelView;
    PixFormatPre premultipliedPixelView;
    PixFormatCompPre premultipliedCompositingPixelView;
    RendererBase baseRenderer;
    RendererBaseComp compositingBaseRenderer;
    RendererBasePre premultipliedBaseRenderer;
    RendererBaseCompPre premultipliedCompositingBaseRenderer;
    RendererSolid solidRenderer;
    RendererSolidComp compositingSolidRenderer;
    SpanAllocator spanAllocator;
    Rect clipBoxRect;
    // The rows limitRows left open; all of them when rowsLimited is false.
    bool rowsLimited = false;
    int openTop = 0;
    int openBottom = 0;
    void applyRowLimit();
    // What attach sets for a picture of width x height pixels.
    void attachSettings(unsigned width, unsigned height);
    struct PathEdge {
        double x1, y1, x2, y2;
    };
    // A keyed path's edges in pixels that reach below the band that made them, and the lowest
    // row the path can reach. They are held apart from the heap once they take 64 KB: a
    // slide's dashed lines keep megabytes for the length of a picture, which would leave the
    // heap that much larger for the rest of the run.
    struct KeptEdges {
        using Store = std::vector<PathEdge, jx_canvas::MappedAllocator<PathEdge>>;
        Store edges;
        double lowest = 0;
    };
    // The edges of a path with more than this many are not kept, nor more than the second
    // number in all (32 bytes each): a slide kept 80,000 at most at once, a map 200,000.
    static constexpr size_t kMaxPathKeptEdges = size_t(1) << 18;
    static constexpr size_t kMaxKeptEdges = size_t(1) << 19;
    uint64_t pathKey = 0;
    std::unordered_map<uint64_t, KeptEdges> keptEdges;
    std::unordered_set<uint64_t> unkeptPaths; // keyed paths with too many edges to keep
    KeptEdges::Store keptScratch;             // where a keyed path's edges are gathered
    size_t keptEdgeCount = 0;
    // The lowest row the current path can reach, as pathWithinOpenRows found it.
    double pathReachBottom = 0;
    // addOpenRowEdges into the path rasterizer for the current keyed path drawn by vs (its key
    // marks it as fill or stroke), keeping its edges for the bands below when they are few.
    template <class VertexSource> bool addOpenRowEdgesKeeping(VertexSource& vs, uint64_t key);
    BlendMode pathBlendMode;
    BlendMode storedImageBlendMode;
    Color storedImageBlendColor;
    agg::scanline_u8 scanlineBuffer;
    Rasterizer pathRasterizer;
    double masterAlphaValue;
    double antiAliasGammaValue;
    Color fillSolidColor;
    Color strokeSolidColor;
    GradientArray fillGradientTable;
    GradientArray strokeGradientTable;
    LineCap lineCapStyle;
    LineJoin lineJoinStyle;
    int fillPaintKind;
    int strokePaintKind;
    agg::trans_affine fillGradientTransform;
    agg::trans_affine strokeGradientTransform;
    double fillGradientStart;
    double strokeGradientStart;
    double fillGradientEnd;
    double strokeGradientEnd;
    double textRotation;
    TextAlignment textAlignHorizontal;
    TextAlignment textAlignVertical;
    bool textHinting;
    double currentFontHeight;
    double currentFontAscent;
    double currentFontDescent;
    FontCacheType currentFontCacheType;
    ImageFilter imageFilterKind;
    ImageResample imageResampleKind;
    agg::image_filter_lut imageFilterTable;
    Interpolator fillGradientSpan;
    Interpolator strokeGradientSpan;
    // Mix value 1.0: the gradient parameter is x in gradient space.
    agg::gradient_linear linearGradientShape;
    agg::gradient_circle radialGradientShape;
    double strokeWidth;
    bool evenOddFill;
    agg::trans_affine currentTransform;
    agg::path_storage currentPath;
    ConvCurve curveConverter;
    PathTransform pathTransformer;
    ConvStroke strokeConverter;
    StrokeTransform strokeTransformer;
    ConvDash dashConverter;
    ConvDashStroke dashStrokeConverter;
    DashStrokeTransform dashStrokeTransformer;
    unsigned dashPairCount;
    // The length of one repeat of the dash pattern, NaN when a length cannot be drawn.
    double dashPeriod;
    Rect clipBounds;
    Rasterizer clipRasterizer;
    // The clip region, and a spare in which clip makes the next one: they change places
    // instead of the new region being copied, and their memory serves again. A picture whose
    // shapes change their clips a thousand times made and copied a region for each.
    ScanlineStorage clipStores[2];
    int clipIndex = 0;
    ScanlineStorage& clipCoverage() { return clipStores[clipIndex]; }
    const ScanlineStorage& clipCoverage() const { return clipStores[clipIndex]; }
    // Kept for their memory: a shape's coverage before the clip, and its part in the clip.
    ScanlineStorage shapeScratch;
    ScanlineStorage visibleScratch;
    // Set by the first clip: from then on an empty clipCoverage means "nothing visible".
    bool clipActive;
    FontEngine glyphEngine;
    FontCacheManager glyphCache;
    // textWidth's advances, which need no rendered glyphs.
    GlyphMetricsCache glyphMetrics;
    // What the last setFont that opened its face gave the glyph engine. Measuring sets the same
    // font again for every text, and each engine setting rebuilds the glyph signature; a
    // repeated setFont leaves the engine as it is.
    struct LoadedFont {
        bool valid = false;
        std::string file;
        unsigned faceIndex = 0;
        FontCacheType cache = RasterFontCache;
        bool hinting = false;
        double engineHeight = 0.0;
    } loadedFont;
    Pattern strokePatternPaint;
    Pattern fillPatternPaint;
};

// True when the eight covers from `covers` are all full.
inline bool allCoversFull8(const agg::int8u* covers) {
    std::uint64_t eight;
    std::memcpy(&eight, covers, sizeof eight);
    return eight == ~std::uint64_t(0);
}

template <class Shader> void JXCanvas::fillPathShaded(Shader&& shade) {
    const Color none(0, 0, 0, 0);
    // A span generator over the shader, for the compositing modes.
    struct ShaderSpan {
        Shader& shade;
        Color none;
        void prepare() {}
        void generate(Color* span, int x, int y, unsigned len) {
            std::fill(span, span + len, none);
            shade(span, x, y, len);
        }
    } sg{shade, none};
    pathRasterizer.reset();
    pathRasterizer.filling_rule(evenOddFill ? agg::fill_even_odd : agg::fill_non_zero);
    pathRasterizer.add_path(pathTransformer);
    renderThroughClip(false, [&](auto& src) {
        if (pathBlendMode != PlainAlphaBlend) {
            agg::render_scanlines_aa(src, scanlineBuffer, premultipliedCompositingBaseRenderer,
                                     spanAllocator, sg);
            return;
        }
        // Opaque colours over whole pixels replace what is there, so the shader writes them
        // straight into the canvas row; only the pixels the edge covers in part are blended.
        if (!src.rewind_scanlines())
            return;
        RendererBasePre& ren = premultipliedBaseRenderer;
        scanlineBuffer.reset(src.min_x(), src.max_x());
        while (src.sweep_scanline(scanlineBuffer)) {
            const int y = scanlineBuffer.y();
            if (y < ren.ymin() || y > ren.ymax())
                continue;
            unsigned spans = scanlineBuffer.num_spans();
            for (auto span = scanlineBuffer.begin(); spans > 0; --spans, ++span) {
                const int x = span->x;
                const unsigned len = (unsigned)span->len;
                const agg::int8u* covers = span->covers;
                if (x < ren.xmin() || x + (int)len - 1 > ren.xmax()) {
                    Color* colours = spanAllocator.allocate(len);
                    sg.generate(colours, x, y, len);
                    ren.blend_color_hspan(x, y, (int)len, colours, covers, agg::cover_full);
                    continue;
                }
                Color* row = reinterpret_cast<Color*>(ren.ren().pix_ptr(x, y));
                // The pixels covered in part keep their colour aside and are marked unpainted.
                // Covers are tested eight at a time: inside the path they are all full.
                Color* kept = spanAllocator.allocate(len);
                bool partial = false;
                for (unsigned k = 0; k < len;) {
                    if (k + 8 <= len && allCoversFull8(covers + k)) {
                        k += 8;
                        continue;
                    }
                    if (covers[k] != agg::cover_full) {
                        kept[k] = row[k];
                        row[k] = none;
                        partial = true;
                    }
                    ++k;
                }
                shade(row, x, y, len);
                for (unsigned k = 0; partial && k < len; ++k)
                    if (covers[k] != agg::cover_full) {
                        Color c = row[k];
                        row[k] = kept[k];
                        ren.ren().blend_pixel(x + (int)k, y, c, covers[k]);
                    }
            }
        }
    });
}

// Euclidean distance of two points.
double distance(const agg::point_d& p1, const agg::point_d& p2);
// Angle in radians between two vectors; NaN when one has no length.
double angleBetweenVectors(const agg::point_d& a, const agg::point_d& b);
// Corners of the band of the given half width around the segment p1-p2, in order p1 + n, p1 - n,
// p2 - n, p2 + n for the unit normal n scaled by the half width; a square around p1 when the
// segment is shorter than 1e-6.
void calculateRotatedRectangleNew(const agg::point_d& p1, const agg::point_d& p2, double halfWidth,
                                  agg::point_d out[4]);

// Converts zero-terminated UTF-8 to zero-terminated UTF-16 in a buffer allocated with malloc,
// stored in *out (the caller frees it). Returns the number of units before the terminator, -1 for
// a null input (out untouched), -2 when memory runs out (no buffer left to free).
int agg_utf8_to_utf16(const char* utf8, unsigned short** out);

#endif
