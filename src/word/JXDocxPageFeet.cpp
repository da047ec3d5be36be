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
// A page asks at most this many parts of the same words on the nearest other pages, and of
// the pages as near (JXDocxPageFeet::kReach).
constexpr size_t kFootCandidatesMax = (size_t)JXDocxPageFeet::kReach;
// Bars of two pages are of one shape when each side lies within this many points.
constexpr float kFootBarTolerance = 1.0f;
// A word of up to this many Arabic or Hebrew letters that is all a part says may be an abjad
// or a Hebrew numeral.
constexpr size_t kLetterNumeralMax = 3;
// Roman numerals are read up to this many letters ("xxxviii").
constexpr size_t kRomanLettersMax = 9;
// Glyphs of one row overlap by this share of the lower one's height.
constexpr float kRowOverlapShare = 0.5f;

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

// Hebrew numerals add the values of their letters, final forms as the others; the geresh and
// gershayim that mark a numeral ("י״א") add nothing.
double hebrewValue(uint32_t cp) {
    static const int kValues[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  20,  20,  30, 40,
                                  40, 50, 50, 60, 70, 80, 80, 90, 90, 100, 200, 300, 400};
    if (cp >= 0x05D0 && cp <= 0x05EA)
        return kValues[cp - 0x05D0];
    return 0;
}

bool isHebrewMark(uint32_t cp) {
    return cp == 0x05F3 || cp == 0x05F4;
}

