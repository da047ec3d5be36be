/*
 * Holds the one definition behind the header's extern pointer, null at startup.
 */
#include "pdf/ParserSettings.h"

ParserSettings* parserSettings = nullptr;
