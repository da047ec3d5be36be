/*
 * Streams HTML to a stdio stream, keeping just enough state to indent it and to match end tags. A
 * start tag is written without its closing bracket and startElementOpen is set, so attributes can
 * still be added; the next start tag, text, comment or end tag supplies the bracket. Start and end
 * calls move depth and elementNames together, while endElementOnNewLine remembers whether the
 * coming end tag gets its own line. The jxwriter helpers receive writeError by address, so a
 * failed write shows in hasError() and not at the call. writeEndDocument() closes the stream, so
 * it comes last.
 */
#include "foundation/JXHTMLFileWriter.h"

#include "foundation/JXString.h"
#include "foundation/internal/JXFileWriterSupport.h"

#include <cstdarg>
#include <cstring>

namespace {

// Stack buffers for the printf forms. The limits stated in the header, 10238 and 1022 bytes, are
// two below these sizes, so both places must change together.
constexpr size_t kAttributeBuffer = 10240;
constexpr size_t kTextBuffer = 1024;

} // namespace

JXHTMLFileWriter::JXHTMLFileWriter() : filePath(nullptr), fileHandle(nullptr) {
    init();
}

JXHTMLFileWriter::JXHTMLFileWriter(JXString* path, bool byteOrderMark)
    : filePath(nullptr), fileHandle(nullptr) {
    initWithPath(path, byteOrderMark);
}

JXHTMLFileWriter::~JXHTMLFileWriter() {
    closeFile();
    jxwriter::releasePath(&filePath);
}

void JXHTMLFileWriter::init() {
    depth = 0;
    startElementOpen = false;
    endElementOnNewLine = false;
    elementNames.clear();
    indentString = "\t";
    newLineString = "\n";
    selfCloseEmptyElement = false;
    writeError = false;
}

void JXHTMLFileWriter::initWithPath(JXString* path, bool byteOrderMark) {
    init();
    fileHandle = jxwriter::openPath(&filePath, path, byteOrderMark, &writeError);
}

void JXHTMLFileWriter::initWithStream(FILE* stream) {
    init();
    jxwriter::releasePath(&filePath);
    fileHandle = stream;
    writeError = stream == nullptr;
}

// The error flag is not carried over: the new writer starts with writeError false and a null
// handle, whatever happened to this one.
JXObject* JXHTMLFileWriter::copy() {
    JXHTMLFileWriter* other = new JXHTMLFileWriter();
    other->filePath = jxwriter::copyPath(filePath);
    other->depth = depth;
    other->startElementOpen = startElementOpen;
    other->endElementOnNewLine = endElementOnNewLine;
    other->elementNames = elementNames;
    other->indentString = indentString;
    other->newLineString = newLineString;
    other->selfCloseEmptyElement = selfCloseEmptyElement;
    return other;
}

JXHTMLFileWriter* JXHTMLFileWriter::retain() {
    JXObject::retain();
    return this;
}

const char* JXHTMLFileWriter::idClassName() {
    return "P16JXHTMLFileWriter";
}

const char* JXHTMLFileWriter::className() {
    return "JXHTMLFileWriter";
}

const char* JXHTMLFileWriter::descriptionN(int) {
    return idClassName();
}

bool JXHTMLFileWriter::isOk() {
    return fileHandle != nullptr;
}

bool JXHTMLFileWriter::hasError() {
    return writeError;
}

void JXHTMLFileWriter::closeFile() {
    jxwriter::closeOutput(fileHandle, &writeError);
    // Cleared so that the destructor, or a second call after writeEndDocument(), does not hand the
    // closed stream over again.
    fileHandle = nullptr;
}

void JXHTMLFileWriter::synchronizeFile() {}

void JXHTMLFileWriter::put(const char* text) {
    jxwriter::put(fileHandle, text, &writeError);
}

void JXHTMLFileWriter::put(const char* data, size_t n) {
    jxwriter::put(fileHandle, data, n, &writeError);
}

void JXHTMLFileWriter::putEscaped(const char* data, size_t n) {
    jxwriter::putEscaped(fileHandle, data, n, &writeError);
}

void JXHTMLFileWriter::putNewLineAndIndent() {
    put(newLineString);
    jxwriter::putRepeated(fileHandle, indentString, depth, &writeError);
}

