// JPXStream: tile structures, packet headers (tier 2) and code-block coding passes (tier 1).
#include "filters/JArithmeticDecoder.h"
#include "filters/JPXStream.h"
#include "filters/internal/JPXLimits.h"
#include "pdf/Error.h"
#include "pdf/Object.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Context numbers of the bit-plane coder.
const unsigned int jpxCtxRunLength = 17;
const unsigned int jpxCtxUniform = 18;
// Contexts 0 to 8 serve significance, 9 to 13 signs, 14 to 16 magnitude refinement, 17 runs and 18
// uniform bits, which makes 19.
const unsigned int jpxNContexts = 19;

// Rounds x / 2^k up, so 13 with k = 2 gives (13 + 3) >> 2 = 4. The 64-bit parameter keeps the
// added 2^k - 1 from wrapping for coordinates near the 32-bit limit.
unsigned int ceilDivPow2(unsigned long long x, unsigned int k) {
    return (unsigned int)((x + (1ull << k) - 1) >> k);
}

// Rounds up like ceilDivPow2 but for any divisor, which must not be 0: 7 / 2 gives (7 + 1) / 2 =
// 4.
unsigned int ceilDiv(unsigned long long x, unsigned long long d) {
    return (unsigned int)((x + d - 1) / d);
}

// Puts the contexts back to their starting point: the reset comes first, then the three contexts
// that start in a state of their own. decodeCodeBlock uses it at the start of a block, and after
// each pass when the style bit 0x02 asks for it.
void setInitialStates(JArithmeticDecoderStats* stats) {
    stats->reset();
    stats->setEntry(0, 4, 0);
    stats->setEntry(jpxCtxRunLength, 3, 0);
    stats->setEntry(jpxCtxUniform, 46, 0);
}

// Significance context from the counts of significant horizontal, vertical and diagonal
// neighbours; band 0 HL, 1 LL and LH, 2 HH.
constexpr unsigned int sigPropContext(unsigned int h, unsigned int v, unsigned int d,
                                      unsigned int band) {
    // HL swaps the roles of the horizontal and vertical counts, so the LL/LH rules further down
    // serve it too. For example h = 0, v = 2 becomes h = 2 and yields context 8.
    if (band == 0) {
        unsigned int t = h;
        h = v;
        v = t;
    }
    // HH is driven by the diagonals first and by the sum of the other two counts second: d = 1
    // with h = 1 and v = 0 gives context 4.
    if (band == 2) {
        unsigned int hv = h + v;
        if (d >= 3) {
            return 8;
        }
        if (d == 2) {
            return hv >= 1 ? 7 : 6;
        }
        if (d == 1) {
            return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        }
        return hv >= 2 ? 2 : hv == 1 ? 1 : 0;
    }
    // For LL and LH the horizontal neighbours weigh most, then the vertical ones, then the
    // diagonals. Context 0 comes out only when all three counts are 0, a fact that sigCtx and the
    // significance pass in decodePasses rely on.
    if (h == 2) {
        return 8;
    }
    if (h == 1) {
        return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    }
    if (v == 2) {
        return 4;
    }
    if (v == 1) {
        return 3;
    }
    return d >= 2 ? 2 : d == 1 ? 1 : 0;
}

// The significance contexts by band and by counts of horizontal (0-2), vertical (0-2) and
// diagonal (0-4) significant neighbours, looked up once per coefficient visited.
struct SigContextTable {
    // Indexed as band, h, v, d. The dimensions match the largest possible counts, since a
    // coefficient has two horizontal, two vertical and four diagonal neighbours; a count beyond
    // them would read outside the table.
    unsigned char cx[3][3][3][5] = {};
    constexpr SigContextTable() {
        for (unsigned int b = 0; b < 3; ++b) {
            for (unsigned int h = 0; h < 3; ++h) {
                for (unsigned int v = 0; v < 3; ++v) {
                    for (unsigned int d = 0; d < 5; ++d) {
                        cx[b][h][v][d] = (unsigned char)sigPropContext(h, v, d, b);
                    }
                }
            }
        }
    }
};
// Being constexpr, the table is computed at compile time and needs no initialization order or
// locking at run time.
constexpr SigContextTable kSigContexts;

// Sign context and XOR bit from the clipped horizontal and vertical sign contributions.
void signContext(int hc, int vc, unsigned int* cx, int* xorBit) {
    // Both tables are indexed by contribution + 1, so hc and vc must already be clipped to -1..1.
    // Opposite sign patterns share a context and differ in the XOR bit: hc = 1, vc = -1 gives
    // context 11 with XOR 0, while hc = -1, vc = 1 gives context 11 with XOR 1.
    static const unsigned char ctx[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
    static const unsigned char xr[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};
    *cx = ctx[hc + 1][vc + 1];
    *xorBit = xr[hc + 1][vc + 1];
}

} // namespace

//------------------------------------------------------------------------
// tile structures
//------------------------------------------------------------------------

