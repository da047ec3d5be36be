// Constant tables of the deflate format (RFC 1951 sections 3.2.5 to 3.2.7).
#include "filters/FlateStream.h"

#include <array>

const FlateRangeEntry FlateStream::lengthDecode[31] = {
    {0, 3},
    {0, 4},
    {0, 5},
    {0, 6},
    {0, 7},
    {0, 8},
    {0, 9},
    {0, 10},
    {1, 11},
    {1, 13},
    {1, 15},
    {1, 17},
    {2, 19},
    {2, 23},
    {2, 27},
    {2, 31},
    {3, 35},
    {3, 43},
    {3, 51},
    {3, 59},
    {4, 67},
    {4, 83},
    {4, 99},
    {4, 115},
    {5, 131},
    {5, 163},
    {5, 195},
    {5, 227},
    {0, 258},
    // 286 and 287 only come out of fixed-code blocks; they are read like 285.
    {0, 258},
    {0, 258}};

const FlateRangeEntry FlateStream::distDecode[30] = {
    {0, 1},     {0, 2},     {0, 3},     {0, 4},      {1, 5},      {1, 7},
    {2, 9},     {2, 13},    {3, 17},    {3, 25},     {4, 33},     {4, 49},
    {5, 65},    {5, 97},    {6, 129},   {6, 193},    {7, 257},    {7, 385},
    {8, 513},   {8, 769},   {9, 1025},  {9, 1537},   {10, 2049},  {10, 3073},
    {11, 4097}, {11, 6145}, {12, 8193}, {12, 12289}, {13, 16385}, {13, 24577}};

const int FlateStream::codeLenCodeMap[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

namespace {

// Lays out a canonical code as a direct-lookup table, the way the decoder builds dynamic tables,
// so the fixed tables cannot drift from the construction rule.
template <int MaxLen, int N>
constexpr std::array<FlateCodeEntry, (1 << MaxLen)> layOut(const std::array<int, N>& lengths) {
    std::array<FlateCodeEntry, (1 << MaxLen)> table{};
    int code = 0;
    for (int len = 1; len <= MaxLen; ++len) {
        for (int sym = 0; sym < N; ++sym) {
            if (lengths[sym] != len) {
                continue;
            }
            int reversed = 0;
            for (int b = 0; b < len; ++b) {
                reversed = (reversed << 1) | ((code >> b) & 1);
            }
            for (int i = reversed; i < (1 << MaxLen); i += 1 << len) {
                table[i] = FlateCodeEntry{(unsigned short)len, (unsigned short)sym};
            }
            ++code;
        }
        code <<= 1;
    }
    return table;
}

constexpr std::array<int, 288> fixedLitLengths() {
    std::array<int, 288> lengths{};
    for (int i = 0; i < 288; ++i) {
        lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    }
    return lengths;
}

// The distance codes 30 and 31 exist in the fixed code but name no distance: they are left
// without an entry so that they fail to decode.
constexpr std::array<int, 30> fixedDistLengths() {
    std::array<int, 30> lengths{};
    for (int i = 0; i < 30; ++i) {
        lengths[i] = 5;
    }
    return lengths;
}

constexpr std::array<FlateCodeEntry, 512> flateFixedLitCodeTabCodes =
    layOut<9, 288>(fixedLitLengths());
constexpr std::array<FlateCodeEntry, 32> flateFixedDistCodeTabCodes =
    layOut<5, 30>(fixedDistLengths());

} // namespace

const FlateHuffmanTab FlateStream::fixedLitCodeTab = {flateFixedLitCodeTabCodes.data(), 9};
const FlateHuffmanTab FlateStream::fixedDistCodeTab = {flateFixedDistCodeTabCodes.data(), 5};
