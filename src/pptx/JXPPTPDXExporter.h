// The exporter of the "pptx" format: one slide per requested page, written into one shared
// presentation document that is packaged when the run ends.
#pragma once

#include "scan/JXPDFExporter.h"

class JXPPTXDocument;

class JXPPTPDXExporter : public JXPDFExporter {
public:
    JXPPTPDXExporter() = default;
    ~JXPPTPDXExporter() override;

    int getWritePagesCount() override;
    int getMergePagesCount() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    // Throws std::runtime_error when the output's work folder cannot be made.
    void convertPDFBegin(JXString* format, JXString* outputPath, int pageTaskCount) override;
    // False for an unreadable page, a stopped run, or a slide that could not be written.
    bool convertPDFPage(Page* page, int pageNumber, int order, int total, std::atomic<bool>* stop,
                        bool flag) override;
    // Throws std::runtime_error when the package could not be written; no output remains then.
    void convertPDFEnd(JXPDFInfo* info) override;
    bool convertPDFAllPages() override { return false; }
    void convertPDFCancel() override {}

    JXPPTXDocument* document = nullptr;
};
