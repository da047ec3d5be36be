// Runs one page of a small generated PDF through the interpreter with a recording scanner.
// Objects 1 (catalog), 2 (pages) and 3 (page) are made here; the caller's objects start at 4.
#ifndef JX_TESTS_GFX_PAGERUNNER_H
#define JX_TESTS_GFX_PAGERUNNER_H

#include "../../pdf/support/ErrorCapture.h"
#include "../../pdf/support/PdfBuilder.h"
#include "RecordingScanner.h"
#include "pdf/Stream.h"
#include "fonts/BuiltinFont.h"
#include "fonts/GlobalParams.h"
#include "gfx/Gfx.h"
#include "pdf/Catalog.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"

#include <memory>
#include <string>
#include <vector>

// The resources, catalogExtra and pageExtra strings are pasted as they are into the generated
// dictionaries, so they must be valid object text. The content stream takes the number after the
// last object: three objects become 5, 6 and 7, and the content becomes 8.
struct PageDesc {
    std::string content;
    std::string resources = "<< /Font << /F1 4 0 R >> >>";
    // Objects numbered from 5 (object 4 is a Helvetica font).
    std::vector<std::string> objects;
    std::string catalogExtra;
    std::string pageExtra;
};

class PageRunner {
public:
    explicit PageRunner(const PageDesc& desc) {
        // The first runner in a process creates the global configuration and leaves it in place.
        // Later runners, and tests that set one beforehand, keep what is there.
        if (!globalParams) {
            initBuiltinFontTables();
            globalParams = new GlobalParams(nullptr);
            initBuiltinFontTables();
        }
        PdfBuilder b;
        b.addObject(1, "<< /Type /Catalog /Pages 2 0 R " + desc.catalogExtra + " >>");
        b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " +
                           desc.resources + " /Contents " +
                           std::to_string(5 + desc.objects.size()) + " 0 R " + desc.pageExtra +
                           " >>");
        b.addObject(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                       "/WinAnsiEncoding >>");
        for (size_t i = 0; i < desc.objects.size(); ++i) {
            b.addObject((int)i + 5, desc.objects[i]);
        }
        b.addStream((int)(5 + desc.objects.size()), "", desc.content);
        bytes = b.finish();
        Object dict;
        dict.initNull();
        // The stream gets a pointer into bytes, which is declared before doc and so is destroyed
        // after it. Keep that order.
        doc.reset(new PDFDoc(new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &dict)));
    }

    // Displays page 1; the events are in scanner.events.
    std::vector<std::string>& run() {
        // Nothing clears the list, so a second run appends to it; without a page 1 it comes back
        // unchanged.
        Page* page = doc->getCatalog()->getPage(1);
        if (page) {
            page->scanner = &scanner;
            page->display(72, 72, 0, 0, 1, 0, &RecordingScanner::abortCheck, &scanner, 0);
            page->scanner = nullptr;
        }
        return scanner.events;
    }

    RecordingScanner scanner;
    // As a member it exists before the constructor body opens the document.
    ErrorCapture errors;
    std::string bytes;
    std::unique_ptr<PDFDoc> doc;
};

inline std::vector<std::string> runPage(const PageDesc& desc) {
    // run() returns a reference into this local runner, so the events are copied out before it
    // dies.
    PageRunner r(desc);
    return r.run();
}

#endif
