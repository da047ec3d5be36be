/*
 * Feeds small hand-written Type 1 programs to the FoFiType1 factory and checks the name, matrix,
 * encoding and rewritten output that come back. The tests build a font over a string they own and
 * query it; those for writing also send writeEncoded through the collect callback into a second
 * string and compare that. The header is read line by line, so the inputs vary line endings, line
 * order and line counts.
 */
#include "fonts/FoFiType1.h"

#include "fonts/internal/FoFiTables.h"
#include "support/FontFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Takes a modifiable string by reference because make wants a plain char pointer, and makes no
// copy itself; callers keep the string alive for as long as they use the font.
std::unique_ptr<FoFiType1> makeFont(std::string& bytes) {
    return std::unique_ptr<FoFiType1>(FoFiType1::make(&bytes[0], static_cast<int>(bytes.size())));
}

// Appends, so output that arrives in pieces adds up in order; a string used for a second run has
// to be cleared first.
void collect(void* stream, const char* data, int len) {
    static_cast<std::string*>(stream)->append(data, len);
}

} // namespace

TEST(FoFiType1Test, ReadsNameMatrixAndExplicitEncoding) {
    // The lines end in CR LF, a lone CR or a lone LF, so all three forms have to be taken as line
    // ends. Code 300 lies outside the 256-entry table and must be passed over.
    std::string font = "%!PS-AdobeFont-1.0: Foo-Bold 001\r\n"
                       "/FontMatrix [0.002 0 0.5 0.002 10 -20] readonly def\r"
                       "/FontName /Foo-Bold def\n"
                       "/Encoding 256 array\n"
                       "0 1 255 {1 index exch /.notdef put} for\n"
                       "dup 65 /A put\n"
                       "dup 8#102 /B put dup 67/C put\n"
                       "  dup 300 /X put\n"
                       "dup 68 /D put dup 6x /Bad put\n"
                       "dup 8#108 /Octal8 put\n"
                       "dup 65 /Aagain put\n"
                       "readonly def\n"
                       "currentdict end\n"
                       "currentfile eexec\n";
    auto ff = makeFont(font);
    ASSERT_TRUE(ff);
    EXPECT_STREQ("Foo-Bold", ff->getName());
    char** enc = ff->getEncoding();
    ASSERT_TRUE(enc);
    EXPECT_STREQ("Aagain", enc[65]); // a later entry replaces an earlier one
    EXPECT_STREQ("B", enc[66]);      // 8#102
    EXPECT_STREQ("C", enc[67]);      // a slash right after the code
    EXPECT_STREQ("D", enc[68]);      // the group before a bad one on the same line
    // A bad number must not be taken for the part that reads well: 6x would give code 6, and 8#108
    // cut before the last digit would be octal 10, which is code 8.
    EXPECT_EQ(nullptr, enc[6]);
    EXPECT_EQ(nullptr, enc[8]);
    EXPECT_EQ(nullptr, enc[0]);
    double mat[6];
    ff->getFontMatrix(mat);
    const double want[6] = {0.002, 0, 0.5, 0.002, 10, -20};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(want[i], mat[i]) << i;
    }
}

TEST(FoFiType1Test, NameAndEncodingLineForms) {
    struct Case {
        const char* what;
        std::string font;
        const char* name;
        bool standard;
        const char* code65; // for an explicit array
    } cases[] = {
        {"no blank before the slash", "/FontName/Foo def\n", "Foo", false, nullptr},
        {"name on a later line when the first has no slash",
         "/FontName def\n/FontName /Later def\n", "Later", false, nullptr},
        {"StandardEncoding", "/FontName /S def\n/Encoding StandardEncoding def\nx\n", "S", true,
         nullptr},
        {"last array line without a successor is not read",
         "/FontName /L def\n/Encoding 256 array\ndup 66 /B put\ndup 65 /A put", "L", false,
         nullptr},
        {"array line read when a line follows",
         "/FontName /L def\n/Encoding 256 array\ndup 65 /A put\nreadonly def\n", "L", false, "A"},
    };
    for (auto& c : cases) {
        auto ff = makeFont(c.font);
        ASSERT_TRUE(ff) << c.what;
        EXPECT_STREQ(c.name, ff->getName()) << c.what;
        char** enc = ff->getEncoding();
        if (c.standard) {
            // Compares pointers: the standard encoding is the shared table itself, not an array
            // filled for this font.
            EXPECT_EQ(fofiType1StandardEncoding, enc) << c.what;
        } else if (enc) {
            EXPECT_STREQ(c.code65, enc[65]) << c.what;
        }
    }
}

