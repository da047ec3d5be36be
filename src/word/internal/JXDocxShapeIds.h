// Names of the floating VML shapes of a docx, and the start of a named shape.
//
// Every shape needs an id of its own in the document, yet pages are written on several threads
// at once and pasted together afterwards. Each page's writer therefore opens a scope with the
// page's position in the document; the shapes written inside it take numbers from that page's
// own range, in writing order, so that one PDF always gives the same ids. Scopes belong to the
// thread that opens them and may nest (the inner one wins until it ends).
#pragma once

class JXXMLFileWriter;

class JXDocxShapeIds {
public:
    class PageScope {
    public:
        // page counts from 1; a page's numbers are page x kPageRange + 1, + 2, ...
        explicit PageScope(int page);
        ~PageScope();
        PageScope(const PageScope&) = delete;
        PageScope& operator=(const PageScope&) = delete;

    private:
        PageScope* outer;
        long long base;
        long long used;
        bool textBoxTypeWritten;
        friend class JXDocxShapeIds;
    };

    // Numbers a page hands out before they could meet the next page's.
    static constexpr long long kPageRange = 10000;

    // The next shape number: from the innermost scope, or outside every scope from the thread's
    // own sequence (1, 2, ...).
    static long long NextShapeNumber();

    // Starts v:shape with the id "<prefix> N", the office shape id "_x0000_sN" and the preset
    // type "#<presetType>". The first text box ("_x0000_t202") of a scope, and every one written
    // outside a scope, is preceded by the definition of its shape type: a reader that finds the
    // type undefined lays the box out as a drawing with text, wrapping and growing it where the
    // text box would simply hold its lines.
    static void StartShape(JXXMLFileWriter* w, const char* prefix, const char* presetType);

    // Inside a scope, writes the text-box type definition in a run and picture of its own, once
    // per scope, before the run of the scope's first text box. The office suite counts a type
    // as defined only from the picture after the one that defines it: the first box of a page,
    // defined in its own picture, was laid out as a drawing's text, its line pushed down and
    // cut off by the box's edge. Called where a run may start; outside a scope, nothing.
    static void DefineTextBoxTypeBeforeRun(JXXMLFileWriter* w);

    // Starts v:group with the id "<prefix> N" and the office shape id "_x0000_sN", preceded by
    // the text-box type definition where StartShape would write one: the group's text boxes,
    // up to EndGroup, then use it without defining it again. Groups do not nest.
    static void StartGroup(JXXMLFileWriter* w, const char* prefix);
    // Ends the v:group of StartGroup.
    static void EndGroup(JXXMLFileWriter* w);

private:
    static void DefineTextBoxTypeIfNeed(JXXMLFileWriter* w);
};
