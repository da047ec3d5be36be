// Helpers of the fonts tests: a scratch folder with files, and a collector of error() reports.
#ifndef JX_TESTS_FONTS_FONTSTESTUTIL_H
#define JX_TESTS_FONTS_FONTSTESTUTIL_H

#include "pdf/Error.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// A fresh folder under /tmp, removed with its contents at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/jx_fonts_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes rel (folders made as needed) and returns its full path.
    std::string write(const std::string& rel, const std::string& text) const {
        std::string full = path + "/" + rel;
        for (size_t i = path.size() + 1; i < full.size(); ++i) {
            if (full[i] == '/') {
                mkdir(full.substr(0, i).c_str(), 0755);
            }
        }
        FILE* f = fopen(full.c_str(), "wb");
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return full;
    }

    std::string path;
};

class Errors {
public:
    Errors() { setErrorCallback(&Errors::record, this); }
    ~Errors() { setErrorCallback(nullptr, nullptr); }
    Errors(const Errors&) = delete;
    Errors& operator=(const Errors&) = delete;

    // Reports whose text contains part.
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& m : messages) {
            n += m.find(part) != std::string::npos;
        }
        return n;
    }

    // Reports whose text is exactly m.
    int countExact(const std::string& m) const {
        int n = 0;
        for (const std::string& s : messages) {
            n += s == m;
        }
        return n;
    }

    std::vector<std::string> messages;

private:
    static void record(void* data, ErrorCategory, int, char* msg) {
        static_cast<Errors*>(data)->messages.push_back(msg);
    }
};

// A CMap file body with the given blocks between the usual header and trailer.
inline std::string cmapText(const std::string& name, const std::string& body) {
    return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
           "12 dict begin\nbegincmap\n/CMapName /" +
           name + " def\n" + body +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\n"
           "end\nend\n";
}

#endif
