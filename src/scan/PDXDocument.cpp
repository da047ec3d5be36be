#include "scan/PDXDocument.h"

#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/Catalog.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {
JXString* retained(JXString* s) {
    if (s)
        s->retain();
    return s;
}

GString* passwordOrNull(JXString* s) {
    if (!s)
        return nullptr;
    const char* t = s->UTF8String();
    if (!t || !*t)
        return nullptr;
    return new GString(t);
}
} // namespace

PDXDocument::PDXDocument(JXString* pdfPath, JXString* cmapPath, JXString* ownerPassword,
                         JXString* userPassword)
    : pdfPath_(retained(pdfPath)), cmapPath_(retained(cmapPath)),
      ownerPassword_(retained(ownerPassword)), userPassword_(retained(userPassword)) {
    open(nullptr, nullptr, nullptr, nullptr);
}

PDXDocument::PDXDocument(JXString* pdfPath, JXString* cmapPath, JXString* ownerPassword,
                         JXString* userPassword, std::shared_ptr<const SharedPageTable> pageTable,
                         std::shared_ptr<const SharedXRefTable> xrefTable,
                         std::shared_ptr<StreamDecodeCache> decodeCache,
                         std::shared_ptr<FormFieldIndex> formFields)
    : pdfPath_(retained(pdfPath)), cmapPath_(retained(cmapPath)),
      ownerPassword_(retained(ownerPassword)), userPassword_(retained(userPassword)) {
    open(std::move(pageTable), std::move(xrefTable), std::move(decodeCache), std::move(formFields));
}

void PDXDocument::open(std::shared_ptr<const SharedPageTable> pageTable,
                       std::shared_ptr<const SharedXRefTable> xrefTable,
                       std::shared_ptr<StreamDecodeCache> decodeCache,
                       std::shared_ptr<FormFieldIndex> formFields) {
    if (!pdfPath_) {
        fprintf(stderr, "error, strPdfFile == NULL.\n");
        return;
    }
    const char* path = pdfPath_->UTF8String();
    GString* owner = nullptr;
    GString* user = nullptr;
    try {
        owner = passwordOrNull(ownerPassword_);
        user = passwordOrNull(userPassword_);
        doc_ = new PDFDoc(new GString(path ? path : ""), owner, user, std::move(pageTable),
                          std::move(xrefTable), std::move(decodeCache));
        if (doc_->getErrorCode() == 0)
            xref_ = doc_->getXRef();
        if (formFields && doc_->isOk() && doc_->getCatalog())
            doc_->getCatalog()->setFormFieldIndex(std::move(formFields));
    } catch (const GMemException&) {
        doc_ = nullptr;
    } catch (const std::bad_alloc&) {
        doc_ = nullptr;
    }
    delete owner;
    delete user;
}

PDXDocument::~PDXDocument() {
    xref_ = nullptr;
    delete doc_;
    if (pdfPath_)
        pdfPath_->release();
    if (cmapPath_)
        cmapPath_->release();
    if (ownerPassword_)
        ownerPassword_->release();
    if (userPassword_)
        userPassword_->release();
}

PDXDocument* PDXDocument::copy(int copies) {
    std::shared_ptr<const SharedPageTable> table;
    std::shared_ptr<StreamDecodeCache> cache;
    std::shared_ptr<const SharedXRefTable> xrefTable;
    std::shared_ptr<FormFieldIndex> formFields;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        if (!tableMade_) {
            tableMade_ = true;
            try {
                if (isOpenSuccess()) {
                    // One copy reads only the pages it converts, as they come.
                    if (copies > 1)
                        pageTable_ = doc_->getCatalog()->makeSharedPageTable();
                    xrefTable_ = xref_ ? xref_->makeSharedTable() : nullptr;
                }
            } catch (...) {
                // Without the tables every copy reads the file's sections and tree itself.
                pageTable_ = nullptr;
                xrefTable_ = nullptr;
            }
        }
        table = pageTable_;
        xrefTable = xrefTable_;
        if (!copiesDecodeCache_)
            copiesDecodeCache_ = std::make_shared<StreamDecodeCache>();
        cache = copiesDecodeCache_;
        if (!formFields_)
            formFields_ = std::make_shared<FormFieldIndex>();
        formFields = formFields_;
    }
    return new (std::nothrow)
        PDXDocument(pdfPath_, cmapPath_, ownerPassword_, userPassword_, std::move(table),
                    std::move(xrefTable), std::move(cache), std::move(formFields));
}

