// The paragraph as WordprocessingML and as plain text, with the last corrections that depend
// on the final alignment: tabs that cannot stay, justified lines, indents of centred and
// right-aligned single lines; and as HTML.
#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXDocxCast.h"
#include "word/internal/JXDocxContentsLeader.h"
#include "word/internal/JXDocxGatheredText.h"
#include "word/internal/JXDocxRunDirection.h"
#include "word/internal/JXHTMLUnits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

JXArray* groupAt(JXArray* groups, long i) {
    return static_cast<JXArray*>(groups->objectAtIndex((int)i));
}

// Whether the object is exactly a text run, or a tab run, told by the address of its class
// record: these two are nearly all a paragraph's groups hold, and the class checks of other
// kinds would search the class tree for a tab. Another class is never taken for either.
bool isExactly(const std::type_info& type, JXObject* o) {
    return o != nullptr && &typeid(*o) == &type;
}

// A text run written by JXDocxRunText's own writer, else null.
JXDocxRunText* plainTextRun(JXObject* o) {
    if (isExactly(typeid(JXDocxRunText), o))
        return static_cast<JXDocxRunText*>(o);
    if (isExactly(typeid(JXDocxRunTab), o))
        return nullptr;
    auto* run = JXDocxCast<JXDocxRunText>(o);
    return run != nullptr && typeid(*run) == typeid(JXDocxRunText) ? run : nullptr;
}

// The object as a picture run, else null.
JXDocxRunPict* pictRun(JXObject* o) {
    if (isExactly(typeid(JXDocxRunText), o) || isExactly(typeid(JXDocxRunTab), o))
        return nullptr;
    return JXDocxCast<JXDocxRunPict>(o);
}

// The text and tab runs of a paragraph in order; neighbouring text runs whose spans would have
// the same style share one span, which shows the same.
void writeTextSpans(JXHTMLFileWriter* w, JXArray* texts) {
    JXString* style = nullptr;
    std::string joined;
    int direction = 0;
    auto flush = [&]() {
        direction = 0;
        if (style != nullptr)
            JXDocxRunText::WriteSpanWithWriter_HTML(w, style, joined);
        if (style != nullptr)
            style->release();
        style = nullptr;
        joined.clear();
    };
    for (long i = 0; i < texts->count; i++) {
        auto* o = static_cast<JXDocxObject*>(texts->objectAtIndex((int)i));
        JXDocxRunText* run = plainTextRun(o);
        if (run == nullptr || run->text == nullptr || run->text->byteLength == 0) {
            flush();
            o->writeWithWriter_HTML(w, false);
            continue;
        }
        JXString* own = run->newHTMLStyle();
        // Words of the two directions never share a span: a span is marked right-to-left from
        // its letters.
        int runDirection = JXDocxTextDirection(run->text->UTF8String());
        bool sameDirection = direction == 0 || runDirection == 0 || runDirection == direction;
        if (style != nullptr && sameDirection && style->byteLength == own->byteLength &&
            (own->byteLength == 0 || memcmp(style->buffer, own->buffer, own->byteLength) == 0)) {
            own->release();
        } else {
            flush();
            style = own;
        }
        if (direction == 0)
            direction = runDirection;
        joined.append(run->text->buffer, run->text->byteLength);
    }
    flush();
}

// A copy of the text run holding the bytes [from, to) of its text, with its share of the
// run's spacing.
JXDocxRunText* partOfRun(JXDocxRunText* run, size_t from, size_t to) {
    auto* part = static_cast<JXDocxRunText*>(run->copy());
    auto* text = new JXString((long)(to - from), run->text->buffer + from);
    long whole = run->text->length();
    long kept = text->length();
    part->setRunText(text);
    text->release();
    if (whole > 0)
        part->outsideSpacing = run->outsideSpacing * (float)kept / (float)whole;
    return part;
}

// The group's runs with the blanks at the ends of each number run as runs of their own: a
// number and the blank after it are one run when the number's glyphs were few, and a blank
// kept inside the run would move with the number when the paragraph reorders the line
// (gluing it to the word beside it), and would keep numbers a blank apart from reading from
// the right as longer numbers do. The caller releases the new array.
JXArray* newWithNumberBlanksApart(JXArray* group) {
    auto* parts = new JXArray();
    for (long k = 0; k < group->count; k++) {
        JXObject* o = group->objectAtIndex((int)k);
        auto* run = JXDocxCast<JXDocxRunText>(o);
        const char* t = run != nullptr && run->text != nullptr && run->text->buffer != nullptr
                            ? run->text->UTF8String()
                            : "";
        size_t n = strlen(t), from = 0, to = n;
        while (from < n && t[from] == ' ')
            from++;
        while (to > from && t[to - 1] == ' ')
            to--;
        if ((from == 0 && to == n) || from == to ||
            !JXTextIsNumber(std::string(t + from, t + to).c_str())) {
            parts->addObject(o);
            continue;
        }
        const size_t cuts[] = {0, from, to, n};
        for (int c = 0; c < 3; c++) {
            if (cuts[c] == cuts[c + 1])
                continue;
            JXDocxRunText* part = partOfRun(run, cuts[c], cuts[c + 1]);
            part->afterBlank = c == 0 ? run->afterBlank : t[cuts[c] - 1] == ' ';
            parts->addObject(part);
            part->release();
        }
    }
    return parts;
}

