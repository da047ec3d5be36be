// Painters of the shadings that the canvas has no gradient for: radial (two circles, with
// their extends), function-based and the four mesh kinds. Each paints into the canvas's
// current transform (shading space to pixels), inside the path, and leaves the canvas's
// fill state changed.
#pragma once

class GfxPath;
class GfxShading;
class JXCanvas;

namespace jx_image {

// Paints the shading (types 1 and 3 to 7) inside the path; false for a type painted
// elsewhere (axial) or unknown, and for nothing to paint.
bool paintShadingWithoutGradient(JXCanvas& canvas, GfxPath* path, GfxShading* shading);

} // namespace jx_image
