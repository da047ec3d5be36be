// Dot leaders of contents entries: the dots that lead from an entry's title to its page
// number, set close ("....") or apart by blanks (". . . ."), as TeX, Texinfo and word
// processors set them.
#pragma once

#include <cstddef>

// Where a line's text is a contents entry: its title ends at leaderStart (the blanks before
// the leader included in the leader), the leader's dots and blanks run to numberStart, where
// the page number starts, which ends the text (blanks after it aside). Byte offsets.
struct JXDocxContentsLeader {
    size_t leaderStart = 0;
    size_t numberStart = 0;
    // Where the title starts after the leader, in a line read with its number first; 0
    // otherwise.
    size_t titleStart = 0;
};

// Whether the UTF-8 text holds a dot leader: at least kJXDocxLeaderDotsMin dots in a row,
// blanks between them allowed.
bool JXDocxHasDotLeader(const char* text, size_t length);

// Whether the UTF-8 text ends with a dot leader and a page number (Arabic or other digits, or
// a Roman numeral) after it, and where; a leader that starts the text leads from no title.
// Before the number, kJXDocxLeaderDotsMin dots make the leader, or kJXDocxSpacedLeaderDotsMin
// set apart by blanks.
bool JXDocxFindContentsLeader(const char* text, size_t length, JXDocxContentsLeader* found);
// The same for a line whose characters come left to right as a right-to-left page shows them:
// the page number first ("12 . . . . Title"), from numberStart to leaderStart, the leader's
// dots and blanks on to titleStart, where the title starts.
bool JXDocxFindLeadingContentsLeader(const char* text, size_t length, JXDocxContentsLeader* found);

// Four dots make a leader: three are an ellipsis, in prose as ". . ." too.
constexpr int kJXDocxLeaderDotsMin = 4;
// Before a page number that ends the line, two dots set apart by blanks make one too: a title
// that nearly fills the line leaves room for no more (". . 8", texinfo-r-intro.pdf).
constexpr int kJXDocxSpacedLeaderDotsMin = 2;
