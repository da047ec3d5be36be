// Radial shadings are painted pixel by pixel; function-based ones are sampled into a picture
// in shading space, which the canvas then draws inside the path: the picture is no finer than
// the pixels it lands on, so a shading costs what it paints. Meshes are sampled the same way,
// triangle by triangle.
#include "image/internal/ShadingPainters.h"

#include "foundation/JXWorkStop.h"
#include "gfx/Function.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxShading.h"
#include "image/ImageLimits.h"
#include "image/JXCanvas.h"
#include "image/PDXPathConversions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace jx_image {

namespace {

// Sampled pictures have at most this many texels a side; radial colours are looked up in a
// table of this many steps of the parameter.
constexpr int kMaxTexels = 1024;
constexpr int kFunctionMaxTexels = 512;
constexpr int kColorSteps = 1024;
// Patches are cut into at most this many cells in all, and at most this many a side.
constexpr long kMeshPieceBudget = 200000;
constexpr int kPatchMaxCells = 16;

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return !(x2 > x1) || !(y2 > y1); }
    Box meet(const Box& o) const {
        return Box{std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2)};
    }
};

unsigned char toByte(GfxColorComp v) {
    long b = ((long)v * 255 + 32768) >> 16;
    return (unsigned char)std::min(255L, std::max(0L, b));
}

JXCanvas::Color rgbOf(GfxShading* shading, GfxColor* c) {
    GfxRGB rgb;
    shading->getColorSpace()->getRGB(c, &rgb);
    return JXCanvas::Color(toByte(rgb.r), toByte(rgb.g), toByte(rgb.b), 255);
}

// The functions applied to t, their outputs one after another, as the shading kinds do.
void applyFunctions(Function* const* funcs, int n, double t, GfxColor* out) {
    for (int i = 0; i < gfxColorMaxComps; ++i)
        out->c[i] = 0;
    double in[funcMaxInputs] = {t};
    int k = 0;
    for (int i = 0; i < n && k < gfxColorMaxComps; ++i) {
        double o[funcMaxOutputs] = {0};
        funcs[i]->transform(in, o);
        for (int j = 0; j < funcs[i]->getOutputSize() && k < gfxColorMaxComps; ++j)
            out->c[k++] = dblToCol(o[j]);
    }
}

Box pathBox(GfxPath* path) {
    Box b{1e300, 1e300, -1e300, -1e300};
    for (int i = 0; path && i < path->getNumSubpaths(); ++i) {
        GfxSubpath* s = path->getSubpath(i);
        for (int j = 0; j < s->getNumPoints(); ++j) {
            b.x1 = std::min(b.x1, s->getX(j));
            b.y1 = std::min(b.y1, s->getY(j));
            b.x2 = std::max(b.x2, s->getX(j));
            b.y2 = std::max(b.y2, s->getY(j));
        }
    }
    return b;
}

// The part of shading space the canvas can still show: its clip box taken back through the
// transform.
Box visibleBox(JXCanvas& canvas) {
    JXCanvas::Rect r = canvas.clipBoundingBox();
    agg::trans_affine inv = canvas.transformCTM();
    if (!std::isfinite(inv.determinant()) || std::fabs(inv.determinant()) < 1e-12)
        return Box{};
    inv.invert();
    Box b{1e300, 1e300, -1e300, -1e300};
    const double xs[2] = {r.x1, r.x2}, ys[2] = {r.y1, r.y2};
    for (double x : xs)
        for (double y : ys) {
            double px = x, py = y;
            inv.transform(&px, &py);
            b.x1 = std::min(b.x1, px);
            b.y1 = std::min(b.y1, py);
            b.x2 = std::max(b.x2, px);
            b.y2 = std::max(b.y2, py);
        }
    return b;
}

// Texels along a shading-space vector: one per pixel it covers, within the limit.
int texelsAlong(JXCanvas& canvas, double dx, double dy, int limit) {
    const agg::trans_affine& m = canvas.transformCTM();
    double px = m.sx * dx + m.shx * dy, py = m.shy * dx + m.sy * dy;
    double n = std::ceil(std::sqrt(px * px + py * py));
    if (!std::isfinite(n) || n < 1)
        return 1;
    return (int)std::min<double>(n, limit);
}

