/*
 * Builds the tables of the workbook's style part and writes them out as XML. The constructor seeds
 * the default entries; cell-building code then registers fonts, number formats and cell formats,
 * and gets back the number a cell or another table uses to refer to the entry. For fonts and cell
 * formats that number is the position in the list, so entries may be appended but not moved or
 * removed. Each collect method searches and appends under its list's own lock. The writers take no
 * lock, so collecting must be finished before writing starts.
 */
#include "excel/JXExcelStyle.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelUtilities.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Custom ids are handed out from here upwards. The Text format below is built into spreadsheet
// applications, so cells can name its id without an entry in numFmts.
constexpr int kFirstCustomNumberFormatId = 176;
constexpr int kTextNumberFormatId = 49;
constexpr double kFontSizeTolerance = 0.1;

// Cuts text that is too long and still terminates it: a 40-byte patternType keeps at most 39
// characters. A null source becomes an empty string, which the alignment writers treat as "leave
// the attribute out".
void copyText(char* dst, size_t size, const char* src) {
    snprintf(dst, size, "%s", src ? src : "");
}
} // namespace

// Values outside the enum fall into the default case and give "left". The results are string
// literals, so callers don't free them.
const char* JXExcel_Xf_Alignment_HorizontalString(JXExcel_Xf_Alignment_Horizontal h) {
    switch (h) {
    case JXExcel_Xf_Alignment_Horizontal_Center:
        return "center";
    case JXExcel_Xf_Alignment_Horizontal_Right:
        return "right";
    default:
        return "left";
    }
}

// Fills the buffer from its end, because the last letter comes out first. Letters run from 1 to 26
// with no zero digit, hence the n - 1 in both steps. For 28, 27 % 26 = 1 gives 'B' and n becomes
// 27 / 26 = 1, which gives 'A': "AB".
JXString* JXExcel_ConvertColmun2Letter(int column) {
    if (column < 1)
        column = 1;
    // Ample room: the largest 32-bit int needs only seven letters.
    char letters[16];
    int pos = (int)sizeof(letters) - 1;
    letters[pos] = 0;
    unsigned n = (unsigned)column;
    while (n > 0 && pos > 0) {
        letters[--pos] = (char)('A' + (n - 1) % 26);
        n = (n - 1) / 26;
    }
    return _JXString("%s", letters + pos);
}

// Starts from the default alignment so that indent and readingOrder have defined values, then
// replaces the three settings passed in. A null name is stored as an empty string, and its
// attribute is then not written.
JXExcel_Xf_Alignment JXExcel_CreateExcelXFAlignment(const char* horizontal, const char* vertical,
                                                    bool wrap) {
    JXExcel_Xf_Alignment a = JXExcelStyleXf::defaultXf().alignment;
    copyText(a.horizontal, sizeof(a.horizontal), horizontal);
    copyText(a.vertical, sizeof(a.vertical), vertical);
    a.wrapText = wrap;
    return a;
}

bool JXExcel_IsEqualAlignment(const JXExcel_Xf_Alignment& a, const JXExcel_Xf_Alignment& b) {
    return strcmp(a.horizontal, b.horizontal) == 0 && strcmp(a.vertical, b.vertical) == 0 &&
           a.wrapText == b.wrapText && a.readingOrder == b.readingOrder;
}

bool JXExcel_IsEqualFont(const JXExcel_Font& a, const JXExcel_Font& b) {
    return std::fabs(a.size - b.size) <= kFontSizeTolerance && strcmp(a.name, b.name) == 0;
}

// formatCode is never null: it is either a retained reference or a new empty string. The
// destructor and the comparison in collectNumberFormat rely on that.
JXExcelStyleNumFmt::JXExcelStyleNumFmt(int32_t id, JXString* code)
    : numFmtId(id), formatCode(code ? code->retain() : new JXString(0L, "")) {}
JXExcelStyleNumFmt::~JXExcelStyleNumFmt() {
    formatCode->release();
}

// The font struct is copied by value and color is always this object's own instance. That is why
// the destructor, isEqualToFont and writeFonts use color without a null check.
JXExcelStyleFont::JXExcelStyleFont(const JXExcel_Font& f, JXColor* c)
    : font(f), color(c ? new JXColor(c) : new JXColor(0, 0, 0, 255)) {}
