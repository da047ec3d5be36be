/*
 * Checks how text alignment is worked out from where lines begin and end. Helpers turn pairs of x
 * positions into lines, and the tests pass these to static functions of JXDocxPageSection at four
 * levels: counting lines that share an edge, finding the trend of a column, settling one line
 * against that trend, and judging paragraphs about to be merged. The counts are compared with a
 * slow pairwise count, the rest with tables of worked cases. The objects are reference counted, so
 * what a helper returns is released by the test that asked for it.
 */
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class TextAlignTest : public WordTest {};

// A one-run line from x0 to x1 with its top at y, 10 high.
JXDocxRunTextLine* lineFrom(float x0, float x1, float y = 0, const char* font = "Body") {
    // Text, run and array are each released once handed on, so the returned line is the only
    // reference the caller has to release.
    auto* r = new JXDocxRunText();
    auto* s = new JXString(-1L, "text");
    r->setRunText(s);
    s->release();
    // The run holds its extent twice, as left and right positions and as a frame. Keep the two in
    // step, or a case would describe two different lines.
    r->ctmInfo.xLeft = x0;
    r->ctmInfo.xRight = x1;
    r->ctmInfo.frame = JXRect{{x0, y}, {x1 - x0, 10}};
    r->rProperty.fontNames[0] = font;
    auto* runs = new JXArray();
    runs->addObject(r);
    r->release();
    auto* line = new JXDocxRunTextLine();
    line->setRunTextArray(runs);
    runs->release();
    return line;
}

struct Span {
    float x0, x1;
};

// Lines are 10 high and set 12 apart, so they follow each other down the page without overlapping.
JXArray* linesOf(const std::vector<Span>& spans) {
    auto* a = new JXArray();
    float y = 0;
    for (const Span& s : spans) {
        JXDocxRunTextLine* l = lineFrom(s.x0, s.x1, y);
        a->addObject(l);
        l->release();
        y += 12;
    }
    return a;
}

// The column's middle is x = 250. The centred cases below, such as 200 to 300 or 150 to 350, are
// laid out evenly about it.
const JXRect kColumn{{0, 0}, {500, 800}};

