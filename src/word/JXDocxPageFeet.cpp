#include "word/internal/JXDocxPageFeet.h"

#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "scan/PDXUnicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Parts of two pages stand at one place when their tops and bottoms, from the page's foot,
// lie within this share of the lower part's height of each other, and at least
// kFootPlaceMin points: a page number set in one face on every page stands where it stood
// to a tenth of a point; a row taller or lower by half a line is another row.
constexpr float kFootPlaceShare = 0.25f;
constexpr float kFootPlaceMin = 1.5f;
// A page asks at most this many parts of the same words on the nearest other pages: a page
// number recurs on the next page or the one after, a chapter's first page's number in a book
// some tens of pages on.
constexpr size_t kFootCandidatesMax = 200;
// Bars of two pages are of one shape when each side lies within this many points.
constexpr float kFootBarTolerance = 1.0f;
// A word of up to this many Arabic letters that is all a part says may be an abjad numeral.
constexpr size_t kAbjadLettersMax = 3;
// Roman numerals are read up to this many letters ("xxxviii").
constexpr size_t kRomanLettersMax = 9;
// Glyphs of one row overlap by this share of the lower one's height.
constexpr float kRowOverlapShare = 0.5f;
// Glyphs of a part this share of an em or more apart are words apart.
constexpr float kWordGapEm = 0.2f;

// Page words of many languages, in lower case: a numeral beside them numbers the page.
const char* const kPageWords[] = {
    "page",   "pages",  "p",      "pp",   "pg",   "of",   "seite", "von",  "s",        "página",
    "pagina", "pág",    "pag",    "de",   "sur",  "di",   "blz",   "van",  "strona",   "str",
    "z",      "sida",   "av",     "side", "af",   "sivu", "sayfa", "стр",  "страница", "из",
    "с",      "σελίδα", "σελ",    "από",  "صفحة", "من",   "עמוד",  "מתוך", "页",       "第",
    "共",     "頁",     "ページ", "쪽",   "หน้า",  "पृष्ठ"};

double abjadValue(uint32_t cp) {
    static const struct {
        uint32_t letter;
        int value;
    } kAbjad[] = {{0x0627, 1},   {0x0623, 1},   {0x0625, 1},   {0x0622, 1},   {0x0628, 2},
                  {0x062C, 3},   {0x062F, 4},   {0x0647, 5},   {0x0629, 5},   {0x0648, 6},
                  {0x0632, 7},   {0x062D, 8},   {0x0637, 9},   {0x064A, 10},  {0x0649, 10},
                  {0x0643, 20},  {0x0644, 30},  {0x0645, 40},  {0x0646, 50},  {0x0633, 60},
                  {0x0639, 70},  {0x0641, 80},  {0x0635, 90},  {0x0642, 100}, {0x0631, 200},
                  {0x0634, 300}, {0x062A, 400}, {0x062B, 500}, {0x062E, 600}, {0x0630, 700},
                  {0x0636, 800}, {0x0638, 900}, {0x063A, 1000}};
    for (const auto& a : kAbjad)
        if (a.letter == cp)
            return a.value;
    return 0;
}

int romanDigit(char c) {
    switch (c) {
    case 'i':
        return 1;
    case 'v':
        return 5;
    case 'x':
        return 10;
    case 'l':
        return 50;
    case 'c':
        return 100;
    case 'd':
        return 500;
    case 'm':
        return 1000;
    default:
        return 0;
    }
}

// The value of a roman numeral written in its canonical form, in one case; 0 for anything
// else ("did", "mild" and "Mix" are words).
int romanValue(const std::string& word) {
    if (word.empty() || word.size() > kRomanLettersMax)
        return 0;
    bool lower = word[0] >= 'a' && word[0] <= 'z';
    std::string w;
    for (char c : word) {
        if ((c >= 'a' && c <= 'z') != lower)
            return 0;
        w += lower ? c : (char)(c - 'A' + 'a');
    }
    int value = 0;
    for (size_t i = 0; i < w.size(); i++) {
        int d = romanDigit(w[i]), next = i + 1 < w.size() ? romanDigit(w[i + 1]) : 0;
        if (d == 0)
            return 0;
        value += d < next ? -d : d;
    }
    if (value <= 0 || value >= 4000)
        return 0;
    static const struct {
        int value;
        const char* text;
    } kCanonical[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                      {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                      {5, "v"},    {4, "iv"},   {1, "i"}};
    std::string canonical;
    for (int left = value; left > 0;) {
        for (const auto& k : kCanonical) {
            if (k.value <= left) {
                canonical += k.text;
                left -= k.value;
                break;
            }
        }
    }
    return canonical == w ? value : 0;
}

std::string lowerCase(const std::string& word) {
    std::vector<char> out(word.size() * 2 + 8);
    if (jx_utf8_strtolower(word.c_str(), out.data(), (unsigned long)out.size()) == nullptr)
        return word;
    return std::string(out.data());
}

bool isPageWord(const std::string& word) {
    return std::any_of(std::begin(kPageWords), std::end(kPageWords),
                       [&](const char* w) { return word == w; });
}

float bottomUp(float y, float height) {
    return height - y;
}

} // namespace

