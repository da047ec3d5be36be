/*
 * Opens a PDF from a path or a ready stream and answers questions about it. Once there is a
 * stream, setup() finds the header and has setup2() build the XRef, check the password and build
 * the Catalog, in that order because each step relies on the one before; a damaged table or
 * catalog gets a second pass with a rebuilt table. The results live in xref and catalog, which are
 * null after a failed setup, and many later calls simply forward to them. The rest reads the title
 * and copies out the document or its embedded files.
 */
#include "pdf/PDFDoc.h"

#include "foundation/JXFileManager.h"
#include "foundation/jx_utf8.h"
#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/Lexer.h"
#include "pdf/Link.h"
#include "pdf/OptionalContent.h"
#include "pdf/Outline.h"
#include "pdf/PDFDocEncoding.h"
#include "pdf/Page.h"
#include "pdf/Parser.h"
#include "pdf/SecurityHandler.h"
#include "pdf/Stream.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The number is compared with the header's version and the string is printed in the warning, so
// the two must change together.
const double kSupportedVersion = 1.7;
const char* const kSupportedVersionStr = "1.7";

} // namespace

// Takes over fileNameA, which the destructor deletes. The passwords stay the caller's:
// checkEncryption() makes its own copies.
PDFDoc::PDFDoc(GString* fileNameA, GString* ownerPasswordA, GString* userPasswordA, PDFCore* coreA)
    : fileName(fileNameA), core(coreA) {
    openFile(ownerPasswordA, userPasswordA);
}

PDFDoc::PDFDoc(GString* fileNameA, GString* ownerPasswordA, GString* userPasswordA,
               std::shared_ptr<const SharedPageTable> pageTable,
               std::shared_ptr<const SharedXRefTable> xrefTable,
               std::shared_ptr<StreamDecodeCache> decodeCache)
    : fileName(fileNameA), sharedPageTable(std::move(pageTable)),
      sharedDecodeCache(std::move(decodeCache)), sharedXRefTable(std::move(xrefTable)) {
    openFile(ownerPasswordA, userPasswordA);
}

void PDFDoc::openFile(GString* ownerPasswordA, GString* userPasswordA) {
    // Opened under its own name only: a retry under another spelling could open a different
    // file than the one the user named.
    // Regular files only, checked before the first read: a FIFO would block and a device such
    // as /dev/zero never ends, so the rebuild of a damaged table would never stop. The stream
    // ends where the file ended when it was opened.
    int fd = open(fileName->getCString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Saved at once, before a later call can overwrite errno.
    if (fd < 0)
        openErrno = errno;
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        error(catIO, -1, "Not a regular file: '{0:t}'", fileName);
        close(fd);
        errorCode = docErrOpenFile;
        return;
    }
    // Non-blocking mode was needed only for the open itself, so it is cleared before stdio starts
    // reading.
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the FILE owns the descriptor and fclose() closes both. On failure the descriptor
    // still belongs to this method, which closes it below.
    file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            openErrno = errno;
            close(fd);
        }
        error(catIO, -1, "Couldn't open file '{0:t}'", fileName);
        errorCode = docErrOpenFile;
        return;
    }
    // From here on fileChanged() has a recorded state to compare with.
    fileKnown = true;
    fileState = st;
    Object noDict;
    noDict.initNull();
    // The stream length is an unsigned int. A file of 5,000,000,000 bytes exceeds UINT_MAX
    // (4,294,967,295 where int has 32 bits), so it is passed with length 0 and the limit flag off
    // instead of a truncated length.
    bool fits = (unsigned long long)st.st_size <= UINT_MAX;
    unsigned int length = fits ? (unsigned int)st.st_size : 0;
    if (sharedDecodeCache)
        baseStream = new FileStream(file, 0, fits, length, &noDict, sharedDecodeCache);
    else
        baseStream = new FileStream(file, 0, fits ? 1 : 0, length, &noDict);
    ok = setup(ownerPasswordA, userPasswordA);
}

// Takes over strA, which the destructor deletes as baseStream.
PDFDoc::PDFDoc(BaseStream* strA, GString* ownerPasswordA, GString* userPasswordA, PDFCore* coreA)
    : baseStream(strA), core(coreA) {
    if (strA->getFileName()) {
        fileName = new GString(strA->getFileName());
    }
    ok = setup(ownerPasswordA, userPasswordA);
}

PDFDoc::~PDFDoc() {
    // Kept fonts hold objects of this file.
    fontKeep.reset();
    // Users go before what they use: the outline items and the catalog before the xref, the xref
    // before the stream it reads, and the FILE last because the stream reads through it.
    delete optionalContent;
    delete outline;
    delete catalog;
    delete xref;
    delete baseStream;
    if (file) {
        fclose(file);
    }
    delete fileName;
    delete ownerPassword;
    delete userPassword;
}

