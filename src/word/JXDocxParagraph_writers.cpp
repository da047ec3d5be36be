// The paragraph as WordprocessingML and as plain text, with the last corrections that depend
// on the final alignment: tabs that cannot stay, justified lines, indents of centred and
// right-aligned single lines.
#include "word/JXDocxParagraph.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

char* C(const char* text) {
    return const_cast<char*>(text);
}

JXArray* groupAt(JXArray* groups, long i) {
    return static_cast<JXArray*>(groups->objectAtIndex((int)i));
}

bool groupHasTab(JXArray* group) {
    for (long i = 0; i < group->count; i++)
        if (dynamic_cast<JXDocxRunTab*>(group->objectAtIndex((int)i)))
            return true;
    return false;
}

float rightOf(JXRect r) {
    return r.origin.x + r.size.width;
}

} // namespace

void JXDocxParagraph::adjustJustifiedLines() {
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = group->count - 1; i >= 0; i--)
            if (dynamic_cast<JXDocxRunTab*>(group->objectAtIndex((int)i)))
                group->removeObjectAtIndex(i);
    }
    // Lines and groups are paired by index; a line without a group is left alone.
    long n = std::min(runTextLineArray->count, writeRunGroupArray->count);
    for (long i = 0; i < n; i++) {
        auto* line = static_cast<JXDocxRunTextLine*>(runTextLineArray->objectAtIndex((int)i));
        JXArray* group = groupAt(writeRunGroupArray, i);
        float h = line->maxRunHeight;
        float d;
        if (pProperty.jc == JXDocx_PPr_JC_Right)
            d = 0;
        else if (pProperty.jc == JXDocx_PPr_JC_Center)
            d = line->lineFrame.size.width - contentFrame.size.width;
        else
            d = rightOf(line->lineFrame) - rightOf(contentFrame);
        float k = std::max(kJXDocxJustifyMinRuns, (float)group->count);
        float f;
        if (d < -h)
            f = std::min(kJXDocxJustifyMaxShift, h / 4) / k;
        else if (d < -h / 4)
            f = d / k;
        else
            f = -std::min(kJXDocxJustifyMaxShift, d / 2) / k;
        if (f == 0)
            continue;
        for (long r = 0; r < group->count; r++)
            if (auto* t = dynamic_cast<JXDocxRunText*>(group->objectAtIndex((int)r)))
                t->outsideSpacing += f;
    }
}

JXDocx_Tabs JXDocxParagraph::createTabsPropertyInParagraph() {
    JXDocx_Tabs tabs{0, nullptr};
    long count = 0;
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (dynamic_cast<JXDocxRunTab*>(group->objectAtIndex((int)i)))
                count++;
    }
    if (count == 0)
        return tabs;
    tabs.tabs = new JXDocx_Tab[count];
    for (long g = 0; g < writeRunGroupArray->count; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++)
            if (auto* tab = dynamic_cast<JXDocxRunTab*>(group->objectAtIndex((int)i))) {
                JXDocx_Tab& stop = tabs.tabs[tabs.count++];
                memset(&stop, 0, sizeof(stop));
                snprintf(stop.val, sizeof(stop.val), "%s",
                         pProperty.jc == JXDocx_PPr_JC_Right ? "right" : "left");
                stop.pos = tab->tabPosition - columnFrame.origin.x;
            }
    }
    return tabs;
}

