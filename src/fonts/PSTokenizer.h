// Splits PostScript-style text (CMap files and streams, ToUnicode CMaps) into tokens.
#ifndef JX_FONTS_PSTOKENIZER_H
#define JX_FONTS_PSTOKENIZER_H

class PSTokenizer {
public:
    // getCharFunc returns the next byte 0..255, or -1 at the end. Owns nothing.
    PSTokenizer(int (*getCharFuncA)(void*), void* dataA);
    ~PSTokenizer() = default;

    // Reads the next token into buf (NUL-terminated, at most size - 1 bytes kept; the rest of
    // an over-long token is dropped). False, with an empty buf, when the source ends first.
    bool getToken(char* buf, int size, int* length);

private:
    int lookChar();
    int getChar();

    int (*getCharFunc)(void*);
    void* data;
    int charBuf;
};

#endif
