#include "foundation/JXTextEncoding.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "foundation/JXString2Encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Chinese prose, repeated to a few kilobytes so that the detector has real statistics.
const char kChinese[] =
    "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xEF\xBC\x8C"
    "\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\x80\xE8\xB5\xB7\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD"
    "\xE6\x95\xA3\xE6\xAD\xA5\xE3\x80\x82\xE8\xBF\x99\xE4\xB8\xAA\xE7\xA8\x8B\xE5\xBA\x8F"
    "\xE5\x8F\xAF\xE4\xBB\xA5\xE6\x8A\x8A\xE6\x96\x87\xE6\x9C\xAC\xE6\x96\x87\xE4\xBB\xB6"
    "\xE8\xBD\xAC\xE6\x8D\xA2\xE6\x88\x90\xE6\x96\x87\xE6\xA1\xA3\xEF\xBC\x8C\xE4\xB9\x9F"
    "\xE5\x8F\xAF\xE4\xBB\xA5\xE6\xA3\x80\xE6\xB5\x8B\xE5\xAD\x97\xE7\xAC\xA6\xE7\xBC\x96"
    "\xE7\xA0\x81\xE3\x80\x82\xE4\xB8\xAD\xE5\x9B\xBD\xE7\x9A\x84\xE5\x8E\x86\xE5\x8F\xB2"
    "\xE5\xBE\x88\xE6\x82\xA0\xE4\xB9\x85\xEF\xBC\x8C\xE6\x96\x87\xE5\x8C\x96\xE4\xB9\x9F"
    "\xE9\x9D\x9E\xE5\xB8\xB8\xE4\xB8\xB0\xE5\xAF\x8C\xE3\x80\x82\n";

std::string convert(const std::string& in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &out[0];
    size_t dstLeft = out.size();
    EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// The UTF-8 text in the charset; false when the charset lacks one of its characters.
bool encodes(const std::string& utf8, const char* charset, std::string* bytes) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    bytes->assign(utf8.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t srcLeft = utf8.size();
    char* dst = &(*bytes)[0];
    size_t dstLeft = bytes->size();
    const bool whole = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    bytes->resize(bytes->size() - dstLeft);
    return whole;
}

std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& p) {
    return access(p.c_str(), F_OK) == 0;
}

class JXTextEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/jxencXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Converts and returns what went to standard output.
    std::string convertFile(const std::string& in, const std::string& out, bool* ok) {
        testing::internal::CaptureStdout();
        *ok = JXStringConvert2UTF8File(in.c_str(), out.c_str());
        return testing::internal::GetCapturedStdout();
    }
    std::string dir_;
};

TEST_F(JXTextEncodingTest, GB18030FileIsDetectedAndConverted) {
    std::string text;
    while (text.size() < 6000) {
        text += kChinese;
    }
    std::string gb = convert(text, "GB18030", "UTF-8");
    ASSERT_NE(gb, text);
    std::string in = dir_ + "/gb.txt";
    std::string out = in + ".utf-8.txt";
    writeFile(in, gb);

    const char* name = JXStringDetectEncodePath(in.c_str());
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "GB18030");

    bool ok = false;
    std::string printed = convertFile(in, out, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(printed, "input file(GB18030), length = " + std::to_string(gb.size()) + "\n");
    EXPECT_EQ(readFile(out), text); // the whole file, not just the detected head
}

TEST_F(JXTextEncodingTest, UTF16FileIsDetectedAndConverted) {
    // A U+0000 in the middle, which no document holds, is left out and listed; the text after
    // it stays.
    std::string text = std::string("Hello, ") + kChinese + std::string("\0tail\n", 6);
    std::string utf16 = "\xFF\xFE" + convert(text, "UTF-16LE", "UTF-8");
    std::string in = dir_ + "/u16.txt";
    std::string out = dir_ + "/u16.out";
    writeFile(in, utf16);

    const char* name = JXStringDetectEncodePath(in.c_str());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).compare(0, 6, "UTF-16"), 0) << name;

    std::vector<JXTextStrayByte> strays;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(JXStringConvert2UTF8File(in.c_str(), out.c_str(), &strays));
    testing::internal::GetCapturedStdout();
    const size_t zero = text.find('\0');
    EXPECT_EQ(readFile(out), text.substr(0, zero) + text.substr(zero + 1));
    ASSERT_EQ(strays.size(), 1u);
    EXPECT_EQ(strays[0].byte, 0);
    EXPECT_EQ(strays[0].readAs, 0u);
    EXPECT_EQ(utf16.substr(strays[0].offset, 2), std::string("\0\0", 2));
}

// UTF-16 and UTF-32 without a byte-order mark, as Windows tools write them, are told by their
// zero bytes and converted whole; zero bytes that do not decode as text are binary data.
// Bytes of no pattern, the same on every run.
std::string noise(size_t n) {
    std::string bytes;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    return bytes;
}

