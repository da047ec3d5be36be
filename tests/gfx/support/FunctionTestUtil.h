// Builds functions and shadings from object text for the function and shading tests.
#ifndef JX_TESTS_FUNCTIONTESTUTIL_H
#define JX_TESTS_FUNCTIONTESTUTIL_H

#include "gfx/Function.h"
#include "gfx/GfxShading.h"
#include "support/GfxTestDoc.h"

#include <memory>
#include <string>

// The object text is parsed against a document whose object 3 is the given stream (when
// streamDict is not null), so "3 0 R" names it.
class ObjectFixture {
public:
    ObjectFixture() : doc() {}
    ObjectFixture(const std::string& streamDict, const std::string& data)
        : doc({gfxStream(streamDict, data)}) {}

    // The stream object 3, resolved; the caller frees it.
    Object* stream(Object* out) { return doc.fetch(3, out); }
    Object* parse(const std::string& text, Object* out) { return doc.parse(text, out); }

private:
    GfxTestDoc doc;
};

// s, n times over.
inline std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        r += s;
    }
    return r;
}

// A function from a dictionary's text, or null.
inline std::unique_ptr<Function> functionFromText(const std::string& text) {
    ObjectFixture fx;
    Object obj;
    fx.parse(text, &obj);
    std::unique_ptr<Function> f(Function::parse(&obj, 0));
    obj.free();
    return f;
}

// A function from a stream with these dictionary entries and data, or null.
inline std::unique_ptr<Function> functionFromStream(const std::string& dictEntries,
                                                    const std::string& data) {
    ObjectFixture fx(dictEntries, data);
    Object obj;
    fx.stream(&obj);
    std::unique_ptr<Function> f(Function::parse(&obj, 0));
    obj.free();
    return f;
}

// A PostScript calculator function over code, with these Domain and Range arrays' contents.
inline std::unique_ptr<Function> calculator(const std::string& code, const std::string& domain,
                                            const std::string& range) {
    return functionFromStream("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]",
                              code);
}

// A shading from a dictionary's text, or null.
inline std::unique_ptr<GfxShading> shadingFromText(const std::string& text) {
    ObjectFixture fx;
    Object obj;
    fx.parse(text, &obj);
    std::unique_ptr<GfxShading> sh(GfxShading::parse(&obj));
    obj.free();
    return sh;
}

// A shading from a stream with these dictionary entries and data, or null.
inline std::unique_ptr<GfxShading> shadingFromStream(const std::string& dictEntries,
                                                     const std::string& data) {
    ObjectFixture fx(dictEntries, data);
    Object obj;
    fx.stream(&obj);
    std::unique_ptr<GfxShading> sh(GfxShading::parse(&obj));
    obj.free();
    return sh;
}

#endif
