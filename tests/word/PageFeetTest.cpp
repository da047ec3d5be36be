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

JXDocxPageFootSurvey numbered(JXDocxPageFootSurvey survey, int pageNumber) {
    survey.pageNumber = pageNumber;
    return survey;
}

// The row of text at the top, across the page.
JXRect row(float top) {
    return JXRect{{0, top}, {612, 9}};
}

// What a band is, its strongest word first.
std::string isOf(const JXDocxFootBand& band) {
    if (band.counting > 0)
        return "counting";
    if (band.recurring > 0)
        return "recurring";
    if (band.gainsaid > 0)
        return "gainsaid";
    return band.repeating > 0 ? "repeating" : "nothing";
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
        // Hebrew letters, as a front matter numbers its pages: alef; yod alef (11), marked.
        {"\xd7\x90", "#", {1}, JXDocxPageNumber::Bare},
        {"\xd7\x99\xd7\xb4\xd7\x90", "#", {11}, JXDocxPageNumber::Bare},
        // A Latin letter beside page words only; roman where it can be.
        {"Page B", "page#", {2}, JXDocxPageNumber::Worded},
        {"Page C", "page#", {100}, JXDocxPageNumber::Worded},
        {"Appendix B", "appendixb", {}, JXDocxPageNumber::None},
        {"B", "b", {}, JXDocxPageNumber::None},
        // An amount.
        {"Total 2,103.93", "total#,#.#", {2, 103, 93}, JXDocxPageNumber::None},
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

// A letter reads as a roman numeral and as its place in the alphabet; numerals joined by a
// point or a comma are an amount, which numbers no page.
TEST(PageFeet, ReadingsOfNumerals) {
    const struct {
        const char* text;
        std::vector<double> places;
        std::vector<bool> joined;
    } cases[] = {
        {"Page C", {3}, {false}},
        {"Page xi", {11}, {false}},
        {"2,103.93", {2, 103, 93}, {true, true, true}},
        {"Stand 05.03.2024 Seite 3", {5, 3, 2024, 3}, {true, true, true, false}},
        {"3, 4", {3, 4}, {false, false}},
        {"3 . 4", {3, 4}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JXDocxFootText text = JXDocxReadFootText(c.text);
        EXPECT_EQ(text.places, c.places);
        EXPECT_EQ(text.joined, c.joined);
    }
}

TEST(PageFeet, WhatRecursAtItsPlace) {
    const JXRect kBar{{0, 750}, {612, 30}};
    const struct {
        const char* name;
        std::vector<JXDocxPageFootSurvey> pages;
        // What the first page's row at 760 is: its number counts as the pages do, it recurs,
        // another page gainsays it, it repeats numerals alone, or nothing.
        const char* is;
    } cases[] = {
        {"a running footer",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 760, "Annual report"}})},
         "recurring"},
        {"a footer of other words",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 760, "Quarterly notes"}})},
         "nothing"},
        {"a footer elsewhere on the other page",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 700, "Annual report"}})},
         "nothing"},
        // Numbers count up from page to page: odd pages number on the right, even on the
        // left, and the page after next numbers where this one does.
        {"a page number",
         {surveyOf({{500, 760, "1"}}), surveyOf({{100, 760, "2"}}), surveyOf({{500, 760, "3"}})},
         "counting"},
        // Overlays repeat the number; the last of them counts on to the next slide.
        {"a slide's number over its overlays",
         {surveyOf({{500, 760, "3 / 16"}}), surveyOf({{500, 760, "3 / 16"}}),
          surveyOf({{500, 760, "3 / 16"}}), surveyOf({{500, 760, "4 / 16"}})},
         "counting"},
        {"a number counting down",
         {surveyOf({{500, 760, "9"}}), surveyOf({{500, 760, "8"}})},
         "nothing"},
        // A page of a spread shows two pages of the book.
        {"a spread's numbers",
         {surveyOf({{500, 760, "12"}}), surveyOf({{500, 760, "14"}})},
         "counting"},
        {"a number rising faster than the pages",
         {surveyOf({{500, 760, "12"}}), surveyOf({{500, 760, "15"}})},
         "gainsaid"},
        // Pages between show no number (blank pages, a slide's overlays): it counts, as a
        // number rising between the pages and a spread's does not.
        {"a number rising slower than the pages",
         {surveyOf({{500, 760, "1"}}), surveyOf({}), surveyOf({{500, 760, "2"}})},
         "counting"},
        {"a number rising between the pages and a spread's",
         {surveyOf({{500, 760, "1"}}), surveyOf({}), surveyOf({{500, 760, "4"}})},
         "nothing"},
        // The pages count as the PDF numbers them, in a request of some of its pages too.
        {"pages 1 and 5 of the PDF",
         {numbered(surveyOf({{500, 760, "1"}}), 1), numbered(surveyOf({{500, 760, "5"}}), 5)},
         "counting"},
        {"a running total",
         {surveyOf({{400, 760, "Total 2,103.93"}}), surveyOf({{400, 760, "Total 2,104.93"}})},
         "gainsaid"},
        // Letters count in their alphabet, or as roman numerals, the same on both pages.
        {"letters",
         {surveyOf({{300, 760, "Page C"}}), surveyOf({{300, 760, "Page D"}})},
         "counting"},
        {"letters that count neither way",
         {surveyOf({{300, 760, "Page L"}}), surveyOf({{300, 760, "Page C"}})},
         "gainsaid"},
        {"roman numerals",
         {surveyOf({{300, 760, "Page IX"}}), surveyOf({{300, 760, "Page X"}})},
         "counting"},
        {"Hebrew letters",
         {surveyOf({{300, 760, "\xd7\x90"}}), surveyOf({{300, 760, "\xd7\x91"}})},
         "counting"},
        // A chart drawn alike on two slides: its scale does not count.
        {"a chart's scale",
         {surveyOf({{100, 760, "0"}, {200, 760, "50"}}),
          surveyOf({{100, 760, "0"}, {200, 760, "50"}})},
         "repeating"},
        // The same place is measured from the page's foot.
        {"pages of two heights",
         {surveyOf({{72, 760, "Annual report"}}), surveyOf({{72, 560, "Annual report"}}, {}, 592)},
         "recurring"},
        // A slide's title in its foot bar changes; the bar does not.
        {"text on a bar",
         {surveyOf({{200, 760, "Introduction"}}, {kBar}),
          surveyOf({{200, 760, "Results"}}, {kBar})},
         "recurring"},
        {"text on a bar of another shape",
         {surveyOf({{200, 760, "Introduction"}}, {kBar}),
          surveyOf({{200, 760, "Results"}}, {JXRect{{0, 740}, {612, 40}}})},
         "nothing"},
        {"a page alone", {surveyOf({{72, 760, "Annual report"}})}, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPageFeet feet((int)c.pages.size());
        for (size_t i = 0; i < c.pages.size(); i++)
            feet.keep((int)i + 1, c.pages[i]);
        EXPECT_EQ(feet.knows(1), c.pages.size() > 1);
        EXPECT_EQ(isOf(feet.bandIn(1, row(760))), c.is);
    }
}

