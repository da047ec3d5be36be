// JXString storage, construction, appending and inserting.
#include "foundation/JXString.h"

#include "foundation/JXCopyShort.h"
#include "foundation/JXLog.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_small_alloc.h"
#include "foundation/jx_utf8.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;

// The capacity rule below, without its loop: the next power of two above n (at least 8) below
// 1 MiB, then the next multiple of 1 MiB above n.
inline int64_t capacityFor(int64_t n) {
    // n | 7 keeps the builtin away from zero, for which it is undefined, and sets the minimum of
    // 8. The result is above n, which leaves room for the terminator: 7 gives 8, 8 gives 16.
    if (n < kMiB)
        return int64_t(1) << (64 - __builtin_clzll(static_cast<unsigned long long>(n | 7)));
    return (n & ~(kMiB - 1)) + kMiB;
}

// Compares the highest set bit, or the number of whole MiB. Lengths on either side of 1 MiB never
// match: capacities end at 1 MiB below it and start at 2 MiB from it.
inline bool sameCapacity(int64_t a, int64_t b) {
    if (a < kMiB && b < kMiB)
        return __builtin_clzll(static_cast<unsigned long long>(a | 7)) ==
               __builtin_clzll(static_cast<unsigned long long>(b | 7));
    return a >= kMiB && b >= kMiB && (a >> 20) == (b >> 20);
}

} // namespace

int64_t JXStringCapacityForLength(int64_t n) {
    return capacityFor(n < 0 ? 0 : n);
}

// ---------------------------------------------------------------------------------------------
// storage

void JXString::_resizeData(int64_t n) {
    // byteLength is left to the caller and on entry must still be the old length: it tells the old
    // capacity and how many bytes to keep. The character count is dropped even when the buffer
    // stays.
    characterCount = -1;
    if (n < 0)
        n = 0;
    // The capacity follows from the length, so the current buffer is kept while the new
    // length needs the same capacity.
    if (buffer && sameCapacity(n, byteLength))
        return;
    int64_t capacity = capacityFor(n);
    int64_t keep = buffer ? (n < byteLength ? n : byteLength) : 0;
    if (capacity <= kInlineBytes) {
        // Zeroed past the kept bytes, as a fresh heap buffer would be.
        if (buffer != inlineBytes_ && buffer != nullptr) {
            char* old = buffer;
            // Read first: the capacity lies in the inline bytes that the copy is about to
            // overwrite.
            int64_t oldCapacity = heapCapacity();
            memcpy(inlineBytes_, old, static_cast<size_t>(keep));
            freeHeap(old, oldCapacity);
        }
        memset(inlineBytes_ + keep, 0, static_cast<size_t>(kInlineBytes - keep));
        buffer = inlineBytes_;
        return;
    }
    char* fresh;
    if (capacity <= static_cast<int64_t>(kJXSmallAllocMax)) {
        // Most heap texts are a few words: the small-block cache serves them without a lock.
        fresh = static_cast<char*>(jx_small_alloc(static_cast<size_t>(capacity)));
        memset(fresh, 0, static_cast<size_t>(capacity));
    } else {
        fresh = static_cast<char*>(jx_try_calloc(static_cast<size_t>(capacity), 1));
        if (!fresh)
            throw std::bad_alloc();
    }
    // The old text is copied out before dropBuffer gives it up, and the new capacity is recorded
    // only afterwards, because it goes into the inline bytes, where the old text or the old
    // capacity may still be.
    if (buffer) {
        memcpy(fresh, buffer, static_cast<size_t>(keep));
        fresh[keep] = '\0';
        dropBuffer();
    }
    buffer = fresh;
    setHeapCapacity(capacity);
}

// While the text is on the heap, the inline bytes hold the capacity of its block; the value means
// nothing while buffer points to inlineBytes_. memcpy avoids reading a char array as an int64_t.
int64_t JXString::heapCapacity() const {
    int64_t capacity;
    memcpy(&capacity, inlineBytes_, sizeof capacity);
    return capacity;
}

void JXString::setHeapCapacity(int64_t capacity) {
    memcpy(inlineBytes_, &capacity, sizeof capacity);
}

// The capacity picks the allocator, by the same limit as in _resizeData, so it must be the one the
// block was allocated with.
void JXString::freeHeap(char* block, int64_t capacity) {
    if (capacity <= static_cast<int64_t>(kJXSmallAllocMax))
        jx_small_free(block, static_cast<size_t>(capacity));
    else
        free(block);
}

