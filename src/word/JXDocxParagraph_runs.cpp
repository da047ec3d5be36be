// Turning the gaps between a line's runs into character spacing, spaces, tabs or merges, so
// that Word flows the line as the PDF placed it; and the repair of leader lines under
// typed-in text.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "scan/JXTrackedLineGaps.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXDocxASCIIText.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxGatheredText.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxRunDirection.h"
#include "word/internal/JXDocxRunJoin.h"
#include "word/internal/JXDocxTrackedStrings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Arabic, and Hebrew, whose letters never join, so that every gap after one is as a gap after
// an Arabic letter that does not join.
bool JXDocxIsRightToLeftWordLetter(uint32_t cp) {
    return JXIsArabicLetter(cp) || (cp >= 0x05D0 && cp <= 0x05F2);
}

namespace {

JXDocxRunText* textAt(JXArray* runs, long i) {
    return JXDocxCast<JXDocxRunText>(runs->objectAtIndex((int)i));
}

const char* chars(JXDocxRunText* run) {
    const char* t = run->text ? run->text->UTF8String() : nullptr;
    return t ? t : "";
}

// Quotation marks, dashes and ellipses are wide in bytes but belong to text that spaces its
// words: text of such marks and ASCII alone is not taken for full-width (unspaced) script.
bool isLatinWithGeneralPunctuation(JXString* text) {
    const unsigned char* t = text ? (const unsigned char*)text->UTF8String() : nullptr;
    if (t == nullptr)
        return false;
    while (*t) {
        if (*t < 0x80) {
            t++;
            continue;
        }
        // U+2000 to U+206F: E2 80..81 xx.
        if (t[0] != 0xE2 || (t[1] != 0x80 && t[1] != 0x81) || t[2] == 0)
            return false;
        t += 3;
    }
    return true;
}

// Text of a script written without spaces between words. Text of other scripts set in
// several bytes a character (Korean, Greek, Cyrillic, Arabic) parts its words with spaces, as
// Latin text does.
bool isFullWidthText(JXString* text) {
    // ASCII text has no wide letter: it is told without counting its characters.
    if (text->buffer != nullptr && JXDocxIsASCIIText(text->buffer, (long)text->byteLength))
        return false;
    return text->isHaveChar_FullWidthMore() && !isLatinWithGeneralPunctuation(text) &&
           JXDocxTextHasUnspacedScript(text->UTF8String());
}

// Appends the run's text up to its first NUL byte, as a C string gives it; a text of one byte
// is appended without measuring it.
inline void appendText(JXDocxGatheredText& to, JXDocxRunText* run) {
    JXString* t = run->text;
    if (t == nullptr || t->buffer == nullptr || t->byteLength <= 0)
        return;
    if (t->byteLength == 1) {
        if (t->buffer[0] != '\0')
            to.push(t->buffer[0]);
        return;
    }
    to.append(t->buffer, strlen(t->buffer));
}

bool isWordByte(unsigned char c) {
    return c >= 0x80 || isalnum(c);
}

bool endsWithWordChar(JXDocxRunText* run) {
    const char* t = chars(run);
    size_t n = strlen(t);
    return n > 0 && isWordByte((unsigned char)t[n - 1]);
}

bool startsWithWordChar(JXDocxRunText* run) {
    return isWordByte((unsigned char)chars(run)[0]);
}

float lengthOf(JXDocxRunText* run) {
    return (float)run->text->length();
}

// Shares the gap over the runs in proportion to their text lengths.
void shareGap(float gap, std::initializer_list<JXDocxRunText*> runs) {
    float total = 0;
    for (JXDocxRunText* r : runs)
        total += lengthOf(r);
    if (!(total > 0))
        return;
    for (JXDocxRunText* r : runs)
        r->outsideSpacing += lengthOf(r) * gap / total;
}

// The underline a leader of typed-in text draws ("__", "==", "..", "._" in that order of
// precedence), 0 for text without one; one pass over the bytes.
int leaderUnderline(JXString* text) {
    if (text == nullptr || text->buffer == nullptr)
        return 0;
    const char* t = text->buffer;
    bool under = false, equal = false, dots = false, dotUnder = false;
    for (long i = 0; i + 1 < text->byteLength; i++) {
        char c = t[i], d = t[i + 1];
        under = under || (c == '_' && d == '_');
        equal = equal || (c == '=' && d == '=');
        dots = dots || (c == '.' && d == '.');
        dotUnder = dotUnder || (c == '.' && d == '_');
    }
    return under ? 1 : equal ? 2 : dots ? 4 : dotUnder ? 6 : 0;
}

// Whether the run's font is a symbol font. The last font name asked about and its answer are
// kept from paragraph to paragraph: a page's runs mostly share one font, and names are
// interned for the life of the process, so an address answers for the same text always.
bool isSymbolFont(JXDocxRunText* run) {
    thread_local const char* symbolName = nullptr;
    thread_local bool symbolAnswer = false;
    const char* name = run->rProperty.fontNames[0];
    if (name == nullptr || name != symbolName) {
        symbolAnswer = run->isSymbolFontName();
        symbolName = name;
    }
    return symbolAnswer;
}

// The conversion of one line's runs into the group written for it: each gap between a run L
// and the next run R becomes a merge (runs drawn over each other), spacing of the runs, a tab
// or a space, and the line's text is gathered as it goes.
class LineConversion {
public:
    LineConversion(JXArray* runs, bool oneLine, JXDocxGatheredText& gathered)
        : runs(runs), oneLine(oneLine), gathered(gathered) {}
    // The group of the line (a new reference) once its first run is L.
    JXArray* convert(JXDocxRunText* first);

private:
    JXArray* runs;
    bool oneLine;
    JXDocxGatheredText& gathered;
    JXArray* group = nullptr;
    JXDocxRunText* L = nullptr;
    // Whether the line reads from the right, worked out when a wide gap asks.
    int lineDirection = 0;
    // The middle of the line's unspaced word gaps between Arabic letters, 0 when it has none.
    float unspacedWordGap = 0;
    // The line's word gaps were read from its open gaps (see measureUnspacedWordGaps): gaps of
    // unjoinedWordGapLeast or more between its letters part words whatever the font's space,
    // which the line does not show.
    bool unjoinedWordGaps = false;
    float unjoinedWordGapLeast = 0;
    // Of those open gaps, the widest a clear step below the word gaps, 0 when none is: gaps
    // between the line's letters as narrow are kerning inside a word.
    float kernedGapMost = 0;
    // The line's right-to-left words set their letters close (at least two pairs).
    bool lettersSetClose = false;
    // Gaps of a tenth of an em or more between right-to-left letters, or between such a letter
    // and a Latin letter or digit, with no blank and no letter spacing noted (apartGaps); where
    // the line sets all its letters apart, the step among them (JXTrackedLineWordGap) gives
    // gaps of trackedWordGapLeast or more between such glyphs as word gaps and gaps up to
    // trackedLetterGapMost as letter gaps.
    std::vector<JXTrackedLineGap> apartGaps;
    bool trackedWordGaps = false;
    float trackedWordGapLeast = 0, trackedLetterGapMost = 0;
    // The answer for the last right-hand run, which is most often the next left-hand one, is
    // not worked out twice; it is forgotten wherever a run's text changes.
    JXDocxRunText* fullRun = nullptr;
    JXString* fullText = nullptr;
    bool fullAnswer = false;

