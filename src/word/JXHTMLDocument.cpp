/*
 * Assembles the HTML output around page bodies converted earlier. WriteDocumentBegin opens the
 * page, and writeDocumentEnd adds the head, the navigation bar, the page bodies and the script and
 * closes it. packageOutput runs last: it gathers images and viewer files in the work folder,
 * deletes the temporary ones, and zips the folder or puts it in place. Writing and packaging both
 * read options.htmlMergeResources and must reach the same answer for an image, because a link
 * under images/ works only if packaging moves the file there.
 */
#include "word/JXHTMLDocument.h"

#include "foundation/JXArray.h"
#include "foundation/JXBase64Converter.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXImageStore.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <utility>

namespace {

// The order of the values matters, since they are compared with > and >=. From kInlineResources
// upward the style sheet and script are inside the page; kEmbedSmallImages adds images up to
// kMaxEmbeddedImageSize, and kEmbedAll embeds images of any size.
enum MergeMode { kSeparateFiles = 0, kInlineResources = 1, kEmbedSmallImages = 2, kEmbedAll = 3 };

// These names serve both as file names in the resource and work folders and as link targets in the
// page, so the two uses cannot drift apart.
const char* const kStyleSheetName = "jx-pdf-viewer.css";
const char* const kScriptName = "jx-pdf-viewer.min.js";
const char* const kExampleName = "example.html";
const char* const kButtonStyle = "display: flex; align-items: center; gap: 5px;";

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

char* C(const char* text) {
    return const_cast<char*>(text);
}

// The start tag is left open, so a caller can still add attributes until it writes the first child
// or text. Each call needs a matching end.
void start(JXHTMLFileWriter* w, const char* name, Attributes attributes = {}) {
    w->writeStartElement(C(name));
    for (const auto& a : attributes) {
        w->writeAttributeWithName(C(a.first), C(a.second));
    }
}

void end(JXHTMLFileWriter* w) {
    w->writeEndElement(false);
}

// An element with attributes and no children.
void leaf(JXHTMLFileWriter* w, const char* name, Attributes attributes) {
    start(w, name, attributes);
    end(w);
}

// An element holding only text, on the same line.
void textElement(JXHTMLFileWriter* w, const char* name, Attributes attributes, const char* text) {
    start(w, name, attributes);
    w->writeCharacters(C(text), false);
    w->writeEndElement(true);
}

// Leaves the svg open: the caller draws the shapes and ends it, and may first add attributes, as
// the print icon does with its fill. The shapes inherit the stroke set for an outline icon.
void startIcon(JXHTMLFileWriter* w, bool outline) {
    start(w, "svg", {{"width", "24"}, {"height", "24"}, {"viewBox", "0 0 24 24"}});
    if (outline) {
        w->writeAttributeWithName(C("fill"), C("none"));
        w->writeAttributeWithName(C("stroke"), C("var(--color-svg-stroke)"));
        w->writeAttributeWithName(C("stroke-width"), C("2"));
        w->writeAttributeWithName(C("stroke-linecap"), C("round"));
        w->writeAttributeWithName(C("stroke-linejoin"), C("round"));
    }
}

// Pass stroked inside an icon that was started without outline; there is no stroke to inherit
// there, and an SVG line without one is invisible.
void line(JXHTMLFileWriter* w, const char* x1, const char* y1, const char* x2, const char* y2,
          bool stroked) {
    start(w, "line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
    if (stroked) {
        w->writeAttributeWithName(C("stroke"), C("var(--color-svg-stroke)"));
        w->writeAttributeWithName(C("stroke-width"), C("2"));
    }
    end(w);
}

// The button stays open for its icon, so callers end twice: first the svg, then the button. A null
// class or onclick leaves that attribute out.
void startButton(JXHTMLFileWriter* w, const char* cls, const char* onclick) {
    w->writeStartElement(C("button"));
    if (cls != nullptr) {
        w->writeAttributeWithName(C("class"), C(cls));
    }
    if (onclick != nullptr) {
        w->writeAttributeWithName(C("onclick"), C(onclick));
    }
    w->writeAttributeWithName(C("style"), C(kButtonStyle));
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    // lstat does not follow symbolic links, so a link counts as no regular file even when it
    // points to one.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string baseName(const std::string& path) {
    // Both separators are accepted, and a path that ends in one gives an empty name.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct LineContext {
    JXHTMLFileWriter* writer;
};

// Called back for the lines of a resource file; context must be the LineContext that
// writeResourceLines passes along.
void writeLine(void* context, const char* text) {
    JXHTMLFileWriter* w = static_cast<LineContext*>(context)->writer;
    w->writeCharacters(true, C(text), true);
}

bool readWholeFile(const std::string& path, std::string* text) {
    if (!isRegularFile(path)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    // An empty file gives an empty text and true: copying nothing sets the failure bit of s, not
    // that of in.
    return static_cast<bool>(in);
}

// Replaces the element holding the attribute `link` (from "<tag" to its end tag) with
// `inlined`.
bool replaceLinkingElement(std::string* page, const char* tag, const std::string& link,
                           const std::string& inlined) {
    // The link is found first and the element's bounds are sought from there, so other elements
    // with the same tag stay as they are. If the link or either bound is missing, the page is
    // unchanged and the result is false.
    size_t at = page->find(link);
    if (at == std::string::npos) {
        return false;
    }
    size_t begin = page->rfind(std::string("<") + tag, at);
    std::string endTag = std::string("</") + tag + ">";
    size_t end = page->find(endTag, at);
    if (begin == std::string::npos || end == std::string::npos) {
        return false;
    }
    // The length includes the end tag: with begin at 100 and "</link>" found at 150, 57 characters
    // are replaced.
    page->replace(begin, end + endTag.size() - begin, inlined);
    return true;
}

} // namespace

JXHTMLDocument::JXHTMLDocument(const JXDED2IdirOptions& o)
    : options(o), resourceFolder(DefaultResourceFolder()) {}

std::string JXHTMLDocument::DefaultResourceFolder() {
    JXString* relative = new JXString(-1, "/Resources.bundle/JXPDF2HTML.bundle");
    JXString* full = JXSystemResourceForPath(relative, 0);
    // The text is copied before the string is released. When no resource path is found, the folder
    // is empty.
    std::string folder = full != nullptr ? full->UTF8String() : "";
    if (full != nullptr) {
        full->release();
    }
    relative->release();
    return folder;
}

void JXHTMLDocument::setPageFiles(JXDictionary* pageTempFiles, int count) {
    pageCount = count;
    pageFiles.clear();
    if (pageTempFiles == nullptr) {
        return;
    }
    // The dictionary's keys are page numbers from 1 as plain decimal text, so page 12 is under
    // "12". A page without a path gets no entry, and writeDocumentEnd passes over it.
    for (int i = 1; i <= count; i++) {
        char key[16];
        snprintf(key, sizeof key, "%d", i);
        auto* path = dynamic_cast<JXString*>(pageTempFiles->objectForKey(key));
        if (path != nullptr && path->UTF8String() != nullptr) {
            pageFiles[i] = path->UTF8String();
        }
    }
}

void JXHTMLDocument::setMediaFiles(JXArray* media) {
    mediaFiles.clear();
    if (media == nullptr) {
        return;
    }
    for (long i = 0; i < media->count; i++) {
        auto* path = dynamic_cast<JXString*>(media->objectAtIndex(static_cast<int>(i)));
        // An entry that holds no path is kept as an empty string, so positions still match the
        // array; packageOutput skips it.
        mediaFiles.push_back(path != nullptr && path->UTF8String() != nullptr ? path->UTF8String()
                                                                              : "");
    }
}

// Decides for both WriteImageSource and packageOutput whether an image goes into the page or stays
// a file. From kEmbedAll on, the path is not looked at, so even a null path gives true.
bool JXHTMLDocument::IsImageEmbedded(int mergeMode, const char* path) {
    if (mergeMode >= kEmbedAll) {
        return true;
    }
    if (mergeMode != kEmbedSmallImages || path == nullptr) {
        return false;
    }
    struct stat st;
    // The limit itself still counts as small: a file of exactly kMaxEmbeddedImageSize bytes is
    // embedded, one byte more is linked.
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxEmbeddedImageSize;
}

void JXHTMLDocument::WriteImageSource(int mergeMode, JXHTMLFileWriter* w, const char* path) {
    if (w == nullptr || path == nullptr) {
        return;
    }
    // The size is tested first so that no file over the limit is even opened for encoding.
    if (IsImageEmbedded(mergeMode, path)) {
        unsigned long length = 0;
        // The data URL is an array that belongs to the caller, hence the delete[] once the
        // attribute is written.
        char* url = JXBase64Converter::ReadFileToBase64EncodedDataURL(path, length, true);
        if (url != nullptr) {
            w->writeAttributeWithName(C("src"), url);
            delete[] url;
            return;
        }
    }
    // Just the file name is kept, which is the same name packageOutput gives the file in images/:
    // /work/media/a.png is linked as ./images/a.png. Images from different folders therefore need
    // distinct names.
    std::string src = "./images/" + baseName(path);
    w->writeAttributeWithName(C("src"), C(src.c_str()));
}

namespace {

// Whether the name ends in ".zip", without regard to case.
bool endsInZip(const std::string& name) {
    // The size must exceed 4, so a file called just ".zip" is taken as a name and not stripped to
    // nothing.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

// The output's name without its folder and without a ".zip" the user gave it (out.html.zip
// names the zip of out.html).
std::string nameOfOutput(const std::string& outputPath) {
    std::string name = baseName(outputPath);
    if (endsInZip(name))
        name.resize(name.size() - 4);
    return name;
}

} // namespace

std::string JXHTMLDocument::TitleForOutputPath(const std::string& outputPath) {
    std::string name = nameOfOutput(outputPath);
    size_t dot = name.rfind('.');
    // Drops the last extension only: report.v2.html gives report.v2, and out.html.zip gives out,
    // its .zip being gone already. A name whose only dot comes first, such as .html, is kept
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string JXHTMLDocument::ZipPathForOutput(const std::string& outputPath) {
    // One overwrite rule for every output: a complete new zip replaces the old one. A name the
    // user gave as a zip is the zip's name.
    return endsInZip(baseName(outputPath)) ? outputPath : outputPath + ".zip";
}

// Leaves the html element open for writeDocumentEnd, which closes it, so this has to be called
// first on the same writer.
void JXHTMLDocument::WriteDocumentBegin(JXHTMLFileWriter* w) {
    w->writeStartDocument();
    start(w, "html", {{"lang", "en"}});
}

// When the file is missing nothing is written, the surrounding style or script element stays
// empty, and the false result makes the document count as incomplete.
bool JXHTMLDocument::writeResourceLines(JXHTMLFileWriter* w, const char* name) {
    std::string path = resourceFolder + "/" + name;
    if (!isRegularFile(path)) {
        return false;
    }
    LineContext context{w};
    JXString::ReadFileWithLineHandler(path.c_str(), &context, writeLine);
    return true;
}

bool JXHTMLDocument::writeDocumentEnd(JXHTMLFileWriter* w) {
    if (w == nullptr) {
        return false;
    }
    const bool exact = options.htmlLayoutMode == 0;
    // Any mode but kSeparateFiles puts the style sheet and script inside the page; the modes above
    // that differ only in how they treat images.
    const bool merged = options.htmlMergeResources != kSeparateFiles;
    // A page that converted but cannot be read back, or a viewer file that is missing, would
    // leave the output incomplete: the rest is still written, and the result says so.
    bool complete = true;

    start(w, "head");
    textElement(w, "title", {}, title.c_str());
    leaf(w, "meta", {{"http-equiv", "Content-Type"}, {"content", "text/html; charset=utf-8"}});
    leaf(w, "meta",
         {{"name", "viewport"},
          {"content", "width=device-width, initial-scale=1.0, maximum-scale=1.0, "
                      "user-scalable=0, viewport-fit=cover"}});
    leaf(w, "link", {{"name", "Version"}, {"content", "1.8.6"}});
    w->writeComment(C("=== PDF Viewer CSS Styles ==="));
    if (!merged) {
        leaf(w, "link", {{"rel", "stylesheet"}, {"href", kStyleSheetName}});
    } else {
        start(w, "style", {{"type", "text/css"}});
        // The call stands before complete, here and below, because && would otherwise skip the
        // writing after an earlier failure.
        complete = writeResourceLines(w, kStyleSheetName) && complete;
        end(w);
    }
    w->writeComment(C("=== PDF Page CSS style for printing, updated after page loading ==="));
    start(w, "style", {{"type", "text/css"}, {"id", "jx-pdf-css-style-print"}, {"media", "print"}});
    w->writeCharacters(true, C("@page { size: auto; margin: 0; padding: 0; }"), true);
    end(w);
    if (!exact) {
        w->writeComment(C("=== Hide Elements on screens smaller than or equal to 576px ==="));
        start(w, "style", {{"type", "text/css"}});
        // On a screen of 576 pixels or less the columns become plain blocks, which CSS stacks one
        // below another.
        w->writeCharacters(
            true, C("@media (max-width: 576px){ .jx-pdf-viewer div.column { display: block; } }"),
            true);
        end(w);
    }
    end(w); // head

    start(w, "body");
    w->writeComment(C("=== PDF Viewer ==="));
    start(w, "div",
          {{"class", exact ? "jx-pdf-viewer exact-page-layout" : "jx-pdf-viewer text-flow-layout"},
           {"id", "jx-pdf-viewer"}});
    // The padding keeps the content clear of the bar, which writeNavigationBar writes under the
    // same condition. It has to be added before the first child, while the div's start tag is
    // still open.
    if (options.htmlNavigationBar != 0) {
        w->writeAttributeWithName(C("style"), C("padding-top: 42px;"));
    }
    writeNavigationBar(w);

    w->writeComment(C("=== PDF Content ==="));
    start(w, "div", {{"class", "jx-pdf-container"}, {"id", "jx-pdf-container"}});
    start(w, "div", {{"class", "jx-pdf-content"}, {"id", "jx-pdf-content"}});
    // Two decimals are written, so a width of 595.276 appears as 595.28.
    w->writeAttributeWithName(C("jx-pdf-page-width"), "%0.2f", pageSize.width);
    w->writeAttributeWithName(C("jx-pdf-page-height"), "%0.2f", pageSize.height);
    // The start tag is closed by hand because the page bodies may be copied in as raw files, which
    // must land after its closing bracket.
    w->writeCloseStartElement();
    for (int i = 1; i <= pageCount; i++) {
        // A set callback takes over for all pages, and the page files are then not read. Without
        // it, a page that has no file is skipped and does not make the result false.
        if (writePageContent) {
            complete = writePageContent(i, w) && complete;
            continue;
        }
        auto found = pageFiles.find(i);
        if (found != pageFiles.end()) {
            complete = w->writeFile(C(found->second.c_str())) && complete;
        }
    }
    end(w); // content
    end(w); // container

    // The script follows the page content because a browser runs it where it meets it, and by then
    // the pages above are parsed.
    w->writeComment(C("=== Import scripts ==="));
    if (!merged) {
        leaf(w, "script", {{"src", kScriptName}});
    } else {
        start(w, "script");
        complete = writeResourceLines(w, kScriptName) && complete;
        end(w);
    }
    end(w); // viewer
    end(w); // body
    end(w); // html
    w->writeEndDocument();
    // Write errors stay on the writer, so one test at the end covers everything written through
    // it.
    return complete && !w->hasError();
}

// The example page links the viewer's style sheet and script. Merged output writes neither
// file, so the example carries them inline like index.html; a link that cannot be inlined
// gets its file beside the example, so nothing it links is missing. A failed copy only
// loses the example.
void JXHTMLDocument::writeExample(bool merged) {
    const std::string source = resourceFolder + "/" + kExampleName;
    const std::string target = workFolder + "/" + kExampleName;
    if (!merged) {
        // A plain copy is enough here, since packageOutput puts the style sheet and script in the
        // same folder.
        JXFileManagerCopyItem(source.c_str(), target.c_str());
        return;
    }
    std::string page;
    if (!readWholeFile(source, &page)) {
        return;
    }
    struct Linked {
        const char* name;
        const char* tag;
        // This is the attribute exactly as the example must spell it; other quotes or a leading ./
        // would not match.
        std::string link;
        const char* open;
        const char* close;
    };
    const Linked linked[] = {
        {kStyleSheetName, "link", std::string("href=\"") + kStyleSheetName + "\"",
         "<style type=\"text/css\">\n", "\n</style>"},
        {kScriptName, "script", std::string("src=\"") + kScriptName + "\"", "<script>\n",
         "\n</script>"},
    };
    for (const Linked& l : linked) {
        std::string content;
        bool read = readWholeFile(resourceFolder + "/" + l.name, &content);
        // A UTF-8 byte order mark is meant for the start of a file. In the middle of the page it
        // would be a stray character in front of the first style rule or statement.
        if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            content.erase(0, 3);
        }
        bool inlined =
            read && replaceLinkingElement(&page, l.tag, l.link, l.open + content + l.close);
        // The file is copied only while the page still links it; an example without the link needs
        // no copy.
        if (!inlined && page.find(l.link) != std::string::npos) {
            JXFileManagerCopyItem((resourceFolder + "/" + l.name).c_str(),
                                  (workFolder + "/" + l.name).c_str());
        }
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << page;
}

std::string JXHTMLDocument::thumbnailPath(int position) const {
    char name[64];
    // Page 7 gives IMG_P00007.JPEG. The link in writeThumbnailImage repeats this pattern, and
    // packaging moves the folder without renaming files, so the two patterns must stay the same.
    snprintf(name, sizeof name, "/tempMedia/thumbnails/IMG_P%05d.JPEG", position);
    return workFolder + name;
}

// Only a thumbnail that exists is shown: embedded when images are merged, linked when the
// packaging moves it into images/thumbnails; otherwise the item has its caption alone.
void JXHTMLDocument::writeThumbnailImage(JXHTMLFileWriter* w, int position) {
    const std::string path = thumbnailPath(position);
    if (!isRegularFile(path)) {
        return;
    }
    // Thumbnails are embedded in both image modes whatever their size; kMaxEmbeddedImageSize is
    // not applied to them.
    if (options.htmlMergeResources > kInlineResources) {
        unsigned long length = 0;
        char* url = JXBase64Converter::ReadFileToBase64EncodedDataURL(path.c_str(), length, true);
        if (url != nullptr) {
            start(w, "img");
            w->writeAttributeWithName(C("src"), url);
            end(w);
            delete[] url;
        }
        return;
    }
    // This is the same condition under which packageOutput moves the thumbnails folder; change
    // both together, or the links lead nowhere. With kInlineResources neither applies, and the
    // item shows its caption alone.
    if (options.htmlMergeResources == kSeparateFiles && options.htmlNavigationBar > 0) {
        char src[64];
        snprintf(src, sizeof src, "images/thumbnails/IMG_P%05d.JPEG", position);
        leaf(w, "img", {{"src", src}});
    }
}

void JXHTMLDocument::writeNavigationBar(JXHTMLFileWriter* w) {
    // The option governs the thumbnails panel as well as the bar: with 0 neither is written.
    if (w == nullptr || options.htmlNavigationBar == 0) {
        return;
    }
    const bool exact = options.htmlLayoutMode == 0;
    w->writeComment(C("=== PDF Navigation Bar ==="));
    start(w, "div", {{"class", "jx-pdf-navbar"}, {"id", "jx-pdf-navbar"}});

    start(w, "div", {{"class", "jx-pdf-navbar-item-left"}});
    // The onclick texts here and below call a global pdfViewer that nothing in this markup
    // defines, so the viewer script has to provide these methods under these names.
    startButton(w, "togglePreviewBtn", "pdfViewer.togglePagePreview()");
    startIcon(w, true);
    leaf(w, "rect", {{"x", "3"}, {"y", "3"}, {"width", "18"}, {"height", "18"}, {"rx", "2"}});
    leaf(w, "path", {{"d", "M9 3v18"}});
    end(w);
    end(w);
    start(w, "div", {{"class", "jx-pdf-navbar-title"}});
    textElement(w, "p", {{"id", "jx-pdf-file-name"}}, title.c_str());
    end(w);
    end(w); // left

    start(w, "div", {{"class", "jx-pdf-navbar-item-center"}});
    // Zooming is offered for the exact layout alone. The centre div is written either way, so the
    // bar keeps its three parts.
    if (exact) {
        const char* const actions[] = {"pdfViewer.zoomOut()", "pdfViewer.resetZoom()",
                                       "pdfViewer.zoomIn()"};
        for (int i = 0; i < 3; i++) {
            startButton(w, "jx-pdf-navbar-item-button-zoom", actions[i]);
            startIcon(w, true);
            leaf(w, "circle", {{"cx", "12"}, {"cy", "12"}, {"r", "10"}});
            // The sign inside the circle tells the buttons apart: one bar is a minus for zooming
            // out, two bars an equals sign for the reset, and two crossed lines a plus for zooming
            // in.
            if (i == 0) {
                line(w, "8", "12", "16", "12", false);
            } else if (i == 1) {
                line(w, "8", "10", "16", "10", false);
                line(w, "8", "14", "16", "14", false);
            } else {
                line(w, "12", "8", "12", "16", false);
                line(w, "8", "12", "16", "12", false);
            }
            end(w);
            end(w);
        }
    }
    end(w); // center

    start(w, "div", {{"class", "jx-pdf-navbar-item-right"}});
    const char* const fontActions[] = {"pdfViewer.decreaseFontSize()", "pdfViewer.resetFontSize()",
                                       "pdfViewer.increaseFontSize()"};
    for (int i = 0; i < 3; i++) {
        startButton(w, "jx-pdf-navbar-item-button-fontSize", fontActions[i]);
        startIcon(w, false);
        textElement(w, "text",
                    {{"x", "40%"},
                     {"y", "55%"},
                     {"text-anchor", "middle"},
                     {"dominant-baseline", "middle"},
                     {"font-size", "18"},
                     {"fill", "var(--color-svg-fill)"},
                     {"font-weight", "bold"}},
                    "A");
        // The same three signs stand at the upper right of the letter. The last two are drawn from
        // their own origin and shifted by (17,8), so the plus's bar from (0,3) to (6,3) lands at
        // (17,11) to (23,11).
        if (i == 0) {
            line(w, "17", "10", "23", "10", true);
        } else {
            start(w, "g", {{"transform", "translate(17,8)"}});
            if (i == 1) {
                line(w, "0", "0", "6", "0", true);
                line(w, "0", "3", "6", "3", true);
            } else {
                line(w, "0", "3", "6", "3", true);
                line(w, "3", "0", "3", "6", true);
            }
            end(w);
        }
        end(w);
        end(w);
    }
    // Printing calls the browser directly and so does not depend on pdfViewer.
    startButton(w, nullptr, "window.print()");
    startIcon(w, false);
    w->writeAttributeWithName(C("fill"), C("var(--color-svg-fill)"));
    leaf(w, "path",
         {{"d", "M19 8H5c-1.66 0-3 1.34-3 3v6h4v4h12v-4h4v-6c0-1.66-1.34-3-3-3zm-3 11H8v-5h8v5zm3-"
                "7c-.55 0-1-.45-1-1s.45-1 1-1 1 .45 1 1-.45 1-1 1zm-1-9H6v4h12V3z"}});
    end(w);
    end(w);
    w->writeStartElement(C("button"));
    w->writeAttributeWithName(C("id"), C("jx-pdf-color-scheme"));
    w->writeAttributeWithName(C("style"), C(kButtonStyle));
    // Both icons are written, light first and then dark, with an id each; which of them is visible
    // is not decided here.
    for (bool dark : {false, true}) {
        start(w, "svg",
              {{"id", dark ? "jx-pdf-color-scheme-dark" : "jx-pdf-color-scheme-light"},
               {"width", "24"},
               {"height", "24"},
               {"viewBox", "0 0 24 24"},
               {"stroke", "var(--color-svg-stroke)"},
               {"stroke-width", "2"},
               {"stroke-linecap", "round"},
               {"stroke-linejoin", "round"}});
        if (!dark) {
            leaf(w, "circle", {{"cx", "12"}, {"cy", "12"}, {"r", "5"}});
            leaf(w, "path",
                 {{"d", "M12 1v2M12 21v2M4.22 4.22l1.42 1.42M18.36 18.36l1.42 1.42M1 12h2M21 "
                        "12h2M4.22 19.78l1.42-1.42M18.36 5.64l1.42-1.42"}});
        } else {
            leaf(w, "path", {{"d", "M21 12.79A9 9 0 1 1 11.21 3 7 7 0 0 0 21 12.79z"}});
        }
        end(w);
    }
    end(w); // colour scheme
    end(w); // right
    end(w); // navbar

    w->writeComment(C("=== PDF Thumbnails Panel ==="));
    // The panel starts with the class hidden. The first button of the bar and the panel's close
    // button call the same toggle.
    start(w, "div", {{"class", "jx-pdf-panel hidden"}, {"id", "jx-pdf-panel"}});
    start(w, "div", {{"class", "jx-pdf-panel-header"}});
    startIcon(w, true);
    for (const char* d : {"M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z", "M14 2v6h6",
                          "M9 12h6", "M9 16h6"}) {
        leaf(w, "path", {{"d", d}});
    }
    end(w);
    textElement(w, "button",
                {{"class", "jx-pdf-panel-close-btn"},
                 {"onclick", "pdfViewer.togglePagePreview()"},
                 {"style", "font-weight: bold;"}},
                "\xC3\x97");
    end(w); // header
    start(w, "div", {{"class", "jx-pdf-panel-content"}, {"id", "jx-pdf-panel-content"}});
    for (int i = 1; i <= pageCount; i++) {
        w->writeStartElement(C("div"));
        w->writeAttributeWithName(C("class"), C("jx-pdf-panel-content-item-thumbnail"));
        // The number ties three things together: item 3 has the id jx-pdf-panel-content-item-3,
        // and its button scrolls to jx-pdf-page-3, an id that the page's own content must carry.
        w->writeAttributeWithName(C("id"), "jx-pdf-panel-content-item-%d", i);
        w->writeAttributeWithName(C("data-page-number"), "%d", i);
        w->writeStartElement(C("button"));
        w->writeAttributeWithName(C("onclick"),
                                  "pdfViewer.scrollPDFToPreviewPageSelected('jx-pdf-page-%d')", i);
        start(w, "div", {{"class", "thumbnail-image"}});
        writeThumbnailImage(w, i);
        end(w);
        start(w, "div", {{"class", "thumbnails-info"}});
        w->writeStartElement(C("p"));
        w->writeCharactersFormat("Page %d", i);
        w->writeEndElement(true);
        end(w);
        end(w); // button
        end(w); // item
    }
    end(w); // panel content
    end(w); // panel
}

// Call this once, after the document has been written completely: it moves the images away and
// deletes the page files that writing reads. The work folder is used up, being deleted on failure
// and after zipping, and otherwise put in place as the output.
bool JXHTMLDocument::packageOutput(const std::string& outputPath, std::string* finalPath) {
    const int merge = options.htmlMergeResources;
    const std::string images = workFolder + "/images";
    if (!JXFileManagerCreateDirectoryIfNeed(workFolder.c_str()) ||
        !JXFileManagerCreateDirectoryIfNeed(images.c_str())) {
        JXFileManagerDeleteItem(workFolder.c_str());
        return false;
    }

    int moved = 0;
    bool imagesOk = true;
    for (const std::string& path : mediaFiles) {
        // With everything embedded no image file is needed, and empty entries stand for media
        // without a path.
        if (merge == kEmbedAll || path.empty()) {
            continue;
        }
        // The test reads the file's size at its old path, so it has to come before the move. It is
        // the test WriteImageSource used, so an image already inside the page is not shipped a
        // second time.
        if (merge == kEmbedSmallImages && IsImageEmbedded(merge, path.c_str())) {
            continue;
        }
        // The pages link the image under images/: one that cannot be moved there is lost.
        if (!JXFileManagerMoveItem(path.c_str(), (images + "/" + baseName(path)).c_str())) {
            // The failure is just noted, so that the temporary files below are still removed
            // before the function gives up.
            imagesOk = false;
            continue;
        }
        moved++;
    }
    bool keepImages = moved > 0;
    if (options.htmlNavigationBar > 0 && merge == kSeparateFiles) {
        std::string thumbnails = workFolder + "/tempMedia/thumbnails";
        // A missing thumbnails folder is no failure, because writeThumbnailImage links only files
        // it has found.
        if (JXFileManagerIsExistItem(thumbnails.c_str(), nullptr) &&
            JXFileManagerMoveItem(thumbnails.c_str(), (images + "/thumbnails").c_str())) {
            keepImages = true;
        }
    }
    if (!keepImages) {
        // Nothing was moved in, so the output does not carry an empty images folder.
        JXFileManagerDeleteItem(images.c_str());
    }

    bool ok = imagesOk;
    auto copyResource = [this](const char* name) {
        return JXFileManagerCopyItem((resourceFolder + "/" + name).c_str(),
                                     (workFolder + "/" + name).c_str());
    };
    if (merge == kSeparateFiles) {
        // index.html links both: without them the viewer is unstyled and inert.
        ok = copyResource(kStyleSheetName) && ok;
        ok = copyResource(kScriptName) && ok;
    }
    writeExample(merge != kSeparateFiles);

    // The page bodies are already part of the written document, so their files can go.
    for (const auto& page : pageFiles) {
        JXFileManagerDeleteItem(page.second.c_str());
    }
    // This must follow the moves above, since the thumbnails lie in this folder until then.
    JXFileManagerDeleteItem((workFolder + "/tempMedia").c_str());
    // The constant is appended without a separator, so it has to begin with its own slash.
    JXFileManagerDeleteItem((workFolder + kPDXImageStoreFolder).c_str());
    // Tested only after the cleanup; an output that lacks an image or a viewer file is dropped
    // whole, not delivered in part.
    if (!ok) {
        JXFileManagerDeleteItem(workFolder.c_str());
        return false;
    }

    std::string target = outputPath;
    if (options.htmlPackageAsZip != 0) {
        // The archive holds one top folder named after the output, so unpacking it makes
        // that folder and spills nothing beside it.
        target = ZipPathForOutput(outputPath);
        JXString* folder = new JXString(-1, workFolder.c_str());
        JXString* zip = new JXString(-1, target.c_str());
        // For /out/a.html the archive is /out/a.html.zip and its top folder a.html; for /out/a.zip
        // they are /out/a.zip and a.
        ok = !target.empty() && JXPDFOutputWriter::CreateZipFolderAtPath(
                                    folder, zip, nameOfOutput(outputPath).c_str());
        zip->release();
        folder->release();
        // The work folder goes whether or not zipping succeeded, as the archive is the only result
        // in this mode.
        JXFileManagerDeleteItem(workFolder.c_str());
    } else {
        std::string reason;
        ok = JXOutputFolderPutInPlace(workFolder, outputPath, &reason);
        if (!ok) {
            // The reason is recorded here because the caller gets no more than false.
            JXFileNoteFailure(reason);
            JXFileManagerDeleteItem(workFolder.c_str());
        }
    }
    // finalPath may be null and is left untouched on failure. For a zip it can differ from
    // outputPath by the added extension.
    if (ok && finalPath != nullptr) {
        *finalPath = target;
    }
    return ok;
}
