// The direction a text run reads in when a right-to-left paragraph orders its line: that of its
// letters (JXDocxTextDirection), and for a blank or mark mirrored with a right-to-left stretch
// that of the stretch, in whose place it already is. Runs of one direction make a stretch that
// keeps its order; the paragraph reverses the order of the stretches.
#pragma once

#include "foundation/JXTextDirection.h"
#include "word/JXDocxRunText.h"

#include <utility>
#include <vector>

// A text run that is a number (JXTextIsNumber).
inline bool JXDocxRunIsNumber(const JXDocxRunText* run) {
    return run != nullptr && run->text != nullptr && JXTextIsNumber(run->text->UTF8String());
}

inline int JXDocxRunReadingDirection(const JXDocxRunText* run) {
    if (run == nullptr || run->text == nullptr)
        return 0;
    int d = JXDocxTextDirection(run->text->UTF8String());
    return d == 0 && run->inRightToLeftStretch ? 1 : d;
}

// The stretches of a line's runs (places first .. end-1 of runs, as the page shows them, each
// right-to-left stretch in reading order) that a paragraph laid out from the right reads in
// reverse order, each kept as it is: runs of one direction go on across neutral runs up to the
// last of that direction; neutral runs between stretches stand alone, and blank runs at their
// ends each on its own, so that a blank between a Latin word and the bracket beside it stays on
// the word's side. Runs that are no text runs count as neutral.
template <class RunAt>
void JXDocxReadingStretches(long n, RunAt runAt, std::vector<std::pair<long, long>>& stretches) {
    stretches.clear();
    auto blank = [&](long k) {
        JXDocxRunText* run = runAt(k);
        return run != nullptr && run->isBankSpaceRunText();
    };
    for (long i = 0; i < n;) {
        int d = JXDocxRunReadingDirection(runAt(i));
        long end = i + 1;
        if (d == 0) {
            while (end < n && JXDocxRunReadingDirection(runAt(end)) == 0)
                end++;
            long from = i, tail = end;
            for (; from < end && blank(from); from++)
                stretches.push_back({from, from + 1});
            while (tail > from && blank(tail - 1))
                tail--;
            if (from < tail)
                stretches.push_back({from, tail});
            for (long k = tail; k < end; k++)
                stretches.push_back({k, k + 1});
            i = end;
            continue;
        }
        long last = i;
        bool numbers = d < 0;
        for (; end < n; end++) {
            int e = JXDocxRunReadingDirection(runAt(end));
            if (e != 0 && e != d)
                break;
            if (e == d) {
                last = end;
                numbers = numbers && JXDocxRunIsNumber(runAt(end));
            }
        }
        numbers = numbers && JXDocxRunIsNumber(runAt(i));
        // Numbers alone, a blank apart, read from the right as the stretches do: each is a
        // stretch of its own, the blanks between them each on its own too.
        long from = i;
        for (long k = i + 1; numbers && k <= last; k++) {
            if (JXDocxRunReadingDirection(runAt(k)) == 0)
                continue;
            long gap = k; // the neutral runs before k
            while (gap > from && JXDocxRunReadingDirection(runAt(gap - 1)) == 0)
                gap--;
            bool apart = runAt(k)->afterBlank;
            for (long g = gap; g < k && !apart; g++)
                apart = blank(g);
            if (!apart)
                continue;
            stretches.push_back({from, gap});
            for (long g = gap; g < k; g++)
                stretches.push_back({g, g + 1});
            from = k;
        }
        stretches.push_back({from, last + 1});
        i = last + 1;
    }
}
