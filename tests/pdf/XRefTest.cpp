#include "pdf/XRef.h"

#include "pdf/Catalog.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "pdf/gmem.h"
#include "support/PdfFileBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

const char* const kDamaged = "PDF file is damaged - attempting to reconstruct xref table...";

const std::vector<PdfObj> kOnePage = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
};

// An XRef read straight from bytes, without a document around it.
struct RawXRef {
    std::vector<char> bytes;
    std::unique_ptr<MemStream> str;
    std::unique_ptr<XRef> xref;
    RawXRef(const std::string& pdf, int rebuild = 0) : bytes(pdf.begin(), pdf.end()) {
        Object noDict;
        noDict.initNull();
        str.reset(new MemStream(bytes.data(), 0, (unsigned int)bytes.size(), &noDict));
        xref.reset(new XRef(str.get(), rebuild));
    }
};

struct XrefEntry {
    int type;
    unsigned int field2;
    int field3;
};

// A file whose section is an uncompressed cross-reference stream (W [1 4 2]) with
// `extra` entries (object number to entry) beside those of `objs`; `dictExtra` lands in the
// stream dictionary, `wOverride` replaces the W array when given.
std::string xrefStreamPdf(const std::vector<PdfObj>& objs, const std::map<int, XrefEntry>& extra,
                          const std::string& dictExtra = "", const std::string& wOverride = "",
                          std::string (*encode)(const std::string&) = nullptr) {
    std::string out = "%PDF-1.5\n";
    std::map<int, XrefEntry> entries = extra;
    int maxNum = 0;
    for (const PdfObj& o : objs) {
        entries[o.num] = {1, (unsigned int)out.size(), 0};
        out += std::to_string(o.num) + " 0 obj\n" + o.body + "\nendobj\n";
    }
    for (auto& e : entries) {
        maxNum = std::max(maxNum, e.first);
    }
    int xrefNum = maxNum + 1;
    entries[xrefNum] = {1, (unsigned int)out.size(), 0};
    std::string data;
    for (int n = 0; n <= xrefNum; ++n) {
        auto it = entries.find(n);
        XrefEntry e = it == entries.end() ? XrefEntry{0, 0, n == 0 ? 65535 : 0} : it->second;
        data += (char)e.type;
        for (int s = 24; s >= 0; s -= 8) {
            data += (char)((e.field2 >> s) & 0xff);
        }
        data += (char)((e.field3 >> 8) & 0xff);
        data += (char)(e.field3 & 0xff);
    }
    size_t xrefPos = out.size();
    std::string w = wOverride.empty() ? "[1 4 2]" : wOverride;
    out += std::to_string(xrefNum) + " 0 obj\n" +
           pdfStream("/Type /XRef /Size " + std::to_string(xrefNum + 1) + " /W " + w +
                         " /Root 1 0 R " + dictExtra,
                     encode ? encode(data) : data) +
           "\nendobj\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

// One stored deflate block in a zlib wrapper, with its Adler-32 sum.
std::string zlibStored(const std::string& data) {
    unsigned a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    unsigned sum = (b << 16) | a;
    std::string s = "\x78\x01\x01";
    s += (char)(data.size() & 0xff);
    s += (char)(data.size() >> 8);
    s += (char)(~data.size() & 0xff);
    s += (char)((~data.size() >> 8) & 0xff);
    s += data;
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += (char)((sum >> shift) & 0xff);
    }
    return s;
}

// The same with the last byte of its sum changed: it decodes, but not as it was written.
std::string zlibStoredChanged(const std::string& data) {
    std::string s = zlibStored(data);
    s.back() = (char)(s.back() ^ 1);
    return s;
}

// An uncompressed object stream holding objs in order; lengthValue is its /Length entry
// (a number, or a reference to an object elsewhere).
std::string objStmBody(const std::vector<PdfObj>& objs, const std::string& lengthValue = "") {
    std::string header, data;
    for (const PdfObj& o : objs) {
        header += std::to_string(o.num) + " " + std::to_string(data.size()) + " ";
        data += o.body + "\n";
    }
    std::string all = header + data;
    return "<< /Type /ObjStm /N " + std::to_string(objs.size()) + " /First " +
           std::to_string(header.size()) + " /Length " +
           (lengthValue.empty() ? std::to_string(all.size()) : lengthValue) + " >>\nstream\n" +
           all + "\nendstream";
}

// Whether the Flate decoder is linked in (it arrives with the stream filters).
bool flateAvailable() {
    static char data[] = "x";
    Object dict, name, streamDict;
    dict.initDict((XRef*)nullptr);
    dict.dictAdd(copyString("Filter"), name.initName("FlateDecode"));
    dict.copy(&streamDict);
    Stream* chain = (new MemStream(data, 0, 1, &streamDict))->addFilters(&dict);
    bool ok = chain->getKind() == 7;
    delete chain;
    dict.free();
    return ok;
}

double mediaWidth(PDFDoc* doc, int page) {
    Page* p = doc->getCatalog()->getPage(page);
    return p ? p->getMediaWidth() : -1;
}

// What a table answers, printed: its root, sizes, trailer and every object.
std::string tableText(XRef* xref) {
    char* text = nullptr;
    size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    fprintf(f, "%d %d %d %u\n", xref->getRootNum(), xref->getRootGen(), xref->getNumObjects(),
            xref->getLastXRefPos());
    xref->getTrailerDict()->print(f);
    for (int n = 0; n < xref->getNumObjects(); ++n) {
        Object obj;
        fputc('\n', f);
        xref->fetch(n, 0, &obj)->print(f);
        obj.free();
    }
    fclose(f);
    std::string out(text, length);
    free(text);
    return out;
}

} // namespace

