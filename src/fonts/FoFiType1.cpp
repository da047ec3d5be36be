/*
 * Scans the header of a Type 1 program held in memory, and can write the program out again with
 * another encoding. The constructor unwraps PFB segments first, so later offsets refer to plain
 * data. The getters run parse() once, guarded by the parsed flag, and then return cached members.
 * parse() steps through offsets into file, where -1 means no further line, and hands an explicit
 * array to parseEncodingArray(). writeEncoded() does not depend on that state: it finds the
 * encoding itself and sends the bytes around it to the callback.
 */
#include "fonts/FoFiType1.h"

#include "fonts/internal/FoFiTables.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The header scan gives up after this many lines, an encoding array after this many.
const int kMaxHeaderPasses = 100;
const int kMaxEncodingLines = 300;

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

const char* skipBlanks(const char* p) {
    while (isBlankOrTab(*p)) {
        ++p;
    }
    return p;
}

} // namespace

FoFiType1* FoFiType1::make(char* buffer, int length) {
    if (length < 0 || length > maxFontFileLength) {
        return nullptr;
    }
    return new FoFiType1(buffer, length, 0);
}

FoFiType1* FoFiType1::load(char* fileName) {
    int length = 0;
    char* buffer = readFile(fileName, &length);
    // readFile() already refuses files above maxFontFileLength.
    if (!buffer) {
        return nullptr;
    }
    return new FoFiType1(buffer, length, 1);
}

FoFiType1::FoFiType1(char* fileA, int lenA, int freeFileDataA)
    : FoFiBase(fileA, lenA, freeFileDataA), name(nullptr),
      encoding(nullptr), fontMatrix{0.001, 0, 0, 0.001, 0, 0}, parsed(0) {
    undoPFB();
}

FoFiType1::~FoFiType1() {
    gfree(name);
    // The standard table is shared and must outlive this object; an array built by parse() is
    // freed with its entries.
    if (encoding && encoding != fofiType1StandardEncoding) {
        for (int i = 0; i < 256; ++i) {
            gfree(encoding[i]);
        }
        gfree(encoding);
    }
}

char* FoFiType1::getName() {
    if (!parsed) {
        parse();
    }
    return name;
}

char** FoFiType1::getEncoding() {
    if (!parsed) {
        parse();
    }
    return encoding;
}

void FoFiType1::getFontMatrix(double* mat) {
    if (!parsed) {
        parse();
    }
    for (int i = 0; i < 6; ++i) {
        mat[i] = fontMatrix[i];
    }
}

// Joins the payloads of PFB segments into one plain buffer. A segment is 0x80, a type byte, a
// little-endian 32-bit length and the payload: 80 01 05 00 00 00 announces 5 bytes, and the next
// marker is expected at offset 11. The loop ends at the first thing that is not a whole type 1 or
// 2 segment, and what was gathered up to there is kept.
void FoFiType1::undoPFB() {
    int ok = 1;
    if (getU8(0, &ok) != 0x80 || !ok) {
        return;
    }
    char* out = static_cast<char*>(gmalloc(len));
    int outLen = 0;
    int pos = 0;
    while (true) {
        ok = 1;
        int marker = getU8(pos, &ok);
        int type = getU8(pos + 1, &ok);
        if (!ok || marker != 0x80 || (type != 1 && type != 2)) {
            break;
        }
        unsigned int segLen = getU32LE(pos + 2, &ok);
        pos += 6;
        // segLen is compared while still unsigned, so the casts to int cannot turn a huge length
        // negative.
        if (!ok || segLen > static_cast<unsigned int>(len) ||
            !checkRegion(pos, static_cast<int>(segLen))) {
            break;
        }
        memcpy(out + outLen, file + pos, segLen);
        outLen += static_cast<int>(segLen);
        pos += static_cast<int>(segLen);
    }
    replaceBuffer(out, outLen);
}

// CR, LF and the pair CR LF each count as one line end: with the bytes a, b, CR, LF, c the call at
// 0 returns 4. A line end that closes the data gives -1, since no byte follows it.
int FoFiType1::getNextLine(int pos) {
    while (pos < len && file[pos] != '\n' && file[pos] != '\r') {
        ++pos;
    }
    if (pos >= len) {
        return -1;
    }
    if (file[pos] == '\r' && pos + 1 < len && file[pos + 1] == '\n') {
        pos += 2;
    } else {
        ++pos;
    }
    return pos < len ? pos : -1;
}

