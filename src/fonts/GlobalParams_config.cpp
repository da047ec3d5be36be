// The configuration file reader: one command per line, a keyword and its arguments.
#include "fonts/GlobalParams.h"
#include "fonts/NameToCharCode.h"
#include "pdf/Error.h"
#include "pdf/GHash.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "pdf/gfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>

namespace {

// "include" chains in a real configuration are one or two deep; this stops a file that
// includes itself, directly or through others.
const int maxIncludeDepth = 8;

// The cast relies on parseLine putting only GString objects into the list. The string still
// belongs to the list.
GString* tok(GList* tokens, int i) {
    return static_cast<GString*>(tokens->get(i));
}

// Frees the strings and then the list. parseLine calls it once the handler of a line has returned,
// so a handler that stores an argument has to store a copy() of it.
void deleteTokens(GList* tokens) {
    for (int i = 0; i < tokens->getLength(); ++i) {
        delete tok(tokens, i);
    }
    delete tokens;
}

// A plain message: Bad '<cmd>' config file command (<file>:<line>).
void badCommand(const char* cmdName, GString* fileName, int line) {
    error(catConfig, -1, "Bad '{0:s}' config file command ({1:t}:{2:d})", cmdName, fileName, line);
}

// A command with one keyword argument: the value paired with that keyword, or false (nothing
// set) when the command has another shape or names no keyword of the list.
template <typename T, size_t N>
bool pickKeyword(GList* tokens, const std::pair<const char*, T> (&choices)[N], T* out) {
    // The count includes the command word itself, so 2 means exactly one argument. The other
    // length checks here count in the same way.
    if (tokens->getLength() != 2) {
        return false;
    }
    for (const auto& choice : choices) {
        if (!tok(tokens, 1)->cmp(choice.first)) {
            *out = choice.second;
            return true;
        }
    }
    return false;
}

// Replaces (and deletes) the value of an equal key, else adds; takes key and value.
void replaceString(GHash* hash, GString* key, GString* val) {
    // Relies on remove giving null for a missing key, which delete ignores. Removing before adding
    // keeps one value per key, so a later cidToUnicode, unicodeToUnicode or unicodeMap line
    // overrides an earlier one.
    GString* old = static_cast<GString*>(hash->remove(key));
    delete old;
    hash->add(key, val);
}

} // namespace

// The caller keeps ownership of f and closes it. An include command re-enters this method through
// parseLine; buf and line are locals, so the outer file goes on with its own buffer and count when
// the nested one ends.
void GlobalParams::parseFile(GString* fileName, FILE* f) {
    char buf[512];
    int line = 1;
    while (getLine(buf, sizeof(buf) - 1, f)) {
        parseLine(buf, fileName, line);
        ++line;
    }
}

