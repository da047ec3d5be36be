// The readers over the embedded font programs of the shared corpus PDFs: every program is
// identified as the kind its font descriptor key says and parses.
#include "fonts/FoFiIdentifier.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct StreamChars {
    Object* obj;
};

// Callback for identifyStream. `p` is the StreamChars on checkProgram's stack, so it must not be
// used after that call.
int nextChar(void* p) {
    return static_cast<StreamChars*>(p)->obj->streamGetChar();
}

// Rewinds first, so it returns the whole stream even after part of it was read. A negative value
// ends the data, so the result is tested as an int before it is narrowed to char, where 0xFF could
// look like -1.
std::string readAll(Object* stream) {
    std::string out;
    stream->streamReset();
    int c;
    while ((c = stream->streamGetChar()) >= 0) {
        out += static_cast<char>(c);
    }
    stream->streamClose();
    return out;
}

// Output callback for the font writers: appends each chunk to the std::string behind the void
// pointer. The explicit length keeps the zero bytes of binary tables.
void collect(void* stream, const char* data, int len) {
    static_cast<std::string*>(stream)->append(data, len);
}

struct Tally {
    int type1 = 0, cff = 0, trueType = 0;
};

// Identifies the program twice, from the stream and from a full copy in memory, and expects the
// same kind; then parses the copy with the reader that belongs to `key`. A failed ASSERT leaves
// just this function, so that program isn't tallied and the caller goes on to the next one.
void checkProgram(const std::string& where, const char* key, Object* stream, Tally* tally) {
    StreamChars src{stream};
    stream->streamReset();
    int kindStream = FoFiIdentifier::identifyStream(nextChar, &src);
    stream->streamClose();
    std::string data = readAll(stream);
    int kind = FoFiIdentifier::identifyMem(&data[0], static_cast<int>(data.size()));
    EXPECT_EQ(kind, kindStream) << where;
    int n = static_cast<int>(data.size());
    if (!strcmp(key, "FontFile")) {
        EXPECT_TRUE(kind == fofiKindType1PFA || kind == fofiKindType1PFB) << where << kind;
        std::unique_ptr<FoFiType1> ff(FoFiType1::make(&data[0], n));
        ASSERT_TRUE(ff) << where;
        EXPECT_TRUE(ff->getName()) << where;
        ++tally->type1;
    } else if (!strcmp(key, "FontFile2")) {
        EXPECT_EQ(fofiKindTrueType, kind) << where;
        std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::make(&data[0], n));
        ASSERT_TRUE(ff) << where;
        // The comparison adds 1 when there is a name, so a font with no cmaps still passes if it
        // is named.
        EXPECT_GT(ff->getNumCmaps() + (ff->getName() != nullptr), 0) << where;
        // Subset fonts from PDF producers often lack tables: the writer repairs them into a
        // font that parses again, and the Type 42 form carries the tables.
        std::string written;
        char psName[] = "Corpus";
        // The zeroed map sends all 256 codes to glyph 0, enough for output whose structure and
        // name are checked rather than its text.
        int codeToGID[256] = {};
        ff->writeTTF(collect, &written, psName, codeToGID);
        std::unique_ptr<FoFiTrueType> again(
            FoFiTrueType::make(&written[0], static_cast<int>(written.size())));
        ASSERT_TRUE(again) << where;
        EXPECT_STREQ("Corpus", again->getName()) << where;
        std::string t42;
        ff->convertToType42(psName, nullptr, codeToGID, collect, &t42);
        EXPECT_NE(std::string::npos, t42.find("/sfnts [\n<")) << where;
        ++tally->trueType;
    } else {
        // FontFile3 holds either a bare CFF font or one wrapped in an OpenType file, and the kind
        // found above decides the reader.
        if (kind == fofiKindOpenTypeCFF8Bit || kind == fofiKindOpenTypeCFFCID) {
            std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::make(&data[0], n));
            ASSERT_TRUE(ff) << where;
            EXPECT_TRUE(ff->isOpenTypeCFF()) << where;
        } else {
            ASSERT_TRUE(kind == fofiKindCFF8Bit || kind == fofiKindCFFCID) << where << kind;
            std::unique_ptr<FoFiType1C> ff(FoFiType1C::make(&data[0], n));
            ASSERT_TRUE(ff) << where;
            EXPECT_TRUE(ff->getName()) << where;
            EXPECT_GT(ff->getNumGlyphs(), 0) << where;
            int nCIDs = 0;
            int* map = ff->getCIDToGIDMap(&nCIDs);
            // The two bare CFF kinds exclude each other: a CID-keyed font must have a CID map and
            // no encoding, an 8-bit font an encoding and no map. The map belongs to the caller,
            // hence the gfree.
            EXPECT_EQ(kind == fofiKindCFFCID, map != nullptr) << where;
            EXPECT_EQ(kind == fofiKindCFF8Bit, ff->getEncoding() != nullptr) << where;
            gfree(map);
            std::string t1;
            ff->convertToType1(nullptr, nullptr, 1, collect, &t1);
            EXPECT_NE(std::string::npos, t1.find("currentfile eexec\n")) << where;
            EXPECT_EQ(0u, t1.compare(t1.size() - 12, 12, "cleartomark\n")) << where;
        }
        ++tally->cff;
    }
}

} // namespace

