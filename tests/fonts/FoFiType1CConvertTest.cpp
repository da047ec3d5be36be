/*
 * Converts small CFF fonts built in memory to Type 1, Type 0 and CIDFontType0 PostScript and
 * compares the output with expected text. font() builds a font around given charstrings, toType1()
 * converts it and decrypts the eexec section, and glyph() cuts one charstring out of that section,
 * decrypts it with a second key and has decodeType1() turn it into readable operators. The Type 0
 * and CID tests search the raw output instead. Widths expected in the results depend on the
 * Private DICT that font() writes.
 */
#include "fonts/FoFiType1C.h"
#include "support/FontFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

using namespace fixtures;

namespace {

void collect(void* stream, const char* data, int len) {
    static_cast<std::string*>(stream)->append(data, len);
}

// A Type 2 charstring number.
std::string n(int v) {
    if (v >= -107 && v <= 107) {
        return std::string(1, static_cast<char>(v + 139));
    }
    return std::string(1, '\x1c') + be16(static_cast<unsigned>(v) & 0xffff);
}

// A 16.16 fixed Type 2 operand.
std::string fixed(double v) {
    return std::string(1, '\xff') + be32(static_cast<uint32_t>(static_cast<int32_t>(v * 65536)));
}

std::string o(int code) {
    return op(code);
}

// Undoes the Type 1 cipher with the given key.
std::string decrypt(const std::string& in, unsigned short r) {
    std::string out;
    for (unsigned char c : in) {
        out += static_cast<char>(c ^ (r >> 8));
        r = static_cast<unsigned short>((c + r) * 52845 + 22719);
    }
    return out;
}

// Type 1 charstring bytes (lead bytes removed) as text.
std::string decodeType1(const std::string& s) {
    std::ostringstream out;
    for (size_t i = 0; i < s.size(); ++i) {
        int b = static_cast<unsigned char>(s[i]);
        if (b >= 32 && b <= 246) {
            out << b - 139 << " ";
        } else if (b >= 247 && b <= 250) {
            // Two-byte numbers cover 108 to 1131 and, in the next branch, the same range negated.
            // The width 500 is stored as 248 136: 1 * 256 + 136 + 108.
            out << (b - 247) * 256 + static_cast<unsigned char>(s[++i]) + 108 << " ";
        } else if (b >= 251 && b <= 254) {
            out << -(b - 251) * 256 - static_cast<unsigned char>(s[++i]) - 108 << " ";
        } else if (b == 255) {
            // In Type 1 the 255 prefix marks a plain 32-bit integer, not the 16.16 number it marks
            // in Type 2, so the value is printed without scaling.
            int32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                v = static_cast<int32_t>((static_cast<uint32_t>(v) << 8) |
                                         static_cast<unsigned char>(s[++i]));
            }
            out << v << " ";
        } else if (b == 12) {
            int x = static_cast<unsigned char>(s[++i]);
            out << (x == 6 ? "seac " : x == 12 ? "div " : "esc" + std::to_string(x) + " ");
        } else {
            // Only bytes below 32 get here, so the index is in range. Bytes shown as "?" and a
            // number are operators the tests do not expect; a subroutine call left unexpanded
            // would appear as "?10" and fail the comparison.
            static const char* names[32] = {
                "?0",      "hstem",     "?2",        "vstem",    "vmoveto", "rlineto", "hlineto",
                "vlineto", "rrcurveto", "closepath", "?10",      "?11",     "?12",     "hsbw",
                "endchar", "?15",       "?16",       "?17",      "?18",     "?19",     "?20",
                "rmoveto", "hmoveto",   "?23",       "?24",      "?25",     "?26",     "?27",
                "?28",     "?29",       "vhcurveto", "hvcurveto"};
            out << names[b] << " ";
        }
    }
    std::string t = out.str();
    if (!t.empty()) {
        t.pop_back();
    }
    return t;
}

struct Converted {
    std::string text;     // the clear text before eexec
    std::string private_; // the decrypted eexec section
};