bool JPXStream::initTile(JPXTile* tile) {
    // The tile's index comes from its address, so the pointer must refer to an element of
    // grid.tiles. With 3 tiles across, index 5 is row i = 1, column j = 2.
    unsigned int tileIdx = (unsigned int)(tile - grid.tiles.data());
    unsigned int i = tileIdx / grid.tilesAcross;
    unsigned int j = tileIdx % grid.tilesAcross;
    tile->init = true;
    // The nominal tile rectangle is clipped to the image area. The products are formed in 64 bits
    // because a tile's nominal right or bottom edge may pass 32 bits before the clip brings it
    // back. With origin 0, width 1000 and extent 2500, column 2 covers 2000 to 2500.
    tile->x0 = (unsigned int)std::max<unsigned long long>(
        grid.tileOriginX + (unsigned long long)j * grid.tileWidth, grid.originX);
    tile->y0 = (unsigned int)std::max<unsigned long long>(
        grid.tileOriginY + (unsigned long long)i * grid.tileHeight, grid.originY);
    tile->x1 = (unsigned int)std::min<unsigned long long>(
        grid.tileOriginX + (unsigned long long)(j + 1) * grid.tileWidth, grid.extentX);
    tile->y1 = (unsigned int)std::min<unsigned long long>(
        grid.tileOriginY + (unsigned long long)(i + 1) * grid.tileHeight, grid.extentY);
    // These counters are the position of the next packet. They live in the tile, so
    // readTilePartData can continue where the previous tile-part stopped.
    tile->comp = tile->res = tile->precinct = tile->layer = 0;
    tile->maxNDecompLevels = 0;
    for (JPXTileComp& tc : tile->tileComps) {
        tile->maxNDecompLevels = std::max(tile->maxNDecompLevels, tc.nDecompLevels);
    }
    tile->packetsRead = 0;
    // Without layers there are no packets, so the tile is complete from the start and
    // readTilePartData treats its bytes as padding.
    tile->done = tile->nLayers == 0;

    for (JPXTileComp& tc : tile->tileComps) {
        // The packet order visits every resolution level of every component.
        if (tc.nDecompLevels != tile->maxNDecompLevels) {
            error(catSyntaxError, getPos(),
                  "Components with different decomposition levels in JPX stream");
            return false;
        }
        // Style 1 carries a single step for all bands; otherwise there is one step for LL and
        // three for each decomposition level, so 5 levels need 16.
        size_t neededSteps = (tc.quantStyle & 0x1f) == 1 ? 1 : 3 * tc.nDecompLevels + 1;
        if (tc.quantSteps.size() < neededSteps) {
            error(catSyntaxError, getPos(), "Missing quantization steps in JPX stream");
            return false;
        }
        // Component coordinates are the tile's divided by the subsampling factors, with both edges
        // rounded up. Neighbouring tiles round their common edge the same way, so they neither
        // overlap nor leave a gap: an edge at 5 with hSep = 2 is 3 for both.
        tc.x0 = ceilDiv(tile->x0, tc.hSep);
        tc.y0 = ceilDiv(tile->y0, tc.vSep);
        tc.x1 = ceilDiv(tile->x1, tc.hSep);
        tc.y1 = ceilDiv(tile->y1, tc.vSep);
        tc.w = tc.x1 - tc.x0;
        unsigned long long h = tc.y1 - tc.y0;
        unsigned long long samples = (unsigned long long)tc.w * h;
        // This running total is not reset here, so the limit applies to the samples of all tiles
        // initialized so far and not to one component. It is checked before the allocation further
        // down.
        samplesAllocated += samples;
        if (samplesAllocated > jpxMaxSamples) {
            error(catSyntaxError, getPos(), "JPX image is too large");
            return false;
        }
        tc.cbW = 1u << tc.codeBlockW;
        tc.cbH = 1u << tc.codeBlockH;
        // The bands hold at least this many code blocks: refuse before allocating the samples.
        if (codeBlocksAllocated + samples / ((unsigned long long)tc.cbW * tc.cbH) >
            jpxMaxCodeBlocks) {
            error(catSyntaxError, getPos(), "JPX image is too large");
            return false;
        }
        // The zeros matter: a coefficient of 0 means not yet significant to the coding passes, and
        // blocks that receive no data keep them.
        tc.data.assign(samples, 0);

        unsigned int nl = tc.nDecompLevels;
        for (unsigned int r = 0; r <= nl; ++r) {
            JPXResLevel& rl = tc.resLevels[r];
            // For r > 0 the level's bounds are those of the low-pass image it extends, one halving
            // below its own size. With nl = 5, r = 0 and r = 1 both use k = 5, and r = 5 uses k =
            // 1.
            unsigned int k = r == 0 ? nl : nl - r + 1;
            rl.x0 = ceilDivPow2(tc.x0, k);
            rl.y0 = ceilDivPow2(tc.y0, k);
            rl.x1 = ceilDivPow2(tc.x1, k);
            rl.y1 = ceilDivPow2(tc.y1, k);
            unsigned int nSubbands = r == 0 ? 1 : 3;
            if (r == 0) {
                rl.bx0[0] = rl.x0;
                rl.by0[0] = rl.y0;
                rl.bx1[0] = rl.x1;
                rl.by1[0] = rl.y1;
            } else {
                // Bands shifted by half a step: ceil((x - 2^(k-1)) / 2^k).
                unsigned long long half = 1ull << (k - 1);
                // Since 2^k - half equals half, the ceiling becomes (x + half - 1) >> k, which
                // also avoids a negative numerator at x = 0. For x = 5 and k = 1 it gives 5 >> 1 =
                // 2.
                unsigned int sx0 = (unsigned int)((tc.x0 + half - 1) >> k);
                unsigned int sx1 = (unsigned int)((tc.x1 + half - 1) >> k);
                unsigned int sy0 = (unsigned int)((tc.y0 + half - 1) >> k);
                unsigned int sy1 = (unsigned int)((tc.y1 + half - 1) >> k);
                // Band 0 (HL) is high-pass across and takes the shifted x bounds, band 1 (LH)
                // takes the shifted y bounds, and band 2 (HH) takes both.
                rl.bx0[0] = sx0, rl.bx1[0] = sx1, rl.by0[0] = rl.y0, rl.by1[0] = rl.y1;
                rl.bx0[1] = rl.x0, rl.bx1[1] = rl.x1, rl.by0[1] = sy0, rl.by1[1] = sy1;
                rl.bx0[2] = sx0, rl.bx1[2] = sx1, rl.by0[2] = sy0, rl.by1[2] = sy1;
            }
            // Each level gets one precinct that covers it whole. The packet count and the
            // progression orders in readTilePartData depend on this.
            rl.precincts.reset(new JPXPrecinct());
            JPXPrecinct& pre = *rl.precincts;
            pre.x0 = rl.x0;
            pre.y0 = rl.y0;
            pre.x1 = rl.x1;
            pre.y1 = rl.y1;
            pre.subbands.resize(nSubbands);
            for (unsigned int sb = 0; sb < nSubbands; ++sb) {
                JPXSubband& band = pre.subbands[sb];
                band.x0 = rl.bx0[sb];
                band.y0 = rl.by0[sb];
                band.x1 = rl.bx1[sb];
                band.y1 = rl.by1[sb];
                if (band.x1 < band.x0) {
                    band.x1 = band.x0;
                }
                if (band.y1 < band.y0) {
                    band.y1 = band.y0;
                }
                // Quadrants of the level's part of the array: LL top left, HL right of the
                // low-pass part, LH below it, HH both.
                unsigned int lowW = rl.x1 - rl.x0, lowH = rl.y1 - rl.y0;
                // All bands of a component share tc.data with row stride tc.w, so a band is just a
                // start offset. With a 9-wide component starting at 0, the top level has lowW = 5
                // and its HL band starts at column 5. The pointers derived here go stale if
                // tc.data is ever reallocated.
                size_t offset = 0;
                if (r > 0) {
                    if (sb == 0) {
                        offset = lowW;
                    } else if (sb == 1) {
                        offset = (size_t)lowH * tc.w;
                    } else {
                        offset = (size_t)lowH * tc.w + lowW;
                    }
                }
                // An empty tile-component has no samples and its bands no code blocks.
                band.data = tc.data.empty() ? nullptr : tc.data.data() + offset;
                // Code blocks lie on a grid anchored at coordinate 0, not at the band's edge, so
                // the count is the last grid cell touched minus the first. A band from 10 to 130
                // with cbW = 64 has ceil(130 / 64) - 10 / 64 = 3 blocks across.
                unsigned int across = band.x1 == band.x0 && band.x0 % tc.cbW == 0
                                          ? 0
                                          : ceilDiv(band.x1, tc.cbW) - band.x0 / tc.cbW;
                unsigned int down = band.y1 == band.y0 && band.y0 % tc.cbH == 0
                                        ? 0
                                        : ceilDiv(band.y1, tc.cbH) - band.y0 / tc.cbH;
                // A band empty in one direction can still span grid cells in the other, so both
                // counts are forced to 0.
                if (band.x1 == band.x0 || band.y1 == band.y0) {
                    across = down = 0;
                }
                // Counted across bands, components and tiles, and tested before the trees and
                // blocks of this band are allocated.
                codeBlocksAllocated += (unsigned long long)across * down;
                if (codeBlocksAllocated > jpxMaxCodeBlocks) {
                    error(catSyntaxError, getPos(), "JPX image is too large");
                    return false;
                }
                band.codeBlocksAcross = across;
                band.codeBlocksDown = down;
                band.treeDepth = 0;
                // The depth is the number of halvings, rounded up, that bring the larger dimension
                // to 1: 5 goes to 3, 2, 1, so the depth is 3.
                for (unsigned int m = std::max(across, down); m > 1; m = (m + 1) / 2) {
                    ++band.treeDepth;
                }
                band.treeLevelStart.clear();
                size_t nodes = 0;
                // Both trees are stored level by level in one array, leaves first and root last.
                // For 5 by 3 blocks the levels hold 15, 6, 2 and 1 nodes, starting at 0, 15, 21
                // and 23. readTagTree computes its indices from the same sizes, so the two must
                // change together.
                for (unsigned int l = 0; l <= band.treeDepth; ++l) {
                    band.treeLevelStart.push_back((unsigned int)nodes);
                    nodes += (size_t)ceilDivPow2(across, l) * ceilDivPow2(down, l);
                }
                band.inclusionTree.assign(nodes, JPXTreeNode());
                band.zeroPlaneTree.assign(nodes, JPXTreeNode());
                band.codeBlocks.clear();
                band.codeBlocks.resize((size_t)across * down);
                for (unsigned int cbY = 0; cbY < down; ++cbY) {
                    for (unsigned int cbX = 0; cbX < across; ++cbX) {
                        JPXCodeBlock& cb = band.codeBlocks[(size_t)cbY * across + cbX];
                        unsigned long long sx =
                            ((unsigned long long)band.x0 / tc.cbW + cbX) * tc.cbW;
                        unsigned long long sy =
                            ((unsigned long long)band.y0 / tc.cbH + cbY) * tc.cbH;
                        // Grid cells are clipped to the band, so blocks at the edges may be
                        // smaller. With band.x0 = 10 and cbW = 64 the first block runs from 10 to
                        // 64.
                        cb.x0 = (unsigned int)std::max<unsigned long long>(sx, band.x0);
                        cb.x1 = (unsigned int)std::min<unsigned long long>(sx + tc.cbW, band.x1);
                        cb.y0 = (unsigned int)std::max<unsigned long long>(sy, band.y0);
                        cb.y1 = (unsigned int)std::min<unsigned long long>(sy + tc.cbH, band.y1);
                        if (cb.x1 < cb.x0) {
                            cb.x1 = cb.x0;
                        }
                        if (cb.y1 < cb.y0) {
                            cb.y1 = cb.y0;
                        }
                        cb.coefficients =
                            band.data + (size_t)(cb.y0 - band.y0) * tc.w + (cb.x0 - band.x0);
                    }
                }
            }
        }
    }
    return true;
}

