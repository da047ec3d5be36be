#include "tools/JXText2DocxDocument.h"

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXXMLFileWriter.h"
#include "foundation/jx_utf8.h"
#include "tools/JXText2DocxPage.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex gNamesMutex;
std::string gOwnerName;
std::string gLastModifierName;

char* C(const char* text) {
    return const_cast<char*>(text);
}

const char kRelsNS[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

JXDictionary* newEntry(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    auto* d = new JXDictionary();
    for (const auto& kv : pairs) {
        d->setObjectForKey(kv.second, kv.first);
    }
    return d;
}

void addEntry(JXArray* array, std::initializer_list<std::pair<const char*, const char*>> pairs) {
    JXDictionary* d = newEntry(pairs);
    array->addObject(d);
    d->release();
}

const char* textOf(JXObject* o) {
    auto* s = dynamic_cast<JXString*>(o);
    return s != nullptr ? s->UTF8String() : "";
}

void textElement(JXXMLFileWriter* w, const char* ns, const char* name, const char* text) {
    w->writeStartElementWithNamespace(C(ns), C(name));
    w->writeCharacters(C(text));
    w->writeEndElementWithNamespace(C(ns), C(name));
}

void startPart(JXXMLFileWriter* w) {
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
}

} // namespace

void JXText2DocxSetDocumentNames(const char* owner, const char* lastModifier) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    gOwnerName = owner != nullptr ? owner : "";
    gLastModifierName = lastModifier != nullptr ? lastModifier : "";
}

JXText2DocxDocument::JXText2DocxDocument() = default;

JXText2DocxDocument::JXText2DocxDocument(JXString* output, int count, JXString* workRoot) {
    JXString* name = output->lastPathComponent();
    if (workRoot != nullptr) {
        savedWorkFolder = new JXString("%s/.%s", workRoot->UTF8String(), name->UTF8String());
    } else {
        JXString* folder = output->stringByDeletingLastPathComponent();
        savedWorkFolder = new JXString(
            "%s/.%s", folder->byteLength > 0 ? folder->UTF8String() : ".", name->UTF8String());
    }
    JXFileManagerDeleteItemS(savedWorkFolder);
    if (!JXFileManagerCreateDirectoryIfNeedS(savedWorkFolder)) {
        ok_ = false;
    }
    outputPath = output->retain();
    pageCount = count;
    pageFileDictionary = new JXDictionary();
    numberingArray = new JXArray();
}

JXText2DocxDocument::~JXText2DocxDocument() {
    if (documentWriter != nullptr) {
        documentWriter->closeFile();
        documentWriter->release();
    }
    for (JXObject* o :
         {(JXObject*)outputPath, (JXObject*)savedWorkFolder, (JXObject*)pageFileDictionary,
          (JXObject*)fontTableArray, (JXObject*)relationshipArray, (JXObject*)mediaArray,
          (JXObject*)numberingArray}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

const char* JXText2DocxDocument::idClassName() {
    return "P19JXText2DocxDocument";
}
const char* JXText2DocxDocument::className() {
    return "JXText2DocxDocument";
}

namespace {

void registerDocumentPrefixes(JXXMLFileWriter* w) {
    w->setPrefix(C("w"), gl_namespace_xmlns_w);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("wp"), gl_namespace_xmlns_wp);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("wne"), gl_namespace_xmlns_wne);
    w->setPrefix(C("mc"), gl_namespace_xmlns_mc);
    if (gl_wordVersion == 2007) {
        w->setPrefix(C("a"), gl_namespace_xmlns_a);
        w->setPrefix(C("pic"), gl_namespace_xmlns_pic);
        w->setPrefix(C("wpg"), gl_namespace_xmlns_wpg);
        w->setPrefix(C("wps"), gl_namespace_xmlns_wps);
    }
}

} // namespace

