// Tells what kind of font program a file, a memory block or a forward-only byte source
// holds, from its first bytes and the few structures the formats fix.
#ifndef JX_FONTS_FOFIIDENTIFIER_H
#define JX_FONTS_FOFIIDENTIFIER_H

// Values are fixed: GfxFont::getFontType maps them.
enum FoFiFontKind {
    fofiKindType1PFA = 0,
    fofiKindType1PFB = 1,
    fofiKindCFF8Bit = 2,
    fofiKindCFFCID = 3,
    fofiKindTrueType = 4,
    fofiKindTrueTypeCollection = 5,
    fofiKindOpenTypeCFF8Bit = 6,
    fofiKindOpenTypeCFFCID = 7,
    fofiKindUnknown = 8,
    fofiKindError = 9
};

class FoFiIdentifier {
public:
    // Each returns a FoFiFontKind; none reports anything. Safe on several threads at once,
    // each with its own source.
    static int identifyMem(char* file, int len);
    // fofiKindError when the file cannot be opened.
    static int identifyFile(char* fileName);
    // readChar returns the next byte 0..255 or a negative value at the end. The source is
    // read forward only as far as the tests need, and is neither closed nor rewound.
    static int identifyStream(int (*readChar)(void* data), void* data);
};

#endif
