// The installed faces that the tests which measure text need. scripts/install-deps installs
// them; a test that needs one the machine lacks skips before it makes anything, so that the
// skip leaves no object behind for the leak checks.
#pragma once

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace jx_test {

// Whether Fontconfig lists a face of the family under that very name (no substitute).
bool faceInstalled(const std::string& family);
// The first of the families that is not installed; "" when all are.
std::string missingFace(std::initializer_list<const char*> families);

} // namespace jx_test

// Skips the running test unless every family named is installed: first in a test body.
#define JX_REQUIRE_FACES(...)                                                                  \
    do {                                                                                       \
        const std::string jxMissing_ = jx_test::missingFace({__VA_ARGS__});                    \
        if (!jxMissing_.empty())                                                               \
            GTEST_SKIP() << jxMissing_ << " is not installed (scripts/install-deps installs it)"; \
    } while (0)
