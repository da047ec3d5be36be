// The JBIG2Decode filter: decodes an embedded JBIG2 bitstream (with optional global
// segments) into one page of one bit per pixel and delivers it as packed rows, 0 for black.
// reset() decodes everything at once; it throws GMemException for impossible sizes.
#ifndef JX_FILTERS_JBIG2STREAM_H
#define JX_FILTERS_JBIG2STREAM_H

#include "filters/JArithmeticDecoder.h"
#include "pdf/Stream.h"

class GList;
class JBIG2Segment;
class JBIG2Bitmap;
class JBIG2HuffmanDecoder;
class JBIG2MMRDecoder;
struct JBIG2HuffmanTable;

class JBIG2Stream : public FilterStream {
public:
    // Takes over strA; copies globalsStreamA (the caller frees its own).
    JBIG2Stream(Stream* strA, Object* globalsStreamA);
    ~JBIG2Stream() override;

    StreamFilterKind getKind() override { return strJBIG2; }
    void reset() override;
    void close() override;
    int getChar() override;
    int lookChar() override;
    int getBlock(char* blk, int size) override;
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

private:
    void freeSegments();
    void readSegments();
    void readSegmentsFrom(Stream* str);
    unsigned long long segmentBytesConsumed() const;
    bool readSymbolDictSeg(unsigned int segNum, unsigned int length, unsigned int* refSegs,
                           unsigned int nRefSegs);
    void readTextRegionSeg(unsigned int segNum, int imm, int lossless, unsigned int length,
                           unsigned int* refSegs, unsigned int nRefSegs);
    JBIG2Bitmap*
    readTextRegion(int huff, int refine, int w, int h, unsigned int numInstances,
                   unsigned int logStrips, int numSyms, const JBIG2HuffmanTable* symCodeTab,
                   unsigned int symCodeLen, JBIG2Bitmap** syms, unsigned int defPixel,
                   unsigned int combOp, unsigned int transposed, unsigned int refCorner,
                   int sOffset, const JBIG2HuffmanTable* huffFSTable,
                   const JBIG2HuffmanTable* huffDSTable, const JBIG2HuffmanTable* huffDTTable,
                   const JBIG2HuffmanTable* huffRDWTable, const JBIG2HuffmanTable* huffRDHTable,
                   const JBIG2HuffmanTable* huffRDXTable, const JBIG2HuffmanTable* huffRDYTable,
                   const JBIG2HuffmanTable* huffRSizeTable, unsigned int templ, int* atx, int* aty);
    void readPatternDictSeg(unsigned int segNum, unsigned int length);
    void readHalftoneRegionSeg(unsigned int segNum, int imm, int lossless, unsigned int length,
                               unsigned int* refSegs, unsigned int nRefSegs);
    void readGenericRegionSeg(unsigned int segNum, int imm, int lossless, unsigned int length);
    JBIG2Bitmap* readGenericBitmap(int mmr, int w, int h, int templ, int tpgdOn, int useSkip,
                                   JBIG2Bitmap* skip, int* atx, int* aty, int mmrDataLength);
    JBIG2Bitmap* readMMRBitmap(int w, int h, int mmrDataLength);
    void readGenericRefinementRegionSeg(unsigned int segNum, int imm, int lossless,
                                        unsigned int length, unsigned int* refSegs,
                                        unsigned int nRefSegs);
    JBIG2Bitmap* readGenericRefinementRegion(int w, int h, int templ, int tpgrOn,
                                             JBIG2Bitmap* refBitmap, int refDX, int refDY, int* atx,
                                             int* aty);
    void readPageInfoSeg(unsigned int length);
    void readEndOfStripeSeg(unsigned int length);
    void readProfilesSeg(unsigned int length);
    void readExtensionSeg(unsigned int length);
    void readCodeTableSeg(unsigned int segNum, unsigned int length);
    void skipSegmentData(unsigned int length);
    bool readRegionInfo(unsigned int* w, unsigned int* h, unsigned int* x, unsigned int* y,
                        unsigned int* flags);
    void placeRegion(JBIG2Bitmap* bitmap, unsigned int segNum, int imm, unsigned int x,
                     unsigned int y, unsigned int h, unsigned int extCombOp);
    // Makes pageBitmap hold every page row a region at row y, h rows high, reaches.
    void growPage(unsigned int y, unsigned int h);
    // Whether a region placed at (x, y) misses every page row pageBitmap holds; growPage
    // first, so that those are all the rows it could reach.
    bool offPage(unsigned int x, unsigned int y, unsigned int w, unsigned int h);
    bool locateSegment(unsigned int segNum, GList** listOut, int* indexOut);
    JBIG2Segment* findSegment(unsigned int segNum);
    void discardSegment(unsigned int segNum);
    void resetGenericStats(unsigned int templ, JArithmeticDecoderStats* prevStats);
    void resetRefinementStats(unsigned int templ, JArithmeticDecoderStats* prevStats);
    void resetIntStats(int symCodeLen);
    bool readBigEndian(int count, unsigned int* x);
    bool readUByte(unsigned int* x);
    bool readByte(int* x);
    bool readUWord(unsigned int* x);
    bool readULong(unsigned int* x);
    bool readLong(int* x);
    // Whether the current segment's data is used up, so loops bounded by counts and sizes
    // taken from the file stop instead of decoding supplied bits for ever. `work` is the
    // number of decisions the caller made since its last call. Also true once the
    // conversion is stopped.
    bool segmentDataEnded(unsigned int work);
    // Whether the segment's refinement decisions outnumber what its data read so far could
    // code in a real file; the pixels left take the reference's.
    bool refinementBudgetSpent(unsigned long long decisions);

