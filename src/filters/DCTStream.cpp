#include "filters/DCTStream.h"

#include "filters/internal/DCTTables.h"
#include "foundation/PixelBuffer.h"
#include "pdf/Error.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int ampFail = INT_MIN;

// Coefficients of 8-bit data lie within +-2048 once their point transform is undone; hostile
// data (huge amplitudes, repeated scans, large point transforms) is held to what a frame
// buffer's 16 bits store, so that it can neither wrap nor reach the transform with nonsense.
constexpr int64_t coefLimit = 32767;

int16_t clampCoef(int64_t v) {
    return static_cast<int16_t>(v < -coefLimit ? -coefLimit : (v > coefLimit ? coefLimit : v));
}

// A valid 8-bit DC value lies within +-2048; anything far beyond is damage.
int clampPredictor(int64_t v) {
    return static_cast<int>(v < -32767 ? -32767 : (v > 32767 ? 32767 : v));
}

// Compares instead of the table, so that loops over whole rows run on vectors.
inline uint8_t clip(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// idctTable[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16), scaled by 2^13.
struct IDCTTable {
    int64_t t[8][8];
    IDCTTable() {
        for (int x = 0; x < 8; ++x) {
            for (int u = 0; u < 8; ++u) {
                double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                t[x][u] = std::llround(8192.0 * cu / 2 * std::cos((2 * x + 1) * u * M_PI / 16));
            }
        }
    }
};

const IDCTTable& idctTable() {
    static const IDCTTable table; // thread-safe one-time construction
    return table;
}

// The inverse DCT's column pass over rows 0 to rows - 1 of tmp; the rows below are zero.
template <int rows>
void columnPass(const int64_t (&t)[8][8], const int64_t* tmp, uint8_t* dataOut) {
    for (int col = 0; col < 8; ++col) {
        for (int y = 0; y < 8; ++y) {
            int64_t sum = 0;
            for (int v = 0; v < rows; ++v) {
                sum += t[y][v] * tmp[v * 8 + col];
            }
            dataOut[y * 8 + col] = clip(static_cast<int>(128 + ((sum + (1 << 15)) >> 16)));
        }
    }
}

// The sample of every pixel of a block whose only term is its dequantized DC value.
uint8_t flatSample(int64_t dc) {
    const IDCTTable& tab = idctTable();
    dc = dc < -65536 ? -65536 : (dc > 65536 ? 65536 : dc);
    int64_t rowValue = (tab.t[0][0] * dc + (1 << 9)) >> 10;
    int64_t sum = tab.t[0][0] * rowValue;
    return clip(static_cast<int>(128 + ((sum + (1 << 15)) >> 16)));
}

void colorTransformPixel(int y, int cb, int cr, int* r, int* g, int* b) {
    cb -= 128;
    cr -= 128;
    *r = clip(y + ((91881 * cr + 32768) >> 16));
    *g = clip(y + ((-22553 * cb - 46802 * cr + 32768) >> 16));
    *b = clip(y + ((116130 * cb + 32768) >> 16));
}

} // namespace

DCTStream::DCTStream(Stream* strA, int colorTransformA)
    : FilterStream(strA), colorTransform(colorTransformA), colorTransformParam(colorTransformA) {
    std::memset(rowBuffers, 0, sizeof(rowBuffers));
    std::memset(frameBuffers, 0, sizeof(frameBuffers));
    std::memset(nonZeroMasks, 0, sizeof(nonZeroMasks));
    clearState();
}

DCTStream::~DCTStream() {
    freeBuffers();
    delete input;
}

void DCTStream::freeBuffers() {
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < 32; ++y) {
            gfree(rowBuffers[c][y]);
            rowBuffers[c][y] = nullptr;
        }
        jx_image::freeFrameBytes(framePlane(c), frameBytes);
        frameBuffers[c] = nullptr;
        gfree(nonZeroMasks[c]);
        nonZeroMasks[c] = nullptr;
    }
}

// Everything but the buffers, which freeBuffers() owns.
void DCTStream::clearState() {
    progressiveMode = interleavedScan = false;
    imageWidth = imageHeight = mcuWidth = mcuHeight = bufferWidth = bufferHeight = 0;
    std::memset(componentInfo, 0, sizeof(componentInfo));
    std::memset(&scan, 0, sizeof(scan));
    componentCount = 0;
    dataEnded = false;
    colorTransform = colorTransformParam;
    sawJFIF = sawAdobe = false;
    restartEvery = 0;
    std::memset(quantMatrices, 0, sizeof(quantMatrices));
    std::memset(dcTables, 0, sizeof(dcTables));
    std::memset(acTables, 0, sizeof(acTables));
    quantTableCount = dcTableCount = acTableCount = 0;
    quantTablesDefined = dcTablesDefined = acTablesDefined = 0;
    outComponent = outX = outY = 0;
    rowInMcu = restartsLeft = eobRunLeft = bitByte = bitsLeft = 0;
    expectedRestartMarker = 0xD0;
    pendingMarker = -1;
}

