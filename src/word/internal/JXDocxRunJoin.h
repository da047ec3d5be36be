// Whether a line being made joins run r into the run that starts its group: r drawn n places
// after first, on its baseline, further right, starting within the merge gap of prevRight (the
// end of the run drawn just before r), in the same property, and not after a blank that was
// left out (a word set close to the one before stays a word). The column layout asks the same to
// know whether making a line would join runs at all.
#pragma once

#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"

#include <cmath>

inline bool JXDocxRunJoinsGroup(const JXDocxRunText* first, const JXDocxRunText* r, long n,
                                float prevRight) {
    // The property comparison, the dearest test, comes last.
    return std::fabs(r->ctmInfo.yBase - first->ctmInfo.yBase) < kJXDocxLineMergeBaseline &&
           r->pdfScanIndex == first->pdfScanIndex + n && r->ctmInfo.xLeft > first->ctmInfo.xLeft &&
           r->ctmInfo.xLeft - prevRight < kJXDocxLineMergeGap && !r->afterBlank &&
           IsEqualRPr(r->rProperty, first->rProperty);
}
