// pdfprobe: a developer's view of how the document layer reads a PDF file.
//   pdfprobe info FILE [-w PASSWORD]      version, error code, encryption, pages and boxes
//   pdfprobe obj FILE NUM [-w PASSWORD]   one object; for a stream, its decoded bytes follow
//   pdfprobe events FILE PAGE [-w PASSWORD]  the interpreter's events of one page
//   pdfprobe text FILE [-w PASSWORD]      the text of every page, pages ended by a form feed
// Exit status 0 when the document opened, 2 otherwise, 1 for a usage error. The document's
// error reports go to standard error, one a line: "Category (offset): text".

#include "pdf/Stream.h"
#include "pdf/Catalog.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"
#include "pdfprobe_events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A damaged file can report the same fault once per object or operator; past this many lines
// only a count is kept, so that the reason stays readable at the top.
const int kMaxErrorLines = 200;

struct ErrorReport {
    int shown = 0;
    int dropped = 0;
};

// Writes one report; bytes taken from the file that a terminal would act on are shown as \xNN.
void reportError(void* data, ErrorCategory category, int pos, char* msg) {
    ErrorReport* report = static_cast<ErrorReport*>(data);
    if (report->shown >= kMaxErrorLines) {
        ++report->dropped;
        return;
    }
    ++report->shown;
    if (pos >= 0) {
        fprintf(stderr, "%s (%d): ", errorCategoryNames[category], pos);
    } else {
        fprintf(stderr, "%s: ", errorCategoryNames[category]);
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(msg); *p; ++p) {
        if (*p < 0x20 || *p == 0x7f) {
            fprintf(stderr, "\\x%02x", *p);
        } else {
            fputc(*p, stderr);
        }
    }
    fputc('\n', stderr);
}

int usage() {
    fprintf(stderr, "usage: pdfprobe info FILE [-w PASSWORD]\n"
                    "       pdfprobe obj FILE NUM [-w PASSWORD]\n"
                    "       pdfprobe events FILE PAGE [-w PASSWORD]\n"
                    "       pdfprobe text FILE [-w PASSWORD]\n");
    return 1;
}

void printInfo(PDFDoc* doc) {
    printf("version: %g\n", doc->getPDFVersion());
    printf("error: %d\n", doc->getErrorCode());
    printf("encrypted: %s\n", doc->isEncrypted_wend() ? "yes" : "no");
    int n = doc->getNumPages();
    printf("pages: %d\n", n);
    for (int i = 1; i <= n; ++i) {
        Page* page = doc->getCatalog()->getPage(i);
        if (!page) {
            continue;
        }
        PDFRectangle* m = page->getMediaBox();
        PDFRectangle* c = page->getCropBox();
        printf("page %d: media %g %g %g %g crop %g %g %g %g rotate %d\n", i, m->x1, m->y1, m->x2,
               m->y2, c->x1, c->y1, c->x2, c->y2, page->getRotate());
        // Pages are released as they are printed so that large files stay small in memory.
        doc->getCatalog()->doneWithPage(i);
    }
}

void printObject(PDFDoc* doc, int num) {
    XRef* xref = doc->getXRef();
    const XRefSlot* slot = xref->getEntry(num);
    int gen = (slot && slot->type == slotUncompressed) ? slot->gen : 0;
    Object obj;
    xref->fetch(num, gen, &obj);
    if (obj.isStream()) {
        Object dict;
        dict.initDict(obj.streamGetDict());
        dict.print(stdout);
        dict.free();
        printf("\nstream\n");
        char buf[4096];
        obj.streamReset();
        int n;
        while ((n = obj.getStream()->getBlock(buf, sizeof(buf))) > 0) {
            fwrite(buf, 1, (size_t)n, stdout);
        }
        obj.streamClose();
        printf("\nendstream\n");
    } else {
        obj.print(stdout);
        printf("\n");
    }
    obj.free();
}

int run(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const char* cmd = argv[1];
    const char* file = argv[2];
    int objNum = -1;
    int argi = 3;
    bool isEvents = !strcmp(cmd, "events");
    bool isText = !strcmp(cmd, "text");
    if (!strcmp(cmd, "obj") || isEvents) {
        if (argc < 4) {
            return usage();
        }
        char* end = nullptr;
        long v = strtol(argv[3], &end, 10);
        if (!end || *end || v < 0 || v > 0x7fffffff) {
            return usage();
        }
        objNum = (int)v;
        argi = 4;
    } else if (strcmp(cmd, "info") && !isText) {
        return usage();
    }
    const char* password = nullptr;
    for (; argi < argc; ++argi) {
        if (!strcmp(argv[argi], "-w") && argi + 1 < argc) {
            password = argv[++argi];
        } else {
            return usage();
        }
    }

    ErrorReport report;
    setErrorCallback(&reportError, &report);
    GString* pw = password ? new GString(password) : nullptr;
    // The one password is tried as the user and as the owner password.
    PDFDoc* doc = new PDFDoc(new GString(file), nullptr, pw);
    delete pw;
    int status = doc->isOk() ? 0 : 2;
    if (isEvents || isText) {
        if (doc->isOk()) {
            probeSetupConfig(argv[0]);
            status = isEvents ? probeEvents(doc, objNum) : probeText(doc);
        } else {
            printf("error: %d\n", doc->getErrorCode());
        }
    } else if (objNum >= 0) {
        if (doc->isOk()) {
            printObject(doc, objNum);
        } else {
            printf("error: %d\n", doc->getErrorCode());
        }
    } else {
        printInfo(doc);
    }
    fflush(stdout);
    delete doc;
    if (isEvents || isText) {
        probeTeardownConfig();
    }
    setErrorCallback(nullptr, nullptr);
    if (report.dropped > 0) {
        fprintf(stderr, "pdfprobe: %d more error reports not shown\n", report.dropped);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (GMemException&) {
        fprintf(stderr, "pdfprobe: out of memory\n");
    } catch (std::bad_alloc&) {
        fprintf(stderr, "pdfprobe: out of memory\n");
    }
    return 2;
}
