// Dot leaders of contents entries, close or set apart by blanks, and the page number after
// them.
#include "word/internal/JXDocxContentsLeader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ContentsLeader, AnEntryEndsWithALeaderAndAPageNumber) {
    struct Case {
        const char* text;
        const char* title; // null: no entry
        const char* number;
    } cases[] = {
        {"1.1 The R environment . . . . . . 2", "1.1 The R environment", "2"},
        {"Introduction ......... 12  ", "Introduction", "12  "},
        {"Preface . . . . vii", "Preface", "vii"},
        {"Simple manipulations . . 8", "Simple manipulations", "8"}, // two dots set apart
        {"Objects  .   .   .   .   .  14", "Objects", "14"},         // several blanks apart
        {"Index\xE2\x80\xA6\xE2\x80\xA6 3-12", "Index", "3-12"},     // ellipses
        {"Notes \xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7 5", "Notes", "5"},  // middle dots
        {"\xE0\xA4\xAA\xE0\xA4\xB9\xE0\xA4\xB2\xE0\xA4\xBE . . . . \xE0\xA5\xA7\xE0\xA5\xA8",
         "\xE0\xA4\xAA\xE0\xA4\xB9\xE0\xA4\xB2\xE0\xA4\xBE", "\xE0\xA5\xA7\xE0\xA5\xA8"},
        {"Preface..8", nullptr, nullptr},      // two dots close: no leader
        {"and so on... 12", nullptr, nullptr}, // an ellipsis
        {"Total .... 12.5", nullptr, nullptr}, // a decimal is no page number
        {". . . . 5", nullptr, nullptr},       // a leader from no title
        {"Chapter one . . . . . . .", nullptr, nullptr},
        {"Chapter one . . . . see 12", nullptr, nullptr},
        {"Appendix . . . . 12b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JXDocxContentsLeader found;
        bool entry = JXDocxFindContentsLeader(c.text, strlen(c.text), &found);
        ASSERT_EQ(entry, c.title != nullptr);
        if (!entry)
            continue;
        EXPECT_EQ(std::string(c.text, found.leaderStart), c.title);
        EXPECT_EQ(std::string(c.text + found.numberStart), c.number);
    }
}

// A right-to-left entry as the page shows it, left to right: its number first, then the
// leader, then its title.
TEST(ContentsLeader, ANumberFirstEntryReadsTheOtherWay) {
    struct Case {
        const char* text;
        const char* number; // null: no entry
        const char* title;
    } cases[] = {
        {"12 . . . . . \xD8\xB9\xD9\x86\xD9\x88\xD8\xA7\xD9\x86 1.1", "12",
         "\xD8\xB9\xD9\x86\xD9\x88\xD8\xA7\xD9\x86 1.1"},
        {"\xDB\xB1\xDB\xB2........Title", "\xDB\xB1\xDB\xB2", "Title"}, // Persian digits
        {"  7 .  .  .  Index", "7", "Index"},
        {"7 .. Index", nullptr, nullptr},      // two dots close: no leader
        {"7 . . . . ", nullptr, nullptr},      // a leader to no title
        {"Title . . . . 7", nullptr, nullptr}, // the number at the other end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JXDocxContentsLeader found;
        bool entry = JXDocxFindLeadingContentsLeader(c.text, strlen(c.text), &found);
        ASSERT_EQ(entry, c.number != nullptr);
        if (!entry)
            continue;
        EXPECT_EQ(std::string(c.text + found.numberStart, found.leaderStart - found.numberStart),
                  c.number);
        EXPECT_EQ(std::string(c.text + found.titleStart), c.title);
    }
}

TEST(ContentsLeader, FourDotsOrMoreMakeALeaderAnywhere) {
    struct Case {
        const char* text;
        bool leader;
    } cases[] = {
        {"Chapter one .... 3", true},
        {"Chapter one . . . . 3", true},
        {"Chapter one .  .  .  . 3", true},
        {"Lorem . . . ipsum", false},
        {"Lorem... ipsum", false},
        {"a . b . c . d . e", false},
        {"\xE2\x80\xA6 and \xE2\x80\xA6", false},
        {"\xE2\x80\xA6\xC2\xB7", true}, // an ellipsis and a middle dot
    };
    for (const Case& c : cases)
        EXPECT_EQ(JXDocxHasDotLeader(c.text, strlen(c.text)), c.leader) << c.text;
}

} // namespace
