// JXString substrings, searching, replacing and deleting.
#include "foundation/JXString.h"
#include "foundation/internal/JXStringInternal.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <cstdlib>
#include <cstring>
#include <new>

using jx_internal::autoreleasedBytes;
using jx_internal::byteOffsetOfCharacter;
using jx_internal::findBytes;

namespace jx_internal {

// The result is already autoreleased, so callers must not release it themselves. Null bytes give a
// string built without any text, and a negative n counts as 0.
JXString* autoreleasedBytes(char const* bytes, int64_t n) {
    JXString* s = bytes ? new JXString(static_cast<long>(n < 0 ? 0 : n), bytes) : new JXString();
    s->autorelease();
    return s;
}

// Steps over index characters by looking up the byte length of each from its lead byte. In "aéb"
// index 2 gives 1 + 2 = 3. An index past the end gives length.
int64_t byteOffsetOfCharacter(char const* text, int64_t length, int64_t index) {
    int64_t offset = 0;
    for (int64_t i = 0; i < index && offset < length; i++)
        offset += utf8_look_for_table[static_cast<unsigned char>(text[offset])];
    // A sequence cut off at the end of the text can carry offset beyond length, hence the clamp.
    return offset < length ? offset : length;
}

// Offsets are in bytes, and NULs are compared like other bytes. An empty pattern matches at from,
// as long as that is not past the end. Looking for "abc" in "abcabc" from 1 tries offsets 1 and 2
// and returns 3.
int64_t findBytes(char const* text, int64_t length, char const* pattern, int64_t patternLength,
                  int64_t from) {
    if (from < 0)
        from = 0;
    if (patternLength == 0)
        return from <= length ? from : -1;
    for (int64_t i = from; i + patternLength <= length; i++)
        if (memcmp(text + i, pattern, static_cast<size_t>(patternLength)) == 0)
            return i;
    return -1;
}

} // namespace jx_internal

