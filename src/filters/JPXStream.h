// JPXDecode: a JPEG 2000 codestream, bare or in a JP2/JPX file, decoded whole inside reset()
// and delivered as packed samples (pixels in raster order, components interleaved, each
// sample with its component's precision). Any failure leaves the stream empty. Palette,
// component mapping and channel definition boxes are read but never applied.
#ifndef JX_FILTERS_JPXSTREAM_H
#define JX_FILTERS_JPXSTREAM_H

#include "pdf/Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

class JArithmeticDecoder;
class JArithmeticDecoderStats;
struct JPXSkippedSegment;

struct JPXColourBox {
    unsigned char meth = 0;
    signed char prec = 0;
    unsigned int enumCS = 0;
    // CIELab parameters
    unsigned int rl = 0, ol = 0, ra = 0, oa = 0, rb = 0, ob = 0, il = 0;
};

struct JPXPaletteBox {
    unsigned int entryCount = 0;
    unsigned int columnCount = 0;
    std::vector<unsigned int> depths; // per column: B + 1, bit 7 the sign flag
    std::vector<int> values;          // entryCount x columnCount
};

struct JPXComponentMap {
    struct Entry {
        unsigned int component, mappingType, paletteColumn;
    };
    std::vector<Entry> channels;
};

struct JPXChannelMap {
    struct Entry {
        unsigned int channel, type, association;
    };
    std::vector<Entry> entries;
};

struct JPXTreeNode {
    bool finished = false;
    unsigned int value = 0;
};

struct JPXCodeBlock {
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool seen = false;
    unsigned int lengthBits = 3;
    unsigned int nextPass = 2; // 0 significance, 1 refinement, 2 cleanup
    unsigned int zeroPlanes = 0;
    bool included = false;
    unsigned int passCount = 0;
    std::vector<unsigned int> segmentLengths;
    int* coefficients = nullptr; // inside the tile-component data, not owned
    // One flag per coefficient of the block (stride = block width), allocated when the block
    // is decoded: set for coefficients visited in the last, unfinished bit-plane.
    std::vector<unsigned char> touched;
    unsigned int planesDone = 0;
    // Coded data of all packets so far, the coding passes it holds, and with every pass
    // terminated the length of each pass's segment; decoded once the tile is complete.
    std::vector<unsigned char> codedData;
    unsigned int totalPasses = 0;
    std::vector<unsigned int> passLengths;
    JPXCodeBlock();
    ~JPXCodeBlock();
    JPXCodeBlock(JPXCodeBlock&&) noexcept;
};

struct JPXSubband {
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    unsigned int codeBlocksAcross = 0, codeBlocksDown = 0;
    unsigned int treeDepth = 0;
    std::vector<JPXTreeNode> inclusionTree, zeroPlaneTree;
    std::vector<unsigned int> treeLevelStart; // index of each level's first node
    std::vector<JPXCodeBlock> codeBlocks;
    int* data = nullptr; // the subband's place in the tile-component data
};

struct JPXPrecinct {
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<JPXSubband> subbands; // LL, or HL, LH, HH
};

struct JPXResLevel {
    unsigned int precinctWidth = 15, precinctHeight = 15; // kept, never used
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    unsigned int bx0[3] = {0, 0, 0}, by0[3] = {0, 0, 0}, bx1[3] = {0, 0, 0}, by1[3] = {0, 0, 0};
    std::unique_ptr<JPXPrecinct> precincts;
    JPXResLevel() = default;
    // Copies carry the coding parameters only: precincts are built per tile at its first
    // tile-part.
    JPXResLevel(const JPXResLevel& other);
    JPXResLevel& operator=(const JPXResLevel& other);
    JPXResLevel(JPXResLevel&&) noexcept = default;
    JPXResLevel& operator=(JPXResLevel&&) noexcept = default;
};

struct JPXTileComp {
    bool sgned = false;
    unsigned int prec = 0;
    unsigned int hSep = 1, vSep = 1;
    unsigned int style = 0;
    unsigned int nDecompLevels = 0;
    unsigned int codeBlockW = 0, codeBlockH = 0; // exponents (log2 of the size)
    unsigned int codeBlockStyle = 0;
    unsigned int transform = 0; // 0: 9-7 irreversible, otherwise 5-3 reversible
    unsigned int quantStyle = 0;
    std::vector<unsigned int> quantSteps;
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0, w = 0;
    unsigned int cbW = 0, cbH = 0; // code-block size in samples
    std::vector<int> data;
    std::vector<JPXResLevel> resLevels;
};

struct JPXTile {
    bool init = false;
    unsigned int progOrder = 0, nLayers = 0, multiComp = 0;
    unsigned int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    unsigned int maxNDecompLevels = 0;
    unsigned int comp = 0, res = 0, precinct = 0, layer = 0;
    // Every packet of the tile has been read; further tile-part bytes are skipped.
    bool done = false;
    unsigned long long packetsRead = 0;
    std::vector<JPXTileComp> tileComps;
};

struct JPXGrid {
    unsigned int extentX = 0, extentY = 0, originX = 0, originY = 0;
    unsigned int tileWidth = 0, tileHeight = 0, tileOriginX = 0, tileOriginY = 0;
    unsigned int componentCount = 0;
    unsigned int tilesAcross = 0, tilesDown = 0;
    std::vector<JPXTile> tiles;
};

