// The one parser configuration of the process: settings read from the configuration file,
// the glyph-name table, the resident Unicode output maps, the folders searched for CMaps and
// Unicode maps, and the caches of parsed maps shared by all worker threads.
//
// Thread rules: the main mutex guards settings and lookup tables; the Unicode-map-cache and
// CMap-cache mutexes guard their caches. The only nesting is CMap-cache mutex, then main
// mutex. Tables written while the configuration file is read are only read afterwards.
#ifndef JX_FONTS_GLOBALPARAMS_H
#define JX_FONTS_GLOBALPARAMS_H

#include <cstdio>
#include <mutex>

#include "pdf/ParserSettings.h"

class GString;
class GList;
class GHash;
class NameToCharCode;
class CharCodeToUnicode;
class CharCodeToUnicodeCache;
class UnicodeMap;
class UnicodeMapCache;
class CMap_pdf;
class CMapCache;
class PdxSecurityHandler;

typedef unsigned int Unicode;

enum PSLevel {
    psLevel1 = 0,
    psLevel1Sep = 1,
    psLevel2 = 2,
    psLevel2Sep = 3,
    psLevel3 = 4,
    psLevel3Sep = 5
};

enum EndOfLineKind { eolUnix = 0, eolDOS = 1, eolMac = 2 };

enum ScreenType {
    screenUnset = 0,
    screenDispersed = 1,
    screenClustered = 2,
    screenStochasticClustered = 3
};

enum SysFontType { sysFontPFA, sysFontPFB, sysFontTTF, sysFontTTC };

class PSFontParam16 {
public:
    // Takes the three strings.
    PSFontParam16(GString* nameA, int wModeA, GString* psFontNameA, GString* encodingA);
    ~PSFontParam16();
    PSFontParam16(const PSFontParam16&) = delete;
    PSFontParam16& operator=(const PSFontParam16&) = delete;

    GString* name;
    int wMode;
    GString* psFontName;
    GString* encoding;
};

// Modifier bits of a key binding.
#define JXKeyModNone 0
#define JXKeyModShift (1 << 0)
#define JXKeyModCtrl (1 << 1)
#define JXKeyModAlt (1 << 2)

class KeyBinding {
public:
    KeyBinding(int codeA, int modsA, int contextA, const char* cmd0);
    KeyBinding(int codeA, int modsA, int contextA, const char* cmd0, const char* cmd1);
    // Takes the list and its strings.
    KeyBinding(int codeA, int modsA, int contextA, GList* cmdsA);
    ~KeyBinding();
    KeyBinding(const KeyBinding&) = delete;
    KeyBinding& operator=(const KeyBinding&) = delete;

    int code;
    int mods;
    int context;
    GList* cmds; // of GString
};

class SysFontInfo {
public:
    // Takes both strings.
    SysFontInfo(GString* nameA, int boldA, int italicA, GString* pathA, SysFontType typeA,
                int fontNumA);
    ~SysFontInfo();
    SysFontInfo(const SysFontInfo&) = delete;
    SysFontInfo& operator=(const SysFontInfo&) = delete;
    // Names equal ignoring case, and both flags equal.
    bool match(SysFontInfo* fi);
    bool match(GString* nameA, int boldA, int italicA);

    GString* name;
    int bold;
    int italic;
    GString* path;
    SysFontType type;
    int fontNum;
};

class SysFontList {
public:
    SysFontList();
    ~SysFontList();
    SysFontList(const SysFontList&) = delete;
    SysFontList& operator=(const SysFontList&) = delete;
    // Borrowed entry, or null. Style suffixes of the name ("Bold", "Italic", ...) are matched
    // against the entries' flags.
    SysFontInfo* find(GString* name);
    // Takes the entry.
    void addFont(SysFontInfo* fi);

private:
    GList* fonts; // of SysFontInfo
};

class GlobalParams : public ParserSettings {
public:
    // Reads cfgFileName, else "$HOME/.pdxrc"; with neither, the defaults stand. Messages
    // about the file go through error() (category Config Error) and never stop the reading.
    explicit GlobalParams(const char* cfgFileName = nullptr);
    // The first one made serves the document layer as its settings until it is deleted.
    ~GlobalParams() override;

