#pragma once

// Local tone mapping of an 8-bit picture: the lighting (an edge-aware base of
// log luminance) is reshaped so that shadows open up and bright regions come
// down, the local contrast on top of it is kept, and the change is applied to
// every pixel as a gain in linear light. Not reentrant per object; separate
// objects may run at once.

#include "RowLoop.h"

#include <cstddef>
#include <cstdint>

namespace Sarnowe {

struct LdrPicture {
    const uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    int width = 0, height = 0;
    int channels = 3;          // bytes a pixel; B, G, R first
    std::ptrdiff_t rowBytes = 0; // channels x width + skip
};

struct LdrOptions {
    float strength = 0.0f; // 0..1
    bool dither = false;
    bool keepColour = true;
};

// Throws only std::bad_alloc.
void toneMapLdr(const LdrPicture& picture, const LdrOptions& options, ToneCore::Progress& progress);

} // namespace Sarnowe
