#pragma once

class Stream;

// Reads decoded image data a row at a time and unpacks it to one byte per component value.
// The stream is neither owned nor closed here.
class ImageStream {
public:
    // Throws GMemException when the row sizes cannot be represented (the image is then
    // treated as failed).
    ImageStream(Stream* sourceA, int widthA, int componentsA, int bitsPerComponentA);
    ~ImageStream();
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    void reset();

    // The next row as valuesPerRow values, or null when no whole row is left. Valid until the
    // next call.
    unsigned char* getLine();

    // Copies the next pixel's components into pix; false when no row can be read.
    bool getPixel(unsigned char* pix);
    void skipLine();

private:
    Stream* source;
    int width;
    int components;
    int bitsPerComponent;
    int valuesPerRow = 0;
    int inputLineSize = 0;
    unsigned char* inputLine = nullptr;
    unsigned char* imageLine = nullptr;
    int pixelIndex = 0;
};
