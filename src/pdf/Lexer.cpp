#include "pdf/Lexer.h"

#include "foundation/jx_hex.h"
#include "pdf/Array.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"

#include <cstring>
#include <memory>

// 0 regular, 1 white space, 2 delimiter.
static constexpr char specialChars[256] = {
    1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, // 0x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 1x
    1, 0, 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, // 2x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, // 3x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 4x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 5x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 6x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, // 7x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 8x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 9x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // ax
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // bx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // cx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // dx
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // ex
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0  // fx
};

// Bytes that end the plain run of a literal string ('(', ')' and '\\'): one load per byte
// instead of three comparisons.
struct StringStops {
    bool stop[256];
    constexpr StringStops() : stop() {
        stop['('] = true;
        stop[')'] = true;
        stop['\\'] = true;
    }
};
static constexpr StringStops stringStops;

// Bytes that end the plain run of a name: all but the regular ones, and '#', which starts an
// escape.
struct NameStops {
    bool stop[256];
    constexpr NameStops() : stop() {
        for (int c = 0; c < 256; ++c) {
            stop[c] = specialChars[c] != 0 || c == '#';
        }
    }
};
static constexpr NameStops nameStops;

// The terms a number's first fraction digits add, scale * digit with the scale 0.1, 0.01, ...
// each made from the one before as getNumber makes it: the same roundings, so the same values,
// at one load a digit.
namespace {
constexpr int kFractionTermDigits = 12;
struct FractionTerms {
    double term[kFractionTermDigits][10];
    double scaleAfter; // the scale for the digit after those
};
const FractionTerms fractionTerms = [] {
    FractionTerms t{};
    double scale = 0.1;
    for (int k = 0; k < kFractionTermDigits; ++k) {
        for (int d = 0; d < 10; ++d) {
            t.term[k][d] = scale * d;
        }
        scale *= 0.1;
    }
    t.scaleAfter = scale;
    return t;
}();
} // namespace

static bool isRegular(int c) {
    return c >= 0 && specialChars[c] == 0;
}

Lexer::Lexer(XRef*, Stream* str) : streamArray(nullptr), streamIndex(0), ownsArray(false) {
    // A lone stream needs no array around it: the lexer holds it itself, to its own end as an
    // array would, since callers read on from a stream the lexer has finished.
    loneStream.initStream(str);
    loneStream.copy(&currentStream);
    try {
        currentStream.streamReset();
    } catch (...) {
        releaseAfterFailedStart();
        throw;
    }
}

// A constructor that throws runs no destructor: give back what it had taken.
void Lexer::releaseAfterFailedStart() {
    currentStream.free();
    loneStream.free();
    if (ownsArray) {
        delete streamArray;
    }
    streamArray = nullptr;
}

Lexer::Lexer(XRef* xref, Object* obj) {
    Object obj2;
    if (obj->isStream()) {
        streamArray = new Array(xref);
        ownsArray = true;
        streamArray->add(obj->copy(&obj2));
    } else if (obj->isArray()) {
        streamArray = obj->getArray();
        ownsArray = false;
    } else {
        // Nothing readable: behave as empty data.
        streamArray = new Array(xref);
        ownsArray = true;
    }
    streamIndex = 0;
    try {
        openStream();
    } catch (...) {
        releaseAfterFailedStart();
        throw;
    }
}

Lexer::~Lexer() {
    if (!currentStream.isNone()) {
        currentStream.streamClose();
        currentStream.free();
    }
    loneStream.free();
    if (ownsArray) {
        delete streamArray;
    }
}

// Makes element streamIndex (or a later one) current, skipping anything that is not a stream.
void Lexer::openStream() {
    while (streamArray && streamIndex < streamArray->getLength()) {
        streamArray->get(streamIndex, &currentStream);
        if (currentStream.isStream()) {
            StreamDecodeCache::ContentOpening content;
            currentStream.streamReset();
            return;
        }
        currentStream.free();
        ++streamIndex;
    }
}

