// Paragraphs of a section's columns (an array of column arrays): the first and last that
// carry no section break, which the write list and the anchors take as references.
#pragma once

#include "foundation/JXArray.h"
#include "word/JXDocxParagraph.h"

namespace jxcolumns {

inline JXDocxParagraph* plainParagraphAt(JXArray* column, long i) {
    auto* p = dynamic_cast<JXDocxParagraph*>(column->objectAtIndex((int)i));
    return p != nullptr && !p->sectProperty.enabled ? p : nullptr;
}

inline JXDocxParagraph* firstPlainParagraph(JXArray* columns) {
    for (long c = 0; columns && c < columns->count; c++) {
        auto* column = static_cast<JXArray*>(columns->objectAtIndex((int)c));
        for (long i = 0; i < column->count; i++)
            if (JXDocxParagraph* p = plainParagraphAt(column, i))
                return p;
    }
    return nullptr;
}

// Searching the columns from the end.
inline JXDocxParagraph* lastPlainParagraph(JXArray* columns) {
    for (long c = columns ? columns->count - 1 : -1; c >= 0; c--) {
        auto* column = static_cast<JXArray*>(columns->objectAtIndex((int)c));
        for (long i = column->count - 1; i >= 0; i--)
            if (JXDocxParagraph* p = plainParagraphAt(column, i))
                return p;
    }
    return nullptr;
}

} // namespace jxcolumns
