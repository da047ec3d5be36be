#include "word/internal/JXDocxStretchSort.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<float, int>; // key, place in the input

bool keyBefore(const Item& a, const Item& b) {
    return a.first < b.first;
}

std::vector<Item> numbered(const std::vector<float>& keys) {
    std::vector<Item> v;
    for (size_t i = 0; i < keys.size(); i++)
        v.push_back({keys[i], (int)i});
    return v;
}

// The merge of stretches must give exactly what the stable sort gives: equal keys in input
// order, whatever the number and lengths of the stretches.
TEST(StretchSortTest, MatchesTheStableSort) {
    const std::vector<std::vector<float>> shapes = {
        {},
        {3},
        {1, 1, 1, 2, 2, 3},            // sorted with ties
        {5, 4, 3, 2, 1},               // every element its own stretch
        {1, 1, 2, 2, 0, 0, 3, 1, 1},   // a few stretches with ties across them
        {2, 2, 2, 1, 1, 1, 0, 0},      // descending blocks of ties
        {-0.0f, 0.0f, -0.0f, 1, 0.0f}, // zeros of both signs compare equal
        {1, 2, 3, 0, 4, 5, 6, 0.5f, 7},
    };
    for (const auto& keys : shapes) {
        std::vector<Item> expected = numbered(keys), got = numbered(keys);
        std::stable_sort(expected.begin(), expected.end(), keyBefore);
        JXDocxMergeAscendingStretches(got, keyBefore);
        EXPECT_EQ(got, expected) << "input of " << keys.size();
    }
    std::mt19937 random(27);
    for (int round = 0; round < 200; round++) {
        std::vector<float> keys;
        int n = (int)(random() % 300);
        for (int i = 0; i < n; i++)
            // Mostly rising lines of equal keys with now and then one out of turn.
            keys.push_back(random() % 8 == 0 ? (float)(random() % 40) : (float)(i / 20));
        std::vector<Item> expected = numbered(keys), got = numbered(keys);
        std::stable_sort(expected.begin(), expected.end(), keyBefore);
        JXDocxMergeAscendingStretches(got, keyBefore);
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

} // namespace
