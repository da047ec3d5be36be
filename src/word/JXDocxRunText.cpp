#include "word/JXDocxRunText.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXArray.h"
#include "foundation/JXCopyShort.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "foundation/jx_utf8.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxFontAnswers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <typeinfo>
#include <utility>

namespace {

// Duplicate text drawn twice (fake bold, shadows): left edges and baselines this close.
constexpr float kDuplicateXTolerance = 1.5f;
constexpr float kDuplicateBaseTolerance = 1.0f;
// Share of the narrower run's width that a copy may be moved by and still be one drawing.
constexpr float kDuplicateWidthShare = 0.5f;
// A copy in another colour starts within this of the first drawing, both ways (points).
constexpr float kOverprintTolerance = 0.5f;

const char* const kSymbolFontWords[] = {"Symbol", "Wingdings", "Webdings", "Dingbats", "Marlett"};

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* chars(JXString* s) {
    return s != nullptr && s->buffer != nullptr ? s->buffer : "";
}

// Copies the n (at most 32) bytes of a short text into zeroed key words without a call: the
// memos key thousands of words a page.
inline void copyShortText(void* to, const char* from, size_t n) {
    char* d = static_cast<char*>(to);
    if (n > 16) {
        JXCopyShort(d, from, 16);
        JXCopyShort(d + 16, from + 16, (int64_t)n - 16);
    } else {
        JXCopyShort(d, from, (int64_t)n);
    }
}

JXDocxRunText* textAt(JXArray* a, long i) {
    return static_cast<JXDocxRunText*>(a->slots[i]);
}

// Trailing white-space characters of the text.
int trailingBlanks(JXString* s) {
    const char* t = chars(s);
    int n = 0;
    for (long i = static_cast<long>(strlen(t)) - 1; i >= 0 && isBlankByte(t[i]); i--) {
        n++;
    }
    return n;
}

// How far a metric-compatible face's width of a run may stray from the page's width of it:
// rounding and kerning pairs, not another design.
constexpr float kMetricAgreement = 0.03f;

// Whether the UTF-8 text may hold a conjoining vowel or final jamo: only their lead bytes are
// looked for, so that the many texts without Hangul cost one pass over their bytes.
bool mayHoldJamo(const char* t, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if ((unsigned char)t[i] == 0xE1 || (unsigned char)t[i] == 0xED)
            return true;
    return false;
}

// Conjoining vowel and final jamo after a Hangul letter: the reader's face shapes them with
// that letter into one syllable, as wide as one letter, where the face's table gives each
// of them a letter's width of its own. Old Hangul spells its syllables so.
template <class Each> void eachJamoShaped(const char* t, Each each) {
    uint32_t before = 0;
    while (*t != '\0') {
        uint32_t cp = jx_decode_utf8(&t);
        each(cp, JXIsJamoVowelOrFinal(cp) && JXIsHangul(before));
        before = cp;
    }
}

// The text a face measures as the reader sets it: without the jamo shaped into the syllable
// before them. Null when nothing is left out.
JXString* shapedForMeasure(JXString* text) {
    const char* t = text != nullptr ? text->UTF8String() : nullptr;
    if (t == nullptr || !mayHoldJamo(t, text->byteLength))
        return nullptr;
    std::string kept;
    bool dropped = false;
    eachJamoShaped(t, [&](uint32_t cp, bool shaped) {
        if (shaped)
            dropped = true;
        else
            jx_utf8_append(kept, cp);
    });
    return dropped ? new JXString(-1, kept.c_str()) : nullptr;
}

// The characters a reader spaces a run's text by: its code points, less the jamo shaped into
// the syllable before them.
long spacedLength(JXString* text) {
    long length = text->length();
    const char* t = text->UTF8String();
    if (t == nullptr || !mayHoldJamo(t, text->byteLength))
        return length;
    eachJamoShaped(t, [&](uint32_t, bool shaped) { length -= shaped ? 1 : 0; });
    return length;
}

float widthOf(const char* font, float size, bool bold, JXString* text) {
    JXString* shaped = shapedForMeasure(text);
    JXString* name = new JXString(-1, font);
    float w = JXPDFFontUtilities::SystemFont_GetFontWidthForString(name, size, bold,
                                                                  shaped ? shaped : text);
    name->release();
    if (shaped != nullptr)
        shaped->release();
    return w;
}

// The installed-font look-up on the name itself: asked for every run, mostly of a font that
// is not installed, where a string made for the question cost more than the cached answer.
// Names of fewer than two characters are never found, as for the string form.
bool fontExists(const char* font, bool fullMatch) {
    // Eight bytes or more are at least two characters however they are encoded.
    size_t bytes = strlen(font);
    if (bytes < 2 || (bytes < 8 && jx_utf8_length(font, (int64_t)bytes) < 2)) {
        return false;
    }
    return findFontMatchName(font, nullptr, fullMatch, nullptr, nullptr, nullptr, nullptr);
}

// Without answers for the page, each question goes to the font book.
bool fontExists(JXDocxFontAnswers* answers, const char* font, bool fullMatch) {
    return answers != nullptr ? answers->exists(font, fullMatch) : fontExists(font, fullMatch);
}

float widthOf(JXDocxFontAnswers* answers, const char* font, float size, bool bold, JXString* text) {
    return answers != nullptr ? answers->width(font, size, bold, text)
                              : widthOf(font, size, bold, text);
}

// The face the rules declare metric-compatible with the font; empty when there is none.
std::string metricCompatibleName(JXDocxFontAnswers* answers, const char* font) {
    if (answers != nullptr)
        return answers->metricCompatible(font);
    JXString* name = new JXString(-1, font);
    JXString* found = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(name);
    name->release();
    return found != nullptr && found->UTF8String() != nullptr ? found->UTF8String() : "";
}

// The width of the text in the face readers set a font in: the font itself where it is
// installed and measures the text, else the face the rules declare metric-compatible with it
// (Liberation Sans for Arial); 0 when neither measures it.
float readerFaceWidth(JXDocxFontAnswers* answers, const char* font, float size, bool bold,
                      JXString* text) {
    if (fontExists(answers, font, true)) {
        float w = widthOf(answers, font, size, bold, text);
        if (w > 0)
            return w;
    }
    if (answers != nullptr) {
        // The answers' own copy: no string made per run, and an address that stays.
        const std::string& alias = answers->metricCompatible(font);
        return alias.empty() ? 0 : answers->width(alias.c_str(), size, bold, text);
    }
    std::string alias = metricCompatibleName(answers, font);
    return alias.empty() ? 0 : widthOf(answers, alias.c_str(), size, bold, text);
}

} // namespace

JXDocxFontAnswers& JXDocxFontAnswers::ForThisThread() {
    // A page asks for a few hundred new widths: a thread's widths stay few beside its page,
    // as the workers together must stay within their memory (each width about 70 bytes, some
    // 600 KB a thread at most), yet enough for a manual's run of pages, whose words were
    // measured again after each emptying: a fifth more often at half as many. The answers
    // about names are kept: they are few, and finding a metric-compatible face asks
    // Fontconfig at length.
    constexpr size_t kMaxWidths = 8192, kMaxTables = 64;
    thread_local JXDocxFontAnswers answers;
    if (answers.widthCount > kMaxWidths || answers.widthTables.size() > kMaxTables) {
        answers.lastWidths = nullptr;
        answers.widthTables.clear();
        answers.widthCount = 0;
    }
    return answers;
}

