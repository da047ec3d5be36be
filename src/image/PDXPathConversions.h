// Conversions between the interpreter's GfxPath, the page models' JXPath and AGG paths, and
// the test that decides whether content under a stack of clip paths can be seen. Pure
// functions; worker threads call them freely.
#ifndef JX_IMAGE_PDXPATHCONVERSIONS_H
#define JX_IMAGE_PDXPATHCONVERSIONS_H

#include "agg_path_storage.h"
#include "agg_trans_affine.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

#include <vector>

class GfxPath;
class JXArray;
class JXPath;

// A new path the caller deletes; null for a null path. With closeSubpaths every subpath gets a
// line back to its start (when it ends elsewhere) and is closed.
GfxPath* GfxPathFromJXPath(JXPath* path, int closeSubpaths);
// A new path (count 1, the caller releases it) holding all subpaths; null for a null path.
// Subpaths of one point (skipSinglePoints) or of none are dropped.
JXPath* JXPathFromGfxPath(GfxPath* path, int skipSinglePoints);
// A new array (count 1) of JXPathFromGfxPath(paths[i]) for i below count; null for null paths.
JXArray* JXPathsFromGfxPaths(GfxPath** paths, int count, int skipSinglePoints);
// A new array (count 1) with one path per kept subpath; null for a null path.
JXArray* JXPathsFromGfxPath(GfxPath* path, int skipSinglePoints);

// Empty for a null path.
agg::path_storage AGGPathFromJXPath(JXPath* path, int closeSubpaths);
agg::path_storage AGGPathFromGfxPath(GfxPath* path, int skipSinglePoints);
agg::trans_affine AGGMatrixFromJXTransform(JXTransform t);
agg::trans_affine AGGMatrixFromMatrix(agg::trans_affine m);

// True when contentRect meets the context and every clip path's box (mapped by its own
// transform, then pageTransform).
bool IsRectClipInContextSize(JXSize contextSize, JXTransform transform, JXArray* clipPaths,
                             JXRect contentRect);
// True when the content can be visible under clipPaths (JXPath, each with its clip matrix as
// transform). Either flag may be null: isRectClip tells whether every clip is a rectangle,
// clipContainsContent whether the clip region (widened by 2) holds the content, so that it
// needs no clipping. An empty intersection of clip boxes hides the content.
bool PDXClipIsContentVisibleInClipContext(JXSize contextSize, JXTransform pageTransform,
                                          JXArray* clipPaths, JXRect contentRect, bool* isRectClip,
                                          bool* clipContainsContent);

// Whether clipping may change how content inside contentRect shows: false only when every clip
// path (mapped by its own transform, then pageTransform) plainly holds it: a rectangle whose
// box holds it, or a convex outline of one subpath that holds its corners.
bool PDXClipCutsContent(JXArray* clipPaths, JXTransform pageTransform, JXRect contentRect);

// Whether every clip path (mapped by its own transform, then pageTransform) is one rectangle
// with upright sides, so that its box is what it shows.
bool PDXClipsAreRectangles(JXArray* clipPaths, JXTransform pageTransform);
// Whether some clip path, mapped the same way, encloses no area: a clip of a line, a point or
// nothing lets nothing through.
bool PDXClipEnclosesNothing(JXArray* clipPaths, JXTransform pageTransform);

// How far past the page's edge (points) a picture may reach and still count as lying on it:
// what so thin a sliver hides is no one's to see.
constexpr float kPDXPageEdgeSlack = 0.5f;
// What lies beyond the page is hidden as a clip hides it: when the image placed by image (unit
// square to the page) reaches more than kPDXPageEdgeSlack past the page (pageSize, from the
// origin of pageTransform's space), a new array (count 1, the caller releases it) of clipPaths
// (may be null) and the page's rectangle as one more clip path; otherwise null.
JXArray* PDXClipPathsCutToPage(JXArray* clipPaths, JXTransform pageTransform, JXSize pageSize,
                               JXTransform image);

// The part of an image that its clip paths let show, in the image's unit square (x along its
// rows, y up from its last row): true when every clip path (mapped by its own transform, then
// pageTransform) is a rectangle whose sides run along the image's, so that cropping the image
// to crop shows what the clip does; crop is then empty when nothing shows. False when a clip
// cuts the image otherwise, or the image transform (unit square to page) has no inverse.
bool PDXImageCropOfClips(JXArray* clipPaths, JXTransform pageTransform, JXTransform image,
                         JXRect* crop);

// The part crop (as PDXImageCropOfClips gives it) of an image placed by image: that part's own
// unit square to where image puts it.
JXTransform PDXCroppedImageTransform(JXTransform image, JXRect crop);
// Whether a crop keeps the whole unit square, within a hair.
bool PDXCropIsWhole(JXRect crop);
// The widest share of a picture's width or height that a crop may cut from a side while the
// picture file is kept whole and cropped by the reader. A clip that trims the edge of a
// photograph (a frame drawn over its border, bleed left on it) hides a sliver of it: 3 mm of
// bleed on a photograph 15 cm wide is 2%. Anything wider may be what the page was made not to
// show, which a reader's "reset picture" would bring back: the shown part is written instead.
constexpr double kPDXKeptCropMargin = 0.02;
// Whether the crop cuts no more than kPDXKeptCropMargin from any side.
bool PDXCropCutsOnlyMargins(JXRect crop);
// What a crop cuts away from each side of the picture, as shares of its width or height within
// 0 ... 1, in the order left, top, right, bottom (the top holds the picture's first row).
void PDXCropSides(JXRect crop, double sides[4]);

// Whether two arrays of clip paths have the same paths (points, transforms, fill rules): a page
// that sets its clip again for each path (save, clip, draw, restore) gives new paths of the same
// outline every time.
bool PDXSameClipPaths(JXArray* a, JXArray* b);

// The clip paths of one clip state with each path's box in the context (the box of the path
// mapped by its own transform, then the page transform), worked out once: a page parser asks
// about every glyph and path drawn under a clip, and a clip of thousands of points would
// otherwise be mapped again for each. Keeps a reference to the array; not thread-safe.
class PDXClipBoxes {
public:
    PDXClipBoxes(JXArray* clipPaths, JXTransform pageTransform);
    ~PDXClipBoxes();
    PDXClipBoxes(const PDXClipBoxes&) = delete;
    PDXClipBoxes& operator=(const PDXClipBoxes&) = delete;

    // What PDXClipIsContentVisibleInClipContext answers for the same clip paths and page
    // transform.
    bool isContentVisible(JXSize contextSize, JXRect contentRect, bool* isRectClip,
                          bool* clipContainsContent);
    // Whether these boxes were worked out for the array and the page transform.
    bool isFor(JXArray* clipPaths, JXTransform pageTransform) const;

    JXArray* clipPaths() const { return paths; }
    long count() const { return (long)boxes.size(); }
    // The box of the clip path at index i; JXRectZero for an entry that is not a path.
    JXRect boxAt(long i) const { return boxes[(size_t)i]; }

private:
    JXArray* paths;
    JXTransform page;
    std::vector<JXRect> boxes;
    // -1 not asked yet, else whether the path is a rectangle within 0.1.
    std::vector<signed char> rectangles;
};

#endif
