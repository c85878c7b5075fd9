// Foveon sensors: three full-colour layers per pixel, coded with a code tree
// read from the file, as packed 10-bit triples, or as three planes of
// Huffman-coded differences.

#include "raw/RawDecoderCore.h"

#include <cstdio>
#include <cstdlib>

namespace Vesk {

namespace {

const int kFoveonNodes = 2048;
const int kFoveonCodes = 1024;

} // namespace

// Builds the tree depth first; the outer call passes code 0, which reads the list and makes the
// root. A code word holds its length in the top five bits and its bits below, so the root's
// children are 0x08000000 and 0x08000001, and no recursive call carries 0 and reads the list
// again.
int RawDecoder::foveon_build_tree(int codeCount, std::uint32_t code)
{
    if (code == 0) {
        // No more codes than the list holds, nor than the file holds.
        if (codeCount < 0 || codeCount > kFoveonCodes || stream->bytesLeft() < static_cast<std::int64_t>(codeCount) * 4)
            failCorruptData();
        foveonCodes.assign(static_cast<std::size_t>(codeCount), 0);
        for (auto& listed : foveonCodes)
            listed = read_u32();
        foveonNodes.assign(kFoveonNodes, FoveonNode{{0, 0}, 0});
        foveonNextNode = 0;
    }
    const int node = foveonNextNode++;
    if (foveonNextNode >= kFoveonNodes) {
        std::fprintf(stderr, "%s: decoder table overflow\n", fileName.toLocal8Bit().constData());
        if (refusal.isEmpty())
            refusal = QStringLiteral("its Huffman code tree has more nodes than the decoder's table");
        failWithCode(2);
    }
    if (code) {
        for (std::size_t i = 0; i < foveonCodes.size(); ++i) {
            if (foveonCodes[i] == code) {
                foveonNodes[static_cast<std::size_t>(node)].leaf = static_cast<int>(i);
                return node;
            }
        }
    }
    const std::uint32_t length = code >> 27;
    // A length of 27 fills every bit below the length field, so an unmatched path ends here
    // without branches.
    if (length > 26)
        return node;
    const std::uint32_t child = ((length + 1) << 27) | ((code & 0x3FFFFFF) << 1);
    const int zero = foveon_build_tree(codeCount, child);
    foveonNodes[static_cast<std::size_t>(node)].branch[0] = zero;
    const int one = foveon_build_tree(codeCount, child + 1);
    foveonNodes[static_cast<std::size_t>(node)].branch[1] = one;
    return node;
}

void RawDecoder::foveon_tree_load_raw()
{
    if (image.size() < static_cast<std::size_t>(width) * height * 4)
        failCorruptData();
    std::int16_t difference[1024];
    {
        std::uint16_t words[1024];
        // The difference table precedes the tree's codes in the stream, so this read must come
        // before foveon_build_tree.
        read_u16_array(words, 1024);
        for (int i = 0; i < 1024; ++i)
            difference[i] = static_cast<std::int16_t>(words[i]);
    }
    const bool packed = loadFlags == 1;
    if (loadFlags == 0)
        foveon_build_tree(kFoveonCodes, 0);
    // Any other flag value has neither the packed form nor a tree.
    if (!packed && foveonNodes.empty())
        failCorruptData();
    const bool earlyModel = std::atoi(model + 2) < 14;
    int bitPosition = -1;
    std::uint32_t bitBuffer = 0;
    for (int row = 0; row < height; ++row) {
        long long predictor[3] = {0, 0, 0};
        // Position 0 after a row means its last 32-bit word was used up exactly; early models then
        // have one more word to step over. The starting value -1 exempts the first row.
        if (bitPosition == 0 && loadFlags == 0 && earlyModel)
            read_u32();
        // Drops the bits left from the previous row: from 0 the next step wraps to 31 and loads a
        // fresh word.
        bitPosition = 0;
        for (int col = 0; col < width; ++col) {
            if (packed) {
                const std::uint32_t v = read_u32();
                // The lowest ten bits belong to channel 2: 0x00300801 adds entries 1, 2 and 3 to
                // channels 2, 1 and 0.
                predictor[2] += difference[v & 0x3FF];
                predictor[1] += difference[(v >> 10) & 0x3FF];
                predictor[0] += difference[(v >> 20) & 0x3FF];
            } else {
                for (long long& pred : predictor) {
                    int node = 0;
                    // A node never filled has no branch: it reads as leaf 0.
                    while (foveonNodes[static_cast<std::size_t>(node)].branch[0]) {
                        bitPosition = (bitPosition - 1) & 31;
                        if (bitPosition == 31) {
                            unsigned char b[4];
                            if (stream->readItems(b, 1, 4) < 4) {
                                stream->endOfFile = true;
                                failCorruptData();
                            }
                            bitBuffer = static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
                        }
                        node = foveonNodes[static_cast<std::size_t>(node)].branch[(bitBuffer >> bitPosition) & 1];
                    }
                    pred += difference[foveonNodes[static_cast<std::size_t>(node)].leaf & 0x3FF];
                    // Tested on the wide type, because the cast below keeps only the low 16 bits
                    // and would hide a runaway sum.
                    if (pred < -65536 || pred > 65535)
                        failCorruptData();
                }
            }
            std::uint16_t* p = pixel(row, col);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint16_t>(predictor[c]);
        }
        // Packed words past the end read as all ones: the data is cut.
        if (packed && stream->endOfFile)
            failCorruptData();
    }
}

void RawDecoder::foveon_read_huff_table(std::vector<std::uint16_t>& table)
{
    table.assign(257, 0);
    // Entry 0 holds the index width in bits, so byte value v is looked up at v + 1. Length 2 with
    // code 0x40 fills entries 65 to 128 with 2 * 256 + i.
    table[0] = 8;
    for (int i = 0; i < 13; ++i) {
        const int length = stream->readByte() & 0xFF;
        const int code = stream->readByte() & 0xFF;
        for (int j = code + 1; j <= code + (256 >> (length & 31)) && j <= 256; ++j)
            table[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(length * 256 + i);
    }
    // Steps over two bytes; without this the plane sizes read next would start too early.
    read_u16();
}

void RawDecoder::foveon_huff_load_raw()
{
    if (image.size() < static_cast<std::size_t>(width) * height * 4)
        failCorruptData();
    seek(static_cast<std::int64_t>(stream->position) + 8);
    std::vector<std::uint16_t> table;
    foveon_read_huff_table(table);
    std::int64_t planeOffset[4] = {48, 0, 0, 0};
    // Planes start on 16-byte boundaries, counted from dataOffset: a first size of 100 puts the
    // second plane at (48 + 100 + 15) & ~15 = 160.
    for (int c = 0; c < 3; ++c)
        planeOffset[c + 1] = (planeOffset[c] + read_u32() + 15) & ~static_cast<std::int64_t>(15);
    for (int c = 0; c < 3; ++c) {
        seek(static_cast<std::int64_t>(dataOffset) + planeOffset[c]);
        bitReader.read(-1);
        // The first two columns continue from the same column two rows up, later ones from two
        // columns to the left. In row 0, differences 3, -1, 2, 4 give 515, 511, 517, 515.
        long long vertical[2][2] = {{512, 512}, {512, 512}};
        long long horizontal[2] = {0, 0};
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const int diff = ljpeg_read_diff(table);
                if (col < 2)
                    horizontal[col] = vertical[row & 1][col] += diff;
                else
                    horizontal[col & 1] += diff;
                pixel(row, col)[c] = static_cast<std::uint16_t>(horizontal[col & 1]);
            }
        }
    }
}

} // namespace Vesk
