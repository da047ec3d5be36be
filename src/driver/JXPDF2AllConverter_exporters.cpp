#include "driver/JXPDF2AllConverter.h"
#include "excel/JXExcelPDFExporter.h"
#include "pptx/JXPPTPDXExporter.h"
#include "scan/JXPDFExporter.h"
#include "word/JXDocxPDFExporter.h"

#include <cstring>

// The exporter for a requested format; null when no exporter writes that format.
JXPDFExporter* JXPDF2AllConverterCreateExporter(const char* format, JXPDFOptions* options) {
    if (!format)
        return nullptr;
    if (JXPDFExporter* word = JXDocxPDFExporterCreate(format, options))
        return word;
    if (strcmp(format, "xlsx") == 0 || strcmp(format, "csv") == 0)
        return JXExcelPDFExporter::Create(options);
    if (strcmp(format, "pptx") == 0)
        return new JXPPTPDXExporter();
    if (JXPDF2ImageOptions_TypeForFormat(format) >= 0)
        return new JXImagePDFExporter();
    return nullptr;
}
