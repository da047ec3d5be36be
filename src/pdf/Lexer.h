// Turns the bytes of one stream, or of several streams read as one (a page's contents), into
// tokens delivered as Objects.
#ifndef JX_PDF_LEXER_H
#define JX_PDF_LEXER_H

#include "pdf/Object.h"
#include "pdf/Stream.h"

class XRef;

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
    // Reads the data in blocks instead of a call per byte. Whoever reads on from getStream()
    // then gets the bytes read ahead first, so an inline image's data is never lost.
    // firstBlock bounds the first read: an object fetched from an open-ended window is mostly
    // a few hundred bytes, and reading further only copies bytes nobody looks at. Each later
    // read asks for four times more, up to the buffer's size.
    void setReadAhead(int firstBlock = (int)sizeof(readBuffer)) {
        readAhead = true;
        readSize = firstBlock > 0 && firstBlock < (int)sizeof(readBuffer) ? firstBlock
                                                                          : (int)sizeof(readBuffer);
    }
    // The stream being read, or null when none is left. With read-ahead, a stand-in that
    // serves the unread buffered bytes and then the stream's own; it ends with that stream.
    Stream* getStream();
    // The streams read to their end whose decoding met damaged data.
    int streamsWithDamage() const { return damagedStreams; }
    // The kind of the first token that the data broke off inside ("string", "hex string": it
    // ran to the end, or a hex string held what no hex string holds), or null.
    const char* unclosedToken() const { return unclosed; }
    // Position in the stream being read, or -1.
    int getPos();
    // Moves the stream being read; nothing when none is left.
    void setPos(unsigned int pos, int dir = 0);

    // NUL, tab, LF, FF, CR and space.
    static bool isSpace(int c);
    // The characters that end a token: ( ) < > [ ] { } / %.
    static bool isDelimiter(int c);

private:
    // Reads the rest of the current stream through the lexer's buffer.
    class Tail : public Stream {
    public:
        explicit Tail(Lexer* lexerA) : lexer(lexerA) {}
        StreamFilterKind getKind() override { return current()->getKind(); }
        void reset() override {}
        int getChar() override;
        int lookChar() override;
        int getBlock(char* buf, int size) override;
        int getPos() override { return lexer->getPos(); }
        void setPos(unsigned int pos, int dir = 0) override { lexer->setPos(pos, dir); }
        bool isBinary(bool last = true) override { return current()->isBinary(last); }
        BaseStream* getBaseStream() override { return current()->getBaseStream(); }
        Stream* getUndecodedStream() override { return current()->getUndecodedStream(); }
        Dict* getDict() override { return current()->getDict(); }

    private:
        Stream* current() { return lexer->currentStream.getStream(); }
        Lexer* lexer;
    };

    int getChar() { return bufPos < bufEnd ? *bufPos++ : getCharSlow(); }
    int lookChar() { return bufPos < bufEnd ? *bufPos : lookCharSlow(); }
    int getCharSlow();
    void noteUnclosed(const char* kind) {
        if (!unclosed) {
            unclosed = kind;
        }
    }
    // getObj past white space that the read buffer does not hold, or a comment.
    Object* getObjSlow(Object* obj);
    // The token that starts with c, read from the bytes after it.
    Object* getToken(int c, Object* obj);
    int lookCharSlow();
    // Refills the buffer from the current stream; false at its end.
    bool fillBuffer();
    void openStream();
    void releaseAfterFailedStart();
    Object* getNumber(int c, Object* obj);
    Object* getNumberSlow(int c, Object* obj);
    Object* getLiteralString(Object* obj);
    Object* getHexString(Object* obj);
    Object* getName(Object* obj);
    Object* getCommand(int c, Object* obj);

    Array* streamArray; // null for a lone stream
    int streamIndex;
    Object loneStream; // the stream given alone, held to the end
    Object currentStream;
    bool ownsArray;
    bool readAhead = false;
    int damagedStreams = 0;
    const char* unclosed = nullptr;
    int readSize = 4096; // what the next fillBuffer asks for
    // Bytes read ahead from the current stream and not yet used; empty without read-ahead.
    const unsigned char* bufPos = nullptr;
    const unsigned char* bufEnd = nullptr;
    Tail tail{this};
    char tokenBuffer[tokBufSize];
    unsigned char readBuffer[4096];
};

#endif
