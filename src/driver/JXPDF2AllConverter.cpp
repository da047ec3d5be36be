/*
 * Runs PDF conversions, image-to-PDF and text-to-Word jobs behind one facade and reports their
 * start and end to a delegate. A PDF request is turned into counted strings and an exporter, then
 * handed to the driver, whose events pass through the implementation object on their way to the
 * delegate. The two creation tools bypass the driver: their arguments are copied into a request
 * that runs on the calling thread or on a detached one. A document opened beforehand can be given
 * to a conversion, which takes it out of its wrapper. A cancel reaches both routes, through the
 * driver's stop call and through a flag the tools are handed.
 */
#include "driver/JXPDF2AllConverter.h"

#include "driver/VIVIZOzovavariMultiThread.h"
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/jx_utf8.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXDocument.h"
#include "tools/JXToolsImageToPDF.h"
#include "tools/JXToolsStop.h"
#include "tools/JXToolsTextToWord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- JXPDFDocument

JXPDFDocument::JXPDFDocument(const wchar_t* path, const wchar_t* ownerPassword,
                             const wchar_t* userPassword) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto utf8 = [](const wchar_t* w) -> std::string {
        // Null and empty both come out as an empty string here, so the caller of this lambda has
        // to test the original pointers to keep them apart.
        if (!w)
            return std::string();
        std::string out;
        for (; *w; ++w) {
            jx_utf8_append(out, (uint32_t)*w);
        }
        return out;
    };
    std::string p = utf8(path), o = utf8(ownerPassword), u = utf8(userPassword);
    // The tests on the wide pointers keep a password that was not given as null, distinct from one
    // given as empty text.
    open(path ? p.c_str() : nullptr, ownerPassword ? o.c_str() : nullptr,
         userPassword ? u.c_str() : nullptr);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

JXPDFDocument::JXPDFDocument(const char* path, const char* ownerPassword,
                             const char* userPassword) {
    open(path, ownerPassword, userPassword);
}

// Both constructors end here. The document is made even for a null path, and whether it could be
// read is learned afterwards from isOpenSuccess, since nothing is returned or reported from here.
void JXPDFDocument::open(const char* path, const char* ownerPassword, const char* userPassword) {
    // The cell is a heap slot holding the document pointer. The slot lives as long as this object,
    // while the document in it may be deleted or taken away earlier, leaving null.
    cell_ = new PDXDocument*(nullptr);
    JXString* p = path ? new JXString(-1L, path) : nullptr;
    JXString* cmap = new JXString();
    JXString* o = ownerPassword ? new JXString(-1L, ownerPassword) : nullptr;
    JXString* u = userPassword ? new JXString(-1L, userPassword) : nullptr;
    *cell_ = new (std::nothrow) PDXDocument(p, cmap, o, u);
    // Drops the references created above; path and passwords that were not given are null and are
    // skipped.
    for (JXString* s : {p, cmap, o, u})
        if (s)
            s->release();
}

JXPDFDocument::~JXPDFDocument() {
    deletePDFDocument();
    delete cell_;
}

// May be called more than once: the slot is set to null after the delete, so a second call, or the
// destructor after an explicit call, deletes nothing.
void JXPDFDocument::deletePDFDocument() {
    if (!cell_)
        return;
    delete *cell_;
    *cell_ = nullptr;
}

// Passes ownership to the caller, who must delete the document or hand it on. The slot is emptied
// so that the destructor does not delete it too. A document that did not open stays here and null
// is returned.
PDXDocument* JXPDFDocument::takeDocument() {
    if (!isOpenSuccess())
        return nullptr;
    PDXDocument* document = *cell_;
    *cell_ = nullptr;
    return document;
}

// Once the document is taken or deleted, this and the queries below answer false or 0 instead of
// reaching through a null pointer. Read the page count before calling takeDocument.
bool JXPDFDocument::isOpenSuccess() {
    return cell_ && *cell_ && (*cell_)->isOpenSuccess();
}
bool JXPDFDocument::isEncrypted() {
    return cell_ && *cell_ && (*cell_)->isEncrypted();
}
bool JXPDFDocument::isHavePassword() {
    return cell_ && *cell_ && (*cell_)->isHavePassword();
}
int JXPDFDocument::encryptionRevision() {
    return cell_ && *cell_ ? (*cell_)->encryptionRevision() : 0;
}
int JXPDFDocument::pageCount() {
    return cell_ && *cell_ ? (*cell_)->pageCount() : 0;
}

