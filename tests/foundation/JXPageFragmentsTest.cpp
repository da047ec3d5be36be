// Page fragments: written through a writer into memory, waiting in memory up to the budget and
// in files beyond it, handed over once, and failures of the file path reported.
#include "foundation/JXPageFragments.h"

#include "foundation/JXXMLFileWriter.h"
#include "support/FoundationTestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using jx_test::C;
using jx_test::readFile;

class JXPageFragmentsTest : public jx_test::FolderTest {
protected:
    static JXFragmentBuffer fragment(const std::string& text) {
        JXFragmentBuffer b;
        FILE* f = b.open();
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return b;
    }
    static std::string text(const JXFragmentBuffer& b) { return std::string(b.data(), b.size()); }
    std::vector<std::string> entries() const { return jx_test::folderEntries(dir_); }
};

TEST_F(JXPageFragmentsTest, AWriterFillsTheBufferAsItWouldAFile) {
    JXFragmentBuffer b;
    auto* w = new JXXMLFileWriter();
    w->initWithStream(b.open());
    ASSERT_TRUE(w->isOk());
    w->depth = 3;
    w->writeStartElement(C("w:p"));
    w->writeCharacters(C("a<b"));
    w->writeEndElement();
    w->closeFile();
    EXPECT_FALSE(w->hasError());
    w->release(true);

    std::string path = this->path("same.xml");
    auto* f = jx_test::openWriter<JXXMLFileWriter>(path, false);
    f->depth = 3;
    f->writeStartElement(C("w:p"));
    f->writeCharacters(C("a<b"));
    f->writeEndElement();
    f->closeFile();
    f->release(true);
    EXPECT_EQ(text(b), readFile(path));
    EXPECT_NE(text(b).find("a&lt;b"), std::string::npos);
}

// Within the budget fragments wait in memory; the one that would pass it waits in its file,
// which goes when the fragment is taken. Taking hands a fragment over once.
TEST_F(JXPageFragmentsTest, MemoryUpToTheBudgetThenFiles) {
    JXPageFragmentQueue queue(10);
    ASSERT_TRUE(queue.put(3, fragment("333333"), path("page-3")));
    ASSERT_TRUE(queue.put(2, fragment("2222"), path("page-2")));
    ASSERT_TRUE(queue.put(1, fragment("1"), path("page-1")));
    EXPECT_FALSE(queue.waitsInFile(3));
    EXPECT_FALSE(queue.waitsInFile(2));
    EXPECT_TRUE(queue.waitsInFile(1));
    EXPECT_EQ(queue.memoryBytes(), 10u);
    EXPECT_EQ(entries(), std::vector<std::string>{"page-1"});

    struct Expect {
        int position;
        const char* bytes;
        size_t memoryAfter;
    } order[] = {{1, "1", 10}, {2, "2222", 6}, {3, "333333", 0}};
    for (const auto& e : order) {
        JXFragmentBuffer out;
        ASSERT_EQ(queue.take(e.position, &out), JXPageFragmentQueue::Take::Taken) << e.position;
        EXPECT_EQ(text(out), e.bytes);
        EXPECT_EQ(queue.memoryBytes(), e.memoryAfter);
        EXPECT_FALSE(queue.contains(e.position));
        EXPECT_EQ(queue.take(e.position, &out), JXPageFragmentQueue::Take::Missing);
    }
    EXPECT_TRUE(entries().empty());

    // A fragment larger than the whole budget never waits in memory, however little waits.
    JXPageFragmentQueue small(4);
    ASSERT_TRUE(small.put(1, fragment("12345"), path("big")));
    EXPECT_TRUE(small.waitsInFile(1));
    EXPECT_EQ(small.memoryBytes(), 0u);
}

TEST_F(JXPageFragmentsTest, FileFailuresAreReportedAndNothingIsLeft) {
    JXPageFragmentQueue queue(0);
    // A missing folder is made with the first file that needs it; where a file stands in its
    // place, the page is not kept.
    ASSERT_TRUE(queue.put(3, fragment("three"), path("made/page-3")));
    EXPECT_TRUE(queue.waitsInFile(3));
    JXFragmentBuffer three;
    ASSERT_EQ(queue.take(3, &three), JXPageFragmentQueue::Take::Taken);
    EXPECT_EQ(std::string(three.data(), three.size()), "three");
    ASSERT_EQ(rmdir(path("made").c_str()), 0);
    { std::ofstream blocker(path("blocked")); }
    EXPECT_FALSE(queue.put(1, fragment("one"), path("blocked/page-1")));
    EXPECT_FALSE(queue.contains(1));
    ASSERT_EQ(remove(path("blocked").c_str()), 0);
    // A file that went away cannot be read back.
    ASSERT_TRUE(queue.put(2, fragment("two"), path("page-2")));
    ASSERT_EQ(remove(path("page-2").c_str()), 0);
    JXFragmentBuffer out;
    EXPECT_EQ(queue.take(2, &out), JXPageFragmentQueue::Take::Unreadable);
    EXPECT_FALSE(queue.contains(2));
    // What still waits at the end is removed with the queue.
    {
        JXPageFragmentQueue left(0);
        ASSERT_TRUE(left.put(1, fragment("x"), path("page-x")));
        ASSERT_TRUE(left.put(2, fragment("y"), path("page-y")));
        EXPECT_EQ(entries().size(), 2u);
    }
    EXPECT_TRUE(entries().empty());
}

} // namespace
