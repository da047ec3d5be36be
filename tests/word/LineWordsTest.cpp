// A line's words read from its gaps as a reader sees them: lines generated over the size, the
// letter spacing, the face's widths and the way the glyphs are placed read as they were set;
// the gaps of a stretch told by their groups, each threshold on both sides; letters that spell
// a word told from a row of one-letter words.
#include "../pdf/support/PdfBuilder.h"
#include "fonts/BuiltinFont.h"
#include "foundation/jx_utf8.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunTextLine.h"
#include "word/internal/JXDocxLineWords.h"
#include "word/internal/JXDocxTrackedStrings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace exporttest;

namespace {

// ---- generated lines ----

// A face by its advances (thousandths of an em) of letters and of the space.
struct Face {
    const char* name;
    const char* resource; // the font's dictionary
    // Null for the wide face, whose widths are those of Helvetica made wider.
    const char* builtin;
};

// The widths of the 14 standard fonts, as the parser knows them.
int builtinWidth(const char* font, char c) {
    for (BuiltinFont& f : builtinFonts) {
        if (strcmp(f.name, font) != 0 || f.widths == nullptr)
            continue;
        char name[2] = {c, 0};
        unsigned short w = 0;
        f.widths->getWidth(c == ' ' ? "space" : name, &w);
        return w;
    }
    return 0;
}

// A serif face wider than Helvetica by a fifth and 50 units a letter, its space 0.4 em: a
// face the reader does not have, given by its widths alone.
int wideWidth(char c) {
    return c == ' ' ? 400 : builtinWidth("Helvetica", c) * 6 / 5 + 50;
}

std::string wideFont() {
    std::string widths;
    for (int c = 32; c <= 122; c++)
        widths += std::to_string(wideWidth((char)c)) + " ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /WideSerif /Encoding /WinAnsiEncoding "
           "/FirstChar 32 /LastChar 122 /Widths [" +
           widths +
           "] /FontDescriptor << /Type /FontDescriptor /FontName /WideSerif /Flags 34 "
           "/FontBBox [-180 -230 1290 930] /ItalicAngle 0 /Ascent 930 /Descent -230 "
           "/CapHeight 720 /StemV 80 >> >>";
}

const Face kFaces[] = {
    {"Helvetica", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "Helvetica"},
    {"Times", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", "Times-Roman"},
    {"wide", nullptr, nullptr},
};

int advanceOf(const Face& face, char c) {
    return face.builtin != nullptr ? builtinWidth(face.builtin, c) : wideWidth(c);
}

enum class Placement {
    oneString,
    characterSpacing,
    wordSpacing,
    glyphByGlyph,
    glyphsOutOfOrder,
    turned,
    turnedString
};

const char* nameOf(Placement p) {
    switch (p) {
    case Placement::oneString:
        return "TJ offsets";
    case Placement::characterSpacing:
        return "Tc and blanks";
    case Placement::wordSpacing:
        return "Tc, Tw and blanks";
    case Placement::glyphByGlyph:
        return "one text object per glyph";
    case Placement::glyphsOutOfOrder:
        return "one text object per glyph, drawn out of order";
    case Placement::turned:
        return "turned, one text object per glyph";
    case Placement::turnedString:
        return "turned, TJ offsets";
    }
    return "";
}

std::string num(float v) {
    char b[32];
    snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// The content drawing the words along one line from (x, y), their letters `tracking` ems
// apart and the words a space and two letter gaps apart (a turned line goes up the page).
std::string lineContent(const Face& face, float size, float tracking, Placement placement,
                        const std::vector<std::string>& words, float x, float y) {
    std::string font = "/F1 " + num(size) + " Tf ";
    std::string text;
    for (size_t w = 0; w < words.size(); w++)
        text += (w > 0 ? " " : "") + words[w];
    bool turned = placement == Placement::turned || placement == Placement::turnedString;
    auto place = [&](float along) {
        return turned ? "0 1 -1 0 " + num(x) + " " + num(y + along) + " Tm "
                      : "1 0 0 1 " + num(x + along) + " " + num(y) + " Tm ";
    };
    switch (placement) {
    case Placement::oneString:
    case Placement::turnedString: {
        std::string array;
        int letter = (int)(tracking * 1000), word = advanceOf(face, ' ') + 2 * letter;
        for (size_t w = 0; w < words.size(); w++)
            for (size_t i = 0; i < words[w].size(); i++) {
                if (i > 0)
                    array += std::to_string(-letter) + " ";
                else if (w > 0)
                    array += std::to_string(-word) + " ";
                array += "(" + std::string(1, words[w][i]) + ") ";
            }
        return "BT " + font + place(0) + "[" + array + "] TJ ET\n";
    }
    case Placement::characterSpacing:
        return "BT " + font + num(tracking * size) + " Tc " + place(0) + "(" + text + ") Tj ET\n";
    case Placement::wordSpacing:
        return "BT " + font + num(tracking * size) + " Tc " + num(0.1f * size) + " Tw " + place(0) +
               "(" + text + ") Tj 0 Tw ET\n";
    case Placement::glyphByGlyph:
    case Placement::glyphsOutOfOrder:
    case Placement::turned: {
        std::vector<std::string> glyphs;
        float along = 0;
        for (size_t w = 0; w < words.size(); w++) {
            if (w > 0)
                along += (advanceOf(face, ' ') / 1000.0f + tracking) * size;
            for (char c : words[w]) {
                glyphs.push_back("BT " + font + place(along) + "(" + std::string(1, c) +
                                 ") Tj ET\n");
                along += (advanceOf(face, c) / 1000.0f + tracking) * size;
            }
        }
        // Shuffled the same way every time, as a kerning tool or a form filler may draw them.
        if (placement == Placement::glyphsOutOfOrder) {
            uint32_t seed = 12345;
            for (size_t i = glyphs.size(); i > 1; i--) {
                seed = seed * 1103515245u + 12345u;
                std::swap(glyphs[i - 1], glyphs[(seed >> 16) % i]);
            }
        }
        std::string content;
        for (const std::string& g : glyphs)
            content += g;
        return content;
    }
    }
    return "";
}

std::string pagePdf(const std::string& font, const std::string& content, float side) {
    std::string box = "[0 0 " + num(side) + " " + num(side) + "]";
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox " + box +
             " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
         PdfBuilder::streamText("", content), font},
        "%PDF-1.4\n");
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

} // namespace

// Words set apart by a space and two letter gaps, their letters set touching, kerned tight or
// spaced out up to nearly half an em, read as the page shows them at 2.5, 10 and 72 points,
// in a face with Helvetica's widths, Times's and a wide one's, placed as one string, by
// character and word spacing, glyph by glyph (in order and not) and turned a quarter:
// multi-letter words, a
// one-letter word among others, a lone word spaced out and a row of one-letter words.
TEST(LineWords, GeneratedLinesReadAsSet) {
    setUpParserConfiguration();
    const std::vector<std::vector<std::string>> lines = {
        {"ordinateur", "rapide"},
        {"Drawn", "by", "J", "Smith"},
        {"CONTENTS"},
        {"Y", "N", "Y", "N", "Y"},
    };
    std::string expected;
    for (const auto& words : lines) {
        for (size_t w = 0; w < words.size(); w++)
            expected += (w > 0 ? " " : "") + words[w];
        expected += "\n";
    }
    const float sizes[] = {2.5f, 10, 72};
    const float trackings[] = {-0.05f, 0, 0.15f, 0.3f, 0.45f};
    const Placement placements[] = {Placement::oneString,        Placement::characterSpacing,
                                    Placement::wordSpacing,      Placement::glyphByGlyph,
                                    Placement::glyphsOutOfOrder, Placement::turned,
                                    Placement::turnedString};
    for (const Face& face : kFaces)
        for (float size : sizes)
            for (float tracking : trackings)
                for (Placement placement : placements) {
                    float side = size > 20 ? 1580 : 792;
                    bool turned =
                        placement == Placement::turned || placement == Placement::turnedString;
                    // A turned glyph further on than kJXDocxTextBoxGapSpaces spaces starts a
                    // box of its own: words of letters spaced by nearly half an em stand 4.7
                    // spaces apart.
                    if (turned && tracking > 0.3f)
                        continue;
                    // Upright text outweighing the turned keeps the page as it is.
                    std::string content =
                        turned ? "BT /F1 6 Tf 20 10 Td (" + std::string(120, 'x') + ") Tj ET\n"
                               : "";
                    for (size_t k = 0; k < lines.size(); k++) {
                        float step = size * 3 + 20;
                        float x = turned ? 60 + step * (float)k : 20;
                        float y = turned ? 20 : side - 40 - size - step * (float)k;
                        content += lineContent(face, size, tracking, placement, lines[k], x, y);
                    }
                    std::string font = face.resource != nullptr ? face.resource : wideFont();
                    std::string pdf = pagePdf(font, content, side);
                    std::string read = turned ? joinedLines(turnedTextLines(pdf))
                                              : wordtest::joined(parsePage(pdf).lines);
                    EXPECT_EQ(read, expected) << face.name << " at " << size << " points, letters "
                                              << tracking << " em apart, " << nameOf(placement);
                }
}

namespace {

// The content drawing "Save the SPECIAL deals" from (20, y), its words set whole
// but SPECIAL, whose letters are `tracking` ems apart and which carries that spacing into
// the gap after it, as character spacing does.
std::string trackedWordContent(const Face& face, float size, float tracking, Placement placement,
                               float y) {
    const char* before = "Save the ";
    const char* word = "SPECIAL";
    const char* after = " deals";
    std::string font = "/F1 " + num(size) + " Tf ";
    std::string at = "1 0 0 1 20 " + num(y) + " Tm ";
    switch (placement) {
    case Placement::characterSpacing:
        return "BT " + font + at + "(" + before + ") Tj " + num(tracking * size) + " Tc (" + word +
               ") Tj 0 Tc (" + after + ") Tj ET\n";
    case Placement::oneString: {
        std::string array = "(" + std::string(before) + ")";
        int letter = (int)(tracking * 1000);
        for (const char* c = word; *c != '\0'; c++)
            array += " (" + std::string(1, *c) + ") " + std::to_string(-letter);
        return "BT " + font + at + "[" + array + " (" + after + ")] TJ ET\n";
    }
    default: {
        std::string content;
        float x = 20;
        for (const char* text : {before, word, after}) {
            float spacing = text == word ? tracking * size : 0;
            for (const char* c = text; *c != '\0'; c++) {
                if (*c != ' ')
                    content += "BT " + font + "1 0 0 1 " + num(x) + " " + num(y) + " Tm (" +
                               std::string(1, *c) + ") Tj ET\n";
                x += advanceOf(face, *c) / 1000.0f * size + spacing;
            }
        }
        return content;
    }
    }
}

} // namespace

// A word spaced out in a line whose other words are set whole reads as one word, spaced
// closer than the line's word gaps or wider, by character spacing, offsets or glyph by glyph.
TEST(LineWords, TrackedWordAmongWordsSetWhole) {
    setUpParserConfiguration();
    const float sizes[] = {2.5f, 10, 72};
    const float trackings[] = {0.06f, 0.12f, 0.2f, 0.3f, 0.35f, 0.45f};
    const Placement placements[] = {Placement::characterSpacing, Placement::oneString,
                                    Placement::glyphByGlyph};
    for (const Face& face : kFaces)
        for (float size : sizes)
            for (float tracking : trackings) {
                float side = size > 20 ? 1580 : 792;
                std::string content;
                for (size_t p = 0; p < std::size(placements); p++)
                    content += trackedWordContent(face, size, tracking, placements[p],
                                                  side - 40 - size - (size * 3 + 20) * (float)p);
                std::string font = face.resource != nullptr ? face.resource : wideFont();
                std::vector<std::string> lines = parsePage(pagePdf(font, content, side)).lines;
                ASSERT_EQ(lines.size(), std::size(placements)) << face.name << " at " << size;
                for (size_t p = 0; p < lines.size(); p++)
                    EXPECT_EQ(lines[p], "Save the SPECIAL deals")
                        << face.name << " at " << size << " points, letters " << tracking
                        << " em apart, " << nameOf(placements[p]);
            }
}

namespace {

// ---- the gaps of one stretch ----

// A stretch of one-letter glyphs at 10 points in a face whose space is 0.278 em; the gaps
// between them in ems, a blank drawn in those listed.
struct StretchCase {
    const char* name;
    const char* letters;
    std::vector<float> ems;
    // The verdicts, a character a gap: '+' a word gap, '-' inside a word, '0' nothing.
    const char* verdicts;
    float spaceEm = 0.278f;
    std::vector<size_t> blanks = {};
    // The gaps letter spacing joins already.
    std::vector<size_t> tracked = {};
};

std::string told(const StretchCase& c) {
    std::vector<std::string> texts;
    for (const char* p = c.letters; *p != '\0'; p++)
        texts.push_back(std::string(1, *p));
    std::vector<JXDocxLineGap> gaps;
    for (size_t i = 0; i < c.ems.size(); i++) {
        JXDocxLineGap g;
        g.width = c.ems[i] * 10;
        g.leftEm = g.rightEm = 10;
        g.spaceEm = c.spaceEm;
        g.leftText = texts[i].c_str();
        g.rightText = texts[i + 1].c_str();
        g.inStretch = true;
        for (size_t b : c.blanks)
            g.blank = g.blank || b == i;
        for (size_t t : c.tracked)
            g.tracked = g.tracked || t == i;
        // Half the merge gap of a point.
        g.close = g.width < kJXDocxSetCloseShare * kJXDocxLineMergeGap;
        gaps.push_back(g);
    }
    JXDocxTellLineGaps(gaps);
    std::string verdicts;
    for (const JXDocxLineGap& g : gaps)
        verdicts += g.verdict > 0 ? '+' : g.verdict < 0 ? '-' : '0';
    return verdicts;
}

} // namespace

// Each threshold of the stretch rules on both sides.
TEST(LineWords, StretchThresholds) {
    const float s = 0.278f * kJXDocxOneLetterWordsSpaceShare;
    // The gaps of "the", a word of seven letters and "deals", set touching but the seven
    // letters: the gaps before the word, between its letters and after it.
    auto amongWhole = [](float before, float letter, float after) {
        std::vector<float> ems = {0, 0, before};
        ems.insert(ems.end(), 6, letter);
        ems.insert(ems.end(), {after, 0, 0, 0, 0});
        return ems;
    };
    const StretchCase cases[] = {
        // A word gap beside letters set close is a tenth of an em at least.
        {"gap over the least word gap", "letterset", {0, 0, 0, 0.11f, 0, 0, 0, 0}, "---+----"},
        {"gap under the least word gap", "letterset", {0, 0, 0, 0.09f, 0, 0, 0, 0}, "00000000"},
        // Two glyphs set close show a string set whole; one is a kerned pair.
        {"two set close", "TYPES", {0.01f, 0.01f, 0.2f, 0.2f}, "--++"},
        {"one set close", "TYPES", {0.01f, 0.2f, 0.2f, 0.2f}, "0000"},
        // Three letters spaced alike show the spacing; two are too few to tell.
        {"three spaced letters", "wordx", {0.15f, 0.15f, 0.15f, 0.6f}, "---+"},
        {"two spaced letters", "word", {0.15f, 0.15f, 0.6f}, "000"},
        // A word gap of letter-spaced text goes up to an em and a half.
        {"wide word gap in the stretch", "SPACED", {0.3f, 0.3f, 0.3f, 1.4f, 0.3f}, "---+-"},
        {"wider gap parts stretches", "SPACED", {0.3f, 0.3f, 0.3f, 1.6f, 0.3f}, "---00"},
        // Kerning overlaps glyphs by a quarter of an em at most.
        {"kerned pair", "Tomorrow", {-0.2f, 0, 0, 0.3f, 0, 0, 0}, "---+---"},
        {"glyphs on one another", "Tomorrow", {-0.3f, 0, 0, 0.3f, 0, 0, 0}, "0--+---"},
        // Letters spaced wider than the space read as a word while kerning spreads them less
        // than a tenth of an em, as words past that.
        {"even wide spacing", "CONTENTS", {0.3f, 0.39f, 0.3f, 0.3f, 0.35f, 0.3f, 0.3f}, "-------"},
        {"uneven wide spacing",
         "CONTENTS",
         {0.3f, 0.41f, 0.3f, 0.3f, 0.35f, 0.3f, 0.3f},
         "+++++++"},
        // Small letters a full space apart are one-letter words whatever they spell; closer,
        // a word spaced out.
        {"small letters a space apart", "tilf", {0.278f, 0.278f, 0.278f}, "+++"},
        {"small letters under a space apart", "tilf", {0.27f, 0.27f, 0.27f}, "---"},
        // Letters that spell no word are one-letter words from about half a space apart.
        {"one-letter words", "YNYNY", {s + 0.005f, s + 0.005f, s + 0.005f, s + 0.005f}, "++++"},
        {"too close for one-letter words",
         "YNYNY",
         {s - 0.005f, s - 0.005f, s - 0.005f, s - 0.005f},
         "0000"},
        // A heading tracked and kerned (0.06 to 0.09 em, two pairs at 0.15) with words half
        // an em apart: the step to the words stands out further while 0.15 em is letter
        // spacing of the face, under three quarters of its space.
        {"kerned heading, step to the words",
         "ROBOTOTYPE",
         {0.07f, 0.15f, 0.08f, 0.06f, 0.09f, 0.5f, 0.07f, 0.08f, 0.06f},
         "-----+---",
         0.21f},
        {"kerned heading, space too narrow for letter spacing",
         "ROBOTOTYPE",
         {0.07f, 0.15f, 0.08f, 0.06f, 0.09f, 0.5f, 0.07f, 0.08f, 0.06f},
         "-+---+---",
         0.19f},
        // The same heading with blanks at its word gaps.
        {"kerned heading between blanks",
         "ROBOTOTYPE",
         {0.07f, 0.15f, 0.08f, 0.06f, 0.09f, 0.278f, 0.07f, 0.08f, 0.06f},
         "-----0---",
         0.278f,
         {5}},
        // A thin space between letters set close stays a word gap beside the blanks.
        {"thin space", "10000ab", {0, 0.12f, 0, 0, 0.278f, 0}, "-+--0-", 0.278f, {4}},
        // A word spaced out among words set whole: clearly closer than the line's word gaps, or
        // tracked, which widens the gap after it by a word gap, in capitals past the space; as
        // far apart as the line's words and no further from the next, one-letter words.
        {"spaced word closer than the word gaps", "theSPECIALdeals",
         amongWhole(0.278f, 0.12f, 0.398f), "--+------+----"},
        {"tracked word", "theSPECIALdeals", amongWhole(0.278f, 0.3f, 0.578f), "--+------+----"},
        {"tracked word in small letters", "thespecialdeals", amongWhole(0.278f, 0.3f, 0.578f),
         "--++++++++----"},
        {"one-letter words as apart as the words", "theSPECIALdeals",
         amongWhole(0.278f, 0.278f, 0.278f), "--++++++++----"},
        // Letter spacing that joins some of its gaps joins those alike beside them.
        {"letter spacing from the second letter",
         "theSPECIALdeals",
         amongWhole(0.25f, 0.35f, 0.6f),
         "--0-000000----",
         0.25f,
         {2, 9},
         {4, 5, 6, 7, 8}},
        // A thin space between digits set close parts them beside wider blanks, in which a
        // tracked word's kerning would be letter spacing.
        {"thin space of a tenth", "1234ab", {0, 0.1f, 0, 0.25f, 0}, "-+-0-", 0.25f, {3}},
        // A leader's dots are told by nothing here.
        {"leader", "a....", {0, 0.25f, 0.25f, 0.25f}, "0000"},
    };
    for (const StretchCase& c : cases)
        EXPECT_EQ(told(c), c.verdicts) << c.name;
}

// Letters that spell a word, as opposed to a row of one-letter words; other scripts are left
// to the gaps.
TEST(LineWords, LettersSpellWords) {
    auto letters = [](const char* utf8) {
        std::vector<uint32_t> cps;
        while (*utf8 != '\0')
            cps.push_back(jx_decode_utf8(&utf8));
        return cps;
    };
    const struct {
        const char* text;
        int spells;
    } cases[] = {
        {"CONTENTS", 1},
        {"Abstract", 1},
        {"FIRST", 1}, // two steps through the alphabet among four
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", 1}, // Ελληνικά
        {"\xD0\xA1\xD0\x9E\xD0\x94\xD0\x95\xD0\xA0\xD0\x96\xD0\x90\xD0\x9D\xD0\x98\xD0\x95",
         1}, // СОДЕРЖАНИЕ
        {"SMTWTFS", 0},
        {"YNYNY", 0}, // y is no vowel
        {"abcd", 0},
        {"xyzw", 0},
        {"AEIOU", 0},
        {"\xC3\xA0\xC3\x80\xC3\xA7\xC3\x87", 0}, // àÀçÇ: a capital after a small letter
        {"\xE6\x97\xA5\xE6\x9C\xAC", -1},        // 日本
        {"\xD8\xA7\xD8\xA8\xD8\xAC", -1},        // ابج
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JXDocxLettersSpellWord(letters(c.text)), c.spells) << c.text;
}
