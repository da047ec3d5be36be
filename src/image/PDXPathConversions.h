// Conversions between the interpreter's GfxPath, the page models' JXPath and AGG paths, and
// the test that decides whether content under a stack of clip paths can be seen. Pure
// functions; worker threads call them freely.
#ifndef JX_IMAGE_PDXPATHCONVERSIONS_H
#define JX_IMAGE_PDXPATHCONVERSIONS_H

#include "agg_path_storage.h"
#include "agg_trans_affine.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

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

#endif
