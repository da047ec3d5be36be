/*
 * Stores a byte string with an explicit length and a closing NUL, in bytes inside the object while
 * it is short and in a separate block once it is longer. Changes of length go through resize,
 * which derives the old buffer's size from the length member; so that member must keep its old
 * value until resize returns, and is updated right after. The second half turns templates into
 * text: appendfv reads each directive, fetches its argument, renders numbers backwards into a
 * scratch buffer and appends the padded result. The editing methods return the string itself so
 * that calls can be chained.
 */
#include "pdf/GString.h"

#include "foundation/JXCopyShort.h"
#include "pdf/gmem.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

//------------------------------------------------------------------------
// Buffer sizing: short strings live in 8-byte buffers, longer ones grow in doubling steps,
// and past 1 MiB in 1 MiB steps, so repeated appends stay linear.
//------------------------------------------------------------------------

static int bufferSize(int len) {
    // Finds the first doubling step that reaches len, then rounds len plus the NUL up to whole
    // steps. Length 7 gives 8, length 8 gives 16, length 9 also 16 and length 100 gives 128. The
    // result must depend on len alone, since the size is worked out again on release.
    long long step = 8;
    while (step < len && step < 1048576) {
        step <<= 1;
    }
    // The sum is done in 64 bits so that a length near INT_MAX reaches the test below instead of
    // wrapping.
    long long size = (((long long)len + 1 + step - 1) / step) * step;
    if (size > INT_MAX) {
        throw GMemException();
    }
    return (int)size;
}

// The new length len1 + len2, or a throw when it would not fit an int.
static int addLengths(int len1, int len2) {
    // The extra 1 leaves room for the closing NUL within an int count.
    if (len2 < 0 || len1 > INT_MAX - 1 - len2) {
        throw GMemException();
    }
    return len1 + len2;
}

// Buffers come through the small-block cache, which keeps those up to its limit: a string is
// made and dropped for every string a page's contents show, and many outgrow the inline bytes
// by a little. A buffer's size is always bufferSize(length), so the size it was made with is
// known again when it goes.
void GString::resize(int length1) {
    // length1 is the length to come while length still holds the old one. If both need the same
    // buffer size, as 9 and 15 do with 16 bytes, the buffer and its contents stay as they are.
    int size1 = bufferSize(length1);
    if (!bytes) {
        bytes = size1 <= inlineSize ? inlineBytes : (char*)jx_small_alloc((size_t)size1);
    } else if (size1 != bufferSize(length)) {
        // The sizes differ, so at most one of the two buffers is the inline one.
        char* s1 = size1 <= inlineSize ? inlineBytes : (char*)jx_small_alloc((size_t)size1);
        // When shrinking, the old NUL lies beyond the copied part and a new one is written; when
        // growing, the old one is copied along. Growth leaves the bytes after it for the caller to
        // fill.
        if (length1 < length) {
            memcpy(s1, bytes, length1);
            s1[length1] = '\0';
        } else {
            memcpy(s1, bytes, length + 1);
        }
        // The old buffer goes only after its contents have been copied, and while length still
        // tells its size.
        releaseBytes();
        bytes = s1;
    }
}

void GString::releaseBytes() {
    // Inline bytes belong to the object and must not reach the allocator. For a separate block,
    // length must still be the one it was sized for.
    if (bytes && bytes != inlineBytes) {
        jx_small_free(bytes, (size_t)bufferSize(length));
    }
}

bool GString::pointsInto(const char* p) const {
    // std::less_equal orders pointers to unrelated memory, which the built-in comparison does not
    // guarantee. The position of the closing NUL counts as inside.
    std::less_equal<const char*> le;
    return bytes && le(bytes, p) && le(p, bytes + length);
}

GString::GString() : length(0), bytes(nullptr) {
    resize(0);
    bytes[0] = '\0';
}

