#include "foundation/JXWorkFiles.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes of the output's name kept in a work name: with the rest of the name it stays well
// below the 255 bytes a file name may have.
constexpr size_t kNameBytes = 128;
constexpr const char kWorkTag[] = ".jxwork-";
constexpr const char kTempTag[] = "vivizozovavari-";

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "." + the output's name, cut before a UTF-8 continuation byte, + ".jxwork-".
std::string fixedPart(const std::string& outputPath) {
    std::string name = nameOf(outputPath);
    if (name.size() > kNameBytes) {
        size_t cut = kNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + kWorkTag;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// The process id of an entry named fixed + id + "-" + 1 to 32 letters and digits (+ ".tmp"),
// or 0 when the name is not of that form.
pid_t idInName(const char* name, const std::string& fixed) {
    if (strncmp(name, fixed.c_str(), fixed.size()) != 0)
        return 0;
    const char* p = name + fixed.size();
    long id = 0;
    int digits = 0;
    for (; isdigit(static_cast<unsigned char>(*p)) && digits < 10; ++p, ++digits)
        id = id * 10 + (*p - '0');
    if (digits == 0 || *p != '-' || id <= 0 || id > 0x7fffffffL)
        return 0;
    ++p;
    int letters = 0;
    for (; isalnum(static_cast<unsigned char>(*p)) && letters < 32; ++p, ++letters) {
    }
    if (letters == 0 || (*p != '\0' && strcmp(p, ".tmp") != 0))
        return 0;
    return static_cast<pid_t>(id);
}

// A process that cannot be signalled for lack of permission still exists.
bool processIsGone(pid_t id) {
    return id != getpid() && kill(id, 0) != 0 && errno == ESRCH;
}

void removeStale(const std::string& folder, const std::string& fixed) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> stale;
    int fd = dirfd(dir);
    while (struct dirent* entry = readdir(dir)) {
        pid_t id = idInName(entry->d_name, fixed);
        struct stat st;
        if (id == 0 || fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != geteuid() || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        if (processIsGone(id))
            stale.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : stale)
        JXFileManagerDeleteItem(inFolder(folder, name).c_str());
}

} // namespace

std::string JXWorkNameForOutput(const std::string& outputPath) {
    return inFolder(folderOf(outputPath), fixedPart(outputPath)) + std::to_string(getpid()) + "-";
}

std::string JXWorkFolderForOutput(const std::string& outputPath) {
    std::string pattern = JXWorkNameForOutput(outputPath) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) { // mode 0700
        JXFileNoteWriteError(errno);
        return std::string();
    }
    return buffer.data();
}

void JXWorkFilesRemoveStale(const std::string& outputPath) {
    removeStale(folderOf(outputPath), fixedPart(outputPath));
}

std::string JXWorkTempFolderPrefix() {
    return kTempTag + std::to_string(getpid()) + "-";
}

void JXWorkTempFoldersRemoveStale(const std::string& folder) {
    removeStale(folder, kTempTag);
}