JXDocxFootText JXDocxReadFootText(const std::string& utf8) {
    // Tokens: numerals, letter words and signs, in the order of the text.
    struct Token {
        enum Kind { Numeral, Word, Sign } kind;
        std::string text;
        double value = 0;
        std::vector<uint32_t> letters;
    };
    std::vector<Token> tokens;
    // A blank ends the token before it.
    bool blank = false;
    auto open = [&](Token::Kind kind) {
        if (blank || tokens.empty() || tokens.back().kind != kind)
            tokens.push_back(Token{kind, kind == Token::Numeral ? "#" : "", 0, {}});
        blank = false;
        return &tokens.back();
    };
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        uint32_t cps[4];
        int n = 0;
        uint32_t cp = jx_decode_utf8(&p);
        if (cp == 0)
            break;
        n = PDXArabicFormLetters(cp, cps, 4);
        if (n == 0) {
            cps[0] = cp;
            n = 1;
        }
        for (int k = 0; k < n; k++) {
            uint32_t c = cps[k];
            if (JXIsDigit(c)) {
                // A digit's value is its place in its script's run of ten (every script's
                // digits are runs of ten from zero, in order).
                uint32_t zero = c;
                while (zero > 0 && JXIsDigit(zero - 1))
                    zero--;
                Token* t = open(Token::Numeral);
                t->value = t->value * 10 + (int)((c - zero) % 10);
            } else if (JXIsLetter(c) || (JXIsCombiningMark(c) && !blank && !tokens.empty() &&
                                         tokens.back().kind == Token::Word)) {
                Token* t = open(Token::Word);
                jx_utf8_append(t->text, c);
                t->letters.push_back(c);
            } else if (c == ' ' || c == 0xA0 || c == '\t' || c == 0x3000) {
                blank = true;
            } else {
                std::string sign;
                jx_utf8_append(sign, c);
                tokens.push_back(Token{Token::Sign, sign, 0, {}});
                blank = false;
            }
        }
    }
    // Words that are numerals: roman ones, and a short Arabic word that is all the text says.
    size_t words = 0, numerals = 0;
    for (const Token& t : tokens) {
        words += t.kind == Token::Word;
        numerals += t.kind == Token::Numeral;
    }
    for (Token& t : tokens) {
        if (t.kind != Token::Word)
            continue;
        if (int roman = romanValue(t.text)) {
            t.kind = Token::Numeral;
            t.value = roman;
        } else if (words == 1 && numerals == 0 && t.letters.size() <= kAbjadLettersMax) {
            double value = 0;
            for (uint32_t c : t.letters)
                value = abjadValue(c) > 0 && value >= 0 ? value + abjadValue(c) : -1;
            if (value > 0) {
                t.kind = Token::Numeral;
                t.value = value;
            }
        }
    }
    JXDocxFootText text;
    for (const Token& t : tokens) {
        if (t.kind == Token::Numeral) {
            text.key += '#';
            text.numbers.push_back(t.value);
        } else if (t.kind == Token::Word) {
            std::string lower = lowerCase(t.text);
            text.key += lower;
            text.words.push_back(lower);
        } else {
            text.key += t.text;
            text.signs += t.text;
        }
    }
    return text;
}

JXDocxPageNumber JXDocxPageNumberOf(const std::string& utf8) {
    JXDocxFootText text = JXDocxReadFootText(utf8);
    if (text.numbers.empty())
        return JXDocxPageNumber::None;
    if (text.words.empty()) {
        // "7" alone; "- 7 -", "3 / 12", "3 | 12"; numbers set apart by blanks are a scale.
        if (text.numbers.size() == 1 && text.signs.empty())
            return JXDocxPageNumber::Bare;
        bool pageSigns = !text.signs.empty();
        for (const char* p = text.signs.c_str(); *p && pageSigns;) {
            uint32_t c = jx_decode_utf8(&p);
            pageSigns = c == '-' || c == '/' || c == '|' || c == 0x2013 || c == 0x2014 ||
                        c == 0x2212 || c == 0xB7 || c == 0x2022;
        }
        return pageSigns ? JXDocxPageNumber::Worded : JXDocxPageNumber::None;
    }
    if (std::all_of(text.words.begin(), text.words.end(), isPageWord))
        return JXDocxPageNumber::Worded;
    // "Seite 3 von 12", "Página 3 de 12": a word, the page, a word, the count.
    bool form = text.numbers.size() == 2 && text.words.size() == 2 &&
                text.numbers[0] <= text.numbers[1] && text.key.find("#") != 0 &&
                text.key.back() == '#';
    return form ? JXDocxPageNumber::Worded : JXDocxPageNumber::None;
}