TEST_F(JXTextEncodingTest, UnicodeIsToldByItsMarkOrItsZeroBytes) {
    const std::string text = std::string("Gr\xC3\xBC\xC3\x9F"
                                         "e aus K\xC3\xB6ln\r\n") +
                             kChinese + "last line \xF0\x9F\x98\x80\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* name; // null: no charset
    } cases[] = {
        {"UTF-16LE", convert(text, "UTF-16LE", "UTF-8"), "UTF-16LE"},
        {"UTF-16BE", convert(text, "UTF-16BE", "UTF-8"), "UTF-16BE"},
        {"UTF-32LE", convert(text, "UTF-32LE", "UTF-8"), "UTF-32LE"},
        {"UTF-32BE", convert(text, "UTF-32BE", "UTF-8"), "UTF-32BE"},
        {"UTF-16BE with mark", "\xFE\xFF" + convert(text, "UTF-16BE", "UTF-8"), "UTF-16"},
        {"UTF-32LE with mark", std::string("\xFF\xFE\0\0", 4) + convert(text, "UTF-32LE", "UTF-8"),
         "UTF-32"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text, "UTF-8"},
        // An executable's header: zero bytes beside control characters.
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                     20),
         nullptr},
        {"UTF-16LE with a control character", convert("one\x01two\n", "UTF-16LE", "UTF-8"),
         nullptr},
        {"zero bytes by the dozen", std::string(40, '\0') + "text", nullptr},
        // Compressed data: a control character in every ten bytes or so beside its zero bytes.
        {"compressed data", noise(2048), nullptr},
        {"two ideographs, a blank and a line break in UTF-16LE",
         convert("\xE4\xB8\xAD \xE6\x96\x87\n", "UTF-16LE", "UTF-8"), "UTF-16LE"},
    };
    for (const Case& c : cases) {
        std::string in = dir_ + "/in.txt";
        std::string out = dir_ + "/out.txt";
        writeFile(in, c.bytes);
        const char* name = JXStringDetectEncodePath(in.c_str());
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.what << ": " << name;
            continue;
        }
        ASSERT_NE(name, nullptr) << c.what;
        EXPECT_STREQ(name, c.name) << c.what;
        if (std::string(c.name) == "UTF-8" || c.bytes.size() < 16) {
            continue; // read as it is, without a copy; or no copy of the long text
        }
        bool ok = false;
        convertFile(in, out, &ok);
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(readFile(out), text) << c.what;
        unlink(out.c_str());
    }
}

// Without a mark, a text whose units are the letters of one script is UTF-16 though it holds
// one zero byte or none (a blank among ideographs; Cyrillic letters, whose high bytes are
// control characters); zero bytes among text of a byte-oriented charset are strays (one
// slipped in, records parted by them), left out and listed, even where the text's pairs of
// bytes would make ideographs.
TEST_F(JXTextEncodingTest, FewZeroBytesAreUTF16OnlyWhereTheUnitsAreText) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        std::string text;
        std::vector<uint64_t> strays; // offsets of the bytes left out
    } cases[] = {
        {"é€ in UTF-16LE", std::string("\xE9\0\xAC\x20", 4), "UTF-16LE", "é€", {}},
        {"€é in UTF-16BE", std::string("\x20\xAC\0\xE9", 4), "UTF-16BE", "€é", {}},
        {"€ € in UTF-16LE", convert("€ €", "UTF-16LE", "UTF-8"), "UTF-16LE", "€ €", {}},
        {"ideographs and a blank in UTF-16LE",
         convert("日本語 中文", "UTF-16LE", "UTF-8"),
         "UTF-16LE",
         "日本語 中文",
         {}},
        {"ideographs and a blank in UTF-16BE",
         convert("日本語 中文", "UTF-16BE", "UTF-8"),
         "UTF-16BE",
         "日本語 中文",
         {}},
        {"two ideographs and a blank",
         convert("中 文", "UTF-16LE", "UTF-8"),
         "UTF-16LE",
         "中 文",
         {}},
        {"ideographs and a comma",
         convert("中文测试,简体字", "UTF-16LE", "UTF-8"),
         "UTF-16LE",
         "中文测试,简体字",
         {}},
        {"Hangul and a blank",
         convert("안녕하세요 세계", "UTF-16LE", "UTF-8"),
         "UTF-16LE",
         "안녕하세요 세계",
         {}},
        {"Cyrillic without a zero byte", "\x16\x04\x36\x04", "UTF-16LE", "Жж", {}},
        {"Latin-1 with a zero byte whose pairs make ideographs",
         std::string("ne peut r\xE9"
                     "f\xE9rencer OL\0D dans une requ\xEAte\n",
                     41),
         "WINDOWS-1252",
         "ne peut référencer OLD dans une requête\n",
         {21}},
        {"UTF-8 records parted by zero bytes",
         std::string("rec1 \xC3\xA9\0rec2 \xC3\xBC\0", 16),
         "UTF-8",
         "rec1 érec2 ü",
         {7, 15}},
        {"ASCII records parted by zero bytes",
         std::string("ab\0cd\0ef\0gh\0", 12),
         "ASCII",
         "abcdefgh",
         {2, 5, 8, 11}},
        {"ASCII text with two zero bytes",
         std::string("plain\0text\0more text\n", 21),
         "ASCII",
         "plaintextmore text\n",
         {5, 10}},
        // Their pairs make ideographs ("捡曩t棩" in UTF-16BE), but the letters beside the zeros
        // are Latin-1 words.
        {"Latin-1 records parted by zero bytes",
         std::string("caf\xE9\0th\xE9\0na\xEFve\0", 15),
         "WINDOWS-1252",
         "caféthénaïve",
         {4, 8, 14}},
        {"Latin-1 records, the zeros at even offsets",
         std::string("d\xE9j\xE0\0\xC5land\0", 11),
         "WINDOWS-1252",
         "déjàÅland",
         {4, 10}},
    };
    for (const Case& c : cases) {
        std::string in = dir_ + "/in.txt";
        std::string out = dir_ + "/out.txt";
        writeFile(in, c.bytes);
        const char* name = JXStringDetectEncodePath(in.c_str());
        EXPECT_STREQ(name, c.name) << c.what;
        std::vector<JXTextStrayByte> strays;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(JXStringConvert2UTF8File(in.c_str(), out.c_str(), &strays)) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(readFile(out), c.text) << c.what;
        std::vector<uint64_t> offsets;
        for (const JXTextStrayByte& stray : strays) {
            EXPECT_EQ(stray.byte, 0) << c.what;
            offsets.push_back(stray.offset);
        }
        EXPECT_EQ(offsets, c.strays) << c.what;
    }
}

