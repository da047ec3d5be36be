/*
 * Supplies the default behaviour shared by the streams of a chain, plus two small filters and the
 * hook through which decoders are attached. Bytes are pulled from the top: a filter asks its input
 * for bytes, down to the base stream. The defaults for blocks and lines rest on getChar and
 * lookChar alone, so a new stream needs only those to support them. The stop flag is kept per
 * thread, while the chain builder is shared by the whole program.
 */
#include "pdf/Stream.h"

#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

namespace {
// Separate for each thread, so conversions on different threads do not stop one another.
thread_local const std::atomic<bool>* streamStopFlag = nullptr;
}

bool streamStopRequested() {
    // Relaxed order is enough because the flag is only a yes or no; no other data is read on the
    // strength of it.
    return streamStopFlag != nullptr && streamStopFlag->load(std::memory_order_relaxed);
}

// Remembers the previous flag even when the new one is null, so scopes can nest and the destructor
// can restore unconditionally.
StreamStopScope::StreamStopScope(const std::atomic<bool>* flag) : saved(streamStopFlag) {
    if (flag != nullptr) {
        streamStopFlag = flag;
    }
}

StreamStopScope::~StreamStopScope() {
    streamStopFlag = saved;
}

//------------------------------------------------------------------------
// Stream
//------------------------------------------------------------------------

Stream::Stream() : holderCount(1) {}

Stream::~Stream() {}

void Stream::close() {}

int Stream::getRawChar() {
    error(catInternal, -1, "Called getRawChar() on non-predictor stream");
    return -1;
}

// Reads byte by byte until size or the first negative value, so the count returned is short only
// at the end.
int Stream::getBlock(char* buf, int size) {
    int n = 0;
    while (n < size) {
        int c = getChar();
        if (c < 0) {
            break;
        }
        buf[n++] = (char)c;
    }
    return n;
}

// Stores at most size - 1 bytes, and a longer line continues in the next call: with size 4,
// "abcdef" and LF come back as "abc", "def" and then an empty line.
char* Stream::getLine(char* buf, int size) {
    if (size < 1 || lookChar() == -1) {
        return nullptr;
    }
    int i = 0;
    while (i < size - 1) {
        int c = getChar();
        if (c == -1 || c == '\n') {
            break;
        }
        if (c == '\r') {
            // Looks before consuming, so a lone CR ends the line without losing the first byte of
            // the next one.
            if (lookChar() == '\n') {
                getChar();
            }
            break;
        }
        buf[i++] = (char)c;
    }
    buf[i] = '\0';
    return buf;
}

GString* Stream::getPSFilter(int, const char*) {
    return new GString();
}

void Stream::getImageParams(int*, StreamColorSpaceMode*) {}

//------------------------------------------------------------------------
// BaseStream
//------------------------------------------------------------------------

BaseStream::BaseStream(Object* dictA) {
    // Takes the payload over without adding a reference; the destructor frees it, so the creator
    // must not.
    streamDict = *dictA;
}

BaseStream::~BaseStream() {
    streamDict.free();
}

Dict* BaseStream::getDict() {
    return streamDict.isDict() ? streamDict.getDict() : nullptr;
}

//------------------------------------------------------------------------
// FilterStream
//------------------------------------------------------------------------

FilterStream::FilterStream(Stream* inputA) : input(inputA) {}

// Walks from the outermost stream down. The cast skips streams that are not filters, and a base
// stream's null next stream ends the walk.
bool FilterStream::chainMetDamage(Stream* str) {
    for (; str; str = str->getNextStream()) {
        auto* filter = dynamic_cast<FilterStream*>(str);
        if (filter && filter->decodeDamaged) {
            return true;
        }
    }
    return false;
}

FilterStream::~FilterStream() {}

void FilterStream::close() {
    input->close();
}

void FilterStream::setPos(unsigned int, int) {
    error(catInternal, -1, "Called setPos() on FilterStream");
}

//------------------------------------------------------------------------
// EOFStream
//------------------------------------------------------------------------

EOFStream::EOFStream(Stream* inputA) : FilterStream(inputA) {}

EOFStream::~EOFStream() {
    delete input;
}

//------------------------------------------------------------------------
// BufStream
//------------------------------------------------------------------------

BufStream::BufStream(Stream* inputA, int bufSizeA) : FilterStream(inputA) {
    lookAheadSize = bufSizeA < 1 ? 1 : bufSizeA;
    if (lookAheadSize > streamMaxAllocSize / (int)sizeof(int)) {
        lookAheadSize = streamMaxAllocSize / (int)sizeof(int);
    }
    lookAhead = (int*)gmallocn(lookAheadSize, sizeof(int));
    // Until reset fills the window, lookChar reports the end of data.
    for (int i = 0; i < lookAheadSize; ++i) {
        lookAhead[i] = -1;
    }
}

BufStream::~BufStream() {
    gfree(lookAhead);
    delete input;
}

void BufStream::reset() {
    input->reset();
    // Filling the window moves the input ahead by lookAheadSize bytes, so getPos, which asks the
    // input, runs ahead of what was handed out.
    for (int i = 0; i < lookAheadSize; ++i) {
        lookAhead[i] = input->getChar();
    }
}

// Shifts the window by one entry for each byte: a, b, c returns a and becomes b, c, d. At the end
// of the input, -1 entries move forward until the front one is reached.
int BufStream::getChar() {
    int c = lookAhead[0];
    for (int i = 1; i < lookAheadSize; ++i) {
        lookAhead[i - 1] = lookAhead[i];
    }
    lookAhead[lookAheadSize - 1] = input->getChar();
    return c;
}

int BufStream::lookChar() {
    return lookAhead[0];
}

int BufStream::lookChar(int idx) {
    return (idx >= 0 && idx < lookAheadSize) ? lookAhead[idx] : -1;
}

bool BufStream::isBinary(bool) {
    return input->isBinary(true);
}

//------------------------------------------------------------------------
// The filter-chain hook
//------------------------------------------------------------------------

namespace {

// Null is a constant initializer, set before any start-up code runs, so a builder installed during
// start-up is not overwritten.
StreamFilterChainBuilder filterChainBuilder = nullptr;

bool namesFilter(Object* dict) {
    if (!dict->isDict()) {
        return false;
    }
    bool named = false;
    // F is the short form of Filter used by inline images.
    static const char* const keys[] = {"Filter", "F"};
    for (const char* key : keys) {
        Object obj;
        dict->dictLookup(key, &obj);
        named = named || !obj.isNull();
        obj.free();
    }
    return named;
}

} // namespace

void setStreamFilterChainBuilder(StreamFilterChainBuilder builder) {
    filterChainBuilder = builder;
}

Stream* buildStreamFilterChain(Stream* str, Object* dict) {
    if (filterChainBuilder) {
        return filterChainBuilder(str, dict);
    }
    if (namesFilter(dict)) {
        error(catInternal, -1, "No stream decoders in this program");
        return new EOFStream(str);
    }
    return str;
}