bool JXDocxFontAnswers::exists(const char* font, bool fullMatch) {
    Last& last = lastExists[fullMatch ? 1 : 0];
    if (last.valid && (last.address == font || last.name == font)) {
        last.address = font;
        return last.exists;
    }
    auto& known = existing[fullMatch ? 1 : 0];
    key.assign(font);
    auto it = known.find(key);
    if (it == known.end())
        it = known.emplace(key, fontExists(font, fullMatch)).first;
    last.name = key;
    last.address = font;
    last.valid = true;
    last.exists = it->second;
    return it->second;
}

const std::string& JXDocxFontAnswers::metricCompatible(const char* font) {
    if (lastAlias.valid && (lastAlias.address == font || lastAlias.name == font)) {
        lastAlias.address = font;
        return *lastAlias.alias;
    }
    key.assign(font);
    auto it = aliases.find(key);
    if (it == aliases.end()) {
        JXString* name = new JXString(-1, font);
        JXString* alias = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(name);
        name->release();
        const char* found = alias != nullptr ? alias->UTF8String() : nullptr;
        it = aliases.emplace(key, found != nullptr ? found : "").first;
    }
    lastAlias.name = key;
    lastAlias.address = font;
    lastAlias.valid = true;
    lastAlias.alias = &it->second;
    return it->second;
}

JXDocxFontAnswers::WidthTable& JXDocxFontAnswers::widthTable(const char* font, float size,
                                                             bool bold) {
    WidthTable* last = lastWidths;
    if (last != nullptr && last->bold == bold && memcmp(&last->size, &size, sizeof size) == 0 &&
        (last->address == font || last->font == font)) {
        last->address = font;
        return *last;
    }
    // The size's bits, the weight and the font.
    key.assign(reinterpret_cast<const char*>(&size), sizeof size);
    key.push_back(bold ? 'b' : 'r');
    key.append(font);
    auto it = widthTables.find(key);
    if (it == widthTables.end()) {
        it = widthTables.emplace(key, WidthTable()).first;
        it->second.font = font;
        it->second.size = size;
        it->second.bold = bold;
        it->second.id = ++lastTableId;
    }
    it->second.address = font;
    lastWidths = &it->second;
    return it->second;
}

float JXDocxFontAnswers::measure(WidthTable& table, JXString* text) {
    if (!table.faceKnown) {
        JXString* name = new JXString(-1, table.font.c_str());
        table.hasFace = JXPDFFontUtilities::SystemFont_GetFontFaceForWidth(
            name, table.bold, &table.faceFile, &table.faceIndex);
        name->release();
        table.faceKnown = true;
    }
    if (!table.hasFace)
        return 0;
    JXString* shaped = shapedForMeasure(text);
    float w = JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(
        table.faceFile.c_str(), table.size, table.bold, shaped ? shaped : text, table.faceIndex);
    if (shaped != nullptr)
        shaped->release();
    return w;
}

float JXDocxFontAnswers::width(const char* font, float size, bool bold, JXString* text) {
    const char* t = text != nullptr ? text->UTF8String() : nullptr;
    if (t == nullptr)
        return widthOf(font, size, bold, text);
    WidthTable& table = widthTable(font, size, bold);
    const int64_t n = text->byteLength;
    if (n == 1 && (unsigned char)t[0] < 128) {
        unsigned char c = (unsigned char)t[0];
        if (!table.asciiKnown[c]) {
            table.ascii[c] = measure(table, text);
            table.asciiKnown[c] = true;
            widthCount++;
        }
        return table.ascii[c];
    }
    if (n >= 0 && n < (int64_t)kShortText) {
        uint64_t k[3] = {0, 0, 0};
        unsigned char* bytes = reinterpret_cast<unsigned char*>(k);
        bytes[0] = (unsigned char)n;
        memcpy(bytes + 1, t, (size_t)n);
        uint64_t h = (k[0] ^ table.id) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ k[1]) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ (h >> 32) ^ k[2]) * 0x9E3779B97F4A7C15ull;
        if (shortWidths.empty())
            shortWidths.resize(kShortWidthSets);
        ShortWidthSet& set = shortWidths[(size_t)(h >> 40) & (kShortWidthSets - 1)];
        for (int i = 0; i < 2; i++) {
            ShortWidth& s = set.slot[i];
            if (s.table == table.id && s.text[0] == k[0] && s.text[1] == k[1] &&
                s.text[2] == k[2]) {
                float w = s.width;
                if (i == 1)
                    std::swap(set.slot[0], set.slot[1]);
                return w;
            }
        }
        float w = measure(table, text);
        set.slot[1] = set.slot[0];
        set.slot[0] = ShortWidth{{k[0], k[1], k[2]}, table.id, w};
        return w;
    }
    key.assign(t, (size_t)n);
    auto it = table.byText.find(key);
    if (it == table.byText.end()) {
        it = table.byText.emplace(key, measure(table, text)).first;
        widthCount++;
    }
    return it->second;
}

JXDocxFontAnswers::Choice& JXDocxFontAnswers::choice(const char* font, const char* replacement,
                                                     float size, bool bold) {
    // Names are interned: equal texts share one pointer. The size is compared by its bits.
    auto same = [&](const Choice& c) {
        return c.valid && c.font == font && c.replacement == replacement && c.bold == bold &&
               memcmp(&c.size, &size, sizeof size) == 0;
    };
    if (same(choices_[lastChoice_]))
        return choices_[lastChoice_];
    for (int i = 0; i < kChoices; i++)
        if (same(choices_[i])) {
            lastChoice_ = i;
            return choices_[i];
        }
    lastChoice_ = oldestChoice_;
    oldestChoice_ = (oldestChoice_ + 1) % kChoices;
    Choice& c = choices_[lastChoice_];
    c = Choice{};
    c.font = font;
    c.replacement = replacement;
    c.size = size;
    c.bold = bold;
    c.valid = true;
    if (font[0] != '\0') {
        c.fontInstalled = exists(font, true);
        if (!c.fontInstalled)
            c.alias = &metricCompatible(font);
    }
    return c;
}

float JXDocxFontAnswers::readerWidth(Choice& c, JXString* text) {
    const char* face = c.font[0] != '\0' ? c.font : "Arial";
    if (c.readerInstalled < 0)
        c.readerInstalled = exists(face, true) ? 1 : 0;
    if (c.readerInstalled != 0) {
        float w = width(face, c.size, c.bold, text);
        if (w > 0)
            return w;
    }
    if (c.readerAlias == nullptr)
        c.readerAlias = &metricCompatible(face);
    return c.readerAlias->empty() ? 0 : width(c.readerAlias->c_str(), c.size, c.bold, text);
}

bool JXDocxFontAnswers::replacementInstalled(Choice& c) {
    if (c.replacementInstalled < 0)
        c.replacementInstalled = exists(c.replacement, false) ? 1 : 0;
    return c.replacementInstalled != 0;
}

