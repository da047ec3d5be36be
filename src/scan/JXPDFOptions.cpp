/*
 * Builds the options record for one output format and maps image format names to type codes. The
 * factory makes at most one sub-record, picked by the format, and leaves the other pointers null.
 * The record owns its sub-records and deletes them with itself.
 */
#include "scan/JXPDFOptions.h"

#include <cstring>

JXPDF2ImageOptions::JXPDF2ImageOptions() {
    memset(fileNamePrefix, 0, sizeof(fileNamePrefix));
    strcpy(fileNamePrefix, "IMG");
}

JXPDFOptions::~JXPDFOptions() {
    threadCount = 0;
    pictureResolution = 300;
    drawAnnotations = 1;
    delete wordOptions;
    delete excelOptions;
    delete imageOptions;
}

// Matching is exact and case-sensitive: "jpg" and "jpeg" both give 0, while "JPG" gives -1, as
// null does.
int JXPDF2ImageOptions_TypeForFormat(const char* format) {
    if (!format)
        return -1;
    static const struct {
        const char* name;
        int type;
    } kTypes[] = {{"jpg", 0}, {"jpeg", 0}, {"png", 1}, {"bmp", 2},
                  {"gif", 3}, {"tif", 4},  {"tiff", 4}};
    for (const auto& t : kTypes)
        if (strcmp(format, t.name) == 0)
            return t.type;
    return -1;
}

// A null or unknown format still yields a record, with the thread count set and no sub-record. The
// caller deletes it.
JXPDFOptions* JXPDFOptionsCreateForFormat(const char* format, const JXPDFOptionsCommandLine& cl) {
    auto* options = new JXPDFOptions();
    options->threadCount = cl.threadCount;
    if (!format)
        return options;
    if (strcmp(format, "docx") == 0 || strcmp(format, "txt") == 0) {
        options->wordOptions = new JXDED2IdirOptions();
    } else if (strcmp(format, "html") == 0) {
        auto* w = new JXDED2IdirOptions();
        w->htmlLayoutMode = cl.htmlLayoutMode;
        w->htmlNavigationBar = cl.htmlNavigationBar;
        w->htmlMergeResources = cl.htmlMergeResources;
        w->htmlPackageAsZip = cl.htmlZip ? 1 : 0;
        w->htmlTextFlowParagraph = cl.htmlTextFlowParagraph;
        // From here the record owns the sub-record.
        options->wordOptions = w;
    } else if (JXPDF2ImageOptions_TypeForFormat(format) >= 0) {
        auto* i = new JXPDF2ImageOptions();
        i->dpi = cl.dpi;
        i->imageType = JXPDF2ImageOptions_TypeForFormat(format);
        options->imageOptions = i;
    } else if (strcmp(format, "xlsx") == 0 || strcmp(format, "csv") == 0) {
        auto* e = new JXPDF2ExcelOptions();
        e->allInOneSheet = cl.excelAllInOneSheet;
        options->excelOptions = e;
    }
    return options;
}