JXExcelStyleFont::~JXExcelStyleFont() {
    color->release();
}

bool JXExcelStyleFont::isEqualToFont(JXExcelStyleFont* other) {
    return other && JXExcel_IsEqualFont(font, other->font) && color->isEqual(other->color) &&
           font.bold == other->font.bold && font.italic == other->font.italic;
}

JXExcelStyleFill::JXExcelStyleFill(const char* pattern) {
    copyText(patternType, sizeof(patternType), pattern);
}
// fgColor stays null for plain patterns. When set, the fill owns one reference to it, which
// whoever assigns the member has to provide.
JXExcelStyleFill::~JXExcelStyleFill() {
    if (fgColor)
        fgColor->release();
}

// The braces zero all ids and apply flags, so an untouched xf refers to font 0, fill 0, border 0
// and style xf 0, the entries that the JXExcelStyle constructor seeds.
JXExcel_Xf JXExcelStyleXf::defaultXf() {
    JXExcel_Xf x{};
    copyText(x.alignment.vertical, sizeof(x.alignment.vertical), "center");
    copyText(x.alignment.horizontal, sizeof(x.alignment.horizontal), "left");
    x.alignment.indent = 0;
    x.alignment.wrapText = true;
    return x;
}
JXExcelStyleXf::JXExcelStyleXf() : xf(defaultXf()) {}

// Seeds entry 0 of each list that an xf can point to, so default ids always resolve. After each
// addObject the local reference is released, which leaves the list holding the object.
JXExcelStyle::JXExcelStyle() {
    auto* font = new JXExcelStyleFont(JXExcelUtilities::defaultExcelFont(), nullptr);
    fonts.addObject(font);
    font->release();
    // SpreadsheetML reserves the first two fills for "none" and "gray125", in this order. Other
    // fills have to come after them.
    for (const char* pattern : {"none", "gray125"}) {
        auto* fill = new JXExcelStyleFill(pattern);
        fills.addObject(fill);
        fill->release();
    }
    auto* border = new JXExcelStyleBorder();
    borders.addObject(border);
    border->release();
    for (JXArray* list : {&cellStyleXfs, &cellXfs}) {
        auto* xf = new JXExcelStyleXf();
        xf->xf.applyAlignment = true;
        list->addObject(xf);
        xf->release();
    }
}

JXExcelStyle::~JXExcelStyle() = default;

// Returns the id stored in the entry, not its position in the list, because cells refer to number
// formats by id. Codes match only when their text is identical.
int JXExcelStyle::collectNumberFormat(JXString* code) {
    if (!code)
        return -1;
    // Held across both the search and the append; otherwise two threads could add the same code
    // twice or pick the same id.
    std::lock_guard<std::mutex> guard(numFmtLock);
    for (int i = 0; i < (int)numFmts.count; ++i) {
        auto* f = static_cast<JXExcelStyleNumFmt*>(numFmts.objectAtIndex(i));
        if (strcmp(f->formatCode->UTF8String(), code->UTF8String()) == 0)
            return f->numFmtId;
    }
    int id = kFirstCustomNumberFormatId;
    // Looks for the lowest unused id from 176. With 176 taken, the first pass moves id on to 177;
    // the second finds it free and breaks before the ++id, so 177 is used.
    for (bool used = true; used; ++id) {
        used = false;
        for (int i = 0; i < (int)numFmts.count && !used; ++i)
            used = static_cast<JXExcelStyleNumFmt*>(numFmts.objectAtIndex(i))->numFmtId == id;
        if (!used)
            break;
    }
    auto* f = new JXExcelStyleNumFmt(id, code);
    numFmts.addObject(f);
    f->release();
    return id;
}

// The returned position serves as fontId in collectCellXfs. The first match wins, so a font within
// the size tolerance of an earlier one takes over that entry's size. On a match the passed font is
// not stored; the caller keeps its own reference either way.
int JXExcelStyle::collectStyleFonts(JXExcelStyleFont* font) {
    if (!font)
        return -1;
    std::lock_guard<std::mutex> guard(fontLock);
    for (int i = 0; i < (int)fonts.count; ++i)
        if (static_cast<JXExcelStyleFont*>(fonts.objectAtIndex(i))->isEqualToFont(font))
            return i;
    fonts.addObject(font);
    return (int)fonts.count - 1;
}

