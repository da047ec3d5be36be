#pragma once

class Stream;

// Undoes the TIFF (Predictor 2) or PNG (Predictor 10 and above) row prediction of a Flate or LZW
// filter. The filter owns the predictor and feeds it through its getRawChar.
class StreamPredictor {
public:
    // Unacceptable parameters leave the predictor invalid (isOk false) and allocate nothing.
    StreamPredictor(Stream* sourceA, int predictorA, int columnsA, int colorsA, int bitsA);
    ~StreamPredictor();
    StreamPredictor(const StreamPredictor&) = delete;
    StreamPredictor& operator=(const StreamPredictor&) = delete;

    bool isOk() const { return valid; }

    // Starts again at the first row, against a zero previous row.
    void reset();

    // Next predicted byte, or -1 when no further row can be read.
    int getChar();
    int lookChar();
    // Copies up to size predicted bytes; fewer only at the end of the data.
    int getBlock(char* buf, int size);

private:
    bool getNextLine();
    void undoTiffPredictor();

    Stream* source;
    int predictorType;
    int columns;
    int components;
    int bitsPerComponent;
    int valuesPerRow = 0;
    int pixelBytes = 0;
    int rowBytes = 0;
    unsigned char* rowBuffer = nullptr;
    int rowIndex = 0;
    bool valid = false;
};
