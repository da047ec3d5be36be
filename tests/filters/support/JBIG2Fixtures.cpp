/*
 * Turns known bitmaps into JBIG2 coded data and wraps it in segment and region headers. The
 * generic and refinement encoders walk the pixels row by row, build a context number from
 * neighbours already coded, and pass it with the pixel to an MQEncoder. The "Into" variants leave
 * the encoder running, so several regions can share its state, while the string variants finish
 * it. Both keep a partial copy of the bitmap, because a context may use just what a decoder would
 * know at that point.
 */
#include "JBIG2Fixtures.h"

#include "MQEncoder.h"

namespace filtertest {

Bits::Bits(const std::vector<std::string>& rows) {
    h = (int)rows.size();
    // The first row sets the width, so no later row may be shorter; no rows give an empty 0 by 0
    // bitmap.
    w = h ? (int)rows[0].size() : 0;
    px.resize((size_t)w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            char c = rows[y][x];
            px[y * w + x] = (c == '1' || c == '#') ? 1 : 0;
        }
    }
}

std::string Bits::packed() const {
    // Each row starts on a new byte: with w = 10 a row takes 2 bytes, and pixel 9 is mask 0x40 of
    // the second.
    int line = (w + 7) / 8;
    std::string s((size_t)line * h, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (get(x, y)) {
                s[y * line + x / 8] = (char)(s[y * line + x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return s;
}

Bits Bits::pattern(int w, int h, unsigned int seed) {
    Bits b(w, h);
    unsigned int r = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Unsigned overflow wraps, which keeps the sequence the same on every run; the pixel
            // test takes the upper bits, as the low ones repeat quickly.
            r = r * 1103515245u + 12345u;
            // Blobs plus noise, so contexts of every kind occur.
            int blob = ((x / 5 + y / 3) % 3) == 0;
            b.set(x, y, ((r >> 16) % 7 == 0) ? 1 - blob : blob);
        }
    }
    return b;
}

std::string be32(unsigned int v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = (char)(v >> (24 - 8 * i));
    }
    return s;
}

std::string be16(unsigned int v) {
    std::string s(2, '\0');
    s[0] = (char)(v >> 8);
    s[1] = (char)v;
    return s;
}

std::string segment(unsigned int num, unsigned int type, const std::vector<unsigned int>& refs,
                    const std::string& data, long long dataLength) {
    std::string s = be32(num);
    s += (char)type;
    // The reference count sits in the top three bits, so two references give 0x40. This short form
    // holds at most four.
    s += (char)(refs.size() << 5);
    for (unsigned int r : refs) {
        // The width of each reference follows this segment's own number, not the number referred
        // to: segment 256 writes one byte each, segment 257 writes two.
        if (num <= 256) {
            s += (char)r;
        } else if (num <= 65536) {
            s += be16(r);
        } else {
            s += be32(r);
        }
    }
    s += (char)1; // page association
    // A negative dataLength means the real size. Any other value is written as given, even if it
    // disagrees with the data that follows.
    s += be32(dataLength >= 0 ? (unsigned int)dataLength : (unsigned int)data.size());
    return s + data;
}

std::string pageInfo(unsigned int w, unsigned int h, int defPixel, unsigned int striping) {
    return be32(w) + be32(h) + be32(0) + be32(0) + (char)(defPixel ? 4 : 0) + be16(striping);
}

std::string regionInfo(unsigned int w, unsigned int h, unsigned int x, unsigned int y, int combOp) {
    return be32(w) + be32(h) + be32(x) + be32(y) + (char)combOp;
}

namespace {

// The same context numbering as the decoder: template pixels from the top row down, left to
// right, the adaptive pixels at their nominal places.
unsigned int genericContext(const Bits& b, int x, int y, int templ, const std::vector<int>& at) {
    auto p = [&](int dx, int dy) { return (unsigned int)b.get(x + dx, y + dy); };
    auto a = [&](int i) { return (unsigned int)b.get(x + at[2 * i], y + at[2 * i + 1]); };
    switch (templ) {
    // Template 0 reads four adaptive pairs, so at needs eight numbers; the other templates read
    // one pair.
    case 0:
        return (a(3) << 15) | (p(-1, -2) << 14) | (p(0, -2) << 13) | (p(1, -2) << 12) |
               (a(2) << 11) | (a(1) << 10) | (p(-2, -1) << 9) | (p(-1, -1) << 8) | (p(0, -1) << 7) |
               (p(1, -1) << 6) | (p(2, -1) << 5) | (a(0) << 4) | (p(-4, 0) << 3) | (p(-3, 0) << 2) |
               (p(-2, 0) << 1) | p(-1, 0);
    case 1:
        return (p(-1, -2) << 12) | (p(0, -2) << 11) | (p(1, -2) << 10) | (p(2, -2) << 9) |
               (p(-2, -1) << 8) | (p(-1, -1) << 7) | (p(0, -1) << 6) | (p(1, -1) << 5) |
               (p(2, -1) << 4) | (a(0) << 3) | (p(-3, 0) << 2) | (p(-2, 0) << 1) | p(-1, 0);
    case 2:
        return (p(-1, -2) << 9) | (p(0, -2) << 8) | (p(1, -2) << 7) | (p(-2, -1) << 6) |
               (p(-1, -1) << 5) | (p(0, -1) << 4) | (p(1, -1) << 3) | (a(0) << 2) |
               (p(-2, 0) << 1) | p(-1, 0);
    default:
        return (p(-3, -1) << 9) | (p(-2, -1) << 8) | (p(-1, -1) << 7) | (p(0, -1) << 6) |
               (p(1, -1) << 5) | (a(0) << 4) | (p(-4, 0) << 3) | (p(-3, 0) << 2) | (p(-2, 0) << 1) |
               p(-1, 0);
    }
}

} // namespace

std::string encodeGeneric(const Bits& b, int templ, bool tpgd, const std::vector<int>& at) {
    MQEncoder enc;
    encodeGenericInto(enc, 0, b, templ, tpgd, at);
    return enc.finish();
}

void encodeGenericInto(MQEncoder& enc, int table, const Bits& b, int templ, bool tpgd,
                       const std::vector<int>& at) {
    static const unsigned int sltp[4] = {0x9b25, 0x0795, 0x00e5, 0x0195};
    Bits partial(b.w, b.h); // pixels coded so far; later ones read 0
    bool ltp = false;
    for (int y = 0; y < b.h; ++y) {
        if (tpgd) {
            bool same = true;
            for (int x = 0; x < b.w; ++x) {
                // Row -1 reads as 0, so a blank first row counts as a repeat.
                same = same && b.get(x, y) == b.get(x, y - 1);
            }
            // What is coded is the change of the repeat state, not the state itself. Rows that are
            // repeated, repeated, different give 1, 0, 1. The bit shares the table with the
            // pixels, under a context chosen by template.
            enc.encodeBit(table, sltp[templ], same != ltp);
            ltp = same;
            if (ltp) {
                // No pixel of a repeated row is coded, but the rows below still take their
                // contexts from it.
                for (int x = 0; x < b.w; ++x) {
                    partial.set(x, y, b.get(x, y));
                }
                continue;
            }
        }
        for (int x = 0; x < b.w; ++x) {
            // The context must be taken before the pixel is stored, since an adaptive position may
            // only see what is already coded.
            enc.encodeBit(table, genericContext(partial, x, y, templ, at), b.get(x, y));
            partial.set(x, y, b.get(x, y));
        }
    }
}

std::string encodeRefinement(const Bits& b, const Bits& ref, int dx, int dy, int templ, bool tpgr,
                             const std::vector<int>& at) {
    MQEncoder enc;
    encodeRefinementInto(enc, 0, b, ref, dx, dy, templ, tpgr, at);
    return enc.finish();
}

void encodeRefinementInto(MQEncoder& enc, int table, const Bits& b, const Bits& ref, int dx, int dy,
                          int templ, bool tpgr, const std::vector<int>& at) {
    Bits partial(b.w, b.h);
    bool ltp = false;
    // True when the 3 by 3 reference block around the pixel has one colour, which then goes to
    // value; on false, value means nothing. Outside the reference reads 0, so a black pixel on its
    // border sums to 6 at most and is not uniform.
    auto typical = [&](int x, int y, int* value) {
        // The offset moves the reference, so with dx = 2 pixel 5 is compared with reference column
        // 3.
        int rx = x - dx, ry = y - dy, sum = 0;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                sum += ref.get(rx + i, ry + j);
            }
        }
        *value = sum == 9;
        return sum == 0 || sum == 9;
    };
    for (int y = 0; y < b.h; ++y) {
        if (tpgr) {
            // A row is typical when every pixel with a uniform reference block matches it.
            bool rowTypical = true;
            for (int x = 0; x < b.w; ++x) {
                int v;
                if (typical(x, y, &v) && v != b.get(x, y)) {
                    rowTypical = false;
                }
            }
            // As in the generic coder, the bit says whether the state changed from the row before.
            enc.encodeBit(table, templ ? 0x008 : 0x0010, rowTypical != ltp);
            ltp = rowTypical;
        }
        for (int x = 0; x < b.w; ++x) {
            int v;
            // In a typical row these pixels cost no bits, because the reference alone gives their
            // value. The rest of the row is still coded one by one.
            if (ltp && typical(x, y, &v)) {
                partial.set(x, y, v);
                continue;
            }
            int rx = x - dx, ry = y - dy;
            auto n = [&](int i, int j) { return (unsigned int)partial.get(x + i, y + j); };
            auto r = [&](int i, int j) { return (unsigned int)ref.get(rx + i, ry + j); };
            unsigned int cx;
            // Template 0 mixes 13 pixels and needs both pairs in at; template 1 mixes 10 and does
            // not read at.
            if (templ == 0) {
                cx = (n(-1, 0) << 12) | (n(1, -1) << 11) | (n(0, -1) << 10) |
                     (n(at[0], at[1]) << 9) | (r(1, 1) << 8) | (r(0, 1) << 7) | (r(-1, 1) << 6) |
                     (r(1, 0) << 5) | (r(0, 0) << 4) | (r(-1, 0) << 3) | (r(1, -1) << 2) |
                     (r(0, -1) << 1) | r(at[2], at[3]);
            } else {
                cx = (n(-1, 0) << 9) | (n(1, -1) << 8) | (n(0, -1) << 7) | (n(-1, -1) << 6) |
                     (r(1, 1) << 5) | (r(0, 1) << 4) | (r(1, 0) << 3) | (r(0, 0) << 2) |
                     (r(-1, 0) << 1) | r(0, -1);
            }
            enc.encodeBit(table, cx, b.get(x, y));
            partial.set(x, y, b.get(x, y));
        }
    }
}

void BitWriter::put(unsigned int value, int nBits) {
    for (int i = nBits - 1; i >= 0; --i) {
        // used starts at 8, so the first bit opens a byte and an unused writer stays empty.
        // Writing 5 in 3 bits gives 0xa0, and then 1 in 2 bits makes it 0xa8.
        if (used == 8) {
            out += '\0';
            used = 0;
        }
        if ((value >> i) & 1) {
            out.back() = (char)(out.back() | (0x80 >> used));
        }
        ++used;
    }
}

std::string BitWriter::bytes() const {
    return out;
}

} // namespace filtertest
