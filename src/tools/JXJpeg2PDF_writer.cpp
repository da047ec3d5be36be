// The in-memory PDF writer of Images to PDF.
#include "tools/JXJpeg2PDF.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// Builds a PDF in memory and writes it out in one go. Begin makes the header and reserves object 1
// for the page tree, each added image brings five objects on a page of its own, and End adds
// metadata, catalog, page tree and cross-reference table. The shared currentOffset is the file
// position of the next byte, so text must be written in the order it was counted: header, pages,
// trailer. End has to come before the final write, which also frees the document, and no image is
// accepted after it.
const char* const kProducer = "Rerez2IVO by Tarnwick, https://www.tarnwick.com";
// Cross-reference entries hold ten digits.
const int64_t kMaxOffset = 9999999999LL;

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the second pass needs its own copy.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // One byte more than the text, for the terminator vsnprintf writes; the next resize drops
        // it again.
        out.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&out[0], out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// Slots are indexed by object number and hold file offsets. Growing fills gaps with 0, which
// stands until the object is written.
void setXref(JXJpeg2PDFDocument* document, uint64_t objectNumber, int64_t offset) {
    if (document->xrefSlots.size() <= objectNumber)
        document->xrefSlots.resize(objectNumber + 1, 0);
    document->xrefSlots[objectNumber] = offset;
}

// Appends one object to text, noting its offset first.
void appendObject(JXJpeg2PDFDocument* document, std::string& text, uint64_t objectNumber,
                  const std::string& object) {
    // The object must start exactly at currentOffset, so text may hold nothing that has not been
    // counted yet.
    setXref(document, objectNumber, document->currentOffset);
    text += object;
    document->currentOffset += static_cast<int64_t>(object.size());
}

const char* colourSpace(int colour) {
    switch (colour) {
    case JXJpeg2PDFColourRGB:
        return "DeviceRGB";
    case JXJpeg2PDFColourCMYK:
    case JXJpeg2PDFColourCMYKInverted:
        return "DeviceCMYK";
    // Gray and any unlisted value end up here.
    default:
        return "DeviceGray";
    }
}

// Decodes UTF-8 into code points; a malformed byte becomes U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or an
        // impossible lead.
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        // Keeps the payload bits of the lead byte. E2 82 AC starts with 2, becomes 0x82 and ends
        // as 0x20AC.
        uint32_t v = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 7);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                v = (v << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 AF would give
        // 0x2F, below the minimum 0x80 for two bytes. ok is tested first, so kMin is not indexed
        // with -1.
        if (ok && (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Moves on by one byte only, so that a good character right after a broken lead byte
            // is still decoded.
            ++i;
        } else {
            out.push_back(v);
            i += static_cast<size_t>(extra) + 1;
        }
    }
    return out;
}

// An Info dictionary string: a literal string for ASCII text, otherwise UTF-16BE with a
// byte-order mark as a hex string, the only Unicode form PDF text strings have.
std::string infoString(const char* text) {
    std::string s = text ? text : "";
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80)
            ascii = false;
    std::string out;
    if (ascii) {
        out = "(";
        for (char c : s) {
            // Parentheses delimit a literal string and the backslash escapes, so each needs a
            // backslash in front.
            if (c == '\\' || c == '(' || c == ')')
                out += '\\';
            out += c;
        }
        return out + ")";
    }
    out = "<FEFF";
    for (uint32_t v : decodeUtf8(s)) {
        if (v >= 0x10000) {
            // Beyond 16 bits a surrogate pair is written: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            v -= 0x10000;
            out += format("%04X%04X", 0xD800 | (v >> 10), 0xDC00 | (v & 0x3FF));
        } else {
            out += format("%04X", v);
        }
    }
    return out + ">";
}

// For text between tags only, so quotes stay as they are. Null gives an empty string.
std::string xmlEscape(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '&')
            out += "&amp;";
        else if (*p == '<')
            out += "&lt;";
        else if (*p == '>')
            out += "&gt;";
        else
            out += *p;
    }
    return out;
}

