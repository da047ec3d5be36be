// The canvas a picture is drawn on: transparent RGBA pixels of the part of a scaled page that the
// picture keeps, so that a small picture on a large page costs what it draws, not the page.
#ifndef JX_IMAGE_PICTURECANVAS_H
#define JX_IMAGE_PICTURECANVAS_H

#include "agg_path_storage.h"
#include "agg_trans_affine.h"
#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXPath.h"
#include "foundation/JXTransform.h"
#include "image/JXCanvas.h"
#include "image/PDXPathConversions.h"
#include "image/internal/PackedRows.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class JXString;

namespace jx_image {

// Rounded-up context (wp x hp, page units) and its pixel size under the linear part of scale
// (ws x hs); false when the picture would have no pixel or a side above a million pixels.
bool scaledContextSize(JXSize contextSize, JXTransform scale, float* wp, float* hp, int* ws,
                       int* hs);

// The integral pixel rectangle covering a page rectangle under scale.
JXRect pixelRectOf(JXRect pageRect, JXTransform scale);

// The pixels of r within a ws x hs canvas as (x, y, w, h), cut at its right and bottom edges;
// false when r starts left of or above the canvas, or leaves nothing on it.
bool partOfCanvas(JXRect r, int ws, int hs, int part[4]);

// The clip region's bounds in canvas pixels as a canvas keeps them: the box of each clip
// path's mapped and flattened vertices, intersected, starting from the ws x hs canvas. Found
// without a canvas, so that the canvas can be made of the kept part only.
class ClipBounds {
public:
    ClipBounds(int ws, int hs) : x1(0), y1(0), x2(ws), y2(hs) {}
    // One path mapped by m into canvas pixels.
    void add(agg::path_storage& p, const agg::trans_affine& m);
    // Each clip path with an area, mapped by its own transform, then extra when given, then m.
    // Returns whether any was applied.
    bool addClipPaths(JXArray* clipPaths, const agg::trans_affine& m,
                      const JXTransform* extra = nullptr);
    // In page units: x and y rounded, width and height rounded up.
    JXRect box(JXTransform scale) const;

private:
    double x1, y1, x2, y2;
};

// A transparent RGBA canvas owning its buffer: the part from (x, y) of size w x h of a
// canvas that maps page units to pixels by scale. With bottomUp, canvas row 0 is the last row
// in memory (y grows upwards as in PDF space); either way memory holds the upright picture.
class PictureCanvas {
public:
    PictureCanvas() = default;
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;
    ~PictureCanvas();

    // False when the buffer cannot be had. The buffer starts transparent without being
    // written, so pixels never drawn cost nothing.
    bool create(int x, int y, int w, int h, bool bottomUp, JXTransform scale);
    // As create (top-down), for a picture that drawInBands draws a band of rows of about
    // bandBytes of pixels at a time: only one band's pixels are held.
    bool createBanded(int x, int y, int w, int h, JXTransform scale, size_t bandBytes);
    // Calls draw(top, bottom) for each band of rows from the top, with the canvas as create
    // leaves it but holding and painting only those rows; each band is packed once drawn, and
    // save then writes the packed rows. A band's pixels are those of the same rows drawn whole
    // when draw draws everything that can reach them. False when memory runs out.
    bool drawInBands(const std::function<void(int top, int bottom)>& draw);
    // The canvas's map from page units to its pixels.
    agg::trans_affine toPixels() const;
    // Clip paths (each mapped by its transform, then by extra when given, and filled by its own
    // rule) intersect the clip region. Returns whether any clip path was applied.
    bool clipWith(JXArray* clipPaths, const JXTransform* extra);
    // Whether no pixel of the canvas has been painted; false for a banded canvas, whose pixels
    // are packed away as drawn.
    bool isBlank() const;
    // Turns pixels blended as premultiplied colours (images drawn by the canvas) into the
    // straight colours a PNG holds; a banded canvas is left as it is.
    void demultiply();
    // Writes the whole canvas as a PNG at path; path, or null when it could not be written.
    // kept (when given) gets the file's bytes when the savers kept them in memory. A smooth
    // picture (a shading) is deflated faster, as its rows hold few long matches.
    JXString* save(JXString* path,
                   std::shared_ptr<const std::vector<unsigned char>>* kept = nullptr,
                   bool smooth = false);

    JXCanvas canvas;

private:
    // Where the picture lies in the scaled page, and its size.
    void place(int x, int y, int w, int h, bool bottomUp, JXTransform scale);
    // Attaches the canvas to the buffer afresh, mapping page units by scale from (x, y).
    void attachCanvas();
    unsigned char* buf = nullptr;
    size_t bytes = 0;
    int ws = 0;
    int hs = 0;
    int left = 0;
    int top = 0;
    bool upward = false;
    JXTransform scaling = JXTransformIdentity;
    // A banded picture's buffer holds one band of bandRows rows; its rows go to packed.
    bool banded = false;
    int bandRows = 0;
    std::unique_ptr<PackedRows> packed;
};

// Calls fn with each clip path that has an area, mapped by its own transform and then extra
// (when given), as an open AGG path, and whether it is filled by the even-odd rule.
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
        JXRect box = mapped->boundingBox();
        if (box.size.width > 0 && box.size.height > 0) {
            agg::path_storage p = AGGPathFromJXPath(mapped, false);
            fn(p, clip->fillMode == 1);
        }
        mapped->release();
    }
}

} // namespace jx_image

#endif
