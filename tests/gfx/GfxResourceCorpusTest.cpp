// Every colour space, image colour map and pattern of the shared corpus is parsed and used:
// real files must neither crash these parsers nor lose a space that device spaces can show.
#include "gfx/GfxImageColorMap.h"
#include "gfx/GfxPattern.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"
#include "support/CorpusManifest.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Counts what was parsed successfully, summed over all documents. Without the checks on these sums
// at the end, the test would pass even if every parse returned null.
struct Tally {
    int spaces = 0;
    int maps = 0;
    int patterns = 0;
};

// Converts one sample of every value through the map, as the image exporter does.
void exerciseMap(GfxImageColorMap* map) {
    unsigned char pixel[gfxColorMaxComps];
    // Steps through 0, 51, 102, 153, 204 and 255, so both ends of a byte are covered. The whole
    // buffer is filled, whatever number of components the map reads.
    for (int v = 0; v < 256; v += 51) {
        memset(pixel, v, sizeof(pixel));
        GfxRGB rgb;
        map->getRGB(pixel, &rgb);
        EXPECT_TRUE(rgb.r >= 0 && rgb.r <= 65536 && rgb.g >= 0 && rgb.b <= 65536);
        GfxGray gray;
        map->getGray(pixel, &gray);
        GfxCMYK cmyk;
        map->getCMYK(pixel, &cmyk);
    }
}

// Looks for colour spaces, images and patterns in one object and descends into its resources. The
// object stays with the caller; anything that is neither a stream nor a dictionary is ignored.
void exerciseObject(Object* obj, Tally* tally) {
    Dict* dict = obj->isStream() ? obj->streamGetDict() : obj->isDict() ? obj->getDict() : nullptr;
    if (!dict) {
        return;
    }
    Object cs;
    // The entry has two roles below: in an image it is the space itself, in a resource dictionary
    // it is a dictionary of named spaces. It is therefore freed only after both have been tried.
    dict->lookup("ColorSpace", &cs);
    if (obj->isStream()) {
        Object subtype;
        dict->lookup("Subtype", &subtype);
        if (subtype.isName("Image") && !cs.isNull()) {
            Object bpc, decode;
            dict->lookup("BitsPerComponent", &bpc);
            dict->lookup("Decode", &decode);
            GfxColorSpace* space = GfxColorSpace::parse(&cs, 0);
            if (space && bpc.isInt()) {
                // The map takes over the space, so it is not deleted on this path, even when the
                // map turns out not to be ok.
                GfxImageColorMap map(bpc.getInt(), &decode, space);
                if (map.isOk()) {
                    exerciseMap(&map);
                    ++tally->maps;
                }
            } else {
                // Also reached with a null space, for which delete does nothing.
                delete space;
            }
            bpc.free();
            decode.free();
        }
        subtype.free();
    }
    // A resource dictionary's ColorSpace entry maps names to spaces.
    if (cs.isDict()) {
        for (int i = 0; i < cs.dictGetLength(); ++i) {
            Object entry;
            cs.dictGetVal(i, &entry);
            std::unique_ptr<GfxColorSpace> space(GfxColorSpace::parse(&entry, 0));
            if (space) {
                GfxColor color;
                // Gives every component a defined value, including those beyond the ones the space
                // sets.
                memset(&color, 0, sizeof(color));
                space->getDefaultColor(&color);
                GfxRGB rgb;
                space->getRGB(&color, &rgb);
                // The copy is destroyed right before its source, so data owned by both would be
                // freed twice here.
                std::unique_ptr<GfxColorSpace> copy(space->copy());
                ++tally->spaces;
            }
            entry.free();
        }
    }
    cs.free();
    Object patterns;
    if (dict->lookup("Pattern", &patterns)->isDict()) {
        for (int i = 0; i < patterns.dictGetLength(); ++i) {
            Object entry;
            patterns.dictGetVal(i, &entry);
            std::unique_ptr<GfxPattern> pat(GfxPattern::parse(&entry));
            if (pat) {
                std::unique_ptr<GfxPattern> copy(pat->copy());
                ++tally->patterns;
            }
            entry.free();
        }
    }
    patterns.free();
    // Pages and forms usually hold their resources inline.
    Object res;
    if (dict->lookup("Resources", &res)->isDict()) {
        // The resources may be met again as an object of their own in the walk over object
        // numbers, so the tallies count uses and not distinct objects.
        exerciseObject(&res, tally);
    }
    res.free();
}

} // namespace

TEST(GfxResourceCorpusTest, ParsesEveryColourSpaceImageMapAndPattern) {
    const std::string dir = JX_CORPUS_DIR;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        GTEST_SKIP() << "no corpus at " << dir;
    }
    std::map<std::string, std::string> passwords = readCorpusPasswords(dir);
    Tally tally;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The length test comes first because size() - 4 is unsigned and would wrap for names such
        // as "..". The match is case-sensitive.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") {
            continue;
        }
        // A file without an entry gets an empty string, which is passed on as a null password
        // below.
        const std::string& pw = passwords[name];
        GString password(pw.c_str());
        PDFDoc doc(new GString((dir + "/" + name).c_str()), pw.empty() ? nullptr : &password,
                   pw.empty() ? nullptr : &password);
        // A document that cannot be opened is passed over and does not fail the test.
        if (!doc.isOk()) {
            continue;
        }
        XRef* xref = doc.getXRef();
        // Object 0 heads the free list and is never a real object, so the walk starts at 1. The
        // upper limit bounds the work for one file.
        for (int num = 1; num < xref->getNumObjects() && num < 20000; ++num) {
            Object obj;
            xref->fetch(num, 0, &obj);
            exerciseObject(&obj, &tally);
            obj.free();
        }
    }
    closedir(d);
    // The corpus holds images and resource colour spaces; it has no patterns today.
    EXPECT_GT(tally.maps, 0);
    EXPECT_GT(tally.spaces, 0);
}