// A line's runs come left to right as the page shows them, each right-to-left stretch already
// in reading order. A paragraph laid out from the right reads the line's stretches
// (JXDocxReadingStretches) from the right: their order is reversed, each stretch (and the
// neutral runs inside it and at its ends that were mirrored with it) kept as it is.
// The caller releases the new array.
JXArray* newRightToLeftOrder(JXArray* whole) {
    JXArray* group = newWithNumberBlanksApart(whole);
    thread_local std::vector<std::pair<long, long>> stretches;
    JXDocxReadingStretches(
        group->count,
        [group](long k) { return JXDocxCast<JXDocxRunText>(group->objectAtIndex((int)k)); },
        stretches);
    auto* ordered = new JXArray();
    for (auto s = stretches.rbegin(); s != stretches.rend(); ++s)
        for (long k = s->first; k < s->second; k++)
            ordered->addObject(group->objectAtIndex((int)k));
    group->release();
    return ordered;
}

bool isRightToLeftParagraph(JXString* text, JXArray* groups) {
    if (text == nullptr || text->buffer == nullptr)
        return false;
    // Right-to-left letters start with few bytes: text without them, most text, needs no
    // decoding.
    if (!JXTextMayHoldRightToLeftLetter(text->buffer, (long)text->byteLength) ||
        !JXTextIsMainlyRightToLeft(text->UTF8String()))
        return false;
    // Tab stops are measured from the left edge; such a line keeps its left-to-right layout.
    for (long g = 0; g < groups->count; g++) {
        JXArray* group = groupAt(groups, g);
        for (long i = 0; i < group->count; i++)
            if (JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i)))
                return false;
    }
    return true;
}

// The group of a line that is a contents entry, left to right, with its dot leader made a tab
// to a right stop where the page number ends, the jump filled with dots: the number then ends
// the line wherever the reader's faces set the title, and the entry never runs into the next
// one. A right-to-left entry, its number at the left, comes in reading order instead (its
// title, the tab, its number; *readingOrder is set), its tab's stop measured from the right.
// Only a paragraph's only line (alone) is taken so: a paragraph of more lines would read its
// other lines in the order of the page. A new group, or null where the line is no contents
// entry.
JXArray* groupWithLeaderTab(JXArray* group, bool alone, bool* readingOrder) {
    std::string text;
    std::vector<size_t> starts((size_t)group->count, 0);
    JXDocxRunText* last = nullptr;
    for (long i = 0; i < group->count; i++) {
        JXObject* o = group->objectAtIndex((int)i);
        starts[(size_t)i] = text.size();
        if (JXDocxRunText* run = plainTextRun(o)) {
            if (run->text != nullptr && run->text->buffer != nullptr && run->text->byteLength > 0) {
                text.append(run->text->buffer, (size_t)run->text->byteLength);
                last = run;
            }
        } else if (isExactly(typeid(JXDocxRunTab), o)) {
            text += '\t';
        } else if (JXDocxCast<JXDocxRunText>(o) != nullptr) {
            return nullptr; // a run with a writer of its own
        }
    }
    JXDocxContentsLeader leader;
    if (last == nullptr)
        return nullptr;
    // Where the text goes on after the leader: the page number, or a right-to-left title.
    size_t resume = 0;
    if (!JXTextIsMainlyRightToLeft(text.c_str())) {
        if (!JXDocxFindContentsLeader(text.data(), text.size(), &leader))
            return nullptr;
        resume = leader.numberStart;
    } else {
        if (!alone || !JXDocxFindLeadingContentsLeader(text.data(), text.size(), &leader))
            return nullptr;
        resume = leader.titleStart;
    }
    const bool fromRight = resume == leader.titleStart && leader.titleStart > 0;
    auto* out = new JXArray();
    JXDocxRunTab* tab = nullptr;
    // The dots in the page number's look.
    auto addTab = [&]() {
        if (tab != nullptr)
            return;
        JXDocx_RPr r = last->rProperty;
        r.spacing = 0;
        float end = last->ctmInfo.frame.origin.x + last->ctmInfo.frame.size.width;
        if (fromRight) {
            end = INFINITY;
            for (long k = 0; k < group->count; k++)
                if (JXDocxRunText* t = plainTextRun(group->objectAtIndex((int)k)))
                    end = std::min(end, t->ctmInfo.frame.origin.x);
        }
        tab = JXDocxRunTab::RunTapWithTabPostion(end, 0, r);
        tab->dotLeader = true;
        tab->fromRight = fromRight;
        out->addObject(tab);
        tab->release();
    };
    for (long i = 0; i < group->count; i++) {
        JXObject* o = group->objectAtIndex((int)i);
        size_t from = starts[(size_t)i];
        size_t to = i + 1 < group->count ? starts[(size_t)i + 1] : text.size();
        JXDocxRunText* run = plainTextRun(o);
        bool inLeader = to > leader.leaderStart && from < resume;
        if (!inLeader || (run == nullptr && !isExactly(typeid(JXDocxRunTab), o))) {
            out->addObject(o);
            continue;
        }
        if (run == nullptr) {
            // A tab the gaps made inside the leader goes with it.
            addTab();
            continue;
        }
        if (from < leader.leaderStart) {
            JXDocxRunText* before = partOfRun(run, 0, leader.leaderStart - from);
            out->addObject(before);
            before->release();
        }
        addTab();
        if (to > resume) {
            JXDocxRunText* after = partOfRun(run, resume - from, to - from);
            out->addObject(after);
            after->release();
        }
    }
    if (fromRight) {
        // The number and the tab, then the title's runs, each of its stretches read from the
        // right: in reading order, the title, the tab, the number.
        long at = 0;
        while (at < out->count && out->objectAtIndex((int)at) != tab)
            at++;
        auto* title = new JXArray();
        for (long k = at + 1; k < out->count; k++)
            title->addObject(out->objectAtIndex((int)k));
        JXArray* read = newRightToLeftOrder(title);
        title->release();
        auto* ordered = new JXArray();
        for (long k = 0; k < read->count; k++)
            ordered->addObject(read->objectAtIndex((int)k));
        read->release();
        for (long k = std::min(at, out->count - 1); k >= 0; k--)
            ordered->addObject(out->objectAtIndex((int)k));
        out->release();
        out = ordered;
        *readingOrder = true;
    }
    return out;
}