void setPath(JXCanvas& canvas, GfxPath* path) {
    agg::path_storage p = AGGPathFromGfxPath(path, 1);
    canvas.resetPath();
    canvas.addPath(p);
}

// Draws the w x h texels (row 0 first) onto the parallelogram of its first three corners,
// inside the path. The picture itself bounds what is painted: beyond its edge the canvas
// would repeat the edge texels. The texels are never finer than the pixels they land on, so
// plain interpolation shows them as they are; a resampling filter would only cost time.
void drawTexels(JXCanvas& canvas, GfxPath* path, std::vector<unsigned char>& texels, int w, int h,
                const double* parl) {
    setPath(canvas, path);
    canvas.clip(JXCanvas::NonZeroRule);
    JXCanvas::Image img(texels.data(), (unsigned)w, (unsigned)h, 4 * w);
    JXCanvas::ImageResample before = canvas.imageResample();
    canvas.setImageResample(JXCanvas::ResampleOnZoomOut);
    canvas.drawImage(img, parl);
    canvas.setImageResample(before);
}

// Radial: each pixel takes the largest s whose circle passes through its centre, as the
// shading paints later circles over earlier ones. The colours go straight into the canvas:
// a picture of them in shading space first cost as much again to draw.
bool paintRadial(JXCanvas& canvas, GfxPath* path, GfxRadialShading* sh,
                 const std::vector<JXCanvas::Color>* given) {
    double x0, y0, r0, x1, y1, r1;
    sh->getCoords(&x0, &y0, &r0, &x1, &y1, &r1);
    bool e0 = sh->getExtend0() != 0, e1 = sh->getExtend1() != 0;
    Box b = pathBox(path).meet(visibleBox(canvas));
    if (!e0 && !e1)
        b = b.meet(Box{std::min(x0 - r0, x1 - r1), std::min(y0 - r0, y1 - r1),
                       std::max(x0 + r0, x1 + r1), std::max(y0 + r0, y1 + r1)});
    if (sh->getHasBBox()) {
        Box s;
        sh->getBBox(&s.x1, &s.y1, &s.x2, &s.y2);
        b = b.meet(s);
    }
    if (b.empty() || !std::isfinite(b.x2 - b.x1) || !std::isfinite(b.y2 - b.y1))
        return false;
    agg::trans_affine toShading = canvas.transformCTM();
    if (!std::isfinite(toShading.determinant()) || std::fabs(toShading.determinant()) < 1e-12)
        return false;
    toShading.invert();
    std::vector<JXCanvas::Color> own;
    if (!given || given->size() != size_t(kColorSteps + 1)) {
        own = radialColours(sh);
        given = &own;
    }
    const double cdx = x1 - x0, cdy = y1 - y0, dr = r1 - r0;
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    // Per pixel the circle's parameter solves a quadratic: its constant parts are worked out
    // once, and a multiplication by 1/a stands for the divisions.
    const bool linear = std::fabs(a) < 1e-9;
    const double invA = linear ? 0 : 1 / a, qSign = a > 0 ? 1 : -1;
    const double r0dr = r0 * dr, r0sq = r0 * r0;
    // A parameter is usable within the extended domain where the radius is not negative: one
    // range, which also turns away NaN and the infinities.
    double sMin = e0 ? -DBL_MAX : 0, sMax = e1 ? DBL_MAX : 1;
    if (dr > 0)
        sMin = std::max(sMin, -r0 / dr);
    else if (dr < 0)
        sMax = std::min(sMax, -r0 / dr);
    else if (r0 < 0)
        sMin = HUGE_VAL;
    const JXCanvas::Color* colours = given->data();
    setPath(canvas, path);
    canvas.clip(JXCanvas::NonZeroRule);
    canvas.resetPath();
    canvas.moveTo(b.x1, b.y1);
    canvas.lineTo(b.x2, b.y1);
    canvas.lineTo(b.x2, b.y2);
    canvas.lineTo(b.x1, b.y2);
    canvas.closePolygon();
    const double stepX = toShading.sx, stepY = toShading.shy;
    // Along a row the linear part of the quadratic grows by a constant and its discriminant by
    // second differences, so a pixel costs three additions before its square root. Each span
    // starts from the exact values, so the sums drift over one row at most.
    const double bbStep = stepX * cdx + stepY * cdy;
    const double discStep2 = 2 * (bbStep * bbStep - a * (stepX * stepX + stepY * stepY));
    canvas.fillPathShaded([=](JXCanvas::Color* span, int x, int y, unsigned len) {
        // Colours are bytes, which may alias anything: a store to the span would make the
        // compiler read the captures again for every pixel. Local copies stay in registers.
        const double lo = sMin, hi = sMax, inv = invA, sign = qSign;
        const double bStep = bbStep, dStep2 = discStep2;
        const JXCanvas::Color* const table = colours;
        auto usable = [lo, hi](double s) { return s >= lo && s <= hi; };
        // Clamped to 0..1, adding a half rounds as lround does, without its call.
        auto colourOf = [table](double s) {
            s = std::min(1.0, std::max(0.0, s));
            return table[(int)(s * kColorSteps + 0.5)];
        };
        double px = x + 0.5, py = y + 0.5;
        toShading.transform(&px, &py);
        // The point in shading space less the first centre.
        px -= x0;
        py -= y0;
        double bb = px * cdx + py * cdy + r0dr;
        double c = px * px + py * py - r0sq;
        if (linear) {
            const double cStep2 = 2 * (stepX * stepX + stepY * stepY);
            double cStep = 2 * (px * stepX + py * stepY) + cStep2 / 2;
            for (unsigned k = 0; k < len; ++k, bb += bStep, c += cStep, cStep += cStep2) {
                double s = c / (2 * bb);
                if (std::fabs(bb) > 1e-12 && usable(s))
                    span[k] = colourOf(s);
            }
            return;
        }
        double disc = bb * bb - a * c;
        double discStep = 2 * bb * bStep - a * 2 * (px * stepX + py * stepY) + dStep2 / 2;
        for (unsigned k = 0; k < len; ++k, bb += bStep, disc += discStep, discStep += dStep2) {
            if (!(disc >= 0))
                continue;
            double q = sign * std::sqrt(disc);
            double s = (bb + q) * inv;
            if (!usable(s)) {
                s = (bb - q) * inv;
                if (!usable(s))
                    continue;
            }
            span[k] = colourOf(s);
        }
    });
    return true;
}

