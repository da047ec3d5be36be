// Every byte the parser reads, raw or decoded, comes through a Stream. A chain has a base
// stream (file window, memory, or the continuation of an enclosing stream) at the bottom, an
// optional decrypting stream, and one decoding filter per Filter name on top. Deleting the
// outermost stream deletes the whole chain. Nothing here locks: one thread per document.
#ifndef JX_PDF_STREAM_H
#define JX_PDF_STREAM_H

#include "pdf/CryptAlgorithm.h"
#include "pdf/Object.h"

#include <atomic>
#include <cstdio>
#include <memory>

class BaseStream;
class GString;
class Dict;
class StreamDecodeCache;

enum StreamFilterKind {
    strFile = 0,
    strASCIIHex = 1,
    strASCII85 = 2,
    strLZW = 3,
    strRunLength = 4,
    strCCITTFax = 5,
    strDCT = 6,
    strFlate = 7,
    strJBIG2 = 8,
    strJPX = 9,
    strWeird = 10 // memory, EOF, buffer, decrypting and encoding streams
};

enum StreamColorSpaceMode {
    streamCSNone = 0,
    streamCSDeviceGray = 1,
    streamCSDeviceRGB = 2,
    streamCSDeviceCMYK = 3
};

// The stop flag of the conversion drawing a page on this thread (null: none). Decoders whose
// work a few bytes of a file can make large look at it, so that a stop need not wait for them.
bool streamStopRequested();
// Names the flag for this thread while it lives; a null flag leaves the one named before.
class StreamStopScope {
public:
    explicit StreamStopScope(const std::atomic<bool>* flag);
    ~StreamStopScope();
    StreamStopScope(const StreamStopScope&) = delete;
    StreamStopScope& operator=(const StreamStopScope&) = delete;

private:
    const std::atomic<bool>* saved;
};

// Upper bound on a decoded dimension or buffer size taken from a file before allocating.
const int streamMaxAllocSize = 0x40000000;
// Longest Filter array that is built into a chain; a longer one gives empty data.
const int streamMaxFilters = 64;

class Stream {
public:
    Stream();
    virtual ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Holders are Objects; the last one to free the object deletes the chain.
    int incRef() { return ++holderCount; }
    int decRef() { return --holderCount; }

    virtual StreamFilterKind getKind() = 0;
    // (Re)starts the decoded data from its beginning; resetting the top restarts the chain.
    virtual void reset() = 0;
    virtual void close();
    // Next byte 0..255, or -1 at (and after) the end.
    virtual int getChar() = 0;
    // What the next getChar will return, consuming nothing.
    virtual int lookChar() = 0;
    // Output before a predictor; only predictor sources override it.
    virtual int getRawChar();
    // Up to size bytes into buf; fewer only at the end. size < 1 reads nothing.
    virtual int getBlock(char* buf, int size);
    // One line without its end (LF, CR or CR LF), NUL-terminated; null at the end or when
    // size < 1.
    virtual char* getLine(char* buf, int size);
    // Offset in the raw data at the bottom of the chain.
    virtual int getPos() = 0;
    // dir >= 0: pos bytes from the window start; dir < 0: pos bytes before the end.
    virtual void setPos(unsigned int pos, int dir = 0) = 0;
    // PostScript that re-creates the decoding (owned by the caller), or null.
    virtual GString* getPSFilter(int psLevel, const char* indent);
    virtual bool isBinary(bool last = true) = 0;
    virtual BaseStream* getBaseStream() = 0;
    // The stream under all decoding filters (decrypting or base stream).
    virtual Stream* getUndecodedStream() = 0;
    virtual Dict* getDict() = 0;
    virtual bool isEncoder() { return false; }
    // Only image filters that know better change the two outputs.
    virtual void getImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode);
    // The stream this one reads from, or null.
    virtual Stream* getNextStream() { return nullptr; }

    // Wraps this stream in the filters named by dict's Filter/F with DecodeParms/DP and
    // returns the outermost one (this stream when none applies). The result owns this stream.
    Stream* addFilters(Object* dict);

private:
    Stream* makeFilter(char* name, Stream* str, Object* params);

    int holderCount;
};