// The group of a one-line contents entry for the page layout of HTML, its leader dots (each
// a run of its own, the gaps between them tabs) made one leader tab as wide as the jump from
// the title to the page number, which holds the dots: one element a line rather than two a
// dot. Null where the line is no such entry, or where a run holds title or number and dots
// together (those dots are one span already).
JXArray* groupWithHTMLLeader(JXArray* group) {
    std::string text;
    std::vector<size_t> starts((size_t)group->count, 0);
    for (long i = 0; i < group->count; i++) {
        JXObject* o = group->objectAtIndex((int)i);
        starts[(size_t)i] = text.size();
        if (JXDocxRunText* run = plainTextRun(o)) {
            if (run->text != nullptr && run->text->buffer != nullptr)
                text.append(run->text->buffer, (size_t)run->text->byteLength);
        } else if (isExactly(typeid(JXDocxRunTab), o)) {
            text += '\t';
        } else {
            return nullptr;
        }
    }
    JXDocxContentsLeader leader;
    if (JXTextIsMainlyRightToLeft(text.c_str()) ||
        !JXDocxFindContentsLeader(text.data(), text.size(), &leader))
        return nullptr;
    JXDocxRunText* titleEnd = nullptr;
    JXDocxRunText* firstDot = nullptr;
    JXDocxRunText* number = nullptr;
    long first = -1, resume = -1;
    std::string dots;
    for (long i = 0; i < group->count; i++) {
        size_t from = starts[(size_t)i];
        size_t to = i + 1 < group->count ? starts[(size_t)i + 1] : text.size();
        JXDocxRunText* run = plainTextRun(group->objectAtIndex((int)i));
        if (to <= leader.leaderStart) {
            if (run != nullptr && to > from)
                titleEnd = run;
            continue;
        }
        if (from >= leader.numberStart) {
            number = run;
            resume = i;
            break;
        }
        // A run across either end of the leader.
        if (from < leader.leaderStart || to > leader.numberStart)
            return nullptr;
        if (first < 0)
            first = i;
        // The text as the page gives it, each gap's tab a blank: copied, the title, the dots
        // and the number stay words of their own.
        for (size_t k = from; k < to; k++)
            dots += text[k] == '\t' ? ' ' : text[k];
        if (firstDot == nullptr && run != nullptr && to > from)
            firstDot = run;
    }
    if (titleEnd == nullptr || firstDot == nullptr || number == nullptr || first < 0)
        return nullptr;
    float start = titleEnd->ctmInfo.frame.origin.x + titleEnd->ctmInfo.frame.size.width;
    float width = number->ctmInfo.frame.origin.x - start;
    if (!(width > 0))
        return nullptr;
    // What the text measures, the runs' widths and a quarter em a blank of a tab; the rest of
    // the jump is spread over its characters as letter spacing.
    JXDocx_RPr r = firstDot->rProperty;
    float natural = 0;
    for (long i = first; i < resume; i++) {
        JXObject* o = group->objectAtIndex((int)i);
        if (JXDocxRunText* run = plainTextRun(o))
            natural += run->ctmInfo.frame.size.width;
        else
            natural += r.sz / 4;
    }
    long characters = 0;
    for (const char* p = dots.c_str(); *p != '\0'; p++)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            characters++;
    if (characters == 0)
        return nullptr;
    r.spacing = std::max(0.0f, (width - natural) / (float)characters);
    JXDocxRunTab* tab = JXDocxRunTab::RunTapWithTabPostion(start + width, width, r);
    tab->dotLeader = true;
    tab->leaderText = dots;
    auto* out = new JXArray();
    for (long i = 0; i < first; i++)
        out->addObject(group->objectAtIndex((int)i));
    out->addObject(tab);
    tab->release();
    for (long i = resume; i < group->count; i++)
        out->addObject(group->objectAtIndex((int)i));
    return out;
}

