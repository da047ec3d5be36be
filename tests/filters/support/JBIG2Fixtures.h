// Builders for small JBIG2 bitstreams: segment headers, region information, and encoders
// (generic, refinement, Huffman bit fields) that produce standard coded data from known
// bitmaps, so decoder tests compare against the bitmap they started from.
#pragma once

#include <string>
#include <vector>

namespace filtertest {

// Rows of '0'/'1' (or '.'/'#') characters, all of one width.
struct Bits {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    Bits() = default;
    Bits(int wA, int hA) : w(wA), h(hA), px((size_t)wA * hA, 0) {}
    explicit Bits(const std::vector<std::string>& rows);
    int get(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : px[y * w + x]; }
    void set(int x, int y, int v) { px[y * w + x] = (unsigned char)v; }
    // Packed rows, most significant bit first, as the decoder stores them (1 black).
    std::string packed() const;
    // A deterministic pseudo-random picture with some structure.
    static Bits pattern(int w, int h, unsigned int seed);
};

std::string be32(unsigned int v);
std::string be16(unsigned int v);

// A segment header (short forms) followed by the data; dataLength overrides the length field.
std::string segment(unsigned int num, unsigned int type, const std::vector<unsigned int>& refs,
                    const std::string& data, long long dataLength = -1);
std::string pageInfo(unsigned int w, unsigned int h, int defPixel = 0, unsigned int striping = 0);
std::string regionInfo(unsigned int w, unsigned int h, unsigned int x, unsigned int y,
                       int combOp = 0);

class MQEncoder;

// Arithmetic generic region data (after the flags and AT bytes). at holds x,y pairs.
std::string encodeGeneric(const Bits& b, int templ, bool tpgd, const std::vector<int>& at);
// The same into a running encoder, with the generic contexts in table `table`.
void encodeGenericInto(MQEncoder& enc, int table, const Bits& b, int templ, bool tpgd,
                       const std::vector<int>& at);
// Arithmetic refinement data of `b` against `ref` with offsets (dx, dy); at holds 2 pairs.
std::string encodeRefinement(const Bits& b, const Bits& ref, int dx, int dy, int templ, bool tpgr,
                             const std::vector<int>& at);
void encodeRefinementInto(MQEncoder& enc, int table, const Bits& b, const Bits& ref, int dx, int dy,
                          int templ, bool tpgr, const std::vector<int>& at);

// Most significant bit first.
class BitWriter {
public:
    void put(unsigned int value, int nBits);
    // Pads the last byte with zero bits.
    std::string bytes() const;

private:
    std::string out;
    int used = 8;
};

} // namespace filtertest
