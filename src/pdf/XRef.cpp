#include "pdf/XRef.h"

#include "pdf/Error.h"
#include "pdf/Lexer.h"
#include "pdf/Parser.h"
#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <vector>

namespace {

const unsigned int kUnsetOffset = 0xFFFFFFFFu;
// Nested fetches happen only through stream lengths and object streams; a deeper chain is a
// reference loop in a damaged file.
const int kMaxFetchNesting = 64;
const int kMaxObjectsInStream = 1000000;
// Object streams kept decoded, the most recently used first: pages read in order find their
// streams and the shared resources' streams here instead of decoding them for every object.
// Bounded in streams, in the objects parsed from them (about 1.5 KB each) and in their bytes,
// at a size that a short document already reaches: every worker holds a copy of the
// document, so a cache that grew with a long file's streams would multiply that growth by
// the workers. Parsed objects go first, as their bytes parse them again; a whole stream,
// which would have to be decoded again, only beyond the bounds of streams and bytes.
const size_t kObjectStreamCacheSize = 8;
const long long kObjectStreamCacheObjects = 64;
const long long kObjectStreamCacheBytes = 1 << 18;
// Streams up to this many bytes are kept as bytes and parsed object by object.
const size_t kObjectStreamLazyBytes = size_t(16) << 20;

// A window on the base stream from `start` to the end of the data, without a dictionary.
Stream* openWindow(BaseStream* base, unsigned int start) {
    Object noDict;
    noDict.initNull();
    return base->makeSubStream(start, 0, 0, &noDict);
}

// Calls visit(line start, text start, text) for each line of the stream from where it stands,
// with the text after its leading blanks; a line longer than 255 bytes comes in pieces. The
// visitor may move the stream.
template <class Visit> void forEachLine(Stream* str, Visit visit) {
    char buf[256];
    for (;;) {
        int pos = str->getPos();
        if (!str->getLine(buf, sizeof(buf))) {
            break;
        }
        const char* p = buf;
        while (*p && Lexer::isSpace(*p & 0xff)) {
            ++p;
        }
        visit(pos, pos + (int)(p - buf), p);
    }
}

// Reads "NUM GEN obj" at p, the first thing on a line: false when the line starts no object
// (object 0 is none) or a number is out of range.
bool readObjectHeader(const char* p, int* num, int* gen) {
    long long values[2];
    for (long long& v : values) {
        if (!(*p >= '0' && *p <= '9')) {
            return false;
        }
        v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > INT_MAX) {
                return false;
            }
        }
        if (!isspace((unsigned char)*p)) {
            return false;
        }
        while (*p && isspace((unsigned char)*p)) {
            ++p;
        }
    }
    if (values[0] <= 0 || strncmp(p, "obj", 3) != 0) {
        return false;
    }
    *num = (int)values[0];
    *gen = (int)values[1];
    return true;
}

// Frees an Object when the scope ends (a no-op when it was freed already).
class FreeOnExit {
public:
    explicit FreeOnExit(Object* objA) : obj(objA) {}
    ~FreeOnExit() { obj->free(); }
    FreeOnExit(const FreeOnExit&) = delete;
    FreeOnExit& operator=(const FreeOnExit&) = delete;

private:
    Object* obj;
};

// Takes one back from a nesting count when the scope is left by an exception.
class NestingUndoOnThrow {
public:
    explicit NestingUndoOnThrow(int* countA) : count(countA), pending(std::uncaught_exceptions()) {}
    ~NestingUndoOnThrow() {
        if (std::uncaught_exceptions() > pending) {
            --*count;
        }
    }
    NestingUndoOnThrow(const NestingUndoOnThrow&) = delete;
    NestingUndoOnThrow& operator=(const NestingUndoOnThrow&) = delete;

private:
    int* count;
    int pending;
};

// The dictionaries a rebuild treats as trailers; freed however the rebuild ends.
struct ScannedTrailers {
    std::vector<XRef::ScannedTrailer> list;
    ScannedTrailers() = default;
    ScannedTrailers(const ScannedTrailers&) = delete;
    ScannedTrailers& operator=(const ScannedTrailers&) = delete;
    ~ScannedTrailers() {
        for (XRef::ScannedTrailer& t : list) {
            t.dict.free();
        }
    }
};

const int kMaxDetachedDepth = 32;

// A copy of `from` into `to` whose arrays and dictionaries are new ones bound to `xrefA`;
// `from` is only read, its counts untouched, so that threads can copy one object together.
// False, with `to` left empty, for a stream or a nesting past the limit.
bool copyDetached(Object* from, Object* to, XRef* xrefA, int depth) {
    if (depth > kMaxDetachedDepth || from->isStream()) {
        to->initNull();
        return false;
    }
    if (!from->isArray() && !from->isDict()) {
        from->copy(to);
        return true;
    }
    bool isArray = from->isArray();
    int length = isArray ? from->arrayGetLength() : from->dictGetLength();
    if (isArray) {
        to->initArray(xrefA);
    } else {
        to->initDict(xrefA);
    }
    bool good = true;
    for (int i = 0; good && i < length; ++i) {
        Object val;
        try {
            if (isArray) {
                good = copyDetached(from->getArray()->peekNF(i), &val, xrefA, depth + 1);
                if (good) {
                    to->arrayAdd(&val);
                }
            } else {
                good = copyDetached(from->getDict()->peekValNF(i), &val, xrefA, depth + 1);
                if (good) {
                    to->dictAdd(copyString(from->getDict()->getKey(i)), &val);
                }
            }
        } catch (...) {
            val.free();
            to->free();
            throw;
        }
    }
    if (!good) {
        to->free();
        to->initNull();
    }
    return good;
}

// Whether object num (of an object stream) is a dictionary of /Type /Catalog; obj receives it.
bool xrefFetchIsCatalog(XRef* xref, int num, Object* obj) {
    return xref->fetch(num, 0, obj)->isDict("Catalog");
}

// The object numbers an object stream's header lists, in order, as far as the header can be
// read: a stream cut short still names the objects it begins with.
std::vector<int> readObjectStreamNumbers(XRef* xref, int streamNum) {
    std::vector<int> nums;
    Object objStr, obj;
    if (!xref->fetch(streamNum, 0, &objStr)->isStream()) {
        objStr.free();
        return nums;
    }
    int n = 0, first = 0;
    if (objStr.streamGetDict()->lookup("N", &obj)->isInt()) {
        n = obj.getInt();
    }
    obj.free();
    if (objStr.streamGetDict()->lookup("First", &obj)->isInt()) {
        first = obj.getInt();
    }
    obj.free();
    if (n <= 0 || first <= 0 || n > kMaxObjectsInStream) {
        objStr.free();
        return nums;
    }
    objStr.streamReset();
    Object noDict;
    noDict.initNull();
    {
        // The parser (and the window it owns) goes before the stream it reads is closed.
        EmbedStream* header = new EmbedStream(objStr.getStream(), &noDict, 1, (unsigned int)first);
        Parser parser(xref, new Lexer(xref, header), 0);
        for (int i = 0; i < n; ++i) {
            Object num, offset;
            parser.getObj(&num);
            parser.getObj(&offset);
            bool good = num.isInt() && offset.isInt();
            if (good) {
                nums.push_back(num.getInt());
            }
            num.free();
            offset.free();
            if (!good) {
                break;
            }
        }
    }
    objStr.streamClose();
    objStr.free();
    return nums;
}

} // namespace

