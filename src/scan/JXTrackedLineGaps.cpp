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
        bool grouped = high >= kJXTrackedGroupedStep * low &&
                       high - low >= kJXTrackedGroupedStepEm * em &&
                       high - low >= kJXTrackedGroupedSpreadShare * (low - gaps[0].width) &&
                       gaps.size() - (k + 1) >= kJXTrackedEvenWordGapsMin;
        bool few = gaps.size() - (k + 1) < fewWordGaps;
        if (few && high < (kJXTrackedLoneWordGapEm - kJXTrackedGapRoundingEm) * em)
            continue;
        if ((clear || evenStep || grouped) && high / low > topStep) {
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

namespace {

// The place of a Hebrew or Arabic letter in its alphabet (Arabic in the order of its
// dictionaries), final forms as their letter; -1 for other letters.
int alphabetPlace(uint32_t cp) {
    // Hebrew from alef, final kaf, mem, nun, pe and tsadi as the letters after them.
    static const signed char kHebrew[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 10, 11, 12,
                                          12, 13, 13, 14, 15, 16, 16, 17, 17, 18, 19, 20, 21};
    if (cp >= 0x05D0 && cp <= 0x05EA)
        return kHebrew[cp - 0x05D0];
    static const uint32_t kArabic[] = {0x0627, 0x0628, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E,
                                       0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635,
                                       0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x0642,
                                       0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x064A};
    for (size_t i = 0; i < sizeof kArabic / sizeof kArabic[0]; i++)
        if (kArabic[i] == cp)
            return 100 + (int)i;
    return -1;
}

} // namespace

bool JXTrackedLettersListAlphabet(const std::vector<uint32_t>& letters) {
    // Real words often step to the next letter two or three times ("מלך ים"), so only a row
    // that does so at every step, over four letters or more, is a list.
    if (letters.size() < 4)
        return false;
    int step = 0;
    for (size_t i = 1; i < letters.size(); i++) {
        int a = alphabetPlace(letters[i - 1]), b = alphabetPlace(letters[i]);
        if (a < 0 || b < 0 || (b - a != 1 && b - a != -1) || (step != 0 && b - a != step))
            return false;
        step = b - a;
    }
    return true;
}