TEST(XRefTest, ClassicTableFetchesObjectsAndChecksNumbers) {
    RawXRef raw(buildPdf(kOnePage, "/Root 1 0 R"));
    XRef* xref = raw.xref.get();
    ASSERT_TRUE(xref->isOk());
    EXPECT_EQ(xref->getRootNum(), 1);
    EXPECT_EQ(xref->getNumObjects(), 4);

    Object obj;
    EXPECT_TRUE(xref->fetch(3, 0, &obj)->isDict("Page"));
    obj.free();
    // Wrong generation, free slot, numbers outside the table.
    EXPECT_TRUE(xref->fetch(3, 1, &obj)->isNull());
    EXPECT_TRUE(xref->fetch(0, 0, &obj)->isNull());
    EXPECT_TRUE(xref->fetch(-1, 0, &obj)->isNull());
    EXPECT_TRUE(xref->fetch(1 << 30, 0, &obj)->isNull());

    EXPECT_NE(xref->getEntry(0), nullptr);
    EXPECT_EQ(xref->getEntry(-1), nullptr);
    EXPECT_EQ(xref->getEntry(xref->getSize()), nullptr);
}

TEST(XRefTest, StrToUnsignedStopsBeforeOverflow) {
    struct {
        const char* text;
        unsigned int value;
    } cases[] = {
        {"123 ", 123},
        {"4294967295", 4294967295u},
        {"4294967296", 429496729u}, // the last digit would overflow
        {"x12", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XRef::strToUnsigned(c.text), c.value) << c.text;
    }
}

TEST(XRefTest, SectionQuirksAndChains) {
    std::string base = buildPdf(kOnePage, "/Root 1 0 R");

    // A first subsection numbered from 1 that starts with the free-list head covers 0..3.
    std::string fromOne = base;
    fromOne.replace(fromOne.find("xref\n0 4\n"), 9, "xref\n1 4\n");

    // "startxref" twice in the tail: the later one holds.
    std::string twice = base;
    twice.insert(twice.rfind("startxref"), "startxref\n7\n");

    // Two sections whose Prev entries point at each other.
    std::string looped = buildPdf(kOnePage, "/Root 1 0 R /Foo 0000000000");
    looped = appendUpdate(looped, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>"}},
                          "/Root 1 0 R");
    size_t updatePos = std::stoul(looped.substr(looped.rfind("startxref") + 10));
    char padded[16];
    snprintf(padded, sizeof(padded), "%010zu", updatePos);
    looped.replace(looped.find("/Foo 0000000000"), 15, std::string("/Prev ") + padded);

    // A section whose Prev is its own offset.
    std::string self = buildPdf(kOnePage, "/Root 1 0 R /Prev 0000000000");
    size_t selfPos = std::stoul(self.substr(self.rfind("startxref") + 10));
    snprintf(padded, sizeof(padded), "%010zu", selfPos);
    self.replace(self.find("/Prev 0000000000"), 16, std::string("/Prev ") + padded);

    struct {
        const char* name;
        std::string pdf;
        double width;
        int loopWarnings;
    } cases[] = {
        {"first subsection from 1", fromOne, 200, 0},
        {"startxref twice", twice, 200, 0},
        {"Prev chains into a loop", looped, 300, 1},
        {"Prev is the section itself", self, 200, 1},
    };
    for (auto& c : cases) {
        ErrorCapture errors;
        auto opened = openPdf(c.pdf);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << c.name;
        EXPECT_EQ(errors.count(kDamaged), 0) << c.name;
        EXPECT_EQ(errors.count("Infinite loop in xref table"), c.loopWarnings) << c.name;
        EXPECT_EQ(mediaWidth(doc, 1), c.width) << c.name;
    }
}

TEST(XRefTest, IncrementalUpdateNewestSectionWins) {
    std::string pdf = buildPdf(kOnePage, "/Root 1 0 R");
    pdf = appendUpdate(pdf, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] >>"}},
                       "/Root 1 0 R");
    pdf = appendUpdate(pdf,
                       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] >>"}},
                       "/Root 1 0 R");
    auto opened = openPdf(pdf);
    PDFDoc* doc = opened->doc.get();
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getNumPages(), 2);
    EXPECT_EQ(mediaWidth(doc, 1), 400);
    EXPECT_EQ(mediaWidth(doc, 2), 50);
}

TEST(XRefTest, HybridFileReadsItsXRefStm) {
    // Object 6 exists only in the cross-reference stream named by the trailer's XRefStm; it
    // lives in object stream 4.
    std::string objStm = "6 0 << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 10] >>";
    std::string entry = std::string("\x02\x00\x00\x00\x04\x00\x00", 7);
    std::string pdf =
        buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
                  {4, pdfStream("/Type /ObjStm /N 1 /First 4", objStm)},
                  {5, pdfStream("/Type /XRef /Size 7 /W [1 4 2] /Index [6 1]", entry)}},
                 "/Root 1 0 R /XRefStm 0000000000");
    char padded[16];
    snprintf(padded, sizeof(padded), "%010zu", objectOffset(pdf, 5));
    pdf.replace(pdf.find("/XRefStm 0000000000"), 19, std::string("/XRefStm ") + padded);

    ErrorCapture errors;
    auto opened = openPdf(pdf);
    PDFDoc* doc = opened->doc.get();
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(errors.count(kDamaged), 0);
    ASSERT_EQ(doc->getNumPages(), 2);
    EXPECT_EQ(mediaWidth(doc, 1), 200);
    EXPECT_EQ(mediaWidth(doc, 2), 600);
}