void JXHTMLFileWriter::writeStartDocument() {
    // A stream that cannot seek gets no doctype. Going to the end keeps what is already there,
    // such as the byte order mark.
    if (fileHandle != nullptr && fseek(fileHandle, 0, SEEK_END) == 0) {
        put("<!DOCTYPE html>");
    }
}

void JXHTMLFileWriter::writeEndDocument() {
    // Both tests matter: a fragment's depth is preset to 5, so the names run out first and the
    // loop must stop there, as writeEndElement() would then return without lowering depth.
    while (depth > 0 && !elementNames.empty()) {
        writeEndElement(false);
    }
    closeFile();
}

void JXHTMLFileWriter::writeStartElementWithName(char* name, bool isInline) {
    if (name == nullptr) {
        return;
    }
    if (startElementOpen) {
        put(">");
        startElementOpen = false;
    }
    if (!isInline) {
        putNewLineAndIndent();
    }
    put("<");
    put(name);
    elementNames.push_back(name);
    startElementOpen = true;
    endElementOnNewLine = true;
    // Raised after the indentation was written, so the tag sits at its parent's level and its
    // children one deeper.
    depth += 1;
}

void JXHTMLFileWriter::writeStartElement(char* name) {
    writeStartElementWithName(name, false);
}

void JXHTMLFileWriter::writeEndElement(bool isInline) {
    if (elementNames.empty()) {
        return; // nothing open: no end tag to write
    }
    if (startElementOpen && selfCloseEmptyElement) {
        put("/>");
        elementNames.pop_back();
        startElementOpen = false;
        endElementOnNewLine = true;
        depth -= 1;
        return;
    }
    std::string name = elementNames.back();
    writeEndElementWithName(&name[0], isInline);
}

void JXHTMLFileWriter::writeEndElementWithName(char* name, bool isInline) {
    // Lowered first, so the end tag lines up with its start tag. An element still open for
    // attributes gets its bracket and end tag on the same line, whatever isInline says.
    depth -= 1;
    if (startElementOpen) {
        put(">");
        startElementOpen = false;
    } else if (!isInline && endElementOnNewLine) {
        putNewLineAndIndent();
    }
    put("</");
    put(name);
    put(">");
    popElementStack();
    startElementOpen = false;
    endElementOnNewLine = true;
}

void JXHTMLFileWriter::writeEndElement(char* name, bool isInline) {
    writeEndElementWithName(name, isInline);
}

void JXHTMLFileWriter::writeCloseElement(bool selfClose) {
    put(selfClose ? "/>" : ">");
    startElementOpen = false;
}

// Leaves endElementOnNewLine as the start tag set it, so the end tag goes to a new line unless
// inline; closeStartTagForText() is the variant that keeps it beside the text.
void JXHTMLFileWriter::writeCloseStartElement() {
    if (startElementOpen) {
        put(">");
        startElementOpen = false;
    }
}

void JXHTMLFileWriter::writeEmptyElementWithName(char* name) {
    if (name == nullptr) {
        return;
    }
    if (startElementOpen) {
        put(">");
    }
    // The element is complete once written, so depth and the name stack stay untouched; it is
    // indented like a child of the innermost open element.
    putNewLineAndIndent();
    put("<");
    put(name);
    put("/>");
    startElementOpen = false;
    endElementOnNewLine = true;
}

void JXHTMLFileWriter::writeEmptyElement(char* name) {
    writeEmptyElementWithName(name);
}

void JXHTMLFileWriter::writeAttributeText(const char* name, const char* value, size_t length) {
    if (!startElementOpen || name == nullptr || name[0] == '\0' || value == nullptr ||
        length == 0) {
        return;
    }
    put(" ");
    put(name);
    put("=\"");
    putEscaped(value, length);
    put("\"");
}

void JXHTMLFileWriter::writeAttributeWithName(char* name, char* value) {
    writeAttributeText(name, value, value != nullptr ? strlen(value) : 0);
}

// Overload choice depends on constness: a plain char* value takes the other form and is not read
// as a format, while a string literal or const char* lands here and has its percent signs read as
// conversions.
void JXHTMLFileWriter::writeAttributeWithName(char* name, const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    char buf[kAttributeBuffer];
    va_list args;
    va_start(args, format);
    size_t n = jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    writeAttributeText(name, buf, n);
}

