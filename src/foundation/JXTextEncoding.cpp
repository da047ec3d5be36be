#include "foundation/JXTextEncoding.h"

#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <uchardet/uchardet.h>
#include <utf8proc.h>
#include <vector>

namespace {

constexpr size_t kDetectBytes = 2048;

// Charset names outlive the detector that produced them: callers keep the returned pointer for
// the rest of the run, so each distinct name is kept once in a process-wide set (node storage
// never moves).
const char* internCharsetName(const char* name) {
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    return names.insert(name).first->c_str();
}

// True when the whole units of the sample decode as text in UTF-16 or UTF-32 of that byte
// order: no U+0000, no control character but tab and the line and page breaks, no unpaired
// surrogate, nothing past U+10FFFF and no U+FFFE or U+FFFF. A unit cut by the sample's end and
// a high surrogate whose partner lies past it are let go.
bool decodesAsText(const unsigned char* b, size_t n, size_t unitBytes, bool bigEndian) {
    auto unit = [&](size_t at) {
        uint32_t v = 0;
        for (size_t k = 0; k < unitBytes; ++k) {
            uint32_t byte = b[at + (bigEndian ? k : unitBytes - 1 - k)];
            v = (v << 8) | byte;
        }
        return v;
    };
    const size_t units = n / unitBytes;
    for (size_t i = 0; i < units; ++i) {
        uint32_t v = unit(i * unitBytes);
        if (unitBytes == 2 && v >= 0xD800 && v <= 0xDBFF) {
            if (i + 1 == units) {
                break;
            }
            uint32_t low = unit(++i * unitBytes);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            continue;
        }
        const bool control =
            v < 0x20 && v != '\t' && v != '\n' && v != '\v' && v != '\f' && v != '\r';
        if (control || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// True when the sample reads as UTF-16 with its high bytes at the odd (little-endian) or even
// offsets: it decodes as text, at least one character in 32 has a zero high byte (a space, a
// line break or a Latin letter), and it is not 8-bit text with a stray zero byte, whose other
// byte pairs would all be printable ASCII.
bool readsAsUTF16(const unsigned char* b, size_t n, bool bigEndian) {
    if (!decodesAsText(b, n, 2, bigEndian)) {
        return false;
    }
    const size_t units = n / 2;
    size_t zeroHigh = 0, asciiPairs = 0, otherPairs = 0;
    auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
    for (size_t i = 0; i < units; ++i) {
        const unsigned char high = b[2 * i + (bigEndian ? 0 : 1)];
        const unsigned char low = b[2 * i + (bigEndian ? 1 : 0)];
        if (high == 0) {
            ++zeroHigh;
        } else if (low != 0 && printable(high) && printable(low)) {
            ++asciiPairs;
        } else if (low != 0) {
            ++otherPairs;
        }
    }
    return zeroHigh * 32 >= units && !(asciiPairs >= 4 && otherPairs == 0);
}

// Whether the sample holds one zero byte among bytes that are otherwise text: no other control
// character but tab, the line and page breaks and escape (which ISO-2022 text uses). Binary
// data holds many zero bytes, and other control characters beside them.
bool holdsLoneZero(const char* bytes, size_t n) {
    size_t zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) {
            ++zeros;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' &&
                   c != 0x1B) {
            return false;
        }
    }
    return zeros == 1;
}

// Unicode told without a statistical guess: by its byte-order mark, or, without one, by its
// zero bytes. Text in every other charset holds no zero byte, while UTF-16 has one in each
// space, line break and Latin letter, and UTF-32 two or three in every character; uchardet
// recognises neither form without a mark. Null for anything else: text without zero bytes, and
// binary data, whose control characters do not decode as text.
const char* detectUnicode(const unsigned char* b, size_t n) {
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return "UTF-8";
    }
    // iconv's "UTF-16" and "UTF-32" read the mark for the byte order and drop it.
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        return "UTF-32";
    }
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        return "UTF-16";
    }
    // One zero byte among text is a stray (a byte a program slipped in), never a sign of
    // UTF-16 or UTF-32: read so, a line of UTF-8 or Latin-1 would come out as ideographs.
    if (memchr(b, 0, n) == nullptr || holdsLoneZero(reinterpret_cast<const char*>(b), n)) {
        return nullptr;
    }
    if (decodesAsText(b, n, 4, false)) {
        return "UTF-32LE";
    }
    if (decodesAsText(b, n, 4, true)) {
        return "UTF-32BE";
    }
    // The side with more zero bytes holds the high bytes: ASCII in little-endian order would
    // decode as CJK in the other order too.
    size_t zerosEven = 0, zerosOdd = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
        zerosEven += b[i] == 0;
        zerosOdd += b[i + 1] == 0;
    }
    const bool bigEndian = zerosEven > zerosOdd;
    if (readsAsUTF16(b, n, bigEndian)) {
        return bigEndian ? "UTF-16BE" : "UTF-16LE";
    }
    return nullptr;
}

