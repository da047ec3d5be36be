// Charset detection answered as CoreFoundation encoding numbers, for callers that speak them.
// Nothing in the converter uses these; text files go through JXTextEncoding.h.
#pragma once

#include <cstdint>

class JXString;
struct uchardet;

typedef uint32_t CFStringEncoding;

struct UchardetCFStringEncoding {
    const char* charset; // as uchardet names it
    CFStringEncoding encoding;
};

// 42 rows, searched in order without regard to case.
extern const UchardetCFStringEncoding UchardetCFStringEncodingArray[42];

// The detector's answer looked up in UchardetCFStringEncodingArray; -1 when it has none or the
// name is not listed. The detector is released in every case.
long matchEncode(uchardet* detector);

// Returns 4 for every encoding.
int CFStringConvertEncodingToJXString2Encoding(CFStringEncoding encoding);

class JXString2Encoding {
public:
    JXString2Encoding() {}
    ~JXString2Encoding() {}

    // Encoding number of the first 2048 bytes of a file; -1 when it cannot be opened, nothing
    // is detected or the charset is not listed.
    static long FileEncodingAtPath(const char* path);
    // The same for a C text (a short one is repeated to 512 bytes first); -1 for null or "".
    static long FileEncodingOfChar(const char* text);
    // Charset name of the file's first 2048 bytes, autoreleased; null on failure.
    static JXString* ContentTextCharSet(JXString* path);
    // That name as an encoding number for the East Asian and Western charsets; UTF-8's number
    // (0x08000100) for any other name or none.
    static CFStringEncoding ContentTextEncoding(JXString* path);
};