TEST(XRefTest, CrossReferenceStreams) {
    std::vector<PdfObj> objs = kOnePage;
    struct {
        const char* name;
        std::string pdf;
        bool ok;
    } cases[] = {
        {"W [1 4 2] without Index", xrefStreamPdf(objs, {}), true},
        {"Index with one subsection", xrefStreamPdf(objs, {}, "/Index [0 5]"), true},
        // Rows are read in blocks: each subsection takes its own rows and no more.
        {"Index with two subsections", xrefStreamPdf(objs, {}, "/Index [0 2 2 3]"), true},
        {"Index naming more rows than the stream holds",
         xrefStreamPdf(objs, {}, "/Index [0 5 5 2]"), false},
        {"W field wider than 4", xrefStreamPdf(objs, {}, "", "[1 5 1]"), false},
        {"W too short", xrefStreamPdf(objs, {}, "", "[1 4]"), false},
        {"Index with a negative count", xrefStreamPdf(objs, {}, "/Index [0 -5]"), false},
        {"entry of unknown type", xrefStreamPdf(objs, {{9, {7, 0, 0}}}), false},
    };
    for (auto& c : cases) {
        RawXRef raw(c.pdf);
        EXPECT_EQ(raw.xref->isOk(), c.ok) << c.name;
        if (c.ok) {
            Object obj;
            EXPECT_TRUE(raw.xref->fetch(3, 0, &obj)->isDict("Page")) << c.name;
            obj.free();
        }
    }
}

TEST(XRefTest, HugeSizesAreDamageNotAllocations) {
    // A Size, subsection or object number far beyond what the file could hold fails the
    // section (or skips the object) instead of allocating gigabytes.
    std::string hugeSize = xrefStreamPdf(kOnePage, {});
    hugeSize.replace(hugeSize.find("/Size 5"), 7, "/Size 2000000000");
    RawXRef a(hugeSize);
    EXPECT_FALSE(a.xref->isOk());

    std::string hugeSub = buildPdf(kOnePage, "/Root 1 0 R");
    hugeSub.replace(hugeSub.find("xref\n0 4\n"), 9, "xref\n2000000000 4\n");
    RawXRef b(hugeSub);
    EXPECT_FALSE(b.xref->isOk());

    // The rebuild skips the absurd number and keeps the rest.
    std::string pdf = buildPdf(kOnePage, "/Root 1 0 R");
    pdf.insert(objectOffset(pdf, 3), "1999999999 0 obj\nnull\nendobj\n");
    RawXRef c(pdf, 1);
    ASSERT_TRUE(c.xref->isOk());
    Object obj;
    EXPECT_TRUE(c.xref->fetch(3, 0, &obj)->isDict("Page"));
    obj.free();
    EXPECT_LT(c.xref->getSize(), 1 << 21);
}

TEST(XRefTest, ObjectStreamsMadeByQpdf) {
    std::string src = buildPdf(
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 500] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>"},
        },
        "/Root 1 0 R");
    // Uncompressed and Flate-compressed forms of the same structure.
    std::vector<std::vector<std::string>> variants = {
        {"--object-streams=generate", "--compress-streams=n", "--stream-data=uncompress"},
        {"--object-streams=generate"},
    };
    for (auto& args : variants) {
        if (args.size() == 1 && !flateAvailable()) {
            continue;
        }
        std::string pdf = runQpdf(src, args);
        if (pdf.empty()) {
            GTEST_SKIP() << "qpdf not available";
        }
        ASSERT_NE(pdf.find("/ObjStm"), std::string::npos);
        auto opened = openPdf(pdf);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << args.size();
        ASSERT_EQ(doc->getNumPages(), 2);
        EXPECT_EQ(mediaWidth(doc, 1), 500);
        EXPECT_EQ(doc->getCatalog()->getPage(1)->getRotate(), 90);
        EXPECT_EQ(mediaWidth(doc, 2), 10);

        // A compressed slot whose index names another object in the stream gives null.
        XRef* xref = doc->getXRef();
        Ref* pageRef = doc->getCatalog()->getPageRef(2);
        const XRefSlot* slot = xref->getEntry(pageRef->num);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->type, slotCompressed);
        Object obj;
        EXPECT_TRUE(xref->fetch(pageRef->num, 0, &obj)->isDict());
        obj.free();
        // A compressed slot whose index names another object in the stream still finds the
        // object by its number in the stream's header (an index stored in too few bytes wraps).
        // The slots are this document's own, shared with no other opening.
        const_cast<XRefSlot*>(slot)->gen = slot->gen == 0 ? 1 : 0;
        EXPECT_TRUE(xref->fetch(pageRef->num, 0, &obj)->isDict("Page"));
        obj.free();
    }
}

TEST(XRefTest, ObjectStreamWhoseLengthLeadsIntoItself) {
    // Object 5 (the Length of object stream 6) lives inside stream 6.
    std::string data = "5 0 7 3 12 999";
    std::vector<PdfObj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
        {6, "<< /Type /ObjStm /N 2 /First 8 /Length 5 0 R >>\nstream\n" + data + "\nendstream"},
    };
    RawXRef raw(xrefStreamPdf(objs, {{5, {2, 6, 0}}, {7, {2, 6, 1}}}));
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    EXPECT_TRUE(raw.xref->fetch(7, 0, &obj)->isNull());
    obj.free();
}

