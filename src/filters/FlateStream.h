#pragma once

#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"

#include <cstdint>
#include <vector>

class StreamPredictor;

// One slot of a Huffman lookup table: the length of the code that ends here (0: none) and the
// symbol it decodes. A codeLen above 15 links a primary slot to its sub-table: the sub-table
// starts at entry `value` and is indexed by the next codeLen - 16 bits.
struct FlateCodeEntry {
    unsigned short codeLen;
    unsigned short value;
};

// A Huffman table in two levels: a primary table indexed by the next min(maxLen, 9) input bits,
// in arrival order, holding every code that short; each longer code's slot links to a
// sub-table indexed by the bits after those. Building it costs a few hundred slots per block
// instead of 2^maxLen.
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
    // The input's position less the bytes read ahead and not yet used.
    int getPos() override;

    static const FlateRangeEntry lengthDecode[31];
    static const FlateRangeEntry distDecode[30];
    static const int codeLenCodeMap[19];
    static const FlateHuffmanTab fixedLitCodeTab;
    static const FlateHuffmanTab fixedDistCodeTab;
    // Bits indexing a primary table; codes up to this long are found with one lookup.
    static constexpr int primaryBits = 9;

private:
    static const int windowSize = 32768;
    static const int windowMask = windowSize - 1;

    // Decodes the next run into the window (pending bytes from windowIndex), recording it
    // when the stream's bytes are to be kept.
    void readSome();
    void decodeSome();
    // Decodes a compressed block's codes into the window from *to while at least 8 input
    // bytes are buffered and fewer than `batch` bytes were produced, advancing *to and
    // *produced.
    enum FastStatus { fastInputShort, fastBatchFull, fastEndOfBlock, fastBad };
    FastStatus decodeFast(int* to, int* produced, int batch);
    // Copies a match of `length` bytes from `dist` back to the window at `to`, `produced`
    // bytes into the current run; returns the position after it.
    int putMatch(int to, int produced, int dist, int length);
    // At the end of the data: keeps the recorded bytes when nothing was reported.
    void finishDecode();
    bool startBlock();
    void loadFixedCodes();
    bool readDynamicCodes();
    // Room for one dynamic table, kept from block to block so that tiny blocks do not pay an
    // allocation each.
    struct TableStore {
        FlateCodeEntry* codes = nullptr;
        int capacity = 0;
    };

    // Builds tab in store's memory; false, building nothing, for an over-subscribed set.
    bool compHuffmanCodes(const int* lengths, int n, FlateHuffmanTab* tab, TableStore* store);
    int getHuffmanCodeWord(const FlateHuffmanTab* tab);
    int getCodeWord(int bits);
    void clearCodeTables();
    // Tops the bit buffer up to at least 56 bits in one load when 8 input bytes are buffered;
    // otherwise leaves it to fetchByte.
    void refillBits();
    bool fetchByte();
    bool refillInput();

    StreamPredictor* rowPredictor = nullptr;
    unsigned char window[windowSize];
    int windowIndex = 0;
    // Window bytes written since the reset, up to the window size.
    int written = 0;
    int pending = 0;
    // Bits fetched and not yet used, first in the low bits; those above bitCount are zero.
    uint64_t bitBuf = 0;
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
    // Input read ahead in blocks, since a call per byte dominated decoding. Only when
    // nothing else reads the input after this filter: an inline image's data is followed by
    // the rest of its content stream, which must not be consumed.
    bool readAhead = false;
    // Decoding a stream of the file that was decoded before records its bytes in the file's
    // cache; later resets read them from there (`cached`) instead of inflating again.
    StreamDecodeCache* decodeCache = nullptr; // the file's, outlives this filter
    StreamDecodeCache::Key cacheKey;
    StreamDecodeCache::Data cached;
    size_t cachedPos = 0;
    bool recording = false;
    // The recording is kept for the stream's next read (StreamDecodeCache::KeepForNextRead),
    // up to recordRoom bytes.
    bool forNextRead = false;
    size_t recordRoom = 0;
    // A first decode tells the cache its length when it reaches the end.
    bool noteLengthAtEnd = false;
    size_t decodedBytes = 0; // since the reset
    bool damaged = false;    // something was reported since the reset: never kept
    // The Adler-32 sum of the bytes decoded since the reset, checked against the one the data
    // ends with: a changed byte can decode to other bytes without any code going wrong.
    uint32_t adlerA = 1, adlerB = 0;
    bool sumChecked = false;
    void addToSum(const unsigned char* p, int n);
    void checkSum();
    std::vector<unsigned char> record;
    unsigned char* inPos = inBuf;
    unsigned char* inEnd = inBuf;
    unsigned char inBuf[4096];
};
