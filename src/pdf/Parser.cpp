#include "pdf/Parser.h"

#include "foundation/JXCopyShort.h"
#include "pdf/Array.h"
#include "pdf/Decrypt.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Stream.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstring>

Parser::Parser(XRef* xrefA, Lexer* lexerA, int streamsAllowedA)
    : xref(xrefA), lexer(lexerA), ownsLexer(true), streamsAllowed(streamsAllowedA != 0),
      inlineImageState(0) {
    start();
}

Parser::Parser(XRef* xrefA, Lexer& lexerA, int streamsAllowedA)
    : xref(xrefA), lexer(&lexerA), ownsLexer(false), streamsAllowed(streamsAllowedA != 0),
      inlineImageState(0) {
    start();
}

void Parser::start() {
    try {
        lexer->getObj(&lookahead1);
        lexer->getObj(&lookahead2);
    } catch (...) {
        // The destructor will not run: release what this parser was given.
        lookahead1.free();
        lookahead2.free();
        if (ownsLexer) {
            delete lexer;
        }
        throw;
    }
}

Parser::~Parser() {
    lookahead1.free();
    lookahead2.free();
    if (ownsLexer) {
        delete lexer;
    }
}

Object* Parser::parse(Object* obj, bool tokensOnly, const ObjectKey* crypt, int depth) {
    // The caller has read an inline image's data: start tokenising again after it.
    if (inlineImageState == 2) {
        lookahead1.free();
        lookahead2.free();
        lookahead1.initNull();
        lookahead2.initNull();
        lexer->getObj(&lookahead1);
        lexer->getObj(&lookahead2);
        inlineImageState = 0;
    }

    try {
        if (!tokensOnly && depth < parserMaxDepth && lookahead1.isCmd("[")) {
            shift();
            obj->initArray(xref);
            while (!lookahead1.isCmd("]") && !lookahead1.isEOF()) {
                if (operatorEndsCollection("array")) {
                    error(catSyntaxError, getPos(), "Operator inside array");
                    return obj;
                }
                Object obj2;
                parseNext(&obj2, false, crypt, depth + 1);
                obj->arrayAdd(&obj2);
            }
            if (lookahead1.isEOF()) {
                error(catSyntaxError, getPos(), "End of file inside array");
                noteUnclosed("array");
            }
            shift();

        } else if (!tokensOnly && depth < parserMaxDepth && lookahead1.isCmd("<<")) {
            shift();
            obj->initDict(xref);
            while (!lookahead1.isCmd(">>") && !lookahead1.isEOF()) {
                if (operatorEndsCollection("dictionary")) {
                    error(catSyntaxError, getPos(), "Operator inside dictionary");
                    obj->free();
                    return obj->initError();
                }
                if (!lookahead1.isName()) {
                    error(catSyntaxError, getPos(), "Dictionary key must be a name object");
                    shift();
                } else {
                    // A short key is copied into the entry; a long one takes the name's text
                    // over instead of a copy of it.
                    // The length is counted inline only as far as a short key goes.
                    char shortKey[dictShortKeyLength + 1];
                    char* key = nullptr;
                    const char* name = lookahead1.getName();
                    size_t keyLength = 0;
                    while (keyLength <= (size_t)dictShortKeyLength && name[keyLength]) {
                        ++keyLength;
                    }
                    if (keyLength <= (size_t)dictShortKeyLength) {
                        JXCopyShort(shortKey, name, (int64_t)keyLength);
                    } else {
                        key = lookahead1.takeName();
                    }
                    Object obj2;
                    try {
                        shift();
                        if (lookahead1.isEOF() || lookahead1.isError()) {
                            gfree(key);
                            break;
                        }
                        if (operatorEndsCollection("dictionary")) {
                            gfree(key);
                            error(catSyntaxError, getPos(), "Operator inside dictionary");
                            obj->free();
                            return obj->initError();
                        }
                        parseNext(&obj2, false, crypt, depth + 1);
                    } catch (...) {
                        gfree(key);
                        throw;
                    }
                    if (key) {
                        obj->dictAdd(key, &obj2);
                    } else {
                        obj->getDict()->addShortKey(shortKey, keyLength, &obj2);
                    }
                }
            }
            if (lookahead1.isEOF()) {
                error(catSyntaxError, getPos(), "End of file inside dictionary");
                noteUnclosed("dictionary");
            }
            if (streamsAllowed && lookahead2.isCmd("stream")) {
                Stream* str = makeStream(obj, crypt, depth);
                if (str) {
                    // The stream's base window now holds the dictionary.
                    obj->initStream(str);
                } else {
                    obj->free();
                    obj->initError();
                }
            } else {
                shift();
            }

        } else if (lookahead1.isInt()) {
            int num = lookahead1.getInt();
            shift();
            if (lookahead1.isInt() && lookahead2.isCmd("R")) {
                obj->initRef(num, lookahead1.getInt());
                shift();
                shift();
            } else {
                obj->initInt(num);
            }

        } else if (lookahead1.isString() && crypt) {
            obj->initString(decryptString(lookahead1.getString(), crypt));
            shift();

        } else {
            // Also "[" and "<<" beyond the nesting limit, which come back as commands.
            takeToken(obj);
        }
    } catch (...) {
        // Whatever was built so far belongs to nobody else: free it and leave obj empty.
        obj->free();
        obj->initNull();
        throw;
    }
    return obj;
}

