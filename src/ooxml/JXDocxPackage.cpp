/*
 * Produces the XML and template pieces of a Word package: relationships, content types,
 * properties, font table and settings. Content is written by functions that take an XML writer,
 * and a callback using them is handed to JXDocxWritePart, which makes a file under a work folder,
 * or to JXDocxZipPart, which builds the part in memory and adds it to an archive. Both go through
 * writeWholePart, which adds the declaration, closes the document, checks for errors and releases
 * the writer. Parts taken from the program's resources bypass the writer and are copied or zipped
 * as files. Part names, relationship targets and content types are spelled out separately, so a
 * change to one must be carried to the others.
 */
#include "ooxml/JXDocxPackage.h"

#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXPageFragments.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/internal/JXZipWriter.h"

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The writer's methods take char*, while the texts here are mostly literals and c_str() results.
// The cast only holds while the callee does not write through the pointer: changing a literal is
// undefined behaviour.
char* C(const char* text) {
    return const_cast<char*>(text);
}

// The namespace of the elements in a relationships part. It differs from the officeDocument base
// in JX_REL_TYPE, which only begins the values of Type attributes.
const char kRelsNS[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// The relationship types of the parts, as texts of static storage.
#define JX_REL_TYPE(name)                                                                          \
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" name
const char kApplicationName[] = "VIVIZOzovavari";

// Null and objects that are no JXString both give an empty text, since dynamic_cast yields null
// for either, so a dictionary lookup can be passed in unchecked.
const char* textOf(JXObject* o) {
    auto* s = dynamic_cast<JXString*>(o);
    return s != nullptr ? s->UTF8String() : "";
}

void textElement(JXXMLFileWriter* w, const char* ns, const char* name, const char* text) {
    w->writeStartElementWithNamespace(C(ns), C(name));
    w->writeCharacters(C(text));
    w->writeEndElementWithNamespace(C(ns), C(name));
}

// Gives an element in the w namespace whose one value sits in its val attribute: valued(w,
// "defaultTabStop", "720") writes defaultTabStop with val 720.
void valued(JXXMLFileWriter* w, const char* name, const char* value) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, C(name));
    w->writeAttributeWithNamespace(gl_namespace_xmlns_w, C("val"), C(value));
    w->writeEndElement();
}

} // namespace

void JXDocxAddEntry(JXArray* array,
                    std::initializer_list<std::pair<const char*, const char*>> pairs) {
    auto* d = new JXDictionary();
    // Pairs come as key, then value, but setObjectForKey takes the value first, hence second
    // before first.
    for (const auto& kv : pairs)
        d->setObjectForKey(kv.second, kv.first);
    array->addObject(d);
    // Gives up the reference that new made; from here on the dictionary lives by the array's hold
    // on it.
    d->release();
}

// The keys are the ones JXDocxWriteFontTable looks up, and altName also supplies the font's name
// there. Neither entry has a panose1, so that element is left out for them.
void JXDocxAddDefaultFonts(JXArray* fonts) {
    JXDocxAddEntry(fonts, {{"pitch", "variable"},
                           {"altName", "Times New Roman"},
                           {"charset", "0"},
                           {"family", "roman"}});
    JXDocxAddEntry(
        fonts,
        {{"pitch", "variable"}, {"altName", "Arial"}, {"charset", "0"}, {"family", "swiss"}});
}

const char kJXDocxImageRelationshipType[] = JX_REL_TYPE("image");

// The ids are left empty, so JXDocxWriteDocumentRels numbers these by their position in the list:
// added to an empty list they become rId_1 to rId_5, and after two earlier entries rId_3 to rId_7.
// Targets are relative to the word folder, where the document part lies.
void JXDocxAddTemplateRelationships(std::vector<JXDocxRelationship>* relationships) {
    static const char* const kParts[][2] = {{JX_REL_TYPE("styles"), "styles.xml"},
                                            {JX_REL_TYPE("fontTable"), "fontTable.xml"},
                                            {JX_REL_TYPE("theme"), "theme/theme1.xml"},
                                            {JX_REL_TYPE("settings"), "settings.xml"},
                                            {JX_REL_TYPE("webSettings"), "webSettings.xml"}};
    for (const auto& part : kParts)
        relationships->push_back(JXDocxRelationship{part[0], part[1], std::string()});
}

