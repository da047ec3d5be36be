/*
 * Models one paragraph of a page: it holds text lines and the write groups made from them, and
 * turns measured positions into the spacing and indent Word needs. Construction from lines
 * converts them to groups first, then stores the measurements, then resolves the properties,
 * because resolving reads all of these. Floating objects join the groups afterwards, placed
 * relative to the content frame that the conversion set. The first word is measured only on
 * request and cached behind a pending flag. A separate static path fills an empty height with
 * blank paragraphs that carry ready-made properties and no lines.
 */
#include "word/JXDocxParagraph.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXDocxCast.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The cast is unchecked: the array may hold nothing but lines, and i must be within its count.
JXDocxRunTextLine* lineAt(JXArray* lines, long i) {
    return static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
}

JXArray* groupAt(JXArray* groups, long i) {
    return static_cast<JXArray*>(groups->objectAtIndex((int)i));
}

// The properties every paragraph starts from depend on nothing: they are made once.
const JXDocx_PPr& defaultPProperty() {
    static const JXDocx_PPr property = JXDocxUtilities::defaultPProperty();
    return property;
}

const JXDocx_SectPr& defaultSectProperty() {
    static const JXDocx_SectPr property = JXDocxUtilities::defaultSectPropertyHidden();
    return property;
}

// snprintf cuts a rule that is too long to the size of the field and still ends it with a NUL.
void setRule(JXDocx_PPr& p, const char* rule) {
    snprintf(p.spacing.lineRule, sizeof(p.spacing.lineRule), "%s", rule);
}

} // namespace

// firstWordPending stays false here, so such a paragraph answers null and 0 for its first word
// unless updateFirstWord is called directly.
JXDocxParagraph::JXDocxParagraph()
    : writeRunGroupArray(new JXArray()), pProperty(defaultPProperty()),
      rProperty(JXDocxUtilities::defaultRProperty()), sectProperty(defaultSectProperty()),
      runTextLineArray(new JXArray()), paragraphText(new JXString()) {}

// The lines' array and the text are made once: the empty ones a blank paragraph starts with
// would only be replaced.
JXDocxParagraph::JXDocxParagraph(JXArray* lines, float before, float height, float after,
                                 JXRect frame, JXDocx_PPr_JC jc, JXDocx_SectPr sectPr)
    : writeRunGroupArray(new JXArray()), pProperty(defaultPProperty()),
      rProperty(JXDocxUtilities::defaultRProperty()), sectProperty(sectPr),
      runTextLineArray(new JXArray(lines)) {
    // The section's settings are kept but switched off; an enabled section would also stop
    // isCanIgnore from ever answering true.
    sectProperty.enabled = false;
    convertToWriteRunArray();
    pProperty.jc = jc;
    // These four must be set before resolvePProperty: the left indent is measured from
    // columnFrame, and the spacing is worked out from the y values.
    columnFrame = frame;
    yBefore = before;
    yHeight = height;
    yAfter = after;
    if (writeRunGroupArray->count > 0)
        resolvePProperty();
    firstWordPending = true;
}

JXDocxParagraph::~JXDocxParagraph() {
    runTextLineArray->release();
    writeRunGroupArray->release();
    if (paragraphText)
        paragraphText->release();
    if (firstWord)
        firstWord->release();
}

JXDocxParagraph* JXDocxParagraph::retain() {
    JXObject::retain();
    return this;
}

// Returns a new reference. The line and group arrays are shared, not duplicated, so converting
// either paragraph again empties and refills the group array that both hold, while
// floatRunPictCount and the measurements belong to each one separately.
JXObject* JXDocxParagraph::copy() {
    auto* p = new JXDocxParagraph();
    p->pProperty = pProperty;
    p->rProperty = rProperty;
    p->sectProperty = sectProperty;
    // The default constructor has already made an empty text and empty arrays; each is released
    // before its replacement is stored, or it would leak.
    p->paragraphText->release();
    p->paragraphText = new JXString(paragraphText);
    if (firstWord)
        p->firstWord = new JXString(firstWord);
    p->firstWordWidth = firstWordWidth;
    p->firstWordPending = firstWordPending;
    p->columnFrame = columnFrame;
    p->contentFrame = contentFrame;
    p->yBefore = yBefore;
    p->yHeight = yHeight;
    p->yAfter = yAfter;
    p->columnBreak = columnBreak;
    p->runTextLineArray->release();
    p->runTextLineArray = runTextLineArray->retain();
    p->writeRunGroupArray->release();
    p->writeRunGroupArray = writeRunGroupArray->retain();
    p->floatRunPictCount = floatRunPictCount;
    return p;
}

