// The installed-font questions a page's runs ask while they are fitted to the fonts Word will
// use, answered once per distinct question. The font book answers each under a global lock,
// which every worker took once per glyph; one page's runs share a few fonts and sizes, and so
// do a document's pages. An instance belongs to one thread; the font list is built once per
// process, so the answers never change. The names asked about stay at their address with the
// same text for the life of the answers (interned names, literals or the answers' own), so an
// address asked about last answers again without comparing the text.
#pragma once

#include "foundation/jx_alloc.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <sys/mman.h>
#include <type_traits>
#include <unordered_map>
#include <vector>

class JXString;

// A table of n slots that read as all zero bytes (an empty slot) until written, taken from the
// system as pages never touched: a thread's fit tables are half a megabyte, a short run fills
// few of their slots, and zeroing them all and faulting every page in cost a share of a
// one-page conversion.
template <typename T> class JXDocxZeroedSlots {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "slots are plain data");

public:
    explicit JXDocxZeroedSlots(size_t n) : bytes_(n * sizeof(T)) {
        void* p = jx_allocation_fails() ? MAP_FAILED
                                        : mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            jx_throw_memory_ran_out();
        slots_ = static_cast<T*>(p);
    }
    ~JXDocxZeroedSlots() { munmap(slots_, bytes_); }
    JXDocxZeroedSlots(const JXDocxZeroedSlots&) = delete;
    JXDocxZeroedSlots& operator=(const JXDocxZeroedSlots&) = delete;
    T& operator[](size_t i) { return slots_[i]; }

private:
    T* slots_ = nullptr;
    size_t bytes_;
};

// The fit of a run of one ASCII glyph that JXDocxFontAnswers keeps. Floats are keyed by their
// bits. A cache line each, so that a lookup loads one.
struct alignas(64) JXDocxGlyphFit {
    // The names' addresses, then the bits of the size and text width, of the space and blank
    // widths, and of the inside spacing with the glyph and the weight above them. A key holds a
    // glyph, so the zero key of an empty slot matches none.
    uint64_t key[5] = {};
    // The fit: whether the run took the replacement's names, and its new measures.
    bool replaced = false;
    float textWidth = 0, spacing = 0, fontSize = 0, spaceWidth = 0, pdfSpaceWidth = 0;
};

// The fit of a run of a short text of more than one byte (a word joined from its glyphs) that
// JXDocxFontAnswers keeps: the key of a glyph fit with the text's length where the glyph stands
// and no inside spacing (the spacing is worked out from the run's own), then the text's bytes,
// zero-padded. A key holds a length of two or more, so the zero key of an
// empty slot matches none. Aligned so that a lookup loads two cache lines, not three.
struct alignas(32) JXDocxWordFit {
    static constexpr size_t kMaxText = 32;
    uint64_t key[5] = {};
    uint64_t text[kMaxText / 8] = {};
    bool replaced = false;
    float textWidth = 0, spacing = 0, fontSize = 0, spaceWidth = 0, pdfSpaceWidth = 0;
};

class JXDocxFontAnswers {
public:
    // The calling thread's answers, kept from page to page: asking again on each page cost as
    // much as the fitting itself. Emptied here once they hold many widths, so call it where
    // no answer handed out (a Choice) is still in use.
    static JXDocxFontAnswers& ForThisThread();
    JXDocxFontAnswers() : glyphFits(kGlyphFits), wordFits(kWordFits) {}

    // Whether the font is installed (fullMatch: under its whole name).
    bool exists(const char* font, bool fullMatch);
    // The installed face the rules declare metric-compatible with the font; "" for none.
    const std::string& metricCompatible(const char* font);
    // The text's width set in the installed font at the size; 0 when it cannot be measured.
    float width(const char* font, float size, bool bold, JXString* text);

    // What fitting a run to the installed fonts asks apart from its text, for one run
    // property's font, replacement (interned names), size and weight. Neighbouring runs
    // nearly always share them, so the answers are kept for the last properties asked about;
    // each is asked of the maps above only when a run first needs it, as the run would. A
    // choice handed out stays valid until the next call of choice().
    struct Choice {
        const char* font = nullptr;
        const char* replacement = nullptr;
        float size = 0;
        bool bold = false;
        bool valid = false;
        // The font under its whole name, and its metric-compatible face (when not installed).
        bool fontInstalled = false;
        const std::string* alias = nullptr;
        // -1 until asked, then 0 or 1.
        signed char replacementInstalled = -1;
        // A blank's width in the font, in its metric-compatible face and in the replacement;
        // known once the matching flag is set.
        float fontBlank = 0, aliasBlank = 0, replacementBlank = 0;
        bool fontBlankKnown = false, aliasBlankKnown = false, replacementBlankKnown = false;
        // The face readers set the font in (Arial for no name): whether it is installed under
        // its whole name (-1 until asked) and its metric-compatible face (null until asked).
        signed char readerInstalled = -1;
        const std::string* readerAlias = nullptr;
    };
    Choice& choice(const char* font, const char* replacement, float size, bool bold);
    // The text's width in the face readers set the choice's font in: the font itself where it
    // is installed and measures the text, else its metric-compatible face; 0 for neither.
    float readerWidth(Choice& c, JXString* text);
    bool replacementInstalled(Choice& c);
    float fontBlank(Choice& c);
    float aliasBlank(Choice& c);
    float replacementBlank(Choice& c);

