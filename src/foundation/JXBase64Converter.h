// Reads image files into Base64 data URLs for HTML pages that embed their pictures. Every call
// keeps its own encoder state, so page writers on several threads may encode at once.
#ifndef JX_FOUNDATION_JXBASE64CONVERTER_H
#define JX_FOUNDATION_JXBASE64CONVERTER_H

#include <cstdio>

class JXBase64Converter {
public:
    static const unsigned long kMaxEmbeddedSize = 32768;

    JXBase64Converter() {}
    ~JXBase64Converter() {}

    // "data:<type>;base64," followed by the Base64 text of the whole file (no line breaks);
    // application/octet-stream without a known type. length receives the Base64 length
    // (prefix not counted). Null when the file cannot be read whole, or is over 32 KB and
    // large files are not allowed. The caller frees the result with delete[].
    static char* ReadFileToBase64EncodedDataURL(char const* path, unsigned long& length,
                                                bool allowLarge);
    // The Base64 text alone, as above.
    static char* ReadFileToBase64EncodedBuffer(char const* path, unsigned long& length,
                                               bool allowLarge);
    // The MIME type for the path's extension (the first 8 characters after its last '.',
    // lower-cased), or null.
    static char const* GetMIMEType(char const* path);
    // False, with a message on standard error, when the file cannot be opened or is larger
    // than limit bytes.
    static bool IsFileSizeAcceptable(char const* path, unsigned long limit);
    // The same on an open file, which is left open and rewound.
    static bool IsFileSizeAcceptable(FILE* file, unsigned long limit);
};

#endif
