/*
 * Gives exporters their base behaviour: it holds the output format and path for a run, while the
 * page, merge and count calls answer zero or false until a subclass does the work. convertPDFBegin
 * takes the references that the destructor gives back, and the document title is read once however
 * many workers ask for it. The rest stands apart from that state: an image type check, zip
 * wrappers that turn a status into a bool, page boxes with rotation applied, and measures of how
 * far one rectangle covers another.
 */
#include "scan/JXPDFExporter.h"

#include "foundation/JXString.h"
#include "ooxml/JXZipUtils.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"

#include <cmath>
#include <strings.h>

JXPDFExporter::JXPDFExporter() = default;

// The name is kept as a bare pointer: no reference is taken here and the destructor releases none,
// so the caller keeps it alive.
JXPDFExporter::JXPDFExporter(JXString* name) : exporterName(name) {}

JXPDFExporter::~JXPDFExporter() {
    if (outputFormat)
        outputFormat->release();
    if (outputPath)
        outputPath->release();
}

int JXPDFExporter::getWritePagesCount() {
    return 0;
}
int JXPDFExporter::getMergePagesCount() {
    return 0;
}
bool JXPDFExporter::mergeDocumentPageTempFileInOrderIfReady() {
    return false;
}

void JXPDFExporter::convertPDFBegin(JXString* format, JXString* path, int) {
    // The new strings are retained before the old ones are released, so a call that passes the
    // string already held doesn't drop its last reference in between.
    if (format)
        format->retain();
    if (path)
        path->retain();
    if (outputFormat)
        outputFormat->release();
    if (outputPath)
        outputPath->release();
    outputFormat = format;
    outputPath = path;
}

void JXPDFExporter::noteDocumentTitle(Page* page) {
    // Concurrent callers wait until the first has finished, and later calls do nothing. A first
    // call with a null page or a page without a document therefore leaves the title empty for this
    // exporter.
    std::call_once(titleOnce_, [&] {
        if (page && page->getDoc())
            documentTitle_ = page->getDoc()->readTitle();
    });
}

bool JXPDFExporter::convertPDFPage(Page*, int, int, int, std::atomic<bool>*, bool) {
    return false;
}
void JXPDFExporter::convertPDFEnd(JXPDFInfo*) {}
bool JXPDFExporter::convertPDFAllPages() {
    return false;
}
void JXPDFExporter::convertPDFCancel() {}

bool JXImagePDFExporter::isSupportImageType(const char* format) {
    if (!format || !*format)
        return false;
    // Whole names are compared without regard to case: "JPG" matches, ".jpg" with its dot doesn't.
    static const char* const kTypes[] = {"jpg", "jpeg", "png", "bmp", "gif",
                                         "tif", "tiff", "jp2", "jpe", "jfif"};
    for (const char* t : kTypes)
        if (strcasecmp(format, t) == 0)
            return true;
    return false;
}

void JXPDFOutputWriter::updateDocumentPageSize(JXSize size) {
    // Width and height grow separately, so the result may be the size of no single page: 595 by
    // 842 followed by 842 by 595 gives 842 by 842.
    documentPageSize.width = std::fmax(documentPageSize.width, size.width);
    documentPageSize.height = std::fmax(documentPageSize.height, size.height);
}

bool JXPDFOutputWriter::CreateZipFolderAtPath(JXString* folderPath, JXString* zipPath) {
    if (!folderPath || !zipPath)
        return false;
    return jx_zip_folder(folderPath->UTF8String(), zipPath->UTF8String()) == 0;
}

bool JXPDFOutputWriter::CreateZipFolderAtPath(JXString* folderPath, JXString* zipPath,
                                              const char* topFolder) {
    if (!folderPath || !zipPath || !topFolder)
        return false;
    return jx_zip_folder_under(folderPath->UTF8String(), zipPath->UTF8String(), topFolder) == 0;
}

JXRect JXRectFromPDFRectangle(PDFRectangle* r) {
    JXRect out{};
    if (!r)
        return out;
    out.origin.x = (float)r->x1;
    out.origin.y = (float)r->y1;
    out.size.width = (float)(r->x2 - r->x1);
    out.size.height = (float)(r->y2 - r->y1);
    return out;
}

JXRect JXPDFUtilities::GetPDFPageRectRotated(Page* page, JXPDFMediaBoxType kind, int rotation) {
    // The remainder keeps the sign of the rotation, hence the added turn: -90 becomes 270, and 450
    // becomes 90.
    rotation %= 360;
    if (rotation < 0)
        rotation += 360;
    PDFRectangle* box = nullptr;
    if (page) {
        switch (kind) {
        case JXPDFMediaBoxType_Media:
            box = page->getMediaBox();
            break;
        case JXPDFMediaBoxType_Bleed:
            box = page->getBleedBox();
            break;
        case JXPDFMediaBoxType_Trim:
            box = page->getTrimBox();
            break;
        case JXPDFMediaBoxType_Art:
            box = page->getArtBox();
            break;
        default:
            box = page->getCropBox();
            break;
        }
    }
    JXRect r = JXRectFromPDFRectangle(box);
    // A null page, a missing box or an unusable one gets a default size at the origin. This comes
    // before the rotation, so such a page turned by 90 is 842 wide and 595 high.
    if (!box || JXRectIsInfinite(r) || JXRectIsNull(r) || JXRectIsEmpty(r)) {
        r.origin.x = 0;
        r.origin.y = 0;
        r.size.width = 595;
        r.size.height = 842;
    }
    // A quarter turn swaps the axes of origin and size alike: a 200 by 300 box at (10, 20) becomes
    // 300 by 200 at (20, 10). Other angles, 180 included, return the box unchanged.
    if (rotation == 90 || rotation == 270) {
        JXRect s;
        s.origin.x = r.origin.y;
        s.origin.y = r.origin.x;
        s.size.width = r.size.height;
        s.size.height = r.size.width;
        return s;
    }
    return r;
}

JXRect JXPDFUtilities::MediaBoxOfPDFPageRotated(Page* page) {
    return GetPDFPageRectRotated(page, JXPDFMediaBoxType_Media, page ? page->getRotate() : 0);
}

JXRect JXPDFUtilities::CropBoxOfPDFPageRotated(Page* page) {
    return GetPDFPageRectRotated(page, JXPDFMediaBoxType_Crop, page ? page->getRotate() : 0);
}

// The share is of a's area, so the order of arguments matters: a 10 by 10 rectangle overlapped
// over 5 by 10 gives 0.5, whatever the size of b.
float VIVIZOzovavariUtilities::PecentAreaOfIntersectRect(JXRect a, JXRect b) {
    JXRect i = JXRectIntersection(a, b);
    if (i.size.width > 0 && i.size.height > 0)
        return i.size.width * i.size.height / (a.size.width * a.size.height);
    return 0;
}

// Zero comes back both when b spans the full width of a and when the two don't overlap at all.
float VIVIZOzovavariUtilities::WidthOfNoneIntersectRect(JXRect a, JXRect b) {
    JXRect i = JXRectIntersection(a, b);
    if (i.size.width > 0 && i.size.height > 0)
        return a.size.width - i.size.width;
    return 0;
}

float VIVIZOzovavariUtilities::PecentHeightOfIntersectRect(JXRect a, JXRect b) {
    JXRect i = JXRectIntersection(a, b);
    if (i.size.width > 0 && i.size.height > 0)
        return i.size.height / a.size.height;
    return 0;
}

int JXUtilitiesPDF2Image::ConvertPDFPage2Image(const char*, const char*, const char*, int, int,
                                               float, int) {
    return 0;
}