// Splits the line into tokens and uses the first one to choose a handler from the tables below.
// The tokens and the folder are freed at the end, so a handler must neither keep nor delete them.
void GlobalParams::parseLine(char* buf, GString* fileName, int line) {
    // The folder of the configuration file, put in front of the paths of the folder-relative
    // commands. A bare file name lies in the working folder.
    GString* folder;
    {
        const char* s = fileName->getCString();
        int cut = -1;
        // Searches backwards for the last separator of either kind. For "/etc/app/config" cut is 8
        // and the folder becomes "/etc/app".
        for (int i = fileName->getLength() - 1; i >= 0; --i) {
            if (s[i] == '/' || s[i] == '\\') {
                cut = i;
                break;
            }
        }
        // "/cmapfile" lies in the root folder: its prefix is empty, so "/CMap" stays "/CMap".
        folder = cut >= 0 ? new GString(s, cut) : new GString(".");
    }

    GList* tokens = new GList();
    const char* p1 = buf;
    while (*p1) {
        // Line end characters left in buf count as blanks too. The check after this loop keeps
        // trailing blanks from producing an empty token.
        while (*p1 && isspace(static_cast<unsigned char>(*p1))) {
            ++p1;
        }
        if (!*p1) {
            break;
        }
        const char* p2;
        // A quoted token may hold blanks and ends at the next quote of the same kind, so a
        // double-quoted one can contain a single quote. There is no escape character. An empty
        // pair of quotes gives an empty token, which still counts as an argument.
        if (*p1 == '"' || *p1 == '\'') {
            char quote = *p1++;
            for (p2 = p1; *p2 && *p2 != quote; ++p2) {
            }
            // An unclosed quote runs to the end of the line, not into its line end.
            const char* end = p2;
            while (!*p2 && end > p1 && (end[-1] == '\n' || end[-1] == '\r')) {
                --end;
            }
            tokens->append(new GString(p1, static_cast<int>(end - p1)));
            // Steps over the closing quote if there was one. At the terminator p1 must stay put,
            // or the outer loop would read past the end of the text.
            p1 = *p2 ? p2 + 1 : p2;
        } else {
            // A quote inside an unquoted token is an ordinary character and does not start a
            // quoted part.
            for (p2 = p1; *p2 && !isspace(static_cast<unsigned char>(*p2)); ++p2) {
            }
            tokens->append(new GString(p1, static_cast<int>(p2 - p1)));
            p1 = p2;
        }
    }

    // A blank line has no tokens, and a first token starting with # turns the whole line into a
    // comment. A # further along is ordinary text of an argument.
    if (tokens->getLength() > 0 && tok(tokens, 0)->getChar(0) != '#') {
        GString* cmd = tok(tokens, 0);
        const char* c = cmd->getCString();
        // The keyword is what the line must say, while name is what badCommand prints for a wrong
        // argument; the two differ in the psEmbed entries. The flag pointers refer to members of
        // this object, so the table is built anew on each call.
        struct YesNo {
            const char* keyword;
            const char* name;
            int* flag;
        } yesNos[] = {
            {"psCrop", "psCrop", &psCrop},
            {"psExpandSmaller", "psExpandSmaller", &psExpandSmaller},
            {"psShrinkLarger", "psShrinkLarger", &psShrinkLarger},
            {"psCenter", "psCenter", &psCenter},
            {"psDuplex", "psDuplex", &psDuplex},
            {"psEmbedType1Fonts", "psEmbedType1", &psEmbedType1},
            {"psEmbedTrueTypeFonts", "psEmbedTrueType", &psEmbedTrueType},
            {"psEmbedCIDPostScriptFonts", "psEmbedCIDPostScript", &psEmbedCIDPostScript},
            {"psEmbedCIDTrueTypeFonts", "psEmbedCIDTrueType", &psEmbedCIDTrueType},
            {"psFontPassthrough", "psFontPassthrough", &psFontPassthrough},
            {"psPreload", "psPreload", &psPreload},
            {"psOPI", "psOPI", &psOPI},
            {"psASCIIHex", "psASCIIHex", &psASCIIHex},
            {"psUncompressPreloadedImages", "psUncompressPreloadedImages",
             &psUncompressPreloadedImages},
            {"psRasterMono", "psRasterMono", &psRasterMono},
            {"psAlwaysRasterize", "psAlwaysRasterize", &psAlwaysRasterize},
            {"textPageBreaks", "textPageBreaks", &textPageBreaks},
            {"textKeepTinyChars", "textKeepTinyChars", &textKeepTinyChars},
            {"continuousView", "continuousView", &continuousView},
            {"enableT1lib", "enableT1lib", &enableT1lib},
            {"enableFreeType", "enableFreeType", &enableFreeType},
            {"disableFreeTypeHinting", "disableFreeTypeHinting", &disableFreeTypeHinting},
            {"antialias", "antialias", &antialias},
            {"vectorAntialias", "vectorAntialias", &vectorAntialias},
            {"antialiasPrinting", "antialiasPrinting", &antialiasPrinting},
            {"strokeAdjust", "strokeAdjust", &strokeAdjust},
            {"drawAnnotations", "drawAnnotations", &drawAnnotations},
            {"overprintPreview", "overprintPreview", &overprintPreview},
            {"mapNumericCharNames", "mapNumericCharNames", &mapNumericCharNames},
            {"mapUnknownCharNames", "mapUnknownCharNames", &mapUnknownCharNames},
            {"printCommands", "printCommands", &printCommands},
            {"errQuiet", "errQuiet", &errQuiet},
        };
        // One-value commands: exactly one of the three targets is set.
        struct Value {
            const char* keyword;
            // A non-null pointer here or in the next two fields also selects the parser: integer
            // leads to parseInteger, number to parseFloat and text to parseCommand.
            int* integer;
            double* number;
            GString** text;
        } values[] = {
            {"psRasterResolution", nullptr, &psRasterResolution, nullptr},
            {"screenSize", &screenSize, nullptr, nullptr},
            {"screenDotRadius", &screenDotRadius, nullptr, nullptr},
            {"screenGamma", nullptr, &screenGamma, nullptr},
            {"screenBlackThreshold", nullptr, &screenBlackThreshold, nullptr},
            {"screenWhiteThreshold", nullptr, &screenWhiteThreshold, nullptr},
            {"minLineWidth", nullptr, &minLineWidth, nullptr},
            {"launchCommand", nullptr, nullptr, &launchCommand},
            {"urlCommand", nullptr, nullptr, &urlCommand},
            {"movieCommand", nullptr, nullptr, &movieCommand},
        };
        // Commands with a handler of their own. The handlers share one signature so that a single
        // pointer-to-member call serves them all.
        struct Folder {
            const char* keyword;
            void (GlobalParams::*parse)(GList*, GString*, int);
            // True passes the folder as the second argument, for handlers that build paths from
            // it. False passes the configuration file's name, which is used in messages.
            bool underFolder;
        } commands[] = {
            {"nameToUnicode", &GlobalParams::parseNameToUnicode, true},
            {"cidToUnicode", &GlobalParams::parseCIDToUnicode, true},
            {"unicodeToUnicode", &GlobalParams::parseUnicodeToUnicode, true},
            {"unicodeMap", &GlobalParams::parseUnicodeMap, true},
            {"cMapDir", &GlobalParams::parseCMapDir, true},
            {"toUnicodeDir", &GlobalParams::parseToUnicodeDir, true},
            {"fontFile", &GlobalParams::parseFontFile, false},
            {"fontDir", &GlobalParams::parseFontDir, false},
            {"fontFileCC", &GlobalParams::parseFontFileCC, false},
            {"psFile", &GlobalParams::parsePSFile, false},
            {"psPaperSize", &GlobalParams::parsePSPaperSize, false},
            {"psImageableArea", &GlobalParams::parsePSImageableArea, false},
            {"psLevel", &GlobalParams::parsePSLevel, false},
            {"psResidentFont", &GlobalParams::parsePSResidentFont, false},
            {"psResidentFont16", &GlobalParams::parsePSResidentFont16, false},
            {"psResidentFontCC", &GlobalParams::parsePSResidentFontCC, false},
            {"textEncoding", &GlobalParams::parseTextEncoding, false},
            {"textEOL", &GlobalParams::parseTextEOL, false},
            {"initialZoom", &GlobalParams::parseInitialZoom, false},
            {"screenType", &GlobalParams::parseScreenType, false},
            {"bind", &GlobalParams::parseBind, false},
            {"unbind", &GlobalParams::parseUnbind, false},
        };
        // Set by the first match. The later loops then skip their bodies, and a line that leaves
        // it false is reported as unknown.
        bool done = false;
        if (!cmd->cmp("include")) {
            done = true;
            if (tokens->getLength() != 2) {
                badCommand("include", fileName, line);
            } else if (includeDepth >= maxIncludeDepth) {
                // The limit is tested before the file is opened. The line is reported and skipped,
                // and the enclosing file goes on with its next line.
                error(catConfig, -1, "Config files included too deeply: '{0:t}' ({1:t}:{2:d})",
                      tok(tokens, 1), fileName, line);
            } else {
                // The path goes to openFile as written, without the folder prefix. The string
                // outlives the nested parse because the tokens are deleted only at the end of this
                // method.
                GString* incFile = tok(tokens, 1);
                FILE* f2 = openFile(incFile->getCString(), "r");
                if (f2) {
                    // The counter follows the current nesting, not the number of files read, so it
                    // has to drop again after the nested parse. Ten include lines side by side are
                    // accepted; a chain of ten is cut off.
                    ++includeDepth;
                    parseFile(incFile, f2);
                    --includeDepth;
                    fclose(f2);
                } else {
                    error(catConfig, -1,
                          "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})", incFile,
                          fileName, line);
                }
            }
        }
        for (const Folder& f : commands) {
            // The whole word is compared, so fontFile does not catch fontFileCC and the order of
            // the entries does not matter.
            if (!done && !strcmp(c, f.keyword)) {
                (this->*f.parse)(tokens, f.underFolder ? folder : fileName, line);
                done = true;
            }
        }
        for (const YesNo& y : yesNos) {
            if (!done && !strcmp(c, y.keyword)) {
                parseYesNo(y.name, y.flag, tokens, fileName, line);
                done = true;
            }
        }
        for (const Value& v : values) {
            if (!done && !strcmp(c, v.keyword)) {
                if (v.integer) {
                    parseInteger(v.keyword, v.integer, tokens, fileName, line);
                } else if (v.number) {
                    parseFloat(v.keyword, v.number, tokens, fileName, line);
                } else {
                    parseCommand(v.keyword, v.text, tokens, fileName, line);
                }
                done = true;
            }
        }
        if (!done) {
            error(catConfig, -1, "Unknown config file command '{0:t}' ({1:t}:{2:d})", cmd, fileName,
                  line);
            // The general message has already been printed. These particular keywords get a second
            // one that tells the user what became of them.
            if (!strcmp(c, "displayFontX") || !strcmp(c, "displayNamedCIDFontX") ||
                !strcmp(c, "displayCIDFontX")) {
                error(catConfig, -1, "X fonts are no longer supported");
            } else if (!strcmp(c, "t1libControl") || !strcmp(c, "freetypeControl")) {
                error(catConfig, -1,
                      "The t1libControl and freetypeControl options have been replaced by the "
                      "enableT1lib, enableFreeType, and antialias options");
            } else if (!strcmp(c, "fontpath") || !strcmp(c, "fontmap")) {
                error(catConfig, -1, "The config file format has changed");
            }
        }
    }

    // No branch above returns early, so this one place frees the tokens and the folder for every
    // kind of line.
    deleteTokens(tokens);
    delete folder;
}