void DCTStream::reset() {
    input->reset();
    // Everything a previous read left behind goes: buffers, tables, sizes and the decision on
    // the colour transform, so that a second read decodes exactly like the first.
    freeBuffers();
    clearState();

    if (!readHeader()) {
        outY = imageHeight;
        return;
    }
    // A frame of height 0 leaves it to a marker after the first rows: sequential data is read
    // row by row until it ends, as far as a frame could reach.
    if (imageHeight == 0 && !progressiveMode && interleavedScan) {
        imageHeight = 65535;
    }

    if (componentCount == 1) {
        componentInfo[0].hSampling = componentInfo[0].vSampling = 1;
    }
    int maxH = 1, maxV = 1;
    for (int c = 0; c < componentCount; ++c) {
        maxH = std::max(maxH, componentInfo[c].hSampling);
        maxV = std::max(maxV, componentInfo[c].vSampling);
    }
    mcuWidth = 8 * maxH;
    mcuHeight = 8 * maxV;

    if (colorTransform == -1) {
        if (componentCount == 3) {
            bool rgbIds = componentInfo[0].componentId == 82 &&
                          componentInfo[1].componentId == 71 && componentInfo[2].componentId == 66;
            colorTransform = (!sawJFIF && rgbIds) ? 0 : 1;
        } else {
            colorTransform = 0;
        }
    }

    bufferWidth = ((imageWidth + mcuWidth - 1) / mcuWidth) * mcuWidth;

    if (progressiveMode || !interleavedScan) {
        bufferHeight = ((imageHeight + mcuHeight - 1) / mcuHeight) * mcuHeight;
        // The limit counts 4 bytes a value, as when the frame held ints: the same images as
        // before are refused.
        int64_t bytes = int64_t(bufferWidth) * bufferHeight * 4 * componentCount;
        if (bufferWidth <= 0 || bufferHeight <= 0 || bytes > streamMaxAllocSize) {
            error(catSyntaxError, getPos(), "Invalid image size in DCT stream");
            outY = imageHeight;
            return;
        }
        frameBytes = size_t(bufferWidth) * bufferHeight * sizeof(int16_t);
        for (int c = 0; c < componentCount; ++c) {
            frameBuffers[c] = reinterpret_cast<int16_t*>(jx_image::allocateFrameBytes(frameBytes));
            if (!frameBuffers[c]) {
                throw GMemException();
            }
            if (progressiveMode) {
                nonZeroMasks[c] = static_cast<uint64_t*>(
                    gcallocn((bufferWidth / 8) * (bufferHeight / 8), sizeof(uint64_t)));
            }
        }
        do {
            expectedRestartMarker = 0xD0;
            restart();
            readScan();
        } while (readHeader());
        decodeImage();
        outComponent = outX = outY = 0;
    } else {
        if (bufferWidth <= 0) {
            outY = imageHeight;
            return;
        }
        for (int c = 0; c < componentCount; ++c) {
            for (int y = 0; y < mcuHeight; ++y) {
                rowBuffers[c][y] = static_cast<uint8_t*>(gmallocn(bufferWidth, 1));
                std::memset(rowBuffers[c][y], 0, bufferWidth);
            }
        }
        outComponent = outX = outY = 0;
        rowInMcu = mcuHeight;
        expectedRestartMarker = 0xD0;
        restart();
    }
}

void DCTStream::close() {
    freeBuffers();
    outY = imageHeight;
    FilterStream::close();
}

void DCTStream::restart() {
    restartsLeft = restartEvery;
    bitsLeft = 0;
    for (int c = 0; c < 4; ++c) {
        componentInfo[c].dcPredictor = 0;
    }
    eobRunLeft = 0;
}

int DCTStream::lookChar() {
    if (outY >= imageHeight) {
        return -1;
    }
    if (frameBuffers[0]) {
        return framePlane(outComponent)[size_t(outY) * bufferWidth + outX];
    }
    if (!rowBuffers[0][0]) {
        return -1;
    }
    if (rowInMcu >= mcuHeight) {
        if (!readMCURow()) {
            outY = imageHeight;
            return -1;
        }
        rowInMcu = 0;
    }
    return rowBuffers[outComponent][rowInMcu][outX];
}

// The last sample of a row was read: on to the next row, and past the data at the end.
void DCTStream::endRow() {
    outX = 0;
    ++outY;
    ++rowInMcu;
    if (outY == imageHeight && !frameBuffers[0]) {
        readTrailer();
    }
}

int DCTStream::getChar() {
    int c = lookChar();
    if (c < 0) {
        return c;
    }
    if (++outComponent == componentCount) {
        outComponent = 0;
        if (++outX == imageWidth) {
            endRow();
        }
    }
    return c;
}

int DCTStream::getBlock(char* buf, int size) {
    // A row's samples are copied in one loop instead of a call per byte, which for a large
    // photograph costs more than its decoding. Rows, MCU rows and the trailer advance as
    // getChar advances them.
    int n = 0;
    // rows[c] is this row of component c, bytes or the ints of a whole decoded frame.
    auto copyRow = [&](auto rows) {
        // Whole pixels of three components or one, as images mostly are, are copied by plain
        // loops; a pixel cut by the block's end is done below.
        int pixels = outComponent == 0 ? std::min(imageWidth - outX, (size - n) / componentCount)
                                       : 0;
        if (componentCount == 3) {
            char* out = buf + n;
            const auto* r0 = rows[0] + outX;
            const auto* r1 = rows[1] + outX;
            const auto* r2 = rows[2] + outX;
            for (int i = 0; i < pixels; ++i) {
                out[3 * i] = static_cast<char>(r0[i]);
                out[3 * i + 1] = static_cast<char>(r1[i]);
                out[3 * i + 2] = static_cast<char>(r2[i]);
            }
            n += 3 * pixels;
            outX += pixels;
        } else if (componentCount == 1) {
            const auto* r0 = rows[0] + outX;
            for (int i = 0; i < pixels; ++i) {
                buf[n + i] = static_cast<char>(r0[i]);
            }
            n += pixels;
            outX += pixels;
        }
        while (n < size && outX < imageWidth) {
            buf[n++] = static_cast<char>(rows[outComponent][outX]);
            if (++outComponent == componentCount) {
                outComponent = 0;
                ++outX;
            }
        }
    };
    while (n < size && outY < imageHeight) {
        if (frameBuffers[0]) {
            const size_t row = size_t(outY) * bufferWidth;
            const uint8_t* rows[4] = {};
            for (int c = 0; c < componentCount; ++c) {
                rows[c] = framePlane(c) + row;
            }
            copyRow(rows);
        } else {
            if (!rowBuffers[0][0]) {
                break;
            }
            if (rowInMcu >= mcuHeight) {
                if (!readMCURow()) {
                    outY = imageHeight;
                    break;
                }
                rowInMcu = 0;
            }
            const uint8_t* rows[4] = {};
            for (int c = 0; c < componentCount; ++c) {
                rows[c] = rowBuffers[c][rowInMcu];
            }
            copyRow(rows);
        }
        if (outX == imageWidth) {
            endRow();
        }
    }
    return n;
}

