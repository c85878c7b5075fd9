#pragma once

// A lossless JPEG (ITU-T T.81 predictive process) encoder for the decoder's
// tests: predictors 1 to 7, restart intervals, 1 to 4 components.

#include "HuffmanCode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RawTestKit {

struct LjpegEncodeOptions {
    int precision = 12;         // bits per sample in the frame header
    int pointTransform = 0;     // stored in the scan header; samples are not shifted
    int predictor = 1;          // 1..7 (any other value: 0 predicts nothing)
    int components = 1;         // interleaved samples per pixel
    int restartInterval = 0;    // in pixels, a multiple of the width; 0 = none
    bool writeZeroRestart = false;  // write a DRI segment of 0
    // Non-DNG readers skip one byte after a one-component frame header.
    bool padOneComponentFrame = true;
    // Components from 1 on use table 1 (the same code) instead of table 0.
    bool secondTable = false;
    // DNG 1.0 rule: category 16 is followed by 16 bits.
    bool sixteenBitsAfterCategory16 = false;
    // Canon small raw: the first component's sampling byte (0x21: two luma
    // samples per unit, 0x22: four); 0 for none. `components` is then the
    // samples of one unit (luma first, then two chroma), the frame holds three
    // components and twice `width` columns, and only predictor 1 is used.
    int srawSampling = 0;
};

struct LjpegSegment {
    std::string name;   // "SOI", "SOF3", "DHT", "DRI", "SOS", "scan"
    std::size_t begin;  // offset of its first byte
    std::size_t end;    // offset past its last byte
};

struct LjpegStream {
    std::vector<std::uint8_t> bytes;
    std::vector<LjpegSegment> segments;
};

// `samples` holds height x width x components values, interleaved.
LjpegStream encodeLosslessJpeg(const std::vector<std::uint16_t>& samples, int width, int height,
                               const LjpegEncodeOptions& options,
                               const HuffmanCode& code = HuffmanCode::losslessDefault());

} // namespace RawTestKit
