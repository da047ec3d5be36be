// Open-addressing table from glyph name to a 32-bit code. Filled while the configuration is
// built and only read afterwards, so it takes no lock.
#ifndef JX_FONTS_NAMETOCHARCODE_H
#define JX_FONTS_NAMETOCHARCODE_H

struct NameToUnicodeEntry;

class NameToCharCode {
public:
    NameToCharCode();
    // The same, holding from the start the n entries of a table made when compiling, found
    // through their positions in name order (byName): names added later come first, as an add
    // replaces. Every run holds the glyph list, and hashing its thousands of names cost a
    // noticeable share of a short conversion's start.
    NameToCharCode(const NameToUnicodeEntry* table, const unsigned short* byName, int n);
    ~NameToCharCode();

    NameToCharCode(const NameToCharCode&) = delete;
    NameToCharCode& operator=(const NameToCharCode&) = delete;

    // Stores a copy of name, or replaces the code of an equal name.
    void add(const char* name, unsigned int c);
    // 0 when absent (a stored 0 looks the same).
    unsigned int lookup(const char* name);

    int getSize() const { return size; }

private:
    struct NameToCharCodeEntry {
        char* name;
        unsigned int c;
    };

    int hash(const char* name);
    // The built-in entry of the name, or null.
    const NameToUnicodeEntry* findBuiltin(const char* name) const;

    const NameToUnicodeEntry* builtin = nullptr;
    const unsigned short* builtinByName = nullptr;
    int builtinLength = 0;
    NameToCharCodeEntry* tab;
    int size;
    // Raised on every add, replacements included; growth keys on it.
    int len;
};

#endif
