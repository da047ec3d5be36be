// The rows of a page's runs of text, as the foot and side-bar rules read them: a run belongs to
// the row whose band holds its middle.
#pragma once

#include "word/JXDocxRunText.h"

#include <algorithm>
#include <vector>

inline float JXDocxRunTop(JXDocxRunText* run) {
    return run->ctmInfo.frame.origin.y;
}

inline float JXDocxRunBottom(JXDocxRunText* run) {
    return run->ctmInfo.frame.origin.y + run->ctmInfo.frame.size.height;
}

// The runs in rows from the top down; a run whose middle lies below the band of the row above
// starts a row of its own.
inline std::vector<std::vector<JXDocxRunText*>>
JXDocxRowsByMiddle(std::vector<JXDocxRunText*> runs) {
    std::stable_sort(runs.begin(), runs.end(), [](JXDocxRunText* a, JXDocxRunText* b) {
        return JXDocxRunTop(a) < JXDocxRunTop(b);
    });
    std::vector<std::vector<JXDocxRunText*>> rows;
    float bottom = 0;
    for (JXDocxRunText* run : runs) {
        float middle = (JXDocxRunTop(run) + JXDocxRunBottom(run)) / 2;
        if (rows.empty() || middle > bottom) {
            rows.emplace_back();
            bottom = JXDocxRunBottom(run);
        }
        rows.back().push_back(run);
        bottom = std::max(bottom, JXDocxRunBottom(run));
    }
    return rows;
}
