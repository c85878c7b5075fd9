#pragma once

// Encoders of the makers' compressed raw layouts, for round trips through
// the decoder's loaders: Nikon and Pentax Huffman differences, Sony ARW1
// codes and ARW2 blocks, Panasonic blocks, Kodak 262 and 65000 codes, and
// the Sony key stream. Each throws std::invalid_argument when asked for a
// value its layout cannot hold.

#include "HuffmanCode.h"
#include "RawBitWriter.h"

#include <cstdint>
#include <vector>

namespace RawTestKit {

// Bit length of |diff| (0 for 0): the difference category.
int differenceCategory(int diff);
// Category code, then the category's bits (a negative difference stored as
// diff + 2^category - 1).
void putDifference(RawBitWriter& writer, const HuffmanCode& code, int diff);

// A code tree in the source form of the decoder's table builder: 16 counts
// of codes by length, then the symbols.
struct TreeSource {
    std::vector<std::uint8_t> counts;
    std::vector<std::uint8_t> symbols;
    HuffmanCode code() const;
};

// Differences of the alternating predictor (two vertical predictors per row
// parity, horizontal ones along the row) for `values` (height x width).
std::vector<int> alternatingDifferences(const std::vector<int>& values, int width, int height,
                                        const int vertical[4]);

// Nikon: every difference through a symbol of the row's tree (a symbol
// with a shift when no plain one fits and the difference is exact for it).
// `treeOfRow` gives the tree of each row.
std::vector<std::uint8_t> encodeNikonData(const std::vector<int>& diffs, int width,
                                          const std::vector<const TreeSource*>& treeOfRow);

// Pentax metadata: the count word, 12 bytes, left-aligned 12-bit codes and
// their lengths for the symbols 0..n-1 of `code`.
std::vector<std::uint8_t> pentaxCodeTable(const HuffmanCode& code, int symbolCount, bool bigEndian);

// Sony ARW1: sums in the order the loader visits them.
std::vector<std::uint8_t> encodeArw1(const std::vector<int>& sumsInVisitOrder);

// One Sony ARW2 block of 16 values (little-endian): the values at `imax`
// and `imin` are the block's max and min; the others must lie between and
// be exact for the block's shift.
std::vector<std::uint8_t> encodeArw2Block(const std::vector<int>& values, int imax, int imin);

// Panasonic: rows of `width` samples (a multiple of 14) in blocks of 14,
// in 16 KB buffers rotated by `split`.
std::vector<std::uint8_t> encodePanasonic(const std::vector<int>& samples, unsigned split);

// Kodak 262: strip offsets (from file offset `base`) then the strips.
std::vector<std::uint8_t> encodeKodak262(const std::vector<int>& values, int width, int height, std::uint32_t base);

// Kodak 65000: one block of differences (each within +-4095).
std::vector<std::uint8_t> encodeKodak65000Differences(const std::vector<int>& values);
// One block stored literally (12-bit values in groups of 8, words in the
// given order). The first value's top four bits must exceed 12, which is
// what marks the block literal.
std::vector<std::uint8_t> encodeKodak65000Literal(const std::vector<int>& values, bool bigEndian);

// The Sony key stream from `key`: `count` bytes, to be exclusive-ored with
// data.
class SonyKeyStream {
public:
    explicit SonyKeyStream(std::uint32_t key);
    // Exclusive-ors the next bytes of the stream into `bytes` (a multiple of 4).
    void apply(std::uint8_t* bytes, std::size_t count);

private:
    std::uint32_t m_ring[128];
    unsigned m_index = 127;
};

} // namespace RawTestKit