    GlobalParams(const GlobalParams&) = delete;
    GlobalParams& operator=(const GlobalParams&) = delete;

    // Sets globalParams once per process (later calls, and calls after the deletion, do
    // nothing), with the system CMaps (addSystemCMaps) behind the file's. A null path writes
    // a message to stderr and creates nothing.
    static void PDXSetupGlobalParams(const char* cfgFileName);
    static void _PDXInitializeGlobalParams(const char* cfgFileName);
    // Deletes globalParams once per process.
    static void PDXDeleteGlobalParams();
    static void _PDXDeleteGlobalParams();

    //----- settings the system reads
    // A plain read, without the lock: the error reporter asks for it on every message.
    int getErrQuiet() const override { return errQuiet; }
    int getPrintCommands();
    int getDrawAnnotations();
    int getMapNumericCharNames();
    int getMapUnknownCharNames();
    // Unlocked: both tables are written only while the object is built. 0 when absent.
    Unicode mapNameToUnicode(const char* charName);
    unsigned int getMacRomanCharCode(char* charName);

    // Gives each collection of Adobe's that the configuration left without a CMap folder or
    // cidToUnicode file those of the CMap folder root, one folder per collection as Debian's
    // poppler-data lays them out, where root has them; the cidToUnicode table is then read by
    // inverting the collection's Unicode CMap, as the build makes the bundled files. The
    // process-wide object gets the folder the build took its CMaps from.
    void addSystemCMaps(const char* root);

    //----- lookups (results carry one reference, an open file or a new string for the caller)
    CharCodeToUnicode* getCIDToUnicode(GString* collection);
    CharCodeToUnicode* getUnicodeToUnicode(GString* fontName);
    CMap_pdf* getCMap(GString* collection, GString* cMapName);
    // Null for a name that could leave its folder (see CMap_pdf::isSafeName).
    FILE* findCMapFile(GString* collection, GString* cMapName);
    FILE* findToUnicodeFile(GString* name);
    FILE* getUnicodeMapFile(GString* encodingName);
    UnicodeMap* getResidentUnicodeMap(GString* encodingName);
    UnicodeMap* getUnicodeMap(GString* encodingName);
    UnicodeMap* getUnicodeMap2(GString* encodingName);
    UnicodeMap* getTextEncoding();
    GString* findFontFile(GString* fontName);
    GString* findSystemFontFile(GString* fontName, SysFontType* type, int* fontNum);
    GString* findCCFontFile(GString* collection);
    void setupBaseFonts(char* dir);

    //----- other settings: stored, readable, unused by the system
    GString* getBaseDir();
    GString* getPSFile();
    int getPSPaperWidth();
    int getPSPaperHeight();
    void getPSImageableArea(int* llx, int* lly, int* urx, int* ury);
    int getPSCrop();
    int getPSExpandSmaller();
    int getPSShrinkLarger();
    int getPSCenter();
    int getPSDuplex();
    PSLevel getPSLevel();
    GString* getPSResidentFont(GString* fontName);
    GList* getPSResidentFonts();
    PSFontParam16* getPSResidentFont16(GString* fontName, int wMode);
    PSFontParam16* getPSResidentFontCC(GString* collection, int wMode);
    int getPSEmbedType1();
    int getPSEmbedTrueType();
    int getPSEmbedCIDPostScript();
    int getPSEmbedCIDTrueType();
    int getPSFontPassthrough();
    int getPSPreload();
    int getPSOPI();
    int getPSASCIIHex();
    int getPSUncompressPreloadedImages();
    double getPSRasterResolution();
    int getPSRasterMono();
    int getPSAlwaysRasterize();
    GString* getTextEncodingName();
    EndOfLineKind getTextEOL();
    int getTextPageBreaks();
    int getTextKeepTinyChars();
    GString* getInitialZoom();
    int getContinuousView();
    int getEnableT1lib();
    int getEnableFreeType();
    int getDisableFreeTypeHinting();
    int getAntialias();
    int getVectorAntialias();
    int getAntialiasPrinting();
    int getStrokeAdjust();
    ScreenType getScreenType();
    int getScreenSize();
    int getScreenDotRadius();
    double getScreenGamma();
    double getScreenBlackThreshold();
    double getScreenWhiteThreshold();
    double getMinLineWidth();
    int getOverprintPreview() { return overprintPreview; }
    // Stored only: the program never runs them.
    GString* getLaunchCommand() { return launchCommand; }
    GString* getURLCommand() { return urlCommand; }
    GString* getMovieCommand() { return movieCommand; }
    GList* getKeyBinding(int code, int mods, int context);

