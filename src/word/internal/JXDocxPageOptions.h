// What the page pipeline reads of the conversion options, with the defaults of the command line
// when a page has none.
#pragma once

#include "scan/JXPDFOptions.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"

namespace jxpage {

// Pictures are drawn at the options' resolution within these limits (dots per inch).
constexpr int kResolutionMin = 72;
constexpr int kResolutionMax = 600;
constexpr int kResolutionDefault = 300;

inline int pictureResolution(const JXDocxPage* page) {
    int r = page->options != nullptr ? page->options->pictureResolution : kResolutionDefault;
    return r < kResolutionMin ? kResolutionMin : r > kResolutionMax ? kResolutionMax : r;
}

inline JXDED2IdirOptions wordOptions(const JXDocxPage* page) {
    if (page->options != nullptr && page->options->wordOptions != nullptr)
        return *page->options->wordOptions;
    return JXDED2IdirOptions();
}

// HTML written as flowing text rather than in the page's layout.
inline bool isHTMLTextFlow(const JXDocxPage* page) {
    return page->document != nullptr && page->document->outputKind == JXDocxOutputKind_Html &&
           wordOptions(page).htmlLayoutMode == 1;
}

} // namespace jxpage
