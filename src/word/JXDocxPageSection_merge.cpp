// One-line paragraphs become real paragraphs: spacing handed over between neighbours, and
// runs of lines that read as one paragraph (same size, regular pitch, consistent edges, the
// upper lines full) merged with the indents and alignment their lines show.
#include "foundation/JXArray.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxASCIIText.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxContentsLeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

using Line = JXDocxRunTextLine;

JXDocxParagraph* paragraphAt(JXArray* a, long i) {
    return JXDocxCast<JXDocxParagraph>(a->objectAtIndex((int)i));
}

float rightOf(JXRect r) {
    return r.origin.x + r.size.width;
}

float floor20(float x) {
    return std::floor(x * 20) / 20;
}

const char* textOf(Line* line) {
    const char* t = line && line->lineText ? line->lineText->UTF8String() : nullptr;
    return t ? t : "";
}

// A text of ASCII alone without a NUL byte has a character a byte: its first and last
// characters are its first and last bytes, found without counting its characters.
bool isPlainASCII(JXString* text) {
    return text->buffer != nullptr && text->byteLength > 0 &&
           JXDocxIsASCIIText(text->buffer, (long)text->byteLength) &&
           memchr(text->buffer, '\0', (size_t)text->byteLength) == nullptr;
}

long characterCount(JXString* text) {
    return isPlainASCII(text) ? (long)text->byteLength : text->length();
}

// A text's first or last character as firstChars and lastChars give it, in the caller's own
// string: a character fits in the string itself, so none is allocated and pooled per line.
JXString firstCharOf(JXString* text) {
    if (isPlainASCII(text))
        return JXString(1L, text->buffer);
    _JXRange bytes = text->firstCharsRange();
    return JXString((long)bytes.length, text->UTF8String() + bytes.location);
}

JXString lastCharOf(JXString* text) {
    if (isPlainASCII(text))
        return JXString(1L, text->buffer + text->byteLength - 1);
    _JXRange bytes = text->lastCharsRange();
    return JXString((long)bytes.length, text->UTF8String() + bytes.location);
}

bool isBlank(char c) {
    return c != '\0' && strchr(" \t\n\r\v\f", c) != nullptr;
}

// True when the text's last character is one of the marks (UTF-8 characters).
bool endsWithOneOf(Line* line, const char* const* marks) {
    if (line->lineText == nullptr)
        return false;
    JXString last = lastCharOf(line->lineText);
    const char* l = last.UTF8String();
    for (const char* const* m = marks; *m; m++)
        if (strcmp(l, *m) == 0)
            return true;
    return false;
}

bool containsOneOf(const char* text, const char* const* marks) {
    // ASCII text, most text, holds only the marks that start with an ASCII byte.
    if (JXDocxIsASCIIText(text, (long)strlen(text))) {
        for (const char* const* m = marks; *m; m++)
            if ((*m)[0] != '\0' && (unsigned char)(*m)[0] < 0x80 && strstr(text, *m) != nullptr)
                return true;
        return false;
    }
    // A mark occurs only where its first byte does: one pass notes the text's bytes, and only
    // the marks that start with one of them are searched for.
    bool present[256] = {};
    for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; p++)
        present[*p] = true;
    for (const char* const* m = marks; *m; m++)
        if (present[(unsigned char)(*m)[0]] && strstr(text, *m) != nullptr)
            return true;
    return false;
}

const char* const kListIntroMarks[] = {":", "\xEF\xBC\x9A", nullptr};
const char* const kNoMergeMarks[] = {
    // list marks
    "\xC2\xB7", "\xE2\x80\xA2", "\xE2\x98\x85", "\xE2\x98\x86", "\xE2\x99\xA6", "\xE2\x97\x86",
    "\xE2\x97\x8A", "\xE2\x97\x87", "\xE2\x80\xA3", "\xE2\x87\x92", "\xE2\x9E\xA2",
    // form marks
    "\xE2\x96\xA1", "\xE2\x88\x9A", "\xE2\x97\xBC",
    // an ellipsis; dot leaders are told by hasDotLeader
    "\xE2\x80\xA6", nullptr};

