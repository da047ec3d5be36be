/*
 * Turns property-list bytes into an Object tree and holds the Base64 code for data values. File
 * input goes through the stream overload and then the memory overload, which picks the binary or
 * the XML reader by the leading bytes. The XML reader loads a pugixml document and walks it
 * recursively, with parse() handing containers to parseDictionary() and parseArray(), which call
 * it back for their values. Results are built in locals and stored in the output at the end, so an
 * exception leaves the output unchanged.
 */
#include "plist/PlistReader.h"

#include "plist/PlistBinaryReader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>

namespace Plist {

void PlistReader::readPlist(const char* data, int64_t size, Object& out) {
    if (data == nullptr || size <= 0) {
        throw Error("Plist: Empty plist data");
    }
    // The size test comes first so that memcmp does not read past a shorter buffer.
    if (size >= 8 && memcmp(data, "bplist00", 8) == 0) {
        PlistBinaryReader::parse(data, size, out);
    } else {
        PlistXMLReader::parse(data, size, out);
    }
}

void PlistReader::readPlist(std::istream& stream, Object& out) {
    std::streampos start = stream.tellg();
    stream.seekg(0, std::ios::end);
    std::streampos end = stream.tellg();
    // tellg() gives -1 on a failed stream, so an unusable stream ends in the same error as an
    // empty one.
    if (start < 0 || end < 0 || end - start <= 0) {
        throw Error("Can't read zero length data");
    }
    std::streamoff length = end - start;
    std::string buffer;
    try {
        buffer.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        throw Error("Can't read zero length data");
    }
    stream.seekg(0, std::ios::beg);
    stream.read(&buffer[0], length);
    if (stream.gcount() <= 0) {
        throw Error("Can't read zero length data");
    }
    // Passes on the number of bytes that arrived, which may be less than the length asked for.
    readPlist(buffer.data(), static_cast<int64_t>(stream.gcount()), out);
}

void PlistReader::readPlist(const char* fileName, dictionary_type& out) {
    // A null name must not reach the ifstream constructor; "" stands in until the test below
    // throws.
    std::ifstream stream(fileName ? fileName : "", std::ios::binary);
    if (fileName == nullptr || !stream.is_open()) {
        throw Error("Can't open file.");
    }
    Object root;
    readPlist(stream, root);
    // as() throws for a root of another type before out is assigned.
    dictionary_type& dict = root.as<dictionary_type>();
    out = dict;
}

// ---- XML ----

namespace {

// The first child node's value: text or CDATA; "" for none or an element.
std::string elementText(const pugi::xml_node& node) {
    pugi::xml_node child = node.first_child();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        return child.value();
    }
    return std::string();
}

} // namespace

void PlistXMLReader::parse(const char* data, int64_t size, Object& out) {
    pugi::xml_document doc;
    // With pugixml's default flags, whitespace between elements makes no nodes, so indented files
    // do not trip the child loops below.
    pugi::xml_parse_result result = doc.load_buffer(data, static_cast<size_t>(size));
    if (!result) {
        throw Error(std::string("Plist: XML parsed with error ") + result.description());
    }
    // A missing plist element gives a null node here, and its first child is null as well; parse()
    // then rejects it as an unknown type.
    pugi::xml_node root = doc.child("plist").first_child();
    Object value = parse(root);
    out = std::move(value);
}

// Picks the value type by element name. Depth grows by one on entering a container: for a dict
// inside a root array, parseArray() gets 1 and parseDictionary() gets 2. Scalars leave it alone.
Object PlistXMLReader::parse(const pugi::xml_node& node, int depth) {
    // A text node's name is "": it fails as an unknown type like any other.
    const char* name = node.type() == pugi::node_element ? node.name() : "";
    if (strcmp(name, "dict") == 0) {
        return Object(parseDictionary(node, depth + 1));
    }
    if (strcmp(name, "array") == 0) {
        return Object(parseArray(node, depth + 1));
    }
    if (strcmp(name, "string") == 0) {
        return Object(elementText(node));
    }
    if (strcmp(name, "integer") == 0) {
        std::string text = elementText(node);
        // Text without leading digits gives 0, trailing characters are ignored, and a number out
        // of range is clamped to the nearest 64-bit limit.
        return Object(static_cast<integer_type>(strtoll(text.c_str(), nullptr, 10)));
    }
    if (strcmp(name, "real") == 0) {
        std::string text = elementText(node);
        return Object(static_cast<real_type>(strtod(text.c_str(), nullptr)));
    }
    if (strcmp(name, "true") == 0) {
        return Object(true);
    }
    if (strcmp(name, "false") == 0) {
        return Object(false);
    }
    if (strcmp(name, "data") == 0) {
        std::string text = elementText(node);
        return Object(Base64Helper::base64Decode(text.c_str()));
    }
    if (strcmp(name, "date") == 0) {
        Date date;
        date.setTimeFromXMLConvention(elementText(node));
        return Object(date);
    }
    throw Error(std::string("Plist: XML unknown node type ") + name);
}

