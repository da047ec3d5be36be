/*
 * Builds small fonts in memory and checks which kind the identifier reports for them. The helpers
 * assemble the bytes: ros() makes a CFF CID-keyed, otto() wraps a CFF in an OpenType file and
 * pfb() puts a segment header before Type 1 text. Each sample of the main table is identified from
 * memory and again through a read callback, and both answers must match. The other tests cover how
 * far a stream is read and identification by path.
 */
#include "fonts/FoFiIdentifier.h"

#include "support/FontFixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace fixtures;

namespace {

struct StreamSource {
    const std::string* data;
    size_t pos;
    size_t maxPos; // furthest byte handed out
};

// Returns 0 to 255, or -1 at the end. Without the unsigned char cast a 0xFF byte could come back
// as -1 and look like the end.
int readChar(void* p) {
    auto* s = static_cast<StreamSource*>(p);
    if (s->pos >= s->data->size()) {
        return -1;
    }
    s->maxPos = s->pos + 1;
    return static_cast<unsigned char>((*s->data)[s->pos++]);
}

// Three operands and the two-byte operator 12 30 (0x0C1E), ROS, which marks a CFF font as
// CID-keyed when it opens the Top DICT.
std::string ros() {
    return dictInt(100) + dictInt(101) + dictInt(0) + op(0x0C1E);
}

std::string cff8() {
    CffLayout s;
    s.charStrings = {"\x0e"};
    return buildCff(s);
}

std::string cffCID() {
    CffLayout s;
    s.topPrefix = ros();
    s.charStrings = {"\x0e"};
    return buildCff(s);
}

std::string otto(const std::string& cff, size_t gap = 0) {
    return buildSfnt(
        "OTTO", {{"head", std::string(54, '\0')}, {"glyf", std::string(gap, '\0')}, {"CFF ", cff}});
}

// The header's length is given separately from the text, so a case can claim a segment shorter or
// longer than the bytes that follow.
std::string pfb(uint32_t segLen, const std::string& text) {
    return std::string("\x80\x01", 2) + le32(segLen) + text;
}

} // namespace

TEST(FoFiIdentifierTest, IdentifiesEachKindFromMemoryAndStream) {
    std::string cffMinor1 = cff8();
    cffMinor1[1] = 1;
    // A Top DICT opening with a real number among the ROS operands is not CID-keyed.
    CffLayout realRos;
    realRos.topPrefix = dictInt(100) + std::string("\x1e\x1f", 2) + dictInt(0) + op(0x0C1E);
    realRos.charStrings = {"\x0e"};
    // The first Top DICT ends after one byte of the ROS operator; the second byte (30)
    // follows in the next DICT and must not count.
    std::string shortTop = std::string{1, 0, 4, 1} + cffIndex({"F"}) +
                           cffIndex({dictInt(100) + dictInt(101) + dictInt(0) + "\x0c", "\x1e"}) +
                           cffIndex({}) + cffIndex({});

    // Twelve bytes hold "%!FontType1-" but cut "%!PS-AdobeFont" short, hence the two results for
    // 12-byte segments. Literals without a length stop at their first zero byte, so the 'true' and
    // 'ttcf' rows are four bytes long.
    struct Case {
        const char* what;
        std::string data;
        int kind;
    } cases[] = {
        {"empty", "", fofiKindUnknown},
        {"PFA", "%!PS-AdobeFont-1.0: Foo 001\n", fofiKindType1PFA},
        {"PFA short key", "%!FontType1-1.0: Foo\n", fofiKindType1PFA},
        {"PFB", pfb(40, "%!PS-AdobeFont-1.0: Foo\n"), fofiKindType1PFB},
        {"PFB 12-byte segment, short key", pfb(12, "%!FontType1-1.0"), fofiKindType1PFB},
        {"PFB 12-byte segment, long key", pfb(12, "%!PS-AdobeFont-1.0"), fofiKindUnknown},
        {"TrueType 1.0", std::string("\0\1\0\0", 4), fofiKindTrueType},
        {"TrueType 'true'", "true\0\0", fofiKindTrueType},
        {"collection", "ttcf\0\1\0\0", fofiKindTrueTypeCollection},
        {"OpenType 8-bit", otto(cff8()), fofiKindOpenTypeCFF8Bit},
        {"OpenType CID", otto(cffCID()), fofiKindOpenTypeCFFCID},
        {"OpenType without CFF", buildSfnt("OTTO", {{"head", std::string(54, '\0')}}),
         fofiKindUnknown},
        {"OpenType, CFF minor version 1", otto(cffMinor1), fofiKindUnknown},
        {"bare CFF 8-bit", cff8(), fofiKindCFF8Bit},
        {"bare CFF CID", cffCID(), fofiKindCFFCID},
        {"bare CFF after a stray byte", "x" + cffCID(), fofiKindCFFCID},
        {"CFF minor version 1", cffMinor1, fofiKindUnknown},
        {"CID with a real operand", buildCff(realRos), fofiKindCFF8Bit},
        {"Top DICT cut inside ROS", shortTop, fofiKindCFF8Bit},
        {"garbage", "hello world", fofiKindUnknown},
    };
    for (const auto& c : cases) {
        std::string copy = c.data;
        EXPECT_EQ(c.kind, FoFiIdentifier::identifyMem(copy.data(), static_cast<int>(copy.size())))
            << c.what;
        StreamSource src{&c.data, 0, 0};
        EXPECT_EQ(c.kind, FoFiIdentifier::identifyStream(readChar, &src)) << c.what;
    }
}

TEST(FoFiIdentifierTest, StreamSkipsForwardToAFarCFFTableAndReadsNoFurther) {
    // The header, three directory entries, 'head' and the gap take 12 + 48 + 54 + 5000 = 5114
    // bytes before any padding. The limit of 7000 leaves room to read the CFF table after them but
    // fails if the reader runs on through the 20000 trailing bytes.
    std::string data = otto(cffCID(), 5000) + std::string(20000, 'z');
    StreamSource src{&data, 0, 0};
    EXPECT_EQ(fofiKindOpenTypeCFFCID, FoFiIdentifier::identifyStream(readChar, &src));
    EXPECT_LT(src.maxPos, 7000u);
}

TEST(FoFiIdentifierTest, IdentifiesFiles) {
    char path[] = "/tmp/fofi-identXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string data = otto(cff8(), 3000);
    ASSERT_EQ(static_cast<ssize_t>(data.size()), write(fd, data.data(), data.size()));
    close(fd);
    EXPECT_EQ(fofiKindOpenTypeCFF8Bit, FoFiIdentifier::identifyFile(path));
    unlink(path);
    // A file that can't be opened is an error, distinct from fofiKindUnknown, the answer for
    // readable data of no known kind.
    EXPECT_EQ(fofiKindError, FoFiIdentifier::identifyFile(path));

    char dejavu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(dejavu, R_OK) == 0) {
        EXPECT_EQ(fofiKindTrueType, FoFiIdentifier::identifyFile(dejavu));
    }
}
