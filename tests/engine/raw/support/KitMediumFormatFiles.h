#pragma once

// Whole files of medium-format backs and of SMaL and Foveon sensors, written
// by the kit from chosen samples, with what the decoder must load from them.

#include <cstdint>
#include <vector>

namespace RawTestKit {

struct KitFile {
    std::vector<std::uint8_t> bytes;
    int rawWidth = 0;
    int rawHeight = 0;
    // The raw frame the loader (and its calibration pass) must leave, row by
    // row, rawWidth x rawHeight.
    std::vector<std::uint16_t> expected;
};

// A Phase One back's file ("MMMM", big-endian): uncompressed words masked with
// a key (format 1), or the compressed code (format 3, written with
// 14-bit literal lengths), both with a calibration block holding a defective
// pixel and a whole-frame curve.
KitFile phaseOneFile(bool compressed);

// A Foveon SD file ("FOVb", little-endian) with a maker and model in its
// property section and one image section: 16 differences chosen by a code
// tree of sixteen 4-bit codes, or by packed 10-bit triples. `expected`
// holds three samples a pixel (channels 0, 1, 2).
KitFile foveonSdFile(bool packed);

// A Foveon DP file ("FOVb"): an image section of kind 30, three planes of
// differences in a 13-code table of the file's own, from four vertical
// predictors of 512. `expected` holds three samples a pixel.
KitFile foveonDpFile();

// A SMaL file, version 6 (one segment from the 16-bit offset at 16) or 9
// (two segments through the segment table, rows with holes from the mask
// 0x01, filled from their neighbours). `expected` holds what the loader and
// the gap filling leave, 8-bit samples.
KitFile smalFile(int version);

// A TIFF from a Hasselblad back: the frame's lossless JPEG header followed
// by the back's own code (two length symbols per pair of columns, then the
// two differences, from predictors of 0x8000).
KitFile hasselbladFile();

} // namespace RawTestKit
