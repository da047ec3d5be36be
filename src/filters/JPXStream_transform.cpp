// JPXStream: dequantisation, inverse wavelet and component transforms, and the byte output.
#include "filters/JPXStream.h"
#include "pdf/Error.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// 9-7 lifting constants
const double jpxK = 1.230174104914001;
const double jpxInvK = 0.8128930661159609;
const double jpxDelta = 0.443506852043971;
const double jpxGamma = 0.882911075530934;
const double jpxMinusBeta = 0.052980118572961;
const double jpxMinusAlpha = 1.586134342059924;

// Out-of-range values from damaged data saturate instead of overflowing.
int clampInt(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Without branches, so that the lifting steps over several rows or columns run as vector
// code. The values come from ints and finite constants: never NaN.
int truncInt(double v) {
    return (int)std::min(std::max(v, -2147483648.0), 2147483647.0);
}

// The inverse wavelet transform of `lanes` signals side by side: sample i of lane k at
// data[i * lanes + k], the n samples from `offset` on, room for the extension before and 4
// samples after them. Each lane is computed as if alone.
template <int lanes>
void inverseTransformLanes(bool irreversible, int* data, unsigned int offset, unsigned int n) {
    if (n == 1) {
        // a lone sample at an odd coordinate is a high-pass one
        if (offset == 4) {
            for (int k = 0; k < lanes; ++k) {
                data[4 * lanes + k] >>= 1;
            }
        }
        return;
    }
    const int end = (int)(offset + n);
    const int period = 2 * ((int)n - 1);
    // periodic symmetric extension, mirrored about the end samples
    auto mirror = [&](int i) {
        int j = (i - (int)offset) % period;
        if (j < 0) {
            j += period;
        }
        if (j >= (int)n) {
            j = period - j;
        }
        std::copy(data + (size_t)(offset + j) * lanes, data + (size_t)(offset + j + 1) * lanes,
                  data + (size_t)i * lanes);
    };
    for (int i = end; i < end + 4; ++i) {
        mirror(i);
    }
    for (int i = (int)offset - 1; i >= 0; --i) {
        mirror(i);
    }
    // One lifting step: sample i of each lane from itself and its two neighbours, for i from
    // first to last by 2.
    auto step = [&](int first, int last, auto&& f) {
        for (int i = first; i <= last; i += 2) {
            int* s = data + (size_t)i * lanes;
            const int* before = s - lanes;
            const int* after = s + lanes;
            for (int k = 0; k < lanes; ++k) {
                s[k] = f(s[k], before[k], after[k]);
            }
        }
    };
    if (irreversible) {
        // The scalings need no neighbours: sample 0 has none before it.
        for (int i = 1; i <= end + 2; i += 2) {
            int* s = data + (size_t)i * lanes;
            for (int k = 0; k < lanes; ++k) {
                s[k] = truncInt(jpxK * s[k]);
            }
        }
        for (int i = 0; i <= end + 3; i += 2) {
            int* s = data + (size_t)i * lanes;
            for (int k = 0; k < lanes; ++k) {
                s[k] = truncInt(jpxInvK * s[k]);
            }
        }
        step(1, end + 2,
             [](int v, int a, int b) { return truncInt(v - jpxDelta * ((double)a + b)); });
        step(2, end + 1,
             [](int v, int a, int b) { return truncInt(v - jpxGamma * ((double)a + b)); });
        step(3, end,
             [](int v, int a, int b) { return truncInt(v + jpxMinusBeta * ((double)a + b)); });
        step(4, end - 1,
             [](int v, int a, int b) { return truncInt(v + jpxMinusAlpha * ((double)a + b)); });
    } else {
        step(3, end,
             [](int v, int a, int b) { return clampInt(v - (((long long)a + b + 2) >> 2)); });
        step(4, end - 1,
             [](int v, int a, int b) { return clampInt(v + (((long long)a + b) >> 1)); });
    }
}

// Rows and columns of a level are transformed this many at a time.
constexpr unsigned int kLanes = 8;

} // namespace

