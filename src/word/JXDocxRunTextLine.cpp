#include "word/JXDocxRunTextLine.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxGatheredText.h"
#include "word/internal/JXDocxRunDirection.h"
#include "word/internal/JXDocxRunJoin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Each caller asks within the array's count: read without the range check.
JXDocxRunText* runAt(JXArray* runs, long i) {
    return static_cast<JXDocxRunText*>(runs->slots[i]);
}

// The bytes of the run's text up to its first NUL byte, as a C string would give them.
size_t textBytes(JXDocxRunText* run) {
    JXString* t = run->text;
    if (t == nullptr || t->buffer == nullptr || t->byteLength <= 0)
        return 0;
    return t->byteLength == 1 ? (t->buffer[0] != '\0') : strnlen(t->buffer, (size_t)t->byteLength);
}

inline void appendText(JXDocxGatheredText& to, JXDocxRunText* run) {
    size_t n = textBytes(run);
    if (n == 1)
        to.push(run->text->buffer[0]);
    else if (n > 1)
        to.append(run->text->buffer, n);
}

int compareLeft(const void* a, const void* b) {
    auto* ra = *static_cast<JXDocxRunText* const*>(a);
    auto* rb = *static_cast<JXDocxRunText* const*>(b);
    float xa = ra->ctmInfo.xLeft, xb = rb->ctmInfo.xLeft;
    return xa < xb ? -1 : xa > xb ? 1 : 0;
}

// Orders a line's runs (in drawing order) from left to right, keeping each string stamped over
// another string together: two strings whose glyphs lie mostly on each other's glyphs (a
// stamp over a line, a label drawn over another) would otherwise interleave letter by letter.
// Strings are told apart by their text object and showing operator, and a string is taken in
// pieces that go on to the right. Other runs go by their left edges as before. False, leaving
// the runs as they are, when no string lies on another.
bool orderStampedStrings(JXArray* runs) {
    long n = runs->count;
    struct Piece {
        long first, count;
        float left, right;
        long block;
    };
    std::vector<Piece> pieces;
    std::vector<long> pieceOf((size_t)n);
    for (long i = 0; i < n; i++) {
        JXDocxRunText* r = runAt(runs, i);
        if (!pieces.empty()) {
            Piece& p = pieces.back();
            JXDocxRunText* last = runAt(runs, i - 1);
            if (r->textObject == last->textObject && r->ShowTextIndex == last->ShowTextIndex &&
                r->ctmInfo.xLeft >= last->ctmInfo.xLeft) {
                p.count++;
                p.right = std::max(p.right, r->ctmInfo.xRight);
                pieceOf[(size_t)i] = (long)pieces.size() - 1;
                continue;
            }
        }
        pieces.push_back(Piece{i, 1, r->ctmInfo.xLeft, r->ctmInfo.xRight, -1});
        pieceOf[(size_t)i] = (long)pieces.size() - 1;
    }
    // How many glyph runs of piece b lie for more than half their width on a run of piece a.
    auto onOther = [&](const Piece& a, const Piece& b) {
        long on = 0;
        for (long j = b.first; j < b.first + b.count; j++) {
            const JXPDFCTMInfo& g = runAt(runs, j)->ctmInfo;
            float w = g.xRight - g.xLeft;
            for (long k = a.first; k < a.first + a.count; k++) {
                const JXPDFCTMInfo& h = runAt(runs, k)->ctmInfo;
                float shared = std::min(g.xRight, h.xRight) - std::max(g.xLeft, h.xLeft);
                if (w > 0 && shared > w / 2) {
                    on++;
                    break;
                }
            }
        }
        return on;
    };
    bool any = false;
    for (size_t a = 0; a < pieces.size(); a++)
        for (size_t b = a + 1; b < pieces.size(); b++) {
            Piece& pa = pieces[a];
            Piece& pb = pieces[b];
            if (pa.count + pb.count < 3 || pb.left >= pa.right || pa.left >= pb.right)
                continue;
            if (2 * onOther(pa, pb) <= pb.count && 2 * onOther(pb, pa) <= pa.count)
                continue;
            // Blocks of strings on one another: each takes the lowest piece number among them.
            long into =
                std::min(pa.block < 0 ? (long)a : pa.block, pb.block < 0 ? (long)b : pb.block);
            for (Piece& p : pieces)
                if (p.block >= 0 && (p.block == pa.block || p.block == pb.block))
                    p.block = into;
            pa.block = pb.block = into;
            any = true;
        }
    if (!any)
        return false;
    // A block goes where its leftmost string starts, its strings in the order of their starts,
    // each string's runs as drawn.
    std::vector<float> blockLeft(pieces.size(), INFINITY);
    for (size_t p = 0; p < pieces.size(); p++)
        if (pieces[p].block >= 0)
            blockLeft[(size_t)pieces[p].block] =
                std::min(blockLeft[(size_t)pieces[p].block], pieces[p].left);
    struct Key {
        float unit, piece;
        long at;
        JXDocxRunText* run;
    };
    std::vector<Key> keys;
    keys.reserve((size_t)n);
    for (long i = 0; i < n; i++) {
        JXDocxRunText* r = runAt(runs, i);
        const Piece& p = pieces[(size_t)pieceOf[(size_t)i]];
        if (p.block < 0)
            keys.push_back(Key{r->ctmInfo.xLeft, r->ctmInfo.xLeft, i, r});
        else
            keys.push_back(Key{blockLeft[(size_t)p.block], p.left, i, r});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.unit != b.unit     ? a.unit < b.unit
               : a.piece != b.piece ? a.piece < b.piece
                                    : a.at < b.at;
    });
    for (long i = 0; i < n; i++)
        runs->slots[i] = keys[(size_t)i].run;
    // A string that follows another of its block starts a word, as after a blank.
    for (long i = 1; i < n; i++) {
        const Piece& p = pieces[(size_t)pieceOf[(size_t)keys[(size_t)i].at]];
        const Piece& q = pieces[(size_t)pieceOf[(size_t)keys[(size_t)i - 1].at]];
        if (p.block >= 0 && &p != &q && p.block == q.block)
            keys[(size_t)i].run->afterBlank = true;
    }
    return true;
}

