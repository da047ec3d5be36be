// Open-addressing table from glyph name to a 32-bit code. Filled while the configuration is
// built and only read afterwards, so it takes no lock.
#ifndef JX_FONTS_NAMETOCHARCODE_H
#define JX_FONTS_NAMETOCHARCODE_H

class NameToCharCode {
public:
    NameToCharCode();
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

    NameToCharCodeEntry* tab;
    int size;
    // Raised on every add, replacements included; growth keys on it.
    int len;
};

#endif
