/*
 * Builds deflate data for tests, either bit by bit or by running zlib over given bytes. The writer
 * starts with a two-byte header, and its other methods end in bits(), which fills a pending byte
 * and moves it to the output when it is full. No checksum is added, so a stream that needs one
 * must have it written by the caller. The sample data gives the compressor repeats as well as
 * noise.
 */
#include "DeflateFixtures.h"

#include <random>
#include <stdexcept>
#include <zlib.h>

namespace filtertest {

DeflateWriter::DeflateWriter() : out("\x78\x9c") {}

void DeflateWriter::bits(unsigned int value, int n) {
    for (int i = 0; i < n; ++i) {
        // acc holds count pending bits, 0 to 7 between calls, filled from the low end.
        acc |= ((value >> i) & 1u) << count;
        if (++count == 8) {
            out.push_back((char)acc);
            acc = 0;
            count = 0;
        }
    }
}

void DeflateWriter::code(unsigned int value, int len) {
    for (int i = len - 1; i >= 0; --i) {
        bits((value >> i) & 1u, 1);
    }
}

void DeflateWriter::fixedLiteral(int symbol) {
    // Symbol 65 becomes 0x71 in 8 bits, 144 becomes 0x190 in 9, 256 becomes 0 in 7.
    if (symbol < 144) {
        code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        code(symbol - 256, 7);
    } else {
        code(0xc0 + symbol - 280, 8);
    }
}

std::string DeflateWriter::bytes() const {
    std::string result = out;
    if (count > 0) {
        result.push_back((char)acc);
    }
    return result;
}

std::string zlibCompress(const std::string& data, int level, int strategy) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflate runs just once, so the whole result must fit in this buffer.
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = (Bytef*)data.data();
    zs.avail_in = (uInt)data.size();
    zs.next_out = (Bytef*)&out[0];
    zs.avail_out = (uInt)out.size();
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

std::string sampleData(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* const words[] = {"BT ",    "/F1 12 Tf ",    "(Hello) Tj ",         "ET\n",
                                        "0 0 m ", "100 200 l S\n", "q 1 0 0 1 0 0 cm Q\n"};
    std::string out;
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0:
            out.append(std::string(rng() % 300, (char)(rng() & 0xff)));
            break;
        case 1:
            for (int i = rng() % 64; i > 0; --i) {
                out.push_back((char)(rng() & 0xff));
            }
            break;
        default:
            for (int i = rng() % 20; i > 0; --i) {
                out.append(words[rng() % 7]);
            }
            break;
        }
    }
    // The last phrase or run may overshoot, so cut to the exact size.
    out.resize(size);
    return out;
}

} // namespace filtertest
