// fitExifToPicture on hand-made camera blocks (the size tags of each IFD,
// the thumbnail at the end, in the middle, sharing bytes, in strips; both
// byte orders) and on blocks that lie; fitXmpToPicture on the forms a size
// takes in an XMP packet and on text that only looks like one.

#include "algorithms/SavedPictureMetadata.h"

#include "ExifTestBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Vesk;

namespace {

enum class Thumbnail {
    None,
    AtTheEnd,       // as cameras write it
    BeforeExifIfd,  // the picture's own EXIF follows it
    OverTheMake,    // its offset points at bytes IFD0 uses
    StripsAtTheEnd, // uncompressed, in two strips
};

struct Case {
    std::string name;
    bool intel;
    Thumbnail thumbnail;
    int trailingZeros;     // padding after the last section, as phones write it
    bool trailingData;     // bytes after it that nothing points to
    std::uint32_t width;   // of the saved picture
    std::uint32_t height;
};

// A camera's EXIF stating a 2448 x 3264 picture: IFD0 with ImageWidth
// (SHORT), ImageLength (LONG), Make, Orientation 6 and a stray
// PixelXDimension; the Exif IFD with a maker note, PixelXDimension (SHORT),
// PixelYDimension (LONG) and the interoperability IFD with its
// RelatedImageWidth (SHORT) and RelatedImageLength (LONG); IFD1 with a
// resolution and its thumbnail. `expected` is the block as the fit must
// leave it.
struct CameraBlock {
    Block block;
    Block expected;
    std::size_t expectedLength = 0; // of the TIFF part

