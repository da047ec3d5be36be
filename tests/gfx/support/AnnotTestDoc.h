// The in-memory document of the annotation tests: the graphics tests' document, whose
// catalog takes extra entries (an AcroForm, OCProperties) and whose page tree may be given.
#ifndef JX_TESTS_ANNOTTESTDOC_H
#define JX_TESTS_ANNOTTESTDOC_H

#include "GfxTestDoc.h"
#include "fonts/GlobalParams.h"

#include <cstdio>

using AnnotTestDoc = GfxTestDoc;

// An appearance stream object's text: a form over [0 0 1 1].
inline std::string gfxAnnotStream(const std::string& data) {
    return PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", data);
}

// The process-wide configuration while the object lives, read from an empty file, which keeps
// every default; the configuration in force before comes back when it goes.
class ScopedGlobalParams {
public:
    ScopedGlobalParams()
        : cfg(PdfBuilder::writeTempFile("", ".cfg")), params(new GlobalParams(cfg.c_str())),
          saved(globalParams) {
        globalParams = params;
    }
    ~ScopedGlobalParams() {
        globalParams = saved;
        delete params;
        remove(cfg.c_str());
    }
    ScopedGlobalParams(const ScopedGlobalParams&) = delete;
    ScopedGlobalParams& operator=(const ScopedGlobalParams&) = delete;

private:
    std::string cfg;
    GlobalParams* params;
    GlobalParams* saved;
};

#endif