// Whether a character's first bytes end the sample: a character cut by its end.
bool cutAtTheEnd(const unsigned char* tail, size_t left) {
    if (left == 0 || left > 3 || tail[0] < 0xC2 || tail[0] > 0xF4 ||
        left >= static_cast<size_t>(utf8_look_for_table[tail[0]])) {
        return false;
    }
    for (size_t i = 1; i < left; ++i) {
        if ((tail[i] & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// Whether the bytes read as UTF-8: well-formed characters past ASCII, and no more bytes that
// start none (strays: a Latin-1 letter from a legacy editor pasted in, a byte cut from its
// character) than such characters; each stray is kept and named when the text is converted.
// Text in a legacy charset is hardly ever well-formed UTF-8: the few pairs of its bytes that
// happen to form a character come with many more bytes that form none (a line of GBK or
// Shift-JIS holds three strays for each, Cyrillic or Greek text dozens). uchardet knows no
// four-byte character (emoji, supplementary ideographs, mathematical letters) and calls such
// text a legacy charset or nothing. With mayBeCut, a character cut by the end of the sample
// counts as whole. ASCII alone is left to uchardet, which names it.
bool readsAsUTF8(const char* bytes, size_t n, bool mayBeCut) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t characters = 0;
    size_t strays = 0;
    for (size_t at = 0; at < n;) {
        const size_t whole = at + jx_utf8_well_formed_length(bytes + at, n - at);
        for (; at < whole; ++at) {
            characters += b[at] >= 0xC0;
        }
        if (at == n) {
            break;
        }
        if (mayBeCut && cutAtTheEnd(b + at, n - at)) {
            ++characters;
            break;
        }
        ++strays;
        ++at;
    }
    return characters > 0 && strays <= characters;
}

// The single-byte Latin code pages uchardet may name for text in Windows-1252: for short
// text it often names another one ("Ærøskøbing" MAC-CENTRALEUROPE, "El niño" ISO-8859-10,
// "façade" IBM852). regional marks the code pages of their own regions (Central European,
// Turkish, Baltic) whose texts uchardet reads well even when short.
struct LatinCodePage {
    const char* name;
    bool regional;
};
const LatinCodePage kLatinCodePages[] = {
    {"ISO-8859-1", false},  {"ISO-8859-3", false},
    {"ISO-8859-4", false},  {"ISO-8859-10", false},
    {"ISO-8859-13", false}, {"ISO-8859-14", false},
    {"ISO-8859-15", false}, {"ISO-8859-16", false},
    {"IBM437", false},      {"IBM850", false},
    {"IBM852", false},      {"IBM865", false},
    {"MACINTOSH", false},   {"MAC-CENTRALEUROPE", false},
    {"ISO-8859-2", true},   {"WINDOWS-1250", true},
    {"ISO-8859-9", true},   {"WINDOWS-1254", true},
    {"WINDOWS-1257", true},
};

// The code points of single-byte text, one for each byte; empty when the code page cannot
// read every byte.
std::vector<uint32_t> decodeSingleByte(const char* bytes, size_t n, const char* charset) {
    std::vector<uint32_t> points;
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return points;
    }
    std::vector<unsigned char> out(4 * n + 4);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    char* put = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    const bool whole = iconv(cd, &in, &inLeft, &put, &outLeft) != static_cast<size_t>(-1) &&
                       inLeft == 0 && out.size() - outLeft == 4 * n;
    iconv_close(cd);
    if (whole) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* u = out.data() + 4 * i;
            points.push_back(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 |
                             uint32_t(u[3]) << 24);
        }
    }
    return points;
}

