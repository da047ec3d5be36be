// Read-only tables shared by the font-program parsers (generated into
// src/fonts/generated/FoFiTables.cpp by scripts/gen/fofi_tables.py).
#ifndef JX_FONTS_FOFITABLES_H
#define JX_FONTS_FOFITABLES_H

// The CFF standard strings, SID 0 ".notdef" to 390 "Semibold".
extern const char* const fofiType1CStdStrings[391];
// The predefined CFF charsets, as SIDs by glyph index.
extern const unsigned short fofiType1CISOAdobeCharset[229];
extern const unsigned short fofiType1CExpertCharset[166];
extern const unsigned short fofiType1CExpertSubsetCharset[87];
// Glyph names by code, null for unset codes; shared, never freed or written.
extern char** const fofiType1StandardEncoding;
extern char** const fofiType1ExpertEncoding;
// The 258 standard glyph names of the 'post' table, in its order, with this system's names
// for ten entries (1 "null", 2 "CR", ...).
extern const char* const macGlyphNames[258];

#endif
