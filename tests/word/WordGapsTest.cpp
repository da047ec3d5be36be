// Where the Word page parser parts words on a line: letters spaced out by a string's offsets or
// by character spacing read as one word when their gaps are clearly narrower than the word
// gaps beside them; gaps as wide as the font's own space part words; digits of any script
// never read as a spaced-out word; tiny text keeps its word gaps, turned too; the words of a
// wide face, a line narrowed by character spacing and a tracked heading read as set; lines
// read from the right keep their breaks at their ends and where their direction changes, and
// tell a gap after an Arabic letter that does not join by the line's own word gaps; tracked
// right-to-left lines part their Latin words and numbers too; vowel marks stay over their
// letters; turned Hebrew reads in order.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace exporttest;
using wordtest::joined;

namespace {

// A page with F1 Helvetica (its space 0.278 em), F2 a composite font without a space glyph of
// its own, every glyph 0.5 em wide but the Arabic-Indic and Devanagari digits (0.3 em) and the
// Hebrew and Arabic vowel marks and superscript alef (no advance), whose two-byte codes are
// the Unicode values, F3 Times (its space 0.25 em), F4 Courier (0.6 em)
// and F5 a wide face the reader lacks, given by its widths alone: every glyph 0.65 em, its
// space 0.4 em; F6 is F2 with an alef a sixth of an em wide, which a font without a space
// glyph takes for its space as its narrowest glyph.
std::string gapFontsPdf(const std::string& content) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 beginbfrange <0000> <0FFF> <0000> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    std::string wide = "400";
    for (int c = 33; c <= 126; c++)
        wide += " 650";
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
         "<< /Font << /F1 5 0 R /F2 6 0 R /F3 9 0 R /F4 10 0 R /F5 11 0 R /F6 12 0 R >> >> >>",
         PdfBuilder::streamText("", content),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /Identity-H "
         "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS /CIDSystemInfo "
         "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1456 1474 0 "
         "1611 1618 0 1633 1641 300 1648 [0] 2406 2415 300] >>",
         PdfBuilder::streamText("", toUnicode),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /WideSerif /Encoding /WinAnsiEncoding "
         "/FirstChar 32 /LastChar 126 /Widths [" +
             wide +
             "] /FontDescriptor << /Type /FontDescriptor /FontName /WideSerif /Flags 34 "
             "/FontBBox [-180 -230 1290 930] /ItalicAngle 0 /Ascent 930 /Descent -230 "
             "/CapHeight 720 /StemV 80 >> >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /Identity-H "
         "/DescendantFonts [13 0 R] /ToUnicode 8 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS /CIDSystemInfo "
         "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1575 [167]] >>"},
        "%PDF-1.4\n");
}

struct Case {
    const char* content;
    const char* text; // the page's lines, each ending in a line break
};

void expectLines(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        ParsedPage p = parsePage(gapFontsPdf(cases[i].content));
        EXPECT_EQ(joined(p.lines), cases[i].text) << cases[i].content;
    }
}

} // namespace

// Offsets alike: narrower than the font's space they space a word's letters, as wide or wider
// they part one-letter words; a font without a space glyph is given a quarter of an em.
TEST(WordGaps, EvenOffsetsAgainstTheFontsSpace) {
    const Case cases[] = {
        {"BT /F1 12 Tf 72 700 Td [(T) -250 (R) -250 (A) -250 (C) -250 (K)] TJ ET", "TRACK\n"},
        {"BT /F1 12 Tf 72 700 Td [(x) -300 (y) -300 (z) -300 (w)] TJ ET", "x y z w\n"},
        {"BT /F1 12 Tf 72 700 Td [(S) -333 (M) -333 (T) -333 (W) -333 (T) -333 (F) -333 (S)] "
         "TJ ET",
         "S M T W T F S\n"},
        {"BT /F2 12 Tf 72 700 Td [<0054> -220 <0052> -220 <0041> -220 <0043> -220 <004B>] TJ ET",
         "TRACK\n"},
        {"BT /F2 12 Tf 72 700 Td [<00E0> -280 <00C0> -280 <00E2> -280 <00C2> -280 <00E4>] TJ ET",
         "\xC3\xA0 \xC3\x80 \xC3\xA2 \xC3\x82 \xC3\xA4\n"},
        // Two letter gaps alike are too few to tell a word from three one-letter words.
        {"BT /F1 12 Tf 72 700 Td [(T) -200 (H) -200 (E)] TJ ET", "T H E\n"},
        {"BT /F1 12 Tf 72 700 Td [(T) -200 (H) -200 (E) -200 (M)] TJ ET", "THEM\n"},
        // A bracket set close against a letter: words set whole, their gaps kept; so too two
        // letters 0.4 points apart (under half the merge gap), while 0.6 points part nothing.
        {"BT /F1 12 Tf 72 700 Td [(\\(a) -200 (b) -200 (c) -200 (d\\))] TJ ET", "(a b c d)\n"},
        {"BT /F1 12 Tf 72 700 Td [(T) -200 (R) -200 (A) -200 (C) -33.3 (K)] TJ ET", "T R A CK\n"},
        {"BT /F1 12 Tf 72 700 Td [(T) -200 (R) -200 (A) -200 (C) -50 (K)] TJ ET", "TRACK\n"},
    };
    expectLines(cases, std::size(cases));
}

// Digits are told by their Unicode category in every script: spaced alike they stay numbers
// of their own, ASCII, Arabic-Indic and Devanagari digits alike.
TEST(WordGaps, DigitsOfAnyScriptStayApart) {
    const Case cases[] = {
        {"BT /F1 12 Tf 72 700 Td [(1) -200 (2) -200 (3) -200 (4) -200 (5)] TJ ET", "1 2 3 4 5\n"},
        {"BT /F2 12 Tf 72 700 Td [<0661> -200 <0662> -200 <0663> -200 <0664> -200 <0665>] TJ "
         "ET",
         "\xD9\xA1 \xD9\xA2 \xD9\xA3 \xD9\xA4 \xD9\xA5\n"},
        {"BT /F2 12 Tf 72 700 Td [<0967> -200 <0968> -200 <0969> -200 <096A>] TJ ET",
         "\xE0\xA5\xA7 \xE0\xA5\xA8 \xE0\xA5\xA9 \xE0\xA5\xAA\n"},
    };
    expectLines(cases, std::size(cases));
}

// Word gaps the string shows: letters read as a word when their gaps are clearly narrower
// (by a step of 1.6 and a twentieth of an em) than a blank's or a wider offset's, kerned or
// not, and up to half an em.
TEST(WordGaps, LettersAgainstTheWordGapsBesideThem) {
    const Case cases[] = {
        // Letters wider apart than the font's space, words wider still by a step of 1.67:
        // a word; by a step of 1.5, nothing tells the words from the letters.
        {"BT /F1 20 Tf 72 700 Td [(L) -300 (A) -300 (Z) -300 (Y) -500 (D) -300 (O) -300 (G) "
         "-300 (S)] TJ ET",
         "LAZY DOGS\n"},
        {"BT /F1 20 Tf 72 700 Td [(L) -300 (A) -300 (Z) -300 (Y) -450 (D) -300 (O) -300 (G) "
         "-300 (S)] TJ ET",
         "L A Z Y D O G S\n"},
        // A step of 2 but only 0.04 em wider: the gaps read alike, one word; 0.06 em wider,
        // two.
        {"BT /F1 20 Tf 72 700 Td [(L) -60 (A) -60 (Z) -60 (Y) -100 (D) -60 (O) -60 (G) -60 "
         "(S)] TJ ET",
         "LAZYDOGS\n"},
        {"BT /F1 20 Tf 72 700 Td [(L) -60 (A) -60 (Z) -60 (Y) -120 (D) -60 (O) -60 (G) -60 "
         "(S)] TJ ET",
         "LAZY DOGS\n"},
        // Letters a tenth of an em apart beside word gaps exactly 1.6 times as wide: words,
        // the positions' rounding apart; 1.5 times as wide reads alike.
        {"BT /F1 12 Tf 72 700 Td [(T) -100 (H) -100 (E) -160 (B) -100 (E) -100 (S) -100 (T) "
         "-160 (W) -100 (O) -100 (R) -100 (D)] TJ ET",
         "THE BEST WORD\n"},
        {"BT /F1 12 Tf 72 700 Td [(T) -100 (H) -100 (E) -150 (B) -100 (E) -100 (S) -100 (T) "
         "-150 (W) -100 (O) -100 (R) -100 (D)] TJ ET",
         "THEBESTWORD\n"},
        // A type specimen's heading tracked and kerned by the string's offsets at once.
        {"BT /F1 24 Tf 72 700 Td [(R) -180 (O) -150 (B) -210 (O) -160 (T) -120 (O) -640 (T) "
         "-110 (Y) -140 (P) -170 (E) -640 (S) -160 (P) -170 (E) -150 (C) -190 (I) -160 (M) "
         "-150 (E) -170 (N)] TJ ET",
         "ROBOTO TYPE SPECIMEN\n"},
        // Blanks part the words of letters 0.45 em apart; 0.55 em is no letter spacing.
        {"BT /F1 14 Tf 72 700 Td [(T) -450 (H) -450 (E) -450 ( ) -450 (F) -450 (O) -450 (X) "
         "-450 (E) -450 (S)] TJ ET",
         "THE FOXES\n"},
        {"BT /F1 14 Tf 72 700 Td [(T) -550 (H) -550 (E) -550 ( ) -550 (F) -550 (O) -550 (X) "
         "-550 (E) -550 (S)] TJ ET",
         "T H E F O X E S\n"},
    };
    expectLines(cases, std::size(cases));
}

// Character spacing: kerning that narrows a tracked word's gaps keeps it a word, a string that
// takes the spacing back after its letters (words spaced by it) or inside a number's groups
// keeps its gaps, and a gap clearly wider than the spacing parts words, a one-letter word
// from the next too.
TEST(WordGaps, CharacterSpacing) {
    const Case cases[] = {
        // Kerning of 87.5 units at 24 points keeps 0.9 of 3 points: tracked; 112.5 keeps 0.3,
        // which takes the spacing back: the string's gaps are its own.
        {"BT /F1 24 Tf 3 Tc 72 700 Td [(T) 87.5 (Y) (P) (E) ( ) (S) (P) (E) (C)] TJ ET",
         "TYPE SPEC\n"},
        {"BT /F1 24 Tf 3 Tc 72 700 Td [(T) 112.5 (Y) (P) (E) ( ) (S) (P) (E) (C)] TJ ET",
         "TY PE SPEC\n"},
        // A heading's word gap made by spacing the string takes back after every letter.
        {"BT /F1 11 Tf 4.13 Tc 72 700 Td [(As) 378 (e) 378 (c) 378 (t) 378 (i) 378 (o) 378 (n)] "
         "TJ ET",
         "A section\n"},
        // Digits that keep none of the spacing set a number's groups apart; kerned so that
        // they keep 0.6 of it, they are one number spaced out.
        {"BT /F1 10 Tf 2 Tc 72 700 Td [(4) (5) 200 (5) 200 (9)] TJ ET", "4 559\n"},
        {"BT /F1 10 Tf 2 Tc 72 700 Td [(4) (5) 80 (5) 80 (9)] TJ ET", "4559\n"},
        // Words placed one by one with a point of spacing, 1.7 points apart (more than 1.6
        // times the spacing) are words, after a one-letter word too; 1.5 points apart are one.
        {"BT /F1 10 Tf 1 Tc 1 0 0 1 72 700 Tm (It) Tj 1 0 0 1 80.26 700 Tm (was) Tj 1 0 0 1 "
         "101.74 700 Tm (a) Tj 1 0 0 1 109 700 Tm (car) Tj ET",
         "It was a car\n"},
        {"BT /F1 10 Tf 1 Tc 1 0 0 1 72 700 Tm (It) Tj 1 0 0 1 80.06 700 Tm (was) Tj 1 0 0 1 "
         "101.34 700 Tm (a) Tj ET",
         "Itwasa\n"},
    };
    expectLines(cases, std::size(cases));
}