bool FoFiType1::startsWith(int pos, const char* key) {
    int n = static_cast<int>(strlen(key));
    return checkRegion(pos, n) && memcmp(file + pos, key, n) == 0;
}

// Copies raw bytes without stopping at a line end, so a caller that wants one line must cut the
// copy itself. A pos outside the data gives an empty string.
int FoFiType1::copyLine(int pos, char* buf) {
    int n = pos >= 0 && pos < len ? len - pos : 0;
    if (n > 255) {
        n = 255;
    }
    if (n > 0) {
        memcpy(buf, file + pos, n);
    }
    buf[n] = '\0';
    return n;
}

void FoFiType1::parse() {
    char buf[256];
    bool gotMatrix = false;
    int line = 0;
    // Set before the scan, so a header that yields nothing is not scanned again by each getter.
    parsed = 1;
    // Passes are counted, not lines: a standard encoding or a matrix line takes two, the second
    // only to step past it.
    for (int pass = 0; pass < kMaxHeaderPasses && line >= 0 && line < len; ++pass) {
        if (name && encoding) {
            break;
        }
        if (!name && startsWith(line, "/FontName")) {
            copyLine(line, buf);
            // Only this line counts: a later line's slash must not be taken.
            int next = getNextLine(line);
            if (next >= 0 && next - line < 256) {
                buf[next - line] = '\0';
            }
            // The search starts behind the 9 characters of the key, whose own slash would match
            // otherwise. The line /FontName /Abc def gives Abc.
            char* slash = strchr(buf + 9, '/');
            if (slash) {
                char* end = slash + 1;
                while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') {
                    ++end;
                }
                *end = '\0';
                name = copyString(slash + 1);
            }
            line = getNextLine(line);
        } else if (!encoding && startsWith(line, "/Encoding StandardEncoding def")) {
            // Looked at again on the next pass, where it is an ordinary line.
            encoding = fofiType1StandardEncoding;
        } else if (!encoding && startsWith(line, "/Encoding 256 array")) {
            encoding = static_cast<char**>(gmallocn(256, sizeof(char*)));
            // parseEncodingArray() frees the old entry before it stores a new one, so the entries
            // must start as null.
            for (int i = 0; i < 256; ++i) {
                encoding[i] = nullptr;
            }
            line = parseEncodingArray(line);
        } else if (!gotMatrix && startsWith(line, "/FontMatrix")) {
            // Set even if the brackets turn out to be missing, so the next pass takes this for an
            // ordinary line and moves on.
            gotMatrix = true;
            // The copy may run over line ends, so a matrix spread over several lines is read too
            // if its closing bracket lies within the 255 bytes.
            copyLine(line + 11, buf);
            char* open = strchr(buf, '[');
            char* close = open ? strchr(open + 1, ']') : nullptr;
            if (close) {
                *close = '\0';
                char* save = nullptr;
                char* tok = strtok_r(open + 1, " \t\r\n", &save);
                for (int i = 0; i < 6 && tok; ++i) {
                    fontMatrix[i] = strtod(tok, nullptr);
                    tok = strtok_r(nullptr, " \t\r\n", &save);
                }
            }
        } else {
            line = getNextLine(line);
        }
    }
}

