#ifndef JX_FONTS_GLOBALPARAMS_H
#define JX_FONTS_GLOBALPARAMS_H

#include <mutex>

// The parser configuration: only the settings that the document layer reads.
class GlobalParams {
public:
    GlobalParams() = default;

    // A plain read, without the lock: the error reporter asks for it on every message.
    int getErrQuiet() const { return errQuiet; }
    void setErrQuiet(int quiet) { errQuiet = quiet ? 1 : 0; }
    int getPrintCommands();
    void setPrintCommands(int print);
    int getDrawAnnotations();
    void setDrawAnnotations(int draw);

private:
    std::mutex mutex;
    int errQuiet = 0;
    int printCommands = 0;
    int drawAnnotations = 1;
};

// The process-wide configuration; null until it has been set up.
extern GlobalParams* globalParams;

#endif
