#include "driver/JXPDF2AllConverter.h"
#include "scan/JXPDFExporter.h"
#include "word/JXDocxPDFExporter.h"

#include <cstring>

// One line per exporter; the spreadsheet and presentation exporters join when built.
JXPDFExporter* JXPDF2AllConverterCreateExporter(const char* format, JXPDFOptions* options) {
    if (!format)
        return nullptr;
    if (JXPDFExporter* word = JXDocxPDFExporterCreate(format, options))
        return word;
    if (JXPDF2ImageOptions_TypeForFormat(format) >= 0)
        return new JXImagePDFExporter();
    return nullptr;
}