// Converts with binary eexec and splits the output.
Converted toType1(FoFiType1C* ff, const char** newEncoding = nullptr) {
    std::string out;
    ff->convertToType1(nullptr, newEncoding, 0, collect, &out);
    Converted c;
    size_t start = out.find("currentfile eexec\n");
    EXPECT_NE(std::string::npos, start);
    start += 18;
    // The trailer is eight lines of 64 zeros, each with its newline, and the 12 characters of
    // "cleartomark\n". It is not encrypted and has to be cut off before decrypting.
    size_t tail = 8 * 65 + 12;
    EXPECT_EQ(0u, out.compare(out.size() - 12, 12, "cleartomark\n"));
    c.text = out.substr(0, start);
    c.private_ = decrypt(out.substr(start, out.size() - tail - start), 55665).substr(4);
    return c;
}

// The Type 1 charstring of one glyph in a decrypted Private section.
std::string glyph(const std::string& priv, const std::string& name) {
    // The space after the name keeps "g1" from matching a longer name such as "g10".
    size_t at = priv.find("/" + name + " ");
    if (at == std::string::npos) {
        return "<missing>";
    }
    at += name.size() + 2;
    size_t rd = priv.find(" RD ", at);
    // The charstring is cut by its stated length, not by a search for its end, because the
    // encrypted bytes can have any value.
    int len = std::stoi(priv.substr(at, rd - at));
    std::string cs = decrypt(priv.substr(rd + 4, len), 4330);
    return decodeType1(cs.substr(4));
}

std::unique_ptr<FoFiType1C> font(const std::vector<std::string>& charStrings,
                                 const std::vector<std::string>& subrs = {},
                                 const std::string& topExtra = "") {
    // The font bytes live here so that the buffer passed to make() outlasts this function. The
    // sixteenth later call reuses the slot, so a test must not hold a font across that many calls.
    static std::string keep[16];
    static int next = 0;
    CffLayout s;
    s.name = "Conv";
    s.topPrefix = topExtra;
    s.strings = {"g1", "Copy (c) \x01"};
    s.charStrings = charStrings;
    std::string charset = std::string(1, '\0');
    for (size_t i = 1; i < charStrings.size(); ++i) {
        // SIDs 0 to 390 are the standard strings, so 391 is the first custom one, "g1", and 392
        // the notice text. Later glyphs take standard names: glyph 2 gets SID 36, which is "C".
        charset += be16(i == 1 ? 391 : 34 + static_cast<unsigned>(i));
    }
    s.charset = charset;
    s.encoding = std::string{0, 1, 65};
    // Operator 6 sets BlueValues, 20 the default width of 500 and 21 the nominal width of 100. A
    // width operand in a charstring is added to the nominal one: 50 gives 150 and 300 gives 400.
    std::string priv = dictInt(-10) + dictInt(20) + dictInt(600) + dictInt(30) + op(6) +
                       dictInt(500) + op(20) + dictInt(100) + op(21);
    if (!subrs.empty()) {
        // Subrs right after the Private DICT: its offset operand is the DICT's own length.
        std::string withSubrs = priv + dictInt5(0) + op(19);
        withSubrs = priv + dictInt5(static_cast<int>(withSubrs.size())) + op(19);
        s.privateDict = withSubrs + cffIndex(subrs);
    } else {
        s.privateDict = priv;
    }
    std::string& slot = keep[next++ % 16];
    slot = buildCff(s);
    return std::unique_ptr<FoFiType1C>(FoFiType1C::make(&slot[0], static_cast<int>(slot.size())));
}

} // namespace

