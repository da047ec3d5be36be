// What the JBIG2 segment loop keeps: region bitmaps, symbol and pattern dictionaries and
// user Huffman tables, all found again by segment number.
#ifndef JX_FILTERS_INTERNAL_JBIG2SEGMENTS_H
#define JX_FILTERS_INTERNAL_JBIG2SEGMENTS_H

#include "filters/internal/JBIG2Huffman.h"

class JArithmeticDecoderStats;

enum JBIG2SegmentType {
    jbig2SegBitmap = 0,
    jbig2SegSymbolDict = 1,
    jbig2SegPatternDict = 2,
    jbig2SegCodeTable = 3
};

class JBIG2Segment {
public:
    explicit JBIG2Segment(unsigned int segNumA) : segNum(segNumA) {}
    virtual ~JBIG2Segment() {}
    JBIG2Segment(const JBIG2Segment&) = delete;
    JBIG2Segment& operator=(const JBIG2Segment&) = delete;

    virtual JBIG2SegmentType getType() = 0;
    unsigned int getSegNum() { return segNum; }
    void setSegNum(unsigned int segNumA) { segNum = segNumA; }

private:
    unsigned int segNum;
};

// Largest bitmap the decoder makes, in data bytes (512 million pixels): a 1200 dpi A3 page
// fits, while a hostile size fails before anything is allocated.
const int jbig2MaxBitmapBytes = 1 << 26;

struct JBIG2BitmapPtr {
    unsigned char* p;
    int shift;
    int x;
};

// One bit per pixel, rows top to bottom, the leftmost pixel in the most significant bit;
// 1 is black. The data is followed by one guard byte that stays 0.
class JBIG2Bitmap : public JBIG2Segment {
public:
    // Throws GMemException for a width or height below 1 or a size beyond the limits.
    // The pixels are left for the caller to set, or all 0 when zeroed is set: a large bitmap
    // then comes cleared from the system, and only the pages written are touched.
    JBIG2Bitmap(unsigned int segNumA, int wA, int hA, bool zeroed = false);
    JBIG2Bitmap(unsigned int segNumA, JBIG2Bitmap* bitmap);
    ~JBIG2Bitmap() override;
    // Throws GMemException, as the constructor would, for a size it refuses.
    static void checkSize(int wA, int hA);

    JBIG2SegmentType getType() override { return jbig2SegBitmap; }
    JBIG2Bitmap* copy() { return new JBIG2Bitmap(0, this); }
    // A new w x h bitmap of the pixels at (x, y); 0 where that lies outside.
    JBIG2Bitmap* getSlice(unsigned int x, unsigned int y, unsigned int wA, unsigned int hA);
    // Grows to newH rows of the given pixel; never shrinks, and stays as it is when the new
    // size would break the limits.
    void expand(int newH, unsigned int pixel);
    void clearToZero();
    void clearToOne();
    void duplicateRow(int yDest, int ySrc);
    int getWidth() { return w; }
    int getHeight() { return h; }
    int getLineSize() { return line; }
    int getPixel(int x, int y) {
        return (x < 0 || x >= w || y < 0 || y >= h)
                   ? 0
                   : (data[y * line + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    void setPixel(int x, int y) {
        data[y * line + (x >> 3)] |= (unsigned char)(1 << (7 - (x & 7)));
    }
    void clearPixel(int x, int y) {
        data[y * line + (x >> 3)] &= (unsigned char)(0x7f7f >> (x & 7));
    }
    void getPixelPtr(int x, int y, JBIG2BitmapPtr* ptr);
    int nextPixel(JBIG2BitmapPtr* ptr);
    unsigned char* getDataPtr() { return data; }
    int getDataSize() { return h * line; }
    // Combines src with its top-left pixel at (x, y): 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE;
    // any other operator changes nothing.
    void combine(JBIG2Bitmap* src, int x, int y, unsigned int combOp);

private:
    int w, h, line;
    unsigned char* data;
};

class JBIG2SymbolDict : public JBIG2Segment {
public:
    // Throws GMemException when the array cannot be allocated.
    JBIG2SymbolDict(unsigned int segNumA, unsigned int sizeA);
    ~JBIG2SymbolDict() override;

    JBIG2SegmentType getType() override { return jbig2SegSymbolDict; }
    unsigned int getSize() { return size; }
    void setBitmap(unsigned int idx, JBIG2Bitmap* bitmap) { bitmaps[idx] = bitmap; }
    JBIG2Bitmap* getBitmap(unsigned int idx) { return bitmaps[idx]; }
    // Takes over the statistics.
    void setGenericRegionStats(JArithmeticDecoderStats* stats) { genericRegionStats = stats; }
    void setRefinementRegionStats(JArithmeticDecoderStats* stats) { refinementRegionStats = stats; }
    JArithmeticDecoderStats* getGenericRegionStats() { return genericRegionStats; }
    JArithmeticDecoderStats* getRefinementRegionStats() { return refinementRegionStats; }

private:
    unsigned int size;
    JBIG2Bitmap** bitmaps;
    JArithmeticDecoderStats* genericRegionStats;
    JArithmeticDecoderStats* refinementRegionStats;
};

class JBIG2PatternDict : public JBIG2Segment {
public:
    JBIG2PatternDict(unsigned int segNumA, unsigned int sizeA);
    ~JBIG2PatternDict() override;

    JBIG2SegmentType getType() override { return jbig2SegPatternDict; }
    unsigned int getSize() { return size; }
    void setBitmap(unsigned int idx, JBIG2Bitmap* bitmap) { bitmaps[idx] = bitmap; }
    JBIG2Bitmap* getBitmap(unsigned int idx) { return bitmaps[idx]; }

private:
    unsigned int size;
    JBIG2Bitmap** bitmaps;
};

class JBIG2CodeTable : public JBIG2Segment {
public:
    // Takes over a gmallocn'd table.
    JBIG2CodeTable(unsigned int segNumA, JBIG2HuffmanTable* tableA)
        : JBIG2Segment(segNumA), table(tableA) {}
    ~JBIG2CodeTable() override;

    JBIG2SegmentType getType() override { return jbig2SegCodeTable; }
    JBIG2HuffmanTable* getHuffTable() { return table; }

private:
    JBIG2HuffmanTable* table;
};

#endif
