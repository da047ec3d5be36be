// Damaged font programs: small fixtures with bytes overwritten, cut short or extended go
// through every parser and converter. Nothing may read outside the data (ASan), loop
// without end, or crash; results are not checked.
#include "fonts/FoFiIdentifier.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"
#include "support/TrueTypeFixtures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace fixtures;

namespace {

void discard(void* stream, const char*, int len) {
    *static_cast<long*>(stream) += len;
}

// A small deterministic generator, so a failure replays.
struct Rng {
    // Must not start at 0: shifts and exclusive-ors of 0 give 0, so next would return nothing
    // else.
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Kind 0 cuts the data short, kind 1 lengthens it, and kinds 2 and 3 leave the length alone. One
// to four bytes are then overwritten whatever the kind was.
std::string mutate(const std::string& in, Rng& rng) {
    std::string s = in;
    int kind = rng.next() % 4;
    if (kind == 0 && !s.empty()) {
        // The new length is 0 to size minus 1. An empty result is allowed, and the test for it in
        // the loop below also keeps the modulo from dividing by zero.
        s.resize(rng.next() % s.size());
    } else if (kind == 1) {
        s += std::string(rng.next() % 64, static_cast<char>(rng.next()));
    }
    int flips = 1 + rng.next() % 4;
    for (int i = 0; i < flips && !s.empty(); ++i) {
        size_t at = rng.next() % s.size();
        s[at] = static_cast<char>(rng.next() % 3 == 0 ? 0xff : rng.next());
    }
    return s;
}

// A refused font is a valid outcome; one that parses goes through the getters and the three
// converters below. Taking &s[0] is allowed for an empty string too, where it points at the
// terminator.
void exerciseCFF(std::string& s) {
    std::unique_ptr<FoFiType1C> ff(FoFiType1C::make(&s[0], static_cast<int>(s.size())));
    if (!ff) {
        return;
    }
    long sink = 0;
    ff->getName();
    ff->getEncoding();
    for (int g = 0; g < ff->getNumGlyphs() + 1; ++g) {
        delete ff->getGlyphName(g);
    }
    int n = 0;
    gfree(ff->getCIDToGIDMap(&n));
    double mat[6];
    ff->getFontMatrix(mat);
    ff->convertToType1(nullptr, nullptr, 1, discard, &sink);
    ff->convertToCIDType0(nullptr, nullptr, 0, discard, &sink);
    ff->convertToType0(nullptr, nullptr, 0, discard, &sink);
}

void exerciseTrueType(std::string& s) {
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::make(&s[0], static_cast<int>(s.size())));
    if (!ff) {
        return;
    }
    long sink = 0;
    for (int i = 0; i < ff->getNumCmaps(); ++i) {
        for (int c : {0, 32, 65, 255, 0xFFFF}) {
            ff->mapCodeToGID(i, c);
        }
    }
    char a[] = "A";
    ff->mapNameToGID(a);
    ff->getEmbeddingRights();
    int codeToGID[256];
    // Gives glyph ids 0 to 6, while the OpenType fixture has four glyphs, so some ids name no
    // glyph there.
    for (int i = 0; i < 256; ++i) {
        codeToGID[i] = i % 7;
    }
    char name[] = "F";
    ff->convertToType42(name, nullptr, codeToGID, discard, &sink);
    ff->convertToCIDType2(name, nullptr, 0, 1, discard, &sink);
    ff->convertToType0(name, nullptr, 0, 1, discard, &sink);
    ff->writeTTF(discard, &sink, nullptr, nullptr);
    ff->writeTTF(discard, &sink, name, codeToGID);
}

void exerciseType1(std::string& s) {
    // Used without a null test, so this relies on make returning an object whatever the bytes are.
    std::unique_ptr<FoFiType1> ff(FoFiType1::make(&s[0], static_cast<int>(s.size())));
    ff->getName();
    ff->getEncoding();
    const char* enc[256] = {};
    enc[65] = "A";
    long sink = 0;
    ff->writeEncoded(enc, discard, &sink);
}

// Four glyphs whose charstrings take different paths: a bare endchar, a move with a width in front
// of its operands, stem hints with a mask byte, and a subroutine call. The charset range names
// SIDs 34 to 37, one more than glyphs 1 to 3 need. The encoding gives codes 65 to 67 to those
// glyphs and adds code 32 for SID 391, the string x.
std::string cffFixture() {
    CffLayout s;
    s.strings = {"x"};
    s.charset = std::string(1, '\2') + be16(34) + be16(3);
    s.encoding = std::string{static_cast<char>(0x81), 1, 65, 2, 1, 32} + be16(391);
    std::string n0 = "\x8b", sub = "\x8b\x8b\x05\x0b";
    // In the last glyph 0x20 is the number 32 - 139 = -107; with the bias of 107 used for short
    // subroutine lists, callsubr reaches subroutine 0.
    s.charStrings = {"\x0e", "\xcb\x8b\x8b\x15\x8b\x8b\x05\x0e",
                     "\x8b\x8b\x8b\x8b\x12\x13\xff\x8b\x04\x0e", "\x8b\x04\x20\x0a\x0e"};
    std::string priv = dictInt(500) + op(20) + dictInt(10) + op(21);
    std::string withSubrs = priv + dictInt5(0) + op(19);
    // The Subrs offset counts from the start of the Private DICT and the INDEX follows directly,
    // so the offset is the DICT's own length. That length was measured with 0 in place of the
    // offset, which works because dictInt5 takes the same space for both values.
    s.privateDict = priv + dictInt5(static_cast<int>(withSubrs.size())) + op(19) + cffIndex({sub});
    return buildCff(s);
}

std::string cidFixture() {
    CffLayout s;
    s.strings = {"Adobe", "Identity"};
    s.topPrefix = dictInt(391) + dictInt(392) + dictInt(0) + op(0x0C1E);
    s.charset = std::string(1, '\0') + be16(5) + be16(9);
    s.charStrings = {"\x0e", "\x8b\x04\x0e", "\x0e"};
    s.fdArray = {dictInt(0) + dictInt(0) + op(18), dictInt(0) + dictInt(0) + op(18)};
    s.fdSelect = std::string(1, '\3') + be16(2) + be16(0) + std::string(1, '\0') + be16(1) +
                 std::string(1, '\1') + be16(3);
    return buildCff(s);
}

std::string ttFixture() {
    Tables t = basicTables();
    t.push_back(
        {"cmap",
         cmapTable(
             {{{3, 1}, cmapFormat4({{32, 90, 3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
              {{1, 0}, be16(6) + be16(14) + be16(0) + be16(65) + be16(2) + be16(1) + be16(2)}})});
    t.push_back({"name", nameTable({{3, 1, 0x409, 4, utf16be("Rob")}})});
    // Name indexes below 258 are the standard Macintosh ones and higher ones count into the list
    // given: 258 is aa, 259 is bb, and 36 is A, so the name A belongs to glyph 2.
    t.push_back({"post", postFormat2({0, 258, 36, 259}, {"aa", "bb"})});
    t.push_back({"OS/2", be16(1) + std::string(84, '\0')});
    return buildSfnt(std::string("\0\1\0\0", 4), t);
}

} // namespace

TEST(FontProgramRobustnessTest, MutatedProgramsAreHandledSafely) {
    const std::string cff = cffFixture(), cid = cidFixture(), tt = ttFixture();
    const std::string otf = buildSfnt("OTTO", {{"head", headTable(0)},
                                               {"hhea", hheaTable(1)},
                                               {"maxp", maxpTable(4)},
                                               {"hmtx", be16(500) + be16(0)},
                                               {"CFF ", cff}});
    const std::string type1 = "%!PS-AdobeFont-1.0: R\n/FontName /R def\n/FontMatrix [1 0 0 1 "
                              "0 0] def\n/Encoding 256 array\ndup 65 /A put dup 8#102 /B put\n"
                              "readonly def\ncurrentfile eexec\n\x12\x34";
    // All four programs draw from this one sequence, so adding or moving a mutate call changes the
    // inputs after it.
    Rng rng{12345};
    for (int round = 0; round < 150; ++round) {
        std::string m = mutate(cff, rng);
        FoFiIdentifier::identifyMem(&m[0], static_cast<int>(m.size()));
        exerciseCFF(m);
        m = mutate(cid, rng);
        exerciseCFF(m);
        m = mutate(tt, rng);
        FoFiIdentifier::identifyMem(&m[0], static_cast<int>(m.size()));
        exerciseTrueType(m);
        m = mutate(otf, rng);
        FoFiIdentifier::identifyMem(&m[0], static_cast<int>(m.size()));
        exerciseTrueType(m);
        // An OpenType font with CFF outlines has conversions that exerciseTrueType does not call;
        // they run here on a second object over the same bytes.
        std::unique_ptr<FoFiTrueType> ot(FoFiTrueType::make(&m[0], static_cast<int>(m.size())));
        if (ot) {
            long sink = 0;
            int nCIDs;
            gfree(ot->getCIDToGIDMap(&nCIDs));
            char name[] = "O";
            ot->convertToType1(name, nullptr, 0, discard, &sink);
            ot->convertToCIDType0(name, nullptr, 0, discard, &sink);
        }
        m = mutate(type1, rng);
        exerciseType1(m);
    }
    // The unmutated fixtures parse, so the mutations start from working fonts.
    std::string c = cff, i = cid, t = tt;
    EXPECT_TRUE(std::unique_ptr<FoFiType1C>(FoFiType1C::make(&c[0], (int)c.size())));
    EXPECT_TRUE(std::unique_ptr<FoFiType1C>(FoFiType1C::make(&i[0], (int)i.size())));
    EXPECT_TRUE(std::unique_ptr<FoFiTrueType>(FoFiTrueType::make(&t[0], (int)t.size())));
}

TEST(FontProgramRobustnessTest, ProgramsAboveTheSizeCapAreRefusedUnread) {
    // The factories test the length before touching a byte, so a small buffer stands in for
    // an oversized one.
    char small[16] = "%!FontType1";
    int tooLong = FoFiBase::maxFontFileLength + 1;
    EXPECT_EQ(nullptr, FoFiType1::make(small, tooLong));
    EXPECT_EQ(nullptr, FoFiType1C::make(small, tooLong));
    EXPECT_EQ(nullptr, FoFiTrueType::make(small, tooLong));
    EXPECT_EQ(nullptr, FoFiType1::make(small, -1));
}
