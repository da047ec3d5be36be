#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"
#include "foundation/JXString.h"
#include "ooxml/JXText2DocxUtilities.h"
#include "support/DocxTestSupport.h"
#include "tools/JXText2DocxDocument.h"
#include "tools/JXText2DocxPage.h"
#include "tools/JXText2DocxPageSection.h"
#include "tools/JXToolsTextToWord.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace t2w;

namespace {

const double kA4Width = 595.44;
const double kA4Height = 841.68;

class TextToWordTest : public ::testing::Test {
protected:
    void SetUp() override {
        linkResourceBundle();
        liveObjects = JXObjectLiveCount();
    }
    // Every object a conversion makes is gone when it returns.
    void TearDown() override { EXPECT_EQ(JXObjectLiveCount(), liveObjects); }

    int64_t liveObjects = 0;

    // Converts with the command line's defaults unless told otherwise.
    int convert(const std::string& in, const std::string& out, int columns = 1, double margin = 36,
                bool landscape = false, const char* font = "Arial") {
        errorInfo[0] = '\0';
        return JXToolsTextToWord::ConvertTextToWord(
            const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), false, kA4Width,
            kA4Height, margin, landscape, const_cast<char*>(font), 12, columns, nullptr, errorInfo);
    }

    ScratchDir dir;
    char errorInfo[1024];
};

const std::vector<std::string> kLines = {
    "Hello, world",
    "  indented line",
    "x < y & z > \"w\"",
    "%s %d %n",
    "",
    "中文段落，第一行。这是一个测试文本，用于编码检测。",
    "第二行：编码检测与转换，简体中文的文字。",
    "第三行：每一行成为一个段落。",
    "trailing space ",
};

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l + "\n";
    }
    return text;
}

// What python-docx reads back: paragraphs, page size and margins in twentieths of a point,
// and the column count.
// One run for every package keeps the test fast; each report ends with a "--" line.
const char kDocxReader[] = R"PY(
import sys, docx
for path in sys.argv[1:]:
    d = docx.Document(path)
    s = d.sections[0]
    tw = lambda v: round(v / 635)
    cols = s._sectPr.xpath('./w:cols')
    print(len(d.paragraphs))
    for p in d.paragraphs:
        print(repr(p.text))
    print(tw(s.page_width), tw(s.page_height))
    print(tw(s.top_margin), tw(s.right_margin), tw(s.bottom_margin), tw(s.left_margin))
    print(cols[0].get('{http://schemas.openxmlformats.org/wordprocessingml/2006/main}num') if cols else 1)
    print('--')
)PY";

std::string pyRepr(const std::string& text) {
    // The lines above hold no quote that python would escape differently.
    return text.find('\'') == std::string::npos ? "'" + text + "'" : "\"" + text + "\"";
}

} // namespace

// Each encoding and column count gives a package whose parts are well formed, whose run
// texts are the input lines, and which python-docx reads with the same paragraphs and layout.
TEST_F(TextToWordTest, EncodingsAndColumnsRoundTrip) {
    struct Case {
        const char* charset;
        int columns;
    } cases[] = {{"UTF-8", 1},  {"UTF-8", 3},   {"UTF-16", 1},
                 {"UTF-16", 3}, {"GB18030", 1}, {"GB18030", 3}};
    std::string utf8 = dir.path + "/source.txt";
    writeFile(utf8, joinLines(kLines));
    writeFile(dir.path + "/reader.py", kDocxReader);
    std::string outputs;
    std::string wantReport;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " x" + std::to_string(c.columns));
        std::string in = dir.path + "/in-" + c.charset + ".txt";
        int status = 0;
        run("iconv -f UTF-8 -t " + std::string(c.charset) + " '" + utf8 + "' > '" + in + "'",
            &status);
        ASSERT_EQ(status, 0);
        std::vector<std::string> before = listDir(dir.path);
        std::string out =
            dir.path + "/out-" + c.charset + "-" + std::to_string(c.columns) + ".docx";
        ASSERT_EQ(convert(in, out, c.columns), 1) << errorInfo;
        // No temporary copy or work folder is left beside the input or the output.
        std::vector<std::string> after = listDir(dir.path);
        after.erase(std::remove(after.begin(), after.end(), out.substr(dir.path.size() + 1)),
                    after.end());
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);

        std::string unpacked = dir.path + "/unpacked";
        std::string lint;
        for (const std::string& name : entries(out)) {
            lint += " '" + unpacked + "/" + name + "'";
        }
        run("rm -rf '" + unpacked + "' && mkdir '" + unpacked + "' && cd '" + unpacked +
                "' && unzip -q '" + out + "' && xmllint --noout" + lint + " 2>&1",
            &status);
        EXPECT_EQ(status, 0);
        run("rm -rf '" + unpacked + "'");

        std::vector<std::string> expected = kLines;
        expected[4] = " "; // an empty line is written as one space
        for (int i = 1; i < c.columns; i++) {
            expected.push_back(" "); // each further column opens with a blank paragraph
        }
        EXPECT_EQ(runTexts(part(out, "word/document.xml")), expected);

        outputs += " '" + out + "'";
        wantReport += std::to_string(expected.size()) + "\n";
        for (const auto& e : expected) {
            wantReport += pyRepr(e) + "\n";
        }
        wantReport += "11909 16834\n720 720 720 720\n" + std::to_string(c.columns) + "\n--\n";
    }
    int status = 0;
    std::string report =
        run("/usr/bin/python3 '" + dir.path + "/reader.py'" + outputs + " 2>&1", &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, wantReport);
}

