// CCITTFaxDecode filter: ITU-T T.4 (one- and two-dimensional) and T.6 bilevel image data.
#pragma once

#include "pdf/Stream.h"

#include <cstdint>

struct FaxCodeEntry;

// Delivers the image as rows of `columns` pixels, 8 per byte, most significant bit first, the
// last byte of each row padded with 0 bits; white pixels are 1 bits unless BlackIs1 inverts every
// byte. Bad data is reported through error() and ends or shortens the image; decoding stops at
// the end of the input. Nothing throws except allocation failure (GMemException).
class CCITTFaxStream : public FilterStream {
public:
    // Rows wider than this are refused: the decoder keeps two transition arrays per row width.
    static constexpr int maxColumns = 1 << 20;

    // The input, then K, EndOfLine, EncodedByteAlign, Columns, Rows, EndOfBlock and BlackIs1.
    // Columns below 1 become 1; above maxColumns the stream reports an error and has no data.
    CCITTFaxStream(Stream* strA, int encodingA, int endOfLineA, int byteAlignA, int columnsA,
                   int rowsA, int endOfBlockA, int blackA);
    ~CCITTFaxStream() override;

    StreamFilterKind getKind() override { return strCCITTFax; }
    void reset() override;
    int getChar() override {
        int c = lookChar();
        pendingByte = -1;
        return c;
    }
    int lookChar() override;
    bool isBinary(bool last = true) override;

private:
    void clearState();
    bool decodeRow();
    void addPixels(int a1, int blackPixels);
    void addPixelsNeg(int a1, int blackPixels);
    int readRun(int blackPixels);
    int getTwoDimCode();
    int getWhiteCode();
    int getBlackCode();
    int lookBits(int n);
    void eatBits(int n);
    bool findCode(const FaxCodeEntry& entry, int len, int* value);

    int codingMode; // K
    bool expectEOL;
    bool expectEOLParam; // the EndOfLine parameter; reset starts from it again
    bool byteAligned;
    int columns;
    int rowCount;
    bool expectEOB;
    bool blackIs1;
    bool atEnd;
    bool nextRowTwoDim;
    int rowNumber;
    uint32_t inputBuf; // the newest bits in the low end
    int inputBits;
    int* curTransitions; // columns + 2 entries
    int* refTransitions; // columns + 3 entries: a full row plus two guards
    int curIndex;
    int lastIndex; // last entry of the row being delivered
    bool rowError;
    bool rowDone; // every byte of the current row was delivered
    int runBitsLeft;
    int pendingByte;
};
