// What recurs at the foot of a document's pages, from the pages' surveys: the same footer, a page
// number that counts up in any script's numerals, a bar of one shape.
#include "word/internal/JXDocxPageFeet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A survey of a Letter page holding the given texts, each one glyph run of 9-point glyphs
// 5 points wide, its left and top given, below body text of its own (of the given body where
// one is given).
struct Text {
    float left, top;
    std::string text;
};

JXDocxPageFootSurvey surveyOf(const std::vector<Text>& texts, std::vector<JXRect> bars = {},
                              float height = 792, std::string body = "") {
    static int pages = 0;
    if (body.empty())
        body = "The text of page " + std::to_string(++pages);
    JXDocxPageFootSurvey survey;
    survey.noteBody(body.data(), body.size());
    survey.width = 612;
    survey.height = height;
    for (const Text& t : texts) {
        // One glyph per character (of one byte or more), so that gaps are those of a line.
        float x = t.left;
        const char* p = t.text.c_str();
        while (*p) {
            size_t n = 1;
            while (p[n] != 0 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
                n++;
            std::string glyph(p, n);
            if (glyph != " ")
                survey.glyphs.push_back(JXDocxFootGlyph{x, x + 5, t.top, t.top + 9, 9, glyph});
            x += 5;
            p += n;
        }
    }
    survey.bars = std::move(bars);
    return survey;
}

JXRect at(float left, float top, float width = 10) {
    return JXRect{{left, top}, {width, 9}};
}

} // namespace

TEST(PageFeet, NumeralsOfEveryScriptAndPageWords) {
    const struct {
        const char* text;
        std::string key;
        std::vector<double> numbers;
        JXDocxPageNumber number;
    } cases[] = {
        {"7", "#", {7}, JXDocxPageNumber::Bare},
        {"Page 3 of 12", "page#of#", {3, 12}, JXDocxPageNumber::Worded},
        {"Seite 3 von 12", "seite#von#", {3, 12}, JXDocxPageNumber::Worded},
        // Any two words around a page and its count, the count not below the page.
        {"Folio 3 sobre 12", "folio#sobre#", {3, 12}, JXDocxPageNumber::Worded},
        {"Folio 13 sobre 12", "folio#sobre#", {13, 12}, JXDocxPageNumber::None},
        {"- 7 -", "-#-", {7}, JXDocxPageNumber::Worded},
        {"3 / 16", "#/#", {3, 16}, JXDocxPageNumber::Worded},
        // Arabic-Indic, extended Arabic-Indic (Persian), Devanagari and Thai digits.
        {"\xd9\xa2\xd9\xa3", "#", {23}, JXDocxPageNumber::Bare},
        {"\xdb\xb1\xdb\xb5", "#", {15}, JXDocxPageNumber::Bare},
        {"\xe0\xa5\xa8\xe0\xa5\xa7", "#", {21}, JXDocxPageNumber::Bare},
        {"\xe0\xb9\x93", "#", {3}, JXDocxPageNumber::Bare},
        {"\xe7\xac\xac 3 \xe9\xa1\xb5", "\xe7\xac\xac#\xe9\xa1\xb5", {3}, JXDocxPageNumber::Worded},
        // صفحة ٣
        {"\xd8\xb5\xd9\x81\xd8\xad\xd8\xa9 \xd9\xa3",
         "\xd8\xb5\xd9\x81\xd8\xad\xd8\xa9#",
         {3},
         JXDocxPageNumber::Worded},
        // Roman numerals in their canonical form and one case; words that only look like them.
        {"xiv", "#", {14}, JXDocxPageNumber::Bare},
        {"XLII", "#", {42}, JXDocxPageNumber::Bare},
        {"did", "did", {}, JXDocxPageNumber::None},
        {"Mix", "mix", {}, JXDocxPageNumber::None},
        {"iiii", "iiii", {}, JXDocxPageNumber::None},
        // Abjad letters, as a front matter numbers its pages: ba, then yeh alef (11).
        {"\xd8\xa8", "#", {2}, JXDocxPageNumber::Bare},
        {"\xd9\x8a\xd8\xa7", "#", {11}, JXDocxPageNumber::Bare},
        // Presentation forms read as their letters: jim, isolated.
        {"\xef\xba\x9d", "#", {3}, JXDocxPageNumber::Bare},
        // A word of Arabic beside other words is a word.
        {"\xd8\xa8 \xd9\x85\xd9\x86", "\xd8\xa8\xd9\x85\xd9\x86", {}, JXDocxPageNumber::None},
        // Numbers side by side are a scale; a number beside other words a caption.
        {"0 2 4 6", "####", {0, 2, 4, 6}, JXDocxPageNumber::None},
        {"0.5", "#.#", {0, 5}, JXDocxPageNumber::None},
        {"(2)", "(#)", {2}, JXDocxPageNumber::None},
        {"Figure 3", "figure#", {3}, JXDocxPageNumber::None},
        {"Annual report", "annualreport", {}, JXDocxPageNumber::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JXDocxFootText text = JXDocxReadFootText(c.text);
        EXPECT_EQ(text.key, c.key);
        EXPECT_EQ(text.numbers, c.numbers);
        EXPECT_EQ(JXDocxPageNumberOf(c.text), c.number);
    }
}

TEST(PageFeet, WhatRecursAtItsPlace) {
    const JXRect kBar{{0, 750}, {612, 30}};
    const struct {
        const char* name;
        std::vector<JXDocxPageFootSurvey> pages;
        // Asked of the first page.
        JXRect box;
        bool recurs;
    } cases[] = {
        {"a running footer",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 760, "Annual report"}})},
         at(72, 760),
         true},
        {"a footer of other words",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 760, "Quarterly notes"}})},
         at(72, 760),
         false},
        {"a footer elsewhere on the other page",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 700, "Annual report"}})},
         at(72, 760),
         false},
        // Numbers count up from page to page: odd pages number on the right, even on the
        // left, and the page after next numbers where this one does.
        {"a page number",
         {surveyOf({{500, 760, "1"}}), surveyOf({{100, 760, "2"}}), surveyOf({{500, 760, "3"}})},
         at(500, 760),
         true},
        {"a slide's number over its overlays",
         {surveyOf({{500, 760, "3 / 16"}}), surveyOf({{500, 760, "3 / 16"}}),
          surveyOf({{500, 760, "4 / 16"}})},
         at(500, 760),
         true},
        {"a number counting down",
         {surveyOf({{500, 760, "9"}}), surveyOf({{500, 760, "8"}})},
         at(500, 760),
         false},
        // A chart drawn alike on two slides: its scale does not count.
        {"a chart's scale",
         {surveyOf({{100, 760, "0"}, {200, 760, "50"}}),
          surveyOf({{100, 760, "0"}, {200, 760, "50"}})},
         at(100, 760),
         false},
        // The same place is measured from the page's foot.
        {"pages of two heights",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 560, "Annual report"}}, {}, 592)},
         at(72, 760),
         true},
        // A slide's title in its foot bar changes; the bar does not.
        {"text on a bar",
         {surveyOf({{200, 760, "Introduction"}}, {kBar}),
          surveyOf({{200, 760, "Results"}}, {kBar})},
         at(200, 760),
         true},
        {"text on a bar of another shape",
         {surveyOf({{200, 760, "Introduction"}}, {kBar}),
          surveyOf({{200, 760, "Results"}}, {JXRect{{0, 740}, {612, 40}}})},
         at(200, 760),
         false},
        {"a page alone", {surveyOf({{72, 760, "Annual report"}})}, at(72, 760), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPageFeet feet((int)c.pages.size());
        for (size_t i = 0; i < c.pages.size(); i++)
            feet.keep((int)i + 1, c.pages[i]);
        EXPECT_EQ(feet.knows(1), c.pages.size() > 1);
        EXPECT_EQ(feet.recursAt(1, c.box), c.recurs);
    }
}