//------------------------------------------------------------------------
// packet-header bit reader
//------------------------------------------------------------------------

void JPXStream::startBitBuf(unsigned int byteCountA) {
    // Starts a packet header at a byte boundary. byteCount limits how far the header may read, and
    // what finishBitBuf later returns is the rest of it.
    bitBufLen = 0;
    bitBufSkip = false;
    bitBuf = 0;
    byteCount = byteCountA;
}

// Returns the next nBits, most significant first, or false when the header's bytes or the stream
// run out. Bytes are fetched only when needed, so the stream never stands more than the current
// byte ahead of the header.
bool JPXStream::readBits(int nBits, unsigned int* x) {
    while (bitBufLen < nBits) {
        if (byteCount == 0) {
            return false;
        }
        int c = nextByte();
        if (c == EOF) {
            return false;
        }
        --byteCount;
        // After a 0xff byte the next one carries a stuffed top bit and contributes 7 bits. Reading
        // 12 bits from 0xff 0x7f collects 15 bits, returns the upper 12 (0xfff) and leaves 3.
        if (bitBufSkip) {
            bitBuf = (bitBuf << 7) | (unsigned int)(c & 0x7f);
            bitBufLen += 7;
        } else {
            bitBuf = (bitBuf << 8) | (unsigned int)c;
            bitBufLen += 8;
        }
        bitBufSkip = c == 0xff;
    }
    *x = (unsigned int)((bitBuf >> (bitBufLen - nBits)) & ((1ull << nBits) - 1));
    bitBufLen -= nBits;
    return true;
}