bool isLetter(uint32_t point) {
    const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(point));
    return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}

// How many characters past ASCII read oddly in text: a control or unassigned character, a
// symbol or a number sign such as "∆", "¹" or "¼" beside a letter, an upper-case letter right
// after a lower-case one, and the signs no text uses (¤, ¦).
size_t oddCharacters(const char* bytes, const std::vector<uint32_t>& points) {
    size_t odd = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            continue;
        }
        const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(points[i]));
        const bool afterLetter = i > 0 && isLetter(points[i - 1]);
        const bool besideLetter = afterLetter || (i + 1 < points.size() && isLetter(points[i + 1]));
        const bool sign = category >= UTF8PROC_CATEGORY_SM && category <= UTF8PROC_CATEGORY_SO;
        const bool numberSign = category == UTF8PROC_CATEGORY_NO;
        if (category == UTF8PROC_CATEGORY_CN || category == UTF8PROC_CATEGORY_CC ||
            points[i] == 0xA4 || points[i] == 0xA6 || ((sign || numberSign) && besideLetter) ||
            (category == UTF8PROC_CATEGORY_LU && i > 0 &&
             utf8proc_category(static_cast<utf8proc_int32_t>(points[i - 1])) ==
                 UTF8PROC_CATEGORY_LL)) {
            ++odd;
        }
    }
    return odd;
}

// Windows-1252 (which reads Latin-1 text alike) in place of the Latin code page uchardet named,
// when it reads the text better: fewer odd characters, or as few in a text with too few
// characters past ASCII for uchardet to be sure (and no code page of a region of its own named).
const char* preferWindows1252(const char* bytes, size_t n, const char* guess) {
    const LatinCodePage* page = nullptr;
    for (const LatinCodePage& p : kLatinCodePages) {
        if (strcasecmp(guess, p.name) == 0) {
            page = &p;
        }
    }
    if (page == nullptr) {
        return guess;
    }
    const std::vector<uint32_t> western = decodeSingleByte(bytes, n, "WINDOWS-1252");
    if (western.empty()) {
        return guess; // bytes Windows-1252 leaves unassigned
    }
    const std::vector<uint32_t> guessed = decodeSingleByte(bytes, n, guess);
    if (guessed.empty()) {
        return "WINDOWS-1252";
    }
    const size_t oddWestern = oddCharacters(bytes, western);
    const size_t oddGuessed = oddCharacters(bytes, guessed);
    size_t pastAscii = 0;
    for (size_t i = 0; i < n; ++i) {
        pastAscii += static_cast<unsigned char>(bytes[i]) >= 0x80;
    }
    const size_t kFewPastAscii = 8;
    if (oddWestern < oddGuessed ||
        (oddWestern == oddGuessed && !page->regional && pastAscii < kFewPastAscii)) {
        return "WINDOWS-1252";
    }
    return guess;
}

// The code pages that read the same script from the same bytes as one uchardet may name: an
// ISO page and the Windows page built on it, which puts letters and signs where the ISO page
// has its C1 control characters (0x80 to 0x9F); and the Central European pages beside the
// Western ones, whose signs they read as letters ("Za\xBF\xF3\xB3\xE6" is "Zażółć" in
// ISO-8859-2, "Za¿ó³æ" in Windows-1252).
struct CodePageFamily {
    const char* members[5];
};
const CodePageFamily kCodePageFamilies[] = {
    {{"WINDOWS-1252", "ISO-8859-1", "ISO-8859-15", "WINDOWS-1250", "ISO-8859-2"}},
    {{"WINDOWS-1251", "ISO-8859-5"}},
    {{"WINDOWS-1253", "ISO-8859-7"}},
    {{"WINDOWS-1254", "ISO-8859-9"}},
    {{"WINDOWS-1255", "ISO-8859-8"}},
    {{"WINDOWS-1256", "ISO-8859-6"}},
    {{"WINDOWS-1257", "ISO-8859-13"}},
    {{"WINDOWS-874", "TIS-620"}},
};