// A page that only copies another is no other page: the end of its text, at its place on
// both, does not recur.
TEST(PageFeet, ACopyOfAPageIsNoOtherPage) {
    const std::string body = "In closing, the members thanked the chair.";
    JXDocxPageFeet feet(2);
    feet.keep(1, surveyOf({{72, 700, "and resolved to meet again."}}, {}, 792, body));
    feet.keep(2, surveyOf({{72, 700, "and resolved to meet again."}}, {}, 792, body));
    EXPECT_FALSE(feet.knows(1));
    EXPECT_FALSE(feet.recursAt(1, at(72, 700)));
    JXDocxPageFeet three(3);
    three.keep(1, surveyOf({{72, 760, "Annual report"}}, {}, 792, body));
    three.keep(2, surveyOf({{72, 760, "Annual report"}}, {}, 792, body));
    three.keep(3, surveyOf({{72, 760, "Annual report"}}));
    EXPECT_TRUE(three.knows(1));
    EXPECT_TRUE(three.recursAt(1, at(72, 760)));
}

// A page the survey could not read is not known: it tells its foot alone.
TEST(PageFeet, AnUnreadPageIsNotKnown) {
    JXDocxPageFeet feet(3);
    feet.keep(1, surveyOf({{72, 760, "Annual report"}}));
    feet.keep(3, surveyOf({{72, 760, "Annual report"}}));
    feet.keep(4, surveyOf({{72, 760, "Annual report"}}));
    EXPECT_TRUE(feet.knows(1));
    EXPECT_FALSE(feet.knows(2));
    EXPECT_FALSE(feet.knows(4));
    EXPECT_FALSE(feet.recursAt(2, at(72, 760)));
    EXPECT_TRUE(feet.recursAt(3, at(72, 760)));
}
