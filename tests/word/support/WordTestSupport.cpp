/*
 * Brackets each test with a live-object count and an autorelease pool, builds path and text runs
 * as input, and captures what the writers put out. The path builders narrow down to one: makeRect
 * and makeLine call makePath, which draws the points and hands the path to makeRunPath. The
 * capture functions let a writer fill a temporary file, release the writer and only then read the
 * text back. What a builder returns belongs to the test, which has to release it before the count
 * is compared.
 */
#include "support/WordTestSupport.h"

#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXColor.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxPackage.h"
#include "scan/JXPDFLineUtilities.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace wordtest {

// The count is taken before the pool opens and compared after it closes, so objects that were
// merely autoreleased do not show up as leaks.
void WordTest::SetUp() {
    live_ = JXObjectLiveCount();
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
}

void WordTest::TearDown() {
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    EXPECT_EQ(JXObjectLiveCount(), live_) << "a JX object leaked";
}

void HTMLWriterTest::SetUp() {
    WordTest::SetUp();
    options_.wordOptions = new JXDED2IdirOptions();
    JXDocxManager::SharedInstance()->options = &options_;
}

// The manager holds a bare pointer to a member of this fixture, so it is cleared before the
// fixture goes away.
void HTMLWriterTest::TearDown() {
    JXDocxManager::SharedInstance()->options = nullptr;
    WordTest::TearDown();
}

std::string HTMLWriterTest::htmlOf(JXDocxObject* object, bool last) {
    char name[] = "/tmp/jx-html-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    JXString* path = new JXString(-1, name);
    auto* w = new JXHTMLFileWriter(path, false);
    object->writeWithWriter_HTML(w, last);
    // Checked before the document is ended, so the names found are those the object itself left
    // open.
    EXPECT_TRUE(w->elementNames.empty()) << "elements left open";
    w->writeEndDocument();
    w->release();
    path->release();
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    unlink(name);
    return all.str();
}

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The descriptor is closed at once because the writers open the file by its path. Declared first
// in a function, the object is destroyed last, after the text has been read.
struct TempFile {
    TempFile() {
        char pattern[] = "/tmp/jxwordtestXXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
        }
        path = pattern;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

} // namespace

std::string xmlOf(const std::function<void(JXXMLFileWriter*)>& body) {
    TempFile file;
    JXString* path = new JXString(-1, file.path.c_str());
    auto* w = new JXXMLFileWriter(path, false);
    // The prefixes of the document the page is pasted into.
    JXDocxSetDocumentPrefixes(w);
    w->pushNamespaceStack();
    body(w);
    EXPECT_EQ(w->depth, 0) << "the writer left elements open";
    w->closeFile();
    w->release();
    path->release();
    std::string flat;
    // Drops line feeds and tabs inside text as well as those of the layout; spaces stay.
    for (char c : readAll(file.path)) {
        if (c != '\n' && c != '\t') {
            flat += c;
        }
    }
    return flat;
}

// Unlike xmlOf, gives the file's bytes unchanged, line breaks and tabs included.
std::string txtOf(const std::function<void(JXTextFileWriter*)>& body) {
    TempFile file;
    JXString* path = new JXString(-1, file.path.c_str());
    auto* w = new JXTextFileWriter(path, false);
    body(w);
    w->closeFile();
    w->release();
    path->release();
    return readAll(file.path);
}

JXDocxRunPath* makeRunPath(JXPath* path, const Paint& paint, int scanIndex) {
    auto* info = new JXDocxPathInfo();
    info->filled = paint.filled;
    info->stroked = paint.stroked;
    info->strokeweight = paint.weight;
    auto* fill = new JXColor(paint.fill[0], paint.fill[1], paint.fill[2], 255);
    auto* stroke = new JXColor(paint.stroke[0], paint.stroke[1], paint.stroke[2], 255);
    info->setFillcolor(fill);
    info->setStrokecolor(stroke);
    // The record keeps its own references to the colours, so the local ones can go.
    fill->release();
    stroke->release();
    auto* run = new JXDocxRunPath();
    run->setPdfScanIndex(scanIndex);
    run->setPictInfo(info);
    run->setRunJXPath(path);
    // Read only after setRunJXPath, as the bounds come from the path.
    JXRect box = run->boundingBox;
    info->displayX = box.origin.x;
    info->displayY = box.origin.y;
    info->displayWidth = box.size.width;
    info->displayHeight = box.size.height;
    JXArray* points = JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(path);
    run->setRunLinePointArray(points);
    points->release();
    info->release();
    return run;
}