namespace {

// Bytes of a range copied up to the first NUL.
JXString* bytesUpToNul(char const* start, int64_t n) {
    return autoreleasedBytes(start, static_cast<int64_t>(strnlen(start, static_cast<size_t>(n))));
}

// The bytes substringWithRange copies: [start, end) of the buffer, empty past the text.
_JXRange characterBytes(char const* buffer, int64_t byteLength, long count, _JXRange range) {
    if (!buffer || range.location >= count)
        return JXRangeMake(0, 0);
    // The range that comes in counts characters, the one returned counts bytes. For "aéb" (4
    // bytes, count 3) and range (1, 1), start is 1 and end is 1 + 2 = 3, giving (1, 2).
    int64_t location = range.location < 0 ? 0 : range.location;
    int64_t start = byteOffsetOfCharacter(buffer, byteLength, location);
    int64_t end = byteLength;
    // A negative length means up to the end, and a range reaching the last character keeps end at
    // byteLength without a second walk. Otherwise the walk goes on from start, so the bytes before
    // it are not stepped over again.
    if (range.length >= 0 && location + range.length < count)
        end = start + byteOffsetOfCharacter(buffer + start, byteLength - start, range.length);
    return JXRangeMake(start, end - start);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// substrings by character

JXString* JXString::substringWithRange(_JXRange range) {
    long count = length();
    if (!buffer || range.location >= count)
        return autoreleasedBytes("", 0);
    _JXRange bytes = characterBytes(buffer, byteLength, count, range);
    return autoreleasedBytes(buffer + bytes.location, bytes.length);
}

JXString* JXString::substringFromIndex(long index) {
    // Length -1 asks substringWithRange for everything up to the end.
    return substringWithRange(JXRangeMake(index < 0 ? 0 : index, -1));
}

JXString* JXString::substringToIndex(long n) {
    long count = length();
    if (!buffer || n == 0 || byteLength == 0)
        return autoreleasedBytes("", 0);
    // A negative n asks for the whole text, just as an n at or beyond the character count does.
    if (n < 0 || n >= count)
        return autoreleasedBytes(buffer, byteLength);
    return autoreleasedBytes(buffer, byteOffsetOfCharacter(buffer, byteLength, n));
}

// Returns a byte range, ready to be added to buffer: "éa" gives (0, 2), not (0, 1).
_JXRange JXString::firstCharsRange() {
    if (!buffer || byteLength == 0)
        return JXRangeMake(0, 0);
    return characterBytes(buffer, byteLength, length(), JXRangeMake(0, 1));
}

_JXRange JXString::lastCharsRange() {
    long count = length();
    if (!buffer || count == 0)
        return JXRangeMake(0, 0);
    return characterBytes(buffer, byteLength, count, JXRangeMake(count - 1, 1));
}

JXString* JXString::firstChars() {
    _JXRange bytes = firstCharsRange();
    // Without a buffer the range is (0, 0), and "" stands in so that no offset is added to a null
    // pointer.
    return autoreleasedBytes(buffer ? buffer + bytes.location : "", bytes.length);
}

JXString* JXString::lastChars() {
    _JXRange bytes = lastCharsRange();
    return autoreleasedBytes(buffer ? buffer + bytes.location : "", bytes.length);
}

// index counts characters. The result is a new NUL-terminated block that the caller has to free;
// an index out of range gives null.
char* JXString::charsAtIndex(long index) {
    if (!buffer || index < 0 || index >= length())
        return nullptr;
    int64_t start = byteOffsetOfCharacter(buffer, byteLength, index);
    int len = utf8_look_for_table[static_cast<unsigned char>(buffer[start])];
    if (len >= 5)
        return nullptr;
    // If the last sequence is cut short, just the bytes that exist are copied.
    if (len > byteLength - start)
        len = static_cast<int>(byteLength - start);
    char* out = static_cast<char*>(jx_try_calloc(static_cast<size_t>(len) + 1, 1));
    if (!out)
        throw std::bad_alloc();
    memcpy(out, buffer + start, static_cast<size_t>(len));
    return out;
}

// ---------------------------------------------------------------------------------------------
// substrings by byte

JXString* JXString::substringWithRangeChars(_JXRange range) {
    // Location and length count bytes here, unlike in substringWithRange. A negative location
    // starts at 0, a negative length runs to the end, and the copy stops at the first NUL.
    int64_t location = range.location < 0 ? 0 : range.location;
    if (!buffer || location >= byteLength)
        return autoreleasedBytes("", 0);
    int64_t n = byteLength - location;
    if (range.length >= 0 && range.length < n)
        n = range.length;
    return bytesUpToNul(buffer + location, n);
}

// Picks the same bytes as substringWithRangeChars but returns a raw block for the caller to free,
// and null instead of an empty string when the range starts past the end.
char* JXString::subcharsWithRangeChars(_JXRange range) {
    int64_t location = range.location < 0 ? 0 : range.location;
    if (!buffer || location >= byteLength)
        return nullptr;
    int64_t n = byteLength - location;
    if (range.length >= 0 && range.length < n)
        n = range.length;
    n = static_cast<int64_t>(strnlen(buffer + location, static_cast<size_t>(n)));
    char* out = static_cast<char*>(jx_try_calloc(static_cast<size_t>(n) + 1, 1));
    if (!out)
        throw std::bad_alloc();
    memcpy(out, buffer + location, static_cast<size_t>(n));
    return out;
}

// Byte-based, and the base of Left, Right and Mid. A negative count means up to the end, 0 gives
// an empty string, and a negative start gives an empty string too. NULs inside the range are kept,
// in contrast to substringWithRangeChars.
JXString* JXString::subString(int start, int count) {
    if (!buffer || start < 0 || start >= byteLength || count == 0)
        return autoreleasedBytes("", 0);
    int64_t n = byteLength - start;
    if (count >= 0 && count < n)
        n = count;
    return autoreleasedBytes(buffer + start, n);
}

JXString* JXString::Left(int n) {
    return subString(0, n);
}

JXString* JXString::Right(int n) {
    if (n <= 0 || n > byteLength)
        return autoreleasedBytes("", 0);
    // "hello" with n = 2 starts at 5 - 2 = 3 and gives "lo".
    return subString(static_cast<int>(byteLength - n), n);
}

JXString* JXString::Mid(int start) {
    return subString(start < 0 ? 0 : start, -1);
}

JXString* JXString::Mid(int start, int count) {
    if (start < 0)
        start = 0;
    // subString would read a negative count as "up to the end", so it is turned into 0 and gives
    // an empty string.
    if (count < 0)
        count = 0;
    return subString(start, count);
}

// ---------------------------------------------------------------------------------------------
// searching

_JXRange JXString::rangeOfChars(char const* text, long from) {
    if (!text)
        return JXRangeZero;
    int64_t n = static_cast<int64_t>(strlen(text));
    if (from < 0)
        from = 0;
    // Empty text is found at from without looking at the buffer, even when from lies past the end.
    if (n == 0)
        return JXRangeMake(from, 0);
    if (!buffer || n > byteLength || from + n > byteLength)
        return JXRangeZero;
    int64_t at = findBytes(buffer, byteLength, text, n, from);
    return at < 0 ? JXRangeZero : JXRangeMake(at, n);
}

_JXRange JXString::rangeOfString(JXString* other, long from) {
    if (!other || !other->buffer)
        return JXRangeZero;
    return rangeOfChars(other->buffer, from);
}

// Searches the full byteLength, including bytes after a NUL. Find and ReverseFind stop at the
// first NUL instead, and for c = '\0' they return the offset of that NUL.
long JXString::findChar(char c) {
    if (!buffer)
        return -1;
    void const* hit = memchr(buffer, c, static_cast<size_t>(byteLength));
    return hit ? static_cast<long>(static_cast<char const*>(hit) - buffer) : -1;
}

long JXString::Find(char c) {
    if (!buffer)
        return -1;
    char const* hit = strchr(buffer, c);
    return hit ? static_cast<long>(hit - buffer) : -1;
}

long JXString::ReverseFind(char c) {
    if (!buffer)
        return -1;
    char const* hit = strrchr(buffer, c);
    return hit ? static_cast<long>(hit - buffer) : -1;
}

long JXString::findString(JXString* other, int from) {
    // Empty search text counts as not found here, whereas containsString answers true for it.
    if (!buffer || !other || !other->buffer || other->byteLength == 0 || from < 0 ||
        from >= byteLength || buffer[from] == '\0')
        return -1;
    int64_t at = findBytes(buffer, byteLength, other->buffer, other->byteLength, from);
    return static_cast<long>(at);
}

bool JXString::containsString(JXString* other) {
    if (!other || !other->buffer)
        return false;
    if (other->byteLength == 0)
        return true;
    // Text with more characters than this one can't be inside it, which spares the byte scan.
    if (!buffer || other->length() > length())
        return false;
    return findBytes(buffer, byteLength, other->buffer, other->byteLength, 0) >= 0;
}

bool JXString::containsChars(char const* text) {
    if (!text)
        return false;
    if (!text[0])
        return true;
    if (!buffer)
        return false;
    return findBytes(buffer, byteLength, text, static_cast<int64_t>(strlen(text)), 0) >= 0;
}

bool JXString::hasPrefix(char const* text) {
    if (!text || !text[0] || !buffer)
        return false;
    // strncmp stops at the terminator, so a buffer shorter than the prefix is not read past its
    // end. An empty prefix has already been answered with false.
    return strncmp(buffer, text, strlen(text)) == 0;
}

bool JXString::hasPrefix(JXString* other) {
    return other && hasPrefix(other->buffer);
}

bool JXString::hasSuffix(char const* text) {
    if (!text || !text[0] || !buffer)
        return false;
    size_t mine = strlen(buffer);
    size_t n = strlen(text);
    // The length test has to come first: with n > mine the pointer would lie before the buffer.
    return n <= mine && memcmp(buffer + mine - n, text, n) == 0;
}

bool JXString::hasSuffix(JXString* other) {
    return other && hasSuffix(other->buffer);
}

// ---------------------------------------------------------------------------------------------
// replacing and deleting

namespace {

// A new string with up to maxReplacements (-1: all) occurrences of target replaced.
JXString* replacedCopy(JXString* source, char const* target, int64_t targetLength,
                       char const* replacement, int64_t maxReplacements) {
    // The caller owns the result and must release or autorelease it. The target must not be empty:
    // findBytes would keep returning from, which would then not advance, and the loop would not
    // end with maxReplacements at -1.
    JXString* result = new JXString();
    try {
        if (!source->buffer) {
            return result;
        }
        int64_t from = 0;
        int64_t done = 0;
        while (maxReplacements < 0 || done < maxReplacements) {
            int64_t at = findBytes(source->buffer, source->byteLength, target, targetLength, from);
            if (at < 0)
                break;
            // The piece is autoreleased, so one temporary string per match stays alive until the
            // pool is drained.
            JXString* piece = source->substringWithRangeChars(JXRangeMake(from, at - from));
            result->appendString(piece);
            result->appendChars(replacement);
            // The search resumes behind the match, so matches don't overlap and inserted text is
            // not searched again. Replacing "aa" by "b" in "aaa" matches at 0, sets from to 2 and
            // finishes with the tail "a", giving "ba".
            from = at + targetLength;
            done++;
        }
        if (from < source->byteLength)
            result->appendString(source->substringWithRangeChars(JXRangeMake(from, -1)));
        else if (!result->buffer)
            result->clearString();
    } catch (...) {
        result->release(true);
        throw;
    }
    return result;
}

} // namespace

void JXString::replacingOccurrencesOfChars(char const* target, char const* replacement) {
    if (!target || !target[0] || !buffer)
        return;
    if (replacement && strcmp(target, replacement) == 0)
        return;
    int64_t n = static_cast<int64_t>(strlen(target));
    // Without a match the string is left untouched and no copy is built.
    if (findBytes(buffer, byteLength, target, n, 0) < 0)
        return;
    // The new text is complete before clearString runs. An exception while building it leaves this
    // string as it was, and target or replacement may point into this buffer.
    JXString* result = replacedCopy(this, target, n, replacement ? replacement : "", -1);
    clearString();
    appendString(result);
    result->release(true);
}

JXString* JXString::stringByReplacingOccurrencesOfChars(char const* target,
                                                        char const* replacement) {
    JXString* s = new JXString(*this);
    s->replacingOccurrencesOfChars(target, replacement);
    s->autorelease();
    return s;
}

void JXString::replacingOccurrencesOfString(JXString* target, JXString* replacement) {
    if (!target || !target->buffer || target->length() == 0)
        return;
    // A null or empty replacement becomes "", which deletes the matches.
    char const* with =
        replacement && replacement->buffer && replacement->length() > 0 ? replacement->buffer : "";
    replacingOccurrencesOfChars(target->buffer, with);
}

JXString* JXString::stringByReplacingOccurrencesOfString(JXString* target, JXString* replacement) {
    JXString* s = new JXString(*this);
    s->replacingOccurrencesOfString(target, replacement);
    s->autorelease();
    return s;
}

// Returns a new autoreleased string and leaves this one unchanged, also when there is nothing to
// search for.
JXString* JXString::replace(char* target, char* replacement, long maxCount) {
    if (!target || !target[0] || !buffer || byteLength == 0) {
        JXString* s = new JXString(*this);
        s->autorelease();
        return s;
    }
    // -1 replaces every match and a positive maxCount is the limit; 0 and the other negative
    // values count as 1.
    int64_t limit = maxCount == -1 ? -1 : maxCount > 0 ? maxCount : 1;
    JXString* s = replacedCopy(this, target, static_cast<int64_t>(strlen(target)),
                               replacement ? replacement : "", limit);
    s->autorelease();
    return s;
}

JXString* JXString::replace(JXString* target, JXString* replacement, long maxCount) {
    // A null target is passed on as null, for which the other overload returns a copy of the text.
    return replace(target ? target->buffer : nullptr, replacement ? replacement->buffer : nullptr,
                   maxCount);
}

void JXString::replacingCharactersInRange(_JXRange range, JXString* replacement) {
    if (range.length < 1 || !buffer)
        return;
    long count = length();
    int64_t location = range.location < 0 ? 0 : range.location;
    if (location >= count)
        return;
    // The range counts characters and is turned into byte offsets. For "aéb", range (1, 1) and
    // "xx", start is 1 and end is 3, which gives "axxb". A length beyond the text ends at
    // byteLength.
    int64_t start = byteOffsetOfCharacter(buffer, byteLength, location);
    int64_t end = start + byteOffsetOfCharacter(buffer + start, byteLength - start, range.length);
    // Built apart from this string because its parts are read from buffer, which must stay intact
    // until clearString; replacement may even be this string itself.
    JXString result(static_cast<long>(start), buffer);
    if (replacement && replacement->buffer)
        result.appendChars(replacement->buffer);
    result.appendBytes(buffer + end, byteLength - end);
    clearString();
    appendBytes(result.buffer, result.byteLength);
}

JXString* JXString::stringByReplacingCharactersInRange(_JXRange range, JXString* replacement) {
    JXString* s = new JXString(*this);
    s->replacingCharactersInRange(range, replacement);
    s->autorelease();
    return s;
}

void JXString::deleteCharactersInRange(_JXRange range) {
    // Location and length are byte offsets here, while replacingCharactersInRange counts
    // characters. A negative location is ignored, not moved to 0.
    if (range.length <= 0 || !buffer || range.location < 0 || range.location >= byteLength)
        return;
    int64_t end = range.location + range.length;
    if (end > byteLength || end < range.location)
        end = byteLength;
    // For "abcdef" and range (2, 3), end is 5: the one byte "f" moves to offset 2 and byteLength
    // drops to 3, giving "abf".
    memmove(buffer + range.location, buffer + end, static_cast<size_t>(byteLength - end));
    byteLength -= end - range.location;
    buffer[byteLength] = '\0';
    characterCount = -1;
}
