// Decodes the input through a chain of the Flate, LZW, RunLength, ASCIIHex and ASCII85 filters.
// Byte 0 picks the chain, byte 1 the predictor parameters; the rest is the encoded data. The
// chain is built through addFilters, read twice (the second time after a reset) into a bounded
// buffer, and its output is also read as image rows.
#include "filters/ImageStream.h"
#include "pdf/Stream.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Chain {
    const char* names[2];
    bool withParams;
};

const Chain chains[8] = {
    {{"FlateDecode", nullptr}, false},
    {{"LZWDecode", nullptr}, false},
    {{"AHx", "Fl"}, false},
    {{"A85", "LZW"}, false},
    {{"RunLengthDecode", nullptr}, false},
    {{"ASCII85Decode", "RL"}, false},
    {{"FlateDecode", nullptr}, true},
    {{"ASCIIHexDecode", "LZWDecode"}, true},
};

void addInt(Object* dict, const char* key, int value) {
    Object v;
    v.initInt(value);
    dict->dictAdd(copyString(key), &v);
}

// Output beyond this is not read: it bounds the time spent on one input.
const int maxOutput = 1 << 20;

int drain(Stream* str) {
    static char buf[4096];
    int total = 0;
    str->reset();
    while (total < maxOutput) {
        int n = str->getBlock(buf, (int)sizeof(buf));
        total += n;
        if (n < (int)sizeof(buf)) {
            break;
        }
    }
    str->close();
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const Chain& chain = chains[data[0] & 7];
    const int paramByte = data[1];

    Object filter, parms;
    filter.initArray(nullptr);
    parms.initArray(nullptr);
    for (const char* name : chain.names) {
        if (!name) {
            break;
        }
        Object n;
        n.initName(name);
        filter.arrayAdd(&n);
        Object p;
        bool last = name == chain.names[1] || !chain.names[1];
        if (chain.withParams && last) {
            static const int predictors[8] = {1, 2, 10, 11, 12, 13, 14, 15};
            static const int bits[4] = {1, 4, 8, 16};
            p.initDict((XRef*)nullptr);
            addInt(&p, "Predictor", predictors[paramByte & 7]);
            addInt(&p, "Colors", 1 + ((paramByte >> 3) & 3));
            addInt(&p, "BitsPerComponent", bits[(paramByte >> 5) & 3]);
            addInt(&p, "Columns", 1 + (data[0] >> 3));
            addInt(&p, "EarlyChange", (paramByte >> 7) & 1);
        } else {
            p.initNull();
        }
        parms.arrayAdd(&p);
    }
    Object dict;
    dict.initDict((XRef*)nullptr);
    dict.dictAdd(copyString("Filter"), &filter);
    dict.dictAdd(copyString("DecodeParms"), &parms);

    std::vector<char> bytes(data + 2, data + size);
    Object streamDict;
    streamDict.initNull();
    Stream* base = new MemStream(bytes.data(), 0, (unsigned int)bytes.size(), &streamDict);
    Stream* str = base->addFilters(&dict);

    int first = drain(str);
    int second = drain(str);
    if (first != second) {
        __builtin_trap(); // a reset must restart the chain
    }

    try {
        ImageStream img(str, 1 + (paramByte & 31), 1 + ((paramByte >> 5) & 3), 1 << (data[0] & 3));
        img.reset();
        for (int rows = 0; rows < 4096 && img.getLine(); ++rows) {
        }
        str->close();
    } catch (GMemException&) {
    }

    delete str;
    dict.free();
    return 0;
}
