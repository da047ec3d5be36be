/*
 * Gives the tests simple file access and a way to run a check under a user whom file permissions
 * really bind. The first three functions are plain wrappers; asUserWithoutPrivileges forks, and
 * the child sends its findings back as text through a pipe.
 */
#include "testsupport/Files.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace jx_test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no particular order, so sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Root passes most permission checks, hence the change of user. In the child, changes that body
// makes to memory, including recorded gtest failures, are lost to the parent, so only the returned
// text counts.
std::string asUserWithoutPrivileges(const std::string& folder,
                                    const std::function<std::string()>& body) {
    if (geteuid() != 0)
        return body();
    const unsigned spare = 4299;
    auto owner = [&](unsigned id) {
        std::string command =
            "chown -R " + std::to_string(id) + ":" + std::to_string(id) + " '" + folder + "'";
        return system(command.c_str()) == 0;
    };
    int ends[2];
    if (!owner(spare) || pipe(ends) != 0)
        return "cannot hand " + folder + " to another user";
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        // The groups must go first: after setuid the process may no longer change them.
        std::string text = setgroups(0, nullptr) == 0 && setgid(spare) == 0 && setuid(spare) == 0
                               ? body()
                               : "cannot become another user";
        ssize_t written = write(ends[1], text.data(), text.size());
        // _exit skips exit handlers and the flushing of output buffers copied from the parent.
        _exit(written == (ssize_t)text.size() ? 0 : 1);
    }
    // While the parent holds this end open, the read loop below would never see the end of the
    // data.
    close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, (size_t)n);
    close(ends[0]);
    int status = -1;
    // Waiting comes after reading, since a child with more text than the pipe holds would block on
    // its write.
    waitpid(child, &status, 0);
    owner(0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += " (the other user's process ended with status " + std::to_string(status) + ")";
    return text;
}

} // namespace jx_test
