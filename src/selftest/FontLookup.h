// Fontconfig and FreeType helpers of the canvas self-tests. The configuration is one global
// without a lock: call these from one thread at a time.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

extern FcConfig* g_fontconfig_config;

// Builds a configuration holding only the fonts of `fontFolder` (the executable's folder
// when null); true at once when one exists. HOME is left as it is.
bool initFontConfig(const char* fontFolder = nullptr);
// Matches family and style (null or empty: any style) among scalable fonts; writes
// "family style" into name and the file into path (1024 bytes each) and the face index.
bool testFindFontMatchFile(const char* family, const char* style, char* name, char* path,
                           int* index);
void cleanupFontConfig();

// Prints every face of the file; 0, or 1 when FreeType or the file cannot be opened.
int print_font_main(const char* path);
void print_font_info(FT_Face face);