// A line holding a dot leader, set apart by blanks too (". . . ."): a contents entry's, which
// ends its line whatever widths the reader's faces give the entry.
bool hasDotLeader(Line* line) {
    JXString* t = line->lineText;
    return t != nullptr && t->buffer != nullptr &&
           JXDocxHasDotLeader(t->buffer, (size_t)t->byteLength);
}

// A numbered item: up to three digits and "." or ")" before a blank ("2. ", "10)\t"). A
// number such as "2.5" goes on a sentence and is no marker.
bool startsAsNumberedItem(const char* t) {
    int digits = 0;
    while (digits < 4 && t[digits] >= '0' && t[digits] <= '9')
        digits++;
    if (digits == 0 || digits > 3 || (t[digits] != '.' && t[digits] != ')'))
        return false;
    char after = t[digits + 1];
    return after == ' ' || after == '\t' || after == '\0';
}

bool isListMark(const char* f) {
    // A line's first character is one of few: the set, which each call of its factory
    // copies, and its long scan serve once for each.
    thread_local std::unordered_map<std::string, bool> known;
    std::string key(f);
    auto it = known.find(key);
    if (it != known.end())
        return it->second;
    bool mark = JXCharacterSet::listCharacterSet()->containsChars(f, key.size());
    known.emplace(std::move(key), mark);
    return mark;
}

bool startsAsList(Line* line) {
    const char* t = textOf(line);
    if (strncmp(t, "o ", 2) == 0 || startsAsNumberedItem(t))
        return true;
    if (line->lineText == nullptr)
        return false;
    JXString first = firstCharOf(line->lineText);
    const char* f = first.UTF8String();
    return *f && isListMark(f);
}

// A note: a line that opens with a raised mark (a footnote's number) starts a paragraph of its
// own, as a list item does.
bool startsWithRaisedMark(Line* line) {
    for (long i = 0; i < line->runTextArray->count; i++) {
        auto* run = JXDocxCast<JXDocxRunText>(line->runTextArray->objectAtIndex((int)i));
        if (run == nullptr || run->isBankSpaceRunText())
            continue;
        return run->rProperty.script == JXDocx_RPr_Script_Superscript;
    }
    return false;
}

// Cells of a table row or tabbed columns: a gap between two runs far wider than any space of
// prose. Such a line neither wraps on to the next nor goes on from the one above.
bool hasColumnGap(Line* line) {
    float gap = line->getMaxSpaceWidth();
    return (double)gap > kJXDocxMergeMaxGapHeights * line->lineFrame.size.height ||
           gap > kJXDocxMergeMaxGap;
}

bool usesSymbolFont(Line* line) {
    auto* run = JXDocxCast<JXDocxRunText>(line->runTextArray->firstObject());
    return run != nullptr && run->isSymbolFontName();
}

JXDocx_PPr_JC mergedAlignment(JXArray* paragraphs) {
    if (paragraphs->count == 2)
        return JXDocxPageSection::Recognize2LineTextAlignForMerger(paragraphs);
    if (paragraphs->count == 3)
        return JXDocxPageSection::Recognize3LineTextAlignForMerger(paragraphs);
    return JXDocxPageSection::Recognize4LineTextAlignForMerger(paragraphs);
}

// Lines are joined by a space, except where a line ends or starts with a character of a
// script written without spaces (Chinese, Japanese): an accented letter or a Korean, Greek or
// Arabic one is no such character. The punctuation set (autoreleased) is made, a copy each time,
// only for a line end in such a script, and kept in *punctuation for the next call.
bool joinsWithoutSpace(Line* a, Line* b, JXCharacterSet** punctuation) {
    JXString aLast = a->lineText ? lastCharOf(a->lineText) : JXString();
    JXString bFirst = b->lineText ? firstCharOf(b->lineText) : JXString();
    JXString* ac = a->lineText ? &aLast : nullptr;
    JXString* bc = b->lineText ? &bFirst : nullptr;
    auto isFull = [](JXString* c) {
        return c != nullptr && c->isHaveChar_FullWidth() &&
               JXDocxTextHasUnspacedScript(c->UTF8String());
    };
    auto isPunct = [punctuation](JXString* c) {
        if (c == nullptr || c->byteLength <= 0)
            return false;
        if (*punctuation == nullptr)
            *punctuation = JXCharacterSet::punctuationCharacterSet();
        return (*punctuation)->containsChars(c->UTF8String(), (unsigned long)c->byteLength);
    };
    return (isFull(ac) && !isPunct(ac)) || (!isFull(ac) && isFull(bc) && !isPunct(bc));
}

