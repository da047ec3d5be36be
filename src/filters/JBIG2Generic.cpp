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
#include <type_traits>
#include <utility>
#include <vector>

// Work units of one MMR code, against one for an arithmetic decision.
static const unsigned int mmrCodeWork = 1024;
// White bytes on each side of the rows a generic region is decoded from: adaptive pixels lie
// at most 255 pixels to the side, the fixed template pixels 4.
static const int marginBytes = 40;
static const int marginBits = 8 * marginBytes;

namespace {

// Pixel px of a row copied with margins; px may reach into the margins. Inlined even in the
// unoptimised fuzz build, where a call for each template pixel was most of the cost.
[[gnu::always_inline]] inline unsigned int marginPixel(const unsigned char* row, int px) {
    px += marginBits;
    return (row[px >> 3] >> (7 - (px & 7))) & 1;
}

} // namespace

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
    // An immediate region wholly off the page draws nothing, and no later segment reads what
    // its decoding leaves: its data is passed over. A few bytes could otherwise have hundreds
    // of millions of pixels decoded for nothing. A region of unknown length is decoded to
    // find its end.
    if (imm && length != 0xffffffff && w > 0 && h > 0) {
        growPage(y, h);
        if (offPage(x, y, w, h)) {
            unsigned long long consumed = segmentBytesConsumed();
            if (consumed < length) {
                skipSegmentData((unsigned int)(length - consumed));
            }
            return;
        }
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

    // The row being decoded and the rows its template reads are kept as copies with margins of
    // white on both sides, so every template pixel is read without a bounds test: a bitmap a
    // few rows high and hundreds of thousands of pixels wide (a pattern dictionary's) would
    // otherwise spend most of its time on those tests.
    size_t padded = (size_t)line + 2 * marginBytes;
    int nAT = templ == 0 ? 4 : 1;
    // This row and the two above; rows above those are white until there are rows.
    std::vector<unsigned char> rowBuf(3 * padded, 0);
    unsigned char* cur = rowBuf.data();
    unsigned char* up1 = cur + padded;
    unsigned char* up2 = up1 + padded;
    // Adaptive pixels elsewhere (further up, below, or far to the side: rare) read a row of
    // their own, copied for each row decoded.
    std::vector<unsigned char> farBuf;
    const unsigned char* atRow[4] = {cur, cur, cur, cur};
    bool atFar[4] = {false, false, false, false};
    for (int i = 0; i < nAT; ++i) {
        atFar[i] =
            aty[i] < -2 || aty[i] > 0 || atx[i] <= -marginBits + 8 || atx[i] >= marginBits - 8;
        if (atFar[i] && farBuf.empty()) {
            farBuf.resize(4 * padded, 0);
        }
    }
    int atDx[4] = {0, 0, 0, 0};

    // The typical-prediction contexts in this decoder's context numbering.
    static const unsigned int sltpContext[4] = {0x9b25, 0x0795, 0x00e5, 0x0195};
    int ltp = 0;

    // Decisions since the last check of the segment's data, which runs at every row and
    // every few thousand pixels of a wide one.
    unsigned int work = 0;
    bool ended = false;

    // Current-row adaptive pixels less than a byte to the left come from the row's window of
    // decoded pixels (their shift); the others from bytes loaded at each group of eight.
    int atShift[4] = {0, 0, 0, 0};
    unsigned int atFromRow[4] = {0, 0, 0, 0};
    unsigned int atFromBytes[4] = {0, 0, 0, 0};

    // One row in template T; the template and whether cells are skipped are constants. Pixels
    // go in groups of eight, one byte of the row: each template pixel is taken from a register
    // loaded once a group, so a pixel costs no memory access but its decision.
    auto decodeRow = [&](auto templTag, auto skipTag, int y) {
        constexpr int T = decltype(templTag)::value;
        constexpr bool skipping = decltype(skipTag)::value;
        constexpr int nA = T == 0 ? 4 : 1;
        // Offsets of the pixels the windows take in, ahead of the one decoded.
        constexpr int ahead1 = T <= 1 ? 3 : 2;
        constexpr int ahead2 = T == 1 ? 3 : 2;
        const unsigned char* row1 = up1;
        const unsigned char* row2 = up2;
        // Windows over the fixed template pixels of the rows above and of this row.
        unsigned int r2 = 0, r1, r0 = 0;
        if constexpr (T == 0) {
            r2 = (marginPixel(row2, -1) << 2) | (marginPixel(row2, 0) << 1) | marginPixel(row2, 1);
            r1 = (marginPixel(row1, -2) << 4) | (marginPixel(row1, -1) << 3) |
                 (marginPixel(row1, 0) << 2) | (marginPixel(row1, 1) << 1) | marginPixel(row1, 2);
        } else if constexpr (T == 1) {
            r2 = (marginPixel(row2, -1) << 3) | (marginPixel(row2, 0) << 2) |
                 (marginPixel(row2, 1) << 1) | marginPixel(row2, 2);
            r1 = (marginPixel(row1, -2) << 4) | (marginPixel(row1, -1) << 3) |
                 (marginPixel(row1, 0) << 2) | (marginPixel(row1, 1) << 1) | marginPixel(row1, 2);
        } else if constexpr (T == 2) {
            r2 = (marginPixel(row2, -1) << 2) | (marginPixel(row2, 0) << 1) | marginPixel(row2, 1);
            r1 = (marginPixel(row1, -2) << 3) | (marginPixel(row1, -1) << 2) |
                 (marginPixel(row1, 0) << 1) | marginPixel(row1, 1);
        } else {
            r1 = (marginPixel(row1, -3) << 4) | (marginPixel(row1, -2) << 3) |
                 (marginPixel(row1, -1) << 2) | (marginPixel(row1, 0) << 1) | marginPixel(row1, 1);
        }
        // 24 bits from pixel px on, the first at bit 23.
        auto load = [](const unsigned char* row, int px) -> unsigned int {
            px += marginBits;
            const unsigned char* p = row + (px >> 3);
            return (((unsigned int)p[0] << 16) | ((unsigned int)p[1] << 8) | p[2]) << (px & 7);
        };
        // The data is checked before pixel 8190 of a row and every 8192 pixels after, where it
        // always was: on damaged data decoding then stops at the same pixel, and the page
        // shows the same.
        int nextCheck = 8190;
        for (int x = 0; x < w; x += 8) {
            unsigned int in1 = load(row1, x + ahead1);
            unsigned int in2 = 0;
            if constexpr (T != 3) {
                in2 = load(row2, x + ahead2);
            }
            unsigned int in0 = load(atRow[0], x + atDx[0]) & atFromBytes[0];
            unsigned int in1a = 0, in2a = 0, in3a = 0;
            if constexpr (nA == 4) {
                in1a = load(atRow[1], x + atDx[1]) & atFromBytes[1];
                in2a = load(atRow[2], x + atDx[2]) & atFromBytes[2];
                in3a = load(atRow[3], x + atDx[3]) & atFromBytes[3];
            }
            unsigned int out = 0;
            int n = std::min(8, w - x);
            // Below 8 only in the group that holds the check.
            int checkK = nextCheck - x;
            for (int k = 0; k < n; ++k) {
                if (k == checkK) {
                    if (segmentDataEnded(8192)) {
                        // Pixels from here on stay white.
                        ended = true;
                        cur[(x + marginBits) >> 3] = (unsigned char)(k ? out << (8 - k) : 0);
                        return;
                    }
                    nextCheck += 8192;
                }
                unsigned int bit = 0;
                if (!skipping || !skip->getPixel(x + k, y)) {
                    unsigned int a0 = ((in0 >> 23) | ((r0 >> atShift[0]) & atFromRow[0])) & 1;
                    unsigned int cx;
                    if constexpr (T == 0) {
                        unsigned int a1 = ((in1a >> 23) | ((r0 >> atShift[1]) & atFromRow[1])) & 1;
                        unsigned int a2 = ((in2a >> 23) | ((r0 >> atShift[2]) & atFromRow[2])) & 1;
                        unsigned int a3 = ((in3a >> 23) | ((r0 >> atShift[3]) & atFromRow[3])) & 1;
                        cx = (a3 << 15) | ((r2 & 7) << 12) | (a2 << 11) | (a1 << 10) |
                             ((r1 & 0x1f) << 5) | (a0 << 4) | (r0 & 0xf);
                    } else if constexpr (T == 1) {
                        cx = ((r2 & 0xf) << 9) | ((r1 & 0x1f) << 4) | (a0 << 3) | (r0 & 7);
                    } else if constexpr (T == 2) {
                        cx = ((r2 & 7) << 7) | ((r1 & 0xf) << 3) | (a0 << 2) | (r0 & 3);
                    } else {
                        cx = ((r1 & 0x1f) << 5) | (a0 << 4) | (r0 & 0xf);
                    }
                    bit = (unsigned int)arithDecoder->decodeBit(cx, genericRegionStats);
                }
                // A skipped pixel stays 0 but still moves through the windows.
                r0 = (r0 << 1) | bit;
                out = (out << 1) | bit;
                r1 = (r1 << 1) | ((in1 >> 23) & 1);
                r2 = (r2 << 1) | ((in2 >> 23) & 1);
                in1 <<= 1;
                in2 <<= 1;
                in0 <<= 1;
                if constexpr (nA == 4) {
                    in1a <<= 1;
                    in2a <<= 1;
                    in3a <<= 1;
                }
            }
            cur[(x + marginBits) >> 3] = (unsigned char)(out << (8 - n));
        }
        // The pixels since the last check (the row's start counts as one).
        work =
            nextCheck == 8190 ? 1u + (unsigned int)w : (unsigned int)(w - 1 - (nextCheck - 8192));
    };

    for (int y = 0; y < h && !ended; ++y) {
        if (segmentDataEnded(work)) {
            break;
        }
        work = 1;
        // The rows move up: the oldest buffer is cleared for this one.
        if (y > 0) {
            std::swap(up2, up1);
            std::swap(up1, cur);
            memset(cur, 0, padded);
        }
        unsigned char* row0 = data + y * line;
        if (tpgdOn) {
            if (arithDecoder->decodeBit(sltpContext[templ], genericRegionStats)) {
                ltp = !ltp;
            }
            if (ltp) {
                if (y > 0) {
                    bitmap->duplicateRow(y, y - 1);
                    memcpy(cur, up1, padded);
                }
                continue;
            }
        }
        // Adaptive pixels: rows below this one, and pixels of it not yet decoded, are white.
        // Those more than 256 pixels to the side are never asked for and read as white.
        for (int i = 0; i < nAT; ++i) {
            atDx[i] = atx[i];
            atShift[i] = 0;
            atFromRow[i] = 0;
            atFromBytes[i] = ~0u;
            if (!atFar[i]) {
                if (aty[i] == 0 && atx[i] < 0 && atx[i] > -8) {
                    // Within the group being decoded: taken from the window of this row.
                    atShift[i] = -atx[i] - 1;
                    atFromRow[i] = 1;
                    atFromBytes[i] = 0;
                    atRow[i] = cur;
                } else {
                    // Pixels of this row at or past the one decoded are still white in cur.
                    atRow[i] = aty[i] == 0 ? cur : aty[i] == -1 ? up1 : up2;
                }
                continue;
            }
            unsigned char* copy = farBuf.data() + i * padded;
            int ay = y + aty[i];
            bool beside = atx[i] > -marginBits + 8 && atx[i] < marginBits - 8;
            if (aty[i] < 0 && ay >= 0 && beside) {
                memcpy(copy + marginBytes, data + (size_t)ay * line, (size_t)line);
            } else {
                memset(copy, 0, padded);
            }
            if (!beside) {
                atDx[i] = 0;
            }
            atRow[i] = copy;
        }
        auto decodeIn = [&](auto skipTag) {
            switch (templ) {
            case 0:
                decodeRow(std::integral_constant<int, 0>(), skipTag, y);
                break;
            case 1:
                decodeRow(std::integral_constant<int, 1>(), skipTag, y);
                break;
            case 2:
                decodeRow(std::integral_constant<int, 2>(), skipTag, y);
                break;
            default:
                decodeRow(std::integral_constant<int, 3>(), skipTag, y);
                break;
            }
        };
        if (useSkip) {
            decodeIn(std::true_type());
        } else {
            decodeIn(std::false_type());
        }
        memcpy(row0, cur + marginBytes, (size_t)line);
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
        // Only the part on the page: pixels past its edges are white either way, and a
        // region far wider or taller than its page would otherwise copy megabytes of white.
        unsigned int pageWidth = (unsigned int)pageBitmap->getWidth();
        unsigned int pageHeight = (unsigned int)pageBitmap->getHeight();
        unsigned int sliceW = std::min(w, x < pageWidth ? pageWidth - x : 1u);
        unsigned int sliceH = std::min(h, y < pageHeight ? pageHeight - y : 1u);
        refBitmap = pageBitmap->getSlice(x, y, sliceW, sliceH);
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
    const unsigned char* refData = refBitmap->getDataPtr();
    const int refLine = refBitmap->getLineSize(), refH = refBitmap->getHeight();
    const int refW = refBitmap->getWidth();
    // The first and last black pixel of each reference row (first > last: none), found when
    // first asked for. Under typical prediction only pixels near them are coded.
    std::vector<std::pair<int, int>> refInk;
    auto rowInk = [&](long long py) -> std::pair<int, int> {
        if (py < 0 || py >= refH) {
            return {1, 0};
        }
        if (refInk.empty()) {
            refInk.assign((size_t)refH, {-1, -1});
        }
        std::pair<int, int>& ink = refInk[(size_t)py];
        if (ink.first == -1) {
            const unsigned char* row = refData + (size_t)py * refLine;
            ink = {1, 0};
            int i = 0;
            while (i < refLine && !row[i]) {
                ++i;
            }
            if (i < refLine) {
                int j = refLine - 1;
                while (!row[j]) {
                    --j;
                }
                int first = 8 * i, last = 8 * j + 7;
                while (!((row[i] >> (7 - (first & 7))) & 1)) {
                    ++first;
                }
                while (!((row[j] >> (7 - (last & 7))) & 1)) {
                    --last;
                }
                if (first < refW) {
                    ink = {first, std::min(last, refW - 1)};
                }
            }
        }
        return ink;
    };
    // Pixel px of a row (null: a row outside its bitmap), 0 outside the row's width. Offsets
    // from the data may put the reference anywhere: positions are worked out in 64 bits.
    auto bit = [](const unsigned char* row, int width, long long px) -> unsigned int {
        return (row && px >= 0 && px < width) ? (row[px >> 3] >> (7 - (px & 7))) & 1 : 0;
    };
    // Pixels px to px + 7 of a row, the first in the top bit, as bit() gives them.
    auto bits8 = [](const unsigned char* row, int width, long long px) -> unsigned int {
        if (!row || px >= width || px <= -8) {
            return 0;
        }
        unsigned int v;
        if (px < 0) {
            v = row[0] >> -px;
        } else {
            long long k = px >> 3;
            int sh = (int)(px & 7);
            v = row[k];
            if (sh) {
                unsigned int next = k + 1 < ((width + 7) >> 3) ? row[k + 1] : 0;
                v = ((v << sh) | (next >> (8 - sh))) & 0xff;
            }
        }
        if (px + 8 > width) {
            v &= (0xffu << (px + 8 - width)) & 0xff;
        }
        return v;
    };
    auto refRow = [&](long long py) -> const unsigned char* {
        return py >= 0 && py < refH ? refData + (size_t)py * refLine : nullptr;
    };

    // The context is kept in windows of three pixels (left, centre, right) over the row above
    // and the three reference rows, each moved on by one pixel per decision: looking each of
    // its thirteen pixels up again made a region of tens of millions of pixels, which a few
    // hundred bytes can code, take seconds.
    unsigned int work = 0;
    unsigned long long decisions = 0; // since the last budget check
    bool ended = false;
    // Where decoding stopped on the budget: from there on the pixels are the reference's.
    int stopX = -1, stopY = -1;
    for (int y = 0; y < h && !ended; ++y) {
        if (segmentDataEnded(work)) {
            break;
        }
        if (refinementBudgetSpent(decisions)) {
            stopX = 0;
            stopY = y;
            break;
        }
        decisions = 0;
        work = 1;
        if (tpgrOn) {
            ++decisions;
            if (arithDecoder->decodeBit(sltpContext, refinementRegionStats)) {
                ltp = !ltp;
            }
        }
        long long ry = (long long)y - refDY;
        // Under typical prediction a pixel whose 3 x 3 reference block is white is white
        // uncoded, so only the pixels within one of the reference rows' ink are visited: a
        // few bytes could otherwise have the test run for each pixel of a region hundreds of
        // megapixels large.
        long long xStart = 0, xEnd = w;
        if (ltp) {
            long long inkFirst = LLONG_MAX, inkLast = LLONG_MIN;
            for (long long py = ry - 1; py <= ry + 1; ++py) {
                std::pair<int, int> ink = rowInk(py);
                if (ink.first <= ink.second) {
                    inkFirst = std::min(inkFirst, (long long)ink.first);
                    inkLast = std::max(inkLast, (long long)ink.second);
                }
            }
            if (inkFirst > inkLast) {
                continue;
            }
            xStart = std::max(0LL, inkFirst + refDX - 1);
            xEnd = std::min((long long)w, inkLast + refDX + 2);
            if (xStart >= xEnd) {
                continue;
            }
        }
        unsigned char* row = data + (size_t)y * line;
        const unsigned char* up = y > 0 ? row - line : nullptr;
        const unsigned char* refRows[3];
        for (int i = 0; i < 3; ++i) {
            refRows[i] = refRow(ry - 1 + i);
        }
        const unsigned char* refAtRow = templ == 0 ? refRow(ry + aty[1]) : nullptr;
        // Windows at x = 0: bit 2 the pixel left of the centre, bit 0 the one right of it.
        // Starting further on, they hold the pixels one to the left, moved on at the start.
        long long rx0 = -(long long)refDX;
        const int x0 = (int)xStart;
        long long wx = x0 > 0 ? x0 - 1 : 0;
        unsigned int upWin = bit(up, w, wx - 1) << 2 | bit(up, w, wx) << 1 | bit(up, w, wx + 1);
        unsigned int refWin[3];
        for (int i = 0; i < 3; ++i) {
            refWin[i] = bit(refRows[i], refW, rx0 + wx - 1) << 2 |
                        bit(refRows[i], refW, rx0 + wx) << 1 | bit(refRows[i], refW, rx0 + wx + 1);
        }
        unsigned int left = 0; // this row's pixel x - 1
        // The next pixels to enter the windows, eight at a time, in the top bits.
        unsigned int upNext = 0, refNext[3] = {0, 0, 0};
        for (int x = x0; x < (int)xEnd; ++x) {
            if (x > 0) {
                if (((x - 1) & 7) == 0 || x == x0) {
                    upNext = bits8(up, w, x + 1);
                    refNext[0] = bits8(refRows[0], refW, rx0 + x + 1);
                    refNext[1] = bits8(refRows[1], refW, rx0 + x + 1);
                    refNext[2] = bits8(refRows[2], refW, rx0 + x + 1);
                }
                // Written out: this runs for every pixel of the region.
                upWin = (upWin << 1 | upNext >> 7) & 7;
                upNext = (upNext << 1) & 0xff;
                refWin[0] = (refWin[0] << 1 | refNext[0] >> 7) & 7;
                refNext[0] = (refNext[0] << 1) & 0xff;
                refWin[1] = (refWin[1] << 1 | refNext[1] >> 7) & 7;
                refNext[1] = (refNext[1] << 1) & 0xff;
                refWin[2] = (refWin[2] << 1 | refNext[2] >> 7) & 7;
                refNext[2] = (refNext[2] << 1) & 0xff;
                left = (row[(x - 1) >> 3] >> (7 - ((x - 1) & 7))) & 1;
            }
            if (++work >= 8192) {
                if (segmentDataEnded(work)) {
                    ended = true;
                    break;
                }
                if (refinementBudgetSpent(decisions)) {
                    stopX = x;
                    stopY = y;
                    ended = true;
                    break;
                }
                decisions = 0;
                work = 0;
            }
            if (ltp) {
                // A pixel whose 3 x 3 reference block is uniform takes its value uncoded.
                if ((refWin[0] | refWin[1] | refWin[2]) == 0) {
                    continue;
                }
                if ((refWin[0] & refWin[1] & refWin[2]) == 7) {
                    row[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
                    continue;
                }
            }
            const unsigned int rAbove = refWin[0], rMid = refWin[1], rBelow = refWin[2];
            unsigned int cx;
            if (templ == 0) {
                // Below: (rx + 1) (rx) (rx - 1) at bits 8, 7, 6; the middle row at 5, 4, 3;
                // above: (rx + 1) and (rx) at bits 2 and 1.
                cx = left << 12 | (upWin & 1) << 11 | (upWin >> 1 & 1) << 10 |
                     npix(x + atx[0], y + aty[0]) << 9 | (rBelow & 1) << 8 |
                     (rBelow >> 1 & 1) << 7 | (rBelow >> 2) << 6 | (rMid & 1) << 5 |
                     (rMid >> 1 & 1) << 4 | (rMid >> 2) << 3 | (rAbove & 1) << 2 |
                     (rAbove >> 1 & 1) << 1 | bit(refAtRow, refW, rx0 + x + atx[1]);
            } else {
                cx = left << 9 | (upWin & 1) << 8 | (upWin >> 1 & 1) << 7 | (upWin >> 2) << 6 |
                     (rBelow & 1) << 5 | (rBelow >> 1 & 1) << 4 | (rMid & 1) << 3 |
                     (rMid >> 1 & 1) << 2 | (rMid >> 2) << 1 | (rAbove >> 1 & 1);
            }
            ++decisions;
            if (arithDecoder->decodeBit(cx, refinementRegionStats)) {
                row[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
            }
        }
    }
    if (stopY >= 0) {
        error(catSyntaxError, getPos(),
              "JBIG2 refinement region codes more pixels than its data can; the rest is left "
              "unrefined");
        // Only where the reference lies: the pixels left are white elsewhere, as they are.
        const long long refX0 = std::max(0LL, (long long)refDX);
        const long long refX1 = std::min((long long)w, (long long)refDX + refW);
        const long long lastY = std::min((long long)h, (long long)refDY + refH);
        for (long long y = std::max((long long)stopY, (long long)refDY); y < lastY; ++y) {
            unsigned char* row = data + (size_t)y * line;
            const unsigned char* ref = refRow(y - refDY);
            long long x = std::max(y == stopY ? (long long)stopX : 0LL, refX0);
            for (; x < refX1 && (x & 7) != 0; ++x) {
                if (bit(ref, refW, x - refDX)) {
                    row[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
                }
            }
            for (; x < refX1; x += 8) {
                unsigned int v = bits8(ref, refW, x - refDX);
                if (x + 8 > w) {
                    v &= (0xffu << (x + 8 - w)) & 0xff;
                }
                row[x >> 3] |= (unsigned char)v;
            }
        }
    }
    return bitmap;
}