// The decoders live in a library above the parser. It installs the chain builder (normally
// Stream::addFilters) when it is linked; the parser builds every chain through this call.
using StreamFilterChainBuilder = Stream* (*)(Stream* str, Object* dict);
void setStreamFilterChainBuilder(StreamFilterChainBuilder builder);
// builder(str, dict); without a builder a stream naming a filter reads as empty, with an
// error, rather than handing out undecoded bytes.
Stream* buildStreamFilterChain(Stream* str, Object* dict);

//------------------------------------------------------------------------
// Base streams: raw bytes at the bottom of a chain. Each takes over its dictionary Object
// (the creator hands its reference over) and frees it when destroyed.
//------------------------------------------------------------------------

class BaseStream : public Stream {
public:
    BaseStream(Object* dictA);
    ~BaseStream() override;

    // A new base stream over a window of the same data: from start, length bytes when
    // limited, else to the end. Takes over dictA, except when it returns null: then dictA
    // stays the caller's.
    virtual Stream* makeSubStream(unsigned int start, int limited, unsigned int length,
                                  Object* dictA) = 0;
    virtual GString* getFileName() { return nullptr; }
    virtual unsigned int getStart() = 0;
    virtual void moveStart(int delta) = 0;
    // The cache of decoded bytes shared by the windows of one file, or null (memory and
    // embedded streams, whose bytes may change under the same offsets).
    virtual StreamDecodeCache* getDecodeCache() { return nullptr; }
    // The window's length; false when it runs to the end of the data.
    virtual bool getWindowLength(unsigned int* /*length*/) { return false; }

    bool isBinary(bool last = true) override { return last; }
    BaseStream* getBaseStream() override { return this; }
    Stream* getUndecodedStream() override { return this; }
    // Null when the dictionary object is not a dictionary.
    Dict* getDict() override;

protected:
    Object streamDict;
};

// A buffered window of an open file. The FILE is the document's and is shared by all its
// FileStreams; each reads at its own offsets (pread), so nested and interleaved reads of one
// file never disturb each other and the FILE's own position is never used.
// Offsets are unsigned 32-bit: files of 4 GiB or more are not supported.
class FileStream : public BaseStream {
public:
    FileStream(FILE* fA, unsigned int startA, int limitedA, unsigned int lengthA, Object* dictA);
    ~FileStream() override;

    StreamFilterKind getKind() override { return strFile; }
    void reset() override;
    void close() override;
    int getChar() override { return (readPos == readEnd && !fillBuf()) ? -1 : (*readPos++ & 0xff); }
    int lookChar() override { return (readPos == readEnd && !fillBuf()) ? -1 : (*readPos & 0xff); }
    int getBlock(char* blk, int size) override;
    int getPos() override { return (int)(readBufOffset + (unsigned int)(readPos - readBuf)); }
    void setPos(unsigned int pos, int dir = 0) override;
    Stream* makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                          Object* dictA) override;
    unsigned int getStart() override { return rangeStart; }
    void moveStart(int delta) override;
    StreamDecodeCache* getDecodeCache() override { return decodeCache.get(); }
    bool getWindowLength(unsigned int* length) override;
    // A window that keeps its decoded streams in the cache given: that of another window of
    // the file, or of another opening of the same file.
    FileStream(FILE* fA, unsigned int startA, bool limitedA, unsigned int lengthA, Object* dictA,
               std::shared_ptr<StreamDecodeCache> cacheA);

private:
    // Large enough that a page's objects and a font's data take a few reads, small enough
    // for the many short-lived windows of one document.
    static constexpr unsigned int bufSize = 16384;
    static constexpr unsigned int firstFillSize = 1024;

    bool fillBuf();
    // Offset of the first byte after the window (2^32 when unlimited).
    unsigned long long windowEnd() const;
    // Moves the read position to pos, keeping the buffered bytes when they cover it.
    void seekTo(unsigned int pos);

    FILE* fileHandle;
    unsigned int rangeStart;
    bool rangeLimited;
    unsigned int rangeLength;
    // Allocated at the first read, sized to the window when that is smaller.
    char* readBuf;
    unsigned int readBufCapacity;
    // Bytes the next read of an open-ended window asks for.
    unsigned int fillSize = firstFillSize;
    char* readPos;
    char* readEnd;
    unsigned int readBufOffset;
    std::shared_ptr<StreamDecodeCache> decodeCache;
};

