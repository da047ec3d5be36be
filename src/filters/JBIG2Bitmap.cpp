/*
 * Keeps 1-bit images as packed rows, the leftmost pixel in a byte's top bit, and cuts, grows and
 * merges them a byte or more at a time. A new size is checked before allocation, so later row
 * offsets fit an int. Bits past the width in a row's last byte are not kept clear, so getSlice and
 * combine mask them and nextPixel stops at the width. The dictionaries and the code table own what
 * they point to and free it.
 */
#include "filters/JArithmeticDecoder.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

//------------------------------------------------------------------------
// JBIG2Bitmap
//------------------------------------------------------------------------

// Throws before allocating when the size breaks the limits.
static int checkedDataSize(int w, int h, int* line) {
    if (w <= 0 || w > INT_MAX - 7 || h <= 0) {
        throw GMemException();
    }
    *line = (w + 7) >> 3;
    // Dividing keeps the test itself from overflowing; passing it means h * line + 1 still fits an
    // int. Width 10 gives a line of 2 bytes.
    if (h >= (INT_MAX - 1) / *line || h > jbig2MaxBitmapBytes / *line) {
        throw GMemException();
    }
    return h * *line;
}

// With zeroed false the pixels hold no defined value until the caller clears or fills them.
JBIG2Bitmap::JBIG2Bitmap(unsigned int segNumA, int wA, int hA, bool zeroed)
    : JBIG2Segment(segNumA) {
    w = wA;
    h = hA;
    int size = checkedDataSize(w, h, &line);
    // One guard byte: combine may read one byte past the last one it needs.
    data = (unsigned char*)(zeroed ? gcallocn(size + 1, 1) : gmalloc(size + 1));
    data[size] = 0;
}

void JBIG2Bitmap::checkSize(int wA, int hA) {
    int lineA;
    checkedDataSize(wA, hA, &lineA);
}

JBIG2Bitmap::JBIG2Bitmap(unsigned int segNumA, JBIG2Bitmap* bitmap) : JBIG2Segment(segNumA) {
    w = bitmap->w;
    h = bitmap->h;
    line = bitmap->line;
    data = (unsigned char*)gmalloc(h * line + 1);
    memcpy(data, bitmap->data, h * line);
    data[h * line] = 0;
}

JBIG2Bitmap::~JBIG2Bitmap() {
    gfree(data);
}

// The caller owns the result; its pixels outside this bitmap are 0. With x = 10 and wA = 12, shift
// is 2: output byte 0 joins source byte 1 << 2 with byte 2 >> 6, and for output byte 1 n is 4, so
// the mask keeps the top four bits.
JBIG2Bitmap* JBIG2Bitmap::getSlice(unsigned int x, unsigned int y, unsigned int wA,
                                   unsigned int hA) {
    if (wA > (unsigned int)INT_MAX || hA > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    JBIG2Bitmap* slice = new JBIG2Bitmap(0, (int)wA, (int)hA, true);
    if (x >= (unsigned int)w || y >= (unsigned int)h) {
        return slice;
    }
    // Whole bytes at a time: a pattern dictionary cuts tens of thousands of slices from one
    // bitmap. Pixels past this bitmap's right edge are masked off, whatever its row holds there.
    long long valid = std::min((long long)wA, (long long)w - x);
    int shift = (int)(x & 7);
    int rows = (int)std::min((long long)hA, (long long)h - y);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = data + (size_t)(y + r) * line + (x >> 3);
        const unsigned char* srcEnd = data + (size_t)(y + r + 1) * line;
        unsigned char* dst = slice->data + (size_t)r * slice->line;
        for (long long j = 0; 8 * j < valid; ++j) {
            unsigned int v = (unsigned int)src[j] << shift;
            // A row's last byte takes in nothing more: the byte after it belongs to the next row.
            if (shift && src + j + 1 < srcEnd) {
                v |= src[j + 1] >> (8 - shift);
            }
            long long n = valid - 8 * j;
            if (n < 8) {
                v &= 0xffu << (8 - n);
            }
            dst[j] = (unsigned char)v;
        }
    }
    return slice;
}

