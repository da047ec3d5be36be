// The colour a blend mode paints: what a fill in a blend mode leaves where it lies over a
// backdrop, for page parsers that must tell whether such a fill hides what is under it.
#pragma once

#include "gfx/GfxState.h"

// The result of painting the source colour over the backdrop colour in the mode, at full
// opacity: RGB components in 0 ... 1, as the blend functions of PDF define them (the
// separable ones channel by channel, Hue, Saturation, Color and Luminosity on the whole colour).
void gfxBlendRGB(GfxBlendMode mode, const double backdrop[3], const double source[3],
                 double result[3]);
