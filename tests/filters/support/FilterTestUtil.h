// Helpers shared by the decoder tests: a memory stream over test bytes and a full read.
#pragma once

#include "pdf/Stream.h"

#include <string>
#include <vector>

// A MemStream over `data` (which must outlive it) with a null dictionary.
inline Stream* makeMemStream(const std::vector<unsigned char>& data) {
    Object dict;
    dict.initNull();
    return new MemStream(reinterpret_cast<char*>(const_cast<unsigned char*>(data.data())), 0,
                         static_cast<unsigned int>(data.size()), &dict);
}

// reset, getChar until -1 (bounded, so a decoder that never ends fails instead of hanging),
// close.
inline std::vector<unsigned char> readAll(Stream* str, size_t limit = 1 << 26) {
    std::vector<unsigned char> out;
    str->reset();
    int c;
    while (out.size() <= limit && (c = str->getChar()) >= 0) {
        out.push_back(static_cast<unsigned char>(c));
    }
    str->close();
    return out;
}