// "YYYY-MM-DDTHH:MM:SS+hh:mm" to "YYYYMMDDHHMMSS+hh'mm'", in place (the result is shorter).
void rewriteDate(char* date) {
    if (!date)
        return;
    std::string in = date;
    std::string digits;
    size_t i = 0;
    // Collects up to 14 digits and skips what stands between them; i then points just behind the
    // last digit, where the zone is expected.
    while (i < in.size() && digits.size() < 14) {
        if (in[i] >= '0' && in[i] <= '9')
            digits += in[i];
        ++i;
    }
    std::string zone;
    if (i < in.size() && (in[i] == '+' || in[i] == '-')) {
        std::string zd;
        for (size_t k = i + 1; k < in.size() && zd.size() < 4; ++k)
            if (in[k] >= '0' && in[k] <= '9')
                zd += in[k];
        // A zone with fewer than four digits is left out. "2024-05-06T07:08:09+02:00" gives
        // "20240506070809+02'00'", 21 characters in place of 25.
        if (zd.size() == 4)
            zone = std::string(1, in[i]) + zd.substr(0, 2) + "'" + zd.substr(2, 2) + "'";
    } else if (i < in.size() && in[i] == 'Z') {
        zone = "Z";
    }
    std::string out = digits + zone;
    // Input without separators could grow by the two apostrophes; the cut keeps the write inside
    // the caller's string.
    if (out.size() > in.size())
        out.resize(in.size());
    memcpy(date, out.c_str(), out.size() + 1);
}

// The matrix that shows the image's unit square as its Exif orientation asks, in the unit
// square: mirrors and quarter turns about its centre. Empty for orientation 1 (as stored).
std::string orientationMatrix(unsigned orientation) {
    static const char* const kMatrices[] = {
        "",                   // 1: as stored
        "-1 0 0 1 1 0 cm\n",  // 2: mirrored left to right
        "-1 0 0 -1 1 1 cm\n", // 3: half a turn
        "1 0 0 -1 0 1 cm\n",  // 4: mirrored top to bottom
        "0 -1 -1 0 1 1 cm\n", // 5: mirrored along the main diagonal
        "0 -1 1 0 0 1 cm\n",  // 6: a quarter turn clockwise, as phones held upright store
        "0 1 1 0 0 0 cm\n",   // 7: mirrored along the other diagonal
        "0 1 -1 0 1 0 cm\n",  // 8: a quarter turn counter-clockwise
    };
    // A value outside 1 to 8 shows the image as stored. As an example, matrix 6 maps (x, y) to (y,
    // 1 - x), so the top left corner (0, 1) goes to the top right (1, 1).
    return orientation >= 1 && orientation <= 8 ? kMatrices[orientation - 1] : "";
}

