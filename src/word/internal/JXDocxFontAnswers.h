// The installed-font questions a page's runs ask while they are fitted to the fonts Word will
// use, answered once per distinct question. The font book answers each under a global lock,
// which every worker took once per glyph; one page's runs share a few fonts and sizes, and so
// do a document's pages. An instance belongs to one thread; the font list is built once per
// process, so the answers never change. The names asked about stay at their address with the
// same text for the life of the answers (interned names, literals or the answers' own), so an
// address asked about last answers again without comparing the text.
#pragma once

#include <string>
#include <unordered_map>

class JXString;

class JXDocxFontAnswers {
public:
    // The calling thread's answers, kept from page to page: asking again on each page cost as
    // much as the fitting itself. Emptied here once they hold many widths, so call it where
    // no answer handed out (a Choice) is still in use.
    static JXDocxFontAnswers& ForThisThread();

    // Whether the font is installed (fullMatch: under its whole name).
    bool exists(const char* font, bool fullMatch);
    // The installed face the rules declare metric-compatible with the font; "" for none.
    const std::string& metricCompatible(const char* font);
    // The text's width set in the installed font at the size; 0 when it cannot be measured.
    float width(const char* font, float size, bool bold, JXString* text);

    // What fitting a run to the installed fonts asks apart from its text, for one run
    // property's font, replacement (interned names), size and weight. Neighbouring runs
    // nearly always share them, so the answers are kept for the last property asked about;
    // each is asked of the maps above only when a run first needs it, as the run would.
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
    };
    Choice& choice(const char* font, const char* replacement, float size, bool bold);
    bool replacementInstalled(Choice& c);
    float fontBlank(Choice& c);
    float aliasBlank(Choice& c);
    float replacementBlank(Choice& c);

private:
    float blankWidth(const char* font, float size, bool bold);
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
        std::unordered_map<std::string, float> byText;
        // Most runs asked about are one ASCII glyph: their widths by the byte, without a
        // hash; known where the flag is set.
        float ascii[128] = {};
        bool asciiKnown[128] = {};
    };
    WidthTable& widthTable(const char* font, float size, bool bold);
    std::unordered_map<std::string, WidthTable> widthTables;
    WidthTable* lastWidths = nullptr;
    // Widths kept in all the tables.
    size_t widthCount = 0;
    std::string key;
    Choice last_;
};