TEST(XRefTest, RebuildByScanning) {
    std::string pdf = buildPdf(kOnePage, "/Root 1 0 R");
    // A later definition of object 3 replaces the earlier one; a stream whose data holds an
    // "endstream" line is cut there whatever its Length says.
    pdf.insert(pdf.find("xref"),
               "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 321 100] >>\nendobj\n"
               "4 0 obj\n<< /Length 100 >>\nstream\nabc\nendstream\nendobj\n");
    pdf.replace(pdf.rfind("startxref"), 9, "startxrXX");
    RawXRef raw(pdf, 1);
    ASSERT_TRUE(raw.xref->isOk());
    EXPECT_EQ(raw.xref->getLastXRefPos(), 0u); // never looked for startxref

    Object obj, box, w;
    ASSERT_TRUE(raw.xref->fetch(3, 0, &obj)->isDict());
    obj.dictLookup("MediaBox", &box)->arrayGet(2, &w);
    EXPECT_EQ(w.getNum(), 321);
    w.free();
    box.free();
    obj.free();

    ASSERT_TRUE(raw.xref->fetch(4, 0, &obj)->isStream());
    obj.streamReset();
    std::string bytes;
    int c;
    while ((c = obj.streamGetChar()) != -1) {
        bytes += (char)c;
    }
    obj.streamClose();
    obj.free();
    EXPECT_EQ(bytes.substr(0, 3), "abc");
    EXPECT_LT(bytes.size(), 6u);
}

namespace {

// The file with the classic table's entry for num giving the offset and generation instead.
std::string withEntry(std::string pdf, int num, size_t offset, int gen = 0) {
    size_t table = pdf.find('\n', pdf.rfind("\nxref\n") + 6) + 1;
    char entry[32];
    snprintf(entry, sizeof(entry), "%010zu %05d", offset, gen);
    return pdf.replace(table + 20 * (size_t)num, 16, entry);
}

} // namespace

// A table good enough to open the document can still be wrong about an object: it is read
// where the file holds it (found by a scan of the file's object headers) or with the generation
// the file gives it there, and the document then counts as repaired. An object the file does
// not hold stays null and repairs nothing.
TEST(XRefTest, EntriesThatLeadElsewhereFindTheirObject) {
    std::vector<PdfObj> objs = kOnePage;
    objs.push_back({4, "<< /Mark 4 >>"});
    objs.push_back({5, "<< /Mark 5 >>"});
    const std::string pdf = buildPdf(objs, "/Root 1 0 R");
    const size_t at4 = objectOffset(pdf, 4), at5 = objectOffset(pdf, 5);
    std::string gone = withEntry(pdf, 4, at4 + 3);
    gone.replace(at4, 7, "4 9 obj"); // no object 4 of generation 0 anywhere
    const struct {
        const char* what;
        std::string pdf;
        bool found, repaired;
    } cases[] = {
        {"a sound table", pdf, true, false},
        {"an entry a few bytes off", withEntry(pdf, 4, at4 + 3), true, true},
        {"an entry at another object", withEntry(pdf, 4, at5), true, true},
        {"an entry past the end", withEntry(pdf, 4, pdf.size() + 100), true, true},
        {"an entry of another generation", withEntry(pdf, 4, at4, 1), true, true},
        {"an entry of offset 0 (not in the file)", withEntry(pdf, 4, 0), false, false},
        {"an object the file does not hold", gone, false, false},
    };
    for (const auto& c : cases) {
        ErrorCapture errors;
        auto opened = openPdf(c.pdf);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << c.what;
        EXPECT_EQ(errors.count(kDamaged), 0) << c.what;
        EXPECT_FALSE(doc->wasRepaired()) << c.what << ": opening reads no object 4";
        Object obj, mark;
        EXPECT_EQ(doc->getXRef()->fetch(4, 0, &obj)->isDict(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(obj.dictLookup("Mark", &mark)->getInt(), 4) << c.what;
        }
        mark.free();
        obj.free();
        // Another generation is another object: no reason to look.
        EXPECT_TRUE(doc->getXRef()->fetch(5, 1, &obj)->isNull()) << c.what;
        obj.free();
        EXPECT_EQ(doc->wasRepaired(), c.repaired) << c.what;
    }
}

TEST(XRefTest, ObjectStreamIndexThatNamesAnotherObject) {
    // Entries 3 and 4 both say index 0 (as a writer storing 65,536 in two bytes would): each
    // object is found by its number; a number the stream does not hold stays null.
    std::vector<PdfObj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {6, objStmBody({{3, "<< /Type /Page /Parent 2 0 R >>"}, {4, "(four)"}})},
    };
    RawXRef raw(xrefStreamPdf(objs, {{3, {2, 6, 0}}, {4, {2, 6, 0}}, {5, {2, 6, 1}}}));
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    EXPECT_TRUE(raw.xref->fetch(3, 0, &obj)->isDict("Page"));
    obj.free();
    EXPECT_TRUE(raw.xref->fetch(4, 0, &obj)->isString());
    obj.free();
    EXPECT_TRUE(raw.xref->fetch(5, 0, &obj)->isNull());
    obj.free();
}

