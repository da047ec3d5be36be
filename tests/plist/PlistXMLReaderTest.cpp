/*
 * Drives the plist reader from memory, streams and files, and the Base64 helper beside it. Most
 * XML tests build a document with a small wrapper, then either read it into an object or reduce
 * the failure to its message for exact comparison. The entry point tests also check that a failed
 * read leaves the caller's object or dictionary as it was. Message texts are compared in full, so
 * rewording one in the reader means changing it here too.
 */
#include "plist/PlistReader.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace Plist;

namespace {

std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

Object read(const std::string& xml) {
    Object out;
    PlistReader::readPlist(xml.data(), static_cast<int64_t>(xml.size()), out);
    return out;
}

// Only Error is turned into text; another exception type escapes and fails the calling test. The
// fallback text matches no expected message, so an input that parses shows up as a mismatch.
std::string errorOf(const std::string& xml) {
    try {
        read(xml);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(PlistXMLReader, ReadsEveryType) {
    Object root = read(wrap("<dict>"
                            "<key>s</key><string>text &lt;b&gt;</string>"
                            "<key>i</key><integer> -42abc</integer>"
                            "<key>big</key><integer>99999999999999999999</integer>"
                            "<key>none</key><integer>x</integer>"
                            "<key>r</key><real>1.5e2</real>"
                            "<key>t</key><true/><key>f</key><false>ignored</false>"
                            "<key>d</key><data>SGVs bG8=</data>"
                            "<key>short</key><data>SGVsbG8</data>"
                            "<key>date</key><date>2001-01-01T00:00:00Z</date>"
                            "<key>a</key><array><string/><string></string>"
                            "<array/><dict/></array>"
                            "<key>c</key><string><![CDATA[<x>]]></string>"
                            "</dict>"));
    dictionary_type& d = root.as<dictionary_type>();
    EXPECT_EQ(d["s"].as<string_type>(), "text <b>");
    // Leading space is skipped and parsing stops at the first character that is not a digit. Too
    // large a number is held at the maximum, and text without digits gives 0.
    EXPECT_EQ(d["i"].as<integer_type>(), -42);
    EXPECT_EQ(d["big"].as<integer_type>(), INT64_MAX);
    EXPECT_EQ(d["none"].as<integer_type>(), 0);
    EXPECT_DOUBLE_EQ(d["r"].as<real_type>(), 150.0);
    EXPECT_TRUE(d["t"].as<boolean_type>());
    EXPECT_FALSE(d["f"].as<boolean_type>());
    EXPECT_EQ(std::string(d["d"].as<data_type>().data(), 5), "Hello");
    // Without padding, the seven characters hold one whole group, SGVs, which gives Hel; the
    // incomplete group bG8 is dropped. The space inside the other data value is skipped.
    EXPECT_EQ(std::string(d["short"].as<data_type>().begin(), d["short"].as<data_type>().end()),
              "Hel");
    EXPECT_EQ(d["date"].as<date_type>().timeAsEpoch(), 978307200);
    array_type& a = d["a"].as<array_type>();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].as<string_type>(), "");
    EXPECT_EQ(a[1].as<string_type>(), "");
    EXPECT_TRUE(a[2].as<array_type>().empty());
    EXPECT_TRUE(a[3].as<dictionary_type>().empty());
    EXPECT_EQ(d["c"].as<string_type>(), "<x>");
}

TEST(PlistXMLReader, RepeatedKeyKeepsLaterValue) {
    Object root = read(wrap("<dict><key>a</key><true/><key>a</key><false/></dict>"));
    EXPECT_FALSE(root.as<dictionary_type>()["a"].as<boolean_type>());
}

TEST(PlistXMLReader, Errors) {
    // The key's name stands directly before "but" in the messages, so key a reads as "abut". An
    // empty plist, a foreign root and bare text share one message that ends in an empty node name.
    struct Case {
        std::string xml;
        std::string message;
    } cases[] = {
        {wrap("<dict><key>a</key><key>b</key><true/></dict>"),
         "Plist: XML dictionary value expected for key abut found another key node"},
        {wrap("<dict><key>a</key></dict>"),
         "Plist: XML dictionary value expected for key abut not found"},
        {wrap("<dict><string>a</string><true/></dict>"),
         "Plist: XML dictionary key expected but not found"},
        {wrap("<array><string>x</string><foo/></array>"), "Plist: XML unknown node type foo"},
        {wrap(""), "Plist: XML unknown node type "},
        {"<other/>", "Plist: XML unknown node type "},
        {wrap("text"), "Plist: XML unknown node type "},
        {"<plist><dict>", "Plist: XML parsed with error Start-end tags mismatch"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.xml), c.message) << c.xml;
    }
}

