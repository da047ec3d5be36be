/*
 * Writes XML to a stream step by step, with indentation, namespace prefixes and escaping. Calls
 * add bytes to pending_, which flushPending hands to the stream when the buffer is full, before a
 * seek, a file append or an error query, and at close. A start tag stays open until content, a
 * child or its end arrives, so attributes must come before those. Element names and namespace
 * levels are stacked, so that an end tag finds its name and drops the bindings of its element.
 * Balanced stretches of output can be kept under a key and written again while depth, bindings and
 * formatting match.
 */
#include "foundation/JXXMLFileWriter.h"

#include "foundation/JXString.h"
#include "foundation/internal/JXFileWriterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

const char kXMLNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXMLNSNamespace[] = "http://www.w3.org/2000/xmlns/";

constexpr size_t kAttributeBuffer = 10240;
constexpr size_t kTextBuffer = 1024;
// Gathered output is written once it reaches this size.
constexpr size_t kFlushSize = 64 * 1024;

// Whether the value goes out unchanged through the escaping: plain printable ASCII without
// the characters that become entities.
bool isPlainValue(const char* value, size_t n) {
    // Control characters, tab and newline included, and bytes from 0x80 up take the long way
    // through the escaping.
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '&' || c == '<' || c == '>') {
            return false;
        }
    }
    return true;
}

} // namespace

// A tag or attribute is assembled in a small piece and handed on in one write; each helper
// gives false when the piece is full, and the caller then writes part by part.
struct JXXMLFileWriter::Piece {
    char bytes[512];
    char* end = bytes;

    bool add(const char* text, size_t n) {
        // All or nothing: a text that does not fit leaves end where it was. writeAttributeText
        // counts on that when it still writes out the piece after a failed add.
        if (static_cast<size_t>(bytes + sizeof bytes - end) < n) {
            return false;
        }
        memcpy(end, text, n);
        end += n;
        return true;
    }
    bool add(const char* text) { return text == nullptr || add(text, strlen(text)); }
    bool addRepeated(const char* text, int32_t count) {
        if (text == nullptr || count <= 0) {
            return true;
        }
        size_t n = strlen(text);
        if (n == 0) {
            return true; // no indentation, as in page fragments
        }
        if (n == 1) {
            // The usual indent, one tab a level, in one go.
            if (static_cast<size_t>(bytes + sizeof bytes - end) < static_cast<size_t>(count)) {
                return false;
            }
            memset(end, text[0], static_cast<size_t>(count));
            end += count;
            return true;
        }
        // A failure here can leave some copies in the piece; the callers then drop the whole piece
        // and write from the start.
        for (int32_t i = 0; i < count; ++i) {
            if (!add(text, n)) {
                return false;
            }
        }
        return true;
    }
    size_t length() const { return static_cast<size_t>(end - bytes); }
};

JXXMLFileWriter::JXXMLFileWriter() : filePath(nullptr), fileHandle(nullptr) {
    init();
}

JXXMLFileWriter::JXXMLFileWriter(JXString* path, bool byteOrderMark)
    : filePath(nullptr), fileHandle(nullptr) {
    initWithPath(path, byteOrderMark);
}

JXXMLFileWriter::~JXXMLFileWriter() {
    closeFile();
    jxwriter::releasePath(&filePath);
}

// Puts the writer back to the start of a document. initWithPath and initWithStream call it before
// they replace fileHandle, so that bytes still gathered go to the stream they were meant for.
void JXXMLFileWriter::init() {
    depth = 0;
    startElementOpen = false;
    endElementOnNewLine = false;
    elementNames.clear();
    elementNamespaceIds_.clear();
    namespacePool_.clear();
    lastNamespace_ = 0;
    namespaceURIs.clear();
    namespaceDeclared.clear();
    namespaceLevels.clear();
    prefixForURI.clear();
    uriForPrefix.clear();
    flushPending();
    cachedLookup_ = false;
    cachedPoolURI_ = nullptr;
    keptFragments_.clear();
    bindingsVersion_++;
    indentString = "\t";
    newLineString = "\n";
    selfCloseEmptyElement = true;
    writeError = false;
    // The two reserved prefixes resolve everywhere and are never declared.
    bind("xml", kXMLNamespace);
    bind("xmlns", kXMLNSNamespace);
    // Closes the base level over the two bindings above: namespaceLevels becomes {2}, and
    // writeNamespaceAttributes starts from index 2, so the reserved prefixes get no xmlns
    // attribute.
    namespaceLevels.push_back(namespaceURIs.size());
}

void JXXMLFileWriter::initWithPath(JXString* path, bool byteOrderMark) {
    init();
    fileHandle = jxwriter::openPath(&filePath, path, byteOrderMark, &writeError);
}

// The writer takes the stream over: closeFile hands it to closeOutput just like a file opened from
// a path. A null stream counts as a write error at once.
void JXXMLFileWriter::initWithStream(FILE* stream) {
    init();
    jxwriter::releasePath(&filePath);
    fileHandle = stream;
    writeError = stream == nullptr;
}

