#pragma once

// Byte layouts of raw sample data, as the loaders expect them.

#include <cstdint>
#include <vector>

namespace RawTestKit {

void appendU16(std::vector<std::uint8_t>& bytes, unsigned value, bool bigEndian);
void appendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value, bool bigEndian);

// Samples of `bitsPerSample` bits, most significant first, the last byte
// completed with zeros.
std::vector<std::uint8_t> packBitsMsbFirst(const std::vector<std::uint32_t>& samples, int bitsPerSample);

// One row of 10-bit samples (a multiple of 16 of them) in groups of four
// samples in five bytes: four high bytes, then the four pairs of low bits.
// Little-endian files store the bytes reversed in groups of four.
std::vector<std::uint8_t> packTenBitGroups(const std::vector<std::uint16_t>& samples, bool littleEndian);

} // namespace RawTestKit