// Fills encoding from entries of the form dup code /name put, several of which may share a line. A
// line whose second word is def ends the array, and that line itself is returned, not its
// successor.
int FoFiType1::parseEncodingArray(int line) {
    char buf[256];
    line = getNextLine(line);
    for (int count = 0; count < kMaxEncodingLines; ++count) {
        if (line < 0) {
            return -1;
        }
        int next = getNextLine(line);
        if (next < 0) {
            // Only lines with a successor are examined.
            return line;
        }
        int n = next - line;
        if (n > 255) {
            n = 255;
        }
        memcpy(buf, file + line, n);
        buf[n] = '\0';
        const char* p = skipBlanks(buf);
        if (!strncmp(p, "dup", 3)) {
            while (true) {
                p = skipBlanks(p + 3);
                int radix = 10;
                // PostScript radix notation, with octal as the one form handled: 8#101 runs
                // through 1 and 8 to 65.
                if (p[0] == '8' && p[1] == '#') {
                    radix = 8;
                    p += 2;
                }
                if (*p < '0' || *p > '9') {
                    break;
                }
                char maxDigit = radix == 8 ? '7' : '9';
                int code = 0;
                bool bad = false;
                // A slash sorts just below the digit 0, so 65/A ends the number without a blank
                // between.
                for (; *p >= '0'; ++p) {
                    if (*p > maxDigit) {
                        bad = true;
                        break;
                    }
                    // Growth stops after six digits, which keeps a long number from overflowing
                    // int; such a code is far above 255 and is not stored.
                    if (code < 100000) {
                        code = code * radix + (*p - '0');
                    }
                }
                if (bad) {
                    break;
                }
                p = skipBlanks(p);
                if (*p != '/') {
                    break;
                }
                const char* nameStart = ++p;
                while (*p && !isBlankOrTab(*p)) {
                    ++p;
                }
                if (code < 256) {
                    gfree(encoding[code]);
                    int nameLen = static_cast<int>(p - nameStart);
                    char* copy = static_cast<char*>(gmalloc(nameLen + 1));
                    memcpy(copy, nameStart, nameLen);
                    copy[nameLen] = '\0';
                    encoding[code] = copy;
                }
                p = skipBlanks(p);
                if (strncmp(p, "put", 3) != 0) {
                    break;
                }
                p = skipBlanks(p + 3);
                if (strncmp(p, "dup", 3) != 0) {
                    break;
                }
            }
        } else {
            char* save = nullptr;
            char* tok = strtok_r(buf, " \t", &save);
            if (tok) {
                // The usual filler line that starts with 0 1 255 has 1 as its second word and is
                // passed over.
                tok = strtok_r(nullptr, " \t\r\n", &save);
                if (tok && !strcmp(tok, "def")) {
                    return line;
                }
            }
        }
        line = next;
    }
    return line;
}

// Returns the offset just behind the closing def. That def must follow white space or a NUL, so
// the tail of /.notdef is not taken for it. The search runs over raw bytes, not lines.
int FoFiType1::skipEncoding(int line) {
    if (startsWith(line, "/Encoding StandardEncoding def")) {
        return getNextLine(line);
    }
    for (int p = line + 11; p + 3 <= len; ++p) {
        if (file[p] == 'd' && file[p + 1] == 'e' && file[p + 2] == 'f') {
            unsigned char c = file[p - 1];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0') {
                return p + 3;
            }
        }
    }
    return -1;
}

// Writes the bytes before the encoding, a new array, then the rest of the program. Without an
// /Encoding line the whole program goes out unchanged.
void FoFiType1::writeEncoded(const char** newEncoding,
                             void (*outputFunc)(void* stream, const char* data, int len),
                             void* outputStream) {
    const char* data = reinterpret_cast<const char*>(file);
    int line = 0;
    while (line >= 0 && !startsWith(line, "/Encoding")) {
        line = getNextLine(line);
    }
    if (line < 0) {
        (*outputFunc)(outputStream, data, len);
        return;
    }
    (*outputFunc)(outputStream, data, line);
    const char* head = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    (*outputFunc)(outputStream, head, static_cast<int>(strlen(head)));
    char buf[300];
    for (int i = 0; i < 256; ++i) {
        if (newEncoding && newEncoding[i]) {
            int n = snprintf(buf, sizeof(buf), "dup %d /", i);
            (*outputFunc)(outputStream, buf, n);
            (*outputFunc)(outputStream, newEncoding[i], static_cast<int>(strlen(newEncoding[i])));
            (*outputFunc)(outputStream, " put\n", 5);
        }
    }
    (*outputFunc)(outputStream, "readonly def\n", 13);

    int resume = skipEncoding(line);
    if (resume < 0) {
        return;
    }
    // Some fonts carry a second encoding soon after the first; it is dropped as well.
    int scan = resume;
    // At most 20 positions are tested, beginning right behind the first encoding. Bytes between
    // the two encodings are still written.
    for (int i = 0; i < 20 && scan >= 0; ++i) {
        if (startsWith(scan, "/Encoding")) {
            (*outputFunc)(outputStream, data + resume, scan - resume);
            resume = skipEncoding(scan);
            if (resume < 0) {
                return;
            }
            break;
        }
        scan = getNextLine(scan);
    }
    if (resume < len) {
        (*outputFunc)(outputStream, data + resume, len - resume);
    }
}
