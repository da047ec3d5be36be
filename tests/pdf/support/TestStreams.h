// Streams over test bytes: the bytes live in the returned holder, which must outlive them.
#ifndef JX_TESTS_TESTSTREAMS_H
#define JX_TESTS_TESTSTREAMS_H

#include "pdf/Stream.h"

#include <memory>
#include <string>

// A MemStream over a private copy of bytes, with an optional dictionary object (taken over).
class TestMemStream {
public:
    explicit TestMemStream(const std::string& bytesA, Object* dict = nullptr) : bytes(bytesA) {
        Object obj;
        if (dict) {
            obj = *dict;
        } else {
            obj.initNull();
        }
        stream = new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &obj);
    }
    // The stream is the caller's once taken (a Lexer, an Object or a filter owns it).
    Stream* take() {
        Stream* s = stream;
        stream = nullptr;
        return s;
    }
    ~TestMemStream() { delete stream; }
    TestMemStream(const TestMemStream&) = delete;
    TestMemStream& operator=(const TestMemStream&) = delete;

private:
    std::string bytes;
    Stream* stream;
};

// Every byte of the stream, read from a reset to its end; the stream is closed after.
inline std::string readStream(Stream* str) {
    std::string s;
    str->reset();
    int c;
    while ((c = str->getChar()) != -1) {
        s += (char)c;
    }
    str->close();
    return s;
}

#endif
