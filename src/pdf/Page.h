#ifndef JX_PDF_PAGE_H
#define JX_PDF_PAGE_H

#include "pdf/Object.h"

#include <string>
#include <vector>

class PDFDoc;
class XRef;
class Links;
class PDXScannerCallbacks;

// A box in PDF user space: lower left (x1, y1), upper right (x2, y2).
class PDFRectangle {
public:
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    PDFRectangle() = default;
    // Stored as given, not normalised.
    PDFRectangle(double x1A, double y1A, double x2A, double y2A)
        : x1(x1A), y1(y1A), x2(x2A), y2(y2A) {}
    bool isValid() const { return x1 != 0 || y1 != 0 || x2 != 0 || y2 != 0; }
    // Clamps each edge into `rect`.
    void clipTo(PDFRectangle* rect);
};

// The attributes of one page-tree node or page, merged with those inherited from above.
class PageAttrs {
public:
    // Inherits from `parent` (null for the root) and reads `dict` over it.
    PageAttrs(PageAttrs* parent, Dict* dict);
    // An empty page: 50 by 50 points.
    PageAttrs();
    ~PageAttrs();
    PageAttrs(const PageAttrs&) = delete;
    PageAttrs& operator=(const PageAttrs&) = delete;

    void clipBoxes();

    PDFRectangle* getMediaBox() { return &mediaBox; }
    PDFRectangle* getCropBox() { return &cropBox; }
    bool isCropped() const { return cropped; }
    PDFRectangle* getBleedBox() { return &bleedBox; }
    PDFRectangle* getTrimBox() { return &trimBox; }
    PDFRectangle* getArtBox() { return &artBox; }
    int getRotate() const { return rotate; }
    // Each returns null when the entry is absent or of another type.
    GString* getLastModified();
    Dict* getBoxColorInfo();
    Dict* getGroup();
    Stream* getMetadata();
    Dict* getPieceInfo();
    Dict* getSeparationInfo();
    Dict* getResourceDict();

private:
    bool readBox(Dict* dict, const char* key, PDFRectangle* box);

    PDFRectangle mediaBox;
    PDFRectangle cropBox;
    bool cropped;
    PDFRectangle bleedBox;
    PDFRectangle trimBox;
    PDFRectangle artBox;
    int rotate;
    Object lastModified;
    Object boxColorInfo;
    Object group;
    Object metadata;
    Object pieceInfo;
    Object separationInfo;
    Object resources;
};

// One page of a document. Built by the catalog's page loader.
class Page {
public:
    // The page scanner displaying this page; the page only stores it for the interpreter.
    PDXScannerCallbacks* scanner;

    // Takes ownership of `attrsA`.
    Page(PDFDoc* docA, int numA, Dict* pageDict, PageAttrs* attrsA);
    // Why an empty page stands in for the page the file holds.
    enum class StandIn { None, Unreadable, OutOfMemory };
    // An empty 50 by 50 point page, standing in for a page that could not be read (its tree
    // node or dictionary is damaged or missing) or, with OutOfMemory, that memory ran out for.
    Page(PDFDoc* docA, int numA, StandIn why = StandIn::Unreadable);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    bool isOk() const { return ok; }
    // None for a page read from the file.
    StandIn standIn() const { return standInFor; }
    // What a display of the page met in its own content: nothing, a content stream whose
    // data could not be decoded to its end, content the interpreter could not read, or content
    // that broke off inside a string, array or dictionary (its kind in unclosedContent). The
    // first damage noted stays.
    enum class ContentDamage { None, DecodeDamaged, Unreadable, Unclosed };
    ContentDamage contentDamage() const { return damage; }
    const char* unclosedContent() const { return unclosedKind; }
    void noteContentDamage(ContentDamage d, const char* unclosed = nullptr) {
        if (damage == ContentDamage::None) {
            damage = d;
            unclosedKind = unclosed;
        }
    }
    // The first font of the page whose own data was damaged: its name, which part ("program")
    // and how ("is cut short"), static texts; null for none.
    void noteFontDamage(const std::string& name, const char* what, const char* how) {
        if (!fontDamageWhat && what && how) {
            fontDamageWhat = what;
            fontDamageHow = how;
            fontDamageName = name;
        }
    }
    const char* fontDamage() const { return fontDamageWhat; }
    const char* fontDamageManner() const { return fontDamageHow; }
    const std::string& damagedFontName() const { return fontDamageName; }
    // A picture of the page left out as too large to hold, or as data that decodes to
    // nothing: its name and size.
    struct LeftOutPicture {
        std::string name;
        int width;
        int height;
        bool undecodable;
    };
    // Once per name: the page may be scanned more than once.
    void notePictureLeftOut(const std::string& name, int width, int height,
                            bool undecodable = false) {
        for (const LeftOutPicture& p : leftOut)
            if (p.name == name)
                return;
        leftOut.push_back({name, width, height, undecodable});
    }
    const std::vector<LeftOutPicture>& leftOutPictures() const { return leftOut; }
    int getNum() const { return num; }
    PDFDoc* getDoc() { return doc; }
    PDFDoc* getPDFDoc() { return doc; }
    PageAttrs* getAttrs() { return attrs; }

