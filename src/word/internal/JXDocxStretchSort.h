// A stable sort for orders that are nearly sorted already, as text drawn mostly top to bottom
// is: the order falls into a few ascending stretches (a line drawn out of turn starts a new
// one), and merging neighbours pairwise costs a pass per halving of their number rather than
// a full sort's many passes. The result is std::stable_sort's for any strict weak order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T, class Less> void JXDocxMergeAscendingStretches(std::vector<T>& v, Less less) {
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < v.size(); i++)
        if (less(v[i], v[i - 1]))
            bounds.push_back(i);
    bounds.push_back(v.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next{0};
        size_t k = 0;
        for (; k + 2 < bounds.size(); k += 2) {
            std::inplace_merge(v.begin() + (long)bounds[k], v.begin() + (long)bounds[k + 1],
                               v.begin() + (long)bounds[k + 2], less);
            next.push_back(bounds[k + 2]);
        }
        // An odd stretch at the end waits for the next round.
        if (k + 1 < bounds.size())
            next.push_back(bounds.back());
        bounds.swap(next);
    }
}
