// Where a line's words part, from its gaps as a reader sees them: where a stretch of a line
// sets its glyphs by two kinds of gap, the narrow ones lie inside words and the wide ones
// between them, whatever the size, the tracking, the face's widths and the way the glyphs were
// placed; where it sets them all alike, the letters they part tell a spaced-out word from a
// row of one-letter words.
#pragma once

#include "foundation/JXArray.h"

#include <cstdint>
#include <vector>

class JXDocxRunText;

// A stretch of a line ends at a gap wider than this share of the em, or at glyphs that overlap
// by more than kJXDocxLineWordsOverlapEm: beyond lie columns and tab stops. The word gaps of
// letter-spaced text reach 0.58 em (a title block at 2.5 points, letters 0.15 em apart, words
// a space and two letter gaps apart), 0.88 em (18 points, 5 points of character spacing) and
// 1.3 em (letters half an em apart, the most letter spacing there is).
constexpr float kJXDocxLineWordsStretchEm = 1.5f;
// Kerning narrows a gap by at most 0.15 em ("T." in Helvetica, "AV" in Times take 0.08 to 0.13).
constexpr float kJXDocxLineWordsOverlapEm = 0.25f;
// Glyphs of sizes further apart than this ratio (a footnote mark, a large initial) are no
// neighbours in a stretch.
constexpr float kJXDocxLineWordsSizeRatio = 1.5f;
// The narrowest word gap next to letters set close: a tenth of an em. Kerning widens a pair by
// 0.05 em at most, a thin space is a sixth of an em and TeX shrinks its word space to 0.22 em
// in tight lines; the merge gap (a point) and a third of the font's space at 10 to 72 points
// part words at 0.08 to 0.11 em.
constexpr float kJXDocxWordGapMinEm = 0.1f;
// Gaps are measured from positions and widths given to thousandths of a point and of an em: a
// gap drawn a tenth of an em or a space wide measures as wide within this share of the em.
constexpr float kJXDocxGapRoundingEm = 0.005f;
// Two gaps set close (kerned or touching) show a stretch that sets its words whole; a single
// one is a kerned pair in a spaced-out word ("TY" in a heading spaced by character spacing).
constexpr long kJXDocxLineWordsCloseMin = 2;
// Letter spacing stays narrower than this share of the face's word space: a step above gaps
// as wide may not be preferred to a lower one as the line's word gaps (a heading tracked by
// 0.06 to 0.15 em in a face whose space is 0.278 em).
constexpr float kJXDocxWordSpaceShare = 0.75f;
// Capitals evenly spaced wider than the font's space still read as one word when their gaps
// spread over less than this share of the em, as kerning spreads a tracked heading's (0.28 to
// 0.35 em in headings spaced by 0.3 em); a wider spread shows words among them (0.3 and 0.45
// em). Small letters a full space apart are one-letter words ("t i l f", "I a m a b c"): a
// heading spaced that wide is set in capitals.
constexpr float kJXDocxKernSpreadEm = 0.1f;
// A word spaced out among words set whole by character spacing or its like carries its letter
// spacing into the gap after it, which stands wider than its letter gaps by the line's word
// gap: a word gap beside spaced letters that is wider by this share of it or more shows them
// tracked ("the S P E C I A L  deals", 0.2 to 0.45 em apart, words 0.25 to 0.4 em apart),
// where one-letter words set as far apart as the line's words stand no further from the next.
constexpr float kJXDocxCarriedGapShare = 0.75f;
// Letters that spell no word ("S M T W T F S", "Y N Y N Y", "x y z") set this share of the
// font's space apart or more are one-letter words: a row of answers set 0.25 em apart in a
// face whose space is 0.278 em stands at 0.9 of it, one set tight (0.05 em of negative
// tracking) at 0.64, tracked acronyms ("H T M L" at 0.12 em) at 0.43.
constexpr float kJXDocxOneLetterWordsSpaceShare = 0.55f;
// A slanted letter leans into the gap after it: letters of a slanted face set one by one, as
// TeX sets a formula's letters, stand up to this share of the em apart inside a word (0.09 to
// 0.16 em after an italic f, P or y), which a line's word gaps clearly exceed.
constexpr float kJXDocxSlantGapEm = 0.165f;
// Small Latin letters but f end their right side within their advance, or lean past it by a
// few hundredths of an em (the arm of a y, the hook of a j: up to 0.06 em in TeX's math
// italic): the gap after them is as wide as the page shows it. From this share of the em it
// is more than their lean, inside a word only where the line's word gaps are far wider (by
// kJXDocxSlantSmallWordGapStep and kJXDocxSlantSmallWordGapStepEm: an added italic
// correction), or where the letters set close on one side hold no vowel and both sides stand
// between it and gaps clearly wider, as most of the line's word gaps are ("str ange": no word
// of their own), and from kJXDocxSlantSmallWordGapEm on a word gap whatever the line's other
// word gaps, as a tight line's are. So too after a Latin f or capital that ends letters set
// close ("of cat", "USA is"): a formula sets its slanted letters one by one, each alone.
constexpr float kJXDocxSlantSmallGapEm = 0.1f;
constexpr float kJXDocxSlantSmallWordGapEm = 0.15f;
constexpr float kJXDocxSlantSmallWordGapStep = 2.0f;
constexpr float kJXDocxSlantSmallWordGapStepEm = 0.1f;
// The line's word gaps exceed such a lean clearly enough when wider by this ratio and share of
// the em: the lean comes of the letter's shape, not of spacing, and TeX's math and a tight
// line set words 0.17 to 0.25 em apart beside leans of 0.11 to 0.14 em.
constexpr float kJXDocxSlantWordGapStep = 1.2f;
constexpr float kJXDocxSlantWordGapStepEm = 0.03f;
// Chinese and Japanese set their letters close, or spread a justified line's evenly, and part
// no words (a document grid steps every letter alike, however narrow, within
// kJXDocxIdeographPitchSpreadEm): a gap between two of them this share of the em wider than the line's middle gap
// between such letters, and at least kJXDocxIdeographWordGapMinEm, is a space the page shows
// though it draws none (a quarter of an em between words), where such gaps are fewer than the
// letters set close. From half an em on such gaps are spaces already.
constexpr float kJXDocxIdeographWordGapStepEm = 0.15f;
constexpr float kJXDocxIdeographWordGapMinEm = 1.0f / 6;
constexpr float kJXDocxIdeographWordGapMaxEm = 0.5f;
constexpr float kJXDocxIdeographPitchSpreadEm = 0.01f;
// Where the letters touch, their gaps within this share of the em of none, a gap from
// kJXDocxIdeographTouchWordGapEm on stands out as a space (0.15 em between two names), where
// such gaps are fewer than the touching ones. Producers that place glyphs in coarse steps (a
// pixel at 10 pixels to the em, a hundredth of an inch at 7 to 9 points) or by an OCR box
// leave gaps of a tenth of an em and a little more inside continuous prose: those stay letter
// gaps, and any among the touching letters keeps the line from this rule.
constexpr float kJXDocxIdeographTouchEm = 0.02f;
constexpr float kJXDocxIdeographTouchWordGapEm = 0.14f;
// Ruby stands over (or beside) the letters it reads, half their size or a little more, its
// baseline within this share of their em of theirs.
constexpr float kJXDocxRubySizeRatio = 1.6f;
constexpr float kJXDocxRubyReachEm = 1.25f;
// Glyphs of one size placed by separate strings differ in size by rounding: within this share
// they are of a size.
constexpr float kJXDocxSameSizeShare = 0.01f;