bool DCTStream::isBinary(bool /*last*/) {
    return input->isBinary(true);
}

//------------------------------------------------------------------------
// Entropy-coded data
//------------------------------------------------------------------------

// Where block (blockX, blockY) of a component, in its own block grid, keeps its mask.
size_t DCTStream::maskIndex(int comp, int blockX, int blockY) const {
    return size_t(blockY) * (bufferWidth / mcuWidth) * componentInfo[comp].hSampling + blockX;
}

// Pixel origin of block (blockX, blockY) of a component, counted in the component's own
// block grid (h blocks across each MCU); returns the number of pixels each sample covers across.
int DCTStream::blockOrigin(int comp, int blockX, int blockY, int* x, int* y) const {
    const DCTComponentInfo& ci = componentInfo[comp];
    int hRep = (mcuWidth / ci.hSampling) / 8;
    int vRep = (mcuHeight / ci.vSampling) / 8;
    *x = (blockX / ci.hSampling) * mcuWidth + (blockX % ci.hSampling) * 8 * hRep;
    *y = (blockY / ci.vSampling) * mcuHeight + (blockY % ci.vSampling) * 8 * vRep;
    return hRep;
}

bool DCTStream::handleRestart() {
    if (restartEvery > 0 && restartsLeft == 0) {
        int c = readMarker();
        if (c != expectedRestartMarker) {
            error(catSyntaxError, getPos(), "Bad DCT data: incorrect restart marker");
            return false;
        }
        expectedRestartMarker = 0xD0 | ((expectedRestartMarker + 1) & 7);
        restart();
    }
    return true;
}

void DCTStream::readScan() {
    int data[64];
    // A progressive scan reads and refines a block's coefficients where they lie in the frame
    // (most of its blocks are passed over by an end-of-band run, or touch a few terms): copying
    // all of them out and back for every scan cost more than the decoding.
    for (int k = 0; k < 64; ++k) {
        zigZagOffset[k] = (dctZigZag[k] >> 3) * bufferWidth + (dctZigZag[k] & 7);
    }
    auto unit = [&](int comp, int blockX, int blockY) {
        int x0, y0;
        blockOrigin(comp, blockX, blockY, &x0, &y0);
        int16_t* base = frameBuffers[comp] + y0 * bufferWidth + x0;
        DCTHuffTable* dc = &dcTables[scan.dcTableSelector[comp]];
        DCTHuffTable* ac = &acTables[scan.acTableSelector[comp]];
        int* pred = &componentInfo[comp].dcPredictor;
        if (progressiveMode) {
            uint64_t* mask = nonZeroMasks[comp] + maskIndex(comp, blockX, blockY);
            return readProgressiveDataUnit(dc, ac, pred, base, mask);
        }
        for (int k = 0; k < 64; ++k) {
            data[k] = base[(k >> 3) * bufferWidth + (k & 7)];
        }
        if (!readDataUnit(dc, ac, pred, data)) {
            return false;
        }
        for (int k = 0; k < 64; ++k) {
            base[(k >> 3) * bufferWidth + (k & 7)] = clampCoef(data[k]);
        }
        return true;
    };

    if (scan.scanComponentCount == 1) {
        // A lone component is coded block by block over its own area only (T.81 A.2.2), which
        // may be fewer blocks than the MCU grid holds.
        int comp = 0;
        while (comp < componentCount && !scan.inScan[comp]) {
            ++comp;
        }
        if (comp == componentCount) {
            return;
        }
        const DCTComponentInfo& ci = componentInfo[comp];
        int maxH = mcuWidth / 8, maxV = mcuHeight / 8;
        int compWidth = (imageWidth * ci.hSampling + maxH - 1) / maxH;
        int compHeight = (imageHeight * ci.vSampling + maxV - 1) / maxV;
        int blocksX = (compWidth + 7) / 8, blocksY = (compHeight + 7) / 8;
        // An end-of-band run passes over blocks with nothing to read: a first scan leaves them
        // as they are, a refinement reads bits only for the terms set before. Such blocks are
        // counted off together, so that a scan of a few bytes does not visit every block of a
        // large frame one by one.
        bool runsPass = progressiveMode && scan.spectralStart > 0;
        int se = scan.spectralEnd;
        uint64_t band = (se == 63 ? ~uint64_t(0) : (uint64_t(1) << (se + 1)) - 1) &
                        ~((uint64_t(1) << scan.spectralStart) - 1);
        for (int by = 0; by < blocksY; ++by) {
            for (int bx = 0; bx < blocksX;) {
                if (!handleRestart()) {
                    return;
                }
                if (runsPass && eobRunLeft > 0) {
                    int skip = std::min(eobRunLeft, blocksX - bx);
                    if (restartEvery > 0) {
                        skip = std::min(skip, restartsLeft);
                    }
                    if (scan.approxHigh != 0) {
                        const uint64_t* masks = nonZeroMasks[comp] + maskIndex(comp, bx, by);
                        int i = 0;
                        while (i < skip && (masks[i] & band) == 0) {
                            ++i;
                        }
                        skip = i;
                    }
                    if (skip > 0) {
                        eobRunLeft -= skip;
                        restartsLeft -= skip;
                        bx += skip;
                        continue;
                    }
                }
                if (!unit(comp, bx, by)) {
                    return;
                }
                --restartsLeft;
                ++bx;
            }
        }
        return;
    }

    int mcusX = bufferWidth / mcuWidth, mcusY = bufferHeight / mcuHeight;
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            if (!handleRestart()) {
                return;
            }
            for (int c = 0; c < componentCount; ++c) {
                if (!scan.inScan[c]) {
                    continue;
                }
                const DCTComponentInfo& ci = componentInfo[c];
                for (int by = 0; by < ci.vSampling; ++by) {
                    for (int bx = 0; bx < ci.hSampling; ++bx) {
                        if (!unit(c, mx * ci.hSampling + bx, my * ci.vSampling + by)) {
                            return;
                        }
                    }
                }
            }
            --restartsLeft;
        }
    }
}