void JXText2DocxDocument::writeDocumentBegin() {
    if (gl_wordVersion == 2006 || gl_wordVersion == 2007) {
        gl_pictZIndex = kJXPictZIndexStart;
    }
    writtenPageCount = 0;
    mergedPageCount = 0;
    gl_textBoxZIndex = 1;

    if (fontTableArray != nullptr) {
        fontTableArray->release();
    }
    fontTableArray = new JXArray();
    addEntry(fontTableArray, {{"pitch", "variable"},
                              {"altName", "Times New Roman"},
                              {"charset", "0"},
                              {"family", "roman"}});
    addEntry(fontTableArray,
             {{"pitch", "variable"}, {"altName", "Arial"}, {"charset", "0"}, {"family", "swiss"}});
    if (mediaArray != nullptr) {
        mediaArray->release();
    }
    mediaArray = new JXArray();
    if (relationshipArray != nullptr) {
        relationshipArray->release();
    }
    relationshipArray = new JXArray();
    static const char* const kParts[][2] = {{"styles", "styles.xml"},
                                            {"fontTable", "fontTable.xml"},
                                            {"theme", "theme/theme1.xml"},
                                            {"settings", "settings.xml"},
                                            {"webSettings", "webSettings.xml"}};
    for (const auto& part : kParts) {
        std::string type = std::string(kRelBase) + part[0];
        addEntry(relationshipArray, {{"Type", type.c_str()}, {"Target", part[1]}});
    }
    if (gl_wordVersion == 2009 || gl_wordVersion == 2010) {
        addEntry(
            relationshipArray,
            {{"Type", "http://schemas.microsoft.com/office/2007/relationships/stylesWithEffects"},
             {"Target", "stylesWithEffects.xml"}});
    }

    if (documentWriter != nullptr) {
        documentWriter->closeFile();
        documentWriter->release();
        documentWriter = nullptr;
    }
    JXString* folder = _JXString("%s/word", savedWorkFolder->UTF8String());
    JXFileManagerCreateDirectoryIfNeedS(folder);
    JXString* path = _JXString("%s/word/document.xml", savedWorkFolder->UTF8String());
    documentWriter = new JXXMLFileWriter(path, true);
    if (!documentWriter->isOk()) {
        ok_ = false;
    }
    registerDocumentPrefixes(documentWriter);
    startPart(documentWriter);
    documentWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("document"));
    documentWriter->writeAttribute(C("xml:space"), C("preserve"));
    documentWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("body"));
}

void JXText2DocxDocument::writeDocumentPage2TempFile(JXText2DocxPage* page) {
    if (page == nullptr) {
        return;
    }
    JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/word", savedWorkFolder->UTF8String()));
    JXString* path =
        _JXString("%s/word/page-%d.xml", savedWorkFolder->UTF8String(), (int)page->pageNumber);
    auto* writer = new JXXMLFileWriter(path, false);
    registerDocumentPrefixes(writer);
    writer->pushNamespaceStack();
    // The fragment is pasted inside w:document and w:body.
    writer->depth = 2;
    page->writePageBegin();
    page->writePageWithXMLWriter(writer);
    page->writePageEnd();
    writer->closeFile();
    if (writer->hasError()) {
        ok_ = false;
    }
    writer->release();
    writtenPageCount++;
    pageFileDictionary->setObjectForKey(path, _JXString("%d", (int)page->pageNumber));
}

int JXText2DocxDocument::mergeDocumentPageTempFileInOrderIfReady() {
    if (mergedPageCount >= pageCount) {
        return 0;
    }
    int appended = 0;
    while (mergedPageCount < pageCount) {
        JXString* key = _JXString("%d", mergedPageCount + 1);
        auto* path = dynamic_cast<JXString*>(pageFileDictionary->objectForKey(key));
        if (path == nullptr) {
            break;
        }
        JXString* text = JXString::InitWithFile(path, "r");
        if (text == nullptr || text->byteLength == 0) {
            if (text != nullptr) {
                text->release();
            }
            break;
        }
        if (mergedPageCount == 0) {
            documentWriter->writeCloseElement(false);
        }
        documentWriter->write(text);
        text->release();
        mergedPageCount++;
        appended++;
    }
    return appended > 0 ? 1 : 0;
}

