/*
 * Builds a Word document as loose parts in a work folder and then zips that folder to the output
 * path. The expected order is writeDocumentBegin, the pages, writeDocumentEnd, then
 * packetZipFileIfNeed. Pages reach word/document.xml either directly through writeDocumentPage, or
 * through one temporary file per page that the merge step appends in page order. Fonts, images and
 * relationships gathered on the way are written out as package parts at the end. A failure in an
 * early step is remembered in ok_, and the zip step then produces no output.
 */
#include "tools/JXText2DocxDocument.h"

#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/JXXMLFileWriter.h"
#include "foundation/jx_utf8.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"
#include "tools/JXText2DocxPage.h"
#include "tools/JXToolsStop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Guards the two names below, which are shared by all documents in the process. Packing copies
// them under this lock, so a later change does not affect a package already being written.
std::mutex gNamesMutex;
std::string gOwnerName;
std::string gLastModifierName;

// The writer takes non-const char pointers, while the callers here pass string literals. The cast
// is valid only as long as the callee does not write through the pointer.
char* C(const char* text) {
    return const_cast<char*>(text);
}

// A missing entry or an object that is not a string reads as empty text, so the result can go
// straight to strcmp.
const char* textOf(JXObject* o) {
    auto* s = dynamic_cast<JXString*>(o);
    return s != nullptr ? s->UTF8String() : "";
}

void startPart(JXXMLFileWriter* w) {
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
}

// The packed document goes in place unless a stop came first.
bool beginSaving(void* stop) {
    // The zip call carries the stop flag as an untyped pointer, so whatever is stored in stop must
    // really point to a long.
    return JXToolsBeginSaving(static_cast<long*>(stop));
}

} // namespace

void JXText2DocxSetDocumentNames(const char* owner, const char* lastModifier) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    gOwnerName = owner != nullptr ? owner : "";
    gLastModifierName = lastModifier != nullptr ? lastModifier : "";
}

JXText2DocxDocument::JXText2DocxDocument() = default;

JXText2DocxDocument::JXText2DocxDocument(JXString* output, int count, JXString* workRoot) {
    // A new private folder (mode 0700) in the given root, or a work folder beside the output: a
    // fixed name would delete whatever the user keeps under it. Inside the root the output's
    // name is not needed, and with it an output name of 248 to 255 bytes would make the
    // folder's name too long.
    std::string pattern = workRoot != nullptr
                              ? std::string(workRoot->UTF8String()) + "/docx-XXXXXX"
                              : JXWorkNameForOutput(output->UTF8String()) + "XXXXXX";
    std::string made;
    if (workRoot != nullptr) {
        // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
        // copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            made = buffer.data();
        else
            JXFileNoteWriteError(errno);
    } else {
        made = JXWorkFolderForOutput(output->UTF8String());
    }
    // Ownership is recorded only when a folder was really created. The destructor relies on this,
    // so that it does not delete a path this object did not make.
    ownsWorkFolder_ = !made.empty();
    ok_ = ownsWorkFolder_;
    // If no folder could be made, the pattern is kept as the path so that later path formatting
    // still has a string to work with. ok_ is already false then, which makes packetZipFileIfNeed
    // return false.
    savedWorkFolder = new JXString(-1L, ownsWorkFolder_ ? made.c_str() : pattern.c_str());
    outputPath = output->retain();
    pageCount = count;
    pageFileDictionary = new JXDictionary();
    numberingArray = new JXArray();
    fragmentPathArray_ = new JXArray();
}

