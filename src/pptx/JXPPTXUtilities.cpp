#include "pptx/JXPPTXUtilities.h"

#include <cstring>

namespace {

void setFont(JXPPTX_RunPr_Font& f, const char* face, const char* pitch, const char* charset) {
    JXPPTXCopyText(f.typeface, face);
    JXPPTXCopyText(f.replaceTypeface, face);
    JXPPTXCopyText(f.pitchFamily, pitch);
    JXPPTXCopyText(f.charset, charset);
}

} // namespace

void JXPPTXCopyText(char* field, size_t size, const char* text) {
    if (size == 0)
        return;
    field[0] = '\0';
    if (!text)
        return;
    size_t n = strlen(text);
    if (n >= size) {
        n = size - 1;
        // Step back over continuation bytes so the cut falls before a lead byte.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(field, text, n);
    field[n] = '\0';
}

JXPPTX_RunPr JXPPTXUtilities::defaultRunProperty() {
    JXPPTX_RunPr r;
    memset(&r, 0, sizeof(r));
    JXPPTXCopyText(r.lang, "en-US");
    JXPPTXCopyText(r.altLang, "zh-CN");
    r.sz = 12;
    setFont(r.latin, "Arial", "18", "0");
    setFont(r.cs, "Arial", "18", "0");
    setFont(r.ea, "SimSun", "49", "-122");
    return r;
}

JXPPTX_PPr JXPPTXUtilities::defaultPProperty() {
    JXPPTX_PPr p;
    memset(&p, 0, sizeof(p));
    JXPPTXCopyText(p.tabAlgn, "l");
    JXPPTXCopyText(p.algn, "ctr");
    JXPPTXCopyText(p.lang, "en-US");
    JXPPTXCopyText(p.altLang, "zh-CN");
    return p;
}

JXPPTX_BodyPr JXPPTXUtilities::defaultTextBodyProperty() {
    JXPPTX_BodyPr b;
    memset(&b, 0, sizeof(b));
    // Lines wrap inside the box: where the viewer's font is wider than the PDF's, a line that
    // ran on unwrapped would cover the column beside it.
    JXPPTXCopyText(b.wrap, "square");
    JXPPTXCopyText(b.anchor, "ctr");
    return b;
}

bool JXPPTX_IsEqual_RunPr_Font(const JXPPTX_RunPr_Font& a, const JXPPTX_RunPr_Font& b) {
    return strcmp(a.typeface, b.typeface) == 0 && strcmp(a.pitchFamily, b.pitchFamily) == 0 &&
           strcmp(a.charset, b.charset) == 0;
}

bool JXPPTX_IsEqualRPr(const JXPPTX_RunPr& a, const JXPPTX_RunPr& b) {
    return strcmp(a.lang, b.lang) == 0 && strcmp(a.altLang, b.altLang) == 0 &&
           strcmp(a.color, b.color) == 0 && a.sz == b.sz && a.dirty == b.dirty &&
           a.smtClean == b.smtClean && JXPPTX_IsEqual_RunPr_Font(a.latin, b.latin) &&
           JXPPTX_IsEqual_RunPr_Font(a.cs, b.cs);
}

double JXPPTXEMU(double points) {
    return points * kJXPPTXEMUPerPoint;
}

double JXPPTXClamp(double v, double lo, double hi) {
    if (!(v >= lo))
        return lo;
    // Adding zero turns -0 into 0, so no coordinate is written as "-0".
    return (v > hi ? hi : v) + 0.0;
}