// A window of a memory buffer. The buffer stays the caller's unless ownsData is set.
class MemStream : public BaseStream {
public:
    MemStream(char* bufA, unsigned int startA, unsigned int lengthA, Object* dictA);
    ~MemStream() override;

    StreamFilterKind getKind() override { return strWeird; }
    void reset() override;
    void close() override {}
    int getChar() override { return cursor < dataEnd ? (*cursor++ & 0xff) : -1; }
    int lookChar() override { return cursor < dataEnd ? (*cursor & 0xff) : -1; }
    int getBlock(char* blk, int size) override;
    int getPos() override { return (int)(cursor - data); }
    void setPos(unsigned int pos, int dir = 0) override;
    Stream* makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                          Object* dictA) override;
    unsigned int getStart() override { return rangeStart; }
    void moveStart(int delta) override;

private:
    char* data;
    unsigned int rangeStart;
    unsigned int rangeLength;
    char* dataEnd;
    char* cursor;
    bool ownsData;
};

// Continues reading an enclosing stream from where it stands (inline images, object
// streams). It never resets, closes or deletes that stream.
class EmbedStream : public BaseStream {
public:
    EmbedStream(Stream* strA, Object* dictA, int limitedA, unsigned int lengthA);
    ~EmbedStream() override;

    StreamFilterKind getKind() override { return outer->getKind(); }
    void reset() override {}
    int getChar() override;
    int lookChar() override;
    int getBlock(char* blk, int size) override;
    int getPos() override { return outer->getPos(); }
    void setPos(unsigned int pos, int dir = 0) override;
    Stream* makeSubStream(unsigned int startA, int limitedA, unsigned int lengthA,
                          Object* dictA) override;
    unsigned int getStart() override;
    void moveStart(int delta) override;

private:
    Stream* outer;
    bool rangeLimited;
    unsigned int remaining;
};

//------------------------------------------------------------------------
// Filters
//------------------------------------------------------------------------

// Base of every decoding filter and of the decrypting stream. Concrete filters delete
// their input in their own destructors.
class FilterStream : public Stream {
public:
    FilterStream(Stream* inputA);
    ~FilterStream() override;

    void close() override;
    int getPos() override { return input->getPos(); }
    // Filters cannot seek: reports and moves nothing.
    void setPos(unsigned int pos, int dir = 0) override;
    BaseStream* getBaseStream() override { return input->getBaseStream(); }
    Stream* getUndecodedStream() override { return input->getUndecodedStream(); }
    Dict* getDict() override { return input->getDict(); }
    Stream* getNextStream() override { return input; }

    // True once decoding met data it could not decode as it stands, until the next reset: it
    // stopped there, or went on from bytes it had to make up. What the filter delivered is
    // whole only up to the damage.
    bool metDamage() const { return decodeDamaged; }
    // Whether any filter of the chain that ends in str met damage.
    static bool chainMetDamage(Stream* str);

protected:
    Stream* input;
    // Set by a filter on damaged data; cleared by its reset.
    bool decodeDamaged = false;
};

// Stands in for an unknown or bad filter: no data at all.
class EOFStream : public FilterStream {
public:
    EOFStream(Stream* inputA);
    ~EOFStream() override;

    StreamFilterKind getKind() override { return strWeird; }
    void reset() override {}
    int getChar() override { return -1; }
    int lookChar() override { return -1; }
    int getBlock(char*, int) override { return 0; }
    GString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool = true) override { return false; }
};

// A fixed look-ahead window over its input.
class BufStream : public FilterStream {
public:
    // bufSizeA is clamped to 1..streamMaxAllocSize/4 entries.
    BufStream(Stream* inputA, int bufSizeA);
    ~BufStream() override;

    StreamFilterKind getKind() override { return strWeird; }
    void reset() override;
    int getChar() override;
    int lookChar() override;
    GString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool = true) override;
    // Entry idx of the look-ahead; -1 outside 0..size-1.
    int lookChar(int idx);

private:
    int* lookAhead;
    int lookAheadSize;
};

#endif