// ---------------------------------------------------------------- delegate defaults

void JXPDF2AllConverterDelegate::JXPDF2AllConverterDelegate_didStartConversion(JXPDF2AllConverter*,
                                                                               bool, const char*) {
    // The defaults only print to stderr and return, so a delegate that overrides some of the
    // callbacks still lets the conversion go on.
    fprintf(stderr, "No inherited method yet");
}
void JXPDF2AllConverterDelegate::JXPDF2AllConverterDelegate_didEndConversion(JXPDF2AllConverter*,
                                                                             bool, const char*) {
    fprintf(stderr, "No inherited method yet");
}
void JXPDF2AllConverterDelegate::JXPDF2AllConverterDelegate_didEndPageIndex(JXPDF2AllConverter*,
                                                                            int, int, bool,
                                                                            const char*) {
    fprintf(stderr, "No inherited method yet");
}
void JXPDF2AllConverterDelegate::JXPDF2AllConverterDelegate_willSaveDoc(JXPDF2AllConverter*) {
    fprintf(stderr, "No inherited method yet");
}
void JXPDF2AllConverterDelegate::JXPDF2AllConverterDelegate_catchException(JXPDF2AllConverter*,
                                                                           void*) {
    fprintf(stderr, "No inherited method yet");
}

// ---------------------------------------------------------------- implementation object

class JXPDF2AllConverterImpl : public VIVIZOzovavariMultiThreadDelegate {
public:
    JXPDF2AllConverterImpl(JXPDF2AllConverterDelegate* d, JXPDF2AllConverter* owner)
        : delegate(d), facade(owner) {}

    // The forwarders put the facade in place of the driver as the sender, so a delegate never sees
    // the driver object. Without a delegate the event is dropped.
    void VIVIZOzovavariMultiThreadDelegate_didStartConversion(VIVIZOzovavariMultiThread*, bool flag,
                                                              const char* message) override {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_didStartConversion(facade, flag, message);
    }
    void VIVIZOzovavariMultiThreadDelegate_didEndConversion(VIVIZOzovavariMultiThread*,
                                                            bool success,
                                                            const char* message) override {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_didEndConversion(facade, success, message);
    }
    void VIVIZOzovavariMultiThreadDelegate_didEndPageIndex(VIVIZOzovavariMultiThread*, int done,
                                                           int total, bool success,
                                                           const char* message) override {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_didEndPageIndex(facade, done, total, success,
                                                                 message);
    }
    void VIVIZOzovavariMultiThreadDelegate_willSaveDoc(VIVIZOzovavariMultiThread*) override {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_willSaveDoc(facade);
    }
    void VIVIZOzovavariMultiThreadDelegate_catchException(VIVIZOzovavariMultiThread*,
                                                          void* exception) override {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_catchException(facade, exception);
    }

    // For requests refused before the driver is called: the delegate gets a failed end with no
    // start before it, so it must not count on the two coming in pairs.
    void fail(const char* message) {
        if (delegate)
            delegate->JXPDF2AllConverterDelegate_didEndConversion(facade, false, message);
    }

    // The delegate and the facade are borrowed and never deleted through this object. The driver,
    // options and exporter belong to the facade, which deletes them in its destructor.
    JXPDF2AllConverterDelegate* delegate = nullptr;
    VIVIZOzovavariMultiThread* driver = nullptr;
    JXPDFOptions* options = nullptr;
    JXPDFExporter* exporter = nullptr;
    JXPDF2AllConverter* facade = nullptr;
    // The creation tools' stop request, read and written atomically.
    long toolStop = 0;
};

// Without a delegate no driver is made either: convertPDFItem then has nothing to run a conversion
// with, while the creation tools still work but report to no one.
JXPDF2AllConverter::JXPDF2AllConverter() : impl_(new JXPDF2AllConverterImpl(nullptr, this)) {}

