// Whole-file reading and writing for the tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace jx_test {

// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file with the bytes.
void writeFile(const std::string& path, const std::string& bytes);
// The names in the folder, without "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

// Runs body where permissions hold: in this process when its user is not root; otherwise in a
// child process given a spare user id, which first owns the folder and all in it (and gives it
// back to root afterwards). Returns body's text ("" when all was as expected), or why the child
// failed.
std::string asUserWithoutPrivileges(const std::string& folder,
                                    const std::function<std::string()>& body);

} // namespace jx_test
