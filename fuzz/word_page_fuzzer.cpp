// Runs the input bytes as the content stream of a one-page document through the Word page
// pipeline (runs, lines, columns, sections, tables, text boxes, shapes, pictures) and the
// page's docx, plain-text and HTML writers. The page has the standard fonts, an image, a form,
// annotations of each kind the layout turns into text boxes, an axial and a radial shading
// (/Ax, /Rad), the patterns /PAx, /PRad (of those) and /PCell (a tiling of the image), so
// that docx inputs reach the picture painters, and /T3, a Type 3 font whose glyphs A and B
// are image masks with no text behind them.

#include "FuzzPdf.h"
#include "fonts/BuiltinFont.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "image/ImageSavers.h"
#include "ooxml/JXDocxPackage.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzzpdf::addObject;

std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::string buildDocument(const uint8_t* data, size_t size) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    addObject(pdf, offsets, "<< /Type /Catalog /Pages 2 0 R >>");
    addObject(pdf, offsets, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    addObject(pdf, offsets,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R "
              "/Annots [9 0 R 10 0 R 11 0 R] /Resources << /Font << /F1 4 0 R /F2 5 0 R "
              "/F3 6 0 R /T3 19 0 R >> /XObject << /Im1 7 0 R /Fm1 8 0 R >> "
              "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> /Shading << /Ax 14 0 R /Rad 15 0 R >> "
              "/Pattern << /PAx 16 0 R /PRad 17 0 R /PCell 18 0 R >> >> >>");
    addObject(pdf, offsets,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    addObject(pdf, offsets, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    addObject(pdf, offsets, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    addObject(pdf, offsets,
              stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8",
                     "\x10\x80\xc0\xff"));
    addObject(pdf, offsets,
              stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40] /Resources << /Font << "
                     "/F1 4 0 R >> >>",
                     "0 0 100 40 re S BT /F1 10 Tf 4 14 Td (Form text) Tj ET"));
    addObject(pdf, offsets,
              "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /V (Field) /Rect [72 600 192 630] "
              "/DA (/F1 12 Tf 0 g) /AP << /N 13 0 R >> >>");
    addObject(pdf, offsets,
              "<< /Type /Annot /Subtype /FreeText /Rect [300 600 420 640] /Contents (Note) "
              "/DA (/F1 12 Tf 0 g) >>");
    addObject(pdf, offsets,
              "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /A << /S /URI "
              "/URI (http://example.com/?a=<b>&c) >> >>");
    addObject(pdf, offsets, stream("", std::string(reinterpret_cast<const char*>(data), size)));
    addObject(pdf, offsets,
              stream("/Type /XObject /Subtype /Form /BBox [0 0 120 30] /Resources << /Font << "
                     "/F1 4 0 R >> >>",
                     "0.9 g 0 0 120 30 re f 0 g BT /F1 12 Tf 2 8 Td (Field) Tj ET"));
    const std::string ramp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
                             "/N 1 >> /Extend [true true]";
    addObject(pdf, offsets,
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 400 0] " + ramp + " >>");
    addObject(pdf, offsets,
              "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 0 300 400 200] " + ramp +
                  " >>");
    addObject(pdf, offsets, "<< /PatternType 2 /Shading 14 0 R >>");
    addObject(pdf, offsets, "<< /PatternType 2 /Shading 15 0 R /Matrix [1 0 0 1 50 50] >>");
    addObject(pdf, offsets,
              stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                     "/YStep 20 /Resources << /XObject << /Im1 7 0 R >> >>",
                     "20 0 0 20 0 0 cm /Im1 Do"));
    addObject(pdf, offsets,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 "
              "0.001 0 0] /CharProcs << /gA 20 0 R /gB 21 0 R >> /Encoding << /Differences "
              "[65 /gA /gB] >> /FirstChar 65 /LastChar 66 /Widths [900 900] >>");
    addObject(pdf, offsets,
              stream("", "900 0 0 0 800 800 d1 q 800 0 0 800 0 0 cm BI /W 8 /H 8 /IM true "
                         "/BPC 1 ID \x18\x24\x42\x7e\x42\x42\x42\x81 EI Q"));
    addObject(pdf, offsets, stream("", "900 0 0 0 800 800 d1 0 0 m 800 0 l 400 800 l f"));
    return fuzzpdf::finish(pdf, offsets);
}

std::string& workFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/word_page_fuzzer_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string path = made ? made : "/tmp";
        // The folder goes when the run ends, however many inputs it saw.
        static struct Remover {
            std::string path;
            ~Remover() {
                if (path != "/tmp")
                    JXFileManagerDeleteItem(path.c_str());
            }
        } remover{path};
        return path;
    }();
    return folder;
}

// One page through the pipeline for the format, then through that format's writer.
void convert(const std::string& pdfPath, const char* format, JXPDFOptions& options) {
    const std::string folder = workFolder();
    auto* path = new JXString(-1L, pdfPath.c_str());
    PDXDocument doc(path, nullptr, nullptr, nullptr);
    path->release();
    if (!doc.isOpenSuccess())
        return;
    const bool onlyText = format[0] == 't';
    auto* formatText = new JXString(-1L, format);
    auto* output = new JXString(-1L, (folder + "/out." + format).c_str());
    {
        JXDocxDocument document(formatText, output, 1);
        formatText->release();
        output->release();
        JXDocxManager::SharedInstance()->options = &options;
        std::atomic<bool> stop{false};
        JXDocxPDFPageParser parser(&document, &stop);
        parser.convertPDFPage(doc.getPage(1), 1, true, true, onlyText);
        if (JXDocxPage* page = parser.currentPage) {
            auto* outPath = new JXString(-1L, (folder + "/page").c_str());
            if (format[0] == 'd') {
                auto* w = new JXXMLFileWriter(outPath, false);
                // The prefixes of the document the page is pasted into.
                JXDocxSetDocumentPrefixes(w);
                w->pushNamespaceStack();
                page->writePageWithXMLWriter(w, false);
                w->closeFile();
                w->release();
            } else if (format[0] == 't') {
                auto* w = new JXTextFileWriter(outPath, false);
                page->writePageWithWriter_TXT(w, false);
                w->closeFile();
                w->release();
            } else {
                auto* w = new JXHTMLFileWriter(outPath, false);
                page->writePageWithWriter_HTML(w, false);
                w->writeEndDocument();
                w->release();
            }
            outPath->release();
        }
        JXDocxManager::SharedInstance()->options = nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14)
        return 0;
    static JXPDFOptions* options = [] {
        initBuiltinFontTables();
        globalParams = new GlobalParams(nullptr);
        initBuiltinFontTables();
        // Pictures on this thread alone: every thread of the fuzz build bumps the same
        // coverage counters, and a page-sized picture deflated in bands on eight threads spent
        // most of a minute fighting over them. The bands do not depend on the threads, so the
        // files are the same.
        JXPictureSetThreadLimit(1);
        auto* o = new JXPDFOptions();
        o->wordOptions = new JXDED2IdirOptions();
        return o;
    }();
    const std::string pdfPath = workFolder() + "/in.pdf";
    std::string pdf = buildDocument(data, size);
    if (FILE* f = fopen(pdfPath.c_str(), "wb")) {
        fwrite(pdf.data(), 1, pdf.size(), f);
        fclose(f);
    } else {
        return 0;
    }
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    try {
        // The first byte picks the output, so every input reaches one writer fully.
        static const char* const kFormats[] = {"docx", "txt", "html"};
        convert(pdfPath, kFormats[size > 0 ? data[0] % 3 : 0], *options);
    } catch (std::bad_alloc&) {
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return 0;
}