// Requires a heap buffer, since it reads the stored capacity. byteLength stays as it was and is
// the caller's to reset.
void JXString::dropHeapBuffer() {
    char* old = buffer;
    buffer = nullptr;
    freeHeap(old, heapCapacity());
}

// bytes must not lie in this string's own buffer, which is given up before they are read.
// byteLength goes to 0 first so that appendBytes starts at the front.
void JXString::setBytes(char const* bytes, int64_t n) {
    byteLength = 0;
    dropBuffer();
    appendBytes(bytes, n);
}

// Adds the bytes as they are, NULs included, and puts a terminator behind them. Even n = 0 leaves
// a non-null buffer.
void JXString::appendBytes(char const* bytes, int64_t n) {
    if (n < 0)
        n = 0;
    if (n > INT64_MAX - byteLength - 1)
        throw std::bad_alloc();
    int64_t total = byteLength + n;
    if (buffer != nullptr) {
        if (!sameCapacity(total, byteLength)) {
            appendBytesResizing(bytes, n);
            return;
        }
        // The buffer has room; the bytes may be our own, so copied as by memmove.
        if (n < kInlineBytes)
            JXCopyShort(buffer + byteLength, bytes, n);
        else
            memmove(buffer + byteLength, bytes, static_cast<size_t>(n));
    } else {
        // At exactly kInlineBytes the text would fit but its terminator would not.
        if (total >= kInlineBytes) {
            appendBytesResizing(bytes, n);
            return;
        }
        // A short first text goes straight into the inline bytes, zeroed past it as a fresh
        // buffer is.
        memset(inlineBytes_, 0, sizeof inlineBytes_);
        JXCopyShort(inlineBytes_ + byteLength, bytes, n);
        buffer = inlineBytes_;
    }
    byteLength = total;
    buffer[total] = '\0';
    characterCount = -1;
}

void JXString::appendBytesResizing(char const* bytes, int64_t n) {
    // bytes may point into our own buffer, which the resize can move.
    bool own = buffer && bytes >= buffer && bytes < buffer + byteLength + 1;
    // Kept as an offset, since the address is stale once the buffer moves; a pointer to the
    // terminator also counts as our own.
    int64_t offset = own ? bytes - buffer : 0;
    _resizeData(byteLength + n);
    if (own)
        bytes = buffer + offset;
    if (n > 0)
        memmove(buffer + byteLength, bytes, static_cast<size_t>(n));
    byteLength += n;
    buffer[byteLength] = '\0';
    characterCount = -1;
}

// index counts bytes, not characters, and is clamped to the text: below 0 inserts in front, past
// the end appends.
void JXString::insertBytes(char const* bytes, int64_t n, int64_t index) {
    if (n <= 0)
        return;
    if (index < 0)
        index = 0;
    if (index > byteLength)
        index = byteLength;
    bool own = buffer && bytes >= buffer && bytes < buffer + byteLength + 1;
    char* temp = nullptr;
    // Making room shifts the tail and may move the buffer, and either could change the source
    // bytes, so a piece of this string is set aside first.
    if (own) {
        temp = static_cast<char*>(jx_try_malloc(static_cast<size_t>(n)));
        if (!temp)
            throw std::bad_alloc();
        memcpy(temp, bytes, static_cast<size_t>(n));
        bytes = temp;
    }
    _resizeData(byteLength + n);
    // The tail moves up before the gap is filled: inserting "cd" at 2 into "abef" gives "abefef",
    // then "abcdef". It takes memmove because the two places can overlap.
    memmove(buffer + index + n, buffer + index, static_cast<size_t>(byteLength - index));
    memcpy(buffer + index, bytes, static_cast<size_t>(n));
    byteLength += n;
    buffer[byteLength] = '\0';
    characterCount = -1;
    free(temp);
}

// ---------------------------------------------------------------------------------------------
// construction

