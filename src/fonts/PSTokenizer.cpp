/*
 * Pulls bytes from a callback and cuts them into tokens, with one byte of lookahead in charBuf.
 * getToken skips white space and comments, then lets the first byte decide how the token ends. A
 * byte that ends a regular token is only looked at, so it stays for the next call.
 */
#include "fonts/PSTokenizer.h"

namespace {

// 1 white space, 2 delimiter, 0 regular (bytes 128..255 included).
int charClass(int c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
        return 1;
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return 2;
    default:
        return 0;
    }
}

} // namespace

PSTokenizer::PSTokenizer(int (*getCharFuncA)(void*), void* dataA)
    : getCharFunc(getCharFuncA), data(dataA), charBuf(-1) {}

bool PSTokenizer::getToken(char* buf, int size, int* length) {
    int c;
    bool comment = false;
    // Skip white space and comments.
    while (true) {
        if ((c = getChar()) == -1) {
            buf[0] = '\0';
            *length = 0;
            return false;
        }
        if (comment) {
            if (c == '\n' || c == '\r') {
                comment = false;
            }
        } else if (c == '%') {
            comment = true;
        } else if (charClass(c) != 1) {
            break;
        }
    }

    int i = 0;
    auto put = [&](int ch) {
        // Keeps one place for the NUL, so size must be at least 1. With size 4, "abcdef" is
        // consumed whole but stored as "abc", length 3.
        if (i < size - 1) {
            buf[i++] = static_cast<char>(ch);
        }
    };
    put(c);
    if (c == '(') {
        bool backslash = false;
        // A ")" right after a backslash does not end the string: (a\)b) is one token, backslash
        // included.
        while ((c = lookChar()) != -1) {
            getChar();
            put(c);
            if (c == '\\') {
                backslash = true;
            } else if (!backslash && c == ')') {
                break;
            } else {
                backslash = false;
            }
        }
    } else if (c == '<') {
        while ((c = lookChar()) != -1) {
            getChar();
            // White space inside is dropped, so "<00 41>" comes out as "<0041>".
            if (charClass(c) != 1) {
                put(c);
            }
            if (c == '>') {
                break;
            }
        }
    } else if (c != '[' && c != ']') {
        while ((c = lookChar()) != -1 && charClass(c) == 0) {
            getChar();
            put(c);
        }
    }
    buf[i] = '\0';
    *length = i;
    return true;
}

int PSTokenizer::lookChar() {
    // -1 means no byte is held, so the end is not remembered: the callback is asked again and must
    // keep returning -1.
    if (charBuf < 0) {
        charBuf = (*getCharFunc)(data);
    }
    return charBuf;
}

int PSTokenizer::getChar() {
    if (charBuf < 0) {
        charBuf = (*getCharFunc)(data);
    }
    int c = charBuf;
    charBuf = -1;
    return c;
}