// The value of a word of letters that each count (abjad or Hebrew), 0 for any other word.
double letterSum(const std::vector<uint32_t>& letters, double (*value)(uint32_t),
                 bool (*mark)(uint32_t)) {
    double sum = 0;
    size_t counted = 0;
    for (uint32_t c : letters) {
        if (mark != nullptr && mark(c))
            continue;
        if (value(c) <= 0)
            return 0;
        sum += value(c);
        counted++;
    }
    return counted <= kLetterNumeralMax ? sum : 0;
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
        // A blank stands before it.
        bool apart = false;
        double place = 0;
        bool joined = false;
    };
    std::vector<Token> tokens;
    // A blank ends the token before it.
    bool blank = false;
    auto open = [&](Token::Kind kind) {
        if (blank || tokens.empty() || tokens.back().kind != kind) {
            tokens.push_back(Token{kind, kind == Token::Numeral ? "#" : "", 0, {}});
            tokens.back().apart = blank;
        }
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
            bool inWord = !blank && !tokens.empty() && tokens.back().kind == Token::Word;
            if (JXIsDigit(c)) {
                // A digit's value is its place in its script's run of ten (every script's
                // digits are runs of ten from zero, in order).
                uint32_t zero = c;
                while (zero > 0 && JXIsDigit(zero - 1))
                    zero--;
                Token* t = open(Token::Numeral);
                t->value = t->value * 10 + (int)((c - zero) % 10);
            } else if (JXIsLetter(c) || (inWord && (JXIsCombiningMark(c) || isHebrewMark(c)))) {
                Token* t = open(Token::Word);
                jx_utf8_append(t->text, c);
                t->letters.push_back(c);
            } else if (c == ' ' || c == 0xA0 || c == '\t' || c == 0x3000) {
                blank = true;
            } else {
                std::string sign;
                jx_utf8_append(sign, c);
                tokens.push_back(Token{Token::Sign, sign, 0, {}});
                tokens.back().apart = blank;
                blank = false;
            }
        }
    }
    // Digits joined to digits by a point or a comma, no blank between: an amount.
    for (size_t i = 1; i + 1 < tokens.size(); i++) {
        const std::string& sign = tokens[i].text;
        bool separator = tokens[i].kind == Token::Sign &&
                         (sign == "." || sign == "," || sign == "\xd9\xab" || sign == "\xd9\xac");
        if (separator && tokens[i - 1].kind == Token::Numeral &&
            tokens[i + 1].kind == Token::Numeral && !tokens[i].apart && !tokens[i + 1].apart) {
            tokens[i - 1].joined = true;
            tokens[i + 1].joined = true;
        }
    }
    // Words that are numerals: roman ones, a Latin letter beside page words only, and a short
    // Arabic or Hebrew word that is all the text says.
    size_t words = 0, numerals = 0, pageWords = 0;
    for (const Token& t : tokens) {
        words += t.kind == Token::Word;
        numerals += t.kind == Token::Numeral;
        pageWords += t.kind == Token::Word && isPageWord(lowerCase(t.text));
    }
    for (Token& t : tokens) {
        if (t.kind == Token::Numeral)
            t.place = t.value;
        if (t.kind != Token::Word)
            continue;
        bool letter = t.letters.size() == 1 && t.letters[0] < 0x80 && numerals == 0 &&
                      pageWords > 0 && pageWords + 1 == words && !isPageWord(lowerCase(t.text));
        double place = letter ? (double)((t.letters[0] | 0x20) - 'a' + 1) : 0;
        double value = 0;
        if (int roman = romanValue(t.text))
            value = roman;
        else if (letter)
            value = place;
        else if (words == 1 && numerals == 0)
            value = t.letters.size() <= kLetterNumeralMax
                        ? letterSum(t.letters, abjadValue, nullptr)
                        : 0;
        if (value == 0 && words == 1 && numerals == 0)
            value = letterSum(t.letters, hebrewValue, isHebrewMark);
        if (value > 0) {
            t.kind = Token::Numeral;
            t.value = value;
            t.place = place > 0 ? place : value;
        }
    }
    JXDocxFootText text;
    for (const Token& t : tokens) {
        if (t.kind == Token::Numeral) {
            text.key += '#';
            text.numbers.push_back(t.value);
            text.places.push_back(t.place);
            text.joined.push_back(t.joined);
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
    page.number = survey.pageNumber > 0 ? survey.pageNumber : order;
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

// A page number counts as the pages do: from one page to a later one it rises by as many (a
// constant offset from the PDF's numbers), by fewer where pages between show none (blank
// pages, a slide's overlays), or twice as many in a PDF of spreads; a chapter's numbers may
// start again. A letter may be a roman
// numeral or the letter's place ("Page C", "Page D"): either reading counts, the same on both
// pages. A number rising faster than the pages, or an amount ("2,103.93") that changes, is
// none: a ledger's running total.
JXDocxPageFeet::Answer JXDocxPageFeet::answerOf(const Part& a, int na, const Part& b, int nb) {
    if (a.text.numbers.empty())
        return Answer::Same;
    if (na == nb)
        return Answer::None;
    int pages = std::abs(nb - na);
    bool same = false, gainsaid = false;
    for (auto reading : {&JXDocxFootText::numbers, &JXDocxFootText::places}) {
        const std::vector<double>& x = a.text.*reading;
        const std::vector<double>& y = b.text.*reading;
        size_t k = 0;
        while (k < x.size() && k < y.size() && x[k] == y[k])
            k++;
        if (k == x.size() || k == y.size()) {
            same = true;
            continue;
        }
        double rise = (y[k] - x[k]) * (nb > na ? 1 : -1);
        if (a.text.joined[k] || b.text.joined[k] || rise > kPagesOfASpread * pages) {
            gainsaid = true;
            continue;
        }
        if ((rise >= 1 && rise <= pages) || rise == kPagesOfASpread * pages)
            return Answer::Counts;
    }
    if (same)
        return a.text.words.empty() ? Answer::Repeats : Answer::Same;
    return gainsaid ? Answer::Gainsays : Answer::None;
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
    // The pages in the PDF's order: a page list may name them in another, and the pages beside
    // it that it left out come after its own.
    std::vector<size_t> inOrder(pages_.size());
    for (size_t i = 0; i < pages_.size(); i++)
        inOrder[i] = i;
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [this](size_t a, size_t b) { return pages_[a].number < pages_[b].number; });
    // The parts of every page by their words, in page order.
    std::map<std::string, std::vector<std::pair<int, size_t>>> byKey;
    for (size_t i : inOrder)
        for (size_t k = 0; k < pages_[i].parts.size(); k++)
            if (!pages_[i].parts[k].text.key.empty())
                byKey[pages_[i].parts[k].text.key].emplace_back((int)i, k);
    for (auto& entry : byKey) {
        const std::vector<std::pair<int, size_t>>& list = entry.second;
        for (size_t n = 0; n < list.size(); n++) {
            int i = list[n].first;
            Part& a = pages_[(size_t)i].parts[list[n].second];
            // The nearest pages first, outwards both ways, until a page answers with a number
            // that counts (one with the same numbers does not tell a page number from a
            // footer's date), or with the same words where the part has no numerals.
            size_t asked = 0;
            auto answered = [&a] { return a.counts || (a.recurs && a.text.numbers.empty()); };
            for (size_t step = 1; !answered() && asked < kFootCandidatesMax; step++) {
                bool any = false;
                for (int side : {-1, 1}) {
                    long m = (long)n + side * (long)step;
                    if (m < 0 || m >= (long)list.size())
                        continue;
                    int j = list[(size_t)m].first;
                    // The list is in page order: what lies beyond the reach on one side, all
                    // beyond it does too.
                    if (std::abs(pages_[(size_t)j].number - pages_[(size_t)i].number) > kReach)
                        continue;
                    any = true;
                    asked++;
                    const Part& b = pages_[(size_t)j].parts[list[(size_t)m].second];
                    if (!twoPages((size_t)i, (size_t)j) ||
                        !samePlace(pages_[(size_t)i], a, pages_[(size_t)j], b))
                        continue;
                    Answer answer =
                        answerOf(a, pages_[(size_t)i].number, b, pages_[(size_t)j].number);
                    a.recurs = a.recurs || answer == Answer::Same || answer == Answer::Counts;
                    a.repeats = a.repeats || answer == Answer::Repeats;
                    a.counts = a.counts || answer == Answer::Counts;
                    a.gainsaid = a.gainsaid || answer == Answer::Gainsays;
                }
                if (!any)
                    break;
            }
        }
        // A number a slide's overlays repeat counts where the next or the last one that
        // repeats it does.
        auto carry = [&](size_t from, size_t to) {
            Part& a = pages_[(size_t)list[from].first].parts[list[from].second];
            Part& b = pages_[(size_t)list[to].first].parts[list[to].second];
            if (a.counts && !b.counts && !a.text.numbers.empty() &&
                a.text.numbers == b.text.numbers &&
                twoPages((size_t)list[from].first, (size_t)list[to].first) &&
                samePlace(pages_[(size_t)list[from].first], a, pages_[(size_t)list[to].first], b))
                b.counts = b.recurs = true;
        };
        for (size_t n = 1; n < list.size(); n++)
            carry(n - 1, n);
        for (size_t n = list.size(); n-- > 1;)
            carry(n, n - 1);
    }
    // Bars of one shape on two pages, the nearest pages first.
    for (size_t n = 0; n < inOrder.size(); n++) {
        size_t i = inOrder[n];
        Page& page = pages_[i];
        for (size_t k = 0; k < page.bars.size(); k++) {
            for (size_t step = 1; !page.barRecurs[k] && step <= kFootCandidatesMax; step++) {
                for (long m : {(long)n - (long)step, (long)n + (long)step}) {
                    if (m < 0 || m >= (long)inOrder.size())
                        continue;
                    size_t j = inOrder[(size_t)m];
                    if (std::abs(pages_[j].number - page.number) <= kReach && twoPages(i, j) &&
                        hasBar(pages_[j], page, page.bars[k]))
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

bool JXDocxPageFeet::partRecurs(const Page& page, const Part& part) {
    if (part.recurs)
        return true;
    // Text on a bar that recurs: a slide's foot bar, whatever its text says.
    JXPoint middle{part.box.origin.x + part.box.size.width / 2,
                   part.box.origin.y + part.box.size.height / 2};
    for (size_t k = 0; k < page.bars.size(); k++) {
        if (page.barRecurs[k] && JXRectContainsPoint(page.bars[k], middle))
            return true;
    }
    return false;
}

JXDocxFootBand JXDocxPageFeet::bandIn(int order, JXRect rect) const {
    JXDocxFootBand band;
    if (!knows(order))
        return band;
    const Page& page = pages_[(size_t)order - 1];
    for (const Part& part : page.parts) {
        JXPoint middle{part.box.origin.x + part.box.size.width / 2,
                       part.box.origin.y + part.box.size.height / 2};
        if (!JXRectContainsPoint(rect, middle))
            continue;
        bool recurs = partRecurs(page, part);
        band.parts++;
        band.recurring += recurs;
        band.repeating += !recurs && part.repeats;
        band.counting += part.counts;
        band.gainsaid += !recurs && !part.repeats && part.gainsaid;
    }
    return band;
}