// The most lines sharing an edge (or both) within the tolerance, counted over every pair as the
// definition reads; the fast count must agree on edges that cluster, chain and sit exactly
// one tolerance apart, and with an edge that is not finite.
TEST_F(TextAlignTest, LinesSharingAnEdge) {
    // These lines hold no runs; the frame alone gives the edges to be counted.
    auto lineAt = [](float x, float w) {
        auto* line = new JXDocxRunTextLine();
        line->lineFrame = JXRect{{x, 100}, {w, 10}};
        return line;
    };
    auto pairwise = [](JXArray* lines, JXDocx_PPr_JC kind) {
        // Edges are summed in double, so that rounding in float does not push a pair lying exactly
        // one tolerance apart to either side of the limit. Left and Both share the last return,
        // the left edge.
        auto edge = [kind](JXRect f) -> double {
            if (kind == JXDocx_PPr_JC_Right)
                return (double)f.origin.x + f.size.width;
            if (kind == JXDocx_PPr_JC_Center)
                return (double)f.origin.x + (double)f.size.width / 2;
            return f.origin.x;
        };
        auto frameAt = [lines](long i) {
            return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i))->lineFrame;
        };
        auto right = [](JXRect f) { return (double)f.origin.x + f.size.width; };
        long best = 0;
        // Each line in turn is the reference the others are measured from, so nearness does not
        // chain: of lefts 10, 12, 14, 16 and 18 the best count is 3 (10, 12 and 14 around 12), not
        // 5.
        for (long j = 0; j < lines->count; j++) {
            long count = 0;
            for (long k = 0; k < lines->count; k++) {
                // Both edges: the left and the right edge alike.
                bool bothNear =
                    std::fabs(right(frameAt(k)) - right(frameAt(j))) < kJXDocxAlignTolerance;
                // The comparison is strict, so lines exactly 3 apart do not share an edge. A line
                // matches itself, which makes 1 the least count for finite edges. With an infinite
                // edge the difference is not a number, the comparison fails, and the line does not
                // count even itself.
                count += std::fabs(edge(frameAt(k)) - edge(frameAt(j))) < kJXDocxAlignTolerance &&
                         (kind != JXDocx_PPr_JC_Both || bothNear);
            }
            best = std::max(best, count);
        }
        return best;
    };
    const std::vector<std::vector<std::pair<float, float>>> pages = {
        {{72, 400}},
        {{72, 400}, {72, 380}, {90, 300}, {72.5f, 200}},
        {{10, 50}, {12, 50}, {14, 50}, {16, 50}, {18, 50}},        // a chain, 2 apart
        {{10, 50}, {13, 50}, {16, 50}, {19, 50}},                  // exactly 3 apart
        {{300, 10}, {100, 210}, {200, 110}, {250, 60}, {50, 260}}, // one right, one centre
        {{72, 400}, {INFINITY, 10}, {INFINITY, 10}, {73, 390}},
    };
    // The fixed seed gives the same pages on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<std::pair<float, float>>> all = pages;
    for (int round = 0; round < 40; round++) {
        std::vector<std::pair<float, float>> page;
        int n = 1 + (int)(random() % 30);
        // Lefts are halves from 0 to 19.5 and widths quarters from 0 to 14.75. Such values are
        // exact in binary and crowded together, so ties and gaps of exactly one tolerance come up
        // often.
        for (int i = 0; i < n; i++)
            page.push_back({(float)(random() % 40) / 2, (float)(random() % 60) / 4});
        all.push_back(page);
    }
    for (const auto& page : all) {
        auto* lines = new JXArray();
        for (auto [x, w] : page) {
            JXDocxRunTextLine* line = lineAt(x, w);
            lines->addObject(line);
            line->release();
        }
        for (JXDocx_PPr_JC kind : {JXDocx_PPr_JC_Left, JXDocx_PPr_JC_Right, JXDocx_PPr_JC_Center,
                                   JXDocx_PPr_JC_Both})
            EXPECT_EQ(JXDocxPageSection::NumberOf(lines, kind), pairwise(lines, kind))
                << "lines " << page.size() << " kind " << kind;
        // The four counts at once share their sorted edges.
        long counts[4];
        // The counts come back in the order left, right, centre, both, and each must equal what
        // NumberOf gives for that kind alone.
        JXDocxPageSection::AlignCounts(lines, 0, counts);
        EXPECT_EQ(counts[0], pairwise(lines, JXDocx_PPr_JC_Left)) << "lines " << page.size();
        EXPECT_EQ(counts[1], pairwise(lines, JXDocx_PPr_JC_Right)) << "lines " << page.size();
        EXPECT_EQ(counts[2], pairwise(lines, JXDocx_PPr_JC_Center)) << "lines " << page.size();
        EXPECT_EQ(counts[3], pairwise(lines, JXDocx_PPr_JC_Both)) << "lines " << page.size();
        lines->release();
    }
}

} // namespace