JXDocxParagraph* JXDocxParagraph::FirstParagraph(JXArray* objects) {
    for (long i = 0; objects && i < objects->count; i++)
        if (auto* p = JXDocxCast<JXDocxParagraph>(objects->objectAtIndex((int)i)))
            return p;
    return nullptr;
}

// The runs go to the first line however many lines there are. The groups are not touched, so the
// new runs appear in them only after another conversion.
void JXDocxParagraph::addRunTextArray(JXArray* runs) {
    if (runTextLineArray->count == 0) {
        auto* line = new JXDocxRunTextLine(runs);
        runTextLineArray->addObject(line);
        line->release();
    } else {
        lineAt(runTextLineArray, 0)->addRunTextArray(runs);
    }
}

// A group is added even when there are no lines, so the count is 1 with an empty group, a case
// resolvePProperty checks for. Unlike convertToWriteRunArray, this leaves contentFrame,
// paragraphText and the runs' property pointers as they were.
void JXDocxParagraph::convertToWriteRunArrayFloatRunPict() {
    writeRunGroupArray->removeAllObjects();
    floatRunPictCount = 0;
    auto* group = new JXArray();
    for (long i = 0; i < runTextLineArray->count; i++)
        group->addObjectsFromArray(lineAt(runTextLineArray, i)->runTextArray);
    writeRunGroupArray->addObject(group);
    group->release();
}

// Works on a copy of pProperty that is stored only near the end, so the early returns leave the
// paragraph unchanged. With one group the line spacing comes from the first line's height; with
// several it comes from the average distance between line bottoms.
void JXDocxParagraph::resolvePProperty() {
    if (writeRunGroupArray->count == 0)
        return;
    JXDocx_PPr p = pProperty;
    setRule(p, "exact");
    // The room from the end of the previous content to the bottom of this paragraph, which the
    // space before and all the lines have to share.
    float b = yBefore + yHeight;
    long n = std::max(1L, runTextLineArray->count);
    JXDocxRunTextLine* first = runTextLineArray->count > 0 ? lineAt(runTextLineArray, 0) : nullptr;
    JXRect f0 = first ? first->lineFrame : JXRect{};
    if (writeRunGroupArray->count == 1) {
        if (groupAt(writeRunGroupArray, 0)->count == 0)
            return;
        p.ind.left = f0.origin.x - columnFrame.origin.x;
        float h = f0.size.height;
        if (b < 1) {
            p.spacing.before = 0;
            p.spacing.after = 0;
            p.spacing.line = 1;
        } else if (b < h) {
            // Even with the space before added, the first line's full height does not fit, so the
            // paragraph's own measured height serves as the line spacing.
            p.spacing.before = yBefore;
            p.spacing.after = yAfter;
            p.spacing.line = yHeight;
        } else {
            p.spacing.line = h;
            float e = yHeight - h;
            // Height beyond the line goes above it: with 10 before, a height of 14 and a line of
            // 12, the space before becomes 12 and the total stays 24.
            if (e > 0) {
                p.spacing.before = yBefore + e;
                p.spacing.after = yAfter;
            } else {
                p.spacing.before = yBefore;
                bool settled = false;
                // The line is taller than the measured height, and the excess is taken from the
                // space after first, then from the space before. With 4 before, height 10, 1 after
                // and a line of 12, e is -2: the space after drops to 0, e becomes -1, and the
                // space before becomes 3. The total stays 15.
                if (yAfter > 0) {
                    e += yAfter;
                    if (e >= 0) {
                        p.spacing.after = e;
                        settled = true;
                    } else {
                        p.spacing.after = 0;
                    }
                }
                if (!settled && e < 0) {
                    e += yBefore;
                    if (e >= 0) {
                        p.spacing.before = e;
                    } else {
                        p.spacing.before = 0;
                        p.spacing.line = h + e;
                    }
                }
            }
        }
    } else {
        // The overrun that is tolerated: 1 point for first lines up to 12 high, 2 points for one
        // 24 high.
        float eMax = std::max(1.0f, f0.size.height / kJXDocxParagraphLineTolerance);
        float g = 0;
        long lines = runTextLineArray->count;
        if (lines == 1) {
            g = yHeight > 0 ? yHeight : f0.size.height;
        } else if (lines >= 2) {
            float sum = 0;
            for (long i = 1; i < lines; i++)
                sum += lineAt(runTextLineArray, i)->yBottomMax() -
                       lineAt(runTextLineArray, i - 1)->yBottomMax();
            g = sum / (float)(lines - 1);
        }
        // m is the line count rounded up to an even number, and the spacing is rounded to 1/m of a
        // point. Since n is at most m, the rounding adds up to no more than half a point over the
        // whole paragraph. Three lines give m = 4, so a distance of 14.3 becomes 14.25.
        float m = (float)std::max(1L, n % 2 == 1 ? n + 1 : n);
        float line = std::round(m * g) / m;
        float r = b - line * (float)n;
        // The lines overrun the room by too much, so the spacing is cut to what fits, rounded
        // down. With b = 40, three lines at 14.25 leave r = -2.75; the spacing becomes 13.25 and r
        // becomes 0.25.
        if (r <= -eMax) {
            line = std::floor(b / (float)n * m) / m;
            r = b - line * (float)n;
        }
        float f = yBefore;
        // Line spacing beyond the first line's height already opens space above its text, so that
        // much is taken off the space before.
        float d = line - f0.size.height;
        if (d > 0)
            f = std::max(0.0f, f - d);
        r -= f;
        // A small overrun is taken from the space before if that can cover it, and otherwise
        // ignored.
        if (-eMax < r && r < 0) {
            if (f >= -r)
                f += r;
            r = 0;
        }
        p.spacing.line = line;
        p.spacing.before = f + r;
        p.spacing.after = yAfter;
    }
    pProperty = p;
    // The paragraph takes the run properties of the last text run in its first group; tabs and
    // pictures behind that run are passed over.
    JXArray* group = groupAt(writeRunGroupArray, 0);
    for (long i = group->count - 1; i >= 0; i--)
        if (auto* t = JXDocxCast<JXDocxRunText>(group->objectAtIndex((int)i))) {
            rProperty = t->rProperty;
            break;
        }
}