void JXDocxPageFootSurvey::noteBody(const char* text, size_t length) {
    // FNV-1a over the texts' bytes.
    for (size_t i = 0; i < length; i++) {
        bodyPrint ^= (unsigned char)text[i];
        bodyPrint *= 1099511628211ull;
    }
}

JXDocxPageFeet::JXDocxPageFeet(int pageCount) : pages_((size_t)std::max(0, pageCount)) {}

void JXDocxPageFeet::keep(int order, const JXDocxPageFootSurvey& survey) {
    if (order < 1 || (size_t)order > pages_.size())
        return;
    Page& page = pages_[(size_t)order - 1];
    page.width = survey.width;
    page.height = survey.height;
    page.bodyPrint = survey.bodyPrint;
    page.parts = partsOf(survey);
    page.bars = survey.bars;
    page.barRecurs.assign(page.bars.size(), false);
    page.surveyed = true;
}

std::vector<JXDocxPageFeet::Part> JXDocxPageFeet::partsOf(const JXDocxPageFootSurvey& survey) {
    std::vector<const JXDocxFootGlyph*> glyphs;
    for (const JXDocxFootGlyph& g : survey.glyphs)
        glyphs.push_back(&g);
    std::stable_sort(
        glyphs.begin(), glyphs.end(),
        [](const JXDocxFootGlyph* a, const JXDocxFootGlyph* b) { return a->top < b->top; });
    // Rows: glyphs that overlap the row's band by half the lower height.
    std::vector<std::vector<const JXDocxFootGlyph*>> rows;
    float top = 0, bottom = 0;
    for (const JXDocxFootGlyph* g : glyphs) {
        float h = std::min(g->bottom - g->top, bottom - top);
        if (!rows.empty() &&
            std::min(g->bottom, bottom) - std::max(g->top, top) >= kRowOverlapShare * h) {
            rows.back().push_back(g);
            bottom = std::max(bottom, g->bottom);
            continue;
        }
        rows.emplace_back(1, g);
        top = g->top;
        bottom = g->bottom;
    }
    std::vector<Part> parts;
    for (auto& row : rows) {
        std::stable_sort(
            row.begin(), row.end(),
            [](const JXDocxFootGlyph* a, const JXDocxFootGlyph* b) { return a->left < b->left; });
        std::string text;
        JXRect box{};
        float right = 0;
        auto close = [&]() {
            if (!text.empty())
                parts.push_back(Part{box, JXDocxReadFootText(text)});
            text.clear();
        };
        for (const JXDocxFootGlyph* g : row) {
            JXRect r{{g->left, g->top}, {g->right - g->left, g->bottom - g->top}};
            if (!text.empty() && g->left - right > kPartGapEm * g->em)
                close();
            if (text.empty()) {
                box = r;
                right = g->right;
            } else {
                if (g->left - right > kWordGapEm * g->em)
                    text += ' ';
                box = JXRectUnion(box, r);
                right = std::max(right, g->right);
            }
            text += g->text;
        }
        close();
    }
    return parts;
}

bool JXDocxPageFeet::twoPages(size_t i, size_t j) const {
    return i != j && pages_[i].surveyed && pages_[j].surveyed &&
           pages_[i].bodyPrint != pages_[j].bodyPrint;
}

bool JXDocxPageFeet::knows(int order) const {
    if (order < 1 || (size_t)order > pages_.size())
        return false;
    std::call_once(settled_, [this] { settle(); });
    return pages_[(size_t)order - 1].known;
}

bool JXDocxPageFeet::samePlace(const Page& pi, const Part& a, const Page& pj, const Part& b) const {
    float tolerance =
        std::max(kFootPlaceMin, kFootPlaceShare * std::min(a.box.size.height, b.box.size.height));
    float aTop = bottomUp(a.box.origin.y, pi.height), bTop = bottomUp(b.box.origin.y, pj.height);
    float aBottom = bottomUp(a.box.origin.y + a.box.size.height, pi.height);
    float bBottom = bottomUp(b.box.origin.y + b.box.size.height, pj.height);
    if (std::fabs(aTop - bTop) > tolerance || std::fabs(aBottom - bBottom) > tolerance)
        return false;
    // Across, from the page's middle: pages of two widths centre their feet alike.
    float aLeft = a.box.origin.x - pi.width / 2, bLeft = b.box.origin.x - pj.width / 2;
    float aRight = aLeft + a.box.size.width, bRight = bLeft + b.box.size.width;
    return std::min(aRight, bRight) > std::max(aLeft, bLeft);
}

