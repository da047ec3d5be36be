// Builds small PDF files in memory for tests: objects are numbered as added, and the
// cross-reference table, trailer and startxref offset are computed from the bytes written.
// Header-only so that any test folder can include it.
#ifndef JX_TESTS_PDFBUILDER_H
#define JX_TESTS_PDFBUILDER_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class PdfBuilder {
public:
    explicit PdfBuilder(const std::string& header = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        : body(header) {}

    // Appends "num gen obj\n<content>\nendobj\n" and records its offset. Returns num.
    int addObject(int num, const std::string& content, int gen = 0) {
        offsets[num] = Entry{body.size(), gen};
        body += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + content + "\nendobj\n";
        return num;
    }
    // The same with the next free number.
    int addObject(const std::string& content) { return addObject(nextNum(), content); }

    // A stream object; "/Length n" is added to dictEntries (which are without "<<" ">>").
    int addStream(int num, const std::string& dictEntries, const std::string& data) {
        return addObject(num, streamText(dictEntries, data));
    }
    int addStream(const std::string& dictEntries, const std::string& data) {
        return addStream(nextNum(), dictEntries, data);
    }

    static std::string streamText(const std::string& dictEntries, const std::string& data) {
        return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream";
    }

    // Raw bytes (damage, comments, garbage) appended as they are.
    void raw(const std::string& bytes) { body += bytes; }

    // Offset at which object num was written, or std::string::npos.
    size_t offsetOf(int num) const {
        auto it = offsets.find(num);
        return it == offsets.end() ? std::string::npos : it->second.offset;
    }
    size_t size() const { return body.size(); }

    // Appends a classic table covering 0..max object number (gaps are free entries), the
    // trailer with "/Size n" plus trailerEntries, and startxref. Returns the whole file.
    std::string finish(const std::string& trailerEntries = "/Root 1 0 R") {
        int size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
        size_t xrefPos = body.size();
        body += "xref\n0 " + std::to_string(size) + "\n";
        char line[32];
        for (int i = 0; i < size; ++i) {
            auto it = offsets.find(i);
            if (it == offsets.end()) {
                snprintf(line, sizeof(line), "%010d %05d f \n", 0, i == 0 ? 65535 : 0);
            } else {
                snprintf(line, sizeof(line), "%010zu %05d n \n", it->second.offset, it->second.gen);
            }
            body += line;
        }
        body += "trailer\n<< /Size " + std::to_string(size) + " " + trailerEntries +
                " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
        return body;
    }

    // A whole file of the objects, numbered 1, 2, ... in order, with /Root 1 0 R.
    static std::string fromObjects(const std::vector<std::string>& objects,
                                   const std::string& header) {
        PdfBuilder b(header);
        for (const std::string& object : objects) {
            b.addObject(object);
        }
        return b.finish();
    }

    // The bytes so far, without a table (for files that must be rebuilt by scanning).
    const std::string& bytes() const { return body; }

    // Writes bytes to a new temporary file and returns its path; the caller unlinks it.
    static std::string writeTempFile(const std::string& bytes, const char* suffix = ".pdf") {
        const char* dir = getenv("TMPDIR");
        std::string path = std::string(dir ? dir : "/tmp") + "/jxtestXXXXXX" + suffix;
        int fd = mkstemps(&path[0], (int)std::string(suffix).size());
        if (fd < 0) {
            return std::string();
        }
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += (size_t)n;
        }
        close(fd);
        return path;
    }

private:
    struct Entry {
        size_t offset;
        int gen;
    };
    int nextNum() const { return offsets.empty() ? 1 : offsets.rbegin()->first + 1; }

    std::string body;
    std::map<int, Entry> offsets;
};

#endif
