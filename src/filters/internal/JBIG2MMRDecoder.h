// Two-dimensional (T.6) run decoding for MMR-coded JBIG2 bitmaps.
#ifndef JX_FILTERS_INTERNAL_JBIG2MMRDECODER_H
#define JX_FILTERS_INTERNAL_JBIG2MMRDECODER_H

class Stream;

class JBIG2MMRDecoder {
public:
    JBIG2MMRDecoder();
    ~JBIG2MMRDecoder() {}
    JBIG2MMRDecoder(const JBIG2MMRDecoder&) = delete;
    JBIG2MMRDecoder& operator=(const JBIG2MMRDecoder&) = delete;

    // Borrowed; never reset or closed here.
    void setStream(Stream* strA) { str = strA; }
    // Starts on the next input byte and counts bytes from there.
    void reset();
    // 0 pass, 1 horizontal, 2 V0, 3 VR1, 4 VL1, 5 VR2, 6 VL2, 7 VR3, 8 VL3; -1 for a bad code.
    int get2DCode();
    // A run of a terminating (0-63) or make-up (64 and more) code; 1 after a bad code.
    int getWhiteCode();
    int getBlackCode();
    // The next 24 bits, left in the buffer.
    unsigned int get24Bits();
    void resetByteCounter() { byteCounter = 0; }
    unsigned int getByteCounter() { return byteCounter; }
    // Reads and drops bytes until `length` bytes have been read since reset.
    void skipTo(unsigned int length);

private:
    unsigned int nextByte();

    Stream* str;
    unsigned int buf;
    unsigned int bufLen;
    unsigned int nBytesRead;
    unsigned int byteCounter;
};

#endif