TEST(XRefTest, RebuildOpensTruncatedFiles) {
    const std::string pages3 = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
    auto page = [](int width) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " 100] >>";
    };
    // Only a cross-reference stream, the catalog and pages inside an object stream; the cut
    // falls inside the cross-reference stream, so no trailer is left.
    std::string xrefOnly = xrefStreamPdf(
        {{6, objStmBody({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, pages3},
                         {3, page(110)},
                         {4, page(120)},
                         {5, page(130)}})}},
        {{1, {2, 6, 0}}, {2, {2, 6, 1}}, {3, {2, 6, 2}}, {4, {2, 6, 3}}, {5, {2, 6, 4}}});
    xrefOnly.resize(xrefOnly.find("/Type /XRef") + 4);

    // A classic file cut inside its last page.
    std::string classic = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                    {2, pages3},
                                    {3, page(110)},
                                    {4, page(120)},
                                    {5, page(130)}},
                                   "/Root 1 0 R");
    classic.resize(objectOffset(classic, 5) + 20);

    // Cut inside an object stream whose Length object comes after it (and is lost with the
    // cut): the pages ahead of the cut survive.
    std::string inObjStm =
        xrefStreamPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, pages3},
                       {6, objStmBody({{3, page(110)}, {4, page(120)}, {5, page(130)}}, "7 0 R")},
                       {7, "200"}},
                      {{3, {2, 6, 0}}, {4, {2, 6, 1}}, {5, {2, 6, 2}}});
    std::string wholeObjStm = inObjStm;
    inObjStm.resize(inObjStm.find("130 100]"));

    struct {
        const char* name;
        std::string pdf;
        std::vector<double> widths; // of the pages that survive, from the first
    } cases[] = {
        {"only a cross-reference stream", xrefOnly, {110, 120, 130}},
        {"classic, cut in the last page", classic, {110, 120}},
        {"cut inside an object stream", inObjStm, {110, 120}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorCapture errors;
        auto opened = openPdf(c.pdf);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(errors.count(kDamaged), 1);
        ASSERT_EQ(doc->getNumPages(), 3);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(mediaWidth(doc, (int)i + 1), c.widths[i]) << i;
        }
        if (c.widths.size() < 3) {
            // The lost page is reported and comes back empty.
            errors.clear();
            EXPECT_NE(mediaWidth(doc, 3), 130);
        }
    }

    // An object the stream's header lists but whose text lies wholly past the cut is null.
    wholeObjStm.resize(wholeObjStm.find(page(130)));
    ErrorCapture errors;
    RawXRef raw(wholeObjStm, 1);
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    EXPECT_TRUE(raw.xref->fetch(4, 0, &obj)->isDict("Page"));
    obj.free();
    EXPECT_TRUE(raw.xref->fetch(5, 0, &obj)->isNull());
    obj.free();
}

TEST(XRefTest, RebuildTakesCrossReferenceStreamAsTrailer) {
    // The file ends right after its cross-reference stream: no startxref, no trailer keyword.
    std::string pdf = xrefStreamPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 140 100] >>"},
                                     {4, "<< /Title (kept) >>"}},
                                    {}, "/Info 4 0 R");
    pdf.resize(pdf.rfind("startxref"));
    ErrorCapture errors;
    auto opened = openPdf(pdf);
    PDFDoc* doc = opened->doc.get();
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(errors.count(kDamaged), 1);
    EXPECT_EQ(mediaWidth(doc, 1), 140);
    Object info, title;
    ASSERT_TRUE(doc->getDocInfo(&info)->isDict());
    EXPECT_TRUE(info.dictLookup("Title", &title)->isString());
    title.free();
    info.free();

    // Without it, the newest catalog is taken and the Info of an older trailer is kept.
    std::string cut = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 140 100] >>"},
                                {4, "<< /Title (old) >>"}},
                               "/Info 4 0 R");
    cut += "5 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines >>\nendobj\n";
    auto reopened = openPdf(cut);
    doc = reopened->doc.get();
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getXRef()->getRootNum(), 5);
    ASSERT_TRUE(doc->getDocInfo(&info)->isDict());
    info.free();
}

TEST(XRefTest, FetchThatThrowsKeepsTheDocumentUsable) {
    // Object 4's Length lives in object stream 6, whose JBIG2 data asks for a page bitmap
    // that cannot be allocated: every fetch of 4 throws. The document stays readable after
    // more throws than the nesting limit.
    auto be32 = [](unsigned int v) {
        return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    };
    std::string pageInfo = be32(100000) + be32(100000) + be32(0) + be32(0) + std::string(3, 0);
    std::string jbig2 = be32(0) + std::string{'\x30', '\0', '\x01'} +
                        be32((unsigned int)pageInfo.size()) + pageInfo;
    std::vector<PdfObj> objs = kOnePage;
    objs.push_back({4, "<< /Length 5 0 R >>\nstream\nabc\nendstream"});
    objs.push_back({6, pdfStream("/Type /ObjStm /N 1 /First 4 /Filter /JBIG2Decode", jbig2)});
    RawXRef raw(xrefStreamPdf(objs, {{5, {2, 6, 0}}}));
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    for (int i = 0; i < 70; ++i) {
        EXPECT_THROW(raw.xref->fetch(4, 0, &obj), GMemException);
    }
    EXPECT_TRUE(raw.xref->fetch(1, 0, &obj)->isDict("Catalog"));
    obj.free();
}

