// The MQ arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders, with the JBIG2
// integer procedures (IAx, IAID). Not locked: a decoder and its statistics belong to one
// stream object.
#ifndef JX_FILTERS_JARITHMETICDECODER_H
#define JX_FILTERS_JARITHMETICDECODER_H

class Stream;

// Adaptive context states: one byte per context, (state index << 1) | MPS.
class JArithmeticDecoderStats {
public:
    // Throws GMemException when the table cannot be allocated.
    explicit JArithmeticDecoderStats(int contextSizeA);
    ~JArithmeticDecoderStats();

    JArithmeticDecoderStats(const JArithmeticDecoderStats&) = delete;
    JArithmeticDecoderStats& operator=(const JArithmeticDecoderStats&) = delete;

    // A new table with the same entries; the caller owns it.
    JArithmeticDecoderStats* copy();
    void reset();
    // Copies contextSize entries; `stats` must be at least as large.
    void copyFrom(JArithmeticDecoderStats* stats);
    void setEntry(unsigned int cx, int i, int mps);
    int getContextSize() { return contextSize; }

private:
    unsigned char* contextTable;
    int contextSize;

    friend class JArithmeticDecoder;
};

class JArithmeticDecoder {
public:
    JArithmeticDecoder();
    // Drains the rest of a limited segment from the source.
    ~JArithmeticDecoder();

    JArithmeticDecoder(const JArithmeticDecoder&) = delete;
    JArithmeticDecoder& operator=(const JArithmeticDecoder&) = delete;

    // Open-ended reading; the stream is borrowed and never reset, closed or deleted here.
    void setStream(Stream* str);
    // Reading bounded by a segment length; past it 0xFF bytes are supplied without reading.
    void setStream(Stream* str, int dataLenA);
    void start();
    // Continues a limited decoding with the next segment of the same coded data.
    void restart(int dataLenA);
    // Limited mode: reads and discards the rest of the segment.
    void cleanup();

    int decodeBit(unsigned int cx, JArithmeticDecoderStats* stats);
    int decodeByte(unsigned int cx, JArithmeticDecoderStats* stats);
    // False for the out-of-band value (*x untouched).
    bool decodeInt(int* x, JArithmeticDecoderStats* stats);
    unsigned int decodeIAID(unsigned int codeLen, JArithmeticDecoderStats* stats);

    void resetByteCounter() { bytesRead = 0; }
    unsigned int getByteCounter() { return bytesRead; }

    static const unsigned int qeTab[47];
    static const int nmpsTab[47];
    static const int nlpsTab[47];
    static const int switchTab[47];

private:
    unsigned int readByte();
    int decodeIntBit(JArithmeticDecoderStats* stats);
    void byteIn();

    unsigned int curByte, nextByte;
    unsigned int codeReg, intervalReg;
    int bitCount;
    unsigned int intContext;
    Stream* source;
    unsigned int bytesRead;
    int bytesLeft;
    bool limited;
};

// Inline: the JPEG 2000 and JBIG2 decoders call it once per coded bit, and the call cost
// a third of the decoding.
inline int JArithmeticDecoder::decodeBit(unsigned int cx, JArithmeticDecoderStats* stats) {
    unsigned char* entry = &stats->contextTable[cx];
    int iCX = *entry >> 1;
    int mpsCX = *entry & 1;
    unsigned int qe = qeTab[iCX];
    int bit;
    intervalReg -= qe;
    if (codeReg < intervalReg) {
        if (intervalReg & 0x80000000) {
            return mpsCX;
        }
        // MPS_EXCHANGE
        if (intervalReg < qe) {
            bit = 1 - mpsCX;
            *entry = (unsigned char)((nlpsTab[iCX] << 1) | (switchTab[iCX] ? 1 - mpsCX : mpsCX));
        } else {
            bit = mpsCX;
            *entry = (unsigned char)((nmpsTab[iCX] << 1) | mpsCX);
        }
    } else {
        codeReg -= intervalReg;
        // LPS_EXCHANGE
        if (intervalReg < qe) {
            bit = mpsCX;
            *entry = (unsigned char)((nmpsTab[iCX] << 1) | mpsCX);
        } else {
            bit = 1 - mpsCX;
            *entry = (unsigned char)((nlpsTab[iCX] << 1) | (switchTab[iCX] ? 1 - mpsCX : mpsCX));
        }
        intervalReg = qe;
    }
    // RENORMD
    do {
        if (bitCount == 0) {
            byteIn();
        }
        intervalReg <<= 1;
        codeReg <<= 1;
        --bitCount;
    } while (!(intervalReg & 0x80000000));
    return bit;
}

#endif
