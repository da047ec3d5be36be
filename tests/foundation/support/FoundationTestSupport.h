// Fixtures of the foundation tests: each test runs inside its own autorelease pool and must
// leave no JX object alive; tests that write files also get a fresh folder.
#pragma once

#include "foundation/JXString.h"
#include "testsupport/Files.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace jx_test {

// The writers take mutable C strings.
inline char* C(const char* s) {
    return const_cast<char*>(s);
}

class PooledTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int64_t live_ = 0;
};

// A folder of its own for each test, removed with its content afterwards.
class FolderTest : public PooledTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// A file writer of type W over a new file at p.
template <class W> W* openWriter(const std::string& p, bool bom) {
    JXString* s = new JXString(static_cast<long>(-1), p.c_str());
    W* w = new W(s, bom);
    s->release(true);
    return w;
}

// Runs the calls on a fresh writer over a new file at p and returns the bytes written.
template <class W>
std::string writtenTo(const std::string& p, const std::function<void(W*)>& calls, bool bom) {
    W* w = openWriter<W>(p, bom);
    EXPECT_TRUE(w->isOk());
    calls(w);
    w->closeFile();
    EXPECT_FALSE(w->hasError());
    w->release(true);
    return readFile(p);
}

} // namespace jx_test
