// The MQ arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders, with its adaptive
// context table. Nothing here reports errors: past the end of the data the decoder is fed
// 0xFF bytes.
#ifndef JX_FILTERS_JARITHMETICDECODER_H
#define JX_FILTERS_JARITHMETICDECODER_H

class Stream;

class JArithmeticDecoderStats {
public:
    JArithmeticDecoderStats(int contextSizeA);
    ~JArithmeticDecoderStats();
    JArithmeticDecoderStats(const JArithmeticDecoderStats&) = delete;
    JArithmeticDecoderStats& operator=(const JArithmeticDecoderStats&) = delete;
    // A new table with the same entries; the caller owns it.
    JArithmeticDecoderStats* copy();
    void reset();
    // Copies this table's entries from stats, which must be at least as large.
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
    // A limited decoder drains the rest of its segment here.
    ~JArithmeticDecoder();
    JArithmeticDecoder(const JArithmeticDecoder&) = delete;
    JArithmeticDecoder& operator=(const JArithmeticDecoder&) = delete;
    // Open-ended reading; the stream is not owned.
    void setStream(Stream* strA) {
        source = strA;
        bytesLeft = 0;
        limited = false;
    }
    // Reading bounded to a segment of dataLenA bytes.
    void setStream(Stream* strA, int dataLenA) {
        source = strA;
        bytesLeft = dataLenA;
        limited = true;
    }
    void start();
    // Continues a limited decoding with the next segment of the same coded data.
    void restart(int dataLenA);
    // Reads and discards what is left of a limited segment.
    void cleanup();
    int decodeBit(unsigned int cx, JArithmeticDecoderStats* stats);
    int decodeByte(unsigned int cx, JArithmeticDecoderStats* stats);
    // False for the out-of-band value (x untouched).
    bool decodeInt(int* x, JArithmeticDecoderStats* stats);
    unsigned int decodeIAID(unsigned int codeLen, JArithmeticDecoderStats* stats);
    void resetByteCounter() { bytesRead = 0; }
    unsigned int getByteCounter() { return bytesRead; }

private:
    unsigned int readByte();
    int decodeIntBit(JArithmeticDecoderStats* stats);
    void byteIn();

    static const unsigned int qeTab[47];
    static const int nmpsTab[47];
    static const int nlpsTab[47];
    static const int switchTab[47];

    unsigned int curByte, nextByte;
    unsigned int codeReg, intervalReg;
    int bitCount;
    unsigned int intContext;
    Stream* source;
    unsigned int bytesRead;
    int bytesLeft;
    bool limited;
};

#endif
