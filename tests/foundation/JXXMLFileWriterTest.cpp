/*
 * Drives an XML writer and compares its whole output byte for byte, which pins layout, namespace
 * declarations, escaping and number text. Output cases hand a list of calls to the fixture's
 * written(), which runs them on a fresh writer. A start tag stays open until a later call shows
 * how it must end, and a prefix has to be bound before the element that uses it. The kept-fragment
 * cases replay stored bytes, within one writer or from one to the next, and must match direct
 * writing. The last cases read the error flags and look up prefixes.
 */
#include "foundation/JXXMLFileWriter.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using jx_test::C;
using jx_test::readFile;

// The namespace that the xml prefix stands for. A new writer already knows it, so no test binds it
// with setPrefix.
const char kXMLNS[] = "http://www.w3.org/XML/1998/namespace";

// Every call of written() uses the same file name, so a test may call it in a loop and each result
// holds only the bytes of its own list of calls.
class JXXMLFileWriterTest : public jx_test::FolderTest {
protected:
    // Runs the calls on a fresh writer over a new file and returns the bytes written.
    std::string written(const std::function<void(JXXMLFileWriter*)>& calls, bool bom = false) {
        return jx_test::writtenTo(path("out.xml"), calls, bom);
    }
};

TEST_F(JXXMLFileWriterTest, LayoutExamples) {
    // One element per line, tab indentation, "/>" for an element closed right away.
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  w->writeStartElement(C("Relationships"));
                  w->writeAttribute(C("xmlns"), C("U"));
                  w->writeStartElement(C("Relationship"));
                  w->writeAttribute(C("Id"), C("rId1"));
                  // Nothing has followed the start tag of Relationship, so it ends in "/>".
                  // Relationships has a child by then, so its end tag gets a line of its own.
                  w->writeEndElement();
                  w->writeEndElement();
              }),
              "\n<Relationships xmlns=\"U\">\n\t<Relationship Id=\"rId1\"/>\n</Relationships>");

    // Prefix declared on the first element; text keeps its end tag on the same line.
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  // Binding a prefix writes nothing by itself. The declaration appears in the next
                  // start tag, and the elements inside it use the prefix without declaring it
                  // again.
                  w->setPrefix(C("w"), C("W"));
                  w->writeStartElementWithNamespace(C("W"), C("p"));
                  w->writeStartElementWithNamespace(C("W"), C("r"));
                  w->writeStartElementWithNamespace(C("W"), C("t"));
                  w->writeCharacters(C("a<b"));
                  w->writeEndElement();
                  w->writeEndElement();
                  w->writeEndElement();
              }),
              "\n<w:p xmlns:w=\"W\">\n\t<w:r>\n\t\t<w:t>a&lt;b</w:t>\n\t</w:r>\n</w:p>");

    // An explicit end tag right after the start tag stays on its line.
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  w->setPrefix(C("a"), C("A"));
                  w->writeStartElementWithNamespace(C("A"), C("p"));
                  // A balanced push and pop leaves no trace in the output and does not close the
                  // start tag.
                  w->pushNamespaceStack();
                  w->popNamespaceStack();
                  // writeEndElement would give "/>" here; the explicit form writes a full end tag
                  // even for an element with no content.
                  w->writeEndElementWithNamespace(C("A"), C("p"));
              }),
              "\n<a:p xmlns:a=\"A\"></a:p>");
}

TEST_F(JXXMLFileWriterTest, DeclarationAndByteOrderMark) {
    std::string out = written(
        [](JXXMLFileWriter* w) {
            w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
            w->writeStartElement(C("Types"));
            // Ending the document closes what is still open, so Types needs no end call of its
            // own.
            w->writeEndDocument();
        },
        true);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";
    // A length check on the expected text itself, so that an accidental edit of the literal, such
    // as a lost space before "?>", is noticed.
    EXPECT_EQ(decl.size(), 56u);
    EXPECT_EQ(out, "\xEF\xBB\xBF" + decl + "\n<Types/>");

    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  // The version argument has no effect: "2.0" and "9" both come out as 1.0. A null
                  // encoding or standalone value leaves that part out.
                  w->writeStartDocumentWithEncodingAndVersion(nullptr, C("2.0"), nullptr);
                  w->writeStartDocumentWithVersion(C("9"));
              }),
              "<?xml version=\"1.0\" ?><?xml version=\"1.0\" ?>");
}

