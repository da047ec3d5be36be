// Names in the program's messages, printed so that they cannot break the line they stand in.
#ifndef JX_FOUNDATION_JXPRINTABLETEXT_H
#define JX_FOUNDATION_JXPRINTABLETEXT_H

#include <string>

// The text with every control character written as an escape: tab, line feed and carriage
// return as \t, \n and \r, the other C0 characters, DEL and the C1 characters (U+0080 to
// U+009F) as their bytes in \xHH form, and so is each byte that is no part of well-formed
// UTF-8. A file named "x\nError, ..." then prints as one name on its line, never as a line of
// its own, and no name sends the terminal a command. Everything else, a backslash included, is
// left as it is, so a text already made printable comes back unchanged. Thread-safe.
std::string JXPrintableText(const std::string& text);

#endif
