// The direction a text run reads in when a right-to-left paragraph orders its line: that of its
// letters (JXDocxTextDirection), and for a blank or mark mirrored with a right-to-left stretch
// that of the stretch, in whose place it already is. Runs of one direction make a stretch that
// keeps its order; the paragraph reverses the order of the stretches.
#pragma once

#include "word/JXDocxRunText.h"

inline int JXDocxRunReadingDirection(const JXDocxRunText* run) {
    if (run == nullptr || run->text == nullptr)
        return 0;
    int d = JXDocxTextDirection(run->text->UTF8String());
    return d == 0 && run->inRightToLeftStretch ? 1 : d;
}
