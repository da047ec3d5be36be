/*
 * Provides image tests with a scratch directory, whole-file reading and writing, and pictures
 * decoded to RGBA bytes. The fixture opens an autorelease pool before creating its folder string
 * and undoes both in reverse order. A file that cannot be opened reads as empty, just like an
 * empty one.
 */
#include "support/ImageTestSupport.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "image/ImageLoaders.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx_test {

TempDir::TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array. If it fails, /tmp
    // itself is used, and the destructor then returns early rather than delete what is there.
    char pattern[] = "/tmp/jx_image_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_dir = made ? made : "/tmp";
}

TempDir::~TempDir() {
    if (m_dir == "/tmp")
        return;
    if (DIR* d = opendir(m_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                unlink(path(name).c_str());
        }
        closedir(d);
    }
    rmdir(m_dir.c_str());
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string pathOf(JXString* s) {
    return s ? s->UTF8String() : "";
}

bool Picture::load(const std::string& path) {
    agg::rendering_buffer rb;
    if (path.empty() || !agg_load_image_rgba32(path.c_str(), rb, 0)) {
        return false;
    }
    width = (int)rb.width();
    height = (int)rb.height();
    // Copies 4 bytes per pixel, so 10 by 5 takes 200, before the loader's buffer is freed.
    rgba.assign(rb.buf(), rb.buf() + (size_t)width * height * 4);
    free(rb.buf());
    return true;
}

void PictureFolderTest::SetUp() {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    dir = tmp.path("x");
    // Drops the separator and the one-letter name, leaving the directory's own path.
    dir.resize(dir.size() - 2);
    folder = new JXString("%s", dir.c_str());
}

void PictureFolderTest::TearDown() {
    folder->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

} // namespace jx_test
