#include "pptx/JXPPTXText.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "pptx/internal/PPTXXml.h"
#include "scan/JXTrackedLineGaps.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace jxpptx;

JXPPTXRunText::JXPPTXRunText() : rProperty(JXPPTXUtilities::defaultRunProperty()) {}

JXPPTXRunText::~JXPPTXRunText() {
    if (text)
        text->release();
}

JXPPTXRunText* JXPPTXRunText::retain() {
    JXObject::retain();
    return this;
}

bool JXPPTXRunText::isBlankText() {
    return !text || text->isOnlyWhitespace();
}

void JXPPTXRunText::setText(JXString* value) {
    JXReplaceRetained(text, value);
    glyphEnds.clear();
    joinsBefore.clear();
}

void JXPPTXRunText::appendText(JXString* value, bool joins) {
    if (!text) {
        text = value ? new JXString(value) : new JXString();
    } else if (value && !glyphEnds.empty() &&
               JXIsJamoVowelOrFinal(JXFirstCodePoint(value->UTF8String()))) {
        // Jamo drawn over the consonant before them make one glyph with it, composed where they
        // spell a syllable.
        std::string both = JXJoinHangulJamo(text->UTF8String(), value->UTF8String());
        if (both.size() != (size_t)(text->byteLength + value->byteLength)) {
            text->release();
            text = new JXString(-1L, both.c_str());
            glyphEnds.back() = text->byteLength;
            return;
        }
        text->appendString(value);
    } else {
        text->appendString(value);
    }
    glyphEnds.push_back(text->byteLength);
    joinsBefore.resize(glyphEnds.size() - 1);
    joinsBefore.push_back(joins);
}

void JXPPTXRunText::writeRunWithXMLWriter(JXXMLFileWriter* w) {
    open(w, nsA(), "r");
    open(w, nsA(), "rPr");
    w->writeAttribute(C("sz"), "%0.0f",
                      JXPPTXClamp(rProperty.sz * 100.0, kJXPPTXFontSizeMin, kJXPPTXFontSizeMax));
    w->writeAttribute(C("dirty"), "%d", rProperty.dirty ? 1 : 0);
    w->writeAttribute(C("b"), "%d", rProperty.b ? 1 : 0);
    w->writeAttribute(C("i"), "%d", rProperty.i ? 1 : 0);
    w->writeAttribute(C("smtClean"), "%d", rProperty.smtClean ? 1 : 0);
    if (rProperty.baseline != 0)
        w->writeAttribute(C("baseline"), "%d", rProperty.baseline);
    if (rProperty.color[0]) {
        open(w, nsA(), "solidFill");
        open(w, nsA(), "srgbClr");
        attr(w, "val", rProperty.color);
        if (rProperty.hidden) {
            open(w, nsA(), "alpha");
            attr(w, "val", "0");
            close(w);
        }
        close(w);
        close(w);
    }
    open(w, nsA(), "latin");
    attr(w, "typeface", rProperty.latin.typeface);
    attr(w, "pitchFamily", rProperty.latin.pitchFamily);
    close(w);
    if (rProperty.ea.typeface[0]) {
        open(w, nsA(), "ea");
        attr(w, "typeface", JXWrittenFaces::readerFaceName(rProperty.ea.typeface));
        close(w);
    }
    open(w, nsA(), "cs");
    attr(w, "typeface", rProperty.cs.typeface);
    attr(w, "pitchFamily", rProperty.cs.pitchFamily);
    close(w);
    close(w); // rPr
    open(w, nsA(), "t");
    const char* t = text ? text->UTF8String() : nullptr;
    w->writeCharacters(C(t ? t : ""));
    w->writeEndElementWithNamespace(nsA(), C("t"));
    close(w); // r
}

JXPPTXParagraph::JXPPTXParagraph() : pProperty(JXPPTXUtilities::defaultPProperty()) {}

JXPPTXParagraph::~JXPPTXParagraph() {
    for (JXPPTXRunText* r : runTexts)
        r->release();
}

JXPPTXParagraph* JXPPTXParagraph::retain() {
    JXObject::retain();
    return this;
}

