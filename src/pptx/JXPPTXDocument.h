// The output document of one pptx conversion: a private work folder beside the output that
// receives the slides as their pages finish, the media list shared by the worker threads,
// and the package written and zipped at the end.
#pragma once

#include "pptx/JXPPTXPage.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXImageStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class JXString;

// Document-property names written into every package (both empty by default).
void JXPPTXSetDocumentNames(const char* owner, const char* lastModifier);

// Smallest and largest slide side the presentation part may name, points.
constexpr float kJXPPTXSlideSideMin = 72;
constexpr float kJXPPTXSlideSideMax = 4032;
// Slide size written when no page recorded one, EMU.
constexpr int kJXPPTXDefaultSlideWidthEMU = 9144000;
constexpr int kJXPPTXDefaultSlideHeightEMU = 6858000;

struct JXPPTXMediaEntry {
    int slideIndex;
    std::string sourceName; // file name as exported
    std::string mediaName;  // file name inside ppt/media
    std::string sourcePath;
    JXString* relationshipID; // owned
};

class JXPPTXDocument : public JXPDFOutputWriter {
public:
    JXPPTXDocument() = default;
    // Makes the work folder: hidden, beside the output, private to this process and unique.
    JXPPTXDocument(JXString* format, JXString* outputPath, int pageCount);
    ~JXPPTXDocument() override;
    JXPPTXDocument(const JXPPTXDocument&) = delete;
    JXPPTXDocument& operator=(const JXPPTXDocument&) = delete;

    bool isOk() const { return workFolder != nullptr; }
    int writeDocumentBegin();
    void updateDocumentPageSize(JXSize size) override;
    // False when the slide could not be written.
    bool writeDocumentPage(JXPPTXPage* page);
    int getWritePagesCount();
    int getMergePagesCount();
    int mergeDocumentPageTempFileInOrderIfReady() { return 1; }
    void writeDocumentEnd() {}
    // The id under which the slide refers to the image; valid while the document lives.
    // Forgets the pictures a slide met in a scan whose pictures are not all kept: a scan of
    // it again registers those it keeps.
    void forgetSlideMedia(int slideIndex);
    JXString* collectImageWithPath(JXString* imagePath, JXPPTXPage* page);
    // Completes the package, zips it to the output path and removes the work folder. False,
    // with no output file made, when any part could not be written.
    bool packetZipFileIfNeed(JXPDFInfo* info);

    JXSize pageSize();
    std::vector<int> writtenSlides();

    JXString* outputPath = nullptr;
    JXString* workFolder = nullptr;
    // The source document's title (UTF-8) for docProps/core.xml; set before the package is
    // written. Without one the output's file name stands in.
    std::string title;
    int pageCount = 0;
    std::vector<JXPPTXMediaEntry> mediaCollection;
    // The pictures of images that several slides draw, made once (null without a work folder).
    std::unique_ptr<PDXImageStore> imageStore;
    std::vector<std::string> slideRelationshipIDs;

private:
    // Pictures of the same bytes become one part, named by the first slide that has them; the
    // relationships of the later slides are written again to point at it. False when one
    // could not be written.
    bool shareSameMedia(std::vector<const JXPPTXMediaEntry*>* media);
    int writePagesCount_ = 0;
    int mergePagesCount_ = 0;
    std::set<int> writtenSlides_;
    // The relationships each written slide's part has (under pagesMutex_).
    std::map<int, std::vector<JXPPTXRelationship>> slideRelationships_;
    std::mutex mediaMutex_;
    std::mutex pagesMutex_;
};