    // The fit of a run of one ASCII glyph (JXDocxGlyphFit above), which reads nothing but its
    // key: a page's glyphs repeat a few letters in a few fonts, sizes and widths, so each
    // distinct one is fitted once.
    using GlyphFit = JXDocxGlyphFit;
    // The slot of the key: found when it holds the key's fit; otherwise the caller fills it,
    // replacing the fit of another key that fell on it. Inline: asked for every glyph.
    GlyphFit& glyphFit(const uint64_t (&key)[5], bool* found) {
        GlyphFit& slot = glyphSlot(key);
        *found = slot.key[0] == key[0] && slot.key[1] == key[1] && slot.key[2] == key[2] &&
                 slot.key[3] == key[3] && slot.key[4] == key[4];
        return slot;
    }
    // Only the slot, for its load to be started ahead: a page's runs leave few of the slots
    // in the cache, and a run's fit waits for its slot.
    GlyphFit& glyphSlot(const uint64_t (&key)[5]) {
        constexpr uint64_t kMix1 = 0x9E3779B97F4A7C15ull, kMix2 = 0xC2B2AE3D27D4EB4Full;
        uint64_t h = (key[0] ^ key[2]) * kMix1 + (key[1] ^ key[3] ^ key[4]) * kMix2;
        return glyphFits[(size_t)(h >> 53) & (kGlyphFits - 1)];
    }

    // The same for a run of a word (JXDocxWordFit above): the words of a page repeat in their
    // fonts, and each repeat measured with the same widths is fitted once. The slot of the key
    // and text, whose own the caller compares with them.
    using WordFit = JXDocxWordFit;
    WordFit& wordSlot(const uint64_t (&key)[5], const uint64_t (&text)[WordFit::kMaxText / 8]) {
        constexpr uint64_t kMix1 = 0x9E3779B97F4A7C15ull, kMix2 = 0xC2B2AE3D27D4EB4Full;
        uint64_t t = text[0] ^ (text[1] * kMix2) ^ (text[2] * kMix1) ^ text[3];
        uint64_t h = (key[0] ^ key[2] ^ t) * kMix1 + (key[1] ^ key[3] ^ key[4]) * kMix2;
        h ^= h >> 29;
        h *= kMix1;
        return wordFits[(size_t)(h >> 52) & (kWordFits - 1)];
    }

private:
    float blankWidth(const char* font, float size, bool bold);
    // Direct-mapped: a fit stays until another key's takes its slot.
    static constexpr size_t kGlyphFits = 2048;
    JXDocxZeroedSlots<GlyphFit> glyphFits;
    static constexpr size_t kWordFits = 4096;
    JXDocxZeroedSlots<WordFit> wordFits;
    // Runs in a row mostly share their font: the last answer is checked before the maps.
    struct Last {
        std::string name;
        const char* address = nullptr;
        bool valid = false;
        bool exists = false;
        const std::string* alias = nullptr;
    };
    Last lastExists[2], lastAlias;
    std::unordered_map<std::string, bool> existing[2];
    // Node-based: the answers' addresses stay put as the map grows.
    std::unordered_map<std::string, std::string> aliases;
    // Widths by font, size (its bits) and weight, then by text: a run's text is hashed
    // without its font, and the font's table is found once for the runs that share it.
    struct WidthTable {
        std::string font;
        // The address the font was last asked under.
        const char* address = nullptr;
        float size = 0;
        bool bold = false;
        // Names the table in shortWidths; never given to another table of the answers.
        uint32_t id = 0;
        // The face the font book measures the font in, found at the first width measured.
        bool faceKnown = false, hasFace = false;
        int faceIndex = 0;
        std::string faceFile;
        // Texts too long for shortWidths.
        std::unordered_map<std::string, float> byText;
        // Most runs asked about are one ASCII glyph: their widths by the byte, without a
        // hash; known where the flag is set.
        float ascii[128] = {};
        bool asciiKnown[128] = {};
    };
    WidthTable& widthTable(const char* font, float size, bool bold);
    // The text's width in the table's font, from the face.
    float measure(WidthTable& table, JXString* text);
    std::unordered_map<std::string, WidthTable> widthTables;
    WidthTable* lastWidths = nullptr;
    uint32_t lastTableId = 0;
    // Widths kept in all the tables.
    size_t widthCount = 0;
    // The widths of words (texts of fewer than kShortText bytes) of all the tables: a page
    // asks for thousands, and a node of a map per word, found through a bucket, cost a cache
    // miss or two on each question. Sets of two slots, one cache line each; a new width takes
    // the older slot of its set. Fixed in size, so never emptied: a slot of a table that is
    // gone matches nothing.
    static constexpr size_t kShortText = 24;
    struct ShortWidth {
        // The length, then the bytes, zero-padded.
        uint64_t text[3];
        // The table's id; 0 in an empty slot.
        uint32_t table;
        float width;
    };
    struct alignas(64) ShortWidthSet {
        ShortWidth slot[2];
    };
    static constexpr size_t kShortWidthSets = 8192;
    std::vector<ShortWidthSet> shortWidths;
    std::string key;
    // The choices of the last few properties: a line's runs switch between a few fonts and
    // weights. The one asked last is tried first; a new one replaces the oldest.
    static constexpr int kChoices = 8;
    Choice choices_[kChoices];
    int lastChoice_ = 0, oldestChoice_ = 0;
};
