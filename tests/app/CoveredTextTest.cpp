// What the page hides stays hidden in every format: a word that paint drawn after it covers,
// or that the clip leaves outside, is written in none of the six formats, while the words the
// page shows beside it, through a see-through cover or drawn after the cover, are in all.
#include "../pdf/support/PdfBuilder.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"
#include "testsupport/TestJpeg.h"
#include "testsupport/RunCommand.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// One page each: content drawing its hidden and shown words, in upper case so that they are
// found in any output.
struct CoverCase {
    const char* name;
    std::string content;
    std::vector<const char*> hidden, shown;
};

std::string text(const char* word, int x, int y, const char* size = "12") {
    return std::string("BT /F1 ") + size + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + word + ") Tj ET ";
}

std::vector<CoverCase> cases() {
    return {
        // A black box, the commonest redaction, and a white one; a word beside each shows.
        {"boxes",
         (text("HIDBLACKBOX", 72, 600) + "0 g 68 596 120 18 re f " + text("HIDWHITEBOX", 72, 500) +
          "1 g 68 496 120 18 re f 0 g " + text("SHOWBESIDEBOX", 300, 600)),
         {"HIDBLACKBOX", "HIDWHITEBOX"},
         {"SHOWBESIDEBOX"}},
        // An opaque picture hides; one whose soft mask is clear everywhere shows what is under.
        {"pictures",
         (text("HIDPICTURE", 72, 600) + "q 120 0 0 18 68 596 cm /Opaque Do Q " +
          text("SHOWCLEARPICTURE", 72, 500) + "q 150 0 0 18 68 496 cm /Clear Do Q"),
         {"HIDPICTURE"},
         {"SHOWCLEARPICTURE"}},
        // A shading painted in a clip, a 24 pt stroke, and paint in a blend mode that leaves
        // black text on white paper alike (Multiply black); a highlighter (Multiply yellow)
        // leaves it readable, as does a half-opaque box.
        {"shading stroke blend",
         (text("HIDSHADING", 72, 700) + "q 68 696 120 18 re W n /Sh sh Q " +
          text("HIDSTROKE", 72, 600) + "q 0 G 24 w 60 604 m 200 604 l S Q " +
          text("HIDMULTIPLY", 72, 500) + "q /Multiply gs 0 g 68 496 120 18 re f Q " +
          text("SHOWHIGHLIGHT", 72, 400) + "q /Multiply gs 1 1 0 rg 68 396 140 18 re f Q " +
          text("SHOWHALFBOX", 72, 300) + "q /Half gs 0 g 68 296 140 18 re f Q"),
         {"HIDSHADING", "HIDSTROKE", "HIDMULTIPLY"},
         {"SHOWHIGHLIGHT", "SHOWHALFBOX"}},
        // Clips by their shape and rule: the hole of an even-odd frame, the gap between two
        // rectangles side by side; the frame's own band and the rectangles show.
        {"clips",
         ("q 60 588 300 40 re 66 594 200 24 re W* n " + text("HIDINHOLE", 72, 600) +
          text("SHOWONFRAME", 62, 618) + "Q q 0 488 60 40 re 304 488 200 40 re W n " +
          text("HIDBETWEEN", 72, 500) + text("SHOWINRECT", 310, 500) + "Q"),
         {"HIDINHOLE", "HIDBETWEEN"},
         {"SHOWONFRAME", "SHOWINRECT"}},
        // What is drawn after a cover shows, white text on a black box among it; a box that
        // covers only a strip of a word's letters leaves the word; turned text is covered too.
        {"after and partly",
         ("0 g 68 596 160 18 re f 1 g " + text("SHOWWHITEONBLACK", 72, 600) + "0 g " +
          text("SHOWPARTLY", 72, 500) + "0 g 68 504 120 3 re f " +
          "BT /F1 12 Tf 0 1 -1 0 400 300 Tm (HIDTURNED) Tj ET 0 g 384 296 20 100 re f"),
         {"HIDTURNED"},
         {"SHOWWHITEONBLACK", "SHOWPARTLY"}},
        // Two boxes side by side hide the word on their seam together, but two that leave a
        // point's stripe of its letters between them do not; a box painted under a soft mask
        // that lets nothing through leaves the word under it.
        {"seam and soft mask",
         (text("HIDONSEAM", 72, 600) + "0 g 68 596 40 18 re f 108 596 80 18 re f " +
          text("SHOWUNDERMASK", 72, 500) + "q /Masked gs 0 g 68 496 140 18 re f Q " +
          text("SHOWTHROUGHGAP", 72, 400) + "0 g 68 397 140 6.5 re f 68 404.5 140 8 re f"),
         {"HIDONSEAM"},
         {"SHOWUNDERMASK", "SHOWTHROUGHGAP"}},
        // A box in a transparency group drawn whole hides; the group drawn half opaque shows
        // what is under it.
        {"groups",
         (text("HIDINGROUP", 72, 600) + "q 1 0 0 1 68 596 cm /Grp Do Q " +
          text("SHOWHALFGROUP", 72, 500) + "q /Half gs 1 0 0 1 68 496 cm /Grp Do Q"),
         {"HIDINGROUP"},
         {"SHOWHALFGROUP"}},
        // Text filled with a gradient is its own paint: it hides neither itself nor the text
        // drawn before it, while the same gradient laid over a word in a clip still covers.
        {"gradient text",
         (text("SHOWBEFOREGRADIENT", 72, 600) + "/Pattern cs /Grad scn " +
          text("SHOWGRADIENTTEXT", 72, 500) + "0 g " + text("HIDUNDERGRADIENT", 72, 400) +
          "q 68 396 160 18 re W n /Pattern cs /Grad scn /Sh sh Q"),
         {"HIDUNDERGRADIENT"},
         {"SHOWBEFOREGRADIENT", "SHOWGRADIENTTEXT"}},
        // White text before any paint lies on the white paper, upright or turned; text painted
        // with no opacity, or a hundredth of a point high, shows nothing either. Text at a
        // faint 0.02 shows, and black text on a black box drawn before it is not taken as
        // hidden; white text on a dark picture drawn before it shows.
        {"paper and paint",
         ("1 1 1 rg " + text("HIDWHITEPAPER", 72, 700) +
          "BT /F1 12 Tf 0 1 -1 0 500 300 Tm (HIDWHITETURNED) Tj ET 0 g " +
          text("SHOWBLACKTEXT", 300, 700) + "q /Zero gs " + text("HIDZEROALPHA", 72, 650) +
          "Q " + text("HIDTINYTEXT", 72, 600, "0.01") + "q /Faint gs " +
          text("SHOWFAINTTEXT", 72, 550) + "Q 0 g 68 496 160 18 re f " +
          text("SHOWBLACKONBLACK", 72, 500) + "q 160 0 0 18 68 446 cm /Opaque Do Q 1 g " +
          text("SHOWWHITEONPICTURE", 72, 450)),
         {"HIDWHITEPAPER", "HIDWHITETURNED", "HIDZEROALPHA", "HIDTINYTEXT"},
         {"SHOWBLACKTEXT", "SHOWFAINTTEXT", "SHOWBLACKONBLACK", "SHOWWHITEONPICTURE"}},
        // White text on the paper that a white box in Difference turns black shows; so does
        // text under a JPEG drawn at 0.7, while one drawn whole hides it.
        {"brought out and seen through",
         ("1 1 1 rg " + text("SHOWDIFFERENCE", 72, 700) +
          "q /Diff gs 1 g 68 696 160 18 re f Q 0 g " + text("SHOWUNDERSEVENTENTHS", 72, 600) +
          "q /Seven gs 160 0 0 30 68 590 cm /Jpeg Do Q " + text("HIDUNDERJPEG", 72, 500) +
          "q 160 0 0 30 68 490 cm /Jpeg Do Q"),
         {"HIDUNDERJPEG"},
         {"SHOWDIFFERENCE", "SHOWUNDERSEVENTENTHS"}},
        // White on the paper only where every paint of its mode is white and nothing lies
        // under it: white letters outlined black, letters that clip a box painted later, a
        // Type 3 font painting black boxes of its own, and white words on black dingbat squares
        // drawn as text before them all show. White text at a tenth of full opacity, after a
        // box its clip leaves wholly out, or a line below black text shows nothing.
        {"white judged by its paint",
         ("q 0 0 1 1 re W n 0 g 60 640 300 80 re f Q 1 g q /Tenth gs " +
          text("HIDTENTHWHITE", 72, 700) + "Q " + text("HIDPASTCLIPPEDBOX", 72, 660) +
          "2 Tr 0 G " + text("SHOWOUTLINED", 72, 620) + "0 Tr " +
          "BT /F3 12 Tf 72 580 Td (SHOWBOXGLYPHS) Tj ET 0 g " + text("SHOWBLACKLINE", 72, 540) +
          "1 g " + text("HIDLINEBELOW", 72, 526) +
          "BT /F2 40 Tf 0 g 64 480 Td (nnnnnn) Tj ET 1 g " + text("SHOWONSQUARES", 72, 492) +
          "q BT /F1 12 Tf 1 g 4 Tr 72 400 Td (SHOWFILLCLIP) Tj ET 0 g 68 396 140 18 re f Q"),
         {"HIDTENTHWHITE", "HIDPASTCLIPPEDBOX", "HIDLINEBELOW"},
         {"SHOWOUTLINED", "SHOWBOXGLYPHS", "SHOWBLACKLINE", "SHOWONSQUARES", "SHOWFILLCLIP"}},
        // A form without a group paints at the opacity in force as it paints: one that sets
        // full opacity itself inside a near-transparent outer one shows its text, one that sets
        // none does not, nor does a group (composed as a whole at the outer opacity).
        // A group is composed at the outer fill opacity alone: strokes in it start opaque.
        {"a form's own opacity",
         ("q /Tiny gs /FormOwnAlpha Do Q q /Tiny gs /FormPlain Do Q q /Tiny gs /FormGroup Do Q "
          "q /StrokeTiny gs /FormGroupStroked Do Q"),
         {"HIDFORMFAINT", "HIDGROUPFAINT"},
         {"SHOWFORMOWNALPHA", "SHOWGROUPSTROKED"}},
        // A path filled or stroked with a gradient covers like one in a plain colour.
        {"gradient paths",
         (text("HIDUNDERPATTERNFILL", 72, 600) + "q /Pattern cs /Grad scn 68 596 160 18 re f Q " +
          text("SHOWAFTERPATTERN", 72, 500) + text("HIDUNDERPATTERNSTROKE", 72, 400) +
          "q /Pattern CS /Grad SCN 24 w 60 404 m 260 404 l S Q"),
         {"HIDUNDERPATTERNFILL", "HIDUNDERPATTERNSTROKE"},
         {"SHOWAFTERPATTERN"}},
        // Gradients that cover nothing: one whose colour runs black, white, black lightening
        // the word under its dark end (its middle colour tells nothing of that end); an axis of
        // no length, a matrix that flattens the pattern, a pattern with a graphics state of its
        // own (see-through).
        {"gradient paths that do not cover",
         ("1 g 0 0 612 792 re f 0 g " + text("SHOWLIGHTENDARKEND", 72, 700) +
          "q /Lighten gs /Pattern cs /Stitch scn 60 696 500 18 re f Q " +
          text("SHOWPOINTAXIS", 72, 600) + "q /Pattern cs /Point scn 68 596 160 18 re f Q " +
          text("SHOWFLATPATTERN", 72, 500) + "q /Pattern cs /Flat scn 68 496 160 18 re f Q " +
          text("SHOWPATTERNOWNSTATE", 72, 400) +
          "q /Pattern cs /OwnState scn 68 396 160 18 re f Q"),
         {},
         {"SHOWLIGHTENDARKEND", "SHOWPOINTAXIS", "SHOWFLATPATTERN", "SHOWPATTERNOWNSTATE"}},
        // A Type 3 glyph is white on the paper when its procedure paints in the text's white
        // (d1, stroked or not, or d0 setting no colour); stroked by d0 in a black stroke
        // colour it shows.
        {"type 3 in the text's colours",
         ("1 g 0 G BT /F4 12 Tf 72 700 Td (HIDTHREEFILL) Tj ET BT /F6 12 Tf 72 650 Td "
          "(HIDTHREEPLAIN) Tj ET BT /F5 12 Tf 72 600 Td (SHOWTHREESTROKED) Tj ET "
          "BT /F7 12 Tf 72 550 Td (HIDTHREESHAPE) Tj ET"),
         {"HIDTHREEFILL", "HIDTHREEPLAIN", "HIDTHREESHAPE"},
         {"SHOWTHREESTROKED"}},
        // Text under a soft mask shows only where the mask lets it through: not under a
        // luminosity mask whose group paints nothing (its backdrop is black) or black over the
        // word, nor under an alpha mask painting nothing; under a white group, a white
        // backdrop, beside the black band or under an alpha mask's paint it shows.
        {"soft masks",
         ("q /MaskEmpty gs " + text("HIDEMPTYMASK", 72, 700) + "Q q /MaskWhite gs " +
          text("SHOWWHITEMASK", 72, 650) + "Q q /MaskBackdrop gs " +
          text("SHOWWHITEBACKDROP", 72, 600) + "Q q /MaskBand gs " + text("HIDBLACKBAND", 72, 400) +
          text("SHOWBESIDEBAND", 72, 350) + "Q q /AlphaPaint gs " +
          text("SHOWALPHAPAINT", 72, 300) + "Q q /AlphaEmpty gs " + text("HIDALPHAEMPTY", 72, 250) +
          "Q"),
         {"HIDEMPTYMASK", "HIDBLACKBAND", "HIDALPHAEMPTY"},
         {"SHOWWHITEMASK", "SHOWWHITEBACKDROP", "SHOWBESIDEBAND", "SHOWALPHAPAINT"}},
        // A mask lies where the gs set it, whatever the matrix the text is shown under later.
        {"soft mask placed where set",
         ("q /MaskBand gs 1 0 0 1 0 -300 cm " + text("HIDMOVEDBAND", 72, 700) +
          text("SHOWABOVEMOVEDBAND", 72, 750) + "Q"),
         {"HIDMOVEDBAND"},
         {"SHOWABOVEMOVEDBAND"}},
        // A mask is judged over each glyph's whole box: black stripes finer than a letter,
        // spaced so that a glyph's rows of points all fall on black, leave the word readable;
        // half of a word over a white half of a black mask shows, the other half does not.
        {"soft masks finer than a glyph",
         ("q /MaskStripes gs " + text("SHOWSTRIPEDMASK", 72, 600) + "Q q /MaskLeft gs " +
          text("SHOWMASKLEFTQQQQQQ", 72, 500, "24") + "Q"),
         {"SHOWMASKLEFTQ"},
         {"SHOWSTRIPEDMASK", "SHOWMASKLEFT"}},
        // One mask set in many scopes hides in each; a black mask painted in CMYK ink, and
        // one of 256 paths, hide too.
        {"soft masks reused, in CMYK, of many paths",
         ([] {
              std::string scopes;
              for (int i = 0; i < 80; ++i)
                  scopes += "q /MaskEmpty gs " + text("HIDREUSEDMASK", 72, 100 + 8 * i, "6") + "Q ";
              return scopes;
          }() +
          "q /MaskInk gs " + text("HIDCMYKBLACKMASK", 300, 700) + "Q q /MaskInkWhite gs " +
          text("SHOWCMYKWHITEMASK", 300, 600) + "Q q /MaskManyPaths gs " +
          text("HIDMASKOFMANYPATHS", 300, 500) + "Q"),
         {"HIDREUSEDMASK", "HIDCMYKBLACKMASK", "HIDMASKOFMANYPATHS"},
         {"SHOWCMYKWHITEMASK"}},
    };
}