JXPDF2AllConverter::JXPDF2AllConverter(JXPDF2AllConverterDelegate* delegate)
    : impl_(new JXPDF2AllConverterImpl(delegate, this)) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    // The implementation object is the driver's delegate, which is how the driver's events reach
    // the forwarders above.
    impl_->driver = new VIVIZOzovavariMultiThread(impl_);
    char folder[4096] = {0};
    JXSystemGetAppExePath(folder, sizeof(folder));
    // The buffer starts zeroed, so a lookup that writes nothing leaves it empty and no path is
    // set. A folder of "/opt/app" gives
    // "/opt/app/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile".
    if (folder[0]) {
        JXString* cmap =
            new JXString("%s/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile", folder);
        impl_->driver->setCmapPath(cmap);
        cmap->release();
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

JXPDF2AllConverter::~JXPDF2AllConverter() {
    delete impl_->options;
    delete impl_->exporter;
    // The driver goes with the facade, and with the driver the parser configuration (deleted
    // once per process). A conversion still running in the background keeps the driver alive.
    if (impl_->driver && !impl_->driver->isConverting()) {
        delete impl_->driver;
    }
    delete impl_;
}

// The exporter is kept after a run, so the path can be read until the next convertPDFItem replaces
// it. The creation tools do not touch the exporter, so after one of them this still answers for
// the last PDF request.
std::string JXPDF2AllConverter::writtenOutputPath() const {
    return impl_->exporter != nullptr ? impl_->exporter->writtenOutputPath : std::string();
}

VIVIZOzovavariMultiThread* JXPDF2AllConverter::driver() {
    return impl_->driver;
}

// Both routes are told, because nothing here records which kind of run is going. The result is
// true even when nothing is running: it means the request was made, not that a run has stopped.
bool JXPDF2AllConverter::cancelConversion() {
    if (impl_->driver)
        impl_->driver->stopConversionIfNeed();
    JXToolsRequestStop(&impl_->toolStop);
    return true;
}

// The return value is true for refused and failed requests as well; success or failure is learned
// from the delegate.
bool JXPDF2AllConverter::convertPDFItem(const char* pdfPath, const char* password,
                                        const int32_t* pages, int pageCount, const char* format,
                                        const char* outputPath, JXPDFOptions* options,
                                        bool inBackground, JXPDFDocument* opened) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto* pageArray = new JXArray();
    // A null page list gives an empty array whatever pageCount says. Each number is released once
    // added, which leaves the array holding it.
    for (int i = 0; pages && i < pageCount; ++i) {
        auto* n = new JXNumber((int)pages[i]);
        pageArray->addObject(n);
        n->release();
    }
    // Null arguments stay null strings, so a missing password can still be told from an empty one,
    // and a missing input path is caught below.
    JXString* formatText = format ? new JXString(-1L, format) : nullptr;
    JXString* pdfText = pdfPath ? new JXString(-1L, pdfPath) : nullptr;
    JXString* passwordText = password ? new JXString(-1L, password) : nullptr;
    JXString* outputText = outputPath ? new JXString(-1L, outputPath) : nullptr;

    // The facade owns the options from here on and deletes them at the next request or in its
    // destructor. The caller must therefore pass a heap object of its own for each call, not reuse
    // an earlier one or delete it.
    delete impl_->options;
    impl_->options = options;
    delete impl_->exporter;
    // A null exporter is the sign of an unsupported format and is reported below, once the shared
    // release code at the end is sure to be reached.
    impl_->exporter = JXPDF2AllConverterCreateExporter(format, options);
    if (impl_->exporter)
        impl_->exporter->options = options;

    // A zipped HTML output is named by the output document when it writes the zip (the output
    // path plus ".zip", or the first free name), so the path is handed on unchanged.

    if (!impl_->exporter) {
        // snprintf cuts an overlong format name to fit the buffer; a null format shows as empty
        // quotes.
        char message[kVIVIZOzovavariMessageSize];
        snprintf(message, sizeof(message),
                 "The output format \"%s\" is not supported by this build.", format ? format : "");
        impl_->fail(message);
    } else if (!pdfText) {
        // The format is checked first, so a request with both a bad format and no input reports
        // only the format.
        impl_->fail("The input file is null.");
    } else if (impl_->driver) {
        // The system fonts are listed here, on the calling thread, before any worker starts.
        JXPDFFontUtilities::SystemFont_Initialize();
        // Taken only after the checks, so a refused request leaves the document with its wrapper.
        // After this the wrapper reads as not open and has 0 pages.
        PDXDocument* document = opened ? opened->takeDocument() : nullptr;
        if (inBackground)
            impl_->driver->convertPDFAtPathInBackground(impl_->exporter, pdfText, passwordText,
                                                        pageArray, formatText, outputText, options,
                                                        document);
        else
            impl_->driver->convertPDFAtPath(impl_->exporter, pdfText, passwordText, pageArray,
                                            formatText, outputText, options, document);
    }
    // These references are dropped as soon as the driver call returns, which in the background
    // case can be before the conversion ends; the driver has to hold its own for as long as it
    // reads them.
    for (JXObject* o :
         std::initializer_list<JXObject*>{pageArray, formatText, pdfText, passwordText, outputText})
        if (o)
            o->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return true;
}

