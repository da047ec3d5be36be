// Huffman side of the JBIG2 decoder: the table line format, the fifteen standard tables and
// the bit reader that decodes with them. The standard tables are read-only shared data.
#ifndef JX_FILTERS_INTERNAL_JBIG2HUFFMAN_H
#define JX_FILTERS_INTERNAL_JBIG2HUFFMAN_H

class Stream;

// rangeLen markers.
const unsigned int jbig2HuffmanLOW = 0xfffffffd;
const unsigned int jbig2HuffmanOOB = 0xfffffffe;
const unsigned int jbig2HuffmanEOT = 0xffffffff;

struct JBIG2HuffmanTable {
    int val;
    unsigned int prefixLen;
    unsigned int rangeLen;
    unsigned int prefix;
};

extern const JBIG2HuffmanTable huffTableA[], huffTableB[], huffTableC[], huffTableD[], huffTableE[],
    huffTableF[], huffTableG[], huffTableH[], huffTableI[], huffTableJ[], huffTableK[], huffTableL[],
    huffTableM[], huffTableN[], huffTableO[];

class JBIG2HuffmanDecoder {
public:
    JBIG2HuffmanDecoder();
    ~JBIG2HuffmanDecoder() {}
    JBIG2HuffmanDecoder(const JBIG2HuffmanDecoder&) = delete;
    JBIG2HuffmanDecoder& operator=(const JBIG2HuffmanDecoder&) = delete;

    // Borrowed; never reset or closed here.
    void setStream(Stream* strA) { str = strA; }
    // The next bit comes from the next input byte.
    void reset();
    // False for the out-of-band line, or when no line matches (the bits read are used up).
    bool decodeInt(int* x, const JBIG2HuffmanTable* table);
    // Past the end of the data every bit is 1.
    unsigned int readBits(unsigned int n);
    unsigned int readBit();
    // Sorts n lines (end line at index n) by prefix length and assigns canonical codes.
    static void buildTable(JBIG2HuffmanTable* table, unsigned int len);
    void resetByteCounter() { byteCounter = 0; }
    unsigned int getByteCounter() { return byteCounter; }

private:
    Stream* str;
    unsigned int buf;
    unsigned int bufLen;
    unsigned int byteCounter;
};

#endif
