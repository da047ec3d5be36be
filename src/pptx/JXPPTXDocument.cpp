#include "pptx/JXPPTXDocument.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_utf8.h"
#include "pptx/JXPPTXPage.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

JXPPTXDocument::JXPPTXDocument(JXString*, JXString* output, int count) : pageCount(count) {
    if (!output || !output->UTF8String() || output->byteLength == 0)
        return;
    outputPath = new JXString(output);
    // A new private folder beside the output that no earlier run or other user owns.
    std::string folder = JXWorkFolderForOutput(output->UTF8String());
    if (!folder.empty()) {
        workFolder = new JXString(-1L, folder.c_str());
        imageStore.reset(new PDXImageStore((folder + kPDXImageStoreFolder).c_str()));
    }
}

JXPPTXDocument::~JXPPTXDocument() {
    if (workFolder) {
        JXFileManagerDeleteItemS(workFolder);
        workFolder->release();
    }
    if (outputPath)
        outputPath->release();
    for (JXPPTXMediaEntry& e : mediaCollection)
        if (e.relationshipID)
            e.relationshipID->release();
}

int JXPPTXDocument::writeDocumentBegin() {
    for (JXPPTXMediaEntry& e : mediaCollection)
        if (e.relationshipID)
            e.relationshipID->release();
    mediaCollection.clear();
    std::lock_guard<std::mutex> lock(pagesMutex_);
    writePagesCount_ = 0;
    mergePagesCount_ = 0;
    writtenSlides_.clear();
    return pageCount;
}

void JXPPTXDocument::updateDocumentPageSize(JXSize size) {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    // A NaN loses to the stored value.
    if (size.width > documentPageSize.width)
        documentPageSize.width = size.width;
    if (size.height > documentPageSize.height)
        documentPageSize.height = size.height;
}

JXSize JXPPTXDocument::pageSize() {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    return documentPageSize;
}

bool JXPPTXDocument::writeDocumentPage(JXPPTXPage* page) {
    if (!page)
        return false;
    if (!page->writePageSlide())
        return false;
    std::lock_guard<std::mutex> lock(pagesMutex_);
    ++writePagesCount_;
    ++mergePagesCount_;
    writtenSlides_.insert(page->slideIndex);
    slideRelationships_[page->slideIndex] = page->relationships;
    return true;
}

int JXPPTXDocument::getWritePagesCount() {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    return writePagesCount_;
}

int JXPPTXDocument::getMergePagesCount() {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    return mergePagesCount_;
}

std::vector<int> JXPPTXDocument::writtenSlides() {
    std::lock_guard<std::mutex> lock(pagesMutex_);
    return std::vector<int>(writtenSlides_.begin(), writtenSlides_.end());
}

void JXPPTXDocument::forgetSlideMedia(int slideIndex) {
    std::lock_guard<std::mutex> lock(mediaMutex_);
    std::vector<JXPPTXMediaEntry> kept;
    for (JXPPTXMediaEntry& e : mediaCollection) {
        if (e.slideIndex != slideIndex)
            kept.push_back(e);
        else if (e.relationshipID != nullptr)
            e.relationshipID->release();
    }
    mediaCollection.swap(kept);
}

JXString* JXPPTXDocument::collectImageWithPath(JXString* imagePath, JXPPTXPage* page) {
    if (!imagePath || !imagePath->UTF8String() || !page)
        return nullptr;
    std::string path = imagePath->UTF8String();
    JXString* last = imagePath->lastPathComponent();
    std::string name = last && last->UTF8String() ? last->UTF8String() : "";
    const bool stored = imageStore && imageStore->holds(path.c_str());
    std::lock_guard<std::mutex> lock(mediaMutex_);
    // A slide refers to each of its files once; the same name on another slide is another
    // relationship in that slide's own part.
    // A slide scanned again (for its text layer, or turned) is a new page object that meets
    // the same file: the relationship goes into that page too.
    int slideEntries = 0;
    for (JXPPTXMediaEntry& e : mediaCollection) {
        if (e.slideIndex != page->slideIndex)
            continue;
        ++slideEntries;
        if (e.sourceName == name) {
            if (!page->hasRelationshipID(e.relationshipID->UTF8String())) {
                JXString* target = new JXString(-1L, e.mediaName.c_str());
                page->addRelationshipWithImagePath(target, e.relationshipID);
                target->release();
            }
            return e.relationshipID;
        }
    }
    // Names and ids come from the slide and the order in which it meets its pictures, never
    // from the thread or the time, so that a file converts to the same package on any number
    // of threads. A stored picture keeps the name of its key, which every slide shares; the
    // package holds each file once.
    std::string mediaName;
    for (JXPPTXMediaEntry& e : mediaCollection)
        if (e.sourcePath == path) {
            mediaName = e.mediaName;
            break;
        }
    if (mediaName.empty()) {
        const size_t dot = name.rfind('.');
        std::string ext = dot == std::string::npos ? "png" : name.substr(dot + 1);
        for (char& c : ext)
            c = (char)tolower((unsigned char)c);
        mediaName = stored ? name
                           : "slide" + std::to_string(page->slideIndex) + "-image" +
                                 std::to_string(slideEntries + 1) + "." + ext;
    }
    // "rId_" and four characters, as the random ids were; rId_1 is the slide's layout.
    JXString* id = new JXString("rId_%04d", slideEntries + 1);
    mediaCollection.push_back({page->slideIndex, name, mediaName, path, id});
    JXString* target = new JXString(-1L, mediaName.c_str());
    page->addRelationshipWithImagePath(target, id);
    target->release();
    return id;
}