int JXExcelStyle::getFillIdWithCellFrame(JXRect frame) {
    // With fill collection switched off, a cell gets fill 0, the "none" pattern from the
    // constructor.
    if (!JXExcelManager::SharedInstance()->isNeedCollectFills())
        return 0;
    std::lock_guard<std::mutex> guard(fillLock);
    for (int i = 0; i < (int)fills.count; ++i) {
        auto* f = static_cast<JXExcelStyleFill*>(fills.objectAtIndex(i));
        if (!JXRectIsEmpty(f->frame) && !JXRectIsEmpty(JXRectIntersection(f->frame, frame)))
            return i + 1;
    }
    return 0;
}

// Returns the position of a matching cell format or appends a new one. borderId and xfId are not
// compared, since the entries made here leave both at 0. Code that starts to set them must add
// them to the comparison, or different formats would be merged.
int JXExcelStyle::collectCellXfs(int numFmtId, int fontId, int fillId,
                                 const JXExcel_Xf_Alignment& align) {
    std::lock_guard<std::mutex> guard(cellXfLock);
    for (int i = 0; i < (int)cellXfs.count; ++i) {
        const JXExcel_Xf& x = static_cast<JXExcelStyleXf*>(cellXfs.objectAtIndex(i))->xf;
        if (x.numFmtId == numFmtId && x.fontId == fontId && x.fillId == fillId &&
            JXExcel_IsEqualAlignment(x.alignment, align))
            return i;
    }
    auto* xf = new JXExcelStyleXf();
    xf->xf.numFmtId = numFmtId;
    xf->xf.fontId = fontId;
    xf->xf.fillId = fillId;
    xf->xf.applyAlignment = true;
    xf->xf.alignment = align;
    cellXfs.addObject(xf);
    xf->release();
    return (int)cellXfs.count - 1;
}

// Must not take cellXfLock itself: the overload it calls locks it, and std::mutex can't be locked
// twice by one thread.
int JXExcelStyle::collectCellXfs(int fontId, const char* horizontal, const char* vertical,
                                 int readingOrder) {
    JXExcel_Xf_Alignment align = JXExcel_CreateExcelXFAlignment(horizontal, vertical, false);
    align.readingOrder = readingOrder;
    return collectCellXfs(kTextNumberFormatId, fontId, 0, align);
}

// Casts away const so that literals and const strings fit the writer's char* parameters.
#define S(x) (char*)(x)

void JXExcelStyle::writeNumFmts(JXXMLFileWriter* w) {
    // The constructor adds no number formats, so a workbook without custom ones gets no numFmts
    // element at all.
    if (numFmts.count == 0)
        return;
    w->writeStartElement(S("numFmts"));
    w->writeAttribute(S("count"), "%d", (int)numFmts.count);
    for (int i = 0; i < (int)numFmts.count; ++i) {
        auto* f = static_cast<JXExcelStyleNumFmt*>(numFmts.objectAtIndex(i));
        w->writeStartElement(S("numFmt"));
        w->writeAttribute(S("numFmtId"), "%d", f->numFmtId);
        w->writeAttribute(S("formatCode"), S(f->formatCode->UTF8String()));
        w->writeEndElement();
    }
    w->writeEndElement();
}

void JXExcelStyle::writeFonts(JXXMLFileWriter* w) {
    if (fonts.count == 0)
        return;
    w->writeStartElement(S("fonts"));
    w->writeAttribute(S("count"), "%d", (int)fonts.count);
    for (int i = 0; i < (int)fonts.count; ++i) {
        auto* f = static_cast<JXExcelStyleFont*>(fonts.objectAtIndex(i));
        w->writeStartElement(S("font"));
        w->writeStartElement(S("sz"));
        w->writeAttribute(S("val"), "%0.0f", f->font.size);
        w->writeEndElement();
        w->writeStartElement(S("color"));
        // The rgb attribute holds alpha first, so "FF" marks the colour as fully opaque.
        w->writeAttribute(S("rgb"), "FF%s", f->color->rgbHexChars());
        w->writeEndElement();
        w->writeStartElement(S("name"));
        // An empty font name is replaced, so the name element always has a value.
        w->writeAttribute(S("val"), S(f->font.name[0] ? f->font.name : "Arial"));
        w->writeEndElement();
        w->writeStartElement(S("b"));
        w->writeAttribute(S("val"), "%d", f->font.bold ? 1 : 0);
        w->writeEndElement();
        w->writeStartElement(S("i"));
        w->writeAttribute(S("val"), "%d", f->font.italic ? 1 : 0);
        w->writeEndElement();
        w->writeEndElement();
    }
    w->writeEndElement();
}