// The encodings pandoc's users convert with iconv first, each read back word for word: three
// lines per script give the detector enough to go on. UTF-16 and UTF-32 come with and without
// a byte-order mark, in both byte orders.
TEST_F(TextToWordTest, EveryCommonEncodingReadsBack) {
    const std::vector<std::string> latin = {
        "Grüße aus Köln: „Die schöne Straße“ – café crème für 5 €.",
        "Le garçon a mangé une crème brûlée très sucrée à Noël.",
        "El niño español dijo: ¿qué tal, señor? ¡Olé!"};
    const std::vector<std::string> russian = {
        "Привет, мир! Как дела сегодня?",
        "Вторая строка: съешь же ещё этих мягких французских булок.",
        "Третья строка текста на русском языке."};
    const std::vector<std::string> japanese = {"日本語のテキストです。こんにちは、世界。",
                                               "二行目：東京は日本の首都です。",
                                               "三行目：ひらがなとカタカナと漢字。"};
    const std::vector<std::string> chinese(kLines.begin() + 5, kLines.begin() + 8);
    const std::vector<std::string> traditional = {"繁體中文的文字，這是一個測試。",
                                                  "第二行：臺灣的天氣很好。",
                                                  "第三行：每一行成為一個段落。"};
    const std::vector<std::string> korean = {"안녕하세요, 세계! 오늘은 날씨가 좋습니다.",
                                             "두 번째 줄: 한국어 텍스트입니다.",
                                             "세 번째 줄: 각 줄은 문단이 됩니다."};
    const std::vector<std::string> greek = {"Καλημέρα κόσμε! Πώς είσαι σήμερα;",
                                            "Δεύτερη γραμμή: ελληνικό κείμενο για δοκιμή.",
                                            "Τρίτη γραμμή του κειμένου στα ελληνικά."};
    struct Case {
        const std::vector<std::string>& lines;
        const char* charset;
        std::string mark; // written before the converted text
    } cases[] = {
        {latin, "UTF-8", ""},
        {latin, "UTF-8", "\xEF\xBB\xBF"},
        {latin, "UTF-16LE", ""},
        {latin, "UTF-16BE", ""},
        {latin, "UTF-16LE", "\xFF\xFE"},
        {latin, "UTF-16BE", "\xFE\xFF"},
        {latin, "UTF-32LE", ""},
        {latin, "UTF-32BE", ""},
        {latin, "UTF-32LE", std::string("\xFF\xFE\0\0", 4)},
        {latin, "WINDOWS-1252", ""},
        {latin, "ISO-8859-1", ""}, // without the quotes and the euro sign, see below
        {russian, "UTF-16LE", ""},
        {russian, "KOI8-R", ""},
        {russian, "WINDOWS-1251", ""},
        {russian, "ISO-8859-5", ""},
        {russian, "IBM866", ""},
        {japanese, "UTF-16BE", ""},
        {japanese, "SHIFT_JIS", ""},
        {japanese, "EUC-JP", ""},
        {japanese, "ISO-2022-JP", ""},
        {chinese, "GBK", ""},
        {chinese, "GB18030", ""},
        {traditional, "BIG5", ""},
        {korean, "EUC-KR", ""},
        {greek, "ISO-8859-7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + (c.mark.empty() ? "" : " with mark"));
        std::vector<std::string> lines = c.lines;
        if (std::string(c.charset) == "ISO-8859-1") {
            lines[0] = "Grüße aus Köln: «Die schöne Straße» - café crème für 5 Franken.";
        }
        iconv_t cd = iconv_open(c.charset, "UTF-8");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        std::string utf8 = joinLines(lines);
        std::string encoded(utf8.size() * 4 + 16, '\0');
        char* src = &utf8[0];
        size_t srcLeft = utf8.size();
        char* dst = &encoded[0];
        size_t dstLeft = encoded.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (rc != static_cast<size_t>(-1)) {
            rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft); // a stateful charset's last shift
        }
        iconv_close(cd);
        ASSERT_NE(rc, static_cast<size_t>(-1));
        encoded.resize(encoded.size() - dstLeft);
        std::string in = dir.path + "/in.txt";
        std::string out = dir.path + "/out.docx";
        writeFile(in, c.mark + encoded);
        ASSERT_EQ(convert(in, out), 1) << errorInfo;
        EXPECT_EQ(runTexts(part(out, "word/document.xml")), lines);
    }
}

