// Kodak raw data: 8-bit luma/chroma, the Huffman code of TIFF compression
// 262, and the block code of compression 65000 in its mosaic, luma/chroma
// and RGB forms.

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vesk {

using namespace RawMakerLoaders;

void RawDecoder::kodak_yrgb_load_raw()
{
    // Three lines of `width` bytes per row pair; the buffer is sized for the
    // larger of the two widths so that every index stays inside it (bytes
    // past what was read are zero).
    const std::size_t lineBytes = static_cast<std::size_t>(rawWidth) * 3;
    std::vector<unsigned char> pixel;
    allocateOrFail(*this, pixel, static_cast<std::size_t>(std::max(rawWidth, width)) * 3 + 2, "kodak_yrgb_load_raw()");
    for (int row = 0; row < height; ++row) {
        if ((row & 1) == 0 && static_cast<std::size_t>(stream->readItems(pixel.data(), 1, static_cast<std::int64_t>(lineBytes))) < lineBytes)
            failCorruptData();
        for (int col = 0; col < rawWidth; ++col) {
            const int y = pixel[static_cast<std::size_t>(width) * 2 * (row & 1) + static_cast<std::size_t>(col)];
            const std::size_t chroma = static_cast<std::size_t>(width) + static_cast<std::size_t>(col & ~1);
            const int cb = pixel[chroma] - 128;
            const int cr = pixel[chroma + 1] - 128;
            const int g = y - ((cb + cr + 2) >> 2);
            const int rgb[3] = {g + cr, g, g + cb};
            for (int c = 0; c < 3; ++c)
                storePixelAt(*this, row, col, c, toneCurve[static_cast<std::size_t>(std::clamp(rgb[c], 0, 255))]);
        }
    }
    whiteLevel = toneCurve[255];
}

void RawDecoder::kodak_262_load_raw()
{
    static const unsigned char kTrees[2][26] = {
        {0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {0, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    };
    std::vector<std::uint16_t> tables[2];
    for (int t = 0; t < 2; ++t) {
        const unsigned char* cursor = kTrees[t];
        tables[t] = make_decoder(cursor, kTrees[t] + 26);
    }
    // Strip offsets: one per 32 rows (one more than the frame needs), big-endian.
    const int strips = (rawHeight + 63) >> 5;
    std::vector<std::uint32_t> offsets;
    allocateOrFail(*this, offsets, static_cast<std::size_t>(strips), "kodak_262_load_raw()");
    for (std::uint32_t& offset : offsets) {
        unsigned char b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        stream->readItems(b, 1, 4);
        offset = static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    }
    std::vector<unsigned char> pixel;
    allocateOrFail(*this, pixel, static_cast<std::size_t>(rawWidth) * 32, "kodak_262_load_raw()");
    const std::int64_t w = rawWidth;
    std::int64_t i = 0;
    for (int row = 0; row < rawHeight; ++row) {
        if ((row & 31) == 0) {
            seek(offsets[static_cast<std::size_t>(row >> 5)]);
            bitReader.read(-1);
            i = 0;
        }
        for (int col = 0; col < rawWidth; ++col) {
            const int chess = (row + col) & 1;
            std::int64_t a = chess ? i - 2 : i - w - 1;
            std::int64_t b = chess ? i - 2 * w : i - w + 1;
            if (col <= chess)
                a = -1;
            if (a < 0)
                a = b;
            if (b < 0)
                b = a;
            if (a < 0 && col > 1)
                a = b = i - 2;
            const int pred = a < 0 ? 0 : (pixel[static_cast<std::size_t>(a)] + pixel[static_cast<std::size_t>(b)]) >> 1;
            const int value = pred + ljpeg_read_diff(tables[chess]);
            if (value < 0 || value > 255)
                failCorruptData();
            pixel[static_cast<std::size_t>(i++)] = static_cast<unsigned char>(value);
            storeRawAt(*this, row, col, toneCurve[static_cast<std::size_t>(value)]);
        }
    }
}

int RawDecoder::kodak_65000_read_block(int* out, int count)
{
    const std::int32_t start = stream->position;
    const int m = (count + 3) & ~3;
    // Two 4-bit lengths per byte, low half first; a length above 12 marks a
    // block stored literally.
    int lengths[3 * 256 + 8] = {};
    if (m > static_cast<int>(sizeof lengths / sizeof lengths[0]))
        failCorruptData();
    for (int i = 0; i < m; i += 2) {
        const int c = stream->readByte();
        lengths[i] = c & 15;
        lengths[i + 1] = (c >> 4) & 15;
        if (c < 0 || lengths[i] > 12 || lengths[i + 1] > 12) {
            stream->position = start;
            for (int k = 0; k < m; k += 8) {
                std::uint16_t w[6];
                read_u16_array(w, 6);
                out[k] = (w[0] >> 12 << 8) | (w[2] >> 12 << 4) | (w[4] >> 12);
                out[k + 1] = (w[1] >> 12 << 8) | (w[3] >> 12 << 4) | (w[5] >> 12);
                for (int j = 0; j < 6; ++j)
                    out[k + 2 + j] = w[j] & 0xFFF;
            }
            return 1;
        }
    }
    // Bits leave from the bottom of a 64-bit buffer, which takes 16-bit
    // big-endian pairs (a byte read past the end counts as -1). `real`
    // counts the held bits, from the bottom, that the file gave: a
    // difference that needs more was cut short.
    std::uint64_t bitBuffer = 0;
    int held = 0;
    int real = 0;
    bool ended = false;
    auto byteAt = [&] {
        const int b = stream->readByte();
        ended = ended || b < 0;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(b));
    };
    if ((m & 7) == 4) {
        bitBuffer = byteAt() << 8;
        bitBuffer += byteAt();
        held = 16;
        real = ended ? 0 : 16;
    }
    for (int i = 0; i < m; ++i) {
        const int length = lengths[i];
        if (held < length) {
            // The pair's second byte lies below its first: bits of a pair
            // count only when both of its bytes are there.
            int pairs = 0;
            for (int j = 0; j < 32; j += 8) {
                bitBuffer += byteAt() << (held + (j ^ 8));
                if (!ended && (j & 8))
                    ++pairs;
            }
            if (real == held)
                real += 16 * pairs;
            held += 32;
        }
        if (length > real)
            failCorruptData();
        real -= length;
        int diff = static_cast<int>(bitBuffer & (0xFFFFu >> (16 - length)));
        bitBuffer >>= length;
        held -= length;
        if (length > 0 && (diff & (1 << (length - 1))) == 0)
            diff -= (1 << length) - 1;
        out[i] = diff;
    }
    return 0;
}

void RawDecoder::kodak_cfa65000_load_raw()
{
    int values[256 + 8];
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; col += 256) {
            int pred[2] = {0, 0};
            const int length = std::min(256, width - col);
            const int literal = kodak_65000_read_block(values, length);
            for (int i = 0; i < length; ++i) {
                // A running predictor can leave the curve's range.
                const int index = literal ? values[i] : (pred[i & 1] += values[i]);
                const unsigned sample = toneCurve[static_cast<std::size_t>(std::clamp(index, 0, 65535))];
                if (sample > 4095)
                    failCorruptData();
                storeRawAt(*this, row, col + i, sample);
            }
        }
    }
}