bool PDFDoc::wasRepaired() const {
    return (xref &&
            (xref->isRebuilt() || xref->hasRepairedOffsets() || xref->hasDamagedObjectStream())) ||
           (catalog && catalog->pagesRecovered());
}

bool PDFDoc::fileChanged() const {
    // Without a recorded state there is nothing to compare, so the answer is false. Otherwise the
    // open descriptor is checked for a change to the file itself, and the path is checked as well;
    // a failing fstat counts as changed.
    if (!fileKnown || !file)
        return false;
    struct stat now;
    return fstat(fileno(file), &now) != 0 || !JXFileStatesMatch(fileState, now) ||
           JXFileChangedSince(fileName->getCString(), fileState);
}

// Built when first asked for: a conversion never reads the outline, and walking it costs a
// fetch per item.
Outline* PDFDoc::getOutline() {
    if (!outline && ok && catalog) {
        outline = new Outline(catalog->getOutline(), xref);
    }
    return outline;
}

bool PDFDoc::setup(GString* ownerPasswordA, GString* userPasswordA) {
    // Allocation failures while reading the structure fail this document only.
    try {
        // The header is looked for from the beginning of the stream, and checkHeader() may move
        // that beginning, so both steps come before any XRef is built.
        baseStream->reset();
        checkHeader();
        if (!setup2(ownerPasswordA, userPasswordA, false)) {
            // Only damage is worth a second pass. A refused password (docErrEncrypted) ends here,
            // since rebuilding the table would not change the answer.
            if (errorCode != docErrDamaged && errorCode != docErrBadCatalog) {
                return false;
            }
            error(catSyntaxWarning, -1,
                  "PDF file is damaged - attempting to reconstruct xref table...");
            if (!setup2(ownerPasswordA, userPasswordA, true)) {
                return false;
            }
            // The rebuilt table opened the document: the first attempt's code no longer holds.
            errorCode = docErrNone;
        }
        optionalContent = new OptionalContent(this);
        return true;
    } catch (GMemException&) {
        outOfMemory = true;
    } catch (std::bad_alloc&) {
        outOfMemory = true;
    }
    // The exception may have come from any step, so whatever was built is deleted. The pointers
    // are nulled because the destructor deletes them again and the accessors test them.
    // outOfMemory tells this case apart from real damage, which has the same error code.
    delete optionalContent;
    optionalContent = nullptr;
    delete catalog;
    catalog = nullptr;
    delete xref;
    xref = nullptr;
    errorCode = docErrDamaged;
    return false;
}

// One attempt at opening. Each return of false leaves xref and catalog null, so the second attempt
// starts afresh and leaks nothing from the first.
bool PDFDoc::setup2(GString* ownerPasswordA, GString* userPasswordA, bool repairXRef) {
    // The shared table serves the first attempt only and is moved into the XRef. A repair must
    // scan the file itself instead of reusing a table that has just failed.
    if (sharedXRefTable && !repairXRef) {
        xref = new XRef(baseStream, std::move(sharedXRefTable));
    } else {
        xref = new XRef(baseStream, repairXRef ? 1 : 0);
    }
    if (!xref->isOk()) {
        error(catSyntaxError, -1, "Couldn't read xref table");
        errorCode = xref->getErrorCode();
        delete xref;
        xref = nullptr;
        return false;
    }
    // Comes before the Catalog so that the xref already has the file key when the catalog's
    // objects are read.
    if (!checkEncryption(ownerPasswordA, userPasswordA)) {
        errorCode = docErrEncrypted;
        delete xref;
        xref = nullptr;
        return false;
    }
    catalog = new Catalog(this);
    if (!catalog->isOk()) {
        error(catSyntaxError, -1, "Couldn't read page catalog");
        errorCode = docErrBadCatalog;
        delete catalog;
        catalog = nullptr;
        delete xref;
        xref = nullptr;
        return false;
    }
    return true;
}