namespace {

// One creation-tool request. Background runs own copies of every text they were handed: the
// caller's may be gone by the time the thread reads them.
struct ToolRequest {
    // Borrowed, unlike the texts: the facade must outlive a background run, which uses this for
    // the stop flag and the delegate.
    JXPDF2AllConverterImpl* impl;
    bool imagesToPDF;
    // The image tool gets the whole list; the text tool reads only the first entry.
    std::vector<std::string> files;
    std::string output, title, author, keywords, subject, creator, fontName;
    bool autoPaper = false, flag1 = false, flag2 = false, landscape = false;
    double width = 0, height = 0, margin = 0;
    JXPDFOptions_PageOrientation orientation = JXPDFOptions_PageOrientation_Auto;
    JXPDFOptions_ScaleMethod scaleMethod = JXPDFOptions_ScaleMethod_Fit;
    float fontSize = 0;
    int columns = 1;
};

// A std::string must not be built from a null pointer, so a text that was not given becomes an
// empty one.
std::string copyText(const char* s) {
    return s ? std::string(s) : std::string();
}

// The tools take mutable C texts; each call gets its own copies.
char* mutableText(std::string& s) {
    // Valid for an empty string too, where it points at the terminating zero. The pointer holds
    // only while the string lives and is not resized.
    return &s[0];
}

// Runs one request to its end on the current thread, so in a background run the delegate is called
// on that thread. The delegate gets one start and one end, also when the tool throws a standard
// exception.
void runTool(ToolRequest& r) {
    JXPDF2AllConverterImpl* impl = r.impl;
    // Cleared before the start is reported: a stop asked for once the caller knows the run
    // started is never lost.
    __atomic_store_n(&impl->toolStop, 0L, __ATOMIC_RELEASE);
    if (impl->delegate)
        impl->delegate->JXPDF2AllConverterDelegate_didStartConversion(impl->facade, true, nullptr);
    // Zeroed so that a tool that writes no message leaves an empty text for the delegate.
    char message[kVIVIZOzovavariMessageSize] = {0};
    long* stop = &impl->toolStop;
    int result = 0;
    try {
        if (r.imagesToPDF) {
            std::vector<char*> files;
            // Taken by reference: the pointers must lead into the request's own strings, as those
            // of a loop copy would dangle after each turn.
            for (std::string& f : r.files)
                files.push_back(mutableText(f));
            // The orientation and scale method are cast by number, so the facade's enumerators and
            // the tool's must keep the same values.
            result = JXToolsImageToPDF::ConvertImages2PDFPro(
                files.data(), static_cast<int>(files.size()), mutableText(r.output), r.autoPaper,
                r.width, r.height, r.margin, static_cast<JXPageOrientation>(r.orientation),
                static_cast<JXScaleMethod>(r.scaleMethod), r.flag1, r.flag2, mutableText(r.title),
                mutableText(r.author), mutableText(r.keywords), mutableText(r.subject),
                mutableText(r.creator), stop, message);
        } else {
            std::string input = r.files.empty() ? std::string() : r.files[0];
            result = JXToolsTextToWord::ConvertTextToWord(
                mutableText(input), mutableText(r.output), r.autoPaper, r.width, r.height, r.margin,
                r.landscape, mutableText(r.fontName), r.fontSize, r.columns, stop, message);
        }
    } catch (const std::exception&) {
        // An allocation failure fails the run, not the process.
        snprintf(message, sizeof(message), "%s", "Out of memory.");
        result = 0;
    }
    // Ends the text within the buffer even if the tool filled it to the last byte.
    message[sizeof(message) - 1] = '\0';
    if (impl->delegate)
        impl->delegate->JXPDF2AllConverterDelegate_didEndConversion(impl->facade, result != 0,
                                                                    message);
}

bool startToolThread(ToolRequest request) {
    try {
        // The thread owns its copy of the request, and the lambda is mutable because the tools are
        // handed writable texts. Detached, it is never joined: the delegate's end call is the only
        // sign that it finished.
        std::thread([request]() mutable { runTool(request); }).detach();
    } catch (const std::exception&) {
        // The delegate hears nothing in this case, neither a start nor an end; the false result is
        // all the caller gets.
        printf("Error: pthread_create failed\n");
        return false;
    }
    return true;
}

// What both tools take: the output and the page set-up.
ToolRequest newToolRequest(JXPDF2AllConverterImpl* impl, bool imagesToPDF, const char* outputPath,
                           bool autoPaper, double width, double height, double margin) {
    ToolRequest r;
    r.impl = impl;
    r.imagesToPDF = imagesToPDF;
    r.output = copyText(outputPath);
    r.autoPaper = autoPaper;
    r.width = width;
    r.height = height;
    r.margin = margin;
    return r;
}

// Runs the tool now, or on a thread of its own; false only when that thread cannot start.
bool submitTool(ToolRequest r, bool inBackground) {
    if (!inBackground) {
        // The delegate's end call has been made by the time this returns, and true is returned
        // even if the tool failed.
        runTool(r);
        return true;
    }
    return startToolThread(std::move(r));
}

} // namespace

