// Opens a document from the input bytes and walks its pages, their attributes, links and
// display, its outline and its optional content.

#include "pdf/Stream.h"
#include "pdf/Catalog.h"
#include "pdf/GList.h"
#include "pdf/Link.h"
#include "pdf/Object.h"
#include "pdf/OptionalContent.h"
#include "pdf/Outline.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Enough to reach every path; more pages only repeat them.
const int kMaxPagesWalked = 200;

void walkPage(Page* page) {
    // The volatile sink makes the compiler keep these reads, whose results are otherwise unused.
    volatile double sink = page->getMediaWidth() + page->getCropHeight() + page->getRotate();
    sink = sink + page->getBleedBox()->x1 + page->getTrimBox()->y2 + page->getArtBox()->x2;
    (void)sink;
    (void)page->getResourceDict();
    (void)page->getLastModified();
    (void)page->getMetadata();
    Object obj;
    page->getContents(&obj);
    obj.free();
    Links* links = page->getLinks();
    (void)links->find(10, 10);
    delete links;
    page->display(72, 72, 0, 0, 1, 0, nullptr, nullptr, 1);
}

// Depth starts at 0 for the top list, so five levels (0 to 4) are walked, with up to 100 items
// from each list. The depth limit also ends the recursion if an outline loops back on itself.
void walkOutline(GList* items, int depth) {
    if (!items || depth > 4) {
        return;
    }
    for (int i = 0; i < items->getLength() && i < 100; ++i) {
        OutlineItem* item = (OutlineItem*)items->get(i);
        item->open();
        // The kids are used only between open and close, so the recursion is done with their list
        // before the item closes.
        walkOutline(item->getKids(), depth + 1);
        item->close();
    }
}

void walkDoc(PDFDoc* doc) {
    if (!doc->isOk()) {
        return;
    }
    Catalog* catalog = doc->getCatalog();
    int n = catalog->getNumPages();
    // Page numbers start at 1: a 500-page document stops after page 200.
    for (int i = 1; i <= n && i <= kMaxPagesWalked; ++i) {
        Page* page = catalog->getPage(i);
        if (page) {
            walkPage(page);
        }
        // Runs even when getPage gave null, and only after walkPage has finished with the page.
        catalog->doneWithPage(i);
    }
    walkOutline(doc->getOutline()->getItems(), 0);
    OptionalContent* oc = doc->getOptionalContent();
    for (int i = 0; i < oc->getNumOCGs() && i < 100; ++i) {
        (void)oc->getOCG(i)->getState();
    }
    Object info;
    doc->getDocInfo(&info);
    info.free();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly 4194304 bytes still pass; the cap also keeps the cast to unsigned int below
    // lossless.
    if (size > (1u << 22)) {
        return 0;
    }
    // Declared before doc, so the buffer outlives the document that reads from it, even when an
    // exception unwinds the try block.
    std::vector<char> bytes(data, data + size);
    Object noDict;
    noDict.initNull();
    try {
        MemStream* str = new MemStream(bytes.data(), 0, (unsigned int)bytes.size(), &noDict);
        PDFDoc doc(str);
        walkDoc(&doc);
    } catch (GMemException&) {
    } catch (std::bad_alloc&) {
    }
    return 0;
}
