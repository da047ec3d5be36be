/*
 * Turns lists of object texts into complete PDF byte strings and feeds those strings to a PDFDoc
 * or to qpdf. Offsets are read off the growing output string, so an object's position has to be
 * taken before its text is appended. An update finds the section it follows by reading the last
 * startxref number back out of the base, which lets updates be stacked on each other's results.
 */
#include "PdfFileBuilder.h"

#include "pdf/Stream.h"
#include "pdf/Error.h"
#include "pdf/GString.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// Each entry is 20 bytes, as the table format demands: 10 digits, space, 5 digits, space, type and
// a two-byte line end. Offset 9 gives "0000000009 00000 n" plus CR LF.
std::string xrefLine(size_t offset, int gen, char type) {
    char buf[32];
    snprintf(buf, sizeof(buf), "%010zu %05d %c\r\n", offset, gen, type);
    return buf;
}

// Searching from the end picks the newest section of a file that was already updated. The 9 skips
// the keyword itself, strtoul skips the line break after it, and a text without the keyword gives
// 0.
size_t lastStartxref(const std::string& pdf) {
    size_t p = pdf.rfind("startxref");
    return p == std::string::npos ? 0 : strtoul(pdf.c_str() + p + 9, nullptr, 10);
}

} // namespace

std::string pdfStream(const std::string& dictEntries, const std::string& data) {
    return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

std::string buildPdf(const std::vector<PdfObj>& objs, const std::string& trailerExtra,
                     const std::string& header) {
    std::string out = header;
    std::map<int, std::pair<size_t, int>> offsets;
    int maxNum = 0;
    for (const PdfObj& o : objs) {
        // With the default 9-byte header the first object gets offset 9. A number listed twice has
        // both bodies written, but the table points at the later one.
        offsets[o.num] = {out.size(), o.gen};
        out +=
            std::to_string(o.num) + " " + std::to_string(o.gen) + " obj\n" + o.body + "\nendobj\n";
        maxNum = std::max(maxNum, o.num);
    }
    size_t xrefPos = out.size();
    out += "xref\n0 " + std::to_string(maxNum + 1) + "\n";
    out += xrefLine(0, 65535, 'f');
    for (int n = 1; n <= maxNum; ++n) {
        auto it = offsets.find(n);
        out += it == offsets.end() ? xrefLine(0, 0, 'f')
                                   : xrefLine(it->second.first, it->second.second, 'n');
    }
    out += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

std::string appendUpdate(const std::string& base, const std::vector<PdfObj>& objs,
                         const std::string& trailerExtra) {
    std::string out = base;
    size_t prev = lastStartxref(base);
    std::vector<std::pair<int, size_t>> offsets;
    int maxNum = 0;
    for (const PdfObj& o : objs) {
        // Kept by position, in step with objs, because the subsections below are written in that
        // order. The offsets count from the start of base, not of the update.
        offsets.push_back({o.num, out.size()});
        out +=
            std::to_string(o.num) + " " + std::to_string(o.gen) + " obj\n" + o.body + "\nendobj\n";
        maxNum = std::max(maxNum, o.num);
    }
    size_t xrefPos = out.size();
    out += "xref\n";
    for (size_t i = 0; i < objs.size(); ++i) {
        out += std::to_string(objs[i].num) + " 1\n" + xrefLine(offsets[i].second, objs[i].gen, 'n');
    }
    out += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " /Prev " + std::to_string(prev) +
           " " + trailerExtra + " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

size_t objectOffset(const std::string& pdf, int num) {
    // The leading line break keeps a search for 1 from matching inside "11 0 obj"; p + 1 then
    // steps over it. The first match wins, so after an update this still finds the base's copy.
    std::string key = "\n" + std::to_string(num) + " 0 obj";
    size_t p = pdf.find(key);
    return p == std::string::npos ? p : p + 1;
}

std::string runQpdf(const std::string& pdf, const std::vector<std::string>& args) {
    char in[] = "/tmp/jxdocXXXXXX";
    int fd = mkstemp(in);
    if (fd < 0) {
        return "";
    }
    if (write(fd, pdf.data(), pdf.size()) != (ssize_t)pdf.size()) {
        close(fd);
        unlink(in);
        return "";
    }
    close(fd);
    std::string outName = std::string(in) + ".out";
    std::string cmd = "qpdf";
    // The arguments reach the shell unquoted, so one with spaces or shell characters must bring
    // its own quotes.
    for (const std::string& a : args) {
        cmd += " " + a;
    }
    cmd += " " + std::string(in) + " " + outName + " >/dev/null 2>&1";
    int rc = system(cmd.c_str());
    // Stays empty unless the exit status is accepted; a shell that cannot find qpdf exits with
    // 127.
    std::string result;
    // qpdf exits 3 when it succeeded with warnings.
    if (rc != -1 && WIFEXITED(rc) && (WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 3)) {
        std::ifstream f(outName, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        result = ss.str();
    }
    unlink(in);
    unlink(outName.c_str());
    return result;
}

std::unique_ptr<OpenedPdf> openPdf(const std::string& pdf, const char* ownerPassword,
                                   const char* userPassword) {
    auto opened = std::make_unique<OpenedPdf>();
    // The stream reads from this copy, so the vector must not change size while doc exists.
    // OpenedPdf declares bytes before doc, hence doc is destroyed first.
    opened->bytes.assign(pdf.begin(), pdf.end());
    Object noDict;
    noDict.initNull();
    MemStream* str =
        new MemStream(opened->bytes.data(), 0, (unsigned int)opened->bytes.size(), &noDict);
    // A null password is passed on as null, which keeps "none given" distinct from an empty one.
    GString* owner = ownerPassword ? new GString(ownerPassword) : nullptr;
    GString* user = userPassword ? new GString(userPassword) : nullptr;
    opened->doc = std::make_unique<PDFDoc>(str, owner, user);
    delete owner;
    delete user;
    return opened;
}
