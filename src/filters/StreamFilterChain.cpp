// Building the decoding chain from a stream dictionary's Filter and DecodeParms entries.
// Each decoder adds its own case to makeFilter.
#include <cstring>

#include "pdf/Stream.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"

#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/CCITTFaxStream.h"
#include "filters/DCTStream.h"
#include "filters/FlateStream.h"
#include "filters/JBIG2Stream.h"
#include "filters/JPXStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"

namespace {

// An integer DecodeParms entry, or the default when params is no dictionary or the entry is
// missing or not an integer (a real such as 2.0 counts as missing).
int intParam(Object* params, const char* key, int defaultValue) {
    if (!params->isDict()) {
        return defaultValue;
    }
    Object obj;
    params->dictLookup(key, &obj);
    int value = obj.isInt() ? obj.getInt() : defaultValue;
    obj.free();
    return value;
}

// A boolean DecodeParms entry, or the default when it is missing or of another type.
bool boolParam(Object* params, const char* key, bool defaultValue) {
    if (!params->isDict()) {
        return defaultValue;
    }
    Object obj;
    params->dictLookup(key, &obj);
    bool value = obj.isBool() ? obj.getBool() : defaultValue;
    obj.free();
    return value;
}

} // namespace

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
    } else if (obj.isArray() && obj.arrayGetLength() > streamMaxFilters) {
        // Every filter call passes down the whole chain: a hostile length would exhaust the
        // stack. Real files use a handful.
        error(catSyntaxError, getPos(), "Too many filters in stream");
        str = new EOFStream(str);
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
    // The decoders register their names here as they are built.
    if (!strcmp(name, "ASCIIHexDecode") || !strcmp(name, "AHx")) {
        return new ASCIIHexStream(str);
    }
    if (!strcmp(name, "ASCII85Decode") || !strcmp(name, "A85")) {
        return new ASCII85Stream(str);
    }
    if (!strcmp(name, "LZWDecode") || !strcmp(name, "LZW")) {
        return new LZWStream(str, intParam(params, "Predictor", 1), intParam(params, "Columns", 1),
                             intParam(params, "Colors", 1), intParam(params, "BitsPerComponent", 8),
                             intParam(params, "EarlyChange", 1));
    }
    if (!strcmp(name, "RunLengthDecode") || !strcmp(name, "RL")) {
        return new RunLengthStream(str);
    }
    if (!strcmp(name, "FlateDecode") || !strcmp(name, "Fl")) {
        return new FlateStream(str, intParam(params, "Predictor", 1),
                               intParam(params, "Columns", 1), intParam(params, "Colors", 1),
                               intParam(params, "BitsPerComponent", 8));
    }
    if (!strcmp(name, "CCITTFaxDecode") || !strcmp(name, "CCF")) {
        return new CCITTFaxStream(
            str, intParam(params, "K", 0), boolParam(params, "EndOfLine", false),
            boolParam(params, "EncodedByteAlign", false), intParam(params, "Columns", 1728),
            intParam(params, "Rows", 0), boolParam(params, "EndOfBlock", true),
            boolParam(params, "BlackIs1", false));
    }
    if (!strcmp(name, "DCTDecode") || !strcmp(name, "DCT")) {
        return new DCTStream(str, intParam(params, "ColorTransform", -1));
    }
    if (!strcmp(name, "JBIG2Decode")) {
        Object globals;
        if (params->isDict()) {
            params->dictLookup("JBIG2Globals", &globals);
        } else {
            globals.initNull();
        }
        Stream* jbig2 = new JBIG2Stream(str, &globals);
        globals.free();
        return jbig2;
    }
    if (!strcmp(name, "JPXDecode")) {
        return new JPXStream(str);
    }
    error(catSyntaxError, getPos(), "Unknown filter '{0:s}'", name);
    return new EOFStream(str);
}

// The parser, below this library, builds its chains through the hook. The link options of
// jx_filters name this anchor, so every program that links the decoders runs the installer.
extern "C" void jx_filters_link_anchor() {}

namespace {

Stream* addFiltersTo(Stream* str, Object* dict) {
    return str->addFilters(dict);
}

struct ChainBuilderInstaller {
    ChainBuilderInstaller() { setStreamFilterChainBuilder(&addFiltersTo); }
} chainBuilderInstaller;

} // namespace
