/*
 * Turns a text file into one page of the output document. processTextFile reads the file in
 * blocks, cuts it into lines and feeds each as a paragraph to a single section;
 * writePageWithXMLWriter then writes a bookmark for the page followed by its sections, so it has
 * to come after processTextFile. Separate helpers round page margins to fixed steps and adjust
 * font names and language on the runs in allRunTextArray. There the language is chosen from a
 * sample of the text and then handed to each run.
 */
#include "tools/JXText2DocxPage.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "foundation/jx_utf8.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXText2DocxUtilities.h"
#include "tools/JXText2DocxDocument.h"
#include "tools/JXText2DocxPageSection.h"
#include "tools/JXText2DocxRun.h"
#include "tools/JXToolsStop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Bytes of one read; a longer line continues in the next paragraph.
constexpr int kLineBufferSize = 10024;

// Length of an incomplete UTF-8 sequence at the end of the bytes (0 when the last sequence is
// complete or the bytes are not UTF-8 there), so a cut never splits a character.
size_t incompleteTail(const char* data, size_t n) {
    // Steps back over continuation bytes to the lead byte and compares the length it announces
    // with the bytes present. A text ending in E4 BD gives 2, because E4 announces three bytes;
    // with the third byte there the result is 0. Four continuation bytes in a row are not valid
    // UTF-8 and also give 0.
    size_t back = 0;
    while (back < n && back < 4) {
        unsigned char c = (unsigned char)data[n - 1 - back];
        if ((c & 0xC0) != 0x80) {
            size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return need > back + 1 && c >= 0xC0 ? back + 1 : 0;
        }
        back++;
    }
    return 0;
}

// The lines of a text, each without its line end: a line ends at LF, at CR-LF, and at a lone
// CR, the line end of old Mac text. A line longer than kLineBufferSize - 1 bytes comes in
// pieces of that length that never split a UTF-8 character; a piece that ends exactly at a
// line end is not followed by an empty one.
class LineReader {
public:
    explicit LineReader(FILE* file) : file_(file) {}

    // The next piece into out; false at the end of the text.
    bool next(std::string* out) {
        std::string& piece = *out;
        // The piece starts with the bytes held back from the previous cut, and whatever the caller
        // left in the string is dropped.
        piece.swap(carry_);
        carry_.clear();
        const size_t limit = kLineBufferSize - 1;
        for (;;) {
            if (at_ == size_ && !fill()) {
                // The last line has no line end; a text ending in one has no line after it.
                cut_ = false;
                return !piece.empty();
            }
            // The flag outlives a block, so a CR at the end of one block and the LF at the start
            // of the next still count as one line end.
            if (skipLF_) {
                skipLF_ = false;
                if (block_[at_] == '\n') {
                    ++at_;
                    continue;
                }
            }
            // Up to the next line end, or as much of the line as the piece has room for.
            size_t end = at_;
            // Bounded by the bytes left in the block and by the space left in the piece, so the
            // piece can reach the limit of 10023 bytes but never pass it.
            const size_t room = std::min(size_ - at_, limit - piece.size());
            while (end < at_ + room && block_[end] != '\n' && block_[end] != '\r') {
                ++end;
            }
            piece.append(block_ + at_, end - at_);
            at_ = end;
            // Tested before the length limit: a line of exactly 10023 bytes whose line end is
            // already in the block is a finished line, not a cut one.
            if (at_ < size_ && (block_[at_] == '\n' || block_[at_] == '\r')) {
                skipLF_ = block_[at_] == '\r';
                ++at_;
                // The line end right after a cut ends the cut line, which is out already.
                if (piece.empty() && cut_) {
                    cut_ = false;
                    continue;
                }
                cut_ = false;
                return true;
            }
            if (piece.size() == limit) {
                size_t keep = incompleteTail(piece.data(), piece.size());
                // Holding back the whole piece would return nothing and carry the same bytes
                // forever. At most three bytes are held back, so this matters only if the limit is
                // made that small.
                if (keep == piece.size()) {
                    keep = 0;
                }
                carry_.assign(piece, piece.size() - keep, keep);
                piece.resize(piece.size() - keep);
                cut_ = true;
                return true;
            }
        }
    }

    bool failed() const { return ferror(file_) != 0; }

private:
    // A read error and the end of the file both give 0 bytes here; failed() tells them apart
    // afterwards. Position and size are then both 0, so a further call simply tries to read again.
    bool fill() {
        size_ = fread(block_, 1, sizeof(block_), file_);
        at_ = 0;
        return size_ > 0;
    }

