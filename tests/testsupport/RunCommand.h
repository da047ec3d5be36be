// Runs shell commands for the tests that drive the command-line tools and the oracles.
// Header-only.
#ifndef JX_TESTS_RUNCOMMAND_H
#define JX_TESTS_RUNCOMMAND_H

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace jx_test {

struct RunResult {
    int status; // the exit status, -1 when the command did not exit normally
    std::string out;
};

// The command's standard output and exit status.
inline RunResult run(const std::string& cmd) {
    RunResult r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        r.out.append(buf, n);
    }
    int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

// Single-quoted for the shell.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

} // namespace jx_test

#endif