std::string coversPdf(const std::vector<CoverCase>& pages) {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int first = 10;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(first + 2 * (int)i) + " 0 R ";
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                       std::to_string(pages.size()) + " >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // 4 x 2 pixels of dark grey, and the same under a soft mask that lets nothing through.
    b.addStream(4,
                "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8",
                std::string(24, '\x40'));
    b.addStream(5,
                "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /SMask 6 0 R",
                std::string(24, '\x40'));
    b.addStream(6,
                "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8",
                std::string(8, '\0'));
    // A luminosity group that paints nothing: a soft mask that lets nothing through.
    b.addStream(7,
                "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                "/CS /DeviceGray >>",
                "");
    // A transparency group painting an opaque black box.
    b.addStream(8,
                "/Type /XObject /Subtype /Form /BBox [0 0 140 18] /Group << /S /Transparency >>",
                "0 g 0 0 140 18 re f");
    b.addStream(9,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Filter /DCTDecode",
                jx_test::jpegBytes());
    // Type 3 fonts whose every capital is a box drawn by one procedure: black, painted by
    // the procedure itself; in the text's fill colour, as d1 makes it; stroked in the text's
    // stroke colour; in the colour in force, set by no operator of its own; and stroked as a
    // shape in the fill colour (d1). The dingbats' "n" is a black square.
    auto type3 = [&](int font, const std::string& proc) {
        std::string names, procs, widths;
        for (char c = 'A'; c <= 'Z'; ++c) {
            names += std::string(" /") + c;
            procs += std::string(" /") + c + " " + std::to_string(font + 1) + " 0 R";
            widths += "600 ";
        }
        b.addObject(font, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix "
                          "[0.001 0 0 0.001 0 0] /CharProcs <<" +
                              procs + " >> /Encoding << /Differences [65" + names +
                              "] >> /FirstChar 65 /LastChar 90 /Widths [" + widths + "] >>");
        b.addStream(font + 1, "", proc);
    };
    type3(900, "600 0 d0 0 g 0 0 600 700 re f");
    type3(910, "600 0 0 0 600 700 d1 0 g 0 0 600 700 re f");
    type3(912, "600 0 d0 80 w 40 40 520 620 re S");
    type3(914, "600 0 d0 0 0 600 700 re f");
    type3(916, "600 0 0 0 600 700 d1 80 w 40 40 520 620 re S");
    b.addObject(902, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    // Forms drawing a word each: without a group, setting full opacity or not; in a group,
    // setting it.
    const std::string formDict =
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        "/ExtGState << /One << /ca 1 /CA 1 >> >> >>";
    b.addStream(903, formDict, "/One gs " + text("SHOWFORMOWNALPHA", 72, 600));
    b.addStream(904, formDict, text("HIDFORMFAINT", 72, 500));
    b.addStream(905, formDict + " /Group << /S /Transparency >>",
                "/One gs " + text("HIDGROUPFAINT", 72, 400));
    b.addStream(906, formDict + " /Group << /S /Transparency >>",
                "1 Tr 0 G " + text("SHOWGROUPSTROKED", 72, 300));
    // Soft mask groups: white all over, white with a black band, black all over.
    const std::string maskGroup = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                  "/Group << /S /Transparency /CS /DeviceGray >>";
    b.addStream(920, maskGroup, "1 g 0 0 612 792 re f");
    b.addStream(921, maskGroup, "1 g 0 0 612 792 re f 0 g 60 390 200 30 re f");
    b.addStream(922, maskGroup, "0 g 0 0 612 792 re f");
    b.addStream(923, maskGroup + " /Resources << /XObject << /Im 4 0 R >> >>",
                "q 300 0 0 100 60 650 cm /Im Do Q");
    // White, with black stripes 1.2 high every 2.32 from 598 up; white on the left of 274.
    std::string stripes = "1 g 0 0 612 792 re f 0 g ";
    for (int i = 0; i < 10; ++i)
        stripes += "60 " + std::to_string(598 + 2.32 * i) + " 400 1.2 re f ";
    b.addStream(924, maskGroup, stripes);
    b.addStream(925, maskGroup, "1 g 0 0 274 792 re f");
    // Black and white in CMYK ink; black over the page, then 255 small boxes aside.
    const std::string inkGroup = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                 "/Group << /S /Transparency /CS /DeviceCMYK >>";
    b.addStream(926, inkGroup, "0 0 0 1 k 0 0 612 792 re f");
    b.addStream(927, inkGroup, "0 0 0 0 k 0 0 612 792 re f");
    std::string many = "0 g 0 0 612 792 re f ";
    for (int i = 0; i < 255; ++i)
        many += std::to_string(i * 2) + " 780 1 1 re f ";
    b.addStream(928, maskGroup, many);
    const std::string resources =
        "/Resources << /Font << /F1 3 0 R /F2 902 0 R /F3 900 0 R /F4 910 0 R /F5 912 0 R /F6 914 0 R /F7 916 0 R >> /XObject << /Opaque 4 0 R /Clear 5 0 R /Grp 8 0 R "
        "/Jpeg 9 0 R /FormOwnAlpha 903 0 R /FormPlain 904 0 R /FormGroup 905 0 R "
        "/FormGroupStroked 906 0 R >> "
        "/ExtGState << /Tiny << /ca 0.005 /CA 0.005 >> /StrokeTiny << /CA 0.005 >> "
        "/Lighten << /BM /Lighten >> /Multiply << /BM /Multiply >> /Half << /ca 0.3 /CA 0.3 >> "
        "/Zero << /ca 0 /CA 0 >> /Faint << /ca 0.02 >> /Tenth << /ca 0.1 >> /Seven << /ca 0.7 >> "
        "/Diff << /BM /Difference >> "
        "/Masked << /SMask << /S /Luminosity /G 7 0 R >> >> "
        "/MaskEmpty << /SMask << /S /Luminosity /G 7 0 R >> >> "
        "/MaskWhite << /SMask << /S /Luminosity /G 920 0 R >> >> "
        "/MaskBackdrop << /SMask << /S /Luminosity /G 7 0 R /BC [1] >> >> "
        "/MaskBand << /SMask << /S /Luminosity /G 921 0 R >> >> "
        "/AlphaPaint << /SMask << /S /Alpha /G 922 0 R >> >> "
        "/AlphaEmpty << /SMask << /S /Alpha /G 7 0 R >> >> "
        "/MaskPicture << /SMask << /S /Luminosity /G 923 0 R >> >> "
        "/MaskStripes << /SMask << /S /Luminosity /G 924 0 R >> >> "
        "/MaskLeft << /SMask << /S /Luminosity /G 925 0 R >> >> "
        "/MaskInk << /SMask << /S /Luminosity /G 926 0 R >> >> "
        "/MaskInkWhite << /SMask << /S /Luminosity /G 927 0 R >> >> "
        "/MaskManyPaths << /SMask << /S /Luminosity /G 928 0 R >> >> >> "
        "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 400 0] "
        "/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.2] "
        "/N 1 >> >> >> /Pattern << /Grad << /Type /Pattern /PatternType 2 /Shading << "
        "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0.2 0 0.5] /N 1 >> >> >> "
        "/Stitch << /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
        "/DeviceGray /Coords [60 0 560 0] /Extend [true true] /Function << /FunctionType 3 "
        "/Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [<< /FunctionType 2 /Domain "
        "[0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
        ">> >> >> "
        "/Point << /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
        "/DeviceGray /Coords [100 0 100 0] /Extend [true true] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >> >> "
        "/Flat << /Type /Pattern /PatternType 2 /Matrix [0 0 0 0 0 0] /Shading << /ShadingType 2 "
        "/ColorSpace /DeviceGray /Coords [0 0 612 0] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >> >> "
        "/OwnState << /Type /Pattern /PatternType 2 /ExtGState << /ca 0.3 >> /Shading << "
        "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> >> >> "
        ">> >>";
    for (size_t i = 0; i < pages.size(); ++i) {
        const int page = first + 2 * (int)i;
        b.addObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                              std::to_string(page + 1) + " 0 R " + resources + " >>");
        b.addStream(page + 1, "", pages[i].content);
    }
    return b.finish();
}