TEST(FoFiType1Test, HeaderScanStopsAfterOneHundredLines) {
    for (int filler : {99, 100}) {
        std::string font;
        for (int i = 0; i < filler; ++i) {
            font += "%\n";
        }
        font += "/FontName /Deep def\n";
        auto ff = makeFont(font);
        if (filler == 99) {
            EXPECT_STREQ("Deep", ff->getName());
        } else {
            EXPECT_EQ(nullptr, ff->getName());
        }
        EXPECT_EQ(nullptr, ff->getEncoding());
    }
}

TEST(FoFiType1Test, UnwrapsPfbSegments) {
    using fixtures::le32;
    std::string text = "%!PS-AdobeFont-1.0: P\n/FontName /P def\n";
    std::string bin = "\x01\x02\x03";
    // A PFB segment is 0x80, a type byte and a four-byte little-endian length before the data:
    // type 1 is text, type 2 binary. Type 3 ends the file and has no length.
    std::string pfb = std::string("\x80\x01", 2) + le32(static_cast<uint32_t>(text.size())) + text +
                      std::string("\x80\x02", 2) + le32(3) + bin + std::string("\x80\x03", 2);
    auto ff = makeFont(pfb);
    EXPECT_STREQ("P", ff->getName());
    std::string out;
    ff->writeEncoded(nullptr, collect, &out); // no /Encoding line: the data as they stand
    EXPECT_EQ(text + bin, out);

    // A segment running past the end is dropped with everything after it; a first segment
    // of type 3 leaves no data at all.
    std::string cut = std::string("\x80\x01", 2) + le32(static_cast<uint32_t>(text.size())) + text +
                      std::string("\x80\x02", 2) + le32(1000) + bin;
    ff = makeFont(cut);
    out.clear();
    ff->writeEncoded(nullptr, collect, &out);
    EXPECT_EQ(text, out);
    std::string end = std::string("\x80\x03", 2) + text;
    ff = makeFont(end);
    EXPECT_EQ(nullptr, ff->getName());
}

TEST(FoFiType1Test, WriteEncodedReplacesTheEncoding) {
    std::string font = "/FontName /W def\n"
                       "/Encoding 256 array\n"
                       "dup 65 /A put\n"
                       "readonly def\n"
                       "/Other true def\n";
    const char* newEnc[256] = {};
    newEnc[66] = "Bee";
    auto ff = makeFont(font);
    std::string out;
    ff->writeEncoded(newEnc, collect, &out);
    // Codes without a name get no dup line, so of the 256 entries only code 66 appears. The old
    // dup line is gone, and the text on both sides of the array stays.
    EXPECT_EQ("/FontName /W def\n"
              "/Encoding 256 array\n"
              "0 1 255 {1 index exch /.notdef put} for\n"
              "dup 66 /Bee put\n"
              "readonly def\n"
              "\n/Other true def\n",
              out);

    std::string stdEnc = "/FontName /W def\n/Encoding StandardEncoding def\n/Rest 1 def\n";
    ff = makeFont(stdEnc);
    out.clear();
    ff->writeEncoded(newEnc, collect, &out);
    EXPECT_NE(std::string::npos, out.find("dup 66 /Bee put\nreadonly def\n/Rest 1 def\n"));
    EXPECT_EQ(std::string::npos, out.find("StandardEncoding"));
}