// Where the bytes and the code page named disagree, the reading they support: the code page of
// its family (kCodePageFamilies) that reads them with the fewest odd characters, a C1 control
// counting as one, when that is fewer than the named one's; the first of several alike.
const char* readingTheBytesSupport(const char* bytes, size_t n, const char* named) {
    const std::vector<uint32_t> namedPoints = decodeSingleByte(bytes, n, named);
    if (namedPoints.empty()) {
        return named; // no single-byte code page, or bytes it leaves unassigned
    }
    size_t fewest = oddCharacters(bytes, namedPoints);
    const char* best = named;
    for (const CodePageFamily& family : kCodePageFamilies) {
        bool member = false;
        for (const char* m : family.members) {
            member = member || (m != nullptr && strcasecmp(m, named) == 0);
        }
        if (!member) {
            continue;
        }
        for (const char* other : family.members) {
            if (fewest == 0 || other == nullptr) {
                break;
            }
            const std::vector<uint32_t> points = decodeSingleByte(bytes, n, other);
            const size_t odd = points.empty() ? SIZE_MAX : oddCharacters(bytes, points);
            if (odd < fewest) {
                fewest = odd;
                best = other;
            }
        }
    }
    return best;
}

// The charset of the bytes, or null when none is recognised. mayBeCut: the bytes are the
// start of a longer text.
const char* detectCharset(const char* bytes, size_t n, bool mayBeCut) {
    if (const char* unicode = detectUnicode(reinterpret_cast<const unsigned char*>(bytes), n)) {
        return internCharsetName(unicode);
    }
    // Zero bytes that are no Unicode text are binary data, whatever uchardet would guess; but
    // one among text is a stray the conversion leaves out, and the text is told without it.
    if (memchr(bytes, 0, n) != nullptr) {
        if (!holdsLoneZero(bytes, n)) {
            return nullptr;
        }
        std::string text(bytes, n);
        text.erase(text.find('\0'), 1);
        return text.empty() ? nullptr : detectCharset(text.data(), text.size(), mayBeCut);
    }
    if (readsAsUTF8(bytes, n, mayBeCut)) {
        return internCharsetName("UTF-8");
    }
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) {
        return nullptr;
    }
    const char* result = nullptr;
    if (uchardet_handle_data(detector, bytes, n) == 0) {
        uchardet_data_end(detector);
        const char* name = uchardet_get_charset(detector);
        // An empty name is uchardet's way of saying it reached no decision.
        if (name != nullptr && name[0] != '\0') {
            result = internCharsetName(
                readingTheBytesSupport(bytes, n, preferWindows1252(bytes, n, name)));
        }
    }
    uchardet_delete(detector);
    return result;
}

} // namespace

const char* JXStringDetectEncodeFile(FILE* file) {
    if (file == nullptr || fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    char buffer[kDetectBytes] = {};
    size_t got = fread(buffer, 1, sizeof(buffer), file);
    if (got == 0) {
        return nullptr;
    }
    return detectCharset(buffer, got, got == sizeof(buffer));
}

const char* JXStringDetectEncodePath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    FILE* file = jx_fopen_utf8(path, "rt");
    if (file == nullptr) {
        return nullptr;
    }
    const char* name = JXStringDetectEncodeFile(file);
    fclose(file);
    return name;
}

char* charReadFile(FILE* file, unsigned long* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0 ||
        static_cast<unsigned long>(size) >= ULONG_MAX) {
        return nullptr;
    }
    char* data = static_cast<char*>(jx_try_malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) {
        return nullptr;
    }
    size_t total = 0;
    while (total < static_cast<size_t>(size)) {
        size_t want = static_cast<size_t>(size) - total;
        if (want > 1024) {
            want = 1024;
        }
        size_t got = fread(data + total, 1, want, file);
        if (got == 0) {
            break;
        }
        total += got;
    }
    data[total] = '\0';
    if (length != nullptr) {
        *length = total;
    }
    fseek(file, 0, SEEK_SET);
    return data;
}