    explicit CameraBlock(const Case& c) : block(c.intel), expected(c.intel)
    {
        // IFD0
        block.put16(6);
        const std::size_t imageWidth = valueField();
        block.shortEntry(0x0100, 2448);
        const std::size_t imageLength = valueField();
        block.longEntry(0x0101, 4, 1, 3264);
        const std::size_t makePointer = valueField();
        block.longEntry(0x010F, 2, 8, 0);
        block.shortEntry(0x0112, 6);
        const std::size_t exifPointer = valueField();
        block.longEntry(0x8769, 4, 1, 0);
        block.shortEntry(0xA002, 999); // no size in IFD0
        const std::size_t link = block.size();
        block.put32(0);
        const std::size_t make = place(makePointer, {'C', 'a', 'm', 'e', 'r', 'a', '!', 0});

        std::vector<Range> cleared;
        std::size_t thumbnailStart = 0;
        auto thumbnail = [&] {
            thumbnailStart = block.size();
            block.set32(link, static_cast<std::uint32_t>(thumbnailStart));
            const bool strips = c.thumbnail == Thumbnail::StripsAtTheEnd;
            block.put16(4);
            block.shortEntry(0x0103, strips ? 1 : 6);
            const std::size_t resolution = valueField();
            block.longEntry(0x011A, 5, 1, 0);
            std::size_t offsets = valueField();
            if (strips) {
                block.longEntry(0x0111, 3, 2, 0); // two SHORT offsets in the field
                block.longEntry(0x0117, 3, 2, 0);
                block.set16(offsets + 12, 8);
                block.set16(offsets + 14, 8);
            } else {
                block.longEntry(0x0201, 4, 1, 0);
                block.longEntry(0x0202, 4, 1, 16);
            }
            block.put32(0);
            cleared.push_back({thumbnailStart, block.size()});
            const std::size_t r = place(resolution, {0, 0, 0, 72, 0, 0, 0, 1});
            cleared.push_back({r, r + 8});
            if (c.thumbnail == Thumbnail::OverTheMake) {
                block.set32(offsets, static_cast<std::uint32_t>(make));
                block.set32(offsets + 12, 8);
            } else if (strips) {
                for (int strip = 0; strip < 2; ++strip) {
                    const std::size_t at = block.size();
                    block.set16(offsets + 2 * strip, static_cast<std::uint32_t>(at));
                    block.tiff.insert(block.tiff.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
                    cleared.push_back({at, at + 8});
                }
            } else {
                const std::size_t at = place(offsets, {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 0xD9});
                cleared.push_back({at, at + 16});
            }
        };
        if (c.thumbnail == Thumbnail::BeforeExifIfd)
            thumbnail();

        // The Exif IFD and the interoperability IFD
        block.set32(exifPointer, static_cast<std::uint32_t>(block.size()));
        block.put16(4);
        const std::size_t makerPointer = valueField();
        block.longEntry(0x927C, 7, 8, 0);
        const std::size_t pixelX = valueField();
        block.shortEntry(0xA002, 2448);
        const std::size_t pixelY = valueField();
        block.longEntry(0xA003, 4, 1, 3264);
        const std::size_t interopPointer = valueField();
        block.longEntry(0xA005, 4, 1, 0);
        block.put32(0);
        place(makerPointer, {'N', 'o', 't', 'e', 1, 2, 3, 4});
        block.set32(interopPointer, static_cast<std::uint32_t>(block.size()));
        block.put16(3);
        block.longEntry(0x0001, 2, 4, 0x52393800); // "R98"
        const std::size_t relatedWidth = valueField();
        block.shortEntry(0x1001, 2448);
        const std::size_t relatedLength = valueField();
        block.longEntry(0x1002, 4, 1, 3264);
        block.put32(0);
        const std::size_t used = block.size();

        if (c.thumbnail != Thumbnail::None && c.thumbnail != Thumbnail::BeforeExifIfd)
            thumbnail();
        block.tiff.insert(block.tiff.end(), c.trailingZeros, 0);
        if (c.trailingData)
            block.tiff.insert(block.tiff.end(), {'t', 'a', 'i', 'l'});

        expected = block;
        const bool shortFits = c.width <= 0xFFFF;
        if (shortFits) {
            expected.set16(imageWidth, c.width);
            expected.set16(pixelX, c.width);
            expected.set16(relatedWidth, c.width);
        }
        expected.set32(imageLength, c.height);
        expected.set32(pixelY, c.height);
        expected.set32(relatedLength, c.height);
        expected.set32(link, 0);
        for (const Range& r : cleared)
            std::fill(expected.tiff.begin() + r.begin, expected.tiff.begin() + r.end, 0);
        // Cut after the last byte in use that is not zero.
        expectedLength = c.trailingData || c.thumbnail == Thumbnail::None ? block.size()
            : c.thumbnail == Thumbnail::BeforeExifIfd                     ? used
                                                                          : thumbnailStart;
    }

private:
    struct Range {
        std::size_t begin;
        std::size_t end;
    };
    // The value field of the entry about to be put.
    std::size_t valueField() const { return block.size() + 8; }
    // Appends data (at an even offset) and points the field at it.
    std::size_t place(std::size_t field, std::initializer_list<unsigned char> data)
    {
        const std::size_t at = block.size();
        block.set32(field, static_cast<std::uint32_t>(at));
        block.tiff.insert(block.tiff.end(), data);
        return at;
    }
};

class FitExif : public ::testing::TestWithParam<Case> {};

TEST_P(FitExif, StatesTheSavedSizeAndDropsTheThumbnail)
{
    const CameraBlock camera(GetParam());
    // An exact-size heap copy, so a read past the end is caught.
    std::vector<unsigned char> block = camera.block.bytes();
    block.shrink_to_fit();
    const std::size_t length = fitExifToPicture(block.data(), block.size(), GetParam().width, GetParam().height);
    EXPECT_EQ(length, 6 + camera.expectedLength);
    std::vector<unsigned char> expected = camera.expected.bytes();
    expected.resize(6 + camera.expectedLength);
    block.resize(std::min(length, block.size()));
    EXPECT_EQ(block, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FitExif,
    ::testing::Values(Case{"IntelThumbnailAtTheEnd", true, Thumbnail::AtTheEnd, 0, false, 7, 5},
                      Case{"MotorolaThumbnailAtTheEnd", false, Thumbnail::AtTheEnd, 0, false, 7, 5},
                      Case{"PaddingAfterTheThumbnailGoesWithIt", false, Thumbnail::AtTheEnd, 40, false, 640, 480},
                      Case{"DataAfterTheThumbnailKeepsTheLength", true, Thumbnail::AtTheEnd, 4, true, 7, 5},
                      Case{"ThumbnailBeforeTheExifIfdIsCleared", true, Thumbnail::BeforeExifIfd, 0, false, 7, 5},
                      Case{"ThumbnailOverUsedBytesLeavesThem", true, Thumbnail::OverTheMake, 0, false, 7, 5},
                      Case{"StripsAreCleared", false, Thumbnail::StripsAtTheEnd, 0, false, 7, 5},
                      Case{"NoThumbnailOnlyTheSizes", true, Thumbnail::None, 12, false, 7, 5},
                      Case{"SizeBeyondShortLeavesTheShortTags", true, Thumbnail::AtTheEnd, 0, false, 70000, 5}),
    [](const auto& info) { return info.param.name; });

TEST(FitExif, BlocksThatCannotBeReadAreLeftAlone)
{
    const Case plain{"", true, Thumbnail::AtTheEnd, 0, false, 7, 5};
    const std::vector<unsigned char> whole = CameraBlock(plain).block.bytes();
    for (std::size_t length = 0; length < 16; ++length) {
        std::vector<unsigned char> block(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        block.shrink_to_fit();
        const std::vector<unsigned char> before = block;
        EXPECT_EQ(fitExifToPicture(block.empty() ? nullptr : block.data(), length, 7, 5), length);
        EXPECT_EQ(block, before) << length;
    }
    std::vector<unsigned char> unknownOrder = whole;
    unknownOrder[6] = 0x4A;
    const std::vector<unsigned char> before = unknownOrder;
    EXPECT_EQ(fitExifToPicture(unknownOrder.data(), unknownOrder.size(), 7, 5), unknownOrder.size());
    EXPECT_EQ(unknownOrder, before);
}

// A link to an IFD1 past the end, and one back to IFD0: the link is cut and
// nothing else is cleared.
TEST(FitExif, LinksThatLieAreCutAndClearNothing)
{
    for (std::uint32_t target : {0x7FFFFFF0u, 8u}) {
        Block b(true);
        b.put16(1);
        b.shortEntry(0x0112, 6);
        const std::size_t link = b.size();
        b.put32(target);
        std::vector<unsigned char> block = b.bytes();
        block.shrink_to_fit();
        EXPECT_EQ(fitExifToPicture(block.data(), block.size(), 7, 5), block.size()) << target;
        Block expected = b;
        expected.set32(link, 0);
        EXPECT_EQ(block, expected.bytes()) << target;
    }
}

// Strip entries of a type that takes no bytes, whatever their count (4
// billion here): no strips, and the thumbnail's IFD still goes.
TEST(FitExif, StripsOfAnUnknownTypeAreNone)
{
    Block b(false);
    b.put16(0);
    const std::size_t link = b.size();
    b.put32(static_cast<std::uint32_t>(link + 4));
    b.put16(2);
    b.longEntry(0x0111, 0, 0xFFFFFFFFu, 0);
    b.longEntry(0x0117, 20, 0xFFFFFFFFu, 0);
    b.put32(0);
    std::vector<unsigned char> block = b.bytes();
    block.shrink_to_fit();
    EXPECT_EQ(fitExifToPicture(block.data(), block.size(), 7, 5), 6 + link + 4);
    Block expected = b;
    expected.set32(link, 0);
    expected.tiff.resize(link + 4);
    block.resize(6 + link + 4);
    EXPECT_EQ(block, expected.bytes());
}

TEST(FitXmp, SizesAreSetInEveryFormAndNothingElse)
{
    const struct {
        const char* name;
        const char* packet;
        const char* fitted;
    } cases[] = {
        {"attributes", R"(<rdf:Description exif:PixelXDimension="2448" exif:PixelYDimension='3264'/>)",
         R"(<rdf:Description exif:PixelXDimension="7" exif:PixelYDimension='5'/>)"},
        {"spaced attributes", "<d\n tiff:ImageWidth = \" 2448 \"\ttiff:ImageLength=\n'3264'/>",
         "<d\n tiff:ImageWidth = \" 7 \"\ttiff:ImageLength=\n'5'/>"},
        {"elements",
         "<tiff:ImageWidth>2448</tiff:ImageWidth><exif:PixelYDimension> 3264 </exif:PixelYDimension>",
         "<tiff:ImageWidth>7</tiff:ImageWidth><exif:PixelYDimension> 5 </exif:PixelYDimension>"},
        {"lookalikes", R"(<d my:exif:PixelXDimension="2448" xexif:PixelXDimension="2448" )"
                       R"(exif:PixelXDimensions="2448" exif:PixelXDimension="24a" exif:PixelYDimension=""/>)"
                       "<p>exif:PixelXDimension = 2448</p><exif:PixelXDimension>2448</exif:Other>",
         R"(<d my:exif:PixelXDimension="2448" xexif:PixelXDimension="2448" )"
         R"(exif:PixelXDimensions="2448" exif:PixelXDimension="24a" exif:PixelYDimension=""/>)"
         "<p>exif:PixelXDimension = 2448</p><exif:PixelXDimension>2448</exif:Other>"},
        {"cut short", "<d exif:PixelXDimension=\"2448", "<d exif:PixelXDimension=\"2448"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitXmpToPicture(QByteArray(c.packet), 7, 5), QByteArray(c.fitted)) << c.name;
}

} // namespace