    FILE* file_;
    char block_[65536];
    size_t at_ = 0, size_ = 0;
    std::string carry_;   // the start of a character cut at the piece's end
    bool skipLF_ = false; // a CR ended the last line: an LF right after it belongs to it
    bool cut_ = false;    // the last piece was cut at the limit, inside its line
};

} // namespace

JXText2DocxPage::JXText2DocxPage()
    : JXText2DocxPage(JXSizeZero, JXText2DocxUtilities::defaultPageMarginProperty(),
                      JXTransformIdentity, 0, 0, false, false) {}

JXText2DocxPage::JXText2DocxPage(JXSize size, JXDocx_PgMar margins, JXTransform transform,
                                 int index, int number, bool firstPage, bool lastPage) {
    allRunTextArray = new JXArray();
    pageSectionArray = new JXArray();
    language = new JXString(-1, "en-US");
    pageBordersCount = 0;
    pageBorders = JXText2DocxUtilities::defaultPageBordersNone();
    // The hidden default record is assigned whole, so enabled, type, size and margins must be set
    // after it.
    sectProperty = JXText2DocxUtilities::defaultSectPropertyHidden();
    sectProperty.enabled = true;
    sectProperty.type = JXDocx_PPr_SectType_Continuous;
    sectProperty.pgSz = JXDocx_PgSz{size.width, size.height};
    sectProperty.pgMar = margins;
    pageTransform = transform;
    pageIndex = index;
    pageNumber = number;
    isDocumentFirstPage = firstPage;
    isDocumentLastPage = lastPage;
}

JXText2DocxPage::~JXText2DocxPage() {
    pageSectionArray->release();
    allRunTextArray->release();
    language->release();
    // The page does not own the document, so the pointer is dropped without a release.
    document = nullptr;
}

// Carries over the geometry, the borders and the section record. The sections and run texts are
// not copied, and the language is the constructor's en-US.
JXObject* JXText2DocxPage::copy() {
    auto* p = new JXText2DocxPage(JXSize{sectProperty.pgSz.width, sectProperty.pgSz.height},
                                  sectProperty.pgMar, pageTransform, pageIndex, pageNumber,
                                  isDocumentFirstPage, isDocumentLastPage);
    p->pageBordersCount = pageBordersCount;
    p->pageBorders = pageBorders;
    p->sectProperty = sectProperty;
    return p;
}

JXText2DocxPage* JXText2DocxPage::retain() {
    JXObject::retain();
    return this;
}

const char* JXText2DocxPage::idClassName() {
    return "P15JXText2DocxPage";
}
const char* JXText2DocxPage::className() {
    return "JXText2DocxPage";
}

bool JXText2DocxPage::processTextFile(char* path, JXDocx_RPr rPr, JXDocx_PPr pPr, int columnCount,
                                      const long* stop) {
    // Earlier sections are discarded, so a second call replaces the page's content instead of
    // adding to it.
    pageSectionArray->release();
    pageSectionArray = new JXArray();
    auto* section = new JXText2DocxPageSection(sectProperty);
    section->page = this;
    section->sectionArea = 0;
    section->isDocumentFirstPage = isDocumentFirstPage;
    section->isDocumentLastPage = isDocumentLastPage;
    // The page has just this one section, which is therefore both its head and its foot.
    section->isPageHeadSection = true;
    section->isPageFootSection = true;
    section->setupPageWithColumNumber(columnCount);
    if (document != nullptr) {
        section->streamFirstColumnTo(document->newBodyFragmentWriter((int)pageNumber, "body"));
    }

    bool ok = true;
    FILE* file = path != nullptr ? jx_fopen_utf8(path, "rb") : nullptr;
    if (file != nullptr) {
        LineReader lines(file);
        const JXRect frame = {{0, 0}, {1, 1}};
        bool firstPiece = true;
        bool stopped = false;
        std::string piece;
        // The stop is tested before each read, so a stopped run takes no further line. The result
        // is then false, as after a read error, but the section with the lines read so far is
        // still added and its objects are created.
        while (!(stopped = JXToolsStopRequested(stop)) && lines.next(&piece)) {
            // A byte-order mark is no text of the first line.
            if (firstPiece && piece.compare(0, 3, "\xEF\xBB\xBF") == 0) {
                piece.erase(0, 3);
            }
            firstPiece = false;
            JXString* text = new JXString((long)piece.size(), piece.data());
            section->addParagraphToColumWithText(text, rPr, pPr, frame, 0);
            text->release();
        }
        ok = !lines.failed() && !stopped;
        fclose(file);
    }
    pageSectionArray->addObject(section);
    section->release();
    createXMLObjects();
    return ok;
}

