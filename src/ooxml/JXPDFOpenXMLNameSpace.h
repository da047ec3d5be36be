// Open XML namespace texts and the process-wide output settings of the writers.
//
// The namespace texts never change; the settings are set before a conversion starts (the two
// z-order seeds when a document begins) and only read while pages convert.
#pragma once

class JXPDFOpenXMLNameSpace {
public:
    // Each returns a constant text, never null, not to be freed.
    static const char* nameSpace_a();
    static const char* nameSpace_p();
    static const char* nameSpace_r();
    static const char* nameSpace_w();
    static const char* nameSpace_vt();
    static const char* nameSpace_cp();
    static const char* nameSpace_dc();
    static const char* nameSpace_dcterms();
    static const char* nameSpace_dcmitype();
    static const char* nameSpace_xsi();
    static const char* nameSpace_Rels();
    static const char* nameSpace_Rels_WorkSheet();
    static const char* nameSpace_SpreadSheetml2006Main();
};

// Namespace texts passed to the XML writer's namespace-aware operations; not to be changed.
extern char gl_namespace_xmlns_w[];
extern char gl_namespace_xmlns_r[];
extern char gl_namespace_xmlns_a[];
extern char gl_namespace_xmlns_pic[];
extern char gl_namespace_xmlns_wp[];
extern char gl_namespace_xmlns_m[];
extern char gl_namespace_xmlns_mc[];
extern char gl_namespace_xmlns_v[];
extern char gl_namespace_xmlns_o[];
extern char gl_namespace_xmlns_w10[];
extern char gl_namespace_xmlns_wne[];
extern char gl_namespace_xmlns_wpg[];
extern char gl_namespace_xmlns_wps[];
extern char gl_namespace_xmlns[];
extern char gl_namespace_xml[];

// 2006: every floating object is written in VML; nothing changes it.
extern int gl_wordVersion;
// The unit of the HTML writers' lengths (2: rem).
extern int _g_unitType;
// Z-order seeds, reset when a document starts; no writer reads them.
extern int gl_pictZIndex;
extern int gl_textBoxZIndex;
constexpr int kJXPictZIndexStart = -251657498;
