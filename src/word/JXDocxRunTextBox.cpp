#include "word/JXDocxRunTextBox.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXRetained.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxTextBoxParagraph.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXDocxColorText.h"
#include "word/internal/JXDocxShapeIds.h"
#include "word/internal/JXDocxVML.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Rotations within this many degrees of 90, 180 or 270 count as that rotation.
constexpr float kRotationBucketTolerance = 5.0f;

} // namespace

// ---- JXDocxRunTextBox ----

JXDocxRunTextBox::JXDocxRunTextBox()
    : textBoxInfo(nullptr), paragraphs(new JXArray()), pageSections(new JXArray()) {}

JXDocxRunTextBox::~JXDocxRunTextBox() {
    paragraphs->release();
    pageSections->release();
    if (textBoxInfo != nullptr) {
        textBoxInfo->release();
    }
}

JXObject* JXDocxRunTextBox::copy() {
    JXDocxRunTextBox* b = new JXDocxRunTextBox();
    b->rProperty = rProperty;
    if (textBoxInfo != nullptr) {
        b->textBoxInfo = static_cast<JXDocxTextBoxInfo*>(textBoxInfo->copy());
    }
    b->setParagraphs(paragraphs);
    b->setPageSections(pageSections);
    b->placedOnPage = placedOnPage;
    b->keepsTextOff = keepsTextOff;
    return b;
}

void JXDocxRunTextBox::setTextBoxInfo(JXDocxTextBoxInfo* info) {
    JXReplaceRetained(textBoxInfo, info);
}

void JXDocxRunTextBox::setParagraphs(JXArray* array) {
    JXArray* next = array != nullptr ? array->retain() : new JXArray();
    paragraphs->release();
    paragraphs = next;
}

void JXDocxRunTextBox::setPageSections(JXArray* array) {
    JXArray* next = array != nullptr ? array->retain() : new JXArray();
    pageSections->release();
    pageSections = next;
}

JXRect JXDocxRunTextBox::displayRect() {
    return textBoxInfo != nullptr ? textBoxInfo->displayRect() : JXRectZero;
}

JXDocxRunPictInfo* JXDocxRunTextBox::getPictInfo() {
    return textBoxInfo;
}

JXArray* JXDocxRunTextBox::allRunTextArray() {
    JXArray* out = new JXArray();
    if (gl_docxLayoutHooks.collectAllRunTextArray == nullptr) {
        return out;
    }
    JXArray* parts = pageSections->count > 0 ? pageSections : paragraphs;
    for (long i = 0; i < parts->count; i++) {
        JXArray* texts = gl_docxLayoutHooks.collectAllRunTextArray(parts->slots[i]);
        if (texts != nullptr) {
            out->addObjectsFromArray(texts);
            texts->release();
        }
    }
    return out;
}

namespace {

bool isBlankText(const std::string& text) {
    for (char c : text)
        if (!isspace((unsigned char)c))
            return false;
    return true;
}

// The runs of a line paragraph or a laid-out section, in order; a new array.
JXArray* runsOfPart(JXObject* part) {
    if (auto* p = dynamic_cast<JXDocxTextBoxParagraph*>(part)) {
        p->runs->retain();
        return p->runs;
    }
    if (auto* p = dynamic_cast<JXDocxParagraph*>(part))
        return p->collectAllRunTextArray()->retain();
    if (auto* s = dynamic_cast<JXDocxPageSection*>(part))
        return s->collectAllRunTextArray();
    return new JXArray();
}

} // namespace

