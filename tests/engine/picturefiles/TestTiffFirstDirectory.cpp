// The first directory of a TIFF file as the two readers that look at it
// before the image library does see it: the check of the file's capacity,
// which reads the picture's numbers of every integer type as libtiff does
// (a picture whose sides or tables are typed SSHORT or SLONG is judged like
// any other, and still reads with its pixels), and the loader's hiding of
// the IPTC entry, which finds the entry in either byte order, in BigTIFF,
// and past the 4096 entries after which libtiff (and so the check) gives up
// on a directory.

#include "BoundedDecode.h"
#include "CaseName.h"
#include "PictureClaims.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/PictureFileCapacity.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace PictureClaims;
using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;
namespace Capacity = Vesk::PictureFileCapacity;

namespace {

constexpr std::uint64_t kSide = 10900;
constexpr unsigned kDeflate = 8;
constexpr unsigned kRgb = 2;
constexpr unsigned kIptc = 33723;

// ------------------------------------------------ numbers of every type

// A field of the picture given in another integer type than usual.
struct TypedCase {
    std::string name;
    unsigned tag;
    unsigned type;
};

// A deflated RGB picture of `width` x `height` in two strips of half its
// rows, or in tiles of `tile` pixels a side; each strip or tile is `data`
// of (x, y), and the field of the row's tag is typed as the row says.
QByteArray typedPicture(const TypedCase& c, std::uint64_t width, std::uint64_t height, std::uint64_t tile,
                        const std::function<QByteArray(std::uint64_t x, std::uint64_t y, std::uint64_t w,
                                                       std::uint64_t h)>& data)
{
    const bool tiled = c.tag >= 322 && c.tag <= 325;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    QByteArray bytes;
    auto add = [&](const QByteArray& chunk) {
        offsets.push_back(tiffDataAt(false) + std::uint64_t(bytes.size()));
        counts.push_back(std::uint64_t(chunk.size()));
        bytes.append(chunk);
    };
    std::vector<TiffField> fields;
    if (tiled) {
        for (std::uint64_t y = 0; y < height; y += tile)
            for (std::uint64_t x = 0; x < width; x += tile)
                add(data(x, y, tile, tile));
        fields = tiffStrips(width, height, 3, 8, kDeflate, kRgb, height, {}, {});
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const TiffField& f) { return f.tag == 273 || f.tag == 278; }),
                     fields.end());
        fields.push_back(field(322, kTiffLong, {tile}));
        fields.push_back(field(323, kTiffLong, {tile}));
        fields.push_back(field(324, kTiffLong, offsets));
        fields.push_back(field(325, kTiffLong, counts));
    } else {
        add(data(0, 0, width, height / 2));
        add(data(0, height / 2, width, height - height / 2));
        fields = tiffStrips(width, height, 3, 8, kDeflate, kRgb, height / 2, offsets, counts);
    }
    const std::uint64_t largest = c.type == kTiffSByte ? 0x7F : c.type == kTiffSShort ? 0x7FFF : ~std::uint64_t(0);
    for (TiffField& f : fields) {
        if (f.tag != c.tag)
            continue;
        f.type = c.type;
        if (*std::max_element(f.values.begin(), f.values.end()) > largest)
            return QByteArray(); // the type cannot hold the picture's number
    }
    return tiffFile(fields, bytes);
}

// Blocks of 8 x 4 pixels of one colour: strips and tiles of it deflate to
// fewer than 128 bytes, which a byte count typed SBYTE can give.
cv::Vec3b colourAt(std::uint64_t x, std::uint64_t y)
{
    return cv::Vec3b(std::uint8_t(0x40), std::uint8_t(y / 4 * 64), std::uint8_t(x / 8 * 32)); // blue, green, red
}

// The deflated rows of the part of the picture at (x, y).
QByteArray gradientPart(std::uint64_t x0, std::uint64_t y0, std::uint64_t w, std::uint64_t h)
{
    QByteArray rows;
    for (std::uint64_t y = y0; y < y0 + h; ++y)
        for (std::uint64_t x = x0; x < x0 + w; ++x) {
            const cv::Vec3b bgr = colourAt(x, y);
            rows.append(char(bgr[2])).append(char(bgr[1])).append(char(bgr[0]));
        }
    return zlibStream(rows);
}

