// The two creation modes run as a user runs them: the built program, real files, and
// independent readers (qpdf, python-docx) checking what it wrote.
#include "image/ImageSavers.h"
#include "testsupport/RunCommand.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Exit status and standard output of a shell command.
int run(const std::string& command, std::string* output = nullptr) {
    jx_test::RunResult r = jx_test::run(command);
    if (output) {
        output->append(r.out);
    }
    return r.status;
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/jx_cli_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { run("rm -rf " + shellQuote(path)); }
};

const std::string program = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";

bool have(const char* tool) {
    return access(tool, X_OK) == 0;
}

} // namespace

TEST(CommandLine, ImagesToPdfFromAFolderOfEveryKind) {
    if (access(program.c_str(), X_OK) != 0 || !have("/usr/bin/qpdf") ||
        run("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
        GTEST_SKIP() << "program, qpdf or Pillow missing";
    }
    TempDir dir;
    std::string images = dir.path + "/images";
    ASSERT_EQ(run("mkdir " + shellQuote(images)), 0);
    ASSERT_EQ(run("cd " + shellQuote(images) +
                  " && /usr/bin/python3 -c \"from PIL import Image\n"
                  "Image.new('RGB', (64, 48), (200, 30, 30)).save('a_rgb.jpg')\n"
                  "Image.new('L', (40, 60), 90).save('b_grey.jpg')\n"
                  "Image.new('CMYK', (50, 50), (0, 200, 200, 0)).save('c_cmyk.jpg')\n"
                  "Image.new('RGBA', (30, 30), (0, 120, 0, 128)).save('d_alpha.png')\n"
                  "Image.new('RGB', (5, 7), (0, 0, 255)).save('e.bmp')\n"
                  "Image.new('RGB', (20, 10), (255, 255, 0)).save('f.tif')\n"
                  "Image.new('P', (20, 10), 3).save('g.gif')\n"
                  "Image.new('RGBA', (32, 32), (9, 9, 9, 255)).save('h.ico')\n"
                  // what macOS leaves beside the pictures: hidden, no pages of the folder
                  "open('._a_rgb.jpg', 'wb').write(b'Mac OS X resource fork')\n"
                  "open('.DS_Store', 'wb').write(b'Bud1')\""),
              0);
    std::string pdf = dir.path + "/out.pdf", out;
    int status = run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                         shellQuote(pdf) + " 2>&1",
                     &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Successfully converted!"), std::string::npos) << out;
    EXPECT_EQ(run("/usr/bin/qpdf --check " + shellQuote(pdf) + " >/dev/null 2>&1"), 0);
    std::string pages;
    run("/usr/bin/qpdf --show-npages " + shellQuote(pdf), &pages);
    EXPECT_EQ(atoi(pages.c_str()), 8);
    EXPECT_EQ(out.find("/._a_rgb.jpg"), std::string::npos) << out;
}

TEST(CommandLine, TextToWordInSeveralEncodingsAndColumns) {
    if (access(program.c_str(), X_OK) != 0 ||
        run("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0 || !have("/usr/bin/iconv")) {
        GTEST_SKIP() << "program, python-docx or iconv missing";
    }
    TempDir dir;
    std::string utf8 = dir.path + "/in-utf8.txt";
    FILE* f = fopen(utf8.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("第一行 first line\n  indented second line\nthird line with ünïcödé\n", f);
    fclose(f);
    struct Case {
        const char* encoding;
        const char* columns;
    } cases[] = {{"UTF-8", "1"}, {"UTF-16", "3"}, {"GB18030", "3"}};
    for (const Case& c : cases) {
        std::string input = utf8;
        if (std::string(c.encoding) != "UTF-8") {
            input = dir.path + "/in-" + c.encoding + ".txt";
            ASSERT_EQ(run("/usr/bin/iconv -f UTF-8 -t " + std::string(c.encoding) + " " +
                          shellQuote(utf8) + " > " + shellQuote(input)),
                      0);
        }
        std::string docx = dir.path + "/out-" + c.encoding + ".docx", out;
        int status = run(shellQuote(program) + " -a Text2Word -i " + shellQuote(input) + " -o " +
                             shellQuote(docx) + " -e " + c.columns + " 2>&1",
                         &out);
        EXPECT_EQ(status, 0) << c.encoding << "\n" << out;
        std::string read;
        run("/usr/bin/python3 -c \"import docx, sys\n"
            "d = docx.Document(sys.argv[1])\n"
            "print('|'.join(p.text for p in d.paragraphs if p.text.strip()))\n"
            "cols = d.sections[-1]._sectPr.xpath('./w:cols')\n"
            "print((cols[0].get('{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
            "num') if cols else None) or '1')\" " +
                shellQuote(docx),
            &read);
        // Blank paragraphs that fill the columns are left out of the comparison.
        EXPECT_EQ(read, "第一行 first line|  indented second line|third line with ünïcödé\n" +
                            std::string(c.columns) + "\n")
            << c.encoding;
    }
}

// What the text says reaches the document exactly: characters past U+FFFF in UTF-8 (emoji,
// supplementary ideographs, mathematical letters) as well as text in the legacy charsets the
// detector names. python-docx reads the paragraphs back, one per line.
TEST(CommandLine, TextToWordKeepsEveryCharacter) {
    if (access(program.c_str(), X_OK) != 0 ||
        run("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0 || !have("/usr/bin/iconv")) {
        GTEST_SKIP() << "program, python-docx or iconv missing";
    }
    struct Case {
        const char* name;
        const char* text;     // UTF-8
        const char* encoding; // of the input file
    } cases[] = {
        {"emoji", "Meeting notes 😀\nThe café is open.\n", "UTF-8"},
        {"emoji-diaeresis", "Thumbs up 👍 from Zoë\n", "UTF-8"},
        {"supplementary", "𝑥² … 𠀀\n", "UTF-8"},
        {"emoji-only", "Just an emoji line 🎉\n", "UTF-8"},
        {"mixed", "Mixed: 𝑥² 𠀀 中文 café 😀\nsecond line, plain\n", "UTF-8"},
        {"latin1", "Le café est ouvert. Où est la gare ? Ça va très bien, merci.\nZoë et Noël.\n",
         "ISO-8859-1"},
        {"latin1-short", "Ærøskøbing\n", "ISO-8859-1"},
        {"sjis",
         "今日はとても良い天気です。私たちは公園に散歩に行きました。\n日本語の文章を正しく読み込め"
         "るか確かめます。\n",
         "SHIFT_JIS"},
        {"gbk", "今天天气很好，我们一起去公园散步。\n中国的历史很悠久，文化也非常丰富。\n", "GBK"},
        {"utf16", "Hello 😀 𠀀 café\n中文\n", "UTF-16"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string reference = dir.path + "/" + c.name + ".utf8";
        std::string input = dir.path + "/" + c.name + ".txt";
        std::string docx = dir.path + "/" + c.name + ".docx";
        FILE* f = fopen(reference.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(c.text, f);
        fclose(f);
        ASSERT_EQ(run("/usr/bin/iconv -f UTF-8 -t " + std::string(c.encoding) + " " +
                      shellQuote(reference) + " > " + shellQuote(input)),
                  0)
            << c.name;
        std::string out;
        EXPECT_EQ(run(shellQuote(program) + " -a Text2Word -i " + shellQuote(input) + " -o " +
                          shellQuote(docx) + " 2>&1",
                      &out),
                  0)
            << c.name << "\n"
            << out;
        std::string read;
        run("/usr/bin/python3 -c \"import docx, sys\n"
            "text = ''.join(p.text + '\\n' for p in docx.Document(sys.argv[1]).paragraphs)\n"
            "print('same' if text == open(sys.argv[2], encoding='utf-8').read() else "
            "ascii(text))\" " +
                shellQuote(docx) + " " + shellQuote(reference),
            &read);
        EXPECT_EQ(read, "same\n") << c.name << " (" << c.encoding << ")";
    }
}

// Lines of the text that hold the word.
int linesNaming(const std::string& text, const std::string& word) {
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        n += text.substr(start, end - start).find(word) != std::string::npos;
        start = end + 1;
    }
    return n;
}

// A folder with images the program cannot read among good ones, a FIFO and a folder named like
// an image: the run neither blocks nor claims success. It writes no PDF, and one line names
// each image it cannot use with its reason.
TEST(CommandLine, ImagesToPdfReportsSkippedImages) {
    if (access(program.c_str(), X_OK) != 0 || !have("/usr/bin/qpdf") ||
        run("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
        GTEST_SKIP() << "program, qpdf or Pillow missing";
    }
    TempDir dir;
    std::string images = dir.path + "/images";
    ASSERT_EQ(run("mkdir " + shellQuote(images) + " " + shellQuote(images + "/sub.png") +
                  " && mkfifo " + shellQuote(images + "/f.jpg") + " && : > " +
                  shellQuote(images + "/c_empty.png") + " && cd " + shellQuote(images) +
                  " && /usr/bin/python3 -c \"from PIL import Image\n"
                  "Image.new('RGB', (64, 48), (200, 30, 30)).save('a.jpg')\n"
                  "open('b.gif', 'w').write('no picture')\n"
                  "Image.new('L', (10000, 10000), 0).save('d_huge.png')\""),
              0);
    std::string pdf = dir.path + "/out.pdf", out, err;
    // timeout: a blocking read fails the test instead of hanging it.
    int status = run("timeout 120 " + shellQuote(program) + " -a Images2PDF -i " +
                         shellQuote(images) + " -o " + shellQuote(pdf) + " 2>&1 >/dev/null",
                     &err);
    EXPECT_EQ(status, 1) << err;
    EXPECT_EQ(linesNaming(err, "Successfully converted!"), 0) << err;
    EXPECT_NE(err.find(images + "/b.gif (not a PNG, JPEG, BMP, TIFF, GIF or ICO image); " + images +
                       "/c_empty.png (an empty file); " + images +
                       "/d_huge.png (too large: 10000 x 10000 pixels"),
              std::string::npos)
        << err;
    for (const char* name : {"/b.gif", "/c_empty.png", "/d_huge.png", "/f.jpg"}) {
        EXPECT_EQ(linesNaming(err, images + name), 1) << name << "\n" << err;
    }
    EXPECT_EQ(linesNaming(err, "libpng"), 0) << err;
    // A PDF without those pages would pass for the whole folder: none is written.
    EXPECT_NE(err.find("No PDF was written: 4 of 5 images cannot be used: "), std::string::npos)
        << err;
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);
}

// Every file of the folder that makes no page, but the hidden ones, is named in one warning line
// with its reason: other kinds of image, a JPEG under a name the scan does not take, a folder,
// the later frames of a TIFF. The PDF is written of the images taken.
TEST(CommandLine, ImagesToPdfNamesWhatItLeavesOut) {
    if (access(program.c_str(), X_OK) != 0 ||
        run("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
        GTEST_SKIP() << "program or Pillow missing";
    }
    TempDir dir;
    std::string images = dir.path + "/images";
    ASSERT_EQ(run("mkdir " + shellQuote(images) + " " + shellQuote(images + "/sub") + " && cd " +
                  shellQuote(images) +
                  " && /usr/bin/python3 -c \"from PIL import Image\n"
                  "red = Image.new('RGB', (32, 24), (200, 30, 30))\n"
                  "red.save('a.jpg'); red.save('c.jfif', 'JPEG'); red.save('.hidden.jpg')\n"
                  "red.save('scan.tif', save_all=True, append_images=[red, red])\n"
                  "red.save('single.tif')\n"
                  "open('b.webp', 'wb').write(b'RIFF')\""),
              0);
    std::string pdf = dir.path + "/out.pdf", err;
    int status = run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                         shellQuote(pdf) + " 2>&1 >/dev/null",
                     &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "Warning, left out of the PDF: " + images +
                       "/b.webp (not named as an image this mode takes (.jpg, .jpeg, .png, .gif, "
                       ".tif, .tiff, .bmp, .ico)); " +
                       images + "/c.jfif (a JPEG name this mode does not take: rename it .jpg); " +
                       images +
                       "/scan.tif (its frames 2 to 3: a TIFF makes the page of its "
                       "first frame alone); " +
                       images + "/sub (a folder: what it holds is not read)\n");
    std::string pages;
    run("/usr/bin/python3 -c \"import re,sys; d=open(sys.argv[1],'rb').read(); "
        "print(re.search(rb'/Count (\\d+)', d).group(1).decode())\" " +
            shellQuote(pdf),
        &pages);
    EXPECT_EQ(pages, "3\n");
}

// A JPEG cut short still makes its page, which shows what its data holds: the run succeeds
// and one warning line names the image; a whole JPEG beside it gets no word.
TEST(CommandLine, ImagesToPdfWarnsOfAJpegCutShort) {
    if (access(program.c_str(), X_OK) != 0 || !have("/usr/bin/qpdf")) {
        GTEST_SKIP() << "program or qpdf missing";
    }
    TempDir dir;
    std::vector<unsigned char> pixels(64 * 48 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 37 % 251);
    struct Case {
        const char* folder;
        std::vector<std::string> whole; // beside the cut b.jpg
    } cases[] = {{"alone", {}}, {"among-others", {"a.jpg", "c.jpg"}}};
    for (const Case& c : cases) {
        std::string images = dir.path + "/" + c.folder;
        ASSERT_EQ(run("mkdir " + shellQuote(images)), 0);
        std::vector<std::string> names = c.whole;
        names.push_back("b.jpg");
        for (const std::string& name : names)
            ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((images + "/" + name).c_str(),
                                                     pixels.data(), 64, 48, 90,
                                                     JXImagePixelFormatRGB),
                      1);
        ASSERT_EQ(run("truncate -s 600 " + shellQuote(images + "/b.jpg")), 0);
        std::string pdf = images + ".pdf", err;
        EXPECT_EQ(run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                          shellQuote(pdf) + " 2>&1 >/dev/null",
                      &err),
                  0)
            << err;
        EXPECT_EQ(err, "Warning, " + images +
                           "/b.jpg is cut short: its page shows only the part of the picture "
                           "its data holds\n");
        std::string pages;
        run("/usr/bin/qpdf --show-npages " + shellQuote(pdf), &pages);
        EXPECT_EQ(atoi(pages.c_str()), static_cast<int>(names.size())) << c.folder;
    }
}

// A binary file given to Text2Word: exit 1, one line that names it, and no document.
TEST(CommandLine, TextToWordRefusesBinaryInput) {
    if (access(program.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "program missing";
    }
    TempDir dir;
    std::string input = dir.path + "/program.bin", docx = dir.path + "/out.docx", err;
    ASSERT_EQ(run("head -c 4096 " + shellQuote(program) + " > " + shellQuote(input)), 0);
    EXPECT_EQ(run(shellQuote(program) + " -a Text2Word -i " + shellQuote(input) + " -o " +
                      shellQuote(docx) + " 2>&1 >/dev/null",
                  &err),
              1);
    EXPECT_EQ(linesNaming(err, input + " is not a text file"), 1) << err;
    EXPECT_EQ(linesNaming(err, "encoding"), 0) << err;
    EXPECT_NE(access(docx.c_str(), F_OK), 0);
}

// A value outside an option's table stops the mode: the message names the option and the
// value, the status is 1 and nothing is written.
TEST(CommandLine, BadOptionValuesWriteNothing) {
    if (access(program.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "program missing";
    }
    TempDir dir;
    std::string images = dir.path + "/images", text = dir.path + "/in.txt";
    ASSERT_EQ(run("mkdir " + shellQuote(images) + " && echo line > " + shellQuote(text)), 0);
    struct Case {
        const char* mode;
        const char* option;
        const char* value;
        const char* message;
    } cases[] = {
        {"Images2PDF", "-p", "Z9", "Error, Invalid paper \"Z9\" for option -p."},
        {"Images2PDF", "-p", "AUTO", "Error, Invalid paper \"AUTO\" for option -p."},
        {"Images2PDF", "-z", "bogus", "Error, Invalid scale \"bogus\" for option -z."},
        {"Images2PDF", "-r", "diagonal", "Error, Invalid crop \"diagonal\" for option -r."},
        {"Images2PDF", "-n", "Portrait", "Error, Invalid orientation \"Portrait\" for option -n."},
        {"Images2PDF", "-w", "0.001",
         "Error, -w 0.001: the paper width is too small; a page is at least 3 points (0.042 "
         "inches) on a side"},
        {"Images2PDF", "-l", "201",
         "Error, -l 201: the paper height is too large; a PDF page is at most 200 inches (14,400 "
         "points) on a side"},
        {"Text2Word", "-l", "0.04",
         "Error, -l 0.04: the paper height is too small; a page is at least 3 points (0.042 "
         "inches) on a side"},
        {"Text2Word", "-p", "Z9", "Error, Invalid paper \"Z9\" for option -p."},
        {"Text2Word", "-n", "sideways", "Error, Invalid orientation \"sideways\" for option -n."},
    };
    for (const Case& c : cases) {
        bool images2pdf = std::string(c.mode) == "Images2PDF";
        std::string output = dir.path + (images2pdf ? "/out.pdf" : "/out.docx"), err;
        int status = run(shellQuote(program) + " -a " + c.mode + " -i " +
                             shellQuote(images2pdf ? images : text) + " -o " + shellQuote(output) +
                             " " + c.option + " " + c.value + " 2>&1 >/dev/null",
                         &err);
        EXPECT_EQ(status, 1) << c.mode << " " << c.option << " " << c.value;
        EXPECT_EQ(err, std::string(c.message) + "\n") << c.mode;
        EXPECT_NE(access(output.c_str(), F_OK), 0) << c.mode << " " << c.option;
    }
    // Every value of the tables is taken (the empty folder then fails the run).
    for (const char* paper : {"letter", "auto", "none"}) {
        std::string out;
        EXPECT_EQ(run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                          shellQuote(dir.path + "/x.pdf") + " -p " + paper +
                          " -z rh -r both -n landscape 2>&1",
                      &out),
                  1);
        EXPECT_EQ(out.find("Invalid"), std::string::npos) << out;
        EXPECT_NE(out.find("holds no image"), std::string::npos) << out;
    }
}

// The page: -p auto sizes it to the largest image at the resolution the image states (a
// 300-dpi scan of 20000 x 300 pixels is 4800 x 72 points, not 20000 x 300), within PDF's
// 14,400 points a side; -p none takes -w and -l; a paper of the table stays as it is.
TEST(CommandLine, ImagesToPdfPageSizes) {
    if (access(program.c_str(), X_OK) != 0 ||
        run("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
        GTEST_SKIP() << "program or Pillow missing";
    }
    TempDir dir;
    struct Case {
        const char* folder;
        const char* picture; // Pillow's saving of it
        const char* options;
        const char* box;
    } cases[] = {
        {"scan300", "Image.new('L', (20000, 300), 200).save('s.png', dpi=(300, 300))", "-p auto",
         "/MediaBox[0 0 4800.00 72.00]"},
        {"tiff300", "Image.new('L', (20000, 300), 200).save('s.tif', dpi=(300, 300))", "-p auto",
         "/MediaBox[0 0 4800.00 72.00]"},
        {"scan72", "Image.new('L', (20000, 300), 200).save('s.png')", "-p auto",
         "/MediaBox[0 0 14400.00 216.00]"},
        {"none", "Image.new('L', (30, 40), 200).save('s.png')", "-p none -w 5 -l 7",
         "/MediaBox[0 0 360.00 504.00]"},
        {"letter", "Image.new('L', (30, 40), 200).save('s.png')", "-p Letter",
         "/MediaBox[0 0 612.00 792.00]"},
    };
    for (const Case& c : cases) {
        std::string images = dir.path + "/" + c.folder, pdf = images + ".pdf", out;
        ASSERT_EQ(run("mkdir " + shellQuote(images) + " && cd " + shellQuote(images) +
                      " && /usr/bin/python3 -c \"from PIL import Image\n" + c.picture + "\""),
                  0)
            << c.folder;
        EXPECT_EQ(run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                          shellQuote(pdf) + " " + c.options + " 2>&1",
                      &out),
                  0)
            << c.folder << "\n"
            << out;
        std::string bytes;
        run("cat " + shellQuote(pdf), &bytes);
        EXPECT_NE(bytes.find(c.box), std::string::npos) << c.folder;
    }
}

// Every letter the help of a creation mode names is one the mode reads: -p for the paper, -u
// for the author, -c only where it is the creator.
TEST(CommandLine, HelpNamesTheLettersTheModesRead) {
    if (access(program.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "program missing";
    }
    TempDir dir;
    for (const char* mode : {"Images2PDF", "Text2Word"}) {
        std::string help;
        run(shellQuote(program) + " -a " + mode + " -h", &help);
        EXPECT_NE(help.find("\n -p size "), std::string::npos) << mode;
        std::string letters;
        for (size_t at = help.find("\n -"); at != std::string::npos;
             at = help.find("\n -", at + 1)) {
            char letter = help[at + 3];
            if (isalpha(static_cast<unsigned char>(letter)) && help[at + 4] == ' ') {
                letters += letter;
            }
        }
        EXPECT_GE(letters.size(), 10u) << help;
        for (char letter : letters) {
            std::string err;
            run(shellQuote(program) + " -a " + mode + " -" + letter + " x -o " +
                    shellQuote(dir.path + "/never") + " 2>&1 >/dev/null",
                &err);
            EXPECT_EQ(err.find("unknown option"), std::string::npos) << mode << " -" << letter;
        }
        if (std::string(mode) == "Images2PDF") {
            EXPECT_NE(help.find("\n -u author "), std::string::npos);
            EXPECT_EQ(help.find("\n -a author "), std::string::npos);
            EXPECT_EQ(help.find("open converted file"), std::string::npos);
        }
    }
}

// Pages follow the image names in natural order, not the directory's: page2 before page10.
// Each image is 10 + n pixels wide, so qpdf tells which one is on each page.
TEST(CommandLine, ImagesToPdfTakesImagesInNameOrder) {
    if (access(program.c_str(), X_OK) != 0 || !have("/usr/bin/qpdf")) {
        GTEST_SKIP() << "program or qpdf missing";
    }
    TempDir dir;
    std::string images = dir.path + "/images";
    ASSERT_EQ(run("mkdir " + shellQuote(images)), 0);
    // Written in an order of their own, so the listing order is no hint either.
    for (int n : {7, 12, 1, 10, 3, 5, 11, 2, 9, 4, 8, 6}) {
        int width = 10 + n, height = 8;
        std::vector<unsigned char> pixels((size_t)width * height * 3, (unsigned char)(n * 20));
        std::string path = images + "/page" + std::to_string(n) + ".png";
        ASSERT_EQ(png_utils_save_buffer_to_png(path.c_str(), pixels.data(), width, height,
                                               JXImagePixelFormatRGB),
                  1);
    }
    std::string pdf = dir.path + "/out.pdf", out;
    ASSERT_EQ(run(shellQuote(program) + " -a Images2PDF -i " + shellQuote(images) + " -o " +
                      shellQuote(pdf) + " 2>&1",
                  &out),
              0)
        << out;
    std::string widths;
    ASSERT_EQ(run("/usr/bin/qpdf --json=2 --json-key=pages " + shellQuote(pdf) +
                      " | /usr/bin/python3 -c \"import json, sys\n"
                      "print(' '.join(str(p['images'][0]['width']) for p in "
                      "json.load(sys.stdin)['pages']))\"",
                  &widths),
              0);
    EXPECT_EQ(widths, "11 12 13 14 15 16 17 18 19 20 21 22\n");
}
