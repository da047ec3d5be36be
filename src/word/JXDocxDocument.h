// The output document of one docx, txt or html conversion, shared by the worker threads. Pages are
// written into their own fragments and appended to the output strictly in the order of the
// request. A docx package is built beside the output as the pages are appended and completed
// at the end with the parts written in a private work folder; a text file is moved to the
// output path.
#pragma once

#include "fontmatch/JXPDFFontUtilities.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXDocxValueTypes.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXImageStore.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class JXArray;
class JXDictionary;
class JXString;
class JXXMLFileWriter;
class JXTextFileWriter;
class JXHTMLFileWriter;
class JXDocxPage;
class JXDocxPageFeet;
class JXHTMLDocument;
class JXFragmentBuffer;
class JXPageFragmentQueue;
struct JXZipArchive;
struct JXZipDeflatedPart;

enum JXDocxOutputKind {
    JXDocxOutputKind_Docx = 0,
    JXDocxOutputKind_Txt = 1,
    JXDocxOutputKind_Rtf = 2,
    JXDocxOutputKind_Html = 3,
    JXDocxOutputKind_Json = 4,
    JXDocxOutputKind_Md = 5
};

class JXDocxDocument : public JXPDFOutputWriter {
public:
    JXDocxDocument(JXString* format, JXString* outputPath, int pageCount);
    // Removes the work folder when the output was never finished (a stopped or failed run).
    ~JXDocxDocument() override;
    JXDocxDocument(const JXDocxDocument&) = delete;
    JXDocxDocument& operator=(const JXDocxDocument&) = delete;

    static int OutputKindForFormat(const char* format);

    void writeDocumentBegin();
    // The relationship id (autoreleased) of an image file a page refers to; null for no path.
    JXString* collectImageWithPath(JXString* path, bool reuse);
    // The same with an id made of the page's position and the picture's number on it, so the
    // package is the same whatever thread converted which page.
    JXString* collectImageWithPath(JXString* path, bool reuse, int pageIndex, int number);
    JXString* updateImageWithPath(JXString* oldPath, JXString* relationID, JXString* newPath);
    // False when the page file could not be written completely; the page then fails.
    bool writeDocumentPage2TempFile(JXDocxPage* page);
    bool mergeDocumentPageTempFileInOrderIfReady();
    int getWritePagesCount();
    int getMergePagesCount();
    bool isOutputFormatOnlyText() const;
    void writeDocumentEnd();
    // Finishes the output. False when any part, page or the output itself could not be
    // written: nothing is then left at the output path by this run.
    bool packetZipFileIfNeed(JXPDFInfo* info);
    bool packetZipFileIfNeed_DOCX(JXPDFInfo* info);
    // The viewer document around the page files, written once every page exists; failures
    // mark the document as failed.
    void writeDocumentEnd_HTML();
    // Puts the viewer folder at the output path, or zips it to the output path plus ".zip".
    bool packetZipFileIfNeed_HTML(JXPDFInfo* info);
    void setDocumentWriterDefaults(JXXMLFileWriter* writer);
    // Several workers report their page sizes at once.
    void updateDocumentPageSize(JXSize size) override;
    JXSize pageSizeSnapshot();

    // Records a family that runs name, for the package's font table, with the PANOSE digits
    // of a program that stands for it (may be empty); any thread.
    void noteFontFamily(const JXOutputFontFamily& family, const std::string& panose);
    // The font table: the defaults, then the noted families by name (the same whatever
    // thread noted which); a new array the caller releases.
    JXArray* fontTableSnapshot();

    // What a PDF font gives the runs: the family to name, its stand-in, and whether the name
    // says bold or italic. The same font gives the same answer on every page.
    struct FontNaming {
        JXOutputFontFamily family, standIn;
        bool boldName = false, italicName = false;
        // The default run property with the family and its stand-in named.
        JXDocx_RPr named{};
        // The stand-in is noted without PANOSE digits (under fontsMutex).
        mutable bool plainNoted = false;
    };
    // The naming kept for key, else what make gives, kept; any thread. Kept namings are never
    // changed nor dropped while the document lives.
    const FontNaming& fontNaming(const std::string& key, const std::function<FontNaming()>& make);
    // Offers the naming of a font the survey of the pages met at the place (the page's order,
    // then the glyph's): the names (key) keep the naming of the font met first in page order,
    // whatever page was surveyed first. Any thread; make is called only for a place before the
    // kept one.
    void offerFontNaming(const std::string& key, uint64_t place,
                         const std::function<FontNaming()>& make);
    // The naming the survey kept for the names, or null where it met none. Once the survey is
    // over: kept namings are never changed nor dropped then while the document lives.
    const FontNaming* surveyedFontNaming(const std::string& key);
    // Notes the family runs of the naming name, its stand-in, without PANOSE digits: the
    // first time only, as noting a family again as before changes nothing.
    void noteFontNamingFamilies(const FontNaming& naming);

