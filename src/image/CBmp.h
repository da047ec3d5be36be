// A 24-bit uncompressed Windows bitmap in memory: its two headers as they appear in a file and
// its pixel rows (bottom row first, blue, green, red, rows padded to a multiple of 4 bytes).
#ifndef JX_IMAGE_CBMP_H
#define JX_IMAGE_CBMP_H

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct BmpFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BmpInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)

// Pixel layout of a buffer handed to CBmp::LoadBuffer or CBmp::ConvertToBGR.
enum BMPColorSpace {
    BMPColorSpaceGray = 0, // 1 byte
    BMPColorSpaceBGR = 1,  // 3 bytes
    BMPColorSpaceRGB = 2,  // 3 bytes
    BMPColorSpaceRGBA = 3, // 4 bytes, alpha dropped
    BMPColorSpaceCMYK = 5, // 4 bytes
};

class CBmp {
public:
    CBmp();
    ~CBmp();
    // A copy is a fresh Init of the source's size with the source's rows copied in.
    CBmp(const CBmp& other);
    CBmp& operator=(const CBmp& other);

    // An all-black bitmap. A size beyond the loaders' pixel limit, or an allocation failure,
    // leaves an empty object (no pixel rows), which Save refuses.
    void Init(unsigned width, unsigned height);
    // False for a missing, short, compressed, non-24-bit or oversized file; the object is then
    // unchanged. Pixel rows are read from the header's data offset.
    bool Load(std::string path);
    // The same from a whole file image in memory.
    bool LoadFileData(const unsigned char* data, unsigned long length);
    // Fills the object from packed rows of width x bytes-per-pixel (the stride is not used);
    // flip stores the first source row as the bottom row. False only when the size is beyond
    // the pixel limit or memory runs out.
    bool LoadBuffer(const unsigned char* data, unsigned width, unsigned height, unsigned stride,
                    BMPColorSpace space, bool flip);
    // False without pixel rows or when the file cannot be written completely; a partial file
    // is removed.
    bool Save(std::string path);

    // Writes rows of width x 3 bytes (blue, green, red) into out; nothing when out is null.
    static void ConvertToBGR(const unsigned char* data, unsigned long width, unsigned long height,
                             BMPColorSpace space, bool flip, unsigned char* out);
    static void RGBToBGR(const unsigned char* src, unsigned char* dst);
    static void RGBAToBGR(const unsigned char* src, unsigned char* dst);
    static void RGBAToBGRA(const unsigned char* src, unsigned char* dst);
    // out receives red, green, blue.
    static void CMYKToRGBApprox(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                                unsigned char* out);
    static void bmp_reverse_memcpy(unsigned char* dst, const unsigned char* src, size_t n);

    const BmpFileHeader& FileHeader() const { return m_fileHeader; }
    const BmpInfoHeader& InfoHeader() const { return m_infoHeader; }
    unsigned Width() const { return m_pData ? unsigned(m_infoHeader.biWidth) : 0; }
    unsigned Height() const { return m_pData ? unsigned(m_infoHeader.biHeight) : 0; }
    int RowLength() const { return m_rowLength; }
    // Pixel rows (Height() x RowLength() bytes), or null.
    unsigned char* Data() { return m_pData; }
    const unsigned char* Data() const { return m_pData; }
    // The 3 bytes of pixel (x, y) in stored row order, or null when there is no such pixel.
    unsigned char* PixelAt(unsigned x, unsigned y);

private:
    void SetHeaders(unsigned width, unsigned height);
    void FreeData();

    BmpFileHeader m_fileHeader;
    BmpInfoHeader m_infoHeader;
    int m_rowLength;
    unsigned char* m_pData;
};

#endif
