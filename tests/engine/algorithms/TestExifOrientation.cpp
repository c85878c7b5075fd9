// rewriteExifOrientation on hand-made EXIF blocks: both byte orders, the
// sub-IFDs, and blocks that lie (offsets past the end, loops, truncation,
// sizes that wrap 32 bits).

#include "algorithms/ExifOrientation.h"

#include "ExifTestBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

// The offset of the next entry's value field, for a block at `entries`
// entries past an IFD starting at `ifd`.
std::size_t valueAt(std::size_t ifd, int entry) { return ifd + 2 + 12 * entry + 8; }

struct Case {
    std::string name;
    std::vector<unsigned char> block;
    int rewritten;                          // expected return
    std::vector<std::size_t> orientationAt; // TIFF offsets that must read 1 afterwards
    std::vector<std::size_t> untouchedAt;   // TIFF offsets that must still read 6
    bool intel = true;
};

// IFD0 at 8: [Make-like other tag, Orientation 6, Exif IFD -> sub].
Case withSubIfd(bool intel, const char* name)
{
    Block b(intel);
    b.put16(3);
    b.longEntry(0x010F, 2, 4, 0x41414141);
    b.shortEntry(0x0112, 6);
    const std::uint32_t sub = 8 + 2 + 3 * 12 + 4;
    b.longEntry(0x8769, 4, 1, sub);
    b.put32(0); // next IFD
    b.put16(1);
    b.shortEntry(0x0112, 6); // an orientation in the Exif sub-IFD too
    b.put32(0);
    return {name, b.bytes(), 2, {valueAt(8, 1), valueAt(sub, 0)}, {}, intel};
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back(withSubIfd(true, "IntelIfd0AndExifSubIfd"));
    all.push_back(withSubIfd(false, "MotorolaIfd0AndExifSubIfd"));
    {
        // A maker note before the orientation ends the walk.
        Block b(true);
        b.put16(2);
        b.longEntry(0x927C, 7, 2, 0);
        b.shortEntry(0x0112, 6);
        b.put32(0);
        all.push_back({"MakerNoteEndsTheWalk", b.bytes(), 0, {}, {valueAt(8, 1)}});
    }
    {
        // A sub-IFD offset past the end, and a large value whose data lies
        // past the end, are skipped; the orientation after them is found.
        Block b(true);
        b.put16(3);
        b.longEntry(0x8825, 4, 1, 0x7FFFFFF0);
        b.longEntry(0x010F, 2, 64, 0xFFFFFFF0);
        b.shortEntry(0x0112, 6);
        b.put32(0);
        all.push_back({"OffsetsPastTheEndAreSkipped", b.bytes(), 1, {valueAt(8, 2)}, {}});
    }
    {
        // The Exif sub-IFD points back to IFD0: walked once.
        Block b(true);
        b.put16(2);
        b.longEntry(0x8769, 4, 1, 8);
        b.shortEntry(0x0112, 6);
        b.put32(0);
        all.push_back({"SubIfdPointingBackIsWalkedOnce", b.bytes(), 1, {valueAt(8, 1)}, {}});
    }
    {
        // The entry count promises more than the block holds.
        Block b(true);
        b.put16(40);
        b.shortEntry(0x0112, 6);
        b.longEntry(0x8769, 4, 1, 8);
        all.push_back({"TruncatedBlock", b.bytes(), 1, {valueAt(8, 0)}, {}});
    }
    {
        // count x size wraps 32 bits to 4 (0x40000001 x 4): in 64 bits it is
        // far past the end, so the entry is skipped and nothing is written
        // through its inline field.
        Block b(true);
        b.put16(2);
        b.longEntry(0x8769, 4, 0x40000001u, 8 + 2 + 2 * 12 + 4);
        b.longEntry(0x0112, 3, 0x80000001u, 0x00000006);
        b.put32(0);
        b.put16(1);
        b.shortEntry(0x0112, 6);
        b.put32(0);
        all.push_back({"CountTimesSizeWrapping32Bits", b.bytes(), 0, {}, {valueAt(8, 1), valueAt(8 + 2 + 24 + 4, 0)}});
    }
    {
        Block b(true);
        b.tiff[0] = 0x4A; // no byte order
        b.put16(1);
        b.shortEntry(0x0112, 6);
        all.push_back({"UnknownByteOrder", b.bytes(), 0, {}, {valueAt(8, 0)}});
    }
    {
        // Deeper than MaxExifDepth: a chain of Exif IFDs, each pointing to
        // the next, every one with an orientation.
        Block b(true);
        const int depth = MaxExifDepth + 4;
        std::vector<std::size_t> reached, beyond;
        for (int level = 0; level < depth; ++level) {
            const std::size_t ifd = b.tiff.size();
            b.put16(2);
            b.shortEntry(0x0112, 6);
            b.longEntry(0x8769, 4, 1, static_cast<std::uint32_t>(ifd + 2 + 24 + 4));
            b.put32(0);
            (level <= MaxExifDepth ? reached : beyond).push_back(valueAt(ifd, 0));
        }
        all.push_back({"DepthIsBounded", b.bytes(), MaxExifDepth + 1, reached, beyond});
    }
    return all;
}

class ExifOrientationTable : public ::testing::TestWithParam<Case> {};

TEST_P(ExifOrientationTable, RewritesWhatLiesInsideOnly)
{
    const Case& c = GetParam();
    // An exact-size heap copy, so a read past the end is caught.
    std::vector<unsigned char> block(c.block);
    block.shrink_to_fit();
    EXPECT_EQ(rewriteExifOrientation(block.data(), block.size()), c.rewritten);
    Block view(c.intel);
    view.tiff.assign(block.begin() + 6, block.end());
    for (std::size_t at : c.orientationAt)
        EXPECT_EQ(view.read16(at), 1) << at;
    for (std::size_t at : c.untouchedAt)
        EXPECT_EQ(view.read16(at), 6) << at;
    // Every byte outside those fields is unchanged.
    std::vector<unsigned char> expected(c.block);
    for (std::size_t at : c.orientationAt) {
        expected[6 + at] = c.intel ? 1 : 0;
        expected[6 + at + 1] = c.intel ? 0 : 1;
    }
    EXPECT_EQ(block, expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExifOrientationTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ExifOrientation, ShortBlocksAreLeftAlone)
{
    for (std::size_t length = 0; length < 16; ++length) {
        std::vector<unsigned char> block = withSubIfd(true, "x").block;
        block.resize(length);
        block.shrink_to_fit();
        const std::vector<unsigned char> before = block;
        EXPECT_EQ(rewriteExifOrientation(block.empty() ? nullptr : block.data(), length), 0);
        EXPECT_EQ(block, before);
    }
}

} // namespace
