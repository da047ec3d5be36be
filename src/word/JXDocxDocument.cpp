#include "word/JXDocxDocument.h"

#include "foundation/JXArray.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXPageFragments.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXZipUtils.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxUtilities.h"
#include "word/JXHTMLDocument.h"
#include "word/JXHTMLUtilities.h"
#include "word/internal/JXDocxPageFeet.h"
#include "word/internal/JXDocxShapeIds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

// The package name of a picture's work file.
std::string mediaTarget(JXString* path) {
    return std::string("media/") + path->lastPathComponent()->UTF8String();
}

// A new private folder beside the output, named after it and this process; null when it
// cannot be made. The random ending keeps two conversions to one output name, and anything
// already there, apart: nothing existing is ever deleted.
JXString* makeWorkFolder(JXString* outputPath) {
    std::string folder = JXWorkFolderForOutput(outputPath->UTF8String());
    return folder.empty() ? nullptr : new JXString(-1L, folder.c_str());
}

} // namespace

int JXDocxDocument::OutputKindForFormat(const char* format) {
    if (format == nullptr)
        return JXDocxOutputKind_Docx;
    static const struct {
        const char* text;
        int kind;
    } kKinds[] = {{"txt", JXDocxOutputKind_Txt},
                  {"rtf", JXDocxOutputKind_Rtf},
                  {"html", JXDocxOutputKind_Html},
                  {"json", JXDocxOutputKind_Json},
                  {"md", JXDocxOutputKind_Md}};
    for (const auto& k : kKinds)
        if (strcmp(format, k.text) == 0)
            return k.kind;
    return JXDocxOutputKind_Docx;
}

JXDocxDocument::JXDocxDocument(JXString* format, JXString* outputPath, int count) {
    outputKind = OutputKindForFormat(format ? format->UTF8String() : nullptr);
    pageCount = count;
    pageFragments.reset(new JXPageFragmentQueue());
    numberingTable = new JXArray();
    if (outputPath == nullptr || outputPath->byteLength == 0) {
        fail();
        return;
    }
    savedFilePath = outputPath->retain();
    savedWorkFolder = makeWorkFolder(outputPath);
    if (savedWorkFolder == nullptr) {
        fail();
        return;
    }
    std::string shared = std::string(savedWorkFolder->UTF8String()) + kPDXImageStoreFolder;
    imageStore.reset(new PDXImageStore(shared.c_str()));
}

JXDocxDocument::~JXDocxDocument() {
    if (xmlWriter) {
        xmlWriter->closeFile();
        xmlWriter->release();
    }
    if (textWriter) {
        textWriter->closeFile();
        textWriter->release();
    }
    if (htmlWriter) {
        htmlWriter->closeFile();
        htmlWriter->release();
    }
    JXZipFreeDeflatedPart(documentPart_);
    // An unfinished package is dropped; a previous output stays as it was.
    if (zip_)
        JXZipAbort(zip_);
    pageFragments->clear();
    // Only the folder this document made is removed; the output path is never touched.
    if (!finished_ && savedWorkFolder)
        JXFileManagerDeleteItemS(savedWorkFolder);
    for (JXObject* o : {(JXObject*)savedFilePath, (JXObject*)savedWorkFolder, (JXObject*)fontTable,
                        (JXObject*)mediaFiles, (JXObject*)numberingTable})
        if (o)
            o->release();
}

// No line breaks or indentation between elements: Word writes none, and on long documents
// they were a fifth of the main part.
void JXDocxDocument::setDocumentWriterDefaults(JXXMLFileWriter* w) {
    JXDocxSetDocumentPrefixes(w);
    w->setPrefix(C("w14"), JXDocxUtilities::kWordml2010Namespace);
    w->indentString = "";
    w->newLineString = "";
}

