/*
 * Implements the parts of the PDF value type that need the container classes or the heap. The type
 * tag selects the live union member, so copy() and freePayload() must treat each kind alike: what
 * one duplicates the other deletes, and what one counts up the other counts down. The remaining
 * methods mostly forward to the held array, dictionary or stream, and rely on the caller having
 * tested the kind.
 */
#include "pdf/Object.h"

#include "foundation/JXCopyShort.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Stream.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <climits>

// The order must follow ObjectKind, as getTypeName() indexes this table with the tag: kindRef is 9
// and gives "Ref".
const char* const objTypeNames[14] = {"Boolean", "Integer", "Real",       "String", "Name",
                                      "Null",    "Array",   "Dictionary", "Stream", "Ref",
                                      "Cmd",     "Error",   "Eof",        "None"};

void Object::initLongText(const char* text, size_t length) {
    // Every operator of a content stream becomes a command and most names are short: only a
    // longer text takes a heap copy.
    textOnHeap = true;
    // Keeps length + 1, the size with its terminator, within the int that gmalloc is given.
    if (length >= (size_t)INT_MAX) {
        throw GMemException();
    }
    name = (char*)gmalloc((int)length + 1);
    memcpy(name, text, length);
    name[length] = '\0';
}

Object* Object::initName(const char* nameA) {
    // initText runs before the tag is set; it fills the text and its length but leaves type alone.
    initText(nameA, strlen(nameA));
    type = kindName;
    return this;
}

Object* Object::initCmd(const char* cmdA) {
    return initCmd(cmdA, strlen(cmdA));
}

char* Object::takeName() {
    // Heap text is handed over as it is, while short text lives inside the object and has to be
    // duplicated. Either way the caller gets a block it can release with gfree.
    char* text = textOnHeap ? name : copyString(shortText);
    // Null holds no payload, so a later free() does not release the text that now belongs to the
    // caller.
    type = kindNull;
    return text;
}

Object* Object::initArray(XRef* xref) {
    array = new Array(xref);
    type = kindArray;
    return this;
}

Object* Object::initDict(XRef* xref) {
    dict = new Dict(xref);
    type = kindDict;
    return this;
}

Object* Object::initDict(Dict* dictA) {
    dict = dictA;
    // The new holder needs its own count, because freePayload() takes one away for each object
    // that lets go.
    dict->incRef();
    type = kindDict;
    return this;
}

Object* Object::initStream(Stream* strA) {
    stream = strA;
    type = kindStream;
    return this;
}

// Starts from a bitwise copy, which is complete for numbers, references and short texts; the
// switch then repairs the kinds whose payload is a pointer. The old value of obj is overwritten
// without being released, so it must be free beforehand.
Object* Object::copy(Object* obj) {
    *obj = *this;
    switch (type) {
    case kindString:
        obj->string = string->copy();
        break;
    case kindName:
    case kindCmd:
        if (textOnHeap) {
            // Replaces the pointer just copied from this object with a block of its own; otherwise
            // both objects would release the same text.
            obj->initLongText(name, getNameLength());
        }
        break;
    case kindArray:
        array->incRef();
        break;
    case kindDict:
        dict->incRef();
        break;
    case kindStream:
        stream->incRef();
        break;
    default:
        break;
    }
    return obj;
}

// Without an xref a reference cannot be resolved and is copied as a reference, so the result may
// still be of kindRef. In both cases the caller has to free obj.
Object* Object::fetch(XRef* xref, Object* obj, int depth) {
    if (type == kindRef && xref) {
        return xref->fetch(ref.num, ref.gen, obj, depth);
    }
    return copy(obj);
}

// Called by free(), which has already ruled out short texts. That matters for names and commands:
// with a short text the union holds characters, not a pointer that gfree could take.
void Object::freePayload() {
    switch (type) {
    case kindString:
        delete string;
        break;
    case kindName:
    case kindCmd:
        // name and cmd share the union's storage, so this releases a command's text as well.
        gfree(name);
        break;
    case kindArray:
        // decRef() returning 0 means that this was the last holder, and only then is the container
        // deleted.
        if (!array->decRef()) {
            delete array;
        }
        break;
    case kindDict:
        if (!dict->decRef()) {
            delete dict;
        }
        break;
    case kindStream:
        if (!stream->decRef()) {
            delete stream;
        }
        break;
    default:
        break;
    }
}

bool Object::isName(const char* nameA) {
    return type == kindName && !strcmp(getName(), nameA);
}

