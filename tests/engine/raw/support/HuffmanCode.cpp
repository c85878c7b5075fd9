/*
 * Builds canonical Huffman codes for the test encoders: the constructor orders the symbols by code
 * length and numbers them, and the accessors and tableBytes() read that result back.
 */
#include "HuffmanCode.h"

#include <stdexcept>

namespace RawTestKit {

HuffmanCode::HuffmanCode(const std::vector<int>& lengths, const std::vector<std::uint8_t>& symbols)
{
    if (lengths.size() != symbols.size())
        throw std::invalid_argument("lengths and symbols differ in count");
    // Symbols of equal length keep the caller's order, and that order decides their codes; a
    // length outside 1..16 leaves its symbol out.
    for (int n = 1; n <= 16; ++n) {
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] == n) {
                m_order.push_back(symbols[i]);
                ++m_counts[n - 1];
            }
        }
    }
    std::uint32_t next = 0;
    std::size_t at = 0;
    for (int n = 1; n <= 16; ++n) {
        for (int k = 0; k < m_counts[n - 1]; ++k, ++at) {
            m_code[m_order[at]] = next++;
            m_length[m_order[at]] = n;
        }
        // One more bit doubles the next free value: lengths 2, 3, 3 give 00, 010 and 011.
        next <<= 1;
    }
}

HuffmanCode HuffmanCode::losslessDefault()
{
    std::vector<int> lengths = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    std::vector<std::uint8_t> symbols;
    for (int s = 0; s <= 16; ++s)
        symbols.push_back(static_cast<std::uint8_t>(s));
    return HuffmanCode(lengths, symbols);
}

std::vector<std::uint8_t> HuffmanCode::tableBytes() const
{
    std::vector<std::uint8_t> bytes(m_counts, m_counts + 16);
    bytes.insert(bytes.end(), m_order.begin(), m_order.end());
    return bytes;
}

} // namespace RawTestKit
