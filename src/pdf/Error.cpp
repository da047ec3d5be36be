#include "pdf/Error.h"

#include <cstdarg>

#include "pdf/GString.h"

#if __has_include("fonts/GlobalParams.h")
#include "fonts/GlobalParams.h"
#define JX_HAVE_GLOBAL_PARAMS 1
#endif

const char* const errorCategoryNames[8] = {
    "Syntax Warning",     "Syntax Error", "Config Error",          "Command Line Error",
    "I/O Error",          "Permission Error", "Unimplemented Feature", "Internal Error"};

static ErrorCallback errorCbk = nullptr;
static void* errorCbkData = nullptr;

void setErrorCallback(ErrorCallback cbk, void* data) {
    errorCbk = cbk;
    errorCbkData = data;
}

void error(ErrorCategory category, int pos, const char* msg, ...) {
#ifdef JX_HAVE_GLOBAL_PARAMS
    // Quiet mode skips even the formatting.
    if (!errorCbk && globalParams && globalParams->getErrQuiet()) {
        return;
    }
#endif
    if (!errorCbk) {
        // Diagnostic logging is switched off in this program, so without a callback the
        // report goes nowhere; don't pay for formatting it.
        return;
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
    (*errorCbk)(errorCbkData, category, pos, s->getCString());
    delete s;
}
