// Turns the bytes of one stream, or of several streams read as one (a page's contents), into
// tokens delivered as Objects.
#ifndef JX_PDF_LEXER_H
#define JX_PDF_LEXER_H

#include "pdf/Object.h"

class XRef;
class Stream;

// Scratch for tokens; longer strings and names continue in a GString.
const int tokBufSize = 128;

class Lexer {
public:
    // Takes str over: it is deleted when the lexer is done with it.
    Lexer(XRef* xref, Stream* str);
    // obj is a stream or an array of streams (references allowed). An array is not owned and
    // must outlive the lexer; a stream is copied into an array the lexer owns.
    Lexer(XRef* xref, Object* obj);
    ~Lexer();

    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // The next token into obj; kindEOF at the end of the data. Never fails.
    Object* getObj(Object* obj);
    void skipToNextLine();
    void skipChar() { getChar(); }
    // The stream being read, or null when none is left.
    Stream* getStream() { return currentStream.isNone() ? nullptr : currentStream.getStream(); }
    // Position in the stream being read, or -1.
    int getPos();
    // Moves the stream being read; nothing when none is left.
    void setPos(unsigned int pos, int dir = 0);

    // NUL, tab, LF, FF, CR and space.
    static bool isSpace(int c);

private:
    int getChar();
    int lookChar();
    void openStream();
    void releaseAfterFailedStart();
    Object* getNumber(int c, Object* obj);
    Object* getLiteralString(Object* obj);
    Object* getHexString(Object* obj);
    Object* getName(Object* obj);
    Object* getCommand(int c, Object* obj);

    Array* streamArray;
    int streamIndex;
    Object currentStream;
    bool ownsArray;
    char tokenBuffer[tokBufSize];
};

#endif