// Adds one image and its page. Returns 0 when added and 1 when refused, with the document
// unchanged; running out of memory is thrown on to the caller instead, after a rollback.
int addImage(JXJpeg2PDFDocument* document, bool jpeg, unsigned long width, unsigned long height,
             unsigned long size, const unsigned char* data, int colour,
             JXPageOrientation orientation, JXScaleMethod scaleMethod, double xdpi, double ydpi,
             int pageHeightFromImage, int pageWidthFromImage, unsigned exifOrientation) {
    if (!document || document->ended)
        return 1;
    if (document->pageCount > JXJpeg2PDFMaxPages - 1) {
        fprintf(stderr,
                "Add JPEG into PDF Skipped. Reason: Reached Max Page Number (%d) in single "
                "PDF.\n",
                static_cast<int>(JXJpeg2PDFMaxPages));
        return 1;
    }
    // The densities are tested as !(x > 0) so that NaN is refused too; they are divisors in the
    // placement.
    if (width == 0 || height == 0 || !(xdpi > 0) || !(ydpi > 0) || (size > 0 && !data))
        return 1;
    // The 4096 bytes leave room for the text written around the image data, so the page's own
    // offsets stay within ten digits.
    if (document->currentOffset + static_cast<int64_t>(size) + 4096 > kMaxOffset)
        return 1;
    JXJpeg2PDFPage* page = nullptr;
    // A page only sets entries of its own new objects, so cutting the table back undoes it.
    const size_t savedSlots = document->xrefSlots.size();
    const int64_t savedOffset = document->currentOffset;
    try {
        page = new JXJpeg2PDFPage;
        // The bytes are copied, so the caller may free its buffer once this returns.
        page->data.assign(data, data + size);
        page->dataSize = size;
        page->width = width;
        page->height = height;

        // Five numbers are used from here: g the image, g + 1 the page, g + 2 its content, g + 3
        // the content's length and g + 4 the resources. The first image gets 2 to 6, the next 7 to
        // 11.
        const uint64_t g = document->nextObjectNumber;
        const int64_t k = document->imageCount;
        std::string extra;
        // Inverted CMYK keeps its stored samples; the Decode array has the viewer flip all four
        // components.
        if (colour == JXJpeg2PDFColourCMYKInverted)
            extra = jpeg ? "/Decode[1 0 1 0 1 0 1 0]" : "\n/Decode [1 0 1 0 1 0 1 0]";
        if (jpeg) {
            // The JPEG data goes in as it is, since DCTDecode is the PDF filter for it.
            page->headText =
                format("\n%" PRIu64 " 0 obj\n<</Type/XObject/Subtype/Image/Name/Im%" PRId64
                       "/Filter/DCTDecode/BitsPerComponent 8/ColorSpace/%s%s/Width "
                       "%lu/Height %lu/Length %lu>>\nstream\n",
                       g, k, colourSpace(colour), extra.c_str(), width, height, size);
        } else {
            // With an empty filter list the bytes are read as raw 8-bit samples, top row first and
            // without row padding.
            page->headText =
                format("\n%" PRIu64 " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /Im%" PRId64
                       "\n/Filter []\n/BitsPerComponent 8\n/ColorSpace /%s%s\n/Width "
                       "%lu\n/Height %lu\n/Length %lu>>\nstream\n",
                       g, k, colourSpace(colour), extra.c_str(), width, height, size);
        }
        // The entry points at "N 0 obj", past the line feed that ends the previous object.
        setXref(document, g, document->currentOffset + 1);
        page->tailText = "\nendstream\nendobj\n";
        // 18 is the length of the tail text just set, which does not pass through appendObject.
        // Changing that text means changing this number, or later offsets are wrong.
        document->currentOffset += static_cast<int64_t>(page->headText.size() + size) + 18;

        // The page is laid out for the picture as shown: orientations 5 to 8 swap its sides.
        const bool sideways = exifOrientation >= 5 && exifOrientation <= 8;
        // The densities swap along with the sides, as each belongs to a stored side. A photo of
        // 4000 by 3000 with orientation 6 is laid out as 3000 by 4000.
        JXJpeg2PDFPlacement p = JXJpeg2PDF_ComputePlacement(
            document, sideways ? height : width, sideways ? width : height, orientation,
            scaleMethod, sideways ? ydpi : xdpi, sideways ? xdpi : ydpi, pageHeightFromImage,
            pageWidthFromImage);

        page->pageObjectNumber = static_cast<int64_t>(g + 1);
        // The page names its content and resources by number before they are written, which PDF
        // allows.
        appendObject(document, page->tailText, g + 1,
                     format("%" PRIu64
                            " 0 obj\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 %.2f %.2f]/Contents "
                            "%" PRIu64 " 0 R/Resources %" PRIu64 " 0 R>>\nendobj\n",
                            g + 1, p.pageWidth, p.pageHeight, g + 2, g + 4));
        // The last matrix acts first on the unit square: orientation, then scaling, then the shift
        // that centres it. On a page of 595 by 842, a picture of 400 by 300 is shifted by 97.50
        // and 271.00.
        std::string content =
            format("q\n1 0 0 1 %.2f %.2f cm\n%.2f 0 0 %.2f 0 0 cm\n%s/Im%" PRId64 " Do\nQ\n",
                   (p.pageWidth - p.placedWidth) * 0.5, (p.pageHeight - p.placedHeight) * 0.5,
                   p.placedWidth, p.placedHeight, orientationMatrix(exifOrientation).c_str(), k);
        appendObject(document, page->tailText, g + 2,
                     format("%" PRIu64 " 0 obj\n<</Length %" PRIu64
                            " 0 R>>stream\n%sendstream\nendobj\n",
                            g + 2, g + 3, content.c_str()));
        // The stream's length is an object of its own. It counts only the content, whose last line
        // feed comes right before endstream.
        appendObject(document, page->tailText, g + 3,
                     format("%" PRIu64 " 0 obj\n%zu\nendobj\n", g + 3, content.size()));
        // The name Im with k must match the one drawn in the content stream.
        appendObject(document, page->tailText, g + 4,
                     format("%" PRIu64 " 0 obj\n<</ProcSet[/PDF/%s]/XObject<</Im%" PRId64
                            " %" PRIu64 " 0 R>>>>\nendobj\n",
                            g + 4, colour == JXJpeg2PDFColourGray ? "ImageB" : "ImageC", k, g));
    } catch (const std::bad_alloc&) {
        // The document stays as it was, and the run fails for want of memory: the image itself
        // is not at fault.
        delete page;
        // Shrinking needs no memory, so the rollback itself cannot fail. The counters and the page
        // list have not been touched yet.
        document->xrefSlots.resize(savedSlots);
        document->currentOffset = savedOffset;
        throw;
    }
    // From here on nothing can throw, so the numbers are taken and the page is linked only once it
    // is complete.
    document->nextObjectNumber += 5;
    document->imageCount += 1;
    document->pageCount += 1;
    if (document->lastPage)
        document->lastPage->next = page;
    else
        document->firstPage = page;
    document->lastPage = page;
    return 0;
}

} // namespace