// Word reads the alignment and the side indents of a right-to-left paragraph from its start,
// the right edge: the page's right alignment is written as "left", the right indent as "left".
void mirrorForRightToLeft(JXDocx_PPr& p) {
    if (p.jc == JXDocx_PPr_JC_Left)
        p.jc = JXDocx_PPr_JC_Right;
    else if (p.jc == JXDocx_PPr_JC_Right)
        p.jc = JXDocx_PPr_JC_Left;
    std::swap(p.ind.left, p.ind.right);
    // The first-line indent was measured on the left edge, which such a paragraph does not
    // start from.
    p.ind.firstLine = 0;
}

bool groupHasTab(JXArray* group) {
    for (long i = 0; i < group->count; i++)
        if (JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i)))
            return true;
    return false;
}

float rightOf(JXRect r) {
    return r.origin.x + r.size.width;
}

// The last corrections both writers make once the alignment is final: indents of single
// centred and right-aligned lines, a little room on each side, and the least spacing. s is
// the paragraph mark's font size, which an empty paragraph may raise.
void settleIndentsAndSpacing(JXDocx_PPr& p, float* size, long n, JXRect columnFrame,
                             JXRect contentFrame, bool emptyText) {
    float& s = *size;
    switch (p.jc) {
    case JXDocx_PPr_JC_Right:
        if (n == 0) {
            p.ind.left = p.ind.right = 0;
        } else if (n == 1) {
            p.ind.left = 0;
            p.ind.right = std::floor(rightOf(columnFrame) - rightOf(contentFrame)) - 1;
        }
        break;
    case JXDocx_PPr_JC_Center:
        if (n == 0) {
            p.ind.left = p.ind.right = 0;
        } else if (n == 1) {
            float c = contentFrame.origin.x + contentFrame.size.width / 2;
            p.ind.left = std::floor(2 * c - rightOf(columnFrame) - columnFrame.origin.x);
            p.ind.right = 0;
        }
        break;
    case JXDocx_PPr_JC_Both:
    case JXDocx_PPr_JC_Distribute:
        if (n <= 1)
            p.jc = JXDocx_PPr_JC_Left;
        break;
    default:
        break;
    }
    // A little room on each side keeps Word from wrapping a line the PDF kept whole.
    int b = JXDocxParagraphSideRoom(s);
    while (b > 0 && p.ind.right > 1) {
        if (p.ind.left > 1) {
            p.ind.left -= 1;
            b--;
        }
        p.ind.right -= 1;
        b--;
    }
    while (b > 0 && p.ind.left > 1) {
        p.ind.left -= 1;
        b--;
    }
    if (p.spacing.before > 0 && p.spacing.before < kJXDocxMinSpaceBefore)
        p.spacing.before = 0;
    if (!emptyText) {
        // The height the least spacing adds to a line of small text comes out of the space
        // before it, where there is such space: a column of such lines, each raised, would
        // otherwise grow past its page and push what follows on to the next.
        if (p.spacing.line < kJXDocxMinLineSpacing) {
            float added = kJXDocxMinLineSpacing - p.spacing.line;
            p.spacing.line = kJXDocxMinLineSpacing;
            p.spacing.before -= std::min(added, std::max(0.0f, p.spacing.before));
        }
    } else if (p.spacing.line < s && p.spacing.line < kJXDocxMinLineSpacing) {
        s = kJXDocxMinLineSpacing;
    }
}

// A paragraph of several lines flows them: the tabs of wide gaps cannot stay.
void removeTabs(JXArray* groups) {
    for (long g = 0; g < groups->count; g++) {
        JXArray* group = groupAt(groups, g);
        for (long i = group->count - 1; i >= 0; i--)
            if (JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i)))
                group->removeObjectAtIndex(i);
    }
}

} // namespace

void JXDocxParagraph::adjustJustifiedLines(bool forHTML) {
    removeTabs(writeRunGroupArray);
    // Lines and groups are paired by index; a line without a group is left alone.
    long n = std::min(runTextLineArray->count, writeRunGroupArray->count);
    for (long i = 0; i < n; i++) {
        auto* line = static_cast<JXDocxRunTextLine*>(runTextLineArray->objectAtIndex((int)i));
        JXArray* group = groupAt(writeRunGroupArray, i);
        float h = line->maxRunHeight;
        float d;
        // HTML measures a right-aligned line on its free side, the left; Word's spacing
        // leaves such lines alone.
        if (pProperty.jc == JXDocx_PPr_JC_Right)
            d = forHTML ? contentFrame.origin.x - line->lineFrame.origin.x : 0;
        else if (pProperty.jc == JXDocx_PPr_JC_Center)
            d = line->lineFrame.size.width - contentFrame.size.width;
        else
            d = rightOf(line->lineFrame) - rightOf(contentFrame);
        float k = std::max(kJXDocxJustifyMinRuns, (float)group->count);
        float f;
        if (d < -h)
            f = std::min(kJXDocxJustifyMaxShift, h / 4) / k;
        else if (d < -h / 4)
            f = d / k;
        else
            f = -std::min(kJXDocxJustifyMaxShift, d / 2) / k;
        if (f == 0)
            continue;
        for (long r = 0; r < group->count; r++)
            if (auto* t = JXDocxCast<JXDocxRunText>(group->objectAtIndex((int)r))) {
                if (forHTML)
                    t->htmlSpacing += f;
                else
                    t->outsideSpacing += f;
            }
    }
}

