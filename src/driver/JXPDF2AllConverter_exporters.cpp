#include "driver/JXPDF2AllConverter.h"
#include "excel/JXExcelPDFExporter.h"
#include "scan/JXPDFExporter.h"

#include <cstring>

// Only the page-image exporter exists so far; the Word, spreadsheet and presentation
// exporters join this table when they are built.
JXPDFExporter* JXPDF2AllConverterCreateExporter(const char* format, JXPDFOptions* options) {
    if (!format)
        return nullptr;
    if (strcmp(format, "xlsx") == 0 || strcmp(format, "csv") == 0)
        return JXExcelPDFExporter::Create(options);
    if (JXPDF2ImageOptions_TypeForFormat(format) >= 0)
        return new JXImagePDFExporter();
    return nullptr;
}