TEST_F(JXXMLFileWriterTest, NamespaceScopes) {
    // A binding made inside an element is declared on the next child and gone once it ends;
    // the reserved xml prefix resolves without a declaration.
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  w->setPrefix(C("w"), C("W"));
                  w->setDefaultNamespace(C("D"));
                  w->writeStartElementWithNamespace(C("W"), C("body"));
                  // This binding is made after the start tag of body was begun, so it can no
                  // longer be declared there. It waits for the next start tag, that of x.
                  w->setPrefix(C("m"), C("M"));
                  w->writeStartElementWithNamespace(C("M"), C("x"));
                  w->writeAttributeWithNamespace(C(kXMLNS), C("space"), C("preserve"));
                  w->writeEndElement();
                  // The binding of m ended with x. A namespace with no prefix in force is not
                  // refused; the name is written bare, as y.
                  w->writeStartElementWithNamespace(C("M"), C("y"));
                  w->writeEndElement();
                  w->writeEndElement();
              }),
              "\n<w:body xmlns:w=\"W\" xmlns=\"D\">\n\t<m:x xmlns:m=\"M\" xml:space=\"preserve\"/>"
              "\n\t<y/>\n</w:body>");
}

TEST_F(JXXMLFileWriterTest, FragmentWriterAtPresetDepth) {
    // Page fragments resolve the document's prefixes without declaring them.
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  // The depth is set before the first element, which therefore starts behind three
                  // tabs, and its child behind four.
                  w->depth = 3;
                  w->setPrefix(C("w"), C("W"));
                  // The push puts the binding of w on an outer level, which counts as declared
                  // already. Without it the first start tag would carry xmlns:w, as in the layout
                  // examples.
                  w->pushNamespaceStack();
                  w->writeStartElementWithNamespace(C("W"), C("p"));
                  w->writeStartElementWithNamespace(C("W"), C("r"));
                  w->writeEndElement();
                  w->writeEndElement();
                  // The preset depth of 3 stands for no open elements, so no end tags are added
                  // for it.
                  w->writeEndDocument();
              }),
              "\n\t\t\t<w:p>\n\t\t\t\t<w:r/>\n\t\t\t</w:p>");
}

TEST_F(JXXMLFileWriterTest, DeepIndentationIsWhole) {
    // Short and long indentation, below and above what is written in one piece.
    struct Case {
        const char* indent;
        // What matters is bytes, not depth: 256 tabs and 128 double spaces both make 256 bytes,
        // while 300 tabs and 129 double spaces make 300 and 258. An empty indent must give just
        // the line break at any depth.
        int depth;
    } cases[] = {{"\t", 3}, {"\t", 256}, {"\t", 300}, {"  ", 128}, {"  ", 129}, {"", 40}};
    for (const Case& c : cases) {
        std::string pad;
        for (int i = 0; i < c.depth; i++)
            pad += c.indent;
        EXPECT_EQ(written([&](JXXMLFileWriter* w) {
                      w->indentString = c.indent;
                      w->depth = c.depth;
                      w->writeStartElement(C("p"));
                      w->writeEndElement();
                  }),
                  "\n" + pad + "<p/>")
            << "indent \"" << c.indent << "\" depth " << c.depth;
    }
}