const char kGarbledFrench[] =
    "Le problème de l'encodage : quand un fichier UTF-8 est lu comme Windows-1252, le mot « été "
    "» devient « Ã©tÃ© ».\nVoilà pourquoi les développeurs détestent ces caractères ; même après "
    "des années, on voit encore « Ã© » partout.\nOù est la bibliothèque ? Près de l'église, à "
    "côté du café où l'on sert des crêpes, des gâteaux et du thé glacé.\n";

// Where the bytes and uchardet's answer disagree, the reading the bytes support: one zero byte
// in ASCII text is a stray, not UTF-16 (which would read "Hello" as ideographs); a C1 control
// character where the Windows code page of the same script has a letter; Central European text
// that Windows-1252 would read with signs among its letters.
TEST_F(JXTextEncodingTest, TheReadingTheBytesSupport) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text; // UTF-8 of the copy
    } cases[] = {
        {"a short ASCII text with a zero byte", std::string("Hello\0", 6), "Hello"},
        {"ASCII text with a zero byte", std::string("plain text\0more text\n", 21),
         "plain textmore text\n"},
        {"ISO-8859-2", convert("Łódź i Gdańsk. Zażółć gęślą jaźń.\n", "ISO-8859-2", "UTF-8"),
         "Łódź i Gdańsk. Zażółć gęślą jaźń.\n"},
        {"Windows-1250 taken for ISO-8859-2",
         convert("Plik: źródło.txt\n", "WINDOWS-1250", "UTF-8"), "Plik: źródło.txt\n"},
        {"Windows-1250 with its own letters",
         convert("Plik: źródło.txt\nŚląsk, Kraków\n", "WINDOWS-1250", "UTF-8"),
         "Plik: źródło.txt\nŚląsk, Kraków\n"},
        {"Western text stays Western",
         convert("Le garçon a mangé à Noël.\n", "WINDOWS-1252", "UTF-8"),
         "Le garçon a mangé à Noël.\n"},
        // A few signs beside letters among many letters are the text's own: it quotes garbled
        // text.
        {"French that quotes Ã©", convert(kGarbledFrench, "WINDOWS-1252", "UTF-8"), kGarbledFrench},
        {"German that quotes Ã¼ber",
         convert("Ã¼ber ist falsch geschrieben: über; schön, grün, süß, Größe.\n", "ISO-8859-1",
                 "UTF-8"),
         "Ã¼ber ist falsch geschrieben: über; schön, grün, süß, Größe.\n"},
        // One odd sign in a short text is no sign of Central European text: "naďve", "déjŕ".
        {"Latin-1 after one UTF-8 character",
         "\xC3\xBC"
         "ber na\xEFve caf\xE9 \xE0 d\xE9j\xE0\n",
         "Ã¼ber naïve café à déjà\n"},
        // Of the Western and Central European readings, the one whose words are words: "naďve"
        // and "seńor" are none (a Czech and a Polish letter among French and Spanish ones; Polish
        // writes no "ń" before a vowel), nor are "Ja¼ñ" and "M¹ka z Poznañ".
        {"Latin-1 words of three languages",
         convert("Grüße aus Köln, naïve café, señor.\n", "ISO-8859-1", "UTF-8"),
         "Grüße aus Köln, naïve café, señor.\n"},
        {"a short ISO-8859-2 line", convert("Jaźń, Kraków.\n", "ISO-8859-2", "UTF-8"),
         "Jaźń, Kraków.\n"},
        {"a short Windows-1250 line", convert("Mąka z Poznań.\n", "WINDOWS-1250", "UTF-8"),
         "Mąka z Poznań.\n"},
        {"ISO-8859-2 named Windows-1250",
         convert("Zażółć gęślą jaźń. Příliš žluťoučký kůň.\n", "ISO-8859-2", "UTF-8"),
         "Zażółć gęślą jaźń. Příliš žluťoučký kůň.\n"},
    };
    for (const Case& c : cases) {
        std::string in = dir_ + "/in.txt";
        std::string out = dir_ + "/out.txt";
        writeFile(in, c.bytes);
        bool ok = false;
        convertFile(in, out, &ok);
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(readFile(out), c.text)
            << c.what << ", read as " << JXStringDetectEncodePath(in.c_str());
        unlink(out.c_str());
    }
    // Neither Windows page has 0x81: of the ISO pages, the one whose words are words.
    const std::string in = dir_ + "/in.txt";
    writeFile(in, "na\xEFve \x81\n");
    EXPECT_STREQ(JXStringDetectEncodePath(in.c_str()), "ISO-8859-1");
}

