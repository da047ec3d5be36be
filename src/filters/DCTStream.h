// DCTDecode filter: baseline, extended-sequential (8-bit) and progressive Huffman-coded JPEG.
#pragma once

#include "pdf/Stream.h"

#include <cstdint>

struct DCTComponentInfo {
    int componentId;
    int hSampling;     // 1..4
    int vSampling;     // 1..4
    int quantSelector; // 0..3
    int dcPredictor;   // DC value of the previous block
};

struct DCTScanDescriptor {
    bool inScan[4]; // by frame component
    int scanComponentCount;
    int dcTableSelector[4]; // by frame component
    int acTableSelector[4];
    int spectralStart, spectralEnd; // Ss, Se
    int approxHigh, approxLow;      // Ah, Al
};

// Entry n (1..16) describes the codes of n bits; entry 0 is unused.
struct DCTHuffTable {
    uint8_t firstSymbolIndex[17];
    uint16_t firstCode[17];
    uint16_t codeCount[17];
    uint8_t symbols[256];
};

// Decodes JPEG data into 8-bit samples, pixel by pixel (components of a pixel in frame order),
// rows from the top. Three components are turned from YCbCr into RGB and four from YCCK into
// CMYK when the colour transform applies. Bad data is reported through error() and ends or
// shortens the output; nothing throws except allocation failure (GMemException).
class DCTStream : public FilterStream {
public:
    // colorTransformA: the DecodeParms ColorTransform value, -1 when absent (decide from data).
    DCTStream(Stream* strA, int colorTransformA);
    ~DCTStream() override;

    StreamFilterKind getKind() override { return strDCT; }
    // Reads the headers; a progressive or multi-scan image is decoded completely here.
    void reset() override;
    // Frees the image buffers, then closes the input.
    void close() override;
    int getChar() override;
    int lookChar() override;
    int getBlock(char* buf, int size) override;
    bool isBinary(bool last = true) override;
    // The undecoded JPEG data, as stored; owned by this filter.
    Stream* getRawStream() { return input; }

private:
    static constexpr int failValue = 9999;

    void clearState();
    void restart();
    bool readHeader();
    bool readBaselineSOF();
    bool readProgressiveSOF();
    bool readFrameHeader();
    bool readScanInfo();
    bool readQuantTables();
    bool readHuffmanTables();
    bool readRestartInterval();
    bool readJFIFMarker();
    bool readAdobeMarker();
    bool readTrailer();
    void endRow();
    bool skipSegment();
    int readMarker();
    int read16();
    int readByte();

    bool handleRestart();
    void readScan();
    bool readMCURow();
    bool readDataUnit(DCTHuffTable* dcTable, DCTHuffTable* acTable, int* predictor, int data[64]);
    // block: the block's first coefficient in its frame buffer, read and written in place.
    // nonZero: bit k set where the coefficient k in zig-zag order may be nonzero.
    bool readProgressiveDataUnit(DCTHuffTable* dcTable, DCTHuffTable* acTable, int* predictor,
                                 int16_t* block, uint64_t* nonZero);
    bool readDCPredictor(DCTHuffTable* dcTable, int* predictor);
    bool refineNonZero(int16_t* coef, int bitValue);
    int readHuffSym(DCTHuffTable* table);
    int readAmp(int size);
    int readBits(int count);
    int readBit();
    void decodeImage();
    void transformDataUnit(const uint16_t* quantTable, const int dataIn[64], uint8_t dataOut[64]);
    void colorTransformPixels(uint8_t* c0, uint8_t* c1, uint8_t* c2, uint8_t* c3, int count);
    void freeBuffers();
    int blockOrigin(int comp, int blockX, int blockY, int* x, int* y) const;
    size_t maskIndex(int comp, int blockX, int blockY) const;

    bool progressiveMode;
    bool interleavedScan;
    bool dataEnded = false; // a row's data broke off: no row follows
    int imageWidth, imageHeight;
    int mcuWidth, mcuHeight;
    int bufferWidth, bufferHeight;
    DCTComponentInfo componentInfo[4];
    DCTScanDescriptor scan;
    int componentCount;
    int colorTransform;
    int colorTransformParam; // the DecodeParms value, restored by every reset
    bool sawJFIF;
    bool sawAdobe;
    int restartEvery;
    uint16_t quantMatrices[4][64];
    int quantTableCount;
    DCTHuffTable dcTables[4];
    DCTHuffTable acTables[4];
    int dcTableCount, acTableCount;
    // Bit i set: table i was defined since the last reset. A scan that uses a table the data
    // never defined is refused rather than decoded with stale or zero contents.
    int quantTablesDefined, dcTablesDefined, acTablesDefined;
    uint8_t* rowBuffers[4][32];
    // A whole frame of coefficients for progressive and non-interleaved data, then its samples
    // packed one byte each at its front (framePlane). Sixteen bits hold every coefficient of
    // 8-bit data, in half the memory of an int: a progressive 3090 x 2774 photograph's three
    // planes take 51 MB while its scans are read, and 26 MB once decoded.
    int16_t* frameBuffers[4];
    size_t frameBytes = 0; // each frame buffer's size
    // Progressive data: per block of a component (its own block grid, row by row), the AC
    // coefficients a scan has set. A refinement's end-of-band run visits only these instead of
    // reading every coefficient of every block it passes, a few bytes of data could otherwise
    // walk a wide frame's 63 terms a block for each of many scans.
    uint64_t* nonZeroMasks[4];
    uint8_t* framePlane(int c) const { return reinterpret_cast<uint8_t*>(frameBuffers[c]); }
    // Where coefficient k in zig-zag order lies from its block's first one in a frame buffer.
    int zigZagOffset[64];
    int outComponent, outX, outY;
    int rowInMcu;
    int restartsLeft;
    int expectedRestartMarker;
    int eobRunLeft;
    int bitByte;
    int bitsLeft;
    // A marker met inside entropy-coded data, handed to the next readMarker (-1: none).
    int pendingMarker;
};