// Text is read as its bytes say, and nothing is lost without a word: a byte that fits no
// character of the text's encoding is kept as well as it can be, and one warning line names
// the file, each such byte and its offset.
TEST_F(TextToWordTest, StrayBytesAreKeptAndNamed) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        const char* warning; // after the file's name; "" for none
    } cases[] = {
        {"a Latin-1 letter at the end of UTF-8",
         "Zażółć gęślą jaźń\ncaf\xE9",
         {"Zażółć gęślą jaźń", "café"},
         ": 1 byte fits no character of the text's encoding: 0xE9 at offset 30 read as é\n"},
        {"a stray byte in short UTF-8",
         "The caf\xC3\xA9 is open.\n\xFF\n",
         {"The café is open.", "ÿ"},
         ": 1 byte fits no character of the text's encoding: 0xFF at offset 19 read as ÿ\n"},
        {"a zero byte in short UTF-8",
         std::string("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 "
                     "ja\xC5\xBA\xC5\x84.\0 Dzi\xC4\x99kuj\xC4\x99.\n",
                     41),
         {"Zażółć gęślą jaźń. Dziękuję."},
         ": 1 byte fits no character of the text's encoding: 0x00 at offset 27 left out\n"},
        {"a zero byte in short ASCII",
         std::string("Hello\0", 6),
         {"Hello"},
         ": 1 byte fits no character of the text's encoding: 0x00 at offset 5 left out\n"},
        {"ISO-8859-2",
         "\xA3\xF3\x64\xBC i Gda\xF1sk. Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1.\n",
         {"Łódź i Gdańsk. Zażółć gęślą jaźń."},
         ""},
        {"Windows-1250", "Plik: \x9Fr\xF3\x64\xB3o.txt\n", {"Plik: źródło.txt"}, ""},
        {"Windows-1251 whose first letters pair up as UTF-8",
         "\xD4\xB8\xE4\xEE\xF0 \xE8 \xCF\xB8\xF2\xF0\n",
         {"Фёдор и Пётр"},
         ""},
        // UTF-16 without a mark, told by its units though it holds one zero byte or none.
        {"ideographs and a blank in UTF-16LE",
         std::string("\xE5\x65\x2C\x67\x9E\x8A\x20\0\x2D\x4E\x87\x65", 12),
         {"日本語 中文"},
         ""},
        {"Cyrillic in UTF-16LE", "\x16\x04\x36\x04", {"Жж"}, ""},
        {"records parted by zero bytes",
         std::string("ab\0cd\0ef\0", 9),
         {"abcdef"},
         ": 3 bytes fit no character of the text's encoding: 0x00 at offset 2 left out; 0x00 at "
         "offset 5 left out; 0x00 at offset 8 left out\n"},
        {"Latin-1 records parted by zero bytes",
         std::string("caf\xE9\0th\xE9\0", 9),
         {"caféthé"},
         ": 2 bytes fit no character of the text's encoding: 0x00 at offset 4 left out; 0x00 at "
         "offset 8 left out\n"},
        {"a control character",
         "one\x01two\n",
         {"onetwo"},
         ": 1 byte fits no character of the text's encoding: 0x01 at offset 3 left out\n"},
        {"a delete among Latin-1 letters",
         "caf\xE9\x7F cr\xE8me\n",
         {"café crème"},
         ": 1 byte fits no character of the text's encoding: 0x7F at offset 4 left out\n"},
    };
    for (const Case& c : cases) {
        std::string in = dir.path + "/in.txt";
        std::string out = dir.path + "/out.docx";
        writeFile(in, c.bytes);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(convert(in, out), 1) << c.what << ": " << errorInfo;
        testing::internal::GetCapturedStdout();
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(runTexts(part(out, "word/document.xml")), c.lines) << c.what;
        EXPECT_EQ(warnings, *c.warning ? "Warning, " + in + c.warning : "") << c.what;
    }
    // Ten such bytes are named, and of more the count tells the rest.
    for (int n : {10, 11}) {
        std::string in = dir.path + "/many.txt", out = dir.path + "/many.docx", text = "Zo\xC3\xAB";
        for (int i = 0; i < n; i++)
            text += "\n\xE9";
        writeFile(in, text);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(convert(in, out), 1) << errorInfo;
        testing::internal::GetCapturedStdout();
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find(std::to_string(n) + " bytes fit no character"), std::string::npos)
            << warnings;
        EXPECT_NE(warnings.find("0xE9 at offset 23 read as é"), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("0xE9 at offset 25"), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("; and 1 more") != std::string::npos, n == 11) << warnings;
    }
}