bool JXPDF2AllConverter::convertImages2PDF(char** files, int fileCount, const char* outputPath,
                                           bool autoPaper, double width, double height,
                                           double margin, JXPDFOptions_PageOrientation orientation,
                                           JXPDFOptions_ScaleMethod scaleMethod, bool flag1,
                                           bool flag2, const char* title, const char* author,
                                           const char* keywords, const char* subject,
                                           const char* creator, bool inBackground) {
    ToolRequest r = newToolRequest(impl_, true, outputPath, autoPaper, width, height, margin);
    // A null list gives no files. A null entry becomes an empty name and keeps its place:
    // {"a.png", null} with a count of 2 gives two entries, the second empty.
    for (int i = 0; files && i < fileCount; ++i)
        r.files.push_back(copyText(files[i]));
    r.title = copyText(title);
    r.author = copyText(author);
    r.keywords = copyText(keywords);
    r.subject = copyText(subject);
    r.creator = copyText(creator);
    r.orientation = orientation;
    r.scaleMethod = scaleMethod;
    r.flag1 = flag1;
    r.flag2 = flag2;
    return submitTool(std::move(r), inBackground);
}

bool JXPDF2AllConverter::convertText2Word(const char* inputPath, const char* outputPath,
                                          bool autoPaper, double width, double height,
                                          double margin, bool landscape, const char* fontName,
                                          float fontSize, int columns, bool inBackground) {
    ToolRequest r = newToolRequest(impl_, false, outputPath, autoPaper, width, height, margin);
    // The input path travels as the only entry of the file list, where runTool picks it up; a null
    // path arrives there as an empty one.
    r.files.push_back(copyText(inputPath));
    r.fontName = copyText(fontName);
    // The text tool takes this plain flag for the page direction; the orientation and scale method
    // in the request keep their defaults and are not read for it.
    r.landscape = landscape;
    r.fontSize = fontSize;
    r.columns = columns;
    return submitTool(std::move(r), inBackground);
}
