/*
 * Runs one presentation export: the begin call creates the document, page calls parse a page and
 * write its slide, and the end call packages and frees the document. While no document exists, the
 * counts are 0 and pages are refused.
 */
#include "pptx/JXPPTPDXExporter.h"

#include "pdf/Page.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXDocument.h"

#include <memory>
#include <stdexcept>

JXPPTPDXExporter::~JXPPTPDXExporter() {
    delete document;
}

int JXPPTPDXExporter::getWritePagesCount() {
    return document ? document->getWritePagesCount() : 0;
}

int JXPPTPDXExporter::getMergePagesCount() {
    return document ? document->getMergePagesCount() : 0;
}

bool JXPPTPDXExporter::mergeDocumentPageTempFileInOrderIfReady() {
    return document ? document->mergeDocumentPageTempFileInOrderIfReady() != 0 : false;
}

void JXPPTPDXExporter::convertPDFBegin(JXString* format, JXString* output, int pageTaskCount) {
    delete document;
    document = new JXPPTXDocument(format, output, pageTaskCount);
    if (!document->isOk()) {
        // Dropped before the throw, so later calls find no document instead of an unusable one.
        delete document;
        document = nullptr;
        throw std::runtime_error("The presentation's work folder could not be created.");
    }
    document->writeDocumentBegin();
}

bool JXPPTPDXExporter::convertPDFPage(Page* page, int, int order, int, std::atomic<bool>* stop,
                                      bool) {
    if (!page || !page->isOk() || !document)
        return false;
    // Kept for convertPDFEnd(), which is given no stop flag of its own.
    stopFlag = stop;
    noteDocumentTitle(page);
    std::unique_ptr<JXPPTPDXPageParser> parser(new JXPPTPDXPageParser(document, stop));
    parser->pdfOptions = options;
    parser->convertPDFPage(page, order, order <= 1, order >= document->pageCount, false);
    document->updateDocumentPageSize(parser->currentPageCropBox.size);
    // A stopped or failed scan may have left part of the content, so that slide is not written.
    if ((stop && stop->load()) || parser->scanFailed)
        return false;
    return document->writeDocumentPage(parser->currentPage);
}

void JXPPTPDXExporter::convertPDFEnd(JXPDFInfo* info) {
    // After a stop nothing is packaged; the document stays until the destructor or the next begin
    // call deletes it.
    if ((stopFlag && stopFlag->load()) || !document)
        return;
    document->writeDocumentEnd();
    document->title = documentTitle();
    bool ok = document->packetZipFileIfNeed(info);
    delete document;
    document = nullptr;
    if (!ok)
        throw std::runtime_error("The presentation could not be written.");
}
