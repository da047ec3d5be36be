// Shadings are parsed once and kept by the resources: every use must still get the shading its
// name stands for at that level, under the name used, however often it is painted.
#include "gfx/GfxShading.h"
#include "support/PageRunner.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::string>;

// Records each shading fill with the shading's type and number of colour components.
class ShadingScanner : public RecordingScanner {
public:
    int pdx_callBack_didScanShadingFill(GfxState* state, GfxShading* shading, char* key) override {
        RecordingScanner::pdx_callBack_didScanShadingFill(state, shading, key);
        events.back() += " type=" + std::to_string(shading->getType()) +
                         " comps=" + std::to_string(shading->getColorSpace()->getNComps()) +
                         " name=" + shading->name;
        return 0;
    }
};

const char* kLinear = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

std::string axial(const char* space, const char* function = kLinear) {
    return std::string("<< /ShadingType 2 /ColorSpace ") + space + " /Coords [0 0 10 0] " +
           function + " >>";
}

std::vector<std::string> runWith(PageRunner& r) {
    ShadingScanner scanner;
    Page* page = r.doc->getCatalog()->getPage(1);
    page->scanner = &scanner;
    page->display(72, 72, 0, 0, 1, 0, &RecordingScanner::abortCheck, &scanner, 0);
    page->scanner = nullptr;
    return scanner.events;
}

} // namespace

TEST(ShadingReuseTest, EachUseGetsTheShadingItsNameStandsFor) {
    const std::string rgbLinear =
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
    PageDesc desc;
    // 5: gray axial, 6: RGB radial, 7: the form, drawn twice. A and B name the same object;
    // the form's own A is another one, and C is a direct dictionary at both levels.
    std::string form = PdfBuilder::streamText(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Shading << /A 6 0 R "
        "/C " +
            axial("/DeviceRGB", rgbLinear.c_str()) + " >> >>",
        "/A sh /C sh /B sh");
    desc.objects = {axial("/DeviceGray"),
                    "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 5] " + rgbLinear +
                        " >>",
                    form};
    desc.resources = "<< /Shading << /A 5 0 R /B 5 0 R /C " + axial("/DeviceGray") +
                     " >> /XObject << /Fm 7 0 R >> >>";
    desc.content = "/A sh /B sh /C sh /A sh /Fm Do /A sh /Fm Do /C sh";
    const std::string form1 = "shading key=Depth1_Fm_ShadingFill_";
    PageRunner r(desc);
    EXPECT_EQ(runWith(r), (Events{
                              "shading key=A type=2 comps=1 name=A",
                              "shading key=B type=2 comps=1 name=B",
                              "shading key=C type=2 comps=1 name=C",
                              "shading key=A type=2 comps=1 name=A",
                              form1 + "A type=3 comps=3 name=A",
                              form1 + "C type=2 comps=3 name=C",
                              form1 + "B type=2 comps=1 name=B",
                              "shading key=A type=2 comps=1 name=A",
                              form1 + "A type=3 comps=3 name=A",
                              form1 + "C type=2 comps=3 name=C",
                              form1 + "B type=2 comps=1 name=B",
                              "shading key=C type=2 comps=1 name=C",
                          }));
}

TEST(ShadingReuseTest, ABrokenShadingIsReportedAtEveryUse) {
    PageDesc desc;
    desc.objects = {"<< /ShadingType 9 /ColorSpace /DeviceRGB >>", axial("/DeviceGray")};
    desc.resources = "<< /Shading << /Bad 5 0 R /Good 6 0 R >> >>";
    desc.content = "/Bad sh /Good sh /Bad sh /Nope sh /Nope sh";
    PageRunner r(desc);
    EXPECT_EQ(runWith(r), (Events{"shading key=Good type=2 comps=1 name=Good"}));
    EXPECT_EQ(r.errors.count("Unknown shading 'Nope'"), 2);
    EXPECT_EQ(r.errors.errors.size(), 4u) << "two for the broken shading, two for the unknown";
}