    // Whether the line holds Hangul, worked out when a gap between other letters asks.
    int hangulLine = -1;

    bool readsRightToLeft();
    bool readsAcross(JXDocxRunText* l, JXDocxRunText* r);
    bool holdsHangul() {
        for (long i = 0; hangulLine < 0 && i < runs->count; i++)
            if (JXDocxRunText* r = textAt(runs, i); r != nullptr && JXHoldsHangul(chars(r)))
                hangulLine = 1;
        if (hangulLine < 0)
            hangulLine = 0;
        return hangulLine > 0;
    }
    void measureUnspacedWordGaps();
    void noteApartGap(const JXDocxRunText* l, const JXDocxRunText* r);
    bool readTrackedGaps();
    int besideOrTrackedGap(const JXDocxRunText* l, const JXDocxRunText* r, float gap);
    // Whether the blank l ends with reads on the side of l away from r: in a line read from
    // the right, where l ends its stretch of one direction and r starts another. A blank of
    // its own (or after neutral text) stands between them.
    bool blankOnFarSide(JXDocxRunText* l, JXDocxRunText* r) {
        return l->endsWithBlank && JXDocxRunReadingDirection(l) != 0 && readsAcross(l, r) &&
               readsRightToLeft();
    }
    bool leftIsFullWidth(JXDocxRunText* run) {
        return run == fullRun && run->text == fullText ? fullAnswer : isFullWidthText(run->text);
    }
    bool rightIsFullWidth(JXDocxRunText* run) {
        fullRun = run;
        fullText = run->text;
        fullAnswer = isFullWidthText(run->text);
        return fullAnswer;
    }
    void overlapping(long i, JXDocxRunText* R, float gap);
    void spacing(JXDocxRunText* R, float gap);
    void tab(JXDocxRunText* R, float gap);
    long space(long i, JXDocxRunText* R, float gap);
};

bool LineConversion::readsRightToLeft() {
    if (lineDirection == 0) {
        // Text without a byte a right-to-left letter starts with, most text, is not gathered
        // and decoded.
        lineDirection = -1;
        for (long i = 0; i < runs->count && lineDirection < 0; i++)
            if (JXDocxRunText* r = textAt(runs, i))
                if (r->text != nullptr && r->text->buffer != nullptr &&
                    JXTextMayHoldRightToLeftLetter(r->text->buffer, (long)r->text->byteLength))
                    lineDirection = 0;
    }
    if (lineDirection == 0) {
        std::string text;
        for (long i = 0; i < runs->count; i++)
            if (JXDocxRunText* r = textAt(runs, i))
                text += chars(r);
        lineDirection = JXTextIsMainlyRightToLeft(text.c_str()) ? 1 : -1;
    }
    return lineDirection > 0;
}

// Whether l and r would stand in different stretches of the line, were it read from the
// right; asked only of lines that may be.
bool LineConversion::readsAcross(JXDocxRunText* l, JXDocxRunText* r) {
    auto mayReadFromRight = [](JXDocxRunText* run) {
        return run->text != nullptr && run->text->buffer != nullptr &&
               JXTextMayHoldRightToLeftLetter(run->text->buffer, (long)run->text->byteLength);
    };
    if (!mayReadFromRight(l) && !mayReadFromRight(r) && !readsRightToLeft())
        return false;
    return JXDocxRunReadingDirection(l) != JXDocxRunReadingDirection(r);
}

// R drawn over L (or far back over it): merged into L when both are one string's in one style,
// else kept beside it, a space between two words of their own.
void LineConversion::overlapping(long i, JXDocxRunText* R, float gap) {
    // Texts change here, and a freed text's address may come back.
    fullRun = nullptr;
    bool same = IsEqualRPr(L->rProperty, R->rProperty);
    // Two words drawn over each other (a caption over a button's own, or a string drawn over
    // another string in its style) stay two words when each has more than one letter, or when
    // the second, of another string, follows a blank or stands on another baseline: a space
    // after the first, taken back from its spacing so that nothing moves. Runs of one string
    // that overlap are merged.
    bool strings = L->textObject != 0 && R->textObject != 0 &&
                   (L->textObject != R->textObject || L->ShowTextIndex != R->ShowTextIndex);
    // The space goes after the text that R follows, which may have come after L.
    JXDocxRunText* before = JXDocxCast<JXDocxRunText>(group->lastObject());
    if (before == nullptr)
        before = L;
    // A string stamped over another starts a word (the line noted it as after a blank), even
    // a string of one letter, as does one set on another baseline that a tall glyph beside
    // both drew into the line.
    float em = std::max(before->ctmInfo.fontSize.height, R->ctmInfo.fontSize.height);
    bool stacked =
        std::fabs(R->ctmInfo.yBase - before->ctmInfo.yBase) > kJXDocxGapStackedEmShare * em;
    bool twoWords = (!same || strings) && endsWithWordChar(before) && startsWithWordChar(R) &&
                    ((before->text->length() > 1 && R->text->length() > 1) ||
                     (strings && (R->afterBlank || stacked)));
    if (twoWords) {
        gathered.push(' ');
        before->outsideSpacing -= before->addBlankSpaceTextBehind();
    }
    // Each string keeps its own letters: only runs of one string are merged.
    if (twoWords || strings)
        same = false;
    appendText(gathered, R);
    if (same) {
        auto* pair = JXArray::NewArrayWithObjects(L, R);
        JXDocxRunText* M = JXDocxRunTextLine::MergeLeft2RightRunTextArray(pair);
        pair->release();
        if (i == 1) {
            M->outsideSpacing += gap;
        } else {
            JXDocxRunText* P = textAt(runs, i - 2);
            JXDocxRunText* N = i + 1 < runs->count ? textAt(runs, i + 1) : nullptr;
            if (P != nullptr && N != nullptr)
                shareGap(gap, {P, M, N});
            else if (P != nullptr)
                shareGap(gap, {P, M});
            else
                M->outsideSpacing += gap;
        }
        L->retain();
        group->removeObject(L);
        group->addObject(M);
        L->release();
        L = M;
        return;
    }
    group->addObject(R);
    float lw = L->ctmInfo.frame.size.width, rw = R->ctmInfo.frame.size.width;
    float lh = L->ctmInfo.frame.size.height, rh = R->ctmInfo.frame.size.height;
    if (lw + gap >= kJXDocxGapMinFrame && rw + gap >= kJXDocxGapMinFrame) {
        R->outsideSpacing += gap;
        L = R;
    } else if ((double)lh > kJXDocxGapTallerRatio * (double)rh) {
        L->outsideSpacing += std::max(-rw, gap);
    } else if ((double)rh > kJXDocxGapTallerRatio * (double)lh) {
        R->outsideSpacing += std::max(-lw, gap);
        L = R;
    } else if (lw >= rw) {
        L->outsideSpacing += std::max(-rw, gap);
    } else {
        R->outsideSpacing += std::max(-lw, gap);
        L = R;
    }
}

// The gap is L's spacing: R follows without a space.
void LineConversion::spacing(JXDocxRunText* R, float gap) {
    appendText(gathered, R);
    L->outsideSpacing += gap;
    group->addObject(R);
    L = R;
}

// A tab run at R's place stands for the gap.
void LineConversion::tab(JXDocxRunText* R, float gap) {
    gathered.push('\t');
    appendText(gathered, R);
    JXDocxRunTab* t = JXDocxRunTab::RunTapWithTabPostion(R->ctmInfo.xLeft, gap, L->rProperty);
    group->addObject(t);
    t->release();
    group->addObject(R);
    L = R;
}

// A space parts L from R: L's trailing blanks split off into a run of their own, inserted
// before R at i, or a blank added to L. The index of R after the insertion.
long LineConversion::space(long i, JXDocxRunText* R, float gap) {
    gathered.push(' ');
    appendText(gathered, R);
    if (L == fullRun)
        fullRun = nullptr;
    // A right-to-left paragraph reverses the order of the line's stretches of one direction:
    // a blank kept at the end of a run that ends its stretch would go with it to the far side
    // of the next one ("3 " before a Hebrew word). Between stretches the blank is a run of its
    // own, even after one glyph; a blank L ends with already stands on its far side, parting
    // it from the stretch before, and stays.
    JXDocxRunText* S = nullptr;
    if (blankOnFarSide(L, R))
        S = L->newBlankSpaceRunTextBehind();
    else
        S = L->splitBankSpaceRunTextBehind(nullptr);
    if (S == nullptr && readsAcross(L, R))
        S = L->newBlankSpaceRunTextBehind();
    if (S != nullptr) {
        S->outsideSpacing += gap - S->textWidth;
        if (gap > kJXDocxGapWideSpaces * S->textWidth)
            S->outsideSpacing -= 1;
        runs->insertObjectAtIndex(i, S);
        group->addObject(S);
        S->release();
        i++;
    } else {
        float w = L->addBlankSpaceTextBehind();
        L->outsideSpacing += gap - w;
        if (gap > kJXDocxGapWideSpaces * L->pdfSpaceWidth)
            L->outsideSpacing -= 1;
    }
    group->addObject(R);
    L = R;
    return i;
}

bool isRightToLeftWordLetter(uint32_t cp) {
    return JXDocxIsRightToLeftWordLetter(cp);
}

// After this letter a word's next letter would touch it: an Arabic letter that joins the next.
bool joinsNext(uint32_t cp) {
    return JXIsArabicLetter(cp) && !JXIsRightJoiningLetter(cp);
}

// The word gaps a right-to-left line shows by their width alone: after an Arabic letter that
// joins the next (inside a word its glyph would touch the next one), no blank drawn there, as
// wide as the gap rules below take for a word gap and under an em. Their middle one, so that a
// gap after a letter that does not join can be measured against them.
//
// A line that shows none such (its words all end in letters that do not join, or it is
// Hebrew, whose letters join none) is read by its open gaps: those after such letters, and
// those after joining letters too narrow for the rules above, each a tenth of an em or more
// and wider than the merge gap. Where the line draws no blank at all and its words' letters
// are set close (in runs of two letters or more, or placed one by one closer than a tenth of
// an em; their own gaps clearly narrower), the open gaps
// of the top step (the whole set where they stand alike) are its word gaps and part its words
// however wide the font's space; those clearly below them, a kerning pair after alef or dal,
// stay inside their words. A line of letters each set apart (a tracked heading) shows no such
// evidence. Where blanks show the line's word gaps, gaps after Arabic letters that do not join
// part words only where at least kJXDocxTrackedGapsMin of them stand alike: a single such gap
// is a kerning pair ("شر يف").
void LineConversion::measureUnspacedWordGaps() {
    thread_local std::vector<float> widths, open, afterUnjoined;
    apartGaps.clear();
    widths.clear();
    open.clear();
    afterUnjoined.clear();
    JXDocxRunText* prev = nullptr;
    bool blanks = false;
    long closeLetters = 0;
    float letterGap = 0, em = 0;
    for (long i = 0; i < runs->count; i++) {
        JXDocxRunText* r = textAt(runs, i);
        if (r == nullptr)
            continue;
        JXDocxRunText* l = prev;
        prev = r;
        const char* own = chars(r);
        blanks = blanks || r->endsWithBlank || r->startsWithBlank || r->afterBlank ||
                 strchr(own, ' ') != nullptr;
        // Letters set close inside a run show how the line sets its words' letters.
        if ((unsigned char)own[0] >= 0x80 && isRightToLeftWordLetter(JXFirstCodePoint(own))) {
            float n = lengthOf(r);
            if (n >= 2) {
                closeLetters += (long)n - 1;
                float inside = r->insideSpacing - r->faceSpacing;
                letterGap = std::max(letterGap, inside / (n - 1));
            }
        }
        if (l == nullptr || l->endsWithBlank || r->startsWithBlank || r->afterBlank)
            continue;
        noteApartGap(l, r);
        const char* before = chars(l);
        size_t n = strlen(before);
        // Right-to-left letters are never ASCII: most lines are answered without decoding.
        if (n == 0 || (unsigned char)before[n - 1] < 0x80)
            continue;
        uint32_t last = JXLastBaseCodePoint(before);
        if (!isRightToLeftWordLetter(last) || !isRightToLeftWordLetter(JXFirstCodePoint(own)))
            continue;
        float gap = r->ctmInfo.xLeft - l->ctmInfo.xRight;
        float merge = JXDocxLetterMergeGap(l, r);
        float least = std::max(merge, l->pdfSpaceWidth * kJXDocxGapSmallShare);
        float size = l->ctmInfo.fontSize.width;
        if (gap >= size)
            continue;
        em = std::max(em, size);
        if (joinsNext(last) && gap >= least) {
            widths.push_back(gap);
        } else if (gap >= merge && gap >= (kJXDocxWordGapMinEm - kJXDocxGapRoundingEm) * size) {
            open.push_back(gap);
            if (JXIsRightJoiningLetter(last) && gap >= kJXDocxWordGapMinEm * size)
                afterUnjoined.push_back(gap);
        } else if (gap < kJXDocxWordGapMinEm * size) {
            // Letters placed one by one and set close show it as well as a run's.
            closeLetters++;
            letterGap = std::max(letterGap, gap);
        }
    }
    lettersSetClose = closeLetters >= kJXDocxLineWordsCloseMin;
    unspacedWordGap = 0;
    trackedWordGaps = false;
    unjoinedWordGaps = false;
    unjoinedWordGapLeast = 0;
    kernedGapMost = 0;
    if (widths.empty() && !open.empty() && !blanks && closeLetters >= kJXDocxLineWordsCloseMin) {
        std::sort(open.begin(), open.end());
        // The largest clear step among the open gaps parts the kerned pairs below it from the
        // word gaps above (of two, the higher where they are alike); without one they are all
        // word gaps. A lesser step above it is words set a little apart, not kerning.
        size_t top = 0;
        float topStep = 0;
        for (size_t k = 1; k < open.size(); k++) {
            float step = open[k] / open[k - 1];
            if (step >= kJXDocxWordGapStep && open[k] - open[k - 1] >= kJXDocxWordGapStepEm * em &&
                step >= topStep) {
                top = k;
                topStep = step;
            }
        }
        float lo = open[top];
        // Gaps as wide as the letters' own are letter spacing, not word gaps.
        if (lo >= kJXDocxWordGapStep * letterGap && lo - letterGap >= kJXDocxWordGapStepEm * em) {
            unjoinedWordGaps = true;
            unjoinedWordGapLeast = lo - kJXDocxGapRoundingEm * em;
            kernedGapMost = top > 0 ? open[top - 1] : 0;
            widths.assign(open.begin() + (long)top, open.end());
        }
    } else if (widths.empty() && !blanks && closeLetters < kJXDocxLineWordsCloseMin &&
               readTrackedGaps()) {
        return;
    } else if (widths.empty() && (long)afterUnjoined.size() >= kJXDocxTrackedGapsMin) {
        auto range = std::minmax_element(afterUnjoined.begin(), afterUnjoined.end());
        if (*range.second < kJXDocxWordGapStep * *range.first) {
            unjoinedWordGaps = true;
            widths.swap(afterUnjoined);
        }
    }
    if (widths.empty())
        return;
    auto middle = widths.begin() + (long)(widths.size() - 1) / 2;
    std::nth_element(widths.begin(), middle, widths.end());
    unspacedWordGap = *middle;
    if (unjoinedWordGaps && unjoinedWordGapLeast == 0)
        unjoinedWordGapLeast = kJXDocxJoinedGapWordGapShare * unspacedWordGap;
}

// A gap the tracked-line step reads (see apartGaps): between right-to-left letters, or between
// such a letter and a Latin letter or digit, no blank drawn and no letter spacing noted.
void LineConversion::noteApartGap(const JXDocxRunText* l, const JXDocxRunText* r) {
    float em = std::fabs(l->ctmInfo.fontSize.width);
    float gap = r->ctmInfo.xLeft - l->ctmInfo.xRight;
    if (l->trackingWidth > 0 || !(em > 0) || !(gap < em) ||
        gap < (kJXDocxWordGapMinEm - kJXDocxGapRoundingEm) * em)
        return;
    if (JXDocxRightToLeftLettersAround(l, r) || JXDocxRightToLeftLetterBeside(l, r))
        apartGaps.push_back(JXTrackedLineGap{gap, em});
}

// A right-to-left line that draws no blank and sets each letter apart from the next (tracked
// glyph by glyph, no character spacing) shows its word gaps only as the step above its letter
// gaps; without one, the other rules read it. Two gaps above the step must reach a quarter em
// as one must: a word placed glyph by glyph with two pairs kerned wider is as likely as three
// words.
bool LineConversion::readTrackedGaps() {
    JXTrackedLineGap letter, word;
    if (!JXTrackedLineWordGap(apartGaps, letter, word, kJXTrackedPlacedFewWordGaps))
        return false;
    trackedWordGaps = true;
    trackedWordGapLeast = word.width - kJXTrackedGapRoundingEm * word.em;
    // Letters a word space apart or more may as well be one-letter words set in groups
    // ("א ב ג  ד ה"): such gaps are left as the space reads them.
    trackedLetterGapMost = letter.width < kJXDocxNominalSpaceEm * letter.em ? letter.width : -1;
    return true;
}

// 1 where the gap between l and r parts words, -1 where it lies inside a word, 0 where these
// rules say nothing. In a line tracked glyph by glyph, the step (readTrackedGaps) tells the gaps
// between right-to-left letters and those beside them. In a line whose right-to-left words set
// their letters close, a Latin word or a number stands a tenth of an em (and a point) or more
// from a letter beside it only as a word does, however wide the font's space: a prefix joined
// to it ("בWord") touches it.
int LineConversion::besideOrTrackedGap(const JXDocxRunText* l, const JXDocxRunText* r, float gap) {
    if (!trackedWordGaps && !lettersSetClose)
        return 0;
    float em = std::fabs(l->ctmInfo.fontSize.width);
    if (!(gap < em))
        return 0;
    if (trackedWordGaps) {
        if (!JXDocxRightToLeftLettersAround(l, r) && !JXDocxRightToLeftLetterBeside(l, r))
            return 0;
        return gap >= trackedWordGapLeast ? 1 : gap <= trackedLetterGapMost ? -1 : 0;
    }
    // At small sizes a tenth of an em is a slip of the setting, not a word gap: a point at least.
    float least = std::max(JXDocxRightToLeftWordGapLeast(l), kJXDocxLineMergeGap);
    return gap >= least && JXDocxRightToLeftLetterBeside(l, r) ? 1 : 0;
}

JXArray* LineConversion::convert(JXDocxRunText* first) {
    measureUnspacedWordGaps();
    L = first;
    // Sized for the line's runs and some of the spaces and tabs put between them, so that it
    // is mostly not grown.
    group = new JXArray((int)std::max(8L, runs->count + runs->count / 2));
    appendText(gathered, L);
    group->addObject(L);
    L->outsideSpacing += L->insideSpacing;
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* R = textAt(runs, i);
        if (R == nullptr)
            continue;
        float gap = R->ctmInfo.xLeft - L->ctmInfo.xRight;
        // The spacing a letter-spaced word spreads between its letters says nothing of the gap
        // after it, nor does the spacing that only makes up for the width of the face the run
        // is written in.
        float inside =
            L->insideSpacing - L->faceSpacing - L->trackingWidth * std::max(0.0f, lengthOf(L) - 1);
        bool tight = gap < inside &&
                     (double)gap + kJXDocxGapTightSlack < (double)L->pdfSpaceWidth &&
                     (double)gap + kJXDocxGapTightSlack < (double)R->pdfSpaceWidth;
        R->outsideSpacing += R->insideSpacing;
        // Where a line read from the right changes direction, L and R meet only as mirrored:
        // the gap is the word gap of whichever text reads before it, narrower of the two.
        float wordSpace = L->pdfSpaceWidth;
        if (readsRightToLeft() && readsAcross(L, R))
            wordSpace = std::min(wordSpace, R->pdfSpaceWidth);
        float t = std::max(JXDocxLineMergeGapOf(L), wordSpace * kJXDocxGapSmallShare);
        bool overlap = gap < -kJXDocxGapOverlapHeights * L->ctmInfo.frame.size.height ||
                       gap < -kJXDocxGapOverlapShare * L->textWidth ||
                       gap < -kJXDocxGapOverlapShare * R->textWidth;
        if (overlap) {
            overlapping(i, R, gap);
            continue;
        }
        // The letters on both sides may tell a word gap from a gap inside a word better than
        // the font's space width, which is only a guess in a font without a space glyph.
        // Korean text parts its words in Chinese characters by the same gaps.
        const char* left = chars(L);
        bool amongHangul = *left != '\0' && (unsigned char)left[strlen(left) - 1] >= 0x80 &&
                           (unsigned char)chars(R)[0] >= 0xE3 && holdsHangul();
        int letters =
            JXGapBetweenTexts(left, chars(R), gap, L->ctmInfo.fontSize.width, amongHangul);
        if (letters > 0 && tight)
            letters = 0;
        // A gap after a letter that does not join the next lies inside the word only when
        // clearly narrower than the line's own unspaced word gaps: a face whose space is a
        // sixth of an em sets them as narrow as the letters' rule allows kerning.
        if (letters < 0 && unspacedWordGap > 0 &&
            gap >= kJXDocxJoinedGapWordGapShare * unspacedWordGap)
            letters = 0;
        // Where those gaps were read from the line's open gaps, gaps as wide between its
        // letters part words, however wide the font's space.
        bool unjoinedWordGap = letters <= 0 && unjoinedWordGaps && gap >= unjoinedWordGapLeast &&
                               gap < L->ctmInfo.fontSize.width &&
                               isRightToLeftWordLetter(JXLastBaseCodePoint(chars(L))) &&
                               isRightToLeftWordLetter(JXFirstCodePoint(chars(R)));
        // A Latin word or a number in a tracked right-to-left line stands a step above the
        // line's letter spacing from the letters beside it, as the line's words do.
        unjoinedWordGap = unjoinedWordGap ||
                          (letters <= 0 && JXDocxTrackedGapOpen(L, gap) &&
                           gap < L->ctmInfo.fontSize.width && JXDocxRightToLeftLetterBeside(L, R));
        int apart = letters <= 0 && !unjoinedWordGap ? besideOrTrackedGap(L, R, gap) : 0;
        unjoinedWordGap = unjoinedWordGap || apart > 0;
        if (unjoinedWordGap) {
            letters = 1;
        } else if (apart < 0) {
            letters = -1;
            R->wordGapBefore = -1;
            R->wordGapFrom = L->pdfScanIndex;
        } else if (gap <= kernedGapMost && isRightToLeftWordLetter(JXLastBaseCodePoint(chars(L))) &&
                   isRightToLeftWordLetter(JXFirstCodePoint(chars(R)))) {
            // Gaps a clear step below them are kerned pairs inside a word, whatever the face's
            // space (the line shows none; a guess from other lines' gaps) would make of them.
            // Noted on the run, so that the blanks this gives the line's word gaps do not
            // leave it to the space when merged lines are converted again.
            letters = -1;
            R->wordGapBefore = -1;
            R->wordGapFrom = L->pdfScanIndex;
        }
        // A blank drawn between them and left out parts the words whatever the gap, unless one
        // of them holds a blank already; so does a gap the line's gaps tell a word gap, and one
        // they tell a letter gap joins them.
        bool blankBetween =
            (R->afterBlank || R->wordGapBefore > 0) && !L->endsWithBlank && !R->startsWithBlank;
        if (blankBetween) {
            tight = false;
            letters = 1;
        } else if (R->wordGapBefore < 0 && !R->afterBlank) {
            letters = -1;
        }
        if ((gap < t && !blankBetween && !unjoinedWordGap) || letters < 0) {
            appendText(gathered, R);
            L->outsideSpacing += gap / 2;
            R->outsideSpacing += gap / 2;
            group->addObject(R);
            L = R;
            continue;
        }
        bool spaced = false;
        // A gap a tab would take on a line of its own; in a paragraph of several lines it is at
        // least a space, also after a symbol (a bullet before its item). Letter spacing after
        // the words' last letters (and after the blank between them) widens the gap of a
        // letter-spaced line without making it a tab's.
        float untracked = gap - L->trackingWidth * (R->afterBlank ? 2 : 1);
        bool wide =
            untracked >= kJXDocxGapTabSpaces * L->pdfSpaceWidth && untracked >= kJXDocxGapTabMin;
        // The gap first: the text's characters are counted only for the few narrow gaps.
        if (letters <= 0 && gap < kJXDocxGapHalf * L->pdfSpaceWidth && L->text->length() == 1) {
            spaced = true;
        } else if (letters <= 0 && gap < kJXDocxGapHalf * L->ctmInfo.fontSize.width &&
                   (leftIsFullWidth(L) || rightIsFullWidth(R))) {
            spaced = true;
        } else if (wide && oneLine && !readsRightToLeft()) {
            // A right-to-left line keeps its wide gaps as spaces: tab stops count from the
            // left, and such a line would be laid out left to right.
            if (!tight) {
                tab(R, gap);
                continue;
            }
            spaced = true;
        } else if (tight || (L->endsWithBlank && !blankOnFarSide(L, R)) || R->startsWithBlank ||
                   (!wide && !blankBetween && isSymbolFont(L))) {
            // A blank already parts the words, also one this conversion gave the line before,
            // when the lines of merged paragraphs are converted again: a second one would
            // double the space. A symbol's gap is spacing unless the page drew a blank there
            // or the line's gaps read it as a word gap: a face's name says what its codes
            // draw, not whether its spaces are spaces.
            spaced = true;
        }
        if (spaced)
            spacing(R, gap);
        else
            i = space(i, R, gap);
    }
    return group;
}