// Adds rows at the bottom, filled with pixel. A height that is no larger or breaks the size limits
// is ignored without notice, so callers must look at the height afterwards. The buffer may move,
// which leaves a JBIG2BitmapPtr taken earlier dangling.
void JBIG2Bitmap::expand(int newH, unsigned int pixel) {
    if (newH <= h || newH >= (INT_MAX - 1) / line || newH > jbig2MaxBitmapBytes / line) {
        return;
    }
    data = (unsigned char*)grealloc(data, newH * line + 1);
    memset(data + h * line, pixel ? 0xff : 0x00, (newH - h) * line);
    h = newH;
    data[h * line] = 0;
}

void JBIG2Bitmap::clearToZero() {
    memset(data, 0, h * line);
}

// Sets the padding bits past the width too, so whoever reads whole bytes must mask them.
void JBIG2Bitmap::clearToOne() {
    memset(data, 0xff, h * line);
}

void JBIG2Bitmap::duplicateRow(int yDest, int ySrc) {
    memcpy(data + yDest * line, data + ySrc * line, line);
}

// A null p makes nextPixel return 0 from then on. A negative x starts at the row's first byte, and
// nextPixel counts it up to 0 before taking bits; x = 10 gives byte 1 and shift 5.
void JBIG2Bitmap::getPixelPtr(int x, int y, JBIG2BitmapPtr* ptr) {
    if (y < 0 || y >= h || x >= w) {
        ptr->p = nullptr;
        ptr->shift = 0;
        ptr->x = 0;
    } else if (x < 0) {
        ptr->p = &data[y * line];
        ptr->shift = 7;
        ptr->x = x;
    } else {
        ptr->p = &data[y * line + (x >> 3)];
        ptr->shift = 7 - (x & 7);
        ptr->x = x;
    }
}

int JBIG2Bitmap::nextPixel(JBIG2BitmapPtr* ptr) {
    int pix;
    if (!ptr->p) {
        pix = 0;
    } else if (ptr->x < 0) {
        ++ptr->x;
        pix = 0;
    } else {
        pix = (*ptr->p >> ptr->shift) & 1;
        if (++ptr->x == w) {
            ptr->p = nullptr;
        } else if (ptr->shift == 0) {
            ++ptr->p;
            ptr->shift = 7;
        } else {
            --ptr->shift;
        }
    }
    return pix;
}

// Eight source pixels starting at pixel s (s > -8), the first in the top bit; pixels left of
// column 0 are 0, pixels right of the row are whatever follows (the caller masks them).
static inline unsigned int sourceByte(const unsigned char* row, int s) {
    if (s < 0) {
        return row[0] >> -s;
    }
    int k = s >> 3, sh = s & 7;
    unsigned int v = row[k];
    // The next byte is read even when k is the row's last; on the final row that is the guard
    // byte.
    if (sh) {
        v = ((v << sh) | (row[k + 1] >> (8 - sh))) & 0xff;
    }
    return v;
}