// The body ends with its section property: w:docPr is not a child of w:body, so the view and
// zoom live in settings.xml only.
void JXText2DocxDocument::writeDocumentEnd() {
    if (mergedPageCount == 0) {
        // No page reached the body: its start tag is still open.
        documentWriter->writeCloseElement(false);
    }
    documentWriter->writeEndElementWithNamespace(gl_namespace_xmlns_w, C("body"));
    documentWriter->writeEndElementWithNamespace(gl_namespace_xmlns_w, C("document"));
    documentWriter->writeEndDocument();
    if (documentWriter->hasError()) {
        ok_ = false;
    }
}

JXString* JXText2DocxDocument::_pathForTemplatesResources_DOCX(const char* name) {
    JXString* relative = new JXString("/Resources.bundle/JXDED2Idir.bundle/XML/%s", name);
    JXString* path = JXSystemResourceForPath(relative, 0);
    relative->release();
    path->autorelease();
    return path;
}

bool JXText2DocxDocument::writePart(const char* relativePath,
                                    void (JXText2DocxDocument::*body)(JXXMLFileWriter*)) {
    JXString* path = _JXString("%s/%s", savedWorkFolder->UTF8String(), relativePath);
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    auto* w = new JXXMLFileWriter(path, true);
    startPart(w);
    (this->*body)(w);
    w->writeEndDocument();
    bool good = !w->hasError();
    w->release();
    return good;
}