// Well-formed UTF-8 is UTF-8 whatever it holds: uchardet alone calls text with four-byte
// characters a legacy charset or nothing. Text in a legacy charset is still named as such and
// converts back whole, and bytes that are not well-formed UTF-8 are never called UTF-8 by
// that rule.
TEST_F(JXTextEncodingTest, WellFormedUTF8IsUTF8AndLegacyCharsetsKeepTheirNames) {
    const std::string french = "Le caf\xC3\xA9 est ouvert. O\xC3\xB9 est la gare ? \xC3\x87"
                               "a va tr\xC3\xA8s bien, merci.\nZo\xC3\xAB et No\xC3\xABl.\n";
    const std::string japanese =
        "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x81\xA8\xE3\x81\xA6\xE3\x82\x82"
        "\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99"
        "\xE3\x80\x82\xE7\xA7\x81\xE3\x81\x9F\xE3\x81\xA1\xE3\x81\xAF\xE5\x85\xAC"
        "\xE5\x9C\x92\xE3\x81\xAB\xE6\x95\xA3\xE6\xAD\xA9\xE3\x81\xAB\xE8\xA1\x8C"
        "\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
        std::string legacy; // for a legacy charset: the text its UTF-8 copy holds
    } cases[] = {
        {"emoji", "Meeting notes \xF0\x9F\x98\x80\nThe caf\xC3\xA9 is open.\n", true, ""},
        {"emoji and a diaeresis", "Thumbs up \xF0\x9F\x91\x8D from Zo\xC3\xAB\n", true, ""},
        {"mathematical letter, U+20000", "\xF0\x9D\x91\xA5\xC2\xB2 \xE2\x80\xA6 \xF0\xA0\x80\x80\n",
         true, ""},
        {"one emoji", "Just an emoji line \xF0\x9F\x8E\x89\n", true, ""},
        {"an emoji cut by the 2048th byte", std::string(2046, 'a') + "\xF0\x9F\x98\x80 end\n", true,
         ""},
        {"Latin-1", convert(french, "ISO-8859-1", "UTF-8"), false, french},
        {"Shift-JIS", convert(japanese, "SHIFT_JIS", "UTF-8"), false, japanese},
        {"an overlong form", "Some text with an overlong \xC0\xAF slash\n", false, ""},
        {"a surrogate", "A surrogate \xED\xA0\x80 here\n", false, ""},
        {"a character cut by the end of the file", "cut at the end \xF0\x9F\x98", false, ""},
    };
    for (const Case& c : cases) {
        std::string in = dir_ + "/in.txt";
        std::string out = dir_ + "/out.txt";
        writeFile(in, c.bytes);
        const char* name = JXStringDetectEncodePath(in.c_str());
        EXPECT_EQ(name != nullptr && strcmp(name, "UTF-8") == 0, c.utf8) << c.what << ": " << name;
        if (!c.legacy.empty()) {
            bool ok = false;
            convertFile(in, out, &ok);
            EXPECT_TRUE(ok) << c.what << ": " << name;
            EXPECT_EQ(readFile(out), c.legacy) << c.what << ": " << name;
            unlink(out.c_str());
        }
    }
}