void JXText2DocxPage::createXMLObjects() {
    for (long i = 0; i < pageSectionArray->count; i++) {
        if (auto* s =
                dynamic_cast<JXText2DocxPageSection*>(pageSectionArray->objectAtIndex((int)i))) {
            s->createXMLObjects();
        }
    }
}

void JXText2DocxPage::writePageWithXMLWriter(JXXMLFileWriter* writer) {
    // Written ahead of the sections, so the bookmark marks the start of the page.
    writePDFPageBookmark(writer);
    for (long i = 0; i < pageSectionArray->count; i++) {
        if (auto* s =
                dynamic_cast<JXText2DocxPageSection*>(pageSectionArray->objectAtIndex((int)i))) {
            s->writeWithXMLWriter(writer);
        }
    }
}

// Start and end are paired by their id and enclose nothing, so the bookmark marks a point. Page 7
// gets id 7 and name 7; as Word expects bookmark ids to be unique, each page of a document needs
// its own number.
void JXText2DocxPage::writePDFPageBookmark(JXXMLFileWriter* writer) {
    char* w = gl_namespace_xmlns_w;
    writer->writeStartElementWithNamespace(w, const_cast<char*>("bookmarkStart"));
    writer->writeAttributeWithNamespace(w, const_cast<char*>("id"), "%ld", (long)pageNumber);
    writer->writeAttributeWithNamespace(w, const_cast<char*>("name"), "%ld", (long)pageNumber);
    writer->writeEndElement();
    writer->writeStartElementWithNamespace(w, const_cast<char*>("bookmarkEnd"));
    writer->writeAttributeWithNamespace(w, const_cast<char*>("id"), "%ld", (long)pageNumber);
    writer->writeEndElement();
}

// Rounds small margins up to a whole number and larger ones down to 36, 72 or 144: 20.3 gives 21,
// 50 gives 36, 100 gives 72. The limits sit a quarter below each step, so 71.75 already counts as
// 72.
float JXText2DocxPage::PageMarginStepValue(float value) {
    if (value < 35.75f) {
        return std::ceil(value);
    }
    if (value < 71.75f) {
        return 36;
    }
    if (value < 143.75f) {
        return 72;
    }
    return 144;
}

// Steps each margin, evens out opposite sides, then caps the result at the measured values so it
// never takes space from the content. Left 80 and right 50 step to 72 and 36 and both become 36;
// top 100 and bottom 75 both become 72.
JXDocx_PgMar JXText2DocxPage::bestPgMarWithMaxPGMar(JXDocx_PgMar m) {
    JXDocx_PgMar r = JXText2DocxUtilities::defaultPageMarginProperty();
    r.top = PageMarginStepValue(m.top);
    r.right = PageMarginStepValue(m.right);
    r.bottom = PageMarginStepValue(m.bottom);
    r.left = PageMarginStepValue(m.left);
    float side = std::min(r.left, r.right);
    if (side > 35.75f) {
        r.left = r.right = side;
    }
    // Top and bottom are evened out only when both reach the 72 step. With top 100 and bottom 40
    // they stay 72 and 36.
    float head = std::min(r.top, r.bottom);
    if (head > 71.75f) {
        r.top = r.bottom = head;
    }
    r.top = std::min(r.top, m.top);
    r.bottom = std::min(r.bottom, m.bottom);
    r.left = std::min(r.left, m.left);
    r.right = std::min(r.right, m.right);
    // Makes the sides equal for narrow margins too: left 20.3 and right 90 step to 21 and 72, are
    // capped to 20.3 and 72, and both end at 20.3.
    float smaller = std::min(m.left, m.right);
    r.left = std::min(r.left, smaller);
    r.right = std::min(r.right, smaller);
    // The header distance is kept just inside a margin of 36 or more. A measured top of 35.8 steps
    // to 36 but is capped back to 35.8, so the default distance stays.
    if (r.top >= 36) {
        r.header = 35.4f;
    }
    if (r.bottom >= 36) {
        r.footer = 35.4f;
    }
    return r;
}