void PDFDoc::checkHeader() {
    char hdrBuf[1025];
    for (int i = 0; i < 1024; ++i) {
        int c = baseStream->getChar();
        // A file shorter than 1024 bytes is padded with 0xff, which cannot match any part of the
        // marker.
        hdrBuf[i] = (char)(c == -1 ? 0xff : c);
    }
    hdrBuf[1024] = '\0';
    pdfVersion = 0;
    int i;
    // The last position tried is 1018, which leaves room for the five marker characters and at
    // least one character of the version.
    for (i = 0; i <= 1024 - 6; ++i) {
        if (!strncmp(&hdrBuf[i], "%PDF-", 5)) {
            break;
        }
    }
    if (i > 1024 - 6) {
        error(catSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    // With three stray bytes in front, the marker is found at i = 3 and the stream's start moves
    // there. isLinearized() later reads from that moved start.
    baseStream->moveStart(i);
    char* p = &hdrBuf[i + 5];
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
        ++p;
    }
    char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') {
        ++end;
    }
    if (end == p) {
        error(catSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    *end = '\0';
    pdfVersion = atof(p);
    // The small margin keeps rounding from flagging 1.7 itself, while 2.0 gets the warning. It is
    // only a warning: opening goes on, and a version that does not begin with a digit is reported
    // the same way.
    if (!isdigit((unsigned char)*p) || pdfVersion > kSupportedVersion + 0.0001) {
        error(catSyntaxWarning, -1, "PDF version {0:s} -- reading may fail (supported is {1:s})", p,
              kSupportedVersionStr);
    }
}

bool PDFDoc::checkEncryption(GString* ownerPasswordA, GString* userPasswordA) {
    // This runs again on the repair pass, so the copies from the first pass are deleted before new
    // ones are made.
    delete ownerPassword;
    ownerPassword = ownerPasswordA ? new GString(ownerPasswordA) : nullptr;
    delete userPassword;
    userPassword = userPasswordA ? new GString(userPasswordA) : nullptr;
    encryptedFlag = false;

    Object encrypt;
    Object* trailer = xref->getTrailerDict();
    // No Encrypt dictionary means no password is needed, which counts as success.
    if (!trailer->isDict() || !trailer->dictLookup("Encrypt", &encrypt)->isDict()) {
        encrypt.free();
        return true;
    }
    Object revision;
    if (encrypt.dictLookup("R", &revision)->isInt())
        encryptionRevision = revision.getInt();
    revision.free();
    SecurityHandler* handler = SecurityHandler::make(this, &encrypt);
    encrypt.free();
    if (!handler) {
        return false;
    }
    if (handler->isUnencrypted()) {
        delete handler;
        return true;
    }
    // Users type one password without saying which it is: a password given alone is tried
    // as the user and as the owner password.
    GString* owner = ownerPassword ? ownerPassword : userPassword;
    GString* user = userPassword ? userPassword : ownerPassword;
    bool granted = handler->checkEncryption(owner, user) != 0;
    if (granted) {
        xref->setEncryption(handler->getPermissionFlags(), handler->getOwnerPasswordOk(),
                            handler->getFileKey(), handler->getFileKeyLength(),
                            handler->getEncVersion(), handler->getEncAlgorithm());
    }
    // Set even when the password was refused. In that case setup2() deletes the xref, so
    // isEncrypted() answers false and this flag is what still records the encryption.
    encryptedFlag = true;
    delete handler;
    return granted;
}

int PDFDoc::getNumPages() {
    return catalog ? catalog->getNumPages() : 0;
}

GString* PDFDoc::readMetadata() {
    return catalog ? catalog->readMetadata() : nullptr;
}

namespace {

// Code points to UTF-8: UTF-16 surrogate pairs are joined, and control characters other than
// tab, line feed and carriage return become spaces (a title is one line of text).
std::string titleUTF8(const unsigned int* u, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        uint32_t cp = u[i];
        // For example 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // and the second unit is skipped.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            continue; // a lone surrogate is no character
        }
        if (cp == 0) {
            continue;
        }
        if (cp < 0x20 || cp == 0x7F) {
            cp = ' ';
        }
        unsigned char buf[4];
        int len = jx_utf8_encode(cp, buf);
        out.append((const char*)buf, len > 0 ? (size_t)len : 0);
    }
    // Outer spaces are trimmed, so a title made only of blanks or control characters comes out
    // empty and readTitle() goes on to the metadata.
    size_t b = out.find_first_not_of(' ');
    size_t e = out.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// The five predefined XML entities and numeric references decoded; anything else is kept.
std::string xmlText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        size_t semi = s.find(';', i);
        // An ampersand with no semicolon within ten characters is taken as plain text.
        if (semi == std::string::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        uint32_t cp = 0;
        if (name == "amp")
            cp = '&';
        else if (name == "lt")
            cp = '<';
        else if (name == "gt")
            cp = '>';
        else if (name == "quot")
            cp = '"';
        else if (name == "apos")
            cp = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            // Both "&#65;" and "&#x41;" give 65, the letter A.
            cp = (uint32_t)strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
        }
        // Zero also stands for an unknown name: in "R&D; x" the name is "D", so the ampersand is
        // kept and the rest is copied as ordinary text.
        if (cp == 0 || cp > 0x10FFFF) {
            out += s[i];
            continue;
        }
        unsigned char buf[4];
        int len = jx_utf8_encode(cp, buf);
        out.append((const char*)buf, len > 0 ? (size_t)len : 0);
        i = semi;
    }
    return out;
}