bool DCTStream::readMCURow() {
    int data[64];
    uint8_t samples[64];
    if (dataEnded) {
        return false;
    }
    int mcusX = bufferWidth / mcuWidth;
    // Data that ends inside a row keeps the row's blocks read so far, the rest mid-grey as
    // other readers show it: a frame claiming more than its data holds still shows the data.
    auto endInRow = [&](int mx) {
        dataEnded = true;
        if (mx == 0) {
            return false;
        }
        for (int c = 0; c < componentCount; ++c) {
            for (int y = 0; y < mcuHeight; ++y) {
                std::memset(rowBuffers[c][y] + mx * mcuWidth, 128, size_t(bufferWidth - mx * mcuWidth));
            }
        }
        return true;
    };
    for (int mx = 0; mx < mcusX; ++mx) {
        if (!handleRestart()) {
            return endInRow(mx);
        }
        for (int c = 0; c < componentCount; ++c) {
            const DCTComponentInfo& ci = componentInfo[c];
            for (int by = 0; by < ci.vSampling; ++by) {
                for (int bx = 0; bx < ci.hSampling; ++bx) {
                    if (!readDataUnit(&dcTables[scan.dcTableSelector[c]],
                                      &acTables[scan.acTableSelector[c]],
                                      &componentInfo[c].dcPredictor, data)) {
                        return endInRow(mx);
                    }
                    transformDataUnit(quantMatrices[ci.quantSelector], data, samples);
                    int x0, y0;
                    int hRep = blockOrigin(c, mx * ci.hSampling + bx, by, &x0, &y0);
                    int vRep = (mcuHeight / ci.vSampling) / 8;
                    for (int j = 0; j < 8; ++j) {
                        for (int r = 0; r < vRep; ++r) {
                            uint8_t* row = rowBuffers[c][y0 + j * vRep + r] + x0;
                            if (hRep == 1) {
                                std::memcpy(row, samples + j * 8, 8);
                            } else if (hRep == 2) {
                                // Chroma at half the width, as most photographs have it.
                                for (int i = 0; i < 8; ++i) {
                                    row[2 * i] = row[2 * i + 1] = samples[j * 8 + i];
                                }
                            } else {
                                for (int i = 0; i < 8; ++i) {
                                    std::memset(row + i * hRep, samples[j * 8 + i], hRep);
                                }
                            }
                        }
                    }
                }
            }
        }
        if (componentCount >= 3 && colorTransform != 0) {
            for (int y = 0; y < mcuHeight; ++y) {
                int x0 = mx * mcuWidth;
                colorTransformPixels(
                    rowBuffers[0][y] + x0, rowBuffers[1][y] + x0, rowBuffers[2][y] + x0,
                    componentCount == 4 ? rowBuffers[3][y] + x0 : nullptr, mcuWidth);
            }
        }
        --restartsLeft;
    }
    return true;
}

void DCTStream::colorTransformPixels(uint8_t* c0, uint8_t* c1, uint8_t* c2, uint8_t* c3,
                                     int count) {
    // Kept apart from the inverted form so that each loop runs on whole vectors.
    auto transform = [count](uint8_t* __restrict p0, uint8_t* __restrict p1,
                             uint8_t* __restrict p2, bool invert) {
        for (int i = 0; i < count; ++i) {
            int r, g, b;
            colorTransformPixel(p0[i], p1[i], p2[i], &r, &g, &b);
            p0[i] = static_cast<uint8_t>(invert ? 255 - r : r);
            p1[i] = static_cast<uint8_t>(invert ? 255 - g : g);
            p2[i] = static_cast<uint8_t>(invert ? 255 - b : b);
        }
    };
    if (c3) {
        transform(c0, c1, c2, true);
    } else {
        transform(c0, c1, c2, false);
    }
}

bool DCTStream::readDataUnit(DCTHuffTable* dcTable, DCTHuffTable* acTable, int* predictor,
                             int data[64]) {
    if (!readDCPredictor(dcTable, predictor)) {
        return false;
    }
    data[0] = *predictor;
    for (int i = 1; i < 64; ++i) {
        data[i] = 0;
    }
    int k = 1;
    while (k < 64) {
        int sym = readHuffSym(acTable);
        if (sym == failValue) {
            return false;
        }
        if (sym == 0x00) {
            break;
        }
        if (sym == 0xF0) {
            k += 16;
            continue;
        }
        k += sym >> 4;
        int amp = readAmp(sym & 0x0F);
        if (amp == ampFail) {
            return false;
        }
        if (k > 63) {
            break;
        }
        data[dctZigZag[k]] = amp;
        ++k;
    }
    return true;
}

// Decodes one DC difference and adds it to the component's predictor (T.81 F.2.2.1).
bool DCTStream::readDCPredictor(DCTHuffTable* dcTable, int* predictor) {
    int size = readHuffSym(dcTable);
    if (size == failValue || size > 15) {
        return false;
    }
    int diff = 0;
    if (size > 0) {
        diff = readAmp(size);
        if (diff == ampFail) {
            return false;
        }
    }
    *predictor = clampPredictor(int64_t(*predictor) + diff);
    return true;
}

// Appends one correction bit to a coefficient that is already nonzero (T.81 G.1.2.3).
bool DCTStream::refineNonZero(int16_t* coef, int bitValue) {
    int bit = readBit();
    if (bit < 0) {
        return false;
    }
    if (bit && (*coef & bitValue) == 0) {
        *coef = clampCoef(int64_t(*coef) + (*coef >= 0 ? bitValue : -bitValue));
    }
    return true;
}

