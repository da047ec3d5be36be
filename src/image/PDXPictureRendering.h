// Clipped paths, clipped images, pattern-painted paths and shadings turned into PNG pictures
// in the conversion's media folder. Results are autoreleased paths of files that were written
// (or a path the caller gave, where noted), or null. Each call owns its canvas, so worker
// threads may call these at the same time.
#ifndef JX_IMAGE_PDXPICTURERENDERING_H
#define JX_IMAGE_PDXPICTURERENDERING_H

#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

class GfxAxialShading;
class GfxPath;
class GfxPattern;
class GfxShading;
class GfxTilingPattern;
class JXArray;
class JXCanvas;
class JXPath;
class JXString;
class PDXClipBoxes;

// The path when it can be seen within the clip paths, else null. Draws nothing; outClipRect
// is written only when the clip does not plainly contain the path.
JXPath* PDXClipPathInContextSize(JXSize contextSize, JXPath* path, float lineWidth,
                                 JXTransform scale, JXTransform page, JXTransform pathTransform,
                                 JXArray* clipPaths, JXRect* outClipRect, char* name,
                                 JXString* folder);
// The same for clip paths whose boxes were worked out already (scale as above; the page
// transform is the one the boxes were found for).
JXPath* PDXClipPathInClipBoxes(JXSize contextSize, JXPath* path, float lineWidth, JXTransform scale,
                               PDXClipBoxes& clipBoxes, JXRect* outClipRect);
// A new clipped picture, imagePath itself when clipping changes nothing, or null when nothing
// of the image shows. outRect gets the covered part of the context, top-down.
JXString* PDXClipImageInContextSize(JXSize contextSize, JXString* imagePath, JXTransform scale,
                                    JXTransform page, JXTransform imageTransform,
                                    JXRect contentRect, JXArray* clipPaths, JXRect* outRect,
                                    JXSize* outSize, char* name, JXString* folder, float);
// The path painted with its fill and/or stroke pattern; only tiling patterns whose resources
// hold an image and shading patterns paint anything.
JXString* PDXDrawPatternInContextSize(JXSize contextSize, GfxPath* path, GfxPattern* fillPattern,
                                      GfxPattern* strokePattern, bool stroke, bool fill, bool flag,
                                      JXTransform patternTransform, JXTransform scale,
                                      JXTransform page, JXArray* clipPaths, JXRect* outRect,
                                      JXSize* outSize, char* name, JXString* folder);
// The shading inside the path, of any kind.
JXString* PDXDrawShadingInContextSize(JXSize contextSize, GfxPath* path, GfxShading* shading,
                                      JXTransform shadingTransform, JXTransform scale,
                                      JXTransform page, JXArray* clipPaths, JXRect* outRect,
                                      JXSize* outSize, char* name, JXString* folder);

void _DrawPattern(JXCanvas& canvas, GfxPath* path, GfxPattern* pattern, bool stroke, bool flag,
                  JXTransform transform, char* name, JXString* folder);
void _DrawPattern_Tiling(JXCanvas& canvas, GfxPath* path, GfxTilingPattern* pattern, bool stroke,
                         bool flag, JXTransform transform, char* name, JXString* folder);
void _DrawShading_AxialShFill(JXCanvas& canvas, GfxPath* path, GfxAxialShading* shading,
                              JXTransform transform, char* name, JXString* folder);

#endif
