// The model of one PDF page on its way to Word or text: the parser fills its glyph runs, the
// pipeline cleans them and lays them out, and the writers turn the result into the page's
// WordprocessingML or plain text. A page belongs to one worker thread.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"
#include "ooxml/JXDocxValueTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class JXString;
class JXXMLFileWriter;
class JXTextFileWriter;
class JXHTMLFileWriter;
class JXDocxDocument;
class JXDocxPageSection;

class JXDocxRunImage;
class JXDocxRunPath;
class JXDocxRunText;
class JXDocxRunTextBox;
class JXDocxRunPict;
class JXPDFOptions;
class JXDocxTableArea;
class JXDocxRunTextLine;
class JXDocxParagraph;

// The runs (in drawing order) grouped into lines: a new array of JXDocxRunTextLine, the
// caller releases it; stops early when the flag (may be null) is raised. With turnedOnly the
// upright runs are left out: the lines of turned text are those of all runs, in their order.
JXArray* JXDocxCreateTextLines(JXArray* runs, std::atomic<bool>* stop, bool turnedOnly = false);

// Readers set the baseline of a line of exact height this share of the height below its top.
constexpr float kJXDocxExactBaselineShare = 0.8f;

class JXDocxPage : public JXObject {
public:
    JXDocxPage(JXSize size, JXTransform pageTransform, int pageNumber, int pageIndex,
               bool isDocumentFirstPage, bool isDocumentLastPage, std::atomic<bool>* stopFlag);
    ~JXDocxPage() override;
    JXDocxPage(const JXDocxPage&) = delete;
    JXDocxPage& operator=(const JXDocxPage&) = delete;

