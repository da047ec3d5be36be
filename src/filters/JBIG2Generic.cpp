// Generic regions (arithmetic and MMR) and generic refinement regions.
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2MMRDecoder.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/Error.h"
#include "pdf/GList.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

// Work units of one MMR code, against one for an arithmetic decision.
static const unsigned int mmrCodeWork = 1024;

void JBIG2Stream::readGenericRegionSeg(unsigned int segNum, int imm, int, unsigned int length) {
    unsigned int w, h, x, y, segInfoFlags, flags, rowCount;
    int atx[4], aty[4];

    if (!readRegionInfo(&w, &h, &x, &y, &segInfoFlags) || !readUByte(&flags)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    unsigned int extCombOp = segInfoFlags & 7;
    int mmr = flags & 1;
    int templ = (flags >> 1) & 3;
    int tpgdOn = (flags >> 3) & 1;
    if (!mmr) {
        int nAT = templ == 0 ? 4 : 1;
        for (int i = 0; i < nAT; ++i) {
            if (!readByte(&atx[i]) || !readByte(&aty[i])) {
                error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
                return;
            }
        }
        resetGenericStats(templ, nullptr);
        arithDecoder->start();
    }
    if (w > (unsigned int)INT_MAX || h > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    JBIG2Bitmap* bitmap = readGenericBitmap(mmr, (int)w, (int)h, templ, tpgdOn, false, nullptr, atx,
                                            aty, mmr ? (int)(length - 18) : 0);
    placeRegion(bitmap, segNum, imm, x, y, h, extCombOp);
    // A region of unknown length ends with its row count.
    if (imm && length == 0xffffffff) {
        readULong(&rowCount);
    }
}

JBIG2Bitmap* JBIG2Stream::readGenericBitmap(int mmr, int w, int h, int templ, int tpgdOn,
                                            int useSkip, JBIG2Bitmap* skip, int* atx, int* aty,
                                            int mmrDataLength) {
    if (mmr) {
        return readMMRBitmap(w, h, mmrDataLength);
    }

    JBIG2Bitmap* bitmap = new JBIG2Bitmap(0, w, h);
    bitmap->clearToZero();
    unsigned char* data = bitmap->getDataPtr();
    int line = bitmap->getLineSize();

    // The typical-prediction contexts in this decoder's context numbering.
    static const unsigned int sltpContext[4] = {0x9b25, 0x0795, 0x00e5, 0x0195};
    int ltp = 0;
    auto pix = [&](const unsigned char* row, int px) -> unsigned int {
        return (row && px >= 0 && px < w) ? (row[px >> 3] >> (7 - (px & 7))) & 1 : 0;
    };
    int nAT = templ == 0 ? 4 : 1;

    // Decisions since the last check of the segment's data, which runs at every row and
    // every few thousand pixels of a wide one.
    unsigned int work = 0;
    bool ended = false;
    for (int y = 0; y < h && !ended; ++y) {
        if (segmentDataEnded(work)) {
            break;
        }
        work = 1;
        if (tpgdOn) {
            if (arithDecoder->decodeBit(sltpContext[templ], genericRegionStats)) {
                ltp = !ltp;
            }
            if (ltp) {
                if (y > 0) {
                    bitmap->duplicateRow(y, y - 1);
                }
                continue;
            }
        }
        unsigned char* row0 = data + y * line;
        const unsigned char* row1 = y >= 1 ? row0 - line : nullptr;
        const unsigned char* row2 = y >= 2 ? row0 - 2 * line : nullptr;
        // Windows over the fixed template pixels of the rows above and of this row.
        unsigned int r2, r1, r0 = 0;
        switch (templ) {
        case 0:
            r2 = (pix(row2, -1) << 2) | (pix(row2, 0) << 1) | pix(row2, 1);
            r1 = (pix(row1, -2) << 4) | (pix(row1, -1) << 3) | (pix(row1, 0) << 2) |
                 (pix(row1, 1) << 1) | pix(row1, 2);
            break;
        case 1:
            r2 = (pix(row2, -1) << 3) | (pix(row2, 0) << 2) | (pix(row2, 1) << 1) | pix(row2, 2);
            r1 = (pix(row1, -2) << 4) | (pix(row1, -1) << 3) | (pix(row1, 0) << 2) |
                 (pix(row1, 1) << 1) | pix(row1, 2);
            break;
        case 2:
            r2 = (pix(row2, -1) << 2) | (pix(row2, 0) << 1) | pix(row2, 1);
            r1 = (pix(row1, -2) << 3) | (pix(row1, -1) << 2) | (pix(row1, 0) << 1) | pix(row1, 1);
            break;
        default:
            r2 = 0;
            r1 = (pix(row1, -3) << 4) | (pix(row1, -2) << 3) | (pix(row1, -1) << 2) |
                 (pix(row1, 0) << 1) | pix(row1, 1);
            break;
        }
        for (int x = 0; x < w; ++x) {
            if (++work >= 8192) {
                if (segmentDataEnded(work)) {
                    ended = true;
                    break;
                }
                work = 0;
            }
            if (useSkip && skip->getPixel(x, y)) {
                // Not coded: stays 0, but still moves through the windows.
                r0 <<= 1;
            } else {
                unsigned int a[4] = {0, 0, 0, 0};
                for (int i = 0; i < nAT; ++i) {
                    a[i] = (unsigned int)bitmap->getPixel(x + atx[i], y + aty[i]);
                }
                unsigned int cx;
                switch (templ) {
                case 0:
                    cx = (a[3] << 15) | ((r2 & 7) << 12) | (a[2] << 11) | (a[1] << 10) |
                         ((r1 & 0x1f) << 5) | (a[0] << 4) | (r0 & 0xf);
                    break;
                case 1:
                    cx = ((r2 & 0xf) << 9) | ((r1 & 0x1f) << 4) | (a[0] << 3) | (r0 & 7);
                    break;
                case 2:
                    cx = ((r2 & 7) << 7) | ((r1 & 0xf) << 3) | (a[0] << 2) | (r0 & 3);
                    break;
                default:
                    cx = ((r1 & 0x1f) << 5) | (a[0] << 4) | (r0 & 0xf);
                    break;
                }
                unsigned int bit = (unsigned int)arithDecoder->decodeBit(cx, genericRegionStats);
                if (bit) {
                    row0[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
                }
                r0 = (r0 << 1) | bit;
            }
            switch (templ) {
            case 0:
                r2 = (r2 << 1) | pix(row2, x + 2);
                r1 = (r1 << 1) | pix(row1, x + 3);
                break;
            case 1:
                r2 = (r2 << 1) | pix(row2, x + 3);
                r1 = (r1 << 1) | pix(row1, x + 3);
                break;
            case 2:
                r2 = (r2 << 1) | pix(row2, x + 2);
                r1 = (r1 << 1) | pix(row1, x + 2);
                break;
            default:
                r1 = (r1 << 1) | pix(row1, x + 2);
                break;
            }
        }
    }
    return bitmap;
}

// Changing elements are stored as positions where the colour flips, starting from white:
// pixels from an even-numbered element up to the next one are black.
namespace {

// Sets the bits x0 .. x1 - 1 of a row, whole bytes at once: a run across a row millions of
// pixels wide would otherwise cost a step per pixel.
void setBlackRun(unsigned char* row, int x0, int x1) {
    while (x0 < x1 && (x0 & 7)) {
        row[x0 >> 3] |= (unsigned char)(0x80 >> (x0 & 7));
        ++x0;
    }
    if (x1 - x0 >= 8) {
        memset(row + (x0 >> 3), 0xff, (size_t)((x1 - x0) >> 3));
        x0 += (x1 - x0) & ~7;
    }
    for (; x0 < x1; ++x0) {
        row[x0 >> 3] |= (unsigned char)(0x80 >> (x0 & 7));
    }
}

} // namespace

JBIG2Bitmap* JBIG2Stream::readMMRBitmap(int w, int h, int mmrDataLength) {
    mmrDecoder->reset();
    if (w > INT_MAX - 3) {
        error(catSyntaxError, getPos(), "Bad width in JBIG2 generic bitmap");
        w = -3;
    }
    // Rows millions of pixels wide cost a few bytes of MMR data: only what a run paints is
    // touched.
    JBIG2Bitmap* bitmap = new JBIG2Bitmap(0, w, h, true);

    std::vector<int> codingLine(1, w);
    std::vector<int> refLine;
    // A row holds as many changes as its codes make, far fewer than its pixels in any real
    // bitmap: reserving a change per pixel cost hundreds of megabytes for a row millions of
    // pixels wide that a few bytes code.
    codingLine.reserve((size_t)std::min(w + 2, 4096));
    refLine.reserve((size_t)std::min(w + 4, 4096));

    auto addPixels = [&](int a1) {
        if (a1 > w) {
            error(catSyntaxError, getPos(), "JBIG2 MMR row is wrong length ({0:d})", a1);
            a1 = w;
        }
        if (a1 < 0) {
            error(catSyntaxError, getPos(), "Invalid JBIG2 MMR code");
            a1 = 0;
        }
        while (!codingLine.empty() && codingLine.back() > a1) {
            codingLine.pop_back();
        }
        if ((int)codingLine.size() <= w) {
            codingLine.push_back(a1);
        }
    };

    bool ended = false;
    long long steps = 0;
    for (int y = 0; y < h && !ended; ++y) {
        // The codes of the previous row count as work. A run code carries at least one bit
        // where an arithmetic decision may carry almost nothing, so each weighs more.
        if (segmentDataEnded(((unsigned int)(steps & 1023) + 1) * mmrCodeWork)) {
            break;
        }
        refLine.clear();
        for (int pos : codingLine) {
            if (pos >= w) {
                break;
            }
            refLine.push_back(pos);
        }
        refLine.push_back(w);
        refLine.push_back(w);
        refLine.push_back(w);
        codingLine.clear();

        int a0 = -1;
        int color = 0;
        size_t refI = 0;
        // Every valid code moves a0 right; a bounded number of steps keeps damaged data from
        // looping on a row.
        steps = 0;
        while (a0 < w && steps++ <= 2LL * w + 8) {
            // Each code takes at least one bit, so the data bounds a row's codes too.
            if ((steps & 1023) == 0 && segmentDataEnded(1024 * mmrCodeWork)) {
                ended = true;
                break;
            }
            int start = a0 < 0 ? 0 : a0;
            while (refI > 0 && refLine[refI - 1] > a0) {
                --refI;
            }
            while (refI < refLine.size() - 2 && refLine[refI] <= a0) {
                ++refI;
            }
            if ((int)(refI & 1) != color && refI < refLine.size() - 2) {
                ++refI;
            }
            int b1 = refLine[refI];
            int b2 = refLine[refI + 1];
            int code = mmrDecoder->get2DCode();
            if (code == 0) {
                a0 = b2;
            } else if (code == 1) {
                int runs[2] = {0, 0};
                for (int k = 0; k < 2; ++k) {
                    int run = 0, c;
                    bool white = (color == 0) == (k == 0);
                    do {
                        c = white ? mmrDecoder->getWhiteCode() : mmrDecoder->getBlackCode();
                        run += c;
                    } while (c >= 64 && run <= w);
                    runs[k] = run;
                }
                long long a1 = (long long)start + runs[0];
                long long a2 = a1 + runs[1];
                addPixels((int)(a1 > w ? w + 1 : a1));
                addPixels((int)(a2 > w ? w + 1 : a2));
                a0 = (int)(a2 > w ? w : a2);
            } else if (code >= 2 && code <= 8) {
                static const int offsets[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
                int a1 = b1 + offsets[code];
                addPixels(a1);
                a0 = a1 < 0 ? 0 : (a1 > w ? w : a1);
                color = 1 - color;
            } else {
                if (code != -1) {
                    error(catSyntaxError, getPos(), "Illegal code in JBIG2 MMR bitmap data");
                }
                // The rest of the row is white.
                if (codingLine.size() & 1) {
                    addPixels(start);
                }
                break;
            }
        }

        unsigned char* row = bitmap->getDataPtr() + y * bitmap->getLineSize();
        for (size_t k = 0; k < codingLine.size(); k += 2) {
            int x0 = codingLine[k];
            int x1 = k + 1 < codingLine.size() ? codingLine[k + 1] : w;
            setBlackRun(row, x0 < 0 ? 0 : x0, x1 < w ? x1 : w);
        }
    }

    if (mmrDataLength >= 0) {
        mmrDecoder->skipTo((unsigned int)mmrDataLength);
    } else if (mmrDecoder->get24Bits() != 0x001001) {
        error(catSyntaxError, getPos(), "Missing EOFB in JBIG2 MMR bitmap data");
    }
    return bitmap;
}

//------------------------------------------------------------------------
// Refinement
//------------------------------------------------------------------------

void JBIG2Stream::readGenericRefinementRegionSeg(unsigned int segNum, int imm, int, unsigned int,
                                                 unsigned int* refSegs, unsigned int nRefSegs) {
    unsigned int w, h, x, y, segInfoFlags, flags;
    int atx[2], aty[2];

    if (!readRegionInfo(&w, &h, &x, &y, &segInfoFlags) || !readUByte(&flags)) {
        error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
        return;
    }
    unsigned int extCombOp = segInfoFlags & 7;
    int templ = flags & 1;
    int tpgrOn = (flags >> 1) & 1;
    if (!templ) {
        if (!readByte(&atx[0]) || !readByte(&aty[0]) || !readByte(&atx[1]) || !readByte(&aty[1])) {
            error(catSyntaxError, getPos(), "Unexpected EOF in JBIG2 stream");
            return;
        }
    }
    if (w > (unsigned int)INT_MAX || h > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    if (nRefSegs == 0 || imm) {
        growPage(y, h);
    }

    JBIG2Bitmap* refBitmap;
    bool ownRef = false;
    if (nRefSegs > 1) {
        error(catSyntaxError, getPos(), "Bad reference in JBIG2 generic refinement segment");
        return;
    }
    if (nRefSegs == 1) {
        JBIG2Segment* seg = findSegment(refSegs[0]);
        if (!seg || seg->getType() != jbig2SegBitmap) {
            error(catSyntaxError, getPos(),
                  "Bad bitmap reference in JBIG2 generic refinement segment");
            return;
        }
        refBitmap = (JBIG2Bitmap*)seg;
    } else {
        refBitmap = pageBitmap->getSlice(x, y, w, h);
        ownRef = true;
    }

    resetRefinementStats(templ, nullptr);
    arithDecoder->start();
    JBIG2Bitmap* bitmap;
    try {
        bitmap =
            readGenericRefinementRegion((int)w, (int)h, templ, tpgrOn, refBitmap, 0, 0, atx, aty);
    } catch (...) {
        if (ownRef) {
            delete refBitmap;
        }
        throw;
    }

    if (imm) {
        pageBitmap->combine(bitmap, (int)x, (int)y, extCombOp);
        delete bitmap;
    } else {
        bitmap->setSegNum(segNum);
        segments->append(bitmap);
    }

    if (ownRef) {
        delete refBitmap;
    } else {
        discardSegment(refSegs[0]);
    }
}

JBIG2Bitmap* JBIG2Stream::readGenericRefinementRegion(int w, int h, int templ, int tpgrOn,
                                                      JBIG2Bitmap* refBitmap, int refDX, int refDY,
                                                      int* atx, int* aty) {
    JBIG2Bitmap* bitmap = new JBIG2Bitmap(0, w, h, true);
    unsigned char* data = bitmap->getDataPtr();
    int line = bitmap->getLineSize();

    // The typical-prediction contexts in this decoder's context numbering.
    const unsigned int sltpContext = templ ? 0x008 : 0x0010;
    int ltp = 0;
    auto npix = [&](int px, int py) -> unsigned int {
        return (px >= 0 && px < w && py >= 0 && py < h)
                   ? (data[py * line + (px >> 3)] >> (7 - (px & 7))) & 1
                   : 0;
    };
    auto rpix = [&](int px, int py) -> unsigned int {
        return (unsigned int)refBitmap->getPixel(px, py);
    };
    // Whether reference row py holds no black pixel (rows outside it hold none).
    const unsigned char* refData = refBitmap->getDataPtr();
    const int refLine = refBitmap->getLineSize(), refH = refBitmap->getHeight();
    auto refRowWhite = [&](int py) {
        if (py < 0 || py >= refH) {
            return true;
        }
        const unsigned char* row = refData + (size_t)py * refLine;
        for (int i = 0; i < refLine; ++i) {
            if (row[i]) {
                return false;
            }
        }
        return true;
    };

    unsigned int work = 0;
    bool ended = false;
    for (int y = 0; y < h && !ended; ++y) {
        if (segmentDataEnded(work)) {
            break;
        }
        work = 1;
        if (tpgrOn) {
            if (arithDecoder->decodeBit(sltpContext, refinementRegionStats)) {
                ltp = !ltp;
            }
        }
        int ry = y - refDY;
        // Under typical prediction a row whose reference rows are all white takes every pixel
        // uncoded as white: a few bytes could otherwise have the 3 x 3 test run for each pixel
        // of a region hundreds of megapixels large.
        if (ltp && refRowWhite(ry - 1) && refRowWhite(ry) && refRowWhite(ry + 1)) {
            continue;
        }
        for (int x = 0; x < w; ++x) {
            if (++work >= 8192) {
                if (segmentDataEnded(work)) {
                    ended = true;
                    break;
                }
                work = 0;
            }
            int rx = x - refDX;
            if (ltp) {
                // A pixel whose 3 x 3 reference block is uniform takes its value uncoded.
                unsigned int sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        sum += rpix(rx + dx, ry + dy);
                    }
                }
                if (sum == 0) {
                    continue;
                }
                if (sum == 9) {
                    data[y * line + (x >> 3)] |= (unsigned char)(0x80 >> (x & 7));
                    continue;
                }
            }
            unsigned int cx;
            if (templ == 0) {
                cx = (npix(x - 1, y) << 12) | (npix(x + 1, y - 1) << 11) | (npix(x, y - 1) << 10) |
                     (npix(x + atx[0], y + aty[0]) << 9) | (rpix(rx + 1, ry + 1) << 8) |
                     (rpix(rx, ry + 1) << 7) | (rpix(rx - 1, ry + 1) << 6) |
                     (rpix(rx + 1, ry) << 5) | (rpix(rx, ry) << 4) | (rpix(rx - 1, ry) << 3) |
                     (rpix(rx + 1, ry - 1) << 2) | (rpix(rx, ry - 1) << 1) |
                     rpix(rx + atx[1], ry + aty[1]);
            } else {
                cx = (npix(x - 1, y) << 9) | (npix(x + 1, y - 1) << 8) | (npix(x, y - 1) << 7) |
                     (npix(x - 1, y - 1) << 6) | (rpix(rx + 1, ry + 1) << 5) |
                     (rpix(rx, ry + 1) << 4) | (rpix(rx + 1, ry) << 3) | (rpix(rx, ry) << 2) |
                     (rpix(rx - 1, ry) << 1) | rpix(rx, ry - 1);
            }
            if (arithDecoder->decodeBit(cx, refinementRegionStats)) {
                data[y * line + (x >> 3)] |= (unsigned char)(0x80 >> (x & 7));
            }
        }
    }
    return bitmap;
}