void JPXStream::dequantiseSubband(JPXTileComp* tc, JPXSubband* band, unsigned int r,
                                  unsigned int sb) {
    unsigned int guardBits = tc->quantStyle >> 5;
    unsigned int style = tc->quantStyle & 0x1f;
    unsigned int idx = r == 0 ? 0 : 3 * r - 2 + sb;
    bool irreversible = tc->transform == 0;
    long long shift;
    double mu = 1;
    if (style == 0) {
        unsigned int eps = (tc->quantSteps[idx] >> 3) & 0x1f;
        shift = (long long)guardBits + eps - 1;
    } else {
        unsigned int gain = r == 0 ? 0 : sb == 2 ? 2 : 1;
        shift = (long long)guardBits - 1 + tc->prec + gain;
        unsigned int s = style == 1 ? tc->quantSteps[0] : tc->quantSteps[idx];
        mu = (0x800 + (s & 0x7ff)) / 2048.0;
    }
    if (irreversible) {
        shift += 16;
    }
    for (JPXCodeBlock& cb : band->codeBlocks) {
        unsigned int bw = cb.x1 - cb.x0, bh = cb.y1 - cb.y0;
        for (unsigned int y = 0; y < bh; ++y) {
            int* row = cb.coefficients + (size_t)y * tc->w;
            for (unsigned int x = 0; x < bw; ++x) {
                long long c = row[x];
                if (c == 0) {
                    continue;
                }
                unsigned int t = cb.touched.empty() ? 0 : cb.touched[(size_t)y * bw + x];
                long long e = shift - ((long long)cb.zeroPlanes + cb.planesDone + t);
                if (e > 0) {
                    // reconstruct at the middle of the undecoded range
                    e = std::min<long long>(e, 32);
                    c *= 1ll << e;
                    c += c > 0 ? (1ll << (e - 1)) : -(1ll << (e - 1));
                } else {
                    c >>= std::min<long long>(-e, 62);
                }
                if (style == 0) {
                    if (irreversible) {
                        c &= ~0xffffll;
                    }
                    row[x] = clampInt(c);
                } else {
                    row[x] = truncInt((double)c * mu);
                }
            }
        }
    }
}

bool JPXStream::inverseTransform(JPXTileComp* tc) {
    if (tc->resLevels.empty() || !tc->resLevels[0].precincts) {
        return true;
    }
    for (unsigned int r = 0; r <= tc->nDecompLevels; ++r) {
        std::vector<JPXSubband>& bands = tc->resLevels[r].precincts->subbands;
        for (unsigned int sb = 0; sb < bands.size(); ++sb) {
            for (JPXCodeBlock& cb : bands[sb].codeBlocks) {
                if (!decodeCodeBlock(tc, r, sb, &cb)) {
                    error(catSyntaxError, getPos(), "Error in JPX stream");
                    return false;
                }
            }
        }
    }
    dequantiseSubband(tc, &tc->resLevels[0].precincts->subbands[0], 0, 0);
    for (unsigned int r = 1; r <= tc->nDecompLevels; ++r) {
        inverseTransformLevel(tc, r, &tc->resLevels[r]);
    }
    return true;
}

void JPXStream::inverseTransformLevel(JPXTileComp* tc, unsigned int r, JPXResLevel* rl) {
    JPXPrecinct* pre = rl->precincts.get();
    for (unsigned int sb = 0; sb < 3; ++sb) {
        dequantiseSubband(tc, &pre->subbands[sb], r, sb);
    }
    unsigned int nx1 = rl->bx1[1] - rl->bx0[1];
    unsigned int nx2 = nx1 + (rl->bx1[0] - rl->bx0[0]);
    unsigned int ny1 = rl->by1[0] - rl->by0[0];
    unsigned int ny2 = ny1 + (rl->by1[1] - rl->by0[1]);
    if (nx2 == 0 || ny2 == 0) {
        return;
    }
    bool last = r == tc->nDecompLevels;
    unsigned int firstX = last ? tc->x0 : tc->resLevels[r + 1].x0;
    unsigned int firstY = last ? tc->y0 : tc->resLevels[r + 1].y0;
    int* data = tc->data.data();
    const size_t w = tc->w;
    // Rows, then columns, kLanes at a time: sample i of the k-th row or column of a strip
    // is at strip[i * kLanes + k], so that each lifting step runs along several at once.
    // Even coordinates take the low-pass samples, odd ones the high-pass samples.
    std::vector<int> strip((size_t)(std::max(nx2, ny2) + 8) * kLanes, 0);
    unsigned int offset = 3 + (firstX & 1);
    unsigned int lowX0 = rl->bx0[1], highX0 = rl->bx0[0];
    for (unsigned int y0 = 0; y0 < ny2; y0 += kLanes) {
        const unsigned int lanes = std::min(kLanes, ny2 - y0);
        for (unsigned int i = 0; i < nx2; ++i) {
            unsigned int coord = firstX + i;
            unsigned int src = (coord & 1) ? nx1 + (coord >> 1) - highX0 : (coord >> 1) - lowX0;
            int* to = strip.data() + (size_t)(offset + i) * kLanes;
            for (unsigned int k = 0; k < lanes; ++k) {
                to[k] = src < nx2 ? data[(y0 + k) * w + src] : 0;
            }
        }
        inverseTransformLanes<kLanes>(tc->transform == 0, strip.data(), offset, nx2);
        for (unsigned int i = 0; i < nx2; ++i) {
            const int* from = strip.data() + (size_t)(offset + i) * kLanes;
            for (unsigned int k = 0; k < lanes; ++k) {
                data[(y0 + k) * w + i] = from[k];
            }
        }
    }

    offset = 3 + (firstY & 1);
    unsigned int lowY0 = rl->by0[0], highY0 = rl->by0[1];
    for (unsigned int x0 = 0; x0 < nx2; x0 += kLanes) {
        const unsigned int lanes = std::min(kLanes, nx2 - x0);
        for (unsigned int i = 0; i < ny2; ++i) {
            unsigned int coord = firstY + i;
            unsigned int src = (coord & 1) ? ny1 + (coord >> 1) - highY0 : (coord >> 1) - lowY0;
            int* to = strip.data() + (size_t)(offset + i) * kLanes;
            if (src < ny2) {
                std::copy(data + src * w + x0, data + src * w + x0 + lanes, to);
            } else {
                std::fill(to, to + lanes, 0);
            }
        }
        inverseTransformLanes<kLanes>(tc->transform == 0, strip.data(), offset, ny2);
        for (unsigned int i = 0; i < ny2; ++i) {
            const int* from = strip.data() + (size_t)(offset + i) * kLanes;
            std::copy(from, from + lanes, data + i * w + x0);
        }
    }
}

