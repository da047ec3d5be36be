#include "scan/JXTrackedLineGaps.h"

#include <algorithm>

bool JXTrackedLineWordGap(std::vector<JXTrackedLineGap>& gaps, JXTrackedLineGap& letterGap,
                          JXTrackedLineGap& wordGap, size_t fewWordGaps) {
    if (gaps.size() < kJXTrackedLetterGapsMin + 1)
        return false;
    std::sort(gaps.begin(), gaps.end(), [](const JXTrackedLineGap& a, const JXTrackedLineGap& b) {
        return a.width < b.width;
    });
    float topStep = 0;
    size_t top = 0;
    for (size_t k = kJXTrackedLetterGapsMin - 1; k + 1 < gaps.size(); k++) {
        float low = gaps[k].width, high = gaps[k + 1].width, em = gaps[k].em;
        if (!(low > 0))
            continue;
        bool even = low - gaps[0].width <= kJXTrackedEvenSpreadEm * em &&
                    gaps.size() - (k + 1) >= kJXTrackedEvenWordGapsMin;
        bool clear =
            high >= kJXTrackedWordGapStep * low && high - low >= kJXTrackedWordGapStepEm * em;
        bool evenStep = even && high >= kJXTrackedEvenStep * low - kJXTrackedGapRoundingEm * em &&
                        high - low >= kJXTrackedEvenStepEm * em;
        bool few = gaps.size() - (k + 1) < fewWordGaps;
        if (few && high < (kJXTrackedLoneWordGapEm - kJXTrackedGapRoundingEm) * em)
            continue;
        if ((clear || evenStep) && high / low > topStep) {
            topStep = high / low;
            top = k;
        }
    }
    if (!(topStep > 0))
        return false;
    letterGap = gaps[top];
    wordGap = gaps[top + 1];
    return true;
}
