// The Word exporter: the driver's entry into the Word and plain-text output. One exporter
// owns the output document of one conversion and makes one page parser per page.
#pragma once

#include "scan/JXPDFExporter.h"

#include <atomic>
#include <mutex>

class JXDocxDocument;

// Process-wide access to the options of the running conversion, so the page code reaches them
// without having them passed down. Replaced at every Word request, before any worker starts;
// only read while pages convert.
class JXDocxManager {
public:
    static JXDocxManager* SharedInstance();
    static void DestoryInstance();

    // An empty hook kept for the table validation.
    void addRunPathAsTextBox(class JXArray*) {}

    JXPDFOptions* options = nullptr;

private:
    JXDocxManager() = default;
};

class JXDocxPDFExporter : public JXPDFExporter {
public:
    JXDocxPDFExporter() = default;
    // A stopped or failed run still holds its document: its work folder goes with it.
    ~JXDocxPDFExporter() override;

    int getWritePagesCount() override;
    int getMergePagesCount() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    void convertPDFBegin(JXString* format, JXString* outputPath, int pageTaskCount) override;
    bool convertPDFPage(Page* page, int pageNumber, int order, int total, std::atomic<bool>* stop,
                        bool flag) override;
    // Throws std::runtime_error when the output could not be written, so the driver reports
    // the failure instead of a success.
    void convertPDFEnd(JXPDFInfo* info) override;
    bool convertPDFAllPages() override { return false; }
    void convertPDFCancel() override {}
    // Deletes the unfinished document and with it the work folder.
    void convertPDFDiscard() override;
    // Word output of two pages or more surveys the pages' feet (JXDocxPageFeet).
    bool wantsPageSurvey() override;
    int unlistedSurveyReach() override;
    bool surveysUnlistedPages(int count) override;
    void surveyPDFPage(Page* page, int order, int total, std::atomic<bool>* stop) override;

    void convertPDFPage2ImageThumbnails(Page* page, int pageNumber, int order);

    JXDocxDocument* document = nullptr;

private:
    bool stopped() const;
    std::once_flag stopFlagOnce_;
    // The pages the run converts; survey orders past it are pages only surveyed.
    int pageTaskCount_ = 0;
};

// The exporter for "docx" and "txt" with a fresh manager holding the options; null for any
// other format.
JXPDFExporter* JXDocxPDFExporterCreate(const char* format, JXPDFOptions* options);