// The runs, from the first, that one drawing operation laid end to end on one baseline.
long mergeGroupLength(JXDocxRunText* const* runs, long count) {
    if (count < 2)
        return count;
    JXDocxRunText* first = runs[0];
    long n = 1;
    for (; n < count; n++)
        if (!JXDocxRunJoinsGroup(first, runs[n], n, runs[n - 1]))
            break;
    return n;
}

// Joins runs 1..n-1 into run 0, which takes their text, box and drawing-order span; the
// joined run is to be fitted again (fitJoined).
void joinIntoFirst(JXDocxRunText* const* runs, long n) {
    JXDocxRunText* r0 = runs[0];
    // The joined text is sized once and filled in place rather than copied and grown. The
    // first run gives all its bytes, each other run its text up to its first NUL byte, as a
    // C string would; a glyph's text of one byte is measured without a search.
    JXString* head = r0->text;
    int64_t headLength =
        head != nullptr && head->buffer != nullptr && head->byteLength > 0 ? head->byteLength : 0;
    int64_t total = headLength;
    for (long i = 1; i < n; i++)
        total += (int64_t)textBytes(runs[i]);
    // The first run's own text, held by nothing else, grows where it is: no string is made
    // for the joined text and the first run's freed.
    bool inPlace = head != nullptr && head->retainCount() == 1;
    JXString* joined = inPlace ? head : new JXString();
    joined->_resizeData(total);
    if (!inPlace && headLength > 0)
        memcpy(joined->buffer, head->buffer, (size_t)headLength);
    int64_t at = headLength;
    for (long i = 1; i < n; i++) {
        size_t len = textBytes(runs[i]);
        if (len == 1)
            joined->buffer[at] = runs[i]->text->buffer[0];
        else if (len > 1)
            memcpy(joined->buffer + at, runs[i]->text->buffer, len);
        at += (int64_t)len;
    }
    joined->byteLength = total;
    joined->buffer[total] = '\0';
    JXRect frame = r0->ctmInfo.frame;
    float width = r0->textWidth;
    float face = r0->faceSpacing;
    int scanIndex = r0->pdfScanIndex, scanLength = r0->pdfScanLength;
    int textIndex = r0->textScanIndex, textLength = r0->textScanLength;
    for (long i = 1; i < n; i++) {
        JXDocxRunText* r = runs[i];
        frame = JXRectUnion(frame, r->ctmInfo.frame);
        width += r->textWidth;
        face += r->faceSpacing;
        scanIndex = std::min(scanIndex, r->pdfScanIndex);
        scanLength += r->pdfScanLength;
        textIndex = std::min(textIndex, r->textScanIndex);
        textLength += r->textScanLength;
    }
    r0->setPdfScanIndex(scanIndex);
    r0->pdfScanLength = scanLength;
    r0->textScanIndex = textIndex;
    r0->textScanLength = textLength;
    JXPDFCTMInfo& box = r0->ctmInfo;
    box.yTop = frame.origin.y;
    box.yBottom = frame.origin.y + frame.size.height;
    box.xLeft = frame.origin.x;
    box.xRight = frame.origin.x + frame.size.width;
    box.frame = frame;
    box.topLeft = JXPoint{frame.origin.x, frame.origin.y};
    box.bottomLeft = JXPoint{frame.origin.x, frame.origin.y + frame.size.height};
    // The joined text is this run's own: it takes it rather than a copy, or notes the ends of
    // its own grown text.
    if (inPlace)
        r0->setRunText(joined);
    else
        r0->takeRunText(joined);
    r0->textWidth = width;
    r0->insideSpacing = frame.size.width - width;
    r0->rProperty.spacing = frame.size.width - width;
    // What the parts' faces took for spacing is still the faces', not the page's.
    r0->faceSpacing = face;
}