    PDFRectangle* getMediaBox() { return attrs->getMediaBox(); }
    PDFRectangle* getCropBox() { return attrs->getCropBox(); }
    bool isCropped() { return attrs->isCropped(); }
    double getMediaWidth() { return attrs->getMediaBox()->x2 - attrs->getMediaBox()->x1; }
    double getMediaHeight() { return attrs->getMediaBox()->y2 - attrs->getMediaBox()->y1; }
    double getCropWidth() { return attrs->getCropBox()->x2 - attrs->getCropBox()->x1; }
    double getCropHeight() { return attrs->getCropBox()->y2 - attrs->getCropBox()->y1; }
    PDFRectangle* getBleedBox() { return attrs->getBleedBox(); }
    PDFRectangle* getTrimBox() { return attrs->getTrimBox(); }
    PDFRectangle* getArtBox() { return attrs->getArtBox(); }
    int getRotate() { return attrs->getRotate(); }
    GString* getLastModified() { return attrs->getLastModified(); }
    Dict* getBoxColorInfo() { return attrs->getBoxColorInfo(); }
    Dict* getGroup() { return attrs->getGroup(); }
    Stream* getMetadata() { return attrs->getMetadata(); }
    Dict* getPieceInfo() { return attrs->getPieceInfo(); }
    Dict* getSeparationInfo() { return attrs->getSeparationInfo(); }
    Dict* getResourceDict() { return attrs->getResourceDict(); }

    // Resolved Annots / Contents into `obj` (the caller frees it); returns obj.
    Object* getAnnots(Object* obj);
    Object* getContents(Object* obj);

    // A new list of the page's links; the caller deletes it.
    Links* getLinks();

    void display(double hDPI, double vDPI, int rotate, int useMediaBox, int crop, int printing,
                 int (*abortCheck)(void*), void* abortData, int drawAnnots);
    void displaySlice(double hDPI, double vDPI, int rotate, int useMediaBox, int crop, int sliceX,
                      int sliceY, int sliceW, int sliceH, int printing, int (*abortCheck)(void*),
                      void* abortData, int drawAnnots);
    void makeBox(double hDPI, double vDPI, int rotate, int useMediaBox, int upsideDown,
                 double sliceX, double sliceY, double sliceW, double sliceH, PDFRectangle* box,
                 int* crop);
    void getDefaultCTM(double* ctm, double hDPI, double vDPI, int rotate, int useMediaBox,
                       int upsideDown);

private:
    PDFDoc* doc;
    XRef* xref;
    int num;
    PageAttrs* attrs;
    Object annots;
    Object contents;
    bool ok;
    StandIn standInFor = StandIn::None;
    ContentDamage damage = ContentDamage::None;
    const char* unclosedKind = nullptr; // a static text
    std::vector<LeftOutPicture> leftOut;
    const char* fontDamageWhat = nullptr;
    const char* fontDamageHow = nullptr;
    std::string fontDamageName;
};

#endif
