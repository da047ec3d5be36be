#include "fontmatch/JXWrittenFace.h"

#include "fonts/GfxFont.h"
#include "foundation/JXString.h"
#include "pdf/GString.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// How much wider the one may set the letters than the other, of a font and the family
// standing in for it: a face of the same kind, not a far wider or narrower one.
constexpr double kStandInWidthRatioMax = 1.15;
// A font that shows fewer of the letters tells too little of its widths.
constexpr int kStandInLettersMin = 5;
// How much wider the one may set a blank than the other, of a font and its stand-in.
constexpr double kStandInBlankRatioMax = 1.6;

// A string made here, released on every way out.
class OwnedString {
public:
    explicit OwnedString(const char* text) : string_(new JXString(-1L, text)) {}
    ~OwnedString() { string_->release(); }
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    JXString* get() const { return string_; }

private:
    JXString* string_;
};

// Whether a family this machine sets in a face of its widths (Times New Roman in Liberation
// Serif) sets the letters of a simple font about as wide as the font's own widths do.
bool setsLettersAsWide(GfxFont* font, const char* standIn) {
    if (font == nullptr || font->isCIDFont() || font->getType() == fontType3)
        return false;
    auto* simple = static_cast<Gfx8BitFont*>(font);
    char** names = simple->getEncoding();
    std::string letters;
    double own = 0;
    for (int code = 0; names != nullptr && code < 256; code++) {
        const char* n = names[code];
        if (n != nullptr && isalnum((unsigned char)n[0]) && n[1] == '\0' &&
            letters.find(n[0]) == std::string::npos && simple->getWidth((unsigned char)code) > 0) {
            letters += n[0];
            own += simple->getWidth((unsigned char)code);
        }
    }
    if ((int)letters.size() < kStandInLettersMin)
        return false;
    // The code of the blank, when the font has it there: a word gap of the page's runs is
    // measured against it, and one far wider or narrower than the stand-in's (a filler
    // width the font gives the codes it does not use) would set words apart or together.
    double ownBlank = names != nullptr && names[32] != nullptr && strcmp(names[32], "space") == 0
                          ? simple->getWidth(32)
                          : 0;
    JXString* face =
        JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(OwnedString(standIn).get());
    if (face == nullptr)
        return false;
    constexpr float kSize = 100;
    OwnedString text(letters.c_str());
    // An italic font is held against the italic face, whose letters are narrower.
    double theirs = 0;
    if (font->isItalic()) {
        JXString* italic = face->stringByAppendingString(
            _JXString(-1L, font->isBold() ? " Bold Italic" : " Italic"));
        theirs = JXPDFFontUtilities::SystemFont_GetFontWidthForString(italic, kSize, font->isBold(),
                                                                      text.get());
    }
    if (!(theirs > 0))
        theirs = JXPDFFontUtilities::SystemFont_GetFontWidthForString(face, kSize, font->isBold(),
                                                                      text.get());
    theirs /= kSize;
    if (!(theirs > 0) || std::max(own, theirs) > kStandInWidthRatioMax * std::min(own, theirs))
        return false;
    if (ownBlank <= 0)
        return true;
    double theirBlank = JXPDFFontUtilities::SystemFont_GetFontWidthForString(
                            face, kSize, font->isBold(), OwnedString(" ").get()) /
                        kSize;
    return theirBlank > 0 &&
           std::max(ownBlank, theirBlank) <= kStandInBlankRatioMax * std::min(ownBlank, theirBlank);
}

// Whether the family is installed here under its name, as a reader asking for it finds it.
bool installedHere(const std::string& family) {
    return JXPDFFontUtilities::SystemFont_IsFamilyInstalled(family.c_str());
}

// Whether this machine sets the family: installed under its name, or in a face the rules make
// metric-compatible with it.
bool canSetHere(const std::string& family) {
    return installedHere(family) || JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(
                                        OwnedString(family.c_str()).get()) != nullptr;
}

} // namespace

JXWrittenFace JXWrittenFaces::forFont(GfxFont* font) {
    GString* pdfNameText = font->getName();
    GString* replacementText = font->getNameReplace();
    const char* pdfName = pdfNameText ? pdfNameText->getCString() : "";
    const char* replacement = replacementText ? replacementText->getCString() : "";
    bool serif = font->isSerif() != 0, fixed = font->isFixedWidth() != 0;
    JXWrittenFace written;
    // Runs name a family readers have or substitute well, not the PDF's internal name: an
    // unknown name makes them fall back to a default font of other widths.
    written.family = JXPDFFontUtilities::OutputFontFamily(pdfName[0]       ? pdfName
                                                          : replacement[0] ? replacement
                                                                           : "Arial",
                                                          serif, fixed);
    // The stand-in the run takes when this machine lacks the family is named as a family too;
    // a listed family is itself what readers should get.
    written.standIn = written.family;
    if (!written.family.listed && replacement[0])
        written.standIn = JXPDFFontUtilities::OutputFontFamily(replacement, serif, fixed);
    // A family this machine lacks, in no face of its widths either, is set by readers in their
    // default face, wider or narrower. A stand-in this machine has stays; one it sets only in
    // a face of its widths, or else the standard family of the kind, stands in where it sets
    // the font's letters about as wide (the fit then measures it run by run). A stand-in set
    // in a face of other widths stands in for nothing.
    if (!canSetHere(written.family.name) && !installedHere(written.standIn.name)) {
        const std::string& standIn = written.standIn.name;
        bool settable = standIn != written.family.name && canSetHere(standIn);
        if (!settable || !setsLettersAsWide(font, standIn.c_str())) {
            const char* standard =
                JXPDFFontUtilities::StandardFamilyForClass(written.standIn.familyClass);
            if (standard != nullptr && setsLettersAsWide(font, standard))
                written.standIn = JXPDFFontUtilities::OutputFontFamily(standard, serif, fixed);
            else if (settable)
                written.standIn = written.family;
        }
    }
    OwnedString nameText(pdfName);
    written.boldName = pdfName[0] && JXPDFFontUtilities::isBoldFontName(nameText.get());
    written.italicName = pdfName[0] && JXPDFFontUtilities::isItalicFontName(nameText.get());
    return written;
}
