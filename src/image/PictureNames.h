// File names of the pictures written into the media folder.
#ifndef JX_IMAGE_PICTURENAMES_H
#define JX_IMAGE_PICTURENAMES_H

#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"

#include <cstddef>
#include <cstdio>

namespace jx_image {

const size_t kNameSize = 128;

// The name part of a picture file: the fallback for a null or empty name, otherwise the name
// reduced to safe file-name characters so that no PDF name can leave the folder.
inline void pictureName(const char* name, const char* fallback, char* out) {
    if (!name || !*name) {
        snprintf(out, kNameSize, "%s", fallback);
        return;
    }
    jx_utf8_last_filename(name, out, kNameSize);
}

// folder + format(name, random part); the random part keeps pictures of parallel pages apart.
inline JXString* picturePath(JXString* folder, const char* format, const char* name,
                             int randomLength, bool pathAlphabet) {
    if (!folder) {
        return nullptr;
    }
    char random[40];
    if (pathAlphabet) {
        jx_path_get_rand_str(random, randomLength);
    } else {
        jx_get_rand_str(random, randomLength);
    }
    return folder->stringByAppendingFormat(format, name, random);
}

} // namespace jx_image

#endif