// The decoded content of one object stream. Its bytes are kept and an object is parsed the
// first time it is asked for: a document copy that reads a few pages of a stream does not
// parse, and hold, every other object in it (a long Kids array beside the pages, the pages
// other copies convert). A stream whose bytes pass kObjectStreamLazyBytes is parsed whole
// instead, as it is read, so that bytes that decode without end are never stored.
class ObjectStream {
public:
    ObjectStream(XRef* xref, int streamNumA);
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    bool isOk() const { return ok; }
    // Whether decoding the stream met damage: its objects are whole only up to it.
    bool metDamage() const { return damaged; }
    int getStreamNum() const { return streamNum; }
    int getObjectCount() const { return objectCount; }
    // Objects parsed so far, and the decoded bytes kept for the others.
    int getParsedCount() const { return parsedCount; }
    size_t getByteCount() const { return bytes.size(); }
    Object* getObject(int index, int num, Object* obj);
    // Frees the objects parsed from the kept bytes, which parse them again when asked for;
    // the number freed. A stream parsed whole keeps its objects.
    int dropParsed();

private:
    void load(XRef* xref);
    // Reads the objects one after another from the stream's windows (the stream stands at the
    // end of its header); every object is parsed.
    void parseAll(XRef* xref, Stream* str, const std::vector<int>& offsets);
    // Reads the header pairs of a stream read whole; /First is set where the objects begin
    // when it disagrees with the header, and headerDamaged says whether /N or /First did.
    static bool readHeader(const std::vector<char>& all, int n, int* first, std::vector<int>* nums,
                           std::vector<int>* offsets, bool* headerDamaged);
    void parseKept(int index);
    void release();
    // The index of object num in the header, or -1; the lookup table is built on first use.
    int findByNumber(int num);
    // Whether the number the header lists at index is not that object's: the table does not
    // place it in this stream, or the header lists it twice.
    bool headerNumberWrong(int index);
    std::vector<std::pair<int, int>> byNumber; // (object number, index), sorted by number
    XRef* xref;
    int streamNum;
    int objectCount = 0;
    Object* objects = nullptr; // none until parsed
    int* objectNumbers = nullptr;
    // The bytes after the header and where each object starts in them; empty once parsed whole.
    std::vector<char> bytes;
    std::vector<int> starts;
    std::vector<int> ends;
    int parsedCount = 0;
    bool ok = false;
    bool damaged = false;
};

ObjectStream::ObjectStream(XRef* xrefA, int streamNumA) : xref(xrefA), streamNum(streamNumA) {
    try {
        load(xref);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        release();
        throw;
    }
}

void ObjectStream::load(XRef* xref) {
    Object objStr;
    // Freed however this ends; the explicit frees below leave it empty.
    FreeOnExit objStrGuard(&objStr);
    if (!xref->fetchObjectStream(streamNum, &objStr)->isStream()) {
        objStr.free();
        return;
    }
    Object obj;
    // -1: the entry is missing or no count. A stream read whole is read by its header then.
    int n = -1, first = -1;
    if (objStr.streamGetDict()->lookup("N", &obj)->isInt() && obj.getInt() > 0) {
        n = obj.getInt();
    }
    obj.free();
    if (objStr.streamGetDict()->lookup("First", &obj)->isInt() && obj.getInt() >= 0) {
        first = obj.getInt();
    }
    obj.free();
    if (n > kMaxObjectsInStream) {
        error(catSyntaxError, -1, "Too many objects in an object stream");
        objStr.free();
        return;
    }
    bool good = n > 0 && first >= 0;

    Stream* str = objStr.getStream();
    // The object stream keeps its bytes or its objects itself; the decode cache does not
    // keep them again.
    StreamDecodeCache::excludeChain(str);
    objStr.streamReset();

    // A stream that stays small is read whole first, so that its header can be checked
    // against /N and /First: a changed digit in either would otherwise shift every object.
    // Read through a small buffer and appended: growing the vector itself would zero-fill
    // 64 KB for every stream, most of which hold a few kilobytes.
    std::vector<char> all;
    bool whole = true;
    {
        char chunk[16384];
        for (;;) {
            int n1 = str->getBlock(chunk, (int)sizeof(chunk));
            if (n1 <= 0) {
                break;
            }
            if (all.size() + (size_t)n1 > kObjectStreamLazyBytes) {
                whole = false;
                break;
            }
            all.insert(all.end(), chunk, chunk + n1);
        }
    }
    std::vector<int> nums, offsets;
    if (whole) {
        bool headerDamaged = !good;
        if (n < 0) {
            n = kMaxObjectsInStream;
        }
        if (!readHeader(all, n, &first, &nums, &offsets, &headerDamaged)) {
            objStr.streamClose();
            objStr.free();
            return;
        }
        n = (int)nums.size();
        objects = new Object[n];
        objectNumbers = new int[n];
        objectCount = n;
        for (int i = 0; i < n; ++i) {
            objectNumbers[i] = nums[i];
        }
        // The bytes between the header and the first object stay in, so that the header's
        // offsets index them.
        bytes.assign(all.begin() + std::min((size_t)first, all.size()), all.end());
        std::vector<char>().swap(all);
        bytes.shrink_to_fit();
        starts = std::move(offsets);
        // Each object's window ends where the next object in the data begins: the header's
        // pairs may come in another order.
        std::vector<int> sorted(starts);
        std::sort(sorted.begin(), sorted.end());
        ends.resize(starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
            ends[i] = next == sorted.end() ? INT_MAX : *next;
        }
        damaged = headerDamaged || FilterStream::chainMetDamage(str);
        objStr.streamClose();
        objStr.free();
        ok = true;
        return;
    }
    std::vector<char>().swap(all);
    if (!good) {
        objStr.streamClose();
        objStr.free();
        return;
    }

    // A large stream: read the header pairs before allocating anything, so that a count the
    // data does not back costs nothing, then parse every object as it is read.
    objStr.streamReset();
    Object noDict;
    noDict.initNull();
    EmbedStream* header = new EmbedStream(str, &noDict, 1, (unsigned int)first);
    // Each window is limited: reading ahead in blocks takes nothing beyond it.
    auto* headerLexer = new Lexer(xref, header);
    headerLexer->setReadAhead();
    std::unique_ptr<Parser> parser(new Parser(xref, headerLexer, 0));
    for (int i = 0; i < n && good; ++i) {
        Object o1, o2;
        parser->getObj(&o1);
        parser->getObj(&o2);
        if (!o1.isInt() || !o2.isInt() || o1.getInt() < 0 || o2.getInt() < 0 ||
            (!offsets.empty() && o2.getInt() < offsets.back())) {
            good = false;
        } else {
            nums.push_back(o1.getInt());
            offsets.push_back(o2.getInt());
        }
        o1.free();
        o2.free();
    }
    while (header->getChar() != -1) {
    }
    parser.reset();
    if (!good) {
        objStr.streamClose();
        objStr.free();
        return;
    }

    objects = new Object[n];
    objectNumbers = new int[n];
    objectCount = n;
    for (int i = 0; i < n; ++i) {
        objectNumbers[i] = nums[i];
    }
    parseAll(xref, str, offsets);
    while (str->getChar() != -1) {
    }
    damaged = FilterStream::chainMetDamage(str);
    objStr.streamClose();
    objStr.free();
    ok = true;
}