float JXDocxFontAnswers::blankWidth(const char* font, float size, bool bold) {
    JXString* blank = new JXString(-1, " ");
    float w = width(font, size, bold, blank);
    blank->release();
    return w;
}

float JXDocxFontAnswers::fontBlank(Choice& c) {
    if (!c.fontBlankKnown) {
        c.fontBlank = blankWidth(c.font, c.size, c.bold);
        c.fontBlankKnown = true;
    }
    return c.fontBlank;
}

float JXDocxFontAnswers::aliasBlank(Choice& c) {
    if (!c.aliasBlankKnown) {
        c.aliasBlank = blankWidth(c.alias->c_str(), c.size, c.bold);
        c.aliasBlankKnown = true;
    }
    return c.aliasBlank;
}

float JXDocxFontAnswers::replacementBlank(Choice& c) {
    if (!c.replacementBlankKnown) {
        c.replacementBlank = blankWidth(c.replacement, c.size, c.bold);
        c.replacementBlankKnown = true;
    }
    return c.replacementBlank;
}

JXDocxRunText::JXDocxRunText() : JXDocxRunText(nullptr) {}

JXDocxRunText::JXDocxRunText(JXString* sharedLanguage) : JXDocxRunText(sharedLanguage, nullptr) {}

// The base class has set the default run property already.
JXDocxRunText::JXDocxRunText(JXString* sharedLanguage, JXString* ownText)
    : JXDocxRunText(sharedLanguage, ownText, JXDocxUtilities::defaultRProperty()) {}

namespace {

// Placed, not allocated, so that it never meets the small-block cache of any thread; its
// character count is filled at once, leaving nothing for readers to write.
alignas(JXString) unsigned char sharedLanguageBytes[sizeof(JXString)];
JXString* const sharedLanguageString = [] {
    JXString* s = ::new (static_cast<void*>(sharedLanguageBytes)) JXString(-1, "en-US");
    s->length();
    return s;
}();

JXString* languageReference(JXString* language) {
    if (language == nullptr)
        return new JXString(-1, "en-US");
    return language == sharedLanguageString ? language : language->retain();
}

} // namespace

JXString* const JXDocxRunText::sharedLanguage_ = sharedLanguageString;

JXString* JXDocxRunText::SharedLanguage() {
    return sharedLanguageString;
}

JXDocxRunText::JXDocxRunText(JXString* sharedLanguage, JXString* ownText, const JXDocx_RPr& rPr)
    : JXDocxRun(rPr), startsWithBlank(false), endsWithBlank(false),
      text(ownText != nullptr ? ownText->retain() : new JXString()), spaceWidth(0),
      pdfSpaceWidth(0), blankWidth(0), textWidth(0), insideSpacing(0), outsideSpacing(0),
      htmlSpacing(0), textBlockIndex(0), language(languageReference(sharedLanguage)),
      ShowTextIndex(0), wordLineHeight(0), textScanIndex(0), textScanLength(1) {}

JXObject* JXDocxRunText::copy() {
    JXDocxRunText* r = new JXDocxRunText();
    r->rProperty = rProperty;
    r->setRunText(text);
    if (r->language != sharedLanguageString)
        r->language->release();
    r->language = new JXString(language);
    r->spaceWidth = spaceWidth;
    r->pdfSpaceWidth = pdfSpaceWidth;
    r->blankWidth = blankWidth;
    r->textWidth = textWidth;
    r->insideSpacing = insideSpacing;
    r->faceSpacing = faceSpacing;
    r->outsideSpacing = outsideSpacing;
    r->htmlSpacing = htmlSpacing;
    r->textBlockIndex = textBlockIndex;
    r->textObject = textObject;
    r->ShowTextIndex = ShowTextIndex;
    r->startsWithBlank = startsWithBlank;
    r->endsWithBlank = endsWithBlank;
    r->afterBlank = afterBlank;
    r->wordGapBefore = wordGapBefore;
    r->wordGapFrom = wordGapFrom;
    r->inRightToLeftStretch = inRightToLeftStretch;
    r->placedWithoutAdvance = placedWithoutAdvance;
    r->onBarePaper = onBarePaper;
    r->leaning = leaning;
    r->wordLineHeight = wordLineHeight;
    r->textScanIndex = textScanIndex;
    r->textScanLength = textScanLength;
    return r;
}

JXRect JXDocxRunText::displayRect() {
    return ctmInfo.frame;
}

// ---- text and blanks ----

void JXDocxRunText::setRunText(JXString* newText) {
    if (newText != text) {
        // A new run's empty text that nobody else holds is filled in place: one object fewer
        // to make and free per glyph. Text with NUL bytes takes the copy, which keeps them.
        bool fill = newText != nullptr && text->buffer == nullptr && text->refCount.load() == 1 &&
                    (newText->buffer == nullptr ||
                     memchr(newText->buffer, '\0', (size_t)newText->byteLength) == nullptr);
        if (fill) {
            text->appendString(newText);
        } else {
            JXString* old = text;
            text = newText != nullptr ? new JXString(newText) : new JXString();
            old->release();
        }
    }
    noteBlankEnds();
}

void JXDocxRunText::noteBlankEnds() {
    const char* t = chars(text);
    // A glyph's text is most often one byte: its first is its last unless it is a NUL.
    size_t n = text->byteLength == 1 ? (t[0] != '\0' ? 1 : 0) : strlen(t);
    startsWithBlank = n > 0 && isBlankByte(t[0]);
    endsWithBlank = n > 0 && isBlankByte(t[n - 1]);
}

void JXDocxRunText::takeRunText(JXString* newText) {
    if (newText == nullptr || newText == text) {
        setRunText(newText);
        if (newText != nullptr)
            newText->release();
        return;
    }
    text->release();
    text = newText;
    const char* t = chars(text);
    size_t n = strlen(t);
    startsWithBlank = n > 0 && isBlankByte(t[0]);
    endsWithBlank = n > 0 && isBlankByte(t[n - 1]);
}

namespace {

// Two properties that differ in their colour alone: apart, so that the test that calls it
// on every pair of runs at one place keeps a small frame.
[[gnu::noinline]] bool equalButInColour(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    if (memcmp(&a.color, &b.color, sizeof a.color) == 0)
        return false;
    JXDocx_RPr recoloured = b;
    recoloured.color = a.color;
    return IsEqualRPr(a, recoloured);
}

} // namespace

int JXDocxRunText::copyKindOf(JXDocxRunText* other) {
    if (other == nullptr) {
        return 0;
    }
    // A copy drawn again for a bold effect covers most of its first drawing; a narrow glyph
    // repeated at its own advance ("ii" in small print) starts beside it and is kept. The
    // places are compared first, as most runs asked about lie apart, and a text has no
    // characters just when its first byte ends it.
    float width =
        std::min(ctmInfo.xRight - ctmInfo.xLeft, other->ctmInfo.xRight - other->ctmInfo.xLeft);
    float tolerance = std::min(kDuplicateXTolerance, width * kDuplicateWidthShare);
    float dy = std::fabs(ctmInfo.yBase - other->ctmInfo.yBase);
    float dx = std::fabs(ctmInfo.xLeft - other->ctmInfo.xLeft);
    if (!(dy <= kDuplicateBaseTolerance && dx <= tolerance)) {
        return 0;
    }
    int kind = copyKindAtPlace(other);
    // A copy in another colour lies on its first drawing; one moved by a point or so is a
    // caption drawn over a word, and both stay.
    return kind == 2 && !(dx <= kOverprintTolerance && dy <= kOverprintTolerance) ? 0 : kind;
}