JXDocx_Tabs JXDocxParagraph::createTabsPropertyInParagraph() {
    JXDocx_Tabs tabs{0, nullptr};
    long count = 0;
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i)))
                count++;
    }
    if (count == 0)
        return tabs;
    tabs.tabs = new JXDocx_Tab[count];
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (auto* tab = JXDocxCast<JXDocxRunTab>(group->objectAtIndex((int)i))) {
                JXDocx_Tab& stop = tabs.tabs[tabs.count++];
                memset(&stop, 0, sizeof(stop));
                snprintf(stop.val, sizeof(stop.val), "%s",
                         pProperty.jc == JXDocx_PPr_JC_Right || tab->dotLeader ? "right" : "left");
                if (tab->dotLeader)
                    snprintf(stop.leader, sizeof(stop.leader), "%s", "dot");
                stop.pos = tab->fromRight ? rightOf(columnFrame) - tab->tabPosition
                                          : tab->tabPosition - columnFrame.origin.x;
            }
    }
    return tabs;
}

void JXDocxParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    fixOutsideSpacingError();
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    JXDocx_PPr p = pProperty;
    JXDocx_RPr mark = rProperty;
    JXDocx_SectPr sect = sectProperty;
    float s = mark.sz;
    long n = writeRunGroupArray->count;
    if (n >= 2)
        adjustJustifiedLines();
    // A contents entry ends the paragraph's last line with its page number.
    bool readingOrder = false;
    if (n > 0) {
        if (JXArray* entry =
                groupWithLeaderTab(groupAt(writeRunGroupArray, n - 1), n == 1, &readingOrder)) {
            writeRunGroupArray->removeLastObject();
            writeRunGroupArray->addObject(entry);
            entry->release();
        }
    }
    if (n == 0) {
        if (p.spacing.line < s)
            s = std::floor(p.spacing.line);
    } else if (n == 1) {
        if (groupHasTab(groupAt(writeRunGroupArray, 0)))
            p.jc = pProperty.jc = JXDocx_PPr_JC_Left;
    }
    // A right-to-left entry starts at the right.
    if (readingOrder)
        p.jc = JXDocx_PPr_JC_Right;
    settleIndentsAndSpacing(p, &s, n, columnFrame, contentFrame, paragraphText->byteLength == 0);
    JXDocx_Tabs tabs = createTabsPropertyInParagraph();
    const bool rightToLeft =
        readingOrder || isRightToLeftParagraph(paragraphText, writeRunGroupArray);
    if (rightToLeft) {
        mirrorForRightToLeft(p);
        p.bidi = true;
    }
    bool noAutoSpaceDN = false, noAutoSpaceDE = false;
    if (auto* last = static_cast<JXDocxRunTextLine*>(runTextLineArray->lastObject())) {
        float g = rightOf(columnFrame) - rightOf(last->lineFrame);
        noAutoSpaceDN = g < p.spacing.line / 5;
        noAutoSpaceDE = g < p.spacing.line / 2;
    }
    mark.sz = s;
    mark.sizeCs = s;
    mark.spacing = 0;
    JXDocxUtilities::WritePProperty(p, mark, sect, tabs, noAutoSpaceDN, noAutoSpaceDE, (int)n, w);
    delete[] tabs.tabs;
    if (columnBreak) {
        w->writeStartElementWithNamespace(ns, C("r"));
        w->writeStartElementWithNamespace(ns, C("rPr"));
        w->writeEndElement();
        w->writeStartElementWithNamespace(ns, C("br"));
        w->writeAttributeWithNamespace(ns, C("type"), C("column"));
        w->writeEndElement();
        w->writeEndElementWithNamespace(ns, C("r"));
    }
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        group = rightToLeft && !readingOrder ? newRightToLeftOrder(group)
                                             : static_cast<JXArray*>(group->retain());
        for (long i = 0; i < group->count;) {
            auto* o = static_cast<JXDocxObject*>(group->objectAtIndex((int)i));
            o->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            // Neighbouring words of one look on a line become one w:r, not one per word and
            // space.
            auto* text = plainTextRun(o);
            long end = i + 1;
            if (text != nullptr) {
                // A joined run is marked right-to-left from its letters, so words of the two
                // directions never share one.
                int direction =
                    JXDocxTextDirection(text->text ? text->text->UTF8String() : nullptr);
                for (JXDocxRunText* last = text; end < group->count; ++end) {
                    auto* next = plainTextRun(group->objectAtIndex((int)end));
                    if (next == nullptr || !last->canShareWordRunWith(next))
                        break;
                    int nextDirection =
                        JXDocxTextDirection(next->text ? next->text->UTF8String() : nullptr);
                    if (direction != 0 && nextDirection != 0 && nextDirection != direction)
                        break;
                    if (direction == 0)
                        direction = nextDirection;
                    next->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
                    last = next;
                }
                // The joined text has a letter of one direction at most: its direction is
                // the one found here.
                JXDocxRunText::WriteRunsAsOneWithXMLWriter(group, i, end, w, direction);
            } else {
                o->writeWithXMLWriter(w);
            }
            i = end;
        }
        group->release();
    }
    w->writeEndElementWithNamespace(ns, C("p"));
}