class TypedNumber : public ::testing::TestWithParam<TypedCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

// libtiff reads the picture whatever integer type its numbers have: so does
// the check, which lets it through.
TEST_P(TypedNumber, SmallPictureReadsWithItsPixels)
{
    const QString path = m_dir.path(QStringLiteral("typed.tif"));
    const QByteArray bytes = typedPicture(GetParam(), 32, 16, 16, gradientPart);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    ASSERT_EQ(result.image.size(), cv::Size(32, 16)) << result.fileError.toStdString();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(result.image.at<cv::Vec3b>(y, x), colourAt(std::uint64_t(x), std::uint64_t(y))) << x << ", " << y;
}

// A claim of 10900 x 10900 pixels in a few bytes of deflate is refused
// with the reason, in whatever type its numbers come.
TEST_P(TypedNumber, ClaimIsJudgedAndRefusedInBoundedMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed_claim.tif"));
    const QByteArray part = zlibStream(QByteArray(4096, '\0'));
    auto sameData = [&](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) { return part; };
    const QByteArray bytes = typedPicture(GetParam(), kSide, kSide, 5456, sameData);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    EXPECT_TRUE(Capacity::shortfall(path, FIF_TIFF).contains(QLatin1String("deflate's best compression")))
        << Capacity::shortfall(path, FIF_TIFF).toStdString();
    // Far below the 356 MB of the picture: refused before it is allocated.
    const BoundedDecode d = boundedDecode(path, false, 48);
    ASSERT_TRUE(d.refused()) << d;
    EXPECT_TRUE(d.fileError.contains(QLatin1String("deflate's best compression"))) << d;
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedNumber,
                         ::testing::Values(TypedCase{"width_sshort", 256, kTiffSShort},
                                           TypedCase{"length_slong", 257, kTiffSLong},
                                           TypedCase{"compression_slong8", 259, kTiffSLong8},
                                           TypedCase{"strip_offsets_slong", 273, kTiffSLong},
                                           TypedCase{"strip_byte_counts_sshort", 279, kTiffSShort},
                                           TypedCase{"strip_byte_counts_sbyte", 279, kTiffSByte},
                                           TypedCase{"tile_width_sshort", 322, kTiffSShort},
                                           TypedCase{"tile_length_slong", 323, kTiffSLong},
                                           TypedCase{"tile_offsets_slong8", 324, kTiffSLong8},
                                           TypedCase{"tile_byte_counts_sbyte", 325, kTiffSByte}),
                         caseName<TypedCase>);

// A negative number makes libtiff refuse the file ("Incorrect value"): the
// check leaves it to the library, which refuses it before the picture is
// allocated.
TEST(NegativeNumber, IsLeftToTheLibrary)
{
    FreeImageSession session;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("negative.tif"));
    const QByteArray data = zlibStream(QByteArray(4096, '\0'));
    ASSERT_TRUE(writeAll(path, tiffFile(withField(tiffStrips(kSide, kSide, 3, 8, kDeflate, kRgb, kSide, {8},
                                                             {std::uint64_t(data.size())}),
                                                  field(256, kTiffSShort, {std::uint64_t(-1)})),
                                        data)));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const BoundedDecode d = boundedDecode(path, false);
    EXPECT_TRUE(d.refused()) << d;
}

// ------------------------------------------------------- the IPTC entry

void putBe16(QByteArray& b, std::uint32_t v)
{
    b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}