// Fits the joined run again, through the key made ahead when there is one.
void fitJoined(JXDocxRunText* r0, JXDocxFontAnswers* answers,
               const JXDocxRunText::FitAhead* ahead = nullptr) {
    // The runs were fitted to the installed fonts already; fitting the joined run again must
    // not take that font's space for the page's, which the word-gap rules compare gaps with:
    // a wide substitute's space would swallow the gaps between words.
    float pageSpace = r0->pdfSpaceWidth;
    float partsFace = r0->faceSpacing;
    if (ahead != nullptr)
        r0->fitPrepared(answers, *ahead);
    else
        r0->optimizePropertyAtStart(false, answers);
    if (pageSpace >= 0.1f)
        r0->pdfSpaceWidth = pageSpace;
    r0->faceSpacing += partsFace;
}

void mergeIntoFirst(JXDocxRunText* const* runs, long n, JXDocxFontAnswers* answers) {
    joinIntoFirst(runs, n);
    fitJoined(runs[0], answers);
}

} // namespace

// ---- gaps ----

JXDocxRunTextLineSpace::JXDocxRunTextLineSpace() = default;

JXDocxRunTextLineSpace::~JXDocxRunTextLineSpace() {
    if (leftRunText)
        leftRunText->release();
    if (rightRunText)
        rightRunText->release();
}

JXDocxRunTextLineSpace* JXDocxRunTextLineSpace::retain() {
    JXObject::retain();
    return this;
}

JXDocxRunTextLineSpace*
JXDocxRunTextLineSpace::NewRunTextLineSpaceWithLeftRunText(JXDocxRunText* left,
                                                           JXDocxRunText* right) {
    if (left == nullptr && right == nullptr)
        return nullptr;
    auto* space = new JXDocxRunTextLineSpace();
    if (left)
        space->leftRunText = static_cast<JXDocxRunText*>(left->retain());
    if (right)
        space->rightRunText = static_cast<JXDocxRunText*>(right->retain());
    if (left && right) {
        float w = right->ctmInfo.xLeft - left->ctmInfo.xRight;
        if (w > 0)
            space->spaceRect = JXRect{{left->ctmInfo.xRight, left->ctmInfo.yTop},
                                      {w, left->ctmInfo.frame.size.height}};
        else
            space->spaceRect = JXRect{
                {right->ctmInfo.xLeft - kJXDocxLineSpaceOverlapWidth / 2, left->ctmInfo.yTop},
                {kJXDocxLineSpaceOverlapWidth, left->ctmInfo.frame.size.height}};
    } else if (left) {
        space->spaceRect = JXRect{{left->ctmInfo.xRight, left->ctmInfo.yTop},
                                  {kJXDocxLineSpaceOpenWidth, left->ctmInfo.frame.size.height}};
    } else {
        space->spaceRect = JXRect{{0, right->ctmInfo.yTop},
                                  {right->ctmInfo.xLeft, right->ctmInfo.frame.size.height}};
    }
    return space;
}

