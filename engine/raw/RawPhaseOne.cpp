// Medium-format backs: the two Phase One layouts, their calibration records
// (defects, flat fields, curves, quadrant correction) and the Hasselblad
// lossless JPEG variant. Every size taken from the file is checked against
// the bytes that are left before it drives a loop or an allocation.

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vesk {

namespace {

// Fills the decoder's raw frame in one of three ways and repairs it afterwards from calibration
// records. The two phase_one loaders store phase_one_correct in preCopyCorrection instead of
// calling it, because it needs a complete frame. That method walks the record directory, changes
// rawImage in place in file order and calls phase_one_flat_field with the read position on a
// record's data. The steps share the stream position, byteOrder and toneCurve, which is scratch
// space here and is rebuilt by whichever step needs it. The Hasselblad loader borrows only the bit
// reader and registers no correction.
const int kCompressedLengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};

// Row and column steps in three groups of four: diagonal at distance 1, straight at distance 2,
// diagonal at distance 2. The order matters, because the defect repair picks a group by index
// range: 0 to 7 for colour 1, 4 to 11 for the other colours.
const int kNeighbours[12][2] = {
    {-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-2, 0}, {0, -2}, {0, 2}, {2, 0}, {-2, -2}, {-2, 2}, {2, -2}, {2, 2},
};

// A float to 0..65535, truncated; NaN counts as 0.
std::uint16_t limitToWord(float value)
{
    // Written as a negated comparison so that NaN, which fails each ordered comparison, leaves
    // here together with zero and the negatives. The range checks must come before the cast, since
    // converting an out-of-range float to an integer is undefined.
    if (!(value > 0))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return static_cast<std::uint16_t>(value);
}

} // namespace

// --- helpers local to this file (members so they read the decoder) --------

namespace {

struct PhaseOneAccess {
    RawDecoder& d;