namespace {

// Converts length bytes from one charset to another in one pass. The output buffer starts at
// four bytes per input byte plus room for a terminator and grows if a converter needs more, so
// no text is cut. Returns a zero-filled malloc'd buffer or null; "Error, iconv, ..." is printed
// when the bytes are invalid in the source charset.
char* convertData(const char* data, unsigned long length, unsigned long* outLength,
                  const char* from, const char* to) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    if (from == nullptr || (data == nullptr && length > 0)) {
        return nullptr;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    if (length > (ULONG_MAX - 16) / 4) {
        iconv_close(cd);
        return nullptr;
    }
    size_t capacity = static_cast<size_t>(length) * 4 + 16;
    char* out = static_cast<char*>(jx_try_calloc(capacity, 1));
    if (out == nullptr) {
        iconv_close(cd);
        return nullptr;
    }
    char* in = const_cast<char*>(data);
    size_t inLeft = length;
    size_t used = 0;
    bool flushing = false;
    bool ok = true;
    for (;;) {
        char* outPtr = out + used;
        size_t outLeft = capacity - used - 4; // keep a zero code unit behind the text
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<size_t>(outPtr - out);
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true; // emit the shift sequence a stateful charset may still owe
            continue;
        }
        if (errno != E2BIG || capacity > SIZE_MAX / 2) {
            ok = false;
            break;
        }
        char* grown = static_cast<char*>(jx_try_realloc(out, capacity * 2));
        if (grown == nullptr) {
            ok = false;
            errno = ENOMEM;
            break;
        }
        memset(grown + capacity, 0, capacity);
        out = grown;
        capacity *= 2;
    }
    if (!ok) {
        fprintf(stdout, "Error, iconv, %s\n", strerror(errno));
        free(out);
        iconv_close(cd);
        return nullptr;
    }
    iconv_close(cd);
    if (outLength != nullptr) {
        *outLength = used;
    }
    return out;
}

// UTF-32 in the machine's byte order, without byte-order mark, so that the units read as
// plain unsigned values.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const char kNativeUTF32[] = "UTF-32BE";
#else
const char kNativeUTF32[] = "UTF-32LE";
#endif

} // namespace

char* _convertData2UTF8(char* data, unsigned long length, unsigned long* outLength,
                        const char* charset) {
    return convertData(data, length, outLength, charset, "UTF-8");
}

const char* JXStringDetectEncodeData(char* text) {
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    size_t len = strlen(text);
    char buffer[kDetectBytes] = {};
    size_t used = 0;
    if (len < 512) {
        // A short text is repeated to give the detector more to go on.
        while (used < 512 - len) {
            memcpy(buffer + used, text, len);
            used += len;
        }
    } else {
        used = len < sizeof(buffer) ? len : sizeof(buffer);
        memcpy(buffer, text, used);
    }
    return detectCharset(buffer, used, used < len);
}

int code_convert(const char* fromCharset, const char* toCharset, char* in, unsigned long inLength,
                 char* out, unsigned long outSize) {
    if (out == nullptr || outSize == 0 || (in == nullptr && inLength > 0)) {
        return -1;
    }
    memset(out, 0, outSize);
    iconv_t cd = iconv_open(toCharset, fromCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return -1;
    }
    char* src = in;
    size_t srcLeft = inLength;
    char* dst = out;
    size_t dstLeft = outSize - 1; // the zero behind the text stays
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    return rc == static_cast<size_t>(-1) ? -1 : 0;
}

int u2g(char* in, unsigned long inLength, char* out, unsigned long outSize) {
    return code_convert("utf-8", "gb2312", in, inLength, out, outSize);
}

int g2u(char* in, unsigned long inLength, char* out, unsigned long outSize) {
    return code_convert("gb2312", "utf-8", in, inLength, out, outSize);
}