// A big-endian 2 x 2 grey TIFF file whose IPTC entry is the last of its
// directory (at byte 8): at byte 8 + 2 + 7 * 12.
QByteArray bigEndianWithIptc()
{
    QByteArray b("MM\x00\x2A", 4);
    putBe32(b, 8);
    putBe16(b, 8);
    const std::uint32_t entries[8][3] = {{256, 3, 2},   {257, 3, 2},   {258, 3, 8},  {259, 3, 1},
                                         {262, 3, 1},   {273, 4, 110}, {279, 4, 4}, {kIptc, 4, 0x1C020000}};
    for (const auto& e : entries) {
        putBe16(b, e[0]);
        putBe16(b, e[1]);
        putBe32(b, 1);
        if (e[1] == 3) {
            putBe16(b, e[2]);
            putBe16(b, 0);
        } else {
            putBe32(b, e[2]);
        }
    }
    putBe32(b, 0);
    return b + QByteArray("\x10\x20\x30\x40", 4);
}

// A little-endian 2 x 2 grey picture with an IPTC entry after `filler`
// entries of tags that name nothing (put before it, in tag order), and
// where that entry lies.
struct IptcFile {
    QByteArray bytes;
    long long entryAt;
};

IptcFile littleEndianWithIptc(bool big, unsigned filler)
{
    std::vector<TiffField> fields = tiffStrips(2, 2, 1, 8, 1, 1, 2, {tiffDataAt(big)}, {4});
    for (unsigned i = 0; i < filler; ++i)
        fields.push_back(field(28000 + i, kTiffShort, {0}));
    fields.push_back(field(kIptc, kTiffLong, {0x1C020000}));
    const QByteArray data("\x10\x20\x30\x40", 4);
    const std::uint64_t directoryAt = tiffDataAt(big) + 4;
    const std::uint64_t entryBytes = big ? 20 : 12;
    return {tiffFile(fields, data, big), static_cast<long long>(directoryAt + (big ? 8 : 2)
                                                                 + (fields.size() - 1) * entryBytes)};
}

struct IptcCase {
    std::string name;
    std::function<IptcFile()> file;
    bool judged; // whether the capacity check reads the directory at all
};

class IptcEntry : public ::testing::TestWithParam<IptcCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

// The loader hides the entry where it lies and reads the picture; the
// capacity check reads the same directory up to libtiff's limit.
TEST_P(IptcEntry, IsFoundWhereItLies)
{
    const IptcCase& c = GetParam();
    const IptcFile file = c.file();
    const QString path = m_dir.path(QStringLiteral("iptc.tif"));
    ASSERT_TRUE(writeAll(path, file.bytes));
    EXPECT_EQ(Vesk::ImageLibraryFile::iptcEntryOffset(path), file.entryAt);
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{});
    if (c.judged) {
        EXPECT_EQ(result.image.size(), cv::Size(2, 2)) << result.fileError.toStdString();
    } else {
        // libtiff gives up on a directory of more than 4096 entries.
        EXPECT_TRUE(result.image.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, IptcEntry,
    ::testing::Values(IptcCase{"little_endian", [] { return littleEndianWithIptc(false, 0); }, true},
                      IptcCase{"big_endian", [] { return IptcFile{bigEndianWithIptc(), 8 + 2 + 7 * 12}; }, true},
                      IptcCase{"bigtiff", [] { return littleEndianWithIptc(true, 0); }, true},
                      IptcCase{"after_5000_entries", [] { return littleEndianWithIptc(false, 5000); }, false}),
    caseName<IptcCase>);

// The capacity check, reading the directory with the 5000 entries, leaves
// it to libtiff, whatever the picture claims.
TEST(DirectoryOfManyEntries, IsLeftToTheLibrary)
{
    FreeImageSession session;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.tif"));
    std::vector<TiffField> fields = tiffStrips(kSide, kSide, 3, 8, kDeflate, kRgb, kSide, {8}, {20});
    for (unsigned i = 0; i < 5000; ++i)
        fields.push_back(field(28000 + i, kTiffShort, {0}));
    ASSERT_TRUE(writeAll(path, tiffFile(fields, QByteArray(20, '\0'))));
    EXPECT_EQ(Capacity::shortfall(path, FIF_TIFF), QString());
    const BoundedDecode d = boundedDecode(path, false);
    EXPECT_TRUE(d.refused()) << d;
}

} // namespace
