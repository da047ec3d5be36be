// Run operations over page geometry: index renumbering, blank-space handling, underline
// positions, text-box collection and font re-measuring.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "tools/JXText2DocxRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Null when the slot holds something other than a run, so callers have to check. The result is
// borrowed from the array.
JXText2DocxRun* runAt(JXArray* a, long i) {
    return dynamic_cast<JXText2DocxRun*>(a->objectAtIndex((int)i));
}
JXText2DocxRunText* textAt(JXArray* a, long i) {
    return dynamic_cast<JXText2DocxRunText*>(a->objectAtIndex((int)i));
}
bool empty(JXArray* a) {
    return a == nullptr || a->count == 0;
}

// The text ends with a blank (space, tab or line break).
bool endsWithBlank(JXString* text) {
    if (text == nullptr || text->byteLength == 0) {
        return false;
    }
    char c = text->buffer[text->byteLength - 1];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int JXText2DocxRun_Comparator_SortRunByPDFScanIndex(const void* a, const void* b) {
    // The sort passes pointers to the array's slots, not the objects themselves, hence the extra
    // dereference. A slot without a run sorts as index 0.
    auto* x = dynamic_cast<JXText2DocxRun*>(*static_cast<JXObject* const*>(a));
    auto* y = dynamic_cast<JXText2DocxRun*>(*static_cast<JXObject* const*>(b));
    int i = x != nullptr ? x->pdfScanIndex : 0;
    int j = y != nullptr ? y->pdfScanIndex : 0;
    // Compares instead of subtracting, so indexes far apart cannot overflow.
    return i < j ? -1 : i > j ? 1 : 0;
}

int JXText2DocxRun_Comparator_SortByJXArrayCount(const void* a, const void* b) {
    auto* x = dynamic_cast<JXArray*>(*static_cast<JXObject* const*>(a));
    auto* y = dynamic_cast<JXArray*>(*static_cast<JXObject* const*>(b));
    long i = x != nullptr ? x->count : 0;
    long j = y != nullptr ? y->count : 0;
    return i < j ? -1 : i > j ? 1 : 0;
}

void JXText2DocxRun::UpdateRunArrayPDFScanIndex(JXArray* runs) {
    if (runs == nullptr) {
        return;
    }
    // Sorting has to come first, so that the new numbers keep the old order: 4, 9, 12 become 0, 1,
    // 2.
    runs->sortUsingComparator(JXText2DocxRun_Comparator_SortRunByPDFScanIndex);
    for (long i = 0; i < runs->count; i++) {
        if (JXText2DocxRun* r = runAt(runs, i)) {
            // Goes through the setter so that a mirror index in use moves along. The number is the
            // array position, so a slot without a run leaves a gap in the numbering.
            r->setPdfScanIndex((int)i);
            r->pdfScanCount = 1;
        }
    }
}

bool JXText2DocxRun::IsPDFScanIndexContinue(JXArray* runs) {
    if (runs == nullptr) {
        return true;
    }
    // The caller's array stays sorted afterwards, even when the answer is false.
    runs->sortUsingComparator(JXText2DocxRun_Comparator_SortRunByPDFScanIndex);
    for (long i = 0; i < runs->count; i++) {
        JXText2DocxRun* r = runAt(runs, i);
        // The numbering has to start at 0 and have no gaps or repeats: 1, 2, 3 fails at the first
        // run and 0, 1, 1 at the third. An empty array passes.
        if (r == nullptr || r->pdfScanIndex != i) {
            return false;
        }
    }
    return true;
}

JXText2DocxRun* JXText2DocxRun::FindMaxPDFScanIndex(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    JXText2DocxRun* first = runAt(runs, 0);
    JXText2DocxRun* found = first;
    for (long i = 0; first != nullptr && i < runs->count; i++) {
        JXText2DocxRun* r = runAt(runs, i);
        // Compares with the first run, not with the best so far, so the last run above the first
        // wins. That is the maximum only when the array is in ascending order; the method does not
        // sort it.
        if (r != nullptr && r->pdfScanIndex > first->pdfScanIndex) {
            found = r;
        }
    }
    return found;
}

bool JXText2DocxRunText::isDuplicateRunText(JXText2DocxRunText* other) {
    return other != nullptr && Text->isEqualToString(other->Text) &&
           std::fabs(ctmInfo.xLeft - other->ctmInfo.xLeft) <= 1.5f &&
           std::fabs(ctmInfo.yBase - other->ctmInfo.yBase) <= 1.0f &&
           IsEqualRPr(rProperty, other->rProperty);
}

bool JXText2DocxRunText::isBankSpaceRunText() {
    // An underline or strike is visible even across blanks, so such a run does not count as blank.
    if (rProperty.underline != 0 || rProperty.strike != 0) {
        return false;
    }
    return Text->isOnlyWhitespace();
}

JXRect JXText2DocxRunText::trimBehindTextRect() {
    JXRect frame = ctmInfo.frame;
    if (endsWithBlank(Text)) {
        // Takes off one space width however many blanks end the text. The run itself is unchanged.
        frame.size.width -= spaceWidth;
    }
    return frame;
}

void JXText2DocxRunText::updateToNewFontWidth(float width) {
    // The frame width, textWidth and xRight describe the same extent and have to change together.
    // The left edge stays where it is.
    ctmInfo.frame.size.width = width;
    textWidth = width;
    ctmInfo.xRight = ctmInfo.xLeft + width;
}

float JXText2DocxRunText::addBlankSpaceTextFront() {
    long n = Text->length();
    // The average inside spacing per existing character. The new blank gets the same share, so the
    // average stays the same: 4 over 4 characters becomes 5 over 5. It must be computed before the
    // text grows.
    float share = n > 0 ? insideSpacing / (float)n : 0;
    insideSpacing += share;
    Text->insertCharAtIndex(' ', 0);
    textWidth += spaceWidth;
    // This helper is given the full new width, whereas the one used for adding behind is given
    // only the increase.
    ctmInfo = JXPDFCTMInfo_UpdateWithNewTextWidthFront(ctmInfo, textWidth + share);
    return spaceWidth;
}

float JXText2DocxRunText::addBlankSpaceTextBehind() {
    long n = Text->length();
    float share = n > 0 ? insideSpacing / (float)n : 0;
    insideSpacing += share;
    Text->appendChar(' ');
    textWidth += spaceWidth;
    ctmInfo = JXPDFCTMInfo_AddSpaceBehind(ctmInfo, spaceWidth + share);
    return spaceWidth;
}

float JXText2DocxRunText::addBlankSpaceTextBehindMuti(float width) {
    // Guards the division below against a zero or negative space width.
    if (spaceWidth <= 0) {
        return 0;
    }
    // Rounds down, so the blanks never exceed the requested width: 10 with a space width of 3 adds
    // three blanks and returns 9.
    int n = (int)std::floor(width / spaceWidth);
    for (int i = 0; i < n; i++) {
        addBlankSpaceTextBehind();
    }
    return n * spaceWidth;
}

float JXText2DocxRunText::bottomLine() {
    // A lineHeight of 1 or less counts as not set, and the frame height stands in for it.
    // optimizePropertyAtStart resets lineHeight to 0, which selects this fallback. With y 100 and
    // height 12 the result is 113.
    double h = lineHeight > 1 ? lineHeight : ctmInfo.frame.size.height;
    return (float)(ctmInfo.frame.origin.y + h + 1.0);
}

float JXText2DocxRunText::doubleBottomLine() {
    double h = lineHeight > 1 ? lineHeight : ctmInfo.frame.size.height;
    // One more line height below bottomLine: y 100 and height 12 give 125.
    return (float)(ctmInfo.frame.origin.y + 2.0 * h + 1.0);
}

JXText2DocxRunText* JXText2DocxRunText::splitBankSpaceRunTextBehind() {
    // The run must cover more than one scan index, since the new run is numbered from that range.
    if (pdfScanCount <= 1) {
        return nullptr;
    }
    long n = Text->length();
    if (endsWithBlank(Text)) {
        if (n > 0) {
            // Removes the average share of one character, the reverse of what adding a blank does:
            // 5 over 5 characters becomes 4.
            insideSpacing -= insideSpacing / (float)n;
        }
        JXString* shorter = Text->substringToIndex(n - 1);
        setRunText(shorter);
        textWidth -= spaceWidth;
        // Gives up the last scan index of the range, which the new run then takes: index 5 with
        // count 3 keeps 5 and 6, and the blank gets 7.
        pdfScanCount -= 1;
        updateToNewFontWidth(textWidth);
    }
    // Read after the frame has been narrowed, so the new box fills the freed strip. A run at x
    // 100, 40 wide with a space width of 4, shrinks to end at 136, and the blank covers 136 to
    // 140.
    float edge = ctmInfo.frame.origin.x + ctmInfo.frame.size.width;
    auto* r = new JXText2DocxRunText();
    r->isAnnotation = isAnnotation;
    r->setPdfScanIndex(pdfScanIndex + pdfScanCount);
    r->pdfScanCount = 1;
    r->ShowTextIndex = ShowTextIndex;
    // Copies the whole geometry first to carry over the values not set below, such as rotation and
    // baseline; the horizontal position and box are then replaced.
    r->ctmInfo = ctmInfo;
    r->ctmInfo.frame =
        JXRect{{edge, ctmInfo.frame.origin.y}, {spaceWidth, ctmInfo.frame.size.height}};
    r->ctmInfo.xLeft = edge;
    r->ctmInfo.xRight = edge + spaceWidth;
    r->ctmInfo.topLeft.x = edge;
    r->ctmInfo.bottomLeft.x = edge;
    r->ctmInfo.yTop = ctmInfo.frame.origin.y;
    r->ctmInfo.yBottom = ctmInfo.frame.origin.y + ctmInfo.frame.size.height;
    r->textWidth = spaceWidth;
    r->insideSpacing = 0;
    r->outsideSpacing = 0;
    r->rProperty = rProperty;
    r->rProperty.spacing = 0;
    JXString* space = new JXString(-1, " ");
    r->setRunText(space);
    space->release();
    r->spaceWidth = spaceWidth;
    return r;
}

void JXText2DocxRunText::UpdateRunTextArrayPDFScanIndex(JXArray* runs) {
    if (runs == nullptr) {
        return;
    }
    runs->sortUsingComparator(JXText2DocxRun_Comparator_SortRunByPDFScanIndex);
    for (long i = 0; i < runs->count; i++) {
        if (JXText2DocxRunText* r = textAt(runs, i)) {
            // Numbers the text order separately and leaves pdfScanIndex alone.
            // CollectTextBoxRunTexts relies on these numbers to recognise a following line.
            r->textScanIndex = (int)i;
            r->textScanCount = 1;
        }
    }
}

int JXText2DocxRunText::RotationOfRunTextArray(JXArray* runs) {
    if (empty(runs)) {
        return 0;
    }
    JXArray* buckets[4] = {new JXArray(), new JXArray(), new JXArray(), new JXArray()};
    for (long i = 0; i < runs->count; i++) {
        JXText2DocxRunText* r = textAt(runs, i);
        if (r == nullptr) {
            continue;
        }
        float a = r->ctmInfo.rotation;
        // Each right angle has a tolerance of just under 5 degrees either side: 88 counts as 90.
        // Everything else, such as 45, falls into the bucket for 0.
        int k = (a > 85 && a < 95) ? 1 : (a > 175 && a < 185) ? 2 : (a > 265 && a < 275) ? 3 : 0;
        buckets[k]->addObject(r);
    }
    auto* order = new JXArray();
    for (JXArray* b : buckets) {
        order->addObject(b);
    }
    order->sortUsingComparator(JXText2DocxRun_Comparator_SortByJXArrayCount);
    // The sort is ascending, so the fullest bucket is last. The bucket is then identified by its
    // pointer, because sorting has lost its position.
    auto* top = static_cast<JXArray*>(order->lastObject());
    int result = 0;
    if (top->count > 0) {
        result = top == buckets[1] ? 90 : top == buckets[2] ? 180 : top == buckets[3] ? 270 : 0;
    }
    // The order array holds its own references to the buckets, so both it and the four creation
    // references must be released.
    order->release();
    for (JXArray* b : buckets) {
        b->release();
    }
    return result;
}

JXRect JXText2DocxRunText::FrameOfRunTextArray(JXArray* runs) {
    if (empty(runs)) {
        return JXRectZero;
    }
    JXText2DocxRunText* first = textAt(runs, 0);
    // Seeds the union with a real frame where there is one, so the result does not start from the
    // zero rectangle at the origin.
    JXRect frame = first != nullptr ? first->ctmInfo.frame : JXRectZero;
    for (long i = 1; i < runs->count; i++) {
        if (JXText2DocxRunText* r = textAt(runs, i)) {
            frame = JXRectUnion(frame, r->ctmInfo.frame);
        }
    }
    return frame;
}

JXText2DocxRunText* JXText2DocxRunText::FindBottomAfterRunText(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    JXText2DocxRunText* best = textAt(runs, 0);
    for (long i = 1; i < runs->count; i++) {
        JXText2DocxRunText* r = textAt(runs, i);
        // Ranks by position plus twice the line height, so a tall run can beat a lower one: y 95
        // with height 20 gives 136 and wins over y 100 with height 12 at 125. On a tie the earlier
        // run stays.
        if (r != nullptr && (best == nullptr || r->doubleBottomLine() > best->doubleBottomLine())) {
            best = r;
        }
    }
    return best;
}

JXText2DocxRunText* JXText2DocxRunText::FindMinBaseLineRunText(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    JXText2DocxRunText* best = textAt(runs, 0);
    for (long i = 1; i < runs->count; i++) {
        JXText2DocxRunText* r = textAt(runs, i);
        // Takes the smallest yBase; on a tie the earlier run stays.
        if (r != nullptr && (best == nullptr || r->ctmInfo.yBase < best->ctmInfo.yBase)) {
            best = r;
        }
    }
    return best;
}

JXArray* JXText2DocxRunText::CollectSameBaseLineRunTexts(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    auto* result = new JXArray();
    JXText2DocxRunText* first = textAt(runs, 0);
    result->addObject(first);
    for (long i = 1; first != nullptr && i < runs->count; i++) {
        JXText2DocxRunText* r = textAt(runs, i);
        // Measures from the first run, not the previous one, so small steps cannot add up: with
        // baselines 100, 100.8 and 101.6 the third is left out.
        if (r != nullptr && std::fabs(r->ctmInfo.yBase - first->ctmInfo.yBase) < 1) {
            result->addObject(r);
        }
    }
    return result;
}

JXArray* JXText2DocxRunText::FindSameAnnotionRunText(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    if (runs->count == 1) {
        return new JXArray(runs);
    }
    auto* result = new JXArray();
    JXText2DocxRunText* first = textAt(runs, 0);
    // The first run sets the annotation index that the others must share, and is itself part of
    // the group.
    result->addObject(first);
    for (long i = 1; first != nullptr && i < runs->count; i++) {
        JXText2DocxRunText* r = textAt(runs, i);
        if (r != nullptr && r->isAnnotation && r->pdfAnnotationIndex == first->pdfAnnotationIndex) {
            result->addObject(r);
        }
    }
    return result;
}

// Empties the caller's array as it goes. Each pass takes the first run and those sharing its
// annotation, so annotation runs with indexes 3, 5, 3 give a group of two and a group of one. A
// null or empty input gives an empty array.
JXArray* JXText2DocxRunText::FindGroupSameAnnotionRunText(JXArray* runs) {
    auto* groups = new JXArray();
    while (runs != nullptr && runs->count > 0) {
        long before = runs->count;
        JXArray* group = FindSameAnnotionRunText(runs);
        if (group != nullptr && group->count > 0) {
            runs->removeObjectsInArray(group);
            groups->addObject(group);
        }
        if (runs->count == before) {
            // Nothing was taken: drop the last run so the loop always ends.
            runs->removeLastObject();
        }
        if (group != nullptr) {
            // The groups array keeps its own reference, so the one from creation is dropped here.
            group->release();
        }
    }
    return groups;
}

// Collects the leading runs that read as one piece of text, stopping at the first that does not
// fit. It also changes the runs: gaps between neighbours become outsideSpacing or an inserted
// blank, so running it again on the same runs would add the gaps twice.
JXArray* JXText2DocxRunText::CollectTextBoxRunTexts(JXArray* runs) {
    if (empty(runs)) {
        return nullptr;
    }
    auto* result = new JXArray();
    JXText2DocxRunText* left = textAt(runs, 0);
    if (left == nullptr) {
        return result;
    }
    result->addObject(left);
    for (long i = 1; i < runs->count; i++) {
        JXText2DocxRunText* right = textAt(runs, i);
        if (right == nullptr) {
            break;
        }
        float dy = std::fabs(left->ctmInfo.yBase - right->ctmInfo.yBase);
        // The horizontal gap, negative when the runs overlap. It is taken before a blank is added,
        // which would move the left run's right edge.
        float dx = right->ctmInfo.xLeft - left->ctmInfo.xRight;
        if (dy < 1) {
            float limit = (float)((double)dx + 0.1);
            // True when the left run's inside spacing exceeds the gap and both page space widths
            // exceed it by more than 0.1. Such a gap needs no blank.
            bool bothSpaced = left->insideSpacing > dx && left->pdfSpaceWidth > limit &&
                              right->pdfSpaceWidth > limit;
            if (dx < -0.75f * left->textWidth) {
                // An overlap of more than three quarters of the left run's width means the right
                // run starts back over it: for a width of 40, a gap below -30.
                break;
            }
            if (dx < std::max(1.0f, left->pdfSpaceWidth / 3)) {
                // A gap this small is no word break, so each side takes half. With a page space
                // width of 6 the limit is 2, and a gap of 1.2 adds 0.6 to both. Slight overlaps
                // land here too and tighten the spacing.
                left->outsideSpacing += dx * 0.5f;
                right->outsideSpacing += dx * 0.5f;
            } else if (left->Text->length() == 1 && dx < left->pdfSpaceWidth * 0.5f) {
                // After a single character, a gap up to half a space still counts as letter
                // spacing, and the left run takes all of it.
                left->outsideSpacing += dx;
            } else if (dx >= left->pdfSpaceWidth * 1.5f) {
                // One and a half spaces or more separates columns or boxes: 9 for a page space
                // width of 6.
                break;
            } else if (bothSpaced || left->hasSpaceBehind || right->hasSpaceFront) {
                // No blank is inserted here, because the joint already has one or the gap is
                // within the letter spacing; only the distance is kept.
                left->outsideSpacing += dx;
            } else {
                // The gap is a word space without a character. When the left run spans several
                // scan indexes, the blank becomes a run of its own with its own index; otherwise
                // it is appended to the left run.
                JXText2DocxRunText* split = left->splitBankSpaceRunTextBehind();
                if (split != nullptr) {
                    // The blank covers part of the gap, and the rest becomes spacing: a gap of 5
                    // with a blank 4 wide leaves 1. If the blank is wider, the remainder is
                    // negative.
                    split->outsideSpacing += dx - split->textWidth;
                    result->addObject(split);
                    split->release();
                } else {
                    float added = left->addBlankSpaceTextBehind();
                    left->outsideSpacing += dx - added;
                }
            }
        } else if (!(dy < 1.5f * left->ctmInfo.fontSize.width &&
                     right->textScanIndex == left->textScanIndex + 1 &&
                     (double)dx < 1.5 * (double)left->pdfSpaceWidth)) {
            // Reached when the right run is on another baseline and is not a continuation. To
            // continue, it must lie within 1.5 font widths vertically, have the next textScanIndex
            // and start less than 1.5 spaces past the left run's end. The indexes must therefore
            // be numbered beforehand; at their default of 0 no line would follow on.
            break;
        }
        result->addObject(right);
        left = right;
    }
    return result;
}

void JXText2DocxRunText::optimizePropertyAtStart(bool replaceFont) {
    // Keeps the space width as found on the page before the font's own replaces it.
    // CollectTextBoxRunTexts judges gaps by this value.
    pdfSpaceWidth = spaceWidth;
    float sz = rProperty.sz;
    // Rounds to the nearest half point: 9.6 becomes 9.5. A size of 0 leaves the widths unscaled.
    float standard = 0.5f * (float)std::round(2.0 * sz);
    float factor = sz != 0 ? standard / sz : 1;
    float widthStandard = textWidth * factor;
    float spaceStandard = factor * spaceWidth;
    // What the text loses in width goes into the spacing, so their sum stays the same. At size 9.6
    // a width of 96 scales to 95, and inside spacing grows by 1.
    float spacingStandard = (textWidth - widthStandard) + insideSpacing;
    if (!replaceFont) {
        textWidth = widthStandard;
    } else {
        textWidth = widthStandard;
        JXString* space = new JXString(-1, " ");
        JXString* ascii = new JXString(-1, rProperty.fontNames[0]);
        JXString* replace = new JXString(-1, rProperty.replaceFontNames[0]);
        // The run's own font is preferred if installed, and its names then stay. The replacement
        // is tried only when it is not.
        if (ascii->byteLength > 0 && JXPDFFontUtilities::SystemFont_IsFontNameExist(ascii, true)) {
            float w = JXPDFFontUtilities::SystemFont_GetFontWidthForString(ascii, standard,
                                                                           rProperty.bold, Text);
            if (w > 0) {
                // Uses the scaled width, so it has to run before textWidth is overwritten: scaled
                // 50, measured 47 and inside spacing 1 give 4.
                spacingStandard = textWidth - w + insideSpacing;
                textWidth = w;
            }
            float s =
                JXPDFFontUtilities::SystemFont_GetFontWidthForString(ascii, standard, false, space);
            if (s > 0) {
                spaceStandard = s;
            }
        } else if (replace->byteLength > 0 &&
                   JXPDFFontUtilities::SystemFont_IsFontNameExist(replace, true)) {
            if (rProperty.caps) {
                // Capitals have their own widths, so the text is converted before it is measured.
                setRunText(Text->uppercaseString());
            }
            float w = JXPDFFontUtilities::SystemFont_GetFontWidthForString(replace, standard,
                                                                           rProperty.bold, Text);
            if (w < 0.1f) {
                // A bold measurement near zero is no result, so the regular face is tried instead.
                w = JXPDFFontUtilities::SystemFont_GetFontWidthForString(replace, standard, false,
                                                                         Text);
            }
            // Rejects widths above twice the font size per character: five characters at size 10
            // may measure at most 100. A rejected width leaves the scaled one in place.
            bool usable = !(w < 0.1f || w > 2.0f * Text->length() * standard);
            if (usable && w > 0) {
                spacingStandard = textWidth - w + insideSpacing;
                textWidth = w;
            }
            for (int k = 0; k < 4; k++) {
                // The names change even if the measured width was rejected, since the run's own
                // font is not available.
                rProperty.fontNames[k] = rProperty.replaceFontNames[k];
            }
            float s = JXPDFFontUtilities::SystemFont_GetFontWidthForString(replace, standard, false,
                                                                           space);
            if (s > 0) {
                spaceStandard = s;
            }
        }
        space->release();
        ascii->release();
        replace->release();
    }
    spaceWidth = spaceStandard;
    insideSpacing = spacingStandard;
    rProperty.sz = standard;
    rProperty.sizeCs = standard;
    rProperty.spacing = spacingStandard;
    // Without a usable space width from the page, the thresholds for gaps fall back to the one
    // just computed.
    if (pdfSpaceWidth < 0.1f) {
        pdfSpaceWidth = spaceWidth;
    }
    lineHeight = 0;
}
