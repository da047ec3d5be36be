#include "image/internal/PackedRows.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A row of RGBA pixels given as one letter each: '.' clear, 'a'-'c' opaque colours, 'h' a
// half-transparent one.
std::vector<unsigned char> rowOf(const std::string& pixels) {
    std::vector<unsigned char> row;
    for (char c : pixels) {
        switch (c) {
        case '.':
            row.insert(row.end(), {0, 0, 0, 0});
            break;
        case 'h':
            row.insert(row.end(), {10, 20, 30, 128});
            break;
        default:
            row.insert(row.end(), {(unsigned char)c, 1, 2, 255});
            break;
        }
    }
    return row;
}

} // namespace

// Runs shorter than the shortest kept as a run, runs at either end, stretches of single pixels,
// rows that packing would only lengthen, and a run longer than the four pixels compared at once:
// every row comes back as it was, and only opaque rows leave the picture opaque.
TEST(PackedRows, EveryRowComesBackAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool opaque;
    };
    const std::string longRun(37, 'b');
    const Case cases[] = {
        {"one pixel", {"a", "a", "."}, false},
        {"runs of one to four", {"abbcccaaaa", "aaaabbbcca", "..a...bb.."}, false},
        {"alternating", {"ababababab", "abcabcabca", "aabaabaaba"}, true},
        {"long runs", {longRun + "ab" + longRun, "a" + longRun + longRun + "c", longRun + longRun + "bb"},
         true},
        {"translucent", {"hhhhaa", "aahhhh", "aaaaah"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = int(c.rows[0].size());
        jx_image::PackedRows packed(width, 1);
        for (const std::string& r : c.rows) {
            ASSERT_EQ(int(r.size()), width);
            ASSERT_TRUE(packed.add(rowOf(r).data()));
        }
        ASSERT_EQ(packed.height(), int(c.rows.size()));
        EXPECT_EQ(packed.width(), width);
        EXPECT_EQ(packed.opaque(), c.opaque);
        for (size_t y = 0; y < c.rows.size(); ++y) {
            std::vector<unsigned char> out(size_t(width) * 4, 0xEE);
            const unsigned char* got = packed.row(int(y), out.data());
            EXPECT_EQ(got, out.data());
            EXPECT_TRUE(out == rowOf(c.rows[y])) << c.rows[y];
        }
    }
}