bool DCTStream::readProgressiveDataUnit(DCTHuffTable* dcTable, DCTHuffTable* acTable,
                                        int* predictor, int16_t* block, uint64_t* nonZero) {
    int ss = scan.spectralStart, se = scan.spectralEnd;
    int bitValue = 1 << scan.approxLow;

    if (ss == 0) {
        if (scan.approxHigh == 0) {
            if (!readDCPredictor(dcTable, predictor)) {
                return false;
            }
            block[0] = clampCoef(int64_t(block[0]) + int64_t(*predictor) * bitValue);
        } else {
            int bit = readBit();
            if (bit < 0) {
                return false;
            }
            if (bit) {
                block[0] = clampCoef(block[0] | bitValue);
            }
        }
        if (se == 0) {
            return true;
        }
    }

    int k = ss < 1 ? 1 : ss;
    if (scan.approxHigh == 0) {
        // First scan of a band.
        if (eobRunLeft > 0) {
            --eobRunLeft;
            return true;
        }
        while (k <= se) {
            int sym = readHuffSym(acTable);
            if (sym == failValue) {
                return false;
            }
            int run = sym >> 4, size = sym & 0x0F;
            if (size == 0) {
                if (run < 15) {
                    int extra = readBits(run);
                    if (extra < 0) {
                        return false;
                    }
                    eobRunLeft = (1 << run) + extra - 1;
                    break;
                }
                k += 16;
                continue;
            }
            k += run;
            int amp = readAmp(size);
            if (amp == ampFail) {
                return false;
            }
            if (k > se) {
                break;
            }
            block[zigZagOffset[k]] = clampCoef(int64_t(amp) * bitValue);
            *nonZero |= uint64_t(1) << k;
            ++k;
        }
        return true;
    }

    // Refinement scan of a band.
    if (eobRunLeft == 0) {
        while (k <= se) {
            int sym = readHuffSym(acTable);
            if (sym == failValue) {
                return false;
            }
            int run = sym >> 4, size = sym & 0x0F;
            int value = 0;
            if (size != 0) {
                int bit = readBit();
                if (bit < 0) {
                    return false;
                }
                value = bit ? bitValue : -bitValue;
            } else if (run != 15) {
                int extra = readBits(run);
                if (extra < 0) {
                    return false;
                }
                eobRunLeft = (1 << run) + extra;
                break;
            }
            // Pass `run` zero coefficients, refining the nonzero ones met on the way; the new
            // value goes to the zero coefficient after them.
            while (k <= se) {
                int16_t* coef = &block[zigZagOffset[k]];
                if (*coef != 0) {
                    if (!refineNonZero(coef, bitValue)) {
                        return false;
                    }
                } else {
                    if (run == 0) {
                        break;
                    }
                    --run;
                }
                ++k;
            }
            if (value != 0 && k <= se) {
                block[zigZagOffset[k]] = clampCoef(value);
                *nonZero |= uint64_t(1) << k;
            }
            ++k;
        }
    }
    if (eobRunLeft > 0) {
        if (k <= se) {
            // Only the terms already set take a correction bit, in zig-zag order.
            uint64_t band = (se == 63 ? ~uint64_t(0) : (uint64_t(1) << (se + 1)) - 1) &
                            ~((uint64_t(1) << k) - 1);
            for (uint64_t bits = *nonZero & band; bits != 0; bits &= bits - 1) {
                int16_t* coef = &block[zigZagOffset[__builtin_ctzll(bits)]];
                if (*coef != 0 && !refineNonZero(coef, bitValue)) {
                    return false;
                }
            }
        }
        --eobRunLeft;
    }
    return true;
}

int DCTStream::readHuffSym(DCTHuffTable* table) {
    int code = 0;
    for (int n = 1; n <= 16; ++n) {
        int bit = readBit();
        if (bit < 0) {
            return failValue;
        }
        code = (code << 1) | bit;
        int offset = code - table->firstCode[n];
        if (offset >= 0 && offset < table->codeCount[n]) {
            return table->symbols[table->firstSymbolIndex[n] + offset];
        }
    }
    error(catSyntaxError, getPos(), "Bad Huffman code in DCT stream");
    return failValue;
}

// Reads `size` bits as a signed amplitude (T.81 F.2.2.1); ampFail when the data fails.
int DCTStream::readAmp(int size) {
    int amp = readBits(size);
    if (amp < 0) {
        return ampFail;
    }
    if (size > 0 && amp < (1 << (size - 1))) {
        amp = amp - (1 << size) + 1;
    }
    return amp;
}

// Reads `count` bits (at most 15) most significant first; -1 when the data ends first.
int DCTStream::readBits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        int bit = readBit();
        if (bit < 0) {
            return -1;
        }
        value = (value << 1) | bit;
    }
    return value;
}

int DCTStream::readBit() {
    if (bitsLeft == 0) {
        if (pendingMarker >= 0) {
            return -1;
        }
        int c = input->getChar();
        if (c < 0) {
            return -1;
        }
        if (c == 0xFF) {
            int c2;
            do {
                c2 = input->getChar();
            } while (c2 == 0xFF);
            if (c2 != 0x00) {
                error(catSyntaxError, getPos(), "Bad DCT data: missing 00 after ff");
                // Keep the marker for the header reader: it may start the next scan.
                pendingMarker = c2;
                return -1;
            }
        }
        bitByte = c;
        bitsLeft = 8;
    }
    --bitsLeft;
    return (bitByte >> bitsLeft) & 1;
}

//------------------------------------------------------------------------
// Transform
//------------------------------------------------------------------------