JXString* JXDocxParagraph::getFirstWord() {
    if (firstWordPending)
        updateFirstWord();
    return firstWord;
}

float JXDocxParagraph::getFirstWordWidth() {
    if (firstWordPending)
        updateFirstWord();
    return firstWordWidth;
}

void JXDocxParagraph::updateFirstWord() {
    // Cleared before the early returns, so a paragraph found to have no first word is not measured
    // again at each call.
    firstWordPending = false;
    if (firstWord)
        firstWord->release();
    firstWord = nullptr;
    firstWordWidth = 0;
    JXDocxRunTextLine* first = firstRunTextLine();
    if (first == nullptr || first->lineText == nullptr)
        return;
    // Made once from the line's text, without the pooled copy getFirstWord would give.
    int64_t wordLength = first->lineText->firstWordLength();
    if (wordLength <= 0)
        return;
    firstWord = new JXString((long)wordLength, first->lineText->buffer);
    if (firstWord->byteLength == 0) {
        firstWord->release();
        firstWord = nullptr;
        return;
    }
    firstWordWidth = first->getTextWidth(firstWord);
    auto* run = JXDocxCast<JXDocxRunText>(first->runTextArray->firstObject());
    long runLength = run != nullptr && run->text != nullptr ? run->text->length() : 0;
    if (firstWordWidth > 0) {
        // The run's inside spacing is shared evenly over its characters, and the word gets its
        // part: 2 points over 10 characters add 0.8 to a word of 4.
        if (run != nullptr)
            firstWordWidth +=
                run->insideSpacing / (float)std::max(1L, runLength) * (float)firstWord->length();
    } else if (runLength > 0) {
        // No installed font measures the word: the page's own width of it stands in, or no
        // line of such a font would ever join the next one. A space the run was given counts
        // for nothing.
        const char* t = run->text->UTF8String();
        // For "Hello world " the trailing blank is taken off, leaving 11 letters, so "Hello" gets
        // 5/11 of the trimmed width. The cap of 1 covers a word that goes on past this run, and a
        // run of blanks alone leaves the width as it was.
        long letters = runLength;
        for (size_t n = strlen(t); n > 0 && isspace((unsigned char)t[n - 1]); n--)
            letters--;
        if (letters > 0)
            firstWordWidth = run->trimBehindTextRect().size.width *
                             std::min(1.0f, (float)firstWord->length() / (float)letters);
    }
}

// The group (a line's runs) an anchored object joins, made when the paragraph has none; null
// for an object without placement.
static JXArray* anchorGroup(JXDocxParagraph* p, JXDocxRunPict* pict, bool last) {
    // Set before the placement is checked, so an object without placement still gets its paragraph
    // although it joins no group.
    pict->anchorParagraph = p;
    JXDocxRunPictInfo* info = pict->getPictInfo();
    if (info == nullptr)
        return nullptr;
    // Relative to the content frame's origin, so the conversion must have set that frame first. An
    // object shown at 120, 300 in a paragraph starting at 72, 280 gets 48, 20.
    pict->anchorOffset = JXPoint{info->displayX - p->contentFrame.origin.x,
                                 info->displayY - p->contentFrame.origin.y};
    if (p->writeRunGroupArray->count == 0) {
        auto* group = new JXArray();
        p->writeRunGroupArray->addObject(group);
        group->release();
    }
    return groupAt(p->writeRunGroupArray, last ? p->writeRunGroupArray->count - 1 : 0);
}

