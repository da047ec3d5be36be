// A page's annotations: read from their dictionaries, chosen for display and handed to the
// interpreter with their appearance streams, which are generated for form fields when the
// document's form asks for it.
#ifndef JX_GFX_ANNOT_H
#define JX_GFX_ANNOT_H

#include "pdf/Object.h"

#include <vector>

#include <set>
#include <utility>

class PDFDoc;
class XRef;
class Gfx;
class GString;
class GfxFont;
class GfxFontDict;
class GList;

enum AnnotBorderType {
    annotBorderSolid = 0,
    annotBorderDashed = 1,
    annotBorderBeveled = 2,
    annotBorderInset = 3,
    annotBorderUnderlined = 4
};

class AnnotBorderStyle {
public:
    // Takes over dashA (gmalloc'ed, may be null).
    AnnotBorderStyle(AnnotBorderType typeA, double widthA, double* dashA, int dashLengthA,
                     double rA, double gA, double bA);
    ~AnnotBorderStyle();
    AnnotBorderStyle(const AnnotBorderStyle&) = delete;
    AnnotBorderStyle& operator=(const AnnotBorderStyle&) = delete;

    AnnotBorderType getType() { return type; }
    double getWidth() { return width; }
    void getDash(double** dashA, int* dashLengthA) {
        *dashA = dash;
        *dashLengthA = dashLength;
    }
    void getColor(double* rA, double* gA, double* bA) {
        *rA = r;
        *gA = g;
        *bA = b;
    }

private:
    AnnotBorderType type;
    double width;
    double* dash;
    int dashLength;
    double r, g, b;
};

class Annot {
public:
    Annot(PDFDoc* docA, Dict* dict, Ref* refA);
    ~Annot();
    Annot(const Annot&) = delete;
    Annot& operator=(const Annot&) = delete;

    bool isOk() { return ok; }
    void draw(Gfx* gfx, int printing, int index);

    GString* getType() { return type; }
    double getXMin() { return xMin; }
    double getYMin() { return yMin; }
    double getXMax() { return xMax; }
    double getYMax() { return yMax; }
    AnnotBorderStyle* getBorderStyle() { return borderStyle; }
    GString* getAppearanceState() { return appearanceState; }
    // The generated appearance's content text; null when none was generated.
    GString* getAppearBuf() { return appearBuf; }
    int getFlags() { return flags; }
    Ref getRef() { return ref; }
    PDFDoc* getDoc() { return doc; }

    Object* getObject(Object* obj);
    Object* getAppearance(Object* obj);
    bool match(Ref* refA) { return refA->num == ref.num && refA->gen == ref.gen; }

    void generateFieldAppearance(Dict* field, Dict* annot, Dict* acroForm);

private:
    // True when draw hands the annotation to the interpreter: flags, then optional content.
    bool isVisible(int printing);
    Object* fieldLookup(Dict* field, Dict* acroForm, const char* key, Object* obj);
    void setColor(Array* a, int fill, int adjust);
    void drawText(GString* text, GString* da, GfxFontDict* fontDict, int multiline, int comb,
                  int quadding, int txField, int forceZapfDingbats, int rot);
    void drawListBox(GString** text, int* selection, int nOptions, int topIdx, GString* da,
                     GfxFontDict* fontDict, int quadding);
    void getNextLine(GString* text, int start, GfxFont* font, double fontSize, double wMax,
                     int* end, double* width, int* next);
    void drawCircle(double cx, double cy, double r, int fill);
    void drawCircleTopLeft(double cx, double cy, double r);
    void drawCircleBottomRight(double cx, double cy, double r);

    // Layout helpers shared by drawText and drawListBox.
    GfxFont* parseDA(GString* da, GfxFontDict* fontDict, int forceZapfDingbats, GList* tok,
                     int* tfPos, int* tmPos, double* fontSize);
    void writeTokens(GList* tok);
    // writeTokens with the text at (x, y): through the DA's own Tm when it has one (tmPos),
    // else by a Tm after the tokens.
    void writeTokensAt(GList* tok, int tmPos, double x, double y);
    // Bytes start .. start + n of a field's text, shown with Tj; actualText (indexed like the
    // text, 0 where a byte shows its own character) names the characters a byte stands in for.
    void writeString(GString* text, int start, int n, const std::vector<unsigned int>& actualText);
    void drawRectBorder(Array* color, double w, double h, double bw);
    void drawCircleBorder(Array* color, double w, double h, double bw);
    void writeDash();

