// Whole encrypted documents: files encrypted by qpdf from a PDF written here, and the encrypted
// files of the shared corpus, opened with user, owner and wrong passwords. Decrypted strings
// and streams are compared with the plain originals, or with the decrypted raw stream bytes
// that qpdf prints. Skipped when qpdf is missing.

#include "pdf/Stream.h"
#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"
#include "support/PdfBuilder.h"
#include "support/RunCommand.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a one-page PDF with a known content stream and title, lets qpdf encrypt it in several
// ways, and checks which password combinations open the result and whether text and title come
// back unchanged. A password that is not given reaches open as null, which differs from an empty
// string. The corpus test compares raw decrypted stream bytes with what qpdf extracts, or checks
// only their header when qpdf is absent. Temporary files last as long as their TempFile object.
const char kContent[] = "BT /F1 12 Tf 10 10 Td (Secret text) Tj ET";
// Goes unescaped into a PDF literal string, so it must not hold backslashes or unbalanced
// parentheses.
const char kTitle[] = "Secret title";

bool haveQpdf() {
    return std::system("qpdf --version >/dev/null 2>&1") == 0;
}

// Object 4 lets the tests check the decryption of streams, and the title in object 5 that of
// strings.
std::string plainPdf() {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.addStream(4, "", kContent);
    b.addObject(5, std::string("<< /Title (") + kTitle + ") >>");
    return b.finish("/Root 1 0 R /Info 5 0 R");
}

// Runs a command; its output, or "" with ok false when it failed.
std::string run(const std::string& cmd, bool* ok) {
    jx_test::RunResult r = jx_test::run(cmd);
    // qpdf exits with 3 for warnings; the output is still complete.
    *ok = r.status == 0 || r.status == 3;
    return r.out;
}

// Removes the file when the test ends.
struct TempFile {
    std::string path;
    ~TempFile() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
};

// A null pointer is passed on as no password, while "" becomes an empty one. Both GStrings die
// when this returns, so PDFDoc may use them only while it is being constructed.
std::unique_ptr<PDFDoc> open(const std::string& path, const char* owner, const char* user) {
    GString ownerPw(owner ? owner : "");
    GString userPw(user ? user : "");
    return std::make_unique<PDFDoc>(new GString(path.c_str()), owner ? &ownerPw : nullptr,
                                    user ? &userPw : nullptr);
}

// The bytes of object num after decryption, before any decoding filter.
std::string rawStreamBytes(PDFDoc* doc, int num) {
    Object obj;
    doc->getXRef()->fetch(num, 0, &obj);
    std::string out;
    if (obj.isStream()) {
        // This skips filters such as FlateDecode but keeps the decryption, since DecryptStream
        // returns itself as the undecoded stream. The stream belongs to obj, so obj is freed only
        // after reading. An object that is not a stream gives an empty string.
        Stream* str = obj.getStream()->getUndecodedStream();
        str->reset();
        for (int c; (c = str->getChar()) != -1;) {
            out += (char)c;
        }
        str->close();
    }
    obj.free();
    return out;
}

std::string infoTitle(PDFDoc* doc) {
    Object info, title;
    doc->getDocInfo(&info);
    std::string out;
    if (info.isDict() && info.dictLookup("Title", &title)->isString()) {
        // The explicit length keeps zero bytes, which wrongly decrypted text may contain, so the
        // comparison sees them.
        out.assign(title.getString()->getCString(), title.getString()->getLength());
    }
    title.free();
    info.free();
    return out;
}

const char* const kNone = nullptr;

} // namespace