// Loads the named file at once. Each of its lines holds a hexadecimal value and then a name. Bad
// lines are reported and skipped, so the good entries of a faulty file still count.
void GlobalParams::parseNameToUnicode(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 2) {
        badCommand("nameToUnicode", folder, line);
        return;
    }
    // The copy leaves the caller's folder intact. No separator is put between the parts, so the
    // argument has to bring its own: "/etc/app" and "/names" give "/etc/app/names".
    GString* name = folder->copy()->append(tok(tokens, 1));
    FILE* f = openFile(name->getCString(), "r");
    if (!f) {
        error(catConfig, -1, "Couldn't open 'nameToUnicode' file '{0:t}'", name);
        delete name;
        return;
    }
    char buf[256];
    int line2 = 1;
    while (getLine(buf, sizeof(buf), f)) {
        char* save = nullptr;
        // strtok_r writes terminators into buf, and both tokens point into it, so they are valid
        // only until the next getLine. Words after the second are ignored.
        char* tok1 = strtok_r(buf, " \t\r\n", &save);
        char* tok2 = tok1 ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
        char* end = nullptr;
        // The end pointer shows whether the whole word was used: "0041 A" gives 0x41 and stops at
        // the terminator, while "00G1 A" stops at the G and is refused.
        unsigned long u = tok2 ? strtoul(tok1, &end, 16) : 0;
        // A value that is not hexadecimal is treated like a missing one.
        if (tok2 && end && !*end && end != tok1 && u <= 0xFFFFFFFFul) {
            // The upper bound tested above matters where unsigned long has 64 bits: 100000000
            // parses to 2^32, which this cast would cut down to 0.
            nameToUnicode->add(tok2, static_cast<unsigned int>(u));
        } else {
            // A blank line ends up here as well, since it has no second word.
            error(catConfig, -1, "Bad line in 'nameToUnicode' file ({0:t}:{1:d})", name, line2);
        }
        ++line2;
    }
    fclose(f);
    delete name;
}