// The upper lines must have had no room for the next line's first word: in the merged paragraph
// as it is written, whose text may reach past the widest line by the right slack and the room
// the writers give on the sides. A word that fits there is drawn on the upper line by the
// reader, and every line after it moves (a Chinese character, joined without a space, fits
// where a Latin word and its space would not).
bool widthsAgree(JXArray* paragraphs, JXDocx_PPr_JC a) {
    JXRect u{};
    float chars = 0;
    for (long i = 0; i < paragraphs->count; i++) {
        JXRect f = paragraphAt(paragraphs, i)->contentFrame;
        u = i == 0 ? f : JXRectUnion(u, f);
        if (f.size.height > 0)
            chars += f.size.width / f.size.height;
    }
    if (chars < kJXDocxMergeMinChars || u.size.width < kJXDocxMergeMinWidth)
        return false;
    // The writers take the side room a point off each side at a time, so an odd share comes
    // out one point more; the indents' rounding to twips adds a little.
    int side = JXDocxParagraphSideRoom(paragraphAt(paragraphs, 0)->rProperty.sz);
    const float room =
        kJXDocxMergeContentRightSlack + (float)(side + side % 2) + kJXDocxMergeTwipRounding;
    JXCharacterSet* punctuation = nullptr;
    for (long i = 0; i + 1 < paragraphs->count; i++) {
        Line* upper = paragraphAt(paragraphs, i)->firstRunTextLine();
        Line* lower = paragraphAt(paragraphs, i + 1)->firstRunTextLine();
        float wf = paragraphAt(paragraphs, i + 1)->getFirstWordWidth();
        if (upper == nullptr)
            return false;
        JXRect lu = upper->lineFrame;
        // The next word with the space that joins it, as the reader would set it.
        float next = wf;
        if (lower != nullptr && !joinsWithoutSpace(upper, lower, &punctuation))
            if (auto* run = JXDocxCast<JXDocxRunText>(upper->runTextArray->lastObject()))
                next += run->spaceWidth;
        switch (a) {
        case JXDocx_PPr_JC_Left:
        case JXDocx_PPr_JC_Both:
        case JXDocx_PPr_JC_Distribute:
            if (rightOf(lu) + wf - rightOf(u) < 1 || rightOf(lu) + next - rightOf(u) <= room)
                return false;
            break;
        case JXDocx_PPr_JC_Right:
            if (i > 0 && u.origin.x - 0.5f < lu.origin.x - wf)
                return false;
            break;
        case JXDocx_PPr_JC_Center:
            if (lu.size.width + wf < u.size.width + 0.5f ||
                lu.size.width + next - u.size.width <= room)
                return false;
            break;
        }
    }
    return true;
}

bool edgesAgree(Line* l, Line* lb, JXDocx_PPr_JC a, long j) {
    JXRect f = l->lineFrame, fb = lb->lineFrame;
    float e = std::max(f.size.height / 10, 1.0f);
    switch (a) {
    case JXDocx_PPr_JC_Center:
        return std::fabs((f.origin.x + f.size.width / 2) - (fb.origin.x + fb.size.width / 2)) <= e;
    case JXDocx_PPr_JC_Right:
        if (rightOf(f) - rightOf(fb) > e)
            return false;
        return j < 2 || rightOf(fb) - rightOf(f) <= e;
    case JXDocx_PPr_JC_Left:
    case JXDocx_PPr_JC_Both:
    case JXDocx_PPr_JC_Distribute:
        if (j == 1)
            return std::fabs(f.origin.x - fb.origin.x) <=
                   kJXDocxMergeFirstIndentHeights * fb.size.height;
        return std::fabs(f.origin.x - fb.origin.x) <= e;
    }
    return true;
}

} // namespace