// Numerals alone (a page number, "3 / 16") recur where they count up: the first numeral that
// differs is larger on the later page. A chart's scale drawn alike on two slides does not.
bool JXDocxPageFeet::countsUp(const Part& a, int i, const Part& b, int j) {
    if (!a.text.words.empty())
        return true;
    const std::vector<double>& x = a.text.numbers;
    const std::vector<double>& y = b.text.numbers;
    for (size_t k = 0; k < x.size() && k < y.size(); k++) {
        if (x[k] != y[k])
            return (y[k] > x[k]) == (j > i);
    }
    return false;
}

void JXDocxPageFeet::settle() const {
    // A page is known where another surveyed page has other text.
    std::map<uint64_t, size_t> prints;
    size_t surveyed = 0;
    for (const Page& page : pages_) {
        if (page.surveyed) {
            prints[page.bodyPrint]++;
            surveyed++;
        }
    }
    for (Page& page : pages_)
        page.known = page.surveyed && prints[page.bodyPrint] < surveyed;
    // The parts of every page by their words, in page order.
    std::map<std::string, std::vector<std::pair<int, size_t>>> byKey;
    for (size_t i = 0; i < pages_.size(); i++)
        for (size_t k = 0; k < pages_[i].parts.size(); k++)
            if (!pages_[i].parts[k].text.key.empty())
                byKey[pages_[i].parts[k].text.key].emplace_back((int)i, k);
    for (auto& entry : byKey) {
        const std::vector<std::pair<int, size_t>>& list = entry.second;
        for (size_t n = 0; n < list.size(); n++) {
            int i = list[n].first;
            Part& a = pages_[(size_t)i].parts[list[n].second];
            // The nearest pages first, outwards both ways.
            size_t asked = 0;
            for (size_t step = 1; !a.recurs && asked < kFootCandidatesMax; step++) {
                bool any = false;
                for (int side : {-1, 1}) {
                    long m = (long)n + side * (long)step;
                    if (m < 0 || m >= (long)list.size())
                        continue;
                    any = true;
                    asked++;
                    int j = list[(size_t)m].first;
                    const Part& b = pages_[(size_t)j].parts[list[(size_t)m].second];
                    if (twoPages((size_t)i, (size_t)j) &&
                        samePlace(pages_[(size_t)i], a, pages_[(size_t)j], b) &&
                        countsUp(a, i, b, j))
                        a.recurs = true;
                }
                if (!any)
                    break;
            }
        }
    }
    // Bars of one shape on two pages, the nearest pages first.
    for (size_t i = 0; i < pages_.size(); i++) {
        Page& page = pages_[i];
        for (size_t k = 0; k < page.bars.size(); k++) {
            for (size_t step = 1; !page.barRecurs[k] && step <= kFootCandidatesMax; step++) {
                for (long j : {(long)i - (long)step, (long)i + (long)step}) {
                    if (j >= 0 && j < (long)pages_.size() && twoPages(i, (size_t)j) &&
                        hasBar(pages_[(size_t)j], page, page.bars[k]))
                        page.barRecurs[k] = true;
                }
            }
        }
    }
}

// Whether the page has a bar of the shape of the other page's at its place.
bool JXDocxPageFeet::hasBar(const Page& page, const Page& other, const JXRect& bar) {
    auto near = [](float a, float b) { return std::fabs(a - b) <= kFootBarTolerance; };
    return std::any_of(page.bars.begin(), page.bars.end(), [&](const JXRect& r) {
        return near(r.origin.x, bar.origin.x) && near(r.size.width, bar.size.width) &&
               near(r.size.height, bar.size.height) &&
               near(bottomUp(r.origin.y, page.height), bottomUp(bar.origin.y, other.height));
    });
}

bool JXDocxPageFeet::recursAt(int order, JXRect box) const {
    if (!knows(order))
        return false;
    const Page& page = pages_[(size_t)order - 1];
    for (const Part& part : page.parts) {
        if (part.recurs && JXRectIntersectsRect(part.box, box))
            return true;
    }
    // Text on a bar that recurs: a slide's foot bar, whatever its text says.
    JXPoint middle{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    for (size_t k = 0; k < page.bars.size(); k++) {
        if (page.barRecurs[k] && JXRectContainsPoint(page.bars[k], middle))
            return true;
    }
    return false;
}
