// The docx package: the parts written around word/document.xml, the template parts, the
// media, and the zip of the work folder.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::mutex gAuthorMutex;
std::string gCreatorText;
std::string gLastModifiedByText;

const char* textOf(JXObject* o) {
    auto* s = dynamic_cast<JXString*>(o);
    return s != nullptr ? s->UTF8String() : "";
}

char* C(const char* text) {
    return const_cast<char*>(text);
}

// word/styles.xml: the template's styles, run defaults that the runs leave out (the document
// font and size among them), and one character style per font the runs name.
void writeStyles(JXXMLFileWriter* w, const std::string& documentFont,
                 const std::string& documentHalfPoints, const std::set<std::string>& fontStyleIds) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("w"), ns);
    auto start = [&](const char* name) { w->writeStartElementWithNamespace(ns, C(name)); };
    auto end = [&]() { w->writeEndElement(); };
    auto leaf = [&](const char* name,
                    std::initializer_list<std::pair<const char*, const char*>> attributes) {
        start(name);
        for (const auto& a : attributes)
            w->writeAttributeWithNamespace(ns, C(a.first), C(a.second));
        end();
    };
    auto named = [&](const char* type, const char* id, const char* name, bool isDefault) {
        start("style");
        w->writeAttributeWithNamespace(ns, C("type"), C(type));
        if (isDefault)
            w->writeAttributeWithNamespace(ns, C("default"), C("1"));
        w->writeAttributeWithNamespace(ns, C("styleId"), C(id));
        leaf("name", {{"val", name}});
    };
    auto hiddenUntilUsed = [&](const char* priority) {
        leaf("uiPriority", {{"val", priority}});
        leaf("semiHidden", {});
        leaf("unhideWhenUsed", {});
    };
    start("styles");
    start("docDefaults");
    start("rPrDefault");
    JXDocxUtilities::WriteRunDefaults(documentFont, documentHalfPoints, w);
    end();
    start("pPrDefault");
    start("pPr");
    leaf("spacing", {{"after", "0"}, {"line", "240"}, {"lineRule", "auto"}});
    end();
    end();
    end();

    named("paragraph", "Normal", "Normal", true);
    leaf("qFormat", {});
    start("pPr");
    leaf("widowControl", {{"val", "0"}});
    end();
    end();

    named("character", "DefaultParagraphFont", "Default Paragraph Font", true);
    hiddenUntilUsed("1");
    end();

    named("table", "TableNormal", "Normal Table", true);
    hiddenUntilUsed("99");
    start("tblPr");
    leaf("tblInd", {{"w", "0"}, {"type", "dxa"}});
    start("tblCellMar");
    leaf("top", {{"w", "0"}, {"type", "dxa"}});
    leaf("left", {{"w", "108"}, {"type", "dxa"}});
    leaf("bottom", {{"w", "0"}, {"type", "dxa"}});
    leaf("right", {{"w", "108"}, {"type", "dxa"}});
    end();
    end();
    end();

    named("table", "TableGrid", "Table Grid", false);
    leaf("basedOn", {{"val", "TableNormal"}});
    leaf("uiPriority", {{"val", "59"}});
    start("tblPr");
    start("tblBorders");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        leaf(side, {{"val", "single"}, {"sz", "4"}, {"space", "0"}, {"color", "auto"}});
    end();
    end();
    end();

    named("numbering", "NoList", "No List", true);
    hiddenUntilUsed("99");
    end();

    for (const std::string& id : fontStyleIds)
        JXDocxUtilities::WriteFontStyle(id, w);
    end();
}

} // namespace

void JXDocxDocumentSetAuthorTexts(const char* creator, const char* lastModifiedBy) {
    std::lock_guard<std::mutex> lock(gAuthorMutex);
    gCreatorText = creator ? creator : "";
    gLastModifiedByText = lastModifiedBy ? lastModifiedBy : "";
}