TEST_F(JXXMLFileWriterTest, Escaping) {
    // Each input goes through an attribute and through text, and both must give the same result,
    // so quotes are escaped in text too. In "bad\xC3(" only the lead byte is dropped, since "("
    // cannot continue it and is kept. The bars between bad sequences show that reading picks up
    // again at the next good byte. The last input is split in two literals because the "a" would
    // otherwise be read as a further digit of \xBF.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\tb\nc\rd", "a\tb\nc\rd"},               // kept whitespace
        {"x\x01y\x1f\x0bz", "xyz"},                 // other C0 controls dropped
        {"\"&<>'\x7f", "&quot;&amp;&lt;&gt;'\x7f"}, // entities; apostrophe, DEL kept
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"}, // valid UTF-8 kept
        {"bad\xC3(", "bad("},                                             // cut sequence
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", "|"},                               // U+FFFE, U+FFFF
        {"\xED\xA0\x80|\xC0\xAF|\xF4\x90\x80\x80", "||"}, // surrogate, overlong, > U+10FFFF
        {"\x80\xBF"
         "a\xFF",
         "a"}, // stray bytes
    };
    for (const Case& c : cases) {
        std::string expected = std::string("\n<t v=\"") + c.out + "\">" + c.out + "</t>";
        EXPECT_EQ(written([&c](JXXMLFileWriter* w) {
                      w->writeStartElement(C("t"));
                      w->writeAttribute(C("v"), C(c.in));
                      w->writeCharacters(C(c.in));
                      w->writeEndElement();
                  }),
                  expected)
            << c.in;
    }
}

TEST_F(JXXMLFileWriterTest, NumberFormsMatchPrintf) {
    // Numbers are written without printf; the text must be the one printf gives.
    const double reals[] = {
        0.0,   -0.0,   0.4,   -0.4,     0.5,        -0.5,      1.5,
        2.5,   -2.5,   239.5, 240.49,   1e15 + 0.5, 4.5e15,    9.1e15,
        1e300, -1e300, NAN,   INFINITY, -INFINITY,  12.0f * 2, 9007199254740991.0};
    const long wholes[] = {0, 7, -7, 2147483647L, -2147483647L - 1, LONG_MAX, LONG_MIN};
    std::string expected = "\n<e";
    char buf[512];
    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. A negative
    // value that rounds to zero keeps its sign, so -0.4 gives -0.
    for (double v : reals) {
        snprintf(buf, sizeof(buf), " f=\"%0.0f\"", v);
        expected += buf;
    }
    for (long v : wholes) {
        // The cast narrows values that do not fit an int. The same cast is used when the
        // attributes are written, so both sides start from the same number.
        snprintf(buf, sizeof(buf), " l=\"%ld\" d=\"%d\"", v, static_cast<int>(v));
        expected += buf;
    }
    // The 2 in %02X is a least width, not a limit: the last row gives 1FF, ABCDEF and FFFFFFFF in
    // full, so a writer that kept only the low byte would fail.
    const unsigned int colours[][3] = {{0, 0, 0}, {255, 16, 1}, {0x1FF, 0xABCDEF, 0xFFFFFFFFu}};
    for (auto const& c : colours) {
        snprintf(buf, sizeof(buf), " c=\"%02X%02X%02X\"", c[0], c[1], c[2]);
        expected += buf;
    }
    // Hundredths: exact ties go to even, near ties by the exact binary value, small negatives
    // keep their sign; beyond the fast form's range printf writes them.
    std::vector<double> hundredths = {0.125,
                                      0.375,
                                      -0.125,
                                      1.005,
                                      2.675,
                                      -0.001,
                                      -0.005,
                                      0.0,
                                      -0.0,
                                      1e-300,
                                      5e-324,
                                      123456.785,
                                      270.0 * 240.0 / 276.0,
                                      999999999999999.9,
                                      1e15,
                                      -1e15,
                                      1e20,
                                      NAN,
                                      INFINITY,
                                      -INFINITY};
    // Adds values from -252 up to 251.622 with up to three decimals, so that many of them have to
    // be rounded to hundredths, on both sides of zero.
    for (int k = -2000; k <= 2000; k += 7)
        hundredths.push_back(k / 1000.0 + k / 8.0);
    // Two exact ties are 0.125, which gives 0.12, and 0.375, which gives 0.38. The double nearest
    // to 1.005 lies just below it and gives 1.00, so multiplying by 100 and rounding is not
    // enough. The value -0.001 gives -0.00.
    for (double v : hundredths) {
        snprintf(buf, sizeof(buf), " h=\"%0.2f\"", v);
        expected += buf;
    }
    expected += "/>";
    // The attributes must be written in the order in which the expected text was built: reals,
    // then l and d in turn for each whole number, then colours, then hundredths. A null namespace
    // gives a name without a prefix.
    EXPECT_EQ(written([&](JXXMLFileWriter* w) {
                  w->writeStartElement(C("e"));
                  for (double v : reals)
                      w->writeAttributeWithNamespace(nullptr, C("f"), "%0.0f", v);
                  for (long v : wholes) {
                      w->writeAttribute(C("l"), "%ld", v);
                      w->writeAttribute(C("d"), "%d", static_cast<int>(v));
                  }
                  for (auto const& c : colours)
                      w->writeAttribute(C("c"), "%02X%02X%02X", c[0], c[1], c[2]);
                  for (double v : hundredths)
                      w->writeAttribute(C("h"), "%0.2f", v);
                  w->writeEndElement();
              }),
              expected);
}