// Stores only the path for a collection. The file is read later, when getCIDToUnicode does not
// find the collection in its cache.
void GlobalParams::parseCIDToUnicode(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 3) {
        badCommand("cidToUnicode", folder, line);
        return;
    }
    replaceString(cidToUnicodes, tok(tokens, 1)->copy(), folder->copy()->append(tok(tokens, 2)));
}

// The first argument is a piece of a font name: getUnicodeToUnicode looks for it anywhere inside
// the name it is given. The second is the file with the table.
void GlobalParams::parseUnicodeToUnicode(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 3) {
        badCommand("unicodeToUnicode", folder, line);
        return;
    }
    replaceString(unicodeToUnicodes, tok(tokens, 1)->copy(),
                  folder->copy()->append(tok(tokens, 2)));
}

// Registers the file that getUnicodeMapFile opens for this encoding name. A wrong path is not
// noticed here, only when the file is wanted.
void GlobalParams::parseUnicodeMap(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 3) {
        badCommand("unicodeMap", folder, line);
        return;
    }
    replaceString(unicodeMaps, tok(tokens, 1)->copy(), folder->copy()->append(tok(tokens, 2)));
}

// The command may be repeated for one collection. findFileInDirs then tries the folders in the
// order of their lines.
void GlobalParams::parseCMapDir(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 3) {
        badCommand("cMapDir", folder, line);
        return;
    }
    GList* list = static_cast<GList*>(cMapDirs->lookup(tok(tokens, 1)));
    if (!list) {
        list = new GList();
        // The table holds the list by pointer, so the append below reaches the stored list too.
        // The key is copied because the token dies with the line.
        cMapDirs->add(tok(tokens, 1)->copy(), list);
    }
    list->append(folder->copy()->append(tok(tokens, 2)));
}

