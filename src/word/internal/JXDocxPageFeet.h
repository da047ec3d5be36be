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
// (canonical, of one case), a single Latin letter beside page words only ("Page C") and, where
// a word of one to three Arabic or Hebrew letters is all the text says, that word read as
// abjad or Hebrew numerals (a book's front matter is numbered alif, ba, jim or alef, bet,
// gimel).
struct JXDocxFootText {
    // The text without blanks, letters of ASCII words in lower case, each numeral as '#'.
    std::string key;
    // The numerals' values, in the order of the text.
    std::vector<double> numbers;
    // The same values where a Latin letter is read as its place in the alphabet: "C" is 100 in
    // numbers, as a roman numeral, and 3 here.
    std::vector<double> places;
    // Whether each numeral is joined to another by a point or a comma ("2,103.93", "0.5"):
    // part of an amount or a measure, which never numbers a page.
    std::vector<bool> joined;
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
    // The page's number in the PDF, from 1; 0 where unknown (the order then stands for it).
    int pageNumber = 0;
    std::vector<JXDocxFootGlyph> glyphs;
    std::vector<JXRect> bars;
    uint64_t bodyPrint = 14695981039346656037ull;
    void noteBody(const char* text, size_t length);
};

// What the text of a page whose middles lie in a rectangle says of the foot, in parts of rows
// (a footer's title, its date, the page number).
struct JXDocxFootBand {
    int parts = 0;
    // Parts that recur at their place on another page: the same words, a number counting as
    // the pages do, text on a bar of the same shape.
    int recurring = 0;
    // Numerals alone, the same on another page: a telephone number, or a chart's scale.
    int repeating = 0;
    // Numbers counting as the pages do (recurring too).
    int counting = 0;
    // Parts that neither recur nor repeat whose numbers another page gainsays: an amount that
    // changes, a number rising faster than the pages (a ledger's running total).
    int gainsaid = 0;
    // A foot: it numbers the page, or something of it recurs and nothing is gainsaid.
    bool isFoot() const { return counting > 0 || (recurring > 0 && gainsaid == 0); }
    // All of it recurs or repeats.
    bool allRecurs() const { return recurring > 0 && recurring + repeating == parts; }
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
    // What the text of the page at the order whose middles lie in the rectangle (page points)
    // says of the foot; nothing where the page is not known.
    JXDocxFootBand bandIn(int order, JXRect rect) const;

    // A page number rises by one from page to page, or by this many where each page shows
    // that many pages of a book (a spread).
    static constexpr int kPagesOfASpread = 2;
    // A page's foot is compared with the pages at most this many pages before and after it
    // (as the PDF numbers them), and with at most this many parts of its words: a page number
    // recurs on the next page or the one after, a footer every third page, a chapter's first
    // page's number in a book some tens of pages on. A page list is surveyed with the pages
    // this near its own, so that its pages give the feet a run of every page gives them.
    static constexpr int kReach = 200;
    // Parts of a row stand apart when their gap is this many ems: a tab's gap.
    static constexpr float kPartGapEm = 3.0f;
    // Within a part, a gap of this many ems parts two words.
    static constexpr float kWordGapEm = 0.2f;

private:
    // A stretch of a row low on a page: a footer's title, its date, the page number.
    struct Part {
        JXRect box;
        JXDocxFootText text;
        // How other pages answer it (JXDocxFootBand).
        bool recurs = false, repeats = false, counts = false, gainsaid = false;
    };
    struct Page {
        bool surveyed = false;
        int number = 0;
        float width = 0, height = 0;
        uint64_t bodyPrint = 0;
        // Another surveyed page has other text (settle).
        bool known = false;
        std::vector<Part> parts;
        std::vector<JXRect> bars;
        std::vector<bool> barRecurs;
    };
    static std::vector<Part> partsOf(const JXDocxPageFootSurvey& survey);
    // Whether part a of page i and part b of page j stand at one place.
    bool samePlace(const Page& pi, const Part& a, const Page& pj, const Part& b) const;
    // How part b of the page numbered nb answers part a, of the same key, of the page numbered
    // na: with the same words and numbers, the same numerals alone, a numeral that counts as
    // the pages do, or one that no page number would be.
    enum class Answer { None, Repeats, Same, Counts, Gainsays };
    static Answer answerOf(const Part& a, int na, const Part& b, int nb);
    // Whether the part recurs, itself or on a bar that does.
    static bool partRecurs(const Page& page, const Part& part);
    // Whether pages i and j are two pages, not copies of one.
    bool twoPages(size_t i, size_t j) const;
    static bool hasBar(const Page& page, const Page& other, const JXRect& bar);
    // Marks the known pages and what recurs: the first question does, once.
    void settle() const;

    mutable std::vector<Page> pages_;
    mutable std::once_flag settled_;
};
