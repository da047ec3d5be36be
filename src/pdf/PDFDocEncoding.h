#ifndef JX_PDF_PDFDOCENCODING_H
#define JX_PDF_PDFDOCENCODING_H

class GString;

// PDFDocEncoding: byte to Unicode code point; the undefined codes map to 0.
extern const unsigned int pdfDocEncoding[256];

// A PDF text string as code points: UTF-16BE after a FE FF mark (surrogate pairs are kept as
// two units), else PDFDocEncoding. Returns a gmallocn'd array and its length, or null with
// length 0 for an empty text.
unsigned int* decodePDFTextString(GString* s, int* length);

#endif