int JXDocxRunText::copyKindAtPlace(JXDocxRunText* other) {
    const char* mine = chars(text);
    const char* theirs = chars(other->text);
    if (!(mine[0] != '\0' && text->byteLength != 0 && theirs[0] != '\0' &&
          other->text->byteLength != 0 && mine[0] == theirs[0] && strcmp(mine, theirs) == 0)) {
        return 0;
    }
    if (IsEqualRPr(rProperty, other->rProperty)) {
        return 1;
    }
    return equalButInColour(rProperty, other->rProperty) ? 2 : 0;
}

bool JXDocxRunText::isBankSpaceRunText() {
    if (rProperty.underline != 0 || rProperty.strike != 0) {
        return false;
    }
    const char* t = chars(text);
    if (t[0] == '\0') {
        return false;
    }
    for (; *t != '\0'; t++) {
        if (!isBlankByte(*t)) {
            return false;
        }
    }
    return true;
}

bool JXDocxRunText::isSymbolFontName() {
    // Font names are interned, one unchanging text at one address kept to the program's end:
    // the address decides the answer, and each thread keeps the answers of its recent names in
    // a few slots by address, a name that shares a slot being looked at again.
    const char* name = rProperty.fontNames[0];
    struct Answer {
        const char* name;
        bool symbol;
    };
    constexpr size_t kSlots = 64;
    thread_local Answer answers[kSlots] = {};
    Answer& slot = answers[(reinterpret_cast<uintptr_t>(name) >> 4) % kSlots];
    if (slot.name == name)
        return slot.symbol;
    bool symbol = false;
    for (const char* word : kSymbolFontWords) {
        if (strstr(name, word) != nullptr) {
            symbol = true;
            break;
        }
    }
    slot = Answer{name, symbol};
    return symbol;
}

JXRect JXDocxRunText::trimBehindTextRect() {
    JXRect r = ctmInfo.frame;
    r.size.width -= spaceWidth * static_cast<float>(trailingBlanks(text));
    return r;
}

float JXDocxRunText::addBlankSpaceTextBehind() {
    // The spacing is shared out over the characters; a zero spacing (most runs) is its own
    // share, and spares counting them unless the count is already known.
    long oldLength = -1;
    float share = 0.0f;
    if (insideSpacing != 0 || text->characterCount >= 0) {
        oldLength = text->length();
        share = oldLength > 0 ? insideSpacing / static_cast<float>(oldLength) : 0.0f;
    } else if (text->buffer != nullptr && text->buffer[0] != '\0' && text->byteLength > 0) {
        share = insideSpacing; // a zero over a positive count keeps its sign
    }
    const char* t = chars(text);
    if (text->refCount.load() == 1 && (int64_t)strlen(t) == text->byteLength) {
        // The run's own text, without NUL bytes, grows where it is, by the byte alone.
        int64_t n = text->byteLength;
        text->_resizeData(n + 1);
        text->buffer[n] = ' ';
        text->buffer[n + 1] = '\0';
        text->byteLength = n + 1;
        // An ASCII byte after the text is one more character, even after a cut sequence.
        if (oldLength >= 0)
            text->characterCount = oldLength + 1;
        startsWithBlank = isBlankByte(text->buffer[0]);
    } else {
        JXString* longer = new JXString(-1, t);
        longer->appendChars(" ");
        // The longer text is this run's own: it takes it rather than a copy.
        takeRunText(longer);
    }
    insideSpacing += share;
    textWidth += spaceWidth;
    JXPDFCTMInfo_AddSpaceBehindInPlace(&ctmInfo, spaceWidth + share);
    endsWithBlank = true;
    return spaceWidth;
}

JXDocxRunText* JXDocxRunText::splitBankSpaceRunTextBehind(bool* removed) {
    if (pdfScanLength < 2) {
        return nullptr;
    }
    if (removed != nullptr) {
        *removed = false;
    }
    if (endsWithBlank) {
        long length = text->length();
        float share = length > 0 ? insideSpacing / static_cast<float>(length) : 0.0f;
        // The trailing blank is one ASCII byte; the constructor counts bytes, not characters.
        JXString* shorter = new JXString(text, 0, static_cast<long>(text->byteLength) - 1);
        takeRunText(shorter);
        insideSpacing -= share;
        endsWithBlank = false;
        textWidth -= spaceWidth;
        ctmInfo.frame.size.width -= spaceWidth;
        ctmInfo.xRight = ctmInfo.xLeft + ctmInfo.frame.size.width;
        pdfScanLength = pdfScanLength > 1 ? pdfScanLength - 1 : 1;
        if (removed != nullptr) {
            *removed = true;
        }
    }
    return newBlankSpaceRunTextBehind();
}

JXDocxRunText* JXDocxRunText::newBlankSpaceRunTextBehind() {
    // Made as a glyph's run is, with the page's language, this run's property and placement
    // and its own blank: nothing zeroed or filled only to be replaced.
    JXDocxRunText* space = new JXDocxRunText(new JXString(1, " "), rProperty, ctmInfo);
    space->rProperty.spacing = 0;
    space->isInAnnotation = isInAnnotation;
    space->setPdfScanIndex(pdfScanIndex + pdfScanLength);
    space->pdfScanLength = 1;
    space->textBlockIndex = textBlockIndex;
    space->textObject = textObject;
    space->ShowTextIndex = ShowTextIndex;
    float right = ctmInfo.frame.origin.x + ctmInfo.frame.size.width;
    float top = ctmInfo.frame.origin.y;
    float height = ctmInfo.frame.size.height;
    space->ctmInfo.frame = JXRect{{right, top}, {spaceWidth, height}};
    space->ctmInfo.xLeft = right;
    space->ctmInfo.xRight = right + spaceWidth;
    space->ctmInfo.yTop = top;
    space->ctmInfo.yBottom = top + height;
    space->ctmInfo.topLeft = JXPoint{right, top};
    space->ctmInfo.bottomLeft = JXPoint{right, top + height};
    space->textWidth = spaceWidth;
    space->spaceWidth = spaceWidth;
    space->blankWidth = blankWidth;
    space->insideSpacing = 0;
    space->outsideSpacing = 0;
    return space;
}

// ---- arrays ----

int JXDocxRunText::UpdateRunTextArrayPDFScanIndex(JXArray* runs) {
    if (runs == nullptr) {
        return 0;
    }
    SortRunArrayByPDFScanIndex(runs);
    for (long i = 0; i < runs->count; i++) {
        textAt(runs, i)->textScanIndex = static_cast<int32_t>(i);
        textAt(runs, i)->textScanLength = 1;
    }
    return static_cast<int>(runs->count);
}

JXRect JXDocxRunText::FrameOfRunTextArray(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return JXRectZero;
    }
    JXRect u = textAt(runs, 0)->ctmInfo.frame;
    for (long i = 1; i < runs->count; i++) {
        u = JXRectUnion(u, textAt(runs, i)->ctmInfo.frame);
    }
    return u;
}

