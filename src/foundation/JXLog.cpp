/*
 * Empty logging bodies behind a fixed interface; JXLogClose() alone has work, and returns before
 * locking since logFile stays null.
 */
#include "foundation/JXLog.h"

#include <cstdio>

std::mutex _jx_conf_log_mutex;

namespace {
FILE* logFile = nullptr; // nothing opens it while logging is off
}

bool JXLogIsEnabled() {
    return false;
}

void JXLog(char const*, ...) {}

void _JXLog(char const*, ...) {}

void JXLogSetPath(char*) {}

void JXLogClose() {
    if (!logFile)
        return;
    std::lock_guard<std::mutex> lock(_jx_conf_log_mutex);
    fclose(logFile);
    logFile = nullptr;
}
