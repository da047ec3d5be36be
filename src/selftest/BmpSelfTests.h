// Self-tests of the BMP class and the BMP drawing and image tools.
#pragma once

#include "image/CBmp.h"

#include <string>
#include <vector>

// Reads folder + "/raw.bmp", marks red, green and blue squares and writes folder + "/RGB.bmp".
// Load and save results are not checked: a missing input paints over an empty bitmap.
void BmpRGBTest(const std::string& folder = "/bmp/test/Bmp");
// Draws a smiling face and writes it as folder + "/draw_smile.bmp".
void BmpDrawSmile(const std::string& folder = "/bmp/test/Bmp");
// Turns the target into a grey mosaic of the tiles, chosen by average grey level. Returns
// false, leaving the target unchanged, for a zero size or tile size, or when no tile loads.
bool BmpTransImg(CBmp& target, unsigned width, unsigned height, unsigned tileWidth,
                 unsigned tileHeight, std::vector<std::string> paths);
