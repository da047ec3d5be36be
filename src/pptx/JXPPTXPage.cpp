/*
 * Collects the content of one slide and writes it out as a slide part with its relationships. Text
 * is first gathered in a paragraph cache that is made on demand and measured there, until the
 * paragraphs are handed over or dropped. Finished shapes stand in a list whose order is the
 * drawing order, and the methods that change the list keep every shape's index equal to its place.
 * Copied lines are folded within that list, so this has to happen before the slide is written. The
 * page owns a reference to its shapes, cached paragraphs and mask pictures and gives them up in
 * the destructor.
 */
#include "pptx/JXPPTXPage.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXString.h"
#include "pptx/JXPPTXShape.h"
#include "pptx/JXPPTXText.h"
#include "pptx/internal/PPTXXml.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

using namespace jxpptx;

const char* const kJXPPTXRelTypeSlideLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
const char* const kJXPPTXRelTypeImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

namespace {
const char* const kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// A copy starts within this of the first drawing, both ways (points), at the same size within
// a point: one moved further is a caption drawn over a word, and both stay.
constexpr float kCopyTolerance = 0.5f;
constexpr float kCopySizeTolerance = 1.0f;

// The runs are joined without a separator, so the split does not matter: "Hel" and "lo" give the
// same key as "Hello".
std::string paragraphText(JXPPTXParagraph* p) {
    std::string text;
    for (JXPPTXRunText* r : p->runTexts)
        if (r->text != nullptr && r->text->UTF8String() != nullptr)
            text += r->text->UTF8String();
    return text;
}

// Compares the first runs only; the caller has already matched the whole text and checks the
// colour itself. Left edges at 10 and 10.4 match, 10 and 10.75 do not. Rotation must be exactly
// equal.
bool copiesAtPlace(JXPPTXRunText* first, JXPPTXRunText* copy) {
    return std::fabs(first->placement.xLeft - copy->placement.xLeft) <= kCopyTolerance &&
           std::fabs(first->placement.yBase - copy->placement.yBase) <= kCopyTolerance &&
           std::fabs(first->rProperty.sz - copy->rProperty.sz) <= kCopySizeTolerance &&
           first->placement.rotation == copy->placement.rotation &&
           first->rProperty.hidden == copy->rProperty.hidden;
}
} // namespace

JXPPTXPage::JXPPTXPage() = default;

JXPPTXPage::JXPPTXPage(int index, JXString* workFolder) : slideIndex(index) {
    const char* w = workFolder && workFolder->UTF8String() ? workFolder->UTF8String() : ".";
    // The folder must exist before the writer below opens the slide file. A missing work folder
    // means the current directory.
    JXFileManagerCreateDirectoryIfNeedS(_JXString("%s/ppt/slides/_rels", w));
    relsPath = new JXString("%s/ppt/slides/_rels/slide%d.xml.rels", w, index);
    JXString* slidePath = new JXString("%s/ppt/slides/slide%d.xml", w, index);
    slideWriter = new JXXMLFileWriter(slidePath, true);
    slidePath->release();
    // The layout takes rId_1, so images on this slide need other ids: an id may occur once in a
    // relationships part.
    relationships.push_back(
        {kJXPPTXRelTypeSlideLayout, "../slideLayouts/slideLayout1.xml", "rId_1"});
}

JXPPTXPage::~JXPPTXPage() {
    clearTextBoxCache();
    for (JXPPTXShape* s : shapes)
        s->release();
    for (JXPPTXPicture* p : softMaskPictures)
        p->release();
    if (slideWriter) {
        // The file is closed here even if the slide was never written.
        slideWriter->closeFile();
        slideWriter->release();
    }
    if (relsPath)
        relsPath->release();
}

JXPPTXPage* JXPPTXPage::retain() {
    JXObject::retain();
    return this;
}