// Unlike cMapDir, this list is not divided by collection. findToUnicodeFile searches it in the
// order of the lines.
void GlobalParams::parseToUnicodeDir(GList* tokens, GString* folder, int line) {
    if (tokens->getLength() != 2) {
        badCommand("toUnicodeDir", folder, line);
        return;
    }
    toUnicodeDirs->append(folder->copy()->append(tok(tokens, 1)));
}

// Both arguments are stored as written, without a folder prefix. findFontFile consults these
// entries before it searches fontDirs, and setupBaseFonts leaves a base font alone if it already
// has one.
void GlobalParams::parseFontFile(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 3) {
        badCommand("fontFile", fileName, line);
        return;
    }
    fontFiles->add(tok(tokens, 1)->copy(), tok(tokens, 2)->copy());
}

// Adds one folder to those findFontFile searches, in the order of the lines.
void GlobalParams::parseFontDir(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 2) {
        badCommand("fontDir", fileName, line);
        return;
    }
    fontDirs->append(tok(tokens, 1)->copy());
}

// Like fontFile, but keyed by character collection and read by findCCFontFile.
void GlobalParams::parseFontFileCC(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 3) {
        badCommand("fontFileCC", fileName, line);
        return;
    }
    ccFontFiles->add(tok(tokens, 1)->copy(), tok(tokens, 2)->copy());
}

void GlobalParams::parsePSFile(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 2) {
        badCommand("psFile", fileName, line);
        return;
    }
    // The object owns this string, so the old one is freed before the pointer is replaced. With
    // repeated commands the last line wins.
    delete psFile;
    psFile = tok(tokens, 1)->copy();
}

// Takes either a paper name or a width and a height. The named sizes are in points of 1/72 inch:
// letter is 8.5 by 11 inches, hence 612 by 792. An unknown name returns before anything is
// changed.
void GlobalParams::parsePSPaperSize(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() == 2) {
        const char* s = tok(tokens, 1)->getCString();
        int w, h;
        if (!strcmp(s, "match")) {
            w = h = -1;
        } else if (!strcmp(s, "letter")) {
            w = 612;
            h = 792;
        } else if (!strcmp(s, "legal")) {
            w = 612;
            h = 1008;
        } else if (!strcmp(s, "A4")) {
            w = 595;
            h = 842;
        } else if (!strcmp(s, "A3")) {
            w = 842;
            h = 1190;
        } else {
            badCommand("psPaperSize", fileName, line);
            return;
        }
        psPaperWidth = w;
        psPaperHeight = h;
    } else if (tokens->getLength() == 3) {
        psPaperWidth = atoi(tok(tokens, 1)->getCString());
        psPaperHeight = atoi(tok(tokens, 2)->getCString());
    } else {
        badCommand("psPaperSize", fileName, line);
        return;
    }
    // A new paper size resets the imageable area to the full sheet; for A4 it becomes 0, 0, 595,
    // 842. A psImageableArea line therefore has to follow psPaperSize, or its values are
    // overwritten here.
    psImageableLLX = psImageableLLY = 0;
    psImageableURX = psPaperWidth;
    psImageableURY = psPaperHeight;
}

// Takes the lower left corner and then the upper right one, x before y. The values are not
// compared with the paper size.
void GlobalParams::parsePSImageableArea(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 5) {
        badCommand("psImageableArea", fileName, line);
        return;
    }
    psImageableLLX = atoi(tok(tokens, 1)->getCString());
    psImageableLLY = atoi(tok(tokens, 2)->getCString());
    psImageableURX = atoi(tok(tokens, 3)->getCString());
    psImageableURY = atoi(tok(tokens, 4)->getCString());
}

