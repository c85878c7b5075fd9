// Sony raw data: the key stream that scrambles the SRF data and the private
// block of the TIFF directories, the scrambled 16-bit words of the SRF
// cameras, the column-ordered Huffman code of ARW1 and the 128-bit blocks of
// 16 samples of ARW2.

#include "raw/RawDecoderCore.h"
#include "raw/RawMakerLoaderSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Vesk {

using namespace RawMakerLoaders;

namespace {

// `value` as a word whose bytes in memory run most significant first.
std::uint32_t mostSignificantFirst(std::uint32_t value)
{
    // Going through a byte array makes the result the same on hosts of either byte order:
    // 0x11223344 ends up in memory as 11 22 33 44.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

// XORs `words` with a stream drawn from a ring of 128 words. `start` seeds the ring from `key`;
// without it `key` is ignored and the stream goes on from the ring and index the last call left,
// so a picture can be unscrambled row by row.
void RawDecoder::sony_keystream_xor(std::uint32_t* words, std::int64_t count, bool start, std::uint32_t key)
{
    std::uint32_t* ring = sonyKeyRing;
    if (start) {
        for (int p = 0; p < 4; ++p) {
            key = key * 48828125u + 1u;
            ring[p] = key;
        }
        // The shifts bind before the `|`: the word moves up one bit and the top bit of the XOR
        // drops into bit 0.
        ring[3] = ring[3] << 1 | (ring[0] ^ ring[2]) >> 31;
        for (int p = 4; p < 127; ++p)
            ring[p] = (ring[p - 4] ^ ring[p - 2]) << 1 | (ring[p - 3] ^ ring[p - 1]) >> 31;
        // The data words hold file bytes as they lie in memory, so the key words must have the
        // same byte layout. XOR works bytewise, so the ring can go on in this form.
        for (int p = 0; p < 127; ++p)
            ring[p] = mostSignificantFirst(ring[p]);
        // Seeding leaves slot 127 unset. Starting there, the first step writes it from slots 0 and
        // 64 before it is used.
        sonyKeyIndex = 127;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned at = sonyKeyIndex & 127;
        ring[at] = ring[(sonyKeyIndex + 1) & 127] ^ ring[(sonyKeyIndex + 65) & 127];
        words[i] ^= ring[at];
        ++sonyKeyIndex;
    }
}

void RawDecoder::sony_srf_load_raw()
{
    seek(200896);
    const int skip = stream->readByte();
    // The -1 takes back the byte just read: a `skip` of 3 leads to 200896 + 12 = 200908.
    seek(static_cast<std::int64_t>(stream->position) + static_cast<std::int64_t>(skip) * 4 - 1);
    byteOrder = 0x4D4D;
    std::uint32_t key = read_u32();

    seek(164600);
    std::uint32_t head[10] = {};
    stream->readItems(head, 1, sizeof head);
    sony_keystream_xor(head, 10, true, key);
    unsigned char headBytes[40];
    std::memcpy(headBytes, head, sizeof headBytes);
    // The second key lies across words 5 and 6 of the unscrambled header and is put together least
    // significant byte first, whatever the host order.
    key = static_cast<std::uint32_t>(headBytes[22]) | static_cast<std::uint32_t>(headBytes[23]) << 8
          | static_cast<std::uint32_t>(headBytes[24]) << 16 | static_cast<std::uint32_t>(headBytes[25]) << 24;

    seek(dataOffset);
    std::vector<std::uint32_t> words;
    allocateOrFail(*this, words, (static_cast<std::size_t>(rawWidth) + 1) / 2, "sony_srf_load_raw()");
    auto* bytes = reinterpret_cast<unsigned char*>(words.data());
    for (int row = 0; row < rawHeight; ++row) {
        if (stream->readItems(bytes, 2, rawWidth) < rawWidth)
            failCorruptData();
        // Only row 0 seeds the stream; later rows depend on the state of the row before, so rows
        // cannot be skipped or reordered.
        sony_keystream_xor(words.data(), rawWidth / 2, row == 0, key);
        for (int col = 0; col < rawWidth; ++col) {
            const unsigned sample = static_cast<unsigned>(bytes[col * 2]) << 8 | bytes[col * 2 + 1];
            if (sample > 0x3FFF)
                failCorruptData();
            storeRawAt(*this, row, col, sample);
        }
    }
    whiteLevel = 0x3FF0;
}

void RawDecoder::sony_arw1_load_raw()
{
    // The high byte is the code length in bits, the low byte the bit length of the difference that
    // follows: 0x201 is a 2-bit code for a 1-bit difference.
    static const std::uint16_t kCodes[18] = {0xF11, 0xF10, 0xE0F, 0xD0E, 0xC0D, 0xB0C, 0xA0B, 0x90A, 0x809,
                                             0x708, 0x607, 0x506, 0x405, 0x304, 0x303, 0x300, 0x202, 0x201};
    // Fifteen-bit lookups; the list fills all 32768 entries.
    std::vector<std::uint16_t> table;
    allocateOrFail(*this, table, 32768, "sony_arw1_load_raw()");
    std::size_t next = 0;
    for (const std::uint16_t code : kCodes) {
        // A code of L bits owns each 15-bit index that begins with it, so 0x201 fills 32768 >> 2 =
        // 8192 entries.
        for (unsigned n = 0; n < (32768u >> (code >> 8)); ++n)
            table[next++] = code;
    }

    bitReader.read(-1);
    // The running sum is not reset between columns, so one wrong difference shifts what follows
    // it.
    int sum = 0;
    for (int col = rawWidth - 1; col >= 0; --col) {
        for (int row = 0; row <= rawHeight; row += 2) {
            // The even rows of a column come first; on reaching an even `rawHeight` the loop turns
            // to the odd ones. The check below ends it when the height is 0.
            if (row == rawHeight)
                row = 1;
            if (row > rawHeight)
                break;
            const int length = static_cast<int>(bitReader.read(15, table.data()));
            int diff = static_cast<int>(bitReader.read(length));
            // A leading 0 bit marks a negative difference: with length 3, bits 101 give 5 and bits
            // 010 give 2 - 7 = -5.
            if (length > 0 && (diff & (1 << (length - 1))) == 0)
                diff -= (1 << length) - 1;
            sum += diff;
            if (sum < 0 || sum > 4095)
                failCorruptData();
            // Rows from `height` on are still decoded, because they move the sum and the bit
            // position.
            if (row < height)
                storeRawAt(*this, row, col, static_cast<unsigned>(sum));
        }
    }
}

void RawDecoder::sony_arw2_load_raw()
{
    // Four zero bytes after the row keep the 7-bit reads of the last block
    // inside the buffer.
    std::vector<unsigned char> data;
    allocateOrFail(*this, data, static_cast<std::size_t>(rawWidth) + 4, "sony_arw2_load_raw()");
    auto word16 = [&](const unsigned char* p) {
        return byteOrder == 0x4949 ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
    };
    for (int row = 0; row < height; ++row) {
        if (stream->readItems(data.data(), 1, rawWidth) < rawWidth)
            failCorruptData();
        int col = 0;
        // A block holds 16 columns of one parity: `col` 0 fills 0, 2 to 30, `col` 1 fills 1, 3 to
        // 31, then `col` becomes 32. Two blocks thus take 32 bytes for 32 columns.
        for (const unsigned char* block = data.data(); col < rawWidth - 30; block += 16) {
            const std::uint32_t v = byteOrder == 0x4949
                                        ? (block[0] | block[1] << 8 | block[2] << 16 | static_cast<std::uint32_t>(block[3]) << 24)
                                        : (static_cast<std::uint32_t>(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3]);
            const int max = static_cast<int>(v & 0x7FF);
            const int min = static_cast<int>((v >> 11) & 0x7FF);
            const int imax = static_cast<int>((v >> 22) & 15);
            const int imin = static_cast<int>((v >> 26) & 15);
            int shift = 0;
            // Finds the smallest step at which 7 bits span the range, up to 4: a range of 300
            // passes 128 and 256 but not 512, so `shift` is 2.
            while (shift < 4 && max - min >= (128 << shift))
                ++shift;
            int values[16];
            int bit = 30;
            for (int i = 0; i < 16; ++i) {
                // If both positions are equal, 15 samples take 7 bits and the last starts at bit
                // 30 + 14 * 7 = 128, just past the block.
                if (i == imax) {
                    values[i] = max;
                } else if (i == imin) {
                    values[i] = min;
                } else {
                    const int seven = (word16(block + (bit >> 3)) >> (bit & 7)) & 0x7F;
                    values[i] = (seven << shift) + min;
                    // The scaled value plus `min` can pass 11 bits; the clamp also keeps the
                    // doubled curve index at 4094 or less.
                    if (values[i] > 0x7FF)
                        values[i] = 0x7FF;
                    bit += 7;
                }
            }
            for (int i = 0; i < 16; ++i) {
                const int at = col + 2 * i;
                if (at < width)
                    storeRawAt(*this, row, at, toneCurve[static_cast<std::size_t>(values[i]) * 2] >> 2);
            }
            col += (col & 1) ? 31 : 1;
        }
    }
}

} // namespace Vesk
