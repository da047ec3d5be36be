#ifndef JX_PDF_XREF_H
#define JX_PDF_XREF_H

#include "pdf/CryptAlgorithm.h"
#include "pdf/Object.h"

#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class BaseStream;
class Stream;
class ObjectStream;

enum XRefSlotType { slotFree = 0, slotUncompressed = 1, slotCompressed = 2 };

// One object number's place: an offset from the PDF start, or for a compressed object the
// number of its object stream (with its index in `gen`).
struct XRefSlot {
    unsigned int offset;
    int gen;
    XRefSlotType type;
};

// A table read from a file's own sections, for further openings of the same file: they take
// its slots and a copy of its trailer instead of reading every section again. Only read once
// made, from any thread.
struct SharedXRefTable {
    std::vector<XRefSlot> slots;
    int lastNum = -1;
    int rootNum = -1, rootGen = -1;
    unsigned int lastXRefPos = 0;
    Object trailer; // bound to no table

    SharedXRefTable() = default;
    ~SharedXRefTable() { trailer.free(); }
    SharedXRefTable(const SharedXRefTable&) = delete;
    SharedXRefTable& operator=(const SharedXRefTable&) = delete;
};

// The cross-reference table of one document: read from the file's sections, or rebuilt by
// scanning the file when they are missing or damaged. Used by one thread.
class XRef {
public:
    // Reads the sections (or rebuilds the table when `rebuild` is set). May throw
    // GMemException when the table cannot be allocated.
    XRef(BaseStream* str, int rebuild = 0);
    // The table of another opening of the same file (see makeSharedTable), taken without
    // reading the file's sections: its slots are read where the table holds them, which this
    // XRef keeps alive. May throw GMemException.
    XRef(BaseStream* str, std::shared_ptr<const SharedXRefTable> table);
    ~XRef();
    XRef(const XRef&) = delete;
    XRef& operator=(const XRef&) = delete;

    bool isOk() const { return ok; }
    int getErrorCode() const { return errorCode; }

    // Fills `obj` with object `num` `gen`, or a null object when it cannot be had; returns obj.
    Object* fetch(int num, int gen, Object* obj, int depth = 0);
    Object* getCatalog(Object* obj) { return fetch(rootNum, rootGen, obj); }
    Object* getDocInfo(Object* obj);
    Object* getDocInfoNF(Object* obj);

    // Called once the password check succeeded; every object fetched afterwards is decrypted.
    void setEncryption(int permFlagsA, int ownerPasswordOkA, unsigned char* fileKeyA,
                       int fileKeyLengthA, int encVersionA, CryptAlgorithm encAlgorithmA);
    bool isEncrypted() const { return encrypted; }
    int getPermFlags() const { return permFlags; }
    bool okToPrint(int ignoreOwnerPassword = 0) const;
    bool okToChange(int ignoreOwnerPassword = 0) const;
    bool okToCopy(int ignoreOwnerPassword = 0) const;
    bool okToAddNotes(int ignoreOwnerPassword = 0) const;

    // The first "endstream" line at or after `streamStart`, known only after a rebuild.
    bool getStreamEnd(unsigned int streamStart, unsigned int* streamEnd);
    // The same, or without a rebuild the first "endstream" the file holds after streamStart.
    bool findStreamEnd(unsigned int streamStart, unsigned int* streamEnd);

    int getNumObjects() const { return lastNum + 1; }
    unsigned int getLastXRefPos() const { return lastXRefPos; }
    int getRootNum() const { return rootNum; }
    int getRootGen() const { return rootGen; }
    int getSize() const { return size; }
    // Slot `i`, or null when `i` lies outside the table. Read only: the slots may be shared
    // with other openings of the file.
    const XRefSlot* getEntry(int i);
    Object* getTrailerDict() { return &trailerDict; }

    // True once the table was rebuilt by scanning the file.
    bool isRebuilt() const { return rebuilt; }
    // True once an object was read in spite of its entry in the table, from another place or
    // of another generation (see fetch): the table was wrong, though good enough to open the
    // document.
    bool hasRepairedOffsets() const { return offsetsRepaired; }
    // True once an object stream could not be read, or its data could not be decoded as it
    // stands: the objects it holds may be lost or wrong.
    bool hasDamagedObjectStream() const { return objStreamDamaged; }
    // This table for further openings of its file; null when it was rebuilt (a rebuild reads
    // the file again with its reports) or its trailer holds what cannot be copied.
    std::shared_ptr<const SharedXRefTable> makeSharedTable();

    // A dictionary the rebuild treats as a trailer: after a "trailer" keyword, or a
    // cross-reference stream's. pos orders them: the one furthest into the file is newest.
    struct ScannedTrailer {
        unsigned int pos;
        Object dict;
    };

