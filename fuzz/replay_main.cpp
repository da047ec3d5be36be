// Plain driver that feeds every file of the given folders (or files) to the fuzz entry point,
// so the seeds run under the sanitizers in an ordinary build. With --input-seconds N first, an
// input that takes more than N seconds of CPU fails the run, as a crash does: a hang is a fault
// too. CPU time, not the clock's: on a busy machine a quick input can wait for seconds.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

unsigned gInputSeconds = 0;
char gCurrent[4096];

void inputTookTooLong(int) {
    const char said[] = "replay: this input ran past its time limit: ";
    (void)!write(2, said, sizeof said - 1);
    (void)!write(2, gCurrent, strlen(gCurrent));
    (void)!write(2, "\n", 1);
    _exit(1);
}

// Counts the process's CPU time from now on; 0 stops the count.
void setCpuLimit(unsigned seconds) {
    itimerval limit{};
    limit.it_value.tv_sec = seconds;
    setitimer(ITIMER_PROF, &limit, nullptr);
}

void runFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    snprintf(gCurrent, sizeof gCurrent, "%s", p.c_str());
    setCpuLimit(gInputSeconds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    setCpuLimit(0);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--input-seconds") == 0) {
        gInputSeconds = (unsigned)strtoul(argv[2], nullptr, 10);
        signal(SIGPROF, inputTookTooLong);
        first = 3;
    }
    int count = 0;
    for (int i = first; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) {
                    runFile(e.path());
                    ++count;
                }
            }
        } else {
            runFile(p);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
