// A character class for the string functions: the UTF-8 text of its members (at most 2047
// bytes), compared as whole UTF-8 sequences. Only the consumers of a set apply `inverted`;
// containsChars ignores it. A set is used by one thread at a time.
#ifndef JX_FOUNDATION_JXCHARACTERSET_H
#define JX_FOUNDATION_JXCHARACTERSET_H

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

class JXString;

class JXCharacterSet : public JXObject {
public:
    static constexpr unsigned long kMaxBytes = 2047;

    bool inverted;
    // NUL-terminated members; a character may occur more than once.
    char characters[2049];

    JXCharacterSet();
    explicit JXCharacterSet(JXCharacterSet const* other);
    ~JXCharacterSet() override;

    JXObject* copy() override;
    JXCharacterSet* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // True when some member has exactly these bytes.
    bool containsChars(char const* sequence, unsigned long length);

    // Factories: new autoreleased sets, not inverted.
    // Space, tab, LF, CR, VT, FF; with unicode also U+00A0, U+2000-U+200D, U+2028, U+2029,
    // U+205F and U+3000.
    static JXCharacterSet* whitespaceAndNewlineCharacterSet(bool unicode);
    // Without newlines LF and CR are left out; U+2028 and U+2029 come only with both flags.
    static JXCharacterSet* whitespaceCharacterSet(bool newlines, bool unicode);
    static JXCharacterSet* decimalDigitCharacterSet();
    // An empty set for null.
    static JXCharacterSet* characterSetWithCharactersInChars(char* text);
    static JXCharacterSet* characterSetWithChars(char const* text);
    static JXCharacterSet* characterSetWithCharactersInString(JXString* string);
    static JXCharacterSet* listCharacterSet();
    static JXCharacterSet* punctuationCharacterSet();
    static JXCharacterSet* letterCharacterSet();
    static JXCharacterSet* lowercaseLetterCharacterSet();
    static JXCharacterSet* uppercaseLetterCharacterSet();
    static JXCharacterSet* alphanumericCharacterSet();
    static JXCharacterSet* newlineCharacterSet();
    static JXCharacterSet* nonBaseCharacterSet();
    static JXCharacterSet* illegalCharacterSet();
    static JXCharacterSet* decomposableCharacterSet();
    // With true A-Z; with false also a few accented Latin, the Greek and the Russian capitals.
    static JXCharacterSet* capitalizedLetterCharacterSet(bool asciiOnly);
    // A new autoreleased set with the same members and the flag flipped.
    JXCharacterSet* invertedSet();

    // Replaces the members (cut at 2047 bytes; null gives empty).
    void initFromChars(char const* text);
    // Joins a null-terminated list of texts into buffer, cutting the last one to fit; false
    // when something was cut.
    static bool initFromSeparatorChars(char* buffer, unsigned long size, ...);
    // Append each character not yet held; stop at the first that would pass 2047 bytes.
    void addCharactersInChars(char const* text);
    void addCharactersInString(JXString* string);
    void formUnionWithCharacterSet(JXCharacterSet* other);
    // Code points location .. location+length-1 (from U+110000 on as U+FFFD).
    void addCharactersInRange(_JXRange range);
    void removeCharactersInChars(char const* text);
    void removeCharactersInString(JXString* string);
    void removeCharactersInRange(_JXRange range);
    // Keeps the members also in the other set, in the other set's order; null empties.
    void formIntersectionWithCharacterSet(JXCharacterSet* other);
    void invert();
    // Removes repeated members, keeping first occurrences.
    void trimDuplicates();
};

#endif