// The copy takes the position in the document, not the output: its fileHandle stays null, so text
// written to it goes nowhere, and neither gathered bytes nor kept fragments come along.
JXObject* JXXMLFileWriter::copy() {
    JXXMLFileWriter* other = new JXXMLFileWriter();
    other->filePath = jxwriter::copyPath(filePath);
    other->depth = depth;
    other->startElementOpen = startElementOpen;
    other->endElementOnNewLine = endElementOnNewLine;
    other->elementNames = elementNames;
    other->elementNamespaceIds_ = elementNamespaceIds_;
    other->namespacePool_ = namespacePool_;
    other->lastNamespace_ = lastNamespace_;
    other->namespaceURIs = namespaceURIs;
    other->namespaceDeclared = namespaceDeclared;
    other->namespaceLevels = namespaceLevels;
    other->prefixForURI = prefixForURI;
    other->uriForPrefix = uriForPrefix;
    other->indentString = indentString;
    other->newLineString = newLineString;
    other->selfCloseEmptyElement = selfCloseEmptyElement;
    return other;
}

JXXMLFileWriter* JXXMLFileWriter::retain() {
    JXObject::retain();
    return this;
}

const char* JXXMLFileWriter::idClassName() {
    return "P15JXXMLFileWriter";
}

const char* JXXMLFileWriter::className() {
    return "JXXMLFileWriter";
}

const char* JXXMLFileWriter::descriptionN(int) {
    return idClassName();
}

bool JXXMLFileWriter::isOk() {
    return fileHandle != nullptr;
}

// Flushes first, since a failure shows only when bytes reach the stream. This also ends a fragment
// that is being kept.
bool JXXMLFileWriter::hasError() {
    flushPending();
    return writeError;
}

void JXXMLFileWriter::closeFile() {
    flushPending();
    jxwriter::closeOutput(fileHandle, &writeError);
    fileHandle = nullptr;
}

void JXXMLFileWriter::writeEndDocument() {
    while (depth > 0 && !elementNames.empty()) {
        writeEndElement();
    }
    closeFile();
}

void JXXMLFileWriter::flushPending() {
    keeping_ = false; // a fragment cut by a write is not kept
    if (pendingLength_ > 0) {
        jxwriter::put(fileHandle, pending_.data(), pendingLength_, &writeError);
        pendingLength_ = 0;
    }
}

void JXXMLFileWriter::put(const char* text) {
    if (text != nullptr) {
        put(text, strlen(text));
    }
}

void JXXMLFileWriter::put(const char* data, size_t n) {
    if (fileHandle == nullptr || data == nullptr || n == 0) {
        return;
    }
    // Gathered bytes must leave before new ones are placed, or the order would break. With 65530
    // bytes held in the 65536-byte buffer, a text of 10 flushes those and then starts the buffer
    // anew.
    if (n > pending_.size() - pendingLength_) {
        if (keeping_) {
            // A fragment being kept stays whole in the buffer.
            pending_.resize(std::max(pending_.size() * 2, pendingLength_ + n));
            memcpy(pending_.data() + pendingLength_, data, n);
            pendingLength_ += n;
            return;
        }
        flushPending();
        if (pending_.empty()) {
            pending_.resize(kFlushSize);
        }
        // Nothing is gathered at this point, so a text this large can go straight to the stream
        // without overtaking anything.
        if (n >= pending_.size()) {
            jxwriter::put(fileHandle, data, n, &writeError);
            return;
        }
    }
    memcpy(pending_.data() + pendingLength_, data, n);
    pendingLength_ += n;
}

void JXXMLFileWriter::putEscaped(const char* text) {
    if (text != nullptr) {
        putEscaped(text, strlen(text));
    }
}

void JXXMLFileWriter::putEscaped(const char* data, size_t n) {
    if (fileHandle == nullptr || data == nullptr) {
        return;
    }
    // The escaped stretches come back through put, so they stay in order with plain text in the
    // same buffer.
    jxwriter::escapeTo(
        data, n,
        [](void* self, const char* d, size_t k) { static_cast<JXXMLFileWriter*>(self)->put(d, k); },
        this);
}