int Lexer::getCharSlow() {
    while (!currentStream.isNone()) {
        if (readAhead) {
            if (fillBuffer()) {
                return *bufPos++;
            }
        } else {
            int c = currentStream.streamGetChar();
            if (c != -1) {
                return c;
            }
        }
        if (FilterStream::chainMetDamage(currentStream.getStream())) {
            ++damagedStreams;
        }
        currentStream.streamClose();
        currentStream.free();
        ++streamIndex;
        openStream();
    }
    return -1;
}

int Lexer::lookCharSlow() {
    if (currentStream.isNone()) {
        return -1;
    }
    if (readAhead) {
        return fillBuffer() ? *bufPos : -1;
    }
    return currentStream.streamLookChar();
}

bool Lexer::fillBuffer() {
    int n = currentStream.getStream()->getBlock((char*)readBuffer, readSize);
    if (readSize < (int)sizeof(readBuffer)) {
        readSize = readSize * 4 < (int)sizeof(readBuffer) ? readSize * 4 : (int)sizeof(readBuffer);
    }
    if (n <= 0) {
        bufPos = bufEnd = readBuffer;
        return false;
    }
    bufPos = readBuffer;
    bufEnd = readBuffer + n;
    return true;
}

Stream* Lexer::getStream() {
    if (currentStream.isNone()) {
        return nullptr;
    }
    return readAhead ? &tail : currentStream.getStream();
}

int Lexer::getPos() {
    if (currentStream.isNone()) {
        return -1;
    }
    int pos = currentStream.streamGetPos();
    // Raw bytes map to offsets one to one; behind a filter the position is only approximate.
    Stream* str = currentStream.getStream();
    if (bufPos < bufEnd && str->getBaseStream() == str) {
        pos -= (int)(bufEnd - bufPos);
    }
    return pos;
}

void Lexer::setPos(unsigned int pos, int dir) {
    if (!currentStream.isNone()) {
        bufPos = bufEnd = readBuffer;
        currentStream.streamSetPos(pos, dir);
    }
}

int Lexer::Tail::getChar() {
    if (lexer->bufPos < lexer->bufEnd || (!lexer->currentStream.isNone() && lexer->fillBuffer())) {
        return *lexer->bufPos++;
    }
    return -1;
}

int Lexer::Tail::lookChar() {
    if (lexer->bufPos < lexer->bufEnd || (!lexer->currentStream.isNone() && lexer->fillBuffer())) {
        return *lexer->bufPos;
    }
    return -1;
}

int Lexer::Tail::getBlock(char* buf, int size) {
    if (size < 1) {
        return 0;
    }
    int n = (int)(lexer->bufEnd - lexer->bufPos);
    if (n > size) {
        n = size;
    }
    memcpy(buf, lexer->bufPos, (size_t)n);
    lexer->bufPos += n;
    // The rest straight from the stream: nothing more is read ahead of the reader.
    if (n < size && !lexer->currentStream.isNone()) {
        n += current()->getBlock(buf + n, size - n);
    }
    return n;
}

bool Lexer::isSpace(int c) {
    return c >= 0 && c <= 0xff && specialChars[c] == 1;
}

bool Lexer::isDelimiter(int c) {
    return c >= 0 && c <= 0xff && specialChars[c] == 2;
}

void Lexer::skipToNextLine() {
    for (;;) {
        int c = getChar();
        if (c == -1 || c == '\n') {
            return;
        }
        if (c == '\r') {
            if (lookChar() == '\n') {
                getChar();
            }
            return;
        }
    }
}

inline Object* Lexer::getToken(int c, Object* obj) {
    switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '-':
    case '.':
        return getNumber(c, obj);

    case '(':
        return getLiteralString(obj);

    case '[':
    case ']':
        tokenBuffer[0] = (char)c;
        return obj->initCmd(tokenBuffer, 1);

    case '{':
    case '}':
    case ')':
        error(catSyntaxError, getPos(), "Illegal character '{0:c}'", c);
        return obj->initError();

    case '<':
        if (lookChar() == '<') {
            getChar();
            return obj->initCmd("<<", 2);
        }
        return getHexString(obj);

    case '>':
        if (lookChar() == '>') {
            getChar();
            return obj->initCmd(">>", 2);
        }
        error(catSyntaxError, getPos(), "Illegal character '>'");
        return obj->initError();

    case '/':
        return getName(obj);

    default:
        return getCommand(c, obj);
    }
}