namespace {

// The lexer's classes for the bytes of a header read from memory.
bool isPdfSpace(char c) {
    return Lexer::isSpace((unsigned char)c);
}

bool isPdfDelimiter(char c) {
    return Lexer::isDelimiter((unsigned char)c);
}

// Skips white space and comments from *pos.
void skipSpace(const std::vector<char>& b, size_t end, size_t* pos) {
    while (*pos < end) {
        if (isPdfSpace(b[*pos])) {
            ++*pos;
        } else if (b[*pos] == '%') {
            while (*pos < end && b[*pos] != '\n' && b[*pos] != '\r') {
                ++*pos;
            }
        } else {
            break;
        }
    }
}

// A plain non-negative integer token at *pos (after white space), below end; *pos moves past it.
bool readPlainInt(const std::vector<char>& b, size_t end, size_t* pos, int* value) {
    size_t p = *pos;
    skipSpace(b, end, &p);
    long long v = 0;
    size_t digits = 0;
    while (p < end && b[p] >= '0' && b[p] <= '9') {
        v = v * 10 + (b[p] - '0');
        if (v > INT_MAX) {
            return false;
        }
        ++p;
        ++digits;
    }
    if (digits == 0 || (p < end && !isPdfSpace(b[p]) && !isPdfDelimiter(b[p]))) {
        return false;
    }
    *pos = p;
    *value = (int)v;
    return true;
}

// Where the object begins after an "N G obj" line at start, or start when there is none.
size_t objectKeywordEnd(const std::vector<char>& b, size_t start, size_t end) {
    size_t p = start;
    int value = 0;
    if (!readPlainInt(b, end, &p, &value) || !readPlainInt(b, end, &p, &value)) {
        return start;
    }
    skipSpace(b, end, &p);
    if (end - p < 3 || memcmp(&b[p], "obj", 3) != 0 ||
        (p + 3 < end && !isPdfSpace(b[p + 3]) && !isPdfDelimiter(b[p + 3]))) {
        return start;
    }
    return p + 3;
}

// readPlainInt with a sign allowed.
bool readSignedInt(const std::vector<char>& b, size_t end, size_t* pos, int* value) {
    size_t p = *pos;
    skipSpace(b, end, &p);
    const bool negative = p < end && b[p] == '-';
    if (p < end && (b[p] == '-' || b[p] == '+')) {
        ++p;
        if (p >= end || b[p] < '0' || b[p] > '9') {
            return false;
        }
    }
    if (!readPlainInt(b, end, &p, value)) {
        return false;
    }
    *value = negative ? -*value : *value;
    *pos = p;
    return true;
}

bool closesToken(char c) {
    return c == ')' || c == '>' || c == ']' || c == '}';
}

// How many of the offsets from first lead to where an object can begin: a token's start,
// after white space or a closing bracket, and not inside an open bracket or after a name's
// slash (the last mark before it closes a token).
int tokenStarts(const std::vector<char>& b, size_t first, const std::vector<int>& offsets) {
    int count = 0;
    for (int offset : offsets) {
        size_t at = first + (size_t)offset;
        if (at >= b.size() || isPdfSpace(b[at]) || closesToken(b[at]) || b[at] == '%') {
            continue;
        }
        if (at == first) {
            ++count;
            continue;
        }
        if (!isPdfSpace(b[at - 1]) && !closesToken(b[at - 1])) {
            continue;
        }
        size_t p = at;
        while (p > first && isPdfSpace(b[p - 1])) {
            --p;
        }
        if (p == first || !isPdfDelimiter(b[p - 1]) || closesToken(b[p - 1])) {
            ++count;
        }
    }
    return count;
}

} // namespace

bool ObjectStream::readHeader(const std::vector<char>& all, int n, int* first,
                              std::vector<int>* nums, std::vector<int>* offsets,
                              bool* headerDamaged) {
    // Pairs are read for as long as they are pairs, up to /N; where the header ends says
    // whether /N and /First agree with it.
    size_t size = all.size();
    size_t pos = 0, headerEnd = 0;
    // A pair with a negative offset leads nowhere: it is passed over, and counted. One with a
    // negative number keeps its place, for the cross-reference table to name (-1).
    int skipped = 0;
    auto listed = [&]() { return (int)nums->size() + skipped; };
    auto readPairs = [&](size_t end, int limit) {
        while (listed() < limit) {
            size_t p = pos;
            int num = 0, offset = 0;
            if (!readSignedInt(all, end, &p, &num) || !readSignedInt(all, end, &p, &offset)) {
                break;
            }
            if (offset < 0) {
                ++skipped;
            } else {
                nums->push_back(num < 0 ? -1 : num);
                offsets->push_back(offset);
            }
            *headerDamaged = *headerDamaged || num < 0 || offset < 0;
            pos = headerEnd = p;
        }
    };
    readPairs(size, n);
    if (nums->empty()) {
        return false;
    }
    size_t afterHeader = headerEnd;
    skipSpace(all, size, &afterHeader);
    if (*first < 0 || (size_t)*first > size) {
        // No /First, or one past the data: the objects begin after the pairs.
        *first = (int)afterHeader;
        *headerDamaged = true;
    }
    size_t declared = (size_t)*first;
    if (headerEnd <= declared) {
        size_t p = headerEnd;
        skipSpace(all, std::min(declared, size), &p);
        if (listed() < n) {
            // Fewer pairs than /N says: the objects listed are what there is.
            *headerDamaged = true;
        } else if (p < declared && declared <= size) {
            // More before /First than the pairs /N counts: either more pairs (/N too small)
            // or /First leads past the first object.
            size_t before = nums->size();
            int skippedBefore = skipped;
            readPairs(declared, kMaxObjectsInStream);
            size_t q = headerEnd;
            skipSpace(all, declared, &q);
            if (q < declared) {
                nums->resize(before);
                offsets->resize(before);
                skipped = skippedBefore;
                // Not pairs: /First leads into the objects, or something else stands in
                // the header. The start that puts more objects where a token begins is taken.
                if (tokenStarts(all, afterHeader, *offsets) > tokenStarts(all, declared, *offsets)) {
                    *first = (int)afterHeader;
                }
            }
            *headerDamaged = true;
        }
    } else if (listed() == n) {
        // /N pairs run past /First: /First is short of the header's end.
        *first = (int)afterHeader;
        *headerDamaged = true;
    } else {
        // Fewer pairs than /N, reading on into objects that are numbers: only those wholly
        // before /First are pairs.
        size_t keep = 0;
        pos = headerEnd = 0;
        skipped = 0;
        nums->clear();
        offsets->clear();
        readPairs(declared, n);
        keep = nums->size();
        if (keep == 0) {
            return false;
        }
        *headerDamaged = true;
    }
    // An offset that splits a token, or leads past the data, does not lead to an object.
    for (size_t i = 0; i < offsets->size(); ++i) {
        size_t at = (size_t)*first + (size_t)(*offsets)[i];
        if (at >= size && i + 1 < offsets->size()) {
            *headerDamaged = true;
            break;
        }
        if (at > 0 && at < size && !isPdfSpace(all[at - 1]) && !isPdfDelimiter(all[at - 1]) &&
            !isPdfSpace(all[at]) && !isPdfDelimiter(all[at])) {
            *headerDamaged = true;
            break;
        }
    }
    return true;
}

void ObjectStream::parseAll(XRef* xref, Stream* str, const std::vector<int>& offsets) {
    int n = objectCount;
    Object noDict;
    for (int skip = offsets[0]; skip > 0; --skip) {
        if (str->getChar() == -1) {
            break;
        }
    }
    std::unique_ptr<Parser> parser;
    for (int i = 0; i < n; ++i) {
        bool limited = i + 1 < n;
        unsigned int length = limited ? (unsigned int)(offsets[i + 1] - offsets[i]) : 0;
        noDict.initNull();
        EmbedStream* window = new EmbedStream(str, &noDict, limited ? 1 : 0, length);
        auto* lexer = new Lexer(xref, window);
        lexer->setReadAhead();
        parser.reset(new Parser(xref, lexer, 0));
        // An object the data ends before (a stream cut short) is null, not end-of-file.
        if (parser->getObj(&objects[i])->isEOF()) {
            objects[i].initNull();
        }
        while (window->getChar() != -1) {
        }
        parser.reset();
    }
    parsedCount = n;
}

// The object parsed from its bytes alone: what the windows of a whole reading give it.
void ObjectStream::parseKept(int index) {
    static char noBytes[1];
    size_t size = bytes.size();
    size_t start = std::min((size_t)starts[(size_t)index], size);
    size_t end = std::max(start, std::min((size_t)ends[(size_t)index], size));
    // An object written as a file's own objects are, "12 0 obj" before it, is read after
    // that line; the stream is damaged all the same.
    size_t body = objectKeywordEnd(bytes, start, end);
    if (body != start) {
        start = body;
        damaged = true;
    }
    Object noDict;
    noDict.initNull();
    MemStream* window = new MemStream(size ? bytes.data() : noBytes, (unsigned int)start,
                                      (unsigned int)(end - start), &noDict);
    // The window holds this object alone: reading it in blocks takes nothing beyond it. The
    // lexer, with its read buffer, lives on the stack: nothing parsed here fetches further
    // objects, and allocating one for each object cost more than most objects take to parse.
    Lexer lexer(xref, window);
    lexer.setReadAhead();
    Parser parser(xref, lexer, 0);
    Object obj;
    if (parser.getObj(&obj)->isEOF()) {
        obj.initNull();
    } else {
        // An object that leaves more in its window began elsewhere: its offset is damaged.
        Object rest;
        damaged = damaged || !parser.getObj(&rest)->isEOF();
        rest.free();
    }
    objects[index] = obj;
    ++parsedCount;
}

