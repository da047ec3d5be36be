// Parses a TrueType or OpenType (sfnt) font program held in memory: its tables, character
// maps, glyph names, font name and embedding rights; writes it back as PostScript font
// resources or as a repaired TrueType file.
#ifndef JX_FONTS_FOFITRUETYPE_H
#define JX_FONTS_FOFITRUETYPE_H

#include "fonts/FoFiBase.h"

class GHash;
class GString;

struct TrueTypeTable {
    unsigned int tag;
    unsigned int checksum;
    int offset;
    int sourceOffset; // set only on the font writer's copies
    int length;
};

struct TrueTypeCmap {
    int platform;
    int encoding;
    int offset; // absolute file position of the subtable
    int length;
    int format;
};

struct TrueTypeLoca {
    int idx;
    int sourceOffset;
    int newOffset;
    int length;
};

// Receives converter and writer output, each chunk in one call.
typedef void (*FoFiOutputFunc)(void* stream, const char* data, int len);

class FoFiTrueType : public FoFiBase {
public:
    // Over the caller's buffer (not taken over); null when the parse fails or the buffer
    // is above maxFontFileLength.
    static FoFiTrueType* make(char* buffer, int length);
    // Null when the file cannot be read or parsed.
    static FoFiTrueType* load(char* fileName);

    // Runs the parse; the factories test parseOk.
    FoFiTrueType(char* buffer, int length, int ownsBuffer);
    ~FoFiTrueType() override;

    int isOpenTypeCFF() { return openTypeCFF; }
    // The name from the 'name' table, owned by the object, or null.
    char* getName();

    int getNumCmaps() { return cmapCount; }
    // 0 for an index outside 0..getNumCmaps() - 1.
    int getCmapPlatform(int i) { return i >= 0 && i < cmapCount ? cmaps[i].platform : 0; }
    int getCmapEncoding(int i) { return i >= 0 && i < cmapCount ? cmaps[i].encoding : 0; }
    // -1 when no record has both values.
    int findCmap(int platform, int encoding);
    // 0 when unmapped, for a bad index or an unreadable subtable.
    int mapCodeToGID(int i, int c);
    // 0 when the name is absent or the font has no glyph names.
    int mapNameToGID(char* name);

    // For an OpenType CFF font whose 'CFF ' table lies inside the file: a pointer into the
    // font's bytes and the table length; false otherwise.
    int getCFFBlock(char** start, int* length);
    // A new gmalloc'd array (gfree) from the CFF table of an OpenType CID font; *nCIDs is
    // 0 and the result null otherwise.
    int* getCIDToGIDMap(int* nCIDs);
    // The CFF font matrix of an OpenType CFF font; mat is left alone otherwise.
    void getFontMatrix(double* mat);
    // 0 restricted, 1 preview and print, 2 editable, 3 installable, 4 no 'OS/2' table.
    int getEmbeddingRights();

    // -1 when the font has no table with this four-character tag.
    int seekTable(const char* tag);

    // PostScript forms; nothing is written for an OpenType CFF font.
    void convertToType42(char* psFontName, char** encoding, int* codeToGID,
                         FoFiOutputFunc outputFunc, void* outputStream);
    void convertToCIDType2(char* psFontName, int* cidMap, int nCIDs, int wantVerticalMetrics,
                           FoFiOutputFunc outputFunc, void* outputStream);
    void convertToType0(char* psFontName, int* cidMap, int nCIDs, int wantVerticalMetrics,
                        FoFiOutputFunc outputFunc, void* outputStream);
    // CFF forms, for OpenType CFF fonts only.
    void convertToType1(char* psFontName, const char** newEncoding, int ascii,
                        FoFiOutputFunc outputFunc, void* outputStream);
    void convertToCIDType0(char* psFontName, int* codeMap, int nCodes, FoFiOutputFunc outputFunc,
                           void* outputStream);
    void convertToType0(char* psFontName, int* codeMap, int nCodes, FoFiOutputFunc outputFunc,
                        void* outputStream);

    // The font as a TrueType file, repaired where needed, renamed when name is given and
    // with codeToGID (256 glyph indexes) as its character map when given. Nothing is
    // written for an OpenType CFF font.
    void writeTTF(FoFiOutputFunc outputFunc, void* outputStream, char* name, int* codeToGID);

private:
    void parse();
    void readName();
    void readPostTable();
    void cvtVersionComment(FoFiOutputFunc outputFunc, void* outputStream);
    void cvtMatrixBBox(FoFiOutputFunc outputFunc, void* outputStream);
    void cvtEncoding(char** encoding, FoFiOutputFunc outputFunc, void* outputStream);
    void cvtCharStrings(char** encoding, int* codeToGID, FoFiOutputFunc outputFunc,
                        void* outputStream);
    void cvtSfnts(FoFiOutputFunc outputFunc, void* outputStream, GString* name,
                  int wantVerticalMetrics, int* lastUsedGlyph);
    void dumpString(unsigned char* s, int length, FoFiOutputFunc outputFunc, void* outputStream);
    unsigned int computeTableChecksum(unsigned char* data, int length);
    // Reads the 'loca' entries 0..glyphCount; with clampToGlyf, offsets beyond the 'glyf'
    // length are lowered to it. The caller gfree's the result.
    TrueTypeLoca* readLoca(bool clampToGlyf);

    TrueTypeTable* tables;
    int tableCount;
    TrueTypeCmap* cmaps;
    int cmapCount;
    int glyphCount;
    int locaFormat;
    int fontBBox[4];
    GHash* glyphNameToGID;
    int openTypeCFF;
    int parseOk;
    GString* fontName;
};

// Conversions of the 'name' table's UTF-16 text.
class UTF16 {
public:
    // count units into utf8 with a terminating NUL; returns the bytes written without it.
    // A bad surrogate ends the text there. utf8 must hold 3 * count + 1 bytes.
    static int toUTF8(const unsigned short* utf16, int count, unsigned char* utf8);
    // One character (a unit or a surrogate pair) without a NUL; its byte count, or -1 for a
    // bad surrogate.
    static int toUTF8(const unsigned short* utf16, unsigned char* utf8);
    // One character as a 32-bit value written as two 16-bit words, low half first; the units
    // consumed, or -1 for a bad surrogate.
    static int toUCS4(const unsigned short* utf16, unsigned short* ucs4);
};

#endif