// The new-line flag is cleared only when the text comes first in its element. After a child
// element it stays true, so mixed content still ends with the end tag on its own line.
void JXHTMLFileWriter::closeStartTagForText() {
    if (startElementOpen) {
        put(">");
        startElementOpen = false;
        endElementOnNewLine = false;
    }
}

void JXHTMLFileWriter::writeCharacters(char* text, bool raw) {
    writeCharacters(false, text, raw);
}

void JXHTMLFileWriter::beginText(bool newLine) {
    closeStartTagForText();
    if (newLine) {
        putNewLineAndIndent();
        endElementOnNewLine = true;
    }
}

void JXHTMLFileWriter::writeCharacters(bool newLine, char* text, bool raw) {
    // Runs before the null test, so null text still closes the start tag and, with newLine, starts
    // the line.
    beginText(newLine);
    if (text == nullptr) {
        return;
    }
    if (raw) {
        put(text);
    } else {
        putEscaped(text, strlen(text));
    }
}

void JXHTMLFileWriter::writeCharactersFormat(bool newLine, const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    beginText(newLine);
    char buf[kTextBuffer];
    va_list args;
    va_start(args, format);
    size_t n = jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    putEscaped(buf, n);
}

void JXHTMLFileWriter::writeCharactersFormat(const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    char buf[kTextBuffer];
    va_list args;
    va_start(args, format);
    size_t n = jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    // Empty output returns before the start tag is closed, so attributes can still follow; the
    // newLine form closes it regardless.
    if (n == 0) {
        return;
    }
    closeStartTagForText();
    putEscaped(buf, n);
}

void JXHTMLFileWriter::writeComment(char* text) {
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    putComment(text);
}

// endElementOnNewLine is not touched: a comment that comes first in its element leaves the end tag
// on a new line, one after text leaves it on the comment's line.
void JXHTMLFileWriter::putComment(const char* text) {
    if (startElementOpen) {
        put(">");
        startElementOpen = false;
    }
    putNewLineAndIndent();
    put("<!--");
    put(text);
    put("-->");
}

void JXHTMLFileWriter::writeCommentFormat(const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    char buf[kTextBuffer];
    va_list args;
    va_start(args, format);
    jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    putComment(buf);
}

void JXHTMLFileWriter::writeNewLineIndentation() {
    beginText(true);
}

void JXHTMLFileWriter::writeLineBreak() {
    put(newLineString);
}

void JXHTMLFileWriter::writeIndentation() {
    jxwriter::putRepeated(fileHandle, indentString, depth, &writeError);
}

void JXHTMLFileWriter::writeCData(char* text) {
    closeStartTagForText();
    jxwriter::putCData(fileHandle, text, &writeError);
    endElementOnNewLine = false;
}

void JXHTMLFileWriter::writeProcessingInstruction(char* target, char* data) {
    if (target == nullptr) {
        return;
    }
    closeStartTagForText();
    jxwriter::putProcessingInstruction(fileHandle, target, data, &writeError);
    endElementOnNewLine = false;
}

// Raw output touches no state, so an open start tag must be closed with writeCloseStartElement()
// first, or the text lands inside the tag.
void JXHTMLFileWriter::write(JXString* text) {
    jxwriter::put(fileHandle, text, &writeError);
}

void JXHTMLFileWriter::write(char* text) {
    put(text);
}

void JXHTMLFileWriter::writeNChars(char* text, int count) {
    jxwriter::putCount(fileHandle, text, count, &writeError);
}

bool JXHTMLFileWriter::writeFile(char* path) {
    return jxwriter::appendFile(fileHandle, path, &writeError);
}

void JXHTMLFileWriter::writeEscapeCharacters(char* text, int length) {
    if (text != nullptr && length > 0) {
        putEscaped(text, static_cast<size_t>(length));
    }
}

void JXHTMLFileWriter::writeEscape(char* text) {
    if (text != nullptr) {
        putEscaped(text, strlen(text));
    }
}

// Null is stored as an empty name so that pushes and pops stay paired. depth is not changed here,
// nor in popElementStack().
void JXHTMLFileWriter::pushElementStack(char* name) {
    elementNames.push_back(name != nullptr ? name : "");
}

void JXHTMLFileWriter::popElementStack() {
    if (!elementNames.empty()) {
        elementNames.pop_back();
    }
}