    //----- setters
    void setBaseDir(char* dir);
    void setPSFile(char* file);
    bool setPSPaperSize(char* size);
    void setPSPaperWidth(int width);
    void setPSPaperHeight(int height);
    void setPSImageableArea(int llx, int lly, int urx, int ury);
    void setPSCrop(int crop);
    void setPSExpandSmaller(int expand);
    void setPSShrinkLarger(int shrink);
    void setPSCenter(int center);
    void setPSDuplex(int duplex);
    void setPSLevel(PSLevel level);
    void setPSEmbedType1(int embed);
    void setPSEmbedTrueType(int embed);
    void setPSEmbedCIDPostScript(int embed);
    void setPSEmbedCIDTrueType(int embed);
    void setPSFontPassthrough(int passthrough);
    void setPSPreload(int preload);
    void setPSOPI(int opi);
    void setPSASCIIHex(int hex);
    void setTextEncoding(char* encodingName);
    bool setTextEOL(char* s);
    void setTextPageBreaks(int pageBreaks);
    void setTextKeepTinyChars(int keep);
    void setInitialZoom(char* s);
    void setContinuousView(int cont);
    bool setEnableT1lib(char* s);
    bool setEnableFreeType(char* s);
    bool setAntialias(char* s);
    bool setVectorAntialias(char* s);
    void setScreenType(ScreenType t);
    void setScreenSize(int size);
    void setScreenDotRadius(int r);
    void setScreenGamma(double gamma);
    void setScreenBlackThreshold(double thresh);
    void setScreenWhiteThreshold(double thresh);
    void setMapNumericCharNames(int map);
    void setMapUnknownCharNames(int map);
    void setPrintCommands(int printCommandsA);
    void setDrawAnnotations(int draw);
    void setErrQuiet(int errQuietA);
    // Takes both strings.
    void addFontFile(GString* fontName, GString* path);
    void addSecurityHandler(PdxSecurityHandler* handler);
    PdxSecurityHandler* getSecurityHandler(char* name);

private:
    void createDefaultKeyBindings();
    void parseFile(GString* fileName, FILE* f);
    void parseLine(char* buf, GString* fileName, int line);
    void parseNameToUnicode(GList* tokens, GString* fileName, int line);
    void parseCIDToUnicode(GList* tokens, GString* fileName, int line);
    void parseUnicodeToUnicode(GList* tokens, GString* fileName, int line);
    void parseUnicodeMap(GList* tokens, GString* fileName, int line);
    void parseCMapDir(GList* tokens, GString* fileName, int line);
    void parseToUnicodeDir(GList* tokens, GString* fileName, int line);
    void parseFontFile(GList* tokens, GString* fileName, int line);
    void parseFontDir(GList* tokens, GString* fileName, int line);
    void parseFontFileCC(GList* tokens, GString* fileName, int line);
    void parsePSFile(GList* tokens, GString* fileName, int line);
    void parsePSPaperSize(GList* tokens, GString* fileName, int line);
    void parsePSImageableArea(GList* tokens, GString* fileName, int line);
    void parsePSLevel(GList* tokens, GString* fileName, int line);
    void parsePSResidentFont(GList* tokens, GString* fileName, int line);
    void parsePSResidentFont16(GList* tokens, GString* fileName, int line);
    void parsePSResidentFontCC(GList* tokens, GString* fileName, int line);
    void parseTextEncoding(GList* tokens, GString* fileName, int line);
    void parseTextEOL(GList* tokens, GString* fileName, int line);
    void parseInitialZoom(GList* tokens, GString* fileName, int line);
    void parseScreenType(GList* tokens, GString* fileName, int line);
    void parseBind(GList* tokens, GString* fileName, int line);
    void parseUnbind(GList* tokens, GString* fileName, int line);
    bool parseKey(GString* modKeyStr, GString* contextStr, int* code, int* mods, int* context,
                  const char* cmdName, GList* tokens, GString* fileName, int line);
    void parseCommand(const char* cmdName, GString** val, GList* tokens, GString* fileName,
                      int line);
    void parseYesNo(const char* cmdName, int* flag, GList* tokens, GString* fileName, int line);
    bool parseYesNo2(char* token, int* flag);
    void setFlag(int* flag, int value);
    bool setYesNo(char* token, int* flag);
    void parseInteger(const char* cmdName, int* val, GList* tokens, GString* fileName, int line);
    void parseFloat(const char* cmdName, double* val, GList* tokens, GString* fileName, int line);
    // The first of dirs holding a file called name, opened for reading; null when there is
    // none or the name could leave its folder.
    FILE* findFileInDirs(GList* dirs, GString* name);