namespace {

// A laid-out section's paragraphs, a text each: each line's runs as the paragraph joined them
// (its gaps made spaces or nothing, a tab two spaces), the lines parted by a space.
void addSectionParagraphs(JXDocxPageSection* section, std::vector<std::string>& texts) {
    JXArray* columns = section->columnParagraphArray;
    for (long c = 0; columns != nullptr && c < columns->count; c++) {
        auto* column = static_cast<JXArray*>(columns->slots[c]);
        for (long p = 0; p < column->count; p++) {
            auto* paragraph = dynamic_cast<JXDocxParagraph*>(column->slots[p]);
            JXArray* groups = paragraph != nullptr ? paragraph->writeRunGroupArray : nullptr;
            std::string text;
            for (long g = 0; groups != nullptr && g < groups->count; g++) {
                auto* group = static_cast<JXArray*>(groups->slots[g]);
                std::string line;
                for (long r = 0; r < group->count; r++) {
                    if (auto* run = dynamic_cast<JXDocxRunText*>(group->slots[r]))
                        line += run->text != nullptr ? run->text->UTF8String() : "";
                    else if (dynamic_cast<JXDocxRunTab*>(group->slots[r]) != nullptr)
                        line += "  ";
                }
                if (!text.empty() && !line.empty() && !isspace((unsigned char)text.back()) &&
                    !isspace((unsigned char)line[0]))
                    text += ' ';
                text += line;
            }
            if (!text.empty())
                texts.push_back(text);
        }
    }
}

} // namespace

std::vector<std::string> JXDocxRunTextBox::textLines() {
    std::vector<std::string> lines;
    JXArray* parts = pageSections->count > 0 ? pageSections : paragraphs;
    for (long i = 0; i < parts->count; i++) {
        auto* section = dynamic_cast<JXDocxPageSection*>(parts->slots[i]);
        if (section != nullptr && section->columnParagraphArray != nullptr) {
            addSectionParagraphs(section, lines);
            continue;
        }
        JXArray* runs = runsOfPart(parts->slots[i]);
        std::string line;
        for (long r = 0; r < runs->count; r++) {
            auto* run = dynamic_cast<JXDocxRunText*>(runs->slots[r]);
            if (run == nullptr || run->text == nullptr)
                continue;
            std::string text = run->text->UTF8String();
            // A section's runs come line by line without the break between lines: words
            // that meet there keep a space.
            if (pageSections->count > 0 && !line.empty() && !text.empty() &&
                !isspace((unsigned char)line.back()) && !isspace((unsigned char)text[0]))
                line += ' ';
            line += text;
        }
        runs->release();
        lines.push_back(line);
    }
    return lines;
}

long JXDocxRunTextBox::wordRunCount() {
    long count = 0;
    JXArray* parts = pageSections->count > 0 ? pageSections : paragraphs;
    for (long i = 0; i < parts->count; i++) {
        JXArray* runs = runsOfPart(parts->slots[i]);
        for (long r = 0; r < runs->count; r++) {
            auto* run = dynamic_cast<JXDocxRunText*>(runs->slots[r]);
            if (run != nullptr && run->text != nullptr && !isBlankText(run->text->UTF8String()))
                count++;
        }
        runs->release();
    }
    return count;
}

