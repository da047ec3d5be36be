// File names of the pictures written into the media folder.
#ifndef JX_IMAGE_PICTURENAMES_H
#define JX_IMAGE_PICTURENAMES_H

#include "foundation/JXFileManager.h"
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

// Makes the picture folder (private, with its parents) unless it is there. Pictures are written
// only through picturePath, so the folder is made with a page's first picture: most pages have
// none, and making and removing a folder for each of them cost more than the rest of the page.
// The folder is remembered, so a page's further pictures ask the system nothing.
inline void makePictureFolder(JXString* folder) {
    JXFileManagerCreateDirectoryRemembered(folder->UTF8String(), 0700);
}

// folder + format(name, random part); the random part keeps pictures of parallel pages apart.
// The folder exists afterwards, as far as it can be made.
inline JXString* picturePath(JXString* folder, const char* format, const char* name,
                             int randomLength, bool pathAlphabet) {
    if (!folder) {
        return nullptr;
    }
    makePictureFolder(folder);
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