void JXText2DocxDocument::partRootRels(JXXMLFileWriter* w) {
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

void JXText2DocxDocument::partApp(JXXMLFileWriter* w) {
    const char* ns = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
    w->setPrefix(C("vt"), C(JXPDFOpenXMLNameSpace::nameSpace_vt()));
    w->setDefaultNamespace(C(ns));
    w->writeStartElementWithNamespace(C(ns), C("Properties"));
    textElement(w, ns, "Template", "Normal.dotm");
    textElement(w, ns, "TotalTime", "0");
    textElement(w, ns, "Application", "Microsoft Office Word");
    textElement(w, ns, "DocSecurity", "0");
    textElement(w, ns, "ScaleCrop", "false");
    textElement(w, ns, "Manager", "Microsoft");
    std::string owner;
    {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        owner = gOwnerName;
    }
    JXString* company = _JXString("%s, Powered by Tarnwick PDF SDK", owner.c_str());
    textElement(w, ns, "Company", company->UTF8String());
    textElement(w, ns, "LinksUpToDate", "false");
    textElement(w, ns, "SharedDoc", "false");
    textElement(w, ns, "HyperlinksChanged", "false");
    w->writeEndElementWithNamespace(C(ns), C("Properties"));
}

void JXText2DocxDocument::partCore(JXXMLFileWriter* w) {
    const char* cp = JXPDFOpenXMLNameSpace::nameSpace_cp();
    const char* dc = JXPDFOpenXMLNameSpace::nameSpace_dc();
    const char* dcterms = JXPDFOpenXMLNameSpace::nameSpace_dcterms();
    const char* xsi = JXPDFOpenXMLNameSpace::nameSpace_xsi();
    w->setPrefix(C("cp"), C(cp));
    w->setPrefix(C("dc"), C(dc));
    w->setPrefix(C("dcterms"), C(dcterms));
    w->setPrefix(C("dcmitype"), C(JXPDFOpenXMLNameSpace::nameSpace_dcmitype()));
    w->setPrefix(C("xsi"), C(xsi));
    std::string owner;
    std::string modifier;
    {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        owner = gOwnerName;
        modifier = gLastModifierName;
    }
    // Document dates are in UTC, which the trailing Z says; no time zone setting is touched.
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm utc;
    if (gmtime_r(&now, &utc) != nullptr) {
        strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    }
    w->writeStartElementWithNamespace(C(cp), C("coreProperties"));
    textElement(w, dc, "title", "core.xml");
    textElement(w, dc, "creator", owner.c_str());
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

void JXText2DocxDocument::partContentTypes(JXXMLFileWriter* w) {
    const char* ns = "http://schemas.openxmlformats.org/package/2006/content-types";
    auto fileDefault = [&](const char* ext, const char* type) {
        w->writeStartElementWithNamespace(C(ns), C("Default"));
        w->writeAttribute(C("Extension"), C(ext));
        w->writeAttribute(C("ContentType"), C(type));
        w->writeEndElement();
    };
    auto partOverride = [&](const char* part, const char* type) {
        w->writeStartElementWithNamespace(C(ns), C("Override"));
        w->writeAttribute(C("PartName"), C(part));
        w->writeAttribute(C("ContentType"), C(type));
        w->writeEndElement();
    };
    w->setDefaultNamespace(C(ns));
    w->writeStartElementWithNamespace(C(ns), C("Types"));
    fileDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    fileDefault("xml", "application/xml");
    const char* oo = "application/vnd.openxmlformats-officedocument.";
    partOverride("/docProps/app.xml", (std::string(oo) + "extended-properties+xml").c_str());
    partOverride("/docProps/core.xml",
                 "application/vnd.openxmlformats-package.core-properties+xml");
    partOverride("/word/document.xml",
                 (std::string(oo) + "wordprocessingml.document.main+xml").c_str());
    partOverride("/word/styles.xml", (std::string(oo) + "wordprocessingml.styles+xml").c_str());
    partOverride("/word/settings.xml", (std::string(oo) + "wordprocessingml.settings+xml").c_str());
    partOverride("/word/theme/theme1.xml", (std::string(oo) + "theme+xml").c_str());
    partOverride("/word/fontTable.xml",
                 (std::string(oo) + "wordprocessingml.fontTable+xml").c_str());
    partOverride("/word/webSettings.xml",
                 (std::string(oo) + "wordprocessingml.webSettings+xml").c_str());
    if (gl_wordVersion == 2009 || gl_wordVersion == 2010) {
        partOverride("/word/stylesWithEffects.xml",
                     "application/vnd.ms-word.stylesWithEffects+xml");
    }
    fileDefault("jpeg", "image/jpeg");
    fileDefault("jpg", "image/jpg");
    fileDefault("png", "image/png");
    w->writeEndElementWithNamespace(C(ns), C("Types"));
}

void JXText2DocxDocument::partDocumentRels(JXXMLFileWriter* w) {
    w->setDefaultNamespace(C(kRelsNS));
    w->writeStartElementWithNamespace(C(kRelsNS), C("Relationships"));
    for (long i = 0; i < relationshipArray->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(relationshipArray->objectAtIndex((int)i));
        if (entry == nullptr) {
            continue;
        }
        w->writeStartElementWithNamespace(C(kRelsNS), C("Relationship"));
        if (entry->hasKey("relationID")) {
            w->writeAttribute(C("Id"), C(textOf(entry->objectForKey("relationID"))));
        } else {
            w->writeAttribute(C("Id"), "rId_%ld", i + 1);
        }
        for (int k = 0; k < entry->count; k++) {
            JXString* key = entry->key(k);
            if (key == nullptr || strcmp(key->UTF8String(), "relationID") == 0) {
                continue;
            }
            w->writeAttribute(key->buffer, C(textOf(entry->value(k))));
        }
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(C(kRelsNS), C("Relationships"));
}

// The children of w:font come in the order the schema gives them.
void JXText2DocxDocument::partFontTable(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("w"), ns);
    w->writeStartElementWithNamespace(ns, C("fonts"));
    for (long i = 0; i < fontTableArray->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(fontTableArray->objectAtIndex((int)i));
        if (entry == nullptr) {
            continue;
        }
        w->writeStartElementWithNamespace(ns, C("font"));
        w->writeAttributeWithNamespace(ns, C("name"), C(textOf(entry->objectForKey("altName"))));
        for (const char* key : {"altName", "charset", "family", "pitch"}) {
            if (!entry->hasKey(key)) {
                continue;
            }
            w->writeStartElementWithNamespace(ns, C(key));
            w->writeAttributeWithNamespace(ns, C("val"), C(textOf(entry->objectForKey(key))));
            w->writeEndElement();
        }
        w->writeEndElementWithNamespace(ns, C("font"));
    }
    w->writeEndElementWithNamespace(ns, C("fonts"));
}

void JXText2DocxDocument::partSettings(JXXMLFileWriter* w) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("w"), ns);
    w->setPrefix(C("sl"), C("http://schemas.openxmlformats.org/schemaLibrary/2006/main"));
    w->writeStartElementWithNamespace(ns, C("settings"));
    auto valued = [&](const char* name, const char* attr, const char* value) {
        w->writeStartElementWithNamespace(ns, C(name));
        w->writeAttributeWithNamespace(ns, C(attr), C(value));
        w->writeEndElement();
    };
    w->writeStartElementWithNamespace(ns, C("zoom"));
    w->writeAttributeWithNamespace(ns, C("percent"), "%0.0f", (double)zoomPercent);
    w->writeEndElement();
    valued("defaultTabStop", "val", "720");
    valued("drawingGridHorizontalSpacing", "val", "110");
    valued("displayHorizontalDrawingGridEvery", "val", "2");
    valued("characterSpacingControl", "val", "doNotCompress");
    w->writeStartElementWithNamespace(ns, C("compat"));
    w->writeStartElementWithNamespace(ns, C("ulTrailSpace"));
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("useFELayout"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("compat"));
    w->writeEndElementWithNamespace(ns, C("settings"));
}

