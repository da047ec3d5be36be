// Roots of the Word page model: every page object writes itself as WordprocessingML, plain text
// or HTML; runs carry their drawing order on the page and their run properties; floating runs
// (pictures, shapes, text boxes, text paths, tables) describe their placement by an info record.
//
// Geometry is in page points, origin at the top-left of the page, y growing downwards. Runs
// belong to one page and one worker thread; nothing here locks.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTextCTM.h"
#include "foundation/JXTransform.h"
#include "ooxml/JXDocxValueTypes.h"

#include <cstdint>

class JXArray;
class JXHTMLFileWriter;
class JXTextFileWriter;
class JXXMLFileWriter;
class JXDocxParagraph;
class JXDocxRunPictInfo;

class JXDocxObject : public JXObject {
public:
    // Inline, as the destructor: a page makes and drops a run per glyph or word.
    JXDocxObject() : containerFrame{{0, 0}, {0, 0}}, sectProperty(nullptr) {}
    // Inline, as the run classes' are: a page drops a run per glyph or word.
    ~JXDocxObject() override = default;

    // A new object with the same frame and section reference.
    JXObject* copy() override;
    const char* idClassName() override { return "P12JXDocxObject"; }
    const char* className() override { return "JXDocxObject"; }
    const char* descriptionN(int) override { return idClassName(); }

    // The base writers write nothing.
    virtual void writeWithXMLWriter(JXXMLFileWriter* writer);
    // inlineText asks for a space instead of a line break after the object.
    virtual void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText);
    // lastSection marks the last section of a page.
    virtual void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection);

    // The column or section holding the object; the HTML writers measure against it.
    JXRect containerFrame;
    // The section property of the page or section the object belongs to; not owned.
    JXDocx_SectPr* sectProperty;
};

class JXDocxRun : public JXDocxObject {
public:
    JXDocxRun();
    // Starts from the given property instead of the default one.
    explicit JXDocxRun(const JXDocx_RPr& rPr);
    // And with its placement known: a glyph's run is not zeroed first.
    // Inline: the glyph's run constructor makes one per glyph.
    JXDocxRun(const JXDocx_RPr& rPr, const JXPDFCTMInfo& placement)
        : pdfFormDepth(0), pdfAnnotationIndex(0), paragraphProperty(nullptr), rProperty(rPr),
          ctmInfo(placement), pdfScanIndex(0), pdfScanIndex_original(-1), pdfScanLength(1),
          isInAnnotation(false), isShading(false) {}
    ~JXDocxRun() override = default;

    // Keeps the drawing order; the first index falls back to the source's current one.
    JXObject* copy() override;
    const char* idClassName() override { return "P9JXDocxRun"; }
    const char* className() override { return "JXDocxRun"; }
    const char* descriptionN(int) override { return idClassName(); }

    // The zero rectangle at this level.
    virtual JXRect displayRect();

    // Sets the drawing order; the first index assigned is kept in pdfScanIndex_original.
    // Inline: set for every run each time the page renumbers its runs.
    void setPdfScanIndex(int index) {
        pdfScanIndex = index;
        if (pdfScanIndex_original == -1)
            pdfScanIndex_original = index;
    }
    // True when the two indexes are equal or one apart.
    bool isPDFScanIndexContinue(JXDocxRun* other);

    // Points to English Metric Units (914400 per inch).
    static float PointToEmus(float points);
    // Sorts the runs by drawing order (stable) and renumbers them 0..n-1, each covering one
    // index; returns the count (0 for null).
    static int UpdateRunArrayPDFScanIndex(JXArray* runs);
    // Stable sort by drawing order that leaves an array already in order untouched.
    static void SortRunArrayByPDFScanIndex(JXArray* runs);
    // Sorts the runs by drawing order; true when run i has index i for every i.
    static bool IsPDFScanIndexContinue(JXArray* runs);
    // Null for null or empty; else the last run whose index exceeds the first run's, or the
    // first run. Borrowed.
    static JXDocxRun* FindMaxPDFScanIndex(JXArray* runs);
    // Comparators for JXArray::sortUsingComparator: ascending drawing order, and ascending
    // count of arrays of arrays. Both are strict weak orders.
    static int Comparator_SortRunByPDFScanIndex(const void* a, const void* b);
    static int Comparator_SortByJXArrayCount(const void* a, const void* b);