ObjectStream::~ObjectStream() {
    release();
}

int ObjectStream::dropParsed() {
    if (starts.empty() || parsedCount == 0) {
        return 0;
    }
    int dropped = parsedCount;
    for (int i = 0; i < objectCount; ++i) {
        objects[i].free();
    }
    parsedCount = 0;
    return dropped;
}

void ObjectStream::release() {
    if (objects) {
        for (int i = 0; i < objectCount; ++i) {
            objects[i].free();
        }
        delete[] objects;
    }
    delete[] objectNumbers;
    objects = nullptr;
    objectNumbers = nullptr;
    objectCount = 0;
}

Object* ObjectStream::getObject(int index, int num, Object* obj) {
    // A pair whose number was damaged (-1) takes the one the table gives its place.
    if (index < 0 || index >= objectCount ||
        (objectNumbers[index] != num && objectNumbers[index] != -1)) {
        // The table's index is wrong (a writer that stored it in too few bytes wraps round
        // past 65,535): the stream's own header says where num is.
        int listed = findByNumber(num);
        if (listed < 0 && !headerNumberWrong(index)) {
            return obj->initNull();
        }
        // Not in the header, and the number the header gives that place is not placed there
        // by the table: the header's number is damaged, and the table names the object.
        damaged = damaged || listed < 0;
        index = listed >= 0 ? listed : index;
    }
    if (objects[index].isNone()) {
        parseKept(index);
    }
    return objects[index].copy(obj);
}

Object* XRef::fetchObjectStream(int num, Object* obj) {
    if (fetch(num, 0, obj)->isStream()) {
        return obj;
    }
    obj->free();
    obj->initNull();
    unsigned int found = 0;
    Object copy;
    if (findMisplacedObject(num, 0, &found) && fetchAt(found, num, 0, &copy, 0)) {
        if (copy.isStream()) {
            noteTableRepaired(num);
            *obj = copy;
            return obj;
        }
        copy.free();
    }
    return obj;
}

bool ObjectStream::headerNumberWrong(int index) {
    if (index < 0 || index >= objectCount) {
        return false;
    }
    const XRefSlot* slot = xref->getEntry(objectNumbers[index]);
    if (!slot || slot->type != slotCompressed || (int)slot->offset != streamNum) {
        return true;
    }
    // Placed at another index of this stream: a table whose indexes wrapped round, unless
    // the header lists the number there too (written twice, once in place of another).
    return slot->gen != index && slot->gen >= 0 && slot->gen < objectCount &&
           objectNumbers[slot->gen] == objectNumbers[index];
}

int ObjectStream::findByNumber(int num) {
    if (byNumber.empty()) {
        byNumber.reserve(objectCount);
        for (int i = 0; i < objectCount; ++i) {
            byNumber.push_back({objectNumbers[i], i});
        }
        // Equal numbers keep header order: the first listed is the one taken.
        std::stable_sort(byNumber.begin(), byNumber.end(),
                         [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
                             return a.first < b.first;
                         });
    }
    auto it = std::lower_bound(byNumber.begin(), byNumber.end(), std::make_pair(num, INT_MIN));
    return it != byNumber.end() && it->first == num ? it->second : -1;
}

//------------------------------------------------------------------------

XRef::XRef(BaseStream* str, int rebuild)
    : baseStream(str), startOffset(str->getStart()), fileLength(0), maxSlots(0), entries(nullptr),
      size(0), lastNum(-1), rootNum(-1), rootGen(-1), ok(true), errorCode(0), lastXRefPos(0),
      streamEndPositions(nullptr), streamEndCount(0), encrypted(false), permFlags(0xFFFC),
      ownerPasswordOk(false), fileKeyLength(0), encVersion(0), encAlgorithm((CryptAlgorithm)0),
      fetchNesting(0) {
    memset(fileKey, 0, sizeof(fileKey));
    measureFile(str);

    if (rebuild) {
        if (!constructXRef()) {
            ok = false;
            errorCode = 3;
            return;
        }
    } else {
        unsigned int pos = getStartXref();
        if (pos == 0) {
            ok = false;
            errorCode = 3;
            return;
        }
        // Every section offset is read once: a Prev chain that returns to an earlier
        // section ends there.
        for (;;) {
            if (sectionsRead.count(pos)) {
                error(catSyntaxWarning, -1, "Infinite loop in xref table");
                break;
            }
            sectionsRead.insert(pos);
            unsigned int prevPos = 0;
            bool hasPrev = false;
            if (!readXRef(pos, &prevPos, &hasPrev)) {
                ok = false;
                errorCode = 3;
                return;
            }
            if (!hasPrev) {
                break;
            }
            pos = prevPos;
        }
        Object root;
        if (sectionDamaged) {
            // Rebuilt by scanning, with the damaged entries only where the scan finds nothing.
            std::vector<XRefSlot> damagedTable(entries, entries + size);
            if (!constructXRef(&damagedTable)) {
                ok = false;
                errorCode = 3;
                return;
            }
        } else if (trailerDict.isDict() && trailerDict.dictLookupNF("Root", &root)->isRef()) {
            rootNum = root.getRefNum();
            rootGen = root.getRefGen();
        } else if (!constructXRef()) {
            root.free();
            ok = false;
            errorCode = 3;
            return;
        }
        root.free();
    }
    if (trailerDict.isDict()) {
        trailerDict.getDict()->setXRef(this);
    }
    dropUnusedSlots();
}

XRef::XRef(BaseStream* str, std::shared_ptr<const SharedXRefTable> table)
    : baseStream(str), startOffset(str->getStart()), fileLength(0), maxSlots(0), entries(nullptr),
      sharedSlots(std::move(table)), size(0), lastNum(sharedSlots->lastNum),
      rootNum(sharedSlots->rootNum), rootGen(sharedSlots->rootGen), ok(true), errorCode(0),
      lastXRefPos(sharedSlots->lastXRefPos), streamEndPositions(nullptr), streamEndCount(0),
      encrypted(false), permFlags(0xFFFC), ownerPasswordOk(false), fileKeyLength(0), encVersion(0),
      encAlgorithm((CryptAlgorithm)0), fetchNesting(0) {
    memset(fileKey, 0, sizeof(fileKey));
    measureFile(str);
    // Only the reading of sections and the rebuild write slots, and neither runs here: a copy
    // of a long document's table would cost every worker its size.
    entries = const_cast<XRefSlot*>(sharedSlots->slots.data());
    size = (int)sharedSlots->slots.size();
    try {
        if (!copyDetached(const_cast<Object*>(&sharedSlots->trailer), &trailerDict, this, 0)) {
            trailerDict.free();
            trailerDict.initNull();
        }
    } catch (...) {
        trailerDict.free();
        throw;
    }
}

void XRef::measureFile(BaseStream* str) {
    // The table can hold no more objects than the file could describe; a Size or object
    // number beyond that is damage, not a reason to allocate gigabytes.
    str->setPos(0, -1);
    int endPos = str->getPos();
    fileLength = endPos > (int)startOffset ? (unsigned int)endPos - startOffset : 0;
    unsigned int limit = fileLength < (1u << 20) ? (1u << 20) : fileLength;
    maxSlots = limit > (1u << 27) ? (1 << 27) : (int)limit;
}

std::shared_ptr<const SharedXRefTable> XRef::makeSharedTable() {
    if (!ok || rebuilt || size <= 0) {
        return nullptr;
    }
    auto table = std::make_shared<SharedXRefTable>();
    table->slots.assign(entries, entries + size);
    table->lastNum = lastNum;
    table->rootNum = rootNum;
    table->rootGen = rootGen;
    table->lastXRefPos = lastXRefPos;
    if (!copyDetached(&trailerDict, &table->trailer, nullptr, 0)) {
        return nullptr;
    }
    return table;
}

