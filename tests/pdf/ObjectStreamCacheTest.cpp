// Objects inside object streams are parsed once per stream and kept; these tests make sure
// that what is kept never changes what a fetch returns: the same object twice, more streams
// than are kept at once, more parsed objects than are kept at once, and an encrypted file.
#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"
#include "support/PdfFileBuilder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

const int kStreams = 150;
const int kFirstNum = 10;

int dictNum(int k) {
    return kFirstNum + 2 * k;
}
int arrayNum(int k) {
    return kFirstNum + 2 * k + 1;
}
int streamNum(int k) {
    return kFirstNum + 2 * kStreams + k;
}

void putBE(std::string* out, unsigned int v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out->push_back((char)((v >> (8 * i)) & 0xff));
    }
}

// The file ended by its cross-reference stream, object xrefNum (W [1 4 2]) holding data.
std::string withXRefStream(std::string out, int xrefNum, const std::string& data) {
    size_t xrefPos = out.size();
    out += std::to_string(xrefNum) + " 0 obj\n" +
           pdfStream("/Type /XRef /Size " + std::to_string(xrefNum + 1) + " /W [1 4 2] /Root 1 0 R",
                     data) +
           "\nendobj\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

// A file of `kStreams` object streams, stream k holding a dictionary << /K k /S (text k) >>
// and an array [k (item k)], read through one cross-reference stream (W [1 4 2]).
std::string text(Object* str) {
    return std::string(str->getString()->getCString(), (size_t)str->getString()->getLength());
}

bool isInt(Object* obj, int v) {
    return obj->isInt() && obj->getInt() == v;
}

std::string manyStreamsPdf() {
    std::string out = "%PDF-1.5\n";
    std::map<int, std::pair<int, unsigned int>> entries; // num -> (type, field2), field3 below
    std::map<int, int> index;
    auto add = [&](int num, const std::string& body) {
        entries[num] = {1, (unsigned int)out.size()};
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (int k = 0; k < kStreams; ++k) {
        std::string a = "<< /K " + std::to_string(k) + " /S (text " + std::to_string(k) + ") >>";
        std::string b = "[" + std::to_string(k) + " (item " + std::to_string(k) + ")]";
        std::string header = std::to_string(dictNum(k)) + " 0 " + std::to_string(arrayNum(k)) +
                             " " + std::to_string(a.size() + 1) + " ";
        add(streamNum(k), pdfStream("/Type /ObjStm /N 2 /First " + std::to_string(header.size()),
                                    header + a + " " + b));
        entries[dictNum(k)] = {2, (unsigned int)streamNum(k)};
        index[dictNum(k)] = 0;
        entries[arrayNum(k)] = {2, (unsigned int)streamNum(k)};
        index[arrayNum(k)] = 1;
    }
    int xrefNum = streamNum(kStreams);
    entries[xrefNum] = {1, (unsigned int)out.size()};
    std::string data;
    for (int n = 0; n <= xrefNum; ++n) {
        auto it = entries.find(n);
        if (it == entries.end()) {
            putBE(&data, 0, 1);
            putBE(&data, 0, 4);
            putBE(&data, n == 0 ? 65535 : 0, 2);
        } else {
            putBE(&data, (unsigned int)it->second.first, 1);
            putBE(&data, it->second.second, 4);
            putBE(&data, it->second.first == 2 ? (unsigned int)index[n] : 0, 2);
        }
    }
    return withXRefStream(out, xrefNum, data);
}

// Two object streams of kBigCount dictionaries << /I i >> each, objects 10 .. in order; with
// padding, each dictionary also holds /P, a string of that many bytes.
const int kBigCount = 100;

std::string bigStreamsPdf(int padding = 0) {
    std::string out = "%PDF-1.5\n";
    std::vector<unsigned int> offsets;
    auto add = [&](int num, const std::string& body) {
        offsets.resize((size_t)num + 1, 0);
        offsets[(size_t)num] = (unsigned int)out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    const int first = 10, streams = 2, streamFirst = first + streams * kBigCount;
    for (int k = 0; k < streams; ++k) {
        std::string header, body;
        for (int i = 0; i < kBigCount; ++i) {
            header += std::to_string(first + k * kBigCount + i) + " " +
                      std::to_string(body.size()) + " ";
            body += "<< /I " + std::to_string(k * kBigCount + i) +
                    (padding > 0 ? " /P (" + std::string((size_t)padding, 'x') + ")" : "") + " >> ";
        }
        add(streamFirst + k, pdfStream("/Type /ObjStm /N " + std::to_string(kBigCount) +
                                           " /First " + std::to_string(header.size()),
                                       header + body));
    }
    int xrefNum = streamFirst + streams;
    offsets.resize((size_t)xrefNum + 1, 0);
    std::string data;
    for (int n = 0; n <= xrefNum; ++n) {
        bool compressed = n >= first && n < streamFirst;
        bool plain = !compressed && n != 0 && offsets[(size_t)n] != 0;
        putBE(&data, compressed ? 2 : plain ? 1 : 0, 1);
        putBE(&data, compressed ? (unsigned int)(streamFirst + (n - first) / kBigCount)
                                : plain ? offsets[(size_t)n] : 0,
              4);
        putBE(&data, compressed ? (unsigned int)((n - first) % kBigCount) : n == 0 ? 65535 : 0,
              2);
    }
    return withXRefStream(out, xrefNum, data);
}

// Checks object `num` of stream k against what the file says.
void expectStreamObject(XRef* xref, int k, bool dict) {
    Object obj, v;
    if (dict) {
        ASSERT_TRUE(xref->fetch(dictNum(k), 0, &obj)->isDict()) << k;
        EXPECT_TRUE(isInt(obj.dictLookup("K", &v), k)) << k;
        v.free();
        ASSERT_TRUE(obj.dictLookup("S", &v)->isString()) << k;
        EXPECT_EQ(text(&v), "text " + std::to_string(k));
        v.free();
    } else {
        ASSERT_TRUE(xref->fetch(arrayNum(k), 0, &obj)->isArray()) << k;
        ASSERT_EQ(obj.arrayGetLength(), 2) << k;
        EXPECT_TRUE(isInt(obj.arrayGet(0, &v), k)) << k;
        v.free();
        ASSERT_TRUE(obj.arrayGet(1, &v)->isString()) << k;
        EXPECT_EQ(text(&v), "item " + std::to_string(k));
        v.free();
    }
    obj.free();
}

} // namespace

TEST(ObjectStreamCacheTest, FetchesGiveTheFileContentInAnyOrder) {
    auto opened = openPdf(manyStreamsPdf());
    XRef* xref = opened->doc->getXRef();
    ASSERT_TRUE(opened->doc->isOk());
    // Forward, backward (every stream evicted in between), interleaved with a far stream, and
    // the same object twice in a row.
    for (int k = 0; k < kStreams; ++k) {
        expectStreamObject(xref, k, true);
    }
    for (int k = kStreams - 1; k >= 0; --k) {
        expectStreamObject(xref, k, false);
        expectStreamObject(xref, k, false);
    }
    for (int k = 0; k < kStreams; k += 7) {
        expectStreamObject(xref, k, k % 2 == 0);
        expectStreamObject(xref, kStreams - 1 - k, true);
        expectStreamObject(xref, 0, false);
    }
}

TEST(ObjectStreamCacheTest, ObjectsParsedAgainAfterTheCacheLetThemGo) {
    auto opened = openPdf(bigStreamsPdf());
    XRef* xref = opened->doc->getXRef();
    ASSERT_TRUE(opened->doc->isOk());
    auto expectObject = [&](int i) {
        Object obj, v;
        ASSERT_TRUE(xref->fetch(10 + i, 0, &obj)->isDict()) << i;
        EXPECT_TRUE(isInt(obj.dictLookup("I", &v), i)) << i;
        v.free();
        obj.free();
    };
    // A copy fetched before its stream's objects are let go stays whole.
    Object held, v;
    ASSERT_TRUE(xref->fetch(10 + 5, 0, &held)->isDict());
    // Each stream alone holds more parsed objects than are kept: reading one lets the other's go.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2 * kBigCount; ++i) {
            expectObject(i);
        }
        for (int i = 0; i < kBigCount; ++i) {
            expectObject(i % 2 == 0 ? i : 2 * kBigCount - i);
        }
    }
    EXPECT_TRUE(isInt(held.dictLookup("I", &v), 5));
    v.free();
    held.free();
}