int JXDocxRunTextBox::RotationOfRunTextBoxArray(JXArray* boxes) {
    static const int kRotations[4] = {0, 90, 180, 270};
    int counts[4] = {0, 0, 0, 0};
    if (boxes == nullptr) {
        return 0;
    }
    for (long i = 0; i < boxes->count; i++) {
        JXDocxRunTextBox* box = dynamic_cast<JXDocxRunTextBox*>(boxes->slots[i]);
        if (box == nullptr ||
            (box->textBoxInfo != nullptr && box->textBoxInfo->isVerticalWriting)) {
            continue;
        }
        float r = box->textBoxInfo != nullptr ? box->textBoxInfo->rotation : 0;
        int bucket = 0;
        for (int k = 1; k < 4; k++) {
            if (r > kRotations[k] - kRotationBucketTolerance &&
                r < kRotations[k] + kRotationBucketTolerance) {
                bucket = k;
            }
        }
        counts[bucket]++;
    }
    int best = 0;
    for (int k = 1; k < 4; k++) {
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return kRotations[best];
}

void JXDocxRunTextBox::SortVerticalColumnsRightToLeft(JXArray* boxes) {
    if (boxes == nullptr)
        return;
    auto columnOf = [](JXObject* o) -> JXDocxTextBoxInfo* {
        auto* box = dynamic_cast<JXDocxRunTextBox*>(o);
        JXDocxTextBoxInfo* info = box != nullptr ? box->textBoxInfo : nullptr;
        return info != nullptr && info->isVerticalWriting && (int)info->rotation == 90 ? info
                                                                                       : nullptr;
    };
    for (long start = 0; start < boxes->count;) {
        JXDocxTextBoxInfo* first = columnOf(boxes->slots[start]);
        long end = start + 1;
        if (first != nullptr) {
            // Beside one another: each column's span down the page meets the one before it.
            for (JXDocxTextBoxInfo* last = first; end < boxes->count; end++) {
                JXDocxTextBoxInfo* next = columnOf(boxes->slots[end]);
                if (next == nullptr || next->displayY >= last->displayY + last->displayHeight ||
                    last->displayY >= next->displayY + next->displayHeight)
                    break;
                last = next;
            }
        }
        if (end - start > 1) {
            std::vector<JXDocxRunTextBox*> stretch;
            std::vector<int> indexes;
            for (long i = start; i < end; i++) {
                stretch.push_back(static_cast<JXDocxRunTextBox*>(boxes->slots[i]));
                indexes.push_back(stretch.back()->pdfScanIndex);
            }
            std::stable_sort(stretch.begin(), stretch.end(),
                             [](JXDocxRunTextBox* a, JXDocxRunTextBox* b) {
                                 return a->textBoxInfo->displayX > b->textBoxInfo->displayX;
                             });
            std::sort(indexes.begin(), indexes.end());
            // The array holds each box once: the slots are only permuted.
            for (long i = start; i < end; i++) {
                boxes->slots[i] = stretch[(size_t)(i - start)];
                stretch[(size_t)(i - start)]->setPdfScanIndex(indexes[(size_t)(i - start)]);
            }
        }
        start = end;
    }
}

// ---- writers ----

void JXDocxRunTextBox::writeWithXMLWriter(JXXMLFileWriter* w) {
    if (w == nullptr) {
        return;
    }
    JXDocxShapeIds::DefineTextBoxTypeBeforeRun(w);
    jxvml::startW(w, "r");
    JXDocxUtilities::WriteRProperty(rProperty, w);
    jxvml::startW(w, "pict");
    _writeTextBox(w);
    w->writeEndElement(); // w:pict
    w->writeEndElement(); // w:r
}

namespace {

bool isTurned(JXDocxTextBoxInfo* info) {
    float r = info->rotation;
    return (r == 90 || r == 180 || r == 270) && !info->isVerticalWriting;
}

void addWrapDistances(jxvml::Style& style, JXDocxTextBoxInfo* info) {
    style.add("mso-wrap-distance-left:%0.0fpt;", info->distanceLeft);
    style.add("mso-wrap-distance-top:%0.0fpt;", info->distanceTop);
    style.add("mso-wrap-distance-right:%0.0fpt;", info->distanceRight);
    style.add("mso-wrap-distance-bottom:%0.0fpt;", info->distanceBottom);
}

// A box placed on the page lets the text flow under it: it pushes nothing aside. A foot that
// keeps the text off has it pass above and below.
void writeWrapAtPage(JXXMLFileWriter* w, bool placedOnPage, bool keepsTextOff = false) {
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w10, const_cast<char*>("wrap"));
    if (keepsTextOff)
        jxvml::plain(w, "type", "topAndBottom");
    else if (placedOnPage)
        jxvml::plain(w, "type", "none");
    jxvml::plain(w, "anchorx", "page");
    jxvml::plain(w, "anchory", "page");
    w->writeEndElement();
}

} // namespace