void XRef::dropUnusedSlots() {
    // Slots past the last one any section set were never set: a number there reads as free
    // whether or not the table reaches it.
    int used = lastNum + 1 > 0 ? lastNum + 1 : 0;
    for (int i = size - 1; i >= used; --i) {
        if (entries[i].type != slotFree || entries[i].offset != kUnsetOffset || entries[i].gen) {
            used = i + 1;
            break;
        }
    }
    if (used >= size || used == 0) {
        return;
    }
    entries = (XRefSlot*)greallocn(entries, used, sizeof(XRefSlot));
    size = used;
}

XRef::~XRef() {
    if (!sharedSlots) {
        gfree(entries);
    }
    trailerDict.free();
    gfree(streamEndPositions);
    for (ObjectStream* os : objStreamCache) {
        delete os;
    }
}

unsigned int XRef::strToUnsigned(const char* s) {
    unsigned int x = 0;
    for (const char* p = s; *p >= '0' && *p <= '9'; ++p) {
        unsigned int d = (unsigned int)(*p - '0');
        if (x > (0xFFFFFFFFu - d) / 10) {
            break;
        }
        x = x * 10 + d;
    }
    return x;
}

unsigned int XRef::getStartXref() {
    char buf[1025];
    baseStream->setPos(1024, -1);
    int n = baseStream->getBlock(buf, 1024);
    if (n < 0) {
        n = 0;
    }
    buf[n] = '\0';
    for (int i = n - 9; i >= 0; --i) {
        if (!strncmp(buf + i, "startxref", 9)) {
            const char* p = buf + i + 9;
            while (*p && isspace((unsigned char)*p)) {
                ++p;
            }
            lastXRefPos = strToUnsigned(p);
            return lastXRefPos;
        }
    }
    return 0;
}

bool XRef::readXRef(unsigned int pos, unsigned int* prevPos, bool* hasPrev) {
    if (pos >= fileLength) {
        return false;
    }
    Parser* parser =
        new Parser(nullptr, new Lexer(nullptr, openWindow(baseStream, startOffset + pos)), 1);
    Object obj;
    bool more = false;
    parser->getObj(&obj, 1);
    if (obj.isCmd("xref")) {
        obj.free();
        more = readXRefTable(parser, pos, prevPos, hasPrev);
    } else if (obj.isInt()) {
        obj.free();
        if (parser->getObj(&obj, 1)->isInt()) {
            obj.free();
            if (parser->getObj(&obj, 1)->isCmd("obj")) {
                obj.free();
                if (parser->getObj(&obj)->isStream()) {
                    more = readXRefStreamSection(obj.getStream(), prevPos, hasPrev);
                }
            }
        }
        obj.free();
    } else {
        obj.free();
    }
    delete parser;
    return more;
}

bool XRef::growTo(int needed, bool exact) {
    if (needed <= size) {
        return true;
    }
    if (needed > maxSlots) {
        return false;
    }
    int newSize = needed;
    if (!exact) {
        long long s = size ? size : 1024;
        while (s < needed) {
            s *= 2;
        }
        newSize = s > maxSlots ? maxSlots : (int)s;
    }
    entries = (XRefSlot*)greallocn(entries, newSize, sizeof(XRefSlot));
    for (int i = size; i < newSize; ++i) {
        entries[i].offset = kUnsetOffset;
        entries[i].gen = 0;
        entries[i].type = slotFree;
    }
    size = newSize;
    return true;
}

void XRef::setSlot(int num, unsigned int offset, int gen, XRefSlotType type) {
    // The newest section is read first, so a slot that is already set keeps its value.
    if (entries[num].offset != kUnsetOffset) {
        return;
    }
    entries[num].offset = offset;
    entries[num].gen = gen;
    entries[num].type = type;
    if (num > lastNum) {
        lastNum = num;
    }
}

bool XRef::readXRefTable(Parser* parser, unsigned int pos, unsigned int* prevPos, bool* hasPrev) {
    (void)pos;
    Object obj;
    for (;;) {
        parser->getObj(&obj, 1);
        if (obj.isCmd("trailer")) {
            obj.free();
            break;
        }
        if (!obj.isInt()) {
            obj.free();
            return false;
        }
        int first = obj.getInt();
        obj.free();
        if (!parser->getObj(&obj, 1)->isInt()) {
            obj.free();
            return false;
        }
        int n = obj.getInt();
        obj.free();
        if (first < 0 || n < 0 || first > INT_MAX - n || !growTo(first + n, false)) {
            return false;
        }
        for (int k = 0; k < n; ++k) {
            if (!parser->getObj(&obj, 1)->isInt()) {
                obj.free();
                return false;
            }
            unsigned int offset = (unsigned int)obj.getInt();
            obj.free();
            if (!parser->getObj(&obj, 1)->isInt()) {
                obj.free();
                return false;
            }
            int gen = obj.getInt();
            obj.free();
            XRefSlotType type;
            parser->getObj(&obj, 1);
            if (obj.isCmd("n")) {
                type = slotUncompressed;
            } else if (obj.isCmd("f")) {
                type = slotFree;
            } else {
                obj.free();
                return false;
            }
            obj.free();
            // Some writers number the first subsection from 1 although it starts with the
            // head of the free list, which belongs to object 0.
            if (k == 0 && first == 1 && offset == 0 && gen == 65535 && type == slotFree) {
                first = 0;
            }
            setSlot(first + k, offset, gen, type);
        }
    }

    if (!parser->getObj(&obj)->isDict()) {
        obj.free();
        return false;
    }
    Object val;
    if (obj.dictLookupNF("Prev", &val)->isInt()) {
        *prevPos = (unsigned int)val.getInt();
        *hasPrev = true;
    } else if (val.isRef()) {
        *prevPos = (unsigned int)val.getRefNum();
        *hasPrev = true;
    }
    val.free();
    if (trailerDict.isNone()) {
        obj.copy(&trailerDict);
    }
    bool good = true;
    if (obj.dictLookupNF("XRefStm", &val)->isInt() && val.getInt() >= 0) {
        unsigned int stmPos = (unsigned int)val.getInt();
        if (!sectionsRead.count(stmPos)) {
            sectionsRead.insert(stmPos);
            unsigned int ignoredPrev = 0;
            bool ignoredHasPrev = false;
            good = readXRef(stmPos, &ignoredPrev, &ignoredHasPrev);
        }
    }
    val.free();
    obj.free();
    return good;
}

bool XRef::readXRefStreamSection(Stream* xrefStr, unsigned int* prevPos, bool* hasPrev) {
    Dict* dict = xrefStr->getDict();
    if (!dict) {
        return false;
    }
    Object obj;
    if (!dict->lookupNF("Size", &obj)->isInt() || obj.getInt() < 0) {
        obj.free();
        return false;
    }
    int newSize = obj.getInt();
    obj.free();
    if (!growTo(newSize, true)) {
        return false;
    }

    int w[3];
    if (!dict->lookupNF("W", &obj)->isArray() || obj.arrayGetLength() < 3) {
        obj.free();
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        Object wi;
        if (!obj.arrayGetNF(i, &wi)->isInt() || wi.getInt() < 0 || wi.getInt() > 4) {
            wi.free();
            obj.free();
            return false;
        }
        w[i] = wi.getInt();
        wi.free();
    }
    obj.free();

    xrefStr->reset();
    bool good = true;
    if (dict->lookupNF("Index", &obj)->isArray()) {
        for (int i = 0; good && i + 1 < obj.arrayGetLength(); i += 2) {
            Object a, b;
            obj.arrayGetNF(i, &a);
            obj.arrayGetNF(i + 1, &b);
            if (!a.isInt() || !b.isInt() || a.getInt() < 0 || b.getInt() < 0) {
                good = false;
            } else {
                good = readXRefStreamEntries(xrefStr, w, a.getInt(), b.getInt());
            }
            a.free();
            b.free();
        }
    } else {
        good = readXRefStreamEntries(xrefStr, w, 0, newSize);
    }
    obj.free();
    // Data that did not decode as it stands may hold wrong entries, and a wrong entry of an
    // object in an object stream leads nowhere: the table is rebuilt by scanning the file
    // once every section is read (see the constructor). The checksum of compressed data is
    // at its end.
    if (good) {
        char rest[4096];
        while (xrefStr->getBlock(rest, (int)sizeof(rest)) > 0) {
        }
        if (FilterStream::chainMetDamage(xrefStr)) {
            error(catSyntaxError, -1, "The cross-reference stream is damaged");
            sectionDamaged = true;
        }
    }
    xrefStr->close();
    if (!good) {
        return false;
    }

    if (dict->lookupNF("Prev", &obj)->isInt()) {
        *prevPos = (unsigned int)obj.getInt();
        *hasPrev = true;
    }
    obj.free();
    if (trailerDict.isNone()) {
        trailerDict.initDict(dict);
    }
    return true;
}