void JXDocxPageSection::optimizeParagraphs() {
    JXDocxManager* manager = JXDocxManager::SharedInstance();
    bool merge = manager && manager->options && manager->options->wordOptions &&
                 manager->options->wordOptions->enableOptimizeParagraphs;
    optimizeParagraphs(merge);
}

void JXDocxPageSection::optimizeParagraphs(bool mergeLines) {
    auto evenOutTwips = [](JXArray* paragraphs) {
        if (paragraphs == nullptr || paragraphs->count < 2)
            return;
        double sum = 0, written = 0;
        for (long i = 0; i < paragraphs->count; i++)
            if (JXDocxParagraph* p = paragraphAt(paragraphs, i)) {
                sum += p->pProperty.spacing.line;
                written += std::round(p->pProperty.spacing.line * 20.0) / 20.0;
            }
        if (JXDocxParagraph* last = paragraphAt(paragraphs, paragraphs->count - 1))
            last->setSpaceLine(last->pProperty.spacing.line + (float)(sum - written));
    };
    evenOutTwips(headBlankParagraphArray);
    if (columnParagraphArray == nullptr || columnParagraphArray->count == 0)
        return;
    for (long c = 0; c < columnParagraphArray->count; c++)
        evenOutTwips(static_cast<JXArray*>(columnParagraphArray->objectAtIndex((int)c)));
    JXArray* fitted = autoFitParagraphSpacing(3);
    columnParagraphArray->release();
    columnParagraphArray = fitted;
    if (!mergeLines)
        return;
    auto* merged = new JXArray();
    for (long c = 0; c < columnParagraphArray->count; c++) {
        JXArray* column = mergeParagraphsIfNeed(
            static_cast<JXArray*>(columnParagraphArray->objectAtIndex((int)c)));
        merged->addObject(column);
        column->release();
    }
    columnParagraphArray->release();
    columnParagraphArray = merged;
}

JXArray* JXDocxPageSection::autoFitParagraphSpacing(int) {
    auto* columns = new JXArray();
    for (long c = 0; columnParagraphArray && c < columnParagraphArray->count; c++) {
        auto* column = static_cast<JXArray*>(columnParagraphArray->objectAtIndex((int)c));
        auto* out = new JXArray();
        JXDocxParagraph* a = column->count > 0 ? paragraphAt(column, 0) : nullptr;
        if (column->count > 0)
            out->addObject(column->objectAtIndex(0));
        for (long i = 1; i < column->count; i++) {
            JXDocxParagraph* b = paragraphAt(column, i);
            out->addObject(column->objectAtIndex((int)i));
            if (a == nullptr || b == nullptr) {
                a = b;
                continue;
            }
            bool aBlank = a->isParagraphBlankText(), bBlank = b->isParagraphBlankText();
            if (aBlank) {
                a = b;
            } else if (bBlank) {
                Line* l = a->firstRunTextLine();
                float h = l ? l->lineFrame.size.height : 0;
                float after = a->pProperty.spacing.after;
                if (l == nullptr || !(after < h)) {
                    a = b;
                } else if (b->pProperty.spacing.line - kJXDocxBlankKeepSlack > h) {
                    a->setSpaceLineAfter(h);
                    b->setBlankParagraphSpaceLine(b->pProperty.spacing.line - (h - after));
                    a = b;
                } else {
                    a->setSpaceLineAfter(b->pProperty.spacing.line + b->pProperty.spacing.before +
                                         b->pProperty.spacing.after + after);
                    out->removeLastObject();
                }
            } else {
                float s = a->pProperty.spacing.after + b->pProperty.spacing.before;
                if (s > 0) {
                    a->setSpaceLineAfter(0);
                    a->setYBefore(a->yBefore, a->yHeight, 0);
                    b->setSpaceLineBefore(s);
                    b->setYBefore(s, b->yHeight, b->yAfter);
                }
                a = b;
            }
        }
        columns->addObject(out);
        out->release();
    }
    return columns;
}