void GlobalParams::parsePSLevel(GList* tokens, GString* fileName, int line) {
    static const char* const names[] = {"level1",    "level1sep", "level2",
                                        "level2sep", "level3",    "level3Sep"};
    if (tokens->getLength() == 2) {
        // The index is cast straight to PSLevel, so the names have to stand in the order of the
        // enumerators. The bound 6 is the length of the array and must grow with it.
        for (int i = 0; i < 6; ++i) {
            if (!tok(tokens, 1)->cmp(names[i])) {
                psLevel = static_cast<PSLevel>(i);
                return;
            }
        }
    }
    badCommand("psLevel", fileName, line);
}

void GlobalParams::parsePSResidentFont(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 3) {
        badCommand("psResidentFont", fileName, line);
        return;
    }
    psFonts->add(tok(tokens, 1)->copy(), tok(tokens, 2)->copy());
}

// Shared by psResidentFont16 and psResidentFontCC, which differ only in the target list and in the
// name shown in messages. H is stored as wMode 0 and V as 1. The checks come before the append, so
// a bad line adds nothing.
static bool parsePSFontParam16(GList* tokens, GList* list, const char* cmdName, GString* fileName,
                               int line) {
    if (tokens->getLength() != 5) {
        badCommand(cmdName, fileName, line);
        return false;
    }
    int wMode;
    if (!tok(tokens, 2)->cmp("H")) {
        wMode = 0;
    } else if (!tok(tokens, 2)->cmp("V")) {
        wMode = 1;
    } else {
        error(catConfig, -1, "Bad wMode in {0:s} config file command ({1:t}:{2:d})", cmdName,
              fileName, line);
        return false;
    }
    list->append(new PSFontParam16(tok(tokens, 1)->copy(), wMode, tok(tokens, 3)->copy(),
                                   tok(tokens, 4)->copy()));
    return true;
}

// These entries go to psNamedFonts16 and those of psResidentFontCC to psFonts16. Both are plain
// GList pointers, so the compiler would not notice a swap.
void GlobalParams::parsePSResidentFont16(GList* tokens, GString* fileName, int line) {
    parsePSFontParam16(tokens, psNamedFonts16, "psResidentFont16", fileName, line);
}

void GlobalParams::parsePSResidentFontCC(GList* tokens, GString* fileName, int line) {
    parsePSFontParam16(tokens, psFonts16, "psResidentFontCC", fileName, line);
}

// Only the name is stored. Whether a map exists for it shows when getTextEncoding looks it up.
void GlobalParams::parseTextEncoding(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 2) {
        error(catConfig, -1, "Bad 'textEncoding' config file command ({0:t}:{1:d})", fileName,
              line);
        return;
    }
    delete textEncoding;
    textEncoding = tok(tokens, 1)->copy();
}

// pickKeyword writes its result only on a match, so a bad line leaves the earlier choice in place.
void GlobalParams::parseTextEOL(GList* tokens, GString* fileName, int line) {
    static const std::pair<const char*, EndOfLineKind> kinds[] = {
        {"unix", eolUnix}, {"dos", eolDOS}, {"mac", eolMac}};
    if (!pickKeyword(tokens, kinds, &textEOL)) {
        badCommand("textEOL", fileName, line);
    }
}

// The zoom is kept as text, and its content is not examined here.
void GlobalParams::parseInitialZoom(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 2) {
        badCommand("initialZoom", fileName, line);
        return;
    }
    delete initialZoom;
    initialZoom = tok(tokens, 1)->copy();
}

// Each name is paired with its enumerator, so the order is free here, unlike in parsePSLevel.
void GlobalParams::parseScreenType(GList* tokens, GString* fileName, int line) {
    static const std::pair<const char*, ScreenType> kinds[] = {
        {"dispersed", screenDispersed},
        {"clustered", screenClustered},
        {"stochasticClustered", screenStochasticClustered}};
    if (!pickKeyword(tokens, kinds, &screenType)) {
        badCommand("screenType", fileName, line);
    }
}

// The form is bind, key, context and then one or more commands, hence at least four tokens. A
// command containing blanks has to be quoted to stay one token.
void GlobalParams::parseBind(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() < 4) {
        badCommand("bind", fileName, line);
        return;
    }
    int code, mods, context;
    if (!parseKey(tok(tokens, 1), tok(tokens, 2), &code, &mods, &context, "bind", tokens, fileName,
                  line)) {
        return;
    }
    // Drops an earlier binding so that the new one replaces it. The context must be equal as a
    // whole: binding a key for window does not displace its binding for any.
    for (int i = 0; i < keyBindings->getLength(); ++i) {
        KeyBinding* b = static_cast<KeyBinding*>(keyBindings->get(i));
        if (b->code == code && b->mods == mods && b->context == context) {
            delete static_cast<KeyBinding*>(keyBindings->del(i));
            break;
        }
    }
    GList* cmds = new GList();
    for (int i = 3; i < tokens->getLength(); ++i) {
        cmds->append(tok(tokens, i)->copy());
    }
    keyBindings->append(new KeyBinding(code, mods, context, cmds));
}