// Whether letters set one after another spell a word, as opposed to a row of one-letter words:
// 1 when they hold a vowel and a consonant and do not mostly run through the alphabet
// ("CONTENTS", "Abstract"), 0 when they do not ("SMTWTFS", "YNYNY", "abcd", "àÀâ"), -1 for
// letters of a script without such vowels (or no letters), which the gaps alone must settle.
// Latin, Greek and Cyrillic letters are told; "y" counts as no vowel.
int JXDocxLettersSpellWord(const std::vector<uint32_t>& letters);

// One gap between neighbouring glyphs of a line, as the line's rules read it.
struct JXDocxLineGap {
    // Its width in points (negative where the glyphs overlap), and the ems of the glyphs on
    // either side (points).
    float width = 0, leftEm = 0, rightEm = 0;
    // The step from the left glyph's origin to the right one's (points); 0 where not known.
    float pitch = 0;
    // The word space of the glyph's face before it, in ems.
    float spaceEm = 0;
    // The texts of the glyphs on either side; never null.
    const char* leftText = "";
    const char* rightText = "";
    // The glyphs on either side stand on one baseline, of sizes alike, with nothing between
    // them: the gap continues the stretch of gaps before it. A gap outside a stretch parts
    // stretches and is not told.
    bool inStretch = false;
    // A blank was drawn in it; letter spacing already joins it; its glyphs are set close
    // (kerned or touching).
    bool blank = false, tracked = false, close = false;
    // The glyph before it is slanted (italic) and the one after is of its face, size and slant.
    bool slanted = false;
    // Written by JXDocxTellLineGaps: its width in ems of the larger glyph, and what the gaps
    // of its stretch say of it: 1 a word gap, -1 a gap inside a word, 0 nothing clear.
    float ems = 0;
    int8_t verdict = 0;
};

