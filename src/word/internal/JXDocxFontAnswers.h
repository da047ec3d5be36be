// The installed-font questions a page's runs ask while they are fitted to the fonts Word will
// use, answered once per distinct question. The font book answers each under a global lock,
// which every worker took once per glyph; one page's runs share a few fonts and sizes.
// An instance belongs to one page and its thread; the answers never change during a
// conversion.
#pragma once

#include <string>
#include <unordered_map>

class JXString;

class JXDocxFontAnswers {
public:
    // Whether the font is installed (fullMatch: under its whole name).
    bool exists(const char* font, bool fullMatch);
    // The installed face the rules declare metric-compatible with the font; "" for none.
    const std::string& metricCompatible(const char* font);
    // The text's width set in the installed font at the size; 0 when it cannot be measured.
    float width(const char* font, float size, bool bold, JXString* text);

private:
    // Runs in a row mostly share their font: the last answer is checked before the maps.
    struct Last {
        std::string name;
        bool valid = false;
        bool exists = false;
        const std::string* alias = nullptr;
    };
    Last lastExists[2], lastAlias;
    std::unordered_map<std::string, bool> existing[2];
    // Node-based: the answers' addresses stay put as the map grows.
    std::unordered_map<std::string, std::string> aliases;
    std::unordered_map<std::string, float> widths;
    std::string key;
};
