#ifndef JX_PDF_PDFDOC_H
#define JX_PDF_PDFDOC_H

#include "pdf/Object.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

class GString;
class BaseStream;
class XRef;
class Catalog;
class Outline;
class OptionalContent;
class Links;
class LinkDest;
class PDFCore;
struct SharedPageTable;
class StreamDecodeCache;
struct SharedXRefTable;

enum PDFDocError {
    docErrNone = 0,
    docErrOpenFile = 1,
    docErrBadCatalog = 2,
    docErrDamaged = 3,
    docErrEncrypted = 4
};

// What a layer above builds from a document and keeps for its later pages (the interpreter's
// fonts). Owned by the document and destroyed before its tables.
class PDFDocKeep {
public:
    virtual ~PDFDocKeep() = default;
};

// One opened PDF file and everything read from it. Used by one thread at a time.
class PDFDoc {
public:
    // Takes over `fileNameA`; the passwords stay the caller's (copies are kept). A password
    // given on its own is tried both as the user and as the owner password.
    PDFDoc(GString* fileNameA, GString* ownerPassword = nullptr, GString* userPassword = nullptr,
           PDFCore* coreA = nullptr);
    // The same for another opening of a file whose page table was built already (see
    // Catalog::makeSharedPageTable): the catalog takes its pages from the table. With an
    // xref table (XRef::makeSharedTable) the file's sections are not read again. Decoded
    // streams are kept in the cache given (shared by the openings) unless it is null.
    PDFDoc(GString* fileNameA, GString* ownerPassword, GString* userPassword,
           std::shared_ptr<const SharedPageTable> pageTable,
           std::shared_ptr<const SharedXRefTable> xrefTable = nullptr,
           std::shared_ptr<StreamDecodeCache> decodeCache = nullptr);
    // Takes over `strA`.
    PDFDoc(BaseStream* strA, GString* ownerPassword = nullptr, GString* userPassword = nullptr,
           PDFCore* coreA = nullptr);
    ~PDFDoc();
    PDFDoc(const PDFDoc&) = delete;
    PDFDoc& operator=(const PDFDoc&) = delete;

    bool isOk() const { return ok; }
    int getErrorCode() const { return errorCode; }
    // True when the document did not open because memory ran out while its structure was read.
    bool ranOutOfMemory() const { return outOfMemory; }
    // The errno of a file that could not be opened, or 0.
    int getOpenErrno() const { return openErrno; }
    GString* getFileName() { return fileName; }
    GString* getOwnerPassword() { return ownerPassword; }
    GString* getUserPassword() { return userPassword; }
    XRef* getXRef() { return xref; }
    Catalog* getCatalog() { return catalog; }
    BaseStream* getBaseStream() { return baseStream; }
    Outline* getOutline();
    OptionalContent* getOptionalContent() { return optionalContent; }
    double getPDFVersion() const { return pdfVersion; }
    PDFCore* getCore() { return core; }
    // Null until set; the document owns what it is given.
    PDFDocKeep* getFontKeep() { return fontKeep.get(); }
    void setFontKeep(std::unique_ptr<PDFDocKeep> keep) { fontKeep = std::move(keep); }
    // The table given at opening, or null.
    const std::shared_ptr<const SharedPageTable>& getSharedPageTable() const {
        return sharedPageTable;
    }
    bool isEncrypted_wend() const { return encryptedFlag; }
    // The /R of the encryption dictionary, 0 without one: callers tell an unsupported
    // revision apart from a wrong password.
    int getEncryptionRevision() const { return encryptionRevision; }

    int getNumPages();
    // True when the file is damaged and was read only by repairing it: its cross-reference
    // table was rebuilt by scanning the file or was wrong about an object (found by its
    // header), or its page tree was lost and the pages were found by their dictionaries. What
    // the damage took is not in the document. An object read later may still make it true.
    bool wasRepaired() const;
    // True when the file this document reads changed since it was opened: written to,
    // truncated, or replaced under its name (the copies of a document open it again by name).
    // A file that was only moved or deleted still reads as it was.
    bool fileChanged() const;
    GString* readMetadata();
    // The document's title as UTF-8: the Info dictionary's Title, else the XMP dc:title;
    // empty when it has none.
    std::string readTitle();
    Object* getStructTreeRoot();
    bool isEncrypted();
    bool okToPrint(int ignoreOwnerPassword = 0);
    bool okToChange(int ignoreOwnerPassword = 0);
    bool okToCopy(int ignoreOwnerPassword = 0);
    bool okToAddNotes(int ignoreOwnerPassword = 0);

    double getPageMediaWidth(int page);
    double getPageMediaHeight(int page);
    double getPageCropWidth(int page);
    double getPageCropHeight(int page);
    int getPageRotate(int page);
    int findPage(int num, int gen);
    LinkDest* findDest(GString* name);
    int getNumEmbeddedFiles();
    unsigned int* getEmbeddedFileName(int i);
    int getEmbeddedFileNameLength(int i);
    Object* getDocInfo(Object* obj);
    Object* getDocInfoNF(Object* obj);

    void displayPage(int page, double hDPI, double vDPI, int rotate, int useMediaBox, int crop,
                     int printing, int (*abortCheckCbk)(void*) = nullptr,
                     void* abortCheckCbkData = nullptr);
    void displayPages(int firstPage, int lastPage, double hDPI, double vDPI, int rotate,
                      int useMediaBox, int crop, int printing,
                      int (*abortCheckCbk)(void*) = nullptr, void* abortCheckCbkData = nullptr);
    void displayPageSlice(int page, double hDPI, double vDPI, int rotate, int useMediaBox, int crop,
                          int sliceX, int sliceY, int sliceW, int sliceH, int printing,
                          int (*abortCheckCbk)(void*) = nullptr, void* abortCheckCbkData = nullptr);

    // A new list of the page's links (the caller deletes it), or null for a bad page number.
    Links* getLinks(int page);
    bool isLinearized();
    bool saveAs(GString* name);
    bool saveEmbeddedFile(int idx, const char* path);
    bool saveEmbeddedFile2(int idx, FILE* f);
    // The decoded bytes of embedded file idx (gmalloc'd) and their count, or null.
    char* getEmbeddedFileMem(int idx, int* size);

private:
    bool setup(GString* ownerPasswordA, GString* userPasswordA);
    bool setup2(GString* ownerPasswordA, GString* userPasswordA, bool repairXRef);
    void checkHeader();
    bool checkEncryption(GString* ownerPasswordA, GString* userPasswordA);

    bool encryptedFlag = false;
    int encryptionRevision = 0;
    GString* fileName = nullptr;
    FILE* file = nullptr;
    BaseStream* baseStream = nullptr;
    PDFCore* core = nullptr;
    double pdfVersion = 0;
    XRef* xref = nullptr;
    Catalog* catalog = nullptr;
    Outline* outline = nullptr;
    OptionalContent* optionalContent = nullptr;
    bool ok = false;
    bool outOfMemory = false;
    int openErrno = 0;
    int errorCode = docErrNone;
    GString* ownerPassword = nullptr;
    GString* userPassword = nullptr;
    int lastDisplayedPage = 0;
    std::unique_ptr<PDFDocKeep> fontKeep;
    std::shared_ptr<const SharedPageTable> sharedPageTable;
    std::shared_ptr<StreamDecodeCache> sharedDecodeCache;
    // Handed to the XRef made from it.
    std::shared_ptr<const SharedXRefTable> sharedXRefTable;
    // The file as it was when opened.
    bool fileKnown = false;
    struct stat fileState {};
    void openFile(GString* ownerPasswordA, GString* userPasswordA);
};

#endif
