/*
 * Holds one piece of page text with its style, and turns it into a rich-text run of a
 * spreadsheet's shared strings. A run owns its text and its property object, and the property
 * object owns its colour and name strings, so copies are deep and setters exchange references.
 * Layout code can ask whether two runs are the same text drawn twice, or whether two styles match
 * closely enough. Writing takes the style from the property unless the shared manager asks for
 * default sizes or names.
 */
#include "excel/JXExcelRunText.h"

#include "excel/JXExcelManager.h"
#include "excel/JXExcelUtilities.h"
#include "foundation/JXCharacterSet.h"
#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"

#include <cmath>
#include <cstring>

namespace {
// The limit is inclusive: sizes 11 and 12 count as equal, 11 and 12.1 do not.
constexpr double kFontSizeTolerance = 1.0;
constexpr float kDuplicateXTolerance = 1.5f;
constexpr float kDuplicateBaseTolerance = 1.0f;
// A copy in another colour starts within this of the first drawing, both ways (points).
constexpr float kOverprintTolerance = 0.5f;
// Smaller sizes are raised to this when written; the run itself keeps its own size.
constexpr double kMinimumWrittenFontSize = 6.0;

JXString* copyOf(JXString* s) {
    return s ? new JXString(s) : nullptr;
}

} // namespace

JXExcelRunTextProperty::JXExcelRunTextProperty() = default;

// The base is default-constructed rather than copied, so none of the other object's base state
// comes along. Strings and colour are duplicated, and a null stays null.
JXExcelRunTextProperty::JXExcelRunTextProperty(const JXExcelRunTextProperty& other)
    : JXObject(), fontSize(other.fontSize), charset(other.charset),
      fontName(copyOf(other.fontName)), fontNameReplace(copyOf(other.fontNameReplace)),
      familyName(copyOf(other.familyName)), embeddedFontName(copyOf(other.embeddedFontName)),
      italic(other.italic), bold(other.bold), reservedFlag(other.reservedFlag),
      color(other.color ? new JXColor(other.color) : nullptr) {}

JXExcelRunTextProperty::~JXExcelRunTextProperty() {
    for (JXString* s : {fontName, fontNameReplace, familyName, embeddedFontName})
        if (s)
            s->release();
    if (color)
        color->release();
}

// Equality with a tolerance does not chain: 10 matches 11 and 11 matches 12, but 10 does not match
// 12. Comparing a series with its first member or with its neighbour can therefore give different
// answers.
bool JXExcelRunTextProperty::isEqualToFontSize(double a, double b) {
    return std::fabs(a - b) <= kFontSizeTolerance;
}

// Two missing colours are equal; a missing one never equals a present one, even black.
static bool sameColor(JXColor* a, JXColor* b) {
    if (!a || !b)
        return a == b;
    return a->isEqual(b);
}

bool JXExcelRunTextProperty::isSameToRPr(JXExcelRunTextProperty* other) {
    return other && isEqualToFontSize(fontSize, other->fontSize) && sameColor(color, other->color);
}

// A missing family name compares as the empty string. Only size, colour and family name count
// here; fontName, bold and italic take no part.
bool JXExcelRunTextProperty::isEqualToRPr(JXExcelRunTextProperty* other) {
    if (!isSameToRPr(other))
        return false;
    const char* a = familyName ? familyName->UTF8String() : "";
    const char* b = other->familyName ? other->familyName->UTF8String() : "";
    return strcmp(a, b) == 0;
}

// The new colour is retained before the old one is released, so passing the colour already held
// does not destroy it. Null clears the colour, which is then written as black.
void JXExcelRunTextProperty::setColor(JXColor* c) {
    if (c)
        c->retain();
    if (color)
        color->release();
    color = c;
}
void JXExcelRunTextProperty::setFontName(JXString* name) {
    JXReplaceRetained(fontName, name);
}
void JXExcelRunTextProperty::setFamilyName(JXString* name) {
    JXReplaceRetained(familyName, name);
}
void JXExcelRunTextProperty::setFontNameReplace(JXString* name) {
    JXReplaceRetained(fontNameReplace, name);
}

// The base run has no extent and writes nothing; a run kind with content has to override these.
JXRect JXExcelRun::displayRect() {
    return JXRect{};
}
void JXExcelRun::writeWithXMLWriter(JXXMLFileWriter*, bool, bool) {}

JXExcelRunText::JXExcelRunText()
    : text(new JXString(0L, "")), rProperty(new JXExcelRunTextProperty()) {}

JXExcelRunText::~JXExcelRunText() {
    if (text)
        text->release();
    if (rProperty)
        rProperty->release();
}

// The constructor has already made an empty text and a default property, so both are released
// before the copies take their place. The source's null text or property stays null in the copy.
JXObject* JXExcelRunText::copy() {
    auto* r = new JXExcelRunText();
    r->ctmInfo = ctmInfo;
    r->pdfScanIndex = pdfScanIndex;
    r->text->release();
    r->text = text ? new JXString(0L, "") : nullptr;
    if (text)
        r->text->appendString(text);
    r->rProperty->release();
    r->rProperty = rProperty ? new JXExcelRunTextProperty(*rProperty) : nullptr;
    r->width = width;
    r->glyphEnds = glyphEnds;
    r->columnKey = columnKey;
    r->columnIndex = columnIndex;
    r->rowIndex = rowIndex;
    r->columnMergeLength = columnMergeLength;
    r->rowMergeLength = rowMergeLength;
    return r;
}