Object* Lexer::getObj(Object* obj) {
    // White space within the read buffer, as nearly all of it is, is skipped here, where the
    // token's first byte is handed on without a call that would need registers kept: the rest
    // (a refill, a comment, the end of the data) goes the slow way.
    const unsigned char* p = bufPos;
    const unsigned char* const end = bufEnd;
    for (; p < end; ++p) {
        int c = *p;
        if (specialChars[c] != 1) {
            if (c == '%') {
                break;
            }
            bufPos = p + 1;
            return getToken(c, obj);
        }
    }
    bufPos = p;
    return getObjSlow(obj);
}

Object* Lexer::getObjSlow(Object* obj) {
    int c;

    // White space and comments; the test for a comment waits for a byte that is not white.
    for (;;) {
        if ((c = getChar()) == -1) {
            return obj->initEOF();
        }
        if (specialChars[c] == 1) {
            continue;
        }
        if (c != '%') {
            break;
        }
        do {
            if ((c = getChar()) == -1) {
                return obj->initEOF();
            }
        } while (c != '\r' && c != '\n');
    }
    return getToken(c, obj);
}

Object* Lexer::getNumber(int c, Object* obj) {
    // Most numbers end within the read buffer: read there, with the same arithmetic as the
    // byte-by-byte reading below, which takes the rest.
    const unsigned char* p = bufPos;
    const unsigned char* const end = bufEnd;
    bool digit = c != '-' && c != '.';
    // Modulo 2^64, which keeps the low 32 bits those of the wrapping int below; exact, as each
    // step of the double below is, while there are at most 15 digits.
    unsigned long long acc = digit ? (unsigned long long)(c - '0') : 0;
    const unsigned char* digits = p;
    if (c != '.') {
        unsigned int d;
        while (p < end && (d = (unsigned int)*p - '0') <= 9) {
            acc = acc * 10 + d;
            ++p;
        }
        if (p == end) {
            return getNumberSlow(c, obj);
        }
        if (*p != '.') {
            bufPos = p;
            unsigned int xi = (unsigned int)acc;
            if (c == '-') {
                xi = 0u - xi;
            }
            // Two's-complement reinterpretation: 2147483648 reads as -2147483648.
            int v;
            memcpy(&v, &xi, sizeof(v));
            return obj->initInt(v);
        }
    }
    const unsigned char* point = c == '.' ? p : p++;
    double xf = (double)acc;
    if (point - digits + (digit ? 1 : 0) > 15) {
        xf = digit ? c - '0' : 0;
        for (const unsigned char* q = digits; q < point; ++q) {
            xf = xf * 10 + (*q - '0');
        }
    }
    unsigned int d;
    const double(*term)[10] = fractionTerms.term;
    const double(*const lastTerm)[10] = term + kFractionTermDigits;
    while (p < end && (d = (unsigned int)*p - '0') <= 9 && term < lastTerm) {
        xf += (*term)[d];
        ++term;
        ++p;
    }
    if (term == lastTerm) {
        double scale = fractionTerms.scaleAfter;
        while (p < end && (d = (unsigned int)*p - '0') <= 9) {
            xf += scale * (int)d;
            scale *= 0.1;
            ++p;
        }
    }
    if (p == end || *p == '-') {
        return getNumberSlow(c, obj);
    }
    bufPos = p;
    return obj->initReal(c == '-' ? -xf : xf);
}

