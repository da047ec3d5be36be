// UTF-8 structure, counting and conversion between UTF-8, UTF-16 and wide text.
#include "foundation/jx_utf8.h"

#include "foundation/jx_alloc.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <utf8proc.h>

// No entry is 0, so a scan that steps by this table advances on whatever byte it meets. The entry
// comes from the lead byte alone: whether the bytes it promises are really there is for the caller
// to check.
unsigned char const utf8_look_for_table[256] = {
    // 00-7F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 80-BF
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // C0-DF
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // E0-EF, F0-F7, F8-FB, FC-FD, FE-FF
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1};

// The cast matters where char is signed: a byte such as E4 would otherwise become a negative
// index. The terminator gives 1, so a loop stepping by this result must test for the end itself.
int JXStringUTF8Char1Length(char const* p) {
    return utf8_look_for_table[static_cast<unsigned char>(*p)];
}

// Null is refused, while the empty string passes because the loop has nothing to reject.
bool JXStringIsUTF8Chars(char const* text) {
    if (!text)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    while (*p) {
        unsigned char c = *p++;
        int follow;
        if (c < 0x80)
            continue;
        if (c < 0xC0)
            return false; // continuation byte where a lead byte belongs
        if (c < 0xE0)
            follow = 1;
        else if (c < 0xF0)
            follow = 2;
        else if (c < 0xF8)
            follow = 3;
        else if (c == 0xFC || c == 0xFD)
            follow = 5;
        else
            follow = 4;
        // p moves with i, so after a full sequence it stands on the next lead byte. The terminator
        // is not a continuation byte, which keeps a sequence cut short from carrying p past the
        // end.
        for (int i = 0; i < follow; i++, p++)
            if ((*p & 0xC0) != 0x80)
                return false; // also stops at the terminator
    }
    return true;
}

// The cast selects the const overload; without it this function would call itself without end.
bool JXStringIsUTF8Chars(char* text) {
    return JXStringIsUTF8Chars(static_cast<char const*>(text));
}

// ASCII gives 0 and not 1, so the result can't be used directly as a step.
// jx_enc_utf8_to_unicode_one handles 0 and negative results before it uses the size as an index
// into its masks.
int jx_enc_get_utf8_size(unsigned char c) {
    if (c < 0x80)
        return 0;
    if (c < 0xC0)
        return -1;
    if (c < 0xE0)
        return 2;
    if (c < 0xF0)
        return 3;
    if (c < 0xF8)
        return 4;
    if (c < 0xFC)
        return 5;
    return 6;
}

