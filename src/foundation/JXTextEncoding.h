// Charset detection (uchardet) and conversion to UTF-8 (iconv) of plain-text files.
#pragma once

#include <cstdio>

// Name of the charset detected in the first 2048 bytes of the file at the path, as uchardet
// spells it ("UTF-8", "GB18030", ...). Null when the file cannot be opened, is empty or no
// charset was recognised. The name stays valid for the rest of the run; do not free it.
const char* JXStringDetectEncodePath(const char* path);

// The same for an open file: reads from its start; the position is left behind the bytes read.
const char* JXStringDetectEncodeFile(FILE* file);

// Writes a UTF-8 copy of the file at inPath to outPath. True when the whole copy was written.
// Prints "input file(<charset>), length = <bytes>" to standard output. No output file is left
// behind when the input cannot be read, its charset is unknown or its bytes are invalid in it.
bool JXStringConvert2UTF8File(const char* inPath, const char* outPath);

// The whole content of an open file, NUL-terminated, from malloc (the caller frees it); the
// number of bytes read goes to *length. Null when the size cannot be had or memory runs out.
// The file is left at its start.
char* charReadFile(FILE* file, unsigned long* length);

// Converts length bytes in the named charset to UTF-8. Returns a malloc'd buffer (the caller
// frees it) holding *outLength converted bytes followed by zeros, or null when the charset is
// unknown or the bytes are invalid in it ("Error, iconv, ..." is printed to standard output).
char* _convertData2UTF8(char* data, unsigned long length, unsigned long* outLength,
                        const char* charset);
