// The embedded font tables: parsed once, then read by the standard-name and replacement
// lookups.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXFontBookData.h"
#include "fontmatch/internal/JXFontBookTables.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "plist/PlistReader.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Table {
    std::mutex mutex;
    bool ready = false;
    Plist::dictionary_type dict;
};

// Parses the text on first use. A reader error leaves the table unfinished and reaches the
// caller, so the next call tries again.
const Plist::dictionary_type& loadTable(Table& table, const char* text) {
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!table.ready) {
        size_t n = strlen(text);
        if (n > 0) {
            Plist::Object root;
            Plist::PlistReader::readPlist(text, static_cast<int64_t>(n), root);
            if (Plist::dictionary_type* d = root.get<Plist::dictionary_type>()) {
                table.dict.swap(*d);
            }
        }
        table.ready = true;
    }
    return table.dict;
}

Table gFontBook;
Table gFontBookReplace;

bool hasNull(const std::string& name) {
    return to_lowercase(name).find("null") != std::string::npos;
}

std::string nameOf(JXString* name) {
    return std::string(name->UTF8String(), static_cast<size_t>(name->byteLength));
}

// Answers of a look-up by name. The tables never change once read, and every page asks again
// for each of its fonts, which cost a walk over a whole table each time. Holds at most
// kAnswersMax names, so that a file of endless distinct names cannot grow it without end.
class Answers {
public:
    // True when the name was asked before; *found and *answer then hold what it gave.
    bool recall(const std::string& name, bool* found, std::string* answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = map_.find(name);
        if (it == map_.end()) {
            return false;
        }
        *found = it->second.first;
        *answer = it->second.second;
        return true;
    }
    void keep(const std::string& name, bool found, const std::string& answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (map_.size() < kAnswersMax) {
            map_.emplace(name, std::make_pair(found, answer));
        }
    }

private:
    static constexpr size_t kAnswersMax = 4096;
    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<bool, std::string>> map_;
};

Answers gStandardNames;
Answers gReplaceNames;

JXString* newAnswer(bool found, const std::string& answer) {
    return found ? new JXString(static_cast<long>(answer.size()), answer.c_str()) : nullptr;
}

// The table walks behind the two look-ups below; the name is neither empty nor holds "null".
bool findStandardName(const std::string& wanted, std::string* answer);
bool findReplaceName(const std::string& wanted, std::string* answer);

// A look-up by name through its answers kept so far: the walk runs once per name.
JXString* recallOrFind(JXString* name, Answers& answers,
                       bool (*find)(const std::string&, std::string*)) {
    if (name == nullptr || name->length() < 2) {
        return nullptr;
    }
    std::string wanted = nameOf(name);
    if (hasNull(wanted)) {
        return nullptr;
    }
    bool found = false;
    std::string answer;
    if (!answers.recall(wanted, &found, &answer)) {
        found = find(wanted, &answer);
        answers.keep(wanted, found, answer);
    }
    return newAnswer(found, answer);
}

} // namespace

std::string to_lowercase(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

const Plist::dictionary_type& _GetFontBookPlist() {
    return loadTable(gFontBook, JXResourceFontBookPlist);
}

const Plist::dictionary_type& _GetFontBookPlist_Replace() {
    return loadTable(gFontBookReplace, JXResourceFontBookReplacePlist);
}

JXString* JXPDFFontUtilities::FontBook_FindStandardNameByFontName(JXString* name) {
    return recallOrFind(name, gStandardNames, findStandardName);
}

namespace {

bool findStandardName(const std::string& wanted, std::string* answer) {
    // The compiled copy of the table's names, in its order: no run parses the table for this.
    for (int i = 0; i < JXFontBookFaceCount; ++i) {
        const JXFontBookFace& face = JXFontBookFaces[i];
        if (wanted == face.fullName || wanted == face.wordName || wanted == face.postScriptName) {
            *answer = face.fullName;
            return true;
        }
    }
    return false;
}

} // namespace

JXString* JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFontName(JXString* name) {
    return recallOrFind(name, gReplaceNames, findReplaceName);
}

namespace {

bool findReplaceName(const std::string& wanted, std::string* answer) {
    std::string lower = to_lowercase(wanted);
    for (int t = 0; t < JXFontBookReplacementCount; ++t) {
        const JXFontBookReplacement& target = JXFontBookReplacements[t];
        for (int i = 0; i < target.sourceCount; ++i) {
            const std::string s = target.sources[i];
            std::string cleaned = to_lowercase(s);
            for (char& c : cleaned) {
                if (c == '_' || c == '-' || c == ',' || c == '+' || c == '@') {
                    c = ' ';
                }
            }
            if (s == wanted || lower.find(cleaned) != std::string::npos ||
                cleaned.find(lower) != std::string::npos) {
                *answer = target.target;
                return true;
            }
        }
    }
    return false;
}

} // namespace

JXString* JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFontNames(JXString* name1,
                                                                         JXString* name2,
                                                                         JXString* name3) {
    for (JXString* name : {name1, name2, name3}) {
        if (JXString* found = FontBookReplace_FindReplaceNameByFontName(name)) {
            return found;
        }
    }
    return nullptr;
}

namespace {

const Plist::dictionary_type& loadBundleTable(Table& table, const char* relativePath) {
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.dict.empty()) {
        JXString* relative = new JXString(-1, relativePath);
        JXString* path = JXSystemResourceForPath(relative, 0);
        relative->release();
        if (path != nullptr && JXFileManagerIsExistItemS(path, nullptr)) {
            try {
                Plist::PlistReader::readPlist(path->UTF8String(), table.dict);
            } catch (...) {
                path->release();
                throw;
            }
        }
        if (path != nullptr) {
            path->release();
        }
    }
    return table.dict;
}

Table gBundleFontBook;
Table gBundleFontBookReplace;

} // namespace

const Plist::dictionary_type& GetFontBookInMyBundlePlist() {
    return loadBundleTable(gBundleFontBook, "/Resources.bundle/JXPDFParser.bundle/FontBook.plist");
}

const Plist::dictionary_type& GetFontBookInMyBundlePlist_Replace() {
    return loadBundleTable(gBundleFontBookReplace,
                           "/Resources.bundle/JXPDFParser.bundle/FontBook_Replace.plist");
}
