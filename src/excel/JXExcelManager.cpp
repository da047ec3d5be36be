/*
 * Keeps one shared set of converter settings and answers questions about them. The manager is made
 * on first use, and the getters read the options record through one helper that falls back to the
 * defaults while no record is set. The lock covers creating and deleting the manager; the getters
 * read without it, so settings must not change while workers run.
 */
#include "excel/JXExcelManager.h"

#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"

#include <mutex>

namespace {
JXExcelManager* gManager = nullptr;
std::mutex gManagerLock;
// The values the command line puts into the record; used until options are set.
const JXPDF2ExcelOptions kDefaultOptions;
} // namespace

JXExcelManager::JXExcelManager() : thousandsSeparator(new JXString(-1L, ",")) {}

JXExcelManager::~JXExcelManager() {
    if (thousandsSeparator)
        thousandsSeparator->release();
}

JXExcelManager* JXExcelManager::SharedInstance() {
    std::lock_guard<std::mutex> lock(gManagerLock);
    if (!gManager)
        gManager = new JXExcelManager();
    return gManager;
}

// Pointers from an earlier SharedInstance call dangle after this; the next call makes a new
// manager with default settings.
void JXExcelManager::DestoryInstance() {
    std::lock_guard<std::mutex> lock(gManagerLock);
    delete gManager;
    gManager = nullptr;
}

void JXExcelManager::setOptions(JXPDF2ExcelOptions* newOptions) {
    // The record is kept by pointer, not copied, so it has to outlive its use here.
    options = newOptions;
    const char* separator = ",";
    // Kind 1, unknown kinds and a null record give a comma. Kind 0 leaves the separator empty,
    // which makes JXExcelNumber detect the separators from each text.
    switch (newOptions ? newOptions->separatorKind : 1) {
    case 0:
        separator = "";
        break;
    case 2:
        separator = ".";
        break;
    case 3:
        separator = " ";
        break;
    case 4:
        separator = "'";
        break;
    default:
        break;
    }
    if (thousandsSeparator)
        thousandsSeparator->release();
    thousandsSeparator = new JXString(-1L, separator);
}

static const JXPDF2ExcelOptions& opts(JXPDF2ExcelOptions* o) {
    return o ? *o : kDefaultOptions;
}

int32_t JXExcelManager::mode() {
    return opts(options).versionMode;
}
int32_t JXExcelManager::overlapTextOption() {
    return opts(options).overlapTextOption;
}
bool JXExcelManager::isNeedCollectCGPaths() {
    return opts(options).collectCGPaths;
}
bool JXExcelManager::isNeedCollectFills() {
    return opts(options).collectCGPaths && opts(options).collectFills;
}
bool JXExcelManager::isNeedValidNumbers() {
    return mode() != 2 && opts(options).validNumbers;
}
bool JXExcelManager::isNeedDefaultFontName() {
    return mode() == 2;
}
bool JXExcelManager::isNeedDefaultFontSize() {
    return mode() == 1 || mode() == 2;
}
bool JXExcelManager::isNeedDefaultColumnWidth() {
    return mode() == 1 || mode() == 2;
}
bool JXExcelManager::isNeedDefaultRowHeight() {
    return mode() == 1 || mode() == 2;
}
bool JXExcelManager::isNeedWrapText() {
    return mode() == 0;
}
bool JXExcelManager::isNeedMergeCells() {
    return true;
}
bool JXExcelManager::isSpecialVersion() {
    return mode() == 2;
}
bool JXExcelManager::isAllInOneSheetEnabled() {
    return opts(options).allInOneSheet;
}
bool JXExcelManager::isAllInOneSheetAddToRow() {
    return opts(options).allInOneSheetAddToRow;
}

bool JXExcelManager::IsBlankSpace(JXString* text) {
    if (!text || text->byteLength == 0)
        return true;
    // Only the plain space counts: a tab or a no-break space makes the text non-blank.
    for (int64_t i = 0; i < text->byteLength; ++i)
        if (text->buffer[i] != ' ')
            return false;
    return true;
}