std::string GBKToUTF8(const std::string& gbk) {
    std::string out(gbk.size() * 2 + 1, '\0');
    if (code_convert("gb2312", "utf-8", const_cast<char*>(gbk.data()), gbk.size(), &out[0],
                     out.size()) != 0) {
        return std::string();
    }
    out.resize(strlen(out.c_str()));
    return out;
}

std::string UTFtoGBK(const char* utf8) {
    if (utf8 == nullptr) {
        return std::string();
    }
    size_t len = strlen(utf8);
    // One byte more than the input: an all-ASCII text keeps its length and needs a terminator.
    std::string out(len + 1, '\0');
    if (code_convert("utf-8", "gb2312", const_cast<char*>(utf8), len, &out[0], out.size()) != 0) {
        return std::string();
    }
    out.resize(strlen(out.c_str()));
    return out;
}

unsigned* _convertData2Echar(char* data, unsigned long length, unsigned long* outLength,
                             const char* charset) {
    return reinterpret_cast<unsigned*>(convertData(data, length, outLength, charset, kNativeUTF32));
}

unsigned* utf8conv2echar(char* data, unsigned long length, unsigned long* outLength) {
    return _convertData2Echar(data, length, outLength, "UTF-8");
}

unsigned* echarReadChar(char* data, unsigned long length, unsigned long* outLength) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    const char* charset = JXStringDetectEncodeData(data);
    if (charset == nullptr) {
        return nullptr;
    }
    return _convertData2Echar(data, length, outLength, charset);
}

unsigned long estrlen(const unsigned* text) {
    unsigned long n = 0;
    while (text != nullptr && text[n] != 0) {
        ++n;
    }
    return n;
}

char* _convertEchar2Code(unsigned* text, unsigned long* outLength, const char* charset) {
    unsigned long units = estrlen(text);
    if (units > ULONG_MAX / 4) {
        return nullptr;
    }
    return convertData(reinterpret_cast<char*>(text), units * 4, outLength, kNativeUTF32, charset);
}

char* convert2UTF8(unsigned* text, unsigned long* outLength) {
    return _convertEchar2Code(text, outLength, "UTF-8");
}

unsigned* echarReadFile(FILE* file, unsigned long* length) {
    unsigned long size = 0;
    char* data = charReadFile(file, &size);
    if (data == nullptr) {
        return nullptr;
    }
    unsigned* result = nullptr;
    const char* charset = JXStringDetectEncodeFile(file);
    if (charset != nullptr) {
        result = _convertData2Echar(data, size, length, charset);
    }
    free(data);
    return result;
}

void free_str(void** block) {
    if (block != nullptr) {
        free(*block);
        *block = nullptr;
    }
}

long getFileSize(FILE* file) {
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    return size;
}

