#pragma once

#include "pdf/Stream.h"

// The RunLengthDecode filter. Data that ends without the end byte simply ends.
class RunLengthStream : public FilterStream {
public:
    explicit RunLengthStream(Stream* strA);
    ~RunLengthStream() override;

    StreamFilterKind getKind() override;
    void reset() override;
    int getChar() override;
    int lookChar() override;
    int getBlock(char* buf, int size) override;
    // PostScript that re-creates the decoding, owned by the caller; null when the language
    // level or a predictor rules it out.
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

private:
    bool fillBuf();

    unsigned char runBuf[128];
    unsigned char* runPos;
    unsigned char* runEnd;
    bool atEnd = true;
};