// Merges src at (x, y), either of which may be negative, clipped to this bitmap: 0 is OR, 1 AND, 2
// XOR, 3 XNOR and 4 replaces; higher codes do nothing. The 64-bit edges keep x + src->w from
// overflowing.
void JBIG2Bitmap::combine(JBIG2Bitmap* src, int x, int y, unsigned int combOp) {
    if (y == INT_MIN || combOp > 4) {
        return;
    }
    long long x0 = x < 0 ? 0 : x;
    long long x1 = (long long)x + src->w;
    if (x1 > w) {
        x1 = w;
    }
    if (x0 >= x1) {
        return;
    }
    long long y0 = y < 0 ? 0 : y;
    long long y1 = (long long)y + src->h;
    if (y1 > h) {
        y1 = h;
    }
    for (long long dy = y0; dy < y1; ++dy) {
        const unsigned char* srcRow = src->data + (dy - y) * src->line;
        unsigned char* destRow = data + dy * line;
        long long bx = x0 >> 3;
        if ((x & 7) == 0 && (x0 & 7) == 0) {
            // Source bytes fall on whole destination bytes: every byte the region covers in
            // full is combined as it is, eight at a time, as a page-sized region has millions.
            long long full = (x1 >> 3) - bx;
            // At x = -8 the first source byte is off the left edge, so reading starts at byte 0 -
            // (-1) = 1.
            const unsigned char* s = srcRow + (bx - (x >> 3));
            unsigned char* d = destRow + bx;
            long long i = 0;
            for (; i + 8 <= full; i += 8) {
                uint64_t sv, dv;
                // memcpy because neither pointer need be aligned; the operations are bitwise, so
                // byte order does not matter.
                memcpy(&sv, s + i, 8);
                memcpy(&dv, d + i, 8);
                switch (combOp) {
                case 0:
                    dv |= sv;
                    break;
                case 1:
                    dv &= sv;
                    break;
                case 2:
                    dv ^= sv;
                    break;
                case 3:
                    dv = ~(dv ^ sv);
                    break;
                default:
                    dv = sv;
                    break;
                }
                memcpy(d + i, &dv, 8);
            }
            bx += i;
        }
        for (; bx <= (x1 - 1) >> 3; ++bx) {
            long long start = bx * 8 > x0 ? bx * 8 : x0;
            long long end = bx * 8 + 8 < x1 ? bx * 8 + 8 : x1;
            // Limits the change to pixels start to end - 1. For x = 5 and a source 6 wide, byte 0
            // gets 0x07 and byte 1 gets 0xff & 0x1fe0 = 0xe0. The source offsets are then -5 and
            // 3; they never fall below -7, as sourceByte requires.
            unsigned int mask = (0xffu >> (start - bx * 8)) & (0xff00u >> (end - bx * 8));
            unsigned int s = sourceByte(srcRow, (int)(bx * 8 - x));
            unsigned int d = destRow[bx];
            unsigned int r;
            switch (combOp) {
            case 0:
                r = d | s;
                break;
            case 1:
                r = d & s;
                break;
            case 2:
                r = d ^ s;
                break;
            case 3:
                r = ~(d ^ s);
                break;
            default:
                r = s;
                break;
            }
            destRow[bx] = (unsigned char)((d & ~mask) | (r & mask));
        }
    }
}

//------------------------------------------------------------------------
// Dictionaries and code tables
//------------------------------------------------------------------------

JBIG2SymbolDict::JBIG2SymbolDict(unsigned int segNumA, unsigned int sizeA)
    : JBIG2Segment(segNumA), size(sizeA), bitmaps(nullptr), genericRegionStats(nullptr),
      refinementRegionStats(nullptr) {
    if (size > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    bitmaps = (JBIG2Bitmap**)gmallocn((int)size, sizeof(JBIG2Bitmap*));
    // Null entries let the destructor run on a dictionary that was only partly filled.
    for (unsigned int i = 0; i < size; ++i) {
        bitmaps[i] = nullptr;
    }
}

// Each entry is deleted here, so a bitmap that another owner also frees needs a copy of its own.
JBIG2SymbolDict::~JBIG2SymbolDict() {
    for (unsigned int i = 0; i < size; ++i) {
        delete bitmaps[i];
    }
    gfree(bitmaps);
    delete genericRegionStats;
    delete refinementRegionStats;
}

JBIG2PatternDict::JBIG2PatternDict(unsigned int segNumA, unsigned int sizeA)
    : JBIG2Segment(segNumA), size(sizeA), bitmaps(nullptr) {
    if (size > (unsigned int)INT_MAX) {
        throw GMemException();
    }
    bitmaps = (JBIG2Bitmap**)gmallocn((int)size, sizeof(JBIG2Bitmap*));
    for (unsigned int i = 0; i < size; ++i) {
        bitmaps[i] = nullptr;
    }
}

JBIG2PatternDict::~JBIG2PatternDict() {
    for (unsigned int i = 0; i < size; ++i) {
        delete bitmaps[i];
    }
    gfree(bitmaps);
}

// The table comes from gmallocn in readCodeTableSeg, so gfree must release it.
JBIG2CodeTable::~JBIG2CodeTable() {
    gfree(table);
}