namespace {

// Windows-1252 at 0x80 to 0x9F, where Latin-1 has its C1 controls; 0 where it has nothing.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// What a byte no character of the charset takes is read as: in UTF-8 text, the Windows-1252
// character (a Latin-1 letter from a legacy editor, as in "caf\xE9"), else U+FFFD.
uint32_t strayReading(unsigned char byte, bool utf8) {
    if (!utf8 || byte < 0x80) {
        return 0xFFFD;
    }
    if (byte >= 0xA0) {
        return byte;
    }
    return kWindows1252High[byte - 0x80] != 0 ? kWindows1252High[byte - 0x80] : 0xFFFD;
}

bool isWideUnicode(const char* charset) {
    return strncasecmp(charset, "UTF-16", 6) == 0 || strncasecmp(charset, "UTF-32", 6) == 0 ||
           strncasecmp(charset, "UCS-", 4) == 0;
}

// The bytes in the charset as UTF-8, every byte kept: one that starts no character of the
// charset (or a sequence cut by the end) becomes its strayReading, and a zero byte of a
// byte-oriented charset, which no text holds, is left out; each is listed in strays. False when
// iconv does not know the charset.
bool convertKeepingStrays(const char* data, size_t n, const char* charset, std::string* out,
                          std::vector<JXTextStrayByte>* strays) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const bool utf8 = strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
    const bool zeroIsStray = !isWideUnicode(charset);
    auto stray = [&](size_t at, uint32_t readAs) {
        strays->push_back(
            {static_cast<uint64_t>(at), static_cast<unsigned char>(data[at]), readAs});
        if (readAs != 0) {
            jx_utf8_append(*out, readAs);
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // the next character starts afresh
    };
    out->clear();
    std::vector<char> buffer(16384);
    size_t at = 0;
    while (at < n) {
        // A byte-oriented charset is converted up to its next zero byte, which goes alone.
        const char* zero =
            zeroIsStray ? static_cast<const char*>(memchr(data + at, 0, n - at)) : nullptr;
        const size_t end = zero != nullptr ? static_cast<size_t>(zero - data) : n;
        char* in = const_cast<char*>(data + at);
        size_t inLeft = end - at;
        while (inLeft > 0) {
            char* put = buffer.data();
            size_t putLeft = buffer.size();
            const size_t rc = iconv(cd, &in, &inLeft, &put, &putLeft);
            const int error = errno;
            out->append(buffer.data(), buffer.size() - putLeft);
            if (rc != static_cast<size_t>(-1) || error == E2BIG) {
                continue;
            }
            // EILSEQ: a byte no character starts with; EINVAL: a character cut by the end.
            const size_t bad = static_cast<size_t>(in - data);
            stray(bad, strayReading(static_cast<unsigned char>(data[bad]), utf8));
            ++in;
            --inLeft;
        }
        at = end;
        if (zero != nullptr) {
            stray(at, 0);
            ++at;
        }
    }
    char* put = buffer.data();
    size_t putLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &put, &putLeft); // the shift sequence a stateful charset owes
    out->append(buffer.data(), buffer.size() - putLeft);
    iconv_close(cd);
    return true;
}

} // namespace

bool JXStringConvert2UTF8File(const char* inPath, const char* outPath,
                              std::vector<JXTextStrayByte>* strays) {
    std::vector<JXTextStrayByte> ignored;
    std::vector<JXTextStrayByte>& kept = strays != nullptr ? *strays : ignored;
    kept.clear();
    if (inPath == nullptr || outPath == nullptr) {
        return false;
    }
    FILE* input = jx_fopen_utf8(inPath, "rb");
    if (input == nullptr) {
        return false;
    }
    unsigned long length = 0;
    char* data = charReadFile(input, &length);
    const char* charset = JXStringDetectEncodeFile(input);
    fclose(input);
    fprintf(stdout, "input file(%s), length = %d\n", charset != nullptr ? charset : "(null)",
            static_cast<int>(length));
    // The detector saw the start alone: text it calls ASCII may hold UTF-8 further on.
    if (charset != nullptr &&
        (strcasecmp(charset, "ASCII") == 0 || strcasecmp(charset, "US-ASCII") == 0)) {
        charset = "UTF-8";
    }

    bool result = false;
    std::string converted;
    if (charset != nullptr && data != nullptr && length > 0 &&
        convertKeepingStrays(data, length, charset, &converted, &kept) && !converted.empty()) {
        FILE* output = jx_fopen_utf8(outPath, "w+");
        if (output != nullptr) {
            // Written by count: a U+0000 in the text must not cut the rest of the file.
            result = fwrite(converted.data(), 1, converted.size(), output) == converted.size();
            if (fclose(output) != 0) {
                result = false;
            }
        }
    }
    free(data);
    return result;
}

bool JXStringIsCleanUTF8File(const char* path) {
    FILE* file = path != nullptr ? jx_fopen_utf8(path, "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    // A character may straddle two reads: its first bytes wait for the rest.
    char buffer[65536];
    size_t held = 0;
    bool clean = true;
    for (;;) {
        const size_t got = fread(buffer + held, 1, sizeof(buffer) - held, file);
        const size_t n = held + got;
        if (n == 0) {
            break;
        }
        if (memchr(buffer, 0, n) != nullptr) {
            clean = false;
            break;
        }
        const size_t whole = jx_utf8_well_formed_length(buffer, n);
        held = n - whole;
        if (got == 0 || held > 3) {
            clean = held == 0;
            break;
        }
        memmove(buffer, buffer + whole, held);
    }
    clean = clean && !ferror(file);
    fclose(file);
    return clean;
}
