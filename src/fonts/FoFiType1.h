// Reads the clear-text header of a Type 1 font program (PFA, or PFB unwrapped at once):
// the font name, the built-in encoding and the font matrix. The eexec part is never read.
#ifndef JX_FONTS_FOFITYPE1_H
#define JX_FONTS_FOFITYPE1_H

#include "fonts/FoFiBase.h"

class FoFiType1 : public FoFiBase {
public:
    // Wraps the caller's bytes (unless PFB segments had to be unwrapped into a copy the
    // object owns); the caller keeps its buffer alive until the getters have run once.
    // Null for a buffer above maxFontFileLength.
    static FoFiType1* make(char* buffer, int length);
    // Null when the file cannot be read or is too large.
    static FoFiType1* load(char* fileName);

    ~FoFiType1() override;

    // Owned by the object; null when the header names none.
    char* getName();
    // 256 glyph names by code (null entries for unset codes), owned by the object or the
    // shared StandardEncoding table; null when the header names no encoding.
    char** getEncoding();
    void getFontMatrix(double* mat);

    // Writes the program with its encoding replaced by newEncoding (256 names, null entries
    // left out; a null array gives an encoding of .notdef only).
    void writeEncoded(const char** newEncoding,
                      void (*outputFunc)(void* stream, const char* data, int len),
                      void* outputStream);

private:
    FoFiType1(char* fileA, int lenA, int freeFileDataA);

    // Offset of the line after the one at pos, or -1 when there is none.
    int getNextLine(int pos);
    // Whether the bytes at pos start with key (never reading past the data).
    bool startsWith(int pos, const char* key);
    // Copies at most 255 bytes from pos into a 256-byte buffer; returns the count.
    int copyLine(int pos, char* buf);
    void parse();
    // Reads an explicit encoding array; returns where the header scan goes on (-1: none).
    int parseEncodingArray(int line);
    // Where writing resumes after the encoding at line; -1 when nothing more is written.
    int skipEncoding(int line);
    void undoPFB();

    char* name;
    char** encoding;
    double fontMatrix[6];
    int parsed;
};

#endif
