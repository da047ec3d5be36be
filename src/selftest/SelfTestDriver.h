// Entry of the canvas self-tests: a font lookup, then the PDF tiling pattern test saved as
// an RGBA PNG. Fonts come from `fontFolder` (the executable's folder when null) and the
// pattern picture from `pictureFolder`; the picture is written to `outputPng`.
#pragma once

extern "C" int agg_run_tests_libagg(const char* fontFolder, const char* pictureFolder,
                                    const char* outputPng);
