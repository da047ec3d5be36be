/*
 * Arithmetic coder that turns bits with contexts into MQ coded bytes, using the probability tables
 * of JArithmeticDecoder. encodeBit narrows the interval and adapts the context, renorm scales it
 * back up, and byteOut moves finished bits to the output. Integers and symbol IDs are broken into
 * bits that go through encodeBit too. finish() flushes the registers and must come last.
 */
#include "MQEncoder.h"

#include "filters/JArithmeticDecoder.h"

namespace filtertest {

MQEncoder::MQEncoder() : a(0x8000), c(0), ct(12) {
    // A dummy byte that gives byteOut a previous byte to look at; finish() leaves it out.
    out.push_back(0);
}

unsigned char& MQEncoder::entry(int table, unsigned int cx) {
    if ((int)tables.size() <= table) {
        // Growing may move the contexts, so a returned reference is good only until the next call.
        tables.resize(table + 1);
    }
    std::vector<unsigned char>& t = tables[table];
    if (t.size() <= cx) {
        t.resize(cx + 1, 0);
    }
    return t[cx];
}

void MQEncoder::encodeBit(int table, unsigned int cx, int bit) {
    unsigned char& e = entry(table, cx);
    // An entry packs the state index above the likelier bit value.
    int i = e >> 1, mps = e & 1;
    unsigned int qe = JArithmeticDecoder::qeTab[i] >> 16;
    a -= qe;
    if (bit == mps) {
        if ((a & 0x8000) == 0) {
            // The likelier bit takes the larger part: a = 0x9000 and qe = 0x5000 leave 0x4000, so
            // a becomes 0x5000.
            if (a < qe) {
                a = qe;
            } else {
                c += qe;
            }
            e = (unsigned char)((JArithmeticDecoder::nmpsTab[i] << 1) | mps);
            renorm();
        } else {
            c += qe;
        }
    } else {
        if (a < qe) {
            c += qe;
        } else {
            a = qe;
        }
        int newMps = JArithmeticDecoder::switchTab[i] ? 1 - mps : mps;
        e = (unsigned char)((JArithmeticDecoder::nlpsTab[i] << 1) | newMps);
        renorm();
    }
}

void MQEncoder::renorm() {
    do {
        a <<= 1;
        c <<= 1;
        --ct;
        if (ct == 0) {
            byteOut();
        }
    } while ((a & 0x8000) == 0);
}

void MQEncoder::byteOut() {
    unsigned char& b = out.back();
    if (b == 0xff) {
        // After 0xff only 7 new bits follow, leaving the top bit free for a carry.
        out.push_back((unsigned char)(c >> 20));
        c &= 0xfffff;
        ct = 7;
    } else if (c < 0x8000000) {
        out.push_back((unsigned char)(c >> 19));
        c &= 0x7ffff;
        ct = 8;
    } else {
        // The carry goes in before push_back, which may invalidate b.
        ++b;
        if (b == 0xff) {
            c &= 0x7ffffff;
            out.push_back((unsigned char)(c >> 20));
            c &= 0xfffff;
            ct = 7;
        } else {
            out.push_back((unsigned char)(c >> 19));
            c &= 0x7ffff;
            ct = 8;
        }
    }
}

std::string MQEncoder::finish(bool marker) {
    unsigned int tempc = c + a;
    c |= 0xffff;
    // Picks a value with many trailing ones that is still inside the interval.
    if (c >= tempc) {
        c -= 0x8000;
    }
    c <<= ct;
    byteOut();
    c <<= ct;
    byteOut();
    std::string s(out.begin() + 1, out.end());
    if (!s.empty() && (unsigned char)s.back() == 0xff) {
        s.pop_back();
    }
    if (marker) {
        s += "\xff\xac";
    }
    return s;
}

void MQEncoder::intBit(int table, unsigned int& prev, int bit) {
    encodeBit(table, prev, bit);
    if (prev < 0x100) {
        prev = (prev << 1) | bit;
    } else {
        // Keeps a leading 1 and the last 8 bits, so contexts stay below 512.
        prev = (((prev << 1) | bit) & 0x1ff) | 0x100;
    }
}

void MQEncoder::encodeInt(int table, int value, bool oob) {
    unsigned int prev = 1;
    // Out-of-band is coded as minus zero, which no value produces.
    if (oob) {
        intBit(table, prev, 1);
        intBit(table, prev, 0);
        intBit(table, prev, 0);
        intBit(table, prev, 0);
        return;
    }
    int s = value < 0 ? 1 : 0;
    unsigned int v = s ? 0u - (unsigned int)value : (unsigned int)value;
    static const struct {
        int prefixLen;
        unsigned int prefix;
        int nBits;
        unsigned int offset;
    } ranges[] = {{1, 0, 2, 0},   {2, 2, 4, 4},     {3, 6, 6, 20},
                  {4, 14, 8, 84}, {5, 30, 12, 340}, {5, 31, 32, 4436}};
    int r = 0;
    // 25 lands in the range from 20: sign 0, prefix 110, then 5 as 000101.
    while (r < 5 && v >= ranges[r + 1].offset) {
        ++r;
    }
    intBit(table, prev, s);
    for (int k = ranges[r].prefixLen - 1; k >= 0; --k) {
        intBit(table, prev, (ranges[r].prefix >> k) & 1);
    }
    unsigned int bits = v - ranges[r].offset;
    for (int k = ranges[r].nBits - 1; k >= 0; --k) {
        intBit(table, prev, (bits >> k) & 1);
    }
}

void MQEncoder::encodeIAID(int table, unsigned int codeLen, unsigned int value) {
    unsigned int prev = 1;
    for (int k = (int)codeLen - 1; k >= 0; --k) {
        int bit = (value >> k) & 1;
        encodeBit(table, prev, bit);
        // Value 5 in 3 bits uses contexts 1, 3 and 6.
        prev = (prev << 1) | bit;
    }
}

} // namespace filtertest
