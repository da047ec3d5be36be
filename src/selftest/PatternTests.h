// Canvas self-tests of pictures as fill patterns. Buffers are RGBA (stride width × 4) and
// owned by the caller. Pictures are read from `pictureFolder` ("tiger.png",
// "tiger-128.png", "Pattern.jpeg"); a missing or empty picture paints no pattern.
#pragma once

#include <string>

void agg_testPattern_Tiling_rgba32_AGG2D(unsigned char* buffer, unsigned width, unsigned height);
// Clears to white and saves the picture again as "tiger-resave.png" in the same folder.
void agg_testPattern_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                            const std::string& pictureFolder);
void agg_testPatternSpan_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                const std::string& pictureFolder);
void agg_testPattern_Tiling_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                   const std::string& pictureFolder);
void agg_testPattern_Tiling_Transform_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                             const std::string& pictureFolder);
void agg_testPattern_Tiling_PDF_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                       const std::string& pictureFolder);