void DCTStream::decodeImage() {
    int data[64];
    uint8_t samples[64];
    int mcusX = bufferWidth / mcuWidth, mcusY = bufferHeight / mcuHeight;
    // Each row of blocks is transformed into a strip, then its samples are packed one byte each
    // at the front of the component's frame: the bytes of rows up to y end within the
    // coefficients of rows up to y / 2, all read by then. The frame then needs half its memory.
    std::vector<uint8_t> strip;
    for (int c = 0; c < componentCount; ++c) {
        const DCTComponentInfo& ci = componentInfo[c];
        int vRep = (mcuHeight / ci.vSampling) / 8;
        strip.assign(size_t(8) * vRep * bufferWidth, 0);
        uint8_t* plane = framePlane(c);
        for (int by = 0; by < mcusY * ci.vSampling; ++by) {
            int rowY = 0;
            for (int bx = 0; bx < mcusX * ci.hSampling; ++bx) {
                int x0, y0;
                int hRep = blockOrigin(c, bx, by, &x0, &y0);
                rowY = y0;
                const int16_t* base = frameBuffers[c] + y0 * bufferWidth + x0;
                const uint16_t* quant = quantMatrices[ci.quantSelector];
                if (nonZeroMasks[c] && nonZeroMasks[c][maskIndex(c, bx, by)] == 0) {
                    // No scan set an AC term: one value fills the block, and a wide frame's
                    // blocks are not each read across eight rows of coefficients.
                    uint8_t value = flatSample(int64_t(base[0]) * quant[0]);
                    for (int j = 0; j < 8 * vRep; ++j) {
                        std::memset(strip.data() + size_t(j) * bufferWidth + x0, value, 8 * hRep);
                    }
                    continue;
                }
                for (int k = 0; k < 64; ++k) {
                    data[k] = base[(k >> 3) * bufferWidth + (k & 7)];
                }
                transformDataUnit(quant, data, samples);
                for (int j = 0; j < 8 * vRep; ++j) {
                    uint8_t* row = strip.data() + size_t(j) * bufferWidth + x0;
                    const uint8_t* src = samples + (j / vRep) * 8;
                    for (int i = 0; i < 8 * hRep; ++i) {
                        row[i] = src[i / hRep];
                    }
                }
            }
            std::memcpy(plane + size_t(rowY) * bufferWidth, strip.data(), strip.size());
        }
    }
    if (componentCount >= 3 && colorTransform != 0) {
        for (int y = 0; y < imageHeight; ++y) {
            const size_t row = size_t(y) * bufferWidth;
            colorTransformPixels(framePlane(0) + row, framePlane(1) + row, framePlane(2) + row,
                                 componentCount == 4 ? framePlane(3) + row : nullptr, imageWidth);
        }
    }
    for (int c = 0; c < componentCount; ++c) {
        jx_image::trimFrameBytes(framePlane(c), frameBytes, size_t(bufferWidth) * bufferHeight);
    }
}

// Dequantizes one block and applies the 8 x 8 inverse DCT (T.81 A.3.3) as two separable
// passes; zero terms after the last nonzero one of a row or column add nothing and are skipped.
void DCTStream::transformDataUnit(const uint16_t* quantTable, const int dataIn[64],
                                  uint8_t dataOut[64]) {
    const IDCTTable& tab = idctTable();
    int64_t coef[64];
    for (int i = 0; i < 64; ++i) {
        int64_t v = int64_t(dataIn[i]) * quantTable[i];
        // Values beyond this range cannot come from 8-bit samples.
        coef[i] = v < -65536 ? -65536 : (v > 65536 ? 65536 : v);
    }
    // A block of flat colour has no AC terms: every sample is the one the passes below give
    // for its DC term, worked out once. Photographs' plain backgrounds are mostly such blocks.
    bool flat = true;
    for (int i = 1; i < 64 && flat; ++i) {
        flat = coef[i] == 0;
    }
    if (flat) {
        std::memset(dataOut, flatSample(coef[0]), 64);
        return;
    }
    // Rows: results keep 3 fraction bits. Rows of zero terms give zeros, which add nothing to
    // the columns: the columns sum only up to the last row holding a term, mostly the second or
    // third of a photograph's blocks.
    int64_t tmp[64];
    int rowsUsed = 0;
    for (int row = 0; row < 8; ++row) {
        const int64_t* in = coef + row * 8;
        // Terms after the row's last nonzero one add nothing.
        int terms = 8;
        while (terms > 0 && in[terms - 1] == 0) {
            --terms;
        }
        if (terms == 0) {
            std::fill(tmp + row * 8, tmp + row * 8 + 8, 0);
            continue;
        }
        rowsUsed = row + 1;
        for (int x = 0; x < 8; ++x) {
            int64_t sum = 0;
            for (int u = 0; u < terms; ++u) {
                sum += tab.t[x][u] * in[u];
            }
            tmp[row * 8 + x] = (sum + (1 << 9)) >> 10;
        }
    }
    switch (rowsUsed) {
    case 1:
        columnPass<1>(tab.t, tmp, dataOut);
        break;
    case 2:
        columnPass<2>(tab.t, tmp, dataOut);
        break;
    case 3:
        columnPass<3>(tab.t, tmp, dataOut);
        break;
    case 4:
        columnPass<4>(tab.t, tmp, dataOut);
        break;
    default:
        columnPass<8>(tab.t, tmp, dataOut);
        break;
    }
}

//------------------------------------------------------------------------
// Markers and headers
//------------------------------------------------------------------------

int DCTStream::readByte() {
    return input->getChar();
}

int DCTStream::read16() {
    int c1 = input->getChar();
    if (c1 < 0) {
        return -1;
    }
    int c2 = input->getChar();
    if (c2 < 0) {
        return -1;
    }
    return (c1 << 8) | c2;
}

int DCTStream::readMarker() {
    if (pendingMarker >= 0) {
        int m = pendingMarker;
        pendingMarker = -1;
        return m;
    }
    for (;;) {
        int c;
        do {
            c = input->getChar();
        } while (c >= 0 && c != 0xFF);
        if (c < 0) {
            return -1;
        }
        do {
            c = input->getChar();
        } while (c == 0xFF);
        if (c < 0) {
            return -1;
        }
        if (c != 0x00) {
            return c;
        }
    }
}