void JXXMLFileWriter::putRepeated(const char* text, int32_t count) {
    if (fileHandle == nullptr || text == nullptr || count <= 0) {
        return;
    }
    size_t n = strlen(text);
    if (n == 0) {
        return;
    }
    if (n == 1) {
        // One character, as the tab of the indentation: filled in, not copied one by one.
        while (count > 0) {
            // The room is 0 both when the buffer is full and before its first use, when it has no
            // size yet. put then flushes, grows or allocates it, and the one character it writes
            // is taken off the count.
            size_t room = pending_.size() - pendingLength_;
            if (room == 0) {
                put(text, 1); // makes room
                count--;
                continue;
            }
            size_t k = std::min(room, static_cast<size_t>(count));
            memset(pending_.data() + pendingLength_, text[0], k);
            pendingLength_ += k;
            count -= static_cast<int32_t>(k);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        put(text, n);
    }
}

void JXXMLFileWriter::putNewLineAndIndent() {
    put(newLineString);
    putRepeated(indentString, depth);
}

void JXXMLFileWriter::closeOpenStartTag() {
    if (startElementOpen) {
        put(">", 1);
        startElementOpen = false;
    }
}

// Flushes before the file position moves, as the gathered bytes belong at the old one. False
// without a file or on a stream that cannot seek, such as a pipe; the XML declaration is then left
// out.
bool JXXMLFileWriter::seekToEnd() {
    flushPending();
    return fileHandle != nullptr && fseek(fileHandle, 0, SEEK_END) == 0;
}

void JXXMLFileWriter::writeStartDocumentWithEncodingAndVersion(char* encoding, char* version,
                                                               char* standalone) {
    if (!seekToEnd()) {
        return;
    }
    put("<?xml version=\"");
    // The version counts only together with an encoding; without one the declaration says 1.0
    // whatever was passed.
    put(encoding != nullptr && version != nullptr ? version : "1.0");
    put("\"");
    if (encoding != nullptr) {
        put(" encoding=\"");
        put(encoding);
        put("\"");
    }
    if (standalone != nullptr) {
        put(" standalone=\"");
        put(standalone);
        put("\"");
    }
    put(" ?>");
}

void JXXMLFileWriter::writeStartDocumentWithEncodingAndVersion(char* encoding, char* version) {
    writeStartDocumentWithEncodingAndVersion(encoding, version, nullptr);
}

void JXXMLFileWriter::writeStartDocument() {
    writeStartDocumentWithEncodingAndVersion(nullptr, nullptr, nullptr);
}

void JXXMLFileWriter::writeStartDocumentWithVersion(char*) {
    writeStartDocumentWithEncodingAndVersion(nullptr, nullptr, nullptr);
}

// Gives the prefix bound to the namespace, or null when there is none; a miss is cached too. The
// result points to cachedPrefix_, which the lookup of another namespace overwrites, so callers use
// it at once. namespaceURI must not be null.
const std::string* JXXMLFileWriter::prefixFor(const char* namespaceURI) {
    // Nearly every name of a document is in one namespace: the last answer is kept.
    if (cachedLookup_ &&
        (namespaceURI == cachedPoolURI_ || strcmp(cachedURI_.c_str(), namespaceURI) == 0)) {
        return cachedFound_ ? &cachedPrefix_ : nullptr;
    }
    auto it = prefixForURI.find(namespaceURI);
    cachedLookup_ = true;
    cachedURI_ = namespaceURI;
    cachedFound_ = it != prefixForURI.end();
    if (cachedFound_) {
        cachedPrefix_ = it->second;
    }
    // An address is remembered only when it is that of the pool's own text. A caller's buffer may
    // hold another namespace at the same address by the next call, so it is compared by content.
    cachedPoolURI_ =
        !namespacePool_.empty() && namespaceURI == namespacePool_[lastNamespace_].c_str()
            ? namespaceURI
            : nullptr;
    return cachedFound_ ? &cachedPrefix_ : nullptr;
}

// Gives a namespace its index in namespacePool_, adding it when new; null and the empty name share
// one entry. Entries stay until init, so the indexes in elementNamespaceIds_ remain valid. The
// last one used is tried before the search through the pool.
uint32_t JXXMLFileWriter::internNamespace(const char* namespaceURI) {
    const char* uri = namespaceURI != nullptr ? namespaceURI : "";
    if (!namespacePool_.empty()) {
        const std::string& last = namespacePool_[lastNamespace_];
        if (uri == last.c_str() || strcmp(last.c_str(), uri) == 0) {
            return lastNamespace_;
        }
        for (size_t i = 0; i < namespacePool_.size(); ++i) {
            if (strcmp(namespacePool_[i].c_str(), uri) == 0) {
                lastNamespace_ = static_cast<uint32_t>(i);
                return lastNamespace_;
            }
        }
    }
    namespacePool_.emplace_back(uri);
    lastNamespace_ = static_cast<uint32_t>(namespacePool_.size() - 1);
    return lastNamespace_;
}

// An unbound namespace and one bound to the empty prefix both give the bare local name, without a
// colon.
void JXXMLFileWriter::putQualifiedName(const char* namespaceURI, const char* localName) {
    if (namespaceURI != nullptr && namespaceURI[0] != '\0') {
        const std::string* prefix = prefixFor(namespaceURI);
        if (prefix != nullptr && !prefix->empty()) {
            put(prefix->data(), prefix->size());
            put(":", 1);
        }
    }
    put(localName);
}

bool JXXMLFileWriter::addQualifiedName(Piece& piece, const char* namespaceURI,
                                       const char* localName) {
    if (namespaceURI != nullptr && namespaceURI[0] != '\0') {
        const std::string* prefix = prefixFor(namespaceURI);
        if (prefix != nullptr && !prefix->empty() &&
            !(piece.add(prefix->data(), prefix->size()) && piece.add(":", 1))) {
            return false;
        }
    }
    return piece.add(localName);
}

// Nothing of the piece has been put when it turns out too small, so the slow path can write the
// whole tag start again. At depth 2, with prefix a, name b and tab indentation, that is a newline,
// two tabs and "<a:b".
void JXXMLFileWriter::putTagStart(const char* namespaceURI, const char* localName) {
    closeOpenStartTag();
    Piece piece;
    if (piece.add(newLineString) && piece.addRepeated(indentString, depth) && piece.add("<", 1) &&
        addQualifiedName(piece, namespaceURI, localName)) {
        put(piece.bytes, piece.length());
        return;
    }
    putNewLineAndIndent();
    put("<", 1);
    putQualifiedName(namespaceURI, localName);
}

void JXXMLFileWriter::writeStartElementWithNamespace(char* namespaceURI, char* localName) {
    if (localName == nullptr) {
        return;
    }
    uint32_t id = internNamespace(namespaceURI);
    // The pool's copy of the name: its address finds the cached prefix without a comparison.
    putTagStart(namespaceURI != nullptr ? namespacePool_[id].c_str() : nullptr, localName);
    elementNames.push_back(localName);
    elementNamespaceIds_.push_back(id);
    startElementOpen = true;
    endElementOnNewLine = true;
    depth += 1;
    // The declarations go out before the new level is pushed, so that the bindings made since the
    // last start tag are written on this element and also dropped when it ends.
    writeNamespaceAttributes();
    pushNamespaceStack();
}

void JXXMLFileWriter::writeStartElement(char* localName) {
    writeStartElementWithNamespace(nullptr, localName);
}

void JXXMLFileWriter::writeEndElement() {
    if (elementNames.empty()) {
        return; // nothing open: no end tag to write
    }
    if (startElementOpen && selfCloseEmptyElement) {
        put("/>");
        startElementOpen = false;
        popNamespaceLevel();
        popElementStack();
        endElementOnNewLine = true;
        depth -= 1;
        return;
    }
    // The names are read before the element stack is popped, so no copies are needed.
    writeEndElementWithNamespace(
        const_cast<char*>(namespacePool_[elementNamespaceIds_.back()].c_str()),
        const_cast<char*>(elementNames.back().c_str()));
}

// The names are written as passed, not compared with the open element; the top of both stacks goes
// in any case.
void JXXMLFileWriter::writeEndElementWithNamespace(char* namespaceURI, char* localName) {
    // Lowered first, so that the end tag lines up with its start tag: a start tag written at depth
    // 1 raised depth to 2, and the end tag needs 1 again.
    depth -= 1;
    Piece piece;
    // There are three layouts. Straight after a start tag, ">" and the end tag stay on its line;
    // after a child, the end tag gets its own indented line; after text it follows directly, so
    // that no white space joins the text.
    bool fits = startElementOpen ? piece.add(">", 1)
                : endElementOnNewLine
                    ? piece.add(newLineString) && piece.addRepeated(indentString, depth)
                    : true;
    fits = fits && piece.add("</", 2) && addQualifiedName(piece, namespaceURI, localName) &&
           piece.add(">", 1);
    if (fits) {
        put(piece.bytes, piece.length());
        startElementOpen = false;
    } else {
        if (startElementOpen) {
            put(">");
            startElementOpen = false;
        } else if (endElementOnNewLine) {
            putNewLineAndIndent();
        }
        put("</", 2);
        putQualifiedName(namespaceURI, localName);
        put(">", 1);
    }
    // The pop must wait until the name is out: it removes the prefixes declared on this very
    // element, and the end tag may use one of them.
    popNamespaceLevel();
    popElementStack();
    startElementOpen = false;
    endElementOnNewLine = true;
}

void JXXMLFileWriter::writeEndElement(char* localName) {
    writeEndElementWithNamespace(nullptr, localName);
}

// Leaves depth and the stacks alone and marks no start tag as open, so attributes written after it
// are ignored. Bindings not yet declared wait for the next full start element.
void JXXMLFileWriter::writeEmptyElementWithNamespace(char* namespaceURI, char* localName) {
    if (localName == nullptr) {
        return;
    }
    putTagStart(namespaceURI, localName);
    put("/>");
    startElementOpen = false;
    endElementOnNewLine = true;
}

void JXXMLFileWriter::writeEmptyElement(char* localName) {
    writeEmptyElementWithNamespace(nullptr, localName);
}

// Touches neither depth nor the stacks: even with selfClose the element still counts as open
// there.
void JXXMLFileWriter::writeCloseElement(bool selfClose) {
    put(selfClose ? "/>" : ">");
    startElementOpen = false;
}

void JXXMLFileWriter::writeCloseStartElement() {
    closeOpenStartTag();
}

// Attributes are taken only while the start tag is open; after that the call does nothing. A null
// value writes an empty attribute, name="".
void JXXMLFileWriter::writeAttributeText(const char* namespaceURI, const char* localName,
                                         const char* value, size_t length) {
    if (!startElementOpen) {
        return;
    }
    Piece piece;
    if (piece.add(" ", 1) && addQualifiedName(piece, namespaceURI, localName) &&
        piece.add("=\"", 2)) {
        if (value == nullptr || (isPlainValue(value, length) && piece.add(value, length))) {
            if (piece.add("\"", 1)) {
                put(piece.bytes, piece.length());
                return;
            }
            put(piece.bytes, piece.length()); // the quote did not fit: it goes out alone
            put("\"", 1);
            return;
        }
        put(piece.bytes, piece.length());
    } else {
        put(" ", 1);
        putQualifiedName(namespaceURI, localName);
        put("=\"", 2);
    }
    if (value != nullptr) {
        putEscaped(value, length);
    }
    put("\"", 1);
}

namespace {

// Decimal digits of v into the end of buf (at least 21 bytes); returns where they start.
char* putDecimal(char* end, unsigned long long v, bool negative) {
    // The lowest digit comes first, so the text grows backwards from the end. The loop runs at
    // least once, which gives "0" for zero.
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        *--p = '-';
    }
    return p;
}

// The formats the document writers use for whole numbers, hundredths and colours, written
// without the printf engine: it dominates attribute writing. Gives the same text as printf or false
// to leave it to printf.
bool formatWholeNumber(const char* format, va_list args, char* buf, size_t size, size_t* length) {
    if (size < 32) {
        return false;
    }
    // The text grows back from here and is moved to the front at the end. The longest is 24
    // characters, three colour values of eight hex digits each, so 32 bytes hold it and the
    // closing zero.
    char* end = buf + 31;
    char* start;
    va_list own;
    // Reads from a copy: when this function gives false, the caller passes the same args to
    // formatText, which must find them unread.
    va_copy(own, args);
    if (strcmp(format, "%d") == 0) {
        long long v = va_arg(own, int);
        start = putDecimal(end,
                           v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                 : static_cast<unsigned long long>(v),
                           v < 0);
    } else if (strcmp(format, "%ld") == 0) {
        long v = va_arg(own, long);
        // Negating as unsigned gives the right magnitude even for the smallest long, whose
        // positive counterpart does not fit the signed type.
        start = putDecimal(end,
                           v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                 : static_cast<unsigned long long>(v),
                           v < 0);
    } else if (strcmp(format, "%0.0f") == 0) {
        double v = va_arg(own, double);
        // Rounding to nearest with ties to even is what printf does for an exact value; beyond
        // 2^53 or for NaN and infinities printf is left to it.
        if (!(std::fabs(v) < 9007199254740992.0)) {
            va_end(own);
            return false;
        }
        double r = std::nearbyint(v);
        // The sign is taken from the rounded value, as minus zero keeps it: -0.4 gives "-0" and
        // 2.5 gives "2", both as printf does.
        start = putDecimal(end, static_cast<unsigned long long>(std::fabs(r)), std::signbit(r));
    } else if (strcmp(format, "%0.2f") == 0) {
        // Hundredths: v times 100 is exact in the 64-bit mantissa of long double (53 + 7
        // bits), so rounding it to a whole number, ties to even, rounds the exact value as
        // printf does. Large values, NaN and infinities are left to printf.
        double v = va_arg(own, double);
        if (!(std::fabs(v) < 1e15)) {
            va_end(own);
            return false;
        }
        long double hundredths = std::nearbyint(static_cast<long double>(std::fabs(v)) * 100);
        // This counts hundredths: 1234.5 gives 123450, whose last two digits are the "50" after
        // the point, and n / 100 is 1234. The sign comes from v itself, so -0.001 gives "-0.00".
        auto n = static_cast<unsigned long long>(hundredths);
        start = end;
        *--start = static_cast<char>('0' + n % 10);
        *--start = static_cast<char>('0' + n / 10 % 10);
        *--start = '.';
        start = putDecimal(start, n / 100, std::signbit(v));
    } else if (strcmp(format, "%02X%02X%02X") == 0) {
        // Colours: three values, each in upper-case hex of at least two digits.
        static const char kHex[] = "0123456789ABCDEF";
        unsigned int v[3];
        for (unsigned int& x : v) {
            x = va_arg(own, unsigned int);
        }
        start = end;
        // The last value goes first, since the text grows to the left. The digit count pads 0x5 to
        // "05", while 0x1FF keeps its three digits.
        for (int k = 2; k >= 0; --k) {
            unsigned int x = v[k];
            int digits = 0;
            do {
                *--start = kHex[x & 0xFu];
                x >>= 4;
                digits++;
            } while (x != 0 || digits < 2);
        }
    } else {
        va_end(own);
        return false;
    }
    va_end(own);
    *length = static_cast<size_t>(end - start);
    memmove(buf, start, *length);
    buf[*length] = '\0';
    return true;
}

} // namespace