bool XRef::readXRefStreamEntries(Stream* xrefStr, const int w[3], int first, int n) {
    if (first > INT_MAX - n || !growTo(first + n, false)) {
        return false;
    }
    // Rows are read in blocks, a call per byte having cost more than the entries; never past
    // the last row asked for, as the next subsection's rows follow.
    const int rowBytes = w[0] + w[1] + w[2];
    unsigned char buf[4096];
    const int rowsPerBlock = rowBytes > 0 ? (int)sizeof(buf) / rowBytes : n;
    for (int k = 0; k < n;) {
        int rows = n - k < rowsPerBlock ? n - k : rowsPerBlock;
        int got = rowBytes > 0 ? xrefStr->getBlock((char*)buf, rows * rowBytes) : 0;
        bool cut = got < rows * rowBytes;
        if (cut) {
            rows = got / rowBytes;
        }
        const unsigned char* p = buf;
        for (int r = 0; r < rows; ++r, ++k) {
            unsigned int field[3];
            for (int f = 0; f < 3; ++f) {
                unsigned int v = 0;
                for (int j = 0; j < w[f]; ++j) {
                    v = (v << 8) | *p++;
                }
                field[f] = v;
            }
            if (w[0] == 0) {
                field[0] = 1;
            }
            if (field[0] > 2) {
                return false;
            }
            setSlot(first + k, field[1], (int)field[2], (XRefSlotType)field[0]);
        }
        if (cut) {
            return false;
        }
    }
    return true;
}

bool XRef::constructXRef(const std::vector<XRefSlot>* damagedTable) {
    gfree(entries);
    entries = nullptr;
    size = 0;
    lastNum = -1;
    gfree(streamEndPositions);
    streamEndPositions = nullptr;
    streamEndCount = 0;
    int streamEndCapacity = 0;
    ScannedTrailers trailers;

    baseStream->reset();
    forEachLine(baseStream, [&](int pos, int textPos, const char* p) {
        if (!strncmp(p, "trailer", 7)) {
            int resumePos = baseStream->getPos();
            {
                // The parser and its window go before the scan resumes: closing the window
                // puts the file back where it was, and the objects after an early trailer (a
                // linearized file's first one) would be read from the wrong place.
                Parser parser(nullptr,
                              new Lexer(nullptr, openWindow(baseStream, (unsigned int)textPos + 7)),
                              0);
                Object obj;
                parser.getObj(&obj);
                if (obj.isDict()) {
                    // With or without a Root: one without still names Info, Encrypt or ID.
                    trailers.list.push_back({(unsigned int)pos - startOffset, obj});
                    obj = Object();
                }
                obj.free();
            }
            baseStream->setPos((unsigned int)resumePos, 0);
        } else if (*p >= '0' && *p <= '9') {
            int n = 0, gen = 0;
            if (!readObjectHeader(p, &n, &gen)) {
                return;
            }
            if (n >= size) {
                long long want = ((long long)n / 256 + 1) * 256;
                if (want > maxSlots || !growTo((int)want, true)) {
                    // Skip the object rather than lose every other one.
                    error(catSyntaxError, -1, "Bad object number");
                    return;
                }
            }
            if (entries[n].type == slotFree || entries[n].gen <= gen) {
                entries[n].offset = (unsigned int)pos - startOffset;
                entries[n].gen = gen;
                entries[n].type = slotUncompressed;
                if (n > lastNum) {
                    lastNum = n;
                }
            }
        } else if (!strncmp(p, "endstream", 9)) {
            if (streamEndCount == streamEndCapacity) {
                streamEndCapacity += 64;
                streamEndPositions = (unsigned int*)greallocn(streamEndPositions, streamEndCapacity,
                                                              sizeof(unsigned int));
            }
            streamEndPositions[streamEndCount++] = (unsigned int)pos;
        }
    });

    return finishRebuild(trailers.list, damagedTable);
}

bool XRef::finishRebuild(std::vector<ScannedTrailer>& trailers,
                         const std::vector<XRefSlot>* damagedTable) {
    rebuilt = true;
    // What the scan found: cross-reference streams (their dictionaries are trailers too),
    // object streams and catalogs, each with its place in the file.
    std::vector<std::pair<unsigned int, int>> objStms, catalogs;
    for (int num = 0; num <= lastNum && num < size; ++num) {
        if (entries[num].type != slotUncompressed) {
            continue;
        }
        Object obj, type;
        fetch(num, entries[num].gen, &obj);
        Dict* dict = obj.isStream() ? obj.streamGetDict() : obj.isDict() ? obj.getDict() : nullptr;
        if (dict) {
            dict->lookupNF("Type", &type);
            if (obj.isStream() && type.isName("XRef")) {
                trailers.push_back({entries[num].offset, Object()});
                trailers.back().dict.initDict(dict);
            } else if (obj.isStream() && type.isName("ObjStm")) {
                objStms.push_back({entries[num].offset, num});
            } else if (obj.isDict() && type.isName("Catalog")) {
                catalogs.push_back({entries[num].offset, num});
            }
        }
        type.free();
        obj.free();
    }
    std::stable_sort(
        trailers.begin(), trailers.end(),
        [](const ScannedTrailer& a, const ScannedTrailer& b) { return a.pos < b.pos; });

    // The objects inside object streams, oldest stream first so that newer copies win. An
    // encrypted file's streams cannot be read before the password check: they stay unindexed.
    bool encryptedFile = false;
    for (ScannedTrailer& t : trailers) {
        Object enc;
        encryptedFile = encryptedFile || !t.dict.dictLookupNF("Encrypt", &enc)->isNull();
        enc.free();
    }
    std::vector<unsigned int> compressedPos;
    if (!encryptedFile) {
        std::sort(objStms.begin(), objStms.end());
        // An object stream is never inside another: a header that lists one is not followed.
        std::vector<int> streamNums;
        for (const std::pair<unsigned int, int>& os : objStms) {
            streamNums.push_back(os.second);
        }
        std::sort(streamNums.begin(), streamNums.end());
        for (const std::pair<unsigned int, int>& os : objStms) {
            indexObjectStream(os.second, os.first, compressedPos, streamNums);
        }
    }

    // Objects the scan could not place keep a damaged table's entry when it leads into an
    // object stream the scan found; where the scan found the object, the scan is right.
    if (damagedTable) {
        std::set<int> streams;
        for (const std::pair<unsigned int, int>& os : objStms) {
            streams.insert(os.second);
        }
        for (int n = 1; n < (int)damagedTable->size(); ++n) {
            const XRefSlot& slot = (*damagedTable)[n];
            if (slot.type != slotCompressed || !streams.count((int)slot.offset) ||
                (n >= size && !growTo(n + 1, false)) || entries[n].type != slotFree) {
                continue;
            }
            entries[n] = slot;
            if (n > lastNum) {
                lastNum = n;
            }
        }
    }

    // The newest trailer whose Root leads to a dictionary. An encrypted file's compressed
    // catalog cannot be read before the password check (nor should its stream be decoded and
    // kept undecrypted): its trailer is taken on trust.
    auto rootReadable = [&](int num, int gen) {
        if (encryptedFile && num >= 0 && num < size && entries[num].type == slotCompressed) {
            return true;
        }
        return resolvesToDict(num, gen);
    };
    for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
        Object root;
        if (it->dict.dictLookupNF("Root", &root)->isRef() &&
            rootReadable(root.getRefNum(), root.getRefGen())) {
            trailerDict.free();
            it->dict.copy(&trailerDict);
            rootNum = root.getRefNum();
            rootGen = root.getRefGen();
            root.free();
            return true;
        }
        root.free();
    }

    // Otherwise the newest catalog, plain or inside an object stream. Compressed objects are
    // visited stream by stream so that each stream is decoded once.
    long long bestPos = -1;
    int bestNum = -1, bestGen = 0;
    for (const std::pair<unsigned int, int>& c : catalogs) {
        long long p = (long long)c.first << 20;
        if (p > bestPos) {
            bestPos = p;
            bestNum = c.second;
            bestGen = entries[c.second].gen;
        }
    }
    std::vector<std::pair<long long, int>> compressed;
    for (int num = 0; num < (int)compressedPos.size() && num < size; ++num) {
        if (entries[num].type == slotCompressed && compressedPos[num] != kUnsetOffset) {
            // Within one stream a later index is newer.
            compressed.push_back({((long long)compressedPos[num] << 20) + entries[num].gen, num});
        }
    }
    std::sort(compressed.begin(), compressed.end());
    for (const std::pair<long long, int>& c : compressed) {
        Object obj;
        if (c.first > bestPos && xrefFetchIsCatalog(this, c.second, &obj)) {
            bestPos = c.first;
            bestNum = c.second;
            bestGen = 0;
        }
        obj.free();
    }
    if (bestNum < 0) {
        // No catalog anywhere: a trailer's Root, even a broken one, lets the document say
        // what is wrong with its catalog.
        for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
            Object root;
            if (it->dict.dictLookupNF("Root", &root)->isRef()) {
                trailerDict.free();
                it->dict.copy(&trailerDict);
                rootNum = root.getRefNum();
                rootGen = root.getRefGen();
                root.free();
                return true;
            }
            root.free();
        }
        error(catSyntaxError, -1, "Couldn't find trailer dictionary");
        return false;
    }
    error(catSyntaxWarning, -1, "No trailer names the catalog: using object {0:d}", bestNum);
    buildTrailer(bestNum, bestGen, trailers);
    return true;
}