TEST_F(JXXMLFileWriterTest, AttributeRules) {
    std::string emptyFormat;
    EXPECT_EQ(written([&emptyFormat](JXXMLFileWriter* w) {
                  w->writeStartElement(C("e"));
                  w->writeAttribute(C("none"), emptyFormat.c_str(), 0); // empty format: nothing
                  w->writeAttribute(C("fmt"), "%s", "");                // formats to empty: written
                  w->writeAttribute(C("plain"), C(""));                 // empty value: written
                  // The cast gives the null the type of a plain value rather than of a format. A
                  // null value is written as an empty one, and the attribute is not left out.
                  w->writeAttribute(C("null"), static_cast<char*>(nullptr));
                  w->writeAttribute(C("n"), "%d-%s", 7, "%s"); // data is never a format
                  w->writeCharacters(C("x"));
                  w->writeAttribute(C("late"), C("dropped")); // start tag already closed
                  w->writeEndElement();
              }),
              "\n<e fmt=\"\" plain=\"\" null=\"\" n=\"7-%s\">x</e>");
}

TEST_F(JXXMLFileWriterTest, PrintfFormsCutOnCharacterBoundary) {
    // The full texts would be 10237 + 2 = 10239 and 1021 + 3 = 1024 bytes. The fillers are chosen
    // so that each limit falls inside the final character, which a cut by bytes alone would leave
    // broken.
    std::string attr(10237, 'a');
    std::string text(1021, 'b');
    std::string out = written([&](JXXMLFileWriter* w) {
        w->writeStartElement(C("e"));
        w->writeAttribute(C("v"), "%s\xC3\xA9", attr.c_str());
        w->writeCharactersFormat("%s\xE2\x82\xAC", text.c_str());
        w->writeEndElement();
    });
    // 10238 and 1022 bytes would end inside the last character: it is left out whole.
    EXPECT_EQ(out, "\n<e v=\"" + attr + "\">" + text + "</e>");
}

TEST_F(JXXMLFileWriterTest, WriteFileCopiesWholeFile) {
    std::string src = path("src.bin");
    {
        std::ofstream f(src, std::ios::binary);
        // The length is passed because the content has a zero byte in the middle; a copy that
        // treated the file as a string would stop after "ab".
        f.write("ab\0cd", 5);
    }
    std::string empty = path("empty.bin");
    { std::ofstream f(empty, std::ios::binary); }
    std::string missing = path("missing.bin");
    // The results are collected here and checked after the output has been read back. An empty
    // source counts as copied, while a missing one gives false and adds no bytes.
    bool results[3] = {};
    std::string out = written([&](JXXMLFileWriter* w) {
        results[0] = w->writeFile(C(src.c_str()));
        results[1] = w->writeFile(C(empty.c_str()));
        results[2] = w->writeFile(C(missing.c_str()));
    });
    EXPECT_EQ(out, std::string("ab\0cd", 5));
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_FALSE(results[2]);
}

