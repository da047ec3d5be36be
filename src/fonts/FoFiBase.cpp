/*
 * Holds one font program's bytes and turns positions in it into numbers for the font parsers built
 * on top. The integer readers pass their span through checkRegion before touching the buffer, so a
 * parser can hand in offsets taken straight from the font. readFile supplies a buffer whose
 * ownership a factory can pass on to the object, and the destructor frees it only when the
 * ownership flag is set.
 */
#include "fonts/FoFiBase.h"

#include "pdf/gfile.h"
#include "pdf/gmem.h"

#include <cstdio>

FoFiBase::FoFiBase(char* buffer, int length, int ownsBuffer)
    : fileBuffer(buffer), file(reinterpret_cast<unsigned char*>(buffer)), len(length),
      ownsFileBuffer(ownsBuffer) {}

FoFiBase::~FoFiBase() {
    if (ownsFileBuffer) {
        gfree(fileBuffer);
    }
}

void FoFiBase::replaceBuffer(char* buf, int length) {
    // Passing the current buffer again must not free it, since the same pointer is stored right
    // below. A buffer the object did not own stays with its caller.
    if (ownsFileBuffer && buf != fileBuffer) {
        gfree(fileBuffer);
    }
    fileBuffer = buf;
    file = reinterpret_cast<unsigned char*>(buf);
    len = length;
    ownsFileBuffer = 1;
}

char* FoFiBase::readFile(char* fileName, int* fileLen) {
    FILE* f = fopen(fileName, "rb");
    if (!f) {
        f = pdx_fopen_utf8(fileName, "rb");
    }
    if (!f) {
        return nullptr;
    }
    if (fseek(f, 0, SEEK_END) != 0) {
        fclose(f);
        return nullptr;
    }
    long n = ftell(f);
    // ftell gives -1 on failure. The upper limit also keeps the cast to int below in range where
    // long has 64 bits.
    if (n < 0 || n > maxFontFileLength) {
        fclose(f);
        return nullptr;
    }
    if (fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    // Stored before the read, so fileLen may hold a size although null is returned; callers must
    // test the pointer.
    int length = static_cast<int>(n);
    *fileLen = length;
    char* buf = static_cast<char*>(gmalloc(length));
    if (!buf) {
        fclose(f);
        return nullptr;
    }
    if (fread(buf, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
        gfree(buf);
        fclose(f);
        return nullptr;
    }
    fclose(f);
    return buf;
}

int FoFiBase::checkRegion(int pos, int size) {
    // Compare against the room left so that pos + size cannot overflow.
    return pos >= 0 && size >= 0 && pos <= len && size <= len - pos;
}

int FoFiBase::getS8(int pos, int* ok) {
    if (!checkRegion(pos, 1)) {
        *ok = 0;
        return 0;
    }
    int x = file[pos];
    // Two's complement by hand: 0xFE is 254, and 254 - 256 gives -2.
    return (x & 0x80) ? x - 0x100 : x;
}

int FoFiBase::getU8(int pos, int* ok) {
    if (!checkRegion(pos, 1)) {
        *ok = 0;
        return 0;
    }
    return file[pos];
}

int FoFiBase::getS16BE(int pos, int* ok) {
    if (!checkRegion(pos, 2)) {
        *ok = 0;
        return 0;
    }
    int x = (file[pos] << 8) | file[pos + 1];
    return (x & 0x8000) ? x - 0x10000 : x;
}

int FoFiBase::getU16BE(int pos, int* ok) {
    if (!checkRegion(pos, 2)) {
        *ok = 0;
        return 0;
    }
    return (file[pos] << 8) | file[pos + 1];
}

int FoFiBase::getS32BE(int pos, int* ok) {
    if (!checkRegion(pos, 4)) {
        *ok = 0;
        return 0;
    }
    unsigned int x = getU32BE(pos, ok);
    return static_cast<int>(x);
}

unsigned int FoFiBase::getU32BE(int pos, int* ok) {
    if (!checkRegion(pos, 4)) {
        *ok = 0;
        return 0;
    }
    // The top byte is widened to unsigned first, because a value of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (static_cast<unsigned int>(file[pos]) << 24) | (file[pos + 1] << 16) |
           (file[pos + 2] << 8) | file[pos + 3];
}

unsigned int FoFiBase::getU32LE(int pos, int* ok) {
    if (!checkRegion(pos, 4)) {
        *ok = 0;
        return 0;
    }
    return (static_cast<unsigned int>(file[pos + 3]) << 24) | (file[pos + 2] << 16) |
           (file[pos + 1] << 8) | file[pos];
}

unsigned int FoFiBase::getUVarBE(int pos, int size, int* ok) {
    if (size < 0 || !checkRegion(pos, size)) {
        *ok = 0;
        return 0;
    }
    unsigned int x = 0;
    for (int i = 0; i < size; ++i) {
        x = (x << 8) + file[pos + i];
    }
    return x;
}
