/*
 * Opens one PDF through the parser, answers questions about its state, hands out its pages and
 * estimates what a page costs to convert. Opening happens inside the constructor, which catches
 * running out of memory, so an object can exist without a usable document and isOpenSuccess must
 * be asked first. copy() opens the same file anew around tables and caches that the source
 * document keeps under tableMutex_. Weighing walks the resource dictionaries, once for every named
 * XObject and, where that could change the verdict, again for those the content draws. Two helpers
 * turn parser strings and colours into autoreleased objects.
 */
#include "scan/PDXDocument.h"

#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/Catalog.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Lexer.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>

namespace {
// Returns its argument so that the constructors can take their references in the initialiser list;
// the destructor releases each of them. Null passes through.
JXString* retained(JXString* s) {
    if (s)
        s->retain();
    return s;
}

// An empty password counts as none, so the parser gets null for both. The caller deletes the
// result.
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
    // With no shared parts, this document reads its own page tree and xref sections.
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
    // Without a path doc_ stays null, which is why the methods below test it before use.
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
        // xref_ is set only after an open without error, so a non-null xref_ also tells that the
        // error code was 0. It is borrowed from doc_.
        if (doc_->getErrorCode() == 0)
            xref_ = doc_->getXRef();
        // The index belongs to the catalog's use of the form fields, so it is passed on only where
        // the document opened and has a catalog.
        if (formFields && doc_->isOk() && doc_->getCatalog())
            doc_->getCatalog()->setFormFieldIndex(std::move(formFields));
    } catch (const GMemException&) {
        doc_ = nullptr;
    } catch (const std::bad_alloc&) {
        doc_ = nullptr;
    }
    // The passwords stay owned here: they are deleted after a successful open and after a caught
    // exception alike.
    delete owner;
    delete user;
}