GString* Parser::decryptString(GString* s, const ObjectKey* crypt) {
    Object nullObj;
    nullObj.initNull();
    DecryptStream* decrypt = new DecryptStream(
        new MemStream(s->getCString(), 0, (unsigned int)s->getLength(), &nullObj), crypt->key,
        crypt->algorithm, crypt->keyBytes, crypt->number, crypt->generation);
    decrypt->reset();
    GString* s2 = new GString();
    int c;
    while ((c = decrypt->getChar()) != -1) {
        s2->append((char)c);
    }
    delete decrypt;
    return s2;
}

Stream* Parser::makeStream(Object* dict, const ObjectKey* crypt, int depth) {
    lexer->skipToNextLine();
    if (!lexer->getStream()) {
        return nullptr;
    }
    unsigned int start = (unsigned int)lexer->getPos();

    Object obj;
    dict->dictLookup("Length", &obj, depth);
    unsigned int length;
    if (obj.isInt()) {
        length = (unsigned int)obj.getInt();
    } else if (xref && (xref->isRebuilt() || xref->hasDamagedObjectStream())) {
        // A damaged file (a cut one often loses the Length object that follows the data, a
        // broken object stream the Length objects it held): the rebuilt table's "endstream"
        // ends it below, or else the next one in the file, or else the end of the file.
        error(catSyntaxError, getPos(), "Bad 'Length' attribute in stream");
        length = UINT_MAX - start;
        unsigned int end;
        if (!xref->isRebuilt() && xref->findStreamEnd(start, &end)) {
            length = end - start;
        }
    } else {
        error(catSyntaxError, getPos(), "Bad 'Length' attribute in stream");
        obj.free();
        return nullptr;
    }
    obj.free();

    // A rebuilt table knows where the data really ends, whatever Length said.
    unsigned int endPos;
    if (xref && xref->getStreamEnd(start, &endPos)) {
        length = endPos - start;
    }

    if (!lexer->getStream()) {
        return nullptr;
    }
    BaseStream* baseStr = lexer->getStream()->getBaseStream();

    // Offsets are 32-bit: a Length that would run past 4 GiB is cut there.
    if (length > UINT_MAX - start) {
        length = UINT_MAX - start;
    }
    lexer->setPos(start + length);

    // Drop ">>" and "stream"; the token after the data is now in lookahead1.
    shift();
    shift();
    if (lookahead1.isCmd("endstream")) {
        shift();
    } else {
        error(catSyntaxError, getPos(), "Missing 'endstream'");
        unsigned long long longer = (unsigned long long)length + 5000;
        length = longer > UINT_MAX - start ? UINT_MAX - start : (unsigned int)longer;
    }

    Stream* str = baseStr->makeSubStream(start, 1, length, dict);
    if (!str) {
        return nullptr;
    }

    if (crypt) {
        str = new DecryptStream(str, crypt->key, crypt->algorithm, crypt->keyBytes, crypt->number,
                                crypt->generation);
    }

    return buildStreamFilterChain(str, dict);
}
