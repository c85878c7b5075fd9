#pragma once

// Whole Canon raw files written by the kit: CRW (a CIFF heap around the block
// code), and Canon TIFF raws holding a sliced lossless JPEG, either a mosaic
// of two components or a small raw of luma and chroma units.

#include <cstdint>
#include <string>
#include <vector>

namespace RawTestKit {

// A CRW file: "II", the heap's start, "HEAPCCDR", the block code of
// encodeCrw for `samples` (width x height), and a heap naming the camera
// ("Canon" and `model`), the frame's size and the code's table set.
std::vector<std::uint8_t> canonCrwFile(const std::vector<std::uint16_t>& samples, int width, int height, int set,
                                       bool lowBits, const std::string& model = "Canon EOS Kit");

// A Canon TIFF raw: `jpeg` in its own directory with the slice tag 50752
// (`slices`: count, width of each full slice, width of the last), and a
// maker note holding the body's id (0x10) and 582 words of colour data
// (0x4001) in which `colour` is placed from word 0.
std::vector<std::uint8_t> canonTiffRaw(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint16_t>& slices,
                                       const std::string& model, std::uint32_t id,
                                       const std::vector<std::uint16_t>& colour);

// The mosaic `frame` (width x height) as a two-component lossless JPEG cut
// into vertical slices of `sliceWidth` columns, in a Canon TIFF raw whose
// colour data gives the white balance 2000, 1000, 1001, 1500.
std::vector<std::uint8_t> canonMosaicFile(const std::vector<std::uint16_t>& frame, int width, int height,
                                          int sliceWidth, const std::string& model = "EOS Kit",
                                          std::uint32_t id = 0x80000169);

struct CanonSmallRaw {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    // Per pixel: luma, blue and red chroma (signed) as the units hold them,
    // the odd columns' chroma still missing (0).
    std::vector<int> luma, cb, cr;
};

// A small raw of `width` x `height` pixels (units of two luma samples and
// one chroma pair), 15-bit, in two slices, from the body 0x80000285 with the
// small-raw multipliers 1024.
CanonSmallRaw canonSmallRawFile(int width, int height);

} // namespace RawTestKit
