// Builds complete Objects (arrays, dictionaries, references, streams) from a Lexer's tokens.
// Bad input is reported and parsing goes on; only allocation failure throws.
#ifndef JX_PDF_PARSER_H
#define JX_PDF_PARSER_H

#include "pdf/CryptAlgorithm.h"
#include "pdf/Lexer.h"
#include "pdf/Object.h"

#include <cstring>

class XRef;
class Stream;
class GString;

// Arrays and dictionaries nested deeper than this come back as command tokens.
const int parserMaxDepth = 500;

class Parser {
public:
    // Takes lexerA over and reads the first two tokens. streamsAllowedA is false for content
    // streams and object streams.
    Parser(XRef* xrefA, Lexer* lexerA, int streamsAllowedA);
    // Reads from lexerA, which stays the caller's and must outlive the parser.
    Parser(XRef* xrefA, Lexer& lexerA, int streamsAllowedA);
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // One object into obj (returned). tokensOnly stops arrays and dictionaries from being
    // built. decryptKey (with the rest) selects per-object decryption of strings and streams.
    // Inline for the content stream's tokens, which come one call at a time.
    Object* getObj(Object* obj, int tokensOnly = 0, unsigned char* decryptKey = nullptr,
                   CryptAlgorithm algorithm = cryptRC4, int keyBytes = 0, int number = 0,
                   int generation = 0, int depth = 0) {
        if (!decryptKey) {
            return parseNext(obj, tokensOnly != 0, nullptr, depth);
        }
        ObjectKey crypt = {decryptKey, algorithm, keyBytes, number, generation};
        return parse(obj, tokensOnly != 0, &crypt, depth);
    }

    // For content streams: an operator inside an array or dictionary ends it, as no operator
    // can stand there. The array keeps what it held; the dictionary is dropped (an error
    // object), as a half-read one (a marked-content property list) would mislead. Reading then
    // goes on with that operator instead of losing the rest of the stream in the collection.
    void setOperatorsEndCollections() { operatorsEndCollections = true; }
    // The kind of the first collection found unclosed ("array", "dictionary"), or null.
    const char* unclosedCollection() const { return unclosed; }

    // The stream the lexer is reading (inline image data is read from it), or null.
    Stream* getStream() { return lexer->getStream(); }
    int getPos() { return lexer->getPos(); }

private:
    // What decrypts an object's strings and streams.
    struct ObjectKey {
        unsigned char* key;
        CryptAlgorithm algorithm;
        int keyBytes;
        int number;
        int generation;
    };

    // getObj's work, called again for each element: on a throw obj is freed and left null.
    Object* parse(Object* obj, bool tokensOnly, const ObjectKey* crypt, int depth);
    // parse, with the tokens that pass through unchanged (all but integers that may start a
    // reference, strings to decrypt, "[" and "<<") handed over here: most tokens of a content
    // stream are such. An integer followed by anything but an integer is no reference: the
    // numbers of a text array, between its strings, are such.
    Object* parseNext(Object* obj, bool tokensOnly, const ObjectKey* crypt, int depth) {
        ObjectKind kind = lookahead1.getType();
        if (inlineImageState == 2 || (kind == kindInt && lookahead2.getType() == kindInt) ||
            (kind == kindString && crypt) ||
            (kind == kindCmd && (lookahead1.getCmd()[0] == '[' || lookahead1.getCmd()[0] == '<'))) {
            return parse(obj, tokensOnly, crypt, depth);
        }
        return takeToken(obj);
    }
    // The next token handed over as it stands: its payload moves to obj, as copying each name,
    // string and operator would cost an allocation. On a throw obj is freed and left null.
    Object* takeToken(Object* obj) {
        *obj = lookahead1;
        lookahead1.initNull();
        try {
            shift();
        } catch (...) {
            obj->free();
            obj->initNull();
            throw;
        }
        return obj;
    }
    Stream* makeStream(Object* dict, const ObjectKey* crypt, int depth);
    GString* decryptString(GString* s, const ObjectKey* crypt);
    // Inline: every token of a content stream passes through here.
    void shift() {
        if (inlineImageState > 0) {
            if (inlineImageState < 2) {
                ++inlineImageState;
            } else {
                inlineImageState = 0;
            }
        } else if (lookahead2.isCmd("ID")) {
            // Skip the single separator byte after "ID"; the image data starts right after it.
            lexer->skipChar();
            inlineImageState = 1;
        }
        lookahead1.free();
        lookahead1 = lookahead2; // moves the payload; lookahead2 is refilled below
        // lookahead1 owns the payload now. Emptying lookahead2 before the lexer runs keeps a
        // throw from the lexer (or a filter beneath it) from leaving both owning it.
        lookahead2.initNull();
        if (inlineImageState == 0) {
            lexer->getObj(&lookahead2);
        }
    }

    void start();
    // Whether lookahead1 is an operator that ends an open collection (see
    // setOperatorsEndCollections), which is then noted as unclosed.
    bool operatorEndsCollection(const char* kind) {
        if (!operatorsEndCollections || !lookahead1.isCmd()) {
            return false;
        }
        const char* cmd = lookahead1.getCmd();
        if (!strcmp(cmd, "[") || !strcmp(cmd, "]") || !strcmp(cmd, "<<") || !strcmp(cmd, ">>")) {
            return false;
        }
        noteUnclosed(kind);
        return true;
    }
    void noteUnclosed(const char* kind) {
        if (!unclosed) {
            unclosed = kind;
        }
    }

    XRef* xref;
    Lexer* lexer;
    bool ownsLexer;
    bool streamsAllowed;
    Object lookahead1, lookahead2; // the next two tokens
    // 0 normally, 1 after "ID" was shifted in, 2 while the caller reads inline image data.
    int inlineImageState;
    bool operatorsEndCollections = false;
    const char* unclosed = nullptr;
};

#endif