// Uses the same test for equality as parseBind. If no binding matches, nothing is changed and no
// message is given.
void GlobalParams::parseUnbind(GList* tokens, GString* fileName, int line) {
    if (tokens->getLength() != 3) {
        badCommand("unbind", fileName, line);
        return;
    }
    int code, mods, context;
    if (!parseKey(tok(tokens, 1), tok(tokens, 2), &code, &mods, &context, "unbind", tokens,
                  fileName, line)) {
        return;
    }
    for (int i = 0; i < keyBindings->getLength(); ++i) {
        KeyBinding* b = static_cast<KeyBinding*>(keyBindings->get(i));
        if (b->code == code && b->mods == mods && b->context == context) {
            delete static_cast<KeyBinding*>(keyBindings->del(i));
            break;
        }
    }
}

// Turns the key and context words into numbers for parseBind and parseUnbind. Results are written
// as they are found, so after a false return they may be partly set and must not be used. The
// message has been printed by then.
bool GlobalParams::parseKey(GString* modKeyStr, GString* contextStr, int* code, int* mods,
                            int* context, const char* cmdName, GList* tokens, GString* fileName,
                            int line) {
    (void)tokens;
    const char* p0 = modKeyStr->getCString();
    *mods = JXKeyModNone;
    // Prefixes may come in any order: ctrl-shift-a sets both bits and leaves "a". What remains is
    // the key, so ctrl-- means ctrl with the minus sign, code 0x2d.
    while (true) {
        if (!strncmp(p0, "shift-", 6)) {
            *mods |= JXKeyModShift;
            p0 += 6;
        } else if (!strncmp(p0, "ctrl-", 5)) {
            *mods |= JXKeyModCtrl;
            p0 += 5;
        } else if (!strncmp(p0, "alt-", 4)) {
            *mods |= JXKeyModAlt;
            p0 += 4;
        } else {
            break;
        }
    }
    // Apart from space, which has its ASCII code, these codes start at 0x1000 and so cannot
    // collide with the printable characters accepted below.
    static const struct {
        const char* name;
        int code;
    } named[] = {{"space", 32},         {"tab", 0x1000},    {"return", 0x1001}, {"enter", 0x1002},
                 {"backspace", 0x1003}, {"insert", 0x1004}, {"delete", 0x1005}, {"home", 0x1006},
                 {"end", 0x1007},       {"pgup", 0x1008},   {"pgdn", 0x1009},   {"left", 0x100a},
                 {"right", 0x100b},     {"up", 0x100c},     {"down", 0x100d}};
    // n from lo to hi, decimal without a leading zero; -1 otherwise.
    auto number = [](const char* s, int lo, int hi) {
        // Two digits are enough for the limits 35 and 32 used below. An empty string is refused
        // too, so a plain f is not taken for a function key and reaches the single-character case.
        if (!*s || *s == '0' || strlen(s) > 2) {
            return -1;
        }
        int n = 0;
        for (; *s; ++s) {
            if (*s < '0' || *s > '9') {
                return -1;
            }
            n = n * 10 + (*s - '0');
        }
        return n >= lo && n <= hi ? n : -1;
    };
    *code = -1;
    for (const auto& k : named) {
        if (!strcmp(p0, k.name)) {
            *code = k.code;
        }
    }
    int n;
    if (*code < 0) {
        // Function keys count from zero, so f12 gives 0x110b. Mouse codes add the button number as
        // it is: mousePress1 is 0x2001 and mouseRelease3 is 0x2103. f36 is out of range, fits no
        // later case and is reported.
        if (p0[0] == 'f' && (n = number(p0 + 1, 1, 35)) > 0) {
            *code = 0x1100 + n - 1;
        } else if (!strncmp(p0, "mousePress", 10) && (n = number(p0 + 10, 1, 32)) > 0) {
            *code = 0x2000 + n;
        } else if (!strncmp(p0, "mouseRelease", 12) && (n = number(p0 + 12, 1, 32)) > 0) {
            *code = 0x2100 + n;
        } else if (p0[0] >= 0x20 && p0[0] <= 0x7e && !p0[1]) {
            *code = p0[0];
        } else {
            error(catConfig, -1, "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})",
                  cmdName, fileName, line);
            return false;
        }
    }

    const char* p1 = contextStr->getCString();
    // Accepted only as the whole word, and stored as 0, with no bits set. In a list such as
    // any,window it is an unknown name.
    if (!strcmp(p1, "any")) {
        *context = 0;
        return true;
    }
    static const struct {
        const char* name;
        int bit;
    } contexts[] = {{"fullScreen", 1},  {"window", 2},      {"continuous", 4}, {"singlePage", 8},
                    {"overLink", 16},   {"offLink", 32},    {"outline", 64},   {"mainWin", 128},
                    {"scrLockOn", 256}, {"scrLockOff", 512}};
    *context = 0;
    // Takes one comma-separated name per round and adds its bit: fullScreen,continuous gives 1 | 4
    // = 5. An empty name, as after a trailing comma, matches nothing and is an error.
    while (true) {
        const char* comma = strchr(p1, ',');
        size_t len = comma ? static_cast<size_t>(comma - p1) : strlen(p1);
        int bit = 0;
        for (const auto& ctx : contexts) {
            // The name in the text may end at a comma instead of a terminator. Without the length
            // test, strncmp would accept a mere beginning such as win for window.
            if (strlen(ctx.name) == len && !strncmp(p1, ctx.name, len)) {
                bit = ctx.bit;
            }
        }
        if (!bit) {
            error(catConfig, -1, "Bad context in '{0:s}' config file command ({1:t}:{2:d})",
                  cmdName, fileName, line);
            return false;
        }
        *context |= bit;
        if (!comma) {
            break;
        }
        p1 = comma + 1;
    }
    return true;
}

