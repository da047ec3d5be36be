/*
 * Runs shell commands and turns their output into strings the tests can check. The docx readers
 * pass the package to unzip through run, and the scratch folder's destructor uses the same call to
 * delete its tree. Text is then pulled out of the XML by plain string search, without a parser.
 */
#include "support/DocxTestSupport.h"

#include "testsupport/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace t2w {

std::string run(const std::string& command, int* status) {
    // Only success matters to the callers: 0 exactly when the command exited with 0.
    jx_test::RunResult r = jx_test::run(command);
    if (status != nullptr) {
        *status = r.status;
    }
    return r.out;
}

ScratchDir::ScratchDir() {
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && tmp[0] ? tmp : "/tmp") + "/t2wXXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // On failure path stays empty, which the destructor takes as nothing to remove.
    if (mkdtemp(buf.data()) != nullptr) {
        path = buf.data();
    }
}

ScratchDir::~ScratchDir() {
    if (!path.empty()) {
        run("rm -rf '" + path + "'");
    }
}

void linkResourceBundle() {
    char exe[4096];
    // readlink adds no terminator; the byte held back leaves room for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return;
    }
    exe[n] = '\0';
    std::string folder(exe);
    folder = folder.substr(0, folder.rfind('/'));
    std::string link = folder + "/Resources.bundle";
    struct stat st;
    // lstat looks at the link itself, so even a dangling one counts as present.
    if (lstat(link.c_str(), &st) != 0) {
        // Another test process may create it at the same moment; either link serves.
        (void)symlink(JX_BIN_DIR "/Resources.bundle", link.c_str());
    }
}

std::string part(const std::string& docx, const std::string& name) {
    return run("unzip -p '" + docx + "' '" + name + "' 2>/dev/null");
}

std::vector<std::string> entries(const std::string& docx) {
    std::vector<std::string> names;
    std::stringstream s(run("unzip -Z1 '" + docx + "' 2>/dev/null"));
    std::string line;
    while (std::getline(s, line)) {
        names.push_back(line);
    }
    return names;
}

namespace {

// A single pass, so decoded text is not decoded again: "&amp;lt;" becomes "&lt;", not "<".
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        std::string entity = text.substr(i + 1, end - i - 1);
        out += entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" : "\"";
        i = end;
    }
    return out;
}

} // namespace

std::vector<std::string> runTexts(const std::string& xml) {
    std::vector<std::string> texts;
    size_t pos = 0;
    while ((pos = xml.find("<w:t", pos)) != std::string::npos) {
        char next = xml[pos + 4];
        // "<w:t" also begins tags such as <w:tbl> and <w:tab/>; the next character tells them
        // apart.
        if (next != '>' && next != ' ' && next != '/') {
            pos += 4;
            continue;
        }
        size_t open = xml.find('>', pos);
        // A self-closing element still yields an empty string, keeping its place in the order.
        if (xml[open - 1] == '/') {
            texts.emplace_back();
            pos = open;
            continue;
        }
        size_t close = xml.find("</w:t>", open);
        // For "<w:t>Hi</w:t>", open is 4 and close is 7, which leaves 2 characters.
        texts.push_back(unescape(xml.substr(open + 1, close - open - 1)));
        pos = close;
    }
    return texts;
}

std::vector<std::string> listDir(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list; names come in readdir's order, unsorted.
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(d);
    }
    return names;
}

} // namespace t2w
