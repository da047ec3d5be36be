// Stream helpers shared by the XML, HTML and text file writers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

class JXString;

namespace jxwriter {

// Opens the path with mode "wb" and writes the UTF-8 byte-order mark when asked. Null when the
// path is null or cannot be opened.
FILE* openOutput(JXString* path, bool byteOrderMark, bool* error);

// Closes the stream unless it is the standard output; a failed close sets *error.
void closeOutput(FILE* file, bool* error);

// Retains path in place of the path held in *filePath (released), then opens it as openOutput.
FILE* openPath(JXString** filePath, JXString* path, bool byteOrderMark, bool* error);

// Releases the path held in *filePath and clears it.
void releasePath(JXString** filePath);

// A new string with the same text for a copied writer (the caller owns it), or null.
JXString* copyPath(JXString* filePath);

// Writes n bytes; a short write sets *error. Nothing happens without a stream.
void put(FILE* file, const char* data, size_t n, bool* error);
void put(FILE* file, const char* text, bool* error);
// The string's bytes; nothing for a null or empty string.
void put(FILE* file, JXString* text, bool* error);
// The first count bytes of text; nothing for a null text or a count below one.
void putCount(FILE* file, const char* text, int count, bool* error);
// text written count times (the indentation of a level).
void putRepeated(FILE* file, const char* text, int32_t count, bool* error);

// A CDATA section; a "]]>" inside the text ends the section after "]]" and starts a new one.
void putCData(FILE* file, const char* text, bool* error);
// "<?target data?>", without " data" when data is null or empty.
void putProcessingInstruction(FILE* file, const char* target, const char* data, bool* error);

// Character data and attribute values: '"', '&', '<' and '>' become entities; bytes that no
// XML 1.0 document may hold are dropped (C0 controls other than tab, LF and CR, malformed or
// overlong UTF-8, surrogates, U+FFFE and U+FFFF). Runs of plain bytes go out in one write.
void putEscaped(FILE* file, const char* data, size_t n, bool* error);

// The same escaping, each piece handed to emit(context, bytes, length) in order.
void escapeTo(const char* data, size_t n, void (*emit)(void*, const char*, size_t),
              void* context);
// Formats into buf (size bytes, at most size - 2 bytes of text kept). A result that does not
// fit is cut before the UTF-8 sequence it would split. Returns the kept length.
size_t formatText(char* buf, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Appends the whole content of the file at the path, byte for byte. False when the path is null
// or the file cannot be opened; read or write failures set *error.
bool appendFile(FILE* file, const char* path, bool* error);

} // namespace jxwriter