// Function-based: the domain sampled and placed by the shading's matrix.
bool paintFunction(JXCanvas& canvas, GfxPath* path, GfxFunctionShading* sh) {
    double x0, y0, x1, y1;
    sh->getDomain(&x0, &y0, &x1, &y1);
    const double* m = sh->getMatrix();
    if (!(x1 > x0) || !(y1 > y0))
        return false;
    double ux = m[0] * (x1 - x0), uy = m[1] * (x1 - x0);
    double vx = m[2] * (y1 - y0), vy = m[3] * (y1 - y0);
    int w = texelsAlong(canvas, ux, uy, kFunctionMaxTexels);
    int h = texelsAlong(canvas, vx, vy, kFunctionMaxTexels);
    std::vector<unsigned char> texels((size_t)w * h * 4, 0);
    for (int j = 0; j < h; ++j) {
        // A function of many steps may take long over the texels: a stop request leaves the
        // picture undone.
        if ((j & 15) == 0 && JXWorkStopRequested())
            return false;
        for (int i = 0; i < w; ++i) {
            GfxColor c;
            sh->getColor(x0 + (i + 0.5) * (x1 - x0) / w, y0 + (j + 0.5) * (y1 - y0) / h, &c);
            JXCanvas::Color col = rgbOf(sh, &c);
            unsigned char* p = &texels[((size_t)j * w + i) * 4];
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
            p[3] = 255;
        }
    }
    auto at = [&](double x, double y, double* px, double* py) {
        *px = m[0] * x + m[2] * y + m[4];
        *py = m[1] * x + m[3] * y + m[5];
    };
    double parl[6];
    at(x0, y0, &parl[0], &parl[1]);
    at(x1, y0, &parl[2], &parl[3]);
    at(x1, y1, &parl[4], &parl[5]);
    drawTexels(canvas, path, texels, w, h, parl);
    return true;
}

struct Corner {
    double x, y;
    double c[gfxColorMaxComps]; // colour components, or t in c[0] with functions
};

