// The docx package: the parts written around word/document.xml, the template parts, the
// media, and the zip of the work folder.
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXXMLFileWriter.h"
#include "word/JXDocxDocument.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gAuthorMutex;
std::string gCreatorText;
std::string gLastModifiedByText;

char* C(const char* text) {
    return const_cast<char*>(text);
}

const char kRelsNS[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kApplicationName[] = "VIVIZOzovavari";

const char* textOf(JXObject* o) {
    auto* s = dynamic_cast<JXString*>(o);
    return s != nullptr ? s->UTF8String() : "";
}

void textElement(JXXMLFileWriter* w, const char* ns, const char* name, const char* text) {
    w->writeStartElementWithNamespace(C(ns), C(name));
    w->writeCharacters(C(text));
    w->writeEndElementWithNamespace(C(ns), C(name));
}

void valued(JXXMLFileWriter* w, const char* name, const char* attr, const char* value) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, C(name));
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, C(attr), C(value));
    w->writeEndElement();
}

} // namespace

void JXDocxDocumentSetAuthorTexts(const char* creator, const char* lastModifiedBy) {
    std::lock_guard<std::mutex> lock(gAuthorMutex);
    gCreatorText = creator ? creator : "";
    gLastModifiedByText = lastModifiedBy ? lastModifiedBy : "";
}

bool JXDocxDocument::writePart(const char* relativePath,
                               void (JXDocxDocument::*body)(JXXMLFileWriter*)) {
    JXString* path = _JXString("%s/%s", savedWorkFolder->UTF8String(), relativePath);
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    auto* w = new JXXMLFileWriter(path, true);
    bool good = w->isOk();
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    (this->*body)(w);
    w->writeEndDocument();
    good = good && !w->hasError();
    w->release();
    return good;
}

void JXDocxDocument::partRootRels(JXXMLFileWriter* w) {
    w->setDefaultNamespace(C(kRelsNS));
    w->writeStartElementWithNamespace(C(kRelsNS), C("Relationships"));
    static const char* const kRels[][2] = {
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
         "docProps/app.xml"},
        {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         "docProps/core.xml"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
         "word/document.xml"}};
    long id = 1;
    for (const auto& rel : kRels) {
        w->writeStartElementWithNamespace(C(kRelsNS), C("Relationship"));
        w->writeAttribute(C("Id"), "rId%ld", id++);
        w->writeAttribute(C("Type"), C(rel[0]));
        w->writeAttribute(C("Target"), C(rel[1]));
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(C(kRelsNS), C("Relationships"));
}

// The properties name this program; no other vendor's product or manager is claimed.
void JXDocxDocument::partApp(JXXMLFileWriter* w) {
    const char* ns = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
    w->setPrefix(C("vt"), C(JXPDFOpenXMLNameSpace::nameSpace_vt()));
    w->setDefaultNamespace(C(ns));
    std::string creator;
    {
        std::lock_guard<std::mutex> lock(gAuthorMutex);
        creator = gCreatorText;
    }
    w->writeStartElementWithNamespace(C(ns), C("Properties"));
    textElement(w, ns, "Template", "Normal.dotm");
    textElement(w, ns, "TotalTime", "0");
    textElement(w, ns, "Application", kApplicationName);
    textElement(w, ns, "DocSecurity", "0");
    textElement(w, ns, "ScaleCrop", "false");
    if (!creator.empty())
        textElement(w, ns, "Company", creator.c_str());
    textElement(w, ns, "LinksUpToDate", "false");
    textElement(w, ns, "SharedDoc", "false");
    textElement(w, ns, "HyperlinksChanged", "false");
    w->writeEndElementWithNamespace(C(ns), C("Properties"));
}

void JXDocxDocument::partCore(JXXMLFileWriter* w) {
    const char* cp = JXPDFOpenXMLNameSpace::nameSpace_cp();
    const char* dc = JXPDFOpenXMLNameSpace::nameSpace_dc();
    const char* dcterms = JXPDFOpenXMLNameSpace::nameSpace_dcterms();
    const char* xsi = JXPDFOpenXMLNameSpace::nameSpace_xsi();
    w->setPrefix(C("cp"), C(cp));
    w->setPrefix(C("dc"), C(dc));
    w->setPrefix(C("dcterms"), C(dcterms));
    w->setPrefix(C("dcmitype"), C(JXPDFOpenXMLNameSpace::nameSpace_dcmitype()));
    w->setPrefix(C("xsi"), C(xsi));
    std::string creator, modifier;
    {
        std::lock_guard<std::mutex> lock(gAuthorMutex);
        creator = gCreatorText;
        modifier = gLastModifiedByText;
    }
    // The trailing Z says UTC, so the time is taken in UTC.
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm utc;
    if (gmtime_r(&now, &utc) != nullptr)
        strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    w->writeStartElementWithNamespace(C(cp), C("coreProperties"));
    textElement(w, dc, "title", "core.xml");
    if (!creator.empty())
        textElement(w, dc, "creator", creator.c_str());
    if (!modifier.empty())
        textElement(w, cp, "lastModifiedBy", modifier.c_str());
    textElement(w, cp, "revision", "3");
    for (const char* name : {"created", "modified"}) {
        w->writeStartElementWithNamespace(C(dcterms), C(name));
        w->writeAttributeWithNamespace(C(xsi), C("type"), C("dcterms:W3CDTF"));
        w->writeCharacters(stamp);
        w->writeEndElementWithNamespace(C(dcterms), C(name));
    }
    w->writeEndElementWithNamespace(C(cp), C("coreProperties"));
}