bool DCTStream::readHeader() {
    for (;;) {
        int c = readMarker();
        switch (c) {
        case 0xD8: // SOI
            break;
        case 0xC0:
        case 0xC1:
            if (!readBaselineSOF()) {
                return false;
            }
            break;
        case 0xC2:
            if (!readProgressiveSOF()) {
                return false;
            }
            break;
        case 0xC4:
            if (!readHuffmanTables()) {
                return false;
            }
            break;
        case 0xDB:
            if (!readQuantTables()) {
                return false;
            }
            break;
        case 0xDD:
            if (!readRestartInterval()) {
                return false;
            }
            break;
        case 0xE0:
            if (!readJFIFMarker()) {
                return false;
            }
            break;
        case 0xEE:
            if (!readAdobeMarker()) {
                return false;
            }
            break;
        case 0xDA:
            return readScanInfo();
        case 0xD9: // EOI: after the last scan, the normal end
            return false;
        case -1:
            error(catSyntaxError, getPos(), "Bad DCT header");
            return false;
        default:
            if (c >= 0xE0) {
                skipSegment();
            } else {
                error(catSyntaxError, getPos(), "Unknown DCT marker <{0:02x}>", c);
                return false;
            }
            break;
        }
    }
}

bool DCTStream::skipSegment() {
    int length = read16();
    for (int i = 2; i < length; ++i) {
        if (input->getChar() < 0) {
            return false;
        }
    }
    return true;
}

bool DCTStream::readBaselineSOF() {
    if (!readFrameHeader()) {
        return false;
    }
    progressiveMode = false;
    return true;
}

bool DCTStream::readProgressiveSOF() {
    if (!readFrameHeader()) {
        return false;
    }
    progressiveMode = true;
    return true;
}

bool DCTStream::readFrameHeader() {
    // The buffers are sized from the first frame; a second one cannot be honoured.
    if (componentCount != 0) {
        error(catSyntaxError, getPos(), "Duplicate DCT frame header");
        return false;
    }
    read16(); // length
    int prec = readByte();
    int height = read16();
    int width = read16();
    int count = readByte();
    if (count < 0) {
        error(catSyntaxError, getPos(), "Bad DCT header");
        return false;
    }
    if (count < 1 || count > 4) {
        error(catSyntaxError, getPos(), "Bad number of components in DCT stream");
        return false;
    }
    if (prec != 8) {
        error(catSyntaxError, getPos(), "Bad DCT precision {0:d}", prec);
        return false;
    }
    if (height < 0 || width < 0) {
        error(catSyntaxError, getPos(), "Bad DCT header");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int id = readByte();
        int sampling = readByte();
        int quant = readByte();
        if (quant < 0) {
            error(catSyntaxError, getPos(), "Bad DCT header");
            return false;
        }
        int h = sampling >> 4, v = sampling & 0x0F;
        if (h < 1 || h > 4 || v < 1 || v > 4) {
            error(catSyntaxError, getPos(), "Bad DCT sampling factor");
            return false;
        }
        if (quant > 3) {
            error(catSyntaxError, getPos(), "Bad DCT quant table selector");
            return false;
        }
        componentInfo[i].componentId = id;
        componentInfo[i].hSampling = h;
        componentInfo[i].vSampling = v;
        componentInfo[i].quantSelector = quant;
    }
    imageHeight = height;
    imageWidth = width;
    componentCount = count;
    return true;
}

bool DCTStream::readScanInfo() {
    int length = read16();
    int n = readByte();
    if (n < 0) {
        error(catSyntaxError, getPos(), "Bad DCT header");
        return false;
    }
    if (n < 1 || n > 4) {
        error(catSyntaxError, getPos(), "Bad number of components in DCT stream");
        return false;
    }
    if (length != 2 * n + 6) {
        error(catSyntaxError, getPos(), "Bad DCT scan info block");
        return false;
    }
    interleavedScan = n == componentCount;
    std::memset(&scan, 0, sizeof(scan));
    scan.scanComponentCount = n;
    for (int i = 0; i < n; ++i) {
        int id = readByte();
        int sel = readByte();
        if (sel < 0) {
            error(catSyntaxError, getPos(), "Bad DCT header");
            return false;
        }
        int j = 0;
        while (j < componentCount && componentInfo[j].componentId != id) {
            ++j;
        }
        // A component listed twice would leave another one out of an "interleaved" scan.
        if (j == componentCount || scan.inScan[j]) {
            error(catSyntaxError, getPos(), "Bad DCT component ID in scan info block");
            return false;
        }
        if ((sel >> 4) > 3 || (sel & 0x0F) > 3) {
            error(catSyntaxError, getPos(), "Bad DCT scan info block");
            return false;
        }
        scan.inScan[j] = true;
        scan.dcTableSelector[j] = sel >> 4;
        scan.acTableSelector[j] = sel & 0x0F;
    }
    int ss = readByte();
    int se = readByte();
    int a = readByte();
    if (a < 0) {
        error(catSyntaxError, getPos(), "Bad DCT header");
        return false;
    }
    if (se > 63 || ss > se || ss < 0) {
        error(catSyntaxError, getPos(), "Bad DCT coefficient numbers in scan info block");
        return false;
    }
    // Progressive AC terms come one component a scan (T.81 G.1.1.1.1); an interleaved
    // one would have every block of every component walked for each of its runs.
    if (progressiveMode && se > 0 && n > 1) {
        error(catSyntaxError, getPos(), "Bad DCT scan: AC terms of more than one component");
        return false;
    }
    scan.spectralStart = ss;
    scan.spectralEnd = se;
    scan.approxHigh = a >> 4;
    scan.approxLow = a & 0x0F;

    // Tables the data never defined would be decoded with whatever the arrays hold.
    bool needDC = !progressiveMode || (ss == 0 && scan.approxHigh == 0);
    bool needAC = !progressiveMode || se > 0;
    for (int c = 0; c < componentCount; ++c) {
        if (!scan.inScan[c]) {
            continue;
        }
        if (!(quantTablesDefined & (1 << componentInfo[c].quantSelector))) {
            error(catSyntaxError, getPos(), "DCT scan uses an undefined quantization table");
            return false;
        }
        if ((needDC && !(dcTablesDefined & (1 << scan.dcTableSelector[c]))) ||
            (needAC && !(acTablesDefined & (1 << scan.acTableSelector[c])))) {
            error(catSyntaxError, getPos(), "DCT scan uses an undefined Huffman table");
            return false;
        }
    }
    return true;
}