void RawDecoder::kodak_65000_ycc_load_raw()
{
    int values[3 * 128 + 8];
    for (int row = 0; row < height; row += 2) {
        for (int col = 0; col < width; col += 128) {
            const int length = std::min(128, width - col);
            std::fill(std::begin(values), std::end(values), 0);
            kodak_65000_read_block(values, length * 3);
            int y[2][2] = {};
            int cb = 0, cr = 0;
            const int* bp = values;
            for (int i = 0; i < length; i += 2, bp += 2) {
                cb += bp[4];
                cr += bp[5];
                const int g = -((cb + cr + 2) >> 2);
                const int rgb[3] = {g + cr, g, g + cb};
                for (int j = 0; j < 2; ++j) {
                    for (int k = 0; k < 2; ++k) {
                        y[j][k] = y[j][k ^ 1] + *bp++;
                        if (y[j][k] < 0 || y[j][k] > 1023)
                            failCorruptData();
                        for (int c = 0; c < 3; ++c)
                            storePixelAt(*this, row + j, col + i + k, c,
                                         toneCurve[static_cast<std::size_t>(std::clamp(y[j][k] + rgb[c], 0, 4095))]);
                    }
                }
            }
        }
    }
}

void RawDecoder::kodak_65000_rgb_load_raw()
{
    // Full-colour data: there is no mosaic frame.
    rawImage.clear();
    rawImage.shrink_to_fit();
    int values[3 * 256 + 8];
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; col += 256) {
            const int length = std::min(256, width - col);
            kodak_65000_read_block(values, length * 3);
            int sum[3] = {};
            for (int i = 0; i < length; ++i) {
                for (int c = 0; c < 3; ++c) {
                    sum[c] += values[i * 3 + c];
                    // A negative sum is as far outside the data as one
                    // above 4095.
                    if (sum[c] < 0 || sum[c] > 4095)
                        failCorruptData();
                    storePixelAt(*this, row, col + i, c, static_cast<unsigned>(sum[c]));
                }
            }
        }
    }
}

} // namespace Vesk