// Files that hold no text are refused with a line that names them, never written as an empty
// document: binary data and an empty file.
TEST_F(TextToWordTest, FilesWithoutTextAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"program.bin",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0",
                     24),
         " is not a text file"},
        {"empty.txt", "", " is empty, not a text file"},
    };
    for (const Case& c : cases) {
        std::string in = dir.path + "/" + c.name;
        std::string out = dir.path + "/out.docx";
        writeFile(in, c.bytes);
        EXPECT_EQ(convert(in, out), 0) << c.name;
        EXPECT_EQ(std::string(errorInfo), in + c.message);
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.name;
    }
}

TEST_F(TextToWordTest, PackagePartsAndSettings) {
    std::string in = dir.path + "/in.txt";
    std::string out = dir.path + "/out.docx";
    writeFile(in, "one\ntwo");
    ASSERT_EQ(convert(in, out), 1) << errorInfo;
    std::vector<std::string> names = entries(out);
    std::sort(names.begin(), names.end());
    std::vector<std::string> want = {"[Content_Types].xml",
                                     "_rels/.rels",
                                     "docProps/app.xml",
                                     "docProps/core.xml",
                                     "word/_rels/document.xml.rels",
                                     "word/document.xml",
                                     "word/fontTable.xml",
                                     "word/settings.xml",
                                     "word/styles.xml",
                                     "word/theme/theme1.xml",
                                     "word/webSettings.xml"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);

    std::string document = part(out, "word/document.xml");
    EXPECT_EQ(document.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(document.find("docPr"), std::string::npos);
    EXPECT_NE(document.find("<w:bookmarkStart w:id=\"1\" w:name=\"1\"/>"), std::string::npos);
    // The last line needs no line feed.
    EXPECT_EQ(runTexts(document), (std::vector<std::string>{"one", "two"}));
    // The body ends with the section property, which holds no columns for one column.
    size_t sect = document.find("<w:sectPr>");
    ASSERT_NE(sect, std::string::npos);
    EXPECT_LT(document.rfind("</w:p>"), sect);
    EXPECT_EQ(document.find("w:cols"), std::string::npos);
    EXPECT_NE(document.find("<w:type w:val=\"continuous\"/>"), std::string::npos);

    std::string fonts = part(out, "word/fontTable.xml");
    size_t alt = fonts.find("w:altName"), charset = fonts.find("w:charset"),
           family = fonts.find("w:family"), pitch = fonts.find("w:pitch");
    EXPECT_TRUE(alt < charset && charset < family && family < pitch) << fonts;

    std::string app = part(out, "docProps/app.xml");
    EXPECT_NE(app.find("<Company>, Powered by Tarnwick PDF SDK</Company>"), std::string::npos);
    // The properties name this program and claim no other vendor's.
    EXPECT_NE(app.find("<Application>VIVIZOzovavari</Application>"), std::string::npos) << app;
    EXPECT_EQ(app.find("Microsoft"), std::string::npos) << app;
    // unzip reads a bracket as a wildcard unless it is escaped.
    std::string types = part(out, "\\[Content_Types].xml");
    EXPECT_NE(types.find("Extension=\"jpg\" ContentType=\"image/jpeg\""), std::string::npos)
        << types;
    EXPECT_EQ(types.find("image/jpg\""), std::string::npos) << types;
    std::string core = part(out, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>core.xml</dc:title>"), std::string::npos);
    EXPECT_NE(core.find("<dc:creator></dc:creator>"), std::string::npos);
    // UTC stamp: 2026-01-02T03:04:05Z
    size_t created = core.find("dcterms:W3CDTF\">");
    ASSERT_NE(created, std::string::npos);
    std::string stamp = core.substr(created + 16, 20);
    EXPECT_EQ(stamp.size(), 20u);
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[19], 'Z');
    std::string rels = part(out, "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId_5\""), std::string::npos);
}

