#pragma once

// The picture header without pixels that FreeImage's readers give for
// FIF_LOAD_NOPIXELS, for the loader's own readers that stand in for them.
// libfreeimage exports these two allocations but its header does not
// declare them.

#include <FreeImage.h>

extern "C" {
DLL_API FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeader(BOOL header_only, int width, int height, int bpp,
                                                        unsigned red_mask, unsigned green_mask, unsigned blue_mask);
DLL_API FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                         int height, int bpp, unsigned red_mask,
                                                         unsigned green_mask, unsigned blue_mask);
}
