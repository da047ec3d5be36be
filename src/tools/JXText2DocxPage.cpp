#include "tools/JXText2DocxPage.h"

#include "driver/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "foundation/jx_utf8.h"
#include "tools/JXText2DocxPageSection.h"
#include "tools/JXText2DocxUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Bytes of one read; a longer line continues in the next paragraph.
constexpr int kLineBufferSize = 10024;

// Length of an incomplete UTF-8 sequence at the end of the bytes (0 when the last sequence is
// complete or the bytes are not UTF-8 there), so a cut never splits a character.
size_t incompleteTail(const char* data, size_t n) {
    size_t back = 0;
    while (back < n && back < 4) {
        unsigned char c = (unsigned char)data[n - 1 - back];
        if ((c & 0xC0) != 0x80) {
            size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return need > back + 1 && c >= 0xC0 ? back + 1 : 0;
        }
        back++;
    }
    return 0;
}

} // namespace

JXText2DocxPage::JXText2DocxPage()
    : JXText2DocxPage(JXSizeZero, JXText2DocxUtilities::defaultPageMarginProperty(),
                      JXTransformIdentity, 0, 0, false, false) {}

JXText2DocxPage::JXText2DocxPage(JXSize size, JXDocx_PgMar margins, JXTransform transform,
                                 int index, int number, bool firstPage, bool lastPage) {
    allRunTextArray = new JXArray();
    pageSectionArray = new JXArray();
    language = new JXString(-1, "en-US");
    pageBordersCount = 0;
    pageBorders = JXText2DocxUtilities::defaultPageBordersNone();
    sectProperty = JXText2DocxUtilities::defaultSectPropertyHidden();
    sectProperty.enabled = true;
    sectProperty.type = JXDocx_PPr_SectType_Continuous;
    sectProperty.pgSz = JXDocx_PgSz{size.width, size.height};
    sectProperty.pgMar = margins;
    pageTransform = transform;
    pageIndex = index;
    pageNumber = number;
    isDocumentFirstPage = firstPage;
    isDocumentLastPage = lastPage;
}

JXText2DocxPage::~JXText2DocxPage() {
    pageSectionArray->release();
    allRunTextArray->release();
    language->release();
    document = nullptr;
}

JXObject* JXText2DocxPage::copy() {
    auto* p = new JXText2DocxPage(JXSize{sectProperty.pgSz.width, sectProperty.pgSz.height},
                                  sectProperty.pgMar, pageTransform, pageIndex, pageNumber,
                                  isDocumentFirstPage, isDocumentLastPage);
    p->pageBordersCount = pageBordersCount;
    p->pageBorders = pageBorders;
    p->sectProperty = sectProperty;
    return p;
}

JXText2DocxPage* JXText2DocxPage::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxPage::idClassName() {
    return "P15JXText2DocxPage";
}
const char* JXText2DocxPage::className() {
    return "JXText2DocxPage";
}

bool JXText2DocxPage::processTextFile(char* path, JXDocx_RPr rPr, JXDocx_PPr pPr, int columnCount) {
    pageSectionArray->release();
    pageSectionArray = new JXArray();
    auto* section = new JXText2DocxPageSection(sectProperty);
    section->page = this;
    section->sectionArea = 0;
    section->isDocumentFirstPage = isDocumentFirstPage;
    section->isDocumentLastPage = isDocumentLastPage;
    section->isPageHeadSection = true;
    section->isPageFootSection = true;
    section->setupPageWithColumNumber(columnCount);

    bool ok = true;
    FILE* file = path != nullptr ? jx_fopen_utf8(path, "r") : nullptr;
    if (file != nullptr) {
        char buffer[kLineBufferSize];
        size_t carry = 0; // bytes of a cut character kept for the next piece
        const JXRect frame = {{0, 0}, {1, 1}};
        while (fgets(buffer + carry, (int)(sizeof(buffer) - carry), file) != nullptr) {
            size_t n = carry + strlen(buffer + carry);
            bool endOfLine = n > 0 && buffer[n - 1] == '\n';
            size_t keep = 0;
            if (endOfLine) {
                n--;
                // A CR-LF line end: the CR is part of the line break, not of the text.
                if (n > 0 && buffer[n - 1] == '\r') {
                    n--;
                }
            } else if (n == sizeof(buffer) - 1) {
                keep = incompleteTail(buffer, n);
                if (keep == n) {
                    keep = 0;
                }
            }
            JXString* text = new JXString((long)(n - keep), buffer);
            section->addParagraphToColumWithText(text, rPr, pPr, frame, 0);
            text->release();
            memmove(buffer, buffer + (n - keep), keep);
            carry = keep;
        }
        if (carry > 0) {
            JXString* text = new JXString((long)carry, buffer);
            section->addParagraphToColumWithText(text, rPr, pPr, frame, 0);
            text->release();
        }
        ok = ferror(file) == 0;
        fclose(file);
    }
    pageSectionArray->addObject(section);
    section->release();
    createXMLObjects();
    return ok;
}

void JXText2DocxPage::createXMLObjects() {
    for (long i = 0; i < pageSectionArray->count; i++) {
        if (auto* s =
                dynamic_cast<JXText2DocxPageSection*>(pageSectionArray->objectAtIndex((int)i))) {
            s->createXMLObjects();
        }
    }
}

void JXText2DocxPage::writePageWithXMLWriter(JXXMLFileWriter* writer) {
    writePDFPageBookmark(writer);
    for (long i = 0; i < pageSectionArray->count; i++) {
        if (auto* s =
                dynamic_cast<JXText2DocxPageSection*>(pageSectionArray->objectAtIndex((int)i))) {
            s->writeWithXMLWriter(writer);
        }
    }
}

void JXText2DocxPage::writePDFPageBookmark(JXXMLFileWriter* writer) {
    char* w = gl_namespace_xmlns_w;
    writer->writeStartElementWithNamespace(w, const_cast<char*>("bookmarkStart"));
    writer->writeAttributeWithNamespace(w, const_cast<char*>("id"), "%ld", (long)pageNumber);
    writer->writeAttributeWithNamespace(w, const_cast<char*>("name"), "%ld", (long)pageNumber);
    writer->writeEndElement();
    writer->writeStartElementWithNamespace(w, const_cast<char*>("bookmarkEnd"));
    writer->writeAttributeWithNamespace(w, const_cast<char*>("id"), "%ld", (long)pageNumber);
    writer->writeEndElement();
}

float JXText2DocxPage::PageMarginStepValue(float value) {
    if (value < 35.75f) {
        return std::ceil(value);
    }
    if (value < 71.75f) {
        return 36;
    }
    if (value < 143.75f) {
        return 72;
    }
    return 144;
}