// The marker segment is optional even when the style announces it, so its two marker bytes are
// peeked at and nothing is consumed unless they match. The segment takes 6 bytes: marker, length
// and packet number, two bytes each.
bool JPXStream::skipSOP() {
    if (byteCount > 5 && peekStream->lookChar(0) == 0xff && peekStream->lookChar(1) == 0x91) {
        skipBytes(6);
        byteCount -= 6;
        bitBufLen = 0;
        bitBufSkip = false;
    }
    return true;
}

bool JPXStream::skipEPH() {
    // A header whose last byte was 0xff is followed by a stuffed byte. It must be consumed first,
    // or the marker test would look one byte too early.
    if (bitBufSkip) {
        if (byteCount == 0 || nextByte() == EOF) {
            return false;
        }
        --byteCount;
        bitBufSkip = false;
    }
    if (byteCount >= 2 && peekStream->lookChar(0) == 0xff && peekStream->lookChar(1) == 0x92) {
        nextByte();
        nextByte();
        byteCount -= 2;
        bitBufLen = 0;
    }
    return true;
}

// Decodes a code-block's value in a tag tree (T.800 B.10.2), from the root down, reading only
// as long as the value could still be at most `threshold`. *value ends above the threshold when
// the value is known to exceed it; false when the data ends.
bool JPXStream::readTagTree(std::vector<JPXTreeNode>* tree, const JPXSubband& sb, unsigned int cbX,
                            unsigned int cbY, unsigned int threshold, unsigned int* value) {
    unsigned int running = 0;
    // The walk goes down to a child only once the parent's value is final and within the
    // threshold. As a child is never smaller than its parent, a child visited for the first time
    // starts from the parent's value.
    for (int l = (int)sb.treeDepth; l >= 0; --l) {
        unsigned int across = ceilDivPow2(sb.codeBlocksAcross, l);
        JPXTreeNode& node = (*tree)[sb.treeLevelStart[l] + (cbY >> l) * across + (cbX >> l)];
        // An unfinished node at 0 has learned nothing yet and inherits the value from above. Any
        // other node resumes from its stored value, because its earlier bits were consumed by a
        // previous block or layer and will not be sent again.
        if (!node.finished && node.value == 0) {
            node.value = running;
        } else {
            running = node.value;
        }
        // A 0 bit raises the value by one and a 1 bit fixes it. At threshold 0 a single 0 bit
        // gives 1 and stops the loop, which means not in layer 0; a call with threshold 1
        // continues from that 1.
        while (!node.finished && running <= threshold) {
            unsigned int bit;
            if (!readBits(1, &bit)) {
                return false;
            }
            if (bit) {
                node.finished = true;
            } else {
                ++running;
            }
        }
        node.value = running;
        if (running > threshold) {
            break;
        }
    }
    *value = running;
    return true;
}

// Ends the header: unused bits of the last byte are dropped, a stuffed byte after a final 0xff is
// consumed, and the number of bytes left for the packet body is returned. After skipEPH the
// stuffed byte is already gone and bitBufSkip is false, so it is not skipped twice.
unsigned int JPXStream::finishBitBuf() {
    if (bitBufSkip && byteCount > 0) {
        nextByte();
        --byteCount;
    }
    bitBufSkip = false;
    bitBufLen = 0;
    return byteCount;
}

//------------------------------------------------------------------------
// packets
//------------------------------------------------------------------------

