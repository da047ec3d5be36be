// Charset detection (uchardet) and conversion to UTF-8 (iconv) of plain-text files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Name of the charset detected in the first 2048 bytes of the file at the path, as iconv and
// uchardet spell it ("UTF-8", "GB18030", ...). UTF-16 and UTF-32 are told by their byte-order
// mark or, without one, by their zero bytes and by the control characters the high bytes of
// their letters are ("UTF-16LE", "UTF-32BE", ...): half the units or more with a zero high
// byte, or units that are letters of one script (a blank among ideographs, Cyrillic without
// one) where the bytes beside the zeros read as no ASCII or UTF-8. Zero bytes among text of a
// byte-oriented charset, fewer than its other bytes and with no other control character, are
// strays, and the text is told without them; other zero bytes mean binary data. Well-formed
// UTF-8 characters past ASCII with no more bytes beside them that are no UTF-8 (strays) than
// such characters, and beside strays reading as a language's letters, are "UTF-8" (a character
// cut by the 2048th byte counts as whole); uchardet judges the rest, and where it calls such
// bytes UTF-8 the legacy charset it names when asked again stands if it reads them no worse. Null
// when the file cannot be opened, is empty, holds binary data or no charset was recognised. A
// single-byte code page whose reading the bytes do not support (a C1 control character where
// its Windows sibling has a letter, Central European text taken for Western) gives way to the
// one of its family they support. The name stays valid for the rest of the run; do not free it.
const char* JXStringDetectEncodePath(const char* path);

// The same for an open file: reads from its start; the position is left behind the bytes read.
const char* JXStringDetectEncodeFile(FILE* file);

// A byte of a text that no character of its charset takes, or a zero byte or control character
// that no document holds: where it lies in the file (from 0), the byte (of a UTF-16 or UTF-32
// unit, the one that holds its value), and the character it was read as (0: left out).
struct JXTextStrayByte {
    uint64_t offset;
    unsigned char byte;
    uint32_t readAs;
};

// Writes a UTF-8 copy of the file at inPath, in its detected charset, to outPath. True when the
// whole copy was written. Prints "input file(<charset>), length = <bytes>" to standard output.
// Every byte is kept as well as it can be: one that fits no character of the charset is read as
// Windows-1252 in UTF-8 text (U+FFFD where that has nothing) and as U+FFFD in another charset
// (a UTF-16 or UTF-32 unit whole, listed by its first byte); a zero, a control character but
// tab and the line breaks, and delete, which no document holds, are left out (the shifts of
// ISO-2022 text are no characters); strays (when not null) lists each in file order. No output file is left
// behind when the input cannot be read or holds nothing, or its charset is unknown.
bool JXStringConvert2UTF8File(const char* inPath, const char* outPath,
                              std::vector<JXTextStrayByte>* strays = nullptr);

// True when the file at the path is well-formed UTF-8 (ASCII included) without a zero byte,
// a control character but tab and the line breaks, or delete: it reads as it is, with no copy.
bool JXStringIsCleanUTF8File(const char* path);

// The whole content of an open file, NUL-terminated, from malloc (the caller frees it); the
// number of bytes read goes to *length. Null when the size cannot be had or memory runs out.
// The file is left at its start.
char* charReadFile(FILE* file, unsigned long* length);

// Converts length bytes in the named charset to UTF-8. Returns a malloc'd buffer (the caller
// frees it) holding *outLength converted bytes followed by zeros, or null when the charset is
// unknown or the bytes are invalid in it ("Error, iconv, ..." is printed to standard output).
char* _convertData2UTF8(char* data, unsigned long length, unsigned long* outLength,
                        const char* charset);

// Charset of a short C text (repeated to 512 bytes before detection), or null.
const char* JXStringDetectEncodeData(char* text);

// One iconv pass into the caller's buffer (zeroed first, its last byte kept as a terminator):
// 0 on success, -1 when the converter cannot be opened or the bytes do not convert whole.
int code_convert(const char* fromCharset, const char* toCharset, char* in, unsigned long inLength,
                 char* out, unsigned long outSize);
int u2g(char* in, unsigned long inLength, char* out, unsigned long outSize); // UTF-8 to GB2312
// GB2312 to UTF-8 and back as byte strings; empty on failure.
std::string GBKToUTF8(const std::string& gbk);
std::string UTFtoGBK(const char* utf8);
int g2u(char* in, unsigned long inLength, char* out, unsigned long outSize); // GB2312 to UTF-8

// Bytes in a charset (named, UTF-8, or detected) as zero-terminated UTF-32 code points in the
// machine's byte order; *outLength gets the byte count. malloc'd, the caller frees; null on
// failure.
unsigned* _convertData2Echar(char* data, unsigned long length, unsigned long* outLength,
                             const char* charset);
unsigned* utf8conv2echar(char* data, unsigned long length, unsigned long* outLength);
unsigned* echarReadChar(char* data, unsigned long length, unsigned long* outLength);
// A whole open file converted from its detected charset to UTF-32.
unsigned* echarReadFile(FILE* file, unsigned long* length);
// Zero-terminated UTF-32 text converted to a charset or to UTF-8; malloc'd, zero-terminated.
char* _convertEchar2Code(unsigned* text, unsigned long* outLength, const char* charset);
char* convert2UTF8(unsigned* text, unsigned long* outLength);

unsigned long estrlen(const unsigned* text);
// Frees the block and clears the pointer.
void free_str(void** block);
// Size by seeking to the end; the file is left at its start. -1 when seeking fails.
long getFileSize(FILE* file);