// ---- lines ----

JXDocxRunTextLine::JXDocxRunTextLine()
    : runTextArray(new JXArray()), lineText(new JXString()), lineSpaceArray(new JXArray()) {}

JXDocxRunTextLine::JXDocxRunTextLine(JXArray* runs) : JXDocxRunTextLine() {
    // Processing replaces the array and works the line's measures out again: it reads the
    // given runs in place, and only a line left without runs keeps a copy of its own.
    if (runs == nullptr || runs->count == 0) {
        setRunTextArray(runs);
        return;
    }
    runTextArray->release();
    runTextArray = runs->retain();
    processRunTextArray();
}

JXDocxRunTextLine::~JXDocxRunTextLine() {
    lineText->release();
    runTextArray->release();
    lineSpaceArray->release();
}

JXDocxRunTextLine* JXDocxRunTextLine::retain() {
    JXObject::retain();
    return this;
}

JXObject* JXDocxRunTextLine::copy() {
    auto* line = new JXDocxRunTextLine();
    line->lineFrame = lineFrame;
    line->yBase = yBase;
    line->pdfScanIndexStart = pdfScanIndexStart;
    line->pdfScanIndexEnd = pdfScanIndexEnd;
    line->wordSingleLineHeight = wordSingleLineHeight;
    line->wordLineHeight = wordLineHeight;
    line->maxRunHeight = maxRunHeight;
    line->lineText->release();
    line->lineText = new JXString(lineText);
    line->lineSpaceArray->release();
    line->lineSpaceArray = new JXArray(lineSpaceArray);
    line->setRunTextArray(runTextArray);
    return line;
}

void JXDocxRunTextLine::setRunTextArray(JXArray* runs) {
    auto* fresh = new JXArray(runs);
    runTextArray->release();
    runTextArray = fresh;
    updateLineInfo(runTextArray);
}

void JXDocxRunTextLine::takeRunTextArray(JXArray* runs) {
    runTextArray->release();
    runTextArray = runs;
    updateLineInfo(runTextArray);
}

JXDocxRunTextLine::JXDocxRunTextLine(JXArray* runs, JXDocxFontAnswers* answers)
    : runTextArray(runs) {
    processRunTextArray(answers);
    if (runTextArray == nullptr)
        runTextArray = new JXArray();
    if (lineText == nullptr)
        lineText = new JXString();
    if (lineSpaceArray == nullptr)
        lineSpaceArray = new JXArray();
}

void JXDocxRunTextLine::addRunTextArray(JXArray* runs) {
    if (runs)
        runTextArray->addObjectsFromArray(runs);
    updateLineInfo(runTextArray);
}

void JXDocxRunTextLine::updateLineInfo(JXArray* runs) {
    if (runs == nullptr || runs->count == 0)
        return;
    JXDocxRunText* first = runAt(runs, 0);
    lineFrame = first->ctmInfo.frame;
    yBase = first->ctmInfo.yBase;
    pdfScanIndexStart = first->pdfScanIndex;
    pdfScanIndexEnd = first->pdfScanIndex + first->pdfScanLength;
    // The run keeps one word line height, which stands for both of the line's.
    wordSingleLineHeight = first->wordLineHeight;
    wordLineHeight = first->wordLineHeight;
    maxRunHeight = first->ctmInfo.frame.size.height;
    if (runs->count < 2)
        return;
    bool unknownHeight = first->wordLineHeight < kJXDocxLineMinWordHeight;
    // Folded in locals and stored once: the line's fields, floats as the runs' are, would
    // otherwise be stored and read again for every run.
    JXRect frame = lineFrame;
    float base = yBase, single = wordSingleLineHeight, height = wordLineHeight;
    float tallest = maxRunHeight;
    auto start = pdfScanIndexStart, end = pdfScanIndexEnd;
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* r = runAt(runs, i);
        frame = JXRectUnion(frame, r->ctmInfo.frame);
        base = std::max(base, r->ctmInfo.yBase);
        start = std::min(start, r->pdfScanIndex);
        end = std::max(end, r->pdfScanIndex + r->pdfScanLength);
        single = std::max(single, r->wordLineHeight);
        height = std::max(height, r->wordLineHeight);
        tallest = std::max(tallest, r->ctmInfo.frame.size.height);
        unknownHeight = unknownHeight || r->wordLineHeight < kJXDocxLineMinWordHeight;
    }
    lineFrame = frame;
    yBase = base;
    pdfScanIndexStart = start;
    pdfScanIndexEnd = end;
    wordSingleLineHeight = unknownHeight ? 0 : single;
    wordLineHeight = height;
    maxRunHeight = tallest;
}

