// Bytes of one font program and bounds-checked big- and little-endian readers over them.
#ifndef JX_FONTS_FOFIBASE_H
#define JX_FONTS_FOFIBASE_H

class FoFiBase {
public:
    // Stores the pointer; no check, no copy. With ownsBuffer set the buffer must come from
    // gmalloc, since the destructor frees it with gfree.
    FoFiBase(char* buffer, int length, int ownsBuffer);
    virtual ~FoFiBase();

    FoFiBase(const FoFiBase&) = delete;
    FoFiBase& operator=(const FoFiBase&) = delete;

    // The whole file in a new gmalloc'd buffer the caller owns, or null when it cannot be
    // opened or read (an empty file gives null too). Reports nothing.
    static char* readFile(char* fileName, int* fileLen);

protected:
    // A failed read returns 0 and stores false in *ok; a good read never touches *ok.
    int getS8(int pos, int* ok);
    int getU8(int pos, int* ok);
    int getS16BE(int pos, int* ok);
    int getU16BE(int pos, int* ok);
    int getS32BE(int pos, int* ok);
    unsigned int getU32BE(int pos, int* ok);
    unsigned int getU32LE(int pos, int* ok);
    unsigned int getUVarBE(int pos, int size, int* ok);

    // True when [pos, pos + size) lies inside the buffer; touches no flag.
    int checkRegion(int pos, int size);

    char* fileBuffer;
    unsigned char* file;
    int len;
    int ownsFileBuffer;
};

#endif
