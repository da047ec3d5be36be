// A painted path of the Word page model: its path in page points, its classification (line,
// rectangle, shape), its bounding box and its style record. The page pipeline filters, merges
// and renders groups of them; the tables read them as ruling lines and cell borders; the run
// writes itself as a VML shape.
//
// Static operations return new arrays owned by the caller (null where noted) and leave their
// inputs unchanged unless stated; merges change the surviving run in place.
#pragma once

#include "word/JXDocxObject.h"

class JXPath;
class JXString;
class JXDocxPathInfo;
class JXDocxRunImage;

enum JXDocxRunPathLineType : int32_t {
    JXDocxRunPathLineType_Shape = 0,
    JXDocxRunPathLineType_Horizontal = 1,
    JXDocxRunPathLineType_Vertical = 2,
    JXDocxRunPathLineType_Italic = 3,
    JXDocxRunPathLineType_SmallSquare = 4,
    JXDocxRunPathLineType_SmallCircle = 5,
    JXDocxRunPathLineType_Rectangle = 6,
};

class JXDocxRunPath : public JXDocxRunPict {
public:
    JXDocxRunPath();
    ~JXDocxRunPath() override;

    // Path, points, clip paths (deep), classification; the style record is shared. Drawing
    // order and stacking order start afresh.
    JXObject* copy() override;
    const char* idClassName() override { return "P13JXDocxRunPath"; }
    const char* className() override { return "JXDocxRunPath"; }
    const char* descriptionN(int) override { return idClassName(); }

    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // A div holding the path as SVG.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    // The style record's display box; zero without one.
    JXRect displayRect() override;
    JXDocxRunPictInfo* getPictInfo() override;

    // ---- construction (in this order: info, path, points) ----
    // Takes a reference to the record and recomputes the bounding box.
    void setPictInfo(JXDocxPathInfo* info);
    // Stores a copy (an empty path for null); recomputes box and the curve flag and drops the
    // sub-paths.
    void setRunJXPath(JXPath* path);
    // The same, but takes a reference to the path instead of copying it: for a path nothing else
    // changes afterwards (an empty path for null).
    void adoptRunJXPath(JXPath* path);
    // Classifies the path by its JXPointClass array (a shape for null or empty); keeps none.
    void setRunLinePointArray(JXArray* points);
    // Takes a reference to the clip paths (null for none).
    void setClipPaths(JXArray* clipPaths);
    void updateBoundingBox();
    JXPath* getRunJXPath() { return runJXPath; }
    // The names the layout and table code use for the path and its clips.
    void setRunFPPath(JXPath* path) { setRunJXPath(path); }
    JXArray* clipPathArray() { return clipPaths; }
    // One path per move-to, built on first use; owned by the run.
    JXArray* subPaths();
    JXDocxPathInfo* getPathInfo() { return pathInfo; }

    // ---- page filters ----
    static JXArray* FindSmallShapes(JXArray* paths, JXSize size);
    // Borrowed; null when none.
    static JXDocxRunPath* FindBigRectangleRunPath(JXArray* paths);
    // Null for a null or empty array, or a background that is not a rectangle.
    static JXArray* FindDuplicateBackgroundRectangle(JXDocxRunPath* background, JXArray* paths);
    bool findHideRunImages(JXArray* images);
    static JXArray* FindAnnotationPaths(JXArray* paths);
    static JXArray* FindSmallRects(JXArray* paths);
    static JXArray* FindPageBackgroundRects(JXArray* paths, JXDocx_SectPr sectPr);
    static JXArray* FindContentOutsideRects(JXArray* paths);
    static JXArray* FindBigAreaRects(JXArray* rects);
    static JXArray* FindAloneRects(JXArray* paths);
    bool isContinueRunPaths(JXArray* paths);
    bool isIntersectRunPaths(JXArray* paths, JXSize inset);
    static int CountOfPoints(JXArray* paths);
    static bool IsRunPathsComplex2Image(JXArray* paths);
    // Renders the group into one picture at 300 dpi; a new image run owned by the caller, or
    // null when nothing was rendered. The int and the rectangle are not read.
    static JXDocxRunImage* MergeRunPathArray2RunImage(JXArray* paths, JXSize pageSize,
                                                      JXTransform pageTransform, int unused,
                                                      bool crop, JXRect* unusedRect, char* name,
                                                      JXString* folder);
    static JXArray* _CreatePDXShapeFromRunPathArray(JXArray* paths);

    // ---- cell-border styles ----
    static int RunPath(JXDocxRunPath* path, JXPoint p1, JXPoint p2, JXDocx_Color c);
    // Stores each path's style in borderStyle; the paths drawing a line. Null for null/empty.
    static JXArray* FilterStrokePaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c);
    static bool IsHaveSameXYPath(JXDocxRunPath* path, JXArray* kept);
    static JXArray* FilterParallelPaths(JXArray* paths);
    static JXArray* FindBorderRunPathArray(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c);
    static float MaxBorderWidthForRunPaths(JXArray* paths);
    // *gap receives the gap of a thick-thin style, 0 when two lines touch; else untouched.
    static int BorderStyleForRunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                      float* gap);
    static int BorderStyleFor2RunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                       float* gap, float distance);
    static int BorderStyleFor3RunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                       float* gap);
    bool isBorderEqualToPath(JXDocxRunPath* other);
    float areaIntersectionRect(JXRect rect);

    // ---- merging of lines and rectangles ----
    static JXArray* ConvertRect2LineIfNeed(JXArray* paths);
    // Sorts paths in place by drawing order.
    static JXArray* MergeOverlapLinesIfNeed(JXArray* paths);
    // texts is not read.
    static JXArray* MergeOverlapRectanglesIfNeed(JXArray* paths, JXArray* images, JXArray* texts);
    static JXArray* FindOverlapLineRunPaths(JXArray* candidates);
    // Changes one member into the line over the group; returned retained. Null for null/empty.
    static JXDocxRunPath* CreateWithOverlapLines(JXArray* group);
    bool isRectOverlapRunPath(JXDocxRunPath* other, bool* formsRectangle);
    static bool IsHiddenRunPaths(JXArray* group, int minIndex, JXArray* others);
    // Changes the first member into the rectangle over the group; returned retained.
    static JXDocxRunPath* CreateRunPathWithOverlapRectangles(JXArray* group);

    // The alt text of a classification ("Shape", "Horizontal Line", ...).
    static const char* LineTypeString(int lineType);

    // Owned; never null.
    JXPath* runJXPath;
    JXRect boundingBox;
    // Retained JXPath array of the clips in force; null when none.
    JXArray* clipPaths;
    int32_t runLineType;
    // Owned JXPath array, one per move-to; null until subPaths() builds it.
    JXArray* subCGPaths;
    bool isTableLine;
    int32_t borderStyle;
    bool isHaveCurve;
    // Retained; null until set.
    JXDocxPathInfo* pathInfo;
    // Above 0: the page's number in the shape ids, which must be unique in the whole document
    // while the drawing order restarts on every page.
    int32_t shapeIdPage = 0;
};