void JXDocxParagraph::writeWithXMLWriter(JXXMLFileWriter* w) {
    fixOutsideSpacingError();
    char* ns = gl_namespace_xmlns_w;
    w->writeStartElementWithNamespace(ns, C("p"));
    JXDocx_PPr p = pProperty;
    JXDocx_RPr mark = rProperty;
    JXDocx_SectPr sect = sectProperty;
    float s = mark.sz;
    long n = writeRunGroupArray->count;
    if (n == 0) {
        if (p.spacing.line < s)
            s = std::floor(p.spacing.line);
    } else if (n == 1) {
        if (groupHasTab(groupAt(writeRunGroupArray, 0)))
            p.jc = pProperty.jc = JXDocx_PPr_JC_Left;
    } else {
        adjustJustifiedLines();
    }
    switch (p.jc) {
    case JXDocx_PPr_JC_Right:
        if (n == 0) {
            p.ind.left = p.ind.right = 0;
        } else if (n == 1) {
            p.ind.left = 0;
            p.ind.right = std::floor(rightOf(columnFrame) - rightOf(contentFrame)) - 1;
        }
        break;
    case JXDocx_PPr_JC_Center:
        if (n == 0) {
            p.ind.left = p.ind.right = 0;
        } else if (n == 1) {
            float c = contentFrame.origin.x + contentFrame.size.width / 2;
            p.ind.left = std::floor(2 * c - rightOf(columnFrame) - columnFrame.origin.x);
            p.ind.right = 0;
        }
        break;
    case JXDocx_PPr_JC_Both:
    case JXDocx_PPr_JC_Distribute:
        if (n <= 1)
            p.jc = JXDocx_PPr_JC_Left;
        break;
    default:
        break;
    }
    // A little room on each side keeps Word from wrapping a line the PDF kept whole.
    int b = std::clamp((int)std::round(s / 5), 1, kJXDocxIndentNarrowMax);
    while (b > 0 && p.ind.right > 1) {
        if (p.ind.left > 1) {
            p.ind.left -= 1;
            b--;
        }
        p.ind.right -= 1;
        b--;
    }
    while (b > 0 && p.ind.left > 1) {
        p.ind.left -= 1;
        b--;
    }
    if (p.spacing.before > 0 && p.spacing.before < kJXDocxMinSpaceBefore)
        p.spacing.before = 0;
    if (paragraphText->byteLength > 0) {
        if (p.spacing.line < kJXDocxMinLineSpacing)
            p.spacing.line = kJXDocxMinLineSpacing;
    } else if (p.spacing.line < s && p.spacing.line < kJXDocxMinLineSpacing) {
        s = kJXDocxMinLineSpacing;
    }
    JXDocx_Tabs tabs = createTabsPropertyInParagraph();
    bool noAutoSpaceDN = false, noAutoSpaceDE = false;
    if (auto* last = static_cast<JXDocxRunTextLine*>(runTextLineArray->lastObject())) {
        float g = rightOf(columnFrame) - rightOf(last->lineFrame);
        noAutoSpaceDN = g < p.spacing.line / 5;
        noAutoSpaceDE = g < p.spacing.line / 2;
    }
    mark.sz = s;
    mark.sizeCs = s;
    mark.spacing = 0;
    JXDocxUtilities::WritePProperty(p, mark, sect, tabs, noAutoSpaceDN, noAutoSpaceDE, (int)n, w);
    delete[] tabs.tabs;
    if (columnBreak) {
        w->writeStartElementWithNamespace(ns, C("r"));
        w->writeStartElementWithNamespace(ns, C("rPr"));
        w->writeEndElement();
        w->writeStartElementWithNamespace(ns, C("br"));
        w->writeAttributeWithNamespace(ns, C("type"), C("column"));
        w->writeEndElement();
        w->writeEndElementWithNamespace(ns, C("r"));
    }
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++) {
            auto* o = static_cast<JXDocxObject*>(group->objectAtIndex((int)i));
            o->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            o->writeWithXMLWriter(w);
        }
    }
    w->writeEndElementWithNamespace(ns, C("p"));
}

void JXDocxParagraph::writeWithWriter_TXT(JXTextFileWriter* w, bool inlineText) {
    if (!inlineText && !columnBreak) {
        if (pProperty.spacing.line > kJXDocxMinLineSpacing)
            w->writeLineBreak();
    } else {
        w->writeCharacters(C(" "));
    }
    long n = writeRunGroupArray->count;
    if (n == 0)
        return;
    float s = rProperty.sz;
    if (n == 1) {
        if (groupHasTab(groupAt(writeRunGroupArray, 0)))
            pProperty.jc = JXDocx_PPr_JC_Left;
    } else {
        adjustJustifiedLines();
    }
    if (paragraphText->byteLength == 0 && pProperty.spacing.line < s &&
        pProperty.spacing.line < kJXDocxMinLineSpacing)
        s = kJXDocxMinLineSpacing;
    if (!inlineText) {
        if (pProperty.jc == JXDocx_PPr_JC_Center) {
            if (pProperty.ind.left > 2 * s)
                w->writeCharacters(C("  "));
        } else if (pProperty.jc != JXDocx_PPr_JC_Right) {
            float o = pProperty.ind.firstLine + pProperty.ind.left;
            if (o > 4 * s)
                w->writeCharacters(C("    "));
            else if (o > 2 * s)
                w->writeCharacters(C("  "));
        }
    }
    for (long g = 0; g < n; g++) {
        JXArray* group = groupAt(writeRunGroupArray, g);
        for (long i = 0; i < group->count; i++) {
            auto* o = static_cast<JXDocxObject*>(group->objectAtIndex((int)i));
            // A floating object anchored here is the page's: plain text writes its text once,
            // with the page's other floating text.
            if (dynamic_cast<JXDocxRunPict*>(o) != nullptr)
                continue;
            o->JXDocxObject::sectProperty = JXDocxObject::sectProperty;
            o->writeWithWriter_TXT(w, inlineText);
        }
    }
}