// Streams far longer than one read of their data, objects longer than one read of the lexer.
TEST(ObjectStreamCacheTest, ObjectsLongerThanOneReadComeWhole) {
    const int padding = 5000;
    auto opened = openPdf(bigStreamsPdf(padding));
    XRef* xref = opened->doc->getXRef();
    ASSERT_TRUE(opened->doc->isOk());
    for (int i : {0, 1, 37, kBigCount - 1, kBigCount, 2 * kBigCount - 1, 3, kBigCount + 50}) {
        Object obj, v;
        ASSERT_TRUE(xref->fetch(10 + i, 0, &obj)->isDict()) << i;
        EXPECT_TRUE(isInt(obj.dictLookup("I", &v), i)) << i;
        v.free();
        ASSERT_TRUE(obj.dictLookup("P", &v)->isString()) << i;
        EXPECT_EQ(text(&v), std::string((size_t)padding, 'x')) << i;
        v.free();
        obj.free();
    }
}

TEST(ObjectStreamCacheTest, ChangingAFetchedCopyLeavesTheNextFetchIntact) {
    auto opened = openPdf(manyStreamsPdf());
    XRef* xref = opened->doc->getXRef();
    Object arr, v;
    ASSERT_TRUE(xref->fetch(arrayNum(3), 0, &arr)->isArray());
    // Strings are copied out of the kept object, so changing one is private.
    arr.arrayGet(1, &v);
    v.getString()->append(" changed");
    v.free();
    arr.free();
    expectStreamObject(xref, 3, false);
}