namespace {

// The part's declaration, body and end through w, which it releases; false when w failed.
bool writeWholePart(JXXMLFileWriter* w, const std::function<void(JXXMLFileWriter*)>& body) {
    // Read before anything is written, so that a writer that never started is still reported after
    // the calls below. The body runs even then, so it must not rely on the writer being good.
    bool good = w->isOk();
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    body(w);
    w->writeEndDocument();
    // Asked after the document's end, so that a failure in the closing writes counts too, and
    // before the release, after which w may no longer be used.
    good = good && !w->hasError();
    w->release();
    return good;
}

// Begins and ends with a slash, so a template's name is appended to it as it stands.
const char kTemplates[] = "/Resources.bundle/JXDED2Idir.bundle/XML/";

// The program's resource at the relative path, to release; null when it is missing.
JXString* resourceFile(const std::string& relative) {
    JXString* r = new JXString(-1L, relative.c_str());
    JXString* from = JXSystemResourceForPath(r, 0);
    r->release();
    return from;
}

} // namespace

bool JXDocxWritePart(JXString* workFolder, const char* relativePath,
                     const std::function<void(JXXMLFileWriter*)>& body) {
    JXString* path = _JXString("%s/%s", workFolder->UTF8String(), relativePath);
    // The folder has to exist before the writer opens its file: a part such as
    // word/theme/theme1.xml lies two folders below the work folder.
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    return writeWholePart(new JXXMLFileWriter(path, true), body);
}

// Puts the UTF-8 byte order mark at the head of the stream, before the XML declaration. It takes
// over the stream on failure: a short write closes it and gives null, so the caller must go on
// with the result and not with the pointer it passed. A null stream comes back as null, which lets
// a failed open and a failed write be handled alike.
FILE* JXDocxStartPartStream(FILE* stream) {
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (stream != nullptr && fwrite(kByteOrderMark, 1, 3, stream) != 3) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

bool JXDocxZipPart(HZIP zip, const char* entryName,
                   const std::function<void(JXXMLFileWriter*)>& body) {
    JXFragmentBuffer bytes;
    auto* w = new JXXMLFileWriter();
    // The stream may be null here; a writer that could not start is looked for in writeWholePart,
    // through isOk.
    w->initWithStream(JXDocxStartPartStream(bytes.open()));
    // The order matters: the bytes are taken only once the part is ended and its writer released,
    // and a part that failed adds no entry to the archive.
    return writeWholePart(w, body) &&
           ZipAddBytes(zip, entryName, bytes.data(), bytes.size()) == JXZipResult_OK;
}

// False when the resource is missing or the copy fails. The name in the resources and the place in
// the work folder are given apart, so a template can be stored under another name.
bool JXDocxCopyTemplate(JXString* workFolder, const char* name, const char* relativePath) {
    JXString* from = resourceFile(kTemplates + std::string(name));
    if (from == nullptr)
        return false;
    JXString* to = _JXString("%s/%s", workFolder->UTF8String(), relativePath);
    JXFileManagerCreateDirectoryIfNeedS(to->stringByDeletingLastPathComponent());
    bool good = JXFileManagerCopyItemS(from, to);
    from->release();
    return good;
}

// The counterpart of JXDocxCopyTemplate for a package zipped directly: the resource goes into the
// archive without passing through a work folder.
bool JXDocxZipTemplate(HZIP zip, const char* name, const char* entryName) {
    return JXZipAddResource(zip, (kTemplates + std::string(name)).c_str(), entryName);
}

bool JXZipAddResource(HZIP zip, const char* resourcePath, const char* entryName) {
    JXString* from = resourceFile(resourcePath);
    if (from == nullptr)
        return false;
    // ZipAdd is given the path's text, so the string holding it is released only after the call.
    bool good = ZipAdd(zip, entryName, from->UTF8String()) == JXZipResult_OK;
    from->release();
    return good;
}

// Starts no element: the caller opens the root itself.
void JXDocxSetDocumentPrefixes(JXXMLFileWriter* w) {
    w->setPrefix(C("w"), gl_namespace_xmlns_w);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("wp"), gl_namespace_xmlns_wp);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("wne"), gl_namespace_xmlns_wne);
    w->setPrefix(C("mc"), gl_namespace_xmlns_mc);
    // The drawing prefixes are added for exactly 2007; with any other value only the nine above
    // are set here.
    if (gl_wordVersion == 2007) {
        w->setPrefix(C("a"), gl_namespace_xmlns_a);
        w->setPrefix(C("pic"), gl_namespace_xmlns_pic);
        w->setPrefix(C("wpg"), gl_namespace_xmlns_wpg);
        w->setPrefix(C("wps"), gl_namespace_xmlns_wps);
    }
}

