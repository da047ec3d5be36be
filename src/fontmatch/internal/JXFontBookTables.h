// The parsed font tables and the byte-wise lower-casing their lookups use.
#pragma once

#include "plist/PlistObject.h"

#include <string>

// ASCII capitals lowered; every other byte unchanged.
std::string to_lowercase(const std::string& text);
// Family name -> PostScript name -> face record; parsed on first use, read-only afterwards.
// Throws Plist::Error when the table cannot be read (the next call tries again).
const Plist::dictionary_type& _GetFontBookPlist();
// Replacement target -> array of source names.
const Plist::dictionary_type& _GetFontBookPlist_Replace();
// The same tables read from "Resources.bundle/JXPDFParser.bundle/FontBook.plist" and
// "FontBook_Replace.plist" beside the executable, when present (empty otherwise); read once.
// Not connected to the lookups, which use the embedded texts. Throws Plist::Error for a file
// that exists but cannot be read.
const Plist::dictionary_type& GetFontBookInMyBundlePlist();
const Plist::dictionary_type& GetFontBookInMyBundlePlist_Replace();
