// JXString text classification: currency symbols, digit and white-space tests, full-width and
// CJK tests, the first word.
#include "foundation/JXString.h"
#include "foundation/internal/JXCurrencySymbols.h"
#include "foundation/internal/JXStringInternal.h"
#include "foundation/jx_utf8.h"

#include <cctype>
#include <cstring>
#include <mutex>

using jx_internal::autoreleasedBytes;

namespace {

constexpr int kCurrencyCount = 54;

char const* const* currencyTable() {
    // Order matters for the suffix search, where the first match wins: "100HK$" ends with both
    // "HK$" and "$", and finds "HK$" only because it stands before "$". A new symbol that ends
    // with another one has to come before it. kCurrencyCount must equal the number of entries,
    // since a larger count would leave null pointers at the end.
    static char const* const _JXStringCurrencySymbols[kCurrencyCount] = {
        "USD",    "EUR",    "JPY",    "GBP",     "AUD",    "CAD",    "CHF",    "CNY",    "SEK",
        "NZD",    "SGD",    "HKD",    "TWD",     "DKK",    "NOK",    "MXN",    "INR",    "BRL",
        "ZAR",    "KRW",    "Bs.S",   "z\u0142", "HK$",    "NT$",    "S$",     "C$",     "$",
        "\u20AC", "\u00A3", "\u00A5", "\u20B9",  "\u20BD", "\u20BA", "\u20A9", "\u20AA", "\u20B4",
        "\u20AB", "\u20B1", "\u20A6", "\u20B2",  "\u20B5", "\u20A1", "\u20AE", "\u20B8", "\u20BE",
        "\u20BF", "\u0E3F", "\u17DB", "\uFDFC",  "\u20BC", "\u20AD", "\uFFE5", "\uFFE1", "\uFF04"};
    return _JXStringCurrencySymbols;
}

// Characters that end the first word; the first list holds the ASCII ones of the second.
char const kAsciiWordDelimiters[] = " \t\r\n.,;:?!'\"()[]{}-";
char const kWordDelimiters[] =
    " \t\r\n.,;:?!'\"()[]{}-"
    "\u00AB\u00BB\u201C\u201D\u2018\u2019\u2039\u203A\u201E\u201C\u201D\u2019\u00AB\u00BB"
    "\u2039\u203A\u2012\u2013\u2014\u2026"
    "\u3002\uFF0C\u3001\uFF1B\uFF1A\uFF1F\uFF01\u300C\u300D\u300E\u300F\u3010\u3011\uFF08"
    "\uFF09\u3014\u3015\uFF3B\uFF3D\uFF5B\uFF5D\u300A\u300B\u3008\u3009\uFF1C\uFF1E\u3016"
    "\u3017\u3018\u3019\u301A\u301B\u301D\u301E\u301F\u301F\u3030\u2014\u2013\u2026";

// The parameter is unsigned char because isspace is undefined for negative values, which bytes of
// 0x80 and above become where char is signed.
bool isSpace(unsigned char c) {
    return isspace(c) != 0;
}

bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Calls fn on every code point, decoding without checking continuation bytes; a sequence cut
// short and any other lead byte are skipped one byte at a time. Stops when fn returns true.
template <typename Fn> bool anyCodePoint(char const* text, Fn fn) {
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    size_t n = strlen(text);
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        int len = c < 0x80             ? 1
                  : (c & 0xE0) == 0xC0 ? 2
                  : (c & 0xF0) == 0xE0 ? 3
                  : (c & 0xF8) == 0xF0 ? 4
                                       : 0;
        // The length test keeps the continuation loop from reading past the NUL. Moving on by one
        // byte lets decoding pick up again at the next valid lead byte.
        if (len == 0 || i + static_cast<size_t>(len) > n) {
            i++;
            continue;
        }
        // The lead byte gives its low bits and each continuation byte adds six more. E4 B8 AD
        // starts as 0x4, becomes 0x138 and then 0x4E2D.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (int k = 1; k < len; k++)
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        i += static_cast<size_t>(len);
        if (fn(cp))
            return true;
    }
    return false;
}

// Both ends of a range belong to it.
bool inRanges(uint32_t cp, uint32_t const (*ranges)[2], size_t count) {
    for (size_t i = 0; i < count; i++)
        if (cp >= ranges[i][0] && cp <= ranges[i][1])
            return true;
    return false;
}

