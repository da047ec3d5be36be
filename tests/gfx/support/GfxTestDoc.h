// A small in-memory document for the graphics tests: objects given as text are numbered
// from 3 (1 is the catalog, 2 the page tree), and object literals can be parsed against it
// so that references resolve.
#ifndef JX_TESTS_GFXTESTDOC_H
#define JX_TESTS_GFXTESTDOC_H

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

class GfxTestDoc {
public:
    explicit GfxTestDoc(const std::vector<std::string>& objects = {}) {
        PdfBuilder b;
        b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        for (size_t i = 0; i < objects.size(); ++i) {
            b.addObject((int)i + 3, objects[i]);
        }
        bytes = b.finish();
        Object dict;
        dict.initNull();
        doc.reset(new PDFDoc(new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &dict)));
    }

    XRef* xref() { return doc->getXRef(); }
    bool isOk() { return doc->isOk(); }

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
    std::unique_ptr<PDFDoc> doc;
};

// A stream object's text with its /Length.
inline std::string gfxStream(const std::string& dictEntries, const std::string& data) {
    return PdfBuilder::streamText(dictEntries, data);
}

#endif
