/*
 * Each write hands the open stream and the address of writeError to a jxwriter helper, so failures
 * from opening, writing and closing gather in one flag. An init method comes first, then the
 * writes, then closeFile; the destructor closes whatever is still open and releases the path.
 * Formatted text and line breaks go through the private put, the other writes straight to their
 * helper.
 */
#include "foundation/JXTextFileWriter.h"

#include "foundation/JXString.h"
#include "foundation/internal/JXFileWriterSupport.h"

#include <cstdarg>
#include <cstring>

JXTextFileWriter::JXTextFileWriter() : filePath(nullptr), fileHandle(nullptr) {
    init();
}

JXTextFileWriter::JXTextFileWriter(JXString* path, bool byteOrderMark)
    : filePath(nullptr), fileHandle(nullptr) {
    initWithPath(path, byteOrderMark);
}

JXTextFileWriter::~JXTextFileWriter() {
    closeFile();
    jxwriter::releasePath(&filePath);
}

// Leaves filePath and fileHandle alone, so the constructors null both beforehand. It must run
// before a file is opened, since it clears the flag that opening may set.
void JXTextFileWriter::init() {
    indentString = "\t";
    newLineString = "\n";
    depth = 0;
    writeError = false;
}

void JXTextFileWriter::initWithPath(JXString* path, bool byteOrderMark) {
    init();
    fileHandle = jxwriter::openPath(&filePath, path, byteOrderMark, &writeError);
}

void JXTextFileWriter::initWithStream(FILE* stream) {
    init();
    jxwriter::releasePath(&filePath);
    fileHandle = stream;
    writeError = stream == nullptr;
}

JXObject* JXTextFileWriter::copy() {
    JXTextFileWriter* other = new JXTextFileWriter();
    other->filePath = jxwriter::copyPath(filePath);
    other->depth = depth;
    return other;
}

JXTextFileWriter* JXTextFileWriter::retain() {
    JXObject::retain();
    return this;
}

// Spelled like a pointer to the class in Itanium C++ name mangling: P, then 16, the length of the
// name.
const char* JXTextFileWriter::idClassName() {
    return "P16JXTextFileWriter";
}

const char* JXTextFileWriter::className() {
    return "JXTextFileWriter";
}

const char* JXTextFileWriter::descriptionN(int) {
    return idClassName();
}

bool JXTextFileWriter::isOk() {
    return fileHandle != nullptr;
}

bool JXTextFileWriter::hasError() {
    return writeError;
}

// Closing can itself set writeError, so ask hasError() afterwards. Clearing the handle keeps the
// destructor from closing the same stream twice.
void JXTextFileWriter::closeFile() {
    jxwriter::closeOutput(fileHandle, &writeError);
    fileHandle = nullptr;
}

void JXTextFileWriter::synchronizeFile() {}

void JXTextFileWriter::put(const char* data, size_t n) {
    jxwriter::put(fileHandle, data, n, &writeError);
}

void JXTextFileWriter::writeCharacters(char* text) {
    jxwriter::put(fileHandle, text, &writeError);
}

void JXTextFileWriter::writeCharactersFormat(const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    char buf[5120];
    va_list args;
    va_start(args, format);
    size_t n = jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    put(buf, n);
}

void JXTextFileWriter::write(JXString* text) {
    jxwriter::put(fileHandle, text, &writeError);
}

void JXTextFileWriter::write(char* text) {
    jxwriter::put(fileHandle, text, &writeError);
}

void JXTextFileWriter::writeNChars(char* text, int count) {
    jxwriter::putCount(fileHandle, text, count, &writeError);
}

bool JXTextFileWriter::writeFile(char* path) {
    return jxwriter::appendFile(fileHandle, path, &writeError);
}

void JXTextFileWriter::writeLineBreak() {
    put("\n", 1);
}

// With the default indentString, depth 3 gives three tabs; no write changes depth, callers do.
void JXTextFileWriter::writeIndentation() {
    jxwriter::putRepeated(fileHandle, indentString, depth, &writeError);
}