void JXExcelStyle::writeFills(JXXMLFileWriter* w) {
    if (fills.count == 0)
        return;
    w->writeStartElement(S("fills"));
    w->writeAttribute(S("count"), "%d", (int)fills.count);
    for (int i = 0; i < (int)fills.count; ++i) {
        auto* f = static_cast<JXExcelStyleFill*>(fills.objectAtIndex(i));
        w->writeStartElement(S("fill"));
        w->writeStartElement(S("patternFill"));
        w->writeAttribute(S("patternType"), S(f->patternType));
        // The two seeded patterns have no colour and are written with patternType alone.
        if (f->fgColor) {
            w->writeStartElement(S("fgColor"));
            w->writeAttribute(S("rgb"), "FF%s", f->fgColor->rgbHexChars());
            w->writeEndElement();
        }
        w->writeEndElement(S("patternFill"));
        w->writeEndElement(S("fill"));
    }
    w->writeEndElement();
}

void JXExcelStyle::writeBorders(JXXMLFileWriter* w) {
    if (borders.count == 0)
        return;
    // The order is the one SpreadsheetML prescribes for the children of border, and it also
    // indexes the style and color arrays of JXExcelStyleBorder. Changing one means changing both.
    static const char* const kSides[5] = {"left", "right", "top", "bottom", "diagonal"};
    w->writeStartElement(S("borders"));
    w->writeAttribute(S("count"), "%d", (int)borders.count);
    for (int i = 0; i < (int)borders.count; ++i) {
        auto* b = static_cast<JXExcelStyleBorder*>(borders.objectAtIndex(i));
        w->writeStartElement(S("border"));
        for (int s = 0; s < 5; ++s) {
            // The side's element is written even when nothing is set, so the seeded border comes
            // out as five empty elements.
            w->writeStartElement(S(kSides[s]));
            if (b->style[s][0])
                w->writeAttribute(S("style"), S(b->style[s]));
            if (b->color[s][0]) {
                w->writeStartElement(S("color"));
                // Unlike font and fill colours, this text is written as stored, so it must already
                // include the alpha digits.
                w->writeAttribute(S("rgb"), S(b->color[s]));
                w->writeEndElement();
            }
            w->writeEndElement(S(kSides[s]));
        }
        w->writeEndElement(S("border"));
    }
    w->writeEndElement();
}

// Flags that are false are left out rather than written as 0.
static void writeXfFlags(JXXMLFileWriter* w, const JXExcel_Xf& x) {
    const std::pair<const char*, bool> flags[] = {
        {"applyFont", x.applyFont},           {"applyNumberFormat", x.applyNumberFormat},
        {"applyFill", x.applyFill},           {"applyBorder", x.applyBorder},
        {"applyAlignment", x.applyAlignment}, {"applyProtection", x.applyProtection}};
    for (const auto& f : flags)
        if (f.second)
            w->writeAttribute(S(f.first), S("1"));
}

// Writes the base formats that the xfId of a cell format points to. They carry no xfId of their
// own.
void JXExcelStyle::writeCellStyleXfs(JXXMLFileWriter* w) {
    if (cellStyleXfs.count == 0)
        return;
    w->writeStartElement(S("cellStyleXfs"));
    w->writeAttribute(S("count"), "%d", (int)cellStyleXfs.count);
    for (int i = 0; i < (int)cellStyleXfs.count; ++i) {
        const JXExcel_Xf& x = static_cast<JXExcelStyleXf*>(cellStyleXfs.objectAtIndex(i))->xf;
        w->writeStartElement(S("xf"));
        w->writeAttribute(S("numFmtId"), "%d", x.numFmtId);
        w->writeAttribute(S("fontId"), "%d", x.fontId);
        w->writeAttribute(S("fillId"), "%d", x.fillId);
        w->writeAttribute(S("borderId"), "%d", x.borderId);
        writeXfFlags(w, x);
        w->writeStartElement(S("alignment"));
        if (x.alignment.vertical[0])
            w->writeAttribute(S("vertical"), S(x.alignment.vertical));
        if (x.alignment.horizontal[0])
            w->writeAttribute(S("horizontal"), S(x.alignment.horizontal));
        w->writeEndElement(S("alignment"));
        w->writeEndElement(S("xf"));
    }
    w->writeEndElement(S("cellStyleXfs"));
}

