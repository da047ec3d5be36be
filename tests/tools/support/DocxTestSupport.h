// Helpers of the Text to Word tests: shell runs, scratch folders and docx inspection.
#pragma once

#include "testsupport/Files.h"

#include <string>
#include <vector>

namespace t2w {

// Standard output of the command; the exit status goes to *status when given.
std::string run(const std::string& command, int* status = nullptr);
using jx_test::readFile;
using jx_test::writeFile;
// A new empty folder under the system's temporary folder, removed by the destructor.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::string path;
};
// Makes the test executable's folder see the resource folder beside the program, where the
// Word templates are looked up.
void linkResourceBundle();
// One part of the package, or "" when it is missing.
std::string part(const std::string& docx, const std::string& name);
// Every entry name of the package.
std::vector<std::string> entries(const std::string& docx);
// The texts of the w:t elements of word/document.xml, in order, unescaped.
std::vector<std::string> runTexts(const std::string& documentXml);
// The file names in a folder.
std::vector<std::string> listDir(const std::string& folder);

} // namespace t2w