void JXXMLFileWriter::writeAttributeFormat(const char* namespaceURI, const char* localName,
                                           const char* format, va_list args) {
    char buf[kAttributeBuffer];
    size_t n;
    if (!formatWholeNumber(format, args, buf, sizeof(buf), &n)) {
        n = jxwriter::formatText(buf, sizeof(buf), format, args);
    }
    writeAttributeText(namespaceURI, localName, buf, n);
}

void JXXMLFileWriter::writeAttribute(char* name, char* value) {
    if (name == nullptr) {
        return;
    }
    writeAttributeText(nullptr, name, value, value != nullptr ? strlen(value) : 0);
}

// An empty format writes no attribute at all, whereas an empty value in the overload above writes
// name="". A string literal as second argument is const and so picks this overload, where a % sign
// starts a conversion.
void JXXMLFileWriter::writeAttribute(char* name, const char* format, ...) {
    if (name == nullptr || format == nullptr || format[0] == '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    writeAttributeFormat(nullptr, name, format, args);
    va_end(args);
}

void JXXMLFileWriter::writeAttributeWithNamespace(char* namespaceURI, char* localName,
                                                  char* value) {
    if (localName == nullptr) {
        return;
    }
    writeAttributeText(namespaceURI, localName, value, value != nullptr ? strlen(value) : 0);
}

void JXXMLFileWriter::writeAttributeWithNamespace(char* namespaceURI, char* localName,
                                                  const char* format, ...) {
    if (localName == nullptr || format == nullptr || format[0] == '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    writeAttributeFormat(namespaceURI, localName, format, args);
    va_end(args);
}

// Even null or empty text ends the start tag, so the element then closes with a full end tag and
// not with "/>".
void JXXMLFileWriter::writeCharacters(char* text) {
    closeOpenStartTag();
    putEscaped(text);
    endElementOnNewLine = false;
}

// Unlike in writeCharacters, an empty format changes nothing: the start tag stays open and the
// element can still end as "/>".
void JXXMLFileWriter::writeCharactersFormat(const char* format, ...) {
    if (format == nullptr || format[0] == '\0') {
        return;
    }
    closeOpenStartTag();
    char buf[kTextBuffer];
    va_list args;
    va_start(args, format);
    size_t n = jxwriter::formatText(buf, sizeof(buf), format, args);
    va_end(args);
    putEscaped(buf, n);
    endElementOnNewLine = false;
}

void JXXMLFileWriter::writeComment(char* text) {
    closeOpenStartTag();
    put("<!--");
    put(text);
    put("-->");
    endElementOnNewLine = false;
}

void JXXMLFileWriter::writeCData(char* text) {
    closeOpenStartTag();
    put("<![CDATA[");
    if (text != nullptr) {
        // "]]>" cannot stand inside a section: end it after "]]" and start a new one.
        const char* p = text;
        const char* hit;
        while ((hit = strstr(p, "]]>")) != nullptr) {
            // The two brackets stay in this section and the ">" begins the next: "a]]>b" becomes
            // one section with "a]]" and one with ">b", which read back as the same text.
            put(p, static_cast<size_t>(hit - p) + 2);
            put("]]><![CDATA[");
            p = hit + 2;
        }
        put(p);
    }
    put("]]>");
    endElementOnNewLine = false;
}

void JXXMLFileWriter::writeProcessingInstruction(char* target, char* data) {
    if (target == nullptr) {
        return;
    }
    closeOpenStartTag();
    put("<?");
    put(target);
    if (data != nullptr && data[0] != '\0') {
        put(" ");
        put(data);
    }
    put("?>");
    endElementOnNewLine = false;
}

// Escapes the text but does not end an open start tag or change the line layout, as
// writeCharacters does.
void JXXMLFileWriter::writeEscape(char* text) {
    putEscaped(text);
}

void JXXMLFileWriter::writeEscapeCharacters(char* text, int length) {
    if (text != nullptr && length > 0) {
        putEscaped(text, static_cast<size_t>(length));
    }
}

// Raw output: nothing is escaped, and startElementOpen and endElementOnNewLine do not change, so
// the text must fit where the document stands.
void JXXMLFileWriter::write(JXString* text) {
    if (text != nullptr && text->buffer != nullptr && text->byteLength > 0) {
        put(text->buffer, static_cast<size_t>(text->byteLength));
    }
}

void JXXMLFileWriter::write(char* text) {
    put(text);
}

void JXXMLFileWriter::writeNChars(char* text, int count) {
    if (text != nullptr && count > 0) {
        put(text, static_cast<size_t>(count));
    }
}

bool JXXMLFileWriter::writeFile(char* path) {
    // The file's bytes go to the stream past the buffer, so the gathered ones must be there first
    // to keep the order.
    flushPending();
    return jxwriter::appendFile(fileHandle, path, &writeError);
}

void JXXMLFileWriter::writeLineBreak() {
    put(newLineString);
}

void JXXMLFileWriter::writeIndentation() {
    putRepeated(indentString, depth);
}

void JXXMLFileWriter::synchronizeFile() {
    flushPending();
}

// Looks only at bindings made since the last start tag. One not yet declared would be written by
// the next start element, and so would end up inside a kept fragment or be missing when a stored
// one takes that element's place.
bool JXXMLFileWriter::allBindingsDeclared() const {
    size_t from = namespaceLevels.empty() ? 0 : namespaceLevels.back();
    for (size_t i = from; i < namespaceDeclared.size(); ++i) {
        if (!namespaceDeclared[i]) {
            return false;
        }
    }
    return true;
}

// Gives true when the stored fragment was written. On false nothing was written and the caller
// must produce the content itself; that is also the answer while another fragment is being kept.
bool JXXMLFileWriter::writeKeptFragment(const std::string& key) {
    if (fileHandle == nullptr || keeping_) {
        return false;
    }
    auto it = keptFragments_.find(key);
    if (it == keptFragments_.end()) {
        return false;
    }
    const KeptFragment& f = it->second;
    // The stored bytes contain indentation, line breaks, prefixes and the form of empty elements,
    // so each of these must be as it was. A fragment kept at depth 3 does not fit at depth 4: its
    // lines would be one indent short.
    if (f.depth != depth || f.bindings != bindingsVersion_ || f.indent != indentString ||
        f.newLine != newLineString || f.selfClose != selfCloseEmptyElement ||
        !allBindingsDeclared()) {
        return false;
    }
    closeOpenStartTag();
    put(f.bytes.data(), f.bytes.size());
    startElementOpen = false;
    endElementOnNewLine = true;
    return true;
}

// Marks where a fragment starts in pending_. One is kept at a time: a second call before
// endKeptFragment gives up the first, which is then not stored.
void JXXMLFileWriter::beginKeptFragment() {
    keeping_ = false;
    if (fileHandle == nullptr || !allBindingsDeclared()) {
        return;
    }
    // This comes before the start is marked: the ">" belongs to the parent's tag, and
    // writeKeptFragment adds it by itself when needed.
    closeOpenStartTag();
    if (pending_.empty()) {
        pending_.resize(kFlushSize);
    }
    keeping_ = true;
    keepStart_ = pendingLength_;
    keepDepth_ = depth;
    keepElements_ = elementNames.size();
    keepLevels_ = namespaceLevels.size();
    keepBindings_ = bindingsVersion_;
}

void JXXMLFileWriter::endKeptFragment(const std::string& key) {
    if (!keeping_) {
        return;
    }
    keeping_ = false;
    // Only a balanced stretch is stored: depth, stacks and bindings as at the start, and no tag
    // left open. One that ends in text leaves endElementOnNewLine false and is not stored, as
    // writeKeptFragment sets it to true. The bytes stay in pending_ as output in any case.
    if (depth != keepDepth_ || elementNames.size() != keepElements_ ||
        namespaceLevels.size() != keepLevels_ || bindingsVersion_ != keepBindings_ ||
        startElementOpen || !endElementOnNewLine || pendingLength_ < keepStart_) {
        return;
    }
    // A handful of kinds per page: the memo is started over rather than grown without end.
    constexpr size_t kKeptFragmentsMax = 256;
    if (keptFragments_.size() >= kKeptFragmentsMax) {
        keptFragments_.clear();
    }
    keptFragments_[key] =
        KeptFragment{std::string(pending_.data() + keepStart_, pendingLength_ - keepStart_),
                     depth,
                     bindingsVersion_,
                     indentString,
                     newLineString,
                     selfCloseEmptyElement};
}

// Moves the usable fragments to the store and leaves this writer with none. The prefix map goes
// along, for adoptKeptFragments to compare.
void JXXMLFileWriter::saveKeptFragments(KeptFragments& store) {
    store.fragments_.clear();
    for (auto it = keptFragments_.begin(); it != keptFragments_.end();) {
        // One made under other bindings than the present ones would never be written again.
        if (it->second.bindings == bindingsVersion_) {
            ++it;
        } else {
            it = keptFragments_.erase(it);
        }
    }
    store.fragments_.swap(keptFragments_);
    store.prefixes_ = prefixForURI;
}

// Versions are counted by each writer for itself, so fragments taken over get the present one.
// Call this once the bindings are made: a later bind raises the version, and writeKeptFragment
// then declines them. The store ends up empty either way.
void JXXMLFileWriter::adoptKeptFragments(KeptFragments& store) {
    // A fragment's names depend on nothing but the prefix of each namespace.
    if (store.prefixes_ == prefixForURI) {
        keptFragments_.swap(store.fragments_);
        for (auto& entry : keptFragments_) {
            entry.second.bindings = bindingsVersion_;
        }
    }
    store.fragments_.clear();
}

// Records a binding that the next start element will declare. The cached lookup is dropped and the
// version raised, since names may now need another prefix and kept fragments hold the old ones.
void JXXMLFileWriter::bind(const char* prefix, const char* namespaceURI) {
    if (prefix == nullptr || namespaceURI == nullptr) {
        return;
    }
    namespaceURIs.push_back(namespaceURI);
    namespaceDeclared.push_back(false);
    cachedLookup_ = false;
    bindingsVersion_++;
    prefixForURI[namespaceURI] = prefix;
    uriForPrefix[prefix] = namespaceURI;
}

// Call it before the start element that is to carry the declaration; the binding goes when that
// element ends.
void JXXMLFileWriter::setPrefix(char* prefix, char* namespaceURI) {
    bind(prefix, namespaceURI);
}

void JXXMLFileWriter::setDefaultNamespace(char* namespaceURI) {
    bind("", namespaceURI);
}

void JXXMLFileWriter::writeNamespace(char* prefix, char* namespaceURI) {
    if (startElementOpen) {
        bind(prefix, namespaceURI);
    }
}

void JXXMLFileWriter::writeDefaultNamespace(char* namespaceURI) {
    if (startElementOpen) {
        bind("", namespaceURI);
    }
}

// Null means that the namespace has no binding now; those of elements already ended are gone.
JXString* JXXMLFileWriter::getPrefix(char* namespaceURI) {
    if (namespaceURI == nullptr) {
        return nullptr;
    }
    auto it = prefixForURI.find(namespaceURI);
    if (it == prefixForURI.end()) {
        return nullptr;
    }
    return _JXString(static_cast<long>(it->second.size()), it->second.c_str());
}

JXString* JXXMLFileWriter::getNamespaceURI(char* prefix) {
    if (prefix == nullptr) {
        return nullptr;
    }
    auto it = uriForPrefix.find(prefix);
    if (it == uriForPrefix.end()) {
        return nullptr;
    }
    return _JXString(static_cast<long>(it->second.size()), it->second.c_str());
}

// An empty prefix gives xmlns="..." and the prefix a gives xmlns:a="...". The prefix must not be
// null.
void JXXMLFileWriter::writeNamespaceToStream(const char* prefix, const char* namespaceURI) {
    put(" xmlns");
    if (prefix[0] != '\0') {
        put(":");
        put(prefix);
    }
    put("=\"");
    putEscaped(namespaceURI);
    put("\"");
}

void JXXMLFileWriter::writeNamespaceAttributes() {
    size_t from = namespaceLevels.empty() ? 0 : namespaceLevels.back();
    for (size_t i = from; i < namespaceURIs.size(); ++i) {
        if (namespaceDeclared[i]) {
            continue;
        }
        auto it = prefixForURI.find(namespaceURIs[i]);
        if (it != prefixForURI.end()) {
            std::string prefix = it->second;
            writeNamespaceToStream(prefix.c_str(), namespaceURIs[i].c_str());
        }
        namespaceDeclared[i] = true;
    }
}

void JXXMLFileWriter::pushNamespaceStack() {
    namespaceLevels.push_back(namespaceURIs.size());
}

void JXXMLFileWriter::popNamespaceLevel() {
    // The base level holds the reserved bindings and is never popped.
    if (namespaceLevels.size() < 2) {
        return;
    }
    // With levels {2, 3} the element that ends owns binding 2: the entries from below up to top
    // leave both lists and both maps, and {2} remains.
    size_t top = namespaceLevels.back();
    size_t below = namespaceLevels[namespaceLevels.size() - 2];
    if (top > namespaceURIs.size()) {
        top = namespaceURIs.size();
    }
    for (size_t i = below; i < top; ++i) {
        auto it = prefixForURI.find(namespaceURIs[i]);
        if (it != prefixForURI.end()) {
            uriForPrefix.erase(it->second);
            prefixForURI.erase(it);
            cachedLookup_ = false;
            // Fragments kept with the removed prefix must no longer match.
            bindingsVersion_++;
        }
    }
    if (below < top) {
        namespaceURIs.erase(namespaceURIs.begin() + static_cast<long>(below),
                            namespaceURIs.begin() + static_cast<long>(top));
        namespaceDeclared.erase(namespaceDeclared.begin() + static_cast<long>(below),
                                namespaceDeclared.begin() + static_cast<long>(top));
    }
    namespaceLevels.pop_back();
}

void JXXMLFileWriter::popNamespaceStack() {
    popNamespaceLevel();
}

// Does not raise depth. Both lists must keep the same length, as writeEndElement reads the last
// entry of each.
void JXXMLFileWriter::pushElementStack(char* namespaceURI, char* localName) {
    elementNames.push_back(localName != nullptr ? localName : "");
    elementNamespaceIds_.push_back(internNamespace(namespaceURI));
}

void JXXMLFileWriter::popElementStack() {
    if (!elementNames.empty()) {
        elementNames.pop_back();
        elementNamespaceIds_.pop_back();
    }
}