// The text of the first rdf:li (or the element's own text) inside dc:title of an XMP packet.
std::string xmpTitle(const std::string& xmp) {
    size_t open = xmp.find("<dc:title");
    if (open == std::string::npos) {
        return std::string();
    }
    size_t close = xmp.find("</dc:title>", open);
    if (close == std::string::npos) {
        return std::string();
    }
    std::string body = xmp.substr(open, close - open);
    size_t li = body.find("<rdf:li");
    size_t start = body.find('>', li == std::string::npos ? 0 : li);
    // A self-closing tag such as <rdf:li/> has no text. Index start - 1 is valid because the body
    // begins with "<dc:title".
    if (start == std::string::npos || body[start - 1] == '/') {
        return std::string();
    }
    size_t end = body.find('<', start + 1);
    std::string text =
        body.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    // Decoded only after the text has been cut at the next '<', so that an "&lt;" inside the title
    // is not mistaken for a tag.
    std::string decoded = xmlText(text);
    // White space runs become one space, as a title is one line.
    std::string out;
    bool space = false;
    for (char c : decoded) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // The space is held back until another character follows, and is not noted while the
            // output is empty. Leading and trailing white space therefore disappears: " A \n B "
            // becomes "A B".
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

} // namespace

std::string PDFDoc::readTitle() {
    std::string title;
    Object info;
    // The Info dictionary comes first; the XMP metadata is read only when that gives no title. An
    // empty string means neither had one.
    if (xref && getDocInfo(&info)->isDict()) {
        Object t;
        if (info.dictLookup("Title", &t)->isString()) {
            int n = 0;
            unsigned int* u = decodePDFTextString(t.getString(), &n);
            if (u) {
                title = titleUTF8(u, n);
                gfree(u);
            }
        }
        t.free();
    }
    info.free();
    if (!title.empty()) {
        return title;
    }
    GString* xmp = readMetadata();
    if (xmp) {
        title = xmpTitle(std::string(xmp->getCString(), (size_t)xmp->getLength()));
        delete xmp;
    }
    return title;
}

Object* PDFDoc::getStructTreeRoot() {
    return catalog ? catalog->getStructTreeRoot() : nullptr;
}

bool PDFDoc::isEncrypted() {
    return xref ? xref->isEncrypted() : false;
}

bool PDFDoc::okToPrint(int ignoreOwnerPassword) {
    return xref ? xref->okToPrint(ignoreOwnerPassword) : false;
}

bool PDFDoc::okToChange(int ignoreOwnerPassword) {
    return xref ? xref->okToChange(ignoreOwnerPassword) : false;
}

bool PDFDoc::okToCopy(int ignoreOwnerPassword) {
    return xref ? xref->okToCopy(ignoreOwnerPassword) : false;
}

bool PDFDoc::okToAddNotes(int ignoreOwnerPassword) {
    return xref ? xref->okToAddNotes(ignoreOwnerPassword) : false;
}

double PDFDoc::getPageMediaWidth(int page) {
    // The page getters from here on go straight through the catalog without a test, so the
    // document must have opened and the page number must be one the catalog has.
    return catalog->getPage(page)->getMediaWidth();
}

double PDFDoc::getPageMediaHeight(int page) {
    return catalog->getPage(page)->getMediaHeight();
}

double PDFDoc::getPageCropWidth(int page) {
    return catalog->getPage(page)->getCropWidth();
}

double PDFDoc::getPageCropHeight(int page) {
    return catalog->getPage(page)->getCropHeight();
}

int PDFDoc::getPageRotate(int page) {
    return catalog->getPage(page)->getRotate();
}

int PDFDoc::findPage(int num, int gen) {
    return catalog->findPage(num, gen);
}

LinkDest* PDFDoc::findDest(GString* name) {
    return catalog->findDest(name);
}

int PDFDoc::getNumEmbeddedFiles() {
    return catalog->getNumEmbeddedFiles();
}

unsigned int* PDFDoc::getEmbeddedFileName(int i) {
    return catalog->getEmbeddedFileName(i);
}

int PDFDoc::getEmbeddedFileNameLength(int i) {
    return catalog->getEmbeddedFileNameLength(i);
}

