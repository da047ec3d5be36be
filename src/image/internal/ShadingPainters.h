// Painters of the shadings that the canvas has no gradient for: radial (two circles, with
// their extends), function-based and the four mesh kinds. Each paints into the canvas's
// current transform (shading space to pixels), inside the path, and leaves the canvas's
// fill state changed.
#pragma once

#include "image/JXCanvas.h"

#include <vector>

class GfxPath;
class GfxRadialShading;
class GfxShading;

namespace jx_image {

// The colours of a radial shading at evenly spaced steps of its parameter, from the start of
// its domain to the end: what its painter looks its pixels' colours up in.
std::vector<JXCanvas::Color> radialColours(GfxRadialShading* sh);

// Paints the shading (types 1 and 3 to 7) inside the path; false for a type painted
// elsewhere (axial) or unknown, and for nothing to paint. A radial shading takes its colours
// from radial when given (radialColours of it), and works them out otherwise.
bool paintShadingWithoutGradient(JXCanvas& canvas, GfxPath* path, GfxShading* shading,
                                 const std::vector<JXCanvas::Color>* radial = nullptr);

} // namespace jx_image
