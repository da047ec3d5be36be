// One PDF value: a small tagged union. Objects have no freeing destructor: whoever fills one
// (init*, copy, fetch, Dict::lookup, Array::get, the parser) calls free() before dropping or
// refilling it. Arrays, dictionaries and streams are shared by a plain (non-atomic) count, so
// every object of a document stays with one thread.
#ifndef JX_PDF_OBJECT_H
#define JX_PDF_OBJECT_H

#include "foundation/JXCopyShort.h"
#include "pdf/GString.h"

#include <cstdio>
#include <cstring>

class XRef;
class Array;
class Dict;
class Stream;

struct Ref {
    int num; // object number
    int gen; // generation number
};

enum ObjectKind {
    kindBool = 0,
    kindInt = 1,
    kindReal = 2,
    kindString = 3,
    kindName = 4,
    kindNull = 5,
    kindArray = 6,
    kindDict = 7,
    kindStream = 8,
    kindRef = 9,
    kindCmd = 10,   // lexer/parser only
    kindError = 11, // lexer/parser only
    kindEOF = 12,   // lexer/parser only
    kindNone = 13
};

// Printed names, indexed by ObjectKind.
extern const char* const objTypeNames[14];

class Object {
public:
    Object() : type(kindNone), textOnHeap(false), textLength(0) { intg = 0; }

    // Each init sets tag and payload and returns this; none frees an old value.
    Object* initBool(int boolnA) {
        type = kindBool;
        booln = boolnA;
        return this;
    }
    Object* initInt(int intgA) {
        type = kindInt;
        intg = intgA;
        return this;
    }
    Object* initReal(double realA) {
        type = kindReal;
        real = realA;
        return this;
    }
    // Takes stringA over.
    Object* initString(GString* stringA) {
        type = kindString;
        string = stringA;
        return this;
    }
    // Stores a copy of the text: within the object when it is short, as most names are, else
    // on the heap.
    Object* initName(const char* nameA);
    // The same for the length bytes at nameA, which may hold NUL bytes (a name's "#00"
    // escapes). Inline: the lexer makes one for every name it reads.
    Object* initName(const char* nameA, size_t length) {
        initText(nameA, length);
        type = kindName;
        return this;
    }
    Object* initNull() {
        type = kindNull;
        return this;
    }
    // A new empty array / dictionary bound to xref, count 1.
    Object* initArray(XRef* xref);
    Object* initDict(XRef* xref);
    // Shares dictA, adding 1 to its count.
    Object* initDict(Dict* dictA);
    // Holds strA without changing its count: the creator's count passes to this object.
    Object* initStream(Stream* strA);
    Object* initRef(int numA, int genA) {
        type = kindRef;
        ref.num = numA;
        ref.gen = genA;
        return this;
    }
    // Stores a copy of the text: within the object when it is short, as operators are, else on
    // the heap.
    Object* initCmd(const char* cmdA);
    // The same for the length bytes at cmdA, which hold no NUL. Inline: the lexer makes one
    // for every operator and bracket it reads.
    Object* initCmd(const char* cmdA, size_t length) {
        initText(cmdA, length);
        type = kindCmd;
        return this;
    }
    Object* initError() {
        type = kindError;
        return this;
    }
    Object* initEOF() {
        type = kindEOF;
        return this;
    }

    // A copy into obj (strings and texts duplicated; arrays, dicts and streams shared).
    Object* copy(Object* obj);
    // A reference resolved through xref (null object when missing); anything else copied.
    Object* fetch(XRef* xref, Object* obj, int depth = 0);
    // Releases what the object holds and leaves it kindNone; a second call does nothing.
    // Numbers, references, short names and commands hold nothing to release: most tokens of
    // a content stream take this path without a call.
    void free() {
        // One bit test tells a number, a reference or null from a kind that may hold
        // something; only names and commands then look at where their text is.
        constexpr unsigned payloadKinds = 1u << kindString | 1u << kindName | 1u << kindArray |
                                          1u << kindDict | 1u << kindStream | 1u << kindCmd;
        constexpr unsigned textKinds = 1u << kindName | 1u << kindCmd;
        unsigned bit = 1u << (unsigned)type;
        if ((payloadKinds & bit) != 0 && ((textKinds & bit) == 0 || textOnHeap)) {
            freePayload();
        }
        type = kindNone;
    }

