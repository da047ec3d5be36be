// Member lists of the built-in character sets, as inclusive code-point ranges.
#ifndef JX_FOUNDATION_INTERNAL_JXCHARACTERSETTABLES_H
#define JX_FOUNDATION_INTERNAL_JXCHARACTERSETTABLES_H

#include <cstddef>

struct JXCodePointRange {
    unsigned first;
    unsigned last;
};

extern const JXCodePointRange kJXListCharacterRanges[];
extern const size_t kJXListCharacterRangeCount;
extern const JXCodePointRange kJXPunctuationCharacterRanges[];
extern const size_t kJXPunctuationCharacterRangeCount;

#endif
