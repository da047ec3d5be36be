// Text to Word: turns one plain-text file into a docx, one paragraph per line, in a section
// of 1 to 10 columns.
#pragma once

class JXToolsTextToWord {
public:
    JXToolsTextToWord() = default;
    ~JXToolsTextToWord() = default;

    // Sizes are in points; the margin applies to every side when above 0; font name null or
    // empty keeps the default. pageSizeAuto is not read. stop (null, or a flag as
    // JXToolsStop.h describes) is read before each line of the text and between the steps
    // that follow; once the packed document is about to go in place the run completes. 1 when the
    // docx was written; 0 with a message in errorInfo (1024 bytes, may be null) otherwise
    // ("Conversion has been canceled." when stopped), and then an existing file at outputFile is
    // left as it was. Temporary files live in a private temporary folder that is removed before
    // returning. Calls may run on several threads.
    static int ConvertTextToWord(char* inputFile, char* outputFile, bool pageSizeAuto,
                                 double pageWidth, double pageHeight, double pageMargin,
                                 bool landscape, char* textFontName, float textFontSize,
                                 int columnCount, long* stop, char* errorInfo);
};
