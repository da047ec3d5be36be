// Builders of small font programs for the font-program tests: CFF INDEXes, DICTs and
// whole fonts, and sfnt containers with computed offsets.
#ifndef JX_TESTS_FONTS_FONTFIXTURES_H
#define JX_TESTS_FONTS_FONTFIXTURES_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

inline std::string be16(unsigned v) {
    return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

inline std::string be32(uint32_t v) {
    return be16(v >> 16) + be16(v & 0xffff);
}

inline std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
}

// A CFF INDEX with the smallest offset size that holds its data.
inline std::string cffIndex(const std::vector<std::string>& objs) {
    if (objs.empty()) {
        return be16(0);
    }
    size_t total = 1;
    for (const auto& o : objs) {
        total += o.size();
    }
    int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    std::string out = be16(static_cast<unsigned>(objs.size()));
    out += static_cast<char>(offSize);
    auto putOff = [&](size_t off) {
        for (int i = offSize - 1; i >= 0; --i) {
            out += static_cast<char>((off >> (8 * i)) & 0xff);
        }
    };
    size_t off = 1;
    putOff(off);
    for (const auto& o : objs) {
        off += o.size();
        putOff(off);
    }
    for (const auto& o : objs) {
        out += o;
    }
    return out;
}

// DICT operands: a fixed 5-byte integer (so offsets can be patched without resizing) and
// the one-byte form.
inline std::string dictInt5(int32_t v) {
    return std::string(1, '\x1d') + be32(static_cast<uint32_t>(v));
}
inline std::string dictInt(int v) {
    if (v >= -107 && v <= 107) {
        return std::string(1, static_cast<char>(v + 139));
    }
    return dictInt5(v);
}
inline std::string op(int code) {
    if (code >= 0x0C00) {
        return std::string{'\x0c', static_cast<char>(code & 0xff)};
    }
    return std::string(1, static_cast<char>(code));
}

struct CffLayout {
    std::string name = "TestFont";
    std::string topPrefix;                // Top DICT bytes before the offset operators
    std::vector<std::string> strings;     // String INDEX (SIDs from 391)
    std::string charset;                  // raw charset data; empty: predefined ISOAdobe
    std::string encoding;                 // raw encoding data; empty: StandardEncoding
    std::vector<std::string> charStrings; // one per glyph
    std::string privateDict;              // empty: no Private operator
    std::vector<std::string> fdArray;     // Font DICTs of a CID-keyed font (no FDArray if empty)
    std::string fdSelect;                 // raw FDSelect data
    bool omitCharStrings = false;
};

// The record's first name, still used by the font-object tests.

// Lays the font out as header, Name, Top DICT, String and Global Subr INDEXes, then the
// charset, encoding, CharStrings, Private DICT, FDSelect and FDArray.
inline std::string buildCff(const CffLayout& s) {
    auto topDictWith = [&](int charsetOff, int encOff, int csOff, int privOff, int fdaOff,
                           int fdsOff) {
        std::string d = s.topPrefix;
        if (!s.charset.empty()) {
            d += dictInt5(charsetOff) + op(15);
        }
        if (!s.encoding.empty()) {
            d += dictInt5(encOff) + op(16);
        }
        if (!s.omitCharStrings) {
            d += dictInt5(csOff) + op(17);
        }
        if (!s.privateDict.empty()) {
            d += dictInt5(static_cast<int>(s.privateDict.size())) + dictInt5(privOff) + op(18);
        }
        if (!s.fdArray.empty()) {
            d += dictInt5(fdaOff) + op(0x0C24);
        }
        if (!s.fdSelect.empty()) {
            d += dictInt5(fdsOff) + op(0x0C25);
        }
        return d;
    };
    std::string head = std::string{1, 0, 4, 1} + cffIndex({s.name});
    std::string rest = cffIndex(s.strings) + cffIndex({});
    int topLen = static_cast<int>(cffIndex({topDictWith(0, 0, 0, 0, 0, 0)}).size());
    int pos = static_cast<int>(head.size()) + topLen + static_cast<int>(rest.size());
    int charsetOff = pos;
    pos += static_cast<int>(s.charset.size());
    int encOff = pos;
    pos += static_cast<int>(s.encoding.size());
    int csOff = pos;
    std::string cs = cffIndex(s.charStrings);
    pos += static_cast<int>(cs.size());
    int privOff = pos;
    pos += static_cast<int>(s.privateDict.size());
    int fdsOff = pos;
    pos += static_cast<int>(s.fdSelect.size());
    int fdaOff = pos;
    std::string out = head +
                      cffIndex({topDictWith(charsetOff, encOff, csOff, privOff, fdaOff, fdsOff)}) +
                      rest + s.charset + s.encoding + cs + s.privateDict + s.fdSelect;
    if (!s.fdArray.empty()) {
        out += cffIndex(s.fdArray);
    }
    return out;
}

// An sfnt container: the tables in the order given, each 4-byte aligned, with a directory
// of correct offsets and lengths (checksums left 0).
inline std::string buildSfnt(const std::string& version,
                             const std::vector<std::pair<std::string, std::string>>& tables) {
    size_t n = tables.size();
    std::string out = version + be16(static_cast<unsigned>(n)) + be16(0) + be16(0) + be16(0);
    size_t off = 12 + 16 * n;
    std::string body;
    for (const auto& t : tables) {
        out += t.first + be32(0) + be32(static_cast<uint32_t>(off + body.size())) +
               be32(static_cast<uint32_t>(t.second.size()));
        body += t.second;
        while (body.size() % 4) {
            body += '\0';
        }
    }
    return out + body;
}

} // namespace fixtures

#endif