namespace {

// A text box of one letter stands for a large initial, which begins the paragraph's first
// word: an opening quote or bracket may come before it and marks after it. A digit, a symbol
// or a word is none (a step number, a check mark), nor is a form field's value or mark.
std::string initialOf(JXDocxRunTextBox* box) {
    if (box->isInAnnotation || box->wordRunCount() != 1)
        return std::string();
    std::vector<std::string> lines = box->textLines();
    std::string text;
    for (const std::string& line : lines)
        text += line;
    long letters = 0;
    const char* p = text.c_str();
    while (*p != '\0') {
        uint32_t cp = jx_decode_utf8(&p);
        if (JXIsLetter(cp))
            letters++;
        else if (letters == 0 ? !JXIsOpeningMark(cp) : !JXIsCombiningMark(cp))
            return std::string();
    }
    return letters == 1 ? text : std::string();
}

// Whether the box stands at the start of the paragraph's first line, just left of its text
// and about level with it, where a large initial stands; a short word elsewhere (a page number
// beside a footer, a line number in the margin) is text of its own.
bool besideFirstLine(JXDocxRunTextBox* box, JXArray* lines) {
    auto* first = static_cast<JXDocxRunTextLine*>(lines->firstObject());
    if (first == nullptr)
        return false;
    JXRect b = box->displayRect();
    JXRect line = first->lineFrame;
    float gap = line.origin.x - (b.origin.x + b.size.width);
    float reach = std::max(b.size.height, line.size.height);
    return gap > -b.size.width && gap < reach && std::fabs(b.origin.y - line.origin.y) < reach;
}

// Whether the box's letter, beside the first line, lines up with the paragraph as a drop cap
// or a raised cap does: its capitals' top level with those of the first line, or its baseline
// on a line of the paragraph. A letter beside a paragraph that lines up with neither (a grade
// set beside a comment) is a word of its own.
bool linesUpAsInitial(JXDocxRunTextBox* box, JXArray* lines) {
    auto* first = static_cast<JXDocxRunTextLine*>(lines->firstObject());
    auto* firstRun = first != nullptr && first->runTextArray != nullptr
                         ? JXDocxCast<JXDocxRunText>(first->runTextArray->firstObject())
                         : nullptr;
    if (firstRun == nullptr)
        return false;
    // The initial's glyph: the tallest of the box.
    JXDocxRunText* letter = nullptr;
    JXArray* runs = box->allRunTextArray();
    for (long i = 0; i < runs->count; i++) {
        auto* run = JXDocxCast<JXDocxRunText>(runs->objectAtIndex((int)i));
        if (run != nullptr && !run->isBankSpaceRunText() &&
            (letter == nullptr || run->ctmInfo.fontSize.height > letter->ctmInfo.fontSize.height))
            letter = run;
    }
    bool lined = false;
    if (letter != nullptr) {
        float tolerance = kJXDocxInitialAlignEm * firstRun->ctmInfo.fontSize.height;
        auto capTop = [](const JXDocxRunText* run) {
            return run->ctmInfo.yBase - kJXDocxCapHeightEm * run->ctmInfo.fontSize.height;
        };
        lined = std::fabs(capTop(letter) - capTop(firstRun)) < tolerance;
        for (long l = 0; l < lines->count && !lined; l++) {
            auto* line = static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)l));
            lined = std::fabs(letter->ctmInfo.yBase - line->yBase) < tolerance;
        }
    }
    runs->release();
    return lined;
}

// The text of a text box or text path on lines of its own: ending each line before the
// paragraph's text, or starting each line after it.
void writeFloatingText_TXT(JXTextFileWriter* w, JXDocxRunPict* pict, bool afterText) {
    std::vector<std::string> lines;
    if (auto* box = JXDocxCast<JXDocxRunTextBox>(pict)) {
        lines = box->textLines();
    } else if (auto* path = JXDocxCast<JXDocxRunTextPath>(pict)) {
        lines.push_back(path->text != nullptr ? path->text->UTF8String() : "");
    }
    for (const std::string& line : lines) {
        if (afterText)
            w->writeLineBreak();
        w->writeNChars(C(line.c_str()), (int)line.size());
        if (!afterText)
            w->writeLineBreak();
    }
}

} // namespace

