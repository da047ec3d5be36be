// Groups of image items or path items drawn into one PNG picture in the media folder.
// Results are autoreleased paths of written files, or null. Each call owns its canvas.
#ifndef JX_SCAN_PDXMERGEIMAGES_H
#define JX_SCAN_PDXMERGEIMAGES_H

#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

#include <cstddef>

class JXArray;
class JXCanvas;
class JXString;
class PDXImageFile;
class PDXShapePath;

// At least two PDXImageFile items; outRect gets their union within the context (page units).
JXString* PDXMergeImagesToImage(JXArray* imageItems, JXSize contextSize, JXTransform scale,
                                JXTransform page, JXRect* outRect, JXSize* outSize, char* name,
                                JXString* folder);
// Pictures of merged paths of at least this many bytes of pixels are drawn a band of rows of
// about kMergeBandBytes at a time, packed as each band is done: a slide's picture of its shapes
// then holds a few megabytes instead of twenty, and its file is the same.
constexpr size_t kMergeBandedFrom = size_t(8) << 20;
constexpr size_t kMergeBandBytes = size_t(2) << 20;
// kMergeBandedFrom while several workers draw pages at once (JXPictureThreadLimit), whose
// canvases add up; none for a lone worker, which reuses one canvas from picture to picture and
// would take a tenth more time on those pages.
size_t PDXMergeBandedFrom();

// At least one PDXShapePath item, each drawn through its clip paths (mapped by their own
// transforms, then page); with crop the picture is cut to the union of the items' boxes, each
// within its clip's box. bandedFrom and bandBytes as above.
JXString* PDXMergePathsToImage(JXArray* shapeItems, JXSize contextSize, JXTransform scale,
                               JXTransform page, bool crop, JXRect* outRect, JXSize* outSize,
                               char* name, JXString* folder,
                               size_t bandedFrom = PDXMergeBandedFrom(),
                               size_t bandBytes = kMergeBandBytes);
// Draws one shape with the canvas's transform; false when nothing was painted. With useClip
// the shape's clip paths (each by its own transform, then page) clip it.
bool _XShapePathDrawInContext(JXCanvas& canvas, PDXShapePath* shape, JXTransform scale,
                              JXTransform page, bool useClip);
// Draws one image item as the image merge does; false without an item, path or image.
bool _XImageFileDrawInContext(JXCanvas& canvas, PDXImageFile* item, JXTransform, bool);
// Always null: callers keep the image they have.
JXString* OptimizeImageFileSize(JXString* imagePath, char* name, JXString* folder, int, float);

#endif
