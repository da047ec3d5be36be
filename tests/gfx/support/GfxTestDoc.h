// A small in-memory document for the graphics and annotation tests: objects given as text are
// numbered from 3 (1 is the catalog, 2 the page tree), the catalog takes extra entries (an
// AcroForm, OCProperties), the page tree may be given, and object literals can be parsed
// against it so that references resolve.
#ifndef JX_TESTS_GFXTESTDOC_H
#define JX_TESTS_GFXTESTDOC_H

#include "../../pdf/support/ErrorCapture.h"
#include "../../pdf/support/PdfBuilder.h"
#include "pdf/Stream.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/Lexer.h"
#include "pdf/PDFDoc.h"
#include "pdf/Parser.h"
#include "pdf/XRef.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class GfxTestDoc {
public:
    explicit GfxTestDoc(const std::vector<std::string>& objects = {},
                        const std::string& catalogEntries = "",
                        const std::string& pages = "<< /Type /Pages /Kids [] /Count 0 >>") {
        PdfBuilder b;
        b.addObject(1, "<< /Type /Catalog /Pages 2 0 R " +
                           (catalogEntries.empty() ? "" : catalogEntries + " ") + ">>");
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
    bool isOk() { return pdf->isOk(); }

    // Object num, resolved; the caller frees it.
    Object* fetch(int num, Object* out) { return xref()->fetch(num, 0, out); }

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

// A colour space from its object text, or null.
inline std::unique_ptr<GfxColorSpace> parseSpace(GfxTestDoc& doc, const std::string& text) {
    Object obj;
    doc.parse(text, &obj);
    std::unique_ptr<GfxColorSpace> cs(GfxColorSpace::parse(&obj, 0));
    obj.free();
    return cs;
}

// A stream object's text with its /Length.
inline std::string gfxStream(const std::string& dictEntries, const std::string& data) {
    return PdfBuilder::streamText(dictEntries, data);
}

#endif
