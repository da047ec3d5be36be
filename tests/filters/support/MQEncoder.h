// A test-side MQ encoder (the software-conventions encoder of the JBIG2 standard) with the
// integer procedures, so decoder fixtures can be built from known bits instead of stored blobs.
#pragma once

#include <string>
#include <vector>

namespace filtertest {

class MQEncoder {
public:
    // contexts: the size of each context table the encoder keeps (one per "stats" id).
    MQEncoder();

    void encodeBit(int table, unsigned int cx, int bit);
    // IAx; `table` holds 512 contexts. oob writes the out-of-band code.
    void encodeInt(int table, int value, bool oob = false);
    void encodeOOB(int table) { encodeInt(table, 0, true); }
    void encodeIAID(int table, unsigned int codeLen, unsigned int value);
    // Flushes and appends the FF AC end marker; the encoder cannot be used afterwards.
    std::string finish(bool marker = true);

private:
    unsigned char& entry(int table, unsigned int cx);
    void renorm();
    void byteOut();
    void intBit(int table, unsigned int& prev, int bit);

    std::vector<std::vector<unsigned char>> tables;
    std::vector<unsigned char> out; // out[0] is the discarded byte before the data
    unsigned int a, c;
    int ct;
};

} // namespace filtertest