bool JPXStream::inverseMultiCompAndDC(JPXTile* tile) {
    std::vector<JPXTileComp>& comps = tile->tileComps;
    if (tile->multiComp == 1) {
        if (comps.size() < 3 || comps[1].hSep != comps[0].hSep || comps[2].hSep != comps[0].hSep ||
            comps[1].vSep != comps[0].vSep || comps[2].vSep != comps[0].vSep) {
            return false;
        }
        size_t n = comps[0].data.size();
        if (comps[1].data.size() < n || comps[2].data.size() < n) {
            return false;
        }
        int* d0 = comps[0].data.data();
        int* d1 = comps[1].data.data();
        int* d2 = comps[2].data.data();
        if (comps[0].transform != 0) {
            for (size_t i = 0; i < n; ++i) {
                long long y0 = d0[i], y1 = d1[i], y2 = d2[i];
                long long g = y0 - ((y1 + y2) >> 2);
                d0[i] = clampInt(y2 + g);
                d1[i] = clampInt(g);
                d2[i] = clampInt(y1 + g);
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                double y = d0[i], cb = d1[i], cr = d2[i];
                d0[i] = truncInt(y + 1.402 * cr + 0.5);
                d1[i] = truncInt(y - 0.34413 * cb - 0.71414 * cr + 0.5);
                d2[i] = truncInt(y + 1.772 * cb + 0.5);
            }
        }
    }
    for (JPXTileComp& tc : comps) {
        long long half = 1ll << (tc.prec - 1);
        long long lo = tc.sgned ? -half : 0;
        long long hi = tc.sgned ? half - 1 : 2 * half - 1;
        long long shift = tc.sgned ? 0 : half;
        bool irreversible = tc.transform == 0;
        for (int& v : tc.data) {
            long long c = irreversible ? ((long long)v >> 16) : v;
            c += shift;
            v = (int)std::max(lo, std::min(hi, c));
        }
    }
    return true;
}

//------------------------------------------------------------------------
// output
//------------------------------------------------------------------------

void JPXStream::fillReadBuf() {
    while (outBitCount < 8 && outY < grid.extentY && !grid.tiles.empty()) {
        unsigned int tileRow = (outY - grid.tileOriginY) / grid.tileHeight;
        unsigned int tileCol = (outX - grid.tileOriginX) / grid.tileWidth;
        JPXTile& tile = grid.tiles[(size_t)tileRow * grid.tilesAcross + tileCol];
        JPXTileComp& tc = tile.tileComps[outComp];
        // The sample whose position on the component's grid covers this pixel.
        int sample = 0;
        unsigned int h = tc.y1 - tc.y0;
        if (tc.w > 0 && h > 0) {
            unsigned int cx = (unsigned int)(((unsigned long long)outX + tc.hSep - 1) / tc.hSep);
            unsigned int cy = (unsigned int)(((unsigned long long)outY + tc.vSep - 1) / tc.vSep);
            unsigned int tx = cx > tc.x0 ? std::min(cx - tc.x0, tc.w - 1) : 0;
            unsigned int ty = cy > tc.y0 ? std::min(cy - tc.y0, h - 1) : 0;
            sample = tc.data[(size_t)ty * tc.w + tx];
        }
        unsigned int prec = tc.prec;
        bool rowEnded = false;
        if (++outComp == grid.componentCount) {
            outComp = 0;
            if (++outX == grid.extentX) {
                outX = grid.originX;
                ++outY;
                rowEnded = true;
            }
        }
        outBits = (outBits << prec) | ((uint64_t)(unsigned int)sample & ((1ull << prec) - 1));
        outBitCount += (int)prec;
        if (rowEnded && prec < 8) {
            int pad = (8 - (outBitCount & 7)) & 7;
            outBits <<= pad;
            outBitCount += pad;
        }
    }
}