void JXDocxRunTextBox::_writeTextBox(JXXMLFileWriter* w) {
    JXDocxTextBoxInfo empty;
    JXDocxTextBoxInfo* info = textBoxInfo != nullptr ? textBoxInfo : &empty;
    if (isTurned(info)) {
        _writeTurnedTextBox(w, info);
        return;
    }
    float x = info->displayX, y = info->displayY;
    float width = info->displayWidth, height = info->displayHeight;
    float rotation = info->rotation;

    JXDocxShapeIds::StartShape(w, "TextBox", "_x0000_t202");

    jxvml::Style style;
    style.add("position:%s;", "absolute");
    style.add("left:%0.0f;", 0.0);
    style.add("text-align:%s;", "left");
    style.add("mso-position-horizontal-relative:%s;", "page");
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        // Vertical writing: glyphs upright in lines along the turn.
        style.add("margin-left:%0.0fpt;", rotation == 270 ? x : x - width);
        style.add("margin-top:%0.0fpt;", rotation == 270 ? y - height : y);
        style.add("width:%0.0fpt;", width);
        style.add("height:%0.0fpt;", height);
        style.add("mso-position-vertical-relative:%s;", "page");
    } else {
        style.add("margin-left:%0.0fpt;", x);
        style.add("width:%0.0fpt;", width);
        style.add("height:%0.0fpt;", height);
        if (anchorParagraph != nullptr && !placedOnPage &&
            gl_docxLayoutHooks.paragraphContentTop != nullptr) {
            style.add("mso-position-vertical-relative:%s;", "paragraph");
            style.add("margin-top:%0.0fpt;",
                      y - gl_docxLayoutHooks.paragraphContentTop(anchorParagraph));
        } else {
            style.add("mso-position-vertical-relative:%s;", "page");
            style.add("margin-top:%0.2fpt;", y);
        }
    }
    style.add("z-index:%d;", pictZIndex);
    if (rotation == 180) {
        style.add("rotation:%s;", "180");
        style.add("mso-wrap-edited:f;");
    }
    style.add("mso-wrap-style:%s;", "square");
    addWrapDistances(style, info);
    // Upside-down lines sit in the middle of their box, where readers that turn the box and
    // readers that cannot both draw them.
    style.add("v-text-anchor:%s", rotation == 180 ? "middle" : "top");
    jxvml::plain(w, "style", style.text.c_str());
    // Lines turned a quarter clockwise run top to bottom: plain vertical flow, which every
    // reader knows; the office suite reads an alternative flow of right-to-left as no flow at
    // all and sets the lines across the narrow box, a few letters to a line.
    // A box placed on the page grows to fit its lines as the reader sets them: it pushes
    // nothing, and no line it holds is cut off.
    const char* flow = rotation == 90 ? "layout-flow:vertical"
                       : rotation == 180
                           ? "layout-flow:horizontal;mso-layout-flow-alt:left-to-right"
                       : rotation == 270 ? "layout-flow:vertical;mso-layout-flow-alt:bottom-to-top"
                       : placedOnPage    ? "mso-fit-shape-to-text:t"
                                         : nullptr;
    _writeShapeContent(w, info, flow);
    writeWrapAtPage(w, placedOnPage, keepsTextOff);
    w->writeEndElement(); // v:shape
}

// Text turned a quarter or a half turn: a group in the turned box's place holding one text box
// of the unturned line's size, turned about its centre. A vertical flow instead would set Arabic
// one word to a line in the office suite, and cannot turn text upside down.
void JXDocxRunTextBox::_writeTurnedTextBox(JXXMLFileWriter* w, JXDocxTextBoxInfo* info) {
    float x = info->displayX, y = info->displayY;
    float width = info->displayWidth, height = info->displayHeight;
    int rotation = (int)info->rotation;
    bool quarter = rotation != 180;

    jxvml::Style distances;
    addWrapDistances(distances, info);
    jxvml::startTurnGroup(w, rotation == 270 ? x : x - width, rotation == 270 ? y - height : y,
                          width, height, pictZIndex, distances.text.c_str());

    // The unturned box shares the turned one's centre.
    float lineWidth = quarter ? height : width, lineHeight = quarter ? width : height;
    JXDocxShapeIds::StartShape(w, "TextBox", "_x0000_t202");
    jxvml::Style style;
    style.add("position:%s;", "absolute");
    style.add("left:%ld;", lroundf((width - lineWidth) * 50));
    style.add("top:%ld;", lroundf((height - lineHeight) * 50));
    style.add("width:%ld;", jxvml::groupUnits(lineWidth));
    style.add("height:%ld;", jxvml::groupUnits(lineHeight));
    style.add("rotation:%d;", rotation);
    style.add("mso-wrap-style:%s;", "square");
    // The layout's box for upside-down lines reaches past them on both sides across the line.
    style.add("v-text-anchor:%s", quarter ? "top" : "middle");
    jxvml::plain(w, "style", style.text.c_str());
    _writeShapeContent(w, info, nullptr);
    w->writeEndElement(); // v:shape

    writeWrapAtPage(w, false);
    JXDocxShapeIds::EndGroup(w);
}

