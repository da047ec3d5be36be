// The converter's owner of one opened PDF. The driver gives every worker its own copy, because
// the parser's objects are never shared between threads.
#ifndef JX_SCAN_PDXDOCUMENT_H
#define JX_SCAN_PDXDOCUMENT_H

#include <memory>
#include <mutex>

class JXString;
class JXColor;
class PDFDoc;
class XRef;
class Page;
class GString;
struct GfxRGB;
struct SharedPageTable;
class StreamDecodeCache;
struct SharedXRefTable;
class FormFieldIndex;

class PDXDocument {
public:
    PDXDocument() = default;
    PDXDocument(JXString* pdfPath, JXString* cmapPath, JXString* ownerPassword,
                JXString* userPassword);
    ~PDXDocument();
    PDXDocument(const PDXDocument&) = delete;
    PDXDocument& operator=(const PDXDocument&) = delete;

    // A new, independently opened document from the same texts; the caller deletes it. Any
    // thread: the copies share this document's page and xref tables, made by the first copy,
    // one cache of decoded streams and one index of the form fields, so that the memory they
    // hold does not grow with the threads. `copies` is how many the caller makes in all: the page
    // table, which reads every page of the tree, is made only when more than one copy would
    // otherwise read it.
    PDXDocument* copy(int copies = 2);
    bool isOpenSuccess();
    // The file is damaged and was read only by repairing it (PDFDoc::wasRepaired).
    bool wasRepaired() const;
    // The file changed since this document opened it (PDFDoc::fileChanged).
    bool fileChanged() const;
    // The document did not open because memory ran out (PDFDoc::ranOutOfMemory).
    bool ranOutOfMemory() const;
    // The document did not open because the process had no file descriptor left (ulimit -n).
    bool ranOutOfHandles() const;
    bool isHavePassword() const;
    bool isEncrypted() const;
    int pageCount() const;
    // The encryption revision (/R), 0 when the file is not encrypted or was not read.
    int encryptionRevision() const;
    Page* getPage(int pageNumber);
    void doneWithPage(int pageNumber);
    // The stored bytes of the page's content streams, as their dictionaries give them, or 0
    // when the page cannot be read. A measure of how much drawing the page holds that costs
    // no decoding, known before the page runs; the page stays fetched as getPage leaves it.
    long long pageContentBytes(int pageNumber);
    // The page's weight in content bytes: its own content streams, the stored bytes of the
    // forms it names (and theirs, in turn), and its images' samples (width x height x
    // components) over kImageSamplesPerContentByte. Read from the dictionaries, nothing
    // decoded, so that a page of large pictures or of drawing kept in forms weighs what it
    // will cost to convert. Of a dictionary that names more than one XObject, only those the
    // page's content draws count, when counting them all would weigh `heavyFrom` or more.
    long long pageWeight(int pageNumber, long long heavyFrom);
    // A content byte makes some 50 bytes of objects while its page runs; a decoded sample
    // costs a few bytes in each of its copies (pixels, picture, encoded file), and a page of
    // a few scans runs as fast as it can beside the others.
    static constexpr long long kImageSamplesPerContentByte = 64;
    void* convertPageToImage(int page, double resolution, bool flag, int colorMode);

private:
    PDXDocument(JXString* pdfPath, JXString* cmapPath, JXString* ownerPassword,
                JXString* userPassword, std::shared_ptr<const SharedPageTable> pageTable,
                std::shared_ptr<const SharedXRefTable> xrefTable,
                std::shared_ptr<StreamDecodeCache> decodeCache,
                std::shared_ptr<FormFieldIndex> formFields);
    void open(std::shared_ptr<const SharedPageTable> pageTable,
              std::shared_ptr<const SharedXRefTable> xrefTable,
              std::shared_ptr<StreamDecodeCache> decodeCache,
              std::shared_ptr<FormFieldIndex> formFields);

    JXString* pdfPath_ = nullptr;
    JXString* cmapPath_ = nullptr;
    JXString* ownerPassword_ = nullptr;
    JXString* userPassword_ = nullptr;
    PDFDoc* doc_ = nullptr;
    XRef* xref_ = nullptr;
    std::mutex tableMutex_;
    bool tableMade_ = false;
    std::shared_ptr<const SharedPageTable> pageTable_;
    std::shared_ptr<StreamDecodeCache> copiesDecodeCache_;
    std::shared_ptr<const SharedXRefTable> xrefTable_;
    std::shared_ptr<FormFieldIndex> formFields_;
};

// Parser bytes as text: null for a null or empty string, the empty text when the bytes are not
// UTF-8. Autoreleased.
JXString* JXStringFromGString(GString* s);
// A parser colour (16.16 fixed point components) as an opaque colour. Autoreleased.
JXColor* JXColorFromGfxRGB(GfxRGB* rgb);

#endif
