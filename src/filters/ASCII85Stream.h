#pragma once

#include "pdf/Stream.h"

// The ASCII85Decode filter. Characters outside the alphabet are not reported: they enter the
// group's sum like any other.
class ASCII85Stream : public FilterStream {
public:
    explicit ASCII85Stream(Stream* strA);
    ~ASCII85Stream() override;

    StreamFilterKind getKind() override;
    void reset() override;
    int getChar() override;
    int lookChar() override;
    // PostScript that re-creates the decoding, owned by the caller; null when the language
    // level or a predictor rules it out.
    GString* getPSFilter(int psLevel, const char* indent) override;
    bool isBinary(bool last = true) override;

private:
    int nextNonSpace();

    int digits[5] = {0, 0, 0, 0, 0};
    int groupBytes[4] = {0, 0, 0, 0};
    int groupIndex = 0;
    int groupLength = 0;
    bool atEnd = true;
};
