// Parses the input as an embedded CMap stream and as a ToUnicode CMap, then decodes codes with
// what was built. The first byte picks the options; the rest is the CMap text.
#include "pdf/Stream.h"
#include "fonts/CMap_pdf.h"
#include "fonts/CharCodeToUnicode.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Larger CMaps only repeat the same operators.
constexpr size_t kMaxInput = 1 << 20;
// Codes looked up in each built map.
constexpr unsigned int kCodesProbed = 1024;
// Bytes decoded through the code-space tree.
constexpr int kMaxDecoded = 4096;

// A stream object over the text whose dictionary may carry a UseCMap entry.
void makeStream(std::vector<char>& text, uint8_t mode, std::vector<char>& usedText, Object* out) {
    Object dict;
    dict.initDict(static_cast<XRef*>(nullptr));
    if (mode & 2) {
        Object use;
        use.initName((mode & 4) ? "Identity-V" : "Identity-H");
        dict.getDict()->add(copyString("UseCMap"), &use);
    } else if (mode & 4) {
        // An embedded base CMap: the same text, so its definitions are applied under ours.
        Object useDict;
        useDict.initNull();
        Object use;
        use.initStream(new MemStream(usedText.data(), 0,
                                     static_cast<unsigned int>(usedText.size()), &useDict));
        dict.getDict()->add(copyString("UseCMap"), &use);
    }
    out->initStream(new MemStream(text.data(), 0, static_cast<unsigned int>(text.size()), &dict));
}

void runCMap(std::vector<char>& text, uint8_t mode) {
    std::vector<char> usedText(text);
    Object obj;
    makeStream(text, mode, usedText, &obj);
    GString collection("Adobe-Identity");
    CMap_pdf* cmap = CMap_pdf::parse(nullptr, &collection, &obj);
    obj.free();
    if (!cmap) {
        return;
    }
    (void)cmap->getWMode();
    (void)cmap->isIdentity();
    GString other("Other");
    (void)cmap->match(&collection, &other);
    // Decode the CMap's own bytes as a string shown with it.
    int len = static_cast<int>(text.size() < kMaxDecoded ? text.size() : kMaxDecoded);
    char* s = text.data();
    while (len > 0) {
        unsigned int code = 0;
        int used = 0;
        (void)cmap->getCID(s, len, &code, &used);
        if (used < 1 || used > len) {
            __builtin_trap(); // the decoder must move forward and stay inside the string
        }
        s += used;
        len -= used;
    }
    cmap->decRefCnt();
}

void probe(CharCodeToUnicode* ctu) {
    Unicode u[8];
    for (unsigned int c = 0; c < kCodesProbed; ++c) {
        int n = ctu->mapToUnicode(c, u, 8);
        if (n < 0 || n > 8) {
            __builtin_trap();
        }
    }
    (void)ctu->mapToUnicode(0xFFFF, u, 8);
    (void)ctu->mapToUnicode(0xFFFFFFFFu, u, 8);
    (void)ctu->mapToUnicode(65, u, 0);
}

void runToUnicode(const std::vector<char>& text, uint8_t mode) {
    int nBits = (mode & 8) ? 8 : 16;
    GString buf(text.data(), static_cast<int>(text.size()));
    CharCodeToUnicode* ctu = CharCodeToUnicode::parseCMap(&buf, nBits);
    if (!ctu) {
        return;
    }
    probe(ctu);
    CharCodeToUnicode* copy = ctu->copy();
    if (mode & 16) {
        // A ToUnicode map merged over a font's built-in one.
        copy->mergeCMap(&buf, 24 - nBits);
    }
    probe(copy);
    copy->decRefCnt();
    ctu->decRefCnt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) {
        return 0;
    }
    uint8_t mode = data[0];
    std::vector<char> text(data + 1, data + size);
    try {
        runCMap(text, mode);
        runToUnicode(text, mode);
    } catch (GMemException&) {
        // A size the allocator refuses fails the map, not the process.
    } catch (std::bad_alloc&) {
    }
    return 0;
}
