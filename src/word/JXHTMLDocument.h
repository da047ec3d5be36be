// The HTML viewer document: the head, navigation bar, thumbnails panel and page container of
// index.html around the page files, and the output folder (images, viewer files) that is
// moved to the output path or zipped. Runs once, after every page file exists.
#pragma once

#include "foundation/JXGeometry.h"
#include "scan/JXPDFOptions.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class JXArray;
class JXDictionary;
class JXHTMLFileWriter;

class JXHTMLDocument {
public:
    // Images up to this size are embedded when merging mode 2 asks for small images inline.
    static constexpr long kMaxEmbeddedImageSize = 32768;

    explicit JXHTMLDocument(const JXDED2IdirOptions& options);

    // Page files by position in the request (1 ..), taken from a dictionary keyed "%d".
    void setPageFiles(JXDictionary* pageTempFiles, int pageCount);
    // Image paths (JXString) the pages refer to.
    void setMediaFiles(JXArray* mediaFiles);

    // "<!DOCTYPE html>" and the open html element, at the start of index.html.
    static void WriteDocumentBegin(JXHTMLFileWriter* writer);
    // Everything after the open html element: head, body, bar, pages, scripts; closes the
    // file. False when a write failed, a converted page's file could not be read, or a viewer
    // file to inline is missing.
    bool writeDocumentEnd(JXHTMLFileWriter* writer);
    void writeNavigationBar(JXHTMLFileWriter* writer);
    // Moves images, thumbnails and viewer files into the work folder, removes the page files
    // and tempMedia, then renames the work folder to the output path, or zips it to the
    // output path plus ".zip" (or the first free name) and removes it. False when an image
    // or viewer file the document links could not be put in place or the output could not
    // be made; the work folder is removed either way. finalPath receives the path written.
    bool packageOutput(const std::string& outputPath, std::string* finalPath);

    // Whether a page embeds the image as a data URL rather than linking it.
    static bool IsImageEmbedded(int mergeMode, const char* path);
    // The src attribute of an image on the open start tag: its data URL when embedded and
    // readable, else "./images/" and its file name, where the packaging puts it.
    static void WriteImageSource(int mergeMode, JXHTMLFileWriter* writer, const char* path);
    // Where a zipped output goes: the output path itself when its name ends in ".zip" (in any
    // case), else the output path plus ".zip". The zip's one top folder is the output's name
    // without that ".zip".
    static std::string ZipPathForOutput(const std::string& outputPath);
    // The document title: the output name without its folder, a ".zip" and its extension.
    static std::string TitleForOutputPath(const std::string& outputPath);
    // The default resource folder beside the executable.
    static std::string DefaultResourceFolder();

    JXDED2IdirOptions options;
    std::string title;          // the output name without its extension
    std::string workFolder;     // holds index.html, the page files and tempMedia
    std::string resourceFolder; // holds the viewer's style sheet, script and example
    int pageCount = 0;
    std::map<int, std::string> pageFiles; // position (1 ..) -> page file; failed pages absent
    // Where set, pages come from here instead: writes the page at the position into the
    // viewer; true also for a page that has no content (a failed page), false when its
    // content could not be read.
    std::function<bool(int position, JXHTMLFileWriter* writer)> writePageContent;
    std::vector<std::string> mediaFiles;
    JXSize pageSize{0, 0}; // largest page width and height, points

private:
    std::string thumbnailPath(int position) const;
    void writeThumbnailImage(JXHTMLFileWriter* w, int position);
    bool writeResourceLines(JXHTMLFileWriter* w, const char* name);
    void writeExample(bool merged);
};
