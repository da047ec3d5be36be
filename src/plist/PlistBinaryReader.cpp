/*
 * Decodes a binary property list held in memory into an Object tree. parse reads the fixed trailer
 * at the end first, since it gives the field widths and the place of the offset table; then it
 * decodes that table, and parseBinary recurses from object 0, turning references into positions
 * through objectOffset. PlistHelperData carries both tables along with the count of parsed values
 * and the chain of open containers, which bound the recursion. Malformed input ends in a thrown
 * Error.
 */
#include "plist/PlistBinaryReader.h"

#include "foundation/jx_utf8.h"
#include "plist/PlistReader.h"

#include <algorithm>
#include <cstring>

namespace Plist {

namespace {

constexpr int kTrailerSize = 32;

// Big-endian field of n bytes: its low 64 bits.
uint64_t readBigEndian(const std::vector<unsigned char>& bytes, int64_t start, int64_t n) {
    // getRange throws if the field runs past the end, so the loop below indexes only bytes that
    // exist.
    std::vector<unsigned char> field = PlistBinaryHelper::getRange(bytes, start, n);
    uint64_t v = 0;
    // A 16-byte field starts at index 8, skipping its high half. Shorter fields are read whole: 01
    // 02 gives 258.
    int64_t first = n > 8 ? n - 8 : 0;
    for (int64_t i = first; i < n; ++i) {
        v = (v << 8) | field[i];
    }
    return v;
}

// Turns an object reference into a position inside the object table. Callers rely on the check to
// index the marker byte there directly.
int64_t objectOffset(const PlistHelperData& d, int32_t objRef) {
    if (objRef < 0 || static_cast<size_t>(objRef) >= d._offsetTable.size()) {
        throw Error("Plist: object reference out of range");
    }
    int64_t offset = d._offsetTable[objRef];
    // Offsets that parseOffsetTable stored as -1 are rejected here, so a bad entry does harm only
    // when something refers to it.
    if (offset < 0 || offset >= static_cast<int64_t>(d._objectTable.size())) {
        throw Error("Out of bounds getRange");
    }
    return offset;
}

} // namespace

// ---- helper ----

std::vector<unsigned char> PlistBinaryHelper::getRange(const std::vector<unsigned char>& bytes,
                                                       int64_t start, int64_t length) {
    int64_t size = static_cast<int64_t>(bytes.size());
    // Comparing length with size - start avoids the sum start + length, which could overflow. An
    // empty range at the very end is allowed.
    if (start < 0 || length < 0 || start > size || length > size - start) {
        throw Error("Out of bounds getRange");
    }
    return std::vector<unsigned char>(bytes.begin() + start, bytes.begin() + start + length);
}

std::vector<unsigned char> PlistBinaryHelper::getRange(const unsigned char* bytes, int64_t start,
                                                       int64_t length) {
    // This overload can't know how large the buffer is, so the caller must have checked the upper
    // bound, as parse does.
    if (bytes == nullptr || start < 0 || length < 0) {
        throw Error("Out of bounds getRange");
    }
    return std::vector<unsigned char>(bytes + start, bytes + start + length);
}

std::vector<unsigned char>
PlistBinaryHelper::regulateNullBytes(const std::vector<unsigned char>& bytes,
                                     unsigned int minBytes) {
    // Only the tail changes: {5, 0, 0} with minBytes 1 becomes {5}, and {5} with minBytes 4
    // becomes {5, 0, 0, 0}. For a little-endian number these are the high bytes, so its value
    // stays the same. Nonzero bytes beyond minBytes are kept.
    std::vector<unsigned char> out(bytes);
    while (out.size() > minBytes && !out.empty() && out.back() == 0) {
        out.pop_back();
    }
    while (out.size() < minBytes) {
        out.push_back(0);
    }
    return out;
}

double PlistBinaryHelper::bytesToDouble(const std::vector<unsigned char>& bytes,
                                        bool littleEndian) {
    unsigned char raw[8] = {};
    for (size_t i = 0; i < 8 && i < bytes.size(); ++i) {
        // raw is filled lowest byte first, the order memcpy needs on a little-endian host.
        // Big-endian input is reversed: with 4 bytes, raw[0] takes bytes[3] and raw[4] to raw[7]
        // stay zero. Of more than 8 bytes only the first 8 count.
        raw[i] = littleEndian ? bytes[i] : bytes[bytes.size() > 8 ? 7 - i : bytes.size() - 1 - i];
    }
    double v;
    memcpy(&v, raw, sizeof v);
    return v;
}

std::vector<unsigned char> PlistBinaryHelper::doubleToBytes(double value, bool littleEndian) {
    std::vector<unsigned char> out(8);
    memcpy(out.data(), &value, 8);
    // The copied bytes are taken to be in little-endian host order, so only big-endian output
    // needs reversing: 1.0 then starts with 3F F0.
    if (!littleEndian) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}

// ---- reader ----

void PlistBinaryReader::parse(const char* data, int64_t size, Object& out) {
    // With at least 32 bytes present, size - kTrailerSize below can't be negative.
    if (data == nullptr || size < kTrailerSize) {
        throw Error("Out of bounds getRange");
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    PlistHelperData d;
    parseTrailer(d, PlistBinaryHelper::getRange(bytes, size - kTrailerSize, kTrailerSize));
    int64_t tableEnd = size - kTrailerSize;
    // The pointer form of getRange doesn't know the buffer's size, so this check is what keeps the
    // next two ranges inside the data.
    if (d._offsetTableOffset < 0 || d._offsetTableOffset > tableEnd) {
        throw Error("Out of bounds getRange");
    }
    // The object table starts at byte 0 of the file, header included, so the file offsets in the
    // offset table index it without adjustment.
    d._objectTable = PlistBinaryHelper::getRange(bytes, 0, d._offsetTableOffset);
    parseOffsetTable(d, PlistBinaryHelper::getRange(bytes, d._offsetTableOffset,
                                                    tableEnd - d._offsetTableOffset));
    // The tree is built in a local and moved at the end, so out keeps its old value when parsing
    // throws.
    Object root = parseBinary(d, 0);
    out = std::move(root);
}

void PlistBinaryReader::parseTrailer(PlistHelperData& d, const std::vector<unsigned char>& t) {
    if (t.size() < static_cast<size_t>(kTrailerSize)) {
        throw Error("Out of bounds getRange");
    }
    // Fields sit at fixed places in the trailer: byte 6 is the width of an offset, byte 7 the
    // width of a reference, and bytes 24 to 31 hold the start of the offset table.
    d._offsetByteSize = t[6];
    d._objRefSize = t[7];
    d._refCount = static_cast<int32_t>(readBigEndian(t, 12, 4) & 0x7FFFFFFF);
    uint64_t tableOffset = readBigEndian(t, 24, 8);
    // A width of 0 would lead to a division by zero in parseOffsetTable and getRefsForContainers.
    // The last test keeps the cast below from turning negative.
    if (d._offsetByteSize < 1 || d._offsetByteSize > 8 || d._objRefSize < 1 || d._objRefSize > 8 ||
        tableOffset > static_cast<uint64_t>(INT64_MAX)) {
        throw Error("Plist: invalid trailer");
    }
    d._offsetTableOffset = static_cast<int64_t>(tableOffset);
}

void PlistBinaryReader::parseOffsetTable(PlistHelperData& d,
                                         const std::vector<unsigned char>& table) {
    // The number of entries follows from the table's size, and a partial entry at the end is
    // dropped: 10 bytes at width 4 give 2 entries.
    int64_t n = static_cast<int64_t>(table.size()) / d._offsetByteSize;
    d._offsetTable.clear();
    d._offsetTable.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // The low 32 bits of each entry; entries that do not fit fail when used.
        uint64_t v = readBigEndian(table, i * d._offsetByteSize, d._offsetByteSize);
        d._offsetTable.push_back(v > INT32_MAX ? -1 : static_cast<int32_t>(v));
    }
}

Object PlistBinaryReader::parseBinary(PlistHelperData& d, int32_t objRef) {
    int64_t pos = objectOffset(d, objRef);
    // This counts visits, not distinct objects, because a shared object is parsed again for each
    // reference to it. Without the limit, a chain of arrays that each name the next one twice
    // would double the work at every level: 30 levels make about a billion values.
    if (++d._parsed > kPlistMaxValuesFloor +
                          kPlistMaxValuesPerObject * static_cast<int64_t>(d._offsetTable.size())) {
        throw Error("Plist: too many values");
    }
    unsigned char marker = d._objectTable[pos];
    // The high four bits select the type; the low four carry a size or count, or tell apart the
    // simple values in the 0x00 group.
    switch (marker & 0xF0) {
    case 0x00:
        if (marker == 0x00) {
            throw Error("Plist: null byte encountered, unsure how to parse");
        }
        if (marker == 0x0F) {
            throw Error("Plist: fill byte encountered, unsure how to parse");
        }
        if (marker == 0x08 || marker == 0x09) {
            return Object(parseBinaryBool(d, pos));
        }
        throw Error(std::string("Plist: unknown header ") + static_cast<char>(marker));
    case 0x10: {
        int32_t n = 0;
        return Object(parseBinaryInt(d, pos, n));
    }
    case 0x20:
        return Object(parseBinaryReal(d, pos));
    case 0x30:
        return Object(parseBinaryDate(d, pos));
    case 0x40:
        return Object(parseBinaryByteArray(d, pos));
    case 0x50:
        return Object(parseBinaryString(d, pos));
    case 0x60:
        return Object(parseBinaryUnicode(d, pos));
    case 0xA0:
    case 0xD0: {
        // _path lists the containers being parsed, from the root down to this one. Finding objRef
        // there means a cycle that would recurse without end; the same container used twice side
        // by side is fine, because it was popped in between.
        if (std::find(d._path.begin(), d._path.end(), objRef) != d._path.end()) {
            throw Error("Plist: container refers to itself");
        }
        // Each level uses native stack, so the depth is capped even when there is no cycle.
        if (d._path.size() >= static_cast<size_t>(kPlistMaxDepth)) {
            throw Error("Plist: nesting too deep");
        }
        // The push must come before the children are parsed, so that they can see this container.
        // A throw skips the pop, which does no harm because parse drops d with the exception.
        d._path.push_back(objRef);
        Object value = (marker & 0xF0) == 0xA0 ? Object(parseBinaryArray(d, objRef))
                                               : Object(parseBinaryDictionary(d, objRef));
        d._path.pop_back();
        return value;
    }
    default:
        throw Error("This type is not supported");
    }
}

integer_type PlistBinaryReader::parseBinaryInt(const PlistHelperData& d, int64_t headerPosition,
                                               int32_t& intByteCount) {
    unsigned char marker = PlistBinaryHelper::getRange(d._objectTable, headerPosition, 1)[0];
    // The low four bits are a power of two: 0x10 means 1 byte, 0x11 means 2, 0x13 means 8. The
    // largest, 32768 bytes, is still checked against the table by readBigEndian. intByteCount
    // tells getCount how far to skip.
    int64_t n = int64_t(1) << (marker & 0x0F);
    intByteCount = static_cast<int32_t>(n);
    // 1, 2 and 4 bytes are unsigned; 8 bytes signed; longer ones give their low 64 bits.
    return static_cast<integer_type>(readBigEndian(d._objectTable, headerPosition + 1, n));
}

real_type PlistBinaryReader::parseBinaryReal(const PlistHelperData& d, int64_t headerPosition) {
    unsigned char marker = PlistBinaryHelper::getRange(d._objectTable, headerPosition, 1)[0];
    int64_t n = int64_t(1) << (marker & 0x0F);
    // Marker 0x22 holds a 4-byte float, which is widened on return, and 0x23 an 8-byte double.
    // Going through an integer puts the big-endian bytes into host order before memcpy
    // reinterprets them.
    if (n == 4) {
        uint32_t bits = static_cast<uint32_t>(readBigEndian(d._objectTable, headerPosition + 1, 4));
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (n != 8) {
        throw Error("Plist: unsupported real size");
    }
    uint64_t bits = readBigEndian(d._objectTable, headerPosition + 1, 8);
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

Date PlistBinaryReader::parseBinaryDate(const PlistHelperData& d, int64_t headerPosition) {
    // The size bits of the marker are not looked at: a date is read as a big-endian double of 8
    // bytes, counted in seconds from the start of 2001.
    uint64_t bits = readBigEndian(d._objectTable, headerPosition + 1, 8);
    double seconds;
    memcpy(&seconds, &bits, sizeof seconds);
    Date date;
    date.setTimeFromAppleEpoch(seconds);
    return date;
}

boolean_type PlistBinaryReader::parseBinaryBool(const PlistHelperData& d, int64_t headerPosition) {
    unsigned char marker = PlistBinaryHelper::getRange(d._objectTable, headerPosition, 1)[0];
    return marker == 0x09;
}

int64_t PlistBinaryReader::getCount(const PlistHelperData& d, int64_t headerPosition,
                                    unsigned char headerByte, int64_t& startOffset) {
    unsigned char low = headerByte & 0x0F;
    // Counts up to 14 fit in the marker: 0x53 is a string of 3 bytes starting right after it.
    if (low < 15) {
        startOffset = headerPosition + 1;
        return low;
    }
    unsigned char intMarker = PlistBinaryHelper::getRange(d._objectTable, headerPosition + 1, 1)[0];
    // A low half of 15 means that an integer object with the count follows. For 5F 10 14 the count
    // is 20 and the contents start at headerPosition + 3: two markers and one count byte.
    if ((intMarker & 0xF0) != 0x10) {
        throw Error("Plist: count expected after marker");
    }
    int32_t intBytes = 0;
    integer_type count = parseBinaryInt(d, headerPosition + 1, intBytes);
    startOffset = headerPosition + 2 + intBytes;
    // An 8-byte count can be negative, hence the first test. The upper bound also keeps the
    // doubling in parseBinaryUnicode and getRefsForContainers from overflowing.
    if (count < 0 || count > static_cast<integer_type>(d._objectTable.size())) {
        // Every counted item takes at least one byte of the table.
        throw Error("Out of bounds getRange");
    }
    return count;
}

string_type PlistBinaryReader::parseBinaryString(const PlistHelperData& d, int64_t headerPosition) {
    int64_t start = 0;
    // The marker is indexed without a check, so headerPosition must come from objectOffset, as it
    // does in parseBinary.
    int64_t count = getCount(d, headerPosition, d._objectTable[headerPosition], start);
    std::vector<unsigned char> bytes = PlistBinaryHelper::getRange(d._objectTable, start, count);
    return string_type(bytes.begin(), bytes.end());
}

string_type PlistBinaryReader::parseBinaryUnicode(const PlistHelperData& d,
                                                  int64_t headerPosition) {
    int64_t start = 0;
    // count is in 16-bit units, not bytes, so the range read is twice as long.
    int64_t count = getCount(d, headerPosition, d._objectTable[headerPosition], start);
    std::vector<unsigned char> bytes =
        PlistBinaryHelper::getRange(d._objectTable, start, count * 2);
    string_type out;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t unit = (bytes[2 * i] << 8) | bytes[2 * i + 1];
        // A high surrogate needs a following unit to pair with; testing i + 1 < count keeps the
        // look-ahead inside bytes.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            uint32_t next = (bytes[2 * i + 2] << 8) | bytes[2 * i + 3];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
                // then skips the low half, which has been used.
                jx_utf8_append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner is no character: U+FFFD stands in.
        jx_utf8_append(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

data_type PlistBinaryReader::parseBinaryByteArray(const PlistHelperData& d,
                                                  int64_t headerPosition) {
    int64_t start = 0;
    int64_t count = getCount(d, headerPosition, d._objectTable[headerPosition], start);
    std::vector<unsigned char> bytes = PlistBinaryHelper::getRange(d._objectTable, start, count);
    return data_type(bytes.begin(), bytes.end());
}

std::vector<int32_t> PlistBinaryReader::getRefsForContainers(const PlistHelperData& d,
                                                             int32_t objRef) {
    int64_t pos = objectOffset(d, objRef);
    unsigned char marker = d._objectTable[pos];
    int64_t start = 0;
    int64_t count = getCount(d, pos, marker, start);
    // A dictionary's count is in pairs, and its list holds all key references followed by all
    // value references.
    int64_t refs = (marker & 0xF0) == 0xD0 ? count * 2 : count;
    // Checks the whole list against the table before anything is allocated for it.
    PlistBinaryHelper::getRange(d._objectTable, start, 0);
    // Dividing the bytes left by the width gives the number of references that fit: 10 bytes at
    // width 2 hold 5.
    if (refs > (static_cast<int64_t>(d._objectTable.size()) - start) / d._objRefSize) {
        throw Error("Out of bounds getRange");
    }
    std::vector<int32_t> list;
    list.reserve(static_cast<size_t>(refs));
    for (int64_t i = 0; i < refs; ++i) {
        uint64_t ref = readBigEndian(d._objectTable, start + i * d._objRefSize, d._objRefSize);
        // The comparison uses the full 64-bit value; narrowing first could wrap a huge reference
        // into a valid index.
        if (ref >= d._offsetTable.size()) {
            throw Error("Plist: object reference out of range");
        }
        list.push_back(static_cast<int32_t>(ref));
    }
    return list;
}

array_type PlistBinaryReader::parseBinaryArray(PlistHelperData& d, int32_t objRef) {
    std::vector<int32_t> refs = getRefsForContainers(d, objRef);
    array_type array;
    array.reserve(refs.size());
    for (int32_t ref : refs) {
        // Elements go back through parseBinary, so each one adds to the value count and nested
        // containers meet the cycle and depth checks.
        array.push_back(parseBinary(d, ref));
    }
    return array;
}

dictionary_type PlistBinaryReader::parseBinaryDictionary(PlistHelperData& d, int32_t objRef) {
    std::vector<int32_t> refs = getRefsForContainers(d, objRef);
    // Key i pairs with the value at count + i: with 4 references, 0 goes with 2 and 1 with 3.
    size_t count = refs.size() / 2;
    dictionary_type dict;
    for (size_t i = 0; i < count; ++i) {
        Object key = parseBinary(d, refs[i]);
        // Both string markers, 0x50 and 0x60, give a string_type and can serve as keys; other
        // types are refused.
        const string_type* text = key.get<string_type>();
        if (text == nullptr) {
            throw Error("Error parsing dictionary.  Key can't be parsed as a string");
        }
        // When a key occurs twice, the later value replaces the earlier one.
        dict[*text] = parseBinary(d, refs[count + i]);
    }
    return dict;
}

} // namespace Plist
