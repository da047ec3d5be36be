// The byte buffer of one font program, shared by the Type 1, CFF and TrueType readers. Every
// read is bounds-checked: a read outside the buffer returns 0 and clears the caller's flag, and
// a read inside it leaves the flag alone, so a caller sets the flag once, reads a run of values
// and tests it once.
#ifndef JX_FONTS_FOFIBASE_H
#define JX_FONTS_FOFIBASE_H

class FoFiBase {
public:
    // Larger embedded programs are refused by the readers' factories: no font needs this much,
    // and a hostile length would otherwise be allocated and parsed.
    static const int maxFontFileLength = 64 * 1024 * 1024;

    // No copy: with ownsBuffer the buffer must come from gmalloc and is gfree'd here; without
    // it the caller's buffer must outlive this object.
    FoFiBase(char* buffer, int length, int ownsBuffer);
    virtual ~FoFiBase();

    FoFiBase(const FoFiBase&) = delete;
    FoFiBase& operator=(const FoFiBase&) = delete;

    // The whole file in a new gmalloc'd buffer (the caller gfree's it), or null when it cannot
    // be opened or read, is empty, or is longer than maxFontFileLength. Reports nothing.
    static char* readFile(char* fileName, int* fileLen);

    int getS8(int pos, int* ok);
    int getU8(int pos, int* ok);
    int getS16BE(int pos, int* ok);
    int getU16BE(int pos, int* ok);
    int getS32BE(int pos, int* ok);
    unsigned int getU32BE(int pos, int* ok);
    unsigned int getU32LE(int pos, int* ok);
    // size bytes big-endian; only the last four count when size > 4; size 0 gives 0.
    unsigned int getUVarBE(int pos, int size, int* ok);

    // True when pos >= 0, size >= 0 and pos + size <= len, without overflow.
    int checkRegion(int pos, int size);

protected:
    // Points fileBuffer and file at buf (a gmalloc'd buffer that this object then owns),
    // freeing the former buffer when it was owned.
    void replaceBuffer(char* buf, int length);

    char* fileBuffer;
    unsigned char* file;
    int len;
    int ownsFileBuffer;
};

#endif