// A picture of the mesh's area in shading space, into which its triangles are sampled, each
// texel taking its interpolated colour from the last triangle that covers it. The triangles
// are sampled last first, and a texel once taken is passed over: however many triangles lie
// over one another, each texel is worked out once, and a triangle costs its rows and the
// texels it still shows.
struct MeshPicture {
    GfxShading* sh;
    Function* funcs[gfxShadingMaxFuncs];
    int nFuncs = 0;
    int nComps = 0;
    Box b;
    int w = 0, h = 0;
    std::vector<unsigned char> texels;
    // For each row, w + 1 entries: the first texel at or after each one not yet taken (the
    // entry itself when it is free, w at the end), shortened as they are followed.
    std::vector<int> free;

    MeshPicture(JXCanvas& canvas, GfxPath* path, GfxShading* shading,
                Function* (*func)(GfxShading*, int), int funcCount, Box meshBox)
        : sh(shading) {
        nFuncs = std::min(funcCount, gfxShadingMaxFuncs);
        for (int i = 0; i < nFuncs; ++i)
            funcs[i] = func(shading, i);
        nComps = std::min(shading->getColorSpace()->getNComps(), gfxColorMaxComps);
        b = meshBox.meet(pathBox(path)).meet(visibleBox(canvas));
        if (b.empty() || !std::isfinite(b.x2 - b.x1) || !std::isfinite(b.y2 - b.y1))
            return;
        w = texelsAlong(canvas, b.x2 - b.x1, 0, kMaxTexels);
        h = texelsAlong(canvas, 0, b.y2 - b.y1, kMaxTexels);
        texels.assign((size_t)w * h * 4, 0);
        free.resize((size_t)(w + 1) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i <= w; ++i)
                free[(size_t)j * (w + 1) + i] = i;
    }

    bool ready() const { return w > 0 && h > 0; }

    void put(int i, int j, const double* c) {
        GfxColor color;
        if (nFuncs > 0) {
            applyFunctions(funcs, nFuncs, c[0], &color);
        } else {
            for (int k = 0; k < gfxColorMaxComps; ++k)
                color.c[k] = k < nComps ? dblToCol(c[k]) : 0;
        }
        JXCanvas::Color col = rgbOf(sh, &color);
        unsigned char* p = &texels[((size_t)j * w + i) * 4];
        p[0] = col.r;
        p[1] = col.g;
        p[2] = col.b;
        p[3] = 255;
    }

    // The first free texel of the row at or after i.
    static int nextFree(int* row, int i) {
        int f = i;
        while (row[f] != f)
            f = row[f];
        while (row[i] != f) {
            int n = row[i];
            row[i] = f;
            i = n;
        }
        return f;
    }