JXDocxRunText* JXDocxRunText::FindBottomAfterRunText(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXDocxRunText* best = textAt(runs, 0);
    float bestLine = best->doubleBottomLine();
    for (long i = 1; i < runs->count; i++) {
        float line = textAt(runs, i)->doubleBottomLine();
        if (line > bestLine) {
            best = textAt(runs, i);
            bestLine = line;
        }
    }
    return best;
}

JXDocxRunText* JXDocxRunText::FindMinBaseLineRunText(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXDocxRunText* best = textAt(runs, 0);
    for (long i = 1; i < runs->count; i++) {
        if (textAt(runs, i)->ctmInfo.yBase < best->ctmInfo.yBase) {
            best = textAt(runs, i);
        }
    }
    return best;
}

JXArray* JXDocxRunText::CollectSameBaseLineRunTexts(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    JXDocxRunText* first = textAt(runs, 0);
    out->addObject(first);
    for (long i = 1; i < runs->count; i++) {
        if (std::fabs(textAt(runs, i)->ctmInfo.yBase - first->ctmInfo.yBase) <
            kSameBaseLineTolerance) {
            out->addObject(textAt(runs, i));
        }
    }
    return out;
}

long JXDocxRunText::CountSameBaseLineRunTexts(JXArray* runs, long from) {
    float base = textAt(runs, from)->ctmInfo.yBase;
    long end = from + 1;
    while (end < runs->count && IsSameBaseLine(base, textAt(runs, end)->ctmInfo.yBase)) {
        end++;
    }
    return end - from;
}

JXArray* JXDocxRunText::CollectTextBoxRunTexts(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    // Gap thresholds, in space widths of the left run.
    constexpr float kOverlapShare = 0.75f; // of the left text's width
    constexpr float kSmallGapShare = 1.0f / 3.0f;
    constexpr float kOneCharGapShare = 0.5f;
    constexpr float kTabGapShare = 1.5f;
    constexpr float kNextLineShare = 1.5f; // of the em size
    JXArray* out = new JXArray();
    JXDocxRunText* left = textAt(runs, 0);
    out->addObject(left);
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* right = textAt(runs, i);
        float dy = std::fabs(right->ctmInfo.yBase - left->ctmInfo.yBase);
        float dx = right->ctmInfo.xLeft - left->ctmInfo.xRight;
        float s = left->pdfSpaceWidth;
        if (dy >= kSameBaseLineTolerance) {
            bool continues = dy < kNextLineShare * left->ctmInfo.fontSize.width &&
                             right->textScanIndex == left->textScanIndex + 1 &&
                             dx < kTabGapShare * s;
            if (!continues) {
                break;
            }
            out->addObject(right);
            left = right;
            continue;
        }
        bool spacedInside = dx < left->insideSpacing - left->faceSpacing &&
                            left->pdfSpaceWidth > dx + 0.1f && right->pdfSpaceWidth > dx + 0.1f;
        if (dx < -kOverlapShare * left->textWidth) {
            break;
        }
        if (dx < std::fmax(1.0f, s * kSmallGapShare)) {
            left->outsideSpacing += dx / 2;
            right->outsideSpacing += dx / 2;
        } else if (left->text->length() == 1 && dx < kOneCharGapShare * s) {
            left->outsideSpacing += dx;
        } else if (!(dx < kTabGapShare * s)) {
            break;
        } else if (spacedInside) {
            left->outsideSpacing += dx;
        } else if (left->endsWithBlank || right->startsWithBlank) {
            left->outsideSpacing += dx;
        } else {
            JXDocxRunText* space = left->splitBankSpaceRunTextBehind(nullptr);
            if (space != nullptr) {
                space->outsideSpacing += dx - space->textWidth;
                out->addObject(space);
                space->release();
            } else {
                float w = left->addBlankSpaceTextBehind();
                left->outsideSpacing += dx - w;
            }
        }
        out->addObject(right);
        left = right;
    }
    return out;
}

JXArray* JXDocxRunText::FindSameAnnotionRunText(JXArray* runs) {
    if (runs == nullptr || runs->count == 0) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    JXDocxRunText* first = textAt(runs, 0);
    out->addObject(first);
    for (long i = 1; i < runs->count; i++) {
        JXDocxRunText* r = textAt(runs, i);
        if (r->isInAnnotation == first->isInAnnotation &&
            r->pdfAnnotationIndex == first->pdfAnnotationIndex) {
            out->addObject(r);
        }
    }
    return out;
}

JXArray* JXDocxRunText::FindGroupSameAnnotionRunText(JXArray* runs) {
    JXArray* groups = new JXArray();
    while (runs != nullptr && runs->count > 0) {
        JXArray* group = FindSameAnnotionRunText(runs);
        for (long i = 0; i < group->count; i++) {
            runs->removeObject(group->slots[i]);
        }
        groups->addObject(group);
        group->release();
    }
    return groups;
}

// ---- fonts ----

namespace {

bool hasJoiningLetters(JXString* text) {
    const char* p = text != nullptr ? text->UTF8String() : nullptr;
    if (p == nullptr)
        return false;
    while (*p != '\0') {
        if ((unsigned char)*p < 0x80) {
            p++;
            continue;
        }
        if (JXIsArabicLetter(jx_decode_utf8(&p)))
            return true;
    }
    return false;
}

} // namespace