// Text so small that a point is a word gap keeps its words apart when they are placed one by
// one: a gap of more than half the font's space parts them, less (kerning) does not.
TEST(WordGaps, TinyTextPlacedWordByWord) {
    // At 2.5 points Helvetica's space is 0.695 points (0.834 as written, at the least size of
    // 3 points); "Sign." is 5.6975 points wide: gaps of a space, 0.5 and 0.2 points.
    const Case cases[] = {
        {"BT /F1 2.5 Tf 72 700 Td (Sign.) Tj 6.3925 0 Td (and) Tj ET", "Sign. and\n"},
        {"BT /F1 2.5 Tf 72 700 Td (Sign.) Tj 6.1975 0 Td (and) Tj ET", "Sign. and\n"},
        {"BT /F1 2.5 Tf 72 700 Td (Sign.) Tj 5.8975 0 Td (and) Tj ET", "Sign.and\n"},
        // A drawing's title block in a font without a space glyph: words 0.3 em apart.
        {"BT /F2 3 Tf 72 700 Td <041F043E0434043F002E> Tj 8.4 0 Td <0438> Tj 2.4 0 Td "
         "<0434043004420430> Tj ET",
         "\xD0\x9F\xD0\xBE\xD0\xB4\xD0\xBF. \xD0\xB8 \xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0\n"},
    };
    expectLines(cases, std::size(cases));
}

// The words of a wide face set apart by offsets of 0.3 em read apart, as in Times; 0.06 em
// is no word gap beside letters set touching. A one-letter word after which character spacing
// narrows the gap, a tracked and kerned heading with its words set by offsets or by blanks,
// a row of one-letter words a quarter of an em apart, a lone word spaced out wider than the
// face's space, one-letter words a space apart, a word tracked in a sentence, digit groups set
// a tenth of an em apart and a word whose letters are set one by one 0.08 to 0.13 em apart
// read as the page shows them.
TEST(WordGaps, WordsAsThePageSetsThem) {
    const Case cases[] = {
        {"BT /F5 9.8182 Tf 56 700 Td [(ordinateur)-300(rapide)]TJ ET", "ordinateur rapide\n"},
        {"BT /F3 9.8182 Tf 56 700 Td [(ordinateur)-300(rapide)]TJ ET", "ordinateur rapide\n"},
        {"BT /F5 9.8182 Tf 56 700 Td [(ordinateur)-60(rapide)]TJ ET", "ordinateurrapide\n"},
        {"BT /F3 20 Tf -0.6 Tc 72 700 Td [(This)-140(is)-140(a)-140(commercial)] TJ ET",
         "This is a commercial\n"},
        {"BT /F1 24 Tf 72 700 Td [(R) -70 (O) -150 (B) -80 (O) -60 (T) -90 (O) -500 (T) -70 (Y) "
         "-80 (P) -60 (E) -500 (S) -70 (P) -90 (E) -80 (C) -150 (I) -60 (M) -70 (E) -80 (N)] TJ "
         "ET",
         "ROBOTO TYPE SPECIMEN\n"},
        {"BT /F1 24 Tf 72 700 Td [(R) -70 (O) -150 (B) -80 (O) -60 (T) -90 (O) ( ) (T) -70 (Y) "
         "-80 (P) -60 (E) ( ) (S) -70 (P) -90 (E) -80 (C) -150 (I) -60 (M) -70 (E) -80 (N)] TJ "
         "ET",
         "ROBOTO TYPE SPECIMEN\n"},
        {"BT /F1 10 Tf 72 700 Td [(Y) -250 (N) -250 (Y) -250 (N) -250 (Y)] TJ ET", "Y N Y N Y\n"},
        {"BT /F1 14 Tf 72 700 Td [(C) -300 (O) -300 (N) -300 (T) -300 (E) -300 (N) -300 (T) "
         "-300 (S)] TJ ET",
         "CONTENTS\n"},
        // One-letter words of narrow letters placed one by one a space apart, in Helvetica and
        // Times; a word tracked by character spacing from its second letter on; digit groups
        // a tenth of an em apart.
        {"BT /F1 12 Tf 72 700 Td (I) Tj ET BT /F1 12 Tf 78.672 700 Td (a) Tj ET "
         "BT /F1 12 Tf 88.68 700 Td (m) Tj ET BT /F1 12 Tf 102.012 700 Td (a) Tj ET "
         "BT /F1 12 Tf 112.02 700 Td (b) Tj ET BT /F1 12 Tf 122.028 700 Td (c) Tj ET",
         "I a m a b c\n"},
        {"BT /F3 12 Tf 72 700 Td (i) Tj ET BT /F3 12 Tf 78.336 700 Td (l) Tj ET "
         "BT /F3 12 Tf 84.672 700 Td (i) Tj ET BT /F3 12 Tf 91.008 700 Td (l) Tj ET",
         "i l i l\n"},
        {"BT /F3 11 Tf 72 700 Td (Our ) Tj 3.3 Tc (NEW) Tj 0 Tc ( and ) Tj 3.85 Tc (BIG) Tj 0 Tc "
         "( store) Tj ET",
         "Our NEW and BIG store\n"},
        {"BT /F3 12 Tf 72 700 Td [(Total 1) -100 (234) -100 (567) -100 (890 units)] TJ ET",
         "Total 1 234 567 890 units\n"},
        {"BT /F2 10 Tf 72.0 700 Td <006F> Tj ET BT /F2 10 Tf 77.8 700 Td <0072> Tj ET "
         "BT /F2 10 Tf 84.1 700 Td <0067> Tj ET BT /F2 10 Tf 90.0 700 Td <0061> Tj ET "
         "BT /F2 10 Tf 95.8 700 Td <006E> Tj ET BT /F2 10 Tf 102.1 700 Td <0069> Tj ET "
         "BT /F2 10 Tf 108.0 700 Td <0073> Tj ET BT /F2 10 Tf 114.3 700 Td <006D> Tj ET "
         "BT /F2 10 Tf 120.1 700 Td <0065> Tj ET",
         "organisme\n"},
    };
    expectLines(cases, std::size(cases));
}

// A tracked heading is one word in Word too, without a tab between its letters.
TEST(WordGaps, TrackedHeadingInWord) {
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), docx = folder.file("out.docx");
    writeFile(pdf, gapFontsPdf("BT /F1 14 Tf 72 700 Td [(A) -300 (B) -300 (S) -300 (T) -300 (R) "
                               "-300 (A) -300 (C) -300 (T)] TJ ET"));
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string xml = documentXmlOf(docx);
    EXPECT_NE(xml.find(">ABSTRACT<"), std::string::npos);
    EXPECT_EQ(xml.find("<w:tab/>"), std::string::npos);
}

namespace {

// The characters of a UTF-8 text.
size_t charactersOf(const char* utf8) {
    size_t n = 0;
    while (*utf8 != '\0' && jx_decode_utf8(&utf8) != 0)
        n++;
    return n;
}

// The two-byte codes of the UTF-8 text's characters in the order they are drawn, from the left:
// text read from the right, reversed.
std::string drawnCodes(const char* logical) {
    std::vector<uint32_t> cps;
    while (*logical != '\0')
        cps.push_back(jx_decode_utf8(&logical));
    std::reverse(cps.begin(), cps.end());
    std::string hex = "<";
    char code[8];
    for (uint32_t cp : cps) {
        snprintf(code, sizeof code, "%04X", (unsigned)cp);
        hex += code;
    }
    return hex + ">";
}

// A line read from the right: its tokens in reading order, from the right edge at x 540, 0.17
// em apart; the words of the composite font (0.5 em a glyph) drawn in reverse, those of Courier
// (0.6 em) as they are.
std::string rightToLeftLine(float y, const std::vector<std::pair<const char*, bool>>& tokens) {
    const float size = 10.9f;
    float x = 540;
    std::string content;
    char line[160];
    for (const auto& [text, latin] : tokens) {
        if (latin) {
            x -= (float)strlen(text) * 0.6f * size;
            snprintf(line, sizeof line, "BT /F4 %.2f Tf %.3f %.1f Td (", size, x, y);
            content += line + std::string(text) + ") Tj ET\n";
        } else {
            x -= (float)charactersOf(text) * 0.5f * size;
            snprintf(line, sizeof line, "BT /F2 %.2f Tf %.3f %.1f Td ", size, x, y);
            content += line + drawnCodes(text) + " Tj ET\n";
        }
        x -= 0.17f * size;
    }
    return content;
}

} // namespace

// Right to left: a footnote's number at the end of a line (its left end) keeps the blank that
// ends the line, and a Latin word in a face of wide blanks keeps its blanks where the line
// turns from one direction to the other.
TEST(WordGaps, RightToLeftLinesKeepTheirBreaks) {
    const char* lines[] = {
        "\xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A "
        "\xD8\xB7\xD9\x88\xD9\x8A\xD9\x84 \xD9\x8A\xD9\x85\xD9\x84\xD8\xA3 "
        "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xB7\xD8\xB1 \xD8\xA7\xD9\x84\xD8\xA3\xD9\x88\xD9\x84 "
        "\xD9\x83\xD9\x84\xD9\x87 \xD8\xAD\xD8\xAA\xD9\x89 "
        "\xD9\x86\xD9\x87\xD8\xA7\xD9\x8A\xD8\xAA\xD9\x87",
        "\xD9\x88\xD8\xA7\xD9\x84\xD9\x87\xD9\x86\xD8\xAF\xD9\x8A\xD8\xA9 \xD9\x81\xD9\x8A "
        "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xB7\xD8\xB1 \xD8\xA7\xD9\x84\xD8\xAB\xD8\xA7\xD9\x86\xD9\x8A "
        "\xD9\x85\xD9\x86 \xD8\xA7\xD9\x84\xD9\x81\xD9\x82\xD8\xB1\xD8\xA9 "
        "\xD9\x86\xD9\x81\xD8\xB3\xD9\x87\xD8\xA7 \xD9\x88\xD9\x8A\xD8\xB3\xD8\xAA\xD9\x85\xD8\xB1 "
        "\xD9\x87\xD9\x86\xD8\xA7",
        "\xD8\xAB\xD9\x85 \xD9\x8A\xD9\x86\xD8\xAA\xD9\x87\xD9\x8A \xD9\x81\xD9\x8A "
        "\xD8\xA7\xD9\x84\xD8\xB3\xD8\xB7\xD8\xB1 \xD8\xA7\xD9\x84\xD8\xAB\xD8\xA7\xD9\x84\xD8\xAB "
        "\xD9\x82\xD8\xA8\xD9\x84 \xD9\x86\xD9\x87\xD8\xA7\xD9\x8A\xD8\xA9 "
        "\xD8\xA7\xD9\x84\xD8\xB5\xD9\x81\xD8\xAD\xD8\xA9 \xD8\xA8\xD9\x82\xD9\x84\xD9\x8A\xD9\x84",
        "\xD8\xA7\xD9\x84\xD8\xB0\xD9\x8A \xD9\x84\xD8\xA7 \xD9\x85\xD8\xB9\xD9\x86\xD9\x89 "
        "\xD9\x84\xD9\x87",
    };
    // A paragraph of four lines, all but the last a line's width long; the first ends in a
    // raised footnote number at its left.
    std::string content;
    char place[96];
    float y = 700;
    for (size_t i = 0; i < std::size(lines); i++, y -= 12) {
        float width = (float)charactersOf(lines[i]) * 5;
        float x = i + 1 < std::size(lines) ? 540 - (i == 0 ? 292 : 300) : 540 - width;
        snprintf(place, sizeof place, "BT /F2 10 Tf %.3f %.1f Td ", x, y);
        content += place + drawnCodes(lines[i]) + " Tj ET\n";
    }
    content += "BT /F2 7 Tf 240 703 Td <0661> Tj ET\n";
    const char* from = "\xD8\xA7\xD8\xB2";                    // از
    const char* by = "\xD8\xAA\xD9\x88\xD8\xB3\xD8\xB7";      // توسط
    const char* version = "\xD9\x86\xD8\xB3\xD8\xAE\xD9\x87"; // نسخه
    const char* one = "\xD9\x8A\xDA\xA9";                     // یک
    content += rightToLeftLine(
        600, {{"\xD8\xA7\xD8\xB3\xD8\xAA\xD9\x81\xD8\xA7\xD8\xAF\xD9\x87", false}, // استفاده
              {from, false},
              {"BibTex", true},
              {by, false}});
    content += rightToLeftLine(560, {{version, false}, {"LATEX", true}, {one, false}});
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt");
    writeFile(pdf, gapFontsPdf(content));
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
    std::string text = readFile(txt);
    // نهايته ١ والهندية
    EXPECT_NE(text.find("\xD9\x86\xD9\x87\xD8\xA7\xD9\x8A\xD8\xAA\xD9\x87 \xD9\xA1 "
                        "\xD9\x88\xD8\xA7\xD9\x84\xD9\x87\xD9\x86\xD8\xAF\xD9\x8A\xD8\xA9"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string(from) + " BibTex " + by), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(version) + " LATEX " + one), std::string::npos) << text;
}

