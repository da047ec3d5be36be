// Reading XML and binary property lists into a Plist::Object tree.
//
// Every failure throws Plist::Error (or Plist::bad_obj_cast where noted) and leaves the output
// untouched. The readers keep no state between calls; reads may run concurrently.
#pragma once

#include "plist/PlistObject.h"

#include <cstdint>
#include <istream>
#include <string>

namespace pugi {
class xml_node;
}

namespace Plist {

class PlistReader {
public:
    // Data starting with "bplist00" goes to the binary reader, everything else to the XML
    // reader. A null pointer or a size of 0 or less: "Plist: Empty plist data".
    static void readPlist(const char* data, int64_t size, Object& out);
    // Reads the stream from its start to its end: "Can't read zero length data" when empty.
    static void readPlist(std::istream& stream, Object& out);
    // Replaces the dictionary's content with the file's root dictionary: "Can't open file.";
    // bad_obj_cast when the root is not a dictionary.
    static void readPlist(const char* fileName, dictionary_type& out);
};

class PlistXMLReader {
public:
    static void parse(const char* data, int64_t size, Object& out);
    // The value of one element; depth counts the enclosing containers.
    static Object parse(const pugi::xml_node& node, int depth = 0);
    static dictionary_type parseDictionary(const pugi::xml_node& node, int depth = 0);
    static array_type parseArray(const pugi::xml_node& node, int depth = 0);
    static Date parseDate(const pugi::xml_node& node);
};

class Base64Helper {
public:
    // Characters outside the alphabet are skipped; '=' ends the data; an unfinished final
    // group gives bytes only when '=' follows it.
    static data_type base64Decode(const char* text);
    // Four characters per three bytes, a line feed after every 72 characters.
    static void base64Encode(std::string& out, const data_type& bytes);
};

// Containers nested deeper than this are refused as hostile input.
constexpr int kPlistMaxDepth = 256;

} // namespace Plist
