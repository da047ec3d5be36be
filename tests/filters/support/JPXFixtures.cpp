/*
 * Produces JPEG 2000 data by running the OpenJPEG command line tools on scratch files, and takes
 * codestreams apart for editing. Each encode or decode writes its input under a fresh name, runs
 * the tool and reads the output back, with an empty string for failure. Codestream::parse splits
 * the bytes into segments and tile-parts, and Codestream::bytes joins them again with lengths
 * computed from the current contents. decodeJpx runs the decoder under test in several reading
 * styles and expects the same result from each.
 */
#include "JPXFixtures.h"

#include "FilterTestSupport.h"
#include "filters/JPXStream.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace jpxtest {

namespace {

// One scratch folder per test process, removed at exit.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/jx_jpx_XXXXXX";
        // mkdtemp fills in the name in place. On failure path stays empty, which haveOpenJpegTools
        // reports as tools not available.
        if (mkdtemp(tmpl)) {
            path = tmpl;
        }
    }
    ~ScratchDir() {
        if (!path.empty()) {
            std::string cmd = "rm -rf '" + path + "'";
            // The result of the removal is looked at but has no effect, as nothing can be done
            // about it at exit.
            if (std::system(cmd.c_str())) {
            }
        }
    }
};

const std::string& scratch() {
    // Created on the first call, so a process that needs no files makes no folder.
    static ScratchDir dir;
    return dir.path;
}

int counter = 0;