TEST_F(JXXMLFileWriterTest, LongDocumentKeepsEveryByteAndScope) {
    // Far more than is gathered before a write, and a prefix that goes out of scope with its
    // element: a name in that namespace has no prefix afterwards.
    const int n = 4000;
    std::string expected = "\n<a:root xmlns:a=\"U\">";
    // Each element takes 27 bytes plus its digits, so the 4000 of them come to about 120 KB, and a
    // byte lost or doubled where one write ends and the next begins shows up in the comparison.
    for (int i = 0; i < n; i++)
        expected += "\n\t<a:e a:v=\"" + std::to_string(i) + "\">x&amp;y</a:e>";
    expected += "\n</a:root>\n<after/>";
    EXPECT_EQ(written([&](JXXMLFileWriter* w) {
                  w->setPrefix(C("a"), C("U"));
                  w->writeStartElementWithNamespace(C("U"), C("root"));
                  for (int i = 0; i < n; i++) {
                      w->writeStartElementWithNamespace(C("U"), C("e"));
                      w->writeAttributeWithNamespace(C("U"), C("v"), "%d", i);
                      w->writeCharacters(C("x&y"));
                      w->writeEndElement();
                  }
                  w->writeEndElement();
                  // The namespace is the one root used, but its prefix ended with root, so the
                  // name comes out bare and the element starts at depth 0 again.
                  w->writeStartElementWithNamespace(C("U"), C("after"));
                  w->writeEndElement();
              }),
              expected);
}

TEST_F(JXXMLFileWriterTest, LongNamesAndValuesAreWhole) {
    // Names and values longer than a tag is assembled in, beside short ones, plain and escaped.
    const std::string name(600, 'n'), plain(700, 'v'),
        mixed = std::string(500, 'm') + "\xC3\xA9&\"<";
    // The characters to escape stand behind 500 plain bytes, so escaping has to keep working when
    // a value no longer fits in one piece. The two bytes of the accented letter pass unchanged.
    const std::string escaped = std::string(500, 'm') + "\xC3\xA9&amp;&quot;&lt;";
    std::string pad(200, '\t');
    EXPECT_EQ(written([&](JXXMLFileWriter* w) {
                  w->setPrefix(C("p"), C("P"));
                  w->depth = 200;
                  w->writeStartElementWithNamespace(C("P"), C(name.c_str()));
                  w->writeAttributeWithNamespace(C("P"), C("a"), C(plain.c_str()));
                  w->writeAttribute(C(name.c_str()), C(mixed.c_str()));
                  w->writeAttribute(C("e"), C("x<y"));
                  // The child is indented one tab more than the 200 of its parent, and because of
                  // it the parent's end tag goes on a line of its own, again behind 200 tabs.
                  w->writeStartElementWithNamespace(C("P"), C("c"));
                  w->writeEndElement();
                  w->writeEndElementWithNamespace(C("P"), C(name.c_str()));
              }),
              "\n" + pad + "<p:" + name + " xmlns:p=\"P\" p:a=\"" + plain + "\" " + name + "=\"" +
                  escaped + "\" e=\"x&lt;y\">\n" + pad + "\t<p:c/>\n" + pad + "</p:" + name + ">");
}

