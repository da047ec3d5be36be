// Build tool: writes a collection's cidToUnicode file by inverting its Unicode (UTF-32) CMap.
// Line k of the output holds the Unicode value of CID k in hexadecimal ("0000" when none).
// The program reads the same inverse from the system's CMap folder when it has no such file.
//
// Usage: jx_gen_cidtounicode UniXXX-UTF32-H OUTPUT
#include "fonts/CharCodeToUnicode.h"

#include <cstdio>
#include <vector>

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
    std::vector<Unicode> map = CharCodeToUnicode::invertUnicodeCMap(in);
    fclose(in);
    FILE* out = fopen(argv[2], "w");
    if (!out) {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    for (Unicode u : map) {
        fprintf(out, "%04x\n", u);
    }
    if (fclose(out) != 0) {
        return 1;
    }
    return 0;
}
