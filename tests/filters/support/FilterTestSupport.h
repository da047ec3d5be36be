// Helpers shared by the filter tests: memory streams over test bytes, readers that check the
// reading contract, and a collector of error() reports.
#pragma once

#include "pdf/Stream.h"

#include <string>
#include <vector>

namespace filtertest {

// Bytes from text written as hex pairs ("78 9c 03 00"); spaces are ignored.
std::string hex(const char* text);

// A MemStream over a copy of the given bytes; the caller (or the filter above it) deletes it.
Stream* memStream(const std::string& bytes);

// Resets the stream and reads it to the end with getChar, checking that lookChar agrees with
// every getChar and that the end stays the end; closes it afterwards.
std::string readByChars(Stream* str);

// The same with getBlock calls of the given size.
std::string readByBlocks(Stream* str, int blockSize);

// Collects the messages that error() reports while it lives.
class ErrorLog {
public:
    ErrorLog();
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    const std::vector<std::string>& messages() const { return list; }
    // Whether some message starts with the given text.
    bool has(const std::string& prefix) const;
    void clear() { list.clear(); }

private:
    std::vector<std::string> list;
};

} // namespace filtertest