// The target is relative to the slide's folder, so image1.png becomes ../media/image1.png. A null
// name or id is stored as empty text. Duplicates are not looked for; hasRelationshipID can tell
// beforehand whether an id is taken.
void JXPPTXPage::addRelationshipWithImagePath(JXString* fileName, JXString* relationshipID) {
    const char* name = fileName && fileName->UTF8String() ? fileName->UTF8String() : "";
    const char* id =
        relationshipID && relationshipID->UTF8String() ? relationshipID->UTF8String() : "";
    relationships.push_back({kJXPPTXRelTypeImage, std::string("../media/") + name, id});
}

bool JXPPTXPage::hasRelationshipID(const char* id) const {
    for (const JXPPTXRelationship& r : relationships)
        if (r.id == id)
            return true;
    return false;
}

void JXPPTXPage::setDefaultRels() {
    relationships.push_back({kJXPPTXRelTypeSlideLayout, "../slideLayouts/slideLayout1.xml", ""});
}

// Takes over the caller's reference without retaining, so the caller must not release it. The
// index is read before the shape is appended and starts at 0.
void JXPPTXPage::addShape(JXPPTXShape* shape) {
    if (!shape)
        return;
    shape->shapeIndex = (int)shapes.size();
    shapes.push_back(shape);
}

// With shapes A B C D, gone B and D, and a new shape X, the result is A X C. Only shapes found on
// the slide are released, and a shape listed twice in gone is released once.
void JXPPTXPage::replaceShapes(const std::vector<JXPPTXShape*>& gone, JXPPTXShape* shape) {
    std::set<JXPPTXShape*> dropped(gone.begin(), gone.end());
    std::vector<JXPPTXShape*> kept;
    // A null shape counts as placed already, so the call only removes.
    bool placed = shape == nullptr;
    for (JXPPTXShape* s : shapes) {
        if (dropped.count(s) == 0) {
            kept.push_back(s);
            continue;
        }
        if (!placed) {
            kept.push_back(shape);
            placed = true;
        }
        s->release();
    }
    // Nothing in gone was on the slide, so the new shape goes on top of the others.
    if (!placed)
        kept.push_back(shape);
    shapes.swap(kept);
    for (size_t i = 0; i < shapes.size(); ++i)
        shapes[i]->shapeIndex = (int)i;
}

// Works in two passes: the first merges copied paragraphs into the earlier drawing, the second
// removes the boxes this emptied. Paragraphs of the same colour are left alone.
void JXPPTXPage::foldCopiedParagraphs() {
    // The paragraphs by their text, in drawing order: a copy is looked for among the earlier
    // paragraphs of its own text only.
    struct Drawn {
        JXPPTXShape* shape;
        JXPPTXParagraph* paragraph;
    };
    std::unordered_map<std::string, std::vector<Drawn>> byText;
    bool folded = false;
    for (JXPPTXShape* shape : shapes) {
        if (shape->shapeType != JXPPTX_Shape_TextBox)
            continue;
        // The index moves on only when the paragraph stays; after an erase the next paragraph
        // already stands at i.
        for (size_t i = 0; i < shape->paragraphs.size();) {
            JXPPTXParagraph* p = shape->paragraphs[i];
            JXPPTXRunText* first = p->firstRunText();
            // Only paragraphs with a first run get into the map, so the lookup below can use that
            // run without a null check.
            if (first == nullptr || p->isBlankText()) {
                i++;
                continue;
            }
            std::vector<Drawn>& same = byText[paragraphText(p)];
            Drawn* earlier = nullptr;
            for (Drawn& d : same) {
                JXPPTXRunText* under = d.paragraph->firstRunText();
                if (copiesAtPlace(under, first) &&
                    strcmp(under->rProperty.color, first->rProperty.color) != 0) {
                    earlier = &d;
                    break;
                }
            }
            if (earlier == nullptr) {
                // The list grows only when no match was found, so earlier never points into a list
                // that has been moved.
                same.push_back(Drawn{shape, p});
                i++;
                continue;
            }
            // All runs of the earlier paragraph take the colour of the copy's first run, even if
            // the copy has several colours.
            for (JXPPTXRunText* r : earlier->paragraph->runTexts)
                memcpy(r->rProperty.color, first->rProperty.color, sizeof r->rProperty.color);
            shape->paragraphs.erase(shape->paragraphs.begin() + (long)i);
            // Comes after the colour was read, because first belongs to this paragraph and may go
            // with it.
            p->release();
            folded = true;
        }
    }
    // Without a fold the list stays as it is, including text boxes that were empty before.
    if (!folded)
        return;
    // Boxes left without a line go; the others keep their order and are numbered again.
    std::vector<JXPPTXShape*> kept;
    for (JXPPTXShape* shape : shapes) {
        if (shape->shapeType == JXPPTX_Shape_TextBox && shape->paragraphs.empty()) {
            shape->release();
            continue;
        }
        // The size of the new list is the shape's new place, so the numbers have no gaps.
        shape->shapeIndex = (int)kept.size();
        kept.push_back(shape);
    }
    shapes.swap(kept);
}