// Returns the bytes written, or 0 with out untouched when out is null, the value is above
// 0x7FFFFFFF or the form does not fit in outSize. No terminator is added, and surrogate values are
// encoded like other three-byte ones.
int jx_enc_unicode_to_utf8_one(unsigned long unicode, unsigned char* out, int outSize) {
    if (!out)
        return 0;
    int n = unicode < 0x80          ? 1
            : unicode < 0x800       ? 2
            : unicode < 0x10000     ? 3
            : unicode < 0x200000    ? 4
            : unicode < 0x4000000   ? 5
            : unicode <= 0x7FFFFFFF ? 6
                                    : 0;
    if (n == 0 || n > outSize)
        return 0;
    if (n == 1) {
        out[0] = static_cast<unsigned char>(unicode);
        return 1;
    }
    static unsigned char const leads[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the last byte back, six bits at a time, so that what is left of the value
    // belongs in the lead byte. For 0x20AC, n is 3: AC is stored, then 82, and the remaining 2
    // joins E0 to give E2 82 AC.
    for (int i = n - 1; i > 0; i--) {
        out[i] = static_cast<unsigned char>(0x80 | (unicode & 0x3F));
        unicode >>= 6;
    }
    out[0] = static_cast<unsigned char>(leads[n] | unicode);
    return n;
}

// Returns the bytes consumed, or 0 on failure. *unicode is written just on success, and
// jx_utf8_to_utf16 sets its replacement character beforehand with that in mind. No length is
// passed, so the text must be terminated or already known to hold the whole sequence.
int jx_enc_utf8_to_unicode_one(unsigned char const* in, unsigned long* unicode) {
    if (!in || !unicode)
        return 0;
    int size = jx_enc_get_utf8_size(in[0]);
    if (size == 0) {
        *unicode = in[0];
        return 1;
    }
    if (size < 0)
        return 0;
    static unsigned char const masks[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    unsigned long value = in[0] & masks[size];
    for (int i = 1; i < size; i++) {
        // Bytes are tested in order and the first misfit ends the read, so a terminator inside the
        // sequence is the last byte looked at.
        if ((in[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (in[i] & 0x3F);
    }
    *unicode = value;
    return size;
}

int jx_utf8_encode(uint32_t cp, unsigned char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    // Whatever is left takes four bytes, with the top bits above the F0 lead. For 0x1F600 the
    // shifts by 18, 12, 6 and 0 give F0 9F 98 80.
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

void jx_utf8_append(std::string& out, uint32_t cp) {
    unsigned char b[4];
    int n = jx_utf8_encode(cp, b);
    // The explicit length lets cp 0 append a real zero byte, which a C-string append would drop.
    out.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
}

// At the end *p stays where it is, so a loop can stop on 0. A byte that can't lead a sequence, or
// a sequence the terminator cuts short, yields U+FFFD and moves one byte, so decoding resumes at
// the very next byte.
uint32_t jx_decode_utf8(char const** p) {
    if (!p || !*p || !**p)
        return 0;
    auto const* s = reinterpret_cast<unsigned char const*>(*p);
    unsigned char c = s[0];
    int n = c < 0x80             ? 1
            : (c & 0xE0) == 0xC0 ? 2
            : (c & 0xF0) == 0xE0 ? 3
            : (c & 0xF8) == 0xF0 ? 4
                                 : 0;
    if (n == 0) {
        (*p)++;
        return 0xFFFD;
    }
    uint32_t value = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < n; i++) {
        // Checked before the byte is used and before the next one is read, which keeps the read
        // within a terminated text.
        if (!s[i]) { // cut short by the end
            (*p)++;
            return 0xFFFD;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    *p += n;
    return value;
}

namespace {

// Length of a well-formed sequence at p (within end), or 0.
int validSequence(unsigned char const* p, unsigned char const* end) {
    // p must be before end, as the lead byte is read before any length check. C0 and C1 could
    // start overlong forms alone and are refused here, but the second byte gets no range check as
    // in strictSequence: ED A0 80 counts as 3 here and 0 there.
    unsigned char c = *p;
    int n = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (n == 0 || end - p < n)
        return 0;
    for (int i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

// Length of the well-formed sequence (RFC 3629) at p (within end), or 0: the lead byte's
// bounds on the second byte rule out overlong forms, surrogates and values past U+10FFFF.
int strictSequence(unsigned char const* p, unsigned char const* end) {
    unsigned char c = *p;
    if (c < 0x80)
        return 1;
    int n = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (n == 0 || end - p < n)
        return 0;
    // Four lead bytes narrow the second byte. E0 9F BF would be an overlong 0x7FF, so E0 needs A0
    // or more; ED 9F BF is U+D7FF, the last value before the surrogates; F0 needs 90 to reach
    // 0x10000; F4 8F BF BF is U+10FFFF.
    unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    // p[1] is within end here: n is at least 2 and was found to fit.
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

} // namespace

size_t jx_utf8_well_formed_length(char const* text, size_t n) {
    if (!text)
        return 0;
    auto const* start = reinterpret_cast<unsigned char const*>(text);
    auto const* p = start;
    auto const* end = start + n;
    while (p < end) {
        p += jx_ascii_prefix_length(reinterpret_cast<char const*>(p), end - p);
        if (p == end)
            break;
        // A sequence that end cuts short gives 0 too, so the result is a place where text can be
        // split without breaking a character: for the bytes 61 62 C3 it is 2.
        int len = strictSequence(p, end);
        if (len == 0)
            break;
        p += len;
    }
    return static_cast<size_t>(p - start);
}

int64_t jx_utf8_length(char const* text, int64_t n) {
    if (!text)
        return 0;
    if (n < 0)
        n = static_cast<int64_t>(strlen(text));
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    auto const* end = p + n;
    int64_t count = 0;
    while (p < end) {
        // Most text is ASCII, one character a byte, counted without decoding.
        int64_t ascii = jx_ascii_prefix_length(reinterpret_cast<char const*>(p), end - p);
        p += ascii;
        count += ascii;
        if (p == end)
            break;
        int len = validSequence(p, end);
        // Moving one byte at a time over bad input means a broken sequence can count several
        // times: E4 BD followed by the letter a counts as 3.
        p += len ? len : 1; // an invalid byte counts as one character
        count++;
    }
    return count;
}

size_t jx_utf8_to_utf16(char const* text, size_t length, uint16_t* out, size_t outBytes) {
    if (!text || !out)
        return 0;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    auto const* end = p + length;
    size_t units = 0;
    // An odd last byte of the buffer is left out. Units are checked before they are stored, so a
    // result that does not fit returns 0 with the earlier units already in out; empty input
    // returns 0 as well, and no terminator is written.
    size_t maxUnits = outBytes / 2;
    while (p < end) {
        unsigned long cp = 0xFFFD; // an invalid byte becomes one replacement character
        int len = validSequence(p, end);
        if (len == 0)
            len = 1;
        else
            jx_enc_utf8_to_unicode_one(p, &cp);
        p += len;
        // Values past 0xFFFF need two units, and room for both is checked first so that no half
        // pair is stored. For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give D83D and
        // its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            if (units + 2 > maxUnits)
                return 0;
            cp -= 0x10000;
            out[units++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
            out[units++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (units + 1 > maxUnits)
                return 0;
            out[units++] = static_cast<uint16_t>(cp);
        }
    }
    return units * 2;
}

long jx_utf8_to_title(char const* text, size_t length, char* out, size_t outSize) {
    if (!text || !out)
        return -1;
    auto const* p = reinterpret_cast<utf8proc_uint8_t const*>(text);
    size_t pos = 0;
    size_t written = 0;
    // True when the next letter starts a word: at the beginning and after each character that is
    // not a letter, mark or number.
    bool wordStart = true;
    while (pos < length) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n =
            utf8proc_iterate(p + pos, static_cast<utf8proc_ssize_t>(length - pos), &cp);
        if (n <= 0)
            return -1;
        pos += static_cast<size_t>(n);
        utf8proc_int32_t mapped = wordStart ? utf8proc_totitle(cp) : utf8proc_tolower(cp);
        utf8proc_category_t category = utf8proc_category(cp);
        // The range relies on the order of utf8proc's categories, which puts the marks between
        // letters and numbers, so a combining accent does not start a new word. An apostrophe
        // does: "don't" becomes "Don'T".
        bool letterOrDigit = (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_NO);
        wordStart = !letterOrDigit;
        utf8proc_uint8_t encoded[4];
        utf8proc_ssize_t m = utf8proc_encode_char(mapped, encoded);
        // The mapped character may need more bytes than the original, so room is checked per
        // character and not from length. A result that fills out exactly is accepted, but then has
        // no terminator.
        if (written + static_cast<size_t>(m) > outSize)
            return -1;
        memcpy(out + written, encoded, static_cast<size_t>(m));
        written += static_cast<size_t>(m);
    }
    if (written < outSize)
        out[written] = '\0';
    return static_cast<long>(written);
}

// ---------------------------------------------------------------------------------------------
// wide text

wchar_t* jx_wchar_from_utf8(char const* text) {
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    // len + 1 units are enough: each unit comes from at least one byte, and the pair written below
    // comes from four. The zeroed memory supplies the terminator.
    auto* out = static_cast<wchar_t*>(jx_try_calloc(len + 1, sizeof(wchar_t)));
    if (!out)
        return nullptr;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    auto const* end = p + len;
    size_t units = 0;
    while (p < end) {
        unsigned char c = *p;
        int n = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
        if (n == 0) {
            free(out);
            return nullptr;
        }
        if (end - p < n)
            n = static_cast<int>(end - p); // cut short: never read past the terminator
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int i = 1; i < n; i++)
            cp = (cp << 6) | (p[i] & 0x3F);
        p += n;
        // Characters past 0xFFFF are stored as a surrogate pair even where wchar_t could hold them
        // whole; jx_utf8_from_wchar_ex joins such pairs again. The iconv form gives one unit
        // instead, so the two results can differ in length.
        if (c >= 0xF0 && cp >= 0x10000) {
            cp -= 0x10000;
            out[units++] = static_cast<wchar_t>(0xD800 + ((cp >> 10) & 0x3FF));
            out[units++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[units++] = static_cast<wchar_t>(cp);
        }
    }
    return out;
}

namespace {

// Converts count units of fromCode to UTF-8 or UTF-32 (toCode) with iconv; C allocator result.
char* iconvConvert(char const* toCode, char const* fromCode, char const* input, size_t inBytes,
                   size_t outBytes, size_t terminatorBytes, bool report) {
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (report)
            perror("iconv_open 失败");
        return nullptr;
    }
    // outBytes must cover the worst case, because the conversion is a single call and a full
    // buffer counts as failure. The terminator's room is added on top and not offered to iconv.
    char* out = static_cast<char*>(jx_try_calloc(outBytes + terminatorBytes, 1));
    if (!out) {
        iconv_close(cd);
        return nullptr;
    }
    char* in = const_cast<char*>(input);
    char* cursor = out;
    size_t inLeft = inBytes;
    size_t outLeft = outBytes;
    // The message is printed before free and iconv_close, which could change the errno that perror
    // reads.
    if (iconv(cd, &in, &inLeft, &cursor, &outLeft) == static_cast<size_t>(-1)) {
        if (report)
            perror("iconv 转换失败");
        free(out);
        iconv_close(cd);
        return nullptr;
    }
    iconv_close(cd);
    size_t used = static_cast<size_t>(cursor - out);
    memset(cursor, 0, terminatorBytes);
    // Gives back the unused part of the worst-case buffer. Should the shrinking fail, the old
    // block is still valid and is returned instead.
    char* shrunk = static_cast<char*>(realloc(out, used + terminatorBytes));
    return shrunk ? shrunk : out;
}

} // namespace

char* jx_utf8_from_wchar_ICONV(wchar_t const* text, unsigned long count) {
    if (!text || count == 0)
        return nullptr;
        // UTF-32 without a byte-order mark is read as big-endian by iconv; wide text is in host
        // order, so name the host's order explicitly.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    char const* from = "UTF-32LE";
#else
    char const* from = "UTF-32BE";
#endif
    // Four bytes a unit serve both ways: one UTF-32 unit makes at most four bytes of UTF-8. All
    // count units are converted, zeros included, whereas jx_utf8_from_wchar stops at the first
    // zero.
    return iconvConvert("UTF-8", from, reinterpret_cast<char const*>(text), 4 * count, 4 * count, 1,
                        true);
}

long jx_utf8_from_wchar_ex(wchar_t const* text, unsigned long count, char* out,
                           unsigned long outSize) {
    if (!text || count == 0 || !out || outSize == 0)
        return -1;
    unsigned long written = 0;
    for (unsigned long i = 0; i < count && text[i]; i++) {
        unsigned long cp = static_cast<unsigned long>(text[i]);
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // test on i + 1 keeps a high half in the last position from reading past count.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) +
                 (static_cast<unsigned long>(text[i + 1]) - 0xDC00);
            i++;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            // A lone surrogate or an out-of-range unit fails the call while nothing has been
            // written yet; later in the text it turns into U+FFFD.
            if (written == 0)
                return -1;
            cp = 0xFFFD;
        }
        unsigned char encoded[6];
        int n = jx_enc_unicode_to_utf8_one(cp, encoded, 6);
        // The 1 reserves the terminator. Text that does not fit is cut before the character that
        // would overflow, and the shorter length is returned as a success.
        if (written + static_cast<unsigned long>(n) + 1 > outSize)
            break;
        memcpy(out + written, encoded, static_cast<size_t>(n));
        written += static_cast<unsigned long>(n);
    }
    out[written] = '\0';
    return static_cast<long>(written);
}

char* jx_utf8_from_wchar(wchar_t const* text, unsigned long count) {
    if (!text || count == 0)
        return nullptr;
    // cp is at most 0x10FFFF by the time it is encoded, so four bytes a unit plus the terminator
    // is enough and the cut in jx_utf8_from_wchar_ex is not reached.
    unsigned long size = count * 4 + 1;
    char* out = static_cast<char*>(jx_try_malloc(size));
    if (!out)
        return nullptr;
    if (jx_utf8_from_wchar_ex(text, count, out, size) < 0) {
        free(out);
        return nullptr;
    }
    return out;
}

// The process locale is left alone: these forms convert through iconv like the others.
char* jx_utf8_from_wchar_POSIX(wchar_t const* text, unsigned long count) {
    return jx_utf8_from_wchar(text, count);
}

wchar_t* jx_wchar_from_utf8_POSIX(char const* text) {
    return jx_wchar_from_utf8_ICONV(text);
}

wchar_t* jx_wchar_from_utf8_ICONV(char const* text) {
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    // A byte of UTF-8 yields at most one four-byte unit, hence 4 * len. The terminator is a whole
    // wchar_t, and malformed input gives null without a message.
    return reinterpret_cast<wchar_t*>(
        iconvConvert("UTF-32LE", "UTF-8", text, len, 4 * len, sizeof(wchar_t), false));
}

// Both Windows forms give null whatever the input, the same result callers get from a failed
// conversion.
char* jx_utf8_from_wchar_Windows(wchar_t const*, unsigned long) {
    return nullptr;
}

wchar_t* jx_wchar_from_utf8_Windows(char const*) {
    return nullptr;
}
