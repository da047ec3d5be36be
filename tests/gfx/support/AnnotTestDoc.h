// A small in-memory document for the annotation tests: the catalog takes extra entries (an
// AcroForm, OCProperties), the page tree may be given, objects given as text are numbered
// from 3, and object literals can be parsed against it so that references resolve.
#ifndef JX_TESTS_ANNOTTESTDOC_H
#define JX_TESTS_ANNOTTESTDOC_H

#include "../../pdf/support/ErrorCapture.h"
#include "../../pdf/support/PdfBuilder.h"
#include "filters/Stream.h"
#include "pdf/Lexer.h"
#include "pdf/PDFDoc.h"
#include "pdf/Parser.h"
#include "pdf/XRef.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class AnnotTestDoc {
public:
    explicit AnnotTestDoc(const std::vector<std::string>& objects = {},
                          const std::string& catalogEntries = "",
                          const std::string& pages = "<< /Type /Pages /Kids [] /Count 0 >>") {
        PdfBuilder b;
        b.addObject(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
        b.addObject(2, pages);
        for (size_t i = 0; i < objects.size(); ++i) {
            b.addObject((int)i + 3, objects[i]);
        }
        bytes = b.finish();
        Object dict;
        dict.initNull();
        pdf.reset(new PDFDoc(new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &dict)));
    }

    PDFDoc* doc() { return pdf.get(); }
    XRef* xref() { return pdf->getXRef(); }

    // One object parsed from text; the caller frees it.
    Object* parse(const std::string& text, Object* out) {
        texts.push_back(text);
        std::string& buf = texts.back();
        Object dict;
        dict.initNull();
        Stream* str = new MemStream(&buf[0], 0, (unsigned int)buf.size(), &dict);
        Parser parser(xref(), new Lexer(xref(), str), 0);
        return parser.getObj(out);
    }

private:
    std::string bytes;
    std::deque<std::string> texts;
    std::unique_ptr<PDFDoc> pdf;
};

// An appearance stream object's text: a form over [0 0 1 1].
inline std::string gfxAnnotStream(const std::string& data) {
    return PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", data);
}

#endif
