// JXString conversion to numbers and wide text, comparison and file input/output.
#include "foundation/JXOutputPath.h"
#include "foundation/JXPrintableText.h"
#include "foundation/JXString.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// conversion

wchar_t* JXString::wideString() {
    // Empty or absent text gives null, not an empty wide string, so callers have to test the
    // result.
    if (!buffer || byteLength <= 0)
        return nullptr;
    return jx_wchar_from_utf8(buffer);
}

char* JXString::gbk2utf8string() {
    return buffer;
}

// Besides empty text, just the exact texts "0" and "false" give false; "no", "FALSE" and "00" come
// out true.
bool JXString::boolValue() {
    if (!buffer || byteLength <= 0)
        return false;
    return !(strcmp(buffer, "0") == 0 || strcmp(buffer, "false") == 0);
}

// strtol skips leading white space, takes a sign and stops at the first byte that is no digit:
// "12px" gives 12. "px" gives 0, which a caller cannot tell from a real zero.
int JXString::intValue() {
    if (!buffer || byteLength <= 0)
        return 0;
    return static_cast<int>(strtol(buffer, nullptr, 10));
}

long JXString::longValue() {
    if (!buffer || byteLength <= 0)
        return 0;
    return strtol(buffer, nullptr, 10);
}

float JXString::floatValue() {
    if (!buffer || byteLength <= 0)
        return 0;
    return static_cast<float>(strtod(buffer, nullptr));
}

double JXString::doubleValue() {
    if (!buffer || byteLength <= 0)
        return 0;
    return strtod(buffer, nullptr);
}

// Inside the class this name hides the C library's atoll, so longLongValue ends up here. It takes
// an optional minus followed by digits, with no white space or plus sign: "-12a" gives -12, while
// " 7" and "+7" give 0.
long long JXString::atoll(char const* text) {
    if (!text)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        text++;
    }
    // Unsigned accumulation: an overlong number wraps instead of overflowing a signed value.
    unsigned long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        text++;
    }
    // Negating in unsigned arithmetic also covers the lowest long long: 0 - 9223372036854775808
    // keeps its bit pattern, which the cast then reads as the negative limit.
    if (negative)
        value = 0 - value;
    return static_cast<long long>(value);
}

long long JXString::longLongValue() {
    if (!buffer || byteLength <= 0)
        return 0;
    return atoll(buffer);
}

// Division yields the lowest digit first, so the text is built backwards from bufferEnd, which is
// itself not written, and the returned pointer marks its start. No terminator is added; the length
// comes back through digitsLength. The caller must leave room before bufferEnd for the digits and
// sign (65 bytes in radix 2) or for the width, if larger. Without zeroPad the width has no effect.
char* JXString::_formatInt(char* bufferEnd, unsigned long long value, int radix, int width,
                           bool zeroPad, bool negative, int* digitsLength) {
    static char const digits[] = "0123456789abcdef";
    if (radix < 2 || radix > 16)
        radix = 10;
    char* p = bufferEnd;
    int n = 0;
    // The body runs once even for 0, which therefore gives "0" and not an empty text.
    do {
        *--p = digits[value % static_cast<unsigned>(radix)];
        value /= static_cast<unsigned>(radix);
        n++;
    } while (value);
    // The sign takes one place of the width. For a negative 42 with width 5, two digits are padded
    // to n = 4 and the minus makes it "-0042" with n = 5.
    if (zeroPad)
        while (n < width - (negative ? 1 : 0)) {
            *--p = '0';
            n++;
        }
    if (negative) {
        *--p = '-';
        n++;
    }
    if (digitsLength)
        *digitsLength = n;
    return p;
}

// ---------------------------------------------------------------------------------------------
// comparison

namespace {

// Comparing as unsigned puts bytes from 0x80 up after ASCII whether or not char is signed: 0xC3
// against 'z' (0x7A) gives 195 - 122 = 73. If one text is the start of the other, the shorter
// sorts first: "ab" against "abc" gives 2 - 3 = -1. With a length of 0 the pointers are not read,
// so a null buffer is fine there.
int compareBytes(char const* a, int32_t lenA, char const* b, int32_t lenB) {
    int32_t shorter = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < shorter; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x - y;
    }
    return lenA - lenB;
}

} // namespace

