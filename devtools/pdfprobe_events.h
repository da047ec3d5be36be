#ifndef JX_DEVTOOLS_PDFPROBE_EVENTS_H
#define JX_DEVTOOLS_PDFPROBE_EVENTS_H

class PDFDoc;

// Sets up the process configuration from the bundle next to the executable.
void probeSetupConfig(const char* argv0);
void probeTeardownConfig();
// One line per event of page pageNum; 0 when the page ran.
int probeEvents(PDFDoc* doc, int pageNum);
// The text of every page; 0 when every page ran.
int probeText(PDFDoc* doc);

#endif