void JXDocxWriteRootRels(JXXMLFileWriter* w) {
    w->setDefaultNamespace(C(kRelsNS));
    w->writeStartElementWithNamespace(C(kRelsNS), C("Relationships"));
    // Ids follow the order of this table: rId1 is app.xml, rId2 core.xml and rId3 the document.
    // Targets are relative to the package's root, unlike those of JXDocxWriteDocumentRels. The
    // core properties' type has the package base, so JX_REL_TYPE could not form it.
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
void JXDocxWriteAppProperties(JXXMLFileWriter* w, const char* company) {
    const char* ns = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
    w->setPrefix(C("vt"), C(JXPDFOpenXMLNameSpace::nameSpace_vt()));
    w->setDefaultNamespace(C(ns));
    w->writeStartElementWithNamespace(C(ns), C("Properties"));
    textElement(w, ns, "Template", "Normal.dotm");
    textElement(w, ns, "TotalTime", "0");
    textElement(w, ns, "Application", kApplicationName);
    textElement(w, ns, "DocSecurity", "0");
    textElement(w, ns, "ScaleCrop", "false");
    // Null leaves the element out, while an empty text still writes an empty Company.
    if (company != nullptr)
        textElement(w, ns, "Company", company);
    textElement(w, ns, "LinksUpToDate", "false");
    textElement(w, ns, "SharedDoc", "false");
    textElement(w, ns, "HyperlinksChanged", "false");
    w->writeEndElementWithNamespace(C(ns), C("Properties"));
}

void JXDocxWriteCoreProperties(JXXMLFileWriter* w, const char* creator, const char* lastModifiedBy,
                               const char* title) {
    const char* cp = JXPDFOpenXMLNameSpace::nameSpace_cp();
    const char* dc = JXPDFOpenXMLNameSpace::nameSpace_dc();
    const char* dcterms = JXPDFOpenXMLNameSpace::nameSpace_dcterms();
    const char* xsi = JXPDFOpenXMLNameSpace::nameSpace_xsi();
    w->setPrefix(C("cp"), C(cp));
    w->setPrefix(C("dc"), C(dc));
    w->setPrefix(C("dcterms"), C(dcterms));
    w->setPrefix(C("dcmitype"), C(JXPDFOpenXMLNameSpace::nameSpace_dcmitype()));
    w->setPrefix(C("xsi"), C(xsi));
    // The trailing Z says UTC, so the time is taken in UTC.
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm utc;
    // If the conversion fails, stamp keeps its initial empty text and both dates below are written
    // empty. With a four-digit year the format gives 20 characters, well within the buffer.
    if (gmtime_r(&now, &utc) != nullptr)
        strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    w->writeStartElementWithNamespace(C(cp), C("coreProperties"));
    // A null or empty title falls back to a fixed text, so the element is always written; creator
    // and lastModifiedBy are instead left out when null.
    textElement(w, dc, "title", title != nullptr && *title != '\0' ? title : "core.xml");
    if (creator != nullptr)
        textElement(w, dc, "creator", creator);
    if (lastModifiedBy != nullptr)
        textElement(w, cp, "lastModifiedBy", lastModifiedBy);
    textElement(w, cp, "revision", "3");
    // Both dates take the one stamp made above, so they are equal even if the clock moves on
    // meanwhile.
    for (const char* name : {"created", "modified"}) {
        w->writeStartElementWithNamespace(C(dcterms), C(name));
        // The attribute's value names its type by prefix, inside plain text the writer does not
        // adjust, so it depends on dcterms being the prefix set above for that namespace.
        w->writeAttributeWithNamespace(C(xsi), C("type"), C("dcterms:W3CDTF"));
        w->writeCharacters(stamp);
        w->writeEndElementWithNamespace(C(dcterms), C(name));
    }
    w->writeEndElementWithNamespace(C(cp), C("coreProperties"));
}

// Writes one content type entry, keyed by whichever attribute keyName gives: Extension for a
// Default element, PartName for an Override. Unlike the lambdas in JXDocxWriteContentTypes, it
// passes no namespace for the element.
void JXDocxWriteTypeEntry(JXXMLFileWriter* w, const char* element, const char* keyName,
                          const char* key, const char* type) {
    w->writeStartElement(C(element));
    w->writeAttribute(C(keyName), C(key));
    w->writeAttribute(C("ContentType"), C(type));
    w->writeEndElement();
}

void JXDocxWriteContentTypes(JXXMLFileWriter* w, bool stylesWithEffects) {
    const char* ns = "http://schemas.openxmlformats.org/package/2006/content-types";
    // A Default gives the type of parts by their suffix, for those that no Override names.
    auto fileDefault = [&](const char* ext, const char* type) {
        w->writeStartElementWithNamespace(C(ns), C("Default"));
        w->writeAttribute(C("Extension"), C(ext));
        w->writeAttribute(C("ContentType"), C(type));
        w->writeEndElement();
    };
    // An Override gives one part's type and wins over its suffix's Default. The XML parts below
    // need it: /word/document.xml would otherwise count as plain application/xml. Part names start
    // with a slash, counted from the package's root.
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
    // The flag has to agree with whether the caller puts this part into the package.
    if (stylesWithEffects)
        partOverride("/word/stylesWithEffects.xml",
                     "application/vnd.ms-word.stylesWithEffects+xml");
    // "image/jpg" is no registered type; both JPEG suffixes get the registered one.
    fileDefault("jpeg", "image/jpeg");
    fileDefault("jpg", "image/jpeg");
    fileDefault("png", "image/png");
    w->writeEndElementWithNamespace(C(ns), C("Types"));
}

void JXDocxWriteDocumentRels(JXXMLFileWriter* w, const std::vector<JXDocxRelationship>& entries,
                             const std::vector<long>& order) {
    // order holds indexes into entries, in the sequence to write them; an entry whose index is
    // missing from it is not written. An index should stand there once, since a repeat writes the
    // same Id again and ids must be unique within the part.
    w->setDefaultNamespace(C(kRelsNS));
    w->writeStartElementWithNamespace(C(kRelsNS), C("Relationships"));
    for (long i : order) {
        // Indexes outside the list are skipped. Negative ones are caught here, before the cast to
        // size_t would turn them into huge numbers.
        if (i < 0 || i >= (long)entries.size())
            continue;
        const JXDocxRelationship& entry = entries[(size_t)i];
        w->writeStartElementWithNamespace(C(kRelsNS), C("Relationship"));
        // A made-up id comes from the entry's position in entries, not from its turn in order:
        // with empty ids, order {2, 0} writes rId_3 and then rId_1. Reordering therefore keeps
        // references to these ids valid, while inserting an entry earlier in the list shifts them.
        if (!entry.id.empty())
            w->writeAttribute(C("Id"), C(entry.id.c_str()));
        else
            w->writeAttribute(C("Id"), "rId_%ld", i + 1);
        w->writeAttribute(C("Type"), C(entry.type ? entry.type : ""));
        w->writeAttribute(C("Target"), C(entry.target.c_str()));
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(C(kRelsNS), C("Relationships"));
}

// The children of w:font in the order the schema requires.
void JXDocxWriteFontTable(JXXMLFileWriter* w, JXArray* fonts) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("w"), ns);
    w->writeStartElementWithNamespace(ns, C("fonts"));
    // A null array still gives a whole part with an empty fonts element.
    for (long i = 0; fonts != nullptr && i < fonts->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(fonts->objectAtIndex((int)i));
        if (entry == nullptr)
            continue;
        w->writeStartElementWithNamespace(ns, C("font"));
        // The name is taken from altName, so an entry without that key gets an empty name.
        w->writeAttributeWithNamespace(ns, C("name"), C(textOf(entry->objectForKey("altName"))));
        // This list sets the order, whatever the entry's own: JXDocxAddDefaultFonts gives pitch
        // first, yet it is written last. Each key doubles as the element's name, and keys the
        // entry lacks are passed over.
        for (const char* key : {"altName", "panose1", "charset", "family", "pitch"}) {
            if (entry->hasKey(key))
                valued(w, key, textOf(entry->objectForKey(key)));
        }
        w->writeEndElementWithNamespace(ns, C("font"));
    }
    w->writeEndElementWithNamespace(ns, C("fonts"));
}