    JXObject* copy() override;
    JXDocxPage* retain() override;
    const char* idClassName() override { return "P10JXDocxPage"; }
    const char* className() override { return "JXDocxPage"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXSize pageSize() const { return JXSize{sectProperty.pgSz.width, sectProperty.pgSz.height}; }

    // Hidden content: removes every run drawn before that lies wholly inside the rectangle. Text
    // under a picture is only noted in textUnderPictures, for filterAllRunTextArray to settle.
    void removeAllObjectsHiddenBehindInRect(JXRect rect, bool picture = false);
    // Runs of all kinds made so far; the parser's white-text filter compares it with
    // nextPdfScanIndex. Inline: it is asked once per glyph.
    int textRunCount() const {
        return (int)(allRunTextArray->count + allRunTextBoxArray->count +
                     allRunTextPathArray->count);
    }

    int autoRotationOfPDFPage();
    // The pipeline; each step runs only while no stop is requested.
    void processPDFPage(bool isOnlyText);
    bool isStopped() const { return stopFlag != nullptr && stopFlag->load(); }

    // Pipeline steps. The list in processPDFPage grows as the layout does.
    void updateAllPDFScanIndex();
    // Every main text run fitted to the installed fonts before the layout measures it.
    void optimizeAllRunTextPropertyIfNeed();
    // Text drawn earlier under an opaque picture or filled rectangle cannot be seen. Where
    // pictures cover all the text a page shows, they are a scan over its recognised text:
    // that text is kept, transparent, as the page's text layer.
    void filterAllRunTextArray();
    // Takes from kept (all the page's text while null) the text that pictures hide, or keeps
    // it as the page's text layer.
    void settleTextUnderPictures(JXArray*& kept);
    // Tiny and invisible paths go; lines and rectangles drawn in pieces are joined.
    void filterAllRunPathArray();
    // Overlapping pictures become one picture.
    void convertImages2ImageIfNeed();
    // Groups (new arrays of runs, in a new array) of images that overlap one another; a
    // shading image stays alone when flag is set.
    JXArray* findIntersectImagesGroups(JXArray* images, bool flag);
    // Lines under or through text and filled rectangles behind it become run properties.
    void convertPathsForUnderLineIfNeed();
    void convertPathsForHighLightIfNeed();
    bool isFilledRectangleFindStrokedBoarder(JXDocxRunPath* path);
    // Copies drawn twice at one place (fake bold) are written once, in bold; a copy in another
    // colour only (a line drawn again over itself) once, in the colour on top.
    void removeDuplicateRunTexts();
    // A glyph run (index in allRunTextArray) drawn over an earlier one (copied) of the same
    // text; an overprint differs from it in colour only.
    struct Match {
        long run, copied;
        bool overprint;
    };
    // Leaves the matches of the words (glyphs drawn one after another along a line, see
    // JXDocxDrawnWords) whose every glyph, blanks aside, has a match.
    void keepWholeStringCopies(std::vector<Match>& matches);
    // A word drawn again a little beside itself (a shadow under a heading, a copy of the
    // page's text on another layer) is written once, in the colour on top; a word drawn over
    // another word stays.
    void removeShadowCopies();
    // Finds the ruled tables: their paths, text and images leave the page's own arrays.
    void convertPath2TableIfNeed();
    bool isPageWhiteBackground(JXDocxTableArea* area);
    // The text of annotations, one text box per annotation, leaves the main text.
    void convertAnnotation2TextBox();
    // Text drawn over a drawing of touching complex shapes becomes text boxes at its place.
    void convertTextInShape2TextBox();
    // The page's foot (page numbers, running footers set apart below the text) becomes a text
    // box placed on the page, out of the text flow; Word output only.
    void convertPageFoot2TextBox();
    // A side bar of short items down a slide over a picture that fills it becomes text boxes
    // placed on the page, out of the text flow; Word output only.
    void placeSideBarOnPage();
    // The runs of the page's foot in a new array (null when the page has none), the bottom of
    // the text above it, and whether that text ends two of its lines or more above the foot.
    JXArray* findPageFootRunTexts(float* textBottom, bool* textEndsShort = nullptr);
    // The runs in boxes placed on the page at their place, each part of their rows a box of
    // its own, and out of the main text; none of them reaches past the page's bottom edge.
    // keepsTextOff: the text the reader sets lower passes the boxes above and below. Whether any
    // box was made.
    bool placeRunsOnPage(JXArray* runs, bool keepsTextOff = false);
    // A text box of the runs laid out at their place, owned by the caller; null for no runs.
    // It takes the page's next text-box stacking value (1 without a page). The box stands a
    // little outside the runs; given a line frame, it takes that frame's left and width, and
    // its lines are set on their baselines (TextBoxLineParagraphs) from the first one's top.
    static JXDocxRunTextBox* NewTextBoxWithRunTextArray(JXArray* runs, JXDocxPage* page,
                                                        const JXRect* lineFrame = nullptr);
    // The runs as a text box's line paragraphs (a new array of JXDocxTextBoxParagraph), one
    // per line, indented from the frame's left; on baselines, each line's exact height and
    // space before set its baseline where the PDF draws it, from the first line's top rather
    // than the frame's, which goes to firstTop (may be null), and each run spans on the line
    // what it spans on the page.
    static JXArray* TextBoxLineParagraphs(JXArray* runs, JXRect frame, std::atomic<bool>* stop,
                                          bool onBaselines, float* firstTop);
    // The runs grouped into the runs of separate text boxes (a new array of new arrays).
    // Duplicates and blank runs that no box takes are removed from runs, which is left holding
    // what went into the boxes.
    static JXArray* CreateTextboxArrayWithRunTextArray(JXArray* runs);
    // Large initials among the lines (JXDocxRunTextLine, top to bottom) become text boxes and
    // leave their lines; lines left empty leave the array. True when one was taken out. When
    // none was and bands is given, *bands receives the lines' vertical bands as
    // JXDocxRunTextLine::GroupIntersectRunTextLineArrayY made them (a new array); else null.
    bool convertLargeInitials2TextBox(JXArray* lines, JXArray** bands = nullptr);
    void createTextLines();
    // The lines of all text, or of turned text alone.
    void buildTextLines(bool turnedOnly);
    void createPageWithColumn();
    // Groups of touching complex paths become pictures; a page of very many paths one picture.
    void convertShapes2ImageIfNeed();
    // Flowing HTML merges the pictures once more, now that shapes are pictures too.
    void convertImages2ImageIfTextFlow();
    // The complex groups of touching paths (new arrays, sorted by drawing order).
    JXArray* findIntersectRunPathGroupArray(JXArray* paths, JXSize grow);
    // The paths touching the first one of the array, the first included (a new array).
    JXArray* findIntersectRunPathArray(JXArray* paths, bool skipLargeFirst, bool skipLargeOthers,
                                       JXSize grow);
    // One picture of the paths, owned by the caller; null for fewer than two paths (one when
    // clipped, the paths being drawn through their clip paths) or when nothing was drawn.
    JXDocxRunImage* _convertRunPathsToRunImage(JXArray* paths, int resolution,
                                               bool clipped = false);
    // True when paths cut by their clips became pictures.
    bool convertClippedShapes2Image(int resolution);
    // The page's upright text in sections of columns and paragraphs; false when the page has
    // no upright text (the simple one-section layout then applies).
    bool createPageWithColumnLayout();
    // The page's margins from the columns (JXDocxRunTextColumn, may be null) and the tables.
    void computePageMargins(JXArray* columns);
    void createPageXMLObjects();
    void registerImages();
    // Pictures and shapes with nothing drawn over them move in front of the text.
    void insertAllFloatRunPicts();
    // Whether a run of the kind, drawn with an index from fromIndex to toIndex, meets the
    // rectangle shrunk by a small border; text boxes count whatever their index.
    bool haveTextUpperInRect(JXRect rect, int fromIndex, int toIndex);
    bool haveTextBoxUpperInRect(JXRect rect, int fromIndex, int toIndex);
    bool haveImageUpperInRect(JXRect rect, int fromIndex, int toIndex);
    bool haveShapeUpperInRect(JXRect rect, int fromIndex, int toIndex);
    bool haveTableUpperInRect(JXRect rect, int fromIndex, int toIndex);
    // Anchors each floating object of the list (JXDocxRunPict) in the paragraph nearest its
    // top-left corner, or in the page's first paragraph; without paragraphs nothing moves.
    void doInsertAllRunPictArray(JXArray* list);
    // Whether the object was given to a paragraph, which then writes it.
    bool isAnchoredPict(JXDocxRunPict* pict) const { return anchoredPicts.count(pict) > 0; }
    // Whether the page has floating objects for the paragraph that holds them at its top: the
    // foot's boxes go with the page's first paragraph instead, where it has one.
    bool hasHeadFloatingObjects() const;

    // Page margins in Word's usual steps, from the largest margins the content allows
    // ({top, right, bottom, left}); header and footer where the margins leave room.
    static float PageMarginStepValue(float margin);
    static JXDocx_PgMar bestPgMarWithMaxPGMar(JXDocx_PgMar max);

    void writePageBegin() {}
    void writePageEnd() {}
    void writePDFPageBookmark(JXXMLFileWriter* writer);
    void writePageWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writePageWithWriter_TXT(JXTextFileWriter* writer, bool flag);
    void writePageWithWriter_HTML(JXHTMLFileWriter* writer, bool flag);

    JXDocxDocument* document = nullptr;
    // The running conversion's options, set by the parser; null gives the defaults.
    JXPDFOptions* options = nullptr;
    JXDocx_SectPr sectProperty;
    // Runs of the page by kind (retained).
    JXArray* allRunTextArray = nullptr;
    JXArray* allRunTextBoxArray = nullptr;
    JXArray* allRunTextPathArray = nullptr;
    JXArray* allRunImageArray = nullptr;
    JXArray* allRunPathArray = nullptr;
    JXArray* allTableArray = nullptr; // of JXDocxTable
    // Text runs that a picture covered as it was drawn (retained); never null.
    JXArray* textUnderPictures = nullptr;
    // JXDocxRunTextLine, in the order the lines were started; never null.
    JXArray* textLines = nullptr;
    JXDocxRunTextLine* textLineAt(int index) const;
    std::vector<JXDocxPageSection*> pageSectionArray; // owned
    int nextPdfScanIndex = 0;
    int nextPictZIndex = -251657498;
    int nextTextBoxZIndex = 1;
    float defaultFontSize = 12.0f;
    JXTransform pageTransform;
    int pageNumber = 0;
    int pageIndex = 0;
    // The pages of the PDF, whether or not this run converts them: a page whose fellows were
    // not read cannot show what recurs on them.
    int pdfPageCount = 1;
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool sectionStartWritten = false;
    // Blank lines written in a row by the page's plain-text writer.
    int txtBlankLines = 0;
    // Where the page's foot begins (the bottom of the text above it), or -1 without a foot:
    // pictures and shapes from there down are placed on the page, with the foot.
    float footTop = -1;
    std::atomic<bool>* stopFlag = nullptr;
    // Floating objects that paragraphs hold; not retained: the run arrays hold them.
    std::unordered_set<JXDocxRunPict*> anchoredPicts;
    // Whether a run of the main text was drawn by an annotation, as the last renumbering
    // found while it read each run anyway; it holds for that array while it only loses
    // runs. Null until then: the array is read again.
    const JXArray* annotationsCheckedIn = nullptr;
    long annotationsCheckedCount = 0;
    bool annotatedText = true;
};
