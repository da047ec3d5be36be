// Fuzz target for image file loading: the bytes are written to a file and loaded as RGB and
// RGBA, with and without flip, and read by the BMP object from memory.
#include "image/CBmp.h"
#include "image/ImageLoaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/jx_image_load_fuzz_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    for (int flip = 0; flip < 2; ++flip) {
        agg::rendering_buffer rgb, rgba;
        if (agg_load_image_rgb24(path.c_str(), rgb, flip))
            std::free(rgb.buf());
        if (agg_load_image_rgba32(path.c_str(), rgba, flip))
            std::free(rgba.buf());
    }
    CBmp bmp;
    bmp.LoadFileData(data, size);
    std::remove(path.c_str());
    return 0;
}
