// Reader of the binary "bplist00" property-list form.
//
// Every offset, count and object reference is checked against the data; containers that
// refer back to themselves or nest deeper than kPlistMaxDepth are refused. Failures throw
// Plist::Error and leave the output untouched. A list whose shared objects would expand to far
// more values than it holds objects is refused too.
#pragma once

#include "plist/PlistObject.h"

#include <cstdint>
#include <vector>

namespace Plist {

// Values one read may build: shared objects expand at most this much beyond the object count.
constexpr int64_t kPlistMaxValuesFloor = 1 << 16;
constexpr int64_t kPlistMaxValuesPerObject = 256;

struct PlistHelperData {
    std::vector<int32_t> _offsetTable;
    // The bytes from the start of the data up to the offset table.
    std::vector<unsigned char> _objectTable;
    int32_t _offsetByteSize = 0;
    int64_t _offsetTableOffset = 0;
    int32_t _objRefSize = 0;
    int32_t _refCount = 0;
    // Objects being parsed, outermost first: a reference to one of them is a cycle.
    std::vector<int32_t> _path;
    // Values built so far: shared sub-objects could otherwise multiply without bound.
    int64_t _parsed = 0;
};

class PlistBinaryReader {
public:
    static void parse(const char* data, int64_t size, Object& out);
    static Object parseBinary(PlistHelperData& d, int32_t objRef);

    static integer_type parseBinaryInt(const PlistHelperData& d, int64_t headerPosition,
                                       int32_t& intByteCount);
    static real_type parseBinaryReal(const PlistHelperData& d, int64_t headerPosition);
    static Date parseBinaryDate(const PlistHelperData& d, int64_t headerPosition);
    static string_type parseBinaryString(const PlistHelperData& d, int64_t headerPosition);
    static string_type parseBinaryUnicode(const PlistHelperData& d, int64_t headerPosition);
    static data_type parseBinaryByteArray(const PlistHelperData& d, int64_t headerPosition);
    static boolean_type parseBinaryBool(const PlistHelperData& d, int64_t headerPosition);
    static array_type parseBinaryArray(PlistHelperData& d, int32_t objRef);
    static dictionary_type parseBinaryDictionary(PlistHelperData& d, int32_t objRef);

    static void parseTrailer(PlistHelperData& d, const std::vector<unsigned char>& trailer);
    static void parseOffsetTable(PlistHelperData& d, const std::vector<unsigned char>& table);
    // The count of the object at headerPosition and where its content starts.
    static int64_t getCount(const PlistHelperData& d, int64_t headerPosition,
                            unsigned char headerByte, int64_t& startOffset);
    static std::vector<int32_t> getRefsForContainers(const PlistHelperData& d, int32_t objRef);
};

class PlistBinaryHelper {
public:
    // "Out of bounds getRange" when the range passes the end.
    static std::vector<unsigned char> getRange(const std::vector<unsigned char>& bytes,
                                               int64_t start, int64_t length);
    static std::vector<unsigned char> getRange(const unsigned char* bytes, int64_t start,
                                               int64_t length);
    static std::vector<unsigned char> regulateNullBytes(const std::vector<unsigned char>& bytes,
                                                        unsigned int minBytes);
    static double bytesToDouble(const std::vector<unsigned char>& bytes, bool littleEndian);
    static std::vector<unsigned char> doubleToBytes(double value, bool littleEndian);
};

} // namespace Plist
