// The package parts written around the slides, in the order they are written, and the zip.
#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXZipUtils.h"
#include "pptx/JXPPTXDocument.h"
#include "pptx/JXPPTXUtilities.h"
#include "pptx/internal/PPTXXml.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace jxpptx;

namespace {

// Completes a pptx package: it writes the fixed and generated parts that surround the slides, adds
// the pictures, then packs the work folder in which the pages left their slides. PackageWriter
// sends the parts straight into the zip and remembers the first failure, while later steps go on,
// so that cleaning up is reached. The slide list taken at the start drives the content types, the
// relationships and the presentation part, which therefore have to agree on numbers and ids.
// Pictures of equal content are merged before the folder is packed, because merging can write
// slide relationship files again. The owner and modifier names are process-wide, so this mutex
// guards them.
std::mutex gNamesMutex;
std::string gOwnerName;
std::string gLastModifierName;

const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kExtendedNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
// A prefix that ends in a slash; the last word of the type is appended, as in office + "slide".
const char* const kOfficeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char* const kPackageRel =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/";
// Ends in a dot, so that appending "slide+xml" or "slideLayout+xml" gives the whole content type.
const char* const kCtPml = "application/vnd.openxmlformats-officedocument.presentationml.";
const char* const kBundle = "/Resources.bundle/JXPDF2PowerPoint.bundle/";
const char* const kApplicationName = "VIVIZOzovavari";
// Tied to the bundle, which has to hold slideLayout1.xml to slideLayout11.xml, and to the master's
// theme relationship, whose fixed id rId12 comes right after the layouts.
constexpr int kLayoutCount = 11;
// PresentationML reserves the slide ids below 256, so counting starts here.
constexpr int kFirstSlideId = 256;
constexpr int kLevelCount = 9;
constexpr int kLevelIndentEMU = 457200;

// One relationship of a part. The target is relative to the folder of the part that owns the list,
// so a layout reaches its master through "../slideMasters/".
struct Rel {
    std::string id;
    std::string type;
    std::string target;
};

// Writes the parts around the slides straight into the package (zip, null when it could not be
// made), from memory and the bundle: no file nor folder of the work folder is made for them and
// removed again. Collects the first failure of the package steps; every later step still runs
// so the work folder is always cleaned, but the run reports the failure.
class PackageWriter {
public:
    // Starts out failed when there is no zip, so the final result is false even if no later step
    // reports a failure. The root path is copied and does not depend on the JXString afterwards.
    PackageWriter(JXString* root, HZIP zip)
        : root_(root->UTF8String()), zip_(zip), ok_(zip != nullptr) {}

    bool ok() const { return ok_; }
    // Public so that the caller can record a failure that happened outside this class, such as
    // slide relationships that could not be written. Nothing sets the flag back to true.
    void fail() { ok_ = false; }
    // The root has no slash at its end, so relative has to begin with one.
    std::string path(const std::string& relative) const { return root_ + relative; }

    // relative is the part's name after a "/".
    void part(const std::string& relative, const std::function<void(JXXMLFileWriter*)>& body) {
        // Zip entry names have no leading slash, so the first character is skipped:
        // "/ppt/presProps.xml" becomes "ppt/presProps.xml". A name passed without the slash would
        // lose its first letter.
        if (!JXDocxZipPart(zip_, relative.c_str() + 1, body))
            fail();
    }

    // Unlike the other methods, this one takes the entry name as it will stand in the zip, without
    // a leading slash.
    void add(const std::string& entryName, const std::string& sourcePath) {
        if (ZipAdd(zip_, entryName.c_str(), sourcePath.c_str()) != JXZipResult_OK)
            fail();
    }

    // Writes the list in the order given and checks nothing: the ids have to be unique within one
    // list, and the part that uses them must name the same ones.
    void rels(const std::string& relative, const std::vector<Rel>& list) {
        part(relative, [&](JXXMLFileWriter* w) {
            w->writeStartElement(C("Relationships"));
            attr(w, "xmlns", kRelsNs);
            for (const Rel& r : list) {
                w->writeStartElement(C("Relationship"));
                attr(w, "Id", r.id.c_str());
                attr(w, "Type", r.type.c_str());
                attr(w, "Target", r.target.c_str());
                w->writeEndElement();
            }
            w->writeEndElement();
        });
    }