// Turned text so small that a point is a word gap, placed word by word: the words stay apart.
TEST(WordGaps, TurnedTinyWords) {
    std::string content = "BT /F1 6 Tf 20 20 Td (" + std::string(120, 'x') + ") Tj ET\n";
    content += "BT /F2 3 Tf 0 1 -1 0 60 500 Tm <041F043E0434043F002E> Tj 8.4 0 Td <0438> Tj 2.4 0 "
               "Td <0434043004420430> Tj ET";
    EXPECT_EQ(joined(turnedTextLines(gapFontsPdf(content))),
              "\xD0\x9F\xD0\xBE\xD0\xB4\xD0\xBF. \xD0\xB8 \xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0\n");
}

namespace {

// The text of a docx's main part, its markup left out.
std::string textOfDocx(const std::string& docx) {
    std::string xml = documentXmlOf(docx), text;
    bool inTag = false;
    for (char c : xml) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            text += c;
    }
    return text;
}

} // namespace

// A Persian line whose words are parted by gaps alone, a sixth of an em after a letter that
// joins the next: after a letter that does not join, a gap half as wide or wider parts the
// words too, in txt and docx alike, and one narrower stays inside its word, as does a gap a
// third of the line's word gaps where these are wider.
TEST(WordGaps, RightToLeftGapAfterLetterThatDoesNotJoin) {
    const std::string preamble = "\xD8\xB3\xD8\xB1\xD8\xA2\xD8\xBA\xD8\xA7\xD8\xB2"; // سرآغاز
    const std::string orWord = "\xDB\x8C\xD8\xA7";                                   // یا
    const std::string booKa = "\xDA\xA9\xD8\xAA\xD8\xA7", b = "\xD8\xA8";            // کتا ب
    const std::string intro = "\xD9\x85\xD9\x82\xD8\xAF\xD9\x85\xD9\x87";            // مقدمه
    struct GapCase {
        const char* what;
        int wordGap; // after the heh that ends the first word, thousandths of an em
        const std::string& before;
        const std::string& after;
        int gap; // after the letter that does not join
        std::string expected;
    };
    const GapCase cases[] = {
        {"as wide as the word gaps", 167, preamble, orWord, 167, preamble + " " + orWord},
        {"just under a sixth of an em", 167, preamble, orWord, 160, preamble + " " + orWord},
        {"over half the word gaps", 167, preamble, orWord, 100, preamble + " " + orWord},
        {"under half the word gaps", 167, booKa, b, 70, booKa + b},
        {"a kerning gap", 167, booKa, b, 30, booKa + b},
        {"a third of wide word gaps", 330, booKa, b, 110, booKa + b},
    };
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (const GapCase& c : cases) {
        // Drawn from the left: the words in the reverse of their reading order.
        std::string content = "BT /F6 10.9 Tf 300 700 Td [" + drawnCodes(c.after.c_str()) + " -" +
                              std::to_string(c.gap) + " " + drawnCodes(c.before.c_str()) + " -" +
                              std::to_string(c.wordGap) + " " + drawnCodes(intro.c_str()) +
                              "] TJ ET";
        writeFile(pdf, gapFontsPdf(content));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0) << c.what;
        ASSERT_EQ(convertPdf(pdf, docx), 0) << c.what;
        std::string line = intro + " " + c.expected;
        EXPECT_NE(readFile(txt).find(line), std::string::npos) << c.what << "\n" << readFile(txt);
        EXPECT_NE(textOfDocx(docx).find(line), std::string::npos) << c.what << "\n"
                                                                  << textOfDocx(docx);
    }
}

// Hebrew set glyph by glyph from the right, with Latin words and digits among it drawn the same
// way: the Latin words read in their own order, and the blanks drawn between the two kinds of
// words, or gaps without blanks, keep them apart, in txt and docx alike.
TEST(WordGaps, LatinWordsInLinesDrawnFromTheRight) {
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // שלום
    const std::string olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";   // עולם
    const std::string hi = "\xD7\x94\xD7\x99\xD7\x90";             // היא
    struct Case {
        std::vector<std::string> words; // from the right
        bool blank;                     // a blank glyph between words, else a 0.3 em gap
        std::string text;               // the line in reading order
    };
    const Case cases[] = {
        // Beside each other the Latin words read left to right, as one run.
        {{shalom, "123", "ABC", olam}, true, shalom + " ABC 123 " + olam},
        {{shalom, "123", "ABC", olam}, false, shalom + " ABC 123 " + olam},
        {{"2024", hi, shalom}, true, "2024 " + hi + " " + shalom},
        {{shalom, hi, "Test"}, true, shalom + " " + hi + " Test"},
    };
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (const Case& c : cases) {
        // Each glyph its own string, each left of the one before; Latin words backwards.
        std::string content = "BT /F2 12 Tf\n";
        float x = 500;
        char place[80];
        auto draw = [&](uint32_t cp) {
            x -= 6;
            snprintf(place, sizeof place, "1 0 0 1 %.2f 700 Tm <%04X> Tj\n", x, (unsigned)cp);
            content += place;
        };
        for (size_t i = 0; i < c.words.size(); i++) {
            if (i > 0 && c.blank)
                draw(' ');
            else if (i > 0)
                x -= 3.6f;
            std::vector<uint32_t> cps;
            for (const char* p = c.words[i].c_str(); *p != '\0';)
                cps.push_back(jx_decode_utf8(&p));
            if (cps[0] < 0x80)
                std::reverse(cps.begin(), cps.end());
            for (uint32_t cp : cps)
                draw(cp);
        }
        writeFile(pdf, gapFontsPdf(content + "ET"));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0) << c.text;
        ASSERT_EQ(convertPdf(pdf, docx), 0) << c.text;
        EXPECT_NE(readFile(txt).find(c.text), std::string::npos) << c.text << "\n" << readFile(txt);
        EXPECT_NE(textOfDocx(docx).find(c.text), std::string::npos) << c.text << "\n"
                                                                    << textOfDocx(docx);
    }
}

namespace {

// A page with F1 Times-Roman, F2 Times-Italic, F3 a TrueType face the reader lacks, named
// `face`, given by its widths (its space 0.278 em, other glyphs 0.556), flagged as an upright
// text face and leaning by `italicAngle`, and F4 a composite Korean font without a space glyph
// whose two-byte codes are the Unicode values, its Latin glyphs half an em wide, its vowel and
// final jamo without an advance, the rest an em.
std::string facesPdf(const std::string& content, const std::string& face = "Arial",
                     const std::string& italicAngle = "0") {
    std::string widths = "278";
    for (int c = 33; c <= 126; c++)
        widths += " 556";
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "2 beginbfrange <0000> <00FF> <0000> <1100> <11FF> <1100> endbfrange\n"
        "13 beginbfchar <C0AC> <C0AC> <B9C8> <B9C8> <B2E4> <B2E4> <BA85> <BA85> <C870> <C870> "
        "<B9D0> <B9D0> <C500> <C500> <C774> <C774> <C640> <C640> <4E2D> <4E2D> <570B> <570B> "
        "<6587> <6587> <5B57> <5B57> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // F5 is F2 whose code 1 draws an f read as the ligature "ff".
    const std::string ligatureToUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfrange <20> <7E> <0020> endbfrange\n"
        "1 beginbfchar <01> <00660066> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
         "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 11 0 R >> >> >>",
         PdfBuilder::streamText("", content),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /" + face +
             " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" + widths +
             "] /FontDescriptor << /Type /FontDescriptor /FontName /" + face +
             " /Flags 32 /FontBBox [-665 -210 2000 728] /ItalicAngle " + italicAngle +
             " /Ascent 905 /Descent -210 /CapHeight 728 /StemV 44 >> >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /Batang /Encoding /Identity-H "
         "/DescendantFonts [9 0 R] /ToUnicode 10 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Batang /CIDSystemInfo "
         "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
         "/W [32 126 500 4448 4607 0] >>",
         PdfBuilder::streamText("", toUnicode),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding << /BaseEncoding "
         "/WinAnsiEncoding /Differences [1 /f] >> /ToUnicode 12 0 R >>",
         PdfBuilder::streamText("", ligatureToUnicode)},
        "%PDF-1.4\n");
}

} // namespace

// Blanks drawn as glyphs part words in a face named as a symbol font too, in txt and docx: the
// name says what its codes draw, not whether its spaces are spaces.
TEST(WordGaps, SymbolNamedFacesKeepTheirBlanks) {
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (const char* face : {"SegoeUISymbol", "FooSymbol", "SymbolMT", "Wingdings", "Arial"}) {
        writeFile(pdf, facesPdf("BT /F3 18 Tf 10 700 Td (What Operating Systems Do) Tj ET", face));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0) << face;
        ASSERT_EQ(convertPdf(pdf, docx), 0) << face;
        EXPECT_NE(readFile(txt).find("What Operating Systems Do"), std::string::npos)
            << face << "\n"
            << readFile(txt);
        EXPECT_NE(textOfDocx(docx).find("What Operating Systems Do"), std::string::npos)
            << face << "\n"
            << textOfDocx(docx);
    }
}