bool XRef::resolvesToDict(int num, int gen) {
    Object obj;
    bool isDict = fetch(num, gen, &obj)->isDict();
    obj.free();
    return isDict;
}

void XRef::buildTrailer(int catalogNum, int catalogGen, std::vector<ScannedTrailer>& trailers) {
    Object dict, val;
    dict.initDict(this);
    dict.dictAdd(copyString("Root"), val.initRef(catalogNum, catalogGen));
    // Each of these from the newest trailer-like dictionary that has it.
    for (const char* key : {"Info", "Encrypt", "ID"}) {
        for (auto it = trailers.rbegin(); it != trailers.rend(); ++it) {
            if (!it->dict.dictLookupNF(key, &val)->isNull()) {
                dict.dictAdd(copyString(key), &val);
                break;
            }
            val.free();
        }
    }
    trailerDict.free();
    trailerDict = dict;
    rootNum = catalogNum;
    rootGen = catalogGen;
}

void XRef::indexObjectStream(int streamNum, unsigned int streamPos,
                             std::vector<unsigned int>& compressedPos,
                             const std::vector<int>& streamNums) {
    std::vector<int> nums = readObjectStreamNumbers(this, streamNum);
    for (int i = 0; i < (int)nums.size(); ++i) {
        int n = nums[i];
        if (n <= 0 || n == streamNum || n >= maxSlots ||
            std::binary_search(streamNums.begin(), streamNums.end(), n)) {
            continue;
        }
        if (n >= size && !growTo(n + 1, false)) {
            continue;
        }
        XRefSlot* e = &entries[n];
        if (n < (int)compressedPos.size() && compressedPos[n] != kUnsetOffset &&
            e->type == slotCompressed && compressedPos[n] > streamPos) {
            continue;
        }
        // A plain copy written after this stream is the newer one.
        if (e->type == slotUncompressed && e->offset != kUnsetOffset && e->offset > streamPos) {
            continue;
        }
        e->offset = (unsigned int)streamNum;
        e->gen = i;
        e->type = slotCompressed;
        if (n >= (int)compressedPos.size()) {
            compressedPos.resize(n + 1, kUnsetOffset);
        }
        compressedPos[n] = streamPos;
        if (n > lastNum) {
            lastNum = n;
        }
    }
}

const XRefSlot* XRef::getEntry(int i) {
    if (i < 0 || i >= size) {
        return nullptr;
    }
    return &entries[i];
}

Object* XRef::fetch(int num, int gen, Object* obj, int depth) {
    if (num < 0 || num >= size || fetchNesting >= kMaxFetchNesting) {
        return obj->initNull();
    }
    ++fetchNesting;
    // A throw (an allocation failure in a filter or an object stream) unwinds past the
    // decrements below; without this a document would lose a nesting level each time.
    NestingUndoOnThrow undo(&fetchNesting);
    XRefSlot* e = &entries[num];
    if (e->type == slotUncompressed && e->offset != kUnsetOffset) {
        // A table entry that leads past the end or to anything but its object is damage that
        // opening the file did not meet (the catalog and page tree were where the table said):
        // the object is looked for where the file holds it. An entry of another generation is
        // another object, unless the file holds this one at its place: then the table's
        // generation is what is wrong.
        const bool sameGen = e->gen == gen;
        unsigned int found = 0;
        if (e->offset < fileLength && fetchAt(e->offset, num, gen, obj, depth)) {
            if (!sameGen) {
                noteTableRepaired(num);
            }
        } else if (!(sameGen && e->offset != 0 && findMisplacedObject(num, gen, &found) &&
                     found != e->offset && fetchAt(found, num, gen, obj, depth))) {
            obj->initNull();
        }
    } else if (e->type == slotCompressed) {
        int streamNum = (int)e->offset;
        // A stream the table places inside an object stream (no stream is) is read where the
        // file holds it, if it does.
        unsigned int plain = 0;
        if (e->offset >= (unsigned int)size || streamNum == num ||
            (entries[streamNum].type != slotUncompressed &&
             !(entries[streamNum].type == slotCompressed &&
               (int)entries[streamNum].offset != streamNum &&
               findMisplacedObject(streamNum, 0, &plain)))) {
            error(catSyntaxError, -1, "Invalid object stream");
            obj->initNull();
        } else {
            ObjectStream* os = getObjectStream(streamNum);
            // An object stream that cannot be read, or was damaged, is treated as a broken
            // table is: a copy of the object the file holds elsewhere (an older revision's) is
            // looked for by scanning it; without one, the stream's own is what there is.
            unsigned int found = 0;
            if ((!os || os->metDamage()) && findMisplacedObject(num, 0, &found) &&
                fetchAt(found, num, 0, obj, depth)) {
                --fetchNesting;
                return obj;
            }
            if (!os) {
                --fetchNesting;
                return obj->initNull();
            }
            int parsedBefore = os->getParsedCount();
            os->getObject(e->gen, num, obj);
            if (os->metDamage() && !objStreamDamaged) {
                // Met in parsing one of its objects, after the stream was read.
                error(catSyntaxWarning, -1, "Object stream {0:d} is damaged", streamNum);
                objStreamDamaged = true;
            }
            if (os->getParsedCount() != parsedBefore) {
                objStreamParsedObjects += os->getParsedCount() - parsedBefore;
                trimObjectStreamCache();
            }
        }
    } else {
        obj->initNull();
    }
    --fetchNesting;
    return obj;
}

bool XRef::fetchAt(unsigned int offset, int num, int gen, Object* obj, int depth) {
    // Read in blocks rather than a virtual call per byte; the lexer lives on the stack, as
    // allocating its buffer for every object costs more than a small object's parse.
    Lexer lexer(this, openWindow(baseStream, startOffset + offset));
    lexer.setReadAhead(1024);
    Parser parser(this, lexer, 1);
    Object o1, o2, o3;
    FreeOnExit free1(&o1), free2(&o2), free3(&o3);
    parser.getObj(&o1, 1);
    parser.getObj(&o2, 1);
    parser.getObj(&o3, 1);
    if (!(o1.isInt() && o1.getInt() == num && o2.isInt() && o2.getInt() == gen &&
          o3.isCmd("obj"))) {
        return false;
    }
    // A file cut inside the object leaves end-of-file, which callers take for null.
    if (parser
            .getObj(obj, 0, encrypted ? fileKey : nullptr, encAlgorithm, fileKeyLength, num, gen,
                    depth)
            ->isEOF()) {
        obj->initNull();
    }
    return true;
}

