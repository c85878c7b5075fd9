// Nikon and Pentax raw data: Huffman-coded differences on the alternating
// predictor of RawMakerLoaderSupport.h. Nikon adds a linearisation curve
// and, in some files, a row from which a second code tree applies.

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vesk {

using namespace RawMakerLoaders;

namespace {

// The six Nikon code trees: 16 counts of codes by length, then the symbols.
// A symbol holds the difference length in its low four bits and a left shift
// in its high four bits.
const unsigned char kNikonTrees[6][32] = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0, 0, 0},
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     0x39, 0x5a, 0x38, 0x27, 0x16, 5, 4, 3, 2, 1, 0, 11, 12, 12, 0, 0},
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12, 0, 0, 0},
    {0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
     5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13, 14, 0},
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0,
     8, 0x5c, 0x4b, 0x3a, 0x29, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14, 0},
    {0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0,
     7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13, 14, 0},
};

std::vector<std::uint16_t> nikonTable(RawDecoder& decoder, int tree)
{
    const unsigned char* cursor = kNikonTrees[tree];
    return decoder.make_decoder(cursor, kNikonTrees[tree] + 32);
}

} // namespace

void RawDecoder::pentax_huff_load_raw()
{
    seek(metaOffset);
    // The count is taken modulo 16 whatever the file says, so the table
    // never holds more than 15 codes.
    const unsigned codeCount = (read_u16() - 4u) % 16u;
    seek(static_cast<std::int64_t>(stream->position) + 12);
    unsigned codes[16] = {};
    unsigned lengths[16] = {};
    for (unsigned c = 0; c < codeCount; ++c)
        codes[c] = read_u16();
    for (unsigned c = 0; c < codeCount; ++c)
        lengths[c] = static_cast<unsigned>(stream->readByte()) & 0xFF;

    // Twelve-bit lookups: a code of length l with the left-aligned value b
    // covers the entries b + 1 .. b + 4096 >> l.
    std::vector<std::uint16_t> table;
    allocateOrFail(*this, table, 4097, "pentax_huff_load_raw()");
    table[0] = 12;
    for (unsigned c = 0; c < codeCount; ++c) {
        const unsigned span = lengths[c] > 12 ? 0u : 4096u >> lengths[c];
        const unsigned last = (codes[c] + span - 1u) % 4096u + 1u;
        for (unsigned entry = codes[c] + 1; entry <= last; ++entry)
            table[entry] = static_cast<std::uint16_t>((lengths[c] << 8) + c);
    }

    seek(dataOffset);
    bitReader.read(-1);
    AlternatingPredictor predictor;
    for (int row = 0; row < rawHeight; ++row) {
        for (int col = 0; col < rawWidth; ++col) {
            const int diff = ljpeg_read_diff(table);
            const std::int64_t value = predictor.next(row, col, diff);
            if (value < 0 || (bitsPerSample < 62 && (value >> std::max(bitsPerSample, 0)) != 0))
                failCorruptData();
            storeRawAt(*this, row, col, static_cast<unsigned>(value));
        }
    }
}

void RawDecoder::nikon_nef_load_raw()
{
    seek(metaOffset);
    const int version0 = stream->readByte();
    const int version1 = stream->readByte();
    if (version0 == 0x49 || version1 == 0x58)
        seek(static_cast<std::int64_t>(stream->position) + 2110);
    int tree = version0 == 0x46 ? 2 : 0;
    if (bitsPerSample == 14)
        tree += 3;

    std::uint16_t vertical[4];
    read_u16_array(vertical, 4);
    AlternatingPredictor predictor;
    predictor.vertical[0][0] = vertical[0];
    predictor.vertical[0][1] = vertical[1];
    predictor.vertical[1][0] = vertical[2];
    predictor.vertical[1][1] = vertical[3];

    int max = bitsPerSample >= 0 && bitsPerSample < 31 ? (1 << bitsPerSample) & 0x7FFF : 0;
    const int curveSize = static_cast<int>(read_u16());
    const int step = curveSize > 1 ? max / (curveSize - 1) : 0;
    // A curve of more points than the file has bytes left is not a curve.
    auto checkCurveFits = [&] {
        if (static_cast<std::int64_t>(curveSize) * 2 > stream->bytesLeft())
            failCorruptData();
    };
    int splitRow = 0;
    if (version0 == 0x44 && version1 == 0x20 && step > 0) {
        checkCurveFits();
        for (int i = 0; i < curveSize; ++i)
            toneCurve[static_cast<std::size_t>(i) * step] = static_cast<std::uint16_t>(read_u16());
        for (int i = 0; i < max; ++i) {
            const int base = i - i % step;
            const std::int64_t mix = static_cast<std::int64_t>(toneCurve[base]) * (step - i % step)
                                     + static_cast<std::int64_t>(toneCurve[base + step]) * (i % step);
            toneCurve[i] = static_cast<std::uint16_t>(mix / step);
        }
        seek(static_cast<std::int64_t>(metaOffset) + 562);
        splitRow = static_cast<int>(read_u16());
    } else if (version0 != 0x46 && curveSize <= 0x4001) {
        checkCurveFits();
        max = curveSize;
        read_u16_array(toneCurve.data(), curveSize);
    }
    // Equal points at the end of the curve are dropped; never below two.
    while (max >= 2 && toneCurve[max - 2] == toneCurve[max - 1])
        --max;

    std::vector<std::uint16_t> table = nikonTable(*this, tree);
    seek(dataOffset);
    bitReader.read(-1);
    int min = 0;
    for (int row = 0; row < height; ++row) {
        if (splitRow && row == splitRow) {
            table = nikonTable(*this, tree + 1);
            min = 16;
            max += 32;
        }
        for (int col = 0; col < rawWidth; ++col) {
            const unsigned symbol = bitReader.read(table[0], table.data() + 1);
            const int length = static_cast<int>(symbol & 15);
            const int shift = static_cast<int>(symbol >> 4);
            // The trees hold no symbol whose shift exceeds its length.
            const int plain = length > shift ? static_cast<int>(bitReader.read(length - shift)) : 0;
            int diff = ((plain * 2 + 1) << shift) >> 1;
            if (length > 0 && (diff & (1 << (length - 1))) == 0)
                diff -= (1 << length) - (shift == 0 ? 1 : 0);
            const std::int64_t value = predictor.next(row, col, diff);
            if (static_cast<std::uint16_t>(value + min) >= max)
                failCorruptData();
            const int index = std::clamp<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)), 0, 0x3FFF);
            storeRawAt(*this, row, col, toneCurve[static_cast<std::size_t>(index)]);
        }
    }
}

} // namespace Vesk