GString::GString(const char* str) : length(0), bytes(nullptr) {
    // A null str gives an empty string.
    int n = 0;
    if (str) {
        size_t sn = strlen(str);
        if (sn >= (size_t)INT_MAX) {
            throw GMemException();
        }
        n = (int)sn;
    }
    resize(n);
    length = n;
    if (n > 0) {
        memcpy(bytes, str, n);
    }
    bytes[n] = '\0';
}

GString::GString(const char* str, int n) : length(0), bytes(nullptr) {
    // A negative count is taken as 0. A null str with a positive count gives that many zero bytes.
    if (n < 0) {
        n = 0;
    }
    // Most strings a page shows fit the inline bytes: no buffer size to work out.
    if (n < inlineSize) {
        bytes = inlineBytes;
    } else {
        resize(n);
    }
    length = n;
    if (n > 0) {
        if (!str) {
            memset(bytes, 0, n);
        } else if (n < inlineSize) {
            JXCopyShort(bytes, str, n);
        } else {
            memcpy(bytes, str, n);
        }
    }
    bytes[n] = '\0';
}

GString::GString(GString* str, int idx, int n) : length(0), bytes(nullptr) {
    // A null source, a start outside it or a negative count gives an empty string; a count running
    // past the end is cut. From "hello", start 3 and count 10 give "lo".
    if (!str || idx < 0 || idx > str->length || n < 0) {
        n = 0;
    } else if (n > str->length - idx) {
        n = str->length - idx;
    }
    resize(n);
    length = n;
    if (n > 0) {
        memcpy(bytes, str->bytes + idx, n);
    }
    bytes[n] = '\0';
}

GString::GString(GString* str) : length(0), bytes(nullptr) {
    int n = str ? str->length : 0;
    resize(n);
    length = n;
    if (n > 0) {
        memcpy(bytes, str->bytes, n);
    }
    bytes[n] = '\0';
}

GString::GString(GString* str1, GString* str2) : length(0), bytes(nullptr) {
    // A null operand counts as empty.
    int n1 = str1 ? str1->length : 0;
    int n2 = str2 ? str2->length : 0;
    int n = addLengths(n1, n2);
    resize(n);
    length = n;
    if (n1 > 0) {
        memcpy(bytes, str1->bytes, n1);
    }
    if (n2 > 0) {
        memcpy(bytes + n1, str2->bytes, n2);
    }
    bytes[n] = '\0';
}

GString::~GString() {
    releaseBytes();
}

