/*
 * Supplies the namespace names that tell XML readers which vocabulary an element or attribute
 * belongs to, plus the starting values of four process-wide settings. Three accessors (a, r and w)
 * hand out the same global arrays that other code can use directly, while the others return
 * literals of their own. Both kinds of text live as long as the program, so a caller may keep the
 * pointer.
 */
#include "ooxml/JXPDFOpenXMLNameSpace.h"

// Transitional ECMA-376 namespaces.
char gl_namespace_xmlns_w[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
char gl_namespace_xmlns_r[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
char gl_namespace_xmlns_a[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
char gl_namespace_xmlns_pic[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
char gl_namespace_xmlns_wp[] =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
char gl_namespace_xmlns_m[] = "http://schemas.openxmlformats.org/officeDocument/2006/math";
char gl_namespace_xmlns_mc[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// VML and its Office extensions.
char gl_namespace_xmlns_v[] = "urn:schemas-microsoft-com:vml";
char gl_namespace_xmlns_o[] = "urn:schemas-microsoft-com:office:office";
char gl_namespace_xmlns_w10[] = "urn:schemas-microsoft-com:office:word";
// Word's own extensions.
char gl_namespace_xmlns_wne[] = "http://schemas.microsoft.com/office/word/2006/wordml";
char gl_namespace_xmlns_wpg[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup";
char gl_namespace_xmlns_wps[] = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
// Namespace names are compared character by character, so the closing slash here is part of the
// name.
char gl_namespace_xmlns[] = "http://www.w3.org/2000/xmlns/";
char gl_namespace_xml[] = "http://www.w3.org/XML/1998/namespace";

int gl_wordVersion = 2006;
int _g_unitType = 2;
// The start value is a named constant in the header, so a reset can use it too and the two cannot
// drift apart.
int gl_pictZIndex = kJXPictZIndexStart;
int gl_textBoxZIndex = 1;

const char* JXPDFOpenXMLNameSpace::nameSpace_a() {
    return gl_namespace_xmlns_a;
}

const char* JXPDFOpenXMLNameSpace::nameSpace_p() {
    return "http://schemas.openxmlformats.org/presentationml/2006/main";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_r() {
    return gl_namespace_xmlns_r;
}

const char* JXPDFOpenXMLNameSpace::nameSpace_w() {
    return gl_namespace_xmlns_w;
}

const char* JXPDFOpenXMLNameSpace::nameSpace_vt() {
    return "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_cp() {
    return "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_dc() {
    return "http://purl.org/dc/elements/1.1/";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_dcterms() {
    return "http://purl.org/dc/terms/";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_dcmitype() {
    return "http://purl.org/dc/dcmitype/";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_xsi() {
    return "http://www.w3.org/2001/XMLSchema-instance";
}

// Names the elements of a package's .rels parts. It is not interchangeable with nameSpace_r, which
// qualifies attributes such as r:id inside document parts.
const char* JXPDFOpenXMLNameSpace::nameSpace_Rels() {
    return "http://schemas.openxmlformats.org/package/2006/relationships";
}

// A relationship type rather than an element namespace: the text of nameSpace_r followed by
// "/worksheet".
const char* JXPDFOpenXMLNameSpace::nameSpace_Rels_WorkSheet() {
    return "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
}

const char* JXPDFOpenXMLNameSpace::nameSpace_SpreadSheetml2006Main() {
    return "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
}
