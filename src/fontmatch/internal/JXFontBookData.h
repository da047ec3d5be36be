// The embedded font tables, each the text of an XML property list (zero-terminated).
#pragma once

// Family name -> PostScript name of a face -> face record.
extern const char JXResourceFontBookPlist[];
// Replacement font -> array of the font names it stands in for.
extern const char JXResourceFontBookReplacePlist[];

// The names the look-ups read, as compiled: every face of the first table in the order of the
// parsed table (families, then their faces, by key in byte order)...
struct JXFontBookFace {
    const char* fullName;
    const char* wordName;
    const char* postScriptName;
};
extern const JXFontBookFace JXFontBookFaces[];
extern const int JXFontBookFaceCount;

// ...and every replacement font of the second, by name in byte order, with its names in order.
struct JXFontBookReplacement {
    const char* target;
    const char* const* sources;
    int sourceCount;
};
extern const JXFontBookReplacement JXFontBookReplacements[];
extern const int JXFontBookReplacementCount;