void JXDocxDocument::writeDocumentBegin() {
    if (gl_wordVersion == 2006 || gl_wordVersion == 2007)
        gl_pictZIndex = kJXPictZIndexStart;
    gl_textBoxZIndex = 1;
    writePagesCount = 0;
    mergePagesCount = 0;
    if (savedWorkFolder == nullptr)
        return;

    if (outputKind == JXDocxOutputKind_Txt) {
        if (textWriter) {
            textWriter->closeFile();
            textWriter->release();
        }
        // The text is assembled inside the work folder and moved to the output at the end,
        // so a stopped or failed run leaves no partial file at the output path.
        textWriter =
            new JXTextFileWriter(_JXString("%s/output.txt", savedWorkFolder->UTF8String()), true);
        if (!textWriter->isOk())
            fail();
        return;
    }
    if (outputKind == JXDocxOutputKind_Html) {
        if (htmlWriter) {
            htmlWriter->closeFile();
            htmlWriter->release();
        }
        htmlWriter =
            new JXHTMLFileWriter(_JXString("%s/index.html", savedWorkFolder->UTF8String()), true);
        if (!htmlWriter->isOk())
            fail();
        JXHTMLDocument::WriteDocumentBegin(htmlWriter);
        return;
    }
    if (outputKind != JXDocxOutputKind_Docx)
        return;

    if (fontTable)
        fontTable->release();
    fontTable = new JXArray();
    JXDocxAddDefaultFonts(fontTable);
    if (mediaFiles)
        mediaFiles->release();
    mediaFiles = new JXArray();
    listedMedia_.clear();
    imageRelationships.clear();
    JXDocxAddTemplateRelationships(&imageRelationships);
    nextRelationNumber_ = (int)imageRelationships.size() + 1;

    if (xmlWriter) {
        xmlWriter->closeFile();
        xmlWriter->release();
    }
    // The package is started beside the output now; the main part goes into it compressed
    // once every page is in.
    if (zip_)
        JXZipAbort(zip_);
    zip_ = CreateZip(savedFilePath->UTF8String(), nullptr);
    JXZipFreeDeflatedPart(documentPart_);
    // Outside word/: the folder's files go into the package as they are, and this one is
    // deleted once its bytes are in.
    documentPart_ = JXZipNewDeflatedPart(
        _JXString("%s/document.xml.deflated", savedWorkFolder->UTF8String())->UTF8String());
    FILE* stream = JXDocxStartPartStream(JXZipOpenDeflatedPart(documentPart_));
    xmlWriter = new JXXMLFileWriter();
    xmlWriter->initWithStream(stream);
    if (zip_ == nullptr || !xmlWriter->isOk())
        fail();
    setDocumentWriterDefaults(xmlWriter);
    xmlWriter->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    xmlWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("document"));
    xmlWriter->writeAttribute(C("xml:space"), C("preserve"));
    xmlWriter->writeAttributeWithNamespace(gl_namespace_xmlns_mc, C("Ignorable"), C("w14"));
    xmlWriter->writeStartElementWithNamespace(gl_namespace_xmlns_w, C("body"));
}

JXString* JXDocxDocument::collectImageWithPath(JXString* path, bool reuse) {
    if (path == nullptr || path->byteLength == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(imagesMutex);
    if (mediaFiles == nullptr)
        mediaFiles = new JXArray();
    if (reuse) {
        std::string target = mediaTarget(path);
        for (const JXDocxRelationship& r : imageRelationships) {
            if (!r.id.empty() && r.target == target)
                return _JXString(-1, r.id.c_str());
        }
    }
    // A counter keeps every id unique; random ids could collide.
    return addImageRelationship(path, _JXString("rId%d", nextRelationNumber_++), -1);
}

JXString* JXDocxDocument::collectImageWithPath(JXString* path, bool reuse, int pageIndex,
                                               int number) {
    if (path == nullptr || path->byteLength == 0)
        return nullptr;
    if (reuse)
        return collectImageWithPath(path, true);
    std::lock_guard<std::mutex> lock(imagesMutex);
    if (mediaFiles == nullptr)
        mediaFiles = new JXArray();
    JXString* id = addImageRelationship(path, _JXString("rIdP%dI%d", pageIndex, number),
                                        (long)pageIndex * 1000000L + number);
    pageMedia_[pageIndex].push_back(path->UTF8String());
    return id;
}

// Under mergeMutex_ or after the workers ended. The picture's work file goes once it is in.
bool JXDocxDocument::zipMedia(const std::string& path) {
    if (zip_ == nullptr)
        return false;
    if (!zippedMedia_.insert(path).second)
        return true; // listed twice
    const char* slash = strrchr(path.c_str(), '/');
    std::string name = std::string("word/media/") + (slash ? slash + 1 : path.c_str());
    if (ZipAdd(zip_, name.c_str(), path.c_str()) != JXZipResult_OK)
        return false;
    // A stored picture stays for the pages still to draw it, and the first file of some bytes
    // for those of the same hash to be compared with; the work folder goes at the end.
    if (!imageStore || !imageStore->keepsFile(path.c_str()))
        unlink(path.c_str());
    return true;
}

// The pictures of the page at the position, once it is merged: its thread registered them all
// before it handed in the page.
bool JXDocxDocument::zipPageMedia(int position) {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        auto found = pageMedia_.find(position);
        if (found == pageMedia_.end())
            return true;
        paths.swap(found->second);
        pageMedia_.erase(found);
    }
    bool good = true;
    for (const std::string& path : paths)
        good = zipMedia(mergedSameContent(position, path)) && good;
    return good;
}