    NameToCharCode* macRomanReverseMap;
    GString* baseDir;
    NameToCharCode* nameToUnicode;
    GHash* cidToUnicodes;       // collection -> path
    GHash* unicodeCMapInverses; // collection -> its Unicode CMap, read inverted when no path
    GHash* unicodeToUnicodes;   // font-name fragment -> path
    GHash* residentUnicodeMaps; // encoding name -> UnicodeMap (keys owned by the maps)
    GHash* unicodeMaps;         // encoding name -> path
    GHash* cMapDirs;            // collection -> GList of folders
    GList* toUnicodeDirs;
    GHash* fontFiles; // font name -> path
    GList* fontDirs;
    GHash* ccFontFiles; // collection -> path
    SysFontList* sysFonts;
    GString* psFile;
    int psPaperWidth;
    int psPaperHeight;
    int psImageableLLX, psImageableLLY, psImageableURX, psImageableURY;
    int psCrop;
    int psExpandSmaller;
    int psShrinkLarger;
    int psCenter;
    int psDuplex;
    PSLevel psLevel;
    GHash* psFonts; // PDF font name -> PostScript font name
    GList* psNamedFonts16;
    GList* psFonts16;
    int psEmbedType1;
    int psEmbedTrueType;
    int psEmbedCIDPostScript;
    int psEmbedCIDTrueType;
    int psFontPassthrough;
    int psPreload;
    int psOPI;
    int psASCIIHex;
    int psUncompressPreloadedImages;
    double psRasterResolution;
    int psRasterMono;
    int psAlwaysRasterize;
    GString* textEncoding;
    EndOfLineKind textEOL;
    int textPageBreaks;
    int textKeepTinyChars;
    GString* initialZoom;
    int continuousView;
    int enableT1lib;
    int enableFreeType;
    int disableFreeTypeHinting;
    int antialias;
    int vectorAntialias;
    int antialiasPrinting;
    int strokeAdjust;
    ScreenType screenType;
    int screenSize;
    int screenDotRadius;
    double screenGamma;
    double screenBlackThreshold;
    double screenWhiteThreshold;
    double minLineWidth;
    int drawAnnotations;
    int overprintPreview;
    GString* launchCommand;
    GString* urlCommand;
    GString* movieCommand;
    int mapNumericCharNames;
    int mapUnknownCharNames;
    GList* keyBindings;
    int printCommands;
    int errQuiet;
    CharCodeToUnicodeCache* cidToUnicodeCache;
    CharCodeToUnicodeCache* unicodeToUnicodeCache;
    UnicodeMapCache* unicodeMapCache;
    CMapCache* cMapCache;
    std::mutex mutex;
    std::mutex unicodeMapCacheMutex;
    std::mutex cMapCacheMutex;
    // Depth of nested "include" lines, bounded against a file that includes itself.
    int includeDepth;
};

// The process-wide configuration; null until it has been set up.
extern GlobalParams* globalParams;

#endif