TEST(FoFiType1CConvertTest, CharstringConversion) {
    struct Case {
        const char* what;
        // Charstring of glyph 1, "g1". In the hintmask case two stems call for one mask byte,
        // chosen as 0x0e, which is also the code of endchar: if it were not skipped, the glyph
        // would end before its vmoveto.
        std::string type2;
        // Decoded text expected for "g1". Stem operands are deltas: 10 20 ends at 30, then 5 -4
        // starts at 35 and is turned round to 31 4. Real numbers are written as 256ths, so 1.5 is
        // "384 256 div". In the dropped edge case 31000 + 10000 = 41000 is out of range, and only
        // the width 5 is left for the second hstem.
        const char* type1;
    } cases[] = {
        {"rmoveto with a width operand", n(50) + n(10) + n(20) + o(21) + o(14),
         "0 150 hsbw 10 20 rmoveto endchar"},
        {"rmoveto without one takes defaultWidthX", n(10) + n(20) + o(21) + o(14),
         "0 500 hsbw 10 20 rmoveto endchar"},
        {"a drawn path is closed before endchar",
         n(0) + n(0) + o(21) + n(5) + n(6) + n(7) + n(8) + o(5) + o(14),
         "0 500 hsbw 0 0 rmoveto 5 6 rlineto 7 8 rlineto closepath endchar"},
        {"endchar with two operands writes no endchar", n(0) + o(22) + n(1) + n(2) + o(14),
         "0 500 hsbw 0 hmoveto"},
        {"endchar with four operands is seac", n(1) + n(2) + n(65) + n(66) + o(14),
         "0 500 hsbw 0 1 2 65 66 seac"},
        {"endchar with five: width and seac", n(300) + n(1) + n(2) + n(65) + n(66) + o(14),
         "0 400 hsbw 0 1 2 65 66 seac"},
        {"stems are absolute, negative widths turned round",
         n(10) + n(20) + n(5) + n(-4) + o(1) + o(14), "0 500 hsbw 10 20 hstem 31 4 hstem endchar"},
        {"hintmask skips its mask bytes",
         n(1) + n(2) + n(3) + n(4) + o(18) + o(19) + std::string(1, '\x0e') + n(0) + o(4) + o(14),
         "0 500 hsbw 0 vmoveto endchar"},
        {"lines alternate", n(0) + o(4) + n(1) + n(2) + n(3) + o(6) + o(14),
         "0 500 hsbw 0 vmoveto 1 hlineto 2 vlineto 3 hlineto closepath endchar"},
        {"hvcurveto with a fifth operand ends in rrcurveto",
         n(0) + o(4) + n(1) + n(2) + n(3) + n(4) + n(5) + n(6) + n(7) + n(8) + n(9) + o(31) + o(14),
         "0 500 hsbw 0 vmoveto 1 2 3 4 hvcurveto 0 5 6 7 8 9 rrcurveto closepath endchar"},
        {"hhcurveto with an odd count swaps the first two",
         n(0) + o(4) + n(9) + n(1) + n(2) + n(3) + n(4) + o(27) + o(14),
         "0 500 hsbw 0 vmoveto 1 9 2 3 4 0 rrcurveto closepath endchar"},
        {"a real stem edge outside -32768..32767 is dropped",
         fixed(30000) + fixed(1000) + fixed(10000) + fixed(5) + o(1) + o(14),
         "0 500 hsbw 7680000 256 div 256000 256 div hstem 1280 256 div hstem endchar"},
        {"a real operand in range becomes a division", fixed(1.5) + n(7) + o(21) + o(14),
         "0 500 hsbw 384 256 div 7 rmoveto endchar"},
    };
    for (const auto& c : cases) {
        auto ff = font({n(0) + o(14), c.type2});
        ASSERT_TRUE(ff) << c.what;
        Converted conv = toType1(ff.get());
        EXPECT_EQ(c.type1, glyph(conv.private_, "g1")) << c.what;
    }
}

