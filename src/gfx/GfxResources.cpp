/*
 * Finds named resources for a content stream on one level and, failing that, on the levels below
 * it through next. The constructor resolves the dictionary of each category once; lookupEntry
 * searches these, while fonts go through each level's GfxFontDict. Patterns are parsed anew on
 * each lookup. Shadings are sought with findParsedShading and, when new, parsed and stored with
 * keepParsedShading, to be deleted with the level that holds them. Lower levels must therefore
 * outlive the ones above.
 */
#include "gfx/GfxResources.h"

#include "fonts/GfxFont.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"

#include <cstring>
#include <memory>

GfxResources::GfxResources(XRef* xrefA, Dict* resDict, GfxResources* nextA, GfxFontCache* fontCache)
    : fonts(nullptr), next(nextA), xref(xrefA) {
    if (resDict) {
        Object obj1;
        // Read without resolving, because a Font entry given as a reference passes its Ref on to
        // GfxFontDict, while an inline dictionary passes null. Any other kind leaves fonts null,
        // and lookupFont skips the level.
        resDict->lookupNF("Font", &obj1);
        if (obj1.isRef()) {
            Object obj2;
            obj1.fetch(xref, &obj2);
            if (obj2.isDict()) {
                Ref r = obj1.getRef();
                fonts = new GfxFontDict(xref, &r, obj2.getDict(), fontCache);
            }
            obj2.free();
        } else if (obj1.isDict()) {
            fonts = new GfxFontDict(xref, nullptr, obj1.getDict(), fontCache);
        }
        obj1.free();
        resDict->lookup("XObject", &xObjects, 0);
        resDict->lookup("ColorSpace", &colorSpaces, 0);
        resDict->lookup("Pattern", &patterns, 0);
        resDict->lookup("Shading", &shadings, 0);
        resDict->lookup("ExtGState", &extGStates, 0);
        resDict->lookup("Properties", &properties, 0);
    } else {
        // Null objects make lookupEntry pass over this level and leave the destructor something
        // valid to free.
        xObjects.initNull();
        colorSpaces.initNull();
        patterns.initNull();
        shadings.initNull();
        extGStates.initNull();
        properties.initNull();
    }
}

GfxResources::~GfxResources() {
    // A parsed shading sits in just one of the two maps, so none is deleted twice. The level in
    // next is not owned and stays.
    for (auto& entry : shadingsByName) {
        delete entry.second;
    }
    for (auto& entry : shadingsByRef) {
        delete entry.second;
    }
    delete fonts;
    xObjects.free();
    colorSpaces.free();
    patterns.free();
    shadings.free();
    extGStates.free();
    properties.free();
}

bool GfxResources::lookupEntry(Object GfxResources::*member, const char* name, Object* obj,
                               bool fetch) {
    for (GfxResources* res = this; res; res = res->next) {
        Object& d = res->*member;
        if (!d.isDict()) {
            continue;
        }
        if (fetch) {
            d.dictLookup(name, obj);
        } else {
            d.dictLookupNF(name, obj);
        }
        // With fetch, a reference to a null object counts as missing and the search goes on below.
        // Without it the same reference is not null itself, so it ends the search as found. The
        // caller frees what is returned.
        if (!obj->isNull()) {
            return true;
        }
        obj->free();
    }
    // obj is a valid null object on failure; lookupColorSpace relies on this, as it drops the
    // result.
    obj->initNull();
    return false;
}

GfxFont* GfxResources::lookupFont(char* name) {
    for (GfxResources* res = this; res; res = res->next) {
        if (res->fonts) {
            if (GfxFont* font = res->fonts->lookup(name)) {
                // The font's tag equals name, and the name is cleared whenever the tag is set:
                // a name already filled in is this one. Bounded copy: resource names may be
                // longer than the buffer.
                if (font->resourceName[0] == '\0') {
                    strncpy(font->resourceName, name, sizeof(font->resourceName) - 1);
                    font->resourceName[sizeof(font->resourceName) - 1] = '\0';
                }
                return font;
            }
        }
    }
    error(catSyntaxError, -1, "Unknown font tag '{0:s}'", name);
    return nullptr;
}

bool GfxResources::lookupXObject(char* name, Object* obj) {
    if (lookupEntry(&GfxResources::xObjects, name, obj, true)) {
        return true;
    }
    error(catSyntaxError, -1, "XObject '{0:s}' is unknown", name);
    return false;
}