// Gives the runs the paragraph's property and widens frame by the frames of the text runs.
void addContentFrames(JXArray* runs, JXDocx_PPr* property, JXRect& frame, bool& any) {
    for (long i = 0; i < runs->count; i++) {
        // Nearly every run is a text run: its class is asked first, and once.
        JXObject* object = runs->objectAtIndex((int)i);
        auto* text = JXDocxCast<JXDocxRunText>(object);
        auto* run = text != nullptr ? text : JXDocxCast<JXDocxRun>(object);
        if (run == nullptr)
            continue;
        run->paragraphProperty = property;
        if (text == nullptr || !(text->ctmInfo.frame.size.width > 0))
            continue;
        frame = any ? JXRectUnion(frame, text->ctmInfo.frame) : text->ctmInfo.frame;
        any = true;
    }
}

} // namespace

void JXDocxParagraph::convertToWriteRunArray() {
    writeRunGroupArray->removeAllObjects();
    floatRunPictCount = 0;
    JXArray* lines = runTextLineArray;
    // The paragraph's text is the lines' texts one after another, gathered in a reused buffer
    // and made a string once; each run gives its text up to its first NUL byte.
    thread_local JXDocxGatheredText gathered;
    gathered.size = 0;
    bool gatheredAny = false;
    bool oneLine = lines->count <= 1;
    // A line's runs are visited by one line's conversion alone: its spacing is cleared just
    // before, and its frames are taken into the content frame just after, while the runs are
    // still at hand, in the order a pass over all lines after the conversion would take them.
    // The frame is gathered in a local: the runs written to in between might be this
    // paragraph as far as the compiler knows, so a member would be stored and loaded again
    // for every run.
    JXRect frame{};
    bool anyFrame = false;
    for (long l = 0; l < lines->count; l++) {
        JXArray* runs = static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)l))->runTextArray;
        for (long i = 0; i < runs->count; i++)
            if (JXDocxRunText* r = textAt(runs, i))
                r->outsideSpacing = 0;
        if (JXDocxRunText* first = runs->count > 0 ? textAt(runs, 0) : nullptr) {
            gatheredAny = true;
            JXArray* group = LineConversion(runs, oneLine, gathered).convert(first);
            writeRunGroupArray->addObject(group);
            group->release();
        }
        addContentFrames(runs, &pProperty, frame, anyFrame);
    }
    contentFrame = frame;
    if (paragraphText)
        paragraphText->release();
    paragraphText =
        gatheredAny ? new JXString((long)gathered.size, gathered.bytes.data()) : new JXString();
}