// Under mergeMutex_, or after the workers ended: pages merge one at a time and in order, so the
// first page of some bytes names their part in every run.
std::string JXDocxDocument::mergedSameContent(int position, const std::string& path) {
    if (imageStore == nullptr)
        return path;
    JXString* file = _JXString(-1, path.c_str());
    JXString* kept = imageStore->sameContent(file);
    if (kept == nullptr || path == kept->UTF8String())
        return path;
    const std::string first = kept->UTF8String();
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        const std::string from = mediaTarget(file), to = mediaTarget(kept);
        const long low = (long)position * 1000000L, high = low + 1000000L;
        for (JXDocxRelationship& r : imageRelationships)
            if (r.sortKey >= low && r.sortKey < high && r.target == from)
                r.target = to;
        // Listed no more unless a page still to merge registers it again.
        if (listedMedia_.erase(path) != 0)
            mediaFiles->removeObject(file, true);
    }
    if (!imageStore->holds(path.c_str()))
        unlink(path.c_str());
    return first;
}

// Under imagesMutex. The sort key orders the relationships in the package (-1: as added).
JXString* JXDocxDocument::addImageRelationship(JXString* path, JXString* id, long sortKey) {
    if (listedMedia_.insert(path->UTF8String()).second)
        mediaFiles->addObject(path);
    imageRelationships.push_back(JXDocxRelationship{kJXDocxImageRelationshipType, mediaTarget(path),
                                                    id->UTF8String(), sortKey});
    return id;
}

