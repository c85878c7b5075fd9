#pragma once

// The visible area of Canon sensors by model, from engine/raw/data/
// canon_geometry.tsv: the first visible column and row, the visible size
// (0 or below: that many columns or rows cut from the far edge of the raw
// frame) and the colours of the 2x2 block at raw (0, 0). Read-only, so any
// thread may use it.

namespace Vesk {

struct CanonGeometry {
    const char* model;
    int left;
    int top;
    int width;
    int height;
    // Colours (0 red, 1 green, 2 blue) at raw (0, 0), (0, 1), (1, 0), (1, 1).
    unsigned char cfa[4];
};

// The row of `model` (the cleaned model text), or null.
const CanonGeometry* findCanonGeometry(const char* model);

} // namespace Vesk
