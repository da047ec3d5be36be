// The system's diagnostic log. Logging is switched off: these calls have no effect.
#pragma once

#include <mutex>

bool JXLogIsEnabled();
void JXLog(char const* format, ...);
void _JXLog(char const* format, ...);
void JXLogSetPath(char* path);
void JXLogClose();

// Guards the log file handle.
extern std::mutex _jx_conf_log_mutex;
