// Pattern dictionaries and halftone regions.
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/gmem.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

const unsigned int maxPatterns = 1 << 16;
// Most grid cells, and most byte operations spent painting them, that a halftone region may
// ask for; real halftones stay far below both.
const unsigned long long maxGridCells = 1 << 24;
const unsigned long long maxPaintWork = 1ULL << 28;
const unsigned long long gridCellsPerPixel = 4;
// Arithmetic-coded decisions one byte of data can hold at most: one bit codes at most 32768.
const unsigned long long decisionsPerByte = 8ULL * 32768;
// The patterns of a dictionary are the gray levels of a halftone, each unlike the others, and
// cost a coder bits each: real dictionaries spend a few hundred decisions a byte. Past a
// floor that small dictionaries stay under, one asking for more decisions a byte than this is
// all but blank, and a few hundred bytes of it kept the decoder busy for seconds.
const unsigned long long patternFloorDecisions = 1 << 16;
const unsigned long long patternDecisionsPerByte = 2048;
// Bytes of a pattern dictionary segment before its bitmap.
const unsigned int patternHeaderBytes = 7;
// Bytes of a halftone region segment before its gray-scale data.
const unsigned int halftoneHeaderBytes = 17 + 21;

} // namespace

void JBIG2Stream::readPatternDictSeg(unsigned int segNum, unsigned int length) {
    unsigned int flags, patternW, patternH, grayMax;
    if (!readUByte(&flags) || !readUByte(&patternW) || !readUByte(&patternH) ||
        !readULong(&grayMax)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    int mmr = flags & 1;
    int templ = (flags >> 1) & 3;
    if (!mmr) {
        resetGenericStats(templ, nullptr);
        arithDecoder->start();
    }
    // The collective bitmap is (GRAYMAX + 1) patterns wide; a size beyond the limits fails
    // before anything is allocated.
    unsigned long long collW = ((unsigned long long)grayMax + 1) * patternW;
    if (patternW == 0 || patternH == 0 || collW > (unsigned long long)INT_MAX) {
        throw GMemException();
    }
    // Gray levels of real halftones are far fewer; each pattern is a separate bitmap.
    if (grayMax >= maxPatterns) {
        error(catSyntaxError, getPos(), "Too many patterns in JBIG2 pattern dictionary");
        return;
    }
    unsigned long long decisions = collW * patternH;
    unsigned long long dataBytes = length > patternHeaderBytes ? length - patternHeaderBytes : 0;
    if (!mmr && length != 0xffffffff && decisions > patternFloorDecisions &&
        decisions > patternDecisionsPerByte * (dataBytes + 8)) {
        error(catSyntaxError, getPos(),
              "Too many patterns for the data of JBIG2 pattern dictionary");
        return;
    }
    int atx[4] = {-(int)patternW, -3, 2, -2};
    int aty[4] = {0, -1, -2, -2};
    std::unique_ptr<JBIG2Bitmap> bitmap(readGenericBitmap(mmr, (int)collW, (int)patternH, templ,
                                                          false, false, nullptr, atx, aty,
                                                          (int)(length - patternHeaderBytes)));
    std::unique_ptr<JBIG2PatternDict> patternDict(new JBIG2PatternDict(segNum, grayMax + 1));
    unsigned int x = 0;
    for (unsigned int i = 0; i <= grayMax; ++i) {
        patternDict->setBitmap(i, bitmap->getSlice(x, 0, patternW, patternH));
        x += patternW;
    }
    segments->append(patternDict.release());
}

void JBIG2Stream::readHalftoneRegionSeg(unsigned int segNum, int imm, int, unsigned int length,
                                        unsigned int* refSegs, unsigned int nRefSegs) {
    unsigned int w, h, x, y, segInfoFlags, flags, gridW, gridH, stepX, stepY;
    int gridX, gridY;

    if (!readRegionInfo(&w, &h, &x, &y, &segInfoFlags) || !readUByte(&flags) || !readULong(&gridW) ||
        !readULong(&gridH) || !readLong(&gridX) || !readLong(&gridY) || !readUWord(&stepX) ||
        !readUWord(&stepY)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    if (w == 0 || h == 0 || w >= 0x7fffffff / h) {
        error(catSyntaxError, getPos(), "Bad bitmap size in JBIG2 halftone segment");
        return;
    }
    if (gridH == 0 || gridW >= 0x7fffffff / gridH) {
        error(catSyntaxError, getPos(), "Bad grid size in JBIG2 halftone segment");
        return;
    }
    unsigned int extCombOp = segInfoFlags & 7;
    int mmr = flags & 1;
    int templ = (flags >> 1) & 3;
    int enableSkip = (flags >> 3) & 1;
    unsigned int combOp = (flags >> 4) & 7;
    unsigned int defPixel = (flags >> 7) & 1;

    JBIG2Segment* seg = nRefSegs == 1 ? findSegment(refSegs[0]) : nullptr;
    if (!seg || seg->getType() != jbig2SegPatternDict) {
        error(catSyntaxError, getPos(),
              "Bad symbol dictionary reference in JBIG2 halftone segment");
        return;
    }
    JBIG2PatternDict* patternDict = (JBIG2PatternDict*)seg;
    unsigned int bpp = 0;
    while (bpp < 32 && (1ULL << bpp) < patternDict->getSize()) {
        ++bpp;
    }
    int patternW = patternDict->getBitmap(0)->getWidth();
    int patternH = patternDict->getBitmap(0)->getHeight();
    unsigned long long cells = (unsigned long long)gridW * gridH;
    // A grid with more cells than the region has pixels steps by less than a pixel: it paints
    // nothing a coarser one would not, yet costs a decision per cell in every gray plane, so a
    // few bytes could keep the decoder busy for seconds. Room is left for grids turned across
    // the region, whose corner cells fall outside it.
    unsigned long long regionCells = (unsigned long long)gridCellsPerPixel *
                                     ((unsigned long long)w + (unsigned)patternW) *
                                     ((unsigned long long)h + (unsigned)patternH);
    // The grid is a parallelogram of cells; a real one covers its region, and turned across
    // it spans at most twice the region's area. One that spans many times the region, its
    // cells mostly outside, only costs.
    double stepArea = ((double)stepX * stepX + (double)stepY * stepY) / 65536.0;
    double regionArea = ((double)w + 2.0 * patternW) * ((double)h + 2.0 * patternH);
    // The gray planes are coded in the segment's data, one decision a cell in each (MMR
    // codes at least a bit a row): a grid the data cannot fill is damage.
    unsigned long long dataBytes =
        length != 0xffffffff && length > halftoneHeaderBytes ? length - halftoneHeaderBytes : 0;
    bool dataTooShort =
        length != 0xffffffff &&
        (mmr ? (unsigned long long)gridH * bpp > 8 * (dataBytes + 8)
             : cells * bpp > decisionsPerByte * (dataBytes + 8));
    if (cells > maxGridCells || cells > regionCells || (double)cells * stepArea > 4 * regionArea ||
        dataTooShort ||
        cells * (unsigned long long)patternH * (unsigned long long)(patternW / 8 + 2) >
            maxPaintWork) {
        error(catSyntaxError, getPos(), "Bad grid size in JBIG2 halftone segment");
        return;
    }

    if (!mmr) {
        resetGenericStats(templ, nullptr);
        arithDecoder->start();
    }

    std::unique_ptr<JBIG2Bitmap> bitmap(new JBIG2Bitmap(segNum, (int)w, (int)h));
    if (defPixel) {
        bitmap->clearToOne();
    } else {
        bitmap->clearToZero();
    }

    // Cell origins in 1/256 pixel, with the 32-bit wrap-around of the format: a cell steps by
    // (stepX, -stepY) along its row and by (stepY, stepX) from row to row.
    // A cell whose pattern falls wholly outside the region paints nothing.
    auto outside = [&](unsigned int cx, unsigned int cy) {
        long long xx = (int)cx >> 8;
        long long yy = (int)cy >> 8;
        return xx + patternW <= 0 || xx >= (long long)w || yy + patternH <= 0 || yy >= (long long)h;
    };

    std::unique_ptr<JBIG2Bitmap> skipBitmap;
    if (enableSkip) {
        skipBitmap.reset(new JBIG2Bitmap(0, (int)gridW, (int)gridH));
        skipBitmap->clearToZero();
        for (unsigned int m = 0; m < gridH; ++m) {
            unsigned int cx = (unsigned int)gridX + m * stepY;
            unsigned int cy = (unsigned int)gridY + m * stepX;
            for (unsigned int n = 0; n < gridW; ++n, cx += stepX, cy -= stepY) {
                if (outside(cx, cy)) {
                    skipBitmap->setPixel((int)n, (int)m);
                }
            }
        }
    }

    // The gray planes, most significant first. Gray values are put together only for the cells
    // that paint: a grid may reach far beyond its region, and most of its cells then cost no
    // more than the test of their position.
    std::vector<std::unique_ptr<JBIG2Bitmap>> planes;
    int atx[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
    int aty[4] = {-1, -1, -2, -2};
    for (int j = (int)bpp - 1; j >= 0; --j) {
        planes.emplace_back(readGenericBitmap(mmr, (int)gridW, (int)gridH, templ, false, enableSkip,
                                              skipBitmap.get(), atx, aty, -1));
    }

    bool reported = false;
    for (unsigned int m = 0; m < gridH; ++m) {
        unsigned int cx = (unsigned int)gridX + m * stepY;
        unsigned int cy = (unsigned int)gridY + m * stepX;
        for (unsigned int n = 0; n < gridW; ++n, cx += stepX, cy -= stepY) {
            if (outside(cx, cy)) {
                continue;
            }
            // Undo the Gray code, most significant bit first.
            unsigned int gray = 0;
            for (const std::unique_ptr<JBIG2Bitmap>& plane : planes) {
                unsigned int bit = (unsigned int)plane->getPixel((int)n, (int)m) ^ (gray & 1);
                gray = (gray << 1) | bit;
            }
            // Gray values reach 2^HBPP - 1, which may pass the last pattern: such a cell is
            // left unpainted.
            if (gray >= patternDict->getSize()) {
                if (!reported) {
                    error(catSyntaxError, getPos(), "Bad gray value in JBIG2 halftone segment");
                    reported = true;
                }
                continue;
            }
            bitmap->combine(patternDict->getBitmap(gray), (int)cx >> 8, (int)cy >> 8, combOp);
        }
    }

    if (imm) {
        growPage(y, h);
        pageBitmap->combine(bitmap.get(), (int)x, (int)y, extCombOp);
    } else {
        segments->append(bitmap.release());
    }
}