// Letters of a slanted face set one by one, as TeX sets a formula's: the gap a slanted letter
// leaves after it, up to 0.165 em after an f, a capital or a Greek letter and under 0.15 em
// after other small letters, lies inside the word where the line's word gaps stand clearly
// wider (far wider after a small letter from 0.1 em on); a wider one, an upright letter's, or
// one the word gaps do not clearly exceed parts words.
TEST(WordGaps, SlantedLettersSetOneByOne) {
    auto line = [](const char* face, int afterP, int wordGap) {
        std::string w = std::to_string(wordGap);
        return "BT /F1 10.9 Tf 20 700 Td [(word)-" + w + "(and)-" + w + "] TJ /" + face +
               " 10.9 Tf [(P)-" + std::to_string(afterP) +
               "(O)-28(S)-57] TJ /F1 10.9 Tf [(\\(w,)-" + w + "(A\\))-" + w + "(is)-" + w + "(a)-" +
               w + "(list)] TJ ET";
    };
    auto italic = [](int afterS, int wordGap) {
        std::string w = std::to_string(wordGap);
        return "BT /F1 10.9 Tf 20 700 Td [(word)-" + w + "(and)-" + w + "] TJ /F2 10.9 Tf [(this)-" +
               std::to_string(afterS) + "(is)] TJ /F1 10.9 Tf [-" + w + "(a)-" + w +
               "(list)] TJ ET";
    };
    auto inWord = [](int afterR, int wordGap) {
        std::string w = std::to_string(wordGap);
        return "BT /F1 10.9 Tf 20 700 Td [(word)-" + w + "(and)-" + w + "] TJ /F2 10.9 Tf [(str)-" +
               std::to_string(afterR) + "(ange)] TJ /F1 10.9 Tf [-" + w + "(a)-" + w +
               "(list)] TJ ET";
    };
    // Two italic pieces `gap` apart among upright words `wordGap` apart.
    auto pair = [](const char* left, int gap, const char* right, int wordGap) {
        std::string w = std::to_string(wordGap);
        return "BT /F1 10.9 Tf 20 700 Td [(word)-" + w + "(and)-" + w + "] TJ /F2 10.9 Tf [(" +
               left + ")-" + std::to_string(gap) + "(" + right + ")] TJ /F1 10.9 Tf [-" + w +
               "(a)-" + w + "(list)] TJ ET";
    };
    struct SlantCase {
        std::string content;
        const char* text;
    };
    const SlantCase cases[] = {
        {line("F2", 138, 340), "word and POS(w, A) is a list\n"},
        {line("F2", 145, 340), "word and POS(w, A) is a list\n"},
        {line("F2", 160, 340), "word and POS(w, A) is a list\n"},
        {line("F2", 170, 340), "word and P OS(w, A) is a list\n"},
        {line("F1", 138, 340), "word and P OS(w, A) is a list\n"},
        // Word gaps of 0.17 to 0.2 em exceed a lean of 0.138 em clearly, not one of 0.145 or
        // 0.16 em.
        {line("F2", 138, 200), "word and POS(w, A) is a list\n"},
        {line("F2", 138, 170), "word and POS(w, A) is a list\n"},
        {line("F2", 145, 170), "word and P OS(w, A) is a list\n"},
        {line("F2", 160, 185), "word and P OS(w, A) is a list\n"},
        {"BT /F1 10.9 Tf 20 700 Td [(positions)-340(and)-340] TJ /F2 10.9 Tf "
         "[(f)-107(irstsen)-5(t)] "
         "TJ /F1 10.9 Tf [(\\(e\\))-340(is.)] TJ ET",
         "positions and firstsent(e) is.\n"},
        // Italic words set whole, their gaps as narrow: no wider word gap tells them apart.
        {"BT /F2 10.9 Tf 20 700 Td [(This)-130(is)-130(an)-130(italic)-130(line)] TJ ET",
         "This is an italic line\n"},
        // A small letter but f leans a few hundredths at most: a gap of 0.1 em after it is a
        // word gap unless the line's other word gaps are twice as wide and 0.1 em wider; from
        // 0.15 em on, whatever they are.
        {italic(160, 200), "word and this is a list\n"},
        {italic(160, 340), "word and this is a list\n"},
        {italic(100, 190), "word and this is a list\n"},
        {inWord(120, 300), "word and strange a list\n"},
        // Letters either side that hold no vowel are no word: a gap under 0.15 em stays in
        // the word where the line's word gaps exceed it by the lean's step (1.2x and 0.03 em).
        {inWord(120, 230), "word and strange a list\n"},
        {inWord(120, 170), "word and strange a list\n"},
        {inWord(120, 140), "word and str ange a list\n"},
        {inWord(160, 300), "word and str ange a list\n"},
        {pair("this", 120, "is", 200), "word and this is a list\n"},
        {pair("my", 120, "cat", 200), "word and my cat a list\n"},
        {pair("PDF", 120, "files", 200), "word and PDF files a list\n"},
        // An italic word's last f or capital ends letters set close, and leans no further
        // than a small letter; a formula's f or capital alone keeps its lean.
        {pair("of", 160, "cat", 250), "word and of cat a list\n"},
        {pair("USA", 160, "is", 250), "word and USA is a list\n"},
        {pair("if", 100, "so", 190), "word and if so a list\n"},
        {pair("f", 160, "ly", 250), "word and fly a list\n"},
        {pair("T", 140, "ype", 250), "word and Type a list\n"},
        // Letters set close end at the f from under 0.1 em before it; 0.11 em sets it alone.
        {pair("a)-90(f", 160, "ly", 250), "word and af ly a list\n"},
        {pair("a)-110(f", 160, "ly", 250), "word and afly a list\n"},
        {"BT /F1 10.9 Tf 20 700 Td [(word)-250(and)-250] TJ /F2 10.9 Tf [(a)-160(cat)-250(sat)] "
         "TJ ET",
         "word and a cat sat\n"},
        // A ligature's last f leans as an f alone, under 0.15 em.
        {"BT /F1 10.9 Tf 20 700 Td [(word)-230(and)-230] TJ /F5 10.9 Tf [(di\001)-125(erent)] "
         "TJ /F1 10.9 Tf [-230(a)-230(list)] TJ ET",
         "word and different a list\n"},
        {"BT /F1 10.9 Tf 20 700 Td [(word)-250(and)-250] TJ /F5 10.9 Tf [(sta\001)-160(is)] "
         "TJ /F1 10.9 Tf [-250(a)-250(list)] TJ ET",
         "word and staff is a list\n"},
        // Letters without a vowel between two gaps alike are a word: a tight line sets most
        // words so (0.125 em), a few wider (0.21 em, after a comma). Between a narrow gap and
        // the line's wider word gaps they start or end one ("str ange").
        {"BT /F2 10.9 Tf 20 700 Td [(see)-125(pp)-125(xii)-125(and,)-210(the)-125(vlk)-125(ran,)"
         "-210(to)-125(the)-125(krk)] TJ ET",
         "see pp xii and, the vlk ran, to the krk\n"},
        {pair("the)-125(vlk", 125, "ran", 230), "word and the vlk ran a list\n"},
        {pair("the)-230(str", 125, "ange", 230), "word and the strange a list\n"},
        {pair("str", 125, "ange)-125(man", 230), "word and str ange man a list\n"},
        {pair("Schm", 125, "idt", 230), "word and Schmidt a list\n"},
        {pair("Ltd", 125, "is", 230), "word and Ltd is a list\n"},
    };
    for (const SlantCase& c : cases) {
        ParsedPage p = parsePage(facesPdf(c.content));
        EXPECT_EQ(joined(p.lines), c.text) << c.content;
    }
    // A math italic face flagged upright leans by its italic angle.
    for (const char* angle : {"-14.04", "0"}) {
        ParsedPage p = parsePage(facesPdf(line("F3", 138, 340), "CMMI10", angle));
        EXPECT_EQ(joined(p.lines), strcmp(angle, "0") != 0 ? "word and POS(w, A) is a list\n"
                                                           : "word and P OS(w, A) is a list\n")
            << angle;
    }
}

// Hangul written with conjoining jamo, its vowels and finals drawn without an advance: they
// stay with their consonant, composed into the syllable where Unicode composes them and kept
// as jamo where no syllable holds them, and the words keep their gaps, beside Latin ones too.
TEST(WordGaps, HangulJamoKeepTheirWords) {
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    // 사ᄅᆞᆷ마다 ᄒᆡᅇᅧ, then ᄀ ᅡ ᆨ as jamo, Adobe and 명조 0.26 em apart, and 0.1 em apart.
    writeFile(pdf, facesPdf("BT /F4 10 Tf 20 700 Td [<C0AC1105119E11B7B9C8B2E4> -300 "
                            "<111211A111471167> -300 <1100116111A8> -300 "
                            "<00410064006F00620065> -260 <BA85C870>] TJ ET\n"
                            "BT /F4 10 Tf 20 650 Td [<00410064006F00620065> -100 <BA85C870>] TJ "
                            "ET"));
    const std::string words = "\uC0AC\u1105\u119E\u11B7\uB9C8\uB2E4 \u1112\u11A1\u1147\u1167 "
                              "\uAC01 Adobe \uBA85\uC870";
    const std::string close = "Adobe\uBA85\uC870";
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    for (const std::string& text : {readFile(txt), textOfDocx(docx)}) {
        EXPECT_NE(text.find(words), std::string::npos) << text;
        EXPECT_NE(text.find(close), std::string::npos) << text;
    }
}