JXString* JXDocxDocument::updateImageWithPath(JXString* oldPath, JXString* relationID,
                                              JXString* newPath) {
    if (!oldPath || !relationID || !newPath || oldPath->byteLength == 0 ||
        relationID->byteLength == 0 || newPath->byteLength == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(imagesMutex);
    if (mediaFiles == nullptr)
        return nullptr;
    for (JXDocxRelationship& r : imageRelationships) {
        if (r.id.empty() || strcmp(r.id.c_str(), relationID->UTF8String()) != 0)
            continue;
        if (r.target != mediaTarget(oldPath))
            return nullptr;
        r.target = mediaTarget(newPath);
        mediaFiles->removeObject(oldPath, true);
        listedMedia_.erase(oldPath->UTF8String());
        if (listedMedia_.insert(newPath->UTF8String()).second)
            mediaFiles->addObject(newPath);
        return relationID->retain();
    }
    return nullptr;
}

// The page is written into memory and waits there for its turn in the merge; the queue moves
// it into a file of the work folder only when too much is waiting already.
bool JXDocxDocument::writeDocumentPage2TempFile(JXDocxPage* page) {
    if (page == nullptr || savedWorkFolder == nullptr)
        return false;
    const char* folder = savedWorkFolder->UTF8String();
    JXString* path = nullptr;
    JXFragmentBuffer fragment;
    bool good = true;
    if (outputKind == JXDocxOutputKind_Docx) {
        path = _JXString("%s/word/page-%d.xml", folder, page->pageIndex);
        auto* w = new JXXMLFileWriter();
        w->initWithStream(fragment.open());
        good = w->isOk();
        // The fragment is pasted inside w:document and w:body.
        w->depth = 3;
        setDocumentWriterDefaults(w);
        w->pushNamespaceStack();
        // The run properties kept by this thread's previous page: pages share most of them.
        // Their bytes depend only on the properties and the writer's layout, which every page
        // writer sets alike, never on the document.
        thread_local JXXMLFileWriter::KeptFragments keptRunProperties;
        w->adoptKeptFragments(keptRunProperties);
        JXDocxShapeIds::PageScope shapeIds(page->pageIndex);
        page->writePageBegin();
        page->writePageWithXMLWriter(w, false);
        page->writePageEnd();
        w->saveKeptFragments(keptRunProperties);
        w->closeFile();
        good = good && !w->hasError();
        w->release();
    } else if (outputKind == JXDocxOutputKind_Txt) {
        path = _JXString("%s/page-%d.txt", folder, page->pageIndex);
        auto* w = new JXTextFileWriter();
        w->initWithStream(fragment.open());
        good = w->isOk();
        page->writePageBegin();
        page->writePageWithWriter_TXT(w, false);
        page->writePageEnd();
        w->closeFile();
        good = good && !w->hasError();
        w->release();
    } else if (outputKind == JXDocxOutputKind_Html) {
        path = _JXString("%s/page-%d.html", folder, page->pageIndex);
        auto* w = new JXHTMLFileWriter();
        w->initWithStream(fragment.open());
        good = w->isOk();
        // The fragment is pasted inside html, body and the viewer's three frames.
        w->depth = 5;
        page->writePageBegin();
        page->writePageWithWriter_HTML(w, false);
        page->writePageEnd();
        w->closeFile();
        good = good && !w->hasError();
        w->release();
    }
    good = path != nullptr && good &&
           pageFragments->put(page->pageIndex, std::move(fragment), path->UTF8String());
    std::lock_guard<std::mutex> lock(pagesMutex);
    if (good)
        writePagesCount++;
    return good;
}

namespace {

// The value that follows open most often in a page fragment, up to the next quote, among
// those that pass the test; the least value among equals, so that the choice depends on the
// page alone. Empty when there is none.
std::string mostFrequentValue(std::string_view page, const std::string& open,
                              const std::function<bool(const std::string&, size_t)>& accept) {
    std::map<std::string, long> counts;
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        size_t end = page.find('"', at);
        if (end == std::string::npos)
            break;
        std::string value(page.substr(at, end - at));
        if (accept(value, end))
            counts[value]++;
        at = end;
    }
    std::string best;
    long most = 0;
    for (const auto& c : counts)
        if (c.second > most) {
            best = c.first;
            most = c.second;
        }
    return best;
}

// The size of a run property as the run writer writes it, both slots alike.
std::string sizePair(const std::string& halfPoints) {
    return "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/>";
}

// The removals of appendDocxPage in one pass: first every style tag, then every size pair,
// then every empty w:rPr of what is left, each left to right, as removing one after the
// other would. The tags neither overlap nor meet across a removed one in the pages the writers
// make (the style comes first in w:rPr, character data has no '<'); an empty w:rPr that the
// removals leave behind is found on the bytes already kept.
void removeRunDefaults(JXFragmentBuffer& text, const std::string& style, const std::string& size) {
    static const char kOpen[] = "<w:rPr>";
    static const char kClose[] = "</w:rPr>";
    const size_t openLength = sizeof kOpen - 1;
    const size_t closeLength = sizeof kClose - 1;
    char* data = text.data();
    const size_t n = text.size();
    auto at = [&](size_t i, const char* piece, size_t length) {
        return length > 0 && n - i >= length && memcmp(data + i, piece, length) == 0;
    };
    size_t out = 0;
    size_t in = 0;
    // Where the bytes kept since the last empty w:rPr removed start: one found later must
    // lie wholly after it.
    size_t kept = 0;
    while (in < n) {
        auto* hit = static_cast<char*>(memchr(data + in, '<', n - in));
        size_t lt = hit != nullptr ? static_cast<size_t>(hit - data) : n;
        if (out != in)
            memmove(data + out, data + in, lt - in);
        out += lt - in;
        in = lt;
        if (lt == n)
            break;
        if (at(lt, style.data(), style.size())) {
            in = lt + style.size();
        } else if (at(lt, size.data(), size.size())) {
            in = lt + size.size();
        } else if (at(lt, kClose, closeLength) && out >= kept + openLength &&
                   memcmp(data + out - openLength, kOpen, openLength) == 0) {
            out -= openLength;
            in = lt + closeLength;
            kept = out;
        } else {
            data[out++] = '<';
            in = lt + 1;
        }
    }
    if (out != n)
        text.truncate(out);
}

// The character styles that the runs of a pasted page name. Ids longer than any FontStyleId
// gives are skipped.
void noteRunStyleIds(std::string_view page, std::set<std::string>* ids) {
    static const std::string_view kNeedle = "<w:rStyle w:val=\"";
    const size_t idLimit = 3 * 1024 + 1;
    for (size_t at = page.find(kNeedle); at != std::string_view::npos;
         at = page.find(kNeedle, at)) {
        at += kNeedle.size();
        size_t end = page.find('"', at);
        if (end == std::string_view::npos)
            break;
        if (end - at <= idLimit)
            ids->emplace(page.substr(at, end - at));
        at = end + 1;
    }
}

} // namespace

