// Whole-file reading and writing for the tests.
#pragma once

#include <string>

namespace jx_test {

// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file with the bytes.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace jx_test