    // Samples a triangle into the texels no triangle drawn after it (sampled before) took.
    void triangle(const Corner& a, const Corner& bb, const Corner& c) {
        double area = (bb.x - a.x) * (c.y - a.y) - (c.x - a.x) * (bb.y - a.y);
        if (!std::isfinite(area) || std::fabs(area) < 1e-12)
            return;
        double sx = (b.x2 - b.x1) / w, sy = (b.y2 - b.y1) / h;
        double minX = std::min({a.x, bb.x, c.x}), maxX = std::max({a.x, bb.x, c.x});
        double minY = std::min({a.y, bb.y, c.y}), maxY = std::max({a.y, bb.y, c.y});
        int i0 = (int)std::max(0.0, std::floor((minX - b.x1) / sx - 0.5));
        int i1 = (int)std::min((double)w - 1, std::ceil((maxX - b.x1) / sx - 0.5));
        int j0 = (int)std::max(0.0, std::floor((minY - b.y1) / sy - 0.5));
        int j1 = (int)std::min((double)h - 1, std::ceil((maxY - b.y1) / sy - 0.5));
        int comps = nFuncs > 0 ? 1 : nComps;
        // Texels on a shared edge belong to both sides, so that no seam stays empty.
        const double eps = 1e-9;
        // Along a row each weight below changes linearly with x: l = at + per * x.
        const double per1 = -(c.y - bb.y) / area, per2 = -(a.y - c.y) / area;
        for (int j = j0; j <= j1; ++j) {
            double y = b.y1 + (j + 0.5) * sy;
            // The texels whose centres can pass the test below, a texel to spare each side.
            double lo = -HUGE_VAL, hi = HUGE_VAL;
            const double at1 = ((c.x - bb.x) * (y - bb.y) + (c.y - bb.y) * bb.x) / area;
            const double at2 = ((a.x - c.x) * (y - c.y) + (a.y - c.y) * c.x) / area;
            const double weights[3][2] = {{at1, per1}, {at2, per2}, {1 - at1 - at2, -per1 - per2}};
            bool none = false;
            for (const auto& l : weights) {
                if (l[1] == 0) {
                    none = none || l[0] < -eps;
                } else if (l[1] > 0) {
                    lo = std::max(lo, (-eps - l[0]) / l[1]);
                } else {
                    hi = std::min(hi, (-eps - l[0]) / l[1]);
                }
            }
            // Clearly no texel of the row (the sums below are those above, rounded apart).
            if (none || lo - hi > 2 * sx)
                continue;
            int first = i0, last = i1;
            const double from = std::floor((lo - b.x1) / sx - 0.5) - 1,
                         to = std::ceil((hi - b.x1) / sx - 0.5) + 1;
            if (from > first && from <= last)
                first = (int)from;
            if (to < last && to >= first)
                last = (int)to;
            if (from > i1 || to < i0)
                continue;
            int* row = &free[(size_t)j * (w + 1)];
            for (int i = nextFree(row, first); i <= last; i = nextFree(row, i + 1)) {
                double x = b.x1 + (i + 0.5) * sx;
                double l1 = ((c.x - bb.x) * (y - bb.y) - (c.y - bb.y) * (x - bb.x)) / area;
                double l2 = ((a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x)) / area;
                double l3 = 1 - l1 - l2;
                if (l1 < -eps || l2 < -eps || l3 < -eps)
                    continue;
                double v[gfxColorMaxComps];
                for (int k = 0; k < comps; ++k)
                    v[k] = l1 * a.c[k] + l2 * bb.c[k] + l3 * c.c[k];
                put(i, j, v);
                row[i] = i + 1; // taken
            }
        }
    }

    void draw(JXCanvas& canvas, GfxPath* path) {
        const double parl[6] = {b.x1, b.y1, b.x2, b.y1, b.x2, b.y2};
        drawTexels(canvas, path, texels, w, h, parl);
    }
};

Corner cornerOf(double x, double y, const GfxColor& c, int nFuncs, int nComps) {
    Corner k;
    k.x = x;
    k.y = y;
    int comps = nFuncs > 0 ? 1 : nComps;
    for (int i = 0; i < comps && i < gfxColorMaxComps; ++i)
        k.c[i] = colToDbl(c.c[i]);
    return k;
}

Function* triangleFunc(GfxShading* sh, int i) {
    return static_cast<GfxGouraudTriangleShading*>(sh)->getFunc(i);
}

Function* patchFunc(GfxShading* sh, int i) {
    return static_cast<GfxPatchMeshShading*>(sh)->getFunc(i);
}

void growBox(Box& b, double x, double y) {
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x);
    b.y2 = std::max(b.y2, y);
}

bool paintTriangles(JXCanvas& canvas, GfxPath* path, GfxGouraudTriangleShading* sh) {
    long n = sh->getNTriangles();
    if (n <= 0)
        return false;
    Box all{1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < sh->getNVertices(); ++i)
        growBox(all, sh->getVertex(i)->x, sh->getVertex(i)->y);
    MeshPicture pic(canvas, path, sh, triangleFunc, sh->getNFuncs(), all);
    if (!pic.ready())
        return false;
    // Last first: see MeshPicture. A stop request leaves the picture undone.
    for (long i = n - 1; i >= 0; --i) {
        if ((i & 255) == 0 && JXWorkStopRequested())
            return false;
        // The vertices' own values, so that a function sees t interpolated, not colours.
        const int* v = sh->getTriangleVertices((int)i);
        GfxGouraudVertex* p0 = sh->getVertex(v[0]);
        GfxGouraudVertex* p1 = sh->getVertex(v[1]);
        GfxGouraudVertex* p2 = sh->getVertex(v[2]);
        pic.triangle(cornerOf(p0->x, p0->y, p0->color, pic.nFuncs, pic.nComps),
                     cornerOf(p1->x, p1->y, p1->color, pic.nFuncs, pic.nComps),
                     cornerOf(p2->x, p2->y, p2->color, pic.nFuncs, pic.nComps));
    }
    pic.draw(canvas, path);
    return true;
}