Object* Lexer::getNumberSlow(int c, Object* obj) {
    bool neg = false;
    bool isReal = false;
    // Unsigned so that long digit runs wrap instead of overflowing.
    unsigned int xi = 0;
    double xf = 0;
    if (c == '-') {
        neg = true;
    } else if (c == '.') {
        isReal = true;
    } else {
        xi = (unsigned int)(c - '0');
        xf = c - '0';
    }
    if (!isReal) {
        for (;;) {
            c = lookChar();
            if (c >= '0' && c <= '9') {
                getChar();
                xi = xi * 10 + (unsigned int)(c - '0');
                xf = xf * 10 + (c - '0');
            } else if (c == '.') {
                getChar();
                isReal = true;
                break;
            } else {
                break;
            }
        }
    }
    if (isReal) {
        double scale = 0.1;
        for (;;) {
            c = lookChar();
            if (c == '-') {
                error(catSyntaxWarning, getPos(), "Badly formatted number");
                getChar();
                continue;
            }
            if (c < '0' || c > '9') {
                break;
            }
            getChar();
            xf += scale * (c - '0');
            scale *= 0.1;
        }
        return obj->initReal(neg ? -xf : xf);
    }
    if (neg) {
        xi = 0u - xi;
    }
    // Two's-complement reinterpretation: 2147483648 reads as -2147483648.
    int v;
    memcpy(&v, &xi, sizeof(v));
    return obj->initInt(v);
}

// The token's bytes gather in tokenBuffer; the string is made when they are all there, or
// earlier when they outgrow it, so that a short string costs one allocation.
static void spillToken(std::unique_ptr<GString>* s, const char* buf, int n) {
    if (*s) {
        (*s)->append(buf, n);
    } else {
        s->reset(new GString(buf, n));
    }
}

Object* Lexer::getLiteralString(Object* obj) {
    // A string without escapes or parentheses that ends within the read buffer, as most
    // strings a page shows do, is made from the buffer at once.
    const unsigned char* p = bufPos;
    while (p < bufEnd && !stringStops.stop[*p]) {
        ++p;
    }
    if (p < bufEnd && *p == ')') {
        obj->initString(new GString((const char*)bufPos, (int)(p - bufPos)));
        bufPos = p + 1;
        return obj;
    }
    // Owned here until it is stored: moving to the next stream may throw.
    std::unique_ptr<GString> s;
    int n = 0;
    int numParen = 1;
    bool done = false;
    while (!done) {
        // Plain bytes straight from the read buffer: only parentheses and escapes need more.
        while (bufPos < bufEnd && n < tokBufSize) {
            unsigned char b = *bufPos;
            if (b == '(' || b == ')' || b == '\\') {
                break;
            }
            tokenBuffer[n++] = (char)b;
            ++bufPos;
        }
        int c = getChar();
        int c2;
        switch (c) {
        case -1:
            error(catSyntaxError, getPos(), "Unterminated string");
            noteUnclosed("string");
            done = true;
            c2 = -1;
            break;
        case '(':
            ++numParen;
            c2 = c;
            break;
        case ')':
            if (--numParen == 0) {
                done = true;
                c2 = -1;
            } else {
                c2 = c;
            }
            break;
        case '\\':
            switch (c = getChar()) {
            case 'n':
                c2 = '\n';
                break;
            case 'r':
                c2 = '\r';
                break;
            case 't':
                c2 = '\t';
                break;
            case 'b':
                c2 = '\b';
                break;
            case 'f':
                c2 = '\f';
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
                c2 = c - '0';
                for (int k = 0; k < 2; ++k) {
                    c = lookChar();
                    if (c < '0' || c > '7') {
                        break;
                    }
                    getChar();
                    c2 = (c2 << 3) + (c - '0');
                }
                c2 &= 0xff;
                break;
            case '\r':
                if (lookChar() == '\n') {
                    getChar();
                }
                c2 = -2;
                break;
            case '\n':
                c2 = -2;
                break;
            case -1:
                error(catSyntaxError, getPos(), "Unterminated string");
                noteUnclosed("string");
                done = true;
                c2 = -1;
                break;
            default:
                c2 = c;
                break;
            }
            break;
        default:
            c2 = c;
            break;
        }
        if (c2 >= 0) {
            if (n == tokBufSize) {
                spillToken(&s, tokenBuffer, n);
                n = 0;
            }
            tokenBuffer[n++] = (char)c2;
        }
    }
    spillToken(&s, tokenBuffer, n);
    return obj->initString(s.release());
}