bool JPXStream::readTilePartData(unsigned int tileIdx, unsigned int tilePartLen,
                                 bool tilePartToEOC) {
    JPXTile* tile = &grid.tiles[tileIdx];
    // One packet exists for each combination of layer, resolution level and component, as a level
    // has a single precinct. For 2 layers, 5 decomposition levels and 3 components that is 2 * 6 *
    // 3 = 36.
    unsigned long long totalPackets =
        (unsigned long long)tile->nLayers * (tile->maxNDecompLevels + 1) * tile->tileComps.size();

    while (tilePartLen > 0 || tilePartToEOC) {
        // A tile-part of open length ends at the end-of-codestream marker 0xff 0xd9, which is only
        // peeked at and stays in the stream.
        if (tilePartToEOC && peekStream->lookChar(0) == 0xff && peekStream->lookChar(1) == 0xd9) {
            break;
        }
        if (tile->done) {
            // Bytes after the tile's last packet are padding.
            if (!tilePartToEOC && !skipBytes(tilePartLen)) {
                error(catSyntaxError, getPos(), "Error in JPX stream");
                return false;
            }
            break;
        }
        JPXTileComp* tileComp = &tile->tileComps[tile->comp];
        JPXResLevel* resLevel = &tileComp->resLevels[tile->res];
        JPXPrecinct* precinct = resLevel->precincts.get();
        unsigned int nSubbands = tile->res == 0 ? 1 : 3;

        startBitBuf(tilePartLen);
        if (tileComp->style & 0x02) {
            skipSOP();
        }
        unsigned int bits;
        if (!readBits(1, &bits)) {
            goto err;
        }
        // A first bit of 0 marks an empty packet. The flags must still be cleared, because the
        // body loop further down would otherwise read data for blocks included by an earlier
        // packet, using their old lengths.
        if (!bits) {
            for (JPXSubband& sb : precinct->subbands) {
                for (JPXCodeBlock& cb : sb.codeBlocks) {
                    cb.included = false;
                }
            }
        } else {
            for (unsigned int sbi = 0; sbi < nSubbands; ++sbi) {
                JPXSubband* sb = &precinct->subbands[sbi];
                for (unsigned int cbY = 0; cbY < sb->codeBlocksDown; ++cbY) {
                    for (unsigned int cbX = 0; cbX < sb->codeBlocksAcross; ++cbX) {
                        JPXCodeBlock* cb =
                            &sb->codeBlocks[(size_t)cbY * sb->codeBlocksAcross + cbX];
                        if (cb->x0 >= cb->x1 || cb->y0 >= cb->y1) {
                            cb->included = false;
                            continue;
                        }
                        // A block that has already contributed sends one plain inclusion bit.
                        // Until then its first layer is coded in the inclusion tree, which is read
                        // only as far as the current layer requires.
                        if (cb->seen) {
                            if (!readBits(1, &bits)) {
                                goto err;
                            }
                            cb->included = bits != 0;
                        } else {
                            unsigned int firstLayer;
                            if (!readTagTree(&sb->inclusionTree, *sb, cbX, cbY, tile->layer,
                                             &firstLayer)) {
                                goto err;
                            }
                            cb->included = firstLayer <= tile->layer;
                        }
                        if (!cb->included) {
                            continue;
                        }
                        if (!cb->seen) {
                            unsigned int zeroPlanes;
                            // Sent once, at the block's first inclusion. The threshold UINT_MAX
                            // makes the tree decode the exact value instead of stopping at a
                            // bound.
                            if (!readTagTree(&sb->zeroPlaneTree, *sb, cbX, cbY, UINT_MAX,
                                             &zeroPlanes)) {
                                goto err;
                            }
                            cb->zeroPlanes = zeroPlanes;
                        }
                        // number of coding passes
                        if (!readBits(1, &bits)) {
                            goto err;
                        }
                        // The pass count is a prefix code: 0 is 1 pass, 10 is 2, 11 plus two bits
                        // is 3 to 5, then five more bits reach 36 and seven more reach 164. The
                        // bits 1111 00100 give 6 + 4 = 10 passes.
                        if (!bits) {
                            cb->passCount = 1;
                        } else {
                            if (!readBits(1, &bits)) {
                                goto err;
                            }
                            if (!bits) {
                                cb->passCount = 2;
                            } else {
                                if (!readBits(2, &bits)) {
                                    goto err;
                                }
                                if (bits < 3) {
                                    cb->passCount = 3 + bits;
                                } else {
                                    if (!readBits(5, &bits)) {
                                        goto err;
                                    }
                                    if (bits < 31) {
                                        cb->passCount = 6 + bits;
                                    } else {
                                        if (!readBits(7, &bits)) {
                                            goto err;
                                        }
                                        cb->passCount = 37 + bits;
                                    }
                                }
                            }
                        }
                        // Lblock
                        do {
                            // Each 1 bit widens the block's length field by one and a 0 bit ends
                            // the list. The width is kept in the block, so it carries over to
                            // later packets and never shrinks.
                            if (!readBits(1, &bits)) {
                                goto err;
                            }
                            if (bits) {
                                ++cb->lengthBits;
                            }
                        } while (bits && cb->lengthBits <= jpxMaxLengthBits);
                        // The lengths must fit the bit reader's exact range.
                        if (cb->lengthBits > jpxMaxLengthBits) {
                            goto err;
                        }
                        if (tileComp->codeBlockStyle & 0x04) {
                            // When every pass is terminated, each one has its own length, read
                            // with the plain field width.
                            cb->segmentLengths.assign(cb->passCount, 0);
                            for (unsigned int p = 0; p < cb->passCount; ++p) {
                                if (!readBits((int)cb->lengthBits, &cb->segmentLengths[p])) {
                                    goto err;
                                }
                            }
                        } else {
                            unsigned int n = cb->lengthBits;
                            // One length covers all passes, and its field grows by
                            // floor(log2(passCount)): 10 passes go through 10, 5, 2 and add 3
                            // bits, so a width of 3 becomes 6.
                            for (unsigned int p = cb->passCount; p > 1; p >>= 1) {
                                ++n;
                            }
                            cb->segmentLengths.assign(1, 0);
                            if (!readBits((int)n, &cb->segmentLengths[0])) {
                                goto err;
                            }
                        }
                    }
                }
            }
        }
        if (tileComp->style & 0x04) {
            if (!skipEPH()) {
                goto err;
            }
        }
        tilePartLen = finishBitBuf();

        // Code-block data must lie inside the tile-part.
        {
            // The sum is taken in 64 bits so that many large lengths cannot wrap past the test.
            // Comparing consumed with dataLength first keeps the subtraction from going below 0.
            unsigned long long total = 0;
            for (JPXSubband& sb : precinct->subbands) {
                for (JPXCodeBlock& cb : sb.codeBlocks) {
                    if (cb.included) {
                        for (unsigned int len : cb.segmentLengths) {
                            total += len;
                        }
                    }
                }
            }
            if ((!tilePartToEOC && total > tilePartLen) || consumed > dataLength ||
                total > dataLength - consumed) {
                goto err;
            }
            for (unsigned int sbi = 0; sbi < nSubbands; ++sbi) {
                JPXSubband* sb = &precinct->subbands[sbi];
                // Bodies follow the header in the same band and raster order in which the header
                // listed the blocks, so both loops must visit them alike.
                for (JPXCodeBlock& cb : sb->codeBlocks) {
                    if (!cb.included) {
                        continue;
                    }
                    if (!readCodeBlockData(tileComp, resLevel, precinct, sb, tile->res, sbi, &cb)) {
                        goto err;
                    }
                    // Set after the whole header has been parsed, since the header code uses it to
                    // tell a first inclusion from a later one.
                    cb.seen = true;
                }
            }
            if (!tilePartToEOC) {
                tilePartLen -= (unsigned int)total;
            }
        }

        // next packet position
        {
            unsigned int nComps = (unsigned int)tile->tileComps.size();
            unsigned int maxRes = tile->maxNDecompLevels;
            // Steps a counter and returns true when it wraps to 0. Chained with &&, the innermost
            // counter comes first and an outer one moves only when those inside it wrap: in LRCP
            // with 3 components, the third packet resets comp and moves res on.
            auto advance = [](unsigned int& counter, unsigned int limit) {
                if (++counter >= limit) {
                    counter = 0;
                    return true;
                }
                return false;
            };
            switch (tile->progOrder) {
            case 0: // LRCP
                if (advance(tile->comp, nComps) && advance(tile->res, maxRes + 1)) {
                    advance(tile->layer, tile->nLayers);
                }
                break;
            case 1: // RLCP
                if (advance(tile->comp, nComps) && advance(tile->layer, tile->nLayers)) {
                    advance(tile->res, maxRes + 1);
                }
                break;
            // With one precinct per level the position loop has a single step, which leaves
            // resolution, component, layer from outermost to innermost.
            case 2: // RPCL
                if (advance(tile->layer, tile->nLayers) && advance(tile->comp, nComps)) {
                    advance(tile->res, maxRes + 1);
                }
                break;
            // With a single position the two orders coincide: component outermost, then
            // resolution, then layer.
            case 3: // PCRL
            case 4: // CPRL
                if (advance(tile->layer, tile->nLayers) && advance(tile->res, maxRes + 1)) {
                    advance(tile->comp, nComps);
                }
                break;
            default:
                break;
            }
        }
        // Completion is decided by the packet count, because after the last packet the counters
        // have wrapped back to the first position.
        if (++tile->packetsRead >= totalPackets) {
            tile->done = true;
        }
    }
    return true;

err:
    error(catSyntaxError, getPos(), "Error in JPX stream");
    return false;
}