// The column is read from a moving start, not emptied from its front: merging changes the
// paragraphs' lines, never the column's array.
JXArray* JXDocxPageSection::mergeParagraphsIfNeed(JXArray* paragraphs) {
    auto* result = new JXArray();
    long start = 0;
    while (start < paragraphs->count) {
        JXDocx_PPr_JC jc = JXDocx_PPr_JC_Left;
        JXArray* run = findMergeParagraphs(paragraphs, start, &jc);
        if (run->count < 2) {
            result->addObject(paragraphs->objectAtIndex((int)start));
            start++;
        } else {
            JXDocxParagraph* merged = mergeParagraphs(run, jc);
            result->addObject(merged);
            merged->release();
            start += run->count;
        }
        run->release();
    }
    return result;
}

JXArray* JXDocxPageSection::findMergeParagraphs(JXArray* paragraphs, JXDocx_PPr_JC* jc) {
    if (paragraphs != nullptr && paragraphs->count < 2)
        return paragraphs->retain();
    return findMergeParagraphs(paragraphs, 0, jc);
}

JXArray* JXDocxPageSection::findMergeParagraphs(JXArray* paragraphs, long start,
                                                JXDocx_PPr_JC* jc) {
    if (paragraphs == nullptr)
        return new JXArray();
    long count = paragraphs->count - start;
    if (count < 2) {
        auto* rest = new JXArray();
        if (count == 1)
            rest->addObject(paragraphs->objectAtIndex((int)start));
        return rest;
    }
    auto* accepted = JXArray::NewArrayWithObjects(paragraphs->objectAtIndex((int)start));
    JXDocxParagraph* p0 = paragraphAt(paragraphs, start);
    Line* first = p0 ? p0->firstRunTextLine() : nullptr;
    if (first == nullptr || first->lineText == nullptr || characterCount(first->lineText) < 2 ||
        hasColumnGap(first) || hasDotLeader(first) ||
        endsWithOneOf(first, kListIntroMarks))
        return accepted;
    JXDocx_PPr_JC candidate = p0->pProperty.jc;
    JXDocxParagraph* last = p0;
    float pitch = 0;
    // The heights of the accepted paragraphs, added up in their order as they are accepted:
    // a trial's sum is this and the candidate's, the same additions one after another.
    auto heightOf = [](JXDocxParagraph* p) { return p->yBefore + p->yHeight + p->yAfter; };
    float acceptedTotal = 0;
    acceptedTotal += heightOf(p0);
    for (long j = 1; j < count; j++) {
        JXDocxParagraph* b = paragraphAt(paragraphs, start + j);
        Line* l = last->firstRunTextLine();
        Line* lb = b ? b->firstRunTextLine() : nullptr;
        if (lb == nullptr || l == nullptr)
            break;
        float h = l->lineFrame.size.height;
        if (std::fabs(lb->lineFrame.size.height - h) > kJXDocxMergeHeightShareDiff * h ||
            usesSymbolFont(lb) || hasColumnGap(lb) || containsOneOf(textOf(lb), kNoMergeMarks) ||
            hasDotLeader(lb) || startsAsList(lb) || startsWithRaisedMark(lb) ||
            !last->isHaveSameFontSizeParagraph(b))
            break;
        float d = std::fabs(lb->yBase - l->yBase);
        if (j == 1)
            pitch = d;
        else if (std::fabs(d - pitch) > kJXDocxMergePitchTolerance)
            break;
        // The trial is the accepted ones and this one: it is taken back if it fails.
        JXArray* trial = accepted;
        trial->addObject(b);
        float total = acceptedTotal;
        total += heightOf(b);
        bool ok = true;
        if (pitch > 0)
            ok = kJXDocxMergePitchSlack * pitch + total - (float)trial->count * pitch >
                 std::min(-pitch / 5, -1.0f);
        JXDocx_PPr_JC a = candidate;
        if (ok) {
            a = mergedAlignment(trial);
            ok = widthsAgree(trial, a) && edgesAgree(l, lb, a, j);
        }
        if (!ok) {
            trial->removeLastObject();
            break;
        }
        acceptedTotal = total;
        last = b;
        candidate = a;
        if (endsWithOneOf(lb, kListIntroMarks))
            break;
    }
    if (accepted->count == 2) {
        JXDocxParagraph* second = paragraphAt(accepted, 1);
        if (p0->pProperty.ind.left - second->pProperty.ind.left < -kJXDocxMergeIndentStep)
            accepted->removeLastObject();
    }
    if (accepted->count >= 2 && jc)
        *jc = candidate;
    return accepted;
}

