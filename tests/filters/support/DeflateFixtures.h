// Deflate fixtures for the filter tests: a bit writer for hand-made streams and zlib, used only
// as an oracle that compresses test data.
#pragma once

#include <string>

namespace filtertest {

// Writes deflate bits, least significant first, after a zlib header.
class DeflateWriter {
public:
    DeflateWriter();
    // The low n bits of value, least significant first (header fields, extra bits).
    void bits(unsigned int value, int n);
    // A Huffman code of the given length, most significant bit first.
    void code(unsigned int value, int len);
    // Fixed-code symbols of RFC 1951 section 3.2.6.
    void fixedLiteral(int symbol);
    void fixedDistance(int symbol) { code((unsigned)symbol, 5); }
    // Pads with zero bits to the next byte boundary.
    void align() {
        while (count != 0) {
            bits(0, 1);
        }
    }
    // The bytes so far, the last one padded with zero bits.
    std::string bytes() const;

private:
    std::string out;
    unsigned int acc = 0;
    int count = 0;
};

// zlib's output for data at the given level and strategy (Z_DEFAULT_STRATEGY is 0).
std::string zlibCompress(const std::string& data, int level, int strategy = 0);

// Mixed text, runs and noise, the same for a given size and seed.
std::string sampleData(size_t size, unsigned seed);

} // namespace filtertest
