// A turned line of several runs (faces changing along it) put in reading order.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxTextBoxParagraph.h"

#include <string>
#include <vector>

namespace {

// The order the glyph texts of a turned line (as drawn along it) are written in. The office
// suite lays a turned box's paragraph out from the left, whatever it is marked, and shows each
// stretch of right-to-left text from the right as the bidirectional algorithm does: only the
// glyphs of each such stretch (from a right-to-left letter to the last one before a Latin
// letter, the numbers and marks between them with it) are put in reading order, the stretches
// and the Latin text between them stay as drawn. A line of right-to-left letters alone then
// reads whole from the right, and one with Latin words shows as the page does.
std::vector<size_t> turnedLineOrder(const std::vector<std::string>& texts,
                                    std::vector<bool>& mirrored) {
    const size_t n = texts.size();
    std::vector<size_t> order;
    mirrored.assign(n, false);
    std::vector<int> direction;
    for (const std::string& t : texts)
        direction.push_back(JXTextDirection(t.c_str()));
    for (size_t i = 0; i < n;) {
        if (direction[i] <= 0) {
            order.push_back(i++);
            continue;
        }
        // The stretch ends at its last right-to-left glyph before a Latin one.
        size_t last = i;
        for (size_t k = i + 1; k < n; k++) {
            if (direction[k] == -1 && !JXTextIsNumber(texts[k].c_str()))
                break;
            if (direction[k] > 0)
                last = k;
        }
        std::vector<std::string> stretch(texts.begin() + (long)i, texts.begin() + (long)last + 1);
        std::vector<bool> turned;
        for (size_t k : JXReadingOrder(stretch, true, &turned)) {
            order.push_back(i + k);
            mirrored[i + k] = turned[k];
        }
        i = last + 1;
    }
    return order;
}

} // namespace

void JXDocxPDFPageParser::readTurnedRunsInOrder() {
    const std::vector<TurnedGlyph>& line = turnedLine_;
    auto* paragraph = static_cast<JXDocxTextBoxParagraph*>(cachedTextBoxParagraphs->lastObject());
    if (paragraph == nullptr || paragraph->runs == nullptr || line.empty())
        return;
    std::vector<JXDocxRunText*> own;
    for (const TurnedGlyph& g : line) {
        if (!own.empty() && own.back() == g.run)
            continue;
        for (JXDocxRunText* r : own)
            if (r == g.run)
                return;
        own.push_back(g.run);
    }
    JXArray* runs = paragraph->runs;
    if ((long)own.size() > runs->count)
        return;
    const long first = runs->count - (long)own.size();
    for (size_t r = 0; r < own.size(); r++)
        if (runs->slots[first + (long)r] != own[r] || own[r] == nullptr || own[r]->text == nullptr)
            return;
    // Each glyph's text, and the blanks before it on their own, with its run's place in own.
    struct Piece {
        size_t run;
        std::string text;
        bool glyph;
    };
    std::vector<Piece> pieces;
    std::string head;
    for (size_t r = 0, i = 0; r < own.size(); r++) {
        JXString* text = own[r]->text;
        if (line[i].at < 0 || line[i].at > text->byteLength)
            return;
        std::string all(text->UTF8String(), (size_t)text->byteLength);
        if (r == 0)
            head = all.substr(0, (size_t)line[i].at);
        else if (line[i].at != 0)
            return;
        size_t at = (size_t)line[i].at;
        for (; i < line.size() && line[i].run == own[r]; i++) {
            const std::string& t = line[i].text;
            if (t.empty() || t.find_first_not_of(' ') == std::string::npos)
                continue;
            size_t from = at;
            while (at < all.size() && all[at] == ' ')
                at++;
            if (at > from)
                pieces.push_back({r, all.substr(from, at - from), false});
            if (all.compare(at, t.size(), t) != 0)
                return;
            pieces.push_back({r, t, true});
            at += t.size();
        }
        if (at != all.size())
            return;
    }
    std::vector<std::string> texts;
    for (const Piece& p : pieces)
        texts.push_back(p.text);
    std::vector<bool> mirrored;
    std::vector<size_t> order = turnedLineOrder(texts, mirrored);
    if (order.size() != pieces.size())
        return;
    struct Stretch {
        size_t run;
        std::string text;
        long glyphs;
    };
    std::vector<Stretch> stretches;
    std::vector<long> glyphsOfRun(own.size(), 0);
    for (size_t k : order) {
        const Piece& p = pieces[k];
        if (stretches.empty() || stretches.back().run != p.run)
            stretches.push_back({p.run, std::string(), 0});
        stretches.back().text += mirrored[k] ? JXMirroredText(p.text) : p.text;
        stretches.back().glyphs += p.glyph ? 1 : 0;
        glyphsOfRun[p.run] += p.glyph ? 1 : 0;
    }
    // The runs are taken out and put back in reading order, each the first time it is met.
    for (size_t r = 0; r < own.size(); r++)
        own[r]->retain();
    while (runs->count > first)
        runs->removeLastObject();
    std::vector<bool> placed(own.size(), false);
    const std::vector<float> widths = [&] {
        std::vector<float> w;
        for (JXDocxRunText* r : own)
            w.push_back(r->textWidth);
        return w;
    }();
    for (size_t s = 0; s < stretches.size(); s++) {
        const Stretch& st = stretches[s];
        JXDocxRunText* source = own[st.run];
        std::string text = s == 0 ? head + st.text : st.text;
        JXDocxRunText* run = placed[st.run] ? static_cast<JXDocxRunText*>(source->copy())
                                            : static_cast<JXDocxRunText*>(source->retain());
        placed[st.run] = true;
        run->takeRunText(new JXString((long)text.size(), text.data()));
        long all = glyphsOfRun[st.run];
        run->textWidth = all > 0 ? widths[st.run] * (float)st.glyphs / (float)all : 0;
        paragraph->addRunText(run);
        run->release();
    }
    for (size_t r = 0; r < own.size(); r++)
        own[r]->release();
}
