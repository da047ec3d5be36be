// Ruled tables of real files: the paths of page 1 become path runs (flipped to page
// coordinates, the page background left out, thin boxes made lines, as the page does before its
// table step), and the table parser must find each table with its full grid.
#include "fonts/GlobalParams.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxState.h"
#include "scan/PDXDocument.h"
#include "scan/PDXScanner.h"
#include "support/TableTestSupport.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTableParser.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wordtest;

namespace {

// Share of the page over which a filled path is the page background.
constexpr float kBackgroundShare = 0.9f;

class PathCollector : public PDXScannerDelegate {
public:
    PathCollector(JXSize page) : page_(page), paths(new JXArray()) {}
    ~PathCollector() { paths->release(); }

    void PDXScannerDelegate_didScanPath(PDXScanner*, GfxState* state, JXPath* path, bool stroke,
                                        bool fill, bool eoFill) override {
        JXTransform flip{1, 0, 0, -1, 0, page_.height};
        JXPath* flipped = path->copyPathByApplyTransform(flip);
        JXRect box = flipped->boundingBox();
        bool filled = fill || eoFill;
        if (!(filled &&
              box.size.width * box.size.height > kBackgroundShare * page_.width * page_.height)) {
            Paint paint;
            paint.filled = filled;
            paint.stroked = stroke;
            paint.weight = static_cast<float>(state->getLineWidth());
            JXDocxRunPath* run = makeRunPath(flipped, paint, static_cast<int>(paths->count));
            paths->addObject(run);
            run->release();
        }
        flipped->release();
    }

    JXSize page_;
    JXArray* paths;
};

struct Expected {
    const char* file;
    JXSize page;
    long rows, pointsPerRow; // 0 rows: no table at all
};

} // namespace

TEST(JXDocxTableCorpusTest, RuledTablesHaveTheirGrid) {
    std::string cfg =
        std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
    GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    const Expected cases[] = {
        // a title, group headings over the sub-column headings (split where the sub-column
        // rules stop), 11 bands of states, the totals, the white band and the notes; 25 columns
        {"nics-background-checks-2015-11.pdf", {1008, 612}, 18, 26},
        // 5 rows of 6 columns with merged cells, completed into the full grid
        {"google-doc-document.pdf", {596, 842}, 6, 7},
        {"word365_structure.pdf", {595.25f, 842}, 4, 4},
        // a plot with axes, ticks and a legend box
        {"matplotlib.pdf", {388.379f, 300.684f}, 0, 0},
        // form fields drawn as boxes
        {"pdflatex-forms.pdf", {612, 792}, 0, 0},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = std::string(JX_CORPUS_DIR) + "/" + c.file;
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) {
            GTEST_SKIP() << file << " is missing";
        }
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        char folder[] = "/tmp/jx_tables_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        PathCollector collector(c.page);
        {
            auto* path = new JXString(-1L, file.c_str());
            PDXDocument doc(path, nullptr, nullptr, nullptr);
            path->release();
            ASSERT_TRUE(doc.isOpenSuccess());
            auto* tmp = new JXString(-1L, folder);
            std::atomic<bool> stop{false};
            PDXScanner scanner(&collector, tmp, &stop);
            tmp->release();
            EXPECT_EQ(scanner.scanPageAtIndex(doc.getPage(1), 1, true, false), -3);
        }
        JXArray* lines = JXDocxRunPath::ConvertRect2LineIfNeed(collector.paths);
        auto* parser = new JXDocxTableParser();
        offerPaths(parser, lines != nullptr ? lines : collector.paths, c.page);
        JXArray* areas = parser->createAllTableAreas(nullptr);
        if (c.rows == 0) {
            for (long i = 0; i < areas->count; ++i) {
                auto* area = static_cast<JXDocxTableArea*>(areas->slots[i]);
                JXRect b = area->bounds;
                EXPECT_FALSE(area->isValidTableArea(nullptr))
                    << b.origin.x << "," << b.origin.y << " " << b.size.width << "x"
                    << b.size.height;
            }
        } else if (areas->count != 1) {
            ADD_FAILURE() << areas->count << " areas";
        } else {
            auto* area = static_cast<JXDocxTableArea*>(areas->slots[0]);
            EXPECT_TRUE(area->isValidTableArea(nullptr));
            long rows = area->tablePointRows != nullptr ? area->tablePointRows->count : 0;
            EXPECT_EQ(rows, c.rows);
            for (long r = 0; r < rows; ++r) {
                EXPECT_EQ(static_cast<JXArray*>(area->tablePointRows->slots[r])->count,
                          c.pointsPerRow)
                    << "row " << r;
            }
        }
        areas->release();
        parser->release();
        if (lines != nullptr) {
            lines->release();
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        std::string media = std::string(folder) + "/tempMedia";
        rmdir(media.c_str());
        rmdir(folder);
    }
}