// The names of an output's files: a package's parts, a folder's files.
std::string outputNames(const std::string& out) {
    if (app_test::isDirectory(out))
        return jx_test::run("cd " + jx_test::quote(out) + " && find . -type f").out;
    return jx_test::run("unzip -Z1 " + jx_test::quote(out)).out;
}

// All the bytes of an output: a package's parts unzipped, a folder's files, a text file.
std::string outputBytes(const std::string& out, const std::string& format) {
    std::string all;
    if (format == "txt")
        all = jx_test::readFile(out);
    else if (app_test::isDirectory(out))
        all = jx_test::run("cat " + jx_test::quote(out) + "/* " + jx_test::quote(out) +
                           "/*/* 2>/dev/null")
                  .out;
    else
        all = jx_test::run("unzip -p " + jx_test::quote(out)).out;
    // The CSV's UTF-16 read as ASCII.
    all.erase(std::remove(all.begin(), all.end(), '\0'), all.end());
    return all;
}

} // namespace

TEST(CoveredText, HiddenInEveryFormatAndShownWordsKept) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::vector<CoverCase> pages = cases();
    jx_test::TempFolder root("jx_covered_text_");
    const std::string run = root.file("run"), tmp = root.file("tmp");
    mkdir(run.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    jx_test::writeFile(run + "/in.pdf", coversPdf(pages));
    for (const std::string format : {"txt", "docx", "html", "pptx", "xlsx", "csv"}) {
        SCOPED_TRACE(format);
        const std::string out = run + "/out." + format;
        app_test::Result r =
            app_test::runIn(run, tmp, {"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", format, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string all = outputBytes(out, format);
        for (const CoverCase& c : pages) {
            for (const char* word : c.hidden)
                EXPECT_EQ(all.find(word), std::string::npos) << c.name << ": " << word;
            for (const char* word : c.shown)
                EXPECT_NE(all.find(word), std::string::npos) << c.name << ": " << word;
        }
    }
}

// No format writes a picture for a picture that a box drawn after it covers wholly (its bytes
// would give back what the page hides), nor for the gradient that fills a text's glyphs (drawn
// as a picture, it lay over the whole page).
TEST(CoveredText, NoPictureForACoveredPictureOrAGradientFilledText) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::vector<CoverCase> pages = {
        {"covered picture",
         text("SHOWABOVEPICTURE", 72, 700) +
             "q 120 0 0 40 68 596 cm /Opaque Do Q 0 g 60 590 140 52 re f",
         {},
         {"SHOWABOVEPICTURE"}},
        {"gradient text",
         "/Pattern cs /Grad scn " + text("SHOWGRADIENTONLY", 72, 700),
         {},
         {"SHOWGRADIENTONLY"}},
        // A soft mask's group is drawn only to tell what the mask lets through.
        {"mask group picture",
         "q /MaskPicture gs " + text("SHOWUNDERPICTUREMASK", 72, 700) + "Q",
         {},
         {"SHOWUNDERPICTUREMASK"}}};
    for (const CoverCase& page : pages) {
        SCOPED_TRACE(page.name);
        jx_test::TempFolder root("jx_covered_picture_");
        const std::string run = root.file("run"), tmp = root.file("tmp");
        mkdir(run.c_str(), 0755);
        mkdir(tmp.c_str(), 0755);
        jx_test::writeFile(run + "/in.pdf", coversPdf({page}));
        for (const std::string format : {"docx", "html", "pptx", "xlsx", "csv"}) {
            SCOPED_TRACE(format);
            const std::string out = run + "/out." + format;
            app_test::Result r = app_test::runIn(
                run, tmp, {"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", format, "-o", out});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(outputBytes(out, format).find(page.shown[0]), std::string::npos);
            const std::string names = outputNames(out);
            EXPECT_EQ(names.find("media/"), std::string::npos) << names;
            EXPECT_EQ(names.find(".png"), std::string::npos) << names;
            EXPECT_EQ(names.find(".jpg"), std::string::npos) << names;
        }
    }
}

// White letters drawn over a dark copy of themselves (an outline or a shadow set a point aside,
// kerned into each other) show as the dark copy does: Word is given the dark one, not white
// letters on its white page. White letters on a dark glyph of another kind (a dingbat square)
// keep their white.
TEST(CoveredText, WhiteLettersOverTheirOwnDarkCopyAreWrittenDark) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::string copies = "BT /F1 40 Tf -1.5 Tc 0 g 6 w 1 Tr 72 600 Td (OUTLINED) Tj 0 Tr "
                               "0 0 Td (OUTLINED) Tj ET BT /F1 40 Tf -1.5 Tc 1 g 0 Tr "
                               "73 601 Td (OUTLINED) Tj ET ";
    const std::string squares = "BT /F2 40 Tf 0 g 64 480 Td (nnnnnn) Tj ET 1 g " +
                                text("ONSQUARES", 72, 492);
    jx_test::TempFolder root("jx_white_copies_");
    const std::string run = root.file("run"), tmp = root.file("tmp");
    mkdir(run.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    jx_test::writeFile(run + "/in.pdf", coversPdf({{"copies", copies + squares, {}, {}}}));
    const std::string out = run + "/out.docx";
    app_test::Result r =
        app_test::runIn(run, tmp, {"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", "docx", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string xml = jx_test::run("unzip -p " + jx_test::quote(out) + " word/document.xml").out;
    // The colour of the run that holds each word.
    auto colourOf = [&](const std::string& word) {
        const size_t at = xml.find(word);
        if (at == std::string::npos)
            return std::string("missing");
        const size_t c = xml.rfind("w:color w:val=\"", at);
        return c == std::string::npos ? std::string("none") : xml.substr(c + 15, 6);
    };
    EXPECT_NE(colourOf("OUTLINED"), "FFFFFF");
    EXPECT_NE(colourOf("OUTLINED"), "missing");
    EXPECT_EQ(colourOf("ONSQUARES"), "FFFFFF");
}
