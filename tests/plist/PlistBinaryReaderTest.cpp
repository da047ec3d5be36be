/*
 * Encodes small binary property lists by hand and checks the values or the exact error messages
 * that come back from PlistReader. A test lists raw object encodings, bplist() adds the header,
 * offset table and trailer around them, and read() or errorOf() runs the parse. Object 0 is the
 * root, and containers name their children by position in the list, so reordering a list means
 * renumbering its references. The later tests corrupt such data on purpose and expect a
 * Plist::Error instead of a value.
 */
#include "plist/PlistBinaryReader.h"

#include "plist/PlistReader.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace Plist;

namespace {

typedef std::vector<unsigned char> Bytes;

// Builds "bplist00" data from raw object encodings: references inside containers are one
// byte, offsets one byte unless wide offsets are asked for.
std::string bplist(const std::vector<Bytes>& objects, int offsetSize = 1, int refSize = 1) {
    std::string data = "bplist00";
    std::vector<uint64_t> offsets;
    for (const Bytes& o : objects) {
        // The first object lands at offset 8, right after the header.
        offsets.push_back(data.size());
        data.append(o.begin(), o.end());
    }
    uint64_t tableOffset = data.size();
    for (uint64_t off : offsets) {
        // Highest byte first: offset 300 with offsetSize 2 becomes 01 2C. With one byte, offsets
        // above 255 would lose their upper part, so larger lists must ask for two.
        for (int i = offsetSize - 1; i >= 0; --i) {
            data += static_cast<char>((off >> (8 * i)) & 0xFF);
        }
    }
    // The bytes not set below stay zero, among them the index of the root object, which makes
    // object 0 the root. refSize is merely recorded here; the caller has to write references of
    // that width into the objects.
    unsigned char trailer[32] = {};
    trailer[6] = static_cast<unsigned char>(offsetSize);
    trailer[7] = static_cast<unsigned char>(refSize);
    // Fills two big-endian 64-bit numbers from their lowest byte backwards: the object count ends
    // at byte 15, the table offset at byte 31.
    for (int i = 0; i < 8; ++i) {
        trailer[15 - i] = static_cast<unsigned char>((objects.size() >> (8 * i)) & 0xFF);
        trailer[31 - i] = static_cast<unsigned char>((tableOffset >> (8 * i)) & 0xFF);
    }
    data.append(reinterpret_cast<char*>(trailer), 32);
    return data;
}

Object read(const std::string& data) {
    Object out;
    PlistReader::readPlist(data.data(), static_cast<int64_t>(data.size()), out);
    return out;
}

// The fallback text makes an unexpected success show up as a readable mismatch. Exceptions other
// than Error pass through and fail the test.
std::string errorOf(const std::string& data) {
    try {
        read(data);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Works on the bit pattern, so the result does not depend on the host's byte order: 1.5 gives 3F
// F8 and six zero bytes.
Bytes beDouble(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    Bytes b;
    for (int i = 7; i >= 0; --i) {
        b.push_back((bits >> (8 * i)) & 0xFF);
    }
    return b;
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The low half of an integer marker is a power of two: 0x10 has one byte, 0x11 two, 0x12 four,
// 0x13 eight. The shorter forms are unsigned, so FF is 255, while eight FF bytes are the signed
// value -1.
TEST(PlistBinaryReader, Scalars) {
    EXPECT_EQ(read(bplist({{0x10, 0xFF}})).as<integer_type>(), 255);
    EXPECT_EQ(read(bplist({{0x11, 0x01, 0x00}})).as<integer_type>(), 256);
    EXPECT_EQ(read(bplist({{0x12, 0xFF, 0xFF, 0xFF, 0xFF}})).as<integer_type>(), 4294967295);
    EXPECT_EQ(
        read(bplist({{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})).as<integer_type>(),
        -1);
    EXPECT_DOUBLE_EQ(read(bplist({cat({0x23}, beDouble(1.5))})).as<real_type>(), 1.5);
    EXPECT_DOUBLE_EQ(read(bplist({{0x22, 0x3F, 0xC0, 0x00, 0x00}})).as<real_type>(), 1.5);
    // Dates count seconds from the start of 2001, so zero must come back as that moment in Unix
    // time.
    EXPECT_EQ(read(bplist({cat({0x33}, beDouble(0.0))})).as<date_type>().timeAsEpoch(), 978307200);
    EXPECT_TRUE(read(bplist({{0x09}})).as<boolean_type>());
    EXPECT_FALSE(read(bplist({{0x08}})).as<boolean_type>());

    // A low half of F means the length follows as an integer object: 0x10 0x14 is 20 characters.
    Bytes s20 = {0x5F, 0x10, 0x14};
    for (int i = 0; i < 20; ++i) {
        s20.push_back('a' + i);
    }
    EXPECT_EQ(read(bplist({s20})).as<string_type>(), "abcdefghijklmnopqrst");
    // The count in a 0x6_ marker is in UTF-16 units, not bytes, so two units take four bytes. The
    // next check uses both units for one surrogate pair, which becomes a single four-byte UTF-8
    // character.
    EXPECT_EQ(read(bplist({{0x62, 0x00, 0x48, 0x00, 0x69}})).as<string_type>(), "Hi");
    EXPECT_EQ(read(bplist({{0x62, 0xD8, 0x3D, 0xDE, 0x00}})).as<string_type>(), "\xF0\x9F\x98\x80");
    // A lone surrogate never reaches the UTF-8 text.
    EXPECT_EQ(read(bplist({{0x61, 0xD8, 0x3D}})).as<string_type>(), "\xEF\xBF\xBD");
    // The zero in the middle shows that data is not cut off at a null byte.
    data_type bytes = read(bplist({{0x43, 1, 0, 2}})).as<data_type>();
    EXPECT_EQ(bytes, (data_type{1, 0, 2}));
}

TEST(PlistBinaryReader, Containers) {
    // {"k": [1, "v"], "a": true} with wide offsets.
    std::string data = bplist({{0xD2, 1, 2, 3, 4}, // dict: keys 1, 2; values 3, 4
                               {0x51, 'k'},
                               {0x51, 'a'},
                               {0xA2, 5, 6},
                               {0x09},
                               {0x10, 1},
                               {0x51, 'v'}},
                              2);
    // Only the offsets are two bytes wide here; the references inside the containers stay at one.
    Object root = read(data);
    dictionary_type& d = root.as<dictionary_type>();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d["a"].as<boolean_type>());
    array_type& a = d["k"].as<array_type>();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].as<integer_type>(), 1);
    EXPECT_EQ(a[1].as<string_type>(), "v");

    // A repeated key keeps the later value.
    Object dup = read(bplist({{0xD2, 1, 1, 2, 3}, {0x51, 'k'}, {0x10, 1}, {0x10, 2}}));
    // Both key references name object 1, and the values are objects 2 and 3, holding 1 and 2.
    EXPECT_EQ(dup.as<dictionary_type>()["k"].as<integer_type>(), 2);
    // The same object twice is no cycle.
    Object shared = read(bplist({{0xA2, 1, 1}, {0xA0}}));
    EXPECT_EQ(shared.as<array_type>().size(), 2u);
}

TEST(PlistBinaryReader, MarkerErrors) {
    struct Case {
        Bytes object;
        std::string message;
    } cases[] = {
        {{0x00}, "Plist: null byte encountered, unsure how to parse"},
        {{0x0F}, "Plist: fill byte encountered, unsure how to parse"},
        {{0x0C}, std::string("Plist: unknown header \x0C")},
        {{0x70}, "This type is not supported"},
        {{0x80, 0x00}, "This type is not supported"},
        {{0xD1, 1, 1}, "(see below)"},
    };
    // The bound leaves out the last row, whose text is just a pointer to the separate check after
    // the loop.
    for (size_t i = 0; i + 1 < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(errorOf(bplist({cases[i].object})), cases[i].message) << i;
    }
    // The key reference leads to object 1, an integer, which cannot serve as a key.
    EXPECT_EQ(errorOf(bplist({{0xD1, 1, 2}, {0x10, 1}, {0x10, 2}})),
              "Error parsing dictionary.  Key can't be parsed as a string");
}

TEST(PlistBinaryReader, HostileDataRefused) {
    const std::string tooShort = "bplist00";
    std::string badTableOffset = bplist({{0x09}});
    // The last byte is the low end of the table offset. It changes from 9 to 127 in a file of 42
    // bytes.
    badTableOffset[badTableOffset.size() - 1] = 0x7F;
    // The count is the largest signed 64-bit number, so a bounds check that simply added it to a
    // position would overflow.
    std::string hugeCount = bplist({{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    std::string zeroOffsetSize = bplist({{0x09}});
    // 26 from the end is trailer byte 6, the width of an offset.
    zeroOffsetSize[zeroOffsetSize.size() - 26] = 0;
    std::string offsetPastTable = bplist({{0x09}});
    // 33 from the end is the byte just before the trailer, here the table's single entry; object 0
    // moves from offset 8 to 112.
    offsetPastTable[offsetPastTable.size() - 33] = 0x70;

    // The truncated string and integer would still fit in the file if table and trailer bytes
    // counted, so those rows also require that object data ends before the table.
    struct Case {
        const char* what;
        std::string data;
        std::string message;
    } cases[] = {
        {"no trailer", tooShort, "Out of bounds getRange"},
        {"table offset past end", badTableOffset, "Out of bounds getRange"},
        {"object offset past table", offsetPastTable, "Out of bounds getRange"},
        {"string past end", bplist({{0x55, 'a'}}), "Out of bounds getRange"},
        {"integer past end", bplist({{0x13, 1, 2}}), "Out of bounds getRange"},
        {"huge count", hugeCount, "Out of bounds getRange"},
        {"count not an integer", bplist({{0x5F, 0x51, 'a'}}), "Plist: count expected after marker"},
        {"zero offset size", zeroOffsetSize, "Plist: invalid trailer"},
        {"reference past table", bplist({{0xA1, 9}}), "Plist: object reference out of range"},
        {"array holding itself", bplist({{0xA1, 0}}), "Plist: container refers to itself"},
        {"indirect cycle", bplist({{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}}),
         "Plist: container refers to itself"},
        {"refs past end", bplist({{0xAF, 0x10, 200, 0}}), "Out of bounds getRange"},
    };
    for (const Case& c : cases) {
        // Starts with a known value so that the check after the catch can show that a failed read
        // leaves the output untouched.
        Object out(integer_type(3));
        try {
            PlistReader::readPlist(c.data.data(), c.data.size(), out);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_EQ(out.as<integer_type>(), 3) << c.what;
    }
}

TEST(PlistBinaryReader, DeepAndExplosiveNestingRefused) {
    // A chain of 400 one-element arrays; offsets and references need two bytes.
    std::vector<Bytes> wide;
    for (int i = 0; i < 400; ++i) {
        wide.push_back({0xA1, static_cast<unsigned char>((i + 1) >> 8),
                        static_cast<unsigned char>((i + 1) & 0xFF)});
    }
    // The last array would refer to object 400, which does not exist. With a boolean in its place
    // all references are valid, and depth is the sole reason to refuse.
    wide.back() = {0x09};
    EXPECT_EQ(errorOf(bplist(wide, 2, 2)), "Plist: nesting too deep");

    // Thirty levels of two references to the next: 2^30 values if expanded.
    std::vector<Bytes> doubling;
    // The file stays under 100 bytes, has no cycle and is not deep enough for the nesting limit,
    // so the total number of values needs a limit of its own.
    for (int i = 0; i < 30; ++i) {
        unsigned char next = static_cast<unsigned char>(i + 1);
        doubling.push_back({0xA2, next, next});
    }
    doubling.push_back({0x09});
    EXPECT_EQ(errorOf(bplist(doubling)), "Plist: too many values");
}

TEST(PlistBinaryHelper, ByteOperations) {
    // Trailing zeros are dropped down to the wanted length, and a shorter input is padded with
    // zeros up to it.
    EXPECT_EQ(PlistBinaryHelper::regulateNullBytes({1, 2, 0, 0, 0}, 2), (Bytes{1, 2}));
    EXPECT_EQ(PlistBinaryHelper::regulateNullBytes({1, 0}, 4), (Bytes{1, 0, 0, 0}));
    // Two bytes from index 1 would end at 3, one past the input; with three bytes the same range
    // ends exactly at the end and is allowed.
    EXPECT_THROW(PlistBinaryHelper::getRange(Bytes{1, 2}, 1, 2), Error);
    EXPECT_EQ(PlistBinaryHelper::getRange(Bytes{1, 2, 3}, 1, 2), (Bytes{2, 3}));
    Bytes be = PlistBinaryHelper::doubleToBytes(2.5, false);
    EXPECT_EQ(be, beDouble(2.5));
    EXPECT_DOUBLE_EQ(PlistBinaryHelper::bytesToDouble(be, false), 2.5);
}

TEST(PlistBinaryReader, EveryByteDamagedStillReadsSafely) {
    // Each byte of a small list replaced in turn: the read either succeeds or throws
    // Plist::Error; the sanitizers catch any read outside the data.
    const std::string good = bplist({{0xD2, 1, 2, 3, 4},
                                     {0x51, 'k'},
                                     {0x51, 'a'},
                                     {0xA3, 5, 6, 7},
                                     {0x09},
                                     {0x10, 1},
                                     {0x62, 0x00, 0x48, 0xD8, 0x3D},
                                     cat({0x33}, beDouble(1.0))});
    const unsigned char values[] = {0x00, 0x01, 0x07, 0x0F, 0x1F, 0x4F, 0x5F, 0x6F,
                                    0x7F, 0x80, 0xAF, 0xD1, 0xDF, 0xFE, 0xFF};
    // Hides the read() helper inside this test, which is why the loop calls PlistReader directly.
    int read = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        for (unsigned char v : values) {
            // A fresh copy each time keeps the damage to one byte. Header, table and trailer are
            // covered as well as the objects.
            std::string damaged = good;
            damaged[i] = static_cast<char>(v);
            try {
                Object out;
                PlistReader::readPlist(damaged.data(), damaged.size(), out);
                ++read;
            } catch (const Error&) {
            }
        }
    }
    // Guards against a run in which everything throws. Some replacements equal the byte already
    // there, such as 0x00 over a zero in the trailer, and leave the list intact.
    EXPECT_GT(read, 0);
}