void JXDocxDocument::partContentTypes(JXXMLFileWriter* w) {
    const char* ns = "http://schemas.openxmlformats.org/package/2006/content-types";
    auto fileDefault = [&](const char* ext, const char* type) {
        w->writeStartElementWithNamespace(C(ns), C("Default"));
        w->writeAttribute(C("Extension"), C(ext));
        w->writeAttribute(C("ContentType"), C(type));
        w->writeEndElement();
    };
    auto partOverride = [&](const char* part, const std::string& type) {
        w->writeStartElementWithNamespace(C(ns), C("Override"));
        w->writeAttribute(C("PartName"), C(part));
        w->writeAttribute(C("ContentType"), C(type.c_str()));
        w->writeEndElement();
    };
    w->setDefaultNamespace(C(ns));
    w->writeStartElementWithNamespace(C(ns), C("Types"));
    fileDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    fileDefault("xml", "application/xml");
    const std::string oo = "application/vnd.openxmlformats-officedocument.";
    partOverride("/docProps/app.xml", oo + "extended-properties+xml");
    partOverride("/docProps/core.xml",
                 "application/vnd.openxmlformats-package.core-properties+xml");
    partOverride("/word/document.xml", oo + "wordprocessingml.document.main+xml");
    partOverride("/word/styles.xml", oo + "wordprocessingml.styles+xml");
    partOverride("/word/settings.xml", oo + "wordprocessingml.settings+xml");
    partOverride("/word/theme/theme1.xml", oo + "theme+xml");
    partOverride("/word/fontTable.xml", oo + "wordprocessingml.fontTable+xml");
    partOverride("/word/webSettings.xml", oo + "wordprocessingml.webSettings+xml");
    // "image/jpg" is no registered type; both JPEG suffixes get the registered one.
    fileDefault("jpeg", "image/jpeg");
    fileDefault("jpg", "image/jpeg");
    fileDefault("png", "image/png");
    w->writeEndElementWithNamespace(C(ns), C("Types"));
}

void JXDocxDocument::partDocumentRels(JXXMLFileWriter* w) {
    w->setDefaultNamespace(C(kRelsNS));
    w->writeStartElementWithNamespace(C(kRelsNS), C("Relationships"));
    // Defaults first, then the pictures by page and number: the same package whatever order
    // the threads registered them in.
    std::vector<std::pair<long, long>> order; // (key, index)
    for (long i = 0; imageRelationships && i < imageRelationships->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(imageRelationships->objectAtIndex((int)i));
        long key = -2;
        if (entry && entry->hasKey("relationID")) {
            auto it = relationOrder_.find(textOf(entry->objectForKey("relationID")));
            key = it == relationOrder_.end() ? -1 : it->second;
        }
        order.emplace_back(key, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<long, long>& a, const std::pair<long, long>& b) {
                         return a.first < b.first;
                     });
    for (const auto& slot : order) {
        long i = slot.second;
        auto* entry = dynamic_cast<JXDictionary*>(imageRelationships->objectAtIndex((int)i));
        if (entry == nullptr)
            continue;
        w->writeStartElementWithNamespace(C(kRelsNS), C("Relationship"));
        if (entry->hasKey("relationID"))
            w->writeAttribute(C("Id"), C(textOf(entry->objectForKey("relationID"))));
        else
            w->writeAttribute(C("Id"), "rId_%ld", i + 1);
        for (int k = 0; k < entry->count; k++) {
            JXString* key = entry->key(k);
            if (key == nullptr || strcmp(key->UTF8String(), "relationID") == 0)
                continue;
            w->writeAttribute(key->buffer, C(textOf(entry->value(k))));
        }
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(C(kRelsNS), C("Relationships"));
}

// The children of w:font in the order the schema requires.
void JXDocxDocument::partFontTable(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("w"), ns);
    w->writeStartElementWithNamespace(ns, C("fonts"));
    std::lock_guard<std::mutex> lock(fontsMutex);
    for (long i = 0; fontTable && i < fontTable->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(fontTable->objectAtIndex((int)i));
        if (entry == nullptr)
            continue;
        w->writeStartElementWithNamespace(ns, C("font"));
        w->writeAttributeWithNamespace(ns, C("name"), C(textOf(entry->objectForKey("altName"))));
        for (const char* key : {"altName", "charset", "family", "pitch"}) {
            if (entry->hasKey(key))
                valued(w, key, "val", textOf(entry->objectForKey(key)));
        }
        w->writeEndElementWithNamespace(ns, C("font"));
    }
    w->writeEndElementWithNamespace(ns, C("fonts"));
}