GString* GString::fromInt(int x) {
    char buf[24];
    // Widening first lets the most negative int be negated without overflow. Digits come out
    // lowest first, so they are written from the end of buf towards its start.
    long long v = x;
    bool neg = v < 0;
    if (neg) {
        v = -v;
    }
    int i = sizeof(buf);
    do {
        buf[--i] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    if (neg) {
        buf[--i] = '-';
    }
    return new GString(buf + i, (int)sizeof(buf) - i);
}

GString* GString::format(const char* fmt, ...) {
    // The caller owns the returned string and deletes it.
    GString* s = new GString();
    va_list argList;
    va_start(argList, fmt);
    s->appendfv(fmt, argList);
    va_end(argList);
    return s;
}

GString* GString::formatv(const char* fmt, va_list argList) {
    // argList is consumed here, but va_end stays with the caller, who also owns the result.
    GString* s = new GString();
    s->appendfv(fmt, argList);
    return s;
}

GString* GString::clear() {
    // The release needs the old length, so it comes before the reset. The null pointer then makes
    // resize choose a buffer afresh instead of copying from the released one.
    releaseBytes();
    bytes = nullptr;
    length = 0;
    resize(0);
    bytes[0] = '\0';
    return this;
}

GString* GString::append(char c) {
    int n = addLengths(length, 1);
    resize(n);
    // length is still the old one here, so the character lands on the former NUL.
    bytes[length] = c;
    length = n;
    bytes[length] = '\0';
    return this;
}

GString* GString::append(GString* str) {
    return append(str->bytes, str->length);
}

GString* GString::append(const char* str) {
    size_t n = strlen(str);
    if (n >= (size_t)INT_MAX) {
        throw GMemException();
    }
    return append(str, (int)n);
}

GString* GString::append(const char* str, int lengthA) {
    if (lengthA <= 0) {
        return this;
    }
    if (pointsInto(str)) {
        // resize may free the buffer that str points into.
        std::vector<char> tmp(str, str + lengthA);
        // The copy lies outside this buffer, so the repeated call takes the direct path.
        return append(tmp.data(), lengthA);
    }
    // The sum is checked before anything changes, so a string that would become too long throws
    // with its contents untouched.
    int n = addLengths(length, lengthA);
    resize(n);
    memcpy(bytes + length, str, lengthA);
    length = n;
    bytes[length] = '\0';
    return this;
}

GString* GString::insert(int i, char c) {
    return insert(i, &c, 1);
}

GString* GString::insert(int i, GString* str) {
    return insert(i, str->bytes, str->length);
}

GString* GString::insert(int i, const char* str) {
    size_t n = strlen(str);
    if (n >= (size_t)INT_MAX) {
        throw GMemException();
    }
    return insert(i, str, (int)n);
}

GString* GString::insert(int i, const char* str, int lengthA) {
    if (lengthA <= 0) {
        return this;
    }
    // Positions outside the string are moved to its nearer end.
    if (i < 0) {
        i = 0;
    } else if (i > length) {
        i = length;
    }
    if (pointsInto(str)) {
        // resize may free the buffer that str points into.
        std::vector<char> tmp(str, str + lengthA);
        return insert(i, tmp.data(), lengthA);
    }
    int n = addLengths(length, lengthA);
    resize(n);
    // The moved tail includes the NUL, so none is written afterwards. Inserting 2 bytes at 1 in
    // "abcd" moves 4 bytes: "bcd" and the NUL. The ranges may overlap, hence memmove.
    memmove(bytes + i + lengthA, bytes + i, length - i + 1);
    memcpy(bytes + i, str, lengthA);
    length = n;
    return this;
}

GString* GString::del(int i, int n) {
    if (i < 0 || n <= 0 || i > length) {
        return this;
    }
    // Written as a subtraction because i + n could overflow for a huge n.
    if (n > length - i) {
        n = length - i;
    }
    // The gap is closed before resize, since a smaller buffer receives only the leading bytes.
    // Deleting 3 at 1 from "hello" moves "o" and its NUL, leaving "ho".
    memmove(bytes + i, bytes + i + n, length - i - n + 1);
    resize(length - n);
    length -= n;
    bytes[length] = '\0';
    return this;
}

GString* GString::upperCase() {
    for (int i = 0; i < length; ++i) {
        // The cast matters: the ctype functions are undefined for negative values other than EOF,
        // which bytes above 127 become where char is signed.
        if (islower((unsigned char)bytes[i])) {
            bytes[i] = (char)toupper((unsigned char)bytes[i]);
        }
    }
    return this;
}

GString* GString::lowerCase() {
    for (int i = 0; i < length; ++i) {
        if (isupper((unsigned char)bytes[i])) {
            bytes[i] = (char)tolower((unsigned char)bytes[i]);
        }
    }
    return this;
}

int GString::cmp(GString* str) {
    if (!str) {
        return 0;
    }
    return cmp(str->bytes);
}

// Orders by unsigned byte value, with a string sorting after its own proper prefix and after a
// null argument. The sign carries the result; its size varies, being a byte difference at the
// first mismatch and 1 or -1 when one side merely ends.
int GString::cmp(const char* sA) {
    if (!sA) {
        return 1;
    }
    const unsigned char* p1 = (const unsigned char*)bytes;
    const unsigned char* p2 = (const unsigned char*)sA;
    int i = 0;
    for (; i < length && p2[i]; ++i) {
        int x = p1[i] - p2[i];
        if (x != 0) {
            return x;
        }
    }
    // All compared bytes matched; what is left over on either side decides.
    if (i < length) {
        return 1;
    }
    if (p2[i]) {
        return -1;
    }
    return 0;
}

int GString::cmpN(GString* str, int n) {
    if (!str || str->length == 0) {
        return 0;
    }
    return cmpN(str->bytes, n);
}

int GString::cmpN(const char* sA, int n) {
    if (!sA || n < 1) {
        return 0;
    }
    if (length == 0) {
        return -1;
    }
    const unsigned char* p1 = (const unsigned char*)bytes;
    const unsigned char* p2 = (const unsigned char*)sA;
    for (int i = 0; i < n && i < length; ++i) {
        if (!p2[i]) {
            return n > length ? -1 : 0;
        }
        int x = p1[i] - p2[i];
        if (x != 0) {
            return x;
        }
    }
    if (n > length) {
        return -1;
    }
    return p2[n] ? 1 : 0;
}

// Returns a pointer into this string's own buffer, valid until the string is changed or deleted.
// An empty or null search text finds nothing.
char* GString::strstr(const char* str) {
    if (!str || !*str) {
        return nullptr;
    }
    size_t n = strlen(str);
    if (n > (size_t)length) {
        return nullptr;
    }
    for (int i = 0; i + (int)n <= length; ++i) {
        // Comparing by memcmp lets the search pass over NUL bytes held in this string.
        if (!memcmp(bytes + i, str, n)) {
            return bytes + i;
        }
    }
    return nullptr;
}

char* GString::strstr(GString* str) {
    return str ? strstr(str->bytes) : nullptr;
}

//------------------------------------------------------------------------
// The positional format language: "{<index>:[-][0][width][.prec]<type>}", "{{" and "}}".
//------------------------------------------------------------------------

namespace {

// The order must match formatStrings, whose index is used as the kind. Within each group of four
// integer kinds the bases run 10, 16, 8, 2, because appendfv subtracts the group's first kind to
// index its table of bases.
enum FormatArgKind {
    fmtIntDecimal,
    fmtIntHex,
    fmtIntOctal,
    fmtIntBinary,
    fmtUIntDecimal,
    fmtUIntHex,
    fmtUIntOctal,
    fmtUIntBinary,
    fmtLongDecimal,
    fmtLongHex,
    fmtLongOctal,
    fmtLongBinary,
    fmtULongDecimal,
    fmtULongHex,
    fmtULongOctal,
    fmtULongBinary,
    fmtLongLongDecimal,
    fmtLongLongHex,
    fmtLongLongOctal,
    fmtLongLongBinary,
    fmtULongLongDecimal,
    fmtULongLongHex,
    fmtULongLongOctal,
    fmtULongLongBinary,
    fmtDouble,
    fmtDoubleTrim,
    fmtChar,
    fmtString,
    fmtGString,
    fmtSpace
};

// Matched in this order; the first one the text starts with wins.
const char* const formatStrings[] = {"d",   "x",   "o",   "b",   "ud",   "ux",   "uo",   "ub",
                                     "ld",  "lx",  "lo",  "lb",  "uld",  "ulx",  "ulo",  "ulb",
                                     "lld", "llx", "llo", "llb", "ulld", "ullx", "ullo", "ullb",
                                     "f",   "g",   "c",   "s",   "t",    "w"};
const int formatStringCount = (int)(sizeof(formatStrings) / sizeof(formatStrings[0]));

// Carries one fetched argument without its type. A template that uses an index again must name a
// type reading the same member: 0:d and 0:x both read i, whereas 0:d followed by 0:s would not
// fit.
union FormatArg {
    int i;
    unsigned int ui;
    long l;
    unsigned long ul;
    long long ll;
    unsigned long long ull;
    double f;
    char c;
    char* s;
    GString* gs;
};

// Renders at most 64 characters, keeping the least significant digits.
const int scratchSize = 65;

// Fills buf from its end, then moves the text to the front and reports its length; no NUL is
// written. buf must have scratchSize bytes, and base must be at most 16 to stay within the digit
// table.
void formatUnsigned(unsigned long long x, char* buf, int* len, bool neg, bool zeroFill, int width,
                    int base) {
    static const char vals[] = "0123456789abcdef";
    int i = scratchSize;
    // Holds back the first cell for the minus sign, so that writing it cannot run off the front.
    int limit = neg ? 1 : 0;
    if (x == 0) {
        buf[--i] = '0';
    } else {
        while (i > limit && x) {
            buf[--i] = vals[x % (unsigned)base];
            x /= (unsigned)base;
        }
    }
    if (zeroFill) {
        int w = width > scratchSize - 1 ? scratchSize - 1 : width;
        // j counts the characters already present, and the sign takes one place of the width. For
        // -5 with width 4, two zeros are added, giving "-005".
        for (int j = scratchSize - i; i > limit && j < w - (neg ? 1 : 0); ++j) {
            buf[--i] = '0';
        }
    }
    if (neg) {
        buf[--i] = '-';
    }
    *len = scratchSize - i;
    memmove(buf, buf + i, *len);
}

void formatSigned(long long x, char* buf, int* len, bool zeroFill, int width, int base) {
    bool neg = x < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest long long,
    // which has no positive counterpart.
    unsigned long long ux = neg ? 0ULL - (unsigned long long)x : (unsigned long long)x;
    formatUnsigned(ux, buf, len, neg, zeroFill, width, base);
}

// The last decimal digit of v, given q = floor(v / 10). Past 2^53 the difference is no longer
// exact and can be far outside 0..9 (or beyond an int), so it is tested as a double first.
int digitOf(double v, double q) {
    double r = v - q * 10;
    return r >= 0 && r < 10 ? (int)r : 0;
}

void formatDouble(double x, char* buf, int* len, int prec, bool trim) {
    bool neg = x < 0;
    // Infinities and NaN are rendered as zero, since they have no digits to peel off.
    if (!std::isfinite(x)) {
        x = 0;
        neg = false;
    }
    // Scales the value so that the wanted decimals become whole digits, then rounds. 3.14159 with
    // precision 2 becomes 314, which is written from the right as 4, 1, the point and 3.
    double v = floor(fabs(x) * pow(10.0, prec) + 0.5);
    if (!std::isfinite(v)) {
        v = 0;
    }
    int i = scratchSize;
    int limit = neg ? 1 : 0;
    bool started = !trim;
    int d;
    for (d = 0; i > limit && d < prec; ++d) {
        double q = floor(v / 10);
        int digit = digitOf(v, q);
        v = q;
        // When trimming, zeros are dropped until the first other digit from the right: with
        // precision 2, 2.5 becomes 250 and prints as "2.5". For 2 no decimal is written, started
        // stays false and the point is left out as well.
        if (started || digit != 0) {
            buf[--i] = (char)('0' + digit);
            started = true;
        }
    }
    if (i > limit && started && prec > 0) {
        buf[--i] = '.';
    }
    if (i > limit) {
        // Nothing is left before the point, so a single zero is put there, as in "0.25".
        if (v < 1) {
            buf[--i] = '0';
        } else {
            while (i > limit && v >= 1) {
                double q = floor(v / 10);
                int digit = digitOf(v, q);
                buf[--i] = (char)('0' + digit);
                v = q;
            }
        }
    }
    if (neg) {
        buf[--i] = '-';
    }
    *len = scratchSize - i;
    memmove(buf, buf + i, *len);
}

// Parses a run of decimal digits, saturating instead of overflowing.
int parseDigits(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        // Stops adding digits once v reaches 100000000, so it cannot exceed 999999999. Further
        // digits are still skipped, leaving p at the first character that is no digit.
        if (v < 100000000) {
            v = v * 10 + (*p - '0');
        }
        ++p;
    }
    return v;
}

} // namespace

