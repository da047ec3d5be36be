/*
 * Classifies a font program by probing its leading bytes, whether they sit in memory, in a file or
 * behind a callback. Each entry point wraps its source in a Reader and hands it to identifyWith,
 * which runs the tests and deletes the reader. The tests use Reader's typed accessors, and these
 * all come down to the virtual bytes(pos, n). A callback source cannot go back, so a test must not
 * ask for a position behind the 1024-byte window once that window has moved.
 */
#include "fonts/FoFiIdentifier.h"

#include "pdf/gfile.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const int kWindowSize = 1024;

class Reader {
public:
    virtual ~Reader() {}
    // Gives -1 past the end, which equals no byte value, so the tests can compare the result
    // without a separate check.
    int getByte(int pos) {
        const unsigned char* p = bytes(pos, 1);
        return p ? p[0] : -1;
    }
    bool getU16BE(int pos, int* val) {
        unsigned int v;
        if (!getUVarBE(pos, 2, &v)) {
            return false;
        }
        *val = static_cast<int>(v);
        return true;
    }
    bool getU32BE(int pos, unsigned int* val) { return getUVarBE(pos, 4, val); }
    bool getU32LE(int pos, unsigned int* val) {
        // A pointer from bytes() is good only until the next call, as a windowed reader may refill
        // or shift its buffer; each accessor finishes with it before returning.
        const unsigned char* p = bytes(pos, 4);
        if (!p) {
            return false;
        }
        *val = (static_cast<unsigned int>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        return true;
    }
    bool getUVarBE(int pos, int size, unsigned int* val) {
        if (size < 1 || size > 4) {
            return false;
        }
        const unsigned char* p = bytes(pos, size);
        if (!p) {
            return false;
        }
        unsigned int v = 0;
        for (int i = 0; i < size; ++i) {
            v = (v << 8) | p[i];
        }
        *val = v;
        return true;
    }
    bool cmp(int pos, const char* s) {
        size_t n = strlen(s);
        if (n > static_cast<size_t>(INT_MAX)) {
            return false;
        }
        const unsigned char* p = bytes(pos, static_cast<int>(n));
        return p && memcmp(p, s, n) == 0;
    }

protected:
    // The n bytes at pos, or null when they are not all there.
    virtual const unsigned char* bytes(int pos, int n) = 0;
};

// Shared by the windowed readers: everything goes through fill(pos, n), which makes
// [pos, pos + n) available in the window or fails.
class WindowReader : public Reader {
protected:
    const unsigned char* bytes(int pos, int n) override {
        return fill(pos, n) ? window + (pos - windowStart) : nullptr;
    }
    virtual bool fill(int pos, int n) = 0;
    // Checks shared by both windowed readers.
    static bool fillArgsOk(int pos, int n) {
        // The limit on pos keeps pos + n within int, n being at most 1024, so the sums in the fill
        // methods cannot overflow.
        return n <= kWindowSize && pos >= 0 && pos <= INT_MAX - kWindowSize;
    }