    Object globalsStream;
    unsigned int pageW, pageH, curPageH;
    // Rows the page delivers. Only the rows down to the lowest one a region reached are
    // held in pageBitmap; the rows below are the default pixel, made as they are read, so
    // a page size alone costs nothing.
    unsigned int pageRows;
    // What is delivered after pageBitmap's bytes: that many bytes of the default pixel.
    unsigned long long pageRestBytes;
    int pageRestByte;
    unsigned int pageDefPixel;
    unsigned int defCombOp;
    JBIG2Bitmap* pageBitmap;
    GList* segments;       // of JBIG2Segment, the current pass's list
    GList* globalSegments; // of JBIG2Segment
    Stream* curStr;
    unsigned char* dataPtr;
    unsigned char* dataEnd;
    unsigned int byteCounter;
    // Data length of the segment being read (0xFFFFFFFF: not given).
    unsigned int segDataLength;
    // Bytes the decoders had read at the last check, and the work done since they last moved.
    unsigned long long lastConsumed;
    unsigned long long stallWork;
    // Refinement decisions of the segment being read (see refinementBudgetSpent).
    unsigned long long refinementDecisions;

    JArithmeticDecoder* arithDecoder;
    JArithmeticDecoderStats* genericRegionStats;
    JArithmeticDecoderStats* refinementRegionStats;
    JArithmeticDecoderStats* iadhStats;
    JArithmeticDecoderStats* iadwStats;
    JArithmeticDecoderStats* iaexStats;
    JArithmeticDecoderStats* iaaiStats;
    JArithmeticDecoderStats* iadtStats;
    JArithmeticDecoderStats* iaitStats;
    JArithmeticDecoderStats* iafsStats;
    JArithmeticDecoderStats* iadsStats;
    JArithmeticDecoderStats* iardxStats;
    JArithmeticDecoderStats* iardyStats;
    JArithmeticDecoderStats* iardwStats;
    JArithmeticDecoderStats* iardhStats;
    JArithmeticDecoderStats* iariStats;
    JArithmeticDecoderStats* iaidStats;
    JBIG2HuffmanDecoder* huffDecoder;
    JBIG2MMRDecoder* mmrDecoder;
};

#endif
