#pragma once

#include "pdf/Stream.h"

class StreamPredictor;

// One slot of a direct-lookup Huffman table: the length of the code that ends here (0: none)
// and the symbol it decodes.
struct FlateCodeEntry {
    unsigned short codeLen;
    unsigned short value;
};

// A Huffman table indexed by the next maxLen input bits, in arrival order (2^maxLen entries).
struct FlateHuffmanTab {
    const FlateCodeEntry* codes;
    int maxLen;
};

// Base value and extra-bit count of a length or distance symbol.
struct FlateRangeEntry {
    int extraBits;
    int base;
};

// The FlateDecode filter: a zlib stream inflated by our own decoder, optionally followed by a
// predictor. Bad data is reported through error() and ends the stream; nothing here throws
// except on allocation failure.
class FlateStream : public FilterStream {
public:
    // Predictor 1 means none; a predictor whose parameters are unacceptable is dropped.
    FlateStream(Stream* strA, int predictor, int columns, int colors, int bits);
    ~FlateStream() override;

    StreamFilterKind getKind() override;
    void reset() override;
    int getChar() override;
    int lookChar() override;
    int getRawChar() override;
    int getBlock(char* buf, int size) override;
    // PostScript that re-creates the decoding, owned by the caller; null when the language
    // level or a predictor rules it out.
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

    static const FlateRangeEntry lengthDecode[31];
    static const FlateRangeEntry distDecode[30];
    static const int codeLenCodeMap[19];
    static const FlateHuffmanTab fixedLitCodeTab;
    static const FlateHuffmanTab fixedDistCodeTab;

private:
    static const int windowSize = 32768;
    static const int windowMask = windowSize - 1;

    void readSome();
    bool startBlock();
    void loadFixedCodes();
    bool readDynamicCodes();
    // Room for one dynamic table, kept from block to block: allocating (and faulting in) up to
    // 128 KiB per block would let tiny blocks cost far more than their size.
    struct TableStore {
        FlateCodeEntry* codes = nullptr;
        int capacity = 0;
    };

    // Builds tab in store's memory; false, building nothing, for an over-subscribed set.
    bool compHuffmanCodes(const int* lengths, int n, FlateHuffmanTab* tab, TableStore* store);
    int getHuffmanCodeWord(FlateHuffmanTab* tab);
    int getCodeWord(int bits);
    void clearCodeTables();
    bool fetchByte();

    StreamPredictor* rowPredictor = nullptr;
    unsigned char window[windowSize];
    int windowIndex = 0;
    int pending = 0;
    unsigned int bitBuf = 0;
    int bitCount = 0;
    int codeLengths[288 + 30];
    FlateHuffmanTab litCodeTab = {nullptr, 0};
    FlateHuffmanTab distCodeTab = {nullptr, 0};
    TableStore litStore;
    TableStore distStore;
    TableStore codeLenStore;
    bool compressedBlock = false;
    int storedLeft = 0;
    bool endOfBlock = true;
    bool atEnd = true;
};
