/*
 * Drives one conversion into Word, plain text or HTML output. The factory makes the exporter and a
 * fresh process-wide manager that lends the options to page code. convertPDFBegin opens the output
 * document, pages may then be surveyed for their feet, each convertPDFPage parses a page and
 * writes it to a temporary file, and convertPDFEnd packs the result. All these steps share the
 * document pointer; once it is deleted they return zero, false or nothing.
 */
#include "word/JXDocxPDFExporter.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/internal/JXDocxPageFeet.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
JXDocxManager* gManager = nullptr;
} // namespace

// Called on the facade's thread before any worker starts; workers only read.
JXDocxManager* JXDocxManager::SharedInstance() {
    if (gManager == nullptr)
        gManager = new JXDocxManager();
    return gManager;
}

// Clearing the pointer lets the next SharedInstance call make a new manager; one fetched earlier
// dangles from here on.
void JXDocxManager::DestoryInstance() {
    delete gManager;
    gManager = nullptr;
}

JXPDFExporter* JXDocxPDFExporterCreate(const char* format, JXPDFOptions* options) {
    // The match is case-sensitive, so "DOCX" gives null, and a rejected format leaves the current
    // manager untouched.
    if (format == nullptr ||
        (strcmp(format, "docx") != 0 && strcmp(format, "txt") != 0 && strcmp(format, "html") != 0))
        return nullptr;
    auto* exporter = new JXDocxPDFExporter();
    exporter->options = options;
    JXDocxManager::DestoryInstance();
    JXDocxManager::SharedInstance()->options = options;
    return exporter;
}

JXDocxPDFExporter::~JXDocxPDFExporter() {
    delete document;
    document = nullptr;
}

// A null flag counts as not stopped; convertPDFPage stores the flag, so surveys test the one they
// are passed.
bool JXDocxPDFExporter::stopped() const {
    return stopFlag != nullptr && stopFlag->load();
}

int JXDocxPDFExporter::getWritePagesCount() {
    return document ? document->getWritePagesCount() : 0;
}

int JXDocxPDFExporter::getMergePagesCount() {
    return document ? document->getMergePagesCount() : 0;
}

bool JXDocxPDFExporter::mergeDocumentPageTempFileInOrderIfReady() {
    return document ? document->mergeDocumentPageTempFileInOrderIfReady() : false;
}

void JXDocxPDFExporter::convertPDFBegin(JXString* format, JXString* outputPath, int count) {
    delete document;
    document = new JXDocxDocument(format, outputPath, count);
    // Throwing leaves the document in place; convertPDFDiscard or the destructor deletes it.
    if (!document->isOk())
        throw std::runtime_error("The work folder could not be created.");
    document->writeDocumentBegin();
    if (!document->isOk())
        throw std::runtime_error("The output could not be opened.");
    // A page alone has nothing its foot could recur on.
    pageTaskCount_ = count;
    if (document->outputKind == JXDocxOutputKind_Docx && count >= 2)
        document->pageFeet = std::make_unique<JXDocxPageFeet>(count);
}

int JXDocxPDFExporter::unlistedSurveyReach() {
    if (document == nullptr || document->outputKind != JXDocxOutputKind_Docx)
        return 0;
    return JXDocxPageFeet::kReach;
}

bool JXDocxPDFExporter::surveysUnlistedPages(int count) {
    if (document == nullptr || document->outputKind != JXDocxOutputKind_Docx || count <= 0)
        return false;
    // This replaces the whole record, so it must come before any survey is kept. With 1 page
    // converted and a count of 4 it is sized for 5, and orders 2 to 5 are only surveyed.
    document->pageFeet = std::make_unique<JXDocxPageFeet>(pageTaskCount_ + count);
    return true;
}

bool JXDocxPDFExporter::wantsPageSurvey() {
    return document != nullptr && document->pageFeet != nullptr;
}

void JXDocxPDFExporter::surveyPDFPage(Page* page, int order, int, std::atomic<bool>* stop) {
    if (page == nullptr || document == nullptr || document->pageFeet == nullptr)
        return;
    JXDocxPageFootSurvey survey;
    JXDocxPDFPageParser parser(document, stop);
    parser.options = options;
    // A page only surveyed names no font: the fonts the output lists are those of its pages.
    bool converts = order <= pageTaskCount_;
    // A stop can cut the scan short, and a partial survey must not be kept. A page that is not ok
    // still returns true and is kept with nothing found.
    if (parser.surveyPDFPage(page, order, &survey, converts) && !(stop != nullptr && stop->load()))
        document->pageFeet->keep(order, survey);
}

bool JXDocxPDFExporter::convertPDFPage(Page* page, int pageNumber, int order, int total,
                                       std::atomic<bool>* stop, bool) {
    if (page == nullptr || !page->isOk() || document == nullptr)
        return false;
    // Every worker passes the same flag; it is stored once.
    std::call_once(stopFlagOnce_, [&] { stopFlag = stop; });
    noteDocumentTitle(page);
    // Owned here on every way out: memory running out mid-page throws through this frame.
    std::unique_ptr<JXDocxPDFPageParser> parser(new JXDocxPDFPageParser(document, stop));
    parser->options = options;
    // The parser also returns true when it was stopped midway, so the stop flag is tested again
    // before each later step; otherwise a half-read page would be written.
    bool good = parser->convertPDFPage(page, order, order <= 1, order >= total,
                                       document->isOutputFormatOnlyText());
    if (good && !stopped() && parser->currentPage)
        good = document->writeDocumentPage2TempFile(parser->currentPage);
    if (good && !stopped())
        document->updateDocumentPageSize(parser->currentPageCropBox.size);
    if (good && !stopped())
        convertPDFPage2ImageThumbnails(page, pageNumber, order);
    return good && !stopped();
}

void JXDocxPDFExporter::convertPDFDiscard() {
    delete document;
    document = nullptr;
}

// No page is drawn as a picture, so there are no thumbnails: the navigation bar's thumbnail
// items show their page numbers alone rather than pointing at files that do not exist.
void JXDocxPDFExporter::convertPDFPage2ImageThumbnails(Page*, int, int) {}

void JXDocxPDFExporter::convertPDFEnd(JXPDFInfo* info) {
    // A stopped run keeps its document here and packs nothing.
    if (stopped() || document == nullptr)
        return;
    document->writeDocumentEnd();
    document->title = documentTitle();
    bool good = document->packetZipFileIfNeed(info);
    // The path is read before the document holding it is deleted; without a final path of its own,
    // the requested one is reported.
    if (good)
        writtenOutputPath = !document->finalOutputPath.empty()
                                ? document->finalOutputPath
                                : (outputPath != nullptr ? outputPath->UTF8String() : "");
    // Deleted before the throw, so a failed run leaves no document behind either.
    delete document;
    document = nullptr;
    if (!good)
        throw std::runtime_error("The output could not be written.");
}