// A null other sorts before a string that has a buffer, even an empty one. compareChars differs:
// it treats null as "", which equals an empty string.
int JXString::compareString(JXString* other) {
    if (!other)
        return buffer ? 1 : 0;
    return compareBytes(buffer, static_cast<int32_t>(byteLength), other->buffer,
                        static_cast<int32_t>(other->byteLength));
}

// The limit n counts bytes, not characters; "abcd" and "abcx" compare equal for n = 3.
int JXString::compareStringN(JXString* other, long n) {
    if (!other)
        return buffer ? 1 : 0;
    int32_t a = static_cast<int32_t>(byteLength < n ? byteLength : n);
    int32_t b = static_cast<int32_t>(other->byteLength < n ? other->byteLength : n);
    return compareBytes(buffer, a, other->buffer, b);
}

int JXString::compareChars(char const* text) {
    if (!text)
        text = "";
    return compareBytes(buffer, static_cast<int32_t>(byteLength), text,
                        static_cast<int32_t>(strlen(text)));
}

int JXString::compareCharsN(char const* text, long n) {
    if (!text)
        text = "";
    int64_t len = static_cast<int64_t>(strlen(text));
    int32_t a = static_cast<int32_t>(byteLength < n ? byteLength : n);
    int32_t b = static_cast<int32_t>(len < n ? len : n);
    return compareBytes(buffer, a, text, b);
}

bool JXString::isEqualToString(JXString* other) {
    if (!other)
        return false;
    if (byteLength != other->byteLength)
        return false;
    // Testing for length 0 first keeps a null buffer away from memcmp and makes a string without a
    // buffer equal to an empty one.
    return byteLength == 0 || memcmp(buffer, other->buffer, static_cast<size_t>(byteLength)) == 0;
}

bool JXString::isEqualToString(char const* text) {
    return isEqualToChars(text);
}

bool JXString::isEqualToChars(char const* text) {
    if (!text)
        return false;
    size_t len = strlen(text);
    // A string holding a NUL inside its byteLength can't equal a C string, since memcmp covers the
    // full length.
    if (static_cast<int64_t>(len) != byteLength)
        return false;
    return len == 0 || memcmp(buffer, text, len) == 0;
}

bool JXString::operator==(JXString& other) {
    return isEqualToString(&other);
}

bool JXString::operator==(char const* text) {
    return isEqualToChars(text);
}

// ---------------------------------------------------------------------------------------------
// files

void JXString::ReadFileWithLineHandler(char const* path, void* context,
                                       void (*handler)(void*, char const*)) {
    FILE* file = path ? jx_fopen_utf8(path, "r") : nullptr;
    if (!file) {
        fprintf(stderr, "无法打开文件: %s\n", path ? JXPrintableText(path).c_str() : "(null)");
        return;
    }
    // fgets stores at most 4095 bytes at a time, so a longer line reaches the handler in several
    // calls. The piece points into this array and is overwritten by the next read; a handler that
    // keeps the text must copy it.
    char line[4096];
    bool first = true;
    while (fgets(line, sizeof line, file)) {
        size_t len = strlen(line);
        char* piece = line;
        if (first) {
            first = false;
            // A UTF-8 byte order mark is skipped at the start of the file only, so the first line
            // reaches the handler without it.
            if (len > 2 && memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
                piece += 3;
                len -= 3;
            }
        }
        if (len > 0 && piece[len - 1] == '\n')
            piece[--len] = '\0';
        if (handler)
            handler(context, piece);
    }
    fclose(file);
}