bool JXText2DocxDocument::copyTemplate(const char* name, const char* relativePath) {
    JXString* to = _JXString("%s/%s", savedWorkFolder->UTF8String(), relativePath);
    JXFileManagerCreateDirectoryIfNeedS(to->stringByDeletingLastPathComponent());
    return JXFileManagerCopyItemS(_pathForTemplatesResources_DOCX(name), to);
}

bool JXText2DocxDocument::packetZipFileIfNeed(JXPDFInfo*) {
    bool good = ok_;
    good &= writePart("_rels/.rels", &JXText2DocxDocument::partRootRels);
    good &= writePart("docProps/app.xml", &JXText2DocxDocument::partApp);
    good &= writePart("docProps/core.xml", &JXText2DocxDocument::partCore);
    good &= writePart("[Content_Types].xml", &JXText2DocxDocument::partContentTypes);
    JXString* media = _JXString("%s/word/media", savedWorkFolder->UTF8String());
    JXFileManagerCreateDirectoryIfNeedS(media);
    for (long i = 0; mediaArray != nullptr && i < mediaArray->count; i++) {
        auto* from = dynamic_cast<JXString*>(mediaArray->objectAtIndex((int)i));
        if (from != nullptr) {
            JXString* to = _JXString("%s/word/media/%s", savedWorkFolder->UTF8String(),
                                     from->lastPathComponent()->UTF8String());
            good &= JXFileManagerMoveItemS(from, to);
        }
    }
    good &= writePart("word/_rels/document.xml.rels", &JXText2DocxDocument::partDocumentRels);
    good &= writePart("word/fontTable.xml", &JXText2DocxDocument::partFontTable);
    good &= writePart("word/settings.xml", &JXText2DocxDocument::partSettings);
    // The parts named by the content types and relationships must be there, or Word refuses
    // the package.
    good &= copyTemplate("styles-2006.xml", "word/styles.xml");
    good &= copyTemplate("theme1-2006.xml", "word/theme/theme1.xml");
    if (gl_wordVersion == 2009 || gl_wordVersion == 2010) {
        good &= copyTemplate("stylesWithEffects-2010.xml", "word/stylesWithEffects.xml");
    }
    good &= copyTemplate("webSettings-2006.xml", "word/webSettings.xml");
    for (int n = 1; n <= pageCount; n++) {
        auto* path = dynamic_cast<JXString*>(pageFileDictionary->objectForKey(_JXString("%d", n)));
        if (path != nullptr) {
            JXFileManagerDeleteItemS(path);
        }
    }
    JXFileManagerDeleteItemS(_JXString("%s/tempMedia", savedWorkFolder->UTF8String()));
    if (good) {
        good = jx_zip_folder(savedWorkFolder->UTF8String(), outputPath->UTF8String()) == kJXZipOK;
    }
    JXFileManagerDeleteItemS(savedWorkFolder);
    return good;
}

void JXText2DocxDocument::writeDocumentPage(JXText2DocxPage* page) {
    if (page == nullptr || documentWriter == nullptr) {
        return;
    }
    page->writePageBegin();
    page->writePageWithXMLWriter(documentWriter);
    page->writePageEnd();
    writtenPageCount++;
    mergedPageCount++;
}

void JXText2DocxDocument::setDefaultMediaCollection() {
    if (mediaArray != nullptr) {
        mediaArray->release();
    }
    mediaArray = new JXArray();
}