bool Object::getFlagBits(int* bits) {
    if (type == kindInt) {
        *bits = intg;
        return true;
    }
    // From the lowest int to the highest 32-bit unsigned value: the lexer wraps what lies
    // above INT_MAX into the negative ints with the same bits.
    if (type != kindReal || !(real >= (double)INT_MIN && real <= (double)UINT_MAX) ||
        real != (double)(long long)real) {
        return false;
    }
    // The range test had to come first, since converting a double that does not fit is undefined.
    // Going through long long gives both spellings the same bits: 4294967292.0 and -4.0 both
    // become 0xFFFFFFFC, so bits is -4.
    const unsigned int u = (unsigned int)(long long)real;
    memcpy(bits, &u, sizeof(*bits));
    return true;
}

bool Object::isDict(const char* dictType) {
    return type == kindDict && dict->is(dictType);
}

bool Object::isStream(const char* dictType) {
    return type == kindStream && streamIs(dictType);
}

const char* Object::getTypeName() {
    return objTypeNames[type];
}

int Object::arrayGetLength() {
    return array->getLength();
}

Object* Object::arrayGet(int i, Object* obj) {
    return array->get(i, obj);
}

Object* Object::arrayGetNF(int i, Object* obj) {
    return array->getNF(i, obj);
}

int Object::dictGetLength() {
    return dict->getLength();
}

void Object::dictAdd(char* key, Object* val) {
    dict->add(key, val);
}

bool Object::dictIs(const char* dictType) {
    return dict->is(dictType);
}

Object* Object::dictLookup(const char* key, Object* obj, int depth) {
    return dict->lookup(key, obj, depth);
}

Object* Object::dictLookupNF(const char* key, Object* obj) {
    return dict->lookupNF(key, obj);
}

char* Object::dictGetKey(int i) {
    return dict->getKey(i);
}

Object* Object::dictGetVal(int i, Object* obj) {
    return dict->getVal(i, obj);
}

Object* Object::dictGetValNF(int i, Object* obj) {
    return dict->getValNF(i, obj);
}

bool Object::streamIs(const char* dictType) {
    // A stream may have no dictionary, in which case it matches no type.
    Dict* d = stream->getDict();
    return d && d->is(dictType);
}

void Object::streamReset() {
    stream->reset();
}

void Object::streamClose() {
    stream->close();
}

int Object::streamGetChar() {
    return stream->getChar();
}

int Object::streamLookChar() {
    return stream->lookChar();
}

char* Object::streamGetLine(char* buf, int size) {
    return stream->getLine(buf, size);
}

int Object::streamGetPos() {
    return stream->getPos();
}

void Object::streamSetPos(unsigned int pos, int dir) {
    stream->setPos(pos, dir);
}

Dict* Object::streamGetDict() {
    return stream->getDict();
}

// Recurses through direct arrays and dictionaries. One local obj serves every element, so it is
// freed after each turn before it is filled again.
void Object::print(FILE* f) {
    Object obj;
    switch (type) {
    case kindBool:
        fprintf(f, "%s", booln ? "true" : "false");
        break;
    case kindInt:
        fprintf(f, "%d", intg);
        break;
    case kindReal:
        fprintf(f, "%g", real);
        break;
    case kindString:
        fprintf(f, "(");
        // Written by length instead of with %s, because a PDF string may contain NUL bytes.
        fwrite(string->getCString(), 1, string->getLength(), f);
        fprintf(f, ")");
        break;
    case kindName:
        fprintf(f, "/%s", getName());
        break;
    case kindNull:
        fprintf(f, "null");
        break;
    case kindArray:
        fprintf(f, "[");
        for (int i = 0; i < arrayGetLength(); ++i) {
            if (i > 0) {
                fprintf(f, " ");
            }
            // Fetched unresolved, so an indirect element prints as "5 0 R". Following it could
            // recurse forever, as PDF objects may refer back to their parents.
            arrayGetNF(i, &obj);
            obj.print(f);
            obj.free();
        }
        fprintf(f, "]");
        break;
    case kindDict:
        fprintf(f, "<<");
        for (int i = 0; i < dictGetLength(); ++i) {
            fprintf(f, " /%s ", dictGetKey(i));
            dictGetValNF(i, &obj);
            obj.print(f);
            obj.free();
        }
        fprintf(f, " >>");
        break;
    case kindStream:
        fprintf(f, "<stream>");
        break;
    case kindRef:
        fprintf(f, "%d %d R", ref.num, ref.gen);
        break;
    case kindCmd:
        fprintf(f, "%s", getCmd());
        break;
    case kindError:
        fprintf(f, "<error>");
        break;
    case kindEOF:
        fprintf(f, "<EOF>");
        break;
    case kindNone:
        fprintf(f, "<none>");
        break;
    }
}

void Object::memCheck(FILE*) {}