bool XRef::findMisplacedObject(int num, int gen, unsigned int* offset) {
    if (!headersScanned) {
        // Once per table, and not after a rebuild, whose table came from the same scan.
        headersScanned = true;
        if (rebuilt) {
            return false;
        }
        // A window of its own: the scan may come in the middle of another object's parse.
        std::unique_ptr<Stream> window(openWindow(baseStream, startOffset));
        window->reset();
        forEachLine(window.get(), [&](int pos, int, const char* p) {
            int n = 0, g = 0;
            if (readObjectHeader(p, &n, &g)) {
                // As in a rebuild, a later copy of the same generation is the newer one.
                auto it = objectHeaders.find(n);
                if (it == objectHeaders.end() || it->second.second <= g) {
                    objectHeaders[n] = {(unsigned int)pos - startOffset, g};
                }
            }
        });
    }
    auto it = objectHeaders.find(num);
    if (it == objectHeaders.end() || it->second.second != gen) {
        return false;
    }
    *offset = it->second.first;
    noteTableRepaired(num);
    return true;
}

void XRef::noteTableRepaired(int num) {
    if (!offsetsRepaired) {
        error(catSyntaxWarning, -1, "Object {0:d} is not as the xref table says", num);
        offsetsRepaired = true;
    }
}

ObjectStream* XRef::getObjectStream(int streamNum) {
    auto found = objStreamIndex.find(streamNum);
    if (found != objStreamIndex.end()) {
        objStreamCache.splice(objStreamCache.begin(), objStreamCache, found->second);
        return *found->second;
    }
    if (objStreamsLoading.count(streamNum)) {
        // The stream's own dictionary leads back into it.
        return nullptr;
    }
    objStreamsLoading.insert(streamNum);
    ObjectStream* os = nullptr;
    try {
        os = new ObjectStream(this, streamNum);
    } catch (...) {
        objStreamsLoading.erase(streamNum);
        throw;
    }
    objStreamsLoading.erase(streamNum);
    std::unique_ptr<ObjectStream> owner(os);
    if (!os->isOk()) {
        // Its objects are lost with it, unless copies are found elsewhere (see fetch).
        objStreamDamaged = true;
        return nullptr;
    }
    objStreamCache.push_front(os);
    try {
        objStreamIndex[streamNum] = objStreamCache.begin();
    } catch (...) {
        objStreamCache.pop_front();
        throw;
    }
    owner.release();
    if (os->metDamage() && !objStreamDamaged) {
        error(catSyntaxWarning, -1, "Object stream {0:d} is damaged", streamNum);
        objStreamDamaged = true;
    }
    objStreamParsedObjects += os->getParsedCount();
    objStreamCachedBytes += (long long)os->getByteCount();
    trimObjectStreamCache();
    return os;
}

void XRef::trimObjectStreamCache() {
    // Each object parsed from a stream comes here. Within the stream count and bytes, with the
    // objects over their bound all the newest stream's (which keeps them), none of the passes
    // below would change anything.
    if (objStreamCache.empty() ||
        (objStreamCache.size() <= kObjectStreamCacheSize &&
         objStreamCachedBytes <= kObjectStreamCacheBytes &&
         (objStreamParsedObjects <= kObjectStreamCacheObjects ||
          objStreamParsedObjects == objStreamCache.front()->getParsedCount()))) {
        return;
    }
    // The newest stream keeps its objects: the caller reads from it.
    for (auto it = objStreamCache.rbegin();
         objStreamParsedObjects > kObjectStreamCacheObjects && it != objStreamCache.rend() &&
         *it != objStreamCache.front();
         ++it) {
        objStreamParsedObjects -= (*it)->dropParsed();
    }
    auto evict = [this](std::list<ObjectStream*>::iterator it) {
        ObjectStream* os = *it;
        objStreamCache.erase(it);
        objStreamIndex.erase(os->getStreamNum());
        objStreamParsedObjects -= os->getParsedCount();
        objStreamCachedBytes -= (long long)os->getByteCount();
        delete os;
    };
    // The newest stream always stays.
    while (objStreamCache.size() > 1 && (objStreamCache.size() > kObjectStreamCacheSize ||
                                         objStreamCachedBytes > kObjectStreamCacheBytes)) {
        evict(std::prev(objStreamCache.end()));
    }
    // Objects still parsed beyond their bound are the newest stream's or those of streams
    // parsed whole, which let them go only with themselves: a stream that holds nothing parsed
    // stays, or every page would decode again the streams its reading of a large one pushed out.
    for (auto it = std::prev(objStreamCache.end());
         objStreamParsedObjects > kObjectStreamCacheObjects && it != objStreamCache.begin();) {
        auto older = it--;
        if ((*older)->getParsedCount() > 0) {
            evict(older);
        }
    }
}

Object* XRef::getDocInfo(Object* obj) {
    if (!trailerDict.isDict()) {
        return obj->initNull();
    }
    return trailerDict.dictLookup("Info", obj);
}

Object* XRef::getDocInfoNF(Object* obj) {
    if (!trailerDict.isDict()) {
        return obj->initNull();
    }
    return trailerDict.dictLookupNF("Info", obj);
}

void XRef::setEncryption(int permFlagsA, int ownerPasswordOkA, unsigned char* fileKeyA,
                         int fileKeyLengthA, int encVersionA, CryptAlgorithm encAlgorithmA) {
    encrypted = true;
    permFlags = permFlagsA;
    ownerPasswordOk = ownerPasswordOkA != 0;
    fileKeyLength = fileKeyLengthA < 0 ? 0 : (fileKeyLengthA > 32 ? 32 : fileKeyLengthA);
    memcpy(fileKey, fileKeyA, fileKeyLength);
    encVersion = encVersionA;
    encAlgorithm = encAlgorithmA;
}

bool XRef::okToPrint(int ignoreOwnerPassword) const {
    return (!ignoreOwnerPassword && ownerPasswordOk) || (permFlags & 0x4);
}

bool XRef::okToChange(int ignoreOwnerPassword) const {
    return (!ignoreOwnerPassword && ownerPasswordOk) || (permFlags & 0x8);
}

bool XRef::okToCopy(int ignoreOwnerPassword) const {
    return (!ignoreOwnerPassword && ownerPasswordOk) || (permFlags & 0x10);
}

bool XRef::okToAddNotes(int ignoreOwnerPassword) const {
    return (!ignoreOwnerPassword && ownerPasswordOk) || (permFlags & 0x20);
}

bool XRef::findStreamEnd(unsigned int streamStart, unsigned int* streamEnd) {
    if (getStreamEnd(streamStart, streamEnd)) {
        return true;
    }
    static const char keyword[] = "endstream";
    const size_t keywordLength = sizeof(keyword) - 1;
    std::unique_ptr<Stream> window(openWindow(baseStream, streamStart));
    window->reset();
    char buf[4096];
    unsigned int pos = streamStart;
    size_t matched = 0;
    for (;;) {
        int n = window->getBlock(buf, (int)sizeof(buf));
        if (n <= 0) {
            return false;
        }
        for (int i = 0; i < n; ++i) {
            // No proper prefix of the keyword ends it again: a mismatch restarts at an 'e'.
            if (buf[i] == keyword[matched]) {
                if (++matched == keywordLength) {
                    *streamEnd = pos + (unsigned int)i + 1 - (unsigned int)keywordLength;
                    return true;
                }
            } else {
                matched = buf[i] == 'e' ? 1 : 0;
            }
        }
        pos += (unsigned int)n;
    }
}

bool XRef::getStreamEnd(unsigned int streamStart, unsigned int* streamEnd) {
    if (streamEndCount == 0 || streamEndPositions[streamEndCount - 1] < streamStart) {
        return false;
    }
    int lo = 0, hi = streamEndCount - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (streamEndPositions[mid] < streamStart) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    *streamEnd = streamEndPositions[lo];
    return true;
}