// A footer recurs on a page as far away as the reach, not one page further.
TEST(PageFeet, WhatRecursWithinTheReach) {
    const JXRect kBar{{0, 750}, {612, 30}};
    for (int apart : {JXDocxPageFeet::kReach, JXDocxPageFeet::kReach + 1}) {
        SCOPED_TRACE(apart);
        JXDocxPageFeet feet(2);
        feet.keep(1, numbered(surveyOf({{72, 760, "Annual report"}}), 10));
        feet.keep(2, numbered(surveyOf({{72, 760, "Annual report"}}), 10 + apart));
        EXPECT_EQ(isOf(feet.bandIn(1, row(760))),
                  apart <= JXDocxPageFeet::kReach ? "recurring" : "nothing");
        JXDocxPageFeet bars(2);
        bars.keep(1, numbered(surveyOf({{200, 760, "Introduction"}}, {kBar}), 10));
        bars.keep(2, numbered(surveyOf({{200, 760, "Results"}}, {kBar}), 10 + apart));
        EXPECT_EQ(isOf(bars.bandIn(2, row(760))),
                  apart <= JXDocxPageFeet::kReach ? "recurring" : "nothing");
    }
}

// A foot numbers the page, or something of it recurs and nothing is gainsaid: a ledger's last
// row, its word recurring beside a total that rises as no page number does, is none.
TEST(PageFeet, WhatABandSaysOfTheFoot) {
    const struct {
        const char* name;
        std::vector<Text> first, second;
        bool foot, allRecurs;
    } cases[] = {
        {"a ledger's total",
         {{72, 760, "Total"}, {480, 760, "2,103.93"}},
         {{72, 760, "Total"}, {480, 760, "4,158.03"}},
         false,
         false},
        {"a footer that numbers its page",
         {{72, 760, "Annual report"}, {480, 760, "Page 3"}},
         {{72, 760, "Annual report"}, {480, 760, "Page 4"}},
         true,
         true},
        {"a page number beside a footnote",
         {{72, 760, "1 See the survey."}, {480, 760, "3"}},
         {{72, 760, "2 Figures for the north."}, {480, 760, "4"}},
         true,
         false},
        // Numerals alone that repeat (a telephone number) beside words that recur.
        {"an address",
         {{72, 760, "Telephone"}, {300, 760, "080-613169"}},
         {{72, 760, "Telephone"}, {300, 760, "080-613169"}},
         true,
         true},
        {"a chart's scale",
         {{72, 760, "0"}, {300, 760, "50"}},
         {{72, 760, "0"}, {300, 760, "50"}},
         false,
         false},
        {"nothing in the band",
         {{72, 700, "Annual report"}},
         {{72, 700, "Annual report"}},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPageFeet feet(2);
        feet.keep(1, surveyOf(c.first));
        feet.keep(2, surveyOf(c.second));
        JXDocxFootBand band = feet.bandIn(1, row(760));
        EXPECT_EQ(band.isFoot(), c.foot);
        EXPECT_EQ(band.allRecurs(), c.allRecurs);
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
    EXPECT_EQ(feet.bandIn(1, row(700)).recurring, 0);
    JXDocxPageFeet three(3);
    three.keep(1, surveyOf({{72, 760, "Annual report"}}, {}, 792, body));
    three.keep(2, surveyOf({{72, 760, "Annual report"}}, {}, 792, body));
    three.keep(3, surveyOf({{72, 760, "Annual report"}}));
    EXPECT_TRUE(three.knows(1));
    EXPECT_EQ(three.bandIn(1, row(760)).recurring, 1);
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
    EXPECT_EQ(feet.bandIn(2, row(760)).parts, 0);
    EXPECT_EQ(feet.bandIn(3, row(760)).recurring, 1);
}
