#include "pdf/XRef.h"

#include "pdf/Stream.h"
#include "pdf/Error.h"
#include "pdf/Lexer.h"
#include "pdf/Parser.h"
#include "pdf/gmem.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

namespace {

const unsigned int kUnsetOffset = 0xFFFFFFFFu;
// Nested fetches happen only through stream lengths and object streams; a deeper chain is a
// reference loop in a damaged file.
const int kMaxFetchNesting = 64;
const int kMaxObjectsInStream = 1000000;

// A window on the base stream from `start` to the end of the data, without a dictionary.
Stream* openWindow(BaseStream* base, unsigned int start) {
    Object noDict;
    noDict.initNull();
    return base->makeSubStream(start, 0, 0, &noDict);
}

} // namespace

// The decoded content of one object stream.
class ObjectStream {
public:
    ObjectStream(XRef* xref, int streamNumA);
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    bool isOk() const { return ok; }
    int getStreamNum() const { return streamNum; }
    Object* getObject(int index, int num, Object* obj);

private:
    int streamNum;
    int objectCount = 0;
    Object* objects = nullptr;
    int* objectNumbers = nullptr;
    bool ok = false;
};

ObjectStream::ObjectStream(XRef* xref, int streamNumA) : streamNum(streamNumA) {
    Object objStr;
    if (!xref->fetch(streamNum, 0, &objStr)->isStream()) {
        objStr.free();
        return;
    }
    Object obj;
    int n = 0, first = 0;
    bool good = true;
    if (!objStr.streamGetDict()->lookup("N", &obj)->isInt() || obj.getInt() <= 0) {
        good = false;
    } else {
        n = obj.getInt();
    }
    obj.free();
    if (!objStr.streamGetDict()->lookup("First", &obj)->isInt() || obj.getInt() < 0) {
        good = false;
    } else {
        first = obj.getInt();
    }
    obj.free();
    if (good && n > kMaxObjectsInStream) {
        error(catSyntaxError, -1, "Too many objects in an object stream");
        good = false;
    }
    if (!good) {
        objStr.free();
        return;
    }

    Stream* str = objStr.getStream();
    objStr.streamReset();

    // Read the header pairs before allocating anything, so that a count the data does not
    // back costs nothing.
    std::vector<int> nums, offsets;
    Object noDict;
    noDict.initNull();
    EmbedStream* header = new EmbedStream(str, &noDict, 1, (unsigned int)first);
    Parser* parser = new Parser(xref, new Lexer(xref, header), 0);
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
    delete parser;
    if (!good) {
        objStr.streamClose();
        objStr.free();
        return;
    }

    for (int skip = offsets[0]; skip > 0; --skip) {
        if (str->getChar() == -1) {
            break;
        }
    }

    objects = new Object[n];
    objectNumbers = new int[n];
    objectCount = n;
    for (int i = 0; i < n; ++i) {
        objectNumbers[i] = nums[i];
        bool limited = i + 1 < n;
        unsigned int length = limited ? (unsigned int)(offsets[i + 1] - offsets[i]) : 0;
        noDict.initNull();
        EmbedStream* window = new EmbedStream(str, &noDict, limited ? 1 : 0, length);
        parser = new Parser(xref, new Lexer(xref, window), 0);
        parser->getObj(&objects[i]);
        while (window->getChar() != -1) {
        }
        delete parser;
    }
    objStr.streamClose();
    objStr.free();
    ok = true;
}

ObjectStream::~ObjectStream() {
    if (objects) {
        for (int i = 0; i < objectCount; ++i) {
            objects[i].free();
        }
        delete[] objects;
    }
    delete[] objectNumbers;
}

Object* ObjectStream::getObject(int index, int num, Object* obj) {
    if (index < 0 || index >= objectCount || objectNumbers[index] != num) {
        return obj->initNull();
    }
    return objects[index].copy(obj);
}

//------------------------------------------------------------------------

