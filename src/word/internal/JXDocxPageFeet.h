// What recurs at the foot of a document's pages: the same running footer from page to page, a
// page number that counts up, a bar of the same shape. A page alone cannot tell its foot from
// the end of its text; what lies low on every page, read before the pages convert, can.
#pragma once

#include "foundation/JXGeometry.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A page's foot lies in this lowest share of the page: the page numbers and running footers of
// the corpus's reports, papers, manuals and slides stand in the lowest tenth to sixth of their
// pages.
constexpr float kJXDocxFootZone = 0.2f;
// A bar behind a footer spans at least this share of the page's width: slides' foot bars run
// across the page, or split in two or three.
constexpr float kJXDocxFootBarWidthShare = 0.2f;

// What a foot's text says of numbers. Numerals are digits of any script, roman numerals
// (canonical, of one case) and, where a word of one to three Arabic letters is all the text
// says, that word read as abjad numerals (a book's front matter is numbered alif, ba, jim).
struct JXDocxFootText {
    // The text without blanks, letters of ASCII words in lower case, each numeral as '#'.
    std::string key;
    // The numerals' values, in the order of the text.
    std::vector<double> numbers;
    // The letter words beside the numerals, in lower case, in the order of the text.
    std::vector<std::string> words;
    // The signs other than blanks, in the order of the text: a page number's dashes or slash
    // ("3 / 12", "- 7 -"), a number's point or comma ("0.5").
    std::string signs;
};
JXDocxFootText JXDocxReadFootText(const std::string& utf8);

// What a foot's part says of a page number.
enum class JXDocxPageNumber {
    None,
    // A numeral alone: a page number when it is all the foot says.
    Bare,
    // A numeral with a page word ("Page 3", "Seite 3 von 12", "第 3 页"), between dashes or
    // beside a slash or bar ("- 7 -", "3 / 12") or in the form "word n word m" with n at most
    // m. A number with a point or comma ("0.5", "1,200") is none.
    Worded,
};
JXDocxPageNumber JXDocxPageNumberOf(const std::string& utf8);

// One glyph low on a page, in page points (y downwards), with its em size.
struct JXDocxFootGlyph {
    float left, right, top, bottom, em;
    std::string text;
};

// What the survey of one page read: its upright glyphs and the filled bars whose middles lie
// in the foot zone, and a print of the text above it (noteBody, in drawing order).
struct JXDocxPageFootSurvey {
    float width = 0, height = 0;
    std::vector<JXDocxFootGlyph> glyphs;
    std::vector<JXRect> bars;
    uint64_t bodyPrint = 14695981039346656037ull;
    void noteBody(const char* text, size_t length);
};

// The surveys of a document's pages and what recurs among them. keep runs on any thread, once
// per page; the questions are asked once every survey is kept (the driver's workers wait for
// each other), and the first one settles what recurs, once.
class JXDocxPageFeet {
public:
    explicit JXDocxPageFeet(int pageCount);

    // The survey of the page at the order (from 1); out of range is ignored.
    void keep(int order, const JXDocxPageFootSurvey& survey);
    // Whether the page at the order was surveyed and so was another page of other text: what
    // recurs is known of it. Without that the page tells its foot alone. A page of the same
    // text is a copy, not another page: all it holds recurs there, its text's end too.
    bool knows(int order) const;
    // Whether text of the page at the order that meets the rectangle (page points) recurs at
    // its place on another page, or lies on a bar that does.
    bool recursAt(int order, JXRect box) const;

    // Parts of a row stand apart when their gap is this many ems: a tab's gap.
    static constexpr float kPartGapEm = 3.0f;

private:
    // A stretch of a row low on a page: a footer's title, its date, the page number.
    struct Part {
        JXRect box;
        JXDocxFootText text;
        bool recurs = false;
    };
    struct Page {
        bool surveyed = false;
        float width = 0, height = 0;
        uint64_t bodyPrint = 0;
        // Another surveyed page has other text (settle).
        bool known = false;
        std::vector<Part> parts;
        std::vector<JXRect> bars;
        std::vector<bool> barRecurs;
    };
    static std::vector<Part> partsOf(const JXDocxPageFootSurvey& survey);
    // Whether part a of page i and part b of page j stand at one place and say the same:
    // the same words, or numerals alone that count up from the earlier page to the later.
    bool samePlace(const Page& pi, const Part& a, const Page& pj, const Part& b) const;
    static bool countsUp(const Part& a, int i, const Part& b, int j);
    // Whether pages i and j are two pages, not copies of one.
    bool twoPages(size_t i, size_t j) const;
    static bool hasBar(const Page& page, const Page& other, const JXRect& bar);
    // Marks the known pages and what recurs: the first question does, once.
    void settle() const;

    mutable std::vector<Page> pages_;
    mutable std::once_flag settled_;
};