namespace {

bool sameEntry(JXDictionary* d, std::initializer_list<std::pair<const char*, const char*>> kv) {
    for (const auto& p : kv) {
        if (strcmp(textOf(d->objectForKey(p.first)), p.second != nullptr ? p.second : "") != 0) {
            return false;
        }
    }
    return true;
}

void addUnique(JXArray* array, std::initializer_list<std::pair<const char*, const char*>> kv) {
    for (long i = 0; i < array->count; i++) {
        auto* d = dynamic_cast<JXDictionary*>(array->objectAtIndex((int)i));
        if (d != nullptr && sameEntry(d, kv)) {
            return;
        }
    }
    auto* d = new JXDictionary();
    for (const auto& p : kv) {
        d->setObjectForKey(p.second != nullptr ? p.second : "", p.first);
    }
    array->addObject(d);
    d->release();
}

} // namespace

JXString* JXText2DocxDocument::collectImageWithPath(JXString* path) {
    if (path == nullptr) {
        return nullptr;
    }
    if (relationshipArray == nullptr) {
        relationshipArray = new JXArray();
    }
    if (mediaArray == nullptr) {
        mediaArray = new JXArray();
    }
    JXString* target = _JXString("media/%s", path->lastPathComponent()->UTF8String());
    if (mediaArray->containObject(path, true)) {
        for (long i = 0; i < relationshipArray->count; i++) {
            auto* d = dynamic_cast<JXDictionary*>(relationshipArray->objectAtIndex((int)i));
            if (d != nullptr &&
                strcmp(textOf(d->objectForKey("Target")), target->UTF8String()) == 0) {
                return dynamic_cast<JXString*>(d->objectForKey("relationID"));
            }
        }
        return nullptr;
    }
    mediaArray->addObject(path);
    char random[8] = "";
    jx_get_rand_str(random, 4);
    JXString* id = _JXString("rId_%s", random);
    addEntry(relationshipArray, {{"Type", "http://schemas.openxmlformats.org/officeDocument/2006/"
                                          "relationships/image"},
                                 {"Target", target->UTF8String()},
                                 {"relationID", id->UTF8String()}});
    return id;
}

void JXText2DocxDocument::collectFontWithAltName(const char* altName, const char* family,
                                                 const char* charset, const char* pitch) {
    if (altName == nullptr || altName[0] == '\0' || family == nullptr || family[0] == '\0') {
        return;
    }
    if (fontTableArray == nullptr) {
        fontTableArray = new JXArray();
    }
    addUnique(fontTableArray,
              {{"altName", altName}, {"family", family}, {"charset", charset}, {"pitch", pitch}});
}

void JXText2DocxDocument::collectNumberWithStart(const char* start, const char* numFmt,
                                                 const char* lvlText, const char* lvlJc) {
    if (numberingArray == nullptr) {
        numberingArray = new JXArray();
    }
    addUnique(numberingArray,
              {{"start", start}, {"numFmt", numFmt}, {"lvlText", lvlText}, {"lvlJc", lvlJc}});
}

bool JXText2DocxDocument::_docxWrite_Word_Numbering(JXString* folder) {
    if (folder == nullptr) {
        return false;
    }
    JXString* path = _JXString("%s/word/numbering.xml", folder->UTF8String());
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    auto* w = new JXXMLFileWriter(path, true);
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("ve"), gl_namespace_xmlns_mc);
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("wp"), gl_namespace_xmlns_wp);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("w"), ns);
    w->setPrefix(C("wne"), gl_namespace_xmlns_wne);
    startPart(w);
    w->writeStartElementWithNamespace(ns, C("numbering"));
    w->writeStartElementWithNamespace(ns, C("abstractNum"));
    w->writeAttributeWithNamespace(ns, C("abstractNumId"), C("0"));
    w->writeStartElementWithNamespace(ns, C("multiLevelType"));
    w->writeAttributeWithNamespace(ns, C("val"), C("hybridMultilevel"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("abstractNum"));
    w->writeEndElementWithNamespace(ns, C("numbering"));
    w->writeEndDocument();
    bool good = !w->hasError();
    w->release();
    return good;
}
