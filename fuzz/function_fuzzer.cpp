// Parses a PDF function or shading from bytes and evaluates it. The input is the text of a
// dictionary, a NUL byte, and the data of the stream built over that dictionary (samples,
// calculator code or mesh data). A dictionary with a ShadingType is read as a shading, any
// other as a function; both are then evaluated over a grid of inputs, as is a copy.
#include "pdf/Stream.h"
#include "gfx/Function.h"
#include "gfx/GfxShading.h"
#include "pdf/Lexer.h"
#include "pdf/Object.h"
#include "pdf/Parser.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void evalFunction(Function* f) {
    double in[funcMaxInputs], out[funcMaxOutputs];
    const double extra[] = {NAN, -1e9, 1e9};
    for (int k = 0; k < 12; ++k) {
        for (int i = 0; i < funcMaxInputs; ++i) {
            double lo = i < f->getInputSize() ? f->getDomainMin(i) : 0;
            double hi = i < f->getInputSize() ? f->getDomainMax(i) : 1;
            in[i] = k < 9 ? lo + (hi - lo) * k / 8 : extra[k - 9];
        }
        f->transform(in, out);
    }
}

void evalShading(GfxShading* sh) {
    GfxColor color;
    switch (sh->getType()) {
    case 1:
        for (int k = 0; k < 9; ++k) {
            ((GfxFunctionShading*)sh)->getColor(k / 8.0, 1 - k / 8.0, &color);
        }
        break;
    case 2:
    case 3:
        for (int k = -1; k < 10; ++k) {
            if (sh->getType() == 2) {
                ((GfxAxialShading*)sh)->getColor(k / 8.0, &color);
            } else {
                ((GfxRadialShading*)sh)->getColor(k / 8.0, &color);
            }
        }
        break;
    case 4:
    case 5: {
        GfxGouraudTriangleShading* g = (GfxGouraudTriangleShading*)sh;
        double x, y;
        GfxColor c1, c2;
        for (int i = 0; i < g->getNTriangles() && i < 4096; ++i) {
            g->getTriangle(i, &x, &y, &color, &x, &y, &c1, &x, &y, &c2);
        }
        break;
    }
    default: {
        GfxPatchMeshShading* p = (GfxPatchMeshShading*)sh;
        for (int i = 0; i < p->getNPatches(); ++i) {
            color = p->getPatch(i)->color[1][1];
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = (const uint8_t*)memchr(data, 0, size);
    size_t textLen = nul ? (size_t)(nul - data) : size;
    std::vector<char> text(data, data + textLen);
    std::vector<char> body(nul ? nul + 1 : data + size, data + size);

    try {
        Object none;
        none.initNull();
        Parser parser(
            nullptr,
            new Lexer(nullptr, new MemStream(text.data(), 0, (unsigned int)textLen, &none)), 0);
        Object dict;
        parser.getObj(&dict);
        Object obj;
        if (dict.isDict()) {
            // The stream takes the dictionary over.
            obj.initStream(new MemStream(body.data(), 0, (unsigned int)body.size(), &dict));
        } else {
            obj = dict;
        }

        Object type;
        bool shading =
            obj.isStream() && !obj.streamGetDict()->lookup("ShadingType", &type)->isNull();
        type.free();
        if (shading) {
            std::unique_ptr<GfxShading> sh(GfxShading::parse(&obj));
            if (sh) {
                evalShading(sh.get());
                std::unique_ptr<GfxShading> copy(sh->copy());
                sh.reset();
                evalShading(copy.get());
            }
        } else {
            std::unique_ptr<Function> f(Function::parse(&obj, 0));
            if (f) {
                evalFunction(f.get());
                std::unique_ptr<Function> copy(f->copy());
                f.reset();
                evalFunction(copy.get());
            }
        }
        obj.free();
    } catch (GMemException&) {
    }
    return 0;
}
