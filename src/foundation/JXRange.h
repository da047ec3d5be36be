// A range of bytes or characters. {-1, -1} (JXRangeZero) is the result of a search that finds
// nothing.
#pragma once

#include <cstdint>

#ifndef JX_RANGE_DEFINED
#define JX_RANGE_DEFINED
struct _JXRange {
    int64_t location;
    int64_t length;
};
typedef _JXRange JXRange;

constexpr _JXRange JXRangeZero = {-1, -1};

inline _JXRange JXRangeMake(int64_t location, int64_t length) {
    return _JXRange{location, length};
}
#endif
