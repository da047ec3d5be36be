/*
 * Turns plain page descriptions into small PDF files, converts them with the command-line program
 * and reads the output back as text, so that a test can compare a whole conversion by its cells. A
 * test creates an ExcelFolder, writes the bytes from MakePdf into it, calls Convert, and reads the
 * result with ReadCSV or ZipPart. The folder is deleted along with its object, so results must be
 * read before it goes out of scope.
 */
#include "ExcelTestSupport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace jx_test {

// The test name and process id keep test processes running side by side apart. The name comes from
// the running test, so a folder can be created only inside one, and a second folder in the same
// test would get the same path and empty it.
ExcelFolder::ExcelFolder() {
    std::string name = std::string("jxexcel-") +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                       std::to_string(getpid());
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ExcelFolder::~ExcelFolder() {
    // With an error code the removal does not throw on a file system error; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Parentheses delimit a PDF string and a backslash starts an escape, so each gets a backslash in
// front: "a(b" becomes "a\(b".
static std::string escapePdf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string MakePdf(const std::vector<PageSpec>& pages) {
    PdfBuilder b;
    int n = (int)pages.size();
    // 1 catalog, 2 page tree, 3 font, then a page and its content for each page.
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Page i is object 4 + 2 * i and its content the next number, so the second page is object 6
    // with content 7. The loop below must number them the same way.
    for (int i = 0; i < n; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                   "/WinAnsiEncoding >>");
    for (int i = 0; i < n; ++i) {
        const PageSpec& p = pages[(size_t)i];
        std::ostringstream content;
        // Rules come before texts in the content, so every text is painted after them.
        for (const auto& r : p.rules)
            content << "0.5 w " << r.x1 << " " << r.y1 << " m " << r.x2 << " " << r.y2 << " l S\n";
        for (const auto& t : p.texts) {
            // The colour is set anew for each text, since it would otherwise carry over from the
            // one before. Red wins over gray.
            if (t.red)
                content << "1 0 0 rg ";
            else
                content << t.gray << " g ";
            // Tm places each text on its own, independent of the previous one. The matrix 0 1 -1 0
            // turns it a quarter counterclockwise about its starting point.
            content << "BT /F1 " << t.size << " Tf " << (t.turned ? "0 1 -1 0 " : "1 0 0 1 ") << t.x
                    << " " << t.y << " Tm (" << escapePdf(t.text) << ") Tj ET\n";
        }
        // The box is given by its corners, not its size: left 357 with width 255 gives a right
        // edge of 612.
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [" + std::to_string(p.left) +
                                   " " + std::to_string(p.bottom) + " " +
                                   std::to_string(p.left + p.width) + " " +
                                   std::to_string(p.bottom + p.height) + "] /Rotate " +
                                   std::to_string(p.rotate) +
                                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "", content.str());
    }
    return b.finish();
}

RunResult Convert(const std::string& pdf, const std::string& output, const std::string& format,
                  const std::string& extra) {
    // Paths are quoted for the shell, while extra goes in as it is, so that it can hold several
    // options. Error output is merged into the captured text.
    std::string cmd = std::string(JX_BIN_DIR) + "/VIVIZOzovavari -a VAD2Ivivi -i " + quote(pdf) +
                      " -o " + quote(output) + " -f " + format + " " + extra + " 2>&1";
    return run(cmd);
}

// Decodes little-endian UTF-16 to UTF-8, then splits it at tabs and line breaks outside quotes. A
// missing or empty file gives no rows.
std::vector<std::vector<std::string>> ReadCSV(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Spreadsheets tell the encoding by the byte-order mark: a sheet without it reads as one
    // field that says so.
    if (!bytes.empty() && bytes.compare(0, 2, "\xFF\xFE") != 0)
        return {{"(no byte-order mark)"}};
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned u = (unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8);
        if (u < 0x80) {
            text += (char)u;
        } else if (u < 0x800) {
            text += (char)(0xC0 | (u >> 6));
            text += (char)(0x80 | (u & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: the euro sign, 0x20AC, becomes E2 82 AC.
            text += (char)(0xE0 | (u >> 12));
            text += (char)(0x80 | ((u >> 6) & 0x3F));
            text += (char)(0x80 | (u & 0x3F));
        }
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one, and the extra step skips its second
            // half. This must be tested before the closing quote, or the field would end there.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            // A quote opens a quoted field only at its start; later in an unquoted field it is
            // kept as text.
            quoted = true;
        } else if (c == '\t') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            // A blank line becomes a row with one empty field, so row positions are kept.
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

std::string ZipPart(const std::string& zip, const std::string& part) {
    // Error messages are discarded, so that they cannot be mistaken for the content of the part.
    return run("unzip -p " + quote(zip) + " " + quote(part) + " 2>/dev/null").out;
}

} // namespace jx_test
