// The one-page documents the fuzz targets build around their input: objects numbered from 1
// in the order they are added, then the cross-reference table and trailer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzpdf {

inline void addObject(std::string& pdf, std::vector<size_t>& offsets, const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
}

// Appends the cross-reference table and the trailer, with object 1 as the catalog.
inline std::string& finish(std::string& pdf, const std::vector<size_t>& offsets) {
    size_t xrefPos = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return pdf;
}

} // namespace fuzzpdf
