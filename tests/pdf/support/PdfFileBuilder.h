#ifndef JX_TESTS_PDFFILEBUILDER_H
#define JX_TESTS_PDFFILEBUILDER_H

// Builds small PDF files in memory for the document-layer tests: objects are given as text,
// offsets and cross-reference sections are computed.

#include "pdf/PDFDoc.h"
#include "support/ErrorCapture.h"

#include <memory>
#include <string>
#include <vector>

struct PdfObj {
    int num;
    std::string body;
    int gen = 0;
};

// "<< dictEntries /Length n >>\nstream\n" + data + "\nendstream".
std::string pdfStream(const std::string& dictEntries, const std::string& data);

// A file with the objects, one classic table covering 0..highest (missing numbers free) and a
// trailer << /Size n trailerExtra >>.
std::string buildPdf(const std::vector<PdfObj>& objs, const std::string& trailerExtra,
                     const std::string& header = "%PDF-1.4\n");

// Appends an incremental update: the objects, a table with one subsection per object and a
// trailer with /Prev pointing at the base's last section.
std::string appendUpdate(const std::string& base, const std::vector<PdfObj>& objs,
                         const std::string& trailerExtra);

// Byte offset of "num 0 obj" at a line start, or npos.
size_t objectOffset(const std::string& pdf, int num);

// Runs qpdf with `args` between input and output file; empty when qpdf is missing or fails.
std::string runQpdf(const std::string& pdf, const std::vector<std::string>& args);

// A document opened from bytes kept alive as long as it.
struct OpenedPdf {
    std::vector<char> bytes;
    std::unique_ptr<PDFDoc> doc;
};
std::unique_ptr<OpenedPdf> openPdf(const std::string& pdf, const char* ownerPassword = nullptr,
                                   const char* userPassword = nullptr);

#endif