TEST_F(TextAlignTest, ColumnTrend) {
    struct Case {
        const char* name;
        std::vector<Span> lines;
        JXRect content;
        JXDocx_PPr_JC trend;
    };
    // The first line may be indented, so it has no say, and the content box spans the others. With
    // two lines only one is left to judge, and the column's middle decides: 200 to 300 is centred
    // on 250 and gives Center, while 100 to 300 is centred on 200 and gives Left. With a single
    // line nothing is left, and the answer is Left.
    const Case cases[] = {
        // After the first line: four share the left edge, two also the right edge.
        {"justified", {{0, 300}, {50, 450}, {50, 450}, {50, 300}, {50, 200}}, {{50, 0}, {400, 60}},
         JXDocx_PPr_JC_Both},
        {"ragged right", {{0, 300}, {50, 450}, {50, 420}, {50, 300}, {50, 200}}, {{50, 0}, {400, 60}},
         JXDocx_PPr_JC_Left},
        {"centred", {{0, 300}, {200, 300}, {150, 350}, {100, 400}}, {{100, 0}, {300, 60}},
         JXDocx_PPr_JC_Center},
        {"right", {{0, 300}, {200, 450}, {150, 450}, {300, 450}}, {{150, 0}, {300, 60}},
         JXDocx_PPr_JC_Right},
        {"two lines, centred in the column", {{0, 300}, {200, 300}}, {{200, 0}, {100, 24}},
         JXDocx_PPr_JC_Center},
        {"two lines, off centre", {{0, 300}, {100, 300}}, {{100, 0}, {200, 24}}, JXDocx_PPr_JC_Left},
        {"one line", {{0, 300}}, {{0, 0}, {300, 10}}, JXDocx_PPr_JC_Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* lines = linesOf(c.lines);
        EXPECT_EQ(JXDocxPageSection::RecognizeTextAlignTrend(lines, c.content, kColumn), c.trend);
        lines->release();
    }
}

TEST_F(TextAlignTest, OneLine) {
    const JXRect content{{50, 0}, {400, 100}};
    struct Case {
        const char* name;
        Span line;
        bool withPrevious;
        JXDocx_PPr_JC trend;
        JXRect content;
        JXDocx_PPr_JC expected;
    };
    // The trend is what the line falls back on; most rows show what overrides it. A line starting
    // at 50.5 after one starting at 50 is Left despite a centred trend. Content from 20 to 220
    // lies left of the middle at 250 and gives Left, content from 260 to 460 gives Right. A line
    // filling 495 of the column's 500, or one only 1 wide, says nothing about alignment and keeps
    // the trend.
    const Case cases[] = {
        {"last line of a justified paragraph", {50, 200}, false, JXDocx_PPr_JC_Both, content,
         JXDocx_PPr_JC_Left},
        {"short of the content's right edge", {50, 450}, false, JXDocx_PPr_JC_Left,
         {{50, 0}, {420, 100}}, JXDocx_PPr_JC_Left},
        {"same left edge as the line before", {50.5f, 300}, true, JXDocx_PPr_JC_Center, content,
         JXDocx_PPr_JC_Left},
        {"spans its column", {0, 495}, false, JXDocx_PPr_JC_Right, content, JXDocx_PPr_JC_Right},
        {"content left of the middle", {150, 200}, false, JXDocx_PPr_JC_Center,
         {{20, 0}, {200, 100}}, JXDocx_PPr_JC_Left},
        {"content right of the middle", {300, 400}, false, JXDocx_PPr_JC_Center,
         {{260, 0}, {200, 100}}, JXDocx_PPr_JC_Right},
        {"centred in a centred column", {200, 300}, false, JXDocx_PPr_JC_Center, content,
         JXDocx_PPr_JC_Center},
        {"ends on the right edge", {300, 450}, false, JXDocx_PPr_JC_Left, content,
         JXDocx_PPr_JC_Right},
        {"too narrow", {100, 101}, false, JXDocx_PPr_JC_Right, content, JXDocx_PPr_JC_Right},
    };
    // Its top is at -12, one line step above the tested line at 0, and it starts at x 50, the edge
    // the third case compares with.
    JXDocxRunTextLine* previous = lineFrom(50, 400, -12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxRunTextLine* l = lineFrom(c.line.x0, c.line.x1);
        EXPECT_EQ(JXDocxPageSection::RecognizeTextAlign(l, c.withPrevious ? previous : nullptr,
                                                        JXDocx_PPr_JC_Left, c.trend, c.content,
                                                        kColumn),
                  c.expected);
        l->release();
    }
    // Symbol fonts are never centred or right aligned by the edges.
    JXDocxRunTextLine* symbols = lineFrom(300, 450, 0, "Wingdings");
    // The same extent, 300 to 450, gave Right in the table above under the same trend and content;
    // only the font differs here.
    EXPECT_EQ(JXDocxPageSection::RecognizeTextAlign(symbols, nullptr, JXDocx_PPr_JC_Left,
                                                    JXDocx_PPr_JC_Left, content, kColumn),
              JXDocx_PPr_JC_Left);
    symbols->release();
    previous->release();
}

TEST_F(TextAlignTest, ParagraphsToMerge) {
    // Each paragraph holds exactly one line, so the paragraphs' edges are those of the spans
    // listed in the cases.
    auto paragraphs = [](const std::vector<Span>& spans) {
        auto* a = new JXArray();
        float y = 0;
        for (const Span& s : spans) {
            auto* one = new JXArray();
            JXDocxRunTextLine* l = lineFrom(s.x0, s.x1, y);
            one->addObject(l);
            l->release();
            auto* p = new JXDocxParagraph(one, 0, 10, 2, kColumn, JXDocx_PPr_JC_Left,
                                          JXDocxUtilities::defaultSectPropertyHidden());
            one->release();
            a->addObject(p);
            p->release();
            y += 12;
        }
        return a;
    };
    struct Case {
        const char* name;
        std::vector<Span> lines;
        JXDocx_PPr_JC expected;
    };
    // The indent and right-edge rows both end at 450 on each line, and the left edges tell them
    // apart: the second line starting 30 further left reads as a first-line indent and gives Left,
    // while one starting 100 further right gives Right.
    const Case two[] = {
        {"both edges", {{50, 450}, {50, 450}}, JXDocx_PPr_JC_Both},
        {"left edges", {{50, 450}, {50, 300}}, JXDocx_PPr_JC_Left},
        {"first-line indent", {{80, 450}, {50, 450}}, JXDocx_PPr_JC_Left},
        {"right edges", {{200, 450}, {300, 450}}, JXDocx_PPr_JC_Right},
        {"centres", {{200, 300}, {150, 350}}, JXDocx_PPr_JC_Center},
    };
    for (const Case& c : two) {
        SCOPED_TRACE(c.name);
        JXArray* ps = paragraphs(c.lines);
        EXPECT_EQ(JXDocxPageSection::Recognize2LineTextAlignForMerger(ps), c.expected);
        ps->release();
    }
    // The last line may be short without breaking justification, and the first may be indented, so
    // 80 to 450, 50 to 450, 50 to 200 is still Both. The centred row has its middle at 250 on all
    // three lines. The ragged row shares no left edge, right edge or middle, and falls back to
    // Left.
    const Case three[] = {
        {"justified", {{50, 450}, {50, 450}, {50, 300}}, JXDocx_PPr_JC_Both},
        {"indented first line", {{80, 450}, {50, 450}, {50, 200}}, JXDocx_PPr_JC_Both},
        {"right", {{100, 450}, {200, 450}, {300, 450}}, JXDocx_PPr_JC_Right},
        {"centred", {{200, 300}, {150, 350}, {180, 320}}, JXDocx_PPr_JC_Center},
        {"ragged", {{50, 450}, {120, 200}, {10, 300}}, JXDocx_PPr_JC_Left},
    };
    for (const Case& c : three) {
        SCOPED_TRACE(c.name);
        JXArray* ps = paragraphs(c.lines);
        EXPECT_EQ(JXDocxPageSection::Recognize3LineTextAlignForMerger(ps), c.expected);
        // The four-line function is given only three paragraphs here and must cope with the
        // shorter array, giving the same answer.
        EXPECT_EQ(JXDocxPageSection::Recognize4LineTextAlignForMerger(ps), c.expected);
        ps->release();
    }
    // With no array there is nothing to compare, and the answer is the default, Left.
    EXPECT_EQ(JXDocxPageSection::Recognize2LineTextAlignForMerger(nullptr), JXDocx_PPr_JC_Left);
    EXPECT_EQ(JXDocxPageSection::Recognize4LineTextAlignForMerger(nullptr), JXDocx_PPr_JC_Left);
}