JXPPTXRunText* JXPPTXParagraph::lastRunText() {
    return runTexts.empty() ? nullptr : runTexts.back();
}

JXPPTXRunText* JXPPTXParagraph::firstRunText() {
    return runTexts.empty() ? nullptr : runTexts.front();
}

void JXPPTXParagraph::addRunText(JXPPTXRunText* run) {
    if (run)
        runTexts.push_back(run);
}

bool JXPPTXParagraph::isBlankText() {
    for (JXPPTXRunText* r : runTexts)
        if (!r->isBlankText())
            return false;
    return true;
}

void JXPPTXParagraph::setUpScriptRuns() {
    JXPPTXRunText* line = nullptr;
    for (JXPPTXRunText* r : runTexts)
        if (line == nullptr || r->rProperty.sz > line->rProperty.sz)
            line = r;
    if (line == nullptr)
        return;
    const float size = line->rProperty.sz;
    const float base = line->placement.yBase;
    for (JXPPTXRunText* r : runTexts) {
        float shift = base - r->placement.yBase; // display y grows downwards
        if (r->rProperty.sz >= size - kJXPPTXScriptSizeStep || !std::isfinite(shift) ||
            std::fabs(shift) <= kJXPPTXScriptBaselineStep)
            continue;
        // Readers shrink a script run themselves: it is written at the line's size, unless it
        // is so small that the shrunk line size would still be far larger.
        float written =
            r->rProperty.sz < size / kJXPPTXScriptTinyRatio ? std::ceil(r->rProperty.sz) : size;
        float percent = std::round(shift / written * 100.0f);
        percent = std::max(-kJXPPTXScriptShiftMax, std::min(kJXPPTXScriptShiftMax, percent));
        if (percent == 0)
            continue;
        r->rProperty.sz = written;
        r->rProperty.baseline = (int)percent * 1000;
    }
}

float JXPPTXParagraph::textWidth() {
    float w = 0;
    for (JXPPTXRunText* r : runTexts)
        w += r->textWidth;
    return w;
}

float JXPPTXParagraph::readerWidth() {
    float w = pProperty.marL;
    for (JXPPTXRunText* r : runTexts) {
        float set = 0;
        // East Asian text is set in the a:ea face; the page's widths stand for it.
        if (r->text != nullptr && r->text->byteLength > 0 && r->rProperty.ea.typeface[0] == '\0') {
            // A family of the stand-in table sets the text as wide wherever it is read.
            set = JXWrittenFaces::standInTextWidth(r->rProperty.latin.typeface, r->rProperty.b,
                                                   r->rProperty.i, r->rProperty.sz, r->text->buffer,
                                                   (long)r->text->byteLength);
            if (set < 0) {
                auto* face = new JXString(-1, r->rProperty.latin.typeface);
                auto* replacement = new JXString(-1, r->rProperty.latin.replaceTypeface);
                set = JXPDFFontUtilities::SystemFont_GetReaderWidthForString(
                    face, replacement, r->rProperty.sz, r->rProperty.b, r->text);
                face->release();
                replacement->release();
            }
        }
        w += std::max(r->textWidth, set);
    }
    return w;
}

JXRect JXPPTXParagraph::textFrame() {
    if (runTexts.empty())
        return JXRectZero;
    JXRect f = runTexts.front()->frame();
    for (size_t i = 1; i < runTexts.size(); ++i)
        f = JXRectUnion(f, runTexts[i]->frame());
    return f;
}