// Returns null when the file can't be opened. Otherwise the new string is not autoreleased, so the
// caller owns it and has to release it.
JXString* JXString::InitWithFile(JXString* path, char const* mode) {
    if (!path || !path->buffer)
        return nullptr;
    FILE* file = jx_fopen_utf8(path->buffer, mode && mode[0] ? mode : "r");
    if (!file)
        return nullptr;
    JXString* s = new JXString();
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        size = ftell(file);
        if (fseek(file, 0, SEEK_SET) != 0)
            size = -1;
    }
    char* whole =
        size >= 0 ? static_cast<char*>(jx_try_malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (whole) {
        // fread may deliver fewer bytes than the measured size, so the terminator goes after what
        // was really read. strlen then ends the text at the first NUL in the file.
        size_t got = fread(whole, 1, static_cast<size_t>(size), file);
        whole[got] = '\0';
        try {
            s->appendBytes(whole, static_cast<int64_t>(strlen(whole)));
        } catch (...) {
            free(whole);
            fclose(file);
            s->release(true);
            throw;
        }
        free(whole);
    } else {
        // Size unknown or too large for one buffer: read in chunks, each cut at its first NUL.
        clearerr(file);
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
            s->appendBytes(chunk, static_cast<int64_t>(strnlen(chunk, got)));
    }
    fclose(file);
    if (!s->buffer)
        s->clearString();
    return s;
}

namespace {

// Closes a file written with stdio; false, with the cause noted for the run's error line
// (a full disk), when a write or the close failed.
bool finishWrite(FILE* file, bool allWritten) {
    // errno is noted before fclose runs, because closing can overwrite it.
    if (!allWritten || ferror(file))
        JXFileNoteWriteError(errno);
    // stdio buffers writes, so a full disk may show up only when fclose flushes the rest.
    if (fclose(file) != 0) {
        JXFileNoteWriteError(errno);
        return false;
    }
    return allWritten;
}

} // namespace

bool JXString::writeToFile(JXString* path, bool removeFirst, bool textMode) {
    if (!path || !path->buffer)
        return false;
    if (removeFirst)
        unlink(path->buffer);
    FILE* file = jx_fopen_utf8(path->buffer, textMode ? "w+" : "wb+");
    if (!file) {
        JXFileNoteWriteError(errno);
        return false;
    }
    size_t written = 0;
    if (buffer && byteLength > 0)
        written = fwrite(buffer, 1, static_cast<size_t>(byteLength), file);
    // finishWrite stands first so that the file is closed in every case. An empty string leaves an
    // empty file behind and still returns false, because nothing was written.
    return finishWrite(file, written == static_cast<size_t>(byteLength)) && written > 0;
}

bool JXString::writeToFileWithEncoding(JXString* path, bool removeFirst, bool textMode,
                                       JXStringEncoding encoding) {
    char const* mode = nullptr;
    if (encoding == JXStringEncodingUTF16LE || encoding == JXStringEncodingUTF16LEAlt)
        mode = textMode ? "w, ccs=UTF-16LE" : "wb, ccs=UTF-16LE";
    else if (encoding == JXStringEncodingUTF16BE)
        mode = textMode ? "w, ccs=UTF-16BE" : "wb, ccs=UTF-16BE";
    else
        return writeToFile(path, removeFirst, textMode);
    if (!path || !path->buffer)
        return false;
    if (removeFirst)
        unlink(path->buffer);
    FILE* file = jx_fopen_utf8(path->buffer, mode);
    if (!file) {
        JXFileNoteWriteError(errno);
        return false;
    }
    // Two output bytes per input byte are enough: one ASCII byte becomes one 2-byte unit, three
    // bytes also become one unit, and four bytes become a surrogate pair of 4 bytes.
    size_t outBytes = static_cast<size_t>(byteLength) * 2;
    uint16_t* units = static_cast<uint16_t*>(jx_try_calloc(outBytes + 2, 1));
    if (!units) {
        fclose(file);
        return false;
    }
    size_t produced =
        buffer ? jx_utf8_to_utf16(buffer, static_cast<size_t>(byteLength), units, outBytes) : 0;
    if (encoding == JXStringEncodingUTF16BE) {
        // The units come out in the machine's order; the big-endian mode promises the other.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(units);
        for (size_t i = 0; i < produced / 2; ++i) {
            // The unit is read whole before its two bytes are overwritten in place. Shifting gives
            // the high byte on either kind of machine: 0x4E2D is stored as 4E 2D.
            uint16_t unit = units[i];
            bytes[2 * i] = static_cast<unsigned char>(unit >> 8);
            bytes[2 * i + 1] = static_cast<unsigned char>(unit & 0xFF);
        }
    }
    size_t written = 0;
    if (produced > 0)
        written = fwrite(units, 1, produced, file);
    free(units);
    return finishWrite(file, written == produced) && produced > 0;
}