// The floating text that the paragraph holds (text boxes and turned text anchored here) is
// written where it stands beside the paragraph's text, each on lines of its own, without the
// markers a box or path writes around its text: they would stick to the words. A large
// initial joins its word.
void JXDocxParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    if (!inlineText && !columnBreak) {
        // A low blank paragraph only spaces the text out; one with text starts a line of its
        // own, as in the document, even when it is set over the text before it.
        if (pProperty.spacing.line > kJXDocxMinLineSpacing || paragraphText->byteLength > 0)
            w->writeLineBreak();
    } else {
        w->writeCharacters(C(" "));
    }
    long n = writeRunGroupArray->count;
    if (n == 0)
        return;
    // Floating text that starts above the paragraph's text comes before it, the rest after.
    std::string initials;
    std::vector<JXDocxRunPict*> before, after;
    // Most paragraphs hold text alone: their runs are not asked for their class again below.
    bool anyPict = false;
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++) {
            auto* pict = pictRun(group->objectAtIndex((int)i));
            if (pict == nullptr)
                continue;
            anyPict = true;
            if (JXDocxCast<JXDocxRunTextBox>(pict) == nullptr &&
                JXDocxCast<JXDocxRunTextPath>(pict) == nullptr)
                continue;
            if (auto* box = JXDocxCast<JXDocxRunTextBox>(pict)) {
                // One initial at most, at the start of the first line. Another word there (a
                // step's number) is read before the paragraph, on a line of its own.
                std::string initial = initials.empty() ? initialOf(box) : std::string();
                if (box->wordRunCount() == 1 && besideFirstLine(box, runTextLineArray)) {
                    if (!initial.empty() && linesUpAsInitial(box, runTextLineArray)) {
                        initials = initial;
                    } else {
                        before.push_back(pict);
                    }
                    continue;
                }
            }
            (pict->displayRect().origin.y < contentFrame.origin.y ? before : after).push_back(pict);
        }
    }
    for (JXDocxRunPict* pict : before)
        writeFloatingText_TXT(w, pict, false);
    float s = rProperty.sz;
    if (n == 1) {
        if (groupHasTab(groupAt(writeRunGroupArray, 0)))
            pProperty.jc = JXDocx_PPr_JC_Left;
    } else {
        // Plain text has no character spacing: of the justified lines' corrections only the
        // tabs' removal shows.
        removeTabs(writeRunGroupArray);
    }
    if (paragraphText->byteLength == 0 && pProperty.spacing.line < s &&
        pProperty.spacing.line < kJXDocxMinLineSpacing)
        s = kJXDocxMinLineSpacing;
    if (!inlineText) {
        if (pProperty.jc == JXDocx_PPr_JC_Center) {
            if (pProperty.ind.left > 2 * s)
                w->writeCharacters(C("  "));
        } else if (pProperty.jc != JXDocx_PPr_JC_Right) {
            float o = pProperty.ind.firstLine + pProperty.ind.left;
            if (o > 4 * s)
                w->writeCharacters(C("    "));
            else if (o > 2 * s)
                w->writeCharacters(C("  "));
        }
    }
    if (!initials.empty())
        w->writeNChars(C(initials.c_str()), (int)initials.size());
    // A plain-text reader takes the direction from the first letter: a right-to-left
    // paragraph is written in its reading order, as in the document.
    const bool rightToLeft = isRightToLeftParagraph(paragraphText, writeRunGroupArray);
    // The texts of plain text runs, as their own writer gives them (up to a first NUL byte),
    // are gathered and written at once rather than with one write a run; another run's own
    // writer may write a paragraph through this one, so the gathered text goes out first.
    thread_local JXDocxGatheredText texts;
    texts.size = 0;
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        group = rightToLeft ? newRightToLeftOrder(group) : static_cast<JXArray*>(group->retain());
        for (long i = 0; i < group->count; i++) {
            auto* o = static_cast<JXDocxObject*>(group->objectAtIndex((int)i));
            // Floating objects anchored here are written around the text.
            if (anyPict && pictRun(o) != nullptr)
                continue;
            o->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            if (JXDocxRunText* run = plainTextRun(o)) {
                if (run->text != nullptr && run->text->buffer != nullptr)
                    texts.append(run->text->buffer, strlen(run->text->buffer));
                continue;
            }
            if (texts.size > 0) {
                w->writeNChars(texts.bytes.data(), (int)texts.size);
                texts.size = 0;
            }
            o->writeWithWriter_TXT(w, inlineText);
        }
        group->release();
    }
    // Left empty: a run's own writer may write a paragraph of its own through this one.
    if (texts.size > 0) {
        w->writeNChars(texts.bytes.data(), (int)texts.size);
        texts.size = 0;
    }
    for (JXDocxRunPict* pict : after)
        writeFloatingText_TXT(w, pict, true);
}

