// SMaL sensors: 8-bit samples coded with an adaptive interval coder in one or
// more segments; version 9 files may leave rows with holes, filled afterwards
// from their neighbours.

#include "raw/RawDecoderCore.h"

#include <algorithm>

namespace Vesk {

namespace {

// The mask covers eight rows and repeats, counted from the frame's bottom. % keeps the sign of a
// negative left side, hence the + 8: row 3 of 10 gives -7, then bit 1.
bool isHoleRow(long long row, int rawHeight, unsigned holeMask)
{
    const long long bit = ((row - rawHeight) % 8 + 8) % 8;
    return (holeMask >> bit) & 1;
}

// Mean of the two middle values, so that one outlier has no pull: 10, 12, 20 and 200 give 16.
int median4(int a, int b, int c, int d)
{
    const int low = std::min(std::min(a, b), std::min(c, d));
    const int high = std::max(std::max(a, b), std::max(c, d));
    return (a + b + c + d - low - high) >> 1;
}

} // namespace

// Decodes one segment into rawImage, three symbols to a sample, which form its difference from a
// predictor. Tables, coder state and predictors are local, so every segment starts afresh.
void RawDecoder::smal_segment_decode(std::int64_t startSample, std::int64_t startOffset, std::int64_t endSample,
                                     std::int64_t endOffset, unsigned holeMask)
{
    const std::int64_t frameSamples = static_cast<std::int64_t>(rawWidth) * rawHeight;
    // A segment outside the frame, or one that runs backwards, cannot be
    // placed.
    if (startSample < 0 || endSample < startSample || endSample > frameSamples || startOffset < 0
        || endOffset < startOffset || rawImage.size() < static_cast<std::size_t>(frameSamples))
        failCorruptData();

    // Entry 0 is the mask that wraps the moving bin index, 1 that index, 2 the symbols counted
    // since it last moved, 3 the count beyond which it moves. From 4 on come falling bounds: bin b
    // runs from entry b + 5 up to, not including, entry b + 4.
    unsigned char tables[3][13] = {
        {7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
        {7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
        {3, 3, 0, 0, 63, 47, 31, 15, 0},
    };
    // The last bound of each table, which the adaptation never moves: 0.
    const int lastBin[3] = {7, 7, 3};
    int high = 255;
    unsigned data = 0;
    unsigned range = 0;
    int carry = 0;
    int nbits = 8;
    unsigned char predictor[2] = {0, 0};

    seek(startOffset + 1);
    bitReader.read(-1);
    for (std::int64_t p = startSample; p < endSample; ++p) {
        int symbol[3];
        for (int s = 0; s < 3; ++s) {
            unsigned char* h = tables[s];
            data = ((data << nbits) | bitReader.read(nbits)) & 0xFFFF;
            if (carry < 0) {
                nbits += carry + 1;
                carry = nbits < 1 ? nbits - 1 : 0;
            }
            // Looks for eight set bits in a row in the window; nbits ends at -1 if there are none,
            // and the two steps below are skipped.
            do {
                --nbits;
            } while (nbits >= 0 && ((data >> nbits) & 0xFF) != 0xFF);
            if (nbits > 0) {
                const unsigned half = 1u << (nbits - 1);
                data = (((data & (half - 1)) << 1) | ((data + ((data & half) << 1)) & (0xFFFFu << nbits))) & 0xFFFF;
            }
            if (nbits >= 0) {
                data = (data + bitReader.read(1)) & 0xFFFF;
                carry = nbits - 8;
            }
            const int count = static_cast<int>((((data - range + 1) & 0xFFFF) << 2)) - 1;
            const int scaled = count / (high >> 4);
            int bin = 0;
            while (bin < lastBin[s] && h[bin + 5] > scaled)
                ++bin;
            // A negative count lies below every bound: no interval holds it.
            if (h[bin + 5] > scaled)
                failCorruptData();
            const int low = h[bin + 5] * (high >> 4) >> 2;
            if (bin > 0)
                high = h[bin + 4] * (high >> 4) >> 2;
            high -= low;
            // An empty interval can never be widened back to 128.
            if (high <= 0)
                failCorruptData();
            // Shifts the interval back to 128 or more; the shift is also the number of bits the
            // next symbol reads. A width of 20 needs 3 and becomes 160.
            nbits = 0;
            while ((high << nbits) < 128)
                ++nbits;
            range = ((range + static_cast<unsigned>(low)) << nbits) & 0xFFFF;
            high <<= nbits;
            int next = h[1];
            if (++h[2] > h[3]) {
                next = (next + 1) & h[0];
                h[3] = static_cast<unsigned char>((h[next + 4] - h[next + 5]) >> 2);
                h[2] = 1;
            }
            // Moves the bounds between the coded bin and bin h[1] by one, which widens the coded
            // bin and narrows h[1]. The test keeps h[1] from shrinking to nothing. h[1] must still
            // be the old index here, so `next` is stored afterwards.
            if (h[h[1] + 4] - h[h[1] + 5] > 1) {
                if (bin < h[1]) {
                    for (int i = bin; i < h[1]; ++i)
                        --h[i + 5];
                } else if (next <= bin) {
                    for (int i = h[1]; i < bin; ++i)
                        ++h[i + 5];
                }
            }
            h[1] = static_cast<unsigned char>(next);
            symbol[s] = bin;
        }
        // Seven bits of size and a sign in bit 2 of symbol 0. Symbols 5, 1 and 0 give 4 + 1 = 5,
        // negated to 251, which is -5 modulo 256. A negative zero stands for 128.
        unsigned diff = static_cast<unsigned>((symbol[2] << 5) | (symbol[1] << 2) | (symbol[0] & 3)) & 0xFF;
        if (symbol[0] & 4)
            diff = diff ? (0x100 - diff) & 0xFF : 0x80;
        // Within 12 bytes of the segment's end differences no longer count, and the remaining
        // samples repeat their predictors.
        if (static_cast<std::int64_t>(stream->position) + 12 >= endOffset)
            diff = 0;
        unsigned char& pred = predictor[p & 1];
        pred = static_cast<unsigned char>(pred + diff);
        rawImage[static_cast<std::size_t>(p)] = pred;
        // With the loop's own step this moves on by three: from position 0 a hole row has 0, 3, 4,
        // 7 and 8 coded, and 1, 2, 5 and 6 left for smal_fill_gaps.
        if (!(p & 1) && isHoleRow(p / rawWidth, rawHeight, holeMask))
            p += 2;
    }
    whiteLevel = 255;
}

void RawDecoder::smal6_load_raw()
{
    seek(16);
    const std::int64_t offset = read_u16();
    smal_segment_decode(0, offset, static_cast<std::int64_t>(rawWidth) * rawHeight, 0x7FFFFFFF, 0);
}

void RawDecoder::smal9_load_raw()
{
    seek(67);
    const std::int64_t table = read_u32();
    const int count = stream->readByte();
    if (count < 0)
        failCorruptData();
    seek(table);
    if (stream->bytesLeft() < static_cast<std::int64_t>(count) * 8)
        failCorruptData();
    std::vector<std::int64_t> samples(static_cast<std::size_t>(count) + 1);
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        samples[static_cast<std::size_t>(i)] = read_u32();
        offsets[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(read_u32()) + dataOffset;
    }
    seek(78);
    const int holes = stream->readByte();
    seek(88);
    // The extra entry closes the last segment, as each other one ends where its successor starts.
    samples[static_cast<std::size_t>(count)] = static_cast<std::int64_t>(rawWidth) * rawHeight;
    offsets[static_cast<std::size_t>(count)] = static_cast<std::int64_t>(read_u32()) + dataOffset;
    const unsigned holeMask = holes < 0 ? 0u : static_cast<unsigned>(holes);
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        smal_segment_decode(samples[at], offsets[at], samples[at + 1], offsets[at + 1], holeMask);
    }
    // Only after the last segment, since a hole's neighbours above and below may belong to another
    // one.
    if (holeMask)
        smal_fill_gaps(holeMask);
}

void RawDecoder::smal_fill_gaps(unsigned holeMask)
{
    // The visible size bounds the walk; the frame bounds every read.
    const int rows = std::min<int>(height, rawHeight);
    const int columns = std::min<int>(width, rawWidth);
    if (rawImage.size() < static_cast<std::size_t>(rawWidth) * rawHeight)
        return;
    for (int row = 2; row < rows - 2; ++row) {
        if (!isHoleRow(row, rawHeight, holeMask))
            continue;
        for (int col = 1; col < columns - 1; col += 4)
            raw(row, col) = static_cast<std::uint16_t>(median4(raw(row - 1, col - 1), raw(row - 1, col + 1),
                                                               raw(row + 1, col - 1), raw(row + 1, col + 1)));
        for (int col = 2; col < columns - 2; col += 4) {
            // If a row two away has holes as well, its sample in this column is not a coded one,
            // so only the left and right neighbours are averaged.
            if (isHoleRow(row - 2, rawHeight, holeMask) || isHoleRow(row + 2, rawHeight, holeMask))
                raw(row, col) = static_cast<std::uint16_t>((raw(row, col - 2) + raw(row, col + 2)) >> 1);
            else
                raw(row, col) = static_cast<std::uint16_t>(
                    median4(raw(row, col - 2), raw(row, col + 2), raw(row - 2, col), raw(row + 2, col)));
        }
    }
}

} // namespace Vesk
