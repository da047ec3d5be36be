#pragma once

#include "pdf/Stream.h"

class StreamPredictor;

struct LZWDictEntry {
    int length;
    int prefix;
    unsigned char last;
};

// The LZWDecode filter (variable-width codes of 9 to 12 bits, EarlyChange, optional predictor).
// Bad codes end the data after error(); decoding allocates nothing.
class LZWStream : public FilterStream {
public:
    // Predictor 1 means none; a predictor whose parameters are unacceptable is dropped.
    LZWStream(Stream* strA, int predictor, int columns, int colors, int bits, int earlyChangeA);
    ~LZWStream() override;

    StreamFilterKind getKind() override;
    void reset() override;
    int getChar() override;
    int lookChar() override;
    int getRawChar() override;
    int getBlock(char* buf, int size) override;
    // PostScript that re-creates the decoding, owned by the caller; null when the language
    // level or a predictor rules it out.
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

private:
    bool processNextCode();
    void clearTable();
    int getCode();
    int rawBlock(char* buf, int size);

    StreamPredictor* rowPredictor = nullptr;
    int earlyChange;
    bool atEnd = true;
    unsigned int inputBuf = 0;
    int inputBits = 0;
    LZWDictEntry dictionary[4097];
    int nextCode = 258;
    int codeWidth = 9;
    int prevCode = 0;
    int firstByte = 0;
    unsigned char sequence[4097];
    int sequenceLength = 0;
    int sequenceIndex = 0;
    bool afterClear = true;
};
