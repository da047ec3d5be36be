// Build tool: writes a collection's cidToUnicode file by inverting its Unicode (UTF-32) CMap.
// Line k of the output holds the Unicode value of CID k in hexadecimal ("0000" when none).
// Where several values share a CID, the lowest one is kept, except that a radical's code
// point yields to any other value (the ideograph it stands for, which text uses), and a
// private-use one to any but those.
//
// Usage: jx_gen_cidtounicode UniXXX-UTF32-H OUTPUT
#include "fonts/PSTokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int getCharFromFile(void* data) {
    return fgetc(static_cast<FILE*>(data));
}

bool hexToken(const char* tok, int n, unsigned int* v) {
    if (n < 3 || tok[0] != '<' || tok[n - 1] != '>' || n - 2 > 8) {
        return false;
    }
    char buf[16];
    memcpy(buf, tok + 1, static_cast<size_t>(n - 2));
    buf[n - 2] = '\0';
    char* end;
    *v = static_cast<unsigned int>(strtoul(buf, &end, 16));
    return *end == '\0';
}

bool isPrivateUse(unsigned int u) {
    return (u >= 0xE000 && u <= 0xF8FF) || u >= 0xF0000;
}

// The CJK Radicals Supplement and the Kangxi Radicals: a CMap maps them to the CID of the
// ideograph they look like.
bool isRadical(unsigned int u) {
    return u >= 0x2E80 && u <= 0x2FDF;
}

// Lower ranks win; within a rank, the lower value.
int rank(unsigned int u) {
    return isPrivateUse(u) ? 2 : isRadical(u) ? 1 : 0;
}

const unsigned int maxCID = 65535;

void set(std::vector<unsigned int>& map, unsigned int cid, unsigned int u) {
    if (cid > maxCID || u == 0) {
        return;
    }
    if (cid >= map.size()) {
        map.resize(cid + 1, 0);
    }
    unsigned int& cur = map[cid];
    if (cur == 0 || rank(u) < rank(cur) || (rank(u) == rank(cur) && u < cur)) {
        cur = u;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s UNICODE-CMAP OUTPUT\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (!in) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    PSTokenizer pst(&getCharFromFile, in);
    std::vector<unsigned int> map;
    char tok1[256], tok2[256], tok3[256];
    int n1, n2, n3;
    enum { none, cidChar, cidRange } block = none;
    while (pst.getToken(tok1, sizeof tok1, &n1)) {
        if (!strcmp(tok1, "begincidchar")) {
            block = cidChar;
        } else if (!strcmp(tok1, "begincidrange")) {
            block = cidRange;
        } else if (!strcmp(tok1, "endcidchar") || !strcmp(tok1, "endcidrange")) {
            block = none;
        } else if (block == cidChar) {
            unsigned int u;
            if (pst.getToken(tok2, sizeof tok2, &n2) && hexToken(tok1, n1, &u)) {
                set(map, static_cast<unsigned int>(strtoul(tok2, nullptr, 10)), u);
            }
        } else if (block == cidRange) {
            unsigned int lo, hi;
            if (pst.getToken(tok2, sizeof tok2, &n2) && pst.getToken(tok3, sizeof tok3, &n3) &&
                hexToken(tok1, n1, &lo) && hexToken(tok2, n2, &hi) && lo <= hi &&
                hi - lo <= maxCID) {
                unsigned int cid = static_cast<unsigned int>(strtoul(tok3, nullptr, 10));
                for (unsigned int u = lo; u <= hi; ++u) {
                    set(map, cid + (u - lo), u);
                }
            }
        }
    }
    fclose(in);
    FILE* out = fopen(argv[2], "w");
    if (!out) {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    for (unsigned int u : map) {
        fprintf(out, "%04x\n", u);
    }
    if (fclose(out) != 0) {
        return 1;
    }
    return 0;
}