    // False once the work folder could not be made or any write failed.
    bool isOk() const { return ok_; }
    bool isFinished() const { return finished_; }

    // Where a finished HTML output went (the zip's name may differ from the output path).
    std::string finalOutputPath;
    // The source document's title (UTF-8) for docProps/core.xml; set before the package is
    // written.
    std::string title;

    JXXMLFileWriter* xmlWriter = nullptr;
    JXTextFileWriter* textWriter = nullptr;
    JXHTMLFileWriter* htmlWriter = nullptr;
    JXString* savedFilePath = nullptr;
    JXString* savedWorkFolder = nullptr;
    int pageCount = 0;
    char viewKind[32] = "page";
    float zoomPercent = 120;
    // Finished pages waiting for their turn in the merge (the HTML viewer takes them at the
    // end).
    std::unique_ptr<JXPageFragmentQueue> pageFragments;
    JXArray* fontTable = nullptr;
    // The main document's relationships (under imagesMutex).
    std::vector<JXDocxRelationship> imageRelationships;
    JXArray* mediaFiles = nullptr;
    JXArray* numberingTable = nullptr;
    int outputKind = JXDocxOutputKind_Docx;
    int writePagesCount = 0;
    int mergePagesCount = 0;
    // The pictures of images that several pages draw, made once (null without a work folder).
    std::unique_ptr<PDXImageStore> imageStore;
    // What recurs at the foot of the pages, surveyed before they convert; null where no page
    // asks (one page, or an output without page feet).
    std::unique_ptr<JXDocxPageFeet> pageFeet;
    std::mutex imagesMutex;
    std::mutex fontsMutex;
    // noteFontFamily with fontsMutex held.
    void noteFontFamilyLocked(const JXOutputFontFamily& family, const std::string& panose);
    std::mutex numberingMutex;
    std::mutex pagesMutex;

private:
    // Indices into imageRelationships in the order the package lists them.
    std::vector<long> documentRelsOrder();
    // Frees the pages still waiting and removes those that wait in files.
    void deletePageFiles();
    JXHTMLDocument makeHTMLDocument();
    // Hands the page at the position to the viewer, linking the pictures of earlier pages in
    // place of its own of the same bytes.
    void writeHTMLPage(int position, const JXFragmentBuffer& page, JXHTMLFileWriter* w);
    void fail() { ok_ = false; }

    std::mutex sizeMutex_;
    // Held by the one worker appending pages to the output; taken before pagesMutex.
    std::mutex mergeMutex_;
    int nextRelationNumber_ = 1;
    JXString* addImageRelationship(JXString* path, JXString* id, long sortKey);
    // The docx package, written while the pages are merged: each merged page's pictures go
    // into it at once, and the main part is deflated as it is appended. Only the merging
    // worker, then the saving thread, use them.
    JXZipArchive* zip_ = nullptr;
    JXZipDeflatedPart* documentPart_ = nullptr;
    // The pictures each page position registered that are not in the package yet (under
    // imagesMutex), and those that are.
    std::map<int, std::vector<std::string>> pageMedia_;
    std::set<std::string> zippedMedia_;
    // Every picture file listed in mediaFiles, so that one drawn on many pages is listed once.
    std::set<std::string> listedMedia_;
    bool zipPageMedia(int position);
    bool zipMedia(const std::string& path);
    // The file of path's bytes an earlier merged page put in; its page's relationships to
    // path then point at it.
    std::string mergedSameContent(int position, const std::string& path);
    // Noted families by name.
    struct NotedFont {
        std::string familyClass;
        bool fixedPitch = false;
        std::string panose;
    };
    std::map<std::string, NotedFont> fontFamilies_;
    // Under fontsMutex.
    std::unordered_map<std::string, FontNaming> fontNamings_;
    struct SurveyedNaming {
        uint64_t place = 0;
        FontNaming naming;
    };
    std::unordered_map<std::string, SurveyedNaming> surveyedNamings_;
    bool ok_ = true;
    bool finished_ = false;
    bool mergeOk_ = true;
    // Plain text: set once a page has given the text file more than line breaks.
    bool txtTextStarted_ = false;
    bool appendTxtPage(JXFragmentBuffer& page);
    // The character style of the font and the size (half points) that most runs of the first
    // page with runs use: the run defaults give them, so the pages are pasted without them.
    // Empty when that page has none.
    bool documentDefaultsChosen_ = false;
    std::string documentFontStyleId_;
    std::string documentHalfPoints_;
    // The character styles the pasted pages name, for the styles part.
    std::set<std::string> runStyleIds_;
    bool appendDocxPage(JXFragmentBuffer& page);
};

// Author texts written into the document properties; empty unless set before a conversion.
void JXDocxDocumentSetAuthorTexts(const char* creator, const char* lastModifiedBy);