void JXDocxWriteSettings(JXXMLFileWriter* w, const JXDocxSettings& settings) {
    char* ns = gl_namespace_xmlns_w;
    w->setPrefix(C("o"), gl_namespace_xmlns_o);
    w->setPrefix(C("r"), gl_namespace_xmlns_r);
    w->setPrefix(C("m"), gl_namespace_xmlns_m);
    w->setPrefix(C("v"), gl_namespace_xmlns_v);
    w->setPrefix(C("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(C("w"), ns);
    w->setPrefix(C("sl"), C("http://schemas.openxmlformats.org/schemaLibrary/2006/main"));
    // The schema fixes the sequence of the children of settings, so a new one must go in its place
    // there, not simply at the end.
    w->writeStartElementWithNamespace(ns, C("settings"));
    w->writeStartElementWithNamespace(ns, C("zoom"));
    // The cast makes the argument match the format's f whatever numeric type the field has. The
    // value is rounded to a whole percent: 99.6 would be written as 100.
    w->writeAttributeWithNamespace(ns, C("percent"), "%0.0f", (double)settings.zoomPercent);
    w->writeEndElement();
    if (settings.cleanProofState) {
        w->writeStartElementWithNamespace(ns, C("proofState"));
        w->writeAttributeWithNamespace(ns, C("spelling"), C("clean"));
        w->writeAttributeWithNamespace(ns, C("grammar"), C("clean"));
        w->writeEndElement();
    }
    // Tab stops and grid spacing are in twentieths of a point: 720 is 36 points, half an inch, and
    // 110 is 5.5 points.
    valued(w, "defaultTabStop", "720");
    valued(w, "drawingGridHorizontalSpacing", "110");
    valued(w, "displayHorizontalDrawingGridEvery", "2");
    if (settings.doNotCompressSpacing)
        valued(w, "characterSpacingControl", "doNotCompress");
    // The two compatibility switches carry no val attribute, which for an on/off element means on.
    w->writeStartElementWithNamespace(ns, C("compat"));
    w->writeStartElementWithNamespace(ns, C("ulTrailSpace"));
    w->writeEndElement();
    w->writeStartElementWithNamespace(ns, C("useFELayout"));
    w->writeEndElement();
    w->writeEndElementWithNamespace(ns, C("compat"));
    w->writeEndElementWithNamespace(ns, C("settings"));
}
