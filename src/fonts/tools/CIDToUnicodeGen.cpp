// Build tool: writes a collection's cidToUnicode file by inverting its Unicode (UTF-32) CMap,
// completed from the CMaps beside it (CharCodeToUnicode::collectionUnicodes). Line k of the
// output holds the Unicode value of CID k in hexadecimal ("0000" when none). The program reads
// the same values from the system's CMap folder when it has no such file.
//
// Usage: jx_gen_cidtounicode UniXXX-UTF32-H COLLECTION OUTPUT
#include "fonts/CharCodeToUnicode.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s UNICODE-CMAP COLLECTION OUTPUT\n", argv[0]);
        return 2;
    }
    std::vector<Unicode> map;
    if (!CharCodeToUnicode::collectionUnicodes(argv[1], argv[2], &map)) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[3], "w");
    if (!out) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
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