JXDocxParagraph* JXDocxPageSection::mergeParagraphs(JXArray* paragraphs, JXDocx_PPr_JC jc) {
    if (paragraphs == nullptr || paragraphs->count == 0)
        return nullptr;
    JXDocxParagraph* first = paragraphAt(paragraphs, 0);
    if (paragraphs->count < 2 || first == nullptr)
        return static_cast<JXDocxParagraph*>(paragraphs->firstObject()->retain());
    JXDocxParagraph* last = paragraphAt(paragraphs, paragraphs->count - 1);
    auto* lines = new JXArray();
    bool columnBreak = false;
    float total = 0;
    float minLeftAll = first->pProperty.ind.left, minLeftRest = 0;
    for (long i = 0; i < paragraphs->count; i++) {
        JXDocxParagraph* p = paragraphAt(paragraphs, i);
        if (p == nullptr)
            continue;
        lines->addObjectsFromArray(p->runTextLineArray);
        columnBreak = columnBreak || p->columnBreak;
        total += p->yBefore + p->yHeight + p->yAfter;
        minLeftAll = std::min(minLeftAll, p->pProperty.ind.left);
        if (i == 1 || (i > 1 && p->pProperty.ind.left < minLeftRest))
            minLeftRest = p->pProperty.ind.left;
    }
    JXCharacterSet* punctuation = nullptr;
    for (long i = 0; i + 1 < lines->count; i++) {
        Line* a = static_cast<Line*>(lines->objectAtIndex((int)i));
        Line* b = static_cast<Line*>(lines->objectAtIndex((int)(i + 1)));
        if (joinsWithoutSpace(a, b, &punctuation))
            continue;
        // A line that reads from the right may end on its left, where a number stands.
        JXDocxRunText* lastRun = a->readingLastRun();
        auto* firstRun = JXDocxCast<JXDocxRunText>(b->runTextArray->firstObject());
        const char* at = textOf(a);
        if (lastRun != nullptr && lastRun != a->runTextArray->lastObject())
            at = lastRun->text != nullptr ? lastRun->text->UTF8String() : "";
        size_t an = strlen(at);
        bool aEnds = (an > 0 && isBlank(at[an - 1])) || (lastRun && lastRun->endsWithBlank);
        bool bStarts = isBlank(textOf(b)[0]) || (firstRun && firstRun->startsWithBlank);
        if (!aEnds && !bStarts && a->runTextArray->count > 0)
            a->addBlankSpaceTextBehind();
    }
    auto* merged = new JXDocxParagraph(lines, first->yBefore, total - first->yBefore - last->yAfter,
                                       last->yAfter, first->columnFrame, jc, first->sectProperty);
    lines->release();
    merged->columnBreak = columnBreak;
    merged->rProperty = first->rProperty;
    JXDocx_PPr& p = merged->pProperty;
    p.jc = jc;
    float contentRight = rightOf(merged->contentFrame) + kJXDocxMergeContentRightSlack;
    float columnRight = rightOf(merged->columnFrame);
    switch (jc) {
    case JXDocx_PPr_JC_Center:
        p.ind.left = std::max(0.0f, minLeftAll);
        p.ind.firstLine = 0;
        if (contentRight < columnRight) {
            p.ind.right = floor20(columnRight - contentRight);
            if (p.ind.right < 0)
                p.ind.right = 0;
        }
        break;
    case JXDocx_PPr_JC_Left:
    case JXDocx_PPr_JC_Right:
    case JXDocx_PPr_JC_Both:
    case JXDocx_PPr_JC_Distribute:
        p.ind.left = std::max(
            0.0f, floor20(paragraphs->count > 1 ? minLeftRest : first->pProperty.ind.left));
        p.ind.firstLine = floor20(first->pProperty.ind.left - p.ind.left);
        if (contentRight < columnRight)
            p.ind.right = std::max(0.0f, floor20(columnRight - contentRight));
        break;
    }
    return merged;
}