// Page set-up choices as they reach the section property.
TEST_F(TextToWordTest, PageSetupReachesSectionProperty) {
    struct Case {
        int columns;
        double margin;
        bool landscape;
        const char* font;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {1, 36, true, "Arial", {"w:w=\"16834\" w:h=\"11909\" w:orient=\"landscape\""}, {}},
        {1,
         0,
         false,
         "",
         {"w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" "
          "w:footer=\"0\" w:gutter=\"0\"",
          "w:ascii=\"Times New Roman\""},
         {"orient"}},
        {0, -5, false, nullptr, {"w:top=\"0\""}, {"w:cols"}},
        {3,
         36,
         false,
         "Courier New",
         {"<w:cols w:sep=\"0\" w:num=\"3\" w:space=\"400\"/>", "w:ascii=\"Courier New\""},
         {}},
        {25, 36, false, "Arial", {"w:num=\"10\""}, {}},
    };
    std::string in = dir.path + "/in.txt";
    writeFile(in, "text\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        std::string out = dir.path + "/out.docx";
        ASSERT_EQ(convert(in, out, c.columns, c.margin, c.landscape, c.font), 1) << errorInfo;
        std::string document = part(out, "word/document.xml");
        for (const auto& s : c.present) {
            EXPECT_NE(document.find(s), std::string::npos) << s << "\n" << document;
        }
        for (const auto& s : c.absent) {
            EXPECT_EQ(document.find(s), std::string::npos) << s;
        }
    }
}

// Lines longer than one read are split on character boundaries, white space at the ends of a
// text is kept, and CR-LF line ends leave no CR in the text.
TEST_F(TextToWordTest, LineSplittingAndWhiteSpace) {
    std::string in = dir.path + "/in.txt";
    std::string out = dir.path + "/out.docx";
    std::string longAscii(25000, 'a');
    std::string longWide;
    while (longWide.size() < 12000) {
        longWide += "中"; // 3 bytes: 10023 is a multiple of 3, so shift by one byte
    }
    longWide = "x" + longWide;
    writeFile(in, "\xEF\xBB\xBF" + longAscii + "\n" + longWide + "\r\n  lead\ttab \n");
    ASSERT_EQ(convert(in, out), 1) << errorInfo;
    std::string document = part(out, "word/document.xml");
    std::vector<std::string> texts = runTexts(document);
    ASSERT_EQ(texts.size(), 6u);
    // The first read of 10023 bytes held the byte-order mark, which is dropped.
    EXPECT_EQ(texts[0], std::string(10020, 'a'));
    EXPECT_EQ(texts[1].size(), 10023u);
    EXPECT_EQ(texts[2].size(), 4957u);
    EXPECT_EQ(texts[3] + texts[4], longWide);
    EXPECT_EQ(texts[3].size() % 3, 1u); // "x" plus whole characters
    EXPECT_EQ(texts[5], "  lead\ttab ");
    EXPECT_NE(document.find("<w:t xml:space=\"preserve\">  lead"), std::string::npos);
    EXPECT_NE(document.find("<w:t>aaaa"), std::string::npos);
}

