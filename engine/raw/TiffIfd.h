#pragma once

// The record of one TIFF image file directory as the raw decoder keeps it;
// ten at most per file (RawDecoder::tiffIfds).

namespace Vesk {

struct TiffIfd {
    int width = 0;
    int height = 0;
    int bits = 0;           // bits per sample
    int compression = 0;
    int photometric = 0;
    int offset = 0;         // of the image data
    int flip = 0;           // orientation code
    int samples = 0;        // samples per pixel, 0..7
    int bytes = 0;          // byte count of the image data
    int tileWidth = 0;
    int tileLength = 0;
};

} // namespace Vesk