    ObjectKind getType() { return type; }
    bool isBool() { return type == kindBool; }
    bool isInt() { return type == kindInt; }
    bool isReal() { return type == kindReal; }
    bool isNum() { return type == kindInt || type == kindReal; }
    bool isString() { return type == kindString; }
    bool isName() { return type == kindName; }
    bool isNull() { return type == kindNull; }
    bool isArray() { return type == kindArray; }
    bool isDict() { return type == kindDict; }
    bool isStream() { return type == kindStream; }
    bool isRef() { return type == kindRef; }
    bool isCmd() { return type == kindCmd; }
    bool isError() { return type == kindError; }
    bool isEOF() { return type == kindEOF; }
    bool isNone() { return type == kindNone; }

    bool isName(const char* nameA);
    // A dictionary whose Type is the name dictType.
    bool isDict(const char* dictType);
    // A stream whose dictionary's Type is the name dictType.
    bool isStream(const char* dictType);
    bool isCmd(const char* cmdA) { return type == kindCmd && !strcmp(getCmd(), cmdA); }
    // The 32 bits of a bit field (field, annotation and font flags, permissions): an integer,
    // or a real of whole value as some writers give one (8192.0), taken as the lexer takes a
    // long integer. False, *bits untouched, for anything else.
    bool getFlagBits(int* bits);

    // Accessors do not check the tag: test the kind first.
    bool getBool() { return booln != 0; }
    int getInt() { return intg; }
    double getReal() { return real; }
    double getNum() { return type == kindInt ? (double)intg : real; }
    GString* getString() { return string; }
    // The object's own text: valid while it holds it, and moved with it when copied by value.
    char* getName() { return textOnHeap ? name : shortText; }
    // The name's length in bytes, which a NUL byte the name holds does not end, as it ends
    // getName's text: a font's name in UTF-16 holds them.
    size_t getNameLength() {
        return textLength < kTextLengthUnknown ? textLength : strlen(getName());
    }
    // The name as a string of the caller's to release with gfree; the object is left null.
    char* takeName();
    Array* getArray() { return array; }
    Dict* getDict() { return dict; }
    Stream* getStream() { return stream; }
    Ref getRef() { return ref; }
    int getRefNum() { return ref.num; }
    int getRefGen() { return ref.gen; }
    // The object's own text: valid while it holds it, and moved with it when copied by value.
    char* getCmd() { return textOnHeap ? cmd : shortText; }

    // Forwarders to the held array (no tag checks).
    int arrayGetLength();
    void arrayAdd(Object* elem);
    Object* arrayGet(int i, Object* obj);
    Object* arrayGetNF(int i, Object* obj);

    // Forwarders to the held dictionary (no tag checks).
    int dictGetLength();
    void dictAdd(char* key, Object* val);
    bool dictIs(const char* dictType);
    Object* dictLookup(const char* key, Object* obj, int depth = 0);
    Object* dictLookupNF(const char* key, Object* obj);
    char* dictGetKey(int i);
    Object* dictGetVal(int i, Object* obj);
    Object* dictGetValNF(int i, Object* obj);

    // Forwarders to the held stream (no tag checks).
    bool streamIs(const char* dictType);
    void streamReset();
    void streamClose();
    int streamGetChar();
    int streamLookChar();
    char* streamGetLine(char* buf, int size);
    int streamGetPos();
    void streamSetPos(unsigned int pos, int dir = 0);
    Dict* streamGetDict();

    const char* getTypeName();
    // PDF-like text of the value (operator trace); arrays and dicts print unresolved.
    void print(FILE* f = stdout);
    // No object accounting is kept.
    static void memCheck(FILE* f);

private:
    // Releases the string, heap text or shared container the object holds.
    void freePayload();
    // Keeps text as the name's or command's own: a short one within the object, a longer one
    // through initLongText.
    void initText(const char* text, size_t length) {
        textLength = length < kTextLengthUnknown ? (unsigned short)length : kTextLengthUnknown;
        if (length > shortTextLength) {
            initLongText(text, length);
            return;
        }
        textOnHeap = false;
        JXCopyShort(shortText, text, (int64_t)length);
        shortText[length] = '\0';
    }
    void initLongText(const char* text, size_t length);

    // Longest name or command kept within the object, without its terminator.
    static constexpr int shortTextLength = 7;
    // The text's length where it is no longer, else this: measured up to its terminator.
    static constexpr unsigned short kTextLengthUnknown = 0xFFFF;

    ObjectKind type;
    // For a name or command: its text is at name / cmd, not in shortText. Sits in the padding
    // before the union.
    bool textOnHeap;
    // A name's or command's length in bytes (see kTextLengthUnknown). Sits in the padding too.
    unsigned short textLength;
    union {
        int booln;
        int intg;
        double real;
        GString* string;
        char* name;
        Array* array;
        Dict* dict;
        Stream* stream;
        Ref ref;
        char* cmd;
        char shortText[shortTextLength + 1];
    };
};

#include "pdf/Array.h"
#include "pdf/Dict.h"

#endif
