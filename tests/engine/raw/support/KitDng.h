#pragma once

// Writes small DNG files for the development tests and the raw bench: one
// main directory (make, model, colour matrix, neutral, orientation, and an
// optional JPEG preview) with one raw sub-directory of 16-bit CFA samples,
// stored plain or as lossless JPEG tiles. Little-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace RawTestKit {

struct KitDngOptions {
    int width = 0;
    int height = 0;
    // width x height samples, one per pixel (the colour of its CFA position),
    // or three per pixel when `fullColour` is set.
    std::vector<std::uint16_t> samples;
    bool fullColour = false;
    // 2 x 2 CFA pattern in DNG colour numbers (0 red, 1 green, 2 blue, 3 cyan,
    // 4 magenta, 5 yellow); with `planeColours` the plane order.
    std::vector<std::uint8_t> cfa = {0, 1, 1, 2};
    std::vector<std::uint8_t> planeColours;
    // XYZ to camera, row by row (3 x 3, or 4 x 3 with four colours).
    std::vector<double> colorMatrix;
    std::vector<double> asShotNeutral = {1, 1, 1};
    std::uint32_t whiteLevel = 65535;
    std::uint16_t blackLevel = 0;
    // Four values: a black level per position of the 2 x 2 pattern (in the
    // order (0, 0), (0, 1), (1, 0), (1, 1)), in place of `blackLevel`.
    std::vector<std::uint16_t> blackLevels;
    std::uint16_t orientation = 1;
    int cfaLayout = 0;              // 0: no tag
    std::string make = "Brivane";
    std::string model = "Kit Camera";
    bool losslessTiles = false;     // lossless JPEG tiles instead of plain strips
    int tileSize = 256;             // tile width and height (even)
    std::size_t minimumSize = 120000;
    // A JPEG stream of previewWidth x previewHeight stored as the main
    // directory's picture (a reduced-resolution YCbCr JPEG strip, as
    // cameras store their previews), when not empty.
    std::vector<std::uint8_t> jpegPreview;
    int previewWidth = 0;
    int previewHeight = 0;
};

std::vector<std::uint8_t> writeKitDng(const KitDngOptions& options);

// Rewrites the raw directory's width and height in a kit DNG of `bytes`: the
// LONG entries of tags 256 and 257 within its first 4 KiB whose value is
// `side` get `width` and `height`. False when either is not found. For rows
// about frames that claim more than the file holds.
bool declareKitDngSize(std::vector<std::uint8_t>& bytes, std::uint32_t side, std::uint32_t width,
                       std::uint32_t height);

// The inverse of the linear sRGB-to-XYZ (D65) matrix, row by row: a colour
// matrix that makes the camera's colours sRGB.
std::vector<double> srgbCameraMatrix();

// A flat kit DNG of 64 x 48 samples (56 x 40 as the raw decoder develops
// it) whose 16 x 12 JPEG preview is `preview`: the picture the image
// library loads for a preview of the file.
std::vector<std::uint8_t> kitDngWithPreview(const std::vector<std::uint8_t>& preview);

} // namespace RawTestKit