TEST(FoFiType1CConvertTest, SubroutinesAreExpandedAndBounded) {
    // Local subr 0 (biased index -107) draws a line; subr 1 calls itself forever.
    std::string line = n(3) + n(4) + o(5) + o(11);
    std::string selfCall = n(1) + n(-106) + o(10) + o(11);
    auto ff = font({n(0) + o(14), n(0) + o(4) + n(-107) + o(10) + o(14),
                    n(0) + o(4) + n(-106) + o(10) + o(14)},
                   {line, selfCall});
    ASSERT_TRUE(ff);
    Converted conv = toType1(ff.get());
    EXPECT_EQ("0 500 hsbw 0 vmoveto 3 4 rlineto closepath endchar", glyph(conv.private_, "g1"));
    // The self-calling subroutine ends after the nesting limit instead of exhausting the stack.
    std::string g2 = glyph(conv.private_, "C");
    // Only the start is compared, because what follows it depends on where the converter stops.
    EXPECT_EQ(0u, g2.find("0 500 hsbw 0 vmoveto")) << g2;

    // A subroutine that calls itself 200 times at each of ten levels would take 200^10
    // steps; the glyph is cut once its token budget is spent.
    std::string fanOut;
    for (int i = 0; i < 200; ++i) {
        fanOut += n(-107) + o(10);
    }
    auto wide = font({n(0) + o(14), n(0) + o(4) + n(-107) + o(10) + o(14)}, {fanOut + o(11)});
    ASSERT_TRUE(wide);
    conv = toType1(wide.get());
    EXPECT_EQ(0u, glyph(conv.private_, "g1").find("0 500 hsbw 0 vmoveto"));
}

TEST(FoFiType1CConvertTest, Type1Text) {
    // Notice (SID 392) holds parentheses and a control byte.
    auto ff = font({n(0) + o(14), n(0) + o(14)}, {}, dictInt(392) + op(1));
    ASSERT_TRUE(ff);
    Converted conv = toType1(ff.get());
    EXPECT_EQ(0u, conv.text.find("%!FontType1-1.0: Conv\n12 dict begin\n"));
    EXPECT_NE(std::string::npos, conv.text.find("/Notice (Copy \\(c\\) \\001) readonly def\n"));
    EXPECT_NE(std::string::npos,
              conv.text.find("/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"));
    EXPECT_NE(std::string::npos, conv.text.find("dup 65 /g1 put\n"));
    // The DICT stores differences, the output running sums: -10, -10 + 20 = 10, 10 + 600 = 610,
    // 610 + 30 = 640.
    EXPECT_NE(std::string::npos, conv.private_.find("/BlueValues [-10 10 610 640] def\n"));
    EXPECT_NE(std::string::npos, conv.private_.find("2 index /CharStrings 2 dict dup begin\n"));
    EXPECT_NE(std::string::npos, conv.private_.find("mark currentfile closefile\n"));

    const char* enc[256] = {};
    enc[66] = "g1";
    conv = toType1(ff.get(), enc);
    EXPECT_NE(std::string::npos, conv.text.find("dup 66 /g1 put\n"));
    // The given encoding replaces the font's own one, which has g1 at 65, and is not merged with
    // it.
    EXPECT_EQ(std::string::npos, conv.text.find("dup 65 "));

    // Hex eexec output ends its last partial line before the zero lines.
    std::string hex;
    ff->convertToType1(nullptr, nullptr, 1, collect, &hex);
    size_t eexec = hex.find("currentfile eexec\n") + 18;
    size_t zeros = hex.find("\n0000000000000000000000000000000000000000000000000000000000000000");
    ASSERT_NE(std::string::npos, zeros);
    for (size_t i = eexec; i < zeros; ++i) {
        ASSERT_TRUE(isxdigit(static_cast<unsigned char>(hex[i])) || hex[i] == '\n') << i;
    }
}