JXText2DocxDocument::~JXText2DocxDocument() {
    // The writer is closed first because its file lies inside the work folder that is deleted
    // next.
    if (documentWriter != nullptr) {
        documentWriter->closeFile();
        documentWriter->release();
    }
    // A run that failed or was stopped leaves nothing behind.
    if (ownsWorkFolder_ && !workFolderGone_)
        JXFileManagerDeleteItemS(savedWorkFolder);
    // Some of these stay null when writeDocumentBegin was not reached, hence the check before each
    // release.
    for (JXObject* o :
         {(JXObject*)outputPath, (JXObject*)savedWorkFolder, (JXObject*)pageFileDictionary,
          (JXObject*)fontTableArray, (JXObject*)mediaArray, (JXObject*)numberingArray,
          (JXObject*)fragmentPathArray_}) {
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

// A writer whose output is pasted inside w:document and w:body.
JXXMLFileWriter* newFragmentWriter(JXString* path) {
    // The fragment gets the same prefixes as document.xml but writes no root element of its own.
    // Its markup relies on the declarations of the document it is pasted into, and a depth of 2
    // stands for the two enclosing elements, w:document and w:body.
    auto* writer = new JXXMLFileWriter(path, false);
    JXDocxSetDocumentPrefixes(writer);
    writer->pushNamespaceStack();
    writer->depth = 2;
    return writer;
}

} // namespace

void JXText2DocxDocument::writeDocumentBegin() {
    // The z-index counters are globals rather than members, so each new document has to reset them
    // here.
    if (gl_wordVersion == 2006 || gl_wordVersion == 2007) {
        gl_pictZIndex = kJXPictZIndexStart;
    }
    writtenPageCount = 0;
    mergedPageCount = 0;
    gl_textBoxZIndex = 1;

    // The lists are replaced and the relationships cleared, so a second call starts afresh instead
    // of carrying over entries from the previous run.
    if (fontTableArray != nullptr) {
        fontTableArray->release();
    }
    fontTableArray = new JXArray();
    JXDocxAddDefaultFonts(fontTableArray);
    if (mediaArray != nullptr) {
        mediaArray->release();
    }
    mediaArray = new JXArray();
    relationships.clear();
    JXDocxAddTemplateRelationships(&relationships);
    // packetZipFileIfNeed repeats this version test to write the matching part and content type.
    // The global must therefore keep its value between the two calls, or the relationship and the
    // part would not agree.
    if (gl_wordVersion == 2009 || gl_wordVersion == 2010) {
        relationships.push_back(JXDocxRelationship{
            "http://schemas.microsoft.com/office/2007/relationships/stylesWithEffects",
            "stylesWithEffects.xml", std::string()});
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
    JXDocxSetDocumentPrefixes(documentWriter);
    startPart(documentWriter);
    documentWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("document"));
    documentWriter->writeAttribute(C("xml:space"), C("preserve"));
    // The body start tag is left open at this point. The first merged page, or writeDocumentEnd
    // when there are no pages, has to close it.
    documentWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("body"));
}