XRef::XRef(BaseStream* str, int rebuild)
    : baseStream(str), startOffset(str->getStart()), fileLength(0), maxSlots(0), entries(nullptr),
      size(0), lastNum(-1), rootNum(-1), rootGen(-1), ok(true), errorCode(0), lastXRefPos(0),
      streamEndPositions(nullptr), streamEndCount(0), cachedObjStream(nullptr), encrypted(false),
      permFlags(0xFFFC), ownerPasswordOk(false), fileKeyLength(0), encVersion(0),
      encAlgorithm((CryptAlgorithm)0), fetchNesting(0) {
    memset(fileKey, 0, sizeof(fileKey));

    // The table can hold no more objects than the file could describe; a Size or object
    // number beyond that is damage, not a reason to allocate gigabytes.
    str->setPos(0, -1);
    int endPos = str->getPos();
    fileLength = endPos > (int)startOffset ? (unsigned int)endPos - startOffset : 0;
    unsigned int limit = fileLength < (1u << 20) ? (1u << 20) : fileLength;
    maxSlots = limit > (1u << 27) ? (1 << 27) : (int)limit;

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
        if (trailerDict.isDict() && trailerDict.dictLookupNF("Root", &root)->isRef()) {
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
}

XRef::~XRef() {
    gfree(entries);
    trailerDict.free();
    gfree(streamEndPositions);
    delete cachedObjStream;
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
    for (int k = 0; k < n; ++k) {
        unsigned int field[3];
        for (int f = 0; f < 3; ++f) {
            unsigned int v = 0;
            for (int j = 0; j < w[f]; ++j) {
                int c = xrefStr->getChar();
                if (c == -1) {
                    return false;
                }
                v = (v << 8) | (unsigned int)c;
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
    return true;
}

bool XRef::constructXRef() {
    gfree(entries);
    entries = nullptr;
    size = 0;
    gfree(streamEndPositions);
    streamEndPositions = nullptr;
    streamEndCount = 0;
    int streamEndCapacity = 0;
    bool gotRoot = false;

    baseStream->reset();
    char buf[256];
    for (;;) {
        int pos = baseStream->getPos();
        if (!baseStream->getLine(buf, sizeof(buf))) {
            break;
        }
        char* p = buf;
        while (*p && Lexer::isSpace(*p & 0xff)) {
            ++p;
        }
        if (!strncmp(p, "trailer", 7)) {
            int resumePos = baseStream->getPos();
            Parser parser(
                nullptr,
                new Lexer(nullptr,
                          openWindow(baseStream, (unsigned int)pos + (unsigned int)(p - buf) + 7)),
                0);
            Object obj, root;
            parser.getObj(&obj);
            if (obj.isDict() && obj.dictLookupNF("Root", &root)->isRef()) {
                trailerDict.free();
                trailerDict = obj;
                obj = Object();
                rootNum = root.getRefNum();
                rootGen = root.getRefGen();
                gotRoot = true;
            }
            root.free();
            obj.free();
            baseStream->setPos((unsigned int)resumePos, 0);
        } else if (*p >= '0' && *p <= '9') {
            long long num = 0;
            while (*p >= '0' && *p <= '9') {
                num = num * 10 + (*p++ - '0');
                if (num > INT_MAX) {
                    break;
                }
            }
            if (num <= 0 || num > INT_MAX || !isspace((unsigned char)*p)) {
                continue;
            }
            while (*p && isspace((unsigned char)*p)) {
                ++p;
            }
            if (!(*p >= '0' && *p <= '9')) {
                continue;
            }
            long long gen = 0;
            while (*p >= '0' && *p <= '9') {
                gen = gen * 10 + (*p++ - '0');
                if (gen > INT_MAX) {
                    break;
                }
            }
            if (gen > INT_MAX || !isspace((unsigned char)*p)) {
                continue;
            }
            while (*p && isspace((unsigned char)*p)) {
                ++p;
            }
            if (strncmp(p, "obj", 3)) {
                continue;
            }
            int n = (int)num;
            if (n >= size) {
                long long want = ((long long)n / 256 + 1) * 256;
                if (want > maxSlots || !growTo((int)want, true)) {
                    // Skip the object rather than lose every other one.
                    error(catSyntaxError, -1, "Bad object number");
                    continue;
                }
            }
            if (entries[n].type == slotFree || entries[n].gen <= (int)gen) {
                entries[n].offset = (unsigned int)pos - startOffset;
                entries[n].gen = (int)gen;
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
    }

    if (!gotRoot) {
        error(catSyntaxError, -1, "Couldn't find trailer dictionary");
        return false;
    }
    return true;
}

XRefSlot* XRef::getEntry(int i) {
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
    XRefSlot* e = &entries[num];
    if (e->type == slotUncompressed && e->gen == gen && e->offset != kUnsetOffset &&
        e->offset < fileLength) {
        Parser parser(this, new Lexer(this, openWindow(baseStream, startOffset + e->offset)), 1);
        Object o1, o2, o3;
        parser.getObj(&o1, 1);
        parser.getObj(&o2, 1);
        parser.getObj(&o3, 1);
        if (o1.isInt() && o1.getInt() == num && o2.isInt() && o2.getInt() == gen &&
            o3.isCmd("obj")) {
            parser.getObj(obj, 0, encrypted ? fileKey : nullptr, encAlgorithm, fileKeyLength, num,
                          gen, depth);
        } else {
            obj->initNull();
        }
        o1.free();
        o2.free();
        o3.free();
    } else if (e->type == slotCompressed) {
        int streamNum = (int)e->offset;
        if (e->offset >= (unsigned int)size || entries[streamNum].type != slotUncompressed) {
            error(catSyntaxError, -1, "Invalid object stream");
            obj->initNull();
        } else {
            if (!cachedObjStream || cachedObjStream->getStreamNum() != streamNum) {
                if (objStreamsLoading.count(streamNum)) {
                    // The stream's own dictionary leads back into it.
                    --fetchNesting;
                    return obj->initNull();
                }
                objStreamsLoading.insert(streamNum);
                ObjectStream* os = nullptr;
                try {
                    os = new ObjectStream(this, streamNum);
                } catch (...) {
                    objStreamsLoading.erase(streamNum);
                    --fetchNesting;
                    throw;
                }
                objStreamsLoading.erase(streamNum);
                if (!os->isOk()) {
                    delete os;
                    --fetchNesting;
                    return obj->initNull();
                }
                delete cachedObjStream;
                cachedObjStream = os;
            }
            cachedObjStream->getObject(e->gen, num, obj);
        }
    } else {
        obj->initNull();
    }
    --fetchNesting;
    return obj;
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
