// Slide shapes: the base class, text boxes and pictures with their placement records.
// Lengths are slide points (origin top left, y down); the writers turn them into EMU.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"
#include "pptx/JXPPTXUtilities.h"

#include <vector>

class JXColor;
class JXString;
class JXXMLFileWriter;
class JXPPTXParagraph;

enum JXPPTX_Shape_Type {
    JXPPTX_Shape_TextBox = 0,
    JXPPTX_Shape_Freeform = 1,
    JXPPTX_Shape_Picture = 2
};

class JXPPTXShape : public JXObject {
public:
    JXPPTXShape();
    explicit JXPPTXShape(JXPPTX_Shape_Type type);
    ~JXPPTXShape() override;
    JXPPTXShape* retain() override;
    const char* idClassName() override { return "P11JXPPTXShape"; }
    const char* className() override { return "JXPPTXShape"; }

    virtual void writeShapeWith(JXXMLFileWriter* writer);
    virtual void write_nvSpPr() {}
    virtual void write_spPr() {}
    virtual void write_style() {}
    virtual void write_txBody() {}

    bool isBlankText();
    // Takes one reference of the paragraph.
    void addParagraph(JXPPTXParagraph* paragraph);
    // The id written in cNvPr: 1 belongs to the slide's group shape.
    int shapeId() const { return shapeIndex + 2; }

    int shapeIndex = 0;
    JXPPTX_Shape_Type shapeType = JXPPTX_Shape_TextBox;
    JXPPTX_BodyPr bodyProperty;
    JXXMLFileWriter* writer = nullptr;
    std::vector<JXPPTXParagraph*> paragraphs; // one reference each

protected:
    void setWriter(JXXMLFileWriter* w);
};

class JXPPTXTextBoxInfo : public JXObject {
public:
    JXPPTXTextBoxInfo() = default;
    ~JXPPTXTextBoxInfo() override;
    JXPPTXTextBoxInfo* retain() override;
    const char* idClassName() override { return "P17JXPPTXTextBoxInfo"; }
    const char* className() override { return "JXPPTXTextBoxInfo"; }

    JXRect textBoxRect() const { return {{x, y}, {width, height}}; }
    void setFillcolor(JXColor* color);
    void setStrokecolor(JXColor* color);

    bool hasFill = false;
    bool hasStroke = false;
    JXColor* fillcolor = nullptr;
    JXColor* strokecolor = nullptr;
    float alpha = 0;
    float width = 0;
    float height = 0;
    float x = 0;
    float y = 0;
    float rotation = 0;
};

class JXPPTXTextbox : public JXPPTXShape {
public:
    JXPPTXTextbox() : JXPPTXShape(JXPPTX_Shape_TextBox) {}
    explicit JXPPTXTextbox(JXPPTX_Shape_Type type) : JXPPTXShape(type) {}
    ~JXPPTXTextbox() override;
    JXPPTXTextbox* retain() override;
    const char* idClassName() override { return "P13JXPPTXTextbox"; }
    const char* className() override { return "JXPPTXTextbox"; }

    void write_nvSpPr() override;
    void write_spPr() override;
    void write_txBody() override;

    // Retains the info.
    void setTextBoxInfo(JXPPTXTextBoxInfo* info);
    JXPPTXTextBoxInfo* textBoxInfo = nullptr;
};

class JXPPTXImageInfo : public JXObject {
public:
    JXPPTXImageInfo() = default;
    JXPPTXImageInfo(JXTransform t, float alpha);
    ~JXPPTXImageInfo() override;
    JXPPTXImageInfo* retain() override;
    const char* idClassName() override { return "P15JXPPTXImageInfo"; }
    const char* className() override { return "JXPPTXImageInfo"; }

    // Places the unit square under t (slide space): corners, size, rotation, flip, box.
    void setUpWithTransform(JXTransform t, float alpha);
    bool isPointInImage(JXPoint p) const;
    JXRect displayRect() const { return {{x, y}, {width, height}}; }
    void setDisplayRect(JXRect r);
    JXSize pixelSize() const { return {(float)pixelWidth, (float)pixelHeight}; }

    JXString* relationshipID = nullptr;
    JXString* imageName = nullptr;
    int pixelWidth = 0;
    int pixelHeight = 0;
    float alpha = 1;
    bool isSoftMask = false;
    float rotation = 0;
    bool flipH = false;
    bool flipV = false;
    float width = 0;
    float height = 0;
    float x = 0;
    float y = 0;
    float resolutionX = 72;
    float resolutionY = 72;
    JXPoint corners[4] = {};
    // The part of the picture file that shows, in its unit square (x along its rows, y up from
    // its last row); the box, turn and flip place that part.
    JXRect crop{{0, 0}, {1, 1}};
};

class JXPPTXPicture : public JXPPTXShape {
public:
    JXPPTXPicture() : JXPPTXShape(JXPPTX_Shape_Picture) {}
    explicit JXPPTXPicture(JXPPTX_Shape_Type type) : JXPPTXShape(type) {}
    ~JXPPTXPicture() override;
    JXPPTXPicture* retain() override;
    const char* idClassName() override { return "P13JXPPTXPicture"; }
    const char* className() override { return "JXPPTXPicture"; }

    void writeShapeWith(JXXMLFileWriter* writer) override;
    void write_spPr() override;
    virtual void write_nvPicPr();
    virtual void write_blipFill();

    // Each retains its argument and releases the previous value.
    void setRelationshipID(JXString* value);
    void setImagePath(JXString* value);
    void setImageInfo(JXPPTXImageInfo* value);

    JXString* relationshipID = nullptr;
    JXString* imagePath = nullptr;
    JXPPTXImageInfo* imageInfo = nullptr;
};

// Writes a:xfrm's a:off and a:ext for a box in slide points, held to the schema's ranges.
void JXPPTXWriteOffExt(JXXMLFileWriter* w, double x, double y, double cx, double cy);