void JXDocxParagraph::fixOutsideSpacingError() {
    // Borrowed: the paragraph's groups hold the runs.
    std::vector<JXDocxRunText*> leaders, candidates;
    int kind = JXDocx_RPr_Underline_None;
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        auto* group = static_cast<JXArray*>(writeRunGroupArray->objectAtIndex((int)g));
        for (long i = 0; i < group->count; i++) {
            JXDocxRunText* r = textAt(group, i);
            if (r == nullptr)
                continue;
            int found = leaderUnderline(r->text);
            if (found != 0) {
                leaders.push_back(r);
                kind = found;
            } else if (r->outsideSpacing < kJXDocxLeaderCandidateShare * r->textWidth) {
                candidates.push_back(r);
            }
        }
    }
    for (size_t c = 0; !leaders.empty() && c < candidates.size(); c++) {
        JXDocxRunText* typed = candidates[c];
        float limit = std::min(kJXDocxLeaderMaxOverlap, typed->textWidth - 0.1f);
        float sum = 0;
        bool covered = false;
        for (JXDocxRunText* leader : leaders) {
            JXRect in = JXRectIntersection(leader->ctmInfo.frame, typed->ctmInfo.frame);
            if (!(in.size.width > limit))
                continue;
            auto* blank = new JXString(-1L, " ");
            leader->setRunText(blank);
            blank->release();
            leader->textWidth = leader->spaceWidth;
            sum += leader->textWidth;
            covered = true;
        }
        if (!covered)
            continue;
        typed->rProperty.underline = (JXDocx_RPr_UnderlineStyle)kind;
        typed->outsideSpacing = std::min(0.0f, typed->outsideSpacing + sum);
    }
}
