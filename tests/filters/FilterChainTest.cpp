// From a stream dictionary's Filter and DecodeParms entries to decoded bytes, through the parser
// that builds the chain.
#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/FlateStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "pdf/GString.h"
#include "pdf/Lexer.h"
#include "pdf/Object.h"
#include "pdf/Parser.h"
#include "support/DeflateFixtures.h"
#include "support/FilterTestSupport.h"
#include "support/PdfBuilder.h"

#include <gtest/gtest.h>
#include <memory>

using namespace filtertest;

namespace {

// The stream that the parser makes of "<< entries /Length n >> stream ... endstream".
std::string decodeStreamObject(const std::string& dictEntries, const std::string& data) {
    // The dictionary text and its data go through the real lexer and parser, so each case
    // exercises the lookup of its entries as well as the decoders it selects.
    Parser parser(nullptr, new Lexer(nullptr, memStream(PdfBuilder::streamText(dictEntries, data))),
                  1);
    Object obj;
    parser.getObj(&obj);
    std::string out;
    if (obj.isStream()) {
        out = readByChars(obj.getStream());
    } else {
        // The failure is recorded without leaving the function, so obj is still freed. It also
        // tells a failed parse from a chain that yields nothing, since both return an empty string
        // and some cases expect one.
        ADD_FAILURE() << "no stream object";
    }
    // Freed only after the read above, because the stream is reached through obj.
    obj.free();
    return out;
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable keeps bytes from 0x80 up from turning into negative indexes: 0x9C
    // gives digits[9] and digits[12], "9c".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    // The closing ">" is the end-of-data mark of ASCIIHexDecode.
    return out + ">";
}

struct Case {
    const char* what;
    std::string entries;
    std::string data;
    std::string expected;
    // Null means that the log is not checked, not that it must be empty.
    const char* error;
};

TEST(FilterChain, DictionaryEntriesPickTheFilters) {
    const std::string text = "BT /F1 12 Tf (chain) Tj ET";
    const std::string zipped = zlibCompress(text, 9);
    // Two PNG rows, each a tag byte 2 (Up) and three samples. With Columns 3 the second row adds
    // the first: 01 01 01, then 02 02 02. With one column the same bytes make four rows tagged 2,
    // 1, 2, 1 (Up, Sub, Up, Sub), giving 01 01 02 01, which shows that Columns 3.0 was ignored.
    const std::string upRows = hex("02 01 01 01 02 01 01 01");
    const std::string zippedRows = zlibCompress(upRows, 9);
    // The ASCII85 text decodes to 02 41 42 43 FE 44 80: copy three bytes, repeat 44 three times
    // (257 - 254), end. The LZW bytes hold the 9-bit codes 256 (clear), 65, 66, 258 (the new entry
    // "AB") and 257 (end).
    const Case cases[] = {
        {"no Filter entry", "", "raw bytes", "raw bytes", nullptr},
        {"Flate by its long name", "/Filter /FlateDecode", zipped, text, nullptr},
        {"Flate by its short name", "/Filter /Fl", zipped, text, nullptr},
        {"F and DP stand in for Filter and DecodeParms",
         "/F /Fl /DP << /Predictor 12 /Columns 3 >>", zippedRows, hex("01 01 01 02 02 02"),
         nullptr},
        {"hex first, then Flate", "/Filter [/ASCIIHexDecode /FlateDecode]", hexOf(zipped), text,
         nullptr},
        {"ASCII85 then RunLength", "/Filter [/A85 /RL]", "!^T.?r^;8~>", "ABCDDD", nullptr},
        {"LZW by its short name", "/Filter /LZW", hex("80 10 48 50 28 08"), "ABAB", nullptr},
        {"names are case-sensitive", "/Filter /flatedecode", zipped, "",
         "Unknown filter 'flatedecode'"},
        {"an unknown name in an array empties the chain", "/Filter [/AHx /Crypt /Fl]",
         hexOf(zipped), "", "Unknown filter 'Crypt'"},
        {"a parameter array with a single name counts as none",
         "/Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 3 >>]", zippedRows, upRows,
         nullptr},
        {"a predictor from the parameter dictionary",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>", zippedRows,
         hex("01 01 01 02 02 02"), nullptr},
        {"a real Columns counts as missing",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3.0 >>", zippedRows,
         hex("01 01 02 01"), nullptr},
        {"parameters follow their filter in an array",
         "/Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 3 >>]", hexOf(zippedRows),
         hex("01 01 01 02 02 02"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created before decoding and anew for each case, so that a message from an earlier case
        // cannot satisfy the check below.
        ErrorLog log;
        EXPECT_EQ(c.expected, decodeStreamObject(c.entries, c.data));
        if (c.error) {
            EXPECT_TRUE(log.has(c.error));
        }
    }
}

TEST(FilterChain, PostScriptTextOfAChain) {
    const struct {
        const char* what;
        int psLevel;
        // The lambdas capture nothing and name Stream* as their return type, since a deduced
        // FlateStream* would not convert to this pointer type.
        Stream* (*make)(Stream*);
        const char* expected; // null: no text
    } cases[] = {
        {"hex, 85 and Flate at level 3", 3,
         [](Stream* s) -> Stream* {
             return new FlateStream(new ASCII85Stream(new ASCIIHexStream(s)), 1, 1, 1, 8);
         },
         "  /ASCIIHexDecode filter\n  /ASCII85Decode filter\n  << >> /FlateDecode filter\n"},
        {"Flate needs level 3", 2,
         [](Stream* s) -> Stream* { return new FlateStream(s, 1, 1, 1, 8); }, nullptr},
        {"a predictor has no PostScript form", 3,
         [](Stream* s) -> Stream* { return new FlateStream(s, 12, 3, 1, 8); }, nullptr},
        {"LZW with EarlyChange 0 over RunLength", 2,
         [](Stream* s) -> Stream* { return new LZWStream(new RunLengthStream(s), 1, 1, 1, 8, 0); },
         "  /RunLengthDecode filter\n  << /EarlyChange 0 >> /LZWDecode filter\n"},
        {"level 1 has no filters", 1, [](Stream* s) -> Stream* { return new ASCIIHexStream(s); },
         nullptr},
    };
    // The source is empty because only the text is asked for and nothing is decoded. Expected text
    // runs from the innermost filter outwards, the order in which the data is decoded, with the
    // given indent before each line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Stream> str(c.make(memStream("")));
        std::unique_ptr<GString> text(str->getPSFilter(c.psLevel, "  "));
        if (c.expected) {
            // An assertion, because the next line dereferences text; a null here ends the test and
            // skips the remaining cases.
            ASSERT_NE(nullptr, text);
            EXPECT_STREQ(c.expected, text->getCString());
        } else {
            EXPECT_EQ(nullptr, text);
        }
    }
}

} // namespace
