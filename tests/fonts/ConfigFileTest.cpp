/*
 * Tests how the configuration file is found, split into tokens and turned into settings, search
 * folders and key bindings. Each test writes files into a scratch folder, builds a GlobalParams
 * from one of them and checks its getters and search methods. The settings are read by the
 * constructor, so files and any Errors object must be in place before it runs. HOME points to an
 * empty folder unless a test puts a user file there, and tests that change the working folder
 * change it back.
 */
#include "fonts/GlobalParams.h"
#include "pdf/GList.h"
#include "pdf/GString.h"
#include "support/FontsTestUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Points $HOME at an empty scratch folder so that no user file takes part.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* h = getenv("HOME");
        // Copied into a string at once, because the setenv() below may invalidate the pointer from
        // getenv().
        savedHome = h ? h : "";
        setenv("HOME", home.path.c_str(), 1);
    }
    void TearDown() override { setenv("HOME", savedHome.c_str(), 1); }

    // Takes over the file and closes it. A null file becomes "(none)", so a failed search shows up
    // as an ordinary string mismatch.
    std::string contentsOf(FILE* f) {
        std::string s;
        if (!f) {
            return "(none)";
        }
        // An int and not a char, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF) {
            s += static_cast<char>(c);
        }
        fclose(f);
        return s;
    }
    // The string returned by findFontFile() belongs to the caller, so its text is copied before it
    // is deleted.
    std::string fontFile(GlobalParams& gp, const char* name) {
        GString n(name);
        GString* p = gp.findFontFile(&n);
        std::string s = p ? p->getCString() : "(none)";
        delete p;
        return s;
    }

    ScratchDir home;
    ScratchDir dir;
    std::string savedHome;
};

TEST_F(ConfigFileTest, FolderRelativePathsFollowTheConfigurationFile) {
    // The two folders differ only in the slash. The configured path is appended as it stands to
    // the folder of the configuration file, <scratch>/res, so "/CMap/Adobe-GB1" leads to res/CMap
    // and "CMap/Adobe-GB1" to resCMap.
    dir.write("res/CMap/Adobe-GB1/X", "slash");
    dir.write("resCMap/Adobe-GB1/X", "no slash");
    struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"cMapDir Adobe-GB1 /CMap/Adobe-GB1", "slash"},
        {"cMapDir Adobe-GB1 CMap/Adobe-GB1", "no slash"}, // plain concatenation
    };
    for (const auto& c : cases) {
        std::string cfg = dir.write("res/cmapfile", std::string(c.line) + "\n");
        GlobalParams gp(cfg.c_str());
        GString coll("Adobe-GB1"), name("X");
        EXPECT_EQ(contentsOf(gp.findCMapFile(&coll, &name)), c.expected) << c.line;
    }
}