Object* Lexer::getHexString(Object* obj) {
    // Owned here until it is stored: moving to the next stream may throw.
    std::unique_ptr<GString> s;
    int n = 0;
    int m = 0; // digits seen
    int c2 = 0;
    for (;;) {
        int c = getChar();
        if (c == '>') {
            break;
        }
        if (c == -1) {
            error(catSyntaxError, getPos(), "Unterminated hex string");
            noteUnclosed("hex string");
            break;
        }
        if (isSpace(c)) {
            continue;
        }
        int x = jx_hex_digit(c);
        if (x < 0) {
            error(catSyntaxError, getPos(), "Illegal character <{0:02x}> in hex string", c);
            noteUnclosed("hex string");
            x = 0;
        }
        if (++m & 1) {
            c2 = x << 4;
        } else {
            c2 += x;
            if (n == tokBufSize) {
                spillToken(&s, tokenBuffer, n);
                n = 0;
            }
            tokenBuffer[n++] = (char)c2;
        }
    }
    spillToken(&s, tokenBuffer, n);
    if (m & 1) {
        s->append((char)c2);
    }
    return obj->initString(s.release());
}

Object* Lexer::getName(Object* obj) {
    // Most names are plain bytes ending within the read buffer: take them from there, with one
    // load per byte for both what ends a name and the escape that needs the slow way.
    const unsigned char* limit =
        bufEnd - bufPos > tokBufSize - 1 ? bufPos + (tokBufSize - 1) : bufEnd;
    const unsigned char* p = bufPos;
    while (p < limit && !nameStops.stop[*p]) {
        ++p;
    }
    if (p < limit && *p != '#') {
        obj->initName((const char*)bufPos, (size_t)(p - bufPos));
        bufPos = p;
        return obj;
    }
    std::unique_ptr<GString> s;
    int n = 0;
    for (;;) {
        int c = lookChar();
        if (!isRegular(c)) {
            break;
        }
        getChar();
        if (c == '#') {
            int hi = jx_hex_digit(lookChar());
            if (hi >= 0) {
                getChar();
                int c2 = getChar();
                int lo = jx_hex_digit(c2);
                if (lo < 0) {
                    error(catSyntaxError, getPos(), "Illegal digit in hex char in name");
                    lo = 0;
                }
                c = (hi << 4) + lo;
            }
        }
        if (n == tokBufSize - 1) {
            if (!s) {
                s.reset(new GString(tokenBuffer, n));
            } else {
                s->append(tokenBuffer, n);
            }
            n = 0;
        }
        tokenBuffer[n++] = (char)c;
    }
    // With its length: a "#00" escape leaves a NUL byte within the name.
    if (s) {
        s->append(tokenBuffer, n);
        obj->initName(s->getCString(), (size_t)s->getLength());
    } else {
        obj->initName(tokenBuffer, (size_t)n);
    }
    return obj;
}

Object* Lexer::getCommand(int c, Object* obj) {
    int n = 0;
    tokenBuffer[n++] = (char)c;
    for (;;) {
        c = lookChar();
        if (!isRegular(c)) {
            break;
        }
        getChar();
        if (n == tokBufSize - 1) {
            error(catSyntaxError, getPos(), "Command token too long");
            break;
        }
        tokenBuffer[n++] = (char)c;
    }
    tokenBuffer[n] = '\0';
    // Every operator of a content stream comes here: compare only what can be a keyword.
    char first = tokenBuffer[0];
    if (first == 't' && !strcmp(tokenBuffer, "true")) {
        return obj->initBool(1);
    }
    if (first == 'f' && !strcmp(tokenBuffer, "false")) {
        return obj->initBool(0);
    }
    if (first == 'n' && !strcmp(tokenBuffer, "null")) {
        return obj->initNull();
    }
    return obj->initCmd(tokenBuffer, (size_t)n);
}
