// The embedded font tables, each the text of an XML property list (zero-terminated).
#pragma once

// Family name -> PostScript name of a face -> face record.
extern const char JXResourceFontBookPlist[];
// Replacement font -> array of the font names it stands in for.
extern const char JXResourceFontBookReplacePlist[];