namespace {

// The key of a run of one ASCII glyph among the answers' glyph fits.
inline void glyphFitKey(const JXDocxRunText& run, unsigned char glyph, uint64_t (&key)[5]) {
    auto bits = [](float f) {
        uint32_t b;
        memcpy(&b, &f, sizeof b);
        return (uint64_t)b;
    };
    const JXDocx_RPr& r = run.rProperty;
    key[0] = (uint64_t)(uintptr_t)(const char*)r.fontNames[0];
    key[1] = (uint64_t)(uintptr_t)(const char*)r.replaceFontNames[0];
    key[2] = bits(r.sz) | bits(run.textWidth) << 32;
    key[3] = bits(run.spaceWidth) | bits(run.blankWidth) << 32;
    key[4] = bits(run.insideSpacing) | (uint64_t)glyph << 32 | (uint64_t)r.bold << 40 |
             (uint64_t)r.italic << 41;
}

// What fitToInstalledFonts leaves in a run, from a kept fit of a run like it; returns the
// run's pdfSpaceWidth before, as the fit does.
template <class Fit> inline float takeFit(JXDocxRunText& run, const Fit& fit) {
    float previous = run.pdfSpaceWidth;
    // As the fit works it out: the page's width at the fitted size less the face's.
    float oldSize = run.rProperty.sz;
    run.faceSpacing = run.textWidth * (oldSize > 0 ? fit.fontSize / oldSize : 1) - fit.textWidth;
    run.textWidth = fit.textWidth;
    run.rProperty.spacing = fit.spacing;
    run.insideSpacing = fit.spacing;
    run.rProperty.sz = fit.fontSize;
    run.rProperty.sizeCs = fit.fontSize;
    run.spaceWidth = fit.spaceWidth;
    run.blankWidth = fit.spaceWidth;
    run.pdfSpaceWidth = fit.pdfSpaceWidth;
    run.wordLineHeight = 0;
    if (fit.replaced)
        for (int i = 0; i < 4; i++)
            run.rProperty.fontNames[i] = run.rProperty.replaceFontNames[i];
    return previous;
}

// Keeps what a run's fit left in it.
template <class Fit> inline void keepFit(Fit& fit, const JXDocxRunText& run, bool replaced) {
    fit.replaced = replaced;
    fit.textWidth = run.textWidth;
    fit.spacing = run.rProperty.spacing;
    fit.fontSize = run.rProperty.sz;
    fit.spaceWidth = run.spaceWidth;
    fit.pdfSpaceWidth = run.pdfSpaceWidth;
}

// The key of a run of a short text among the answers' word fits, and the text's bytes. The
// inside spacing only adds to the spacing the fit leaves, (width before - width after) + inside
// spacing, and is left out of the key: a joined word's spread differs in its last bits from
// place to place, and each repeat would be fitted again.
inline void wordFitKey(const JXDocxRunText& run, uint64_t (&key)[5],
                       uint64_t (&bytes)[JXDocxWordFit::kMaxText / 8]) {
    glyphFitKey(run, (unsigned char)run.text->byteLength, key);
    key[4] &= ~(uint64_t)0xFFFFFFFFu;
    memset(bytes, 0, sizeof bytes);
    copyShortText(bytes, run.text->buffer, (size_t)run.text->byteLength);
}

// Whether optimizePropertyAtStart looks for the run among the answers' glyph fits, or else
// among their word fits.
inline bool fitsAsGlyph(const JXDocxRunText& run, const JXDocxFontAnswers* answers) {
    const char* t = run.text->buffer;
    return answers != nullptr && !run.rProperty.caps && run.text->byteLength == 1 && t != nullptr &&
           t[0] != '\0' && (unsigned char)t[0] < 0x80;
}
inline bool fitsAsWord(const JXDocxRunText& run, const JXDocxFontAnswers* answers) {
    return answers != nullptr && !run.rProperty.caps && run.text->buffer != nullptr &&
           run.text->byteLength >= 2 && run.text->byteLength <= (int64_t)JXDocxWordFit::kMaxText;
}

} // namespace

static_assert(JXDocxWordFit::kMaxText / 8 == 4, "FitAhead holds a word fit's text");

namespace {
enum FitWay : unsigned char { kFitAny, kFitGlyph, kFitWord };
}

void JXDocxRunText::prepareFit(JXDocxFontAnswers* answers, FitAhead& ahead) {
    if (fitsAsGlyph(*this, answers)) {
        glyphFitKey(*this, (unsigned char)text->buffer[0], ahead.key);
        ahead.slot = &answers->glyphSlot(ahead.key);
        ahead.way = kFitGlyph;
        __builtin_prefetch(ahead.slot);
    } else if (fitsAsWord(*this, answers)) {
        wordFitKey(*this, ahead.key, ahead.text);
        ahead.slot = &answers->wordSlot(ahead.key, ahead.text);
        ahead.way = kFitWord;
        // A slot of 96 bytes, on 32: two cache lines.
        __builtin_prefetch(ahead.slot);
        __builtin_prefetch(static_cast<const char*>(ahead.slot) + 64);
    } else {
        ahead.way = kFitAny;
    }
}

float JXDocxRunText::fitPrepared(JXDocxFontAnswers* answers, const FitAhead& ahead) {
    if (ahead.way == kFitWord)
        return fitWordIn(answers, ahead.key, ahead.text, *static_cast<JXDocxWordFit*>(ahead.slot));
    if (ahead.way == kFitAny)
        return fitAnyRun(answers);
    auto& fit = *static_cast<JXDocxGlyphFit*>(ahead.slot);
    const uint64_t* key = ahead.key;
    if (fit.key[0] == key[0] && fit.key[1] == key[1] && fit.key[2] == key[2] &&
        fit.key[3] == key[3] && fit.key[4] == key[4])
        return takeFit(*this, fit);
    return fitNewGlyph(answers, fit);
}

float JXDocxRunText::optimizePropertyAtStart(bool, JXDocxFontAnswers* answers) {
    // A run of one ASCII glyph takes the fit of a run like it when the answers know one.
    if (!fitsAsGlyph(*this, answers))
        return fitAnyRun(answers);
    uint64_t key[5];
    glyphFitKey(*this, (unsigned char)text->buffer[0], key);
    bool found = false;
    JXDocxGlyphFit& fit = answers->glyphFit(key, &found);
    if (!found)
        return fitNewGlyph(answers, fit);
    return takeFit(*this, fit);
}

__attribute__((noinline)) float JXDocxRunText::fitAnyRun(JXDocxFontAnswers* answers) {
    if (fitsAsWord(*this, answers))
        return fitWord(answers);
    bool replaced = false;
    return fitToInstalledFonts(answers, &replaced);
}

float JXDocxRunText::fitWord(JXDocxFontAnswers* answers) {
    // The fit reads no more of the text than its bytes, all of which the key holds.
    uint64_t key[5];
    uint64_t bytes[JXDocxWordFit::kMaxText / 8];
    wordFitKey(*this, key, bytes);
    return fitWordIn(answers, key, bytes, answers->wordSlot(key, bytes));
}

float JXDocxRunText::fitWordIn(JXDocxFontAnswers* answers, const uint64_t (&key)[5],
                               const uint64_t (&bytes)[4], JXDocxWordFit& fit) {
    bool found = fit.key[0] == key[0] && fit.key[1] == key[1] && fit.key[2] == key[2] &&
                 fit.key[3] == key[3] && fit.key[4] == key[4] && fit.text[0] == bytes[0] &&
                 fit.text[1] == bytes[1] && fit.text[2] == bytes[2] && fit.text[3] == bytes[3];
    if (found) {
        float entryWidth = textWidth, inside = insideSpacing;
        float previous = takeFit(*this, fit);
        // As the fit works it out, in the same order of operations.
        float spacing = entryWidth - fit.textWidth + inside;
        rProperty.spacing = spacing;
        insideSpacing = spacing;
        return previous;
    }
    bool replaced = false;
    float previous = fitToInstalledFonts(answers, &replaced);
    memcpy(fit.key, key, sizeof key);
    memcpy(fit.text, bytes, sizeof bytes);
    keepFit(fit, *this, replaced);
    return previous;
}

__attribute__((noinline)) float JXDocxRunText::fitNewGlyph(JXDocxFontAnswers* answers,
                                                           JXDocxGlyphFit& fit) {
    glyphFitKey(*this, (unsigned char)text->buffer[0], fit.key);
    bool replaced = false;
    float previous = fitToInstalledFonts(answers, &replaced);
    keepFit(fit, *this, replaced);
    return previous;
}

