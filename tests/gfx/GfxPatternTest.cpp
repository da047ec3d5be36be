/*
 * Feeds small PDF objects held in memory to GfxPattern::parse and checks which become tiling or
 * shading patterns, how broken entries are replaced and what is reported. Each test builds a
 * document whose objects are numbered from 3 in list order, and a shared helper fetches one by
 * number and parses it. Where messages matter, an ErrorCapture is created before the parse, so its
 * list covers just that block. Copies are read after their source has been destroyed, so a copy
 * that still leaned on the source would show.
 */
#include "gfx/GfxPattern.h"

#include "gfx/GfxShading.h"
#include "support/GfxTestDoc.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The fetched object is freed before the pattern is returned, so the pattern has to hold whatever
// it needs by itself. The caller owns the result, which is null when parse refuses the object.
std::unique_ptr<GfxPattern> parsePattern(GfxTestDoc& doc, int num) {
    Object obj;
    doc.fetch(num, &obj);
    std::unique_ptr<GfxPattern> pat(GfxPattern::parse(&obj));
    obj.free();
    return pat;
}

} // namespace

TEST(GfxPatternTest, TilingPatternEntriesAndRepairs) {
    GfxTestDoc doc({
        // 3: complete
        gfxStream("/PatternType 1 /PaintType 2 /TilingType 3 /BBox [0 0 10 20] /XStep 12.5 "
                  "/YStep 20 /Resources << /Font << >> >> /Matrix [2 0 0 2 5 6]",
                  "0 0 10 20 re f"),
        // 4: nothing but the type
        gfxStream("/PatternType 1", ""),
        // 5: a bad BBox element and a short Matrix
        gfxStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 (a) 10] /XStep 1 "
                  "/YStep 1 /Resources << >> /Matrix [2 0 0 2]",
                  ""),
        // 6: a three-element BBox
        gfxStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5] /XStep 1 /YStep 1 "
                  "/Resources << >>",
                  ""),
        // 7: a tiling pattern that is no stream; 8: an unknown type; 9: a type as a real
        "<< /PatternType 1 /PaintType 1 >>",
        gfxStream("/PatternType 3", ""),
        "<< /PatternType 2.0 >>",
    });
    {
        ErrorCapture errors;
        std::unique_ptr<GfxPattern> pat = parsePattern(doc, 3);
        ASSERT_TRUE(pat);
        EXPECT_EQ(errors.errors.size(), 0u);
        // Asserted before the cast, because a C-style cast checks nothing at run time and would
        // read a pattern of the other kind through the wrong type.
        ASSERT_EQ(pat->getType(), 1);
        GfxTilingPattern* t = (GfxTilingPattern*)pat.get();
        EXPECT_STREQ(t->name, "TilingPattern");
        EXPECT_EQ(t->getPaintType(), 2);
        EXPECT_EQ(t->getTilingType(), 3);
        EXPECT_EQ(t->getBBox()[3], 20);
        EXPECT_EQ(t->getXStep(), 12.5);
        EXPECT_NE(t->getResDict(), nullptr);
        EXPECT_EQ(t->getMatrix()[5], 6);
        EXPECT_TRUE(t->getContentStream()->isStream());

        // The resource lookup renames it; a copy keeps the name and owns its objects.
        t->setName("P1");
        // The order matters: the copy is made, then the source is destroyed, and only then are the
        // copy's dictionary and stream read. Checking before the reset would also pass with shared
        // objects.
        std::unique_ptr<GfxPattern> copy(pat->copy());
        pat.reset();
        GfxTilingPattern* c = (GfxTilingPattern*)copy.get();
        EXPECT_STREQ(c->name, "P1");
        EXPECT_NE(c->getResDict(), nullptr);
        EXPECT_TRUE(c->getContentStream()->isStream());
    }
    {
        ErrorCapture errors;
        std::unique_ptr<GfxPattern> pat = parsePattern(doc, 4);
        // A pattern with nothing but its type is still usable: each entry checked here gets the
        // default 1, and the resource dictionary is null, which callers must expect.
        ASSERT_TRUE(pat);
        GfxTilingPattern* t = (GfxTilingPattern*)pat.get();
        EXPECT_EQ(t->getPaintType(), 1);
        EXPECT_EQ(t->getTilingType(), 1);
        EXPECT_EQ(t->getXStep(), 1);
        EXPECT_EQ(t->getResDict(), nullptr);
        const char* messages[] = {
            "Invalid or missing PaintType in pattern", "Invalid or missing TilingType in pattern",
            "Invalid or missing BBox in pattern",      "Invalid or missing XStep in pattern",
            "Invalid or missing YStep in pattern",     "Invalid or missing Resources in pattern"};
        // An exact count of 1 fails on a repeated message as well as on a lost one.
        for (const char* m : messages) {
            EXPECT_EQ(errors.count(m), 1) << m;
        }
        // These two look up messages by position, not by text, so they depend on the order in
        // which the parser checks the entries. Reordering those checks can break them while the
        // counts above still pass.
        EXPECT_EQ(errors.errors[0].category, catSyntaxWarning);
        EXPECT_EQ(errors.errors[2].category, catSyntaxError);
    }
    {
        ErrorCapture errors;
        std::unique_ptr<GfxPattern> pat = parsePattern(doc, 5);
        ASSERT_TRUE(pat);
        GfxTilingPattern* t = (GfxTilingPattern*)pat.get();
        // A bad element is repaired alone: the string at index 2 becomes 1, while 0, 0 and 10 are
        // kept. The four-number Matrix is replaced as a whole, since keeping its start would leave
        // 2 at index 0 instead of 1. Neither repair is reported.
        const double bbox[4] = {0, 0, 1, 10};
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t->getBBox()[i], bbox[i]);
        }
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(t->getMatrix()[i], identity[i]);
        }
        EXPECT_EQ(errors.errors.size(), 0u);
    }
    {
        ErrorCapture errors;
        std::unique_ptr<GfxPattern> pat = parsePattern(doc, 6);
        ASSERT_TRUE(pat);
        // The file has 5 at index 2, so reading 1 shows that a box of the wrong length is
        // discarded entirely rather than padded. Unlike a bad element, this is reported.
        EXPECT_EQ(((GfxTilingPattern*)pat.get())->getBBox()[2], 1);
        EXPECT_EQ(errors.count("Invalid or missing BBox in pattern"), 1);
    }
    // Refusal is silent here, and the type has to be an integer object: 2.0 is not accepted as 2.
    for (int num : {7, 8, 9}) {
        ErrorCapture errors;
        EXPECT_FALSE(parsePattern(doc, num)) << num;
        EXPECT_EQ(errors.errors.size(), 0u) << num;
    }
    // This is a plain integer value, not a reference to object 3, so there is no dictionary to
    // look into.
    Object none;
    none.initInt(3);
    EXPECT_EQ(GfxPattern::parse(&none), nullptr);
}