bool DCTStream::readQuantTables() {
    int length = read16();
    if (length < 0) {
        return true;
    }
    length -= 2;
    while (length > 0) {
        int b = readByte();
        int prec = b >> 4, index = b & 0x0F;
        if (b < 0 || prec > 1 || index > 3) {
            error(catSyntaxError, getPos(), "Bad DCT quantization table");
            return false;
        }
        for (int k = 0; k < 64; ++k) {
            int v = prec ? read16() : readByte();
            if (v < 0) {
                error(catSyntaxError, getPos(), "Bad DCT quantization table");
                return false;
            }
            quantMatrices[index][dctZigZag[k]] = static_cast<uint16_t>(v);
        }
        quantTablesDefined |= 1 << index;
        quantTableCount = std::max(quantTableCount, index + 1);
        length -= 1 + 64 * (prec + 1);
    }
    return true;
}

bool DCTStream::readHuffmanTables() {
    int length = read16();
    if (length < 0) {
        return true;
    }
    length -= 2;
    while (length > 0) {
        int b = readByte();
        // Class 0 or 1 (bit 4) and table 0..3 (bits 0-1); every other bit must be clear.
        if (b < 0 || (b & 0xEC)) {
            error(catSyntaxError, getPos(), "Bad DCT Huffman table");
            return false;
        }
        int index = b & 0x03;
        bool isAC = (b & 0x10) != 0;
        DCTHuffTable* table = isAC ? &acTables[index] : &dcTables[index];
        int counts[17] = {0};
        int total = 0;
        for (int n = 1; n <= 16; ++n) {
            counts[n] = readByte();
            if (counts[n] < 0) {
                error(catSyntaxError, getPos(), "Bad DCT Huffman table");
                return false;
            }
            total += counts[n];
        }
        // At most 255 symbols: the symbol indexes are bytes.
        if (total >= 256) {
            error(catSyntaxError, getPos(), "Bad DCT Huffman table");
            return false;
        }
        int code = 0, sym = 0;
        table->firstSymbolIndex[0] = 0;
        table->firstCode[0] = 0;
        table->codeCount[0] = 0;
        for (int n = 1; n <= 16; ++n) {
            table->firstSymbolIndex[n] = static_cast<uint8_t>(sym);
            table->firstCode[n] = static_cast<uint16_t>(code);
            table->codeCount[n] = static_cast<uint16_t>(counts[n]);
            sym += counts[n];
            code = ((code + counts[n]) << 1) & 0x1FFFF;
        }
        for (int i = 0; i < total; ++i) {
            int s = readByte();
            if (s < 0) {
                error(catSyntaxError, getPos(), "Bad DCT Huffman table");
                return false;
            }
            table->symbols[i] = static_cast<uint8_t>(s);
        }
        if (isAC) {
            acTablesDefined |= 1 << index;
            acTableCount = std::max(acTableCount, index + 1);
        } else {
            dcTablesDefined |= 1 << index;
            dcTableCount = std::max(dcTableCount, index + 1);
        }
        length -= 17 + total;
    }
    return true;
}

bool DCTStream::readRestartInterval() {
    int length = read16();
    if (length != 4) {
        error(catSyntaxError, getPos(), "Bad DCT restart interval");
        return false;
    }
    int interval = read16();
    if (interval < 0) {
        error(catSyntaxError, getPos(), "Bad DCT restart interval");
        return false;
    }
    restartEvery = interval;
    return true;
}

bool DCTStream::readJFIFMarker() {
    int length = read16();
    if (length < 0) {
        return true;
    }
    length -= 2;
    if (length >= 5) {
        char buf[5];
        for (int i = 0; i < 5; ++i) {
            int c = readByte();
            if (c < 0) {
                error(catSyntaxError, getPos(), "Bad DCT APP0 marker");
                return false;
            }
            buf[i] = static_cast<char>(c);
        }
        length -= 5;
        if (std::memcmp(buf, "JFIF\0", 5) == 0) {
            sawJFIF = true;
        }
    }
    for (; length > 0; --length) {
        if (readByte() < 0) {
            error(catSyntaxError, getPos(), "Bad DCT APP0 marker");
            return false;
        }
    }
    return true;
}

bool DCTStream::readAdobeMarker() {
    int length = read16();
    if (length < 14) {
        error(catSyntaxError, getPos(), "Bad DCT Adobe APP14 marker");
        return false;
    }
    char buf[12];
    for (int i = 0; i < 12; ++i) {
        int c = readByte();
        if (c < 0) {
            error(catSyntaxError, getPos(), "Bad DCT Adobe APP14 marker");
            return false;
        }
        buf[i] = static_cast<char>(c);
    }
    if (std::strncmp(buf, "Adobe", 5) != 0) {
        error(catSyntaxError, getPos(), "Bad DCT Adobe APP14 marker");
        return false;
    }
    colorTransform = static_cast<unsigned char>(buf[11]);
    sawAdobe = true;
    for (int i = 14; i < length; ++i) {
        if (readByte() < 0) {
            error(catSyntaxError, getPos(), "Bad DCT Adobe APP14 marker");
            return false;
        }
    }
    return true;
}

bool DCTStream::readTrailer() {
    int c = readMarker();
    if (c != 0xD9) {
        error(catSyntaxError, getPos(), "Bad DCT trailer");
        return false;
    }
    return true;
}