// The page is pasted without the document's font and size, which the run defaults give;
// run properties left empty by that go too. Text and attribute values are escaped in the
// fragment, so the markup found here is markup.
bool JXDocxDocument::appendDocxPage(JXFragmentBuffer& page) {
    std::string_view text(page.data(), page.size());
    try {
        // The first page with runs chooses; the pages before it have no run properties.
        if (!documentDefaultsChosen_ && text.find("<w:rPr>") != std::string::npos) {
            documentDefaultsChosen_ = true;
            std::string font;
            std::string named =
                mostFrequentValue(text, "<w:rStyle w:val=\"", [&](const std::string& id, size_t) {
                    return JXDocxUtilities::FontNameForStyleId(id, &font);
                });
            documentFontStyleId_ = named;
            documentHalfPoints_ =
                mostFrequentValue(text, "<w:sz w:val=\"", [&](const std::string& size, size_t end) {
                    std::string pair = sizePair(size);
                    size_t start = end - size.size() - strlen("<w:sz w:val=\"");
                    return text.compare(start, pair.size(), pair) == 0;
                });
        }
        removeRunDefaults(
            page,
            documentFontStyleId_.empty() ? std::string()
                                         : "<w:rStyle w:val=\"" + documentFontStyleId_ + "\"/>",
            documentHalfPoints_.empty() ? std::string() : sizePair(documentHalfPoints_));
        noteRunStyleIds(std::string_view(page.data(), page.size()), &runStyleIds_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t step = 1 << 30;
    for (size_t at = 0; at < page.size(); at += step)
        xmlWriter->writeNChars(page.data() + at, (int)std::min(step, page.size() - at));
    // Asking hasError would write out what is gathered after every page, a few small writes
    // each; a failure still buffered here is found when the document ends.
    return !xmlWriter->writeError;
}

// Every paragraph starts with its line break, so the text file would open with an empty
// line: the line breaks before the document's first text are left out.
bool JXDocxDocument::appendTxtPage(JXFragmentBuffer& page) {
    size_t skip = 0;
    while (!txtTextStarted_ && skip < page.size() &&
           (page.data()[skip] == '\n' || page.data()[skip] == '\r'))
        skip++;
    if (skip < page.size())
        txtTextStarted_ = true;
    const size_t step = 1 << 30;
    for (size_t at = skip; at < page.size(); at += step)
        textWriter->writeNChars(page.data() + at, (int)std::min(step, page.size() - at));
    return !textWriter->hasError();
}

// One worker merges at a time, outside the page table's lock: the others only register
// their pages and go on converting instead of waiting for the merger's reads and writes.
bool JXDocxDocument::mergeDocumentPageTempFileInOrderIfReady() {
    bool merged = false;
    for (;;) {
        std::unique_lock<std::mutex> merging(mergeMutex_, std::try_to_lock);
        if (!merging.owns_lock())
            return merged;
        for (;;) {
            int i = 0;
            {
                std::lock_guard<std::mutex> lock(pagesMutex);
                i = mergePagesCount;
                if (i >= pageCount)
                    break;
            }
            bool appended = true;
            if (outputKind == JXDocxOutputKind_Html) {
                // The HTML viewer takes its pages at the end: here they are only counted.
                if (!pageFragments->contains(i + 1))
                    break;
            } else {
                JXFragmentBuffer page;
                JXPageFragmentQueue::Take taken = pageFragments->take(i + 1, &page);
                if (taken == JXPageFragmentQueue::Take::Missing)
                    break;
                appended = taken == JXPageFragmentQueue::Take::Taken;
                if (outputKind == JXDocxOutputKind_Docx && xmlWriter) {
                    if (i == 0)
                        xmlWriter->writeCloseElement(false);
                    appended = appended && appendDocxPage(page);
                    appended = zipPageMedia(i + 1) && appended;
                } else if (outputKind == JXDocxOutputKind_Txt && textWriter) {
                    appended = appended && appendTxtPage(page);
                }
            }
            std::lock_guard<std::mutex> lock(pagesMutex);
            if (!appended)
                mergeOk_ = false;
            mergePagesCount++;
            merged = true;
        }
        merging.unlock();
        // A page registered while this merge was ending found the merge busy: take it up.
        std::lock_guard<std::mutex> lock(pagesMutex);
        if (mergePagesCount >= pageCount || !pageFragments->contains(mergePagesCount + 1))
            return merged;
    }
}

int JXDocxDocument::getWritePagesCount() {
    std::lock_guard<std::mutex> lock(pagesMutex);
    return writePagesCount;
}

int JXDocxDocument::getMergePagesCount() {
    std::lock_guard<std::mutex> lock(pagesMutex);
    return mergePagesCount;
}

bool JXDocxDocument::isOutputFormatOnlyText() const {
    return outputKind == JXDocxOutputKind_Txt || outputKind == JXDocxOutputKind_Rtf ||
           outputKind == JXDocxOutputKind_Json || outputKind == JXDocxOutputKind_Md;
}

void JXDocxDocument::updateDocumentPageSize(JXSize size) {
    std::lock_guard<std::mutex> lock(sizeMutex_);
    JXPDFOutputWriter::updateDocumentPageSize(size);
}

JXSize JXDocxDocument::pageSizeSnapshot() {
    std::lock_guard<std::mutex> lock(sizeMutex_);
    return documentPageSize;
}

// The view and zoom live in settings.xml: w:docPr is no child of w:body, and Word refuses a
// body that holds one.
void JXDocxDocument::writeDocumentEnd() {
    if (outputKind == JXDocxOutputKind_Html) {
        writeDocumentEnd_HTML();
        return;
    }
    if (outputKind != JXDocxOutputKind_Docx || xmlWriter == nullptr)
        return;
    if (mergePagesCount == 0)
        xmlWriter->writeCloseElement(false); // no page closed the body's start tag
    xmlWriter->writeEndElementWithNamespace(gl_namespace_xmlns_w, C("body"));
    xmlWriter->writeEndElementWithNamespace(gl_namespace_xmlns_w, C("document"));
    xmlWriter->writeEndDocument();
    if (xmlWriter->hasError())
        fail();
}

void JXDocxDocument::deletePageFiles() {
    pageFragments->clear();
}

bool JXDocxDocument::packetZipFileIfNeed(JXPDFInfo* info) {
    if (savedWorkFolder == nullptr || savedFilePath == nullptr)
        return false;
    // Every requested page must be in the output; a hole means a page was lost.
    bool good = ok_ && mergeOk_ && mergePagesCount == pageCount;
    if (outputKind == JXDocxOutputKind_Docx) {
        good = good && packetZipFileIfNeed_DOCX(info);
    } else if (outputKind == JXDocxOutputKind_Txt) {
        if (textWriter) {
            textWriter->closeFile();
            good = good && !textWriter->hasError();
            textWriter->release();
            textWriter = nullptr;
        }
        deletePageFiles();
        good =
            good && JXOutputFileCommit(std::string(savedWorkFolder->UTF8String()) + "/output.txt",
                                       savedFilePath->UTF8String());
    } else if (outputKind == JXDocxOutputKind_Html) {
        good = good && packetZipFileIfNeed_HTML(info);
    } else {
        good = false;
    }
    JXFileManagerDeleteItemS(savedWorkFolder);
    finished_ = true;
    return good;
}

namespace {

std::string baseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void writeBytes(JXHTMLFileWriter* w, const char* data, size_t n) {
    const size_t step = 1 << 30;
    for (size_t at = 0; at < n; at += step)
        w->writeNChars(const_cast<char*>(data) + at, (int)std::min(step, n - at));
}

} // namespace

// The viewer takes the pages in order, once the workers have ended: a picture of the same
// bytes as one an earlier page links is dropped, and the page links that one, so that the first
// page of some bytes names their file whatever thread finished first.
void JXDocxDocument::writeHTMLPage(int position, const JXFragmentBuffer& page,
                                   JXHTMLFileWriter* w) {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        auto found = pageMedia_.find(position);
        if (found != pageMedia_.end()) {
            paths.swap(found->second);
            pageMedia_.erase(found);
        }
    }
    std::map<std::string, std::string> renamed;
    for (const std::string& path : paths) {
        std::string first = mergedSameContent(position, path);
        if (first != path)
            renamed[baseNameOf(path)] = baseNameOf(first);
    }
    const char* data = page.data();
    const size_t n = page.size();
    if (renamed.empty()) {
        writeBytes(w, data, n);
        return;
    }
    // The page's links are the attributes its image writer made; text has its quotes escaped.
    const std::string_view text(data, n), link = "src=\"./images/";
    size_t done = 0;
    for (size_t at = text.find(link); at != std::string_view::npos; at = text.find(link, at)) {
        const size_t name = at + link.size();
        const size_t quote = text.find('"', name);
        if (quote == std::string_view::npos)
            break;
        auto to = renamed.find(std::string(text.substr(name, quote - name)));
        if (to != renamed.end()) {
            writeBytes(w, data + done, name - done);
            writeBytes(w, to->second.data(), to->second.size());
            done = quote;
        }
        at = quote;
    }
    writeBytes(w, data + done, n - done);
}

JXHTMLDocument JXDocxDocument::makeHTMLDocument() {
    const JXDED2IdirOptions* options = JXHTMLUtilities::CurrentOptions();
    JXHTMLDocument html(options != nullptr ? *options : JXDED2IdirOptions());
    html.title = JXHTMLDocument::TitleForOutputPath(savedFilePath->UTF8String());
    html.workFolder = savedWorkFolder->UTF8String();
    html.pageCount = pageCount;
    // Each page is handed over once, as the viewer takes it; a failed page has none.
    html.writePageContent = [this](int position, JXHTMLFileWriter* w) {
        JXFragmentBuffer page;
        JXPageFragmentQueue::Take taken = pageFragments->take(position, &page);
        if (taken == JXPageFragmentQueue::Take::Unreadable)
            return false;
        writeHTMLPage(position, page, w);
        return true;
    };
    {
        std::lock_guard<std::mutex> lock(imagesMutex);
        html.setMediaFiles(mediaFiles);
    }
    html.pageSize = pageSizeSnapshot();
    return html;
}

void JXDocxDocument::writeDocumentEnd_HTML() {
    if (htmlWriter == nullptr || savedWorkFolder == nullptr || savedFilePath == nullptr)
        return;
    JXHTMLDocument html = makeHTMLDocument();
    if (!html.writeDocumentEnd(htmlWriter))
        fail();
    htmlWriter->release();
    htmlWriter = nullptr;
}

// The viewer folder is renamed to the output path, or zipped beside it; either way the work
// folder is gone afterwards.
bool JXDocxDocument::packetZipFileIfNeed_HTML(JXPDFInfo*) {
    // The page parsers' own work folders, and pages the viewer did not take, hold nothing it
    // uses.
    deletePageFiles();
    JXFileManagerDeleteItemS(_JXString("%s/pages", savedWorkFolder->UTF8String()));
    JXHTMLDocument html = makeHTMLDocument();
    std::string written;
    bool good = html.packageOutput(savedFilePath->UTF8String(), &written);
    if (good)
        finalOutputPath = written;
    return good;
}