// The first point starts the path and each later one adds a line, so the points form a single
// subpath.
JXDocxRunPath* makePath(const std::vector<JXPoint>& points, bool closed, const Paint& paint,
                        int scanIndex) {
    JXPath* path = new JXPath();
    for (size_t i = 0; i < points.size(); i++) {
        if (i == 0) {
            path->moveTo(points[i]);
        } else {
            path->lineTo(points[i]);
        }
    }
    if (closed) {
        path->close(true);
    }
    JXDocxRunPath* run = makeRunPath(path, paint, scanIndex);
    path->release();
    return run;
}

// The start point is repeated before closing: x 10, y 20, w 30, h 40 runs (10,20), (40,20),
// (40,60), (10,60), (10,20).
JXDocxRunPath* makeRect(float x, float y, float w, float h, const Paint& paint, int scanIndex) {
    return makePath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, true, paint,
                    scanIndex);
}

JXDocxRunPath* makeLine(float x1, float y1, float x2, float y2, const Paint& paint, int scanIndex) {
    return makePath({{x1, y1}, {x2, y2}}, false, paint, scanIndex);
}

// Stroking is on by default in Paint, so it has to be switched off for a pure fill.
Paint filledWith(int r, int g, int b) {
    Paint p;
    p.filled = true;
    p.stroked = false;
    p.fill[0] = r;
    p.fill[1] = g;
    p.fill[2] = b;
    return p;
}

Paint strokedWith(float weight, int r, int g, int b) {
    Paint p;
    p.weight = weight;
    p.stroke[0] = r;
    p.stroke[1] = g;
    p.stroke[2] = b;
    return p;
}

// y grows downwards: a baseline of 100 with em 12 gives top 91 and bottom 103, so the frame is
// exactly one em high.
JXDocxRunText* makeGlyph(const char* c, float x, float y, float width, float em) {
    auto* run = new JXDocxRunText();
    auto* letter = new JXString(1L, c);
    run->setRunText(letter);
    letter->release();
    JXPDFCTMInfo& g = run->ctmInfo;
    g.xLeft = x;
    g.xRight = x + width;
    g.yBase = y;
    g.yTop = y - 0.75f * em;
    g.yBottom = y + 0.25f * em;
    g.frame = JXRect{{x, g.yTop}, {width, em}};
    g.fontSize = JXSize{em, em};
    run->textWidth = width;
    return run;
}

// Here y is the top, not the baseline as in makeGlyph: y 100 with height 10 puts the baseline at
// 108 and the bottom at 110.
JXDocxRunText* makeTextRun(const char* text, float x0, float x1, float y, float height,
                           const char* font, float blank, int* scan) {
    auto* r = new JXDocxRunText();
    auto* s = new JXString(-1L, text);
    r->setRunText(s);
    s->release();
    r->ctmInfo.xLeft = x0;
    r->ctmInfo.xRight = x1;
    r->ctmInfo.yTop = y;
    r->ctmInfo.yBottom = y + height;
    r->ctmInfo.yBase = y + height * 0.8f;
    r->ctmInfo.frame = JXRect{{x0, y}, {x1 - x0, height}};
    r->ctmInfo.fontSize = JXSize{10, height};
    r->textWidth = x1 - x0;
    r->spaceWidth = r->pdfSpaceWidth = blank;
    r->rProperty.sz = 10;
    r->rProperty.fontNames[0] = font;
    // Each run covers one index and the next starts two further on: a run at 4 is followed by one
    // at 6, and the unused 5 keeps them apart.
    r->setPdfScanIndex(*scan);
    r->pdfScanLength = 1;
    r->textScanIndex = *scan;
    r->textScanLength = 1;
    *scan += 2;
    return r;
}

// The caller keeps its own reference to each object and releases both those and the array.
JXArray* arrayOf(std::initializer_list<JXObject*> objects) {
    auto* a = new JXArray();
    for (JXObject* o : objects) {
        a->addObject(o);
    }
    return a;
}

// Matches do not overlap, so "aa" occurs once in "aaa". The needle must not be empty, or the
// search would never move on.
int countOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        n++;
    }
    return n;
}

// No lines give an empty string, while one empty line gives a single line feed.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

} // namespace wordtest
