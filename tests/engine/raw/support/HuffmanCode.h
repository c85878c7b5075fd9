#pragma once

// A canonical Huffman code as JPEG stores it: 16 counts of codes by length
// (1..16), then the symbols in code order. Codes are assigned shortest first,
// consecutive within one length.

#include <cstdint>
#include <vector>

namespace RawTestKit {

class HuffmanCode {
public:
    // `lengths[i]` is the code length (1..16) of `symbols[i]`.
    HuffmanCode(const std::vector<int>& lengths, const std::vector<std::uint8_t>& symbols);

    // A code for the 17 lossless JPEG difference categories 0..16 (no
    // all-ones code of the longest length).
    static HuffmanCode losslessDefault();

    // The 16 counts followed by the symbols, as in a DHT segment.
    std::vector<std::uint8_t> tableBytes() const;
    std::uint32_t code(std::uint8_t symbol) const { return m_code[symbol]; }
    int length(std::uint8_t symbol) const { return m_length[symbol]; }

private:
    std::uint8_t m_counts[16] = {};
    std::vector<std::uint8_t> m_order;
    std::uint32_t m_code[256] = {};
    int m_length[256] = {};
};

} // namespace RawTestKit
