// Building the decoding chain from a stream dictionary's Filter and DecodeParms entries.
// Each decoder adds its own case to makeFilter.
#include <cstring>

#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "filters/Stream.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"

Stream* Stream::addFilters(Object* dict) {
    Object obj, params, obj2, params2;
    Dict* d = dict->isDict() ? dict->getDict() : nullptr;
    if (!d) {
        return this;
    }
    d->lookup("Filter", &obj);
    if (obj.isNull()) {
        obj.free();
        d->lookup("F", &obj);
    }
    d->lookup("DecodeParms", &params);
    if (params.isNull()) {
        params.free();
        d->lookup("DP", &params);
    }
    Stream* str = this;
    if (obj.isName()) {
        str = makeFilter(obj.getName(), str, &params);
    } else if (obj.isArray()) {
        for (int i = 0; i < obj.arrayGetLength(); ++i) {
            obj.arrayGet(i, &obj2);
            if (params.isArray()) {
                params.arrayGet(i, &params2);
            } else {
                params2.initNull();
            }
            if (obj2.isName()) {
                str = makeFilter(obj2.getName(), str, &params2);
            } else {
                error(catSyntaxError, getPos(), "Bad filter name");
                str = new EOFStream(str);
            }
            obj2.free();
            params2.free();
        }
    } else if (!obj.isNull()) {
        error(catSyntaxError, getPos(), "Bad 'Filter' attribute in stream");
    }
    obj.free();
    params.free();
    return str;
}

namespace {

// An integer entry of a DecodeParms dictionary; anything else (a real included) is missing.
int paramInt(Object* params, const char* key, int def) {
    if (!params->isDict()) {
        return def;
    }
    Object obj;
    params->dictLookup(key, &obj);
    int v = obj.isInt() ? obj.getInt() : def;
    obj.free();
    return v;
}

bool paramBool(Object* params, const char* key, bool def) {
    if (!params->isDict()) {
        return def;
    }
    Object obj;
    params->dictLookup(key, &obj);
    bool v = obj.isBool() ? obj.getBool() : def;
    obj.free();
    return v;
}

} // namespace

Stream* Stream::makeFilter(char* name, Stream* str, Object* params) {
    if (!strcmp(name, "CCITTFaxDecode") || !strcmp(name, "CCF")) {
        return new CCITTFaxStream(
            str, paramInt(params, "K", 0), paramBool(params, "EndOfLine", false),
            paramBool(params, "EncodedByteAlign", false), paramInt(params, "Columns", 1728),
            paramInt(params, "Rows", 0), paramBool(params, "EndOfBlock", true),
            paramBool(params, "BlackIs1", false));
    }
    if (!strcmp(name, "DCTDecode") || !strcmp(name, "DCT")) {
        return new DCTStream(str, paramInt(params, "ColorTransform", -1));
    }
    // The decoders register their names here as they are built.
    error(catSyntaxError, getPos(), "Unknown filter '{0:s}'", name);
    return new EOFStream(str);
}