namespace {

// A glyph's text (or the spaces put before it) and the run it came from.
struct GlyphText {
    size_t run;
    std::string text;
};

std::vector<GlyphText> glyphTexts(const std::vector<JXPPTXRunText*>& runs) {
    std::vector<GlyphText> glyphs;
    auto add = [&](size_t run, const std::string& text, bool joins) {
        // Spaces the layout put before a glyph part words; they are no part of the glyph.
        size_t spaces = text.find_first_not_of(' ');
        if (spaces == std::string::npos)
            spaces = text.size();
        if (spaces > 0)
            glyphs.push_back({run, text.substr(0, spaces)});
        if (spaces >= text.size())
            return;
        std::string own = text.substr(spaces);
        // Marks handed on after their letter go with it wherever the line is put in order;
        // alone they would read before it in a right-to-left stretch.
        if (joins && spaces == 0 && !glyphs.empty() &&
            glyphs.back().text.find_first_not_of(' ') != std::string::npos) {
            glyphs.back().text += own;
            return;
        }
        glyphs.push_back({run, own});
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        JXString* text = runs[r]->text;
        if (text == nullptr || text->byteLength == 0)
            continue;
        const char* bytes = text->UTF8String();
        const std::vector<long>& ends = runs[r]->glyphEnds;
        const std::vector<char>& joins = runs[r]->joinsBefore;
        long from = 0;
        for (size_t k = 0; k < ends.size(); k++) {
            long end = ends[k];
            if (end <= from || end > text->byteLength ||
                (end < text->byteLength && ((unsigned char)bytes[end] & 0xC0) == 0x80))
                continue;
            add(r, std::string(bytes + from, (size_t)(end - from)), k < joins.size() && joins[k]);
            from = end;
        }
        if (from < text->byteLength)
            add(r, std::string(bytes + from, (size_t)(text->byteLength - from)), false);
    }
    return glyphs;
}

} // namespace

namespace {

std::string wholeText(const std::vector<JXPPTXRunText*>& runTexts) {
    std::string whole;
    for (JXPPTXRunText* r : runTexts) {
        if (r->text != nullptr && r->text->byteLength > 0) {
            whole.append(r->text->UTF8String(), (size_t)r->text->byteLength);
        }
    }
    return whole;
}

// Words of left-to-right letters in the text, counted up to two: a Latin word beside
// right-to-left ones is one, a Latin phrase or an address more.
int leftToRightWords(const std::string& whole) {
    int words = 0;
    bool inWord = false;
    for (const char* p = whole.c_str(); *p != '\0' && words < 2;) {
        uint32_t cp = jx_decode_utf8(&p);
        bool letter = JXIsLeftToRightLetter(cp) && !JXIsDigit(cp);
        words += letter && !inWord;
        inWord = letter;
    }
    return words;
}

bool hasRightToLeftLetter(const std::string& whole) {
    for (const char* p = whole.c_str(); *p != '\0';)
        if (JXIsRightToLeftLetter(jx_decode_utf8(&p)))
            return true;
    return false;
}

} // namespace