void JXDocxDocument::noteFontFamily(const JXOutputFontFamily& family, const std::string& panose) {
    if (family.name.empty())
        return;
    std::lock_guard<std::mutex> lock(fontsMutex);
    noteFontFamilyLocked(family, panose);
}

void JXDocxDocument::noteFontNamingFamilies(const FontNaming& naming) {
    std::lock_guard<std::mutex> lock(fontsMutex);
    if (naming.plainNoted)
        return;
    // Runs name the stand-in, the family itself where it stands for itself: a family only the
    // PDF knows is no face of the document.
    if (!naming.standIn.name.empty())
        noteFontFamilyLocked(naming.standIn, "");
    naming.plainNoted = true;
}

void JXDocxDocument::noteFontFamilyLocked(const JXOutputFontFamily& family,
                                          const std::string& panose) {
    NotedFont noted;
    noted.familyClass = family.familyClass != nullptr ? family.familyClass : "auto";
    noted.fixedPitch = family.fixedPitch;
    noted.panose = panose;
    auto found = fontFamilies_.find(family.name);
    if (found == fontFamilies_.end()) {
        fontFamilies_.emplace(family.name, noted);
        return;
    }
    // Several programs may stand for one family (its weights, or a stand-in's note): the one
    // with the lowest digits wins, the regular weight's as a rule, then the lowest class and
    // pitch, so the table does not depend on which page's thread came first.
    NotedFont& kept = found->second;
    auto order = [](const NotedFont& f) {
        return std::make_tuple(f.panose.empty(), f.panose, f.familyClass, f.fixedPitch);
    };
    if (order(noted) < order(kept))
        kept = noted;
}

const JXDocxDocument::FontNaming&
JXDocxDocument::fontNaming(const std::string& key, const std::function<FontNaming()>& make) {
    {
        std::lock_guard<std::mutex> lock(fontsMutex);
        auto found = fontNamings_.find(key);
        if (found != fontNamings_.end())
            return found->second;
    }
    // Made outside the lock: another worker asking for the same names makes the same answer.
    FontNaming naming = make();
    std::lock_guard<std::mutex> lock(fontsMutex);
    return fontNamings_.emplace(key, naming).first->second;
}

void JXDocxDocument::offerFontNaming(const std::string& key, uint64_t place,
                                     const std::function<FontNaming()>& make) {
    {
        std::lock_guard<std::mutex> lock(fontsMutex);
        auto found = surveyedNamings_.find(key);
        if (found != surveyedNamings_.end() && found->second.place <= place)
            return;
    }
    // Made outside the lock, as fontNaming does.
    FontNaming naming = make();
    std::lock_guard<std::mutex> lock(fontsMutex);
    auto made = surveyedNamings_.try_emplace(key);
    SurveyedNaming& kept = made.first->second;
    if (made.second || place < kept.place) {
        kept.place = place;
        kept.naming = std::move(naming);
    }
}

const JXDocxDocument::FontNaming* JXDocxDocument::surveyedFontNaming(const std::string& key) {
    std::lock_guard<std::mutex> lock(fontsMutex);
    auto found = surveyedNamings_.find(key);
    return found != surveyedNamings_.end() ? &found->second.naming : nullptr;
}

namespace {

// The character set of an East Asian face's script (Shift JIS, Hangul, GB 2312, Big5): Word
// lacking the face takes one of that script by it (Batang for a Korean serif face), where it
// would take a Latin face for the default set.
const char* charsetOfFace(const std::string& name) {
    const char* language = JXWrittenFaces::eastAsianLanguageOfFace(name.c_str());
    if (language == nullptr)
        return "0";
    return strcmp(language, "ja-JP") == 0   ? "80"
           : strcmp(language, "ko-KR") == 0 ? "81"
           : strcmp(language, "zh-TW") == 0 ? "88"
                                            : "86";
}

} // namespace

