// The parts of a docx package that both Word writers (the PDF exporter and Text to Word) write
// the same way: relationships, properties, content types, font table, settings, and the
// template parts copied from the resource bundle; and what the spreadsheet and presentation
// packages share with them: core properties, content-type entries, and parts and resources
// added straight into an open package. Each writer takes a writer opened on its part and writes
// the root element; write failures stay on the writer (hasError).
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class JXArray;
class JXString;
class JXXMLFileWriter;
struct JXZipArchive;
typedef JXZipArchive* HZIP;

// Appends a dictionary of the given keys and texts to array.
void JXDocxAddEntry(JXArray* array,
                    std::initializer_list<std::pair<const char*, const char*>> pairs);

// The fonts every document's font table starts with: Times New Roman and Arial.
void JXDocxAddDefaultFonts(JXArray* fonts);

// One relationship of the main document. A long document holds one per picture, so it is kept
// small: the type is a text of static storage (kJXDocxImageRelationshipType, the template
// parts' own), and the id is empty for one the writer numbers.
struct JXDocxRelationship {
    const char* type;
    std::string target;
    std::string id;
    // Where the Word exporter lists it in the package; -1 keeps the order of adding.
    long sortKey = -1;
};

extern const char kJXDocxImageRelationshipType[];

// The relationships of the main document to its template parts (styles, font table, theme,
// settings, web settings), without ids.
void JXDocxAddTemplateRelationships(std::vector<JXDocxRelationship>* relationships);

// Writes <workFolder>/<relativePath> as a standalone UTF-8 XML part, making its folder first.
// False when the part could not be opened or written.
bool JXDocxWritePart(JXString* workFolder, const char* relativePath,
                     const std::function<void(JXXMLFileWriter*)>& body);

// Copies the bundled template <name> to <workFolder>/<relativePath>; false when the template
// is missing or the copy fails.
bool JXDocxCopyTemplate(JXString* workFolder, const char* name, const char* relativePath);

// JXDocxWritePart and JXDocxCopyTemplate straight into an open package under entryName: the
// part is written in memory, so that no file, nor a folder for it, is made and removed again.
// False when the part could not be written or added, or the template is missing.
bool JXDocxZipPart(HZIP zip, const char* entryName,
                   const std::function<void(JXXMLFileWriter*)>& body);
bool JXDocxZipTemplate(HZIP zip, const char* name, const char* entryName);
// Adds the program's resource at resourcePath (relative to the program's folder, such as
// "/Resources.bundle/...") under entryName; false when it is missing or cannot be added.
bool JXZipAddResource(HZIP zip, const char* resourcePath, const char* entryName);

// Starts a part written into the stream with the byte order mark JXDocxWritePart puts in a
// file. The stream, or null (and the stream closed) when it is null or the write failed.
FILE* JXDocxStartPartStream(FILE* stream);

// The prefixes of word/document.xml and of the body fragments pasted into it.
void JXDocxSetDocumentPrefixes(JXXMLFileWriter* w);

// _rels/.rels: app, core and the main document.
void JXDocxWriteRootRels(JXXMLFileWriter* w);

// docProps/app.xml naming this program; company is left out when null.
void JXDocxWriteAppProperties(JXXMLFileWriter* w, const char* company);

// docProps/core.xml stamped now in UTC; a null creator or lastModifiedBy is left out. The title
// is the source document's own; without one (null or empty) the part's name stands in.
void JXDocxWriteCoreProperties(JXXMLFileWriter* w, const char* creator, const char* lastModifiedBy,
                               const char* title = nullptr);

// [Content_Types].xml for the main document, its template parts and the JPEG and PNG media.
void JXDocxWriteContentTypes(JXXMLFileWriter* w, bool stylesWithEffects);

// One entry of a content-types part with unprefixed names, as the spreadsheet and presentation
// packages write them: a "Default" with its "Extension" or an "Override" with its "PartName"
// (keyName), then its "ContentType".
void JXDocxWriteTypeEntry(JXXMLFileWriter* w, const char* element, const char* keyName,
                          const char* key, const char* type);

// word/_rels/document.xml.rels in the order given by the indices into entries; an entry
// without an id gets "rId_<index + 1>".
void JXDocxWriteDocumentRels(JXXMLFileWriter* w, const std::vector<JXDocxRelationship>& entries,
                             const std::vector<long>& order);

// word/fontTable.xml from dictionaries with altName, charset, family and pitch.
void JXDocxWriteFontTable(JXXMLFileWriter* w, JXArray* fonts);

struct JXDocxSettings {
    float zoomPercent = 120;
    bool cleanProofState = false;      // w:proofState spelling and grammar "clean"
    bool doNotCompressSpacing = false; // w:characterSpacingControl "doNotCompress"
};

// word/settings.xml, children in schema order.
void JXDocxWriteSettings(JXXMLFileWriter* w, const JXDocxSettings& settings);