// The run properties <W:rPr><W:b/></W:rPr> the kept-fragment tests keep and write again.
static void writeBoldRunProperties(JXXMLFileWriter* w) {
    // The caller must have bound a prefix to W. The prefix in force decides the bytes, so the same
    // calls give w:rPr in one place and v:rPr in another.
    w->writeStartElementWithNamespace(C("W"), C("rPr"));
    w->writeStartElementWithNamespace(C("W"), C("b"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(C("W"), C("rPr"));
}

TEST_F(JXXMLFileWriterTest, KeptFragmentsAreWrittenAsBefore) {
    auto fragment = writeBoldRunProperties;
    // The order that reuse relies on: ask for the key first, and only when that gives false,
    // begin, write the fragment and end it under the same key. After a true the bytes are already
    // in the output, and writing the fragment again would double it.
    auto kept = [&](JXXMLFileWriter* w, const std::string& key) {
        if (w->writeKeptFragment(key))
            return true;
        w->beginKeptFragment();
        fragment(w);
        w->endKeptFragment(key);
        return false;
    };
    // Written directly, the document every case below must give.
    const std::string plain = written([&](JXXMLFileWriter* w) {
        w->setPrefix(C("w"), C("W"));
        w->writeStartElementWithNamespace(C("W"), C("r"));
        fragment(w);
        fragment(w);
        w->writeStartElementWithNamespace(C("W"), C("p"));
        fragment(w);
        w->writeEndElement();
        w->setPrefix(C("v"), C("W"));
        fragment(w);
        w->writeEndElement();
    });
    // Makes sure the reference really has two equal fragments side by side at one depth; otherwise
    // the reuse below would be compared with the wrong text.
    EXPECT_NE(plain.find("\n\t<w:rPr>\n\t\t<w:b/>\n\t</w:rPr>\n\t<w:rPr>"), std::string::npos);
    std::vector<bool> reused;
    EXPECT_EQ(written([&](JXXMLFileWriter* w) {
                  w->setPrefix(C("w"), C("W"));
                  w->writeStartElementWithNamespace(C("W"), C("r"));
                  reused.push_back(kept(w, "k")); // kept
                  reused.push_back(kept(w, "k")); // reused
                  w->writeStartElementWithNamespace(C("W"), C("p"));
                  reused.push_back(kept(w, "k")); // another depth: written anew
                  w->writeEndElement();
                  w->setPrefix(C("v"), C("W")); // another prefix: written anew
                  reused.push_back(kept(w, "k"));
                  w->writeEndElement();
              }),
              plain);
    // The output alone cannot tell reuse from writing anew, since both must give the same bytes,
    // so the answers are checked as well.
    EXPECT_EQ(reused, (std::vector<bool>{false, true, false, false}));

    // A fragment cut by a write to the file, or one that declares a namespace, is not kept.
    JXString* path = new JXString(static_cast<long>(-1), this->path("cut.xml").c_str());
    JXXMLFileWriter* w = new JXXMLFileWriter(path, false);
    path->release(true);
    w->setPrefix(C("w"), C("W"));
    w->beginKeptFragment();
    // As the first element after setPrefix, this rPr carries xmlns:w. Its bytes hold more than the
    // fragment, and replaying them elsewhere would repeat the declaration.
    fragment(w); // declares w
    w->endKeptFragment("declares");
    EXPECT_FALSE(w->writeKeptFragment("declares"));
    w->beginKeptFragment();
    w->writeStartElementWithNamespace(C("W"), C("rPr"));
    // This call between start and end is what cuts the fragment, so it has to stay inside the
    // pair. Moved behind endKeptFragment it would leave nothing for this case to test.
    EXPECT_FALSE(w->hasError());
    w->writeEndElement();
    w->endKeptFragment("cut");
    EXPECT_FALSE(w->writeKeptFragment("cut"));
    w->writeEndDocument();
    w->release(true);
}

TEST_F(JXXMLFileWriterTest, KeptFragmentsPassFromWriterToWriter) {
    auto fragment = writeBoldRunProperties;
    // A page: the prefix bound at a level of its own, then one kept fragment in a w:r.
    auto page = [&](JXXMLFileWriter* w, const char* prefix, JXXMLFileWriter::KeptFragments* store,
                    bool* reused) {
        // The push after the binding keeps xmlns out of w:r and of the fragment, since a fragment
        // that declares a namespace is not kept.
        w->setPrefix(C(prefix), C("W"));
        w->pushNamespaceStack();
        // The store is taken over before the first lookup and given back after the last element. A
        // writer lives for one page only, so what it keeps would be lost without the save at the
        // end.
        if (store != nullptr)
            w->adoptKeptFragments(*store);
        w->writeStartElementWithNamespace(C("W"), C("r"));
        *reused = w->writeKeptFragment("k");
        if (!*reused) {
            w->beginKeptFragment();
            fragment(w);
            w->endKeptFragment("k");
        }
        w->writeEndElement();
        if (store != nullptr)
            w->saveKeptFragments(*store);
    };
    bool reused = false;
    const std::string plainW = written([&](JXXMLFileWriter* w) { page(w, "w", nullptr, &reused); });
    const std::string plainV = written([&](JXXMLFileWriter* w) { page(w, "v", nullptr, &reused); });
    EXPECT_NE(plainW.find("\n\t<w:rPr>\n\t\t<w:b/>"), std::string::npos);
    EXPECT_NE(plainV.find("<v:rPr>"), std::string::npos);

    // Declared outside the loop because it must outlive the writers, each of which is gone when
    // its page is finished.
    JXXMLFileWriter::KeptFragments store;
    std::vector<bool> reuses;
    // The first page finds nothing and keeps its fragment, and the second reuses it. The third
    // uses another prefix and saves its own, so the fourth finds only that one and has to write
    // anew.
    for (const char* prefix : {"w", "w", "v", "w"}) {
        EXPECT_EQ(written([&](JXXMLFileWriter* w) { page(w, prefix, &store, &reused); }),
                  prefix[0] == 'w' ? plainW : plainV);
        reuses.push_back(reused);
    }
    // Another prefix leaves the store's fragments behind and keeps its own instead.
    EXPECT_EQ(reuses, (std::vector<bool>{false, true, false, false}));
}

TEST_F(JXXMLFileWriterTest, FailuresAreReported) {
    // An unopenable path accepts a whole document silently and says so through its flags.
    JXString* bad = new JXString(static_cast<long>(-1), "/nonexistent-dir/x.xml");
    JXXMLFileWriter* w = new JXXMLFileWriter(bad, true);
    bad->release(true);
    EXPECT_FALSE(w->isOk());
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    w->writeStartElement(C("a"));
    w->writeCharacters(C("x"));
    w->writeEndDocument();
    // The calls keep their bookkeeping without a file: the open element is closed and the depth is
    // back at 0, so callers can run to the end and ask for errors once.
    EXPECT_EQ(w->depth, 0);
    EXPECT_TRUE(w->hasError());
    w->release(true);

    // A full device: the buffered bytes fail at the checked close.
    JXString* full = new JXString(static_cast<long>(-1), "/dev/full");
    JXXMLFileWriter* f = new JXXMLFileWriter(full, false);
    full->release(true);
    if (!f->isOk()) {
        // The writer is released before the skip, because GTEST_SKIP returns from the test at
        // once.
        f->release(true);
        GTEST_SKIP() << "/dev/full not available";
    }
    f->writeStartElement(C("a"));
    f->writeEndDocument();
    // The path did open, as the check above showed, so both flags now tell of the failed write and
    // not of the opening.
    EXPECT_FALSE(f->isOk());
    EXPECT_TRUE(f->hasError());
    f->release(true);
}

TEST_F(JXXMLFileWriterTest, PrefixLookups) {
    // A writer without a file is enough here, as bindings do not depend on an output.
    JXXMLFileWriter* w = new JXXMLFileWriter();
    w->setPrefix(C("r"), C("R"));
    JXString* prefix = w->getPrefix(C("R"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_TRUE(prefix->isEqualToChars("r"));
    JXString* xml = w->getPrefix(C(kXMLNS));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->isEqualToChars("xml"));
    // This lookup goes the other way, from prefix to namespace, and gives null for a prefix that
    // is not bound.
    EXPECT_EQ(w->getNamespaceURI(C("q")), nullptr);
    // The copy takes the bindings along but has no open output, so isOk is false for it. It is an
    // object of its own and needs its own release.
    JXXMLFileWriter* copy = static_cast<JXXMLFileWriter*>(w->copy());
    EXPECT_FALSE(copy->isOk());
    EXPECT_NE(copy->getNamespaceURI(C("r")), nullptr);
    copy->release(true);
    w->release(true);
}

} // namespace