TEST(EncryptedDocTest, FilesEncryptedByQpdf) {
    if (!haveQpdf()) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    TempFile plain{PdfBuilder::writeTempFile(plainPdf())};
    ASSERT_FALSE(plain.path.empty());

    struct Variant {
        const char* what;
        const char* args; // between "--encrypt user owner" and "--"
        bool supported;
        // Kept apart from args because it goes before --encrypt on the command line.
        const char* writeArgs = "";
    } variants[] = {
        {"RC4 40-bit", "40 --extract=n", true},
        {"RC4 128-bit", "128 --use-aes=n --extract=n", true},
        {"AES-128", "128 --use-aes=y --extract=n", true},
        // EncryptMetadata false changes the key derivation.
        {"AES-128, clear metadata", "128 --use-aes=y --extract=n --cleartext-metadata", true},
        {"AES-128, object streams", "128 --use-aes=y --extract=n", true,
         "--object-streams=generate"},
        {"AES-256 revision 5", "256 --force-R5 --extract=n", true},
        {"AES-256 revision 5, object streams", "256 --force-R5 --extract=n", true,
         "--object-streams=generate"},
        // Revision 6 is not read: such files are refused like a wrong password.
        {"AES-256 revision 6", "256 --extract=n", false},
    };
    // The files have the user password "user" and the owner password "owner". Every variant
    // forbids extraction, so ownerRights, the expected result of okToCopy(), is true only where
    // the owner password is supplied.
    struct Attempt {
        const char* owner;
        const char* user;
        bool opens;
        bool ownerRights;
    } attempts[] = {
        {kNone, "user", true, false},
        {"owner", kNone, true, true},
        {"owner", "user", true, true},
        {kNone, "owner", true, true}, // one password typed: tried as owner password too
        {kNone, "wrong", false, false},
        {"wrong", "wrong", false, false},
        {kNone, kNone, false, false},
    };
    for (const Variant& v : variants) {
        // The empty file reserves a path, which qpdf then overwrites.
        TempFile enc{PdfBuilder::writeTempFile("")};
        bool ok;
        run(std::string("qpdf --allow-weak-crypto --compress-streams=n --decode-level=none ") +
                v.writeArgs + " --encrypt user owner " + v.args + " -- " + plain.path + " " +
                enc.path + " 2>&1",
            &ok);
        ASSERT_TRUE(ok) << v.what;
        for (const Attempt& a : attempts) {
            std::string label = std::string(v.what) + " owner=" + (a.owner ? a.owner : "-") +
                                " user=" + (a.user ? a.user : "-");
            auto doc = open(enc.path, a.owner, a.user);
            bool expectOpen = v.supported && a.opens;
            // A mismatch stops the test here, because the title and page calls below need an open
            // document.
            ASSERT_EQ(doc->isOk(), expectOpen) << label;
            EXPECT_TRUE(doc->isEncrypted_wend()) << label;
            if (!expectOpen) {
                // Code 4 is expected both for wrong passwords and for revision 6, where even the
                // right password is refused.
                EXPECT_EQ(doc->getErrorCode(), 4) << label;
                continue;
            }
            EXPECT_EQ(doc->getNumPages(), 1) << label;
            EXPECT_EQ(infoTitle(doc.get()), kTitle) << label;
            EXPECT_EQ(doc->okToCopy(), a.ownerRights) << label;
            // Passing true leaves the owner's rights out of account, so --extract=n denies copying
            // even after the owner password.
            EXPECT_FALSE(doc->okToCopy(true)) << label;

            Object contents;
            Page* page = doc->getCatalog()->getPage(1);
            ASSERT_NE(page, nullptr) << label;
            page->getContents(&contents);
            ASSERT_TRUE(contents.isStream()) << label;
            std::string text;
            contents.streamReset();
            for (int c; (c = contents.streamGetChar()) != -1;) {
                text += (char)c;
            }
            contents.streamClose();
            contents.free();
            EXPECT_EQ(text, kContent) << label;
        }
    }
}