JXJpeg2PDFPlacement JXJpeg2PDF_ComputePlacement(const JXJpeg2PDFDocument* document, uint64_t width,
                                                uint64_t height, JXPageOrientation orientation,
                                                JXScaleMethod scaleMethod, double xdpi, double ydpi,
                                                int pageHeightFromImage, int pageWidthFromImage) {
    // Natural size in points: 3000 pixels at 300 dpi are 720. The height and both densities must
    // be above zero, which addImage checks before calling.
    const double u = static_cast<double>(width) * 72.0 / xdpi;
    const double t = static_cast<double>(height) * 72.0 / ydpi;
    const double r = u / t;
    const double cw = document->contentWidth;
    const double ch = document->contentHeight;
    // Upright keeps the sheet's sides as given; otherwise they are swapped.
    bool upright;
    bool natural = false;
    if (orientation == JXPageOrientationPortrait) {
        upright = true;
    } else if (orientation != JXPageOrientationAuto) {
        // With automatic orientation and no scaling, a picture that fits the unturned sheet keeps
        // its natural size even if it is wider than tall.
        upright = false;
    } else if (scaleMethod == JXScaleMethodNone && u <= cw && t <= ch) {
        upright = true;
        natural = true;
    } else {
        // Otherwise the sheet follows the picture, and a square one stays upright.
        upright = u <= t;
    }
    const double W = upright ? cw : ch;
    const double H = upright ? ch : cw;
    double pw = u;
    double ph = t;
    auto fit = [&] {
        // Compares shapes to find the side that limits. With W 595, H 842 and a picture twice as
        // wide as tall, the width does: 595 by 297.5.
        if (W / H > r) {
            ph = H;
            pw = H * r;
        } else {
            pw = W;
            ph = W / r;
        }
    };
    // Fitting one side leaves the other unchecked, so the picture may reach past the content area
    // there.
    auto fitWidth = [&] {
        pw = W;
        ph = W / r;
    };
    auto fitHeight = [&] {
        ph = H;
        pw = H * r;
    };
    if (!natural) {
        switch (scaleMethod) {
        case JXScaleMethodFit:
            fit();
            break;
        case JXScaleMethodFitWidth:
            fitWidth();
            break;
        case JXScaleMethodFitHeight:
            fitHeight();
            break;
        // The reduce methods only shrink: a picture within the limits they test keeps its natural
        // size.
        case JXScaleMethodReduce:
            if (u > W || t > H)
                fit();
            break;
        case JXScaleMethodReduceWidth:
            if (u > W)
                fitWidth();
            break;
        case JXScaleMethodReduceHeight:
            if (t > H)
                fitHeight();
            break;
        // Without scaling the natural size stands, even when it is larger than the page.
        default:
            break;
        }
    }
    JXJpeg2PDFPlacement p;
    p.placedWidth = pw;
    p.placedHeight = ph;
    const double fullW = static_cast<double>(document->pageWidth);
    const double fullH = static_cast<double>(document->pageHeight);
    p.pageWidth = pageWidthFromImage ? pw + document->margin : (upright ? fullW : fullH);
    p.pageHeight = pageHeightFromImage ? ph + document->margin : (upright ? fullH : fullW);
    return p;
}

