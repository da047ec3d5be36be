// The faces a reader of a Word document is sure to have: those Windows 10 and 11 install by
// default (Microsoft's Windows font list, their Latin, Greek and Cyrillic faces and symbol
// fonts), the faces of other scripts Windows installs with a script's language, and those
// Microsoft Office installs with Word, on Windows as on the Mac (Office's font list). The
// standard families and the faces with metric twins (Arial, Times New Roman, Courier New,
// Calibri, Cambria, Georgia, Palatino Linotype, Book Antiqua, Bookman Old Style, Century
// Schoolbook) are the family tables' own. The Chinese, Japanese and Korean faces are those
// Windows installs and Office for the Mac brings along.
#include "fontmatch/internal/JXPlatformFaces.h"

#include "foundation/jx_utf8.h"

#include <cctype>
#include <cstring>

namespace {

constexpr JXEastAsianScript kJa = JXEastAsianScript::Japanese;
constexpr JXEastAsianScript kKo = JXEastAsianScript::Korean;
constexpr JXEastAsianScript kSc = JXEastAsianScript::SimplifiedChinese;
constexpr JXEastAsianScript kTc = JXEastAsianScript::TraditionalChinese;

// First match wins: the longer names of a family come before the shorter ones.
const JXPlatformFace kPlatformFaces[] = {
    // Windows 10 and 11.
    {"bahnschrift", "Bahnschrift", "swiss"},
    {"calibrilight", "Calibri Light", "swiss"},
    {"candaralight", "Candara Light", "swiss"},
    {"candara", "Candara", "swiss"},
    {"comicsans", "Comic Sans MS", "script"},
    {"consolas", "Consolas", "modern"},
    {"constantia", "Constantia", "roman"},
    {"corbellight", "Corbel Light", "swiss"},
    {"corbel", "Corbel", "swiss"},
    {"ebrima", "Ebrima", "swiss"},
    {"franklingothicmediumcond", "Franklin Gothic Medium Cond", "swiss"},
    {"franklingothicmedium", "Franklin Gothic Medium", "swiss"},
    {"gabriola", "Gabriola", "script"},
    {"gadugi", "Gadugi", "swiss"},
    {"hololensmdl2assets", "HoloLens MDL2 Assets", "decorative"},
    {"impact", "Impact", "swiss"},
    {"inkfree", "Ink Free", "script"},
    {"javanesetext", "Javanese Text", "swiss"},
    {"lucidaconsole", "Lucida Console", "modern"},
    {"lucidasansunicode", "Lucida Sans Unicode", "swiss"},
    {"marlett", "Marlett", "decorative"},
    {"microsoftsansserif", "Microsoft Sans Serif", "swiss"},
    {"mvboli", "MV Boli", "script"},
    {"segoefluenticons", "Segoe Fluent Icons", "decorative"},
    {"segoemdl2assets", "Segoe MDL2 Assets", "decorative"},
    {"segoeprint", "Segoe Print", "script"},
    {"segoescript", "Segoe Script", "script"},
    {"segoeuiemoji", "Segoe UI Emoji", "decorative"},
    {"segoeuisymbol", "Segoe UI Symbol", "decorative"},
    {"segoeuihistoric", "Segoe UI Historic", "swiss"},
    {"segoeui", "Segoe UI", "swiss"},
    {"sitkabanner", "Sitka Banner", "roman"},
    {"sitkadisplay", "Sitka Display", "roman"},
    {"sitkaheading", "Sitka Heading", "roman"},
    {"sitkasmall", "Sitka Small", "roman"},
    {"sitkasubheading", "Sitka Subheading", "roman"},
    {"sitkatext", "Sitka Text", "roman"},
    {"sylfaen", "Sylfaen", "roman"},
    {"symbol", "Symbol", "decorative"},
    {"tahoma", "Tahoma", "swiss"},
    {"trebuchet", "Trebuchet MS", "swiss"},
    {"verdana", "Verdana", "swiss"},
    {"webdings", "Webdings", "decorative"},
    {"wingdings2", "Wingdings 2", "decorative"},
    {"wingdings3", "Wingdings 3", "decorative"},
    {"wingdings", "Wingdings", "decorative"},
    // Windows, with a script's language.
    {"simplifiedarabic", "Simplified Arabic", "roman"},
    {"traditionalarabic", "Traditional Arabic", "roman"},
    {"arabictypesetting", "Arabic Typesetting", "roman"},
    {"sakkalmajalla", "Sakkal Majalla", "roman"},
    {"nirmalaui", "Nirmala UI", "swiss"},
    {"leelawadeeui", "Leelawadee UI", "swiss"},
    {"angsananew", "Angsana New", "roman"},
    {"cordianew", "Cordia New", "swiss"},
    {"browallianew", "Browallia New", "swiss"},
    // Office.
    {"agencyfb", "Agency FB", "swiss"},
    {"algerian", "Algerian", "roman"},
    {"baskervilleoldface", "Baskerville Old Face", "roman"},
    {"bauhaus93", "Bauhaus 93", "swiss"},
    {"bellmt", "Bell MT", "roman"},
    {"berlinsansfbdemi", "Berlin Sans FB Demi", "swiss"},
    {"berlinsansfb", "Berlin Sans FB", "swiss"},
    {"bernardmtcondensed", "Bernard MT Condensed", "roman"},
    {"blackadderitc", "Blackadder ITC", "script"},
    {"bodonimtblack", "Bodoni MT Black", "roman"},
    {"bodonimtcondensed", "Bodoni MT Condensed", "roman"},
    {"bodonimtposter", "Bodoni MT Poster Compressed", "roman"},
    {"bodonimt", "Bodoni MT", "roman"},
    {"bookshelfsymbol", "Bookshelf Symbol 7", "decorative"},
    {"bradleyhanditc", "Bradley Hand ITC", "script"},
    {"britannicbold", "Britannic Bold", "swiss"},
    {"broadway", "Broadway", "swiss"},
    {"brushscriptmt", "Brush Script MT", "script"},
    {"californianfb", "Californian FB", "roman"},
    {"calistomt", "Calisto MT", "roman"},
    {"castellar", "Castellar", "roman"},
    {"centaur", "Centaur", "roman"},
    {"centurygothic", "Century Gothic", "swiss"},
    {"century", "Century", "roman"},
    {"chiller", "Chiller", "script"},
    {"colonnamt", "Colonna MT", "roman"},
    {"cooperblack", "Cooper Black", "roman"},
    {"copperplategothicbold", "Copperplate Gothic Bold", "roman"},
    {"copperplategothiclight", "Copperplate Gothic Light", "roman"},
    {"curlzmt", "Curlz MT", "script"},
    {"edwardianscriptitc", "Edwardian Script ITC", "script"},
    {"elephant", "Elephant", "roman"},
    {"engraversmt", "Engravers MT", "roman"},
    {"erasbolditc", "Eras Bold ITC", "swiss"},
    {"erasdemiitc", "Eras Demi ITC", "swiss"},
    {"eraslightitc", "Eras Light ITC", "swiss"},
    {"erasmediumitc", "Eras Medium ITC", "swiss"},
    {"felixtitling", "Felix Titling", "roman"},
    {"footlightmtlight", "Footlight MT Light", "roman"},
    {"forte", "Forte", "script"},
    {"franklingothicbook", "Franklin Gothic Book", "swiss"},
    {"franklingothicdemicond", "Franklin Gothic Demi Cond", "swiss"},
    {"franklingothicdemi", "Franklin Gothic Demi", "swiss"},
    {"franklingothicheavy", "Franklin Gothic Heavy", "swiss"},
    {"freestylescript", "Freestyle Script", "script"},
    {"frenchscriptmt", "French Script MT", "script"},
    {"garamond", "Garamond", "roman"},
    {"gigi", "Gigi", "script"},
    {"gillsansmtextcondensedbold", "Gill Sans MT Ext Condensed Bold", "swiss"},
    {"gillsansmtcondensed", "Gill Sans MT Condensed", "swiss"},
    {"gillsansmt", "Gill Sans MT", "swiss"},
    {"gillsansultraboldcondensed", "Gill Sans Ultra Bold Condensed", "swiss"},
    {"gillsansultrabold", "Gill Sans Ultra Bold", "swiss"},
    {"gloucestermtextracondensed", "Gloucester MT Extra Condensed", "roman"},
    {"goudyoldstyle", "Goudy Old Style", "roman"},
    {"goudystout", "Goudy Stout", "roman"},
    {"haettenschweiler", "Haettenschweiler", "swiss"},
    {"harlowsoliditalic", "Harlow Solid Italic", "script"},
    {"harrington", "Harrington", "roman"},
    {"hightowertext", "High Tower Text", "roman"},
    {"imprintmtshadow", "Imprint MT Shadow", "roman"},
    {"informalroman", "Informal Roman", "script"},
    {"jokerman", "Jokerman", "script"},
    {"juiceitc", "Juice ITC", "script"},
    {"kristenitc", "Kristen ITC", "script"},
    {"kunstlerscript", "Kunstler Script", "script"},
    {"lucidabright", "Lucida Bright", "roman"},
    {"lucidacalligraphy", "Lucida Calligraphy", "script"},
    {"lucidafax", "Lucida Fax", "roman"},
    {"lucidahandwriting", "Lucida Handwriting", "script"},
    {"lucidasanstypewriter", "Lucida Sans Typewriter", "modern"},
    {"lucidasans", "Lucida Sans", "swiss"},
    {"magneto", "Magneto", "script"},
    {"maiandragd", "Maiandra GD", "swiss"},
    {"maturamtscriptcapitals", "Matura MT Script Capitals", "script"},
    {"mistral", "Mistral", "script"},
    {"modernno20", "Modern No. 20", "roman"},
    {"monotypecorsiva", "Monotype Corsiva", "script"},
    {"msoutlook", "MS Outlook", "decorative"},
    {"msreferencesansserif", "MS Reference Sans Serif", "swiss"},
    {"msreferencespecialty", "MS Reference Specialty", "decorative"},
    {"mtextra", "MT Extra", "decorative"},
    {"niagaraengraved", "Niagara Engraved", "roman"},
    {"niagarasolid", "Niagara Solid", "roman"},
    {"ocraextended", "OCR A Extended", "modern"},
    {"oldenglishtextmt", "Old English Text MT", "roman"},
    {"onyx", "Onyx", "roman"},
    {"palacescriptmt", "Palace Script MT", "script"},
    {"papyrus", "Papyrus", "roman"},
    {"parchment", "Parchment", "script"},
    {"perpetuatitlingmt", "Perpetua Titling MT", "roman"},
    {"perpetua", "Perpetua", "roman"},
    {"playbill", "Playbill", "roman"},
    {"poorrichard", "Poor Richard", "roman"},
    {"pristina", "Pristina", "script"},
    {"rageitalic", "Rage Italic", "script"},
    {"ravie", "Ravie", "swiss"},
    {"rockwellcondensed", "Rockwell Condensed", "roman"},
    {"rockwellextrabold", "Rockwell Extra Bold", "roman"},
    {"rockwell", "Rockwell", "roman"},
    {"scriptmtbold", "Script MT Bold", "script"},
    {"showcardgothic", "Showcard Gothic", "swiss"},
    {"snapitc", "Snap ITC", "swiss"},
    {"stencil", "Stencil", "swiss"},
    {"tempussansitc", "Tempus Sans ITC", "swiss"},
    {"twcenmtcondensedextrabold", "Tw Cen MT Condensed Extra Bold", "swiss"},
    {"twcenmtcondensed", "Tw Cen MT Condensed", "swiss"},
    {"twcenmt", "Tw Cen MT", "swiss"},
    {"vinerhanditc", "Viner Hand ITC", "script"},
    {"vivaldi", "Vivaldi", "script"},
    {"vladimirscript", "Vladimir Script", "script"},
    {"widelatin", "Wide Latin", "roman"},
    // Chinese, Japanese and Korean; a family with two native spellings has a row for each.
    {"nsimsun", "NSimSun", "modern", kSc, "新宋体"},
    {"simsun", "SimSun", "roman", kSc, "宋体"},
    {"simhei", "SimHei", "swiss", kSc, "黑体"},
    {"simkai", "KaiTi", "roman", kSc, "楷体"},
    {"kaiti", "KaiTi", "roman", kSc, "楷体"},
    {"simfang", "FangSong", "roman", kSc, "仿宋"},
    {"fangsong", "FangSong", "roman", kSc, "仿宋"},
    {"microsoftyahei", "Microsoft YaHei", "swiss", kSc, "微软雅黑"},
    {"dengxian", "DengXian", "swiss", kSc, "等线"},
    {"simli", "LiSu", "roman", kSc, "隶书"},
    {"lisu", "LiSu", "roman", kSc, "隶书"},
    {"simyou", "YouYuan", "swiss", kSc, "幼圆"},
    {"youyuan", "YouYuan", "swiss", kSc, "幼圆"},
    {"pmingliu", "PMingLiU", "roman", kTc, "新細明體"},
    {"pmingliu", "PMingLiU", "roman", kTc, "新细明体"},
    {"mingliu", "MingLiU", "modern", kTc, "細明體"},
    {"mingliu", "MingLiU", "modern", kTc, "细明体"},
    {"microsoftjhenghei", "Microsoft JhengHei", "swiss", kTc, "微軟正黑體"},
    {"dfkaisb", "DFKai-SB", "roman", kTc, "標楷體"},
    {"dfkaisb", "DFKai-SB", "roman", kTc, "标楷体"},
    {"mspgothic", "MS PGothic", "swiss", kJa, "MSPゴシック"},
    {"msuigothic", "MS UI Gothic", "swiss", kJa},
    {"msgothic", "MS Gothic", "modern", kJa, "MSゴシック"},
    {"mspmincho", "MS PMincho", "roman", kJa, "MSP明朝"},
    {"msmincho", "MS Mincho", "modern", kJa, "MS明朝"},
    {"meiryo", "Meiryo", "swiss", kJa, "メイリオ"},
    {"yugothic", "Yu Gothic", "swiss", kJa, "游ゴシック"},
    {"yumincho", "Yu Mincho", "roman", kJa, "游明朝"},
    {"malgungothic", "Malgun Gothic", "swiss", kKo, "맑은고딕"},
    {"batangche", "BatangChe", "modern", kKo, "바탕체"},
    {"batang", "Batang", "roman", kKo, "바탕"},
    {"gulimche", "GulimChe", "modern", kKo, "굴림체"},
    {"gulim", "Gulim", "swiss", kKo, "굴림"},
    {"dotumche", "DotumChe", "modern", kKo, "돋움체"},
    {"dotum", "Dotum", "swiss", kKo, "돋움"},
    {"gungsuhche", "GungsuhChe", "modern", kKo, "궁서체"},
    {"gungsuh", "Gungsuh", "roman", kKo, "궁서"},
};

bool isEastAsianFace(const JXPlatformFace& face) {
    return face.script != JXEastAsianScript::None;
}

// Where the prefix's letters and digits end in the name (its other characters skipped), or
// npos when the name does not start with them.
size_t afterPrefix(const std::string& name, const char* prefix) {
    size_t at = 0;
    for (const char* p = prefix; *p != '\0'; at++) {
        if (at >= name.size())
            return std::string::npos;
        unsigned char c = (unsigned char)name[at];
        if (!std::isalnum(c))
            continue;
        if ((char)std::tolower(c) != *p)
            return std::string::npos;
        p++;
    }
    return at;
}

// Whether the name starts with the prefix's letters and digits (its other characters
// skipped), and the word goes no further: what follows is no small letter, unless the name
// has no capital to tell its words by (verdanab, a TrueType file's name).
bool startsWithWord(const std::string& name, const char* prefix, bool capitals) {
    size_t at = afterPrefix(name, prefix);
    if (at == std::string::npos)
        return false;
    return !capitals || at >= name.size() || !std::islower((unsigned char)name[at]);
}

// Words a maker adds to an East Asian family's name without making it another face: its
// style, a user-interface cut, or a set of its characters.
const char* const kFamilySuffixes[] = {
    "Regular", "Bold",  "Italic", "Oblique", "Light", "SemiLight", "Semilight", "SemiBold",
    "Semibold", "DemiBold", "Demibold", "Demi",  "Medium", "Heavy",   "Black",  "UI",
    "PUA",      "ExtB",     "Ext",      "Std",   "Pro"};

// Whether the name is the prefix's family and no other: the prefix's letters and digits
// start it (its other characters skipped), and what follows is nothing, a character other
// than a letter (a separator, a digit), or a suffix word above that ends there.
bool namesFamilyAlone(const std::string& name, const char* prefix) {
    size_t at = afterPrefix(name, prefix);
    if (at == std::string::npos)
        return false;
    if (at >= name.size() || !std::isalpha((unsigned char)name[at]))
        return true;
    for (const char* word : kFamilySuffixes) {
        size_t n = strlen(word);
        if (name.compare(at, n, word) == 0 &&
            (at + n >= name.size() || !std::islower((unsigned char)name[at + n])))
            return true;
    }
    return false;
}

// The name with full-width Latin letters, digits and signs and the ideographic blank in their
// ASCII forms: a name set in either (ＭＳ ゴシック, MS ゴシック) names one face.
std::string withNarrowForms(const std::string& name) {
    std::string out;
    const char* p = name.c_str();
    while (*p != '\0') {
        const char* start = p;
        uint32_t u = jx_decode_utf8(&p);
        if (u >= 0xFF01 && u <= 0xFF5E)
            out += (char)(u - 0xFEE0);
        else if (u == 0x3000)
            out += ' ';
        else
            out.append(start, (size_t)(p - start));
        if (p == start)
            break;
    }
    return out;
}

} // namespace

const JXPlatformFace* JXFindPlatformFace(const std::string& name) {
    bool capitals = false;
    for (char c : name)
        capitals = capitals || std::isupper((unsigned char)c);
    for (const JXPlatformFace& face : kPlatformFaces) {
        if (!isEastAsianFace(face) && startsWithWord(name, face.prefix, capitals))
            return &face;
    }
    return nullptr;
}

const JXPlatformFace* JXFindEastAsianPlatformFace(const std::string& name) {
    std::string narrow = withNarrowForms(name);
    for (const JXPlatformFace& face : kPlatformFaces) {
        if (isEastAsianFace(face) && namesFamilyAlone(narrow, face.prefix))
            return &face;
    }
    std::string squeezed;
    for (char c : narrow) {
        if (c != ' ')
            squeezed += c;
    }
    for (const JXPlatformFace& face : kPlatformFaces) {
        if (face.native != nullptr && squeezed.compare(0, strlen(face.native), face.native) == 0)
            return &face;
    }
    return nullptr;
}

bool JXIsPlatformFamily(const std::string& family) {
    for (const JXPlatformFace& face : kPlatformFaces) {
        if (!isEastAsianFace(face) && family == face.family)
            return true;
    }
    return false;
}