// Korean text parts the words it writes in Chinese characters by their gaps, between two
// such words too, as a line of Chinese characters alone does; gaps narrower than Korean's word
// gaps keep them together.
TEST(WordGaps, KoreanWordsInChineseCharacters) {
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    // 말씀이 中國 文字와 a quarter of an em apart; 文字 中國 alone; 中國文字 a tenth apart.
    writeFile(pdf, facesPdf("BT /F4 10 Tf 20 700 Td [<B9D0C500C774> -250 <4E2D570B> -250 "
                            "<65875B57C640>] TJ ET\n"
                            "BT /F4 10 Tf 20 650 Td [<65875B57> -250 <4E2D570B>] TJ ET\n"
                            "BT /F4 10 Tf 20 600 Td [<B9D0C500C774> -250 <4E2D570B> -100 "
                            "<65875B57C640>] TJ ET"));
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    for (const std::string& text : {readFile(txt), textOfDocx(docx)}) {
        for (const char* line :
             {"\uB9D0\uC500\uC774 \u4E2D\u570B \u6587\u5B57\uC640", "\u6587\u5B57 \u4E2D\u570B",
              "\uB9D0\uC500\uC774 \u4E2D\u570B\u6587\u5B57\uC640"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

namespace {

// A page with F1 a composite Chinese face the reader lacks, without a space glyph, whose
// two-byte codes are the Unicode values of CJK punctuation, kana and ideographs, each an em
// wide but kana, kanaWidth thousandths of one.
std::string ideographPdf(const std::string& content, int kanaWidth = 1000) {
    // A range of a CMap spans one high byte.
    auto range = [](int hi) {
        char r[40];
        snprintf(r, sizeof r, "<%02X00> <%02XFF> <%02X00>\n", hi, hi, hi);
        return std::string(r);
    };
    const std::string ranges = range(0x30) + range(0xFF);
    const int count = 2;
    std::string han;
    for (int hi = 0x4E; hi <= 0x9F; hi++)
        han += range(hi);
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
        std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n" +
        std::to_string(0x9F - 0x4E + 1) + " beginbfrange\n" + han + "endbfrange\n" +
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
         "<< /Font << /F1 5 0 R >> >> >>",
         PdfBuilder::streamText("", content),
         "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H "
         "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /CIDSystemInfo "
         "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [12353 12543 " +
             std::to_string(kanaWidth) + "] "
         "/FontDescriptor << /Type /FontDescriptor /FontName /SimSun /Flags 6 "
         "/FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 "
         "/CapHeight 683 /StemV 80 >> >>",
         PdfBuilder::streamText("", toUnicode)},
        "%PDF-1.4\n");
}

// The hex codes of a UTF-8 text's code points, one per glyph, set `offset` thousandths of
// an em apart (a TJ array's elements).
std::string ideographs(const std::string& utf8, int offset = 0) {
    std::string out;
    const char* p = utf8.c_str();
    while (*p != '\0') {
        char code[8];
        snprintf(code, sizeof code, "<%04X>", (unsigned)jx_decode_utf8(&p));
        if (!out.empty() && offset != 0)
            out += " " + std::to_string(-offset) + " ";
        out += code;
    }
    return out;
}

// A TJ line of words, `gap` thousandths of an em apart, their letters `offset` apart.
std::string ideographLine(const std::vector<std::string>& words, int gap, int y,
                          int offset = 0) {
    std::string tj;
    for (const std::string& w : words)
        tj += (tj.empty() ? "" : " " + std::to_string(-gap) + " ") + ideographs(w, offset);
    return "BT /F1 10 Tf 20 " + std::to_string(y) + " Td [" + tj + "] TJ ET\n";
}

} // namespace

// Chinese and Japanese set their letters close, or spread a justified line's evenly: a gap
// between two letters a clear step wider than the line's middle letter gap, a sixth of an em
// or more, is a word gap though no blank is drawn; gaps beside punctuation, gaps spread
// evenly and the gaps of ruby over larger text are not.
TEST(WordGaps, ChineseAndJapaneseWordGaps) {
    const std::string zh = "\u4E2D\u6587", ti = "\u5B57\u4F53", she = "\u8BBE\u7F6E";
    const std::string jaLine[] = {"\u65E5\u672C\u8A9E", "\u306E", "\u30D5\u30A9\u30F3\u30C8",
                                  "\u8A2D\u5B9A"};
    const std::string sentence = zh + ti + she + "\u65B9\u6CD5";
    struct Row {
        std::string content, text;
        int kanaWidth = 1000;
    };
    // Narrow kana on a document grid: every letter a full em after the one before.
    const std::string name = "\u79C1\u306E\u540D\u524D\u306F", family = "\u7530\u4E2D\u3067\u3059";
    const std::string sentenceOnGrid = name + family;
    std::string grid;
    for (const char* p = sentenceOnGrid.c_str(); *p != '\0';) {
        uint32_t cp = jx_decode_utf8(&p);
        char code[8];
        snprintf(code, sizeof code, "<%04X>", (unsigned)cp);
        grid += code;
        if (cp < 0x3100 && *p != '\0')
            grid += " -300 ";
    }
    const Row rows[] = {
        {ideographLine({zh, ti, she}, 250, 700), zh + " " + ti + " " + she},
        {ideographLine({zh, ti, she}, 170, 700), zh + " " + ti + " " + she},
        // Letters that touch show a narrower gap, from 0.14 em; letters set apart (one gap of
        // 0.05 em) need a sixth. Gaps of a tenth of an em or a little more are coarse
        // placing, in prose too, where a few stand among the touching letters.
        {ideographLine({zh, ti, she}, 150, 700), zh + " " + ti + " " + she},
        {ideographLine({zh, ti, she}, 140, 700), zh + " " + ti + " " + she},
        {ideographLine({zh, ti, she}, 120, 700), zh + ti + she},
        {ideographLine({zh, ti, she}, 100, 700), zh + ti + she},
        {ideographLine({sentence, zh + ti + "\u65B9", she + ti}, 110, 700),
         sentence + zh + ti + "\u65B9" + she + ti},
        {"BT /F1 10 Tf 20 700 Td [" + ideographs(zh) + " -150 " + ideographs(ti) + " -110 " +
             ideographs(she) + " -150 " + ideographs(sentence) + "] TJ ET\n",
         zh + ti + she + sentence},
        {"BT /F1 10 Tf 20 700 Td [" + ideographs(zh) + " -150 " + ideographs(ti) + " -50 " +
             ideographs(she) + "] TJ ET\n",
         zh + ti + she},
        {ideographLine({zh + ti, she}, 150, 700, 30), zh + ti + she},
        {ideographLine({jaLine[0], jaLine[1], jaLine[2], jaLine[3]}, 250, 700),
         jaLine[0] + " " + jaLine[1] + " " + jaLine[2] + " " + jaLine[3]},
        // Justified: every letter gap alike, however wide; a word gap a step above them.
        {ideographLine({sentence}, 0, 700, 250), sentence},
        {ideographLine({zh + ti, she + "\u65B9\u6CD5"}, 330, 700, 80),
         zh + ti + " " + she + "\u65B9\u6CD5"},
        {ideographLine({zh + ti, she + "\u65B9\u6CD5"}, 300, 700, 200), sentence},
        // Gaps after full-width punctuation are its own.
        {ideographLine({zh + "\uFF0C", ti + "\u3002", she}, 300, 700),
         zh + "\uFF0C" + ti + "\u3002" + she},
        // Two gaps show no line's setting.
        {ideographLine({"\u4E2D", ti}, 250, 700), "\u4E2D" + ti},
        // Narrow kana set close keep their word gap; on a grid they leave the rest of the cell.
        {ideographLine({name, family}, 250, 700), name + " " + family, 700},
        {"BT /F1 10 Tf 20 700 Td [" + grid + "] TJ ET\n", sentenceOnGrid, 700},
    };
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (const Row& r : rows) {
        writeFile(pdf, ideographPdf(r.content, r.kanaWidth));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        for (std::string text : {readFile(txt), textOfDocx(docx)}) {
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
            EXPECT_NE(text.find(r.text), std::string::npos) << r.content << "\n" << text;
            if (r.text.find(' ') == std::string::npos) {
                EXPECT_EQ(text.find(' '), std::string::npos) << r.content << "\n" << text;
            }
        }
    }
    // Ruby set in 5 points over 12-point letters, each reading centred over its letter: its
    // gaps follow the letters, not words. Alone, such a line of small kana is parted.
    std::string base, ruby;
    const char* readings[] = {"\u3060\u3044", "\u304C\u304F", "\u3044\u3093", "\u305B\u3044",
                              "\u304B\u3064"};
    for (int i = 0; i < 5; i++) {
        ruby += "BT /F1 5 Tf " + std::to_string(20 + 12 * i + 1) + " 710 Td [" +
                ideographs(readings[i]) + "] TJ ET\n";
        base += readings[i];
    }
    const std::string letters = "\u5927\u5B66\u9662\u751F\u6D3B";
    for (bool over : {true, false}) {
        writeFile(pdf, ideographPdf(ruby + (over ? "BT /F1 12 Tf 20 700 Td [" +
                                                        ideographs(letters) + "] TJ ET\n"
                                                  : std::string())));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
        std::string text = readFile(txt);
        EXPECT_EQ(text.find(base) != std::string::npos, over) << text;
    }
}

// A right-to-left line parted by gaps alone, whose words end in letters that do not join, or
// in Hebrew letters, which join none: where its words' letters touch, its gaps of a tenth of an
// em or more are word gaps, however few (two words, three, six), and narrower ones are not; a
// kerning gap after alef clearly below the line's word gaps stays inside its word, as does a
// kerned Hebrew pair, also in a paragraph whose other line is Arabic, and letters each set
// apart (a tracked word) show no touching letters to measure by.
TEST(WordGaps, RightToLeftWordsEndingInLettersThatDoNotJoin) {
    const std::vector<std::string> six = {"\xD8\xA8\xD8\xA7\xD8\xA8\xD8\xA7", // بابا
                                          "\xD9\x88\xD9\x84\xD8\xAF",         // ولد
                                          "\xD8\xAF\xD8\xA7\xD8\xB1",         // دار
                                          "\xD9\x86\xD9\x88\xD8\xB1",         // نور
                                          "\xD8\xAC\xD8\xAF\xD8\xA7",         // جدا
                                          "\xD9\x87\xD9\x88"};                // هو
    const std::string book = "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8";              // كتاب
    const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";            // שלום
    const std::string olam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";              // עולם
    const std::string tov = "\xD7\x98\xD7\x95\xD7\x91";                       // טוב
    struct RtlCase {
        std::vector<std::string> words; // in reading order
        int gap;                        // between the words, thousandths of an em
        int tracking;                   // between each word's letters
        bool apart;                     // the words read apart
        int kern = 0;                   // between the first word's second and third letters
        // An Arabic line above, in the paragraph: كتاب (kerned) بيت ١٢, its digits narrower than
        // its letters, which makes the face's space seem narrow.
        bool arabicAbove = false;
    };
    const RtlCase cases[] = {
        {six, 160, 0, true},
        {six, 60, 0, false},
        {{six[0], six[1]}, 100, 0, true},
        {{six[0], six[1]}, 80, 0, false},
        {{six[0], six[1], six[2]}, 160, 0, true},
        {{book, six[0]}, 120, 0, true},
        {{shalom, olam}, 120, 0, true},
        {{shalom, olam}, 80, 0, false},
        {{shalom, olam}, 500, 150, true},
        {{shalom}, 0, 150, true},
        {{shalom, olam, tov}, 500, 0, true, 200},
        {{shalom, olam, tov}, 300, 0, true, 130, true},
    };
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (const RtlCase& c : cases) {
        // Drawn from the left: the words in the reverse of their reading order, and the letters
        // of a tracked word one by one.
        std::string content, line;
        if (c.arabicAbove)
            content = "BT /F2 10.9 Tf 200 716 Td [<06610662> -300 " +
                      drawnCodes("\xD8\xA8\xD9\x8A\xD8\xAA") + " -300 " +
                      drawnCodes("\xD8\xAA\xD8\xA7\xD8\xA8") + " -120 " + drawnCodes("\xD9\x83") +
                      "] TJ ET\n";
        content += "BT /F2 10.9 Tf 200 700 Td [";
        for (size_t i = c.words.size(); i-- > 0;) {
            if (c.kern != 0 && i == 0) {
                // Drawn from its last letter: the kern falls after the first two drawn.
                std::string drawn = drawnCodes(c.words[i].c_str());
                size_t cut = drawn.size() - 1 - 2 * 4;
                content += drawn.substr(0, cut) + "> -" + std::to_string(c.kern) + " <" +
                           drawn.substr(cut);
            } else if (c.tracking == 0) {
                content += drawnCodes(c.words[i].c_str());
            } else {
                std::string drawn = drawnCodes(c.words[i].c_str());
                for (size_t k = 1; k + 4 < drawn.size(); k += 4)
                    content += "<" + drawn.substr(k, 4) + "> -" + std::to_string(c.tracking) + " ";
            }
            content += i > 0 ? " -" + std::to_string(c.gap) + " " : "";
        }
        for (size_t i = 0; i < c.words.size(); i++)
            line += (i > 0 && c.apart ? " " : "") + c.words[i];
        content += "] TJ ET";
        writeFile(pdf, gapFontsPdf(content));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0) << content;
        ASSERT_EQ(convertPdf(pdf, docx), 0) << content;
        EXPECT_NE(readFile(txt).find(line), std::string::npos) << content << "\n" << readFile(txt);
        EXPECT_NE(textOfDocx(docx).find(line), std::string::npos) << content << "\n"
                                                                  << textOfDocx(docx);
    }
    // A kerning gap after alef (0.11 em) beside a word gap of a quarter em.
    const std::string ktaB = drawnCodes("\xD8\xA8") + " -110 " +
                             drawnCodes("\xD9\x83\xD8\xAA\xD8\xA7") + " -250 " +
                             drawnCodes(six[1].c_str());
    writeFile(pdf, gapFontsPdf("BT /F2 10.9 Tf 200 700 Td [" + ktaB + "] TJ ET"));
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
    EXPECT_NE(readFile(txt).find(six[1] + " " + book), std::string::npos) << readFile(txt);
}

// Right-to-left text set glyph by glyph from the right, each glyph its own string, line under
// line: each line reads whole, its last glyph too, and its gaps of a sixth of an em part its
// words, as the same glyphs drawn from the left do.
TEST(WordGaps, RightToLeftGlyphsDrawnFromTheRight) {
    const std::vector<std::vector<std::string>> lines = {
        {"\xD8\xA8\xD8\xA7\xD8\xA8\xD8\xA7", "\xD9\x88\xD9\x84\xD8\xAF"},  // بابا ولد
        {"\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "\xD9\x86\xD9\x88\xD8\xB1"}}; // كتاب نور
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    for (bool fromRight : {true, false}) {
        std::string content = "BT /F2 12 Tf\n", text;
        int y = 700;
        for (const std::vector<std::string>& words : lines) {
            std::vector<std::pair<float, uint32_t>> glyphs;
            float x = 400;
            for (size_t i = 0; i < words.size(); i++) {
                x -= i > 0 ? 2 : 0;
                const char* p = words[i].c_str();
                while (*p != '\0') {
                    x -= 6;
                    glyphs.push_back({x, jx_decode_utf8(&p)});
                }
                text += (text.empty() ? "" : " ") + words[i];
            }
            if (!fromRight)
                std::reverse(glyphs.begin(), glyphs.end());
            for (const auto& [at, cp] : glyphs) {
                char code[64];
                snprintf(code, sizeof code, "1 0 0 1 %.2f %d Tm <%04X> Tj\n", at, y, (unsigned)cp);
                content += code;
            }
            y -= 16;
        }
        writeFile(pdf, gapFontsPdf(content + "ET"));
        ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        EXPECT_NE(readFile(txt).find(text), std::string::npos) << fromRight << "\n"
                                                               << readFile(txt);
        EXPECT_NE(textOfDocx(docx).find(text), std::string::npos) << fromRight << "\n"
                                                                  << textOfDocx(docx);
    }
}

namespace {

// Each Unicode character of the UTF-8 text with the marks drawn over it.
std::vector<std::vector<uint32_t>> clustersOf(const std::string& text) {
    std::vector<std::vector<uint32_t>> clusters;
    for (const char* p = text.c_str(); *p != '\0';) {
        uint32_t cp = jx_decode_utf8(&p);
        if (JXIsRightToLeftMark(cp) && !clusters.empty())
            clusters.back().push_back(cp);
        else
            clusters.push_back({cp});
    }
    return clusters;
}

// Converts the page of F2 text to txt and docx and expects the line in both.
void expectRightToLeftLine(const std::string& content, const std::string& line) {
    TempFolder folder;
    std::string pdf = folder.file("in.pdf"), txt = folder.file("out.txt"),
                docx = folder.file("out.docx");
    writeFile(pdf, gapFontsPdf(content));
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0) << content;
    ASSERT_EQ(convertPdf(pdf, docx), 0) << content;
    EXPECT_NE(readFile(txt).find(line), std::string::npos) << content << "\n" << readFile(txt);
    EXPECT_NE(textOfDocx(docx).find(line), std::string::npos) << content << "\n"
                                                              << textOfDocx(docx);
}

// The words (reading order) as one TJ string drawn from the left, `gap` thousandths of an em
// apart; with `tracking`, each letter is its own element that far from the next, or, with
// `charSpacing`, the words are spaced by Tc as much and their gaps set by the rest.
std::string drawnLine(const std::vector<std::string>& words, float size, int gap, int tracking,
                      bool charSpacing) {
    char head[96];
    snprintf(head, sizeof head, "BT /F2 %g Tf %g Tc 200 700 Td [", size,
             charSpacing ? tracking * size / 1000 : 0.0f);
    std::string content = head;
    for (size_t i = words.size(); i-- > 0;) {
        std::string drawn = drawnCodes(words[i].c_str());
        if (tracking == 0 || charSpacing) {
            content += drawn;
        } else {
            for (size_t k = 1; k + 4 < drawn.size(); k += 4)
                content += "<" + drawn.substr(k, 4) + ">" +
                           (k + 8 < drawn.size() ? " -" + std::to_string(tracking) + " " : "");
        }
        if (i > 0)
            content += " -" + std::to_string(charSpacing ? gap - tracking : gap) + " ";
    }
    return content + "] TJ ET";
}

const std::vector<std::string> kHebrewWords = {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", // שלום
                                               "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", // עולם
                                               "\xD7\x98\xD7\x95\xD7\x91",         // טוב
                                               "\xD7\x99\xD7\x95\xD7\x9D"};        // יום
// Words of Arabic letters that join no letter after them: دار زاد ادوار ورد.
const std::vector<std::string> kUnjoinedWords = {
    "\xD8\xAF\xD8\xA7\xD8\xB1", "\xD8\xB2\xD8\xA7\xD8\xAF",
    "\xD8\xA7\xD8\xAF\xD9\x88\xD8\xA7\xD8\xB1", "\xD9\x88\xD8\xB1\xD8\xAF"};

std::string lineOf(const std::vector<std::string>& words, bool apart) {
    std::string line;
    for (size_t i = 0; i < words.size(); i++)
        line += (i > 0 && apart ? " " : "") + words[i];
    return line;
}

} // namespace

// Right-to-left words parted by gaps alone in small text: a tenth of an em parts them at 6 and
// 8 points as at 11, though narrower than the point a merge allows there; 0.08 em does not.
TEST(WordGaps, RightToLeftGapsInSmallTextByTheEm) {
    for (const auto* words : {&kHebrewWords, &kUnjoinedWords})
        for (float size : {6.0f, 8.0f})
            for (int gap : {80, 110}) {
                SCOPED_TRACE(std::to_string(size) + " pt, gap " + std::to_string(gap));
                expectRightToLeftLine(drawnLine(*words, size, gap, 0, false),
                                      lineOf(*words, gap > 100));
            }
}

// Right-to-left letters spaced exactly alike, by offsets or by character spacing, with wider
// gaps between the words and no blank: word gaps 1.4 times the letter gaps and 0.04 em wider
// part the words (0.10 em and 0.14 em; 0.32 em and 0.5 em), 1.2 times (0.12 em) do not, and
// the letters stay together either way.
TEST(WordGaps, RightToLeftLettersSpacedAlike) {
    struct Spaced {
        int tracking, gap;
        bool apart;
    };
    const Spaced cases[] = {{100, 120, false}, {100, 140, true}, {320, 500, true}};
    for (const auto* words : {&kHebrewWords, &kUnjoinedWords})
        for (const Spaced& c : cases)
            for (bool charSpacing : {false, true}) {
                SCOPED_TRACE(std::to_string(c.tracking) + "/" + std::to_string(c.gap) +
                             (charSpacing ? " Tc" : " TJ"));
                expectRightToLeftLine(drawnLine(*words, 10.9f, c.gap, c.tracking, charSpacing),
                                      lineOf(*words, c.apart));
            }
}

// Right-to-left letters tracked by wide offsets, kerned unevenly or wider than half an em,
// with word gaps a step wider: the words read whole, told by the step among the line's own
// gaps. Letters that run through the alphabet are one-letter words, however the row groups
// them.
TEST(WordGaps, RightToLeftLettersTrackedWide) {
    // Offsets (thousandths of an em) varied about the given ones, as kerning varies them.
    const int jitter[] = {0, 20, -20, 10, -10, 15, -15};
    auto tracked = [&jitter](const std::vector<std::string>& words, int tracking, int gap,
                             int spread) {
        std::string content = "BT /F2 12 Tf 100 700 Td [";
        size_t n = 0;
        for (size_t i = words.size(); i-- > 0;) {
            std::string drawn = drawnCodes(words[i].c_str());
            for (size_t k = 1; k + 4 < drawn.size(); k += 4) {
                content += "<" + drawn.substr(k, 4) + "> ";
                int j = jitter[n++ % 7] * spread / 20;
                if (k + 8 < drawn.size())
                    content += "-" + std::to_string(tracking + j) + " ";
                else if (i > 0)
                    content += "-" + std::to_string(gap + j) + " ";
            }
        }
        return content + "] TJ ET";
    };
    const std::vector<std::string> letters = {"\xD7\x90", "\xD7\x91", "\xD7\x92",
                                              "\xD7\x93", "\xD7\x94", "\xD7\x95"}; // א..ו
    struct Row {
        int tracking, gap, spread; // the spread of the offsets about them
    };
    const Row rows[] = {{300, 450, 20}, {500, 900, 50}, {700, 1400, 0}, {250, 500, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tracking) + "/" + std::to_string(r.gap));
        expectRightToLeftLine(tracked(kHebrewWords, r.tracking, r.gap, r.spread),
                              lineOf(kHebrewWords, true));
    }
    // One-letter words in pairs or threes, 0.3 em apart inside a group, 0.6 em between.
    for (size_t group : {2, 3}) {
        std::string content = "BT /F2 12 Tf 100 700 Td [";
        for (size_t i = letters.size(); i-- > 0;)
            content += drawnCodes(letters[i].c_str()) +
                       (i > 0 ? (i % group == 0 ? " -600 " : " -300 ") : "");
        SCOPED_TRACE(group);
        expectRightToLeftLine(content + "] TJ ET", lineOf(letters, true));
    }
    // Four letters down the alphabet (ת ש ר ק) in pairs are a row too; words whose letters step
    // to the next letter most of the way, but not all of it, are words: מלך ים, הוא קרש,
    // من ملك.
    const std::vector<std::string> down = {"\xD7\xAA", "\xD7\xA9", "\xD7\xA8", "\xD7\xA7"};
    expectRightToLeftLine("BT /F2 12 Tf 100 700 Td [" + drawnCodes(down[3].c_str()) + " -300 " +
                              drawnCodes(down[2].c_str()) + " -600 " +
                              drawnCodes(down[1].c_str()) + " -300 " +
                              drawnCodes(down[0].c_str()) + "] TJ ET",
                          lineOf(down, true));
    const std::vector<std::vector<std::string>> stepping = {
        {"\xD7\x9E\xD7\x9C\xD7\x9A", "\xD7\x99\xD7\x9D"},
        {"\xD7\x94\xD7\x95\xD7\x90", "\xD7\xA7\xD7\xA8\xD7\xA9"},
        {"\xD9\x85\xD9\x86", "\xD9\x85\xD9\x84\xD9\x83"}};
    for (const std::vector<std::string>& words : stepping)
        for (int gap : {900, 700}) {
            SCOPED_TRACE(words[0] + " " + std::to_string(gap));
            expectRightToLeftLine(tracked(words, 300, gap, 0), lineOf(words, true));
        }
}

// Vowel marks drawn without an advance go with their own letter, however the line is drawn:
// from the right in reading order, each mark just after its letter where it starts; from the
// left as a shaper draws them, each mark just before its letter; from the left as a word
// processor draws them, each mark just after its letter, raised above where it starts. A
// shadda and a kasra over one letter both stay, and a mark ending a word leaves the words'
// gaps to part them (0.12 em) or not (0.06 em). Hebrew points alike, and each glyph drawn in a
// text object of its own as in one.
TEST(WordGaps, RightToLeftMarksStayWithTheirLetter) {
    const std::vector<std::string> words = {
        "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90",  // بِسْمِ
        "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x8E",  // كَتَبَ
        "\xD8\xB1\xD9\x8E\xD8\xA8\xD9\x90\xD9\x91",          // رَبِّ
        "\xD8\xB5\xD9\xB0\xD8\xB5\xD9\xB0",                  // صٰصٰ
        "\xD7\xA9\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D"}; // שָלוֹם
    enum class Order { fromRight, shaper, wordProcessor };
    for (Order order : {Order::fromRight, Order::shaper, Order::wordProcessor})
        for (int gap : {60, 120})
            for (bool ownObjects : {false, true}) {
                // The clusters from the left, each placed by its own matrix.
                std::vector<std::pair<float, std::vector<uint32_t>>> placed;
                float x = 400;
                for (size_t i = 0; i < words.size(); i++) {
                    x -= i > 0 ? gap * 12 / 1000.0f : 0;
                    for (const std::vector<uint32_t>& cluster : clustersOf(words[i])) {
                        x -= 6;
                        placed.push_back({x, cluster});
                    }
                }
                if (order != Order::fromRight)
                    std::reverse(placed.begin(), placed.end());
                // Each glyph in a text object of its own, or all in one.
                std::string content = ownObjects ? "" : "BT /F2 12 Tf\n";
                char glyph[128];
                for (const auto& [at, cluster] : placed) {
                    auto draw = [&](uint32_t cp, float dx, float dy) {
                        snprintf(glyph, sizeof glyph, "%s1 0 0 1 %.3f %.3f Tm <%04X> Tj%s\n",
                                 ownObjects ? "BT /F2 12 Tf " : "", at + dx, 700 + dy, (unsigned)cp,
                                 ownObjects ? " ET" : "");
                        content += glyph;
                    };
                    if (order == Order::shaper)
                        for (size_t k = 1; k < cluster.size(); k++)
                            draw(cluster[k], 0, 0);
                    draw(cluster[0], 0, 0);
                    if (order != Order::shaper)
                        for (size_t k = 1; k < cluster.size(); k++)
                            draw(cluster[k], order == Order::wordProcessor ? 0.4f : 0,
                                 order == Order::wordProcessor ? 2 : 0);
                }
                SCOPED_TRACE("order " + std::to_string((int)order) + ", gap " +
                             std::to_string(gap) + (ownObjects ? ", own text objects" : ""));
                expectRightToLeftLine(content + (ownObjects ? "" : "ET"), lineOf(words, gap > 100));
            }
}

// A word whose letters are all set a tenth of an em apart, one pair kerned 0.036 em wider (a
// heading of one word), stays whole, by offsets and by character spacing: so slight a step
// parts words only where it recurs: three such words 0.14 em apart still part.
TEST(WordGaps, TrackedRightToLeftWordWithOneWiderPair) {
    const std::string word = "\xD7\x9E\xD7\xAA\xD7\x9E\xD7\x98\xD7\x99\xD7\xA7\xD7\x94"; // מתמטיקה
    expectRightToLeftLine("BT /F2 12 Tf 200 700 Td [<05D4> -100 <05E7> -100 <05D9> -136 <05D8> "
                          "-100 <05DE> -100 <05EA> -100 <05DE>] TJ ET",
                          word);
    expectRightToLeftLine("BT /F2 12 Tf 1.2 Tc 200 700 Td [<05D4> <05E7> <05D9> -36 <05D8> "
                          "<05DE> <05EA> <05DE>] TJ ET",
                          word);
    const std::vector<std::string> three = {kHebrewWords[0], kHebrewWords[1], kHebrewWords[2]};
    for (bool charSpacing : {false, true})
        expectRightToLeftLine(drawnLine(three, 10.9f, 140, 100, charSpacing), lineOf(three, true));
}

// A Latin word and a number in a right-to-left line spaced out alike, by character spacing or
// by offsets, with no blank: the gaps a step above the letter spacing part them from the
// Hebrew words beside them, as they part those words.
TEST(WordGaps, TrackedRightToLeftLineWithLatinAndDigits) {
    const std::vector<std::string> words = {kHebrewWords[0], "ABC", kHebrewWords[1], "123",
                                            kHebrewWords[2]};
    for (int gap : {140, 200})
        for (bool charSpacing : {false, true}) {
            // The words from the left, the Hebrew ones drawn in reverse; each letter 0.1 em
            // from the next by character spacing or by an offset of its own.
            std::string content =
                "BT /F2 12 Tf " + std::string(charSpacing ? "1.2" : "0") + " Tc 100 700 Td [";
            for (size_t i = words.size(); i-- > 0;) {
                std::vector<uint32_t> cps;
                for (const char* p = words[i].c_str(); *p != '\0';)
                    cps.push_back(jx_decode_utf8(&p));
                if (cps[0] >= 0x80)
                    std::reverse(cps.begin(), cps.end());
                for (size_t k = 0; k < cps.size(); k++) {
                    char code[16];
                    snprintf(code, sizeof code, "<%04X> ", (unsigned)cps[k]);
                    content += code;
                    if (!charSpacing && k + 1 < cps.size())
                        content += "-100 ";
                }
                if (i > 0)
                    content += "-" + std::to_string(charSpacing ? gap - 100 : gap) + " ";
            }
            SCOPED_TRACE(std::to_string(gap) + (charSpacing ? " Tc" : " TJ"));
            expectRightToLeftLine(content + "] TJ ET", lineOf(words, true));
        }
}

// Vowel marks in a line drawn from the right stay with the letter they stand over, the line's
// first letter's too: drawn after it, centred over it or at its end, or drawn before it, where
// it starts or centred over it (back past the start of the letter drawn before).
TEST(WordGaps, RightToLeftMarksOverTheirLetterDrawnFromTheRight) {
    const std::vector<std::string> words = {
        "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90", // بِسْمِ
        "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x8E", // كَتَبَ
        "\xD8\xB1\xD9\x8E\xD8\xA8\xD9\x90\xD9\x91"};        // رَبِّ
    struct Placed {
        float at;    // the marks' place along their letter (6 points wide)
        bool before; // drawn before their letter
    } cases[] = {{3, false}, {6, false}, {0, true}, {3, true}};
    for (const Placed& c : cases) {
        std::string content = "BT /F2 12 Tf\n";
        char glyph[96];
        float x = 400;
        for (size_t i = 0; i < words.size(); i++) {
            x -= i > 0 ? 1.5f : 0;
            for (const std::vector<uint32_t>& cluster : clustersOf(words[i])) {
                x -= 6;
                std::string letter, marks;
                for (size_t k = 0; k < cluster.size(); k++) {
                    snprintf(glyph, sizeof glyph, "1 0 0 1 %.3f %d Tm <%04X> Tj\n",
                             x + (k > 0 ? c.at : 0), k > 0 ? 702 : 700, (unsigned)cluster[k]);
                    (k > 0 ? marks : letter) += glyph;
                }
                content += c.before ? marks + letter : letter + marks;
            }
        }
        SCOPED_TRACE("mark at " + std::to_string(c.at) + (c.before ? ", before" : ", after"));
        expectRightToLeftLine(content + "ET", lineOf(words, true));
    }
}

// Marks over narrow letters (vav and yod at half width) in a line drawn from the right, the
// letter after them wide with a mark of its own: a wide mark placed from its left edge over a
// narrow letter overhangs the letter's start and stays with it when drawn after it; drawn
// before its letter, centred over a narrow one, it goes to that letter, not the one before.
TEST(WordGaps, RightToLeftMarksOverNarrowLetters) {
    const std::vector<std::string> words = {
        "\xD7\x99\xD6\xB0\xD7\x93\xD6\xB4\xD7\x99\xD7\xA2\xD7\x95\xD6\xB9\xD7\xAA", // יְדִיעוֹת
        "\xD7\xA0\xD7\x95\xD6\xB9\xD7\x9C\xD6\xB7\xD7\x93"};                        // נוֹלַד
    struct Placed {
        float ink;   // the mark's width, placed from its left edge; 0: its place is its middle
        bool before; // drawn before its letter
    } cases[] = {{0, false}, {6.6f, false}, {0, true}, {6.6f, true}};
    for (const Placed& c : cases) {
        std::string content = "BT /F2 12 Tf\n";
        char glyph[112];
        float x = 400;
        for (size_t i = 0; i < words.size(); i++) {
            x -= i > 0 ? 1.5f : 0;
            for (const std::vector<uint32_t>& cluster : clustersOf(words[i])) {
                bool narrow = cluster[0] == 0x05D5 || cluster[0] == 0x05D9;
                float width = narrow ? 3 : 6;
                x -= width;
                std::string letter, marks;
                snprintf(glyph, sizeof glyph, "%d Tz 1 0 0 1 %.3f 700 Tm <%04X> Tj 100 Tz\n",
                         narrow ? 50 : 100, x, (unsigned)cluster[0]);
                letter = glyph;
                for (size_t k = 1; k < cluster.size(); k++) {
                    snprintf(glyph, sizeof glyph, "1 0 0 1 %.3f 702 Tm <%04X> Tj\n",
                             x + width / 2 - c.ink / 2, (unsigned)cluster[k]);
                    marks += glyph;
                }
                content += c.before ? marks + letter : letter + marks;
            }
        }
        SCOPED_TRACE("mark " + std::to_string(c.ink) +
                     (c.before ? " wide, before" : " wide, after"));
        expectRightToLeftLine(content + "ET", lineOf(words, true));
    }
}

// A wide mark drawn after a narrow letter, placed from its left edge, overhangs the next
// narrow letter as a mark drawn before that letter would: where the next letter then takes a
// mark of its own alike (a second vowel, or the same mark again), the first was the letter
// before's. In one text object or each glyph in its own.
TEST(WordGaps, WideMarkAfterNarrowLetterBeforeItsOwn) {
    struct Cluster {
        uint32_t letter;
        bool narrow;
        std::vector<uint32_t> marks;
    };
    struct Word {
        float ink; // the marks' width (points), each centred over its letter
        std::vector<Cluster> clusters;
    };
    const Word words[] = {
        {8, {{0x0623, true, {0x064E}}, {0x0646, false, {0x064E}}, {0x0627, true, {}}}}, // أَنَا
        {8, {{0x0623, true, {0x064E}}, {0x0646, false, {0x0651, 0x064E}}, {0x0627, true, {}}}},
        {6.6f, {{0x05D5, true, {0x05B9}}, {0x05D9, true, {0x05B4}}, {0x05D3, false, {}}}}, // וֹיִד
        {6.6f, {{0x05D5, true, {0x05B4}}, {0x05D9, true, {0x05B4}}, {0x05D3, false, {}}}},
        {8, {{0x05D5, true, {0x05B9}}, {0x05D3, false, {0x05B4}}, {0x05D3, false, {}}}},
    };
    for (const Word& word : words)
        for (bool ownObjects : {false, true}) {
            std::string content = ownObjects ? "" : "BT /F2 12 Tf\n", expected;
            const char* begin = ownObjects ? "BT /F2 12 Tf " : "";
            const char* end = ownObjects ? " ET\n" : "\n";
            char glyph[128];
            float x = 400;
            for (const Cluster& c : word.clusters) {
                float width = c.narrow ? 3 : 6;
                x -= width;
                snprintf(glyph, sizeof glyph, "%s%d Tz 1 0 0 1 %.3f 700 Tm <%04X> Tj 100 Tz%s",
                         begin, c.narrow ? 50 : 100, x, (unsigned)c.letter, end);
                content += glyph;
                jx_utf8_append(expected, c.letter);
                for (uint32_t mark : c.marks) {
                    snprintf(glyph, sizeof glyph, "%s1 0 0 1 %.3f 702 Tm <%04X> Tj%s", begin,
                             x + width / 2 - word.ink / 2, (unsigned)mark, end);
                    content += glyph;
                    jx_utf8_append(expected, mark);
                }
            }
            SCOPED_TRACE(expected + (ownObjects ? ", own text objects" : ""));
            expectRightToLeftLine(content + (ownObjects ? "" : "ET"), expected);
        }
}

// Hebrew turned a quarter either way, glyph by glyph as it shows along its line: its words
// read in order, parted by gaps of a tenth of an em and more (0.11 em), not by 0.06 em.
TEST(WordGaps, TurnedHebrewGlyphByGlyph) {
    const std::vector<std::string> words = {kHebrewWords[0], kHebrewWords[1], kHebrewWords[2]};
    for (int turn : {90, 270})
        for (int gap : {60, 110}) {
            // Places along the line, from the line's start as it is shown (its left end).
            std::vector<std::pair<float, uint32_t>> glyphs;
            float along = 300;
            for (size_t i = 0; i < words.size(); i++) {
                along -= i > 0 ? gap * 12 / 1000.0f : 0;
                const char* p = words[i].c_str();
                while (*p != '\0') {
                    along -= 6;
                    glyphs.push_back({along, jx_decode_utf8(&p)});
                }
            }
            std::reverse(glyphs.begin(), glyphs.end());
            std::string content = "BT /F2 12 Tf\n";
            char glyph[96];
            for (const auto& [u, cp] : glyphs) {
                if (turn == 90)
                    snprintf(glyph, sizeof glyph, "0 1 -1 0 300 %.3f Tm <%04X> Tj\n", u + 200,
                             (unsigned)cp);
                else
                    snprintf(glyph, sizeof glyph, "0 -1 1 0 300 %.3f Tm <%04X> Tj\n", 800 - u,
                             (unsigned)cp);
                content += glyph;
            }
            SCOPED_TRACE(std::to_string(turn) + " degrees, gap " + std::to_string(gap));
            expectRightToLeftLine(content + "ET", lineOf(words, gap > 100));
        }
}

// Right-to-left words whose letters touch, parted by offsets alone: each gap, one in the line
// or several, parts them up to half an em and past it; Arabic "و" is a word of its own. Only
// letters set apart alike read as one tracked word, not words set apart by the only offsets
// the line draws.
TEST(WordGaps, RightToLeftWordsPartedByOffsetsAlone) {
    const std::vector<std::string> wa = {"\xD8\xB0\xD9\x87\xD8\xA8", "\xD9\x88",
                                         "\xD8\xAC\xD8\xA7\xD8\xA1"}; // ذهب و جاء
    const std::vector<std::string> two = {kHebrewWords[0], kHebrewWords[1]};
    const std::vector<std::string> arabic = {"\xD9\x83\xD8\xAA\xD8\xA8",
                                             "\xD8\xAF\xD8\xB1\xD8\xB3"}; // كتب درس
    for (const auto* words : {&wa, &two, &arabic})
        for (int gap : {300, 500, 550}) {
            SCOPED_TRACE(lineOf(*words, true) + ", gap " + std::to_string(gap));
            expectRightToLeftLine(drawnLine(*words, 12, gap, 0, false), lineOf(*words, true));
        }
}

namespace {

// The words (reading order) of a right-to-left line, each glyph placed by its own matrix, from
// the right (or, with fromLeft, in the reverse order): `tracking` thousandths of an em between
// a word's glyphs, gaps[i] between words i and i+1; Latin words and numbers read left to right.
std::string placedLine(const std::vector<std::string>& words, int tracking,
                       const std::vector<int>& gaps, bool fromLeft = false) {
    const float size = 12;
    std::vector<std::pair<float, uint32_t>> glyphs;
    float x = 500;
    for (size_t i = 0; i < words.size(); i++) {
        x -= i > 0 ? gaps[i - 1] * size / 1000 : 0;
        std::vector<uint32_t> cps;
        for (const char* p = words[i].c_str(); *p != '\0';)
            cps.push_back(jx_decode_utf8(&p));
        if (cps[0] < 0x80)
            std::reverse(cps.begin(), cps.end());
        for (size_t k = 0; k < cps.size(); k++) {
            x -= (k > 0 ? tracking * size / 1000 : 0) + size / 2;
            glyphs.push_back({x, cps[k]});
        }
    }
    if (fromLeft)
        std::reverse(glyphs.begin(), glyphs.end());
    std::string content = "BT /F2 12 Tf\n";
    char glyph[80];
    for (const auto& [at, cp] : glyphs) {
        snprintf(glyph, sizeof glyph, "1 0 0 1 %.3f 700 Tm <%04X> Tj\n", at, (unsigned)cp);
        content += glyph;
    }
    return content + "ET";
}

} // namespace

// A right-to-left line tracked glyph by glyph, no character spacing and no blank: gaps a step
// above its letter gaps part its words (Latin words and numbers too) however narrow beside the
// font's space, letter gaps alike stay inside their words; a row of one-letter words set a word
// space apart in groups, or all alike, keeps each letter apart.
TEST(WordGaps, RightToLeftLineTrackedGlyphByGlyph) {
    const std::vector<std::string> mixed = {"\xD7\x96\xD7\x94", "\xD7\x94\xD7\x95\xD7\x90", "Word",
                                            "\xD7\x97\xD7\x93\xD7\xA9",
                                            "2024"}; // זה הוא Word חדש 2024
    const std::vector<std::string> letters = {"\xD7\x90", "\xD7\x91", "\xD7\x92",
                                              "\xD7\x93", "\xD7\x94", "\xD7\x95"}; // א ב ג ד ה ו
    // One word alone on its line, cut where pairs are kerned wider: התקשורת
    const std::vector<std::string> oneKern = {"\xD7\x94\xD7\xAA\xD7\xA7",
                                              "\xD7\xA9\xD7\x95\xD7\xA8\xD7\xAA"};
    const std::vector<std::string> twoKerns = {"\xD7\x94\xD7\xAA\xD7\xA7", "\xD7\xA9\xD7\x95",
                                               "\xD7\xA8\xD7\xAA"};
    struct Tracked {
        const std::vector<std::string>* words;
        int tracking;
        std::vector<int> gaps; // all alike where one is given
        bool apart;
        bool fromLeft = false;
    };
    const Tracked cases[] = {
        {&kHebrewWords, 100, {200}, true},
        {&kHebrewWords, 100, {200}, true, true},
        {&kHebrewWords, 100, {140}, true},
        {&kHebrewWords, 120, {200}, true},
        {&kHebrewWords, 100, {120}, false}, // no step
        {&mixed, 100, {150}, true},
        {&mixed, 60, {250}, true},
        {&letters, 0, {250, 250, 500, 250, 500}, true},
        {&letters, 0, {250}, true},
        // Fewer than three gaps above the step part words only from a quarter em.
        {&oneKern, 110, {190}, false},
        {&oneKern, 110, {235}, false},
        {&oneKern, 110, {260}, true},
        {&twoKerns, 120, {175}, false},
        {&twoKerns, 120, {300}, true},
    };
    for (const Tracked& c : cases) {
        std::vector<int> gaps = c.gaps;
        gaps.resize(c.words->size() - 1, c.gaps[0]);
        SCOPED_TRACE(lineOf(*c.words, true) + ", tracking " + std::to_string(c.tracking) +
                     ", gap " + std::to_string(gaps[0]));
        expectRightToLeftLine(placedLine(*c.words, c.tracking, gaps, c.fromLeft),
                              lineOf(*c.words, c.apart));
    }
}

// A Latin word among right-to-left words drawn whole in one string, parted by offsets alone:
// a tenth of an em or more beside it parts it, as between the right-to-left words, however
// wide the gap on its other side; a prefix set against it stays on it.
TEST(WordGaps, LatinWordAmongRightToLeftWordsDrawnWhole) {
    const std::string ze = "\xD7\x96\xD7\x94", hu = "\xD7\x94\xD7\x95\xD7\x90",
                      hadash = "\xD7\x97\xD7\x93\xD7\xA9"; // זה הוא חדש
    const std::string be = "\xD7\x91";                     // ב
    struct Drawn {
        std::vector<int> gaps; // after זה, before Word, after Word
        std::string line;
        int size = 12;
    };
    const Drawn cases[] = {
        {{160, 300, 160}, ze + " " + hu + " Word " + hadash},
        {{160, 160, 160}, ze + " " + hu + " Word " + hadash},
        {{200, 350, 110}, ze + " " + hu + " Word " + hadash},
        {{160, 300, 80}, ze + " " + hu + " Word" + hadash},
        // At 8 pt a point is an eighth of an em: under it the gap is no word gap.
        {{160, 160, 160}, ze + " " + hu + " Word " + hadash, 8},
        {{160, 300, 115}, ze + " " + hu + " Word" + hadash, 8},
    };
    for (const Drawn& c : cases) {
        char content[400];
        snprintf(content, sizeof content,
                 "BT /F2 %d Tf 200 700 Td [<05E905D305D7> -%d <0057006F00720064> -%d "
                 "<05D005D505D4> -%d <05D405D6>] TJ ET",
                 c.size, c.gaps[2], c.gaps[1], c.gaps[0]);
        SCOPED_TRACE(c.line + ", " + std::to_string(c.size) + " pt");
        expectRightToLeftLine(content, c.line);
    }
    // ב set against the word it is prefixed to, then the line's words 0.16 em apart.
    expectRightToLeftLine("BT /F2 12 Tf 200 700 Td [<05E905D305D7> -160 <0057006F00720064> "
                          "<05D1> -160 <05D005D505D4>] TJ ET",
                          hu + " " + be + "Word " + hadash);
}

// A turned right-to-left line whose face changes along it (a number or a Latin word in Times),
// on a page of upright lines: its Hebrew words read from the right, not backwards. A number
// stays in the right-to-left stretch, which reads whole; a Latin word parts two stretches,
// which stay in the order drawn, as the office suite lays a turned box out from the left.
TEST(WordGaps, TurnedRightToLeftLineInTwoFaces) {
    struct Turned {
        std::string middle, line;
    };
    const Turned cases[] = {
        {"12", kHebrewWords[0] + " 12 " + kHebrewWords[1]},
        {"ABC", kHebrewWords[1] + " ABC " + kHebrewWords[0]},
    };
    for (const Turned& c : cases)
        for (int turn : {90, 270}) {
            const std::vector<std::string> words = {kHebrewWords[0], c.middle, kHebrewWords[1]};
            std::string content = "BT /F1 12 Tf 72 760 Td (An upright line keeps the page "
                                  "upright.) Tj 0 -14 Td (A second upright line.) Tj ET\nBT\n";
            char glyph[96];
            float along = 0;
            // Along the line from its start as shown (its left end): the words from the last.
            for (size_t i = words.size(); i-- > 0;) {
                std::vector<uint32_t> cps;
                for (const char* p = words[i].c_str(); *p != '\0';)
                    cps.push_back(jx_decode_utf8(&p));
                if (cps[0] >= 0x80)
                    std::reverse(cps.begin(), cps.end());
                for (uint32_t cp : cps) {
                    char code[32];
                    snprintf(code, sizeof code, cp < 0x80 ? "/F3 12 Tf (%c)" : "/F2 12 Tf <%04X>",
                             (unsigned)cp);
                    snprintf(glyph, sizeof glyph, "%s %.3f Tm %s Tj\n",
                             turn == 90 ? "0 1 -1 0 300" : "0 -1 1 0 300",
                             turn == 90 ? 200 + along : 600 - along, code);
                    content += glyph;
                    along += cp < 0x80 ? 6.5f : 6;
                }
                along += 3;
            }
            SCOPED_TRACE(std::to_string(turn) + " degrees, " + c.middle);
            expectRightToLeftLine(content + "ET", c.line);
        }
}

// Numbers in a right-to-left line, a blank or a word gap apart, read as the bidirectional
// algorithm reads them: each from the left, the numbers from the right ("34 12" drawn after
// the word reads "12 34"), drawn whole with a blank, parted by offsets alone, or glyph by glyph
// from the right. A comma, a point or a slash keeps a number whole; beside a Latin word, with
// no right-to-left letter between, the numbers read with the word.
TEST(WordGaps, NumbersInRightToLeftLinesReadFromTheRight) {
    const std::string pages = "\xD7\xA2\xD7\x9E\xD7\x95\xD7\x93\xD7\x99\xD7\x9D"; // עמודים
    // ASCII text as drawn, from the left, then the word drawn from the left too.
    auto whole = [&pages](const char* ascii) {
        std::string codes = "<";
        char code[8];
        for (const char* c = ascii; *c != '\0'; c++) {
            snprintf(code, sizeof code, "%04X", (unsigned)*c);
            codes += code;
        }
        return "BT /F2 12 Tf 100 700 Td [" + codes + "> " + drawnCodes(pages.c_str()) + "] TJ ET";
    };
    struct Line {
        std::string content, text;
    };
    const Line lines[] = {
        {whole("34 12 "), pages + " 12 34"},
        {"BT /F2 12 Tf 100 700 Td [<00330034> -250 <00310032> -250 " + drawnCodes(pages.c_str()) +
             "] TJ ET",
         pages + " 12 34"},
        {placedLine({pages, "12", "34"}, 0, {250, 250}), pages + " 12 34"},
        {placedLine({pages, "12", "34", "56"}, 0, {250, 250, 250}), pages + " 12 34 56"},
        {whole("1,250 12/34 3.5 "), pages + " 3.5 12/34 1,250"},
        {whole("AB 12 34 "), pages + " AB 12 34"},
        // One-digit numbers, whose blank the number's run holds, read so too.
        {whole("7 5 4 "), pages + " 4 5 7"},
        {whole("8 61 9 "), pages + " 9 61 8"},
        {whole("9 "), pages + " 9"},
        // A percent sign stays with its number.
        {whole("4.5% "), pages + " 4.5%"},
        {whole("20% - 15% "), pages + " 15% - 20%"},
    };
    for (const Line& l : lines)
        expectRightToLeftLine(l.content, l.text);
}

// A turned right-to-left line holding a Latin word and a number, glyph by glyph along the line
// as it shows: gaps of a tenth of an em or more beside them part them from the Hebrew words, a
// quarter turn either way; 0.06 em does not.
TEST(WordGaps, TurnedRightToLeftLineWithLatinWords) {
    const std::vector<std::string> words = {kHebrewWords[0], "ABC", kHebrewWords[1], "123"};
    for (int turn : {90, 270})
        for (int gap : {60, 110, 250}) {
            // Along the line from its start as shown (its left end): the words from the last.
            std::string content = "BT /F2 12 Tf\n";
            char glyph[96];
            float along = 0;
            for (size_t i = words.size(); i-- > 0;) {
                std::vector<uint32_t> cps;
                for (const char* p = words[i].c_str(); *p != '\0';)
                    cps.push_back(jx_decode_utf8(&p));
                if (cps[0] >= 0x80)
                    std::reverse(cps.begin(), cps.end());
                for (uint32_t cp : cps) {
                    if (turn == 90)
                        snprintf(glyph, sizeof glyph, "0 1 -1 0 300 %.3f Tm <%04X> Tj\n",
                                 200 + along, (unsigned)cp);
                    else
                        snprintf(glyph, sizeof glyph, "0 -1 1 0 300 %.3f Tm <%04X> Tj\n",
                                 600 - along, (unsigned)cp);
                    content += glyph;
                    along += 6;
                }
                along += gap * 12 / 1000.0f;
            }
            SCOPED_TRACE(std::to_string(turn) + " degrees, gap " + std::to_string(gap));
            expectRightToLeftLine(content + "ET", lineOf(words, gap > 100));
        }
}
