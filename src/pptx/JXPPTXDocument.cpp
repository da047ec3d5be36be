#include "pptx/JXPPTXDocument.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_utf8.h"
#include "pptx/JXPPTXPage.h"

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

JXString* JXPPTXDocument::collectImageWithPath(JXString* imagePath, JXPPTXPage* page) {
    if (!imagePath || !imagePath->UTF8String() || !page)
        return nullptr;
    // Slides share one part for pictures they made apart of the same bytes.
    if (JXString* kept = imageStore ? imageStore->sameContent(imagePath) : nullptr)
        imagePath = kept;
    std::string path = imagePath->UTF8String();
    JXString* last = imagePath->lastPathComponent();
    std::string name = last && last->UTF8String() ? last->UTF8String() : "";
    std::lock_guard<std::mutex> lock(mediaMutex_);
    // A slide refers to each of its files once; the same name on another slide is another
    // relationship in that slide's own part.
    // A slide scanned again (for its text layer, or turned) is a new page object that meets
    // the same file: the relationship goes into that page too.
    for (JXPPTXMediaEntry& e : mediaCollection)
        if (e.slideIndex == page->slideIndex && e.sourceName == name) {
            if (!page->hasRelationshipID(e.relationshipID->UTF8String())) {
                JXString* target = new JXString(-1L, e.mediaName.c_str());
                page->addRelationshipWithImagePath(target, e.relationshipID);
                target->release();
            }
            return e.relationshipID;
        }
    // The package's media folder is shared: a different file of the same name gets another.
    std::string mediaName;
    bool sameFile = false;
    for (JXPPTXMediaEntry& e : mediaCollection)
        if (e.sourcePath == path) {
            mediaName = e.mediaName;
            sameFile = true;
            break;
        }
    if (!sameFile) {
        mediaName = name;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (JXPPTXMediaEntry& e : mediaCollection)
                if (e.mediaName == mediaName)
                    taken = true;
            if (!taken)
                break;
            mediaName =
                "S" + std::to_string(page->slideIndex) + "-" + std::to_string(n) + "-" + name;
        }
    }
    char random[kJXPPTXMediaIdRandomLength + 1];
    JXString* id = nullptr;
    do {
        if (id)
            id->release();
        jx_get_rand_str(random, kJXPPTXMediaIdRandomLength);
        id = new JXString("rId_%s", random);
    } while (page->hasRelationshipID(id->UTF8String()));
    mediaCollection.push_back({page->slideIndex, name, mediaName, path, id});
    JXString* target = new JXString(-1L, mediaName.c_str());
    page->addRelationshipWithImagePath(target, id);
    target->release();
    return id;
}