    // Copies a bundled file unchanged, so whatever ids it holds inside must match the
    // relationships written for it elsewhere.
    void copyTemplate(const std::string& templateName, const std::string& relative) {
        if (!JXZipAddResource(zip_, (kBundle + templateName).c_str(), relative.c_str() + 1))
            fail();
    }

private:
    std::string root_;
    HZIP zip_;
    bool ok_;
};

void textElement(JXXMLFileWriter* w, const char* name, const char* text) {
    w->writeStartElement(C(name));
    w->writeCharacters(C(text));
    w->writeEndElement(C(name));
}

void withNamespace(JXXMLFileWriter* w, char* ns, const char* name, const char* text) {
    open(w, ns, name);
    w->writeCharacters(C(text));
    w->writeEndElementWithNamespace(ns, C(name));
}

// Called before the root element is opened, so that the a, r and p prefixes are known when the
// first namespaced name is written.
void bindPresentationPrefixes(JXXMLFileWriter* w) {
    w->setPrefix(C("a"), nsA());
    w->setPrefix(C("r"), nsR());
    w->setPrefix(C("p"), nsP());
}

// The slide size in EMU, held within what the presentation part allows.
int slideExtent(float points, int fallback) {
    // There are 12700 EMU to a point, so 720 points give 9144000.
    float emu = points * 12700.0f;
    // Written as a negated comparison so that a NaN takes the fallback too, along with zero and
    // negative sizes.
    if (!(emu >= 1.0f))
        return fallback;
    // Clamped as a double before the cast, since a huge float would not fit an int. The limits are
    // 914400 and 51206400 EMU; a side of 10 points gives 127000 and is raised to 914400.
    double held = JXPPTXClamp(std::trunc((double)emu), kJXPPTXSlideSideMin * 12700.0,
                              kJXPPTXSlideSideMax * 12700.0);
    return (int)held;
}

// Each axis is a fraction n/d, here 100/100, which is full size.
void writeScale(JXXMLFileWriter* w) {
    open(w, nsP(), "scale");
    for (const char* e : {"sx", "sy"}) {
        open(w, nsA(), e);
        attr(w, "n", "100");
        attr(w, "d", "100");
        close(w);
    }
    close(w);
}

} // namespace

// A null clears the name. A package already being written keeps the names it copied at its start.
void JXPPTXSetDocumentNames(const char* owner, const char* lastModifier) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    gOwnerName = owner ? owner : "";
    gLastModifierName = lastModifier ? lastModifier : "";
}

// After the workers ended: the slides are taken in order, so the first slide of some bytes
// names their part whatever thread finished first.
bool JXPPTXDocument::shareSameMedia(std::vector<const JXPPTXMediaEntry*>* media) {
    // Fills media with the entries whose files go into the package and redirects the slides that
    // used a duplicate. It reads the media list and the slide relationships without their locks,
    // which relies on the workers having ended. The pointers lead into mediaCollection, so that
    // vector must not change until the caller has added the files.
    std::vector<const JXPPTXMediaEntry*> entries;
    for (const JXPPTXMediaEntry& e : mediaCollection)
        entries.push_back(&e);
    // Each slide's entries stay in the order the slide met its pictures.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JXPPTXMediaEntry* a, const JXPPTXMediaEntry* b) {
                         return a->slideIndex < b->slideIndex;
                     });
    std::map<std::string, std::string> firstOfBytes; // the first file of some bytes -> its part
    std::map<std::string, std::string> renamed;      // a part -> the part of its bytes
    // Example: slide1-image1.png and slide2-image1.png have the same bytes. The first is recorded
    // and kept; the second finds that record under another name, so it is entered in renamed and
    // its file is left out.
    for (const JXPPTXMediaEntry* e : entries) {
        // This part was already redirected through an earlier entry, so its content need not be
        // looked up again.
        if (renamed.count(e->mediaName) != 0)
            continue;
        JXString* path = new JXString(-1L, e->sourcePath.c_str());
        JXString* kept = imageStore ? imageStore->sameContent(path) : nullptr;
        // With no known twin, the file's own path is the key, so entries that share one source
        // file still meet.
        std::string first = kept ? kept->UTF8String() : e->sourcePath;
        path->release();
        // emplace leaves an existing record alone, so the name from the lowest slide stays and
        // found refers to it.
        auto found = firstOfBytes.emplace(first, e->mediaName).first;
        if (found->second != e->mediaName)
            renamed[e->mediaName] = found->second;
        else
            media->push_back(e);
    }
    bool ok = true;
    for (auto& slide : slideRelationships_) {
        bool changed = false;
        for (JXPPTXRelationship& r : slide.second) {
            const std::string prefix = "../media/";
            // Only picture targets are looked up; others, such as the slide's layout, stay as they
            // are.
            if (r.target.compare(0, prefix.size(), prefix) != 0)
                continue;
            auto to = renamed.find(r.target.substr(prefix.size()));
            if (to != renamed.end()) {
                r.target = prefix + to->second;
                changed = true;
            }
        }
        if (changed) {
            // The whole relationships file of the slide is written again in the work folder, so
            // this has to happen before that folder is packed.
            JXString* rels = new JXString("%s/ppt/slides/_rels/slide%d.xml.rels",
                                          workFolder->UTF8String(), slide.first);
            // The call stands before "&& ok" so that an earlier failure does not keep the
            // remaining slides from being written.
            ok = JXPPTXPage::WriteRelationships(rels, slide.second) && ok;
            rels->release();
        }
    }
    return ok;
}

