// One level of the interpreter's resource stack: the resources of a page, a form or an
// annotation appearance. Lookups start at a level and go down the chain, so a form's own
// entries hide the page's and missing ones are found below.
#ifndef JX_GFX_GFXRESOURCES_H
#define JX_GFX_GFXRESOURCES_H

#include "pdf/Object.h"

#include <map>
#include <string>
#include <utility>

class XRef;
class GfxFont;
class GfxFontCache;
class GfxFontDict;
class GfxPattern;
class GfxShading;

class GfxResources {
public:
    // resDict may be null; nextA is the level below (not owned); fontCache, when given, is
    // the document's and outlives this level.
    GfxResources(XRef* xref, Dict* resDict, GfxResources* nextA, GfxFontCache* fontCache = nullptr);
    ~GfxResources();
    GfxResources(const GfxResources&) = delete;
    GfxResources& operator=(const GfxResources&) = delete;

    // Each lookup reports an unknown name with the messages of the interpreter.
    GfxFont* lookupFont(char* name);
    bool lookupXObject(char* name, Object* obj);
    bool lookupXObjectNF(char* name, Object* obj);
    // Null object when not found, without a message.
    void lookupColorSpace(char* name, Object* obj);
    // A new object owned by the caller, its name buffer set to the resource name.
    GfxPattern* lookupPattern(char* name);
    // Parsed once and kept: borrowed, valid while this level lives; its name buffer is set to
    // the name of this lookup.
    GfxShading* lookupShading(char* name);
    bool lookupGState(char* name, Object* obj);
    bool lookupPropertiesNF(char* name, Object* obj);

    GfxResources* getNext() { return next; }

    GfxFontDict* fonts;
    Object xObjects;
    Object colorSpaces;
    Object patterns;
    Object shadings;
    Object extGStates;
    Object properties;
    GfxResources* next;

private:
    // A shading named by reference is parsed once for the whole resource chain, so a form
    // drawn again or a page painting one shading thousands of times does not parse it anew.
    // Direct entries are kept per level, by name.
    using ShadingRef = std::pair<int, int>;
    GfxShading* findParsedShading(const char* name, Object* entryNF);
    void keepParsedShading(const char* name, Object* entryNF, GfxShading* shading);
    std::map<std::string, GfxShading*> shadingsByName;
    std::map<ShadingRef, GfxShading*> shadingsByRef; // used on the bottom level only
    XRef* xref;

    // Walks the chain for a non-null entry in the dictionaries selected by member.
    bool lookupEntry(Object GfxResources::*member, const char* name, Object* obj, bool fetch);
};

#endif