// A short text in a single-byte Western code page is read as Windows-1252 (Latin-1), which
// uchardet takes for another Latin code page when it has few characters to go by; text that
// reads worse so ("Příliš" as "Pøíli¹") and the code pages of regions of their own keep the
// name detection gave. Each text comes back whole from its UTF-8 copy.
TEST_F(JXTextEncodingTest, ShortWesternTextIsReadAsWindows1252) {
    const struct {
        const char* text; // UTF-8
        const char* charset;
    } cases[] = {
        {"Ærøskøbing\n", "ISO-8859-1"},
        {"El niño\n", "WINDOWS-1252"},
        {"façade\n", "WINDOWS-1252"},
        {"Ørsted\n", "WINDOWS-1252"},
        {"Þetta er íslenska\n", "WINDOWS-1252"},
        {"naïve\n", "ISO-8859-1"},
        {"Příliš\n", "ISO-8859-2"},
        {"Příliš\n", "WINDOWS-1250"},
        {"Gdańsk\n", "ISO-8859-2"},
        {"őrült\n", "ISO-8859-2"},
        {"Işık\n", "ISO-8859-9"},
        // Turkish puts a front vowel after "ı" across two consonants or in a compound alone;
        // Icelandic puts "ý" before one ("Sýning" below)
        {"Kısmi bir çözüm buldum.\n", "WINDOWS-1254"},
        {"Dışişleri Bakanlığı\n", "WINDOWS-1254"},
        {"Mēs ejam uz jūru.\n", "WINDOWS-1257"},
        {"Il a fait son œuvre\n", "ISO-8859-15"},
        {"Привет, мир! Как дела?\n", "WINDOWS-1251"},
        {"é¬ \n", "WINDOWS-1252"}, // not "ÚČ" in IBM852
        {"© ACME®\n", "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        std::string in = dir_ + "/in.txt";
        std::string out = dir_ + "/out.txt";
        writeFile(in, convert(c.text, c.charset, "UTF-8"));
        bool ok = false;
        convertFile(in, out, &ok);
        EXPECT_TRUE(ok) << c.text << " in " << c.charset;
        EXPECT_EQ(readFile(out), c.text)
            << c.charset << ", read as " << JXStringDetectEncodePath(in.c_str());
        unlink(out.c_str());
    }
}

// Short texts, a word to a paragraph, in the Western and the Central European code pages read
// as the language they are in: the reading whose letters belong to one language, placed where
// it writes them, and are its common ones. Each text is written in both code pages of its
// region and must come back whole.
TEST_F(JXTextEncodingTest, WesternAndCentralEuropeanTextsReadAsTheirLanguage) {
    const char* western[] = {
        "naïve",
        "Élève",
        "crème brûlée",
        "lunedì",
        "Venerdì",
        "sœur",
        "Guðmundur",
        "Où est la bibliothèque ?",
        "Fußgängerübergänge",
        "El niño comió una piña.",
        "Não há pão.",
        "Può darsi che sia già partito.",
        "Vi spiste rødgrød med fløde på Ærø.",
        "Ég heiti Þóra og bý í Reykjavík.",
        "Jyväskylä",
        "Vi åt smörgåsar på ön.",
        "Il a fait son œuvre – “très bien”.",
        // German whose one letter the pages read apart is "ï" or "ď": the German letters
        // both read alike say which
        "Grüße aus Köln, naïve café.",
        "Fräulein Müller ist naïv.",
        // Spanish questions, opened at the start of a sentence or inside one
        "¿Qué tal?",
        "Él dijo: ¿vienes mañana?",
        // Nordic letters alone, which read as Hebrew too or as nothing to a detector
        "æøå",
        "ÆØÅ",
        "ÆØÅ æøå",
        "Blåbærsyltetøy",
        // Lines mixing Western languages, which no one language fits whole: each word is a
        // word of one, while the other page's reading gives letters no language writes there
        // ("crčme", "năo", "Tč", "naďve")
        "Die Straße, el árbol, la crème.",
        "não île",
        "Käse\nTè per due,",
        "naïve Frau, Málaga, maïs.",
        // Estonian writes "õ" anywhere, Portuguese before "e" alone
        "Kõik õunad on head.",
        // A fraction is no word, so the Slovak letter the other page reads there ("Ľ", "ľ")
        // outweighs nothing
        "Pour in ¼ litre of cream and stir.",
        "The shelf is ¾ inch deep.",
        // Icelandic writes "þ" inside compounds too
        "Á Alþingi.",
        // Icelandic that detection takes for Turkish ("Sıning", "Dıriğ")
        "Sýning",
        "Þýðing",
        "Dýrið",
        // Words both pages read as words ("lă", "Lorčne" are a Romanian and a Czech one): the
        // common words round them that both read alike say which language the text is in
        "Uma camisola de lã.",
        "Madame Lorène Dupont",
        // ... or the letters both read alike inside it ("-ée" is French, "brűlée" no Hungarian
        // word), or the word is a common one in its reading ("þetta", not "ţetta")
        "brûlée",
        "Þetta reddast.",
        // Portuguese round a word that is a common Romanian one in the other page ("să")
        "Ela está sã e salva.",
        // English words holding letters typical of Polish ("cz") or Hungarian ("cs", "gy")
        // say nothing of the French or Estonian word beside them ("crępes", "Tőnis")
        "A Czech film, crêpes and a glass of wine.",
        "Czechs ate crêpes.",
        "Tõnis teaches economics and technology.",
        // Italian "si", as common a word as the Czech and Slovak one ("puň" is no likelier)
        "Si può dire.",
    };
    const char* central[] = {
        // Polish
        "żółw",
        "się",
        "Świętokrzyskie",
        "dziękuję",
        "gęś",
        "ślub",
        "już",
        "źle",
        "Szczęście",
        "Wszystko będzie dobrze, ale jutro pójdę do szkoły.",
        // "ż" alone among plain letters, which Western pages read as "¿" opening no question
        "żona",
        "Moja żona",
        "żaden",
        "żyto i żubr",
        "Le mot polonais «żona».",
        "Er sagte „żona“.",
        // Czech and Slovak
        "Dobrý den, jak se máte?",
        "Košice",
        "Kůň",
        "kôň",
        "päť",
        "Môžem ísť?",
        "Kŕdeľ ďatľov učí koňa žrať kôru.",
        "Praha je hlavní město České republiky.",
        "Šťastný",
        "ČR",
        "ČSSR 1968",
        // Hungarian
        "tűz",
        "őrült",
        "Hűtő",
        "Árvíztűrő tükörfúrógép",
        // Romanian, whose s and t with a cedilla these code pages hold
        "Mulţumesc",
        "Ştiinţă",
        "şi",
        "învăţământ",
        "Această ţară este frumoasă.",
        // Croatian, Slovene
        "ključ",
        "kuća",
        "Đakovo",
        "Slovenščina",
        // Letters that Arabic pages read as letters, a mark and number signs ("بوً¹¾")
        "Čćđšž hrvatski jezik.",
        "ČĆĐŠŽ",
        // Letters beside which the other page's letters would stand where no word has them:
        // "č" between consonants, Hungarian "gy" before "ű", Romanian "ă" at a word's end
        "Čtvrtek, mlčky, hrnčky.",
        "gyűrű és szőlő",
        "Mâine, băiat şi fată.",
        "Dobrý deň, ďakujem.",
        // "ť" is 0x9D in Windows-1250, a byte Windows-1252 leaves unassigned
        "Päť kôň.",
        "Kôň má päť nôh.",
        // Central European words whose letters stand where the Western reading's would too:
        // "ď" before s or t, "č" after a consonant or before c or r, "ű" after a prefix's
        // vowel, a Polish loan with "v" ending in "ą" (Latin-2 "š")
        "Hoďte to do koše.",
        "Loďstvo kotví.",
        "Mlč!",
        "Kočce dej mléko.",
        "Dobio je grč.",
        "Njegov srčni utrip.",
        "Narisal je načrt.",
        "Kiűzte a macskát.",
        "Jadę z Vandą.",
        // Czech imperatives in "ďte", where Western pages read "ïte", which ends no word
        "Hoďte!",
        "Buďte zticha.",
        "Jeďte pomalu.",
        // Romanian round a word the other page reads as Portuguese ("frumoasã"): the words
        // both read alike are Romanian; where they are as much Portuguese, the letters decide
        "Casa mea este frumoasă.",
        "O haină de lână.",
        // Common Romanian words ("să", "vă"), rare Portuguese ones; Portuguese ends no word in
        // "-asã"
        "Să mergem!",
        "Vă rog.",
        "Am o casă mare.",
        // "je" is a common word of five languages, French among them: alone it does not make
        // "idê" French
        "Glina je mokra, idę do domu.",
        // Hungarian ends words in "ő" after a consonant, Estonian and Portuguese none in "õ"
        "Kő",
        "A jövő.",
        // ... and in "ű" after any consonant, French in "û" after d, m or r alone; a Baltic
        // page's "betū" is no better a word than "betű"
        "Fű.",
        "A betű",
        // A sign glued to a word in one reading ("ma»" for "mať" in ISO-8859-2 read as
        // Windows-1250) leaves a common word ("ma") that outweighs nothing; Slovak words the
        // other page reads as Czech ones ("žudia") tie
        "Pivo ale je mať tak.",
        "Deň pivo ľudia kde na ako",
        // A common Slovak word ("ešte") outweighs a Polish one round it ("już"): ISO-8859-2 is
        // not Windows-1250's "eąte"
        "vlak już dobrý ešte miasto woda",
        // A French or Italian name or dish ("-eaux", "cch") says nothing of the line round it:
        // "veèerja", "domù" are no likelier for it
        "Pred hotelom Mirabeau je večerja.",
        "Zítra jedu do Bordeaux, pak domů.",
        "Sutra večeramo u Trattoria Pinocchio.",
        "Dnes večer: tiramisu a cappuccino.",
    };
    struct Group {
        const char* const* texts;
        size_t count;
        const char* pages[2];
    } groups[] = {
        {western, sizeof(western) / sizeof(western[0]), {"ISO-8859-1", "WINDOWS-1252"}},
        {central, sizeof(central) / sizeof(central[0]), {"ISO-8859-2", "WINDOWS-1250"}},
    };
    const std::string in = dir_ + "/in.txt";
    const std::string out = dir_ + "/out.txt";
    for (const Group& group : groups) {
        for (size_t i = 0; i < group.count; ++i) {
            const std::string text = std::string(group.texts[i]) + "\n";
            for (const char* page : group.pages) {
                std::string bytes;
                if (!encodes(text, page, &bytes)) {
                    continue; // a letter the code page lacks: "œ" in Latin-1
                }
                writeFile(in, bytes);
                bool ok = false;
                convertFile(in, out, &ok);
                EXPECT_TRUE(ok) << text << " in " << page;
                EXPECT_EQ(readFile(out), text)
                    << page << ", read as " << JXStringDetectEncodePath(in.c_str());
                unlink(out.c_str());
            }
        }
    }
}

// Bytes that fit no character of the charset, past the head detection saw or cut by the end,
// are kept as well as they can be and listed: in UTF-8 text as Windows-1252 (a Latin-1 letter
// from a legacy editor), elsewhere as U+FFFD; a zero byte is left out.
TEST_F(JXTextEncodingTest, StrayBytesAreKeptAndListed) {
    std::string head;
    while (head.size() < 3000) {
        head += "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 ";
    }
    const size_t n = head.size();
    std::string japanese;
    for (int i = 0; i < 8; i++) {
        japanese += "日本語のテキストです。東京は日本の首都です。ひらがなとカタカナと漢字。\n";
    }
    const std::string sjis = convert(japanese, "SHIFT_JIS", "UTF-8");
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
        std::vector<JXTextStrayByte> strays;
    } cases[] = {
        {"UTF-8 with Latin-1 bytes further on",
         head + "caf\xE9 \x80 \xFF",
         head + "café € ÿ",
         {{n + 3, 0xE9, 0xE9}, {n + 5, 0x80, 0x20AC}, {n + 7, 0xFF, 0xFF}}},
        {"UTF-8 with a byte Windows-1252 has nothing for",
         head + "x\x81y",
         head + "x\xEF\xBF\xBDy",
         {{n + 1, 0x81, 0xFFFD}}},
        {"UTF-8 with a zero byte", head + std::string("a\0b", 3), head + "ab", {{n + 1, 0, 0}}},
        {"Shift-JIS cut in a character",
         sjis + "\x93",
         japanese + "\xEF\xBF\xBD",
         {{sjis.size(), 0x93, 0xFFFD}}},
        // Strays in the head detection sees: a few beside well-formed characters leave the
        // text UTF-8.
        {"a short UTF-8 text and a stray byte",
         "The caf\xC3\xA9 is open.\n\xFF\n",
         "The café is open.\nÿ\n",
         {{19, 0xFF, 0xFF}}},
        {"a closed shop and a Windows-1252 byte",
         "Le magasin est ferm\xC3\xA9.\n\x80\n",
         "Le magasin est fermé.\n€\n",
         {{23, 0x80, 0x20AC}}},
        {"a name and a no-break space",
         "M\xC3\xBCller\xA0GmbH\n",
         "Müller\u00A0GmbH\n",
         {{7, 0xA0, 0xA0}}},
        {"as many strays as characters",
         "\xC3\xA9t\xC3\xA9 \xE9t\xE9\n",
         "été été\n",
         {{6, 0xE9, 0xE9}, {8, 0xE9, 0xE9}}},
        {"strays at the start of a long text",
         "\xAB" + head + "\xBB",
         "«" + head + "»",
         {{0, 0xAB, 0xAB}, {n + 1, 0xBB, 0xBB}}},
        // A lone zero byte is a stray too, never a sign of UTF-16.
        {"a short UTF-8 text and a zero byte",
         std::string("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85.\0 "
                     "Dzi\xC4\x99kuj\xC4\x99.\n",
                     34),
         "Zażółć gęślą. Dziękuję.\n",
         {{20, 0, 0}}},
        // More strays than characters, but every code page reads the text worse: "cafĂ©".
        {"UTF-8 with Windows-1252 letters and quotes",
         "caf\xC3\xA9\rna\xEFve\r\x93q\x94\r\xC3\xBC"
         "ber\r",
         "café\rnaïve\r“q”\rüber\r",
         {{8, 0xEF, 0xEF}, {12, 0x93, 0x201C}, {14, 0x94, 0x201D}}},
        // Control characters no document holds are left out.
        {"control characters",
         "one\x01two\fthree\n",
         "onetwothree\n",
         {{3, 0x01, 0}, {7, 0x0C, 0}}},
        {"a zero byte, a bell and an escape among text",
         std::string("First line of the notes.\0\nA bell \a rings; \x1B[0m done.\n", 53),
         "First line of the notes.\nA bell  rings; [0m done.\n",
         {{24, 0, 0}, {33, 0x07, 0}, {42, 0x1B, 0}}},
        {"a zero byte and three control characters in a short note",
         std::string("\0Line one\x1C here\nSecond\x04 line\x1B here\n", 35),
         "Line one here\nSecond line here\n",
         {{0, 0, 0}, {9, 0x1C, 0}, {22, 0x04, 0}, {28, 0x1B, 0}}},
        // A third of a Polish note's bytes are letters past ASCII: text all the same.
        {"a zero byte, a bell and an escape in a short ISO-8859-2 note",
         std::string("Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1, \xB3\xF3"
                     "d\xBC\x00 i\x07 \xB6wiat\x1B.\n",
                     36),
         "Zażółć gęślą jaźń, łódź i świat.\n",
         {{23, 0, 0}, {26, 0x07, 0}, {33, 0x1B, 0}}},
        // Weighed without its control character, the text stays Western.
        {"a Latin-1 text and a control character",
         "Gr\xFC\xDF\x14"
         "e aus K\xF6ln, na\xEFve caf\xE9.\n",
         "Grüße aus Köln, naïve café.\n",
         {{4, 0x14, 0}}},
        {"a Latin-1 text and a zero byte",
         std::string("Le caf\xE9 est ouvert.\0 Bonne journ\xE9"
                     "e.\n",
                     36),
         "Le café est ouvert. Bonne journée.\n",
         {{19, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::string in = dir_ + "/mixed.txt";
        std::string out = dir_ + "/mixed.out";
        writeFile(in, c.bytes);
        std::vector<JXTextStrayByte> strays;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(JXStringConvert2UTF8File(in.c_str(), out.c_str(), &strays)) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(readFile(out), c.text) << c.what;
        ASSERT_EQ(strays.size(), c.strays.size()) << c.what;
        for (size_t i = 0; i < strays.size(); i++) {
            EXPECT_EQ(strays[i].offset, c.strays[i].offset) << c.what << " " << i;
            EXPECT_EQ(strays[i].byte, c.strays[i].byte) << c.what << " " << i;
            EXPECT_EQ(strays[i].readAs, c.strays[i].readAs) << c.what << " " << i;
        }
        unlink(out.c_str());
    }
}

// Text in a legacy charset is not taken for UTF-8 with strays: the pairs of its bytes that
// happen to form a UTF-8 character come with more bytes that form none, in a sentence as in a
// long text, or, in GBK whose pairs outnumber its strays, form characters of no language. Where
// its first characters pair up, uchardet calls it UTF-8, and is asked again. UTF-8 with as many
// strays as characters is UTF-8; with one stray more, detection decides.
TEST_F(JXTextEncodingTest, LegacyTextIsNotTakenForUTF8WithStrays) {
    const struct {
        const char* text; // UTF-8
        const char* charsets;
    } legacy[] = {
        {"Zażółć gęślą jaźń. ŻÓŁW ZAŻÓŁĆ GĘŚLĄ JAŹŃ. Źródło, Śląsk, Kraków.\n",
         "WINDOWS-1250 ISO-8859-2"},
        {"Příliš žluťoučký kůň úpěl ďábelské ódy. PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ.\n", "WINDOWS-1250"},
        {"Müller und Söhne, Straße 5. FÜR ÄRZTE UND ÖFFENTLICHE STRASSE.\n",
         "WINDOWS-1252 IBM850 MACINTOSH"},
        {"Съешь же ещё этих мягких французских булок. СЪЕШЬ ЖЕ ЕЩЁ.\n",
         "WINDOWS-1251 KOI8-R ISO-8859-5 IBM866"},
        {"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Άλφα, Έψιλον, Ήτα.\n", "WINDOWS-1253 ISO-8859-7"},
        {"今天天气很好，我们一起去公园散步。中国的历史很悠久，文化也非常丰富。\n", "GBK"},
        {"今天天氣很好，我們一起去公園散步。中國的歷史很悠久，文化也非常豐富。\n", "BIG5"},
        {"今日はとても良い天気です。ひらがなとカタカナと漢字。\n", "SHIFT_JIS EUC-JP"},
        {"오늘은 날씨가 매우 좋습니다. 한국어 텍스트입니다.\n", "EUC-KR"},
        {"نص حكيم له سر قاطع وذو شأن عظيم مكتوب على ثوب أخضر.\n", "WINDOWS-1256 ISO-8859-6"},
        {"עברית היא שפה שמית. דג סקרן שט בים.\n", "WINDOWS-1255"},
        // Their first characters pair up as UTF-8: "Фё", "ÚŽ", "小学", "ﾃｽ".
        {"Фёдор и Пётр пошли в лес. Мёд был сладкий.\n", "WINDOWS-1251"},
        {"ÚŽASNÉ! Příliš žluťoučký kůň úpěl ďábelské ódy.\n", "WINDOWS-1250"},
        {"小学也说要去山水之间，同学们说一些时间也要去。\n", "GBK"},
        {"ﾃｽﾄ ﾃｽﾄ ﾃｽﾄ ﾃﾞｰﾀ\n", "SHIFT_JIS"},
    };
    std::string in = dir_ + "/in.txt";
    for (const auto& c : legacy) {
        std::istringstream names(c.charsets);
        for (std::string charset; names >> charset;) {
            const std::string sentence = convert(c.text, charset.c_str(), "UTF-8");
            std::string longText;
            while (longText.size() < 3000) {
                longText += sentence;
            }
            for (const std::string& bytes : {sentence, longText}) {
                writeFile(in, bytes);
                const char* name = JXStringDetectEncodePath(in.c_str());
                EXPECT_TRUE(name == nullptr || strcmp(name, "UTF-8") != 0)
                    << c.text << " in " << charset << ", " << bytes.size() << " bytes";
            }
        }
    }
    // ... and come back whole, a GBK line with one stray among ten pairs too.
    const struct {
        const char* text;
        const char* charset;
    } whole[] = {
        {"Фёдор и Пётр\n", "WINDOWS-1251"},
        {"ÚŽASNÉ! Příliš žluťoučký kůň úpěl ďábelské ódy.\n", "WINDOWS-1250"},
        {"小学也说要去山水之间，同学们说一些时间也要去。\n", "GBK"},
        {"小学也说要去山水之间。\n", "GBK"},
    };
    for (const auto& c : whole) {
        std::string out = dir_ + "/out.txt";
        writeFile(in, convert(c.text, c.charset, "UTF-8"));
        bool ok = false;
        convertFile(in, out, &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(readFile(out), c.text) << "read as " << JXStringDetectEncodePath(in.c_str());
    }
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
    } edges[] = {
        {"two characters, two strays", "\xC3\xA9t\xC3\xA9 \xE9t\xE9\n", "UTF-8"},
        // uchardet names a code page for these bytes, and it stands.
        {"one character, two strays", "The caf\xC3\xA9 is open.\n\xFF \xFE\n", nullptr},
        {"a stray alone", "Gda\xF1sk\n", nullptr},
    };
    for (const auto& c : edges) {
        writeFile(in, c.bytes);
        const char* name = JXStringDetectEncodePath(in.c_str());
        if (c.name != nullptr) {
            EXPECT_STREQ(name, c.name) << c.what;
        } else {
            EXPECT_TRUE(name == nullptr ||
                        (strcmp(name, "UTF-8") != 0 && strncmp(name, "UTF-16", 6) != 0))
                << c.what << ": " << name;
        }
    }
}

TEST_F(JXTextEncodingTest, MissingAndEmptyInputs) {
    std::string missing = dir_ + "/none.txt";
    std::string empty = dir_ + "/empty.txt";
    std::string out = dir_ + "/out.txt";
    writeFile(empty, "");
    EXPECT_EQ(JXStringDetectEncodePath(missing.c_str()), nullptr);
    EXPECT_EQ(JXStringDetectEncodePath(empty.c_str()), nullptr);
    EXPECT_EQ(JXStringDetectEncodePath(nullptr), nullptr);

    bool ok = true;
    EXPECT_EQ(convertFile(missing, out, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(convertFile(empty, out, &ok), "input file((null)), length = 0\n");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(exists(out));

    unsigned long n = 99;
    EXPECT_EQ(_convertData2UTF8(const_cast<char*>("x"), 1, &n, "no-such-charset"), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(JXTextEncodingTest, NamesStayValidAcrossThreads) {
    std::string in = dir_ + "/ascii.txt";
    writeFile(in, "plain text\n");
    std::vector<const char*> names(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i) {
        threads.emplace_back([&, i] { names[i] = JXStringDetectEncodePath(in.c_str()); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_NE(names[0], nullptr);
    for (const char* name : names) {
        EXPECT_EQ(name, names[0]); // one kept copy per distinct name
    }
    EXPECT_GT(strlen(names[0]), 0u);
}

} // namespace

namespace {

TEST(JXTextEncodingHelpersTest, UTF32AndGB2312RoundTrips) {
    std::string text = std::string("A\xC3\xA9") + kChinese;
    unsigned long bytes = 0;
    unsigned* units = utf8conv2echar(&text[0], text.size(), &bytes);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0], 0x41u);
    EXPECT_EQ(units[1], 0xE9u);
    EXPECT_EQ(estrlen(units) * 4, bytes);
    unsigned long back = 0;
    char* utf8 = convert2UTF8(units, &back);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8, back), text);
    free_str(reinterpret_cast<void**>(&utf8));
    EXPECT_EQ(utf8, nullptr);
    free(units);

    std::string chinese = kChinese;
    char gb[512];
    char round[512];
    ASSERT_EQ(u2g(&chinese[0], chinese.size(), gb, sizeof(gb)), 0);
    EXPECT_NE(std::string(gb), chinese);
    ASSERT_EQ(g2u(gb, strlen(gb), round, sizeof(round)), 0);
    EXPECT_EQ(std::string(round), chinese);
    EXPECT_EQ(GBKToUTF8(UTFtoGBK(chinese.c_str())), chinese);
    EXPECT_EQ(UTFtoGBK("ascii"), "ascii");
    char tiny[4];
    EXPECT_EQ(u2g(&chinese[0], chinese.size(), tiny, sizeof(tiny)), -1); // does not fit

    EXPECT_EQ(JXStringDetectEncodeData(nullptr), nullptr);
    EXPECT_NE(JXStringDetectEncodeData(const_cast<char*>("plain ascii words")), nullptr);
}

} // namespace

namespace {

TEST_F(JXTextEncodingTest, CoreFoundationNumbers) {
    std::string text;
    while (text.size() < 6000) {
        text += kChinese;
    }
    std::string in = dir_ + "/gb.txt";
    writeFile(in, convert(text, "GB18030", "UTF-8"));
    EXPECT_EQ(JXString2Encoding::FileEncodingAtPath(in.c_str()), 0x632);
    EXPECT_EQ(JXString2Encoding::FileEncodingAtPath((dir_ + "/none").c_str()), -1);
    EXPECT_EQ(JXString2Encoding::FileEncodingOfChar(""), -1);

    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    JXString* path = _JXString("%s", in.c_str());
    JXString* name = JXString2Encoding::ContentTextCharSet(path);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isEqualToChars("GB18030"));
    EXPECT_EQ(JXString2Encoding::ContentTextEncoding(path), 0x632u);
    EXPECT_EQ(JXString2Encoding::ContentTextEncoding(_JXString("%s", "/no/such")), 0x08000100u);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    EXPECT_EQ(CFStringConvertEncodingToJXString2Encoding(0x632), 4);
}

} // namespace