    // The fields are laid out without gaps: a page walks its glyphs' runs in every pass. The
    // drawing order, its length and the annotation mark lie together, beside the glyph box's
    // end, so that a pass over the order reads one cache line of each run.
    // Form XObject nesting depth when the run was made; carried, never read here.
    int32_t pdfFormDepth;
    int32_t pdfAnnotationIndex;
    // The paragraph holding the run; not owned.
    JXDocx_PPr* paragraphProperty;
    JXDocx_RPr rProperty;
    // Placement of a text run; unset (zero) for other runs.
    JXPDFCTMInfo ctmInfo;
    int32_t pdfScanIndex;
    int32_t pdfScanIndex_original;
    // Number of consecutive drawing indexes the run covers.
    int32_t pdfScanLength;
    bool isInAnnotation;
    // Pictures rendered from shadings and pattern fills.
    bool isShading;
};

class JXDocxRunPict : public JXDocxRun {
public:
    JXDocxRunPict();
    ~JXDocxRunPict() override;

    // A fresh picture run (new drawing order) with the source's properties, frame, stacking
    // order and anchor.
    JXObject* copy() override;
    const char* idClassName() override { return "P13JXDocxRunPict"; }
    const char* className() override { return "JXDocxRunPict"; }
    const char* descriptionN(int) override { return idClassName(); }

    // The placement or style record; null at this level. Borrowed.
    virtual JXDocxRunPictInfo* getPictInfo();

    // The paragraph the picture is anchored in; not owned, null until the layout anchors it.
    JXDocxParagraph* anchorParagraph;
    JXPoint anchorOffset;
    int32_t pictZIndex;
    // Placed on the page rather than beside its paragraph (the page's foot): the text that
    // flows above it neither carries it along nor is pushed by it.
    bool placedOnPage = false;
    // The page's foot below text that ends short of it: text the reader sets lower than the
    // PDF passes it above and below rather than running over it.
    bool keepsTextOff = false;
};

class JXDocxRunPictInfo : public JXObject {
public:
    JXDocxRunPictInfo();
    ~JXDocxRunPictInfo() override;

    JXObject* copy() override;
    const char* idClassName() override { return "P17JXDocxRunPictInfo"; }
    const char* className() override { return "JXDocxRunPictInfo"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXRect displayRect();

    JXTransform transform;
    float displayWidth, displayHeight, displayX, displayY;
    // 1 asks the VML writers for top-and-bottom wrapping.
    int32_t wrap;
    float alpha;
    // The blend mode it is painted in (GfxBlendMode's numbers; 0 is Normal).
    int32_t blendMode;
    // Painted in a blend mode that lets what lies beneath show through whatever its colour:
    // every mode but Normal and Luminosity, which paints the painted lightness alone.
    bool blendsWithBackdrop() const;
    // A picture flattened from parts takes the blend mode of a part that lets the backdrop show
    // through, unless it has one such already.
    void takeBlendModeOf(const JXDocxRunPictInfo* part);

protected:
    // Copies the fields of this level into another record.
    void copyPictInfoTo(JXDocxRunPictInfo* other);
};

// What the floating runs need of the layout's paragraphs and page sections, through one table
// so that the runs need not know those classes. A null entry gives the fallback each user
// names (no text runs, paragraphs written as they stand, page origin).
struct JXDocxLayoutHooks {
    // A new array of every text run of a paragraph or a page section, or null.
    JXArray* (*collectAllRunTextArray)(JXObject* paragraphOrSection);
    // Prepares a paragraph's runs for writing with their floating pictures.
    void (*convertToWriteRunArrayFloatRunPict)(JXObject* paragraph);
    // Writes a page section of a text box (its own writer, flag false).
    void (*writePageSectionXML)(JXObject* section, JXXMLFileWriter* writer, bool flag);
    // The paragraph's frame y (vector shapes measure their offset from it).
    float (*paragraphFrameY)(JXDocxParagraph* paragraph);
    // The paragraph's content-frame y minus its space before (pictures and text boxes).
    float (*paragraphContentTop)(JXDocxParagraph* paragraph);
};
extern JXDocxLayoutHooks gl_docxLayoutHooks;
