// Canvas self-tests of polygon clipping. Each draws into a caller-owned RGBA buffer
// (stride width × 4); none clears or saves it.
#pragma once

void agg_test_conv_clip_polyline(unsigned char* buffer, unsigned width, unsigned height);
void agg_test_conv_clip_polygon(unsigned char* buffer, unsigned width, unsigned height);
void agg_test_conv_gpc_curve(unsigned char* buffer, unsigned width, unsigned height);
void agg_test_conv_gpc_mul_clip(unsigned char* buffer, unsigned width, unsigned height);
void agg_test_conv_clipper(unsigned char* buffer, unsigned width, unsigned height);
void agg_test_conv_clipper_curve(unsigned char* buffer, unsigned width, unsigned height);