// A right-to-left line parted by gaps alone shows its word gaps as the slide cannot while it
// reads glyph by glyph: where its words' letters are set close and it draws no blank among
// them, its gaps of a tenth of an em or more above the largest clear step are its word gaps,
// however few; those below (a kerning pair after alef, a kerned Hebrew pair) stay inside their
// words, whatever the face's space made of them.
void JXPPTXParagraph::settleRightToLeftGaps() {
    if (rightToLeftGaps.empty() || rightToLeftBlank)
        return;
    // Gaps beside a Latin word or a number are read with the letters' gaps only in a line
    // tracked letter by letter: where the pieces between the gaps hold several glyphs each
    // (words drawn whole), the gap before a number or a Latin word may be any width, and
    // taken for the word gap it would join the line's words.
    // The gaps inside numbers and Latin words decide nothing: they follow the line's letters.
    size_t glyphs = 0, gaps = 0;
    const JXPPTXRunText* counted = nullptr;
    const bool apart = rightToLeftCloseLetters < kJXPPTXRightToLeftCloseMin;
    for (const RightToLeftGap& g : rightToLeftGaps) {
        if (g.within || (g.wide && !apart))
            continue;
        gaps++;
        if (g.run != counted) {
            glyphs += g.run->glyphEnds.size();
            counted = g.run;
        }
    }
    if (gaps == 0)
        return;
    const bool tracked = glyphs <= kJXPPTXTrackedGlyphsPerGap * (gaps + 1);
    std::vector<const RightToLeftGap*> sorted;
    for (const RightToLeftGap& g : rightToLeftGaps)
        if (!g.within && (tracked || !g.beside) && (apart || !g.wide))
            sorted.push_back(&g);
    if (sorted.empty())
        return;
    std::sort(sorted.begin(), sorted.end(),
              [](const RightToLeftGap* a, const RightToLeftGap* b) { return a->width < b->width; });
    // Gaps from wordGap on part words; gaps up to kerned lie inside them.
    float wordGap = 0, kerned = -1;
    if (apart) {
        // Letters all set apart: the step above their gaps parts them from the word gaps,
        // unless they run through the alphabet (one-letter words in a row).
        std::vector<uint32_t> letters;
        const std::string whole = wholeText(runTexts);
        for (const char* p = whole.c_str(); *p != '\0';)
            if (uint32_t cp = jx_decode_utf8(&p); JXIsRightToLeftLetter(cp))
                letters.push_back(cp);
        if (JXTrackedLettersListAlphabet(letters))
            return;
        std::vector<JXTrackedLineGap> widths;
        for (const RightToLeftGap* g : sorted)
            widths.push_back(JXTrackedLineGap{g->width, g->em});
        JXTrackedLineGap letter, word;
        if (!JXTrackedLineWordGap(widths, letter, word))
            return;
        kerned = letter.width;
        wordGap = word.width;
    } else {
        // Of several clear steps the largest parts the kerned pairs from the word gaps (the
        // higher of two alike): a lesser one above it is words set a little apart.
        size_t top = 0;
        float topStep = 0;
        for (size_t k = 1; k < sorted.size(); k++) {
            float step = sorted[k]->width / sorted[k - 1]->width;
            if (step >= kJXPPTXWordGapStep &&
                sorted[k]->width - sorted[k - 1]->width >= kJXPPTXWordGapStepEm * sorted[k]->em &&
                step >= topStep) {
                top = k;
                topStep = step;
            }
        }
        const RightToLeftGap& lo = *sorted[top];
        if (!(lo.width >= kJXPPTXWordGapStep * rightToLeftLetterGap &&
              lo.width - rightToLeftLetterGap >= kJXPPTXWordGapStepEm * lo.em))
            return;
        wordGap = lo.width;
        kerned = top > 0 ? sorted[top - 1]->width : -1;
    }
    // From the last glyph back, so that each change leaves the offsets before it as they are.
    // The gaps inside a number or a Latin word are measured after glyphs of other widths than
    // the letters' (digits wider than Hebrew letters): set alike, they differ by rounding.
    for (size_t k = rightToLeftGaps.size(); k-- > 0;) {
        const RightToLeftGap& g = rightToLeftGaps[k];
        if ((g.beside || g.within) && !tracked)
            continue;
        JXString* text = g.run->text;
        if (text == nullptr || g.start < 0 || g.start > text->byteLength)
            continue;
        std::string bytes(text->UTF8String(), (size_t)text->byteLength);
        long delta = 0;
        if (g.blanks == 0 && g.width >= wordGap && !g.within) {
            bytes.insert((size_t)g.start, 1, ' ');
            delta = 1;
        } else if (g.blanks > 0 &&
                   g.width <= kerned + (g.within ? kJXPPTXGapRoundingEm * g.em : 0)) {
            size_t n = 0;
            while (n < (size_t)g.blanks && (size_t)g.start + n < bytes.size() &&
                   bytes[(size_t)g.start + n] == ' ')
                n++;
            // The glyph after the blanks stays: they are taken out only before it.
            if (n == 0 || (size_t)g.start + n >= bytes.size())
                continue;
            bytes.erase((size_t)g.start, n);
            delta = -(long)n;
            g.run->textWidth =
                std::max(0.0f, g.run->textWidth - g.blanksWidth * (float)n / (float)g.blanks);
        } else {
            continue;
        }
        g.run->text = new JXString((long)bytes.size(), bytes.c_str());
        text->release();
        for (long& end : g.run->glyphEnds)
            if (end > g.start)
                end += delta;
    }
}

bool JXPPTXParagraph::isRightToLeft() {
    std::string whole = wholeText(runTexts);
    return hasRightToLeftLetter(whole) &&
           (inRightToLeftBox || JXTextIsMainlyRightToLeft(whole.c_str()));
}

