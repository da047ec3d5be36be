#pragma once

#include "pdf/Stream.h"

// The ASCIIHexDecode filter. Illegal characters count as the digit 0 after an error() report.
class ASCIIHexStream : public FilterStream {
public:
    explicit ASCIIHexStream(Stream* strA);
    ~ASCIIHexStream() override;

    StreamFilterKind getKind() override;
    void reset() override;
    int getChar() override;
    int lookChar() override;
    // PostScript that re-creates the decoding, owned by the caller; null when the language
    // level or a predictor rules it out.
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

private:
    int readDigit(bool first);

    int pendingByte = -1;
    bool atEnd = true;
};
