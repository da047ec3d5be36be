// Parses a bare CFF font program (FontFile3 /Type1C or /CIDFontType0C): name, built-in
// encoding, charset, CID map and font matrix, everything at construction.
#ifndef JX_FONTS_FOFITYPE1C_H
#define JX_FONTS_FOFITYPE1C_H

#include "fonts/FoFiBase.h"

class GString;

struct Type1CIndex {
    int pos;       // offset of the INDEX
    int count;     // number of objects
    int offSize;   // bytes per offset
    int dataStart; // offset of the byte before the first object's data
    int dataEnd;   // offset just past the last object
};

struct Type1CIndexVal {
    int pos; // offset of the object
    int len; // its length
};

struct Type1CTopDictValues {
    int firstOp;
    int versionSID;
    int noticeSID;
    int legalNoticeSID;
    int fullNameSID;
    int familyNameSID;
    int weightSID;
    int isFixedPitch;
    double italicAngle;
    double underlinePosition;
    double underlineThickness;
    int paintType;
    int charstringType;
    double fontMatrix[6];
    int hasFontMatrix;
    int uniqueID;
    double fontBBox[4];
    double strokeWidth;
    int charsetOffset;
    int encodingOffset;
    int charStringsOffset;
    int privateSize;
    int privateOffset;
    int registrySID;
    int orderingSID;
    int supplement;
    int fdArrayOffset;
    int fdSelectOffset;
};

struct Type1CPrivateDict {
    double fontMatrix[6];
    int hasFontMatrix;
    int blueValues[14];
    int nBlueValues;
    int otherBlues[10];
    int nOtherBlues;
    int familyBlues[14];
    int nFamilyBlues;
    int familyOtherBlues[10];
    int nFamilyOtherBlues;
    double blueScale;
    int blueShift;
    int blueFuzz;
    double stdHW;
    int hasStdHW;
    double stdVW;
    int hasStdVW;
    double stemSnapH[12];
    int nStemSnapH;
    double stemSnapV[12];
    int nStemSnapV;
    int forceBold;
    int hasForceBold;
    double forceBoldThreshold;
    int languageGroup;
    double expansionFactor;
    int initialRandomSeed;
    int subrsOffset;
    double defaultWidthX;
    int defaultWidthXFP;
    double nominalWidthX;
    int nominalWidthXFP;
};

struct Type1COperand {
    int isNum; // a number, else an operator
    int isFP;  // a real or 16.16 value
    union {
        double num;
        int op; // one-byte operators as themselves, 12 x as 0x0C00 + x
    };
};

// eexec output state of the converters.
struct Type1CEexecBuf {
    void (*outputFunc)(void* stream, const char* data, int len);
    void* outputStream;
    int ascii;        // hexadecimal output, else binary
    unsigned short r; // running key
    int line;         // hex digits on the current output line
};

class FoFiType1C : public FoFiBase {
public:
    // Wraps the caller's bytes (not taken over) and parses; null when the parse fails or
    // the buffer is above maxFontFileLength. Name, encoding, charset, FDSelect and the
    // Private DICTs are copies: after make only getGlyphName and getString read the bytes.
    static FoFiType1C* make(char* buffer, int length);
    // Reads the file and owns its bytes; null on a read or parse failure.
    static FoFiType1C* load(char* fileName);

    ~FoFiType1C() override;

    // Owned by the object; null when none was read.
    char* getName();
    // 256 glyph names by code, owned by the object or a shared table; null for CID-keyed
    // and synthetic fonts.
    char** getEncoding();
    // A new string the caller deletes, or null when the glyph's SID cannot be read.
    GString* getGlyphName(int gid);
    int getNumGlyphs() { return nGlyphs; }
    // For a CID-keyed font a new gmalloc'd array (gfree) of glyph indexes by CID, with its
    // size in *nCIDs; else null with *nCIDs = 0.
    int* getCIDToGIDMap(int* nCIDs);
    void getFontMatrix(double* mat);