// Works once per document: it gives up the work folder at its end, so a second call returns false
// at the first check. It is meant to run after the last page is written, since slides and sizes
// recorded later would be missed.
bool JXPPTXDocument::packetZipFileIfNeed(JXPDFInfo*) {
    if (!workFolder || !outputPath)
        return false;
    std::string owner, modifier;
    {
        // The names are copied so that the lock is not held while the package is written.
        std::lock_guard<std::mutex> lock(gNamesMutex);
        owner = gOwnerName;
        modifier = gLastModifierName;
    }
    // Ascending and without duplicates, as it comes from a set. Pages that failed are absent, so
    // the numbers can have gaps, such as 1, 3, 4.
    const std::vector<int> slides = writtenSlides();
    const JXSize size = pageSize();
    HZIP zip = CreateZip(outputPath->UTF8String(), nullptr);
    // Holds the zip on the way through the steps below, until release() hands it to the completing
    // call.
    JXZipAbortGuard unfinished(zip);
    PackageWriter pkg(workFolder, zip);
    std::string office = kOfficeRel;

    pkg.rels("/_rels/.rels",
             {{"rId1", office + "officeDocument", "ppt/presentation.xml"},
              {"rId2", std::string(kPackageRel) + "thumbnail", "docProps/thumbnail.jpeg"},
              {"rId3", std::string(kPackageRel) + "core-properties", "docProps/core.xml"},
              {"rId4", office + "extended-properties", "docProps/app.xml"}});

    pkg.part("/[Content_Types].xml", [&](JXXMLFileWriter* w) {
        w->writeStartElement(C("Types"));
        attr(w, "xmlns", kContentTypesNs);
        // Defaults go by file extension and cover the pictures and the .rels files, which get no
        // Override. A new kind of media file needs its extension here.
        const char* defaults[][2] = {
            {"xml", "application/xml"},
            {"jpeg", "image/jpeg"},
            {"jpg", "image/jpeg"},
            {"png", "image/png"},
            {"rels", "application/vnd.openxmlformats-package.relationships+xml"}};
        for (const auto& d : defaults)
            JXDocxWriteTypeEntry(w, "Default", "Extension", d[0], d[1]);
        std::vector<std::pair<std::string, std::string>> overrides = {
            {"/ppt/presentation.xml", std::string(kCtPml) + "presentation.main+xml"},
            {"/ppt/slideMasters/slideMaster1.xml", std::string(kCtPml) + "slideMaster+xml"},
            {"/ppt/presProps.xml", std::string(kCtPml) + "presProps+xml"},
            {"/ppt/viewProps.xml", std::string(kCtPml) + "viewProps+xml"},
            {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
            {"/ppt/tableStyles.xml", std::string(kCtPml) + "tableStyles+xml"}};
        for (int i = 1; i <= kLayoutCount; ++i)
            overrides.push_back({"/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml",
                                 std::string(kCtPml) + "slideLayout+xml"});
        overrides.push_back(
            {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"});
        overrides.push_back(
            {"/docProps/app.xml",
             "application/vnd.openxmlformats-officedocument.extended-properties+xml"});
        // XML parts need an Override because the default for their extension says only
        // application/xml. Slides are named by their own number, matching the files the pages
        // wrote.
        for (int i : slides)
            overrides.push_back({"/ppt/slides/slide" + std::to_string(i) + ".xml",
                                 std::string(kCtPml) + "slide+xml"});
        for (const auto& o : overrides)
            JXDocxWriteTypeEntry(w, "Override", "PartName", o.first.c_str(), o.second.c_str());
        w->writeEndElement();
    });

    pkg.part("/docProps/app.xml", [&](JXXMLFileWriter* w) {
        w->setPrefix(C("vt"), C(JXPDFOpenXMLNameSpace::nameSpace_vt()));
        w->writeStartElement(C("Properties"));
        attr(w, "xmlns", kExtendedNs);
        char* vt = C(JXPDFOpenXMLNameSpace::nameSpace_vt());
        textElement(w, "TotalTime", "7");
        textElement(w, "Words", "0");
        textElement(w, "Application", kApplicationName);
        textElement(w, "PresentationFormat", "On-screen Show (4:3)");
        textElement(w, "Paragraphs", "0");
        textElement(w, "Slides", std::to_string(slides.size()).c_str());
        textElement(w, "Notes", "0");
        textElement(w, "HiddenSlides", "0");
        textElement(w, "MMClips", "0");
        textElement(w, "ScaleCrop", "false");
        w->writeStartElement(C("HeadingPairs"));
        open(w, vt, "vector");
        attr(w, "size", "4");
        attr(w, "baseType", "variant");
        const char* pairs[][2] = {
            {"lpstr", "Theme"}, {"i4", "1"}, {"lpstr", "Slide Titles"}, {"i4", "1"}};
        for (const auto& p : pairs) {
            open(w, vt, "variant");
            withNamespace(w, vt, p[0], p[1]);
            close(w);
        }
        close(w);
        w->writeEndElement(C("HeadingPairs"));
        w->writeStartElement(C("TitlesOfParts"));
        open(w, vt, "vector");
        attr(w, "size", "2");
        attr(w, "baseType", "lpstr");
        withNamespace(w, vt, "lpstr", "Office Theme");
        withNamespace(w, vt, "lpstr", "Slide 1");
        close(w);
        w->writeEndElement(C("TitlesOfParts"));
        std::string company = owner + ", Powered by Tarnwick PDF SDK";
        textElement(w, "Company", company.c_str());
        textElement(w, "LinksUpToDate", "false");
        textElement(w, "SharedDoc", "false");
        textElement(w, "HyperlinksChanged", "false");
        textElement(w, "AppVersion", "12.0000");
        w->writeEndElement();
    });

    pkg.part("/docProps/core.xml", [&](JXXMLFileWriter* w) {
        std::string shownTitle = title;
        // Without a title the last component of the output path is used, extension included:
        // "/out/report.pptx" gives "report.pptx".
        if (shownTitle.empty()) {
            JXString* name = outputPath->lastPathComponent();
            if (name && name->UTF8String())
                shownTitle = name->UTF8String();
        }
        JXDocxWriteCoreProperties(w, owner.empty() ? nullptr : owner.c_str(),
                                  modifier.empty() ? nullptr : modifier.c_str(),
                                  shownTitle.c_str());
    });

    pkg.copyTemplate("thumbnail.jpeg", "/docProps/thumbnail.jpeg");

    // Filled here and read when ppt/presentation.xml is written, so this block has to come first.
    slideRelationshipIDs.clear();
    std::vector<Rel> presentationRels = {
        {"rId1", office + "slideMaster", "slideMasters/slideMaster1.xml"},
        {"rId2", office + "presProps", "presProps.xml"},
        {"rId3", office + "viewProps", "viewProps.xml"},
        {"rId4", office + "theme", "theme/theme1.xml"},
        {"rId5", office + "tableStyles", "tableStyles.xml"}};
    // rId1 to rId5 are taken above, so slides start at rId6. The id follows the position and not
    // the slide number: slides 1 and 3 become rId6 for slide1.xml and rId7 for slide3.xml.
    for (size_t k = 0; k < slides.size(); ++k) {
        std::string id = "rId" + std::to_string(6 + k);
        slideRelationshipIDs.push_back(id);
        presentationRels.push_back(
            {id, office + "slide", "slides/slide" + std::to_string(slides[k]) + ".xml"});
    }
    pkg.rels("/ppt/_rels/presentation.xml.rels", presentationRels);

    std::vector<const JXPPTXMediaEntry*> media;
    if (!shareSameMedia(&media))
        pkg.fail();
    std::set<std::string> added;
    for (const JXPPTXMediaEntry* e : media) {
        // Several slides can share one stored picture and so one media name; insert reports true
        // for the first alone, which keeps the zip entry single.
        if (added.insert(e->mediaName).second)
            pkg.add("ppt/media/" + e->mediaName, e->sourcePath);
    }

    pkg.part("/ppt/presentation.xml", [&](JXXMLFileWriter* w) {
        bindPresentationPrefixes(w);
        open(w, nsP(), "presentation");
        attr(w, "saveSubsetFonts", "1");
        open(w, nsP(), "sldMasterIdLst");
        open(w, nsP(), "sldMasterId");
        attr(w, "id", "2147483648");
        w->writeAttributeWithNamespace(nsR(), C("id"), C("rId1"));
        close(w);
        close(w);
        // With no slide written the list element is left out altogether.
        if (!slideRelationshipIDs.empty()) {
            open(w, nsP(), "sldIdLst");
            for (size_t k = 0; k < slideRelationshipIDs.size(); ++k) {
                open(w, nsP(), "sldId");
                // The numeric id and the relationship id run side by side: the first slide has 256
                // and rId6, the second 257 and rId7.
                w->writeAttribute(C("id"), "%d", kFirstSlideId + (int)k);
                w->writeAttributeWithNamespace(nsR(), C("id"), C(slideRelationshipIDs[k].c_str()));
                close(w);
            }
            close(w);
        }
        // One size serves every slide. Width and height are each the largest recorded, so pages of
        // 600 by 800 and 800 by 600 points give 800 by 800, which is 10160000 EMU a side.
        open(w, nsP(), "sldSz");
        w->writeAttribute(C("cx"), "%d", slideExtent(size.width, kJXPPTXDefaultSlideWidthEMU));
        w->writeAttribute(C("cy"), "%d", slideExtent(size.height, kJXPPTXDefaultSlideHeightEMU));
        attr(w, "type", "screen4x3");
        close(w);
        open(w, nsP(), "notesSz");
        attr(w, "cx", "6858000");
        attr(w, "cy", "9144000");
        close(w);
        open(w, nsP(), "defaultTextStyle");
        open(w, nsA(), "defPPr");
        open(w, nsA(), "defRPr");
        attr(w, "lang", "en-US");
        close(w);
        close(w);
        for (int level = 1; level <= kLevelCount; ++level) {
            std::string name = "lvl" + std::to_string(level) + "pPr";
            open(w, nsA(), name.c_str());
            // Level 1 starts at 0, level 2 at 457200 and level 9 at 3657600.
            w->writeAttribute(C("marL"), "%d", (level - 1) * kLevelIndentEMU);
            attr(w, "algn", "l");
            attr(w, "defTabSz", "914400");
            attr(w, "rtl", "0");
            attr(w, "eaLnBrk", "1");
            attr(w, "latinLnBrk", "0");
            attr(w, "hangingPunct", "1");
            open(w, nsA(), "defRPr");
            // Font sizes count in hundredths of a point, so this is 18 points.
            attr(w, "sz", "1800");
            attr(w, "kern", "1200");
            open(w, nsA(), "solidFill");
            open(w, nsA(), "schemeClr");
            attr(w, "val", "tx1");
            close(w);
            close(w);
            // The names starting with a plus sign refer to the theme's minor fonts for Latin, East
            // Asian and complex scripts, so the text follows the theme.
            const char* faces[][2] = {{"latin", "+mn-lt"}, {"ea", "+mn-ea"}, {"cs", "+mn-cs"}};
            for (const auto& f : faces) {
                open(w, nsA(), f[0]);
                attr(w, "typeface", f[1]);
                close(w);
            }
            close(w);
            close(w);
        }
        close(w);
        close(w);
    });

    // Has no settings, but the part must exist because the content types and rId2 of the
    // presentation name it.
    pkg.part("/ppt/presProps.xml", [&](JXXMLFileWriter* w) {
        bindPresentationPrefixes(w);
        open(w, nsP(), "presentationPr");
        close(w);
    });

    // Each layout points back to the master, while the master's own list below points to each
    // layout; both directions are needed.
    for (int i = 1; i <= kLayoutCount; ++i) {
        std::string n = std::to_string(i);
        pkg.rels("/ppt/slideLayouts/_rels/slideLayout" + n + ".xml.rels",
                 {{"rId1", office + "slideMaster", "../slideMasters/slideMaster1.xml"}});
        pkg.copyTemplate("slideLayout" + n + ".xml", "/ppt/slideLayouts/slideLayout" + n + ".xml");
    }
    // The master is copied from the bundle as it stands, so these ids have to agree with those it
    // uses: rId1 to rId11 for the layouts in order, then rId12 for the theme.
    std::vector<Rel> masterRels;
    for (int i = 1; i <= kLayoutCount; ++i)
        masterRels.push_back({"rId" + std::to_string(i), office + "slideLayout",
                              "../slideLayouts/slideLayout" + std::to_string(i) + ".xml"});
    masterRels.push_back({"rId12", office + "theme", "../theme/theme1.xml"});
    pkg.rels("/ppt/slideMasters/_rels/slideMaster1.xml.rels", masterRels);
    pkg.copyTemplate("slideMaster1.xml", "/ppt/slideMasters/slideMaster1.xml");

    // Defines no style of its own and just names the default one; rId5 of the presentation leads
    // here.
    pkg.part("/ppt/tableStyles.xml", [&](JXXMLFileWriter* w) {
        w->setPrefix(C("a"), nsA());
        open(w, nsA(), "tblStyleLst");
        attr(w, "def", "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}");
        close(w);
    });

    pkg.copyTemplate("theme1.xml", "/ppt/theme/theme1.xml");

    // Fixed view settings, the same for each document. Every open needs its close in reverse
    // order, so an added element has to be closed before its parent.
    pkg.part("/ppt/viewProps.xml", [&](JXXMLFileWriter* w) {
        bindPresentationPrefixes(w);
        open(w, nsP(), "viewPr");
        open(w, nsP(), "normalViewPr");
        attr(w, "showOutlineIcons", "0");
        open(w, nsP(), "restoredLeft");
        attr(w, "sz", "15620");
        close(w);
        open(w, nsP(), "restoredTop");
        attr(w, "sz", "94660");
        close(w);
        close(w);
        open(w, nsP(), "slideViewPr");
        open(w, nsP(), "cSldViewPr");
        open(w, nsP(), "cViewPr");
        attr(w, "varScale", "1");
        writeScale(w);
        open(w, nsP(), "origin");
        attr(w, "x", "-252");
        attr(w, "y", "-84");
        close(w);
        close(w);
        open(w, nsP(), "guideLst");
        open(w, nsP(), "guide");
        attr(w, "orient", "horz");
        attr(w, "pos", "2160");
        close(w);
        open(w, nsP(), "guide");
        attr(w, "pos", "2880");
        close(w);
        close(w);
        close(w);
        close(w);
        open(w, nsP(), "notesTextViewPr");
        open(w, nsP(), "cViewPr");
        writeScale(w);
        open(w, nsP(), "origin");
        attr(w, "x", "0");
        attr(w, "y", "0");
        close(w);
        close(w);
        close(w);
        open(w, nsP(), "gridSpacing");
        attr(w, "cx", "78028800");
        attr(w, "cy", "78028800");
        close(w);
        close(w);
    });

    // Both folders have to be gone before the work folder is packed, or their files would be
    // packed along with the slides. They can go only after the pictures were added, as those may
    // be read from the image store.
    JXFileManagerDeleteItem(pkg.path("/tempMedia").c_str());
    JXFileManagerDeleteItem(pkg.path(kPDXImageStoreFolder).c_str());
    // The slides the pages wrote complete the package.
    bool zipped =
        jx_zip_complete_with_folder(unfinished.release(), workFolder->UTF8String(), pkg.ok());
    // Runs whether or not the zip was completed, so a failed conversion leaves no work folder
    // either.
    JXFileManagerDeleteItemS(workFolder);
    workFolder->release();
    // Cleared so that the destructor does not delete and release it a second time; isOk() is false
    // from here on.
    workFolder = nullptr;
    return zipped;
}
