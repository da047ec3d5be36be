#include "driver/JXPDF2AllConverter.h"
#include "scan/JXPDFExporter.h"

#include <cstring>

// Only the page-image exporter exists so far; the Word, spreadsheet and presentation
// exporters join this table when they are built.
JXPDFExporter* JXPDF2AllConverterCreateExporter(const char* format, JXPDFOptions*) {
    if (!format)
        return nullptr;
    if (JXPDF2ImageOptions_TypeForFormat(format) >= 0)
        return new JXImagePDFExporter();
    return nullptr;
}