    // Object stream num into obj: where the table's entry gives no stream (one that places it
    // inside another object stream, say), a plain copy found by scanning the file, with a
    // note that the table was repaired.
    Object* fetchObjectStream(int num, Object* obj);

    // Leading decimal digits of `s`, stopping before a digit that would overflow 32 bits.
    static unsigned int strToUnsigned(const char* s);

private:
    // The file's length and the table's limit that follows from it.
    void measureFile(BaseStream* str);
    unsigned int getStartXref();
    bool readXRef(unsigned int pos, unsigned int* prevPos, bool* hasPrev);
    bool readXRefTable(class Parser* parser, unsigned int pos, unsigned int* prevPos,
                       bool* hasPrev);
    bool readXRefStreamSection(Stream* xrefStr, unsigned int* prevPos, bool* hasPrev);
    bool readXRefStreamEntries(Stream* xrefStr, const int w[3], int first, int n);
    // Rebuilds the table by scanning the file. `damagedTable`, when given, is what the file's
    // own sections said: objects the scan could not place keep its entries into the object
    // streams the scan found (an encrypted file's streams cannot be read before its password
    // check, so a scan finds none of their objects).
    bool constructXRef(const std::vector<XRefSlot>* damagedTable = nullptr);
    // Parses object num gen at the offset into obj: false, with obj untouched, when the file
    // holds anything else there.
    bool fetchAt(unsigned int offset, int num, int gen, Object* obj, int depth);
    // Where the file holds object num gen, from one scan of the file for object headers made
    // at the first call; false when it holds none.
    bool findMisplacedObject(int num, int gen, unsigned int* offset);
    // Warns, once, that an object was read in spite of its entry.
    void noteTableRepaired(int num);
    // After the line scan: indexes the objects inside the object streams it found and picks
    // the trailer and catalog. False when no catalog can be found.
    bool finishRebuild(std::vector<ScannedTrailer>& trailers,
                       const std::vector<XRefSlot>* damagedTable);
    // streamNums: the object streams the scan found, sorted; none of them is indexed.
    void indexObjectStream(int streamNum, unsigned int streamPos,
                           std::vector<unsigned int>& compressedPos,
                           const std::vector<int>& streamNums);
    bool resolvesToDict(int num, int gen);
    void buildTrailer(int catalogNum, int catalogGen, std::vector<ScannedTrailer>& trailers);
    // Grows the table to cover `needed` slots, in doubling steps; false when that would pass
    // the limit for this file.
    bool growTo(int needed, bool exact);
    void setSlot(int num, unsigned int offset, int gen, XRefSlotType type);
    // Gives back the slots the table's doubling growth left past the last used one: every
    // document copy holds a table.
    void dropUnusedSlots();
    // The parsed object stream `streamNum`, from the cache or loaded into it; null when it
    // cannot be read or leads back into itself.
    ObjectStream* getObjectStream(int streamNum);
    // Drops the least recently used streams beyond the cache's bounds.
    void trimObjectStreamCache();

    BaseStream* baseStream;
    unsigned int startOffset;
    unsigned int fileLength;
    int maxSlots;
    XRefSlot* entries; // owned unless they are sharedSlots'
    std::shared_ptr<const SharedXRefTable> sharedSlots;
    int size;
    int lastNum;
    int rootNum, rootGen;
    bool ok;
    int errorCode;
    Object trailerDict;
    unsigned int lastXRefPos;
    unsigned int* streamEndPositions;
    int streamEndCount;
    // Decoded object streams, most recently used first, found by stream number. Pages
    // interleave objects from several streams (page, resources, fonts), and opening a
    // document walks every page once, so a few remembered streams would be decoded again
    // and again.
    std::list<ObjectStream*> objStreamCache;
    std::unordered_map<int, std::list<ObjectStream*>::iterator> objStreamIndex;
    long long objStreamParsedObjects = 0;
    long long objStreamCachedBytes = 0;
    std::set<int> objStreamsLoading;
    std::set<unsigned int> sectionsRead;
    bool encrypted;
    int permFlags;
    bool ownerPasswordOk;
    unsigned char fileKey[32];
    int fileKeyLength;
    int encVersion;
    CryptAlgorithm encAlgorithm;
    int fetchNesting;
    bool rebuilt = false;
    // The object headers the file holds, each number's newest: offset and generation.
    std::unordered_map<int, std::pair<unsigned int, int>> objectHeaders;
    bool headersScanned = false;
    bool offsetsRepaired = false;
    bool objStreamDamaged = false;
    // A section's data decoded in full but failed its checksum: its entries may be wrong.
    bool sectionDamaged = false;
};

#endif
