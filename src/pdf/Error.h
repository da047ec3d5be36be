// The one diagnostic entry of the parser layer. Every module reports bad input here and goes
// on; nothing installs a callback in this program, so reports are silent unless one is set.
#ifndef JX_PDF_ERROR_H
#define JX_PDF_ERROR_H

enum ErrorCategory {
    catSyntaxWarning = 0,
    catSyntaxError = 1,
    catConfig = 2,
    catCommandLine = 3,
    catIO = 4,
    catPermission = 5,
    catUnimplemented = 6,
    catInternal = 7
};

// Printed names, indexed by ErrorCategory.
extern const char* const errorCategoryNames[8];

typedef void (*ErrorCallback)(void* data, ErrorCategory category, int pos, char* msg);

// Not locked: call before any parser work starts, if at all.
void setErrorCallback(ErrorCallback cbk, void* data);

// pos is a byte offset, or -1. msg is a GString::format pattern ("{0:s}", "{1:d}"); text
// taken from a file must go in as an argument, never as msg. Never throws.
void error(ErrorCategory category, int pos, const char* msg, ...);

#endif