void JXDocxRunTextBox::_writeShapeContent(JXXMLFileWriter* w, JXDocxTextBoxInfo* info,
                                          const char* flow) {
    jxvml::plain(w, "filled", info->filled ? "t" : "f");
    if (info->filled) {
        jxvml::plain(w, "fillcolor", info->fillcolorString().c_str());
    }
    jxvml::plain(w, "stroked", info->stroked ? "t" : "f");
    if (info->stroked) {
        w->writeAttribute(const_cast<char*>("strokeweight"), "%0.0fpt", info->strokeWeight);
        jxvml::plain(w, "strokecolor", info->strokecolorString().c_str());
    }
    if (info->stroked && info->strokeDash != nullptr && info->strokeDash->count > 0) {
        const char* dash =
            LineDashTypeStringForDashPattern(info->strokeDash, info->strokeWeight, 2006);
        jxvml::startV(w, "stroke");
        if (dash != nullptr) {
            jxvml::plain(w, "dashstyle", dash);
        }
        if (info->strokeDashPhase > 0) {
            jxvml::plain(w, "dashPhase", info->strokeDashPhaseString().c_str());
        }
        w->writeEndElement();
    }

    jxvml::startV(w, "textbox");
    // The layout has sized the box to its lines: a box that grew to fit its text as a reader
    // sets it could push its anchor paragraph onward, and the office suite never settles such
    // a page. Only a box placed on the page, which wraps no text, may grow (its flow style).
    if (flow != nullptr) {
        jxvml::plain(w, "style", flow);
    }
    jxvml::plain(w, "inset", "0pt,0pt,0pt,0pt");
    jxvml::startW(w, "txbxContent");
    _writeParagraphs(w);
    w->writeEndElement(); // w:txbxContent
    w->writeEndElement(); // v:textbox
}

// A section's write list whose last written object is a paragraph; markers write nothing.
static bool sectionEndsWithParagraph(JXObject* o) {
    auto* section = dynamic_cast<JXDocxPageSection*>(o);
    JXArray* list = section ? section->writeObjectArray : nullptr;
    for (long i = list ? list->count - 1 : -1; i >= 0; i--) {
        JXObject* item = list->slots[i];
        if (dynamic_cast<JXDocxSeparator*>(item) != nullptr)
            continue;
        auto* p = dynamic_cast<JXDocxParagraph*>(item);
        if (p != nullptr && p->isCanIgnore())
            continue;
        return p != nullptr;
    }
    return false;
}

void JXDocxRunTextBox::_writeParagraphs(JXXMLFileWriter* w) {
    // Word requires the content of a text box to end with a paragraph: a box of sections may
    // end with a table, and an object may write nothing at all.
    bool endsWithParagraph = false;
    auto isParagraph = [](JXObject* o) {
        return dynamic_cast<JXDocxParagraph*>(o) != nullptr ||
               dynamic_cast<JXDocxTextBoxParagraph*>(o) != nullptr;
    };
    if (pageSections->count > 0) {
        for (long i = 0; i < pageSections->count; i++) {
            JXObject* section = pageSections->slots[i];
            if (gl_docxLayoutHooks.writePageSectionXML != nullptr) {
                gl_docxLayoutHooks.writePageSectionXML(section, w, false);
                endsWithParagraph = sectionEndsWithParagraph(section);
            } else if (JXDocxObject* o = dynamic_cast<JXDocxObject*>(section)) {
                o->writeWithXMLWriter(w);
                endsWithParagraph = isParagraph(o);
            }
        }
    } else {
        for (long i = 0; i < paragraphs->count; i++) {
            JXObject* paragraph = paragraphs->slots[i];
            if (gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict != nullptr) {
                gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict(paragraph);
            }
            if (JXDocxObject* o = dynamic_cast<JXDocxObject*>(paragraph)) {
                o->writeWithXMLWriter(w);
                endsWithParagraph = isParagraph(o);
            }
        }
    }
    if (endsWithParagraph) {
        return;
    }
    // The size goes into child elements: w:rPr carries no attributes of its own.
    jxvml::startW(w, "p");
    jxvml::startW(w, "pPr");
    jxvml::startW(w, "rPr");
    for (const char* name : {"sz", "szCs"}) {
        jxvml::startW(w, name);
        w->writeAttributeWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("val"),
                                       const_cast<char*>("12"));
        w->writeEndElement();
    }
    w->writeEndElement(); // w:rPr
    w->writeEndElement(); // w:pPr
    w->writeEndElement(); // w:p
}