// Children in schema order: zoom, proofState, defaultTabStop, the drawing grid, compat.
void JXDocxDocument::partSettings(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("w"), ns);
    w->setPrefix(C("sl"), C("http://schemas.openxmlformats.org/schemaLibrary/2006/main"));
    w->writeStartElementWithNamespace(ns, C("settings"));
    w->writeStartElementWithNamespace(ns, C("zoom"));
    w->writeAttributeWithNamespace(ns, C("percent"), "%0.0f", (double)zoomPercent);
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("proofState"));
    w->writeAttributeWithNamespace(ns, C("spelling"), C("clean"));
    w->writeAttributeWithNamespace(ns, C("grammar"), C("clean"));
    w->writeEndElement();
    valued(w, "defaultTabStop", "val", "720");
    valued(w, "drawingGridHorizontalSpacing", "val", "110");
    valued(w, "displayHorizontalDrawingGridEvery", "val", "2");
    w->writeStartElementWithNamespace(ns, C("compat"));
    w->writeStartElementWithNamespace(ns, C("ulTrailSpace"));
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("useFELayout"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("compat"));
    w->writeEndElementWithNamespace(ns, C("settings"));
}

bool JXDocxDocument::copyTemplate(const char* name, const char* relativePath) {
    JXString* relative = new JXString("/Resources.bundle/JXDED2Idir.bundle/XML/%s", name);
    JXString* from = JXSystemResourceForPath(relative, 0);
    relative->release();
    if (from == nullptr)
        return false;
    JXString* to = _JXString("%s/%s", savedWorkFolder->UTF8String(), relativePath);
    JXFileManagerCreateDirectoryIfNeedS(to->stringByDeletingLastPathComponent());
    bool good = JXFileManagerCopyItemS(from, to);
    from->release();
    return good;
}

// Every part the relationships and content types name must be in the package: a part that
// cannot be written fails the conversion rather than leave a package Word refuses.
bool JXDocxDocument::packetZipFileIfNeed_DOCX(JXPDFInfo*) {
    const char* folder = savedWorkFolder->UTF8String();
    bool good = true;
    good = good && writePart("_rels/.rels", &JXDocxDocument::partRootRels);
    good = good && writePart("docProps/app.xml", &JXDocxDocument::partApp);
    good = good && writePart("docProps/core.xml", &JXDocxDocument::partCore);
    good = good && writePart("[Content_Types].xml", &JXDocxDocument::partContentTypes);
    if (good) {
        JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/word/media", folder));
        std::lock_guard<std::mutex> lock(imagesMutex);
        for (long i = 0; mediaFiles && i < mediaFiles->count && good; i++) {
            auto* from = dynamic_cast<JXString*>(mediaFiles->objectAtIndex((int)i));
            if (from == nullptr || from->byteLength == 0)
                continue;
            JXString* to =
                _JXString("%s/word/media/%s", folder, from->lastPathComponent()->UTF8String());
            bool there = false;
            // A file listed twice was moved by its first entry.
            if (!JXFileManagerMoveItemS(from, to) && !JXFileManagerIsExistItemS(to, &there))
                good = false;
        }
    }
    good = good && writePart("word/_rels/document.xml.rels", &JXDocxDocument::partDocumentRels);
    good = good && writePart("word/fontTable.xml", &JXDocxDocument::partFontTable);
    good = good && writePart("word/settings.xml", &JXDocxDocument::partSettings);
    good = good && copyTemplate("styles-2006.xml", "word/styles.xml");
    good = good && copyTemplate("theme1-2006.xml", "word/theme/theme1.xml");
    good = good && copyTemplate("webSettings-2006.xml", "word/webSettings.xml");
    deletePageFiles();
    JXFileManagerDeleteItemS(_JXString("%s/tempMedia", folder));
    JXFileManagerDeleteItemS(_JXString("%s/pages", folder));
    if (good)
        good = jx_zip_folder(folder, savedFilePath->UTF8String()) == kJXZipOK;
    return good;
}
