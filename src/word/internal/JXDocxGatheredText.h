// Text gathered from many short pieces (the texts of a line's or a paragraph's runs) and made a
// string once: a reused buffer that grows only when a piece would not fit, with the appends
// inline, as a page gives thousands of short ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

struct JXDocxGatheredText {
    std::vector<char> bytes = std::vector<char>(4096);
    size_t size = 0;

    void room(size_t more) {
        if (size + more > bytes.size())
            bytes.resize(std::max(bytes.size() * 2, size + more));
    }
    void push(char c) {
        room(1);
        bytes[size++] = c;
    }
    void append(const char* text, size_t n) {
        room(n);
        memcpy(bytes.data() + size, text, n);
        size += n;
    }
};
