// Text drawn along a rotated or mirrored baseline: written as a VML WordArt shape placed on the
// page, and as its text in brackets in plain text.
#pragma once

#include "word/JXDocxObject.h"

#include <string>

class JXColor;
class JXString;

class JXDocxTextPathInfo : public JXDocxRunPictInfo {
public:
    JXDocxTextPathInfo();
    ~JXDocxTextPathInfo() override;

    // Every field, colours and dash shared; filled and stroked start afresh.
    JXObject* copy() override;
    const char* idClassName() override { return "P18JXDocxTextPathInfo"; }
    const char* className() override { return "JXDocxTextPathInfo"; }

    // "#RRGGBB" of the colour when filled (stroked) and set, of opaque white otherwise.
    std::string fillcolorString();
    std::string strokecolorString();
    // Take a reference to the colour (releasing the previous one).
    void setFillColor(JXColor* color);
    void setStrokeColor(JXColor* color);

    bool filled;
    bool stroked;
    JXColor* fillJXColor;
    JXColor* strokeJXColor;
    float strokeweight;
    JXArray* strokeDash;
    int64_t strokeDashPhase;
    float rotation; // degrees
    bool flipX, flipY;
    bool isTextPath;
    JXDocx_RPr rProperty;
};

class JXDocxRunTextPath : public JXDocxRunPict {
public:
    JXDocxRunTextPath();
    ~JXDocxRunTextPath() override;

    JXObject* copy() override;
    const char* idClassName() override { return "P17JXDocxRunTextPath"; }
    const char* className() override { return "JXDocxRunTextPath"; }

    // May replace the font by the installed replacement (and upper-case the text), which then
    // persists in the run.
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // "[" text "]".
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    // Nothing in text flow, where no turned text can be placed.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    // Takes the installed replacement fonts when the run's font is missing (upper-casing the
    // text for all caps); the choice stays with the run.
    void substituteReplacementFont();
    JXRect displayRect() override;
    JXDocxRunPictInfo* getPictInfo() override;

    // Replaces the text by a copy (empty for null).
    void setText(JXString* text);
    // Takes a reference to the record.
    void setTextPathInfo(JXDocxTextPathInfo* info);

    // Owned; never null.
    JXString* text;
    JXDocxTextPathInfo* textPathInfo;
};