TEST(XRefTest, SharedTableAnswersAsTheSectionsDo) {
    std::string updated =
        appendUpdate(buildPdf(kOnePage, "/Root 1 0 R /Info << /Title (one) /Keys [/A [1 2]] >>"),
                     {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] >>"}},
                     "/Root 1 0 R /ID [<0102> <0304>] /Info << /Title (two) >>");
    std::string objStm = "6 0 << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 10] >>";
    std::string streams = xrefStreamPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"},
                                         {4, pdfStream("/Type /ObjStm /N 1 /First 4", objStm)}},
                                        {{6, {2, 4, 0}}}, "/ID [(a) (b)]");
    for (const std::string* pdf : {&updated, &streams}) {
        RawXRef source(*pdf);
        ASSERT_TRUE(source.xref->isOk());
        std::string expected = tableText(source.xref.get());
        std::shared_ptr<const SharedXRefTable> table = source.xref->makeSharedTable();
        ASSERT_TRUE(table);

        // The copy stands alone: the table it came from may go first.
        std::vector<char> bytes(pdf->begin(), pdf->end());
        Object noDict;
        noDict.initNull();
        MemStream str(bytes.data(), 0, (unsigned int)bytes.size(), &noDict);
        XRef copy(&str, table);
        EXPECT_NE(copy.getTrailerDict()->getDict(), source.xref->getTrailerDict()->getDict());
        table.reset();
        source.xref.reset();
        EXPECT_TRUE(copy.isOk());
        EXPECT_EQ(tableText(&copy), expected);
    }

    // A rebuilt table is read again by every opening, with its reports.
    RawXRef rebuilt(buildPdf(kOnePage, "/Root 1 0 R"), 1);
    ASSERT_TRUE(rebuilt.xref->isOk());
    EXPECT_FALSE(rebuilt.xref->makeSharedTable());
}

TEST(XRefTest, SharedTableOpensEncryptedAndDamagedFiles) {
    struct {
        const char* file;
        const char* password;
        bool shared; // false: the table was rebuilt, so openings read the file themselves
    } cases[] = {
        {"aes-128.pdf", "baz", true},
        {"rc4-40.pdf", "foo", true},
        {"dmca.pdf", nullptr, true},
        {"xref_command_missing.pdf", nullptr, false},
    };
    for (auto& c : cases) {
        std::string path = std::string(JX_CORPUS_DIR) + "/" + c.file;
        if (access(path.c_str(), R_OK) != 0) {
            continue;
        }
        GString password(c.password ? c.password : "");
        GString* user = c.password ? &password : nullptr;
        PDFDoc first(new GString(path.c_str()), nullptr, user);
        ASSERT_TRUE(first.isOk()) << c.file;
        std::shared_ptr<const SharedXRefTable> table = first.getXRef()->makeSharedTable();
        EXPECT_EQ((bool)table, c.shared) << c.file;
        PDFDoc second(new GString(path.c_str()), nullptr, user, nullptr, table);
        ASSERT_TRUE(second.isOk()) << c.file;
        EXPECT_EQ(second.isEncrypted(), first.isEncrypted()) << c.file;
        EXPECT_EQ(second.getNumPages(), first.getNumPages()) << c.file;
        EXPECT_EQ(tableText(second.getXRef()), tableText(first.getXRef())) << c.file;
    }
}

// An object stream whose data no longer decodes as it was written (its checksum disagrees, or
// its header cannot be read) is damage the run must own up to: the table says so. Its objects
// are looked for in the file as a rebuild looks for them (an older revision's copy); without
// one, what the stream gives is what there is.
TEST(XRefTest, BrokenObjectStreamIsRecoveredByScanning) {
    if (!flateAvailable()) {
        GTEST_SKIP() << "no Flate decoder";
    }
    const std::string objects = "7 0 << /Answer 42 >>";
    const std::string changed = "7 0 << /Answer 43 >>";
    const std::string olderCopy = "\n7 0 obj\n<< /Answer 41 >>\nendobj\n";
    struct Case {
        const char* what;
        std::string streamData;
        std::string header; // the object stream's /N and /First
        bool copy;          // an older revision's copy of object 7 lies in the file
        int answer;         // 0: object 7 is null
        bool damaged;
    } cases[] = {
        {"sound", zlibStored(objects), "/N 1 /First 4", true, 42, false},
        {"a changed byte, no copy",
         zlibStored(objects).replace(zlibStored(objects).find("42"), 2, "43"), "/N 1 /First 4",
         false, 43, true},
        {"a changed byte, a copy elsewhere",
         zlibStored(objects).replace(zlibStored(objects).find("42"), 2, "43"), "/N 1 /First 4",
         true, 41, true},
        {"a header that cannot be read, a copy elsewhere", zlibStored(changed), "/N 2 /First 4",
         true, 41, true},
        {"a header short of /N, no copy: what it lists is read", zlibStored(changed),
         "/N 2 /First 4", false, 43, true},
        {"a header that cannot be read, no copy", zlibStored("x 0 << /Answer 43 >>"),
         "/N 1 /First 4", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PdfObj> objs = kOnePage;
        objs.push_back(
            {6, pdfStream("/Type /ObjStm " + c.header + " /Filter /FlateDecode", c.streamData)});
        // The copy stands in a stream's data: a scan finds object headers wherever lines start.
        objs.push_back({9, pdfStream("", c.copy ? olderCopy : std::string(olderCopy.size(), ' '))});
        ErrorCapture errors;
        RawXRef raw(xrefStreamPdf(objs, {{7, {2, 6, 0}}}));
        ASSERT_TRUE(raw.xref->isOk());
        Object obj, answer;
        raw.xref->fetch(7, 0, &obj);
        if (c.answer) {
            ASSERT_TRUE(obj.isDict());
            EXPECT_EQ(obj.dictLookup("Answer", &answer)->getInt(), c.answer);
            answer.free();
        } else {
            EXPECT_TRUE(obj.isNull());
        }
        obj.free();
        EXPECT_EQ(raw.xref->hasDamagedObjectStream(), c.damaged);
        EXPECT_TRUE(raw.xref->fetch(1, 0, &obj)->isDict("Catalog"));
        obj.free();
    }
}

// A compressed cross-reference stream whose data does not decode as it was written may hold
// wrong entries: the table is rebuilt by scanning, and the document says it was repaired.
TEST(XRefTest, DamagedCrossReferenceStreamIsRebuilt) {
    if (!flateAvailable()) {
        GTEST_SKIP() << "no Flate decoder";
    }
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        std::string pdf = xrefStreamPdf(kOnePage, {}, "/Filter /FlateDecode", "",
                                        damaged ? zlibStoredChanged : zlibStored);
        ErrorCapture errors;
        auto opened = openPdf(pdf);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk());
        EXPECT_EQ(errors.count("The cross-reference stream is damaged"), damaged ? 1 : 0);
        EXPECT_EQ(doc->wasRepaired(), damaged);
        Object obj;
        EXPECT_TRUE(doc->getXRef()->fetch(3, 0, &obj)->isDict("Page"));
        obj.free();
    }
}

