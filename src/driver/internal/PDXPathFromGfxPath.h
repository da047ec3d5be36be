// The interpreter's current path as a JXPath in user space. A stand-in for the image kit's
// conversion until that is built: single-point sub-paths are left out, closed ones stay closed.
#ifndef JX_DRIVER_INTERNAL_PDXPATHFROMGFXPATH_H
#define JX_DRIVER_INTERNAL_PDXPATHFROMGFXPATH_H

class JXPath;
class GfxPath;

// A new path (count 1), or null when nothing remains.
JXPath* PDXPathFromGfxPath(GfxPath* path);

#endif