void JXDocxRunTextLine::processRunTextArray(JXDocxFontAnswers* answers) {
    if (runTextArray == nullptr || runTextArray->count == 0)
        return;
    // Borrowed: the line's own array holds every run until it is replaced below.
    std::vector<JXDocxRunText*> order((size_t)runTextArray->count);
    for (size_t i = 0; i < order.size(); i++)
        order[i] = static_cast<JXDocxRunText*>(runTextArray->slots[i]);
    auto before = [](const JXDocxRunText* a, const JXDocxRunText* b) {
        return a->pdfScanIndex < b->pdfScanIndex;
    };
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    auto* merged = new JXArray((int)order.size());
    // With the page's answers, the joined runs are fitted a few at a time, after their kept
    // fits were asked for: the loads of those, mostly from memory, overlap. A joined run is
    // read by nothing else of the line until its fit, as the page's lines hold each of its
    // runs once.
    constexpr size_t kFitAhead = 16;
    JXDocxRunText* joined[kFitAhead];
    JXDocxRunText::FitAhead ahead[kFitAhead];
    size_t waiting = 0;
    auto fitWaiting = [&] {
        for (size_t k = 0; k < waiting; k++)
            fitJoined(joined[k], answers, &ahead[k]);
        waiting = 0;
    };
    for (size_t s = 0; s < order.size();) {
        long n = mergeGroupLength(&order[s], (long)(order.size() - s));
        if (n > 1 && answers == nullptr) {
            mergeIntoFirst(&order[s], n, nullptr);
        } else if (n > 1) {
            joinIntoFirst(&order[s], n);
            if (waiting == kFitAhead)
                fitWaiting();
            order[s]->prepareFit(answers, ahead[waiting]);
            joined[waiting++] = order[s];
        }
        merged->addObject(order[s]);
        s += (size_t)n;
    }
    fitWaiting();
    // Runs drawn left to right are in place already, and a stable sort would leave them so.
    bool leftToRight = true;
    for (long i = 0; i < merged->count && leftToRight; i++) {
        float x = runAt(merged, i)->ctmInfo.xLeft;
        leftToRight = !std::isnan(x) && (i == 0 || !(x < runAt(merged, i - 1)->ctmInfo.xLeft));
    }
    if (!leftToRight && !orderStampedStrings(merged))
        merged->sortUsingComparator(compareLeft);
    runTextArray->release();
    runTextArray = merged;
    updateLineInfo(runTextArray);
    JXArray* spaces = _findRowSpace(runTextArray);
    if (lineSpaceArray)
        lineSpaceArray->release();
    lineSpaceArray = spaces;
}