Object* PDFDoc::getDocInfo(Object* obj) {
    return xref->getDocInfo(obj);
}

Object* PDFDoc::getDocInfoNF(Object* obj) {
    return xref->getDocInfoNF(obj);
}

Links* PDFDoc::getLinks(int page) {
    // Unlike the getters above, this returns null for a document that failed to open or a page the
    // catalog does not give.
    Page* p = catalog ? catalog->getPage(page) : nullptr;
    return p ? p->getLinks() : nullptr;
}

bool PDFDoc::isLinearized() {
    if (!baseStream) {
        return false;
    }
    Object noDict;
    noDict.initNull();
    Parser parser(
        nullptr,
        new Lexer(nullptr, baseStream->makeSubStream(baseStream->getStart(), 0, 0, &noDict)), 1);
    Object obj1, obj2, obj3, obj4, obj5;
    bool lin = false;
    // The first object must read like "1 0 obj << /Linearized 1 >>". The chain stops at the first
    // mismatch, and the objects not reached stay empty, so freeing all five below is harmless.
    if (parser.getObj(&obj1)->isInt() && parser.getObj(&obj2)->isInt() &&
        parser.getObj(&obj3)->isCmd("obj") && parser.getObj(&obj4)->isDict() &&
        obj4.dictLookup("Linearized", &obj5)->isNum() && obj5.getNum() > 0) {
        lin = true;
    }
    obj5.free();
    obj4.free();
    obj3.free();
    obj2.free();
    obj1.free();
    return lin;
}

bool PDFDoc::saveAs(GString* name) {
    FILE* f = fopen(name->getCString(), "wb");
    if (!f) {
        error(catIO, -1, "Couldn't open file '{0:t}'", name);
        return false;
    }
    char buf[4096];
    // Copies the bytes of the base stream as they are stored, so an encrypted document stays
    // encrypted in the copy.
    baseStream->reset();
    int n;
    bool good = true;
    while ((n = baseStream->getBlock(buf, sizeof(buf))) > 0) {
        if (fwrite(buf, 1, (size_t)n, f) != (size_t)n) {
            good = false;
            break;
        }
    }
    baseStream->close();
    // Buffered data may be written only now, so a full disk can first show up here and must count
    // as a failed save.
    if (fclose(f) != 0) {
        good = false;
    }
    return good;
}

bool PDFDoc::saveEmbeddedFile(int idx, const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        return false;
    }
    bool good = saveEmbeddedFile2(idx, f);
    if (fclose(f) != 0) {
        good = false;
    }
    return good;
}

bool PDFDoc::saveEmbeddedFile2(int idx, FILE* f) {
    if (!catalog || idx < 0 || idx >= catalog->getNumEmbeddedFiles()) {
        return false;
    }
    Object strObj;
    if (!catalog->getEmbeddedFileStreamObj(idx, &strObj)) {
        return false;
    }
    bool good = true;
    char buf[4096];
    strObj.streamReset();
    int n;
    while ((n = strObj.getStream()->getBlock(buf, sizeof(buf))) > 0) {
        // A short write ends the copy, but the stream is still closed and freed below.
        if (fwrite(buf, 1, (size_t)n, f) != (size_t)n) {
            good = false;
            break;
        }
    }
    strObj.streamClose();
    strObj.free();
    return good;
}

char* PDFDoc::getEmbeddedFileMem(int idx, int* size) {
    if (!catalog || idx < 0 || idx >= catalog->getNumEmbeddedFiles()) {
        return nullptr;
    }
    Object strObj;
    if (!catalog->getEmbeddedFileStreamObj(idx, &strObj)) {
        return nullptr;
    }
    int capacity = 1024;
    int len = 0;
    char* buf = (char*)gmalloc(capacity);
    strObj.streamReset();
    try {
        int c;
        while ((c = strObj.streamGetChar()) != -1) {
            if (len == capacity) {
                // The buffer doubles from 1024 bytes. At 1,073,741,824 another doubling would
                // overflow a 32-bit int, so larger files are treated like an allocation failure
                // and give null.
                if (capacity > INT_MAX / 2) {
                    throw GMemException();
                }
                capacity *= 2;
                buf = (char*)grealloc(buf, capacity);
            }
            buf[len++] = (char)c;
        }
    } catch (GMemException&) {
        strObj.streamClose();
        strObj.free();
        gfree(buf);
        return nullptr;
    }
    strObj.streamClose();
    strObj.free();
    *size = len;
    // The caller owns the buffer, which comes from gmalloc. An empty embedded file still gives a
    // buffer, with *size 0; on failure *size is left alone.
    return buf;
}
