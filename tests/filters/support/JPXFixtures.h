// JPEG 2000 test fixtures: small images encoded by opj_compress (an independent encoder) at
// test time, and a codestream editor that splits a codestream into marker segments and
// tile-parts so that tests can damage one field and reassemble it with correct lengths.
#pragma once

#include <string>
#include <vector>

namespace jpxtest {

// Whether opj_compress and opj_decompress can be run.
bool haveOpenJpegTools();

// Pseudo-random bytes (deterministic per seed), each below limit.
std::string randomSamples(size_t count, unsigned int seed, unsigned int limit = 256);

// Writes a binary PGM or PPM (maxval 255 or, with twoBytes, 65535) and encodes it with the
// given opj_compress options into a file with the given extension (".j2k" or ".jp2").
// Returns the encoded bytes, or "" when encoding failed.
std::string encodePnm(int width, int height, int comps, bool twoBytes, const std::string& samples,
                      const std::string& extension, const std::string& options);

// The same from raw samples (one byte each, or two big-endian bytes above 8 bits), with the
// format text of opj_compress -F ("w,h,ncomp,depth,u@1x1:2x2").
std::string encodeRaw(const std::string& samples, const std::string& format,
                      const std::string& options);

// opj_decompress of the given codestream into a PGM, whose last sampleBytes bytes are
// returned ("" on failure).
std::string decodeWithOpenJpeg(const std::string& codestream, const std::string& extension,
                               size_t sampleBytes);

// A codestream split at its markers.
struct Segment {
    int code;
    std::string body; // bytes after the length field
};
struct TilePart {
    unsigned int tile, part, parts;
    std::vector<Segment> header; // between SOT and SOD
    std::string data;            // after SOD
};
struct Codestream {
    std::vector<Segment> mainHeader; // after SOC
    std::vector<TilePart> tileParts;
    bool withEOC = true;

    // False when the bytes are not a codestream this parser understands.
    bool parse(const std::string& bytes);
    std::string bytes() const;
    // The first main-header segment with this code, or null.
    Segment* find(int code);
};

// Decodes bytes with a JPXStream over a memory stream, checking that lookChar agrees with
// getChar; messages collects the error reports.
std::string decodeJpx(const std::string& bytes, std::vector<std::string>* messages = nullptr);

// A box: 32-bit length, type, data.
std::string box(const char* type, const std::string& data);
std::string be16(unsigned int v);
std::string be32(unsigned int v);

} // namespace jpxtest
