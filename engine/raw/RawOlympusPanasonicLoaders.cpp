// Olympus raw data (an adaptive bit-length code on a gradient predictor) and
// Panasonic raw data (blocks of 14 samples read backwards from a rotating
// 16 KB buffer).

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Vesk {

using namespace RawMakerLoaders;

void RawDecoder::olympus_orf_load_raw()
{
    // Twelve-bit lookups whose symbol is the count of zero bits before the
    // first one; twelve zero bits are the escape (length 12, symbol 12).
    std::vector<std::uint16_t> table;
    allocateOrFail(*this, table, 4096, "olympus_orf_load_raw()");
    table[0] = 0x0C0C;
    std::size_t next = 1;
    for (int i = 11; i >= 0; --i) {
        for (int n = 0; n < (2048 >> i); ++n)
            table[next++] = static_cast<std::uint16_t>(((i + 1) << 8) + i);
    }

    seek(static_cast<std::int64_t>(dataOffset) + 7);
    bitReader.read(-1);
    for (int row = 0; row < height; ++row) {
        // carry[parity]: last magnitude, running average, count of small ones.
        std::int64_t carry[2][3] = {};
        for (int col = 0; col < rawWidth; ++col) {
            std::int64_t* c = carry[col & 1];
            const int i = c[2] < 3 ? 2 : 0;
            int nbits = 2 + i;
            while (nbits + i < 16 && (static_cast<std::uint16_t>(c[0]) >> (nbits + i)) != 0)
                ++nbits;
            const unsigned s = bitReader.read(3);
            const int low = static_cast<int>(s & 3);
            const std::int64_t sign = (s & 4) ? -1 : 0;
            std::int64_t high = bitReader.read(12, table.data());
            if (high == 12)
                high = bitReader.read(16 - nbits) >> 1;
            c[0] = (high << nbits) | bitReader.read(nbits);
            const std::int64_t diff = (c[0] ^ sign) + c[1];
            c[1] = (diff * 3 + c[1]) >> 5;
            c[2] = c[0] > 16 ? 0 : c[2] + 1;
            if (col >= width)
                continue;

            std::int64_t pred;
            if (row < 2 && col < 2) {
                pred = 0;
            } else if (row < 2) {
                pred = rawAt(*this, row, col - 2);
            } else if (col < 2) {
                pred = rawAt(*this, row - 2, col);
            } else {
                const std::int64_t w = rawAt(*this, row, col - 2);
                const std::int64_t n = rawAt(*this, row - 2, col);
                const std::int64_t nw = rawAt(*this, row - 2, col - 2);
                if ((w < nw && nw < n) || (n < nw && nw < w)) {
                    if (std::llabs(w - nw) > 32 || std::llabs(n - nw) > 32)
                        pred = w + n - nw;
                    else
                        pred = (w + n) >> 1;
                } else {
                    pred = std::llabs(w - nw) > std::llabs(n - nw) ? w : n;
                }
            }
            const std::uint16_t sample = static_cast<std::uint16_t>(pred + ((diff * 4) | low));
            if (sample >> 12)
                failCorruptData();
            storeRawAt(*this, row, col, sample);
        }
    }
}

namespace {

// Panasonic's bit source: 16 KB of the file at a time, rotated by the split
// point, read downwards in 128-bit blocks. The buffer has one zero byte more
// than the data so that the second byte of the last position is defined.
class PanasonicBits {
public:
    PanasonicBits(RawDecoder& decoder, unsigned split) : m_decoder(decoder), m_split(split)
    {
        allocateOrFail(decoder, m_buffer, kSize + 1, "panasonic_packed_load_raw()");
    }

    unsigned read(int count)
    {
        if (m_counter == 0) {
            // At the end of data the missing bytes keep the earlier contents.
            m_supplied += m_decoder.stream->readItems(m_buffer.data() + m_split, 1, kSize - m_split);
            m_supplied += m_decoder.stream->readItems(m_buffer.data(), 1, m_split);
        }
        // The last buffer of a file is seldom full; taking more bits than the
        // file gave in all is data cut short.
        m_consumed += static_cast<unsigned>(count);
        if (m_consumed > static_cast<std::uint64_t>(m_supplied) * 8)
            m_decoder.failCorruptData();
        m_counter = (m_counter - static_cast<unsigned>(count)) & 0x1FFFF;
        const unsigned byte = (m_counter >> 3) ^ 0x3FF0;
        const unsigned word = m_buffer[byte] | static_cast<unsigned>(m_buffer[byte + 1]) << 8;
        return (word >> (m_counter & 7)) & ((1u << count) - 1);
    }

    static constexpr unsigned kSize = 0x4000;

private:
    RawDecoder& m_decoder;
    unsigned m_split;
    unsigned m_counter = 0;
    std::int64_t m_supplied = 0;    // bytes the file gave
    std::uint64_t m_consumed = 0;   // bits taken
    std::vector<unsigned char> m_buffer;
};

} // namespace

void RawDecoder::panasonic_packed_load_raw()
{
    // `loadFlags` is where the file's bytes start in the buffer.
    if (loadFlags > PanasonicBits::kSize)
        failCorruptData();
    PanasonicBits bits(*this, loadFlags);
    int pred[2] = {};
    int nonzero[2] = {};
    int shift = 0;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < rawWidth; ++col) {
            const int i = col % 14;
            if (i == 0)
                pred[0] = pred[1] = nonzero[0] = nonzero[1] = 0;
            if (i % 3 == 2)
                shift = 4 >> (3 - static_cast<int>(bits.read(2)));
            int& p = pred[i & 1];
            if (nonzero[i & 1]) {
                const int j = static_cast<int>(bits.read(8));
                if (j) {
                    p -= 0x80 << shift;
                    if (p < 0 || shift == 4)
                        p &= (1 << shift) - 1;
                    p += j << shift;
                }
            } else {
                nonzero[i & 1] = static_cast<int>(bits.read(8));
                if (nonzero[i & 1] || i > 11)
                    p = nonzero[i & 1] << 4 | static_cast<int>(bits.read(4));
            }
            if (col < width) {
                if (p > 4098)
                    failCorruptData();
                storeRawAt(*this, row, col, static_cast<unsigned>(p));
            }
        }
    }
}

} // namespace Vesk