GString* GString::appendf(const char* fmt, ...) {
    va_list argList;
    va_start(argList, fmt);
    appendfv(fmt, argList);
    va_end(argList);
    return this;
}

GString* GString::appendfv(const char* fmt, va_list argList) {
    if (!fmt || !*fmt) {
        return this;
    }
    // Arguments are remembered in index order, because a va_list can only be read forwards and
    // each read needs its type. Indexes must therefore first appear as 0, 1, 2 and so on; after
    // that they may be repeated in any order.
    std::vector<FormatArg> args;
    args.reserve(8);
    char buf[scratchSize];
    const char* p0 = fmt;
    while (*p0) {
        if (*p0 == '{') {
            ++p0;
            if (*p0 == '{') {
                ++p0;
                append('{');
                continue;
            }
            // A malformed directive ends the whole loop: the text built so far is kept and the
            // rest of the template is dropped.
            if (*p0 < '0' || *p0 > '9') {
                break;
            }
            int idx = parseDigits(p0);
            if (*p0 != ':') {
                break;
            }
            ++p0;
            bool reverseAlign = false, zeroFill = false;
            if (*p0 == '-') {
                reverseAlign = true;
                ++p0;
            }
            // The zero is noted but not skipped, because parseDigits reads it harmlessly as a
            // leading digit: "08" sets the fill and gives width 8.
            if (*p0 == '0') {
                zeroFill = true;
            }
            int width = parseDigits(p0);
            int prec = 0;
            if (*p0 == '.') {
                ++p0;
                prec = parseDigits(p0);
            }
            // Limits the decimals so that they leave cells in the scratch buffer for the point and
            // the whole part.
            if (prec > 60) {
                prec = 60;
            }
            int ft = -1;
            // No present entry is the beginning of another. A new one that extends an existing
            // entry must stand before it, or the shorter one would match and the test for the
            // closing brace would fail.
            for (int k = 0; k < formatStringCount; ++k) {
                size_t n = strlen(formatStrings[k]);
                if (!strncmp(p0, formatStrings[k], n)) {
                    ft = k;
                    p0 += n;
                    break;
                }
            }
            if (ft < 0 || *p0 != '}') {
                break;
            }
            ++p0;
            FormatArg arg;
            memset(&arg, 0, sizeof(arg));
            // The next unseen index: fetch it with the type named here. A lower index reuses the
            // stored value, and a higher one ends formatting because the types of the skipped
            // arguments are unknown.
            if (idx == (int)args.size()) {
                switch (ft) {
                case fmtIntDecimal:
                case fmtIntHex:
                case fmtIntOctal:
                case fmtIntBinary:
                case fmtSpace:
                    arg.i = va_arg(argList, int);
                    break;
                case fmtUIntDecimal:
                case fmtUIntHex:
                case fmtUIntOctal:
                case fmtUIntBinary:
                    arg.ui = va_arg(argList, unsigned int);
                    break;
                case fmtLongDecimal:
                case fmtLongHex:
                case fmtLongOctal:
                case fmtLongBinary:
                    arg.l = va_arg(argList, long);
                    break;
                case fmtULongDecimal:
                case fmtULongHex:
                case fmtULongOctal:
                case fmtULongBinary:
                    arg.ul = va_arg(argList, unsigned long);
                    break;
                case fmtLongLongDecimal:
                case fmtLongLongHex:
                case fmtLongLongOctal:
                case fmtLongLongBinary:
                    arg.ll = va_arg(argList, long long);
                    break;
                case fmtULongLongDecimal:
                case fmtULongLongHex:
                case fmtULongLongOctal:
                case fmtULongLongBinary:
                    arg.ull = va_arg(argList, unsigned long long);
                    break;
                case fmtDouble:
                case fmtDoubleTrim:
                    arg.f = va_arg(argList, double);
                    break;
                case fmtChar:
                    // A char passed through an ellipsis is promoted to int, so it has to be
                    // fetched as one.
                    arg.c = (char)va_arg(argList, int);
                    break;
                case fmtString:
                    arg.s = va_arg(argList, char*);
                    break;
                case fmtGString:
                    arg.gs = va_arg(argList, GString*);
                    break;
                }
                args.push_back(arg);
            } else if (idx < (int)args.size()) {
                arg = args[idx];
            } else {
                break;
            }

            const char* str = buf;
            int len = 0;
            bool isText = false;
            static const int bases[4] = {10, 16, 8, 2};
            switch (ft) {
            case fmtIntDecimal:
            case fmtIntHex:
            case fmtIntOctal:
            case fmtIntBinary:
                formatSigned(arg.i, buf, &len, zeroFill, width, bases[ft - fmtIntDecimal]);
                break;
            case fmtUIntDecimal:
            case fmtUIntHex:
            case fmtUIntOctal:
            case fmtUIntBinary:
                formatUnsigned(arg.ui, buf, &len, false, zeroFill, width,
                               bases[ft - fmtUIntDecimal]);
                break;
            case fmtLongDecimal:
            case fmtLongHex:
            case fmtLongOctal:
            case fmtLongBinary:
                formatSigned(arg.l, buf, &len, zeroFill, width, bases[ft - fmtLongDecimal]);
                break;
            case fmtULongDecimal:
            case fmtULongHex:
            case fmtULongOctal:
            case fmtULongBinary:
                formatUnsigned(arg.ul, buf, &len, false, zeroFill, width,
                               bases[ft - fmtULongDecimal]);
                break;
            case fmtLongLongDecimal:
            case fmtLongLongHex:
            case fmtLongLongOctal:
            case fmtLongLongBinary:
                formatSigned(arg.ll, buf, &len, zeroFill, width, bases[ft - fmtLongLongDecimal]);
                break;
            case fmtULongLongDecimal:
            case fmtULongLongHex:
            case fmtULongLongOctal:
            case fmtULongLongBinary:
                formatUnsigned(arg.ull, buf, &len, false, zeroFill, width,
                               bases[ft - fmtULongLongDecimal]);
                break;
            case fmtDouble:
                formatDouble(arg.f, buf, &len, prec, false);
                break;
            case fmtDoubleTrim:
                formatDouble(arg.f, buf, &len, prec, true);
                break;
            case fmtChar:
                buf[0] = arg.c;
                len = 1;
                isText = true;
                break;
            case fmtString:
                // A null C string renders as nothing rather than crashing the reporter.
                str = arg.s ? arg.s : "";
                // The bound keeps the count within an int.
                len = (int)strnlen(str, INT_MAX - 1);
                isText = true;
                break;
            case fmtGString:
                if (arg.gs) {
                    str = arg.gs->getCString();
                    len = arg.gs->getLength();
                } else {
                    len = 0;
                }
                isText = true;
                break;
            case fmtSpace:
                len = 0;
                // The argument itself becomes the width and the text is empty, so the padding
                // below makes up the whole output: an argument of 3 gives three spaces, and a
                // negative one gives none.
                width = arg.i > 0 ? arg.i : 0;
                break;
            }
            // Text is padded on the right and numbers on the left, and the minus flag swaps the
            // two. With width 6, the number 42 follows four spaces, while the text "ab" is
            // followed by four. Text wider than the width is not cut.
            bool padAfter = isText != reverseAlign;
            if (!padAfter) {
                for (int k = len; k < width; ++k) {
                    append(' ');
                }
            }
            append(str, len);
            if (padAfter) {
                for (int k = len; k < width; ++k) {
                    append(' ');
                }
            }
        } else if (*p0 == '}') {
            // A doubled closing brace and a lone one both produce a single brace.
            ++p0;
            if (*p0 == '}') {
                ++p0;
            }
            append('}');
        } else {
            // Copies plain text up to the next brace in one append instead of one call per
            // character.
            const char* p1 = p0;
            while (*p1 && *p1 != '{' && *p1 != '}') {
                ++p1;
            }
            append(p0, (int)(p1 - p0));
            p0 = p1;
        }
    }
    return this;
}