// The user password is empty here, so opening without any password must succeed. The same call has
// to fail in FilesEncryptedByQpdf, where the user password is "user".
TEST(EncryptedDocTest, EmptyUserPasswordOpensWithoutPassword) {
    if (!haveQpdf()) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    TempFile plain{PdfBuilder::writeTempFile(plainPdf())};
    for (const char* args : {"128 --use-aes=n", "128 --use-aes=y", "256 --force-R5"}) {
        TempFile enc{PdfBuilder::writeTempFile("")};
        bool ok;
        run(std::string("qpdf --allow-weak-crypto --compress-streams=n --encrypt '' owner ") +
                args + " -- " + plain.path + " " + enc.path + " 2>&1",
            &ok);
        ASSERT_TRUE(ok) << args;
        auto doc = open(enc.path, kNone, kNone);
        ASSERT_TRUE(doc->isOk()) << args;
        EXPECT_EQ(infoTitle(doc.get()), kTitle) << args;
    }
}

TEST(EncryptedDocTest, CorpusFiles) {
    struct Case {
        const char* file;
        const char* user;
        const char* owner;
        int pages;
        int contentObj; // the first page's content stream
    } cases[] = {
        {"rc4-40.pdf", "baz", "foo", 1, 4},
        {"aes-128.pdf", "baz", "foo", 1, 4},
        {"libreoffice-writer-password.pdf", "openpassword", "permissionpassword", 1, 2},
        {"dmca.pdf", "", nullptr, 18, 74},
    };
    bool qpdf = haveQpdf();
    for (const Case& c : cases) {
        std::string path = std::string(JX_CORPUS_DIR) + "/" + c.file;
        struct stat st;
        // A corpus file that is not there is passed over without failing the test.
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        std::string expected;
        if (qpdf) {
            bool ok;
            // The raw stream data is decrypted but not unfiltered, the same stage that
            // rawStreamBytes returns. Stderr is not merged in, as warnings would mix with the
            // stream bytes.
            expected = run(std::string("qpdf --password='") + c.user + "' --show-object=" +
                               std::to_string(c.contentObj) + " --raw-stream-data " + path,
                           &ok);
            ASSERT_TRUE(ok) << c.file;
        }
        // For dmca.pdf the owner is null and the user password empty: the second attempt passes no
        // password, the third an empty one, and both must open. For the other files these two use
        // the owner password, first as owner, then typed as user. The wrong password must fail
        // even for dmca.pdf, which opens without one.
        struct Attempt {
            const char* owner;
            const char* user;
            bool opens;
        } attempts[] = {
            {kNone, c.user, true},
            {c.owner, kNone, c.owner != nullptr || !*c.user},
            {kNone, c.owner ? c.owner : "", c.owner != nullptr || !*c.user},
            {kNone, "not-the-password", false},
        };
        for (const Attempt& a : attempts) {
            std::string label = std::string(c.file) + " owner=" + (a.owner ? a.owner : "-") +
                                " user=" + (a.user ? a.user : "-");
            auto doc = open(path, a.owner, a.user);
            ASSERT_EQ(doc->isOk(), a.opens) << label;
            EXPECT_TRUE(doc->isEncrypted_wend()) << label;
            if (!a.opens) {
                EXPECT_EQ(doc->getErrorCode(), 4) << label;
                continue;
            }
            EXPECT_EQ(doc->getNumPages(), c.pages) << label;
            std::string raw = rawStreamBytes(doc.get(), c.contentObj);
            // The header check below reads two bytes, so shorter output stops the test. A zlib
            // header read as a big-endian number is a multiple of 31: 78 9c gives 30876 = 31 *
            // 996. Wrongly decrypted bytes would pass by chance about once in 31 times, which the
            // full comparison with qpdf makes up for.
            ASSERT_GE(raw.size(), 2u) << label;
            // Decrypted content begins with a zlib header (all four use FlateDecode).
            EXPECT_EQ(((unsigned char)raw[0] << 8 | (unsigned char)raw[1]) % 31, 0) << label;
            if (qpdf) {
                EXPECT_EQ(raw, expected) << label;
            }
        }
    }
}