namespace {

// The fit of one run to the faces readers set it in, step by step: the run keeps the page's
// width of its text and takes the difference to the face's width as character spacing.
class InstalledFontFit {
public:
    InstalledFontFit(JXDocxRunText& run, JXDocxFontAnswers* answers, bool* tookReplacement)
        : run_(run), answers_(answers), tookReplacement_(tookReplacement),
          previous_(run.pdfSpaceWidth), entryWidth_(run.textWidth) {
        run.pdfSpaceWidth = run.spaceWidth;
        float oldSize = run.rProperty.sz;
        size_ = std::round(oldSize * 2.0f) / 2.0f;
        ratio_ = oldSize > 0 ? size_ / oldSize : 1.0f;
        run.textWidth = entryWidth_ * ratio_;
        pending_ = entryWidth_ - run.textWidth + run.insideSpacing;
        pageInside_ = pending_;
        // Without an installed face to measure, a blank is as wide as the PDF's own space
        // glyph: the narrowest-glyph estimate would leave the rest of each word gap as
        // spacing, on top of the full blank the reader draws.
        pendingSpace_ = (run.blankWidth > 0 ? run.blankWidth : run.spaceWidth) * ratio_;
        if (run.rProperty.caps) {
            JXString* upper = run.text->uppercaseString();
            if (upper != nullptr)
                run.setRunText(upper);
        }
        // Names never change in place: these stay as they are when the run takes the
        // replacement.
        font_ = run.rProperty.fontNames[0];
        replacement_ = run.rProperty.replaceFontNames[0];
    }

    // The same choice as withoutAnswers, with what does not depend on the text asked once for
    // the run's font, replacement, size and weight.
    float withAnswers();
    // Each question to the font book.
    float withoutAnswers();

private:
    // The run is set width wide in the face it names.
    void setWidth(float width) {
        run_.textWidth = width;
        pending_ = entryWidth_ - width + run_.insideSpacing;
    }
    void takeReplacementNames() {
        for (int i = 0; i < 4; i++)
            run_.rProperty.fontNames[i] = run_.rProperty.replaceFontNames[i];
        *tookReplacement_ = true;
    }
    // The replacement's width of the text (in regular weight when the bold face gives none)
    // where it is plausible, and the replacement's names.
    template <class WidthIn> void takeReplacement(WidthIn widthIn) {
        float w = widthIn(run_.rProperty.bold);
        if (w < 0.1f)
            w = widthIn(false);
        long length = run_.text->length();
        float limit = length > 0 ? static_cast<float>(length) * size_ * 2 : size_ * 2;
        if (w >= 0.1f && w <= limit && w > 0)
            setWidth(w);
        takeReplacementNames();
    }
    // The font the run names (Arial where it names none) that no installed face measures as
    // wide as the page: readers still set the text in the face they take for it. Where that
    // face is wider than the page's (a narrow face of a dense form), the run would run into
    // its neighbour or wrap its line, so the difference goes into the character spacing. A
    // face that sets the text narrower leaves the run as it is.
    void condenseInReaderFace() {
        float w = chosen_ != nullptr ? answers_->readerWidth(*chosen_, run_.text)
                                     : readerFaceWidth(answers_, font_[0] != '\0' ? font_ : "Arial",
                                                       size_, run_.rProperty.bold, run_.text);
        if (w > run_.textWidth * (1 + kMetricAgreement))
            setWidth(w);
    }
    // A stand-in names the run whatever faces this machine has: the face policy chose it for
    // the font's own widths. The run is measured in the stand-in where this machine sets it
    // (itself, or a face of its widths such as Liberation Serif for Times New Roman), and a
    // run of several glyphs keeps the page's width with the spacing it needs in that face. A
    // glyph's run set only in a face of its widths keeps the page's width as it is: the
    // stand-in is another design, whose difference taken for spacing would swallow the word
    // gaps between glyphs. Where nothing here sets the stand-in, the run keeps the page's
    // width.
    void takeStandIn(JXDocxFontAnswers::Choice* c);
    // The run takes the size, spacing and blank width worked out. Letters that join take
    // their width from their neighbours, so a face measures them one by one far wider than a
    // word sets them: such text keeps the page's width and no spacing squeezes it.
    float finish();

    JXDocxRunText& run_;
    JXDocxFontAnswers* answers_;
    bool* tookReplacement_;
    JXDocxFontAnswers::Choice* chosen_ = nullptr;
    float previous_, entryWidth_, size_, ratio_, pending_, pendingSpace_;
    // The spacing the page's own widths give the run, before a face's are taken.
    float pageInside_;
    const char* font_;
    const char* replacement_;
};

void InstalledFontFit::takeStandIn(JXDocxFontAnswers::Choice* c) {
    JXString* text = run_.text;
    bool bold = run_.rProperty.bold;
    if (c != nullptr ? answers_->replacementInstalled(*c)
                     : fontExists(answers_, replacement_, false)) {
        takeReplacement([&](bool b) { return widthOf(answers_, replacement_, size_, b, text); });
        float sw = 0;
        if (c != nullptr) {
            sw = answers_->replacementBlank(*c);
        } else {
            JXString* blank = new JXString(-1, " ");
            sw = widthOf(answers_, replacement_, size_, bold, blank);
            blank->release();
        }
        if (sw > 0)
            pendingSpace_ = sw;
        return;
    }
    // A family of the stand-in table: its widths are built in, whatever faces this machine
    // has or binds to the family (Fontconfig binds no face to Century Schoolbook here).
    bool italic = run_.rProperty.italic;
    auto tableWidth = [&](bool b) {
        return JXWrittenFaces::standInTextWidth(replacement_, b, italic, size_, text->buffer,
                                                (long)text->byteLength);
    };
    if (text->length() > 1 && tableWidth(bold) >= 0) {
        takeReplacement(tableWidth);
        float sw = JXWrittenFaces::standInTextWidth(replacement_, bold, italic, size_, " ", 1);
        if (sw > 0)
            pendingSpace_ = sw;
        return;
    }
    std::string face = metricCompatibleName(answers_, replacement_);
    float w = face.empty() ? 0 : widthOf(answers_, face.c_str(), size_, bold, text);
    if (w > 0 && text->length() > 1)
        takeReplacement([&](bool b) { return widthOf(answers_, face.c_str(), size_, b, text); });
    else
        takeReplacementNames();
}

float InstalledFontFit::finish() {
    if (hasJoiningLetters(run_.text)) {
        run_.textWidth = entryWidth_ * ratio_;
        pending_ = entryWidth_ - run_.textWidth + run_.insideSpacing;
    }
    JXDocx_RPr& r = run_.rProperty;
    r.spacing = pending_;
    r.sz = size_;
    r.sizeCs = size_;
    run_.spaceWidth = pendingSpace_;
    run_.blankWidth = pendingSpace_;
    run_.insideSpacing = pending_;
    run_.faceSpacing = pending_ - pageInside_;
    if (run_.pdfSpaceWidth < 0.1f)
        run_.pdfSpaceWidth = run_.spaceWidth;
    run_.wordLineHeight = 0;
    return previous_;
}

float InstalledFontFit::withAnswers() {
    JXString* text = run_.text;
    bool bold = run_.rProperty.bold;
    JXDocxFontAnswers::Choice& c = answers_->choice(font_, replacement_, size_, bold);
    chosen_ = &c;
    if (replacement_[0] != '\0' && strcmp(replacement_, font_) != 0) {
        takeStandIn(&c);
        return finish();
    }
    bool replaced = false;
    if (font_[0] != '\0' && c.fontInstalled) {
        float w = answers_->width(font_, size_, bold, text);
        if (w > 0)
            setWidth(w);
        else
            condenseInReaderFace();
        float sw = answers_->fontBlank(c);
        if (sw > 0)
            pendingSpace_ = sw;
    } else {
        bool measured = false;
        if (font_[0] != '\0' && !c.alias->empty()) {
            float w = answers_->width(c.alias->c_str(), size_, bold, text);
            if (w > 0 && std::fabs(w - run_.textWidth) <= kMetricAgreement * run_.textWidth) {
                measured = true;
                setWidth(w);
                float sw = answers_->aliasBlank(c);
                if (sw > 0)
                    pendingSpace_ = sw;
            }
        }
        replaced = !measured && replacement_[0] != '\0' && answers_->replacementInstalled(c);
        if (!measured && !replaced)
            condenseInReaderFace();
    }
    if (replaced) {
        takeReplacement([&](bool b) { return answers_->width(replacement_, size_, b, text); });
        float sw = answers_->replacementBlank(c);
        if (sw > 0)
            pendingSpace_ = sw;
    }
    return finish();
}

float InstalledFontFit::withoutAnswers() {
    if (replacement_[0] != '\0' && strcmp(replacement_, font_) != 0) {
        takeStandIn(nullptr);
        return finish();
    }
    JXString* text = run_.text;
    bool bold = run_.rProperty.bold;
    // A font that is not installed is measured in a face the rules declare metric-compatible
    // (Liberation Sans for Arial): readers set the text in it, and the name stays. Only where
    // that face sets the text as wide as the page does: a name given in place of another
    // font (Times New Roman for Computer Modern) has other widths, and the difference would
    // be taken for spacing that swallows word gaps.
    std::string measured = font_;
    if (font_[0] != '\0' && !fontExists(answers_, font_, true)) {
        measured.clear();
        std::string alias = metricCompatibleName(answers_, font_);
        if (!alias.empty()) {
            float w = widthOf(answers_, alias.c_str(), size_, bold, text);
            if (w > 0 && std::fabs(w - run_.textWidth) <= kMetricAgreement * run_.textWidth)
                measured = alias;
        }
    }
    if (!measured.empty()) {
        float w = widthOf(answers_, measured.c_str(), size_, bold, text);
        if (w > 0)
            setWidth(w);
        else
            condenseInReaderFace();
        JXString* blank = new JXString(-1, " ");
        float sw = widthOf(answers_, measured.c_str(), size_, bold, blank);
        blank->release();
        if (sw > 0)
            pendingSpace_ = sw;
    } else if (replacement_[0] != '\0' && fontExists(answers_, replacement_, false)) {
        takeReplacement([&](bool b) { return widthOf(answers_, replacement_, size_, b, text); });
        JXString* blank = new JXString(-1, " ");
        float sw = widthOf(answers_, replacement_, size_, bold, blank);
        blank->release();
        if (sw > 0)
            pendingSpace_ = sw;
    } else {
        condenseInReaderFace();
    }
    return finish();
}

} // namespace