// Width comes from the run's own field, not from xRight, while the height is the distance between
// the top and bottom in ctmInfo.
JXRect JXExcelRunText::frame() {
    return JXRect{{ctmInfo.xLeft, ctmInfo.yTop}, {width, ctmInfo.yBottom - ctmInfo.yTop}};
}

// The checks go from cheap position tests to string comparison. Take two equal words whose left
// edges are 1.2 apart on one baseline: in the same colour they are duplicates, in different
// colours they are not, because 1.2 exceeds the overprint tolerance of 0.5. A run without a
// property never matches.
bool JXExcelRunText::isDuplicateRunText(JXExcelRunText* other) {
    if (!other)
        return false;
    if (std::fabs(ctmInfo.xLeft - other->ctmInfo.xLeft) > kDuplicateXTolerance)
        return false;
    if (std::fabs(ctmInfo.yBase - other->ctmInfo.yBase) > kDuplicateBaseTolerance)
        return false;
    // In another colour too: a line drawn again over itself (grey, then black) is one text,
    // in the colour of the copy on top, which is the one kept. Such a copy lies on its first
    // drawing; one moved by a point or so is a caption drawn over a word, and both stay.
    if (!rProperty || !other->rProperty ||
        !JXExcelRunTextProperty::isEqualToFontSize(rProperty->fontSize, other->rProperty->fontSize))
        return false;
    // Size has already matched above, so isSameToRPr can fail here only because of the colour.
    if (!rProperty->isSameToRPr(other->rProperty) &&
        !(std::fabs(ctmInfo.xLeft - other->ctmInfo.xLeft) <= kOverprintTolerance &&
          std::fabs(ctmInfo.yBase - other->ctmInfo.yBase) <= kOverprintTolerance))
        return false;
    const char* fa = rProperty->familyName ? rProperty->familyName->UTF8String() : "";
    const char* fb = other->rProperty->familyName ? other->rProperty->familyName->UTF8String() : "";
    if (strcmp(fa, fb) != 0)
        return false;
    const char* a = text ? text->UTF8String() : "";
    const char* b = other->text ? other->text->UTF8String() : "";
    return strcmp(a, b) == 0;
}

void JXExcelRunText::setText(JXString* newText) {
    JXReplaceRetained(text, newText);
}

void JXExcelRunText::setRProperty(JXExcelRunTextProperty* property) {
    if (property)
        property->retain();
    if (rProperty)
        rProperty->release();
    rProperty = property;
}

// Trimming is chosen by the caller, since only the outer ends of a cell's text should lose blanks;
// a blank between two runs has to survive.
void JXExcelRunText::writeWithXMLWriter(JXXMLFileWriter* writer, bool trimStart, bool trimEnd) {
    if (!writer || !text)
        return;
    JXString* t = text;
    if (trimStart || trimEnd)
        t = text->stringByTrimmingCharactersInSet(
            JXCharacterSet::whitespaceAndNewlineCharacterSet(true), trimStart, trimEnd);
    // A run of blanks alone, trimmed at both ends, would otherwise leave an r element without
    // text.
    if (!t || t->byteLength == 0)
        return;
    JXExcelManager* m = JXExcelManager::SharedInstance();
    JXExcelRunTextProperty* p = rProperty;
    writer->writeStartElement((char*)"r");
    writer->writeStartElement((char*)"rPr");
    double size =
        m->isNeedDefaultFontSize() ? JXExcelUtilities::defaultFontSize() : (p ? p->fontSize : 12.0);
    // The lower limit applies to the default size as well. The format below then rounds to whole
    // points: 4 is written as 6, and 10.4 as 10.
    if (size < kMinimumWrittenFontSize)
        size = kMinimumWrittenFontSize;
    writer->writeStartElement((char*)"sz");
    writer->writeAttribute((char*)"val", "%0.0f", size);
    writer->writeEndElement();
    int r = 0, g = 0, b = 0;
    if (p && p->color) {
        // Components are scaled from 0..1 to 0..255 and cut, not rounded: 0.5 gives 127, written
        // as 7f. The mask below keeps each component to two hex digits behind the opaque FF alpha.
        r = (int)(p->color->red * 255);
        g = (int)(p->color->green * 255);
        b = (int)(p->color->blue * 255);
    }
    writer->writeStartElement((char*)"color");
    writer->writeAttribute((char*)"rgb", "FF%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
    writer->writeEndElement();
    writer->writeStartElement((char*)"rFont");
    if (m->isNeedDefaultFontName() || !p || !p->fontName || p->fontName->byteLength == 0)
        writer->writeAttribute((char*)"val", (char*)"Arial");
    else
        writer->writeAttribute((char*)"val", (char*)p->fontName->UTF8String());
    writer->writeEndElement();
    // Bold and italic are written only when set, as a missing element means off.
    if (p && p->bold) {
        writer->writeStartElement((char*)"b");
        writer->writeAttribute((char*)"val", (char*)"1");
        writer->writeEndElement();
    }
    if (p && p->italic) {
        writer->writeStartElement((char*)"i");
        writer->writeAttribute((char*)"val", (char*)"1");
        writer->writeEndElement();
    }
    writer->writeEndElement(); // rPr
    writer->writeStartElement((char*)"t");
    // Without this attribute a spreadsheet may drop blanks at the ends of the text, and words in
    // neighbouring runs would join.
    writer->writeAttribute((char*)"xml:space", (char*)"preserve");
    writer->writeCharacters((char*)t->UTF8String());
    writer->writeEndElement((char*)"t");
    writer->writeEndElement((char*)"r");
}
