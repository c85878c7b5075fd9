/*
 * Lays sample values out as bytes, either as whole words in a chosen byte order or as tightly
 * packed bits, the plain bit strings going through RawBitWriter without stuffing.
 */
#include "RawPackers.h"

#include "RawBitWriter.h"

#include <stdexcept>

namespace RawTestKit {

void appendU16(std::vector<std::uint8_t>& bytes, unsigned value, bool bigEndian)
{
    const auto hi = static_cast<std::uint8_t>(value >> 8);
    const auto lo = static_cast<std::uint8_t>(value);
    bytes.push_back(bigEndian ? hi : lo);
    bytes.push_back(bigEndian ? lo : hi);
}

void appendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

std::vector<std::uint8_t> packBitsMsbFirst(const std::vector<std::uint32_t>& samples, int bitsPerSample)
{
    RawBitWriter writer;
    for (std::uint32_t s : samples)
        writer.put(s, bitsPerSample);
    writer.flushWithZeros();
    return writer.bytes();
}

std::vector<std::uint8_t> packTenBitGroups(const std::vector<std::uint16_t>& samples, bool littleEndian)
{
    // Sixteen samples make 20 bytes, a multiple of four, which keeps the index k ^ 3 used below
    // inside the vector.
    if (samples.size() % 16)
        throw std::invalid_argument("ten-bit rows are packed in multiples of 16 samples");
    std::vector<std::uint8_t> plain;
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        std::uint8_t low = 0;
        for (int k = 0; k < 4; ++k) {
            plain.push_back(static_cast<std::uint8_t>(samples[i + k] >> 2));
            // The first sample's low bits go to bits 0-1, the fourth's to bits 6-7; 0x3FD in first
            // place gives high byte 0xFF and adds 1 here.
            low = static_cast<std::uint8_t>(low | (samples[i + k] & 3) << (2 * k));
        }
        plain.push_back(low);
    }
    if (!littleEndian)
        return plain;
    std::vector<std::uint8_t> stored(plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k)
        stored[k] = plain[k ^ 3];
    return stored;
}

} // namespace RawTestKit