//------------------------------------------------------------------------
// code blocks
//------------------------------------------------------------------------

bool JPXStream::readCodeBlockData(JPXTileComp* tileComp, JPXResLevel*, JPXPrecinct*, JPXSubband*,
                                  unsigned int, unsigned int, JPXCodeBlock* cb) {
    // The block's coded data is gathered over all its packets and decoded in one run once
    // the tile is complete: continuing an arithmetic decoder across the packets that carry
    // parts of one codeword lost bits at the joins in real files.
    bool termAll = (tileComp->codeBlockStyle & 0x04) != 0;
    // Input that ends early is not an error here: the bytes that arrived are kept. The announced
    // length is still recorded for a terminated pass, so passLengths keeps one entry per pass and
    // decodeCodeBlock can index it by pass number.
    for (unsigned int len : cb->segmentLengths) {
        for (unsigned int i = 0; i < len; ++i) {
            int c = nextByte();
            if (c == EOF) {
                break;
            }
            cb->codedData.push_back((unsigned char)c);
        }
        if (termAll) {
            cb->passLengths.push_back(len);
        }
    }
    cb->totalPasses += cb->passCount;
    return true;
}

// Runs all of the block's gathered passes, taking it from coded bytes to signed coefficients in
// place. A block without passes succeeds untouched. It returns false only when the work limit is
// exceeded, and the coded data is released in that case too.
bool JPXStream::decodeCodeBlock(JPXTileComp* tileComp, unsigned int res, unsigned int sb,
                                JPXCodeBlock* cb) {
    if (cb->totalPasses == 0) {
        return true;
    }
    unsigned int cbStyle = tileComp->codeBlockStyle;
    bool termAll = (cbStyle & 0x04) != 0;
    Object dict;
    dict.initNull();
    MemStream data(reinterpret_cast<char*>(cb->codedData.data()), 0,
                   (unsigned int)cb->codedData.size(), &dict);
    data.reset();
    JArithmeticDecoderStats stats(jpxNContexts);
    setInitialStates(&stats);
    // One flag per coefficient, packed at the block's own width, unlike the coefficients, whose
    // rows are tileComp->w apart.
    cb->touched.assign((size_t)(cb->x1 - cb->x0) * (cb->y1 - cb->y0), 0);
    const size_t bw = cb->x1 - cb->x0, bh = cb->y1 - cb->y0, signStride = bw + 2;
    // One byte more: a row's three signs around a column are read four bytes at a time.
    blockSigns.assign(signStride * (bh + 2) + 1, 0);
    // The sign array has a border of one zero cell on each side, so its rows are bw + 2 apart and
    // cell (0, 0) sits at row 1, column 1. decodePasses computes its positions from the same
    // layout.
    for (size_t y = 0; y < bh; ++y) {
        const int* row = cb->coefficients + y * tileComp->w;
        signed char* sign = blockSigns.data() + (y + 1) * signStride + 1;
        for (size_t x = 0; x < bw; ++x) {
            sign[x] = (signed char)((row[x] > 0) - (row[x] < 0));
        }
    }
    bool ok = true;
    {
        // The inner scope destroys the decoder before the stream it reads from is closed.
        JArithmeticDecoder decoder;
        decoder.setStream(&data, termAll ? (int)cb->passLengths[0] : (int)cb->codedData.size());
        decoder.start();
        // Maps to the band numbering of the context table: LL shares entry 1 with LH, and for
        // higher levels the subband index already matches.
        unsigned int band = res == 0 ? 1 : sb;
        unsigned long long area = (unsigned long long)(cb->x1 - cb->x0) * (cb->y1 - cb->y0);
        for (unsigned int i = 0; i < cb->totalPasses; ++i) {
            // Passes past the magnitudes a 32-bit coefficient holds are not decoded.
            if (cb->zeroPlanes + cb->planesDone < jpxMaxBitPlanes &&
                cb->planesDone < jpxMaxBitPlanes) {
                // Work is counted in coefficients visited, added up over blocks, and bounded by an
                // amount that grows with the input size. A few bytes that announce many passes
                // over large blocks therefore stop here instead of running on.
                passWork += area;
                if (passWork > jpxBasePassWork + jpxPassWorkPerByte * dataLength) {
                    ok = false;
                    break;
                }
                decodePasses(cb, &decoder, &stats, band, cbStyle, tileComp->w, blockSigns.data());
            }
            if (cbStyle & 0x02) {
                setInitialStates(&stats);
            }
            // With terminated passes the arithmetic decoder restarts on the next pass's own
            // segment. The context statistics live outside it and carry over unless style bit 0x02
            // resets them.
            if (termAll && i + 1 < cb->totalPasses) {
                decoder.cleanup();
                decoder.setStream(&data, (int)cb->passLengths[i + 1]);
                decoder.start();
            }
        }
        decoder.cleanup();
    }
    data.close();
    // The coded data is no longer needed.
    std::vector<unsigned char>().swap(cb->codedData);
    // Swapping with an empty temporary gives the memory back at once, whereas clear() may keep the
    // capacity.
    std::vector<unsigned int>().swap(cb->passLengths);
    return ok;
}

