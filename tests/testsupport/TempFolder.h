// A fresh folder for one test under the system's temporary folder, removed afterwards.
// Header-only.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace jx_test {

struct TempFolder {
    std::filesystem::path path;

    // Named after the prefix and the running test, so that test programs running side by side
    // never share a folder.
    explicit TempFolder(const std::string& prefix) {
        path =
            std::filesystem::temp_directory_path() /
            (prefix + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const char* name) const { return (path / name).string(); }
};

} // namespace jx_test