// An encrypted file's object streams cannot be read before its password is checked, so a scan
// finds none of the objects they hold (here the catalog, page tree and Info): a cross-reference
// stream that failed only its checksum must still place them, and the rebuilt trailer must
// keep Encrypt and ID, which only that stream's dictionary holds.
TEST(XRefTest, EncryptedFileWithDamagedCrossReferenceStream) {
    if (!flateAvailable()) {
        GTEST_SKIP() << "no Flate decoder";
    }
    const std::string content = "BT /F1 12 Tf 10 10 Td (Secret text) Tj ET";
    std::string src = buildPdf(
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>"},
            {4, pdfStream("", content)},
            {5, "<< /Title (Secret title) >>"},
        },
        "/Root 1 0 R /Info 5 0 R");
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* user;
    } cases[] = {
        {"RC4 40-bit, empty user password",
         {"--object-streams=generate", "--allow-weak-crypto", "--encrypt", "\"\"", "o", "40", "--"},
         nullptr},
        {"AES-128", {"--object-streams=generate", "--encrypt", "u", "o", "128", "--use-aes=y", "--"},
         "u"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sound = runQpdf(src, c.args);
        if (sound.empty()) {
            GTEST_SKIP() << "qpdf not available";
        }
        // The last section is the cross-reference stream: its last four bytes are the checksum.
        size_t xrefPos = std::stoul(sound.substr(sound.rfind("startxref") + 9));
        size_t dataEnd = sound.find("endstream", xrefPos);
        ASSERT_NE(dataEnd, std::string::npos);
        while (sound[dataEnd - 1] == '\n' || sound[dataEnd - 1] == '\r') {
            --dataEnd;
        }
        std::string damaged = sound;
        for (size_t i = dataEnd - 4; i < dataEnd; ++i) {
            damaged[i] = (char)~damaged[i];
        }
        for (const std::string* pdf : {&sound, &damaged}) {
            const bool isDamaged = pdf == &damaged;
            auto opened = openPdf(*pdf, nullptr, c.user);
            PDFDoc* doc = opened->doc.get();
            ASSERT_TRUE(doc->isOk()) << isDamaged;
            EXPECT_EQ(doc->wasRepaired(), isDamaged);
            EXPECT_TRUE(doc->isEncrypted());
            ASSERT_EQ(doc->getNumPages(), 1);
            Object info, title, contents;
            doc->getDocInfo(&info);
            ASSERT_TRUE(info.isDict());
            ASSERT_TRUE(info.dictLookup("Title", &title)->isString());
            EXPECT_STREQ(title.getString()->getCString(), "Secret title");
            ASSERT_TRUE(doc->getCatalog()->getPage(1)->getContents(&contents)->isStream());
            std::string text;
            contents.streamReset();
            for (int ch; (ch = contents.streamGetChar()) != EOF;) {
                text += (char)ch;
            }
            EXPECT_EQ(text, content);
            contents.free();
            title.free();
            info.free();
        }
    }
}

// A stream whose Length object was in an object stream that cannot be read runs to the next
// "endstream", as in a rebuilt file: the page keeps its content.
TEST(XRefTest, StreamWhoseLengthABrokenObjectStreamHeld) {
    std::vector<PdfObj> objs = kOnePage;
    objs.push_back({5, "<< /Length 8 0 R >>\nstream\n0 0 1 1 re f\nendstream"});
    // A header naming two objects over data that holds one.
    objs.push_back({6, "<< /Type /ObjStm /N 2 /First 4 /Length 8 >>\nstream\n8 0 \n13\nendstream"});
    RawXRef raw(xrefStreamPdf(objs, {{8, {2, 6, 0}}}));
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    ASSERT_TRUE(raw.xref->fetch(5, 0, &obj)->isStream());
    EXPECT_TRUE(raw.xref->hasDamagedObjectStream());
    obj.streamReset();
    std::string data;
    for (int c; (c = obj.streamGetChar()) != -1;) {
        data += (char)c;
    }
    obj.free();
    EXPECT_EQ(data, "0 0 1 1 re f\n");
}