// A page made without a work folder has no writer and returns false at once.
bool JXPPTXPage::writePageSlide() {
    JXXMLFileWriter* w = slideWriter;
    if (!w || !w->isOk())
        return false;
    // The prefixes are set before the root element is opened, so that they are known when it is
    // written.
    w->setPrefix(C("a"), nsA());
    w->setPrefix(C("r"), nsR());
    w->setPrefix(C("p"), nsP());
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    open(w, nsP(), "sld");
    open(w, nsP(), "cSld");
    open(w, nsP(), "spTree");
    // The shape tree is itself a group and needs its own properties before the first shape.
    open(w, nsP(), "nvGrpSpPr");
    open(w, nsP(), "cNvPr");
    attr(w, "id", "1");
    attr(w, "name", "1");
    close(w);
    empty(w, nsP(), "cNvGrpSpPr");
    empty(w, nsP(), "nvPr");
    close(w);
    open(w, nsP(), "grpSpPr");
    open(w, nsA(), "xfrm");
    for (const char* e : {"off", "ext", "chOff", "chExt"}) {
        // Picks out off by its first letter and chOff by its third; these take x and y, while ext
        // and chExt take cx and cy.
        bool isOffset = e[0] == 'o' || e[2] == 'O';
        open(w, nsA(), e);
        attr(w, isOffset ? "x" : "cx", "0");
        attr(w, isOffset ? "y" : "cy", "0");
        close(w);
    }
    close(w);
    close(w);
    // Shapes written later lie on top of earlier ones.
    for (JXPPTXShape* s : shapes)
        s->writeShapeWith(w);
    close(w); // spTree
    close(w); // cSld
    open(w, nsP(), "clrMapOvr");
    empty(w, nsA(), "masterClrMapping");
    close(w);
    // The root element has no close of its own and is left to this call.
    w->writeEndDocument();
    bool ok = !w->hasError();
    // The relationships are called first in the expression, so they are written even after an
    // error in the slide.
    return _writeRels() && ok;
}

// An empty list writes no file and counts as success.
bool JXPPTXPage::_writeRels() {
    return relationships.empty() || WriteRelationships(relsPath, relationships);
}

bool JXPPTXPage::WriteRelationships(JXString* path, const std::vector<JXPPTXRelationship>& list) {
    JXFileManagerCreateDirectoryIfNeedS(path->stringByDeletingLastPathComponent());
    JXXMLFileWriter* w = new JXXMLFileWriter(path, true);
    w->writeStartDocumentWithEncodingAndVersion(C("UTF-8"), C("1.0"), C("yes"));
    w->writeStartElement(C("Relationships"));
    // Declared as the default namespace, so the elements inside need no prefix.
    attr(w, "xmlns", kRelationshipsNamespace);
    for (const JXPPTXRelationship& r : list) {
        w->writeStartElement(C("Relationship"));
        attr(w, "Id", r.id.c_str());
        attr(w, "Type", r.type.c_str());
        attr(w, "Target", r.target.c_str());
        w->writeEndElement();
    }
    w->writeEndDocument();
    bool ok = !w->hasError();
    w->release();
    return ok;
}

