#pragma once

// The luminance description of a merged HDR picture: what the merge node
// finds and the tone-mapping and save nodes read. The merge node fills it;
// an image entity keeps a copy with its own table.

namespace Vesk {

struct tomParam {
    float maxLuminance = 0.0f;        // largest luminance of any pixel
    float minLuminance = 0.0f;        // smallest luminance of any pixel
    float clampedMinLuminance = 0.0f; // max(min, max / 2^dynamicRange); 0 for a picture opened as float
    float dynamicRange = 0.0f;        // spread of the merged exposures' values + 12; 0 for a float picture
    float keyOffset = 0.0f;           // luminance offset of the tone key; 0 for a float picture
    float* luminance = nullptr;       // width x height floats, row by row from the top; owned by the record's holder
};

} // namespace Vesk