dictionary_type PlistXMLReader::parseDictionary(const pugi::xml_node& node, int depth) {
    // Checked before any child is visited, so the recursion stops at a bounded stack depth.
    if (depth > kPlistMaxDepth) {
        throw Error("Plist: XML nesting too deep");
    }
    dictionary_type dict;
    // Children are taken in pairs, a key and then its value.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || strcmp(child.name(), "key") != 0) {
            throw Error("Plist: XML dictionary key expected but not found");
        }
        std::string key = elementText(child);
        pugi::xml_node value = child.next_sibling();
        if (!value) {
            throw Error("Plist: XML dictionary value expected for key " + key + "but not found");
        }
        // Two keys in a row mean the first has no value; without this test the pairing would fail
        // with a less exact message.
        if (value.type() == pugi::node_element && strcmp(value.name(), "key") == 0) {
            throw Error("Plist: XML dictionary value expected for key " + key +
                        "but found another key node");
        }
        // A repeated key: the later value wins.
        dict[key] = parse(value, depth);
        // Steps onto the value, so the loop's own advance lands on the next key.
        child = value;
    }
    return dict;
}

array_type PlistXMLReader::parseArray(const pugi::xml_node& node, int depth) {
    if (depth > kPlistMaxDepth) {
        throw Error("Plist: XML nesting too deep");
    }
    array_type array;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        array.push_back(parse(child, depth));
    }
    return array;
}

Date PlistXMLReader::parseDate(const pugi::xml_node& node) {
    Date date;
    date.setTimeFromXMLConvention(elementText(node));
    return date;
}

// ---- Base64 ----

namespace {
// A character's position here is its six-bit value; base64Value() is the inverse and must stay in
// step.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}
} // namespace

// Gathers four six-bit values and repacks them as three bytes: "TWFu" gives 19, 22, 5, 46, which
// become 77, 97, 110 ("Man").
data_type Base64Helper::base64Decode(const char* text) {
    data_type bytes;
    if (text == nullptr) {
        return bytes;
    }
    int group[4];
    int n = 0;
    bool padded = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '=') {
            padded = true;
            break;
        }
        int v = base64Value(*p);
        if (v < 0) {
            continue;
        }
        group[n++] = v;
        if (n == 4) {
            bytes.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
            bytes.push_back(static_cast<char>(((group[1] & 0xF) << 4) | (group[2] >> 2)));
            bytes.push_back(static_cast<char>(((group[2] & 0x3) << 6) | group[3]));
            n = 0;
        }
    }
    // Two leftover values hold one whole byte and three hold two: "TWE=" gives 77 and 97. A single
    // value has six bits, too few for a byte, so it is dropped.
    if (padded && n >= 2) {
        bytes.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
        if (n == 3) {
            bytes.push_back(static_cast<char>(((group[1] & 0xF) << 4) | (group[2] >> 2)));
        }
    }
    return bytes;
}

void Base64Helper::base64Encode(std::string& out, const data_type& bytes) {
    out.clear();
    size_t i = 0;
    int groupsOnLine = 0;
    const size_t n = bytes.size();
    for (; i + 3 <= n; i += 3) {
        // char may be signed: without the casts a byte of 0x80 or more would be sign-extended and
        // overwrite the bits of its neighbours.
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        // 18 groups of four make 72 characters. The line feed also comes when the data ends there:
        // 54 bytes give 72 characters and a final line feed.
        if (++groupsOnLine == 18) {
            out += '\n';
            groupsOnLine = 0;
        }
    }
    // One or two bytes remain, and missing characters are filled with '='. The single byte 77
    // gives values 19 and 16, so "TQ==".
    size_t rest = n - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
}

} // namespace Plist