    // PostScript forms of the font, written through outputFunc. psName null: the font's
    // own name. newEncoding null: the font's encoding. codeMap null: the CID map comes from
    // the font (its charset for CID-keyed fonts, else CID = glyph index).
    void convertToType1(char* psName, const char** newEncoding, int ascii,
                        void (*outputFunc)(void* stream, const char* data, int len),
                        void* outputStream);
    void convertToCIDType0(char* psName, int* codeMap, int nCodes,
                           void (*outputFunc)(void* stream, const char* data, int len),
                           void* outputStream);
    void convertToType0(char* psName, int* codeMap, int nCodes,
                        void (*outputFunc)(void* stream, const char* data, int len),
                        void* outputStream);

private:
    void cvtGlyph(int offset, int nBytes, GString* charBuf, Type1CIndex* subrIdx,
                  Type1CPrivateDict* pDict, int top);
    void cvtGlyphWidth(int useOp, GString* charBuf, Type1CPrivateDict* pDict);
    void cvtNum(double x, int isFP, GString* charBuf);
    void eexecWrite(Type1CEexecBuf* eb, const char* s);
    void eexecWriteCharstring(Type1CEexecBuf* eb, unsigned char* s, int n);
    void eexecCvtGlyph(Type1CEexecBuf* eb, const char* glyphName, int offset, int nBytes,
                       Type1CIndex* subrIdx, Type1CPrivateDict* pDict);
    void writePSString(char* s, void (*outputFunc)(void* stream, const char* data, int len),
                       void* outputStream);
    // The Private DICT entries that differ from their defaults, as PostScript text.
    GString* privateDictText(Type1CPrivateDict* pDict);
    // The local Subrs INDEX of a Private DICT; pos -1 when it has none or it is unreadable.
    void getSubrIndex(Type1CPrivateDict* pDict, Type1CIndex* subrIdx);
    // CID -> glyph index (-1: none) for the CID-keyed converters; the caller gfree's it.
    int* buildCIDMap(int* codeMap, int nCodes, int* nCIDs);
    int fdOfGlyph(int gid);

private:
    FoFiType1C(char* fileA, int lenA, int freeFileDataA);

    bool parse();
    void readTopDict();
    void readFD(int offset, int length, Type1CPrivateDict* pDict);
    void readPrivateDict(int offset, int length, Type1CPrivateDict* pDict);
    void readFDSelect();
    void buildEncoding();
    bool readCharset();
    int getDeltaIntArray(int* arr, int maxLen);
    int getDeltaFPArray(double* arr, int maxLen);
    void getIndex(int pos, Type1CIndex* idx, int* ok);
    void getIndexVal(Type1CIndex* idx, int i, Type1CIndexVal* val, int* ok);
    char* getString(int sid, char* buf, int* ok);
    // Reads one token at pos onto the operand stack; returns the position after it.
    int readDictOp(int* pos, long long end);
    int getOp(int pos, int charstring, int* ok);
    double opNum(int i) const { return i < nOps && ops[i].isNum ? ops[i].num : 0; }
    // A dictionary number as an int: reals may be huge or infinite, and NaN reads as 0.
    int opInt(int i) const { return clampToInt(opNum(i)); }
    // base + delta as a file offset, or 0 when the sum is not a non-negative int.
    static int offsetPlus(int base, double delta) {
        double x = base + delta;
        return x >= 0 && x <= 2147483647.0 ? static_cast<int>(x) : 0;
    }
    static int clampToInt(double x) {
        return x >= 2147483647.0    ? 2147483647
               : x <= -2147483648.0 ? -2147483647 - 1
               : x == x             ? static_cast<int>(x)
                                    : 0;
    }

    GString* name;
    char** encoding;
    Type1CIndex nameIdx;
    Type1CIndex topDictIdx;
    Type1CIndex stringIdx;
    Type1CIndex gsubrIdx;
    Type1CIndex charStringsIdx;
    Type1CTopDictValues topDict;
    Type1CPrivateDict* privateDicts;
    int nGlyphs;
    int nFDs;
    unsigned char* fdSelect;
    unsigned short* charset;
    int charsetLength; // entries in charset (predefined tables are shorter than nGlyphs)
    int gsubrBias;
    int parsedOk;
    Type1COperand ops[49];
    int nOps;
    int nHints;
    int firstOp;
    int openPath;
    int subrDepth;   // nesting of subroutine calls in the charstring converter
    int glyphTokens; // tokens the charstring converter has read for the current glyph
};

#endif