// Leaves a reference unresolved in obj, so that the caller can tell which object the name stands
// for.
bool GfxResources::lookupXObjectNF(char* name, Object* obj) {
    if (lookupEntry(&GfxResources::xObjects, name, obj, false)) {
        return true;
    }
    error(catSyntaxError, -1, "XObject '{0:s}' is unknown", name);
    return false;
}

void GfxResources::lookupColorSpace(char* name, Object* obj) {
    lookupEntry(&GfxResources::colorSpaces, name, obj, true);
}

GfxPattern* GfxResources::lookupPattern(char* name) {
    Object obj;
    if (!lookupEntry(&GfxResources::patterns, name, &obj, true)) {
        error(catSyntaxError, -1, "Unknown pattern '{0:s}'", name);
        return nullptr;
    }
    // An entry that exists but does not parse also gives null, without the message for an unknown
    // pattern. The name is set after parsing because parse fills in a general one.
    GfxPattern* pattern = GfxPattern::parse(&obj);
    obj.free();
    if (pattern) {
        pattern->setName(name);
    }
    return pattern;
}

GfxShading* GfxResources::findParsedShading(const char* name, Object* entryNF) {
    if (entryNF->isRef()) {
        // Object and generation number identify a shading whatever level names it, so one map at
        // the end of the chain serves all levels. If a form's Sh1 and the page's Sh3 both refer to
        // object 12 0, they find the same GfxShading.
        GfxResources* bottom = this;
        while (bottom->next) {
            bottom = bottom->next;
        }
        auto it =
            bottom->shadingsByRef.find(ShadingRef(entryNF->getRefNum(), entryNF->getRefGen()));
        return it == bottom->shadingsByRef.end() ? nullptr : it->second;
    }
    // This is the level where the lookup began, which need not be the one holding the entry. The
    // same name from the same start leads to the same entry, so the name is enough of a key here.
    auto it = shadingsByName.find(name);
    return it == shadingsByName.end() ? nullptr : it->second;
}

// To be called only after findParsedShading has returned null for the same entry: storing over a
// kept shading would lose its pointer without deleting it.
void GfxResources::keepParsedShading(const char* name, Object* entryNF, GfxShading* shading) {
    // Owned from the start, so that a failed insertion does not leak it.
    std::unique_ptr<GfxShading> owner(shading);
    if (entryNF->isRef()) {
        GfxResources* bottom = this;
        while (bottom->next) {
            bottom = bottom->next;
        }
        bottom->shadingsByRef[ShadingRef(entryNF->getRefNum(), entryNF->getRefGen())] =
            owner.release();
    } else {
        shadingsByName[name] = owner.release();
    }
}

GfxShading* GfxResources::lookupShading(char* name) {
    Object entryNF;
    if (!lookupEntry(&GfxResources::shadings, name, &entryNF, false)) {
        error(catSyntaxError, -1, "Unknown shading '{0:s}'", name);
        return nullptr;
    }
    GfxShading* shading = findParsedShading(name, &entryNF);
    if (!shading) {
        Object obj;
        entryNF.fetch(xref, &obj);
        shading = GfxShading::parse(&obj);
        obj.free();
        if (!shading) {
            // Not kept: a shading that fails to parse is rare and reported on each use.
            entryNF.free();
            return nullptr;
        }
        // entryNF supplies the key, so it is freed only after this call.
        keepParsedShading(name, &entryNF, shading);
    }
    // The name below is written on each lookup, not just the first, since one kept shading can be
    // reached under several names. A caller still holding the pointer sees the name change to the
    // latest.
    entryNF.free();
    // Bounded copy: resource names may be longer than the buffer.
    strncpy(shading->name, name, sizeof(shading->name) - 1);
    shading->name[sizeof(shading->name) - 1] = '\0';
    return shading;
}

bool GfxResources::lookupGState(char* name, Object* obj) {
    if (lookupEntry(&GfxResources::extGStates, name, obj, true)) {
        return true;
    }
    error(catSyntaxError, -1, "ExtGState '{0:s}' is unknown", name);
    return false;
}

// Follows the NF form as well: an entry given as a reference comes back as that reference, and on
// failure obj is a null object.
bool GfxResources::lookupPropertiesNF(char* name, Object* obj) {
    if (lookupEntry(&GfxResources::properties, name, obj, false)) {
        return true;
    }
    error(catSyntaxError, -1, "Properties '{0:s}' is unknown", name);
    return false;
}