// Text flow leaves a paragraph of pictures alone without its empty p; a picture goes before
// the text when the text sits in the right half of the column, so it keeps its side, or when
// it starts above the text.
void JXDocxParagraph::writeWithWriter_HTML(JXHTMLFileWriter* w, bool isLast) {
    if (w == nullptr)
        return;
    fixOutsideSpacingError();
    const JXDED2IdirOptions* o = JXHTMLUtilities::CurrentOptions();
    const int layout = jxhtml::layoutOf(o);
    JXDocx_PPr p = pProperty;
    JXDocx_RPr mark = rProperty;
    JXDocx_SectPr sect = sectProperty;
    JXDocx_SectPr* pageSect = JXDocxObject::sectProperty;
    float f = mark.sz;
    const long n = writeRunGroupArray->count;
    auto eachRun = [&](const std::function<void(JXDocxObject*)>& visit) {
        for (long g = 0; g < writeRunGroupArray->count; g++) {
            JXArray* group = groupAt(writeRunGroupArray, g);
            for (long i = 0; i < group->count; i++)
                if (auto* run = JXDocxCast<JXDocxObject>(group->objectAtIndex((int)i)))
                    visit(run);
        }
    };
    if (n == 0) {
        if (p.spacing.line < f)
            f = std::floor(p.spacing.line);
    } else {
        eachRun([&](JXDocxObject* run) { run->sectProperty = pageSect; });
        if (n == 1) {
            if (groupHasTab(groupAt(writeRunGroupArray, 0)))
                p.jc = pProperty.jc = JXDocx_PPr_JC_Left;
        } else {
            adjustJustifiedLines(true);
        }
    }
    const bool emptyText = paragraphText == nullptr || paragraphText->byteLength == 0;
    settleIndentsAndSpacing(p, &f, n, columnFrame, contentFrame, emptyText);
    // The browser's alignment and margins stay on the sides the page shows; only the first
    // line's indent, measured on the left, does not apply.
    const bool rightToLeft = isRightToLeftParagraph(paragraphText, writeRunGroupArray);
    if (rightToLeft)
        p.ind.firstLine = 0;
    mark.sz = f;
    mark.sizeCs = f;
    mark.spacing = 0;
    p.rPr = mark;

    auto* texts = new JXArray();
    auto* picts = new JXArray();
    auto* ordered = new JXArray();
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        JXArray* entry = layout == jxhtml::kExactLayout && n == 1 && !rightToLeft
                             ? groupWithHTMLLeader(group)
                             : nullptr;
        if (entry != nullptr) {
            ordered->addObjectsFromArray(entry);
            entry->release();
        } else if (rightToLeft) {
            JXArray* line = newRightToLeftOrder(group);
            ordered->addObjectsFromArray(line);
            line->release();
        } else {
            ordered->addObjectsFromArray(group);
        }
    }
    for (long i = 0; i < ordered->count; i++) {
        auto* run = JXDocxCast<JXDocxObject>(ordered->objectAtIndex((int)i));
        if (run == nullptr)
            continue;
        run->containerFrame = containerFrame;
        run->sectProperty = pageSect;
        if (auto* r = JXDocxCast<JXDocxRun>(run))
            r->paragraphProperty = &p;
        if (JXDocxCast<JXDocxRunText>(run) != nullptr || JXDocxCast<JXDocxRunTab>(run) != nullptr)
            texts->addObject(run);
        else
            picts->addObject(run);
    }
    ordered->release();

    const bool wide = sect.pgSz.width > kJXDocxHTMLMinPageWidth;
    const float base =
        wide ? sect.pgSz.width - sect.pgMar.left - sect.pgMar.right : kJXDocxHTMLDefaultTextWidth;
    const float half = base / 2;
    const float centre = (base - p.ind.left - p.ind.right) / 2 + p.ind.left;
    // A picture that starts above the paragraph's text was drawn before it, and comes first.
    auto comesFirst = [&](JXDocxObject* pict) {
        auto* run = JXDocxCast<JXDocxRunPict>(pict);
        return centre > half ||
               (run != nullptr && run->displayRect().origin.y < contentFrame.origin.y);
    };
    auto writePictures = [&](bool first) {
        bool open = false;
        for (long i = 0; i < picts->count; i++) {
            auto* pict = static_cast<JXDocxObject*>(picts->objectAtIndex((int)i));
            if (comesFirst(pict) != first)
                continue;
            if (!open) {
                w->writeStartElement(C("div"));
                w->writeAttributeWithName(C("class"), C("paragraph-pict"));
                open = true;
            }
            pict->writeWithWriter_HTML(w, false);
        }
        if (open)
            w->writeEndElement(false);
    };
    writePictures(true);
    if (layout != 1 || texts->count > 0) {
        w->writeStartElement(C("p"));
        if ((o == nullptr || o->htmlTextFlowParagraph == 0) && !isLast)
            w->writeAttributeWithName(C("class"), C("lineBreak"));
        if (rightToLeft)
            w->writeAttributeWithName(C("dir"), C("rtl"));
        JXString* style = new JXString();
        JXHTMLUtilities::WritePProperty(o, style, p, mark, sect, JXDocx_Tabs{0, nullptr}, false,
                                        false, (int)n);
        JXHTMLUtilities::WriteRProperty(o, style, mark, nullptr);
        if (rightToLeft && p.jc == JXDocx_PPr_JC_Left)
            style->appendFormat("text-align: left;");
        // On the page a line of the PDF stays one line: set in a wider substitute font it
        // would wrap and push every later line down. Paragraphs of several lines wrap.
        if (layout == 0 && n <= 1)
            style->appendFormat("white-space: pre;");
        if (style->byteLength > 0)
            w->writeAttributeWithName(C("style"), C(style->UTF8String()));
        style->release();
        writeTextSpans(w, texts);
        w->writeEndElement(true);
    }
    writePictures(false);
    // The working copy ends here: no run may keep pointing at it.
    eachRun([](JXDocxObject* run) {
        if (auto* r = JXDocxCast<JXDocxRun>(run))
            r->paragraphProperty = nullptr;
    });
    texts->release();
    picts->release();
}