TEST(EmbeddedFontCorpusTest, IdentifiesAndParsesEveryEmbeddedProgram) {
    struct {
        const char* file;
        const char* password;
    } files[] = {
        {"multicolumn.pdf", nullptr},    {"google-doc-document.pdf", nullptr},
        {"habibi-rotated.pdf", nullptr}, {"word365_structure.pdf", nullptr},
        {"pdflatex-forms.pdf", nullptr}, {"zen_of_python_corrupted.pdf", nullptr},
        {"vertical.pdf", nullptr},       {"nics-background-checks-2015-11.pdf", nullptr},
        {"dmca.pdf", nullptr},           {"aes-128.pdf", "baz"},
    };
    Tally tally;
    int opened = 0;
    for (const auto& f : files) {
        std::string path = std::string(JX_CORPUS_DIR) + "/" + f.file;
        // A missing file is passed over, but one that is there and doesn't open is a failure.
        if (access(path.c_str(), R_OK) != 0) {
            continue;
        }
        // The document takes the file name over but not the password.
        std::unique_ptr<GString> password(f.password ? new GString(f.password) : nullptr);
        PDFDoc doc(new GString(path.c_str()), nullptr, password.get());
        if (!doc.isOk()) {
            ADD_FAILURE() << f.file << " does not open";
            continue;
        }
        ++opened;
        XRef* xref = doc.getXRef();
        // Object 0 heads the free list in a PDF cross-reference table, so the scan starts at 1.
        for (int i = 1; i < xref->getNumObjects(); ++i) {
            const XRefSlot* slot = xref->getEntry(i);
            if (!slot || slot->type == slotFree) {
                continue;
            }
            Object obj;
            // Objects in an object stream have generation 0 by the PDF format, so the slot's own
            // gen field counts just for the uncompressed ones.
            xref->fetch(i, slot->type == slotCompressed ? 0 : slot->gen, &obj);
            if (obj.isDict("FontDescriptor")) {
                for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
                    Object prog;
                    if (obj.dictLookup(key, &prog)->isStream()) {
                        checkProgram(std::string(f.file) + " obj " + std::to_string(i) + " " + key,
                                     key, &prog, &tally);
                    }
                    prog.free();
                }
            }
            obj.free();
        }
    }
    // The skip must come before the total is checked, since with no corpus file the total is 0 and
    // would fail.
    if (opened == 0) {
        GTEST_SKIP() << "corpus not available";
    }
    EXPECT_GT(tally.type1 + tally.cff + tally.trueType, 0);
    printf("embedded programs: Type 1 %d, CFF %d, TrueType %d\n", tally.type1, tally.cff,
           tally.trueType);
}