void JXPPTXParagraph::noteBoxDirection(const std::vector<JXPPTXParagraph*>& box) {
    std::string whole;
    for (JXPPTXParagraph* p : box) {
        whole += wholeText(p->runTexts);
        whole += '\n';
    }
    bool rightToLeft = hasRightToLeftLetter(whole) && JXTextIsMainlyRightToLeft(whole.c_str());
    for (JXPPTXParagraph* p : box)
        p->inRightToLeftBox = rightToLeft && leftToRightWords(wholeText(p->runTexts)) <= 1;
}

bool JXPPTXParagraph::writeParagraphWithXMLWriter(JXXMLFileWriter* w) {
    if (runTexts.empty())
        return false;
    const std::string whole = wholeText(runTexts);
    const bool hasRightToLeft = hasRightToLeftLetter(whole);
    const bool rightToLeft =
        hasRightToLeft && (inRightToLeftBox || JXTextIsMainlyRightToLeft(whole.c_str()));
    open(w, nsA(), "p");
    open(w, nsA(), "pPr");
    if (pProperty.marL > 0)
        w->writeAttribute(C("marL"), "%0.0f",
                          JXPPTXClamp(JXPPTXEMU(pProperty.marL), 0, kJXPPTXTextMarginMax));
    if (rightToLeft) {
        // The box fits its text; its right edge is where such a line starts.
        attr(w, "algn", "r");
        attr(w, "rtl", "1");
    }
    open(w, nsA(), "lnSpc");
    open(w, nsA(), "spcPts");
    w->writeAttribute(C("val"), "%0.0f",
                      JXPPTXClamp(pProperty.lnSpc * 100.0, 0, kJXPPTXSpacingPointsMax));
    close(w);
    close(w);
    if (pProperty.spcBef >= 0) {
        open(w, nsA(), "spcBef");
        open(w, nsA(), "spcPts");
        w->writeAttribute(C("val"), "%0.0f",
                          JXPPTXClamp(pProperty.spcBef * 100.0, 0, kJXPPTXSpacingPointsMax));
        close(w);
        close(w);
    }
    if (pProperty.tabPos > 0) {
        open(w, nsA(), "tabLst");
        open(w, nsA(), "tab");
        w->writeAttribute(C("pos"), "%0.0f",
                          JXPPTXClamp(JXPPTXEMU(pProperty.tabPos), 0, kJXPPTXTextMarginMax));
        attr(w, "algn", pProperty.tabAlgn);
        close(w);
        close(w);
    }
    close(w); // pPr
    if (!hasRightToLeft) {
        for (JXPPTXRunText* r : runTexts)
            r->writeRunWithXMLWriter(w);
    } else {
        // Neighbouring glyphs of one run stay one run.
        std::vector<GlyphText> drawn = glyphTexts(runTexts);
        // Glyphs drawn from the right are put left to right first, as others are held.
        if (drawnLeftward)
            std::reverse(drawn.begin(), drawn.end());
        std::vector<std::string> texts;
        for (const GlyphText& g : drawn)
            texts.push_back(g.text);
        std::vector<GlyphText> glyphs;
        std::vector<bool> mirrored;
        for (size_t k : JXReadingOrder(texts, rightToLeft, &mirrored)) {
            glyphs.push_back(drawn[k]);
            if (mirrored[k])
                glyphs.back().text = JXMirroredText(glyphs.back().text);
        }
        for (size_t i = 0; i < glyphs.size();) {
            std::string text;
            size_t end = i;
            for (; end < glyphs.size() && glyphs[end].run == glyphs[i].run; ++end)
                text += glyphs[end].text;
            JXPPTXRunText* source = runTexts[glyphs[i].run];
            auto* run = new JXPPTXRunText();
            run->placement = source->placement;
            run->rProperty = source->rProperty;
            run->text = new JXString((long)text.size(), text.c_str());
            run->writeRunWithXMLWriter(w);
            run->release();
            i = end;
        }
    }
    close(w); // p
    return true;
}
