// Plain-text output: the bytes handed in (UTF-8 throughout the system) are written unchanged,
// with no escaping and no conversion. A writer belongs to one thread at a time; without a file
// every write is skipped.
#pragma once

#include "foundation/JXObject.h"

#include <cstdint>
#include <cstdio>

class JXString;

class JXTextFileWriter : public JXObject {
public:
    JXTextFileWriter();
    // Opens the path ("wb"); writes EF BB BF first when byteOrderMark is set. Test isOk().
    JXTextFileWriter(JXString* path, bool byteOrderMark);
    ~JXTextFileWriter() override;

    // A writer with the same depth but no file: two writers never share a stream.
    JXObject* copy() override;
    JXTextFileWriter* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    void init();
    void initWithPath(JXString* path, bool byteOrderMark);
    // Writes into an open stream (a page fragment in memory) and closes it like a file.
    void initWithStream(FILE* stream);
    bool isOk();
    // True once opening, a write or closing failed; stays set.
    bool hasError();
    // Closes the file (never standard output).
    void closeFile();
    void synchronizeFile();

    void writeCharacters(char* text);
    // printf text, at most 5118 bytes cut on a character boundary; nothing for a null or empty
    // format or an empty result.
    void writeCharactersFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(JXString* text);
    void write(char* text);
    void writeNChars(char* text, int count);
    // Appends the whole file at the path byte for byte; false when it cannot be opened.
    bool writeFile(char* path);
    void writeLineBreak();
    void writeIndentation();

    JXString* filePath;
    FILE* fileHandle;
    const char* indentString;
    const char* newLineString;
    int32_t depth;
    bool writeError;

private:
    void put(const char* data, size_t n);
};
