// Helpers of the Word page-object tests: a leak-checked pool per test, writer output captured
// as text, and path runs built the way the page parser builds them.
#pragma once

#include "foundation/JXGeometry.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxRunPath.h"

#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

class JXArray;
class JXDocxRunText;
class JXTextFileWriter;
class JXXMLFileWriter;

namespace wordtest {

// Opens an autorelease pool around each test and fails the test when a JX object leaks.
class WordTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int64_t live_ = 0;
};

// Tests of the HTML writers: the command line's Word options are in place, in the layout the
// test sets.
class HTMLWriterTest : public WordTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void setLayout(int layout) { options_.wordOptions->htmlLayoutMode = layout; }
    // The markup one object writes, as the last of its page when asked.
    static std::string htmlOf(JXDocxObject* object, bool last = false);

    JXPDFOptions options_;
};

// The markup the body writes, tabs and line breaks removed. The prefixes w, v, o, w10 and r
// are bound and not declared.
std::string xmlOf(const std::function<void(JXXMLFileWriter*)>& body);
// The text the body writes.
std::string txtOf(const std::function<void(JXTextFileWriter*)>& body);

struct Paint {
    bool filled = false;
    bool stroked = true;
    float weight = 1.0f;
    // 0..255 components.
    int fill[3] = {0, 0, 0};
    int stroke[3] = {0, 0, 0};
};

// A path run of a copy of the path, classified, its style record's box set to the run's box.
// The caller releases it.
JXDocxRunPath* makeRunPath(JXPath* path, const Paint& paint, int scanIndex);
// A path run through the points (closed when asked), classified, with its style record's box
// set to the run's bounding box. The caller releases it.
JXDocxRunPath* makePath(const std::vector<JXPoint>& points, bool closed, const Paint& paint,
                        int scanIndex);
JXDocxRunPath* makeRect(float x, float y, float w, float h, const Paint& paint, int scanIndex);
JXDocxRunPath* makeLine(float x1, float y1, float x2, float y2, const Paint& paint, int scanIndex);
Paint filledWith(int r, int g, int b);
Paint strokedWith(float weight, int r = 0, int g = 0, int b = 0);

// A new array holding the objects (each retained by the array).
// A one-character glyph run of the given width on the baseline y, as the page parser makes it:
// the glyph box reaches 0.75 em above the baseline and 0.25 em below it.
JXDocxRunText* makeGlyph(const char* c, float x, float y, float width, float em);

// A text run from x0 to x1 with its top at y, the given height and its baseline at 80 % of it,
// 10 points in the font, a blank of the given width. Its drawing and text index is *scan,
// which grows by 2: runs made one after another continue in the text but are never merged.
// The caller releases it.
JXDocxRunText* makeTextRun(const char* text, float x0, float x1, float y, float height,
                           const char* font, float blank, int* scan);

JXArray* arrayOf(std::initializer_list<JXObject*> objects);
// Count of occurrences of the needle.
int countOf(const std::string& haystack, const std::string& needle);
// The lines, each ended by a line feed.
std::string joined(const std::vector<std::string>& lines);

} // namespace wordtest