PDXDocument::~PDXDocument() {
    // xref_ points into doc_ and goes with it, so it is cleared and never deleted by itself.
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

// The shared parts are collected under the lock, but the file is opened after it is released, so
// several threads can open their copies at once. The result is null when the object itself cannot
// be allocated, and a non-null one may still have failed to open: check isOpenSuccess on it.
PDXDocument* PDXDocument::copy(int copies) {
    std::shared_ptr<const SharedPageTable> table;
    std::shared_ptr<StreamDecodeCache> cache;
    std::shared_ptr<const SharedXRefTable> xrefTable;
    std::shared_ptr<FormFieldIndex> formFields;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        if (!tableMade_) {
            // Set before the attempt, so a failed one is not repeated by the next call. It also
            // means that the first call's `copies` settles for good whether there is a page table:
            // after copy(1), later copies get none.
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
        // The cache and the index are made on first need, outside the try block above, so copies
        // share them even when the tables could not be made.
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

bool PDXDocument::wasRepaired() const {
    return doc_ && doc_->isOk() && doc_->wasRepaired();
}

bool PDXDocument::fileChanged() const {
    return doc_ && doc_->fileChanged();
}

bool PDXDocument::ranOutOfMemory() const {
    return doc_ && doc_->ranOutOfMemory();
}

bool PDXDocument::ranOutOfHandles() const {
    // EMFILE is the process's own limit on open files, ENFILE the limit of the whole system; both
    // count.
    return doc_ && (doc_->getOpenErrno() == EMFILE || doc_->getOpenErrno() == ENFILE);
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

// Only a document that failed to open can give true. One opened with its password gives false
// here, while isHavePassword gives true.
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
    // Parser objects are freed by hand: what a lookup puts into an Object stays held until free(),
    // so the value is copied out first.
    Object length;
    stream->streamGetDict()->lookup("Length", &length);
    // A missing, non-integer or negative length counts as 0 and so never lowers a sum.
    long long bytes = length.isInt() && length.getInt() > 0 ? length.getInt() : 0;
    length.free();
    return bytes;
}

// How deep forms within forms are followed when a page is weighed.
constexpr int kMaxWeighedFormDepth = 8;
// The XObjects weighed for one page, at most; a page that draws more counts what it reached.
constexpr int kMaxWeighedXObjects = 4096;

// Components per pixel of an image's colour space, read from its dictionary only: a mask and
// the one-channel spaces give 1, CMYK 4, an ICC profile its /N, anything else 3.
long long imageComponents(Dict* dict) {
    // A stencil mask has one component and needs no colour space, so it is settled first.
    Object mask;
    dict->lookup("ImageMask", &mask);
    bool isMask = mask.isBool() && mask.getBool();
    mask.free();
    if (isMask)
        return 1;
    Object space;
    dict->lookup("ColorSpace", &space);
    if (space.isNull())
        dict->lookup("CS", &space);
    long long n = 3;
    Object family;
    // A colour space is either a bare name or an array that starts with its family name; both end
    // up in `family`.
    if (space.isArray() && space.arrayGetLength() > 0)
        space.arrayGet(0, &family);
    else
        space.copy(&family);
    if (family.isName("DeviceGray") || family.isName("G") || family.isName("CalGray") ||
        family.isName("Indexed") || family.isName("I") || family.isName("Separation")) {
        // An Indexed image stores one palette index per pixel, whatever the palette's base space
        // has.
        n = 1;
    } else if (family.isName("DeviceCMYK") || family.isName("CMYK")) {
        n = 4;
    } else if (family.isName("ICCBased") && space.arrayGetLength() > 1) {
        Object profile;
        space.arrayGet(1, &profile);
        if (profile.isStream() && profile.streamGetDict()) {
            Object count;
            profile.streamGetDict()->lookup("N", &count);
            // A profile whose /N is missing or outside 1 to 4 leaves the default of 3.
            if (count.isInt() && count.getInt() >= 1 && count.getInt() <= 4)
                n = count.getInt();
            count.free();
        }
        profile.free();
    }
    family.free();
    space.free();
    return n;
}

// Tries the full key, then its abbreviation. A missing or non-positive value gives 0, so an image
// without a usable width or height weighs nothing. The wide type lets a width times a height fit.
long long positiveInt(Dict* dict, const char* key, const char* shortKey) {
    Object value;
    dict->lookup(key, &value);
    if (value.isNull())
        dict->lookup(shortKey, &value);
    long long n = value.isInt() && value.getInt() > 0 ? value.getInt() : 0;
    value.free();
    return n;
}

// Content tokens read, at most, to learn which XObjects a page draws (some 32 MB of content).
constexpr long long kMaxScannedTokens = 8ll << 20;

// Adds to `names` every name that a "Do" operator follows in the content streams. False when
// the content could not be read through within the bound: the page may then draw any of them.
bool namesDrawn(XRef* xref, Object* contents, std::set<std::string>& names) {
    Lexer lexer(xref, contents);
    lexer.setReadAhead();
    std::string previous;
    bool afterName = false;
    long long tokens = 0;
    Object token;
    for (lexer.getObj(&token); !token.isEOF(); lexer.getObj(&token)) {
        if (++tokens > kMaxScannedTokens) {
            token.free();
            return false;
        }
        // The name must come directly before the operator: "/Im1 Do" adds Im1, while in "/GS0 gs"
        // the name is dropped at the next token.
        if (afterName && token.isCmd("Do"))
            names.insert(previous);
        afterName = token.isName();
        if (afterName)
            previous = token.getName();
        token.free();
    }
    return true;
}

// Running totals of one weighing pass, shared by all levels of the recursion; `weighed` therefore
// bounds the whole page, not one dictionary.
struct PageWeight {
    long long contentBytes = 0;
    long long imageSamples = 0;
    std::set<std::pair<int, int>> seen; // XObjects weighed once, however often drawn
    int weighed = 0;
};

// Adds the images and forms that a resource dictionary names: an image by its pixels times
// components (and its soft mask's), a form by its stored bytes and, in turn, its resources.
// With `drawn`, only the XObjects of those names count.
void weighResources(Dict* resources, int depth, PageWeight& weight,
                    const std::set<std::string>* drawn = nullptr) {
    // The page's own resources are depth 0, so forms are followed through eight levels below it.
    if (!resources || depth > kMaxWeighedFormDepth)
        return;
    Object xobjects;
    resources->lookup("XObject", &xobjects);
    if (xobjects.isDict()) {
        Dict* names = xobjects.getDict();
        for (int i = 0; i < names->getLength() && weight.weighed < kMaxWeighedXObjects; ++i) {
            // Tested before the XObject is marked or counted, so names that are not drawn use up
            // nothing of the limit.
            if (drawn && !drawn->count(names->getKey(i)))
                continue;
            Object ref;
            // Fetched unresolved, because the object and generation number identify an XObject
            // that appears under several names. The same check ends the walk when a form leads
            // back to itself.
            names->getValNF(i, &ref);
            if (ref.isRef() && !weight.seen.insert({ref.getRefNum(), ref.getRef().gen}).second) {
                ref.free();
                continue;
            }
            ref.free();
            weight.weighed++;
            Object xobject;
            names->getVal(i, &xobject);
            Dict* dict = xobject.isStream() ? xobject.streamGetDict() : nullptr;
            if (dict) {
                Object subtype;
                dict->lookup("Subtype", &subtype);
                if (subtype.isName("Image")) {
                    long long pixels =
                        positiveInt(dict, "Width", "W") * positiveInt(dict, "Height", "H");
                    // An RGB image of 1000 x 800 adds 2,400,000 samples, which weigh 37,500
                    // content bytes; a soft mask of the same size adds 800,000 samples, or 12,500
                    // more.
                    weight.imageSamples += pixels * imageComponents(dict);
                    Object smask;
                    dict->lookup("SMask", &smask);
                    if (smask.isStream() && smask.streamGetDict())
                        weight.imageSamples += positiveInt(smask.streamGetDict(), "Width", "W") *
                                               positiveInt(smask.streamGetDict(), "Height", "H");
                    smask.free();
                } else if (subtype.isName("Form")) {
                    weight.contentBytes += storedStreamBytes(&xobject);
                    Object inner;
                    dict->lookup("Resources", &inner);
                    if (inner.isDict())
                        weighResources(inner.getDict(), depth + 1, weight);
                    inner.free();
                }
                subtype.free();
            }
            // `dict` is borrowed from this object and must not be used after it.
            xobject.free();
        }
    }
    xobjects.free();
}
} // namespace

// For example, with heavyFrom 1,000,000, a page of 10,000 content bytes whose dictionary names 100
// images of 37,500 each first weighs 3,760,000. If its content draws just one of them, the second
// pass brings it down to 47,500.
long long PDXDocument::pageWeight(int pageNumber, long long heavyFrom) {
    long long bytes = pageContentBytes(pageNumber);
    Page* page = getPage(pageNumber);
    if (!page || !page->isOk())
        return bytes;
    PageWeight weight;
    weighResources(page->getResourceDict(), 0, weight);
    long long whole =
        bytes + weight.contentBytes + weight.imageSamples / kImageSamplesPerContentByte;
    // Reading the content again costs a decode: only where it can make a heavy page light.
    if (weight.weighed > 1 && whole >= heavyFrom && bytes < heavyFrom) {
        // A resource dictionary may be shared by many pages and name every picture of the
        // document: count only what this page's content draws.
        Object contents;
        page->getContents(&contents);
        std::set<std::string> drawn;
        if (namesDrawn(doc_->getXRef(), &contents, drawn)) {
            // Start again from nothing: the old `seen` set would make the second pass skip the
            // XObjects already met, and the old sums would remain. When the scan gave up, the
            // first weight stands.
            weight = PageWeight();
            weighResources(page->getResourceDict(), 0, weight, &drawn);
        }
        contents.free();
    }
    return bytes + weight.contentBytes + weight.imageSamples / kImageSamplesPerContentByte;
}

long long PDXDocument::pageContentBytes(int pageNumber) {
    Page* page = getPage(pageNumber);
    if (!page || !page->isOk())
        return 0;
    Object contents;
    page->getContents(&contents);
    long long bytes = 0;
    // A page may split its content over an array of streams; their stored lengths are added up.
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

// Text ends at the first zero byte or at the string's length, whichever comes first: the five
// bytes "ab", zero, "cd" give "ab". A caller that keeps the result must retain it.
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
    // Scales 0..65536 to 0..255, rounding to nearest by adding half before the shift: 65536 gives
    // 255 and 32768 gives 128. Components are expected within that range, since the mask keeps the
    // low byte and does not clamp.
    auto conv = [](int c) { return (int)((((long long)c * 255 + 32768) >> 16) & 0xff); };
    auto* color = new JXColor(conv(rgb->r), conv(rgb->g), conv(rgb->b), 255);
    color->autorelease();
    return color;
}
