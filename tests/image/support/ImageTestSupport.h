// Temporary folders and small file helpers for the image tests.
#ifndef JX_TESTS_IMAGE_IMAGETESTSUPPORT_H
#define JX_TESTS_IMAGE_IMAGETESTSUPPORT_H

#include <string>
#include <vector>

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

} // namespace jx_test

#endif