uint32_t const kHanRanges[][2] = {{0x3400, 0x4DBF},   {0x4E00, 0x9FFF}, {0x20000, 0x2A6DF},
                                  {0x2A700, 0x2CEAF}, {0xF900, 0xFAFF}, {0x2F800, 0x2FA1F}};

} // namespace

namespace jx_internal {

// The strings are built on the first call, and call_once makes threads that arrive together wait
// until the whole array is filled. Callers share these objects and the search methods hand them
// out, so they must be neither released nor changed.
JXString* const* currencySymbolStrings() {
    static JXString* strings[kCurrencyCount];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kCurrencyCount; i++)
            strings[i] = new JXString(-1L, currencyTable()[i]);
    });
    return strings;
}

} // namespace jx_internal

char const** JXString::AllCurrencySymbols(int* count) {
    if (count)
        *count = kCurrencyCount;
    // The cast only fits the declared return type. The table itself is constant, so writing
    // through the result is undefined.
    return const_cast<char const**>(currencyTable());
}

// One-byte texts are refused before the table is searched. A text that is nothing but a symbol
// does match from two bytes up, so removing the prefix from "USD" leaves no characters.
JXString* JXString::hasPrefixCurrencySymbol() {
    if (!buffer || byteLength <= 1)
        return nullptr;
    JXString* const* symbols = jx_internal::currencySymbolStrings();
    for (int i = 0; i < kCurrencyCount; i++)
        if (symbols[i]->byteLength > 0 && hasPrefix(symbols[i]))
            return symbols[i];
    return nullptr;
}

// The minimum is five bytes here, against two for the prefix: "5$" gives null, while "1000$" gives
// "$".
JXString* JXString::hasSuffixCurrencySymbol() {
    if (!buffer || byteLength <= 4)
        return nullptr;
    JXString* const* symbols = jx_internal::currencySymbolStrings();
    for (int i = 0; i < kCurrencyCount; i++)
        if (symbols[i]->byteLength > 0 && hasSuffix(symbols[i]))
            return symbols[i];
    return nullptr;
}

// Removes one symbol and nothing else: "USD 5" becomes " 5" with its space, and "$$5" becomes
// "$5". Without a symbol the whole text is passed on.
JXString* JXString::stringByRemovingPrefixCurrency() {
    JXString* symbol = hasPrefixCurrencySymbol();
    if (!symbol)
        return autoreleasedBytes(buffer, byteLength);
    return autoreleasedBytes(buffer + symbol->byteLength, byteLength - symbol->byteLength);
}

JXString* JXString::stringByRemovingSuffixCurrency() {
    JXString* symbol = hasSuffixCurrencySymbol();
    if (!symbol)
        return autoreleasedBytes(buffer, byteLength);
    // The symbol matched at the end of the text, so shortening the length is enough: "100HK$" has
    // 6 bytes, the symbol 3, and the first 3 bytes remain.
    return autoreleasedBytes(buffer, byteLength - symbol->byteLength);
}

// ---------------------------------------------------------------------------------------------
// byte tests

bool JXString::isAllThisChar(char c) {
    if (!buffer || !buffer[0])
        return false;
    for (char const* p = buffer; *p; p++)
        if (*p != c)
            return false;
    return true;
}