bool PDXDocument::isOpenSuccess() {
    return doc_ && doc_->isOk();
}

// A wrong or missing password leaves the document with the "encrypted" error and no table, so
// that error counts as well: the command line must be able to ask for the password.
bool PDXDocument::isHavePassword() const {
    if (!doc_)
        return false;
    if (doc_->getErrorCode() == docErrEncrypted)
        return true;
    return xref_ && xref_->isEncrypted();
}

bool PDXDocument::isEncrypted() const {
    if (!doc_ || doc_->isOk())
        return false;
    if (!xref_)
        return true;
    return !xref_->okToPrint(false) && !xref_->okToCopy(false);
}

int PDXDocument::encryptionRevision() const {
    return doc_ ? doc_->getEncryptionRevision() : 0;
}

int PDXDocument::pageCount() const {
    if (!doc_ || !doc_->isOk() || !doc_->getCatalog())
        return 0;
    return doc_->getCatalog()->getNumPages();
}

Page* PDXDocument::getPage(int pageNumber) {
    if (!doc_ || !doc_->isOk() || !doc_->getCatalog())
        return nullptr;
    return doc_->getCatalog()->getPage(pageNumber);
}

void PDXDocument::doneWithPage(int pageNumber) {
    if (!doc_ || !doc_->isOk() || !doc_->getCatalog())
        return;
    doc_->getCatalog()->doneWithPage(pageNumber);
}

namespace {
long long storedStreamBytes(Object* stream) {
    if (!stream->isStream() || !stream->streamGetDict())
        return 0;
    Object length;
    stream->streamGetDict()->lookup("Length", &length);
    long long bytes = length.isInt() && length.getInt() > 0 ? length.getInt() : 0;
    length.free();
    return bytes;
}
} // namespace

long long PDXDocument::pageContentBytes(int pageNumber) {
    Page* page = getPage(pageNumber);
    if (!page || !page->isOk())
        return 0;
    Object contents;
    page->getContents(&contents);
    long long bytes = 0;
    if (contents.isArray()) {
        int n = contents.arrayGetLength();
        for (int i = 0; i < n; ++i) {
            Object part;
            contents.arrayGet(i, &part);
            bytes += storedStreamBytes(&part);
            part.free();
        }
    } else {
        bytes = storedStreamBytes(&contents);
    }
    contents.free();
    return bytes;
}

void* PDXDocument::convertPageToImage(int, double, bool, int) {
    return nullptr;
}

JXString* JXStringFromGString(GString* s) {
    if (!s || s->getLength() <= 0)
        return nullptr;
    const char* bytes = s->getCString();
    size_t n = strnlen(bytes, (size_t)s->getLength());
    JXString* out = nullptr;
    std::string text(bytes, n);
    if (JXStringIsUTF8Chars(text.c_str()))
        out = new JXString((long)n, text.c_str());
    else
        out = new JXString();
    out->autorelease();
    return out;
}

JXColor* JXColorFromGfxRGB(GfxRGB* rgb) {
    if (!rgb)
        return nullptr;
    auto conv = [](int c) { return (int)((((long long)c * 255 + 32768) >> 16) & 0xff); };
    auto* color = new JXColor(conv(rgb->r), conv(rgb->g), conv(rgb->b), 255);
    color->autorelease();
    return color;
}