// Sizes and margin are in inches. Returns null for a size out of range, a margin that leaves no
// room, or lack of memory; otherwise the final write frees the document.
JXJpeg2PDFDocument* JXJpeg2PDF_BeginDocument(double pageWidth, double pageHeight, double margin) {
    // Written so that NaN fails too; the upper limit keeps the casts to whole points in range.
    if (!(pageWidth > 0) || !(pageHeight > 0) || pageWidth * 72 > 1e9 || pageHeight * 72 > 1e9)
        return nullptr;
    JXJpeg2PDFDocument* document = new (std::nothrow) JXJpeg2PDFDocument;
    if (!document)
        return nullptr;
    // Whole points, cut; the nudge keeps a size that is whole in points (a page of 1000 / 72
    // inches) from losing a point to rounding.
    document->pageWidth = static_cast<uint64_t>(pageWidth * 72 + 1e-6);
    document->pageHeight = static_cast<uint64_t>(pageHeight * 72 + 1e-6);
    document->margin = margin;
    // The margin is taken off on both sides: half an inch on a width of 595 points leaves 523.
    document->contentWidth = static_cast<double>(document->pageWidth) - 2 * 72 * margin;
    document->contentHeight = static_cast<double>(document->pageHeight) - 2 * 72 * margin;
    // A margin of half the page or more leaves nothing to place the image in.
    if (!(document->contentWidth > 0) || !(document->contentHeight > 0)) {
        delete document;
        return nullptr;
    }
    try {
        // Slot 0 is the head of the free list and slot 1 the page tree, whose offset is known only
        // at the end.
        document->xrefSlots.assign(2, 0);
        // The two bytes of 255 mark the file as binary for programs that guess from its first
        // bytes.
        document->headerText = format("%%PDF-1.4\n%%%cRerez2IVO by Tarnwick%c\n", 255, 255);
    } catch (const std::bad_alloc&) {
        delete document;
        return nullptr;
    }
    // Counting starts behind the header, which is the first thing written.
    document->currentOffset = static_cast<int64_t>(document->headerText.size());
    document->nextObjectNumber = 2;
    document->imageCount = 0;
    return document;
}