JXArray* JXDocxRunTextLine::_findRowSpace(JXArray* runs) {
    auto* spaces = new JXArray();
    if (runs == nullptr || runs->count == 0)
        return spaces;
    auto addGap = [spaces](JXDocxRunText* l, JXDocxRunText* r) {
        if (JXDocxRunTextLineSpace* s =
                JXDocxRunTextLineSpace::NewRunTextLineSpaceWithLeftRunText(l, r)) {
            spaces->addObject(s);
            s->release();
        }
    };
    JXDocxRunText* first = runAt(runs, 0);
    // The line's text is gathered in a reused buffer and made a string once; each run gives
    // its text up to its first NUL byte.
    thread_local JXDocxGatheredText gathered;
    gathered.size = 0;
    appendText(gathered, first);
    addGap(nullptr, first);
    // The last run before a raised or lowered mark: the text on its right may continue it.
    JXDocxRunText* beforeMark = nullptr;
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* p = runAt(runs, i - 1);
        JXDocxRunText* c = runAt(runs, i);
        float d = c->ctmInfo.xLeft - p->ctmInfo.xRight;
        bool pMark = p->rProperty.script != JXDocx_RPr_Script_None;
        bool cMark = c->rProperty.script != JXDocx_RPr_Script_None;
        if (!pMark)
            beforeMark = p;
        // A footnote mark is often drawn after its whole line, so its text does not continue
        // its neighbours'. It still stands inside the line: a gap there would read as a column
        // space and cut the line, and with it the paragraph, in two.
        bool markInLine = false;
        if (cMark != pMark) {
            markInLine = d < kJXDocxLineTextTabGap;
            if (!markInLine && pMark && beforeMark)
                markInLine =
                    beforeMark->textScanIndex + beforeMark->textScanLength == c->textScanIndex;
        }
        // The separator and the text appended apart: a format would be parsed per glyph.
        bool continues = p->textScanIndex + p->textScanLength == c->textScanIndex;
        if (markInLine || continues) {
            // Nothing between touching runs, a tab for a wide gap inside one drawing.
            if (!(d < kJXDocxLineMergeGap))
                gathered.push(!markInLine && p->pdfScanIndex == c->pdfScanIndex &&
                                      d >= kJXDocxLineTextTabGap
                                  ? '\t'
                                  : ' ');
        } else {
            gathered.append(" | ", 3);
            addGap(p, c);
        }
        appendText(gathered, c);
    }
    addGap(runAt(runs, runs->count - 1), nullptr);
    if (lineText)
        lineText->release();
    lineText = new JXString((long)gathered.size, gathered.bytes.data());
    return spaces;
}

float JXDocxRunTextLine::getMaxSpaceWidth() {
    float widest = 0;
    if (runTextArray->count <= 2)
        return widest;
    for (long i = 1; i < runTextArray->count; i++)
        widest = std::max(widest, runAt(runTextArray, i)->ctmInfo.xLeft -
                                      runAt(runTextArray, i - 1)->ctmInfo.xRight);
    return widest;
}

// A word's width set in the font and size of the line's first run. Paragraphs' first words
// recur from line to line, and measuring one asks the font book: each is measured once per
// thread. The installed fonts are found once per process and font names are interned, kept at
// one address each, so the font's address, the size's bits and the word's bytes decide the
// width. A page sets its lines in few fonts and sizes: their tables are searched in turn, and a
// table is found by the word alone, which mostly fits in the key without allocating.
float JXDocxRunTextLine::getTextWidth(JXString* text) {
    if (runTextArray->count == 0)
        return 0;
    JXDocxRunText* first = runAt(runTextArray, 0);
    auto measure = [&] {
        auto* font = new JXString(-1L, first->rProperty.fontNames[0]);
        float w = JXPDFFontUtilities::SystemFont_GetFontWidthForString(font, first->rProperty.sz,
                                                                       false, text);
        font->release();
        return w;
    };
    if (text == nullptr || text->buffer == nullptr)
        return measure();
    const char* font = first->rProperty.fontNames[0];
    uint32_t size;
    memcpy(&size, &first->rProperty.sz, sizeof size);
    struct Widths {
        const char* font;
        uint32_t size;
        std::unordered_map<std::string, float> byWord;
    };
    // A few hundred kilobytes a thread at most, as the workers share their memory, and few
    // tables to search.
    constexpr size_t kMaxWords = 2048, kMaxTables = 64;
    thread_local std::vector<Widths> tables;
    thread_local size_t words = 0;
    thread_local std::string key;
    if (words >= kMaxWords || tables.size() >= kMaxTables) {
        tables.clear();
        words = 0;
    }
    Widths* table = nullptr;
    for (Widths& t : tables)
        if (t.font == font && t.size == size) {
            table = &t;
            break;
        }
    if (table == nullptr) {
        tables.push_back(Widths{font, size, {}});
        table = &tables.back();
    }
    key.assign(text->buffer, (size_t)text->byteLength);
    auto it = table->byWord.find(key);
    if (it != table->byWord.end())
        return it->second;
    float width = measure();
    table->byWord.emplace(key, width);
    words++;
    return width;
}

