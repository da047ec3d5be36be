#include "pdf/Error.h"

#include "pdf/GString.h"
#include "pdf/ParserSettings.h"

#include <cstdarg>

// The diagnostic log lives in the foundation; a build without it reports to callbacks only.
#include "foundation/JXLog.h"

const char* const errorCategoryNames[8] = {
    "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error"};

static ErrorCallback errorCbk = nullptr;
static void* errorCbkData = nullptr;

void setErrorCallback(ErrorCallback cbk, void* data) {
    errorCbk = cbk;
    errorCbkData = data;
}

void error(ErrorCategory category, int pos, const char* msg, ...) {
    // Quiet mode skips even the formatting.
    if (!errorCbk && parserSettings && parserSettings->getErrQuiet()) {
        return;
    }
    if (!errorCbk) {
        // Without a callback only the diagnostic log would receive the text.
        if (!JXLogIsEnabled()) {
            return;
        }
    }
    va_list args;
    va_start(args, msg);
    GString* s = nullptr;
    try {
        s = GString::formatv(msg, args);
    } catch (...) {
        // Reporting must never throw on its own account.
        va_end(args);
        return;
    }
    va_end(args);
    if ((unsigned int)category >= 8) {
        category = catInternal;
    }
    if (errorCbk) {
        (*errorCbk)(errorCbkData, category, pos, s->getCString());
    }
    else if (pos >= 0) {
        // The message goes in as an argument: it may hold text taken from the file.
        JXLog("[PDF]%s (%d): %s", errorCategoryNames[category], pos, s->getCString());
    } else {
        JXLog("[PDF]%s: %s", errorCategoryNames[category], s->getCString());
    }
    delete s;
}
