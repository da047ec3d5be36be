// Identifies the input bytes as a font program, then runs them through the TrueType, Type 1 and
// CFF parsers and every converter each offers. Converted output is counted, not kept.
#include "fonts/FoFiIdentifier.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// Font programs embedded in documents are rarely larger; bigger inputs only slow the search.
constexpr size_t kMaxInput = 1 << 20;
// Glyph names and code mappings looked up per font: the rest repeat the same paths.
constexpr int kMaxGlyphs = 4096;

void countOutput(void* stream, const char*, int len) {
    *static_cast<long*>(stream) += len;
}

// The parsers take a writable buffer they do not own; each gets its own copy.
struct Buffer {
    explicit Buffer(const uint8_t* data, size_t size) : bytes(data, data + size) {
        bytes.push_back(0);
    }
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    int size() const { return static_cast<int>(bytes.size() - 1); }
    std::vector<uint8_t> bytes;
};

void runTrueType(const uint8_t* data, size_t size) {
    Buffer buf(data, size);
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::make(buf.data(), buf.size()));
    if (!ff) {
        return;
    }
    long sink = 0;
    (void)ff->getName();
    for (int i = 0; i < ff->getNumCmaps() && i < 16; ++i) {
        for (int c : {0, 32, 65, 255, 0xF020, 0xFFFF, 0x1F600}) {
            (void)ff->mapCodeToGID(i, c);
        }
    }
    (void)ff->findCmap(3, 1);
    char glyph[] = "A";
    (void)ff->mapNameToGID(glyph);
    (void)ff->getEmbeddingRights();
    double mat[6];
    ff->getFontMatrix(mat);
    int nCIDs = 0;
    gfree(ff->getCIDToGIDMap(&nCIDs));

    int codeToGID[256];
    for (int i = 0; i < 256; ++i) {
        codeToGID[i] = i % 11;
    }
    int cidMap[64];
    for (int i = 0; i < 64; ++i) {
        cidMap[i] = 63 - i;
    }
    char name[] = "F";
    if (ff->isOpenTypeCFF()) {
        ff->convertToType1(name, nullptr, 1, countOutput, &sink);
        ff->convertToCIDType0(name, nullptr, 0, countOutput, &sink);
        ff->convertToCIDType0(name, cidMap, 64, countOutput, &sink);
        ff->convertToType0(name, nullptr, 0, countOutput, &sink);
    } else {
        ff->convertToType42(name, nullptr, codeToGID, countOutput, &sink);
        ff->convertToCIDType2(name, nullptr, 0, 1, countOutput, &sink);
        ff->convertToCIDType2(name, cidMap, 64, 0, countOutput, &sink);
        ff->convertToType0(name, nullptr, 0, 1, countOutput, &sink);
    }
    ff->writeTTF(countOutput, &sink, nullptr, nullptr);
    ff->writeTTF(countOutput, &sink, name, codeToGID);
}

void runType1(const uint8_t* data, size_t size) {
    Buffer buf(data, size);
    std::unique_ptr<FoFiType1> ff(FoFiType1::make(buf.data(), buf.size()));
    if (!ff) {
        return;
    }
    (void)ff->getName();
    (void)ff->getEncoding();
    double mat[6];
    ff->getFontMatrix(mat);
    const char* enc[256] = {};
    enc[65] = "A";
    enc[200] = "Aacute";
    long sink = 0;
    ff->writeEncoded(enc, countOutput, &sink);
}

void runCFF(const uint8_t* data, size_t size) {
    Buffer buf(data, size);
    std::unique_ptr<FoFiType1C> ff(FoFiType1C::make(buf.data(), buf.size()));
    if (!ff) {
        return;
    }
    (void)ff->getName();
    (void)ff->getEncoding();
    for (int g = 0; g <= ff->getNumGlyphs() && g < kMaxGlyphs; ++g) {
        delete ff->getGlyphName(g);
    }
    int nCIDs = 0;
    gfree(ff->getCIDToGIDMap(&nCIDs));
    double mat[6];
    ff->getFontMatrix(mat);
    const char* enc[256] = {};
    enc[65] = "A";
    int codeMap[32];
    for (int i = 0; i < 32; ++i) {
        codeMap[i] = (i * 7) % 32;
    }
    long sink = 0;
    ff->convertToType1(nullptr, nullptr, 1, countOutput, &sink);
    ff->convertToType1(nullptr, enc, 0, countOutput, &sink);
    ff->convertToCIDType0(nullptr, nullptr, 0, countOutput, &sink);
    ff->convertToCIDType0(nullptr, codeMap, 32, countOutput, &sink);
    ff->convertToType0(nullptr, nullptr, 0, countOutput, &sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    try {
        Buffer buf(data, size);
        (void)FoFiIdentifier::identifyMem(buf.data(), buf.size());
        runTrueType(data, size);
        runType1(data, size);
        runCFF(data, size);
    } catch (GMemException&) {
        // A size the allocator refuses fails the font, not the process.
    } catch (std::bad_alloc&) {
    }
    return 0;
}