std::string nextName(const std::string& extension) {
    // The counter never repeats within a process, so a call can't pick up the output of an earlier
    // one.
    return scratch() + "/f" + std::to_string(++counter) + extension;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool run(const std::string& cmd) {
    // Success is exit status 0; the tool's own output is thrown away to keep the test log
    // readable.
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

bool haveOpenJpegTools() {
    return !scratch().empty() && run("command -v opj_compress") && run("command -v opj_decompress");
}

std::string randomSamples(size_t count, unsigned int seed, unsigned int limit) {
    std::string out;
    unsigned int x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        // limit must not be 0, and above 256 the cast to a byte would cut values.
        out.push_back((char)((x >> 16) % limit));
    }
    return out;
}

std::string encodePnm(int width, int height, int comps, bool twoBytes, const std::string& samples,
                      const std::string& extension, const std::string& options) {
    // Three components give a colour P6 file; any other count is written as grey P5. With twoBytes
    // the samples must already be big-endian, as they are copied unchanged.
    std::string pnm = (comps == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " +
                      std::to_string(height) + (twoBytes ? "\n65535\n" : "\n255\n") + samples;
    std::string in = nextName(comps == 3 ? ".ppm" : ".pgm");
    std::string out = nextName(extension);
    if (!writeFile(in, pnm) || !run("opj_compress -i " + in + " -o " + out + " " + options)) {
        return "";
    }
    return readFile(out);
}

std::string encodeRaw(const std::string& samples, const std::string& format,
                      const std::string& options) {
    std::string in = nextName(".raw");
    std::string out = nextName(".j2k");
    if (!writeFile(in, samples) ||
        !run("opj_compress -i " + in + " -o " + out + " -F " + format + " " + options)) {
        return "";
    }
    return readFile(out);
}

std::string decodeWithOpenJpeg(const std::string& codestream, const std::string& extension,
                               size_t sampleBytes) {
    std::string in = nextName(extension);
    std::string out = nextName(".pgm");
    if (!writeFile(in, codestream) || !run("opj_decompress -i " + in + " -o " + out)) {
        return "";
    }
    // The samples are the file's last bytes, after a header that may hold comments.
    std::string pgm = readFile(out);
    return pgm.size() < sampleBytes ? "" : pgm.substr(pgm.size() - sampleBytes);
}

bool Codestream::parse(const std::string& b) {
    mainHeader.clear();
    tileParts.clear();
    size_t pos = 0;
    // Both readers index without a check, so the callers' loop conditions have to guarantee the
    // bytes.
    auto u16 = [&](size_t at) { return ((unsigned char)b[at] << 8) | (unsigned char)b[at + 1]; };
    auto u32 = [&](size_t at) { return ((unsigned int)u16(at) << 16) | (unsigned int)u16(at + 2); };
    if (b.size() < 4 || u16(0) != 0xff4f) {
        return false;
    }
    pos = 2;
    while (pos + 4 <= b.size() && u16(pos) != 0xff90) {
        // The length counts its own two bytes but not the marker. A length of 5 means a 3-byte
        // body, with the next marker 7 bytes after this one.
        unsigned int len = u16(pos + 2);
        if (len < 2 || pos + 2 + len > b.size()) {
            return false;
        }
        // Just the low byte of the marker is kept as code; bytes() puts the 0xff back.
        mainHeader.push_back({(unsigned char)b[pos + 1], b.substr(pos + 4, len - 2)});
        pos += 2 + len;
    }
    while (pos + 12 <= b.size() && u16(pos) == 0xff90) {
        size_t start = pos;
        TilePart tp;
        tp.tile = u16(pos + 4);
        unsigned int psot = u32(pos + 6);
        tp.part = (unsigned char)b[pos + 10];
        tp.parts = (unsigned char)b[pos + 11];
        // The fixed part is 12 bytes: marker, length, tile, tile-part length, part and part count.
        pos += 12;
        while (pos + 2 <= b.size() && u16(pos) != 0xff93) {
            unsigned int len = u16(pos + 2);
            tp.header.push_back({(unsigned char)b[pos + 1], b.substr(pos + 4, len - 2)});
            pos += 2 + len;
        }
        pos += 2;
        // The length runs from the start of the tile-part's first marker. Zero means up to the end
        // of the codestream, less two bytes for the end marker.
        size_t end = psot ? start + psot : b.size() - 2;
        if (end > b.size() || end < pos) {
            return false;
        }
        tp.data = b.substr(pos, end - pos);
        pos = end;
        tileParts.push_back(tp);
    }
    withEOC = pos + 2 <= b.size() && u16(pos) == 0xffd9;
    return true;
}

std::string Codestream::bytes() const {
    std::string out = "\xff\x4f";
    auto seg = [](const Segment& s) {
        return std::string("\xff") + (char)s.code + be16((unsigned int)s.body.size() + 2) + s.body;
    };
    for (const Segment& s : mainHeader) {
        out += seg(s);
    }
    for (const TilePart& tp : tileParts) {
        std::string hdr;
        for (const Segment& s : tp.header) {
            hdr += seg(s);
        }
        // Computed afresh, so edited headers or data stay consistent: a 5-byte header and 20 data
        // bytes give 12 + 5 + 2 + 20 = 39. A part parsed with length 0 gets its real length here.
        unsigned int psot = (unsigned int)(12 + hdr.size() + 2 + tp.data.size());
        out += std::string("\xff\x90") + be16(10) + be16(tp.tile) + be32(psot) + (char)tp.part +
               (char)tp.parts + hdr + "\xff\x93" + tp.data;
    }
    if (withEOC) {
        out += "\xff\xd9";
    }
    return out;
}

Segment* Codestream::find(int code) {
    for (Segment& s : mainHeader) {
        // code is the low marker byte, as parse() stores it. The pointer holds until mainHeader is
        // changed.
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

std::string decodeJpx(const std::string& bytes, std::vector<std::string>* messages) {
    // Covers all three decodes below, so one fault in the data can be reported several times in
    // messages.
    filtertest::ErrorLog log;
    JPXStream str(filtertest::memStream(bytes));
    std::string out = filtertest::readByChars(&str);
    // Blocks of a size that is no multiple of the components start mid-pixel too.
    for (int blockSize : {7, 4096}) {
        JPXStream blocks(filtertest::memStream(bytes));
        EXPECT_EQ(out, filtertest::readByBlocks(&blocks, blockSize))
            << "blocks of " << blockSize << " differ from single bytes";
    }
    if (messages) {
        *messages = log.messages();
    }
    return out;
}

std::string box(const char* type, const std::string& data) {
    // The length includes the 8 bytes of length and type, so 10 data bytes give 18; type must be
    // four characters.
    return be32((unsigned int)data.size() + 8) + type + data;
}

std::string be16(unsigned int v) {
    return std::string{(char)(v >> 8), (char)v};
}

std::string be32(unsigned int v) {
    return be16(v >> 16) + be16(v & 0xffff);
}

} // namespace jpxtest