void JXExcelStyle::writeCellXfs(JXXMLFileWriter* w) {
    if (cellXfs.count == 0)
        return;
    // One setting, read once, decides the wrapText attribute for all entries. The wrapText field
    // of an alignment only helps to tell entries apart in JXExcel_IsEqualAlignment.
    bool wrap = JXExcelManager::SharedInstance()->isNeedWrapText();
    w->writeStartElement(S("cellXfs"));
    w->writeAttribute(S("count"), "%d", (int)cellXfs.count);
    for (int i = 0; i < (int)cellXfs.count; ++i) {
        const JXExcel_Xf& x = static_cast<JXExcelStyleXf*>(cellXfs.objectAtIndex(i))->xf;
        w->writeStartElement(S("xf"));
        w->writeAttribute(S("numFmtId"), "%d", x.numFmtId);
        w->writeAttribute(S("fontId"), "%d", x.fontId);
        w->writeAttribute(S("fillId"), "%d", x.fillId);
        w->writeAttribute(S("borderId"), "%d", x.borderId);
        w->writeAttribute(S("xfId"), "%d", x.xfId);
        writeXfFlags(w, x);
        w->writeStartElement(S("alignment"));
        if (x.alignment.horizontal[0])
            w->writeAttribute(S("horizontal"), S(x.alignment.horizontal));
        if (x.alignment.vertical[0])
            w->writeAttribute(S("vertical"), S(x.alignment.vertical));
        if (x.alignment.indent != 0)
            w->writeAttribute(S("indent"), "%d", x.alignment.indent);
        if (wrap)
            w->writeAttribute(S("wrapText"), S("1"));
        if (x.alignment.readingOrder != 0)
            w->writeAttribute(S("readingOrder"), "%d", x.alignment.readingOrder);
        w->writeEndElement(S("alignment"));
        w->writeEndElement(S("xf"));
    }
    w->writeEndElement(S("cellXfs"));
}

// Only the count is written, never the entries, so the element is consistent only while dxfs is
// empty. The same holds for tableStyles below.
void JXExcelStyle::writeDXfs(JXXMLFileWriter* w) {
    w->writeStartElement(S("dxfs"));
    w->writeAttribute(S("count"), "%d", (int)dxfs.count);
    w->writeEndElement(S("dxfs"));
}

void JXExcelStyle::writeTableStyles(JXXMLFileWriter* w) {
    w->writeStartElement(S("tableStyles"));
    w->writeAttribute(S("count"), "%d", (int)tableStyles.count);
    w->writeAttribute(S("defaultTableStyle"), S("TableStyleMedium9"));
    w->writeAttribute(S("defaultPivotStyle"), S("PivotStyleLight16"));
    w->writeEndElement(S("tableStyles"));
}

// A null folder gives false without attempting to write. Otherwise the result is that of
// JXDocxWritePart, which receives the content as a callback.
bool JXExcelStyle::writeAllStylesToFolder(JXString* folder) {
    return folder != nullptr && JXDocxWritePart(folder, "xl/styles.xml",
                                                [this](JXXMLFileWriter* w) { writeAllStyles(w); });
}

// The child elements follow the sequence fixed by the SpreadsheetML schema. Reordering these calls
// would make the part invalid, even though each element on its own stays correct.
void JXExcelStyle::writeAllStyles(JXXMLFileWriter* w) {
    w->writeStartElement(S("styleSheet"));
    w->writeAttribute(S("xmlns"), S(JXPDFOpenXMLNameSpace::nameSpace_SpreadSheetml2006Main()));
    writeNumFmts(w);
    writeFonts(w);
    writeFills(w);
    writeBorders(w);
    writeCellStyleXfs(w);
    writeCellXfs(w);
    writeDXfs(w);
    writeTableStyles(w);
    w->writeEndElement(S("styleSheet"));
}
