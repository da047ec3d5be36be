// Random names for temporary files and exported images.
#include "foundation/jx_utf8.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// One generator per thread, so names need no lock.
std::mt19937& threadGenerator() {
    // Built and seeded on a thread's first call, then kept until that thread ends, so later names
    // continue the same sequence.
    thread_local std::mt19937 generator = [] {
        std::random_device device("default");
        std::seed_seq seed{device(), device(), device(), device(),
                           device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return generator;
}

} // namespace

// Here n counts characters without the terminator, so out must hold n + 1 bytes.
void jx_generate_random_string(char* out, int n, char const* alphabet) {
    if (!out || n < 1)
        return;
    size_t size = alphabet ? strlen(alphabet) : 0;
    if (size == 0) {
        out[0] = '\0';
        return;
    }
    // Both bounds are inclusive, hence size - 1; the early return above keeps this from wrapping
    // for an empty alphabet.
    std::uniform_int_distribution<size_t> pick(0, size - 1);
    std::mt19937& generator = threadGenerator();
    for (int i = 0; i < n; i++)
        out[i] = alphabet[pick(generator)];
    out[n] = '\0';
}

void jx_get_rand_str(char* out, int n) {
    jx_generate_random_string(out, n,
                              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

void jx_path_get_rand_str(char* out, int n) {
    // With one letter case only, two names never differ by case alone.
    jx_generate_random_string(out, n, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

void jx_genRandomString(char* out, int n) {
    // Drawn from the per-thread generator as well: rand() shares one state across threads.
    if (!out || n < 1)
        return;
    static char const letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The kind is drawn first, so a given digit comes up with chance 1/30 and a given letter with
    // 1/78.
    std::uniform_int_distribution<int> pick(0, 2);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    std::mt19937& generator = threadGenerator();
    // Unlike jx_generate_random_string, n includes the terminator here: n = 8 gives 7 characters,
    // n = 1 an empty string.
    for (int i = 0; i < n - 1; i++) {
        int kind = pick(generator);
        out[i] = kind == 0   ? letters[letter(generator)]
                 : kind == 1 ? letters[26 + letter(generator)]
                             : letters[52 + digit(generator)];
    }
    out[n - 1] = '\0';
}