TEST(FoFiType1CConvertTest, Type0SplitsIntoBlocksOf256) {
    std::vector<std::string> cs(300, n(0) + o(14));
    auto ff = font(cs);
    ASSERT_TRUE(ff);
    std::string out;
    ff->convertToType0(nullptr, nullptr, 0, collect, &out);
    EXPECT_NE(std::string::npos, out.find("/FontName /Conv_00 def\n"));
    EXPECT_NE(std::string::npos, out.find("/FontName /Conv_01 def\n"));
    EXPECT_EQ(std::string::npos, out.find("/FontName /Conv_02 def\n"));
    size_t second = out.find("/FontName /Conv_01 def\n");
    // The second block holds glyphs 256 to 299, which are 44 codes: 0 to 43, the last named c2b in
    // hex. Codes 44 to 255 are filled with .notdef. The search starts at the second block because
    // the first one does define c2c.
    EXPECT_NE(std::string::npos, out.find("dup 43 /c2b put\n44 1 255 { 1 index exch "
                                          "/.notdef put } for\n",
                                          second));
    EXPECT_EQ(std::string::npos, out.find("dup 44 /c2c put\n", second));
    EXPECT_NE(std::string::npos, out.find("/Encoding [\n0\n1\n] def\n"));
    EXPECT_NE(std::string::npos,
              out.find("/FDepVector [\n/Conv_00 findfont\n/Conv_01 findfont\n] def\n"));
}

TEST(FoFiType1CConvertTest, CIDType0MapAndData) {
    auto ff = font({n(0) + o(14), n(0) + o(14), n(0) + o(14)});
    ASSERT_TRUE(ff);
    // CID 1 takes glyph 2, CID 2 has no glyph, and CID 3 takes glyph 1.
    int codeMap[4] = {0, 2, -1, 1};
    std::string out;
    ff->convertToCIDType0(nullptr, codeMap, 4, collect, &out);
    EXPECT_NE(std::string::npos, out.find("/CIDCount 4 def\n"));
    EXPECT_NE(std::string::npos, out.find("/GDBytes 1 def\n"));
    // This font names no registry in its Top DICT, so the default is written;
    // CIDSystemInfoStringsAreEscaped covers a font that has one.
    EXPECT_NE(std::string::npos, out.find("/Registry (Adobe) def\n"));
    size_t start = out.find(" StartData\n");
    ASSERT_NE(std::string::npos, start);
    size_t sp = out.rfind('(', start);
    // The byte count stands between the ")" and StartData; stoi stops at the space after it.
    int total = std::stoi(out.substr(out.find(')', sp) + 2));
    // Map: 5 entries of FD byte + 1 offset byte; CID 2 has no glyph and takes no bytes.
    std::string map = out.substr(start + 11, 5 * 4 + 1);
    // The map takes 5 * 2 = 10 bytes, so the first charstring starts at offset 10: FD byte 00,
    // offset 0a, then the FD byte 00 of CID 1.
    EXPECT_EQ("000a00", map.substr(0, 6));
    std::string data = out.substr(start + 11);
    size_t nl = data.find('\n');
    std::string hex;
    for (size_t i = nl + 1; i < data.size(); ++i) {
        if (isxdigit(static_cast<unsigned char>(data[i]))) {
            hex += data[i];
        }
    }
    // The map has the first line to itself. What follows is the charstring data, two hex digits
    // for each of the total - 10 bytes that remain.
    EXPECT_EQ(static_cast<size_t>(2 * (total - 10)), hex.size());
    EXPECT_EQ('>', data[data.size() - 2]);
}

namespace {

TEST(FoFiType1CConvertTest, CIDSystemInfoStringsAreEscaped) {
    // Registry and Ordering come from the font's strings; a ")" in them must not end the
    // PostScript string and let the rest run as code.
    auto ff = font({n(0) + o(14), n(0) + o(14)}, {},
                   dictInt(392) + dictInt(392) + dictInt(0) + op(0x0C1E));
    ASSERT_TRUE(ff);
    std::string out;
    ff->convertToCIDType0(nullptr, nullptr, 0, collect, &out);
    EXPECT_NE(std::string::npos, out.find("  /Registry (Copy \\(c\\) \\001) def\n")) << out;
    EXPECT_NE(std::string::npos, out.find("  /Ordering (Copy \\(c\\) \\001) def\n"));
}

} // namespace
