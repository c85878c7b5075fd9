#pragma once

// Small helpers shared by the makers' loaders (Nikon, Pentax, Olympus,
// Panasonic, Sony, Kodak, QuickTake): buffers that report a failed
// allocation through the decoder, and reads of raw samples that stay inside
// the frame.

#include "raw/RawDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace Vesk {
namespace RawMakerLoaders {

// `buffer` becomes `count` zeroed items, or the decode ends with
// "Out of memory in `where`".
template <typename T>
void allocateOrFail(RawDecoder& decoder, std::vector<T>& buffer, std::size_t count, const char* where)
{
    try {
        buffer.assign(count, T());
    } catch (const std::bad_alloc&) {
        decoder.failOutOfMemory(where);
    }
}

// The raw sample at (row, column), or 0 outside the frame and its spare rows.
inline unsigned rawAt(const RawDecoder& decoder, std::int64_t row, std::int64_t column)
{
    if (row < 0 || column < 0 || column >= decoder.rawWidth)
        return 0;
    const std::uint64_t index = static_cast<std::uint64_t>(row) * decoder.rawWidth + static_cast<std::uint64_t>(column);
    return index < decoder.rawImage.size() ? decoder.rawImage[index] : 0;
}

// Stores `value` at raw (row, column) when that lies inside the frame and its
// spare rows.
inline void storeRawAt(RawDecoder& decoder, std::int64_t row, std::int64_t column, unsigned value)
{
    if (row < 0 || column < 0 || column >= decoder.rawWidth)
        return;
    const std::uint64_t index = static_cast<std::uint64_t>(row) * decoder.rawWidth + static_cast<std::uint64_t>(column);
    if (index < decoder.rawImage.size())
        decoder.rawImage[index] = static_cast<std::uint16_t>(value);
}

// Channel `channel` of image pixel (row, column) when that lies inside the
// picture.
inline void storePixelAt(RawDecoder& decoder, std::int64_t row, std::int64_t column, int channel, unsigned value)
{
    if (row < 0 || column < 0 || row >= decoder.height || column >= decoder.width)
        return;
    const std::uint64_t index = (static_cast<std::uint64_t>(row) * decoder.width + static_cast<std::uint64_t>(column)) * 4
                                + static_cast<std::uint64_t>(channel);
    if (index < decoder.image.size())
        decoder.image[index] = static_cast<std::uint16_t>(value);
}

// The two vertical predictors per row parity and the two horizontal ones
// that the Nikon and Pentax codes share. Wide enough that no file can make
// them overflow.
struct AlternatingPredictor {
    std::int64_t vertical[2][2] = {};
    std::int64_t horizontal[2] = {};

    std::int64_t next(int row, int column, int diff)
    {
        if (column < 2) {
            vertical[row & 1][column] += diff;
            horizontal[column] = vertical[row & 1][column];
        } else {
            horizontal[column & 1] += diff;
        }
        return horizontal[column & 1];
    }
};

} // namespace RawMakerLoaders
} // namespace Vesk