// Every line end makes its paragraph: LF, CR-LF and the lone CR of old Mac text, mixed in one
// text too; a CR-LF is one line end, also where a read ends between its CR and its LF, and a
// line cut at the read limit right before its line end gets no empty paragraph after it.
TEST_F(TextToWordTest, EveryLineEndMakesAParagraph) {
    const std::string limit(10023, 'b'); // one read
    const std::string longCr = std::string(65535, 'c') + "\r\n" + "next\r";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"CR", "one\rtwo\r\rthree\rfour", {"one", "two", " ", "three", "four"}},
        {"CR at the end", "one\rtwo\r", {"one", "two"}},
        {"mixed", "a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", " ", "e"}},
        {"CR-LF across a read",
         longCr,
         {std::string(10023, 'c'), std::string(10023, 'c'), std::string(10023, 'c'),
          std::string(10023, 'c'), std::string(10023, 'c'), std::string(10023, 'c'),
          std::string(65535 - 6 * 10023, 'c'), "next"}},
        {"a line of one read", limit + "\n" + "after\n", {limit, "after"}},
        // 55513 bytes before it: the line ends with the first block of 65536 bytes
        {"a line of one read ending a block",
         std::string(55512, 'x') + "\n" + limit + "\nafter",
         {std::string(10023, 'x'), std::string(10023, 'x'), std::string(10023, 'x'),
          std::string(10023, 'x'), std::string(10023, 'x'), std::string(5397, 'x'), limit,
          "after"}},
        {"a line of one read, CR", limit + "\r" + "after", {limit, "after"}},
    };
    for (const auto& c : cases) {
        std::string in = dir.path + "/in.txt";
        std::string out = dir.path + "/out.docx";
        writeFile(in, c.text);
        ASSERT_EQ(convert(in, out), 1) << c.what << ": " << errorInfo;
        EXPECT_EQ(runTexts(part(out, "word/document.xml")), c.paragraphs) << c.what;
    }
}

TEST_F(TextToWordTest, FailuresReportAndKeepExistingOutput) {
    std::string missing = dir.path + "/missing.txt";
    std::string out = dir.path + "/out.docx";
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {{nullptr, "error, no input file"},
                 {"", "error, no input file"},
                 {missing.c_str(), "error, no input file"}};
    for (const Case& c : cases) {
        char info[1024] = "";
        EXPECT_EQ(JXToolsTextToWord::ConvertTextToWord(
                      const_cast<char*>(c.input), const_cast<char*>(out.c_str()), false, 100, 100,
                      0, false, nullptr, 12, 1, nullptr, info),
                  0);
        EXPECT_STREQ(info, c.message);
    }
    // A null message buffer is allowed.
    EXPECT_EQ(JXToolsTextToWord::ConvertTextToWord(nullptr, const_cast<char*>(out.c_str()), false,
                                                   100, 100, 0, false, nullptr, 12, 1, nullptr,
                                                   nullptr),
              0);

    // The output cannot be written where a file stands in for its folder: the run fails.
    std::string in = dir.path + "/in.txt";
    writeFile(in, "text\n");
    writeFile(dir.path + "/blocker", "x");
    EXPECT_EQ(convert(in, dir.path + "/blocker/out.docx"), 0);
    EXPECT_NE(std::string(errorInfo), "");
    EXPECT_EQ(readFile(dir.path + "/blocker"), "x");

    // A stop asked for fails the run before anything is written.
    writeFile(out, "earlier");
    long stop = 1;
    char info[1024] = "";
    EXPECT_EQ(JXToolsTextToWord::ConvertTextToWord(const_cast<char*>(in.c_str()),
                                                   const_cast<char*>(out.c_str()), false, 100, 100,
                                                   0, false, nullptr, 12, 1, &stop, info),
              0);
    EXPECT_STREQ(info, "Conversion has been canceled.");
    EXPECT_EQ(readFile(out), "earlier");

    // Margins that leave less than a line of the 12-point text on the A4 page (595.44 x 841.68
    // points), across or down, are refused with what they leave; a hair less is a page. 105 mm
    // leaves 0.16 points across.
    // With columns, each must hold a line beside the 20-point gaps between them.
    const struct {
        double margin;
        bool landscape;
        int columns;
        const char* error;
    } margins[] = {
        {297.64, false, 1,
         "The page margin of 297.64 points leaves 0.16 x 246.40 points of the 595.44 x 841.68 "
         "point page, less than a line of 12-point text needs."},
        {291.73, true, 1,
         "The page margin of 291.73 points leaves 258.22 x 11.98 points of the 841.68 x 595.44 "
         "point page, less than a line of 12-point text needs."},
        {360, false, 1,
         "The page margin of 360.00 points leaves 0.00 x 121.68 points of the 595.44 x 841.68 "
         "point page, less than a line of 12-point text needs."},
        {291.71, true, 1, nullptr},
        {148, false, 10,
         "The page margin of 148.00 points leaves 299.44 points across the page for 10 "
         "columns, 11.94 points each beside their gaps, less than a line of 12-point text "
         "needs."},
        {252, false, 10,
         "The page margin of 252.00 points leaves 91.44 points across the page for 10 columns, "
         "0.00 points each beside their gaps, less than a line of 12-point text needs."},
        {147, false, 10, nullptr},
        {291.71, true, 2, nullptr},
    };
    for (const auto& m : margins) {
        writeFile(out, "earlier");
        EXPECT_EQ(convert(in, out, m.columns, m.margin, m.landscape), m.error ? 0 : 1)
            << m.margin << " " << m.columns;
        if (m.error) {
            EXPECT_STREQ(errorInfo, m.error);
            EXPECT_EQ(readFile(out), "earlier");
        } else {
            EXPECT_NE(readFile(out), "earlier");
        }
    }
}