TEST(XRefTest, ObjectStreamHeaderThatDisagreesWithNOrFirst) {
    // Three objects, the first a number (so that reading pairs on past the header meets a
    // number too); each row changes /N or /First, keeping the digits' count. Every object is
    // still found, and the stream is reported damaged.
    const std::vector<PdfObj> held = {{7, "7"}, {8, "(eight)"}, {9, "<< /Nine 9 >>"}};
    const std::string sound = objStmBody(held);
    const size_t firstAt = sound.find("/First ") + 7;
    const int first = std::atoi(sound.c_str() + firstAt);
    ASSERT_GE(first, 10);
    ASSERT_LE(first, 99);
    auto withEntry = [&](const char* key, const std::string& value) {
        std::string s = sound;
        size_t at = s.find(key) + strlen(key);
        size_t end = s.find(' ', at);
        s.replace(at, end - at, value);
        return s;
    };
    auto withoutEntry = [&](const char* key) {
        std::string s = sound;
        size_t at = s.find(key);
        s.erase(at, s.find(' ', at + strlen(key)) - at);
        return s;
    };
    // The same objects after another header, /First where the objects begin unless given.
    const std::string data = sound.substr(sound.find("stream\n") + 7 + first);
    auto withHeader = [&](const std::string& header, int firstValue = -1) {
        std::string all = header + data.substr(0, data.size() - 10);
        return "<< /Type /ObjStm /N 3 /First " +
               std::to_string(firstValue < 0 ? (int)header.size() : firstValue) + " /Length " +
               std::to_string(all.size()) + " >>\nstream\n" + all + "\nendstream";
    };
    ASSERT_EQ(withHeader("7 0 8 2 9 10 "), sound);
    struct {
        const char* name;
        std::string stream;
        bool damaged;
    } cases[] = {
        {"sound", sound, false},
        {"N one short", withEntry("/N ", "2"), true},
        {"N one over", withEntry("/N ", "4"), true},
        {"N far over", withEntry("/N ", "9"), true},
        {"First past the first object", withEntry("/First ", std::to_string(first + 3)), true},
        {"First inside the header", withEntry("/First ", std::to_string(first - 4)), true},
        // On the space before the first object: every object reads as it should.
        {"First one short", withEntry("/First ", std::to_string(first - 1)), false},
        {"First past the data", withEntry("/First ", "9999"), true},
        {"First negative", withEntry("/First ", "-4"), true},
        {"First a real number", withEntry("/First ", std::to_string(first) + ".0"), true},
        {"no First", withoutEntry("/First "), true},
        {"N zero", withEntry("/N ", "0"), true},
        {"no N", withoutEntry("/N "), true},
        // Each object's window ends where the next in the data begins.
        {"pairs out of order", withHeader("8 2 7 0 9 10 "), false},
        {"pairs in reverse order", withHeader("9 10 8 2 7 0 "), false},
        {"comments and line ends in the header", withHeader("% pairs\r\n7 0\t8 2\n9 10\r\n"),
         false},
        // The table places object 7 first: a number the header got wrong takes it.
        {"a negative number", withHeader("-7 0 8 2 9 10 "), true},
        {"a number the table places elsewhere", withHeader("3 0 8 2 9 10 "), true},
        {"a word before First where /First is right", withHeader("7 0 8 2 9 10 xx "), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PdfObj> objs = kOnePage;
        objs.push_back({6, c.stream});
        ErrorCapture errors;
        RawXRef raw(xrefStreamPdf(objs, {{7, {2, 6, 0}}, {8, {2, 6, 1}}, {9, {2, 6, 2}}}));
        ASSERT_TRUE(raw.xref->isOk());
        Object obj;
        ASSERT_TRUE(raw.xref->fetch(7, 0, &obj)->isInt());
        EXPECT_EQ(obj.getInt(), 7);
        obj.free();
        EXPECT_TRUE(raw.xref->fetch(8, 0, &obj)->isString());
        obj.free();
        EXPECT_TRUE(raw.xref->fetch(9, 0, &obj)->isDict());
        obj.free();
        EXPECT_EQ(raw.xref->hasDamagedObjectStream(), c.damaged);
    }

    // An object written as a file's own, with its "obj" line, is read after that line.
    {
        std::vector<PdfObj> objs = kOnePage;
        objs.push_back({6, objStmBody({{7, "7 0 obj 7 endobj"}, {8, "(eight)"}})});
        ErrorCapture errors;
        RawXRef raw(xrefStreamPdf(objs, {{7, {2, 6, 0}}, {8, {2, 6, 1}}}));
        Object obj;
        ASSERT_TRUE(raw.xref->fetch(7, 0, &obj)->isInt());
        EXPECT_EQ(obj.getInt(), 7);
        obj.free();
        EXPECT_TRUE(raw.xref->hasDamagedObjectStream());
    }

    // A table that places the object stream itself inside another: the stream the file holds
    // under its number is read.
    {
        std::vector<PdfObj> objs = kOnePage;
        objs.push_back({5, "null\nendobj\n6 0 obj\n" + sound});
        objs.push_back({10, objStmBody({{6, "<< >>"}})});
        ErrorCapture errors;
        RawXRef raw(xrefStreamPdf(objs, {{6, {2, 10, 0}}, {7, {2, 6, 0}}, {9, {2, 6, 2}}}));
        ASSERT_TRUE(raw.xref->isOk());
        Object obj;
        EXPECT_TRUE(raw.xref->fetch(9, 0, &obj)->isDict());
        obj.free();
    }

    // An offset that leads inside its object (to "/Nine 9 >>") is damage met on parsing it.
    std::string offset = sound;
    offset.replace(offset.find(" 9 10 ") + 3, 2, "13");
    std::vector<PdfObj> objs = kOnePage;
    objs.push_back({6, offset});
    ErrorCapture errors;
    RawXRef raw(xrefStreamPdf(objs, {{7, {2, 6, 0}}, {8, {2, 6, 1}}, {9, {2, 6, 2}}}));
    ASSERT_TRUE(raw.xref->isOk());
    Object obj;
    EXPECT_TRUE(raw.xref->fetch(7, 0, &obj)->isInt());
    obj.free();
    EXPECT_FALSE(raw.xref->hasDamagedObjectStream());
    raw.xref->fetch(9, 0, &obj);
    obj.free();
    EXPECT_TRUE(raw.xref->hasDamagedObjectStream());
}