void JXDocxRunTextBox::writeWithWriter_TXT(JXTextFileWriter* w, bool) {
    if (w == nullptr) {
        return;
    }
    w->writeCharacters(const_cast<char*>("{"));
    JXArray* parts = pageSections->count > 0 ? pageSections : paragraphs;
    bool sections = pageSections->count > 0;
    for (long i = 0; i < parts->count; i++) {
        if (!sections && gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict != nullptr) {
            gl_docxLayoutHooks.convertToWriteRunArrayFloatRunPict(parts->slots[i]);
        }
        if (JXDocxObject* o = dynamic_cast<JXDocxObject*>(parts->slots[i])) {
            o->writeWithWriter_TXT(w, false);
        }
    }
    w->writeCharacters(const_cast<char*>("}"));
}

// ---- JXDocxTextBoxInfo ----

JXDocxTextBoxInfo::JXDocxTextBoxInfo()
    : filled(false), stroked(false), fillColor(nullptr), strokeColor(nullptr), strokeWeight(0),
      strokeDash(nullptr), strokeDashPhase(0), distanceTop(0), distanceLeft(0), distanceBottom(0),
      distanceRight(0), rotation(0), isVerticalWriting(false) {}

JXDocxTextBoxInfo::~JXDocxTextBoxInfo() {
    for (JXObject* o : {static_cast<JXObject*>(fillColor), static_cast<JXObject*>(strokeColor),
                        static_cast<JXObject*>(strokeDash)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

JXObject* JXDocxTextBoxInfo::copy() {
    JXDocxTextBoxInfo* o = new JXDocxTextBoxInfo();
    copyPictInfoTo(o);
    o->filled = filled;
    o->stroked = stroked;
    o->setFillColor(fillColor);
    o->setStrokeColor(strokeColor);
    o->strokeWeight = strokeWeight;
    o->setStrokeDash(strokeDash, strokeDashPhase);
    o->distanceTop = distanceTop;
    o->distanceLeft = distanceLeft;
    o->distanceBottom = distanceBottom;
    o->distanceRight = distanceRight;
    o->rotation = rotation;
    o->isVerticalWriting = isVerticalWriting;
    return o;
}

JXRect JXDocxTextBoxInfo::textBoxRect() {
    return displayRect();
}

void JXDocxTextBoxInfo::setFillColor(JXColor* color) {
    JXReplaceRetained(fillColor, color);
}

void JXDocxTextBoxInfo::setStrokeColor(JXColor* color) {
    JXReplaceRetained(strokeColor, color);
}

void JXDocxTextBoxInfo::setStrokeDash(JXArray* lengths, int64_t phase) {
    JXReplaceRetained(strokeDash, lengths);
    strokeDashPhase = phase;
}

std::string JXDocxTextBoxInfo::fillcolorString() {
    return jxcolortext::hexOrWhite(filled ? fillColor : nullptr, true);
}

std::string JXDocxTextBoxInfo::strokecolorString() {
    return jxcolortext::hexOrWhite(stroked ? strokeColor : nullptr, true);
}

std::string JXDocxTextBoxInfo::strokeDashPhaseString() {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%ld", static_cast<long>(strokeDashPhase));
    return buffer;
}