// The data must be a whole JPEG stream, as it is embedded unchanged. exifOrientation turns the
// picture on the page, not its data.
int JXJpeg2PDF_AddJpeg(JXJpeg2PDFDocument* document, unsigned long width, unsigned long height,
                       unsigned long size, const unsigned char* data, int colour,
                       JXPageOrientation orientation, JXScaleMethod scaleMethod, double xdpi,
                       double ydpi, int pageHeightFromImage, int pageWidthFromImage,
                       unsigned exifOrientation) {
    return addImage(document, true, width, height, size, data, colour, orientation, scaleMethod,
                    xdpi, ydpi, pageHeightFromImage, pageWidthFromImage, exifOrientation);
}

int JXJpeg2PDF_AddBmp(JXJpeg2PDFDocument* document, unsigned long width, unsigned long height,
                      unsigned long size, const unsigned char* data, int colour,
                      JXPageOrientation orientation, JXScaleMethod scaleMethod, double xdpi,
                      double ydpi, int pageHeightFromImage, int pageWidthFromImage) {
    // The last argument, 1, shows the rows as stored, so they must already run from top to bottom.
    return addImage(document, false, width, height, size, data, colour, orientation, scaleMethod,
                    xdpi, ydpi, pageHeightFromImage, pageWidthFromImage, 1);
}

