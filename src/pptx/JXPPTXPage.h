// One slide: its shapes in drawing order, the text box being built, and the slide part with
// its relationships.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <string>
#include <vector>

class JXString;
class JXXMLFileWriter;
class JXPPTXParagraph;
class JXPPTXPicture;
class JXPPTXShape;
class JXPPTXTextBoxInfo;

extern const char* const kJXPPTXRelTypeSlideLayout;
extern const char* const kJXPPTXRelTypeImage;

struct JXPPTXRelationship {
    std::string type;
    std::string target;
    std::string id;
};

class JXPPTXPage : public JXObject {
public:
    JXPPTXPage();
    // Creates the slide folders in the work folder and opens the slide part.
    JXPPTXPage(int slideIndex, JXString* workFolder);
    ~JXPPTXPage() override;
    JXPPTXPage* retain() override;
    const char* idClassName() override { return "P10JXPPTXPage"; }
    const char* className() override { return "JXPPTXPage"; }

    void addRelationshipWithImagePath(JXString* fileName, JXString* relationshipID);
    bool hasRelationshipID(const char* id) const;
    void setDefaultRels();
    // Writes the slide part and its relationships; false when either could not be written.
    bool writePageSlide();
    // Writes a slide's relationships part at path; false when it could not be written.
    static bool WriteRelationships(JXString* path, const std::vector<JXPPTXRelationship>& list);

    // Appends the shape (one reference taken) and numbers it by its place on the slide, so
    // shape ids stay unique whatever made the shape.
    void addShape(JXPPTXShape* shape);
    // A line of text drawn again over itself in another colour (the same text at the same
    // place and size: grey, then black) is one line to a reader: the first drawing stays
    // where it was laid out and takes the colour of the copy on top; the copy goes, and a
    // text box left without text with it.
    void foldCopiedParagraphs();
    int shapeCount() const { return (int)shapes.size(); }
    // Puts shape (its reference taken) where the first of gone stood and drops all of gone;
    // the shapes are numbered again by their places.
    void replaceShapes(const std::vector<JXPPTXShape*>& gone, JXPPTXShape* shape);

    JXPPTXParagraph* cachedTextBoxLastParagraph();
    JXPPTXParagraph* cachedTextBoxNewParagraph();
    void cachedTextBoxUpdateParagraphsMarginLeft(float x);
    float cachedTextBoxWidth();
    float cachedTextBoxWidthMax();
    float cachedTextBoxHeight();
    JXRect cachedTextBoxFrame();
    // Drops the cached paragraphs and box info (their references are released).
    void clearTextBoxCache();
    // Hands the cached paragraphs over to the caller (one reference each) and empties the cache.
    std::vector<JXPPTXParagraph*> takeCachedParagraphs();
    void setTextBoxInfo(JXPPTXTextBoxInfo* info);
    int autoRotationOfPDFPage() { return 0; }

    bool isTextBoxWriting = false;
    std::vector<JXPPTXParagraph*>* cachedParagraphs = nullptr;
    JXPPTXTextBoxInfo* textBoxInfo = nullptr;
    JXString* relsPath = nullptr;
    std::vector<JXPPTXRelationship> relationships;
    std::vector<JXPPTXShape*> shapes;             // one reference each
    std::vector<JXPPTXPicture*> softMaskPictures; // one reference each
    JXXMLFileWriter* slideWriter = nullptr;
    int slideIndex = 0;

private:
    bool _writeRels();
};
