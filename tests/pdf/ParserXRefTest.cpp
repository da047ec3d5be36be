// The parser together with a cross-reference table and per-object decryption.
#include "pdf/Stream.h"
#include "pdf/Dict.h"
#include "pdf/Parser.h"
#include "pdf/XRef.h"
#include "support/ErrorCapture.h"
#include "support/PdfBuilder.h"
#include "support/TestStreams.h"

#include <gtest/gtest.h>
#include <string>

// A table over a private copy of the file bytes.
class XRefOver {
public:
    explicit XRefOver(const std::string& file, int rebuild = 0) : bytes(file) {
        Object d;
        d.initNull();
        base = new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &d);
        xref = new XRef(base, rebuild);
    }
    ~XRefOver() {
        delete xref;
        delete base;
    }
    XRef* operator->() { return xref; }
    XRef* get() { return xref; }

private:
    std::string bytes;
    BaseStream* base;
    XRef* xref;
};

TEST(ParserWithXRef, IndirectLengthAndMissingReferences) {
    ErrorCapture errors;
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.addObject(3, "<< /Length 4 0 R /Other 99 0 R >>\nstream\nhello world\nendstream");
    b.addObject(4, "11");
    XRefOver xref(b.finish());
    ASSERT_TRUE(xref->isOk());

    Object o, v;
    xref->fetch(3, 0, &o);
    ASSERT_TRUE(o.isStream());
    EXPECT_EQ(readStream(o.getStream()), "hello world");
    EXPECT_TRUE(o.streamGetDict()->lookup("Other", &v)->isNull());
    EXPECT_TRUE(o.streamGetDict()->lookupNF("Other", &v)->isRef());
    o.free();
    EXPECT_EQ(errors.count("Missing 'endstream'"), 0);
}

// A rebuilt table knows where each stream ends, whatever Length says.
TEST(ParserWithXRef, RebuiltTableOverridesLength) {
    ErrorCapture errors;
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.addObject(3, "<< /Length 3 >>\nstream\n0123456789\nendstream");
    std::string file = b.bytes() + "trailer\n<< /Root 1 0 R /Size 4 >>\n%%EOF\n";
    XRefOver xref(file, 1);
    Object o;
    xref->fetch(3, 0, &o);
    ASSERT_TRUE(o.isStream());
    // The window runs to the "endstream" line; the line end before it stays in the data.
    std::string data = readStream(o.getStream());
    EXPECT_EQ(data.substr(0, 10), "0123456789");
    EXPECT_LE(data.size(), 11u);
    o.free();
}

// RC4 is its own inverse: parsing the ciphertext with the same key gives the plain text back,
// which shows that strings and streams pass through the object's decryption.
TEST(ParserWithXRef, StringsAndStreamsAreDecryptedPerObject) {
    unsigned char key[5] = {1, 2, 3, 4, 5};
    auto parseWithKey = [&](const std::string& text, int num, Object* out) {
        TestMemStream mem(text);
        Parser parser(nullptr, new Lexer(nullptr, mem.take()), 1);
        parser.getObj(out, 0, key, cryptRC4, 5, num, 0);
        if (out->isStream()) {
            std::string s = readStream(out->getStream());
            out->free();
            out->initString(new GString(s.data(), (int)s.size()));
        }
    };
    auto hex = [](GString* s) {
        static const char digits[] = "0123456789abcdef";
        std::string h = "<";
        for (int i = 0; i < s->getLength(); ++i) {
            unsigned char c = (unsigned char)s->getChar(i);
            h += digits[c >> 4];
            h += digits[c & 15];
        }
        return h + ">";
    };

    Object cipher, plain;
    parseWithKey("(secret text)", 7, &cipher);
    ASSERT_TRUE(cipher.isString());
    EXPECT_NE(std::string(cipher.getString()->getCString()), "secret text");
    parseWithKey(hex(cipher.getString()), 7, &plain);
    EXPECT_STREQ(plain.getString()->getCString(), "secret text");
    plain.free();
    // Another object number gives another key.
    parseWithKey(hex(cipher.getString()), 8, &plain);
    EXPECT_STRNE(plain.getString()->getCString(), "secret text");
    plain.free();
    cipher.free();

    parseWithKey(PdfBuilder::streamText("", "stream data"), 9, &cipher);
    std::string c(cipher.getString()->getCString(), cipher.getString()->getLength());
    ASSERT_EQ(c.size(), 11u);
    EXPECT_NE(c, "stream data");
    parseWithKey(PdfBuilder::streamText("", c), 9, &plain);
    EXPECT_STREQ(plain.getString()->getCString(), "stream data");
    plain.free();
    cipher.free();
}

// Page contents given as an array of references read as one token sequence.
TEST(ParserWithXRef, ContentArrayOfReferences) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.addStream(3, "", "BT /F1 12 Tf (Hel");
    b.addStream(4, "", "lo) Tj ET");
    b.addObject(5, "[3 0 R 99 0 R 4 0 R]");
    XRefOver xref(b.finish());
    Object contents;
    xref->fetch(5, 0, &contents);
    ASSERT_TRUE(contents.isArray());
    std::string seen;
    {
        Parser parser(xref.get(), new Lexer(xref.get(), &contents), 0);
        Object o;
        while (!parser.getObj(&o)->isEOF()) {
            if (o.isCmd()) {
                seen += std::string(o.getCmd()) + " ";
            } else if (o.isString()) {
                seen += "(" + std::string(o.getString()->getCString()) + ") ";
            }
            o.free();
        }
    }
    // The string stays open across the stream boundary; the missing object is skipped.
    EXPECT_EQ(seen, "BT Tf (Hello) Tj ET ");
    contents.free();
}