// Closes the document and returns the size of the finished file in bytes, or 0 if it is null,
// already ended or memory ran out. The caller's date is rewritten in place.
int64_t JXJpeg2PDF_EndDocument(JXJpeg2PDFDocument* document, char* date, const char* title,
                               const char* author, const char* keywords, const char* subject,
                               const char* creator) {
    if (!document || document->ended)
        return 0;
    try {
        // The last objects are n for the metadata, n + 1 for Info and n + 2 for the catalog. After
        // one image n is 7, so these are 7, 8 and 9.
        const uint64_t n = document->nextObjectNumber;
        // Copied before rewriteDate changes the buffer: the XMP packet takes the date as passed
        // in, the Info dictionary the PDF form.
        std::string rawDate = date ? date : "";
        std::string packet;
        packet += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
        packet += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
        packet += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
        packet +=
            "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n";
        packet += "<dc:title>" + xmlEscape(title) + "</dc:title>\n";
        packet += "<dc:subject>" + xmlEscape(subject) + "</dc:subject>\n";
        packet += "<dc:creator>" + xmlEscape(creator) + "</dc:creator>\n";
        packet += "<dc:date>" + xmlEscape(rawDate.c_str()) + "</dc:date>\n";
        packet += "</rdf:Description>\n";
        packet += "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\">\n";
        packet += "<xmp:CreateDate>" + xmlEscape(rawDate.c_str()) + "</xmp:CreateDate>\n";
        packet += "<xmp:CreatorTool>" + xmlEscape(creator) + "</xmp:CreatorTool>\n";
        packet += "<xmp:MetadataDate>" + xmlEscape(rawDate.c_str()) + "</xmp:MetadataDate>\n";
        packet += "</rdf:Description>\n";
        packet += "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\">\n";
        packet += "<pdf:Keywords>" + xmlEscape(keywords) + "</pdf:Keywords>\n";
        packet += "<pdf:PDFVersion>1.4</pdf:PDFVersion>\n";
        packet += "<pdf:Producer>" + xmlEscape(kProducer) + "</pdf:Producer>\n";
        packet += "</rdf:Description>\n";
        packet += "</rdf:RDF>\n";
        packet += "</x:xmpmeta>\n";
        packet += "<?xpacket end=\"r\"?>\n";

        std::string& out = document->trailerText;
        out.clear();
        // The packet is joined on instead of being formatted, so a percent sign in a title is
        // plain text. Its size is the stream length.
        appendObject(document, out, n,
                     format("%" PRIu64
                            " 0 obj\n<</Type/Metadata /Subtype/XML /Length %zu>>\nstream\n",
                            n, packet.size()) +
                         packet + "endstream\nendobj\n");

        // Must follow the packet and precede pdfDate, which reads the changed buffer.
        rewriteDate(date);
        std::string pdfDate = infoString((std::string("D:") + (date ? date : "")).c_str());
        appendObject(document, out, n + 1,
                     format("%" PRIu64 " 0 obj\n<<\n", n + 1) + "/Title " + infoString(title) +
                         "\n/Author " + infoString(author) + "\n/Keywords " + infoString(keywords) +
                         "\n/Subject " + infoString(subject) + "\n/Producer " +
                         infoString(kProducer) + "\n/Creator " + infoString(creator) +
                         "\n/CreationDate " + pdfDate + "\n/ModDate " + pdfDate + "\n>>\nendobj\n");
        appendObject(document, out, n + 2,
                     format("%" PRIu64 " 0 obj\n<</Type/Catalog /Pages 1 0 R /Metadata %" PRIu64
                            " 0 R>>\nendobj\n",
                            n + 2, n));
        // Each page is listed by the number it was given, as in "3 0 R 8 0 R" for two images.
        std::string kids;
        for (JXJpeg2PDFPage* p = document->firstPage; p; p = p->next)
            kids += format("%" PRId64 " 0 R ", p->pageObjectNumber);
        if (kids.size() > 1 && kids.back() == ' ')
            kids.pop_back();
        // Object 1 comes last in the file though its number is lowest, since its list needs all
        // the pages; the table lets objects stand in any order.
        appendObject(document, out, 1,
                     format("1 0 obj\n<</Type/Pages /Kids [%s] /Count %" PRIu64 ">>\nendobj\n",
                            kids.c_str(), document->pageCount));

        // The position of the word xref, which startxref has to repeat so that readers can find
        // the table.
        const int64_t x = document->currentOffset;
        // The count includes entry 0: with n at 7 there are objects 0 to 9, so 10 entries.
        std::string xref = format("xref\n0 %" PRIu64 "\n", n + 3);
        // Entries must be exactly 20 bytes, which is why a space stands before each line feed.
        xref += format("%010d 65535 f \n", 0);
        // All these slots are set by now: the images fill 2 to n - 1 and this method has written 1
        // and n to n + 2.
        for (uint64_t i = 1; i < n + 3; ++i)
            xref += format("%010" PRId64 " 00000 %c \n", document->xrefSlots[i], 'n');
        xref +=
            format("trailer\n<</Root %" PRIu64 " 0 R /Info %" PRIu64 " 0 R /Size %" PRIu64 ">>\n",
                   n + 2, n + 1, n + 3);
        xref += format("startxref\n%" PRId64 "\n%%%%EOF\n", x);
        out += xref;
        document->currentOffset += static_cast<int64_t>(xref.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Set only after success; it bars further images and a second ending.
    document->ended = true;
    return document->currentOffset;
}

// Writes the parts in the order their offsets were counted and frees everything, whatever happens,
// so the document must not be used afterwards. Returns 0 only if every write went through. The
// file is neither flushed nor closed here.
int JXJpeg2PDF_GetFinalDocumentAndCleanup(JXJpeg2PDFDocument* document, FILE* file) {
    if (!document)
        return 1;
    // A null file counts as failed from the start, which makes this a plain way to discard a
    // document.
    bool ok = file != nullptr;
    auto put = [&](const void* bytes, size_t n) {
        // After the first short write ok stays false and nothing more is written, but the loop
        // goes on to free the pages.
        if (ok && n > 0 && fwrite(bytes, 1, n, file) != n)
            ok = false;
    };
    put(document->headerText.data(), document->headerText.size());
    for (JXJpeg2PDFPage* p = document->firstPage; p;) {
        put(p->headText.data(), p->headText.size());
        put(p->data.data(), p->data.size());
        put(p->tailText.data(), p->tailText.size());
        // The link is read before the page that holds it is deleted.
        JXJpeg2PDFPage* next = p->next;
        delete p;
        p = next;
    }
    put(document->trailerText.data(), document->trailerText.size());
    delete document;
    return ok ? 0 : 1;
}
