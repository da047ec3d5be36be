// Small PDF documents for the font-object tests: font dictionaries given as text become
// objects of an in-memory file, and a configuration is set up from a temporary file.
#ifndef JX_TESTS_FONTS_FONTDOCFIXTURE_H
#define JX_TESTS_FONTS_FONTDOCFIXTURE_H

#include "pdf/Stream.h"
#include "fonts/BuiltinFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fontdoc {

struct Obj {
    int num;
    std::string body;
};

inline std::string stream(const std::string& dictEntries, const std::string& data) {
    return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

// A file with a catalog (1), a page tree (2), one page (3) whose font resources are
// `fontResources`, and the given objects; offsets and the table are computed.
inline std::string buildPdf(const std::vector<Obj>& extra,
                            const std::string& fontResources = "<< >>") {
    std::vector<Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font " +
                fontResources + " >> >>"}};
    objs.insert(objs.end(), extra.begin(), extra.end());
    std::string out = "%PDF-1.4\n";
    std::map<int, size_t> offsets;
    int maxNum = 0;
    for (const Obj& o : objs) {
        offsets[o.num] = out.size();
        out += std::to_string(o.num) + " 0 obj\n" + o.body + "\nendobj\n";
        maxNum = o.num > maxNum ? o.num : maxNum;
    }
    size_t xrefPos = out.size();
    out += "xref\n0 " + std::to_string(maxNum + 1) + "\n0000000000 65535 f\r\n";
    for (int n = 1; n <= maxNum; ++n) {
        char line[32];
        auto it = offsets.find(n);
        snprintf(line, sizeof(line), "%010zu 00000 %c\r\n", it == offsets.end() ? 0 : it->second,
                 it == offsets.end() ? 'f' : 'n');
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xrefPos) + "\n%%EOF\n";
    return out;
}

// A document opened from bytes that live as long as it.
struct Doc {
    explicit Doc(const std::string& pdf) : bytes(pdf.begin(), pdf.end()) {
        Object noDict;
        noDict.initNull();
        doc = std::make_unique<PDFDoc>(
            new MemStream(bytes.data(), 0, (unsigned int)bytes.size(), &noDict));
    }
    XRef* xref() { return doc->getXRef(); }

    // The font made from object `num` (a font dictionary), tagged "F1".
    std::unique_ptr<GfxFont> font(int num) {
        Object obj;
        xref()->fetch(num, 0, &obj);
        std::unique_ptr<GfxFont> f;
        if (obj.isDict()) {
            char tag[] = "F1";
            f.reset(GfxFont::makeFont(xref(), tag, Ref{num, 0}, obj.getDict()));
        }
        obj.free();
        return f;
    }

    std::vector<char> bytes;
    std::unique_ptr<PDFDoc> doc;
};

// One font from its dictionary text (object 10) and further objects.
struct OneFont {
    explicit OneFont(const std::string& fontDict, const std::vector<Obj>& more = {})
        : doc(build(fontDict, more)), font(doc.font(10)) {}
    static std::string build(const std::string& fontDict, std::vector<Obj> more) {
        more.insert(more.begin(), Obj{10, fontDict});
        return buildPdf(more);
    }
    // Unicode text of one code of a simple font, as code points.
    std::vector<Unicode> text(unsigned char code) {
        char s[1] = {(char)code};
        return decode(s, 1);
    }
    std::vector<Unicode> decode(char* s, int len) {
        CharCode c;
        Unicode u[8];
        int n = 0;
        double dx, dy, ox = 0, oy = 0;
        font->getNextChar(s, len, &c, u, 8, &n, &dx, &dy, &ox, &oy);
        return std::vector<Unicode>(u, u + (n > 0 ? n : 0));
    }
    Doc doc;
    std::unique_ptr<GfxFont> font;
};

// A configuration path for an absolute path: the configuration puts its own folder (/tmp)
// in front of the paths it reads.
inline std::string cfgPath(const std::string& absolute) {
    return "/.." + absolute;
}

// The process-wide configuration for one test, from configuration text (empty: defaults).
// The file lies in /tmp: paths in it go through cfgPath.
class ConfigScope {
public:
    explicit ConfigScope(const std::string& configText = "") {
        char name[] = "/tmp/jxfontcfgXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            ssize_t written = write(fd, configText.data(), configText.size());
            (void)written; // a short file only loses settings the test then misses
            close(fd);
            path = name;
        }
        initBuiltinFontTables();
        saved = globalParams;
        globalParams = new GlobalParams(path.c_str());
        initBuiltinFontTables();
    }
    ~ConfigScope() {
        delete globalParams;
        globalParams = saved;
        initBuiltinFontTables();
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;

private:
    std::string path;
    GlobalParams* saved;
};

// The configuration the program ships, with the CMaps and cidToUnicode files the build puts
// beside the test binaries, installed process-wide for one scope. Nothing is installed, and
// available() is false, when those files are not built.
class ShippedConfigScope {
public:
    ShippedConfigScope() {
        const std::string folder =
            std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/";
        if (access((folder + "cmapfile").c_str(), R_OK) != 0 ||
            access((folder + "cidToUnicode/Adobe-Japan1.cidToUnicode").c_str(), R_OK) != 0) {
            return;
        }
        initBuiltinFontTables();
        saved = globalParams;
        params = new GlobalParams((folder + "cmapfile").c_str());
        globalParams = params;
        initBuiltinFontTables();
    }
    ~ShippedConfigScope() {
        if (params) {
            globalParams = saved;
            delete params;
            initBuiltinFontTables();
        }
    }
    ShippedConfigScope(const ShippedConfigScope&) = delete;
    ShippedConfigScope& operator=(const ShippedConfigScope&) = delete;

    bool available() const { return params != nullptr; }
    GlobalParams* get() const { return params; }

private:
    GlobalParams* params = nullptr;
    GlobalParams* saved = nullptr;
};

inline std::string writeTempFile(const std::string& text) {
    char name[] = "/tmp/jxfontdataXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        return "";
    }
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return ok ? name : "";
}

} // namespace fontdoc

#endif

namespace fontdoc {

// A cidToUnicode file (one hexadecimal value per CID line) made by inverting a Unicode CMap
// of the collection (such as UniJIS-UTF32-H): the lowest code of each CID wins. Empty when the
// CMap cannot be read.
inline std::string makeCidToUnicodeFile(const std::string& unicodeCMap) {
    std::ifstream in(unicodeCMap);
    if (!in) {
        return "";
    }
    std::vector<unsigned> byCid;
    auto put = [&](unsigned cid, unsigned u) {
        if (cid >= 0x10000) {
            return;
        }
        if (cid >= byCid.size()) {
            byCid.resize(cid + 1, 0);
        }
        if (!byCid[cid] || u < byCid[cid]) {
            byCid[cid] = u;
        }
    };
    std::string line;
    while (std::getline(in, line)) {
        unsigned lo, hi, cid;
        if (sscanf(line.c_str(), "<%x> <%x> %u", &lo, &hi, &cid) == 3) {
            for (unsigned u = lo; u <= hi && u - lo < 0x10000; ++u) {
                put(cid + (u - lo), u);
            }
        } else if (sscanf(line.c_str(), "<%x> %u", &lo, &cid) == 2) {
            put(cid, lo);
        }
    }
    std::string text;
    char buf[16];
    for (unsigned u : byCid) {
        snprintf(buf, sizeof(buf), "%04x\n", u);
        text += buf;
    }
    return writeTempFile(text);
}

} // namespace fontdoc