TEST_F(ConfigFileTest, BareFileNameUsesTheWorkingFolder) {
    dir.write("cmapfile", "cMapDir T /CMap\ntoUnicodeDir /TU\n");
    dir.write("CMap/X", "cmap");
    dir.write("TU/Y", "tounicode");
    // The working folder belongs to the whole process, so it is saved here and set back at the end
    // for the tests that follow. getcwd() allocates the buffer itself when given null, hence the
    // free().
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    {
        // The name has no folder part, so "/CMap" is looked up below the working folder and not at
        // the root of the file system.
        GlobalParams gp("cmapfile");
        GString coll("T"), x("X"), y("Y");
        EXPECT_EQ(contentsOf(gp.findCMapFile(&coll, &x)), "cmap");
        EXPECT_EQ(contentsOf(gp.findToUnicodeFile(&y)), "tounicode");
        GString up("../TU/Y");
        // The path ../TU/Y would lead back to the file just read, so only the form of the name can
        // be the reason for a null.
        EXPECT_EQ(gp.findToUnicodeFile(&up), nullptr);
    }
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST_F(ConfigFileTest, NoFallbackToTheWorkingFolderButToTheHomeFile) {
    // A file that must not be picked up: if the working folder were searched, the level would be
    // level1 and not the default psLevel2 expected below.
    dir.write("pdxrc", "psLevel level1\n");
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    {
        GlobalParams gp("/nonexistent/cmapfile");
        EXPECT_EQ(gp.getPSLevel(), psLevel2) << "defaults, no message needed";
        EXPECT_EQ(gp.getDrawAnnotations(), 1);
        EXPECT_EQ(gp.getMapNumericCharNames(), 1);
        EXPECT_EQ(gp.getMapUnknownCharNames(), 0);
        EXPECT_EQ(gp.getPrintCommands(), 0);
        EXPECT_EQ(gp.getErrQuiet(), 0);
    }
    home.write(".pdxrc", "psLevel level3\n");
    // An empty path and a path to a missing file both lead to .pdxrc in the home folder.
    for (const char* path : {"", "/nonexistent/cmapfile"}) {
        GlobalParams gp(path);
        EXPECT_EQ(gp.getPSLevel(), psLevel3) << "'" << path << "'";
    }
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST_F(ConfigFileTest, TokensCommentsAndValues) {
    Errors errors;
    std::string longLine = "fontFile Long /long.pfb";
    longLine += std::string(510 - longLine.size(), ' ');
    longLine += "psLevel level1\n"; // the rest of a 510+ line counts as the next line
    std::string cfg = dir.write("c/cmapfile", "# a comment\n"
                                              "\n"
                                              "psCrop no\n"
                                              "psCrop yes # note\n"
                                              "fontFile \"My Font\" '/x y/z.pfb'\n"
                                              "fontFile Open \"/p q\n"
                                              "fontFile \"\" /empty.pfb\n"
                                              "fontFile A#B /hash.pfb\n"
                                              "psLevel level3sep\n"
                                              "screenSize -\n"
                                              "screenDotRadius 12a\n"
                                              "screenGamma 1.5.2\n"
                                              "minLineWidth -0.25\n"
                                              "psEmbedType1Fonts maybe\n"
                                              "drawAnnotations no\n"
                                              "mapUnknownCharNames yes\n"
                                              "printCommands yes\n"
                                              "errQuiet no\n"
                                              "psPaperSize A4\n"
                                              "psImageableArea 1 2 3 4 5\n"
                                              "textEOL dos\n"
                                              "psResidentFont16 F X PSF enc\n"
                                              "displayFontX a b\n"
                                              "launchCommand 'touch /tmp/jx-should-not-exist'\n" +
                                                  longLine + "bogus\n");
    GlobalParams gp(cfg.c_str());
    std::string file = cfg;
    // A # starts a comment only at the beginning of a line. In "psCrop yes # note" it counts as
    // further arguments, so the command is refused and the earlier "no" stays in force; for the
    // same reason A#B below is a whole font name.
    EXPECT_EQ(gp.getPSCrop(), 0);
    EXPECT_EQ(errors.count("Bad 'psCrop' config file command (" + file + ":4)"), 1);
    EXPECT_EQ(fontFile(gp, "My Font"), "/x y/z.pfb");
    // A quote that is never closed runs to the end of the line, spaces included.
    EXPECT_EQ(fontFile(gp, "Open"), "/p q");
    EXPECT_EQ(fontFile(gp, ""), "/empty.pfb");
    EXPECT_EQ(fontFile(gp, "A#B"), "/hash.pfb");
    // The spelling is case-sensitive: level3sep is refused, while level3Sep is accepted further
    // down.
    EXPECT_EQ(errors.count("Bad 'psLevel' config file command"), 1);
    // Numbers are read in different ways. A lone "-" gives the integer 0, "12a" is refused and
    // leaves -1 in place, and "1.5.2" is read as 1.5 without the rest.
    EXPECT_EQ(gp.getScreenSize(), 0);
    EXPECT_EQ(gp.getScreenDotRadius(), -1);
    EXPECT_EQ(errors.count("Bad 'screenDotRadius' config file command"), 1);
    EXPECT_DOUBLE_EQ(gp.getScreenGamma(), 1.5);
    EXPECT_DOUBLE_EQ(gp.getMinLineWidth(), -0.25);
    EXPECT_EQ(gp.getPSEmbedType1(), 1);
    EXPECT_EQ(errors.count("Bad 'psEmbedType1' config file command"), 1);
    EXPECT_EQ(gp.getDrawAnnotations(), 0);
    EXPECT_EQ(gp.getMapUnknownCharNames(), 1);
    EXPECT_EQ(gp.getPrintCommands(), 1);
    EXPECT_EQ(gp.getPSPaperWidth(), 595);
    int a, b, c, d;
    gp.getPSImageableArea(&a, &b, &c, &d);
    // The psImageableArea line has five values and is refused, so the area still has the A4 size,
    // 595 by 842, that psPaperSize set.
    EXPECT_EQ(c, 595);
    EXPECT_EQ(d, 842);
    EXPECT_EQ(errors.count("Bad 'psImageableArea' config file command"), 1);
    EXPECT_EQ(gp.getTextEOL(), eolDOS);
    EXPECT_EQ(errors.count("Bad wMode in psResidentFont16 config file command (" + file + ":22)"),
              1);
    EXPECT_EQ(errors.count("Unknown config file command 'displayFontX'"), 1);
    EXPECT_EQ(errors.count("X fonts are no longer supported"), 1);
    // The command is only stored as text. If reading the configuration ran it, the file checked
    // with access() below would exist.
    ASSERT_NE(gp.getLaunchCommand(), nullptr);
    EXPECT_STREQ(gp.getLaunchCommand()->getCString(), "touch /tmp/jx-should-not-exist");
    EXPECT_NE(access("/tmp/jx-should-not-exist", F_OK), 0);
    EXPECT_EQ(fontFile(gp, "Long"), "/long.pfb");
    EXPECT_EQ(gp.getPSLevel(), psLevel1);
    EXPECT_EQ(errors.count("Unknown config file command 'bogus' (" + file + ":27)"), 1);

    for (const char* good : {"level1", "level1sep", "level2", "level2sep", "level3", "level3Sep"}) {
        std::string cfg2 = dir.write("lv", std::string("psLevel ") + good + "\n");
        GlobalParams gp2(cfg2.c_str());
        // psLevel2 is also the default. A spelling that was not recognized would leave it in
        // place, so each of the other five has to move away from it.
        EXPECT_EQ(gp2.getPSLevel() == psLevel2, std::string(good) == "level2") << good;
    }
}

// Screen sizes are numbers; only the on/off settings are folded to 0 or 1.
TEST_F(ConfigFileTest, SettersKeepNumbersAndFoldFlags) {
    std::string cfg = dir.write("cmapfile", "\n");
    GlobalParams gp(cfg.c_str());
    gp.setScreenSize(12);
    gp.setScreenDotRadius(-1);
    EXPECT_EQ(gp.getScreenSize(), 12);
    EXPECT_EQ(gp.getScreenDotRadius(), -1);
    gp.setPSCrop(7);
    EXPECT_EQ(gp.getPSCrop(), 1);
    gp.setPSCrop(0);
    EXPECT_EQ(gp.getPSCrop(), 0);
    char yes[] = "yes", maybe[] = "maybe";
    EXPECT_TRUE(gp.setAntialias(yes));
    EXPECT_EQ(gp.getAntialias(), 1);
    // A word other than the accepted ones returns false and leaves the value set before.
    EXPECT_FALSE(gp.setAntialias(maybe));
    EXPECT_EQ(gp.getAntialias(), 1);
}

TEST_F(ConfigFileTest, IncludesAreBoundedAndUseTheirOwnFolder) {
    Errors errors;
    dir.write("inc/CMap/X", "included");
    // The file X exists only below inc. It is found only if "/CMap" is taken relative to the
    // included file and not to main/cmapfile.
    std::string inc = dir.write("inc/more", "cMapDir T /CMap\n");
    std::string self = dir.path + "/self";
    dir.write("self", "include " + self + "\n");
    std::string cfg = dir.write("main/cmapfile", "include " + inc + "\ninclude /nonexistent/x\n" +
                                                     "include " + self + "\npsLevel level1\n");
    GlobalParams gp(cfg.c_str());
    GString coll("T"), name("X");
    EXPECT_EQ(contentsOf(gp.findCMapFile(&coll, &name)), "included");
    EXPECT_EQ(errors.count("Couldn't find included config file: '/nonexistent/x' (" + cfg + ":2)"),
              1);
    // Only the innermost include is refused, with one message. The levels above it then end
    // normally, and the main file continues with its next line.
    EXPECT_EQ(errors.count("included too deeply"), 1);
    EXPECT_EQ(gp.getPSLevel(), psLevel1) << "parsing goes on after the includes";
}

TEST_F(ConfigFileTest, NameToUnicodeFilesReplaceBuiltInNames) {
    Errors errors;
    // The first line is accepted in spite of the extra word, and hex digits may be lower case. The
    // last two lines are bad, one for its number and one for the missing name, and are reported
    // with their line numbers 3 and 4.
    dir.write("names.txt", "0041 myA extra\n263a space\nzz bad\nlonely\n");
    std::string cfg = dir.write("cmapfile", "nameToUnicode /names.txt\nnameToUnicode /none.txt\n");
    GlobalParams gp(cfg.c_str());
    EXPECT_EQ(gp.mapNameToUnicode("myA"), 0x41u);
    EXPECT_EQ(gp.mapNameToUnicode("space"), 0x263Au);
    // A name that the file does not mention keeps its built-in value; a name known to neither
    // gives 0.
    EXPECT_EQ(gp.mapNameToUnicode("Euro"), 0x20ACu);
    EXPECT_EQ(gp.mapNameToUnicode("nosuchglyph"), 0u);
    EXPECT_EQ(errors.count("Bad line in 'nameToUnicode' file (" + dir.path + "/names.txt:3)"), 1);
    EXPECT_EQ(errors.count("Bad line in 'nameToUnicode' file (" + dir.path + "/names.txt:4)"), 1);
    EXPECT_EQ(errors.count("Couldn't open 'nameToUnicode' file '" + dir.path + "/none.txt'"), 1);
}

TEST_F(ConfigFileTest, KeyBindings) {
    Errors errors;
    // The commands after the context are kept as a list in the order given. "f36", "f05" and the
    // context "nowhere" are malformed on purpose, and each costs only its own line.
    std::string cfg = dir.write("cmapfile", "bind ctrl-f5 window,fullScreen cmdA cmdB\n"
                                            "bind shift-x any cmdX\n"
                                            "bind alt-mousePress3 outline cmdM\n"
                                            "bind f36 any x\n"
                                            "bind f05 any x\n"
                                            "bind y window,nowhere z\n"
                                            "unbind q any\n");
    GlobalParams gp(cfg.c_str());
    // A binding needs all the contexts it lists. 1 | 2 | 8 contains both window and fullScreen,
    // and the additional bit does no harm; 2 alone lacks one of them. A binding for "any" matches
    // even with no bit set, as the lookup of x with 0 shows.
    GList* cmds = gp.getKeyBinding(0x1104, JXKeyModCtrl, 1 | 2 | 8);
    ASSERT_NE(cmds, nullptr);
    ASSERT_EQ(cmds->getLength(), 2);
    EXPECT_STREQ(static_cast<GString*>(cmds->get(1))->getCString(), "cmdB");
    // The list and its strings belong to the caller, and deleting the list does not delete the
    // strings, so they go first.
    for (int i = 0; i < cmds->getLength(); ++i) {
        delete static_cast<GString*>(cmds->get(i));
    }
    delete cmds;
    EXPECT_EQ(gp.getKeyBinding(0x1104, JXKeyModCtrl, 2), nullptr) << "context bit missing";
    // The shift bit is ignored for printable keys.
    GList* x = gp.getKeyBinding('x', JXKeyModNone, 0);
    ASSERT_NE(x, nullptr);
    delete static_cast<GString*>(x->get(0));
    delete x;
    GList* m = gp.getKeyBinding(0x2003, JXKeyModAlt, 64);
    ASSERT_NE(m, nullptr);
    delete static_cast<GString*>(m->get(0));
    delete m;
    EXPECT_EQ(gp.getKeyBinding('q', 0, 0), nullptr) << "unbound";
    EXPECT_EQ(errors.count("Bad key/modifier in 'bind' config file command"), 2);
    EXPECT_EQ(errors.count("Bad context in 'bind' config file command"), 1);
}

} // namespace