// Never returns null: the cache and a first paragraph are made when missing. The cache keeps the
// reference.
JXPPTXParagraph* JXPPTXPage::cachedTextBoxLastParagraph() {
    if (!cachedParagraphs)
        cachedParagraphs = new std::vector<JXPPTXParagraph*>();
    if (cachedParagraphs->empty())
        cachedParagraphs->push_back(new JXPPTXParagraph());
    return cachedParagraphs->back();
}

// The new paragraph starts with the properties of the last one. On an empty cache two paragraphs
// result, as the lookup creates the first.
JXPPTXParagraph* JXPPTXPage::cachedTextBoxNewParagraph() {
    JXPPTXParagraph* last = cachedTextBoxLastParagraph();
    JXPPTXParagraph* p = new JXPPTXParagraph();
    p->pProperty = last->pProperty;
    cachedParagraphs->push_back(p);
    return p;
}

// x is the left edge to measure from: a run starting at 120 with x at 100 gets a margin of 20. A
// paragraph without runs keeps its margin. Call this before cachedTextBoxWidthMax, which adds the
// margins.
void JXPPTXPage::cachedTextBoxUpdateParagraphsMarginLeft(float x) {
    if (!cachedParagraphs)
        return;
    // A paragraph drawn from the right starts on the left with its last run.
    for (JXPPTXParagraph* p : *cachedParagraphs)
        if (JXPPTXRunText* r = p->drawnLeftward ? p->lastRunText() : p->firstRunText())
            p->pProperty.marL = r->placement.topLeft.x - x;
}

float JXPPTXPage::cachedTextBoxWidth() {
    float w = 0;
    if (cachedParagraphs)
        for (JXPPTXParagraph* p : *cachedParagraphs)
            if (p->textWidth() > w)
                w = p->textWidth();
    return w;
}

// Unlike cachedTextBoxWidth this counts the left margin: a margin of 20 and a text width of 150
// need 170.
float JXPPTXPage::cachedTextBoxWidthMax() {
    float w = 0;
    if (cachedParagraphs)
        for (JXPPTXParagraph* p : *cachedParagraphs) {
            float v = p->pProperty.marL + p->textWidth();
            if (v > w)
                w = v;
        }
    return w;
}

// The sum of the line spacings, so each paragraph counts as one line.
float JXPPTXPage::cachedTextBoxHeight() {
    float h = 0;
    if (cachedParagraphs)
        for (JXPPTXParagraph* p : *cachedParagraphs)
            h += p->pProperty.lnSpc;
    return h;
}

JXRect JXPPTXPage::cachedTextBoxFrame() {
    JXRect f = JXRectZero;
    bool first = true;
    if (cachedParagraphs)
        for (JXPPTXParagraph* p : *cachedParagraphs) {
            if (p->runTexts.empty())
                continue;
            JXRect r = p->textFrame();
            // The first frame is taken as it is, because a union with the zero rectangle could
            // stretch the result to the origin.
            f = first ? r : JXRectUnion(f, r);
            first = false;
        }
    return f;
}

void JXPPTXPage::clearTextBoxCache() {
    if (cachedParagraphs) {
        for (JXPPTXParagraph* p : *cachedParagraphs)
            p->release();
        delete cachedParagraphs;
        // Reset so that a second call, or the destructor, finds nothing to release.
        cachedParagraphs = nullptr;
    }
    setTextBoxInfo(nullptr);
}

// The pointers move with their references, so nothing is retained or released. The text box info
// stays set, unlike in clearTextBoxCache.
std::vector<JXPPTXParagraph*> JXPPTXPage::takeCachedParagraphs() {
    std::vector<JXPPTXParagraph*> out;
    if (cachedParagraphs) {
        out.swap(*cachedParagraphs);
        delete cachedParagraphs;
        cachedParagraphs = nullptr;
    }
    return out;
}

// Retaining before releasing lets the object already held be set again without being destroyed in
// between.
void JXPPTXPage::setTextBoxInfo(JXPPTXTextBoxInfo* info) {
    if (info)
        info->retain();
    if (textBoxInfo)
        textBoxInfo->release();
    textBoxInfo = info;
}