TEST(PlistXMLReader, DeepNestingRefused) {
    std::string body;
    for (int i = 0; i < 2000; ++i) {
        body += "<array>";
    }
    // The closing tags balance the opening ones, so the depth limit is what refuses this input and
    // not a tag mismatch. If the limit is raised past 2000, this count must grow with it.
    for (int i = 0; i < 2000; ++i) {
        body += "</array>";
    }
    EXPECT_EQ(errorOf(wrap(body)), "Plist: XML nesting too deep");
}

TEST(PlistReader, EntryPoints) {
    // The 7 is a marker: it must survive each failed read below, until the stream read at the end
    // replaces it with 5.
    Object out(integer_type(7));
    const char* data = "x";
    // The length is nonzero here, so the null pointer alone must cause the error.
    EXPECT_THROW(PlistReader::readPlist(nullptr, 10, out), Error);
    try {
        PlistReader::readPlist(data, 0, out);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Plist: Empty plist data");
    }
    EXPECT_EQ(out.as<integer_type>(), 7);

    // The binary marker wins even when XML follows.
    std::string fake = "bplist00" + wrap("<true/>");
    EXPECT_THROW(PlistReader::readPlist(fake.data(), fake.size(), out), Error);
    EXPECT_EQ(out.as<integer_type>(), 7);

    std::istringstream emptyStream("");
    try {
        PlistReader::readPlist(emptyStream, out);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Can't read zero length data");
    }
    std::istringstream stream(wrap("<integer>5</integer>"));
    PlistReader::readPlist(stream, out);
    EXPECT_EQ(out.as<integer_type>(), 5);
}

TEST(PlistReader, FileIntoDictionary) {
    // A writable array, because mkstemp replaces the six X characters in place.
    char path[] = "/tmp/jx_plist_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    dictionary_type dict{{"old", Object(1)}};
    {
        std::ofstream f(path);
        f << wrap("<array/>");
    }
    // The file parses, but its root is an array, so the cast to a dictionary throws before the
    // caller's entries are touched.
    EXPECT_THROW(PlistReader::readPlist(path, dict), bad_obj_cast);
    EXPECT_EQ(dict.count("old"), 1u);
    {
        std::ofstream f(path);
        f << wrap("<dict><key>k</key><string>v</string></dict>");
    }
    PlistReader::readPlist(path, dict);
    // A successful read replaces the contents and does not merge: old is gone and only k remains.
    EXPECT_EQ(dict.size(), 1u);
    EXPECT_EQ(dict["k"].as<string_type>(), "v");
    unlink(path);
    try {
        PlistReader::readPlist(path, dict);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Can't open file.");
    }
}

TEST(Base64Helper, EncodeAndDecode) {
    std::string out;
    Base64Helper::base64Encode(out, data_type{'H', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(out, "SGVsbG8=");
    // Encoding into a string that already has text replaces it; appending would give SGVsbG8=SA==.
    Base64Helper::base64Encode(out, data_type{'H'});
    EXPECT_EQ(out, "SA==");
    data_type long_(54, 'x'); // exactly 18 groups: one full line
    Base64Helper::base64Encode(out, long_);
    // 18 groups of 4 characters make 72, and the line break after a full line makes 73. The
    // decoder has to skip that break to return the same 54 bytes.
    EXPECT_EQ(out.size(), 73u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(Base64Helper::base64Decode(out.c_str()), long_);
    // One character before the padding carries 6 bits, too few for a byte, so nothing is decoded.
    EXPECT_TRUE(Base64Helper::base64Decode("S=").empty());
    EXPECT_TRUE(Base64Helper::base64Decode(nullptr).empty());
}