float JXDocxRunText::fitToInstalledFonts(JXDocxFontAnswers* answers, bool* tookReplacement) {
    InstalledFontFit fit(*this, answers, tookReplacement);
    return answers != nullptr ? fit.withAnswers() : fit.withoutAnswers();
}

// ---- writing direction ----

int JXDocxTextDirection(const char* utf8) {
    return JXTextDirection(utf8);
}

bool JXDocxTextHasUnspacedScript(const char* utf8) {
    if (utf8 == nullptr)
        return false;
    const char* p = utf8;
    while (*p != '\0') {
        uint32_t cp = jx_decode_utf8(&p);
        // Korean, and Latin letters and digits set full width, part their words with spaces.
        if (JXIsHangul(cp) || (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
            (cp >= 0xFF41 && cp <= 0xFF5A))
            continue;
        if ((cp >= 0x2E80 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
            (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
            (cp >= 0x20000 && cp <= 0x3FFFF))
            return true;
    }
    return false;
}

// ---- writers ----

namespace {

// One w:r of the properties (character spacing already per character) and the text.
void writeWordRun(JXXMLFileWriter* w, JXDocx_RPr& r, const char* t, bool preserve, int direction) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("r"));
    if (direction == JXDocxRunText::kDirectionUnknown)
        direction = JXDocxTextDirection(t);
    JXDocxUtilities::WriteRProperty(r, w, direction > 0);
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("t"));
    // Word drops white space at either end of a text element unless told to keep it, which
    // would join the words on both sides of a run boundary.
    if (preserve) {
        w->writeAttribute(const_cast<char*>("xml:space"), const_cast<char*>("preserve"));
    }
    w->writeCharacters(const_cast<char*>(t));
    w->writeEndElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("t"));
    w->writeEndElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("r"));
}

} // namespace

void JXDocxRunText::writeWithXMLWriter(JXXMLFileWriter* w) {
    const char* t = chars(text);
    if (w == nullptr || t[0] == '\0') {
        return;
    }
    JXDocx_RPr r = rProperty;
    long length = spacedLength(text);
    r.spacing = length >= 2 ? outsideSpacing / static_cast<float>(length) : outsideSpacing;
    writeWordRun(w, r, t, startsWithBlank || endsWithBlank, kDirectionUnknown);
}

bool JXDocxRunText::canShareWordRunWith(JXDocxRunText* next) {
    return next != nullptr && chars(text)[0] != '\0' && chars(next->text)[0] != '\0' &&
           JXDocxUtilities::SameRPropertyKeyWithoutSpacing(rProperty, next->rProperty);
}

void JXDocxRunText::WriteRunsAsOneWithXMLWriter(JXArray* runs, long from, long to,
                                                JXXMLFileWriter* w, int direction) {
    if (w == nullptr || runs == nullptr || from >= to) {
        return;
    }
    JXDocxRunText* first = textAt(runs, from);
    if (to - from == 1) {
        if (direction == kDirectionUnknown || typeid(*first) != typeid(JXDocxRunText)) {
            first->writeWithXMLWriter(w);
            return;
        }
        // The run's own writer, with the direction the caller found.
        const char* t = chars(first->text);
        if (t[0] == '\0')
            return;
        JXDocx_RPr r = first->rProperty;
        long length = spacedLength(first->text);
        r.spacing = length >= 2 ? first->outsideSpacing / static_cast<float>(length)
                                : first->outsideSpacing;
        writeWordRun(w, r, t, first->startsWithBlank || first->endsWithBlank, direction);
        return;
    }
    std::string joined;
    double spacing = 0;
    long length = 0;
    bool preserve = false;
    for (long i = from; i < to; ++i) {
        JXDocxRunText* run = textAt(runs, i);
        joined += chars(run->text);
        spacing += run->outsideSpacing;
        length += spacedLength(run->text);
        preserve = preserve || run->startsWithBlank || run->endsWithBlank;
    }
    JXDocx_RPr r = first->rProperty;
    r.spacing = static_cast<float>(length >= 2 ? spacing / static_cast<double>(length) : spacing);
    writeWordRun(w, r, joined.c_str(), preserve, direction);
}

void JXDocxRunText::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    const char* t = chars(text);
    if (w != nullptr && t[0] != '\0') {
        w->writeCharacters(const_cast<char*>(t));
    }
}