    // The steps of generateFieldAppearance. What a field's text is drawn with: its default
    // appearance string and the fonts of its resources (both may be null, both the caller's
    // to delete), and its rotation in degrees.
    struct FieldText {
        GString* da = nullptr;
        GfxFontDict* fonts = nullptr;
        int rot = 0;
    };
    // Whether the stored appearance stays: a push button without a caption, a password field,
    // and a check box or radio button with a stored appearance for the state it is in, or with
    // one stored appearance for every state.
    bool keepsStoredAppearance(Object* ftObj, int ff, Dict* annot);
    // For a check box or radio button, the state it shows: its AS; without one, the field's
    // value when the widget has a normal appearance by that name. appearanceState and
    // appearance follow that state.
    void takeButtonState(Dict* field, Dict* annot, Dict* acroForm);
    // The background and the border the widget's MK asks for, in a box of w by h.
    void drawFieldFrame(Dict* mk, Object* ftObj, int ff, double w, double h);
    // A copy of the field's DA, else the AcroForm's; null when neither is a string.
    GString* fieldDA(Dict* field, Dict* acroForm);
    // The caption, check mark or radio mark of a button (mk may be null).
    void drawButtonFace(Dict* field, Dict* acroForm, Dict* mk, int ff, const FieldText& ft);
    void drawTextFieldValue(Dict* field, Dict* acroForm, int ff, const FieldText& ft);
    // A combo box's value, or a list box's options with the selected ones marked.
    void drawChoiceField(Dict* field, Dict* acroForm, int ff, const FieldText& ft);
    // appearance becomes a form stream over appearBuf with the given resources (or none).
    void setGeneratedAppearance(Object* resources);

    PDFDoc* doc;
    XRef* xref;
    Ref ref;
    GString* type;
    GString* appearanceState;
    Object appearance;
    GString* appearBuf;
    double xMin, yMin, xMax, yMax;
    int flags;
    AnnotBorderStyle* borderStyle;
    Object ocObj;
    bool ok;
};

class FormFieldIndex;
struct FormFieldWay;

class Annots {
public:
    // annotsObj: the page's Annots entry, resolved.
    Annots(PDFDoc* docA, Object* annotsObj);
    ~Annots();
    Annots(const Annots&) = delete;
    Annots& operator=(const Annots&) = delete;

    int getNumAnnots() { return nAnnots; }
    Annot* getAnnot(int i) { return (i >= 0 && i < nAnnots) ? annots[i] : nullptr; }
    Annot* findAnnot(Ref* ref);

    void generateAppearances();
    // Walks one field-tree node; acroForm may be null.
    void scanFieldAppearances(Dict* node, Ref* ref, Dict* parent, Dict* acroForm);

private:
    // The walk's own state: the depth below the Fields array and the interior nodes already
    // walked (a malformed form may share or loop its Kids).
    // While the document's index is made, `way` leads to the node and `parentWay` to the node
    // above it; both null otherwise.
    void scanFieldAppearances(Dict* node, Ref* ref, Dict* parent, Dict* acroForm, int depth,
                              std::set<std::pair<int, int>>* seen, const FormFieldWay* way,
                              const FormFieldWay* parentWay);
    // Generates the appearance of the annotation that a terminal field node names, if it is
    // on this page.
    void applyFieldLeaf(Dict* node, Ref* ref, Dict* parent, Dict* acroForm);

    // While generateAppearances walks the tree for the document, terminal nodes are recorded
    // here instead of applied.
    FormFieldIndex* recording = nullptr;

    PDFDoc* doc;
    Annot** annots;
    int nAnnots;
    int size;
};

#endif
