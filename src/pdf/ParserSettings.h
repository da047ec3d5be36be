// The configuration values the document layer reads. The configuration (a library above this
// one) implements the interface and installs itself here, so the parser never includes it.
#ifndef JX_PDF_PARSERSETTINGS_H
#define JX_PDF_PARSERSETTINGS_H

class ParserSettings {
public:
    virtual ~ParserSettings() = default;
    // Nonzero: error() drops its messages when no callback is set.
    virtual int getErrQuiet() const = 0;
};

// Null until a configuration is loaded; the values then default as if unset.
extern ParserSettings* parserSettings;

#endif
