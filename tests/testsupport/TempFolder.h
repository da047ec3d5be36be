// A fresh folder for one test under the system's temporary folder, removed afterwards.
// Header-only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace jx_test {

struct TempFolder {
    std::filesystem::path path;

    // Named after the prefix and the running test, with a unique ending, so that test programs
    // running side by side, from one build or from several, never share a folder.
    explicit TempFolder(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() /
             (prefix + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
              ".XXXXXX"))
                .string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder like " << pattern;
        }
        path = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const char* name) const { return (path / name).string(); }
};

} // namespace jx_test