double bernstein(int i, double u) {
    double v = 1 - u;
    switch (i) {
    case 0:
        return v * v * v;
    case 1:
        return 3 * u * v * v;
    case 2:
        return 3 * u * u * v;
    default:
        return u * u * u;
    }
}

// Each patch is cut into a grid of cells, two triangles each, on its bicubic surface; the
// colour runs bilinearly between its corners.
bool paintPatches(JXCanvas& canvas, GfxPath* path, GfxPatchMeshShading* sh) {
    long n = sh->getNPatches();
    if (n <= 0)
        return false;
    int cells = kPatchMaxCells;
    while (cells > 1 && n * cells * cells > kMeshPieceBudget)
        cells /= 2;
    Box all{1e300, 1e300, -1e300, -1e300};
    for (long k = 0; k < n; ++k) {
        GfxPatch* p = sh->getPatch((int)k);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                growBox(all, p->x[i][j], p->y[i][j]);
    }
    MeshPicture pic(canvas, path, sh, patchFunc, sh->getNFuncs(), all);
    if (!pic.ready())
        return false;
    int comps = pic.nFuncs > 0 ? 1 : pic.nComps;
    std::vector<Corner> grid((size_t)(cells + 1) * (cells + 1));
    // Last first, each patch's triangles too: see MeshPicture.
    for (long k = n - 1; k >= 0; --k) {
        if ((k & 15) == 0 && JXWorkStopRequested())
            return false;
        GfxPatch* p = sh->getPatch((int)k);
        for (int a = 0; a <= cells; ++a)
            for (int b = 0; b <= cells; ++b) {
                double u = (double)a / cells, v = (double)b / cells;
                Corner& g = grid[(size_t)a * (cells + 1) + b];
                g.x = g.y = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) {
                        double wgt = bernstein(i, u) * bernstein(j, v);
                        g.x += wgt * p->x[i][j];
                        g.y += wgt * p->y[i][j];
                    }
                for (int c = 0; c < comps; ++c)
                    g.c[c] = (1 - u) * (1 - v) * colToDbl(p->color[0][0].c[c]) +
                             (1 - u) * v * colToDbl(p->color[0][1].c[c]) +
                             u * (1 - v) * colToDbl(p->color[1][0].c[c]) +
                             u * v * colToDbl(p->color[1][1].c[c]);
            }
        for (int a = cells - 1; a >= 0; --a)
            for (int b = cells - 1; b >= 0; --b) {
                const Corner& c00 = grid[(size_t)a * (cells + 1) + b];
                const Corner& c10 = grid[(size_t)(a + 1) * (cells + 1) + b];
                const Corner& c11 = grid[(size_t)(a + 1) * (cells + 1) + b + 1];
                const Corner& c01 = grid[(size_t)a * (cells + 1) + b + 1];
                pic.triangle(c00, c11, c01);
                pic.triangle(c00, c10, c11);
            }
    }
    pic.draw(canvas, path);
    return true;
}

} // namespace

std::vector<JXCanvas::Color> radialColours(GfxRadialShading* sh) {
    double t0 = sh->getDomain0(), t1 = sh->getDomain1();
    std::vector<JXCanvas::Color> table(kColorSteps + 1);
    for (int i = 0; i <= kColorSteps; ++i) {
        GfxColor c;
        sh->getColor(t0 + (t1 - t0) * i / kColorSteps, &c);
        table[i] = rgbOf(sh, &c);
    }
    return table;
}

bool paintShadingWithoutGradient(JXCanvas& canvas, GfxPath* path, GfxShading* shading,
                                 const std::vector<JXCanvas::Color>* radial) {
    if (!path || !shading || !shading->getColorSpace())
        return false;
    switch (shading->getType()) {
    case 1:
        return paintFunction(canvas, path, static_cast<GfxFunctionShading*>(shading));
    case 3:
        return paintRadial(canvas, path, static_cast<GfxRadialShading*>(shading), radial);
    case 4:
    case 5:
        return paintTriangles(canvas, path, static_cast<GfxGouraudTriangleShading*>(shading));
    case 6:
    case 7:
        return paintPatches(canvas, path, static_cast<GfxPatchMeshShading*>(shading));
    default:
        return false;
    }
}

} // namespace jx_image