void JXDocxParagraph::insertFloatRunPict(JXDocxRunPict* pict) {
    if (pict == nullptr)
        return;
    // Text boxes read in the order the page gave them.
    if (JXArray* group = anchorGroup(this, pict, false)) {
        // The insertion index must not pass the end of the group, even if objects have left it
        // since the last insertion. With A already at the head and the count at 1, B goes in at
        // index 1, between A and the first run.
        floatRunPictCount = std::min(floatRunPictCount, group->count);
        group->insertObjectAtIndex(floatRunPictCount++, pict);
    }
}

// The object goes to the end of the last group and is not counted in floatRunPictCount, which
// covers only the head of the first group.
void JXDocxParagraph::appendFloatRunPict(JXDocxRunPict* pict) {
    if (pict == nullptr)
        return;
    if (JXArray* group = anchorGroup(this, pict, true))
        group->addObject(pict);
}

// Only stores the measurements; pProperty keeps its old spacing until resolvePProperty runs again.
void JXDocxParagraph::setYBefore(float before, float height, float after) {
    yBefore = before;
    yHeight = height;
    yAfter = after;
}

void JXDocxParagraph::setBlankParagraphSpaceLine(float line) {
    pProperty.spacing.line = line;
    // The font size is only ever lowered, so that the run properties do not ask for text taller
    // than the line.
    if (line < rProperty.sz) {
        rProperty.sz = line;
        rProperty.sizeCs = line;
    }
    contentFrame.size.width = 2;
    contentFrame.size.height = line;
}

bool JXDocxParagraph::isCanIgnore() {
    if (pProperty.spacing.line > 1 || sectProperty.enabled)
        return false;
    for (long l = 0; l < runTextLineArray->count; l++)
        if (lineAt(runTextLineArray, l)->runTextArray->count > 0)
            return false;
    // Floating objects are anchored in the groups and not in the lines, so a paragraph without any
    // runs in its lines can still carry a picture that must be written.
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (JXDocxCast<JXDocxRunPict>(group->objectAtIndex((int)i)))
                return false;
    }
    return true;
}

// One pair of text runs, one from each paragraph, is enough, and their sizes must differ by less
// than a point: 11 and 11.9 match, 11 and 12 do not.
bool JXDocxParagraph::isHaveSameFontSizeParagraph(JXDocxParagraph* other) {
    if (other == nullptr)
        return false;
    for (long a = 0; a < other->runTextLineArray->count; a++) {
        JXArray* ra = lineAt(other->runTextLineArray, a)->runTextArray;
        for (long i = 0; i < ra->count; i++) {
            auto* x = JXDocxCast<JXDocxRunText>(ra->objectAtIndex((int)i));
            if (x == nullptr)
                continue;
            for (long b = 0; b < runTextLineArray->count; b++) {
                JXArray* rb = lineAt(runTextLineArray, b)->runTextArray;
                for (long k = 0; k < rb->count; k++) {
                    auto* y = JXDocxCast<JXDocxRunText>(rb->objectAtIndex((int)k));
                    if (y != nullptr && std::fabs(x->rProperty.sz - y->rProperty.sz) < 1)
                        return true;
                }
            }
        }
    }
    return false;
}

JXArray* JXDocxParagraph::collectAllRunTextArray() {
    auto* all = new JXArray();
    for (long l = 0; l < runTextLineArray->count; l++)
        all->addObjectsFromArray(lineAt(runTextLineArray, l)->runTextArray);
    all->autorelease();
    return all;
}

// The height comes from the three y measurements, not from contentFrame's own height. Content at y
// 100 with 6 before, height 24 and 4 after gives a frame from 94, 34 high.
JXRect JXDocxParagraph::getParagraphFrame() {
    return JXRect{{contentFrame.origin.x, contentFrame.origin.y - yBefore},
                  {contentFrame.size.width, yBefore + yHeight + yAfter}};
}

JXDocxRunTextLine* JXDocxParagraph::firstRunTextLine() {
    return static_cast<JXDocxRunTextLine*>(runTextLineArray->firstObject());
}

