// Building the decoding chain from a stream dictionary's Filter and DecodeParms entries.
// Each decoder adds its own case to makeFilter.
#include <cstring>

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

Stream* Stream::makeFilter(char* name, Stream* str, Object* params) {
    (void)params;
    // The decoders register their names here as they are built.
    error(catSyntaxError, getPos(), "Unknown filter '{0:s}'", name);
    return new EOFStream(str);
}