JXString::JXString(char const* format, ...) : JXString() {
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

namespace {

// Formats wide text with growing buffers and converts it to UTF-8 (C allocator, caller frees);
// null when it cannot.
char* formatWide(wchar_t const* format, va_list args) {
    if (!format || !format[0])
        return nullptr;
    size_t size = 256;
    // vswprintf does not tell the size it needs, so the buffer doubles from 256 to 65536 wide
    // characters. A longer text, or one that cannot be formatted, ends in null after the ninth
    // try.
    for (int attempt = 0; attempt < 9; attempt++, size *= 2) {
        wchar_t* wide = static_cast<wchar_t*>(jx_try_malloc(size * sizeof(wchar_t)));
        if (!wide)
            return nullptr;
        va_list copy;
        va_copy(copy, args);
        int n = vswprintf(wide, size, format, copy);
        va_end(copy);
        // An empty result also returns null, which the callers treat as nothing to append.
        if (n >= 0 && static_cast<size_t>(n) <= size - 1) {
            char* utf8 =
                n > 0 ? jx_utf8_from_wchar_ICONV(wide, static_cast<unsigned long>(n)) : nullptr;
            free(wide);
            return utf8;
        }
        free(wide);
    }
    return nullptr;
}

} // namespace

JXString::JXString(wchar_t const* format, ...) : JXString() {
    va_list args;
    va_start(args, format);
    char* utf8 = formatWide(format, args);
    va_end(args);
    if (utf8) {
        appendBytes(utf8, static_cast<int64_t>(strlen(utf8)));
        free(utf8);
    }
}

// A negative n reads to the terminator; otherwise n is an upper limit and a NUL ends the text
// earlier: 3 with "abcdef" gives "abc", 10 with "ab" gives "ab".
JXString::JXString(long n, char const* text) : JXString() {
    if (!text)
        return;
    // Never reads past n bytes: the text need not be terminated within them.
    if (n >= 0 && n < kInlineBytes) {
        // A glyph's text, a byte or a few: looked through and copied into the inline bytes
        // here, as appendBytes would leave them (zeroed past the text), without its calls.
        int64_t len = 0;
        while (len < n && text[len] != '\0')
            len++;
        memset(inlineBytes_, 0, sizeof inlineBytes_);
        JXCopyShort(inlineBytes_, text, len);
        buffer = inlineBytes_;
        byteLength = len;
        return;
    }
    int64_t len =
        static_cast<int64_t>(n >= 0 ? strnlen(text, static_cast<size_t>(n)) : strlen(text));
    appendBytes(text, len);
}

JXString::JXString(long, wchar_t const*) : JXString() {}

// Copies byteLength bytes, so NULs inside the text survive. The base is default-constructed, not
// copied: the new object takes over none of the other's JXObject state.
JXString::JXString(JXString const& other)
    : JXObject(), byteLength(0), buffer(nullptr), characterCount(-1) {
    if (other.buffer)
        appendBytes(other.buffer, other.byteLength);
}

JXString::JXString(JXString* source) : JXString() {
    if (source && source->buffer && source->byteLength > 0)
        appendBytes(source->buffer, source->byteLength);
}

// Takes a byte range clamped to the source: of 5 bytes, start 3 and count 10 give the last 2. A
// negative count or a start past the end adds nothing.
JXString::JXString(JXString* source, int start, long count) : JXString() {
    if (!source || !source->buffer || source->byteLength <= 0)
        return;
    int64_t from = start < 0 ? 0 : start;
    if (from > source->byteLength)
        from = source->byteLength;
    int64_t n = count < 0 ? 0 : count;
    if (n > source->byteLength - from)
        n = source->byteLength - from;
    appendBytes(source->buffer + from, n);
}

JXString::JXString(JXString* first, JXString* second) : JXString() {
    if (first && first->buffer)
        appendBytes(first->buffer, first->byteLength);
    if (second && second->buffer)
        appendBytes(second->buffer, second->byteLength);
}

// The new object is the caller's to release, unlike the autoreleased results of the factories
// below.
JXObject* JXString::copy() {
    return new JXString(this);
}

JXString* JXString::retain() {
    JXObject::retain();
    return this;
}

char const* JXString::idClassName() {
    return typeid(JXString*).name();
}

char const* JXString::className() {
    return "JXString";
}

// With logging off no text is built. Otherwise the text goes to keepDescription and is not freed
// here, because the caller gets the same pointer.
char const* JXString::descriptionN(int level) {
    if (!JXLogIsEnabled())
        return idClassName();
    char* tab = _newTabSpace(level);
    size_t size = strlen(tab) + static_cast<size_t>(byteLength) + 64 + 32;
    char* text = static_cast<char*>(jx_try_malloc(size));
    if (text)
        snprintf(text, size, "%s<%s 0x%p> buffer=[%s], bufferSize=%d", tab, idClassName(),
                 static_cast<void*>(this), buffer ? buffer : "null", static_cast<int>(byteLength));
    free(tab);
    keepDescription(text);
    return text ? text : idClassName();
}

// ---------------------------------------------------------------------------------------------
// factories

JXString* JXString::InitWithFormat(char const* format, ...) {
    va_list args;
    va_start(args, format);
    JXString* s = JXString::InitWithFormatExtendV(format, args);
    va_end(args);
    return s;
}

// The result is autoreleased, so a caller that wants to keep it has to retain it. The same holds
// for the _JXString and stringByAppending functions below.
JXString* JXString::InitWithFormatExtendV(char const* format, va_list args) {
    JXString* s = new JXString();
    s->appendFormatV(format, args);
    s->autorelease();
    return s;
}

JXString* _JXString(char const* format, ...) {
    va_list args;
    va_start(args, format);
    JXString* s = JXString::InitWithFormatExtendV(format, args);
    va_end(args);
    return s;
}

JXString* _JXString(wchar_t const* format, ...) {
    JXString* s = new JXString();
    va_list args;
    va_start(args, format);
    char* utf8 = formatWide(format, args);
    va_end(args);
    if (utf8) {
        s->appendChars(utf8);
        free(utf8);
    }
    s->autorelease();
    return s;
}

JXString* _JXString(long n, char const* text) {
    JXString* s = (n == 0 || !text) ? new JXString() : new JXString(n, text);
    s->autorelease();
    return s;
}

JXString* _JXString(JXString value) {
    JXString* s = new JXString(value);
    s->autorelease();
    return s;
}

JXString* _JXString(int value) {
    return _JXString("%d", value);
}

// %lf prints six decimals: in the C locale 1.5 becomes "1.500000".
JXString* _JXString(double value) {
    return _JXString("%lf", value);
}

JXString* JXString::stringByAppendingFormat(char const* format, ...) {
    va_list args;
    va_start(args, format);
    JXString* s = stringByAppendingFormatV(format, args);
    va_end(args);
    return s;
}

// Works on a copy, so this string stays unchanged and its own text may be among the arguments.
JXString* JXString::stringByAppendingFormatV(char const* format, va_list args) {
    JXString* s = new JXString(*this);
    s->appendFormatV(format, args);
    s->autorelease();
    return s;
}

// ---------------------------------------------------------------------------------------------
// formatting and appending

void JXString::appendFormatV(char const* format, va_list args) {
    if (!format || !format[0])
        return;
    // Literal text around at most one plain %s, as the writers' formats are, appends the same
    // bytes as vsnprintf without formatting.
    char const* directive = strchr(format, '%');
    if (!directive) {
        appendBytes(format, static_cast<int64_t>(strlen(format)));
        return;
    }
    // Only a bare %s with no later % qualifies: "<b>%s</b>" becomes three appends, while "%5s" and
    // "%s=%d" take the vsnprintf path.
    if (directive[1] == 's' && !strchr(directive + 2, '%')) {
        va_list peek;
        va_copy(peek, args);
        char const* text = va_arg(peek, char const*);
        va_end(peek);
        if (!text)
            text = "(null)";
        // A text inside this string could move with the first append.
        bool own = buffer && text >= buffer && text <= buffer + byteLength;
        // A text of our own falls through to vsnprintf, which writes it to separate memory before
        // anything is appended.
        if (!own) {
            appendBytes(format, directive - format);
            appendBytes(text, static_cast<int64_t>(strlen(text)));
            appendBytes(directive + 2, static_cast<int64_t>(strlen(directive + 2)));
            return;
        }
    }
    char local[1024];
    va_list again;
    // The first vsnprintf uses up args; a second run for a long text needs a list of its own.
    va_copy(again, args);
    int n = vsnprintf(local, sizeof local, format, args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n is the full length without the terminator: 1023 still fits local, 1024 takes a heap block
    // of 1025 bytes.
    if (n > 1023) {
        char* heap = static_cast<char*>(jx_try_malloc(static_cast<size_t>(n) + 1));
        if (heap) {
            vsnprintf(heap, static_cast<size_t>(n) + 1, format, again);
            appendBytes(heap, static_cast<int64_t>(strlen(heap)));
            free(heap);
        } else {
            appendBytes(local, static_cast<int64_t>(strlen(local)));
        }
    } else {
        appendBytes(local, static_cast<int64_t>(strlen(local)));
    }
    va_end(again);
}

void JXString::appendFormat(char const* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

// Adds to the text already there, exactly as appendFormat does; it does not start afresh.
void JXString::Format(char const* format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatV(format, args);
    va_end(args);
}

void JXString::appendChar(char c) {
    appendBytes(&c, 1);
}

void JXString::appendChars(char const* text) {
    if (!text || !text[0])
        return;
    appendBytes(text, static_cast<int64_t>(strlen(text)));
}

void JXString::appendChars(char const* text, long n) {
    if (!text)
        return;
    // Never reads past n bytes: the text need not be terminated within them.
    int64_t len =
        static_cast<int64_t>(n >= 0 ? strnlen(text, static_cast<size_t>(n)) : strlen(text));
    appendBytes(text, len);
}

// Stops at the first NUL, unlike the copying constructors, which take all byteLength bytes.
// Passing this string itself doubles it, since appendBytes copes with its own bytes.
void JXString::appendString(JXString* other) {
    if (!other || !other->buffer || other->byteLength <= 0)
        return;
    int64_t len =
        static_cast<int64_t>(strnlen(other->buffer, static_cast<size_t>(other->byteLength)));
    appendBytes(other->buffer, len);
}

JXString& JXString::operator+=(JXString& other) {
    if (other.buffer)
        appendChars(other.buffer);
    return *this;
}

JXString& JXString::operator+=(char* text) {
    appendChars(text);
    return *this;
}

// Without the early return, self-assignment would clear the text it is about to copy. The other
// text is taken up to its first NUL, and the JXObject part of this string stays as it is.
JXString& JXString::operator=(JXString const& other) {
    if (this == &other)
        return *this;
    if (length() > 0)
        clearString();
    if (other.buffer)
        appendChars(other.buffer);
    return *this;
}

// -1L picks the counted constructor; text alone would be read as a format, with its % signs
// interpreted. A null text empties the string.
JXString& JXString::operator=(char const* text) {
    // text may be our own buffer: copy it before emptying.
    JXString keep(-1L, text);
    if (length() > 0)
        clearString();
    if (keep.buffer)
        appendChars(keep.buffer);
    return *this;
}

JXString operator+(JXString const& first, JXString const& second) {
    JXString result(first);
    if (second.buffer)
        result.appendChars(second.buffer);
    return result;
}

JXString* JXString::stringByAppendingChar(char c) {
    JXString* s = new JXString(*this);
    s->appendChar(c);
    s->autorelease();
    return s;
}

JXString* JXString::stringByAppendingChars(char const* text) {
    JXString* s = new JXString(*this);
    s->appendChars(text);
    s->autorelease();
    return s;
}

JXString* JXString::stringByAppendingChars(char const* text, long n) {
    JXString* s = new JXString(*this);
    s->appendChars(text, n);
    s->autorelease();
    return s;
}

JXString* JXString::stringByAppendingString(JXString* other) {
    JXString* s = new JXString(*this);
    s->appendString(other);
    s->autorelease();
    return s;
}

void JXString::insertCharAtIndex(char c, int index) {
    insertBytes(&c, 1, index);
}

void JXString::insertCharsAtIndex(char const* text, int index) {
    if (!text)
        return;
    insertBytes(text, static_cast<int64_t>(strlen(text)), index);
}

void JXString::insertCharsAtIndex(char const* text, int index, long count) {
    if (!text || count <= 0)
        return;
    int64_t len = static_cast<int64_t>(strnlen(text, static_cast<size_t>(count)));
    insertBytes(text, len, index);
}

// Inserting a string into itself works through the copy insertBytes makes: "ab" at 1 gives "aabb".
void JXString::insertStringAtIndex(JXString* other, int index) {
    if (!other || !other->buffer)
        return;
    insertBytes(other->buffer, other->byteLength, index);
}

// dropBuffer comes first: a heap block's capacity lies in the inline bytes that the memset wipes.
// Afterwards buffer is not null, so the empty text can still be read as a C string.
void JXString::clearString() {
    dropBuffer();
    memset(inlineBytes_, 0, sizeof inlineBytes_);
    buffer = inlineBytes_;
    byteLength = 0;
    characterCount = -1;
}

// ---------------------------------------------------------------------------------------------
// counting

long JXString::length() {
    if (!buffer)
        return 0;
    // A negative count is out of date. The methods that change the text set it to -1, so repeated
    // calls without a change between them count the characters once.
    if (characterCount < 0) {
        int64_t n = jx_utf8_length(buffer, -1);
        characterCount = n > byteLength ? byteLength : n;
    }
    return static_cast<long>(characterCount);
}