    unsigned char window[kWindowSize];
    int windowStart = 0;
    int windowLen = 0;
};

class MemReader : public Reader {
public:
    MemReader(char* dataA, int dataLenA) : data(dataA), dataLen(dataLenA) {}

protected:
    const unsigned char* bytes(int pos, int n) override {
        // Subtracting avoids the overflow that pos + n could have. With dataLen 10, pos 8 and n 3
        // the test is 3 > 2, and the request fails.
        if (pos < 0 || n < 0 || n > dataLen - pos) {
            return nullptr;
        }
        return reinterpret_cast<const unsigned char*>(data) + pos;
    }

private:
    char* data;
    int dataLen;
};

class FileReader : public WindowReader {
public:
    static FileReader* make(char* fileName) {
        FILE* f = fopen(fileName, "rb");
        if (!f) {
            f = pdx_fopen_utf8(fileName, "rb");
        }
        return f ? new FileReader(f) : nullptr;
    }
    ~FileReader() override { fclose(file); }

protected:
    bool fill(int pos, int n) override {
        if (!fillArgsOk(pos, n)) {
            return false;
        }
        if (pos >= windowStart && pos + n <= windowStart + windowLen) {
            return true;
        }
        // A miss reloads a whole window from pos, so a backward jump works here. Near the end of
        // the file fread returns less than 1024 bytes, which is enough as long as they cover n.
        if (fseek(file, pos, SEEK_SET) != 0) {
            return false;
        }
        windowStart = pos;
        windowLen = static_cast<int>(fread(window, 1, kWindowSize, file));
        return windowLen >= n;
    }

private:
    explicit FileReader(FILE* f) : file(f) {}
    FILE* file;
};

class StreamReader : public WindowReader {
public:
    StreamReader(int (*readCharA)(void*), void* readCharDataA)
        : readChar(readCharA), readCharData(readCharDataA) {}

protected:
    bool fill(int pos, int n) override {
        // Bytes before the window were already consumed from the callback and are gone, so a
        // backward request fails.
        if (!fillArgsOk(pos, n) || pos < windowStart) {
            return false;
        }
        // The window moves only when the request would not fit its 1024 bytes. Until then earlier
        // bytes stay reachable, which the tests need because they return to position 0 again and
        // again.
        if (pos + n > windowStart + kWindowSize) {
            if (pos < windowStart + windowLen) {
                // The tail still wanted slides to the front. For a full window at 0 and a request
                // for 4 bytes at 1022, keep is 2, windowStart becomes 1022 and two more bytes are
                // read below.
                int keep = windowStart + windowLen - pos;
                memmove(window, window + (pos - windowStart), keep);
                windowLen = keep;
                windowStart = pos;
            } else {
                windowStart += windowLen;
                windowLen = 0;
                while (windowStart < pos) {
                    if (readChar(readCharData) < 0) {
                        return false;
                    }
                    ++windowStart;
                }
            }
        }
        while (windowStart + windowLen < pos + n) {
            int c = readChar(readCharData);
            if (c < 0) {
                return false;
            }
            window[windowLen++] = static_cast<unsigned char>(c);
        }
        return true;
    }

private:
    int (*readChar)(void*);
    void* readCharData;
};

// Reads one DICT operand's length from its first byte; 0 for anything but an integer.
int intOperandLength(int b0) {
    // The lengths include the first byte: 28 is followed by two bytes and 29 by four. An operator,
    // a real number (30) or the -1 of a failed read gives 0.
    if (b0 == 28) {
        return 3;
    }
    if (b0 == 29) {
        return 5;
    }
    if (b0 >= 247 && b0 <= 254) {
        return 2;
    }
    if (b0 >= 32 && b0 <= 246) {
        return 1;
    }
    return 0;
}

// Walks the header, the Name INDEX and the Top DICT INDEX. Positions are computed in long long and
// tested against INT_MAX before they are narrowed. Structural damage gives fofiKindUnknown, while
// a DICT that merely does not open with ROS gives the 8-bit kind.
int identifyCFF(Reader* reader, int start) {
    int hdrSize = reader->getByte(start + 2);
    if (hdrSize < 0) {
        return fofiKindUnknown;
    }
    int offSize0 = reader->getByte(start + 3);
    if (offSize0 < 1 || offSize0 > 4) {
        return fofiKindUnknown;
    }
    long long pos = static_cast<long long>(start) + hdrSize;
    if (pos > INT_MAX) {
        return fofiKindUnknown;
    }

    // Name INDEX: skipped.
    int count;
    if (!reader->getU16BE(static_cast<int>(pos), &count)) {
        return fofiKindUnknown;
    }
    // An empty INDEX is just its two-byte count, with no offSize or offsets after it.
    if (count == 0) {
        pos += 2;
    } else {
        int offSize = reader->getByte(static_cast<int>(pos) + 2);
        if (offSize < 1 || offSize > 4) {
            return fofiKindUnknown;
        }
        long long at = pos + 3 + static_cast<long long>(count) * offSize;
        unsigned int lastOff;
        if (at > INT_MAX || !reader->getUVarBE(static_cast<int>(at), offSize, &lastOff) ||
            lastOff > INT_MAX) {
            return fofiKindUnknown;
        }
        // Offsets count from the byte before the data, hence the - 1. With pos 4, count 1, offSize
        // 1 and a last offset of 9, the offsets lie at 7 and 8, the data starts at 9 and the next
        // INDEX at 17.
        pos = pos + 3 + static_cast<long long>(count + 1) * offSize + lastOff - 1;
        if (pos < 0 || pos > INT_MAX) {
            return fofiKindUnknown;
        }
    }

    // Top DICT INDEX: only the first DICT matters.
    if (!reader->getU16BE(static_cast<int>(pos), &count) || count < 1) {
        return fofiKindUnknown;
    }
    int offSize = reader->getByte(static_cast<int>(pos) + 2);
    if (offSize < 1 || offSize > 4) {
        return fofiKindUnknown;
    }
    unsigned int off0, off1;
    if (!reader->getUVarBE(static_cast<int>(pos) + 3, offSize, &off0) || off0 > INT_MAX ||
        !reader->getUVarBE(static_cast<int>(pos) + 3 + offSize, offSize, &off1) || off1 > INT_MAX ||
        off1 < off0) {
        return fofiKindUnknown;
    }
    long long base = pos + 3 + static_cast<long long>(count + 1) * offSize - 1;
    long long dictStart = base + off0;
    long long dictEnd = base + off1;
    if (dictStart < 0 || dictEnd < dictStart || dictEnd > INT_MAX) {
        return fofiKindUnknown;
    }

    // CID-keyed when the DICT opens with three integers and the ROS operator (12 30).
    long long p = dictStart;
    for (int i = 0; i < 3; ++i) {
        int n = intOperandLength(reader->getByte(static_cast<int>(p)));
        if (n == 0) {
            return fofiKindCFF8Bit;
        }
        p += n;
        if (p >= dictEnd) {
            return fofiKindCFF8Bit;
        }
    }
    if (p + 2 > dictEnd) {
        return fofiKindCFF8Bit;
    }
    if (reader->getByte(static_cast<int>(p)) == 12 &&
        reader->getByte(static_cast<int>(p) + 1) == 30) {
        return fofiKindCFFCID;
    }
    return fofiKindCFF8Bit;
}

int identify(Reader* reader) {
    // PFB: a text segment that holds a Type 1 header.
    if (reader->getByte(0) == 0x80 && reader->getByte(1) == 1) {
        unsigned int n;
        // The segment must be long enough for the whole header text: 16 characters need n > 15,
        // and 11 need n > 10.
        if (reader->getU32LE(2, &n) && ((n > 15 && reader->cmp(6, "%!PS-AdobeFont-1")) ||
                                        (n > 10 && reader->cmp(6, "%!FontType1")))) {
            return fofiKindType1PFB;
        }
    }

    // The version 00 01 00 00 holds NULs, so it is tested byte by byte.
    if ((reader->getByte(0) == 0 && reader->getByte(1) == 1 && reader->getByte(2) == 0 &&
         reader->getByte(3) == 0) ||
        reader->cmp(0, "true")) {
        return fofiKindTrueType;
    }
    if (reader->cmp(0, "ttcf")) {
        return fofiKindTrueTypeCollection;
    }

    if (reader->cmp(0, "OTTO")) {
        int nTables;
        if (!reader->getU16BE(4, &nTables) || nTables < 1) {
            return fofiKindUnknown;
        }
        int i;
        for (i = 0; i < nTables; ++i) {
            // Table records follow a 12-byte header and take 16 bytes each, with the tag first and
            // the offset 8 bytes in.
            if (reader->cmp(12 + i * 16, "CFF ")) {
                break;
            }
        }
        if (i >= nTables) {
            return fofiKindUnknown;
        }
        unsigned int offset;
        if (!reader->getU32BE(12 + i * 16 + 8, &offset) || offset >= INT_MAX) {
            return fofiKindUnknown;
        }
        int start = static_cast<int>(offset);
        if (reader->getByte(start) != 1 || reader->getByte(start + 1) != 0) {
            return fofiKindUnknown;
        }
        int kind = identifyCFF(reader, start);
        if (kind == fofiKindCFF8Bit) {
            return fofiKindOpenTypeCFF8Bit;
        }
        if (kind == fofiKindCFFCID) {
            return fofiKindOpenTypeCFFCID;
        }
        return fofiKindUnknown;
    }

    if (reader->getByte(0) == 1 && reader->getByte(1) == 0) {
        return identifyCFF(reader, 0);
    }
    // A CFF header one byte in is accepted too. The TrueType version 00 01 00 00 would also match
    // here, so it has to be tested earlier.
    if (reader->getByte(1) == 1 && reader->getByte(2) == 0) {
        return identifyCFF(reader, 1);
    }
    return fofiKindUnknown;
}

// Consumes reader: it must come from new and cannot be used afterwards.
int identifyWith(Reader* reader) {
    int kind;
    if (reader->cmp(0, "%!PS-AdobeFont-1") || reader->cmp(0, "%!FontType1")) {
        kind = fofiKindType1PFA;
    } else {
        kind = identify(reader);
    }
    delete reader;
    return kind;
}

} // namespace

int FoFiIdentifier::identifyMem(char* file, int len) {
    return identifyWith(new MemReader(file, len));
}

int FoFiIdentifier::identifyFile(char* fileName) {
    FileReader* reader = FileReader::make(fileName);
    // Only a file that cannot be opened is reported as an error; reads that fail later look like
    // the end of the data.
    if (!reader) {
        return fofiKindError;
    }
    return identifyWith(reader);
}

int FoFiIdentifier::identifyStream(int (*readChar)(void* data), void* data) {
    return identifyWith(new StreamReader(readChar, data));
}