// A page that reads its text with the document at hand writes the lines between the first and
// the newest of a column as they come: the objects alive after reading do not grow with the
// number of lines, and the document is the one the page writes when it holds every paragraph.
TEST_F(TextToWordTest, LongTextsStreamWithTheSameDocument) {
    std::string text;
    for (int i = 0; i < 3000; i++) {
        text += i % 7 == 0 ? "\n" : "line " + std::to_string(i) + " <&> 中文\n";
    }
    std::string in = dir.path + "/long.txt";
    writeFile(in, text);
    JXDocx_RPr rPr = JXText2DocxUtilities::defaultRProperty();
    JXDocx_PPr pPr = JXText2DocxUtilities::defaultPProperty();

    // The document.xml of one page written with or without streaming.
    auto build = [&](bool stream, int columns) {
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        std::string out = dir.path + "/out-" + std::to_string(stream) + ".docx";
        JXString* output = new JXString(-1, out.c_str());
        auto* document = new JXText2DocxDocument(output, 1, nullptr);
        output->release();
        document->writeDocumentBegin();
        auto* page = new JXText2DocxPage(JXSize{595.44f, 841.68f},
                                         JXText2DocxUtilities::defaultPageMarginProperty(),
                                         JXTransformIdentity, 1, 1, true, true);
        page->document = stream ? document : nullptr;
        int64_t before = JXObjectLiveCount();
        EXPECT_TRUE(page->processTextFile(const_cast<char*>(in.c_str()), rPr, pPr, columns));
        int64_t grown = JXObjectLiveCount() - before;
        auto* section =
            dynamic_cast<JXText2DocxPageSection*>(page->pageSectionArray->objectAtIndex(0));
        EXPECT_NE(section, nullptr);
        if (stream && section != nullptr) {
            EXPECT_LT(grown, 100);
            // The first paragraph, the streamed ones, the newest.
            EXPECT_EQ(static_cast<JXArray*>(section->columnArray->objectAtIndex(0))->count, 3);
        } else {
            EXPECT_GT(grown, 3000);
        }
        page->document = document;
        document->writeDocumentPage2TempFile(page);
        document->mergeDocumentPageTempFileInOrderIfReady();
        document->writeDocumentEnd();
        EXPECT_TRUE(document->isOk());
        EXPECT_TRUE(document->packetZipFileIfNeed(nullptr));
        page->release();
        document->release();
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        return std::make_pair(part(out, "word/document.xml"), entries(out).size());
    };
    for (int columns : {1, 3}) {
        SCOPED_TRACE(columns);
        auto streamed = build(true, columns);
        auto held = build(false, columns);
        EXPECT_EQ(runTexts(streamed.first).size(), 3000u + (columns - 1));
        EXPECT_TRUE(streamed.first == held.first);
        // The fragment is no part of the package.
        EXPECT_EQ(streamed.second, held.second);
    }
}