TEST(GfxPatternTest, NameBufferIsBounded) {
    GfxTestDoc doc({gfxStream("/PatternType 1", "")});
    ErrorCapture errors;
    std::unique_ptr<GfxPattern> pat = parsePattern(doc, 3);
    ASSERT_TRUE(pat);
    std::string longName(200, 'x');
    pat->setName(longName.c_str());
    // Of 200 characters 63 remain, which makes 64 bytes with the terminator. Building a
    // std::string from the buffer also depends on that terminator being there.
    EXPECT_EQ(std::string(pat->name), std::string(63, 'x'));
    // Null clears the name instead of leaving the old one in place.
    pat->setName(nullptr);
    EXPECT_STREQ(pat->name, "");
}

TEST(GfxPatternTest, ShadingPatterns) {
    // Shared by objects 3 and 5, so the refusal of 5 comes from its being a stream and not from
    // its shading.
    const std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
                              "/C1 [1 1 1] /N 1 >> >>";
    GfxTestDoc doc({
        "<< /PatternType 2 /Shading " + axial + " /Matrix [1 0 0 1 7 8] >>", // 3
        "<< /PatternType 2 /Shading << /ShadingType 9 /ColorSpace /DeviceRGB >> >>",
        gfxStream("/PatternType 2 /Shading " + axial, ""), // 5: a stream
        "<< /PatternType 2 >>",                            // 6: no shading
    });
    {
        ErrorCapture errors;
        std::unique_ptr<GfxPattern> pat = parsePattern(doc, 3);
        ASSERT_TRUE(pat);
        EXPECT_EQ(errors.errors.size(), 0u);
        ASSERT_EQ(pat->getType(), 2);
        GfxShadingPattern* s = (GfxShadingPattern*)pat.get();
        EXPECT_STREQ(s->name, "ShadingPattern");
        ASSERT_NE(s->getShading(), nullptr);
        EXPECT_EQ(s->getShading()->getType(), 2);
        EXPECT_EQ(s->getMatrix()[4], 7);
        s->setName("Sh0");
        std::unique_ptr<GfxPattern> copy(pat->copy());
        pat.reset();
        GfxShadingPattern* c = (GfxShadingPattern*)copy.get();
        EXPECT_STREQ(c->name, "Sh0");
        ASSERT_NE(c->getShading(), nullptr);
        EXPECT_EQ(c->getShading()->getType(), 2);
        EXPECT_EQ(c->getMatrix()[5], 8);
    }
    {
        ErrorCapture errors;
        // The pattern dictionary itself is well formed; a shading that cannot be parsed takes the
        // whole pattern down with it.
        EXPECT_FALSE(parsePattern(doc, 4));
        EXPECT_EQ(errors.count("Unknown shading type 9"), 1);
    }
    for (int num : {5, 6}) {
        EXPECT_FALSE(parsePattern(doc, num)) << num;
    }
}