// Adds up the text widths alone; the gaps between the runs are not included.
float JXDocxParagraph::allTextWidth_FirstLine() {
    JXDocxRunTextLine* first = firstRunTextLine();
    float sum = 0;
    for (long i = 0; first && i < first->runTextArray->count; i++)
        if (auto* t = JXDocxCast<JXDocxRunText>(first->runTextArray->objectAtIndex((int)i)))
            sum += t->textWidth;
    return sum;
}

// Only the first line is looked at, and only ASCII blanks count as blank: a no-break space is text
// here.
bool JXDocxParagraph::isParagraphBlankText() {
    JXDocxRunTextLine* first = firstRunTextLine();
    if (first == nullptr || first->lineText == nullptr)
        return true;
    for (const char* c = first->lineText->UTF8String(); c && *c; c++)
        if (!strchr(" \t\r\n\v\f", *c))
            return false;
    return true;
}

// Scans the first group from the front and returns the first text run it meets, borrowed.
JXDocxRunText* JXDocxParagraph::lastRunText() {
    if (writeRunGroupArray->count == 0)
        return nullptr;
    JXArray* group = groupAt(writeRunGroupArray, 0);
    for (long i = 0; i < group->count; i++)
        if (auto* t = JXDocxCast<JXDocxRunText>(group->objectAtIndex((int)i)))
            return t;
    return nullptr;
}

// Tabs are put into the groups by the conversion and not into the lines, so the answer is
// meaningful only after converting.
bool JXDocxParagraph::haveRunTab() {
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i)))
                return true;
    }
    return false;
}

JXArray* JXDocxParagraph::BlankParagraphs(float height, float lineHeight, float leftIndent,
                                          float rightIndent, JXDocx_PPr_JC jc, JXDocx_RPr rPr,
                                          JXDocx_SectPr sectPr, float y, JXRect frame) {
    float lh = std::max(lineHeight, rPr.sz);
    // Rounded up to half points: 13.2 becomes 13.5.
    float line = std::ceil(2 * lh) / 2;
    if (line < 1)
        line = kJXDocxBlankDefaultLine;
    long k;
    float rest, before;
    // The line is repeated only when the height exceeds it by the slack. A height of 50 with 13.5
    // lines gives k = 3 and 9.5 over, about 3.2 before each paragraph, so rest is cleared. A
    // height of 41 leaves 0.5, too little to spread, and rest keeps it for the first paragraph.
    if (lh + kJXDocxBlankLineSlack <= height) {
        k = std::max(1L, (long)std::floor(height / line));
        rest = height - (float)k * line;
        before = rest / (float)k;
        if (before > 1)
            rest = 0;
        else
            before = 0;
    } else {
        // Too low for repeating: one paragraph takes the whole height as its line spacing.
        k = 1;
        line = height;
        before = 0;
        rest = 0;
    }
    JXDocx_PPr p = JXDocxUtilities::defaultPProperty();
    p.spacing.before = before;
    p.spacing.after = 0;
    p.spacing.line = line;
    setRule(p, "exact");
    p.ind.firstLine = 0;
    p.ind.left = leftIndent;
    p.ind.right = rightIndent;
    p.jc = jc;
    auto* blanks = new JXArray();
    for (long i = 0; i < k; i++) {
        auto* b = new JXDocxParagraph();
        b->pProperty = p;
        b->rProperty = rPr;
        // The section is kept as given, enabled or not, whereas the constructor from lines
        // switches it off.
        b->sectProperty = sectPr;
        b->columnFrame = frame;
        // Each paragraph takes before + line, and its content starts below its own space before:
        // from y 100, with 2 before and lines of 12, the second one starts at 116.
        b->contentFrame = JXRect{
            {frame.origin.x + leftIndent, y + (float)i * (before + line) + before}, {2, line}};
        b->yBefore = before;
        b->yHeight = line;
        b->yAfter = 0;
        blanks->addObject(b);
        b->release();
    }
    // The default line can be taller than the height: 12 in a height of 9 leaves -3, and the line
    // shrinks back to 9.
    if (rest < 0) {
        auto* last = static_cast<JXDocxParagraph*>(blanks->lastObject());
        last->pProperty.spacing.line += rest;
        last->contentFrame.size.height += rest;
    } else if (rest > 0) {
        // The remainder goes above the first paragraph, which pushes every content frame down by
        // the same amount.
        auto* first = static_cast<JXDocxParagraph*>(blanks->firstObject());
        first->pProperty.spacing.before += rest;
        first->yBefore += rest;
        for (long i = 0; i < blanks->count; i++)
            static_cast<JXDocxParagraph*>(blanks->objectAtIndex((int)i))->contentFrame.origin.y +=
                rest;
    }
    return blanks;
}
