// Whole-file reading and writing for the tests.
#pragma once

#include <string>
#include <vector>

namespace jx_test {

// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file with the bytes.
void writeFile(const std::string& path, const std::string& bytes);
// The names in the folder, without "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace jx_test
