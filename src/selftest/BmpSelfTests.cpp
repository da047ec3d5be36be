/*
 * Exercises the bitmap tools by producing pictures: a pattern of colour squares over a loaded
 * image, a face built from outlines and filled areas, and a mosaic that replaces the cells of a
 * grey picture with tiles. The first two write their result into the given folder, while the
 * mosaic is left in the caller's bitmap.
 */
#include "selftest/BmpSelfTests.h"

#include "selftest/libbmp/BmpDrawTools.h"
#include "selftest/libbmp/BmpTools.h"

#include <map>

namespace {

// Keeps the half of the circle with the smaller y, centre row included; in the face this is the
// mouth's side, as the eyes lie at y 120 and the mouth reaches down to y 30.
void appendCirclePointsAtOrBelow(std::vector<TagPoint>& out, const TagPoint& centre, unsigned r) {
    for (const TagPoint& p : BmpGetCirclePoint(centre, r)) {
        if (p.y <= centre.y)
            out.push_back(p);
    }
}

} // namespace

void BmpRGBTest(const std::string& folder) {
    CBmp bmp;
    bmp.Load(folder + "/raw.bmp");
    for (unsigned y = 0; y < bmp.Height(); ++y) {
        for (unsigned x = 0; x < bmp.Width(); ++x) {
            // The pattern repeats every 10 pixels, with squares of 4, 3 and 3 pixels along the
            // cell's diagonal. One channel is set and the others keep the loaded value: pixel (25,
            // 14) gives a = 5, b = 4, so its green becomes 143.
            unsigned a = x % 10, b = y % 10;
            unsigned char* p = bmp.PixelAt(x, y);
            if (a <= 3 && b <= 3)
                p[2] = 143;
            else if (a >= 4 && a <= 6 && b >= 4 && b <= 6)
                p[1] = 143;
            else if (a >= 7 && b >= 7)
                p[0] = 143;
        }
    }
    bmp.Save(folder + "/RGB.bmp");
}

void BmpDrawSmile(const std::string& folder) {
    CBmp bmp;
    bmp.Init(201, 201);
    const TagRGB white{255, 255, 255};
    for (unsigned y = 0; y < 201; ++y)
        for (unsigned x = 0; x < 201; ++x)
            BmpDrawPoint(bmp, {x, y}, white);

    const TagRGB face{14, 193, 255};
    const TagRGB black{0, 0, 0};
    const TagPoint centre{100, 100};
    BmpDrawCircle(bmp, centre, 95, face);
    BmpDrawArea(bmp, BmpGetCirclePoint(centre, 95), centre, face);
    for (const TagPoint& eye : {TagPoint{70, 120}, TagPoint{130, 120}}) {
        BmpDrawCircle(bmp, eye, 15, black);
        BmpDrawArea(bmp, BmpGetCirclePoint(eye, 15), eye, black);
    }

    // The mouth's outline is two half circles of radius 70 and 65, joined at y 100 by a short line
    // at each end. The fill starts at (100, 32), 68 from the centre and so between the two arcs.
    std::vector<TagPoint> mouth;
    appendCirclePointsAtOrBelow(mouth, centre, 70);
    appendCirclePointsAtOrBelow(mouth, centre, 65);
    for (const TagPoint& p : BmpGetLinePoint({30, 100}, {35, 100}))
        mouth.push_back(p);
    for (const TagPoint& p : BmpGetLinePoint({170, 100}, {165, 100}))
        mouth.push_back(p);
    BmpDrawPoints(bmp, mouth, black);
    BmpDrawArea(bmp, mouth, {100, 32}, black);

    bmp.Save(folder + "/draw_smile.bmp");
}

bool BmpTransImg(CBmp& target, unsigned width, unsigned height, unsigned tileWidth,
                 unsigned tileHeight, std::vector<std::string> paths) {
    // Zero sizes would divide by zero when counting cells or sample nothing.
    if (width == 0 || height == 0 || tileWidth == 0 || tileHeight == 0)
        return false;
    std::map<unsigned, CBmp> byLevel;
    for (const std::string& path : paths) {
        CBmp tile;
        if (!tile.Load(path) || tile.Width() == 0 || tile.Height() == 0)
            continue;
        BmpResize(tile, tileWidth, tileHeight);
        BmpTransNoColor(tile);
        // The map sorts tiles by average level, and a later tile with the same average replaces
        // the earlier one.
        byLevel[BmpCalcAvgColor(tile)] = tile;
    }
    // This is the last way to fail and comes before the target is first changed, so a false return
    // leaves it as it was.
    if (byLevel.empty())
        return false;
    std::vector<CBmp> tiles;
    for (const auto& entry : byLevel)
        tiles.push_back(entry.second);
    const size_t n = tiles.size();

    BmpTransNoColor(target);
    BmpResize(target, width, height);
    // Whole tiles only: a width of 100 with 30-pixel tiles gives 3 columns, and the last 10 pixels
    // keep the plain grey picture.
    const unsigned rows = height / tileHeight, columns = width / tileWidth;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            const TagPoint corner{c * tileWidth, r * tileHeight};
            unsigned level = BmpCalcAvgColor(BmpCopy(target, corner, tileWidth, tileHeight));
            // The level picks a tile by rank, not by nearest average: with 4 tiles, level 200
            // gives 4 * 200 / 256 = 3.125, so index 3, the tile with the highest average. Cells do
            // not overlap, so tiles already pasted do not affect later averages.
            size_t index = size_t(double(n) * (double(level) / 256.0));
            if (index >= n)
                index = n - 1;
            BmpPaste(target, tiles[index], corner);
        }
    }
    return true;
}
