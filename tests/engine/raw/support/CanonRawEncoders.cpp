/*
 * Writes compressed and packed sample data for decoder tests. encodeCrw takes samples in blocks of
 * 64, turns them into differences and passes these to putValue, which writes a Huffman symbol
 * followed by the bits of the value. The codes come from crwCode, which builds them from hex text:
 * one table for the first difference of a block, another for the rest. packPs600Row stands apart
 * and only rearranges bits. Nothing is kept between calls.
 */
#include "CanonRawEncoders.h"

#include "RawBitWriter.h"

#include <stdexcept>
#include <string>

namespace RawTestKit {

namespace {

// Reads two digits at a time, so "0a0bff" becomes 10, 11, 255. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start as a number.
std::vector<std::uint8_t> hexBytes(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Counts (16 bytes) then symbols, as the camera maker's decoder tables.
const char* const kFirst[3] = {
    "00010402030102000000000000000000" "040305060207010809000a0bff",
    "00020203010101010200000000000000" "030204010500060709080a0bff",
    "00000603010102000000000000000000" "0605070408030902000a010bff",
};
const char* const kSecond[3] = {
    "0002020201040201020501010000008b"
    "0304020501060708121311140915220021160af023172431321819332541344235513637382979261a3956572827525558437659775461f9717875969749b753d774b698474895699991fab868b5b9d6f7d86746459489f881d5f6b488b12a4472d98766d4f53aa773a9a88662c765c8c9a1f4d1e95a9285a6e793e8c1c67a64e14a6ae6b3f1d3a58ab29aba84a463e5c5f3d2c482aadae4f2ca83a3a2c3eac2e2e3",
    "0002020104010401030301000000008c"
    "02030104051211061307081422092100231531320a16f0243341421917251851344352293561397162365326381a37812791795545287259a1b144695458d1fa57e1f1b94947636af95646a82a4a78993a75748665c176b696d68985c9f595b4c7f78a97b873b7d8d987a77a488284eaf4a6c55a94a4c692c368b5c8e4e5e6e9a2a3e3c2666793aad4d5e7f8889ad777c464e298a5cadae8f3f6a9b2b3f2d283bad3",
    "00000602010303020501020208 0a0075"
    "04050306020701080912131411150a1617f000222118231924323125333837343536397957585928567827412977264276991a559897f94854968947b749fa7568b66769b9b8d852d788b5745146d9f83ad687457a95d5f686b4a994532aa843f5f7d466a75a448ac9e8c8e79a6a734a61c7f4c665e972e6719193a6da928562f3c5b2a484ba64a5b3d281e5d3aac4caf2b1e4d18363eac3e282f1a3c2a1c1e3a2e1",
};

// The symbol holds the zero run in its upper four bits and the bit length in its lower four, so a
// run may not exceed 15. Run 2 and value 5 give symbol 0x23 and the bits 101. A negative value is
// stored as value + 2^length - 1, so -5 becomes 010, and its leading 0 marks the sign.
void putValue(RawBitWriter& bits, const HuffmanCode& code, int run, int value)
{
    int length = 0;
    for (int magnitude = value < 0 ? -value : value; magnitude; magnitude >>= 1)
        ++length;
    const auto symbol = static_cast<std::uint8_t>(run << 4 | length);
    // A table need not hold every symbol. Stopping here keeps a sample that cannot be coded from
    // yielding a corrupt stream.
    if (code.length(symbol) == 0)
        throw std::logic_error("no CRW code for symbol " + std::to_string(symbol));
    bits.put(code.code(symbol), code.length(symbol));
    if (length)
        bits.put(static_cast<std::uint32_t>(value >= 0 ? value : value + (1 << length) - 1), length);
}

} // namespace

HuffmanCode crwCode(int set, bool second)
{
    std::string text = second ? kSecond[set] : kFirst[set];
    // Spaces are stripped first, as a single one inside the text would shift every digit pair
    // behind it.
    std::string clean;
    for (char c : text)
        if (c != ' ')
            clean += c;
    const std::vector<std::uint8_t> bytes = hexBytes(clean);
    std::vector<int> lengths;
    std::vector<std::uint8_t> symbols;
    std::size_t next = 16;
    // Byte length - 1 says how many codes have that length: a 4 in the third byte makes four codes
    // of three bits. Symbols follow in the same order from byte 16, and at() throws if there are
    // too few.
    for (int length = 1; length <= 16; ++length) {
        for (int n = 0; n < bytes[static_cast<std::size_t>(length - 1)]; ++n) {
            lengths.push_back(length);
            symbols.push_back(bytes.at(next++));
        }
    }
    return HuffmanCode(lengths, symbols);
}

// Blocks are read whole, so width * height should be a multiple of 64, or the samples must reach
// to the end of the last block.
std::vector<std::uint8_t> encodeCrw(const std::vector<std::uint16_t>& samples, int width, int height, int set,
                                    bool lowBits)
{
    const HuffmanCode first = crwCode(set, false);
    const HuffmanCode other = crwCode(set, true);
    const std::size_t total = static_cast<std::size_t>(width) * height;
    const std::size_t lowArea = lowBits ? total / 4 : 0;
    std::vector<std::uint8_t> file(540 + lowArea, 0);
    // Packs the two lowest bits of four samples into each byte from offset 26, first sample
    // lowest. Low bits 1, 2, 3, 0 give 1 + 8 + 48 = 0x39. The stream then carries only the samples
    // shifted right by two.
    if (lowBits) {
        for (std::size_t i = 0; i < total; ++i)
            file[26 + i / 4] |= static_cast<std::uint8_t>((samples[i] & 3) << (2 * (i % 4)));
    }
    RawBitWriter bits(true);
    int carry = 0;
    int base[2] = {};
    for (std::size_t block = 0; block * 64 < total; ++block) {
        int diff[64];
        for (int i = 0; i < 64; ++i) {
            const std::size_t p = block * 64 + static_cast<std::size_t>(i);
            // Even and odd columns predict separately, each from its own last value, and both
            // restart at 512 with a row, even inside a block. A row of 520, 500, 523 gives 8, -12,
            // 3.
            if (p % static_cast<std::size_t>(width) == 0)
                base[0] = base[1] = 512;
            const int value = lowBits ? samples[p] >> 2 : samples[p];
            diff[i] = value - base[i & 1];
            base[i & 1] = value;
        }
        // The first difference is itself coded against that of the block before: 10 followed by 13
        // writes 3.
        putValue(bits, first, 0, diff[0] - carry);
        carry = diff[0];
        int position = 1;
        while (position < 64) {
            int j = position;
            while (j < 64 && diff[j] == 0)
                ++j;
            if (j == 64) {
                putValue(bits, other, 0, 0);   // end of block
                break;
            }
            int run = j - position;
            // A symbol can hold at most 15 zeros before a value. Twenty zeros become one filler
            // for sixteen and a run of 4.
            while (run > 15) {
                putValue(bits, other, 15, 0);   // sixteen zeros
                run -= 16;
            }
            putValue(bits, other, run, diff[j]);
            position = j + 1;
        }
    }
    bits.flushWithOnes();
    file.insert(file.end(), bits.bytes().begin(), bits.bytes().end());
    if (!lowBits) {
        file.push_back(0xFF);
        file.push_back(0x00);
    }
    file.resize(file.size() + 64, 0);
    return file;
}

// Eight 10-bit samples fill ten bytes exactly. An incomplete group at the end of the row is
// dropped.
std::vector<std::uint8_t> packPs600Row(const std::vector<std::uint16_t>& s)
{
    std::vector<std::uint8_t> out;
    for (std::size_t g = 0; g + 8 <= s.size(); g += 8) {
        const std::uint16_t* v = &s[g];
        std::uint8_t d[10];
        d[0] = static_cast<std::uint8_t>(v[0] >> 2);
        d[2] = static_cast<std::uint8_t>(v[1] >> 2);
        d[3] = static_cast<std::uint8_t>(v[2] >> 2);
        d[4] = static_cast<std::uint8_t>(v[3] >> 2);
        // The low bits of the first four samples run downwards from the top of the byte, while
        // d[9] packs the last four upwards. Low bits 1, 2, 3, 0 give 0x6C here and would give 0x39
        // there.
        d[1] = static_cast<std::uint8_t>((v[0] & 3) << 6 | (v[1] & 3) << 4 | (v[2] & 3) << 2 | (v[3] & 3));
        d[5] = static_cast<std::uint8_t>(v[4] >> 2);
        d[6] = static_cast<std::uint8_t>(v[5] >> 2);
        d[7] = static_cast<std::uint8_t>(v[6] >> 2);
        d[8] = static_cast<std::uint8_t>(v[7] >> 2);
        d[9] = static_cast<std::uint8_t>((v[4] & 3) | (v[5] & 3) << 2 | (v[6] & 3) << 4 | (v[7] & 3) << 6);
        out.insert(out.end(), d, d + 10);
    }
    return out;
}

} // namespace RawTestKit
