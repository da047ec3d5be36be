// Streaming XML writer of every package part: writes straight to the file as calls arrive, one
// element per line with tab indentation, and declares namespace prefixes on the element where
// they are first used. It validates nothing beyond what is described here.
//
// Layout is part of the output format: page fragments written by separate writers are pasted
// byte for byte into one document, so their callers preset `depth` before the first element.
// A writer belongs to one thread at a time. Without a file every write is skipped, while
// depth, flags and bindings still change.
#pragma once

#include "foundation/JXObject.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class JXString;

class JXXMLFileWriter : public JXObject {
public:
    // A writer without file.
    JXXMLFileWriter();
    // Opens the path ("wb"); writes EF BB BF first when byteOrderMark is set. Test isOk().
    JXXMLFileWriter(JXString* path, bool byteOrderMark);
    ~JXXMLFileWriter() override;

    // A writer with the same state and bindings but no file: two writers never share a stream.
    JXObject* copy() override;
    JXXMLFileWriter* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    void init();
    void initWithPath(JXString* path, bool byteOrderMark);
    // Writes into an open stream (a page fragment in memory) and closes it like a file.
    void initWithStream(FILE* stream);
    bool isOk();
    // True once opening, a write or closing failed; stays set.
    bool hasError();
    // Closes the file (never standard output); open elements stay open.
    void closeFile();
    // Closes every open element, then the file. No line break follows the last end tag.
    void writeEndDocument();

    // The XML declaration, e.g. <?xml version="1.0" encoding="UTF-8" standalone="yes" ?>.
    // A null encoding writes version 1.0 alone; a null standalone leaves it out.
    void writeStartDocumentWithEncodingAndVersion(char* encoding, char* version, char* standalone);
    void writeStartDocumentWithEncodingAndVersion(char* encoding, char* version);
    void writeStartDocument();
    void writeStartDocumentWithVersion(char* version);

    void writeStartElementWithNamespace(char* namespaceURI, char* localName);
    // The name is written unchanged (callers pass qualified names such as "a:latin").
    void writeStartElement(char* localName);
    // "/>" when the start tag is still open, else an end tag on its own line.
    void writeEndElement();
    // An explicit end tag for the innermost element (which is popped whatever the names say).
    void writeEndElementWithNamespace(char* namespaceURI, char* localName);
    void writeEndElement(char* localName);
    void writeEmptyElementWithNamespace(char* namespaceURI, char* localName);
    void writeEmptyElement(char* localName);
    // Writes ">" or "/>" unconditionally and marks no start tag open.
    void writeCloseElement(bool selfClose);
    void writeCloseStartElement();