int JPXStream::getChar() {
    if (outBitCount < 8) {
        fillReadBuf();
    }
    int c;
    if (outBitCount >= 8) {
        c = (int)((outBits >> (outBitCount - 8)) & 0xff);
        outBitCount -= 8;
    } else if (outBitCount > 0) {
        c = (int)((outBits << (8 - outBitCount)) & 0xff);
        outBitCount = 0;
    } else {
        return EOF;
    }
    outBits &= outBitCount ? ((1ull << outBitCount) - 1) : 0;
    return c;
}

// Whole pixels of 8-bit samples at full resolution are copied straight from the tiles, a run
// along a tile row at a time; anything else goes through the bit buffer a byte at a time.
int JPXStream::getBlock(char* blk, int size) {
    int n = 0;
    while (n < size) {
        int copied = copyWholePixels(blk + n, size - n);
        n += copied;
        if (copied > 0) {
            continue;
        }
        int c = getChar();
        if (c < 0) {
            break;
        }
        blk[n++] = (char)c;
    }
    return n;
}

// The bytes of the whole pixels from the output position that fit in size, when the bit
// buffer is empty at a pixel's start and the pixel's tile holds 8-bit samples, one per pixel
// in each component; 0 otherwise. The samples are those fillReadBuf picks.
int JPXStream::copyWholePixels(char* blk, int size) {
    const unsigned int nComps = grid.componentCount;
    if (outBitCount != 0 || outComp != 0 || outY >= grid.extentY || grid.tiles.empty() ||
        nComps == 0 || (unsigned int)size < nComps) {
        return 0;
    }
    unsigned int tileRow = (outY - grid.tileOriginY) / grid.tileHeight;
    unsigned int tileCol = (outX - grid.tileOriginX) / grid.tileWidth;
    JPXTile& tile = grid.tiles[(size_t)tileRow * grid.tilesAcross + tileCol];
    if (tile.tileComps.size() < nComps) {
        return 0;
    }
    for (unsigned int c = 0; c < nComps; ++c) {
        const JPXTileComp& tc = tile.tileComps[c];
        if (tc.prec != 8 || tc.hSep != 1 || tc.vSep != 1 || tc.w == 0 || tc.y1 <= tc.y0) {
            return 0;
        }
    }
    // The run ends at the tile's right edge, the row's end or the room in blk.
    unsigned long long tileEnd =
        (unsigned long long)grid.tileOriginX + (unsigned long long)(tileCol + 1) * grid.tileWidth;
    unsigned int xEnd = (unsigned int)std::min<unsigned long long>(tileEnd, grid.extentX);
    xEnd = std::min(xEnd, outX + (unsigned int)size / nComps);
    char* out = blk;
    for (unsigned int c = 0; c < nComps; ++c) {
        const JPXTileComp& tc = tile.tileComps[c];
        unsigned int ty = outY > tc.y0 ? std::min(outY - tc.y0, tc.y1 - tc.y0 - 1) : 0;
        const int* row = tc.data.data() + (size_t)ty * tc.w;
        char* o = out + c;
        for (unsigned int x = outX; x < xEnd; ++x, o += nComps) {
            unsigned int tx = x > tc.x0 ? std::min(x - tc.x0, tc.w - 1) : 0;
            *o = (char)(row[tx] & 0xff);
        }
    }
    int copied = (int)((xEnd - outX) * nComps);
    outX = xEnd;
    if (outX == grid.extentX) {
        outX = grid.originX;
        ++outY;
    }
    return copied;
}

int JPXStream::lookChar() {
    if (outBitCount < 8) {
        fillReadBuf();
    }
    if (outBitCount >= 8) {
        return (int)((outBits >> (outBitCount - 8)) & 0xff);
    }
    if (outBitCount > 0) {
        return (int)((outBits << (8 - outBitCount)) & 0xff);
    }
    return EOF;
}