TEST(ObjectStreamCacheTest, EncryptedFileWithObjectStreams) {
    // The strings of objects inside an object stream are decrypted with the stream, once; a
    // second fetch must not decrypt them again.
    std::string src = buildPdf(
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /JXNote (first note) >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /JXNote 5 0 R >>"},
            {5, "(second note)"},
        },
        "/Root 1 0 R");
    struct Variant {
        const char* name;
        std::vector<std::string> args;
    };
    const Variant variants[] = {
        {"AES-128",
         {"--object-streams=generate", "--encrypt", "user", "owner", "128", "--use-aes=y", "--"}},
        {"RC4-128",
         {"--allow-weak-crypto", "--object-streams=generate", "--encrypt", "user", "owner", "128",
          "--use-aes=n", "--"}},
    };
    for (const Variant& v : variants) {
        std::string pdf = runQpdf(src, v.args);
        if (pdf.empty()) {
            GTEST_SKIP() << "qpdf not available";
        }
        ASSERT_NE(pdf.find("/ObjStm"), std::string::npos) << v.name;
        auto opened = openPdf(pdf, nullptr, "user");
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << v.name;
        ASSERT_EQ(doc->getNumPages(), 2) << v.name;
        XRef* xref = doc->getXRef();
        for (int round = 0; round < 2; ++round) {
            for (int p = 1; p <= 2; ++p) {
                Ref* ref = doc->getCatalog()->getPageRef(p);
                ASSERT_EQ(xref->getEntry(ref->num)->type, slotCompressed) << v.name;
                Object page, note;
                ASSERT_TRUE(xref->fetch(ref->num, ref->gen, &page)->isDict()) << v.name;
                ASSERT_TRUE(page.dictLookup("JXNote", &note)->isString()) << v.name;
                EXPECT_EQ(text(&note), p == 1 ? "first note" : "second note")
                    << v.name << " round " << round;
                note.free();
                page.free();
            }
        }
    }
}
