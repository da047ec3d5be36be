// Helpers of the spreadsheet tests: a private folder per test, a pool around each test, small
// PDF pages drawn from text and rules, and runs of the converter program on them.
#pragma once

#include "../../pdf/support/PdfBuilder.h"
#include "testsupport/RunCommand.h"
#include "scan/JXPDFOptions.h"
#include "excel/JXExcelManager.h"
#include "foundation/JXAutoReleasePool.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace jx_test {

// Each test runs inside an autorelease pool with a fresh settings manager.
class ExcelTest : public testing::Test {
protected:
    void SetUp() override {
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        useOptions(JXPDF2ExcelOptions());
    }
    void TearDown() override {
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        JXExcelManager::DestoryInstance();
    }
    void useOptions(const JXPDF2ExcelOptions& o) {
        options = o;
        JXExcelManager::DestoryInstance();
        JXExcelManager::SharedInstance()->setOptions(&options);
    }
    JXPDF2ExcelOptions options;
};

struct ExcelFolder {
    std::filesystem::path path;
    ExcelFolder();
    ~ExcelFolder();
    ExcelFolder(const ExcelFolder&) = delete;
    ExcelFolder& operator=(const ExcelFolder&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// One page: text shown with Helvetica at a size, and straight rules.
struct PageSpec {
    struct Text {
        double x, y, size;
        std::string text;
        double gray = 0; // fill grey level; 1 is white
        bool red = false;
        bool turned = false; // drawn a quarter turn anticlockwise in user space
    };
    struct Rule {
        double x1, y1, x2, y2;
    };
    std::vector<Text> texts;
    std::vector<Rule> rules;
    double width = 612, height = 792;
    double left = 0, bottom = 0; // the media box's lower left corner
    int rotate = 0;              // the page's /Rotate
};

// A PDF of the pages.
std::string MakePdf(const std::vector<PageSpec>& pages);

// Runs the program on the PDF; the exit status and its standard output.
RunResult Convert(const std::string& pdf, const std::string& output, const std::string& format,
                  const std::string& extra = "");

// The cells of a CSV file written by the converter (UTF-16LE after its byte-order mark,
// tab-separated, quoted fields).
std::vector<std::vector<std::string>> ReadCSV(const std::string& path);

// One part of a zip package, or "" when it is missing.
std::string ZipPart(const std::string& zip, const std::string& part);

} // namespace jx_test