// Word substitutes a font it lacks by the class, pitch, character set and PANOSE digits the
// table gives it.
JXArray* JXDocxDocument::fontTableSnapshot() {
    auto* table = new JXArray();
    std::lock_guard<std::mutex> lock(fontsMutex);
    for (long i = 0; fontTable != nullptr && i < fontTable->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(fontTable->objectAtIndex((int)i));
        if (entry == nullptr)
            continue;
        auto noted = fontFamilies_.find(textOf(entry->objectForKey("altName")));
        if (noted == fontFamilies_.end() || noted->second.panose.empty() ||
            entry->hasKey("panose1")) {
            table->addObject(entry);
            continue;
        }
        // A default entry gains the digits of the program the document embeds for it.
        auto* copy = new JXDictionary();
        for (int k = 0; k < entry->count; k++)
            copy->setObjectForKey(entry->value(k), entry->key(k)->UTF8String());
        copy->setObjectForKey(noted->second.panose.c_str(), "panose1");
        table->addObject(copy);
        copy->release();
    }
    auto listed = [&](const std::string& name) {
        for (long i = 0; i < table->count; i++) {
            auto* entry = dynamic_cast<JXDictionary*>(table->objectAtIndex((int)i));
            if (entry != nullptr && name == textOf(entry->objectForKey("altName")))
                return true;
        }
        return false;
    };
    auto add = [&](const std::string& name, const NotedFont& noted) {
        const char* pitch = noted.fixedPitch ? "fixed" : "variable";
        const char* charset = charsetOfFace(name);
        if (noted.panose.empty()) {
            JXDocxAddEntry(table, {{"altName", name.c_str()},
                                   {"charset", charset},
                                   {"family", noted.familyClass.c_str()},
                                   {"pitch", pitch}});
        } else {
            JXDocxAddEntry(table, {{"altName", name.c_str()},
                                   {"panose1", noted.panose.c_str()},
                                   {"charset", charset},
                                   {"family", noted.familyClass.c_str()},
                                   {"pitch", pitch}});
        }
    };
    // An East Asian face's characters are named by the face Word's platforms install for its
    // script, listed beside it; a program's digits describe only the face whose name they
    // came with.
    for (const auto& font : fontFamilies_) {
        if (!listed(font.first))
            add(font.first, font.second);
        std::string reader = JXWrittenFaces::readerFaceName(font.first.c_str());
        if (reader != font.first && !listed(reader)) {
            NotedFont noted = font.second;
            noted.panose.clear();
            add(reader, noted);
        }
    }
    // Every face a run names is in the table, whichever way its run was made.
    std::set<std::string> named;
    for (const std::string& id : runStyleIds_) {
        std::string font;
        if (JXDocxUtilities::FontNameForStyleId(id, &font) && !font.empty())
            named.insert(font);
    }
    std::string documentFont;
    if (JXDocxUtilities::FontNameForStyleId(documentFontStyleId_, &documentFont) &&
        !documentFont.empty())
        named.insert(documentFont);
    // And the face its East Asian characters are named by.
    for (const std::string& name : std::set<std::string>(named))
        named.insert(JXWrittenFaces::readerFaceName(name.c_str()));
    for (const std::string& name : named) {
        if (listed(name))
            continue;
        JXOutputFontFamily family = JXPDFFontUtilities::OutputFontFamily(name.c_str(), false, false);
        NotedFont noted;
        noted.familyClass = family.familyClass != nullptr ? family.familyClass : "auto";
        noted.fixedPitch = family.fixedPitch;
        add(name, noted);
    }
    return table;
}

std::vector<long> JXDocxDocument::documentRelsOrder() {
    // Defaults first, then the pictures by page and number: the same package whatever order
    // the threads registered them in.
    std::vector<std::pair<long, long>> order; // (key, index)
    for (size_t i = 0; i < imageRelationships.size(); i++) {
        const JXDocxRelationship& r = imageRelationships[i];
        order.emplace_back(r.id.empty() ? -2 : r.sortKey, (long)i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<long, long>& a, const std::pair<long, long>& b) {
                         return a.first < b.first;
                     });
    std::vector<long> indices;
    indices.reserve(order.size());
    for (const auto& slot : order)
        indices.push_back(slot.second);
    return indices;
}