void JXText2DocxPage::updateAllPDFScanIndex() {
    // The first update gets an array of its own, so changes to that array's order or length cannot
    // affect allRunTextArray, which the second update works on.
    auto* copy = new JXArray(allRunTextArray);
    JXText2DocxRun::UpdateRunArrayPDFScanIndex(copy);
    copy->release();
    JXText2DocxRunText::UpdateRunTextArrayPDFScanIndex(allRunTextArray);
}

void JXText2DocxPage::optimizeAllRunTextPropertyIfNeed(bool replaceFonts) {
    // Has to run before the loop, because it also chooses the language that the loop gives to each
    // run.
    if (replaceFonts) {
        _localizedFontNameReplaceIfNeed();
    }
    for (long i = 0; i < allRunTextArray->count; i++) {
        auto* run = dynamic_cast<JXText2DocxRunText*>(allRunTextArray->objectAtIndex((int)i));
        if (run == nullptr) {
            continue;
        }
        // An empty language leaves the run's own in place. The retain comes before the release
        // because the run may already hold this same string.
        if (language != nullptr && language->byteLength > 0) {
            language->retain();
            if (run->language != nullptr) {
                run->language->release();
            }
            run->language = language;
        }
        run->optimizePropertyAtStart(replaceFonts);
    }
}

int JXText2DocxPage::_localizedFontNameReplaceIfNeed() {
    auto setLanguage = [this](const char* tag) {
        language->release();
        language = new JXString(-1, tag);
    };
    if (allRunTextArray == nullptr) {
        setLanguage("en-US");
        return 0;
    }
    long n = allRunTextArray->count;
    // Samples whole runs from the start until more than 20 characters are gathered, then the same
    // from the end, instead of scanning all the text. Runs of 15, 10 and 30 characters put the
    // first two in head.
    JXString* head = _JXString(0L, "");
    for (long i = 0; i < n && head->length() <= 20; i++) {
        if (auto* r = dynamic_cast<JXText2DocxRunText*>(allRunTextArray->objectAtIndex((int)i))) {
            head->appendString(r->Text);
        }
    }
    JXString* tail = _JXString(0L, "");
    for (long i = n - 1; i >= 1 && tail->length() <= 20; i--) {
        if (auto* r = dynamic_cast<JXText2DocxRunText*>(allRunTextArray->objectAtIndex((int)i))) {
            // Going backwards, each run is put in front, so the tail keeps its reading order.
            // Index 0 is left to head.
            tail->insertStringAtIndex(r->Text, 0);
        }
    }
    bool fullWidth = head->isHaveChar_FullWidthMore() || tail->isHaveChar_FullWidthMore();
    bool simplified = head->isHaveChar_ChineseSimplified() || tail->isHaveChar_ChineseSimplified();
    if (fullWidth && simplified) {
        auto* fonts = new JXDictionary();
        // The second argument is the key: a run whose replacement font is Courier is looked up
        // under that name and given Simsun.
        fonts->setObjectForKey("Simsun", "Courier");
        fonts->setObjectForKey("SimHei", "Consolas");
        fonts->setObjectForKey("Microsoft YaHei", "Arial");
        fonts->setObjectForKey("Microsoft YaHei", "Arial Unicode");
        fonts->setObjectForKey("Microsoft YaHei", "Arial Unicode MS");
        _localizedFontNameReplace(fonts);
        fonts->release();
        setLanguage("zh-CN");
    } else if (fullWidth) {
        setLanguage("");
    } else {
        setLanguage("en-US");
    }
    return 1;
}

void JXText2DocxPage::_localizedFontNameReplace(JXDictionary* fonts) {
    for (long i = 0; fonts != nullptr && i < allRunTextArray->count; i++) {
        auto* run = dynamic_cast<JXText2DocxRunText*>(allRunTextArray->objectAtIndex((int)i));
        if (run == nullptr) {
            continue;
        }
        JXDocx_RPr& r = run->rProperty;
        // A run whose replacement name equals its original font name is left alone, even when the
        // table has an entry for it.
        if (strcmp(r.fontNames[0], r.replaceFontNames[0]) == 0) {
            continue;
        }
        auto* found = dynamic_cast<JXString*>(fonts->objectForKey(r.replaceFontNames[0]));
        if (found == nullptr) {
            continue;
        }
        // Falls back to Arial when the font check does not find the mapped name. The match uses
        // only the first slot, but the chosen name then fills all of them.
        const char* name = JXPDFFontUtilities::SystemFont_IsFontNameExist(found, true)
                               ? found->UTF8String()
                               : "Arial";
        for (auto& slot : r.replaceFontNames) {
            slot = name;
        }
    }
}