// Tells the gaps of one line, left to right, in stretches: runs of gaps inStretch between
// glyphs of sizes within kJXDocxLineWordsSizeRatio, no wider than kJXDocxLineWordsStretchEm,
// overlapping by no more than kJXDocxLineWordsOverlapEm, between letters, digits and
// punctuation of Latin, Greek and Cyrillic (other scripts have rules of their own). A stretch
// whose gaps fall into two groups (the narrow ones set close twice or more, or at least
// kJXDocxTrackedGapsMin of them, and letter spacing at most, the wide ones clearly wider, by
// kJXDocxWordGapStep and kJXDocxWordGapStepEm, and at least kJXDocxWordGapMinEm) has its
// narrow gaps inside words and its wide gaps between them. A word spaced out among words set
// whole is told by its own gaps: as one word when letter spacing joins some of them, or when
// its letters spell a word and stand clearly closer than the line's word gaps, or wider, as
// tracking that widens the gap beside it too. A stretch whose letters are all set apart alike
// reads as one word when they spell one and stand closer than the font's space, or evenly
// (kJXDocxKernSpreadEm) in capitals; as one-letter words when they stand a full space apart
// in small letters, or spell none and stand kJXDocxOneLetterWordsSpaceShare of the space
// apart, or when blanks show its word gaps to be no wider. A gap after a slanted letter,
// before a letter of its face, no wider than kJXDocxSlantGapEm (narrower than
// kJXDocxSlantSmallWordGapEm after a small Latin letter other than f, or after a Latin f or
// capital that ends letters set close) lies inside a word when the stretch's other word gaps
// (or its blanks) stand clearly wider (far wider after such a letter from
// kJXDocxSlantSmallGapEm on, unless the letters either side hold no vowel). Gaps across
// blanks, gaps letter
// spacing joins and gaps between two glyphs that are neither letters nor digits (a leader's
// dots) are not told, though the first two show the stretch's word and letter gaps.
// With unspacedWords, stretches of Chinese and Japanese letters (no Latin, Greek, Cyrillic,
// Hangul or ASCII digit among them) have their gaps between two such letters told too, apart
// from their punctuation's: a gap a clear step (kJXDocxIdeographWordGapStepEm) above the
// stretch's middle letter gap, of three or more, is a word gap, or any from
// kJXDocxIdeographTouchWordGapEm where the other letters touch, unless the letters' pitches
// are known and all alike (a grid's).
void JXDocxTellLineGaps(std::vector<JXDocxLineGap>& gaps, bool unspacedWords = false);

// Notes on the runs of each line of upright text (lines: arrays of JXDocxRunText, one glyph
// each, in any order, the lines in the order of their baselines, their blanks left out and the
// runs after them marked afterBlank) what the line's gaps say of the gap before each run
// from its neighbour on the left where they stand (wordGapBefore and wordGapFrom, see
// JXDocxTellLineGaps); a gap inside a word wider than the merge gap
// becomes the glyph's letter spacing (trackingWidth). A gap a glyph of a nearby line stands in
// (the lowered E of a TeX logo), and turned and right-to-left glyphs are left to the other
// rules. The gaps of Chinese and Japanese are told too, but on a line of small glyphs beside a
// line of text kJXDocxRubySizeRatio times their size or more (ruby, whose gaps follow the
// letters it reads). Null lines and runs are ignored.
void JXDocxSettleLineWordGaps(JXArray* lines);