    // raw(r, c), or 0 outside the frame.
    unsigned at(long long row, long long column) const
    {
        // Defect repair near an edge asks for neighbours up to two cells outside the frame. They
        // count as 0 but still keep their weight in the average.
        if (row < 0 || column < 0 || row >= d.rawHeight || column >= d.rawWidth)
            return 0;
        return d.raw(static_cast<int>(row), static_cast<int>(column));
    }
    unsigned colour(long long row, long long column) const
    {
        // The pattern is counted from the margins, not from the frame's corner. Above or left of
        // them the difference is negative and wraps to a large unsigned number.
        return d.patternColor(static_cast<unsigned>(row - d.topMargin), static_cast<unsigned>(column - d.leftMargin));
    }
    float readFloat() const
    {
        const std::uint32_t bits = d.read_u32();
        float value;
        // Copies the bit pattern instead of casting a pointer, which would break the aliasing
        // rules.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool hasFrame() const
    {
        // The product is formed in size_t, so large dimensions do not overflow int. Both loaders
        // and the correction test this before they index rawImage.
        return d.rawImage.size() >= static_cast<std::size_t>(d.rawWidth) * d.rawHeight;
    }
};

} // namespace

void RawDecoder::phase_one_load_raw_u()
{
    const PhaseOneAccess access{*this};
    if (!access.hasFrame())
        failCorruptData();
    preCopyCorrection = &RawDecoder::phase_one_correct;
    seek(phaseOneInfo.keyOffset);
    const unsigned keyA = read_u16();
    const unsigned keyB = read_u16();
    seek(dataOffset);
    const std::int64_t count = static_cast<std::int64_t>(rawWidth) * rawHeight;
    read_u16_array(rawImage.data(), count);
    // Format 0 stores plain samples, so the two keys read above go unused.
    if (!phaseOneInfo.format)
        return;
    const unsigned mask = phaseOneInfo.format == 1 ? 0x5555 : 0x3007;
    // Samples are unscrambled in pairs: each is XORed with its key, then the two swap the bits
    // outside the mask. With mask 0x5555, x = 3 and y = 0 become 1 and 2, as bit 1 moves across.
    // When the count is odd, the last sample has no partner and stays as read.
    for (std::int64_t i = 0; i + 1 < count; i += 2) {
        const unsigned x = rawImage[static_cast<std::size_t>(i)] ^ keyA;
        const unsigned y = rawImage[static_cast<std::size_t>(i + 1)] ^ keyB;
        rawImage[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((x & mask) | (y & ~mask));
        rawImage[static_cast<std::size_t>(i + 1)] = static_cast<std::uint16_t>((y & mask) | (x & ~mask));
    }
}

void RawDecoder::phase_one_load_raw_c()
{
    const PhaseOneAccess access{*this};
    if (!access.hasFrame())
        failCorruptData();
    preCopyCorrection = &RawDecoder::phase_one_correct;
    std::vector<std::uint16_t> line;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint16_t> blacks;
    // The table sizes follow the frame, which the file must hold.
    seek(stripOffset);
    // The table holds one 32-bit offset for each row. Testing it against the file first keeps a
    // false height from driving the allocations below.
    if (stream->bytesLeft() < static_cast<std::int64_t>(rawHeight) * 4)
        failCorruptData();
    try {
        line.assign(rawWidth, 0);
        offsets.assign(rawHeight, 0);
        blacks.assign(static_cast<std::size_t>(rawHeight) * 2, 0);
    } catch (const std::bad_alloc&) {
        failOutOfMemory("phase_one_load_raw_c()");
    }
    for (auto& offset : offsets)
        offset = read_u32();
    // Two black values for each row, one for each side of splitColumn. Without a table they stay 0
    // and only the global black level is subtracted.
    if (phaseOneInfo.blackOffset) {
        seek(phaseOneInfo.blackOffset);
        read_u16_array(blacks.data(), static_cast<std::int64_t>(rawHeight) * 2);
    }
    // A square-law curve from 8 to 14 bits: 10 gives 25 and 255 gives 16383. Only format 5 uses
    // it, and only for values below 256.
    for (int i = 0; i < 256; ++i)
        toneCurve[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * i / 3.969 + 0.5);

    // Length codes exist only for whole groups of eight columns. In a row 20 wide, columns 16 to
    // 19 lie past the rounded width of 16 and are stored as plain 16-bit values.
    const int roundedWidth = rawWidth & ~7;
    for (int row = 0; row < rawHeight; ++row) {
        seek(static_cast<std::int64_t>(dataOffset) + offsets[static_cast<std::size_t>(row)]);
        // A row that starts outside the data would only deliver the reader's
        // fill bits.
        if (stream->bytesLeft() <= 0)
            failCorruptData();
        // Rows decode independently: bit reader, predictors and lengths all start afresh after the
        // seek to the row's own offset.
        resetPhaseOneBits();
        long long predictor[2] = {0, 0};
        int length[2] = {0, 0};
        for (int col = 0; col < rawWidth; ++col) {
            if (col >= roundedWidth) {
                length[0] = length[1] = 14;
            } else if ((col & 7) == 0) {
                for (int& len : length) {
                    int zeros = 0;
                    // Counts zero bits up to five; a 1 ends the count early and is consumed. A
                    // count of 0 keeps the length from the previous group. Otherwise one more bit
                    // picks from a pair in the table: two zeros, the ending 1 and then a 0 give
                    // index 2, which is length 6.
                    while (zeros < 5 && !phase_one_bits(1))
                        ++zeros;
                    if (zeros)
                        len = kCompressedLengths[(zeros - 1) * 2 + static_cast<int>(phase_one_bits(1))];
                }
            }
            const int parity = col & 1;
            const int len = length[parity];
            // Length 14 is an escape: the sample is stored whole in 16 bits and replaces the
            // predictor. Other lengths add a difference centred near zero, so 5 bits holding 0 to
            // 31 mean -15 to 16. Even and odd columns keep separate predictors.
            if (len == 14) {
                predictor[parity] = phase_one_bits(16);
            } else if (len > 0) {
                predictor[parity] += static_cast<long long>(phase_one_bits(len)) + 1 - (1LL << (len - 1));
            }
            // A length of 0 (no code read yet for this parity) reads no bits
            // and leaves the predictor as it is.
            if (predictor[parity] < 0 || predictor[parity] > 65535)
                failCorruptData();
            unsigned value = static_cast<unsigned>(predictor[parity]);
            if (phaseOneInfo.format == 5 && value < 256)
                value = toneCurve[value];
            line[static_cast<std::size_t>(col)] = static_cast<std::uint16_t>(value);
        }
        for (int col = 0; col < rawWidth; ++col) {
            const int side = col >= phaseOneInfo.splitColumn ? 1 : 0;
            // The row's black value is signed and is added, while the global level is subtracted.
            // Samples are scaled by 4 from 14 to 16 bits. Results of 0 or less are not written, so
            // the cell keeps what it held before.
            const long long sample = static_cast<std::int16_t>(blacks[static_cast<std::size_t>(row) * 2 + side])
                + static_cast<long long>(line[static_cast<std::size_t>(col)]) * 4 - phaseOneInfo.black;
            if (sample > 0)
                raw(row, col) = static_cast<std::uint16_t>(sample);
        }
    }
    // 0xFFFC is the largest 14-bit value times 4, so the white level goes through the same scaling
    // and black subtraction as the samples.
    whiteLevel = static_cast<std::uint32_t>(0xFFFC - phaseOneInfo.black);
}

void RawDecoder::hasselblad_ljpeg_load_raw()
{
    LjpegHeader header;
    if (!ljpeg_start(header, false)) {
        if (header.cutShort)
            failCorruptData();
        return;
    }
    byteOrder = 0x4949;
    resetPhaseOneBits();
    const std::vector<std::uint16_t>& table = *header.huff[0];
    // Entry 0 of the table is the longest code length and the lookup entries follow it. A longest
    // length of 0 means that there are no codes to decode with.
    const int longest = table[0];
    if (longest == 0)
        failCorruptData();
    for (int row = 0; row < rawHeight; ++row) {
        long long predictor[2];
        predictor[0] = predictor[1] = 0x8000 + static_cast<long long>(loadFlags);
        for (int col = 0; col < rawWidth; col += 2) {
            int lengths[2];
            // The stream holds both code lengths of a column pair before the two differences, so
            // both must be read before either difference.
            for (int& len : lengths)
                len = static_cast<int>(phase_one_bits(longest, table.data() + 1));
            for (int i = 0; i < 2; ++i) {
                const int len = lengths[i];
                long long diff = phase_one_bits(len);
                // A leading 0 bit marks a negative difference, as in lossless JPEG. With 3 bits,
                // 101 stays 5 while 010 becomes 2 - 7 = -5. The single pattern 65535 stands for
                // -32768.
                if (len > 0 && !(diff & (1LL << (len - 1))))
                    diff -= (1LL << len) - 1;
                if (diff == 65535)
                    diff = -32768;
                predictor[i] += diff;
                // The pair is decoded even where it lies past the picture's width. Skipping the
                // bits would put the rest of the stream out of step.
                if (col + i < width)
                    storeRaw(row, col + i, static_cast<unsigned>(predictor[i] & 0xFFFF));
            }
        }
    }
    ljpeg_free(header);
    whiteLevel = 0xFFFF;
}

void RawDecoder::phase_one_correct()
{
    if (metaLength == 0)
        return;
    const PhaseOneAccess access{*this};
    if (!access.hasFrame())
        return;
    seek(metaOffset);
    byteOrder = static_cast<std::uint16_t>(read_u16());
    seek(static_cast<std::int64_t>(metaOffset) + 8);
    // The word at byte 8 gives the directory's place. This offset and those in the records count
    // from metaOffset, not from the start of the file.
    seek(static_cast<std::int64_t>(metaOffset) + read_u32());
    std::int64_t entries = read_u32();
    read_u32();
    // Twelve bytes a record: no more records than the file holds.
    entries = std::min<std::int64_t>(entries, stream->bytesLeft() / 12);

    unsigned bestDistance = 0x7FFFFFFF;
    bool quadrantChosen = false;
    std::int64_t quadrantAt = 0;
    while (entries-- > 0) {
        const unsigned tag = read_u32();
        const unsigned length = read_u32();
        const unsigned data = read_u32();
        // The cases below move the read position by differing amounts, so the next record's place
        // is kept here and restored after the switch.
        const std::int64_t next = stream->position;
        seek(static_cast<std::int64_t>(metaOffset) + data);
        switch (tag) {
        case 0x400: {
            const std::int64_t defects = std::min<std::int64_t>(length / 8, stream->bytesLeft() / 8);
            for (std::int64_t k = 0; k < defects; ++k) {
                const int col = static_cast<int>(read_u16());
                const int row = static_cast<int>(read_u16());
                const unsigned type = read_u16();
                read_u16();
                // Only the column is tested here, because type 131 repairs a whole column and
                // ignores the row. Type 129 repairs one sample and tests the row itself.
                if (col >= rawWidth)
                    continue;
                if (type == 131) {
                    for (int r = 0; r < rawHeight; ++r) {
                        if (access.colour(r, col) == 1) {
                            unsigned values[4];
                            unsigned sum = 0;
                            for (int i = 0; i < 4; ++i) {
                                values[i] = access.at(r + kNeighbours[i][0], col + kNeighbours[i][1]);
                                sum += values[i];
                            }
                            int largest = 0;
                            long long maxDev = -1;
                            for (int i = 0; i < 4; ++i) {
                                // Finds the neighbour furthest from the mean, with everything
                                // multiplied by 4 to stay in integers. For 100, 104, 96 and 200
                                // the sum is 500, the last deviates by 300 and is dropped, and the
                                // other three average 100.
                                const long long dev = std::llabs(4LL * values[i] - sum);
                                if (dev > maxDev) {
                                    maxDev = dev;
                                    largest = i;
                                }
                            }
                            raw(r, col) = static_cast<std::uint16_t>((sum - values[largest]) / 3.0 + 0.5);
                        } else {
                            unsigned diagonal = 0;
                            for (int i = 8; i < 12; ++i)
                                diagonal += access.at(r + kNeighbours[i][0], col + kNeighbours[i][1]);
                            // The weights add up to 1: four diagonal samples at 0.0732233 and two
                            // in the same row at 0.3535534. None of the six lies in the defective
                            // column, so repaired rows do not feed into later ones.
                            const double value = 0.5 + diagonal * 0.0732233
                                + (access.at(r, col - 2) + access.at(r, col + 2)) * 0.3535534;
                            raw(r, col) = static_cast<std::uint16_t>(value);
                        }
                    }
                } else if (type == 129 && row < rawHeight) {
                    const int first = access.colour(row, col) == 1 ? 0 : 4;
                    // Starting at 4 rounds the division by 8 to the nearest number: eight
                    // neighbours of 10 give 84 >> 3 = 10.
                    unsigned sum = 4;
                    for (int i = first; i < first + 8; ++i)
                        sum += access.at(row + kNeighbours[i][0], col + kNeighbours[i][1]);
                    raw(row, col) = static_cast<std::uint16_t>(sum >> 3);
                }
            }
            break;
        }
        case 0x401:
            phase_one_flat_field(true, 2);
            break;
        case 0x40B:
            phase_one_flat_field(false, 4);
            break;
        case 0x410:
        case 0x416:
            phase_one_flat_field(false, 2);
            break;
        case 0x412: {
            seek(static_cast<std::int64_t>(stream->position) + 36);
            const long long value = read_u16();
            const long long distance = std::llabs(value - phaseOneInfo.tag21a);
            // Several of these records may be present. The one whose value lies nearest to tag21a
            // wins, the first on a tie, and it is applied only after the loop, once the other
            // records have changed the frame.
            if (distance < bestDistance) {
                bestDistance = static_cast<unsigned>(distance);
                quadrantChosen = true;
                quadrantAt = stream->position;
            }
            break;
        }
        case 0x419: {
            seek(static_cast<std::int64_t>(stream->position) + 4);
            float p[8];
            for (float& v : p)
                v = access.readFloat();
            // The stored linear term is a deviation from slope 1, shifted by how far tag210 lies
            // from p[7]. The quadratic built from it corrects only the columns from splitColumn
            // on.
            p[3] += (phaseOneInfo.tag210 - p[7]) * p[6] + 1;
            for (int i = 0; i < 65536; ++i) {
                const float x = static_cast<float>(i);
                toneCurve[static_cast<std::size_t>(i)] = limitToWord((p[5] * x + p[3]) * x + p[1]);
            }
            for (int r = 0; r < rawHeight; ++r) {
                for (int c = std::max(0, phaseOneInfo.splitColumn); c < rawWidth; ++c)
                    raw(r, c) = toneCurve[raw(r, c)];
            }
            break;
        }
        case 0x41A: {
            float p[4];
            for (float& v : p)
                v = access.readFloat();
            for (int i = 0; i < 65536; ++i) {
                const float x = static_cast<float>(i);
                // The cubic is added to x, so four zero coefficients leave the samples unchanged.
                toneCurve[static_cast<std::size_t>(i)] = limitToWord(x + (((p[3] * x + p[2]) * x + p[1]) * x + p[0]));
            }
            for (int r = 0; r < rawHeight; ++r) {
                for (int c = 0; c < rawWidth; ++c)
                    raw(r, c) = toneCurve[raw(r, c)];
            }
            break;
        }
        default:
            break;
        }
        seek(next);
    }

    if (!quadrantChosen)
        return;
    // quadrantAt lies behind the 36 skipped bytes and the 16-bit value, so 38 bytes back is the
    // record's start. Masking the words to 15 bits keeps both products below 2^30.
    seek(quadrantAt - 38);
    unsigned h[9];
    for (unsigned& v : h)
        v = read_u32() & 0x7FFF;
    const std::int64_t a = static_cast<std::int64_t>(h[1]) * h[3];
    const std::int64_t b = static_cast<std::int64_t>(h[2]) * h[4];
    // Six bytes for each entry of the four tables and the skipped word.
    if (2 + 6 * (a + b) > stream->bytesLeft())
        failCorruptData();
    if (a == 0)
        return;   // no x-table: nothing to interpolate
    std::vector<std::uint16_t> x0, x1;
    std::vector<float> y0, y1;
    try {
        x0.resize(static_cast<std::size_t>(a));
        x1.resize(static_cast<std::size_t>(b));
        y0.resize(static_cast<std::size_t>(a));
        y1.resize(static_cast<std::size_t>(b));
    } catch (const std::bad_alloc&) {
        failOutOfMemory("phase_one_correct()");
    }
    read_u16();
    for (float& v : y0)
        v = access.readFloat();
    // The tables lie in the order y0, y1, x0, x1, so y1 has to be read to reach x0.
    for (float& v : y1)
        v = access.readFloat();
    for (auto& v : x0)
        v = static_cast<std::uint16_t>(read_u16());
    for (auto& v : x1)
        v = static_cast<std::uint16_t>(read_u16());

    // Indices before the start use entry 0, past the end the last entry.
    auto entry = [a](std::int64_t k) { return static_cast<std::size_t>(k < 0 ? 0 : (k >= a ? a - 1 : k)); };
    const std::int64_t h1 = h[1];
    const std::int64_t h3 = h[3];
    // The first j with num < X0[h1 i + j] is the first j where the running
    // maximum of the tile column's entries exceeds num: a binary search on
    // the maxima keeps wide tables from costing h1 steps a sample.
    std::vector<std::uint16_t> runningMax(x0);
    for (std::int64_t i = 0; i < h3; ++i) {
        for (std::int64_t j = 1; j < h1; ++j) {
            const std::size_t at = static_cast<std::size_t>(h1 * i + j);
            runningMax[at] = std::max(runningMax[at], runningMax[at - 1]);
        }
    }
    auto firstAbove = [&](std::int64_t i, float num) -> std::int64_t {
        // At the right edge i0 + 1 points past the last tile column. Indices there fall on the
        // last table entry, so either answer, 0 or h1, leads to that entry's y-value.
        if (i >= h3)
            return num < x0[static_cast<std::size_t>(a - 1)] ? 0 : h1;
        const std::uint16_t* block = runningMax.data() + h1 * i;
        return std::partition_point(block, block + h1, [num](std::uint16_t v) { return !(num < v); }) - block;
    };
    for (int r = 0; r < rawHeight; ++r) {
        for (int c = 0; c < rawWidth; ++c) {
            // Splits the column into a tile index and a fraction. With 4 tile columns over 4000
            // samples, column 1500 gives 1.5: tile 1, blended half and half with tile 2.
            float f = static_cast<float>(c) * static_cast<float>(h[3]) / static_cast<float>(rawWidth);
            const std::int64_t i0 = static_cast<std::int64_t>(f);
            f -= static_cast<float>(i0);
            const float num = raw(r, c) * 0.5f;
            float mult[2];
            for (int s = 0; s < 2; ++s) {
                const std::int64_t i = i0 + s;
                const std::int64_t j = firstAbove(i, num);
                const std::int64_t k = h1 * i + j;
                float frac = 0;
                if (j != 0 && j != h1) {
                    const float span = static_cast<float>(x0[entry(k)]) - static_cast<float>(x0[entry(k - 1)]);
                    // frac is the weight of the lower entry. Between x-values 100 and 200, a num
                    // of 125 gives 0.75. At either end of a tile column frac stays 0 and the entry
                    // at k counts alone.
                    if (span != 0)
                        frac = (static_cast<float>(x0[entry(k)]) - num) / span;
                }
                mult[s] = y0[entry(k - 1)] * frac + y0[entry(k)] * (1 - frac);
            }
            // The interpolated y-value is a correction for each row of depth, so it grows down the
            // frame and is zero at row 0. The tables work in half units, hence the 0.5 on the way
            // in and the 2 here.
            raw(r, c) = limitToWord(((mult[0] * (1 - f) + mult[1] * f) * static_cast<float>(r) + num) * 2);
        }
    }
}

// Multiplies a rectangle of the frame by gains interpolated between the nodes of a coarse grid.
// The caller must have placed the read position on the record. h[0] and h[1] are the left column
// and top row, h[2] and h[3] the extent, h[4] and h[5] the tile size. Even slots of the colour
// index hold a gain and the following odd slot its step.
void RawDecoder::phase_one_flat_field(bool floats, int colours)
{
    const PhaseOneAccess access{*this};
    unsigned h[8];
    for (unsigned& v : h)
        v = read_u16();
    // A record without tiles has nothing to apply (and nothing to divide by).
    if (h[4] == 0 || h[5] == 0)
        return;
    const std::int64_t wide = h[2] / h[4];
    const std::int64_t high = h[3] / h[5];
    const std::int64_t valueSize = floats ? 4 : 2;
    if (high * wide * (colours / 2) * valueSize > stream->bytesLeft())
        failCorruptData();
    if (wide == 0)
        return;
    std::vector<float> rows;
    try {
        rows.assign(static_cast<std::size_t>(colours * wide), 0.0f);
    } catch (const std::bad_alloc&) {
        failOutOfMemory("phase_one_flat_field()");
    }
    auto cell = [&](int c, std::int64_t x) -> float& { return rows[static_cast<std::size_t>(c * wide + x)]; };
    const float tileWidth = static_cast<float>(h[4]);
    const float tileHeight = static_cast<float>(h[5]);
    for (std::int64_t y = 0; y < high; ++y) {
        for (std::int64_t x = 0; x < wide; ++x) {
            for (int c = 0; c < colours; c += 2) {
                // Integer gains are fixed point with 32768 as 1.0, so 16384 halves a sample.
                const float num = floats ? access.readFloat() : static_cast<float>(read_u16()) / 32768.0f;
                if (y == 0)
                    cell(c, x) = num;
                else
                    cell(c + 1, x) = (num - cell(c, x)) / tileHeight;
            }
        }
        if (y == 0)
            continue;
        for (std::int64_t row = h[1] + (y - 1) * h[5]; row < h[1] + y * h[5] && row < rawHeight; ++row) {
            for (std::int64_t x = 1; x < wide; ++x) {
                float mult[4] = {};
                for (int c = 0; c < colours; c += 2) {
                    mult[c] = cell(c, x - 1);
                    // The same scheme runs along the row: between nodes 1.0 and 1.2 with tiles 4
                    // wide, the gains are 1.0, 1.05, 1.1 and 1.15.
                    mult[c + 1] = (cell(c, x) - mult[c]) / tileWidth;
                }
                for (std::int64_t col = h[0] + (x - 1) * h[4]; col < h[0] + x * h[4] && col < rawWidth; ++col) {
                    // With two slots one gain serves all samples. With four, the pattern colour
                    // picks the slot, and colours 1 and 3 are left alone because their slots hold
                    // steps, not gains. The gains still advance over the skipped columns.
                    const unsigned colour = colours > 2 ? access.colour(row, col) : 0;
                    if (!(colour & 1)) {
                        std::uint16_t& sample = raw(static_cast<int>(row), static_cast<int>(col));
                        const float product = sample * mult[colour];
                        // Truncated to an unsigned number: negative products
                        // wrap far above the range and end at the top.
                        if (!(product > -1.0f) || !(product < 65535.0f))
                            sample = 65535;
                        else
                            sample = static_cast<std::uint16_t>(product);
                    }
                    for (int c = 0; c < colours; c += 2)
                        mult[c] += mult[c + 1];
                }
            }
            for (std::int64_t x = 0; x < wide; ++x) {
                for (int c = 0; c < colours; c += 2)
                    cell(c, x) += cell(c + 1, x);
            }
        }
    }
}

} // namespace Vesk
