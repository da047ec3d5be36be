// Canvas self-tests of gradients and the visible spectrum, drawing into caller-owned buffers.
#pragma once

#include "agg_color_rgba.h"

#include <vector>

// RGBA buffers (stride width × 4), cleared to white first.
void agg_testShading_rgba32_gradient_radial_focus(unsigned char* buffer, unsigned width,
                                                  unsigned height);
void agg_testShading_rgba32_gradient_x(unsigned char* buffer, unsigned width, unsigned height);
void agg_testShading_rgba32_gradient_linear(unsigned char* buffer, unsigned width, unsigned height);
void agg_testShading_rgba32_gradient_linear_clip(unsigned char* buffer, unsigned width,
                                                 unsigned height);
// RGB buffer (stride width × 3): the spectrum from 380 to 780 nm across every row.
void agg_testRainbow(unsigned char* buffer, unsigned width, unsigned height);
// Computes the spectrum only; the buffer is not touched.
void agg_testRenderBlend(unsigned char* buffer, unsigned width, unsigned height);

// Colours of the spectrum for `width` columns.
std::vector<agg::rgba8> agg_spectrum_colors(unsigned width);
