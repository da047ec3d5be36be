// Temporary folders, written pictures and small file helpers for the image tests.
#ifndef JX_TESTS_IMAGE_IMAGETESTSUPPORT_H
#define JX_TESTS_IMAGE_IMAGETESTSUPPORT_H

#include <gtest/gtest.h>
#include <string>
#include <vector>

class JXString;

namespace jx_test {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

std::vector<unsigned char> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool fileExists(const std::string& path);

// The string's UTF-8 text; "" for null.
std::string pathOf(JXString* s);

// RGBA pixels of a written picture, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    // False for an empty path or a file that does not load.
    bool load(const std::string& path);
    const unsigned char* at(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

// Runs each test inside an autorelease pool, with a fresh folder for the pictures it writes.
class PictureFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir tmp;
    std::string dir;            // the folder, without a trailing slash
    JXString* folder = nullptr; // the same path, for the calls that take a string
};

} // namespace jx_test

#endif