// With a wrong number of arguments the earlier text stays in place.
void GlobalParams::parseCommand(const char* cmdName, GString** val, GList* tokens,
                                GString* fileName, int line) {
    if (tokens->getLength() != 2) {
        badCommand(cmdName, fileName, line);
        return;
    }
    // Kept as text only: the program never runs a command from its configuration.
    delete *val;
    *val = tok(tokens, 1)->copy();
}

void GlobalParams::parseYesNo(const char* cmdName, int* flag, GList* tokens, GString* fileName,
                              int line) {
    // The count is tested first because token 1 need not exist. On failure the flag keeps its
    // value.
    if (tokens->getLength() != 2 || !parseYesNo2(tok(tokens, 1)->getCString(), flag)) {
        badCommand(cmdName, fileName, line);
    }
}

// Only these exact lower-case words are accepted; for Yes or 1 the flag is not written.
bool GlobalParams::parseYesNo2(char* token, int* flag) {
    if (!strcmp(token, "yes")) {
        *flag = 1;
    } else if (!strcmp(token, "no")) {
        *flag = 0;
    } else {
        return false;
    }
    return true;
}

namespace {

// A non-empty token of an optional "-" and then only digits (and dots, with allowDot).
bool isNumberToken(GString* t, bool allowDot) {
    if (t->getLength() == 0) {
        return false;
    }
    // A minus is the only sign allowed, so +5 is refused, and so is 1e3, although strtod could
    // read both.
    for (int i = t->getChar(0) == '-' ? 1 : 0; i < t->getLength(); ++i) {
        char ch = t->getChar(i);
        if (!((ch >= '0' && ch <= '9') || (allowDot && ch == '.'))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Checking the token first means that 12px is reported instead of being read as 12. The base is
// fixed at 10, so 010 is ten and not octal eight.
void GlobalParams::parseInteger(const char* cmdName, int* val, GList* tokens, GString* fileName,
                                int line) {
    if (tokens->getLength() != 2 || !isNumberToken(tok(tokens, 1), false)) {
        badCommand(cmdName, fileName, line);
        return;
    }
    *val = static_cast<int>(strtol(tok(tokens, 1)->getCString(), nullptr, 10));
}

// Dots are allowed but not required, so both 2 and 0.5 are accepted.
void GlobalParams::parseFloat(const char* cmdName, double* val, GList* tokens, GString* fileName,
                              int line) {
    if (tokens->getLength() != 2 || !isNumberToken(tok(tokens, 1), true)) {
        badCommand(cmdName, fileName, line);
        return;
    }
    *val = strtod(tok(tokens, 1)->getCString(), nullptr);
}