// Every part the relationships and content types name must be in the package: a part that
// cannot be written fails the conversion rather than leave a package Word refuses.
bool JXDocxDocument::packetZipFileIfNeed_DOCX(JXPDFInfo*) {
    const char* folder = savedWorkFolder->UTF8String();
    // The parts go straight into the package, opened when the document began.
    bool good = zip_ != nullptr;
    std::string creator, modifier;
    {
        std::lock_guard<std::mutex> lock(gAuthorMutex);
        creator = gCreatorText;
        modifier = gLastModifiedByText;
    }
    auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    good = good && JXDocxZipPart(zip_, "_rels/.rels", JXDocxWriteRootRels);
    good = good && JXDocxZipPart(zip_, "docProps/app.xml", [&](JXXMLFileWriter* w) {
               JXDocxWriteAppProperties(w, orNull(creator));
           });
    good = good && JXDocxZipPart(zip_, "docProps/core.xml", [&](JXXMLFileWriter* w) {
               JXDocxWriteCoreProperties(w, orNull(creator), orNull(modifier), title.c_str());
           });
    good = good && JXDocxZipPart(zip_, "[Content_Types].xml",
                                 [](JXXMLFileWriter* w) { JXDocxWriteContentTypes(w, false); });
    if (good) {
        // Pictures of pages that registered them by no position; those of the merged pages
        // are in already.
        std::lock_guard<std::mutex> lock(imagesMutex);
        for (long i = 0; mediaFiles && i < mediaFiles->count && good; i++) {
            auto* from = dynamic_cast<JXString*>(mediaFiles->objectAtIndex((int)i));
            if (from != nullptr && from->byteLength != 0)
                good = zipMedia(from->UTF8String());
        }
    }
    good = good && JXDocxZipPart(zip_, "word/_rels/document.xml.rels", [&](JXXMLFileWriter* w) {
               JXDocxWriteDocumentRels(w, imageRelationships, documentRelsOrder());
           });
    good = good && JXDocxZipPart(zip_, "word/fontTable.xml", [&](JXXMLFileWriter* w) {
               JXArray* table = fontTableSnapshot();
               JXDocxWriteFontTable(w, table);
               table->release();
           });
    JXDocxSettings settings;
    settings.zoomPercent = zoomPercent;
    settings.cleanProofState = true;
    good = good && JXDocxZipPart(zip_, "word/settings.xml",
                                 [&](JXXMLFileWriter* w) { JXDocxWriteSettings(w, settings); });
    std::string documentFont;
    JXDocxUtilities::FontNameForStyleId(documentFontStyleId_, &documentFont);
    good = good && JXDocxZipPart(zip_, "word/styles.xml", [&](JXXMLFileWriter* w) {
               writeStyles(w, documentFont, documentHalfPoints_, runStyleIds_);
           });
    good = good && JXDocxZipTemplate(zip_, "theme1-2006.xml", "word/theme/theme1.xml");
    good = good && JXDocxZipTemplate(zip_, "webSettings-2006.xml", "word/webSettings.xml");
    deletePageFiles();
    JXFileManagerDeleteItemS(_JXString("%s/tempMedia", folder));
    JXFileManagerDeleteItemS(_JXString("%s/pages", folder));
    JXFileManagerDeleteItemS(_JXString("%s%s", folder, kPDXImageStoreFolder));
    // The main part, then the parts written above.
    good = good && zip_ != nullptr &&
           ZipAddDeflatedPart(zip_, "word/document.xml", documentPart_) == JXZipResult_OK;
    if (good) {
        // In, and closed by now: its file must not go into the package with the folder.
        JXZipFreeDeflatedPart(documentPart_);
        documentPart_ = nullptr;
    }
    HZIP zip = zip_;
    zip_ = nullptr;
    return jx_zip_complete_with_folder(zip, folder, good);
}