    // Attributes are written only while a start tag is open; values are escaped. A null value is
    // an empty value. The printf forms keep at most 10238 bytes, cut on a character boundary,
    // and write nothing for a null or empty format.
    void writeAttribute(char* name, char* value);
    void writeAttribute(char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void writeAttributeWithNamespace(char* namespaceURI, char* localName, char* value);
    void writeAttributeWithNamespace(char* namespaceURI, char* localName, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Escaped character data; the printf form keeps at most 1022 bytes.
    void writeCharacters(char* text);
    void writeCharactersFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The comment text is written as given: only for text the program builds.
    void writeComment(char* text);
    void writeCData(char* text);
    void writeProcessingInstruction(char* target, char* data);
    void writeEscape(char* text);
    void writeEscapeCharacters(char* text, int length);

    // Raw output, no escaping and no tag handling: only for markup the program builds.
    void write(JXString* text);
    void write(char* text);
    void writeNChars(char* text, int count);
    // Appends the whole file at the path byte for byte; false when it cannot be opened.
    bool writeFile(char* path);
    void writeLineBreak();
    void writeIndentation();
    void synchronizeFile();

    // Fragments written again as they were: a caller that writes the same element many times
    // (a run's properties) brackets it with begin and end under a key that names its content,
    // and later asks for the kept bytes instead. An element is kept only when it leaves every
    // stack as it found it and declares no namespace; kept bytes are written only at the same
    // depth, with the same bindings and layout strings. False from writeKeptFragment means
    // nothing was written: the caller writes the element itself.
    bool writeKeptFragment(const std::string& key);
    void beginKeptFragment();
    void endKeptFragment(const std::string& key);

private:
    struct KeptFragment {
        std::string bytes;
        int32_t depth;
        uint64_t bindings;
        const char* indent;
        const char* newLine;
        bool selfClose;
    };

public:
    // Kept fragments outliving their writer, so that writers made one after another for the
    // same kind of part (a document's pages) do not each write every element once more. They
    // are taken back only under the same prefixes for every namespace; the other conditions
    // are checked at each write as before.
    class KeptFragments {
        friend class JXXMLFileWriter;
        std::unordered_map<std::string, KeptFragment> fragments_;
        std::map<std::string, std::string, std::less<>> prefixes_;
    };
    // Moves the fragments still valid here into the store, replacing what it held.
    void saveKeptFragments(KeptFragments& store);
    // Moves the store's fragments into this writer when its prefixes are the store's; the
    // store is left empty either way.
    void adoptKeptFragments(KeptFragments& store);

    // Bindings are declared by the next start element.
    void setPrefix(char* prefix, char* namespaceURI);
    void setDefaultNamespace(char* namespaceURI);
    void writeNamespace(char* prefix, char* namespaceURI);
    void writeDefaultNamespace(char* namespaceURI);
    // New autoreleased strings, or null when unbound.
    JXString* getPrefix(char* namespaceURI);
    JXString* getNamespaceURI(char* prefix);
    // A level opened by hand: bindings made before it resolve but are never declared.
    void pushNamespaceStack();
    void popNamespaceStack();
    void pushElementStack(char* namespaceURI, char* localName);
    void popElementStack();

    JXString* filePath;
    FILE* fileHandle;
    int32_t depth; // open elements, also the indentation level; callers may preset it
    bool startElementOpen;
    bool endElementOnNewLine;
    std::vector<std::string> elementNames;
    std::vector<std::string> namespaceURIs;
    std::vector<bool> namespaceDeclared;
    std::vector<size_t> namespaceLevels;
    // Looked up by C strings for every element and attribute: the comparator takes them as
    // they are, without a string made per look-up.
    std::map<std::string, std::string, std::less<>> prefixForURI;
    std::map<std::string, std::string, std::less<>> uriForPrefix;
    const char* indentString;
    const char* newLineString;
    bool selfCloseEmptyElement;
    bool writeError;

private:
    struct Piece;
    std::unordered_map<std::string, KeptFragment> keptFragments_;
    // Changes whenever a prefix is bound or unbound.
    uint64_t bindingsVersion_ = 0;
    // The fragment being kept: where its bytes start and the state it must end in.
    bool keeping_ = false;
    size_t keepStart_ = 0;
    int32_t keepDepth_ = 0;
    size_t keepElements_ = 0;
    size_t keepLevels_ = 0;
    uint64_t keepBindings_ = 0;
    // Whether a start tag here would declare no namespace.
    bool allBindingsDeclared() const;
    // Output is gathered here and written in large blocks: a document is made of many short
    // pieces, and a library call for each cost more than the rest of the writing.
    std::vector<char> pending_;
    size_t pendingLength_ = 0;
    // The prefix last looked up and the namespace it was for, kept until the bindings change.
    bool cachedLookup_ = false;
    bool cachedFound_ = false;
    std::string cachedURI_;
    std::string cachedPrefix_;
    // The same namespace as a name of the pool, when the lookup was made with one: the pool's
    // names neither change nor move, so the address alone finds it again.
    const char* cachedPoolURI_ = nullptr;
    // The namespace of each open element, as its place in a pool of the names seen: a start
    // tag then copies no (long) namespace name. The deque keeps every name where it is.
    std::vector<uint32_t> elementNamespaceIds_;
    std::deque<std::string> namespacePool_;
    uint32_t lastNamespace_ = 0;
    // The pool's name equal to the namespace (null as empty), added when new.
    uint32_t internNamespace(const char* namespaceURI);

    void put(const char* text);
    void put(const char* data, size_t n);
    void putEscaped(const char* text);
    void putEscaped(const char* data, size_t n);
    void putRepeated(const char* text, int32_t count);
    void putNewLineAndIndent();
    // Writes what is gathered to the file; write failures set writeError.
    void flushPending();
    void closeOpenStartTag();
    void bind(const char* prefix, const char* namespaceURI);
    // The prefix bound to the namespace, or null when none is.
    const std::string* prefixFor(const char* namespaceURI);
    // "prefix:localName", or the local name alone without a prefix.
    void putQualifiedName(const char* namespaceURI, const char* localName);
    // The same added to a piece; false when it does not fit.
    bool addQualifiedName(Piece& piece, const char* namespaceURI, const char* localName);
    void writeNamespaceAttributes();
    void writeNamespaceToStream(const char* prefix, const char* namespaceURI);
    void popNamespaceLevel();
    void writeAttributeText(const char* namespaceURI, const char* localName, const char* value,
                            size_t length);
    void writeAttributeFormat(const char* namespaceURI, const char* localName, const char* format,
                              va_list args) __attribute__((format(printf, 4, 0)));
    // Closes an open start tag and begins a new one ("<" and the name) on a new line.
    void putTagStart(const char* namespaceURI, const char* localName);
    bool seekToEnd();
};