class JPXStream : public FilterStream {
public:
    JPXStream(Stream* strA);
    ~JPXStream() override;
    StreamFilterKind getKind() override { return strJPX; }
    // Decodes the whole image; on failure the stream delivers nothing.
    void reset() override;
    void close() override;
    int getChar() override;
    int lookChar() override;
    int getBlock(char* blk, int size) override;
    GString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool last = true) override;
    // Depth and colour space from the headers alone; both outputs stay as they were when
    // nothing is found.
    void getImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode) override;

private:
    // Reading state is dropped between decodes.
    void clearComponentBoxes();
    void clearDecodeState();
    bool readBoxes();
    bool readColorSpecBox(unsigned int dataLen);
    bool readCodestream(unsigned int len);
    bool readTilePart();
    bool initTile(JPXTile* tile);
    bool readTilePartData(unsigned int tileIdx, unsigned int tilePartLen, bool tilePartToEOC);
    bool readCodeBlockData(JPXTileComp* tileComp, JPXResLevel* resLevel, JPXPrecinct* precinct,
                           JPXSubband* subband, unsigned int res, unsigned int sb,
                           JPXCodeBlock* cb);
    bool decodeCodeBlock(JPXTileComp* tileComp, unsigned int res, unsigned int sb,
                         JPXCodeBlock* cb);
    // `signs` holds each coefficient's sign (0 while insignificant) in rows of the block's
    // width plus 2, inside a border of zeros, and is kept up to date.
    void decodePasses(JPXCodeBlock* cb, JArithmeticDecoder* dec, JArithmeticDecoderStats* stats,
                      unsigned int band, unsigned int cbStyle, size_t rowStride,
                      signed char* signs);
    bool inverseTransform(JPXTileComp* tileComp);
    void inverseTransformLevel(JPXTileComp* tileComp, unsigned int r, JPXResLevel* resLevel);
    void dequantiseSubband(JPXTileComp* tileComp, JPXSubband* subband, unsigned int r,
                           unsigned int sb);
    bool inverseMultiCompAndDC(JPXTile* tile);
    bool readCOD(bool mainHeader, JPXTile* tile, unsigned int len);
    bool readCOC(bool mainHeader, JPXTile* tile, unsigned int len);
    bool readQCD(bool mainHeader, JPXTile* tile, unsigned int len);
    bool readQCC(bool mainHeader, JPXTile* tile, unsigned int len);
    bool readSIZ();
    bool skipSegment(unsigned int len, const char* message);
    bool skipOtherSegment(const JPXSkippedSegment* skips, int segType, unsigned int segLen,
                          const char* unknown);
    bool readBoxHdr(unsigned int* boxType, unsigned int* boxLen, unsigned int* dataLen);
    int readMarkerHdr(int* segType, unsigned int* segLen);
    // The next input byte or EOF; every byte the decoder itself reads passes here.
    int nextByte() {
        int c = peekStream->getChar();
        consumed += c != EOF;
        return c;
    }
    bool readUByte(unsigned int* x);
    bool readByte(int* x);
    bool readUWord(unsigned int* x);
    bool readULong(unsigned int* x);
    bool readNBytes(int nBytes, bool signd, int* x);
    bool skipBytes(unsigned int n);
    void startBitBuf(unsigned int byteCountA);
    bool readBits(int nBits, unsigned int* x);
    bool skipSOP();
    bool skipEPH();
    bool readTagTree(std::vector<JPXTreeNode>* tree, const JPXSubband& sb, unsigned int cbX,
                     unsigned int cbY, unsigned int threshold, unsigned int* value);
    unsigned int finishBitBuf();
    void fillReadBuf();
    int copyWholePixels(char* blk, int size);
    void getImageParams2(int* bitsPerComponent, StreamColorSpaceMode* csMode);

    BufStream* peekStream;
    unsigned int headerComponentCount = 0;
    std::vector<unsigned int> componentDepths;
    bool haveComponentDepths = false;
    unsigned int imageWidth = 0, imageHeight = 0;
    bool haveImageHeader = false;
    JPXColourBox colourSpec;
    bool haveColourSpec = false;
    JPXPaletteBox palette;
    bool havePalette = false;
    JPXComponentMap componentMap;
    bool haveComponentMap = false;
    JPXChannelMap channelDefinitions;
    bool haveChannelDefinitions = false;
    JPXGrid grid;
    bool haveSIZ = false, haveCOD = false, haveQCD = false;
    // Length of the encoded data, and the bytes read so far (code-block data included):
    // declared lengths are checked against what is really there.
    unsigned long long dataLength = 0;
    unsigned long long consumed = 0;
    // Samples allocated for the current decode, bounded to keep memory in check.
    unsigned long long samplesAllocated = 0;
    unsigned long long codeBlocksAllocated = 0;
    // Coefficient visits of the bit-plane coder, bounded to keep time in check.
    unsigned long long passWork = 0;
    // The signs decodePasses reads its contexts from, kept between code blocks.
    std::vector<signed char> blockSigns;

    // packet-header bit reader
    uint64_t bitBuf = 0;
    int bitBufLen = 0;
    bool bitBufSkip = false;
    unsigned int byteCount = 0;

    // output position
    unsigned int outX = 0, outY = 0, outComp = 0;
    uint64_t outBits = 0;
    int outBitCount = 0;
};

#endif