// Decodes the block's next coding pass (by nextPass) and moves to the following one. The
// contexts are read from the signs, whose border reads as insignificant neighbours outside the
// block, instead of testing each neighbour's place in the block.
void JPXStream::decodePasses(JPXCodeBlock* cb, JArithmeticDecoder* dec,
                             JArithmeticDecoderStats* stats, unsigned int band,
                             unsigned int cbStyle, size_t rowStride, signed char* signs) {
    const int bw = (int)(cb->x1 - cb->x0), bh = (int)(cb->y1 - cb->y0);
    int* coef = cb->coefficients;
    unsigned char* touched = cb->touched.data();
    const bool causal = (cbStyle & 0x08) != 0;
    const size_t rs = rowStride;
    // The sign rows include the two border cells. It is signed because the neighbour lookups also
    // step backwards by it.
    const ptrdiff_t ss = bw + 2;
    const auto& contexts = kSigContexts.cx[band];

    auto at = [&](int x, int y) -> int& { return coef[(size_t)y * rs + x]; };
    auto signAt = [&](int x, int y) { return signs + (y + 1) * ss + (x + 1); };
    // Vertically causal, the row below a stripe counts as insignificant for its last row.
    auto belowHidden = [&](int y) { return causal && ((y + 1) & 3) == 0; };
    // The signs are 1, -1 or 0, and ORing them gives 0 only if all are 0; adding them would let 1
    // and -1 cancel out.
    auto anyNeighbour = [&](const signed char* p, int y) {
        const signed char* up = p - ss;
        int any = p[-1] | p[1] | up[-1] | up[0] | up[1];
        if (!belowHidden(y)) {
            const signed char* down = p + ss;
            any |= down[-1] | down[0] | down[1];
        }
        return any != 0;
    };
    // Most coefficients visited have no significant neighbour: context 0, found by one test.
    auto sigCtx = [&](const signed char* p, int y) -> unsigned int {
        if (!anyNeighbour(p, y)) {
            return 0;
        }
        const signed char* up = p - ss;
        unsigned int h = (p[-1] != 0) + (p[1] != 0);
        unsigned int v = up[0] != 0;
        unsigned int d = (up[-1] != 0) + (up[1] != 0);
        if (!belowHidden(y)) {
            const signed char* down = p + ss;
            v += down[0] != 0;
            d += (down[-1] != 0) + (down[1] != 0);
        }
        return contexts[h][v][d];
    };
    // Whether the signs of columns x - 1 to x + 1 are all 0 in rows yFirst to yLast.
    auto allClear = [&](int x, int yFirst, int yLast) {
        // Built from bytes through memcpy, the mask drops the fourth byte in memory on machines of
        // either byte order. That byte belongs to column x + 2 or to the next row and must not
        // influence the result.
        static constexpr unsigned char threeBytes[4] = {0xff, 0xff, 0xff, 0};
        uint32_t mask;
        memcpy(&mask, threeBytes, sizeof(mask));
        uint32_t any = 0;
        const signed char* p = signAt(x - 1, yFirst);
        for (int y = yFirst; y <= yLast; ++y, p += ss) {
            uint32_t four;
            memcpy(&four, p, sizeof(four));
            any |= four;
        }
        return (any & mask) == 0;
    };
    auto setSign = [&](int x, int y, signed char* p, int sign) {
        at(x, y) = sign;
        *p = (signed char)sign;
    };
    // Neighbouring signs predict this one. Each direction's sum is clipped to one step, so two
    // positive neighbours count as one, and the decoded bit says whether the prediction held. The
    // row below is left out in causal mode, as in sigCtx.
    auto decodeSign = [&](int x, int y, signed char* p) {
        int hc = p[-1] + p[1];
        int vc = p[-ss] + (belowHidden(y) ? 0 : p[ss]);
        hc = hc > 1 ? 1 : hc < -1 ? -1 : hc;
        vc = vc > 1 ? 1 : vc < -1 ? -1 : vc;
        unsigned int cx;
        int xorBit;
        signContext(hc, vc, &cx, &xorBit);
        int bit = dec->decodeBit(cx, stats);
        setSign(x, y, p, (bit != xorBit) ? -1 : 1);
    };

    switch (cb->nextPass) {
    case 0: // significance propagation
        for (int y0 = 0; y0 < bh; y0 += 4) {
            const int yEnd = std::min(y0 + 4, bh);
            for (int x = 0; x < bw; ++x) {
                // A stripe column with no significant coefficient around it has nothing to
                // decode: most have none.
                if (allClear(x, y0 - 1, yEnd)) {
                    continue;
                }
                for (int y = y0; y < yEnd; ++y) {
                    signed char* p = signAt(x, y);
                    if (*p != 0) {
                        continue;
                    }
                    unsigned int cx = sigCtx(p, y);
                    if (cx == 0) {
                        continue;
                    }
                    // Marked even if the bit turns out 0, so that the cleanup pass does not code
                    // the coefficient again in this bit plane. For one that becomes significant,
                    // the mark also keeps refinement away until the next plane.
                    touched[(size_t)y * bw + x] = 1;
                    if (dec->decodeBit(cx, stats)) {
                        decodeSign(x, y, p);
                    }
                }
            }
        }
        cb->nextPass = 1;
        break;

    case 1: // magnitude refinement
        for (int y0 = 0; y0 < bh; y0 += 4) {
            const int yEnd = std::min(y0 + 4, bh);
            for (int x = 0; x < bw; ++x) {
                for (int y = y0; y < yEnd; ++y) {
                    int& c = at(x, y);
                    unsigned char& t = touched[(size_t)y * bw + x];
                    if (c == 0 || t) {
                        continue;
                    }
                    unsigned int cx;
                    // A magnitude above 1 means the coefficient was refined before. A magnitude of
                    // 1 is its first refinement, where the context depends on whether a neighbour
                    // is significant.
                    if (c > 1 || c < -1) {
                        cx = 16;
                    } else {
                        cx = anyNeighbour(signAt(x, y), y) ? 15 : 14;
                    }
                    int bit = dec->decodeBit(cx, stats);
                    // Appends the bit to the magnitude and keeps the sign: -1 with bit 1 becomes
                    // -3, then with bit 0 becomes -6. As the sign cannot change, the sign array
                    // needs no update.
                    c = c >= 0 ? 2 * c + bit : 2 * c - bit;
                    t = 1;
                }
            }
        }
        cb->nextPass = 2;
        break;

    default: // cleanup
        for (int y0 = 0; y0 < bh; y0 += 4) {
            const int yEnd = std::min(y0 + 4, bh);
            // The last row whose neighbours of a stripe column count for a run.
            const int yHi = causal || y0 + 4 >= bh ? y0 + 3 : y0 + 4;
            for (int x = 0; x < bw; ++x) {
                int yStart = y0;
                // Run mode needs a full column of four rows; a shorter last stripe is coded one
                // coefficient at a time.
                if (y0 + 4 <= bh) {
                    bool run = true;
                    for (int y = y0; y < y0 + 4 && run; ++y) {
                        run = !touched[(size_t)y * bw + x];
                    }
                    // all neighbours of the stripe column (and the column itself) are 0
                    run = run && allClear(x, y0 - 1, yHi);
                    if (run) {
                        // A 0 bit says that the whole column stays insignificant, and a single
                        // decision covers four coefficients.
                        if (!dec->decodeBit(jpxCtxRunLength, stats)) {
                            continue;
                        }
                        // Two uniform bits give the row of the first significant coefficient: 1
                        // then 0 is r = 2, so row y0 + 2 is set and normal coding resumes at y0 +
                        // 3.
                        int r = dec->decodeBit(jpxCtxUniform, stats) << 1;
                        r |= dec->decodeBit(jpxCtxUniform, stats);
                        // With no significant neighbours decodeSign would find contributions 0 and
                        // 0, which is context 9 with XOR bit 0, so the bit is used directly.
                        setSign(x, y0 + r, signAt(x, y0 + r), dec->decodeBit(9, stats) ? -1 : 1);
                        yStart = y0 + r + 1;
                    }
                }
                for (int y = yStart; y < yEnd; ++y) {
                    unsigned char& t = touched[(size_t)y * bw + x];
                    // Already coded in this bit plane by one of the other passes. Clearing the
                    // mark here prepares the flags for the next plane.
                    if (t) {
                        t = 0;
                        continue;
                    }
                    signed char* p = signAt(x, y);
                    if (*p != 0) {
                        continue;
                    }
                    if (dec->decodeBit(sigCtx(p, y), stats)) {
                        decodeSign(x, y, p);
                    }
                }
            }
        }
        // The cleanup pass completes a bit plane; decodeCodeBlock compares this count with its
        // limit before running further passes.
        ++cb->planesDone;
        // Style bit 0x20 adds the four bits 1010 after each cleanup pass. They have to be read to
        // keep the decoder in step, and a mismatch gives a warning while decoding goes on.
        if (cbStyle & 0x20) {
            unsigned int sym = 0;
            for (int i = 0; i < 4; ++i) {
                sym = (sym << 1) | (unsigned int)dec->decodeBit(jpxCtxUniform, stats);
            }
            if (sym != 0xa) {
                error(catSyntaxWarning, getPos(),
                      "Missing or invalid segmentation symbol in JPX stream");
            }
        }
        cb->nextPass = 0;
        break;
    }
}
