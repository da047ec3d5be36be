// JXString trimming, case mapping, padding and path operations.
#include "foundation/JXString.h"
#include "foundation/internal/JXStringInternal.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

using jx_internal::autoreleasedBytes;

namespace {

// Tabs are not in the set, so trimming stops at them.
bool isTrimByte(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// Copy of the text up to its NUL; single-byte characters go through fn, sequences with lead
// bytes C0-F7 are copied whole (cut at the end of the text).
JXString* mapCase(JXString* s, int (*fn)(int)) {
    // Each input byte yields one output byte at the same index, so the result has the length of
    // the source text and i serves both buffers.
    JXString* out = new JXString();
    try {
        if (s->buffer) {
            size_t n = strlen(s->buffer);
            out->_resizeData(static_cast<int64_t>(n));
            auto const* p = reinterpret_cast<unsigned char const*>(s->buffer);
            size_t i = 0;
            while (i < n) {
                unsigned char c = p[i];
                size_t len = c >= 0xC0 && c <= 0xDF   ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF7 ? 4
                                                      : 1;
                if (len == 1) {
                    // fn sees ASCII only. Stray continuation bytes and F8-FF would be read by
                    // toupper or tolower according to the locale, so they are copied as they are.
                    out->buffer[i] = static_cast<char>(c < 0x80 ? fn(c) : c);
                    i++;
                    continue;
                }
                // A lead byte near the end may promise more bytes than remain; the cut keeps
                // memcpy inside both buffers.
                if (len > n - i)
                    len = n - i;
                memcpy(out->buffer + i, p + i, len);
                i += len;
            }
            out->byteLength = static_cast<int64_t>(n);
            out->buffer[n] = '\0';
        }
    } catch (...) {
        out->release(true);
        throw;
    }
    out->autorelease();
    return out;
}

// Works on a copy, so the path methods below leave their receiver unchanged and can append to the
// result freely.
JXString* backslashesToSlashes(JXString* s) {
    JXString* copy = autoreleasedBytes(s->buffer, s->byteLength);
    if (copy->buffer)
        jx_chars_replace_backslashes_with_slashes(copy->buffer);
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// trimming

void JXString::lTrim() {
    if (!buffer)
        return;
    int64_t skip = 0;
    while (skip < byteLength && isTrimByte(buffer[skip]))
        skip++;
    if (skip == 0)
        return;
    // The two ranges overlap, which memmove allows and memcpy does not. "  ab" has skip = 2: two
    // bytes move to the front and byteLength becomes 2.
    memmove(buffer, buffer + skip, static_cast<size_t>(byteLength - skip));
    byteLength -= skip;
    buffer[byteLength] = '\0';
    // The stored character count described the old text, so it is reset whenever bytes are
    // removed.
    characterCount = -1;
}

void JXString::rTrim() {
    if (!buffer)
        return;
    int64_t n = byteLength;
    while (n > 0 && isTrimByte(buffer[n - 1]))
        n--;
    if (n == byteLength)
        return;
    byteLength = n;
    buffer[n] = '\0';
    characterCount = -1;
}

// Trimming the end first leaves fewer bytes for lTrim to move; a string of blanks is already empty
// when lTrim starts, which then returns at once.
void JXString::Trim() {
    rTrim();
    lTrim();
}

// ---------------------------------------------------------------------------------------------
// case

JXString* JXString::uppercaseString() {
    return mapCase(this, toupper);
}

JXString* JXString::lowercaseString() {
    return mapCase(this, tolower);
}

// Unlike the other two case methods, this gives null for empty text or when the conversion
// produces nothing, so callers must check the result.
JXString* JXString::capitalizedString() {
    if (!buffer || byteLength == 0)
        return nullptr;
    char* out = static_cast<char*>(jx_try_calloc(static_cast<size_t>(byteLength) + 1, 1));
    if (!out)
        throw std::bad_alloc();
    long n = jx_utf8_to_title(buffer, strlen(buffer), out, static_cast<size_t>(byteLength));
    JXString* result = n > 0 ? autoreleasedBytes(out, n) : nullptr;
    free(out);
    return result;
}

// ---------------------------------------------------------------------------------------------
// padding and percent encoding

JXString* JXString::stringByPaddingToLength(int length, char* pad, int padIndex) {
    // Lengths here count bytes, not characters. Longer text is cut to length, and an empty pad
    // leaves shorter text as it is.
    if (length < 0 || !pad)
        return autoreleasedBytes("", 0);
    int64_t textLength = buffer ? static_cast<int64_t>(strlen(buffer)) : 0;
    if (textLength > length)
        textLength = length;
    JXString* out = new JXString(static_cast<long>(textLength), buffer ? buffer : "");
    int64_t padLength = static_cast<int64_t>(strlen(pad));
    try {
        if (textLength < length && padLength > 0) {
            // padIndex picks the pad byte to start with and wraps in both directions; % keeps the
            // sign, so a negative remainder is lifted by padLength. "ab" padded to 5 with "xy" and
            // padIndex 1 appends y, x, y and gives "abyxy".
            int64_t k = padIndex % padLength;
            if (k < 0)
                k += padLength;
            for (int64_t i = textLength; i < length; i++) {
                out->appendChar(pad[k]);
                k = (k + 1) % padLength;
            }
        }
    } catch (...) {
        out->release(true);
        throw;
    }
    out->autorelease();
    return out;
}

JXString* JXString::stringByAddingPercentEncodingWithAllowedCharacters(JXCharacterSet*) {
    return autoreleasedBytes(buffer, byteLength);
}

JXString* JXString::stringByRemovingPercentEncoding() {
    return autoreleasedBytes(buffer, byteLength);
}

// ---------------------------------------------------------------------------------------------
// paths

JXString* JXString::stringByAppendingPathComponent(JXString* component) {
    // The receiver's backslashes become slashes, but the component is appended unchanged: "a\b"
    // plus "c" gives "a/b/c". An empty receiver gets no leading slash, so the result stays
    // relative.
    JXString* path = backslashesToSlashes(this);
    if (path->byteLength > 0 && path->buffer[path->byteLength - 1] != '/')
        path->appendChar('/');
    if (component && component->buffer)
        path->appendChars(component->buffer);
    return path;
}

JXString* JXString::stringByAppendingPathExtension(JXString* extension) {
    JXString* path = backslashesToSlashes(this);
    // A dot already at the end is reused: "file" and "file." both give "file.txt" for "txt".
    if (path->byteLength > 0 && path->buffer[path->byteLength - 1] != '.')
        path->appendChar('.');
    if (extension && extension->buffer)
        path->appendChars(extension->buffer);
    return path;
}

JXString* JXString::lastPathComponent() {
    JXString* path = backslashesToSlashes(this);
    if (!path->buffer)
        return path;
    // Text without a slash is itself the last component, while "a/b/" gives an empty string
    // because nothing follows the last slash.
    char const* slash = strrchr(path->buffer, '/');
    if (!slash)
        return path;
    return autoreleasedBytes(slash + 1, static_cast<int64_t>(strlen(slash + 1)));
}

JXString* JXString::pathExtension() {
    if (!buffer)
        return autoreleasedBytes(nullptr, 0);
    char const* dot = strrchr(buffer, '.');
    if (!dot)
        return autoreleasedBytes(buffer, byteLength);
    // Takes what follows the last dot: "a.tar.gz" gives "gz", and "name." gives an empty string.
    return autoreleasedBytes(dot + 1, static_cast<int64_t>(strlen(dot + 1)));
}

JXString* JXString::stringByDeletingLastPathComponent() {
    JXString* path = backslashesToSlashes(this);
    if (!path->buffer)
        return path;
    char const* slash = strrchr(path->buffer, '/');
    if (!slash)
        return path;
    // The last slash is dropped too: "a/b/c" has it at offset 3 and gives "a/b". A trailing slash
    // counts as the last one, so "a/b/" also gives "a/b".
    return autoreleasedBytes(path->buffer, slash - path->buffer);
}

JXString* JXString::stringByDeletingPathExtension() {
    JXString* path = backslashesToSlashes(this);
    if (!path->buffer)
        return path;
    char const* dot = strrchr(path->buffer, '.');
    if (!dot)
        return path;
    // Removes one extension per call: in "a/b.tar.gz" the last dot is at offset 7, which leaves
    // "a/b.tar".
    return autoreleasedBytes(path->buffer, dot - path->buffer);
}