bool JXString::isOnlyNumber() {
    if (!buffer || !buffer[0])
        return false;
    for (char const* p = buffer; *p; p++)
        if (!isAsciiDigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// Unlike isOnlyNumber, an empty text with a buffer gives true, because the loop finds no byte to
// object to.
bool JXString::isDigit_ASCII() {
    if (!buffer)
        return false;
    for (char const* p = buffer; *p; p++)
        if (!isAsciiDigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// Looks for a code point outside '0' to '9' and negates the answer, so an empty text with a buffer
// gives true here too. Full-width digits are other code points and give false.
bool JXString::isDigit_UTF8() {
    if (!buffer)
        return false;
    return !anyCodePoint(buffer, [](uint32_t cp) { return cp < '0' || cp > '9'; });
}

bool JXString::isOnlyWhitespace() {
    if (!buffer || !buffer[0])
        return false;
    for (char const* p = buffer; *p; p++)
        if (!isSpace(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

bool JXString::isStartsWithWhitespace() {
    return buffer && buffer[0] && isSpace(static_cast<unsigned char>(buffer[0]));
}

namespace {
// Last byte before the NUL, or -1.
int lastByte(char const* text) {
    // The byte is returned as 0 to 255, so that -1 can only mean no text. Callers test for c >= 0
    // before classifying it.
    if (!text)
        return -1;
    size_t n = strlen(text);
    return n ? static_cast<unsigned char>(text[n - 1]) : -1;
}
} // namespace

bool JXString::isEndsWithWhitespace() {
    int c = lastByte(buffer);
    return c >= 0 && isSpace(static_cast<unsigned char>(c));
}

bool JXString::isEndsWithWhitespaceMin(int n) {
    if (!buffer || n < 1)
        return false;
    // The length is checked before the subtraction below, which is unsigned and would wrap round
    // for a text shorter than n.
    size_t len = strlen(buffer);
    if (len < static_cast<size_t>(n))
        return false;
    for (size_t i = len - static_cast<size_t>(n); i < len; i++)
        if (!isSpace(static_cast<unsigned char>(buffer[i])))
            return false;
    return true;
}

bool JXString::isEndsWithNumberAndWhitespace() {
    if (!buffer)
        return false;
    size_t len = strlen(buffer);
    // Exactly one white-space byte may follow the digit, and at least one more byte must come
    // before it: "12 " passes, "5 " and "12  " do not.
    return len >= 3 && isSpace(static_cast<unsigned char>(buffer[len - 1])) &&
           isAsciiDigit(static_cast<unsigned char>(buffer[len - 2]));
}

bool JXString::isEndsWithNumber() {
    int c = lastByte(buffer);
    return c >= 0 && isAsciiDigit(static_cast<unsigned char>(c));
}

bool JXString::isEndsWithNumberOrWhitespace() {
    int c = lastByte(buffer);
    return c >= 0 &&
           (isAsciiDigit(static_cast<unsigned char>(c)) || isSpace(static_cast<unsigned char>(c)));
}

// ---------------------------------------------------------------------------------------------
// decoded tests

bool JXString::isHaveChar_FullWidth() {
    // True as soon as one character takes more than one byte, so an accented letter counts as
    // well: "é" is 1 character in 2 bytes.
    if (!buffer)
        return false;
    long count = length();
    int64_t bytes = static_cast<int64_t>(strlen(buffer));
    return count > 0 && bytes > 0 && count != bytes;
}

bool JXString::isHaveChar_FullWidthMore() {
    if (!buffer)
        return false;
    long count = length();
    int64_t bytes = static_cast<int64_t>(strlen(buffer));
    // The bytes beyond one per character must exceed a third of all bytes, rounded down. "ab中" has
    // 5 bytes and 3 characters, and 1 < 2 gives true; "abcé" has 5 bytes and 4 characters, and 1 <
    // 1 gives false.
    return count > 0 && bytes > 0 && count < bytes && bytes / 3 < bytes - count;
}

bool JXString::isHaveChar_ChineseSimplified() {
    // One code point in the Han ranges is enough. The ranges do not separate simplified from
    // traditional forms, which is why the traditional test just calls this one, and Japanese text
    // with kanji passes too.
    if (!buffer)
        return false;
    return anyCodePoint(buffer, [](uint32_t cp) {
        return inRanges(cp, kHanRanges, sizeof kHanRanges / sizeof kHanRanges[0]);
    });
}

bool JXString::isHaveChar_ChineseTraditional() {
    return isHaveChar_ChineseSimplified();
}

bool JXString::isHaveChar_Japanese() {
    if (!buffer)
        return false;
    // The last two ranges are Han characters, so Chinese text without any kana also gives true.
    // The count passed to inRanges below must follow the number of rows.
    static uint32_t const ranges[][2] = {{0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x31F0, 0x31FF},
                                         {0xFF66, 0xFF9F}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}};
    return anyCodePoint(buffer, [](uint32_t cp) { return inRanges(cp, ranges, 6); });
}

bool JXString::isHaveChar_Korean() {
    if (!buffer)
        return false;
    static uint32_t const ranges[][2] = {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F}};
    return anyCodePoint(buffer, [](uint32_t cp) { return inRanges(cp, ranges, 3); });
}

namespace {
// Decodes the whole letter list again for each code point of the text until one matches, so the
// cost is the product of both lengths. The inner loop relies on jx_decode_utf8 moving p forward.
bool hasAnyOf(char const* text, char const* letters) {
    return anyCodePoint(text, [letters](uint32_t cp) {
        char const* p = letters;
        while (*p)
            if (jx_decode_utf8(&p) == cp)
                return true;
        return false;
    });
}
} // namespace

// The letter lists of the three languages overlap: "é" alone makes the French, Spanish and Italian
// tests all true. A true answer shows that a letter occurs, not which language the text is in.
bool JXString::isHaveChar_French() {
    return buffer && hasAnyOf(buffer, "àâæçéèêëîïôœùûüÿÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ");
}

bool JXString::isHaveChar_Spanish() {
    return buffer && hasAnyOf(buffer, "áéíóúüñÁÉÍÓÚÜÑ¿¡");
}

bool JXString::isHaveChar_Italian() {
    return buffer && hasAnyOf(buffer, "àèéìíîòóùúÀÈÉÌÍÎÒÓÙÚ");
}

// ---------------------------------------------------------------------------------------------
// first word

int64_t JXString::firstWordLength() {
    // A first character of three or more bytes is a word by itself, so "中文" gives 3. Otherwise the
    // word runs up to the next delimiter or the next such character: "Hello, world" gives 5 and
    // "ab中" gives 2. A leading delimiter is returned alone, so " abc" gives 1.
    if (!buffer || byteLength <= 0 || !buffer[0])
        return -1;
    // Clamped to the bytes left, so that a character cut off at the end of the text never takes
    // the word past byteLength.
    auto charLength = [this](int64_t at) {
        int64_t len = utf8_look_for_table[static_cast<unsigned char>(buffer[at])];
        return len > byteLength - at ? byteLength - at : len;
    };
    if (charLength(0) >= 3)
        return charLength(0);
    int64_t at = 0;
    while (at < byteLength && buffer[at]) {
        int64_t len = charLength(at);
        if (len >= 3)
            break;
        // A delimiter ends the word; as the first character it is the word. An ASCII byte
        // needs only the short list: the long one has no other ASCII.
        unsigned char c = static_cast<unsigned char>(buffer[at]);
        bool delimiter;
        if (len == 1 && c < 0x80) {
            delimiter =
                memchr(kAsciiWordDelimiters, c, sizeof(kAsciiWordDelimiters) - 1) != nullptr;
        } else {
            // strstr needs a terminated string, which the zeroed probe provides. Characters of
            // three or more bytes have already left the loop, so the copy always fits.
            char probe[8] = {};
            memcpy(probe, buffer + at, static_cast<size_t>(len));
            delimiter = strstr(kWordDelimiters, probe) != nullptr;
        }
        if (delimiter)
            return at == 0 ? len : at;
        at += len;
    }
    // The word is taken straight from the text, so its length has no fixed bound.
    return at;
}

JXString* JXString::getFirstWord() {
    int64_t n = firstWordLength();
    return n < 0 ? nullptr : autoreleasedBytes(buffer, n);
}

bool JXString::isStartsWithListNumber() {
    if (!buffer)
        return false;
    int digits = 0;
    // The scan stops at the NUL, so the byte tested afterwards is still inside the buffer. "12)"
    // passes; "1234)" fails because the byte after the third digit is '4'.
    while (digits < 3 && isAsciiDigit(static_cast<unsigned char>(buffer[digits])))
        digits++;
    return digits > 0 && (buffer[digits] == '(' || buffer[digits] == ')');
}

bool JXString::_jx_starts_with(char const* text, char const* prefix) {
    if (!text || !prefix)
        return false;
    // An empty prefix matches every text, since zero bytes are compared.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool JXString::isUTF8StringStartWithPresetChineseNumber(char const* text) {
    if (!text)
        return false;
    static char const* const numbers[] = {
        "\u4E00", "\u4E8C", "\u4E09", "\u56DB", "\u4E94", "\u516D", "\u4E03", "\u516B", "\u4E5D",
        "1",      "2",      "3",      "4",      "5",      "6",      "7",      "8",      "9"};
    for (char const* number : numbers) {
        size_t n = strlen(number);
        // The byte after the number is read only once all n bytes have matched, so it is at worst
        // the NUL. "10)" fails: "1" matches, but '0' follows it.
        if (strncmp(text, number, n) == 0 && text[n] == ')')
            return true;
    }
    return false;
}
