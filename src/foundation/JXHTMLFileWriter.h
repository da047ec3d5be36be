// Streaming HTML writer of the viewer document and its page fragments. Same stream handling,
// escaping and layout as the XML writer, without namespaces or declaration; elements always get
// an end tag, and an inline choice keeps start and end tags on the current line.
// A writer belongs to one thread at a time. Without a file every write is skipped, while the
// state still changes.
#pragma once

#include "foundation/JXObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class JXString;

class JXHTMLFileWriter : public JXObject {
public:
    JXHTMLFileWriter();
    // Opens the path ("wb"); writes EF BB BF first when byteOrderMark is set. Test isOk().
    JXHTMLFileWriter(JXString* path, bool byteOrderMark);
    ~JXHTMLFileWriter() override;

    // A writer with the same state but no file: two writers never share a stream.
    JXObject* copy() override;
    JXHTMLFileWriter* retain() override;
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
    void closeFile();
    void synchronizeFile();
    // "<!DOCTYPE html>" at the end of the file, no line break.
    void writeStartDocument();
    // Closes every open element, then the file.
    void writeEndDocument();

    void writeStartElement(char* name);
    // With isInline the tag follows the preceding output on the same line.
    void writeStartElementWithName(char* name, bool isInline);
    void writeEndElement(bool isInline);
    // An end tag of the given name; the innermost element is popped whatever the name says.
    void writeEndElementWithName(char* name, bool isInline);
    void writeEndElement(char* name, bool isInline);
    void writeCloseElement(bool selfClose);
    void writeCloseStartElement();
    void writeEmptyElement(char* name);
    void writeEmptyElementWithName(char* name);

    // Only while a start tag is open; nothing for an empty or null name or value. The printf
    // form keeps at most 10238 bytes, cut on a character boundary.
    void writeAttributeWithName(char* name, char* value);
    void writeAttributeWithName(char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Text, escaped. With raw the text is written unchanged: only for markup the program
    // builds, never for text that comes from a document.
    void writeCharacters(char* text, bool raw);
    void writeCharacters(bool newLine, char* text, bool raw);
    // Escaped printf text (at most 1022 bytes), on a new indented line when newLine is set.
    void writeCharactersFormat(bool newLine, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void writeCharactersFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Comments on a new indented line; their text is not escaped (program-built text only).
    void writeCommentFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeComment(char* text);
    void writeNewLineIndentation();
    void writeLineBreak();
    void writeIndentation();
    void writeCData(char* text);
    void writeProcessingInstruction(char* target, char* data);

    // Raw output: only for markup the program builds.
    void write(JXString* text);
    void write(char* text);
    void writeNChars(char* text, int count);
    // Appends the whole file at the path byte for byte; false when it cannot be opened.
    bool writeFile(char* path);
    void writeEscapeCharacters(char* text, int length);
    void writeEscape(char* text);
    void pushElementStack(char* name);
    void popElementStack();

    JXString* filePath;
    FILE* fileHandle;
    int32_t depth; // indentation level; page fragments are preset to 5
    bool startElementOpen;
    bool endElementOnNewLine;
    std::vector<std::string> elementNames;
    const char* indentString;
    const char* newLineString;
    bool selfCloseEmptyElement;
    bool writeError;

private:
    void put(const char* text);
    void put(const char* data, size_t n);
    void putEscaped(const char* data, size_t n);
    void putNewLineAndIndent();
    void closeStartTagForText();
    // Closes an open start tag; with newLine, then starts a new indented line.
    void beginText(bool newLine);
    void putComment(const char* text);
    void writeAttributeText(const char* name, const char* value, size_t length);
};
