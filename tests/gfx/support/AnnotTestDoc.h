// The in-memory document of the annotation tests: the graphics tests' document, whose
// catalog takes extra entries (an AcroForm, OCProperties) and whose page tree may be given.
#ifndef JX_TESTS_ANNOTTESTDOC_H
#define JX_TESTS_ANNOTTESTDOC_H

#include "GfxTestDoc.h"

using AnnotTestDoc = GfxTestDoc;

// An appearance stream object's text: a form over [0 0 1 1].
inline std::string gfxAnnotStream(const std::string& data) {
    return PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", data);
}

#endif