JXDocxRunText* JXDocxRunTextLine::readingLastRun() {
    long n = runTextArray->count;
    if (n == 0)
        return nullptr;
    JXDocxRunText* last = runAt(runTextArray, n - 1);
    // Most lines hold no letter that reads from the right: their runs are not decoded.
    bool mayReadFromRight = false;
    for (long i = 0; i < n && !mayReadFromRight; i++) {
        const JXString* t = runAt(runTextArray, i)->text;
        mayReadFromRight = t != nullptr && t->buffer != nullptr &&
                           JXTextMayHoldRightToLeftLetter(t->buffer, (long)t->byteLength);
    }
    if (!mayReadFromRight)
        return last;
    std::string text;
    for (long i = 0; i < n; i++) {
        const JXString* t = runAt(runTextArray, i)->text;
        if (t != nullptr && t->buffer != nullptr)
            text.append(t->buffer, (size_t)t->byteLength);
    }
    if (!JXTextIsMainlyRightToLeft(text.c_str()))
        return last;
    // The leftmost stretch, which the paragraph reads last.
    thread_local std::vector<std::pair<long, long>> stretches;
    JXDocxReadingStretches(
        n, [this](long k) { return runAt(runTextArray, k); }, stretches);
    return runAt(runTextArray, stretches.front().second - 1);
}

void JXDocxRunTextLine::addBlankSpaceTextBehind() {
    JXDocxRunText* last = readingLastRun();
    if (last == nullptr)
        return;
    if (last == runTextArray->lastObject()) {
        last->addBlankSpaceTextBehind();
    } else {
        // A line read from the right that ends on its left, with a number or a word of the
        // other direction there: the blank is a run of its own at the left end, which the
        // paragraph reads after that stretch. Appended to the stretch's last run it would stand
        // where the stretch meets the rest of the line, which parts them by a blank of its
        // own. It takes no room on the page.
        JXDocxRunText* blank = last->newBlankSpaceRunTextBehind();
        float x = runAt(runTextArray, 0)->ctmInfo.xLeft;
        JXPDFCTMInfo& box = blank->ctmInfo;
        box.frame.origin.x = x;
        box.frame.size.width = 0;
        box.xLeft = box.xRight = x;
        box.topLeft.x = box.bottomLeft.x = x;
        runTextArray->insertObjectAtIndex(0, blank);
        blank->release();
    }
    updateLineInfo(runTextArray);
}

float JXDocxRunTextLine::behindTextSpaceWidth() {
    if (runTextArray->count == 0)
        return 0;
    return runAt(runTextArray, runTextArray->count - 1)->spaceWidth;
}

void JXDocxRunTextLine::removeScript() {
    for (long i = 0; i < runTextArray->count; i++) {
        JXDocxRunText* r = runAt(runTextArray, i);
        r->rProperty.script = JXDocx_RPr_Script_None;
        float size = std::floor(2.0f * r->ctmInfo.fontSize.height) / 2.0f;
        r->rProperty.sz = size;
        r->rProperty.sizeCs = size;
        r->ctmInfo.yBase = r->ctmInfo.yBottom;
    }
}

bool JXDocxRunTextLine::IsScriptLine(JXDocxRunTextLine* line) {
    if (line == nullptr || line->runTextArray->count == 0)
        return false;
    JXDocx_RPr_Script script = runAt(line->runTextArray, 0)->rProperty.script;
    if (script == JXDocx_RPr_Script_None)
        return false;
    for (long i = 1; i < line->runTextArray->count; i++)
        if (runAt(line->runTextArray, i)->rProperty.script != script)
            return false;
    return true;
}

JXDocxRunText* JXDocxRunTextLine::MergeLeft2RightRunTextArray(JXArray* runs) {
    if (runs == nullptr || runs->count == 0)
        return nullptr;
    if (runs->count > 1) {
        std::vector<JXDocxRunText*> all((size_t)runs->count);
        for (size_t i = 0; i < all.size(); i++)
            all[i] = runAt(runs, (long)i);
        mergeIntoFirst(all.data(), runs->count, nullptr);
    }
    return runAt(runs, 0);
}