// Writes one page to its own file and registers the path under the page number, so pages may be
// produced in any order. For page 3 the file is word/page-3.xml and the key is "3". A write error
// only clears ok_; the page is still registered and counted.
void JXText2DocxDocument::writeDocumentPage2TempFile(JXText2DocxPage* page) {
    if (page == nullptr) {
        return;
    }
    JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/word", savedWorkFolder->UTF8String()));
    JXString* path =
        _JXString("%s/word/page-%d.xml", savedWorkFolder->UTF8String(), (int)page->pageNumber);
    auto* writer = newFragmentWriter(path);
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

// Opens an extra fragment beside the page files, such as word/page-3-x.xml for page 3 and suffix
// "x". The caller owns the returned writer and must release it; null means the file could not be
// opened. The merge step does not look at these fragments. Their paths are recorded only so that
// packing can delete them.
JXXMLFileWriter* JXText2DocxDocument::newBodyFragmentWriter(int pageNumber, const char* suffix) {
    JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/word", savedWorkFolder->UTF8String()));
    JXString* path = _JXString("%s/word/page-%d-%s.xml", savedWorkFolder->UTF8String(), pageNumber,
                               suffix != nullptr ? suffix : "");
    JXXMLFileWriter* writer = newFragmentWriter(path);
    if (!writer->isOk()) {
        writer->release();
        return nullptr;
    }
    fragmentPathArray_->addObject(path);
    return writer;
}

// Appends the pages that are next in order and stops at the first gap, so it can be called again
// after each page. With pageCount 3 and pages 1 and 3 written, it appends page 1 and returns 1.
// Once page 2 exists, the next call appends 2 and 3. It returns 0 when nothing was appended.
int JXText2DocxDocument::mergeDocumentPageTempFileInOrderIfReady() {
    if (mergedPageCount >= pageCount) {
        return 0;
    }
    int appended = 0;
    while (mergedPageCount < pageCount) {
        // Page numbers start at 1, so the next page due is one more than the number already
        // merged.
        JXString* key = _JXString("%d", mergedPageCount + 1);
        auto* path = dynamic_cast<JXString*>(pageFileDictionary->objectForKey(key));
        if (path == nullptr) {
            break;
        }
        // Copied in blocks: a page of a long text is as large as the document.
        struct stat st;
        // A missing or empty file counts as not ready, and the pages after it wait as well.
        if (stat(path->UTF8String(), &st) != 0 || st.st_size == 0) {
            break;
        }
        // Raw bytes are copied past the writer's element handling, so the open body start tag must
        // be finished by hand, once, before the first page.
        if (mergedPageCount == 0) {
            documentWriter->writeCloseElement(false);
        }
        // A failed copy still advances the counter below, so the loop does not retry the page. The
        // failure survives in ok_.
        if (!documentWriter->writeFile(const_cast<char*>(path->UTF8String()))) {
            ok_ = false;
        }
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

// The path is handed back autoreleased, so the caller must retain it to keep it. Null is returned
// when the resource lookup finds nothing.
JXString* JXText2DocxDocument::_pathForTemplatesResources_DOCX(const char* name) {
    JXString* relative = new JXString("/Resources.bundle/JXDED2Idir.bundle/XML/%s", name);
    JXString* path = JXSystemResourceForPath(relative, 0);
    relative->release();
    if (path != nullptr)
        path->autorelease();
    return path;
}

// Writes the remaining parts, removes the temporary files and zips the folder to the output path.
// It can succeed only once per object, because the work folder is deleted at the end whatever the
// result. Call it after writeDocumentEnd, so that the main part is complete.
bool JXText2DocxDocument::packetZipFileIfNeed(JXPDFInfo*) {
    bool good = ok_;
    std::string owner, modifier;
    {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        owner = gOwnerName;
        modifier = gLastModifierName;
    }
    const bool stylesWithEffects = gl_wordVersion == 2009 || gl_wordVersion == 2010;
    JXString* folder = savedWorkFolder;
    // The non-short-circuit &= makes each step run even after an earlier one failed, while a
    // single failure still blocks the zip.
    good &= JXDocxWritePart(folder, "_rels/.rels", JXDocxWriteRootRels);
    good &= JXDocxWritePart(folder, "docProps/app.xml", [&](JXXMLFileWriter* w) {
        std::string company = owner + ", Powered by Tarnwick PDF SDK";
        JXDocxWriteAppProperties(w, company.c_str());
    });
    good &= JXDocxWritePart(folder, "docProps/core.xml", [&](JXXMLFileWriter* w) {
        JXDocxWriteCoreProperties(w, owner.c_str(), modifier.c_str());
    });
    good &= JXDocxWritePart(folder, "[Content_Types].xml", [&](JXXMLFileWriter* w) {
        JXDocxWriteContentTypes(w, stylesWithEffects);
    });
    JXString* media = _JXString("%s/word/media", savedWorkFolder->UTF8String());
    JXFileManagerCreateDirectoryIfNeedS(media);
    for (long i = 0; mediaArray != nullptr && i < mediaArray->count; i++) {
        auto* from = dynamic_cast<JXString*>(mediaArray->objectAtIndex((int)i));
        if (from != nullptr) {
            // The file keeps its last path component, which is the same name collectImageWithPath
            // put in the relationship target. Changing one without the other would break the image
            // links.
            JXString* to = _JXString("%s/word/media/%s", savedWorkFolder->UTF8String(),
                                     from->lastPathComponent()->UTF8String());
            good &= JXFileManagerMoveItemS(from, to);
        }
    }
    // Lists the relationship indexes in insertion order, so three entries give 0, 1, 2.
    std::vector<long> inOrder;
    for (size_t i = 0; i < relationships.size(); i++) {
        inOrder.push_back((long)i);
    }
    good &= JXDocxWritePart(folder, "word/_rels/document.xml.rels", [&](JXXMLFileWriter* w) {
        JXDocxWriteDocumentRels(w, relationships, inOrder);
    });
    good &= JXDocxWritePart(folder, "word/fontTable.xml",
                            [&](JXXMLFileWriter* w) { JXDocxWriteFontTable(w, fontTableArray); });
    JXDocxSettings settings;
    settings.zoomPercent = zoomPercent;
    settings.doNotCompressSpacing = true;
    good &= JXDocxWritePart(folder, "word/settings.xml",
                            [&](JXXMLFileWriter* w) { JXDocxWriteSettings(w, settings); });
    // The parts named by the content types and relationships must be there, or Word refuses
    // the package.
    good &= JXDocxCopyTemplate(folder, "styles-2006.xml", "word/styles.xml");
    good &= JXDocxCopyTemplate(folder, "theme1-2006.xml", "word/theme/theme1.xml");
    if (stylesWithEffects) {
        good &=
            JXDocxCopyTemplate(folder, "stylesWithEffects-2010.xml", "word/stylesWithEffects.xml");
    }
    good &= JXDocxCopyTemplate(folder, "webSettings-2006.xml", "word/webSettings.xml");
    // Page files, fragments and tempMedia lie inside the folder being zipped, so they must go
    // before the zip call or they would end up in the package.
    for (int n = 1; n <= pageCount; n++) {
        auto* path = dynamic_cast<JXString*>(pageFileDictionary->objectForKey(_JXString("%d", n)));
        if (path != nullptr) {
            JXFileManagerDeleteItemS(path);
        }
    }
    for (long i = 0; i < fragmentPathArray_->count; i++) {
        if (auto* path = dynamic_cast<JXString*>(fragmentPathArray_->objectAtIndex((int)i))) {
            JXFileManagerDeleteItemS(path);
        }
    }
    JXFileManagerDeleteItemS(_JXString("%s/tempMedia", savedWorkFolder->UTF8String()));
    if (good) {
        // Only kJXZipOK counts as success, so a stop that arrives before the finished file is put
        // in place also makes the method return false.
        good = jx_zip_folder_unless(savedWorkFolder->UTF8String(), outputPath->UTF8String(),
                                    beginSaving, stop) == kJXZipOK;
    }
    JXFileManagerDeleteItemS(savedWorkFolder);
    // Tells the destructor that the folder has already been dealt with.
    workFolderGone_ = true;
    return good;
}

// Writes a page straight into the open document, without a temporary file. Pages must come in
// their final order here. Raising mergedPageCount too keeps writeDocumentEnd from closing the body
// start tag a second time.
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

// Starts an empty image list; the relationships collected so far are left as they are.
void JXText2DocxDocument::setDefaultMediaCollection() {
    if (mediaArray != nullptr) {
        mediaArray->release();
    }
    mediaArray = new JXArray();
}

namespace {

// Compares only the listed keys and stops at the first difference. A null value is treated as
// empty text, which matches both a stored empty string and a missing key.
bool sameEntry(JXDictionary* d, std::initializer_list<std::pair<const char*, const char*>> kv) {
    for (const auto& p : kv) {
        if (strcmp(textOf(d->objectForKey(p.first)), p.second != nullptr ? p.second : "") != 0) {
            return false;
        }
    }
    return true;
}

// Linear search, then append, so the array keeps first-seen order without repeats. Null values are
// stored as empty text, so that the same null-bearing entry is recognised the next time.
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
    // Drops the reference from new, leaving the array as the holder of the entry.
    d->release();
}

} // namespace

// Registers an image and returns the relationship id that the page markup should refer to. A path
// ending in img1.png gets the target media/img1.png. A path already in the list yields the id
// stored earlier, or null if no relationship has that target or its id is empty.
JXString* JXText2DocxDocument::collectImageWithPath(JXString* path) {
    if (path == nullptr) {
        return nullptr;
    }
    if (mediaArray == nullptr) {
        mediaArray = new JXArray();
    }
    std::string target = std::string("media/") + path->lastPathComponent()->UTF8String();
    if (mediaArray->containObject(path, true)) {
        for (const JXDocxRelationship& r : relationships) {
            if (r.target == target) {
                return r.id.empty() ? nullptr : _JXString(-1, r.id.c_str());
            }
        }
        return nullptr;
    }
    mediaArray->addObject(path);
    char random[8] = "";
    // The id is built from a short random string rather than a counter, and the same text goes
    // into the relationship and back to the caller.
    jx_get_rand_str(random, 4);
    JXString* id = _JXString("rId_%s", random);
    relationships.push_back(
        JXDocxRelationship{kJXDocxImageRelationshipType, target, id->UTF8String()});
    return id;
}

void JXText2DocxDocument::collectFontWithAltName(const char* altName, const char* family,
                                                 const char* charset, const char* pitch) {
    // A font needs both a name and a family to be recorded; charset and pitch may be null and are
    // then stored as empty text.
    if (altName == nullptr || altName[0] == '\0' || family == nullptr || family[0] == '\0') {
        return;
    }
    if (fontTableArray == nullptr) {
        fontTableArray = new JXArray();
    }
    addUnique(fontTableArray,
              {{"altName", altName}, {"family", family}, {"charset", charset}, {"pitch", pitch}});
}

// Two definitions count as the same only when all four values match, so a different start number
// alone makes a new entry.
void JXText2DocxDocument::collectNumberWithStart(const char* start, const char* numFmt,
                                                 const char* lvlText, const char* lvlJc) {
    if (numberingArray == nullptr) {
        numberingArray = new JXArray();
    }
    addUnique(numberingArray,
              {{"start", start}, {"numFmt", numFmt}, {"lvlText", lvlText}, {"lvlJc", lvlJc}});
}

// Writes word/numbering.xml with a single abstract numbering definition, number 0, of type
// hybridMultilevel. It creates the parent folder first, and returns false for a null folder or
// when the writer reports an error.
bool JXText2DocxDocument::_docxWrite_Word_Numbering(JXString* folder) {
    if (folder == nullptr) {
        return false;
    }
    JXString* path = _JXString("%s/word/numbering.xml", folder->UTF8String());
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    auto* w = new JXXMLFileWriter(path, true);
    char* ns = gl_namespace_xmlns_w;
    // The prefixes are registered before the root element is started, since the elements below are
    // written by namespace and depend on the w binding.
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
