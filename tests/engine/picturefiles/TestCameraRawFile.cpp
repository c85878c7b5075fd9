// A camera raw file's preview read by LibRaw and decoded through the JPEG
// door, whatever its bytes: a preview whose stray byte or zero-length
// segment put a damaged EXIF block where the image library's JPEG reader
// parsed it, one without its end marker that claims 65500 x 65500 pixels
// (4 GB for a preview) are read without the block or refused with the
// reason, and the raw data still develops for a full load. A preview is
// turned once, by the last orientation its stream holds: LibRaw's own EXIF
// block in front of a preview that begins without one (the raw file's
// orientation), then the preview's own.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"
#include "KitDng.h"

#include "picturefiles/ImageFileLoader.h"

#include <FreeImage.h>

#include <opencv2/core.hpp>

#include <QByteArray>

#include <ostream>
#include <vector>

using namespace TestSupport;
namespace Files = ExifBlockFiles;
namespace Loader = Vesk::ImageFileLoader;

namespace {

// A kit DNG of 64 x 48 samples (56 x 40 as the raw decoder develops it),
// turned by `orientation`, whose 16 x 12 JPEG preview is `preview`.
QByteArray dng(const QByteArray& preview, std::uint16_t orientation = 1)
{
    RawTestKit::KitDngOptions o;
    o.width = 64;
    o.height = 48;
    o.colorMatrix = RawTestKit::srgbCameraMatrix();
    o.samples.assign(std::size_t(o.width) * std::size_t(o.height), 3000);
    o.jpegPreview.assign(preview.begin(), preview.end());
    o.previewWidth = 16;
    o.previewHeight = 12;
    o.orientation = orientation;
    const std::vector<std::uint8_t> bytes = RawTestKit::writeKitDng(o);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// -------------------------------------------- previews whatever their bytes

struct PreviewCase {
    const char* name;
    QByteArray (*preview)();
    const char* reason; // null: the preview reads, 16 x 12, without the damaged block
};

void PrintTo(const PreviewCase& c, std::ostream* out)
{
    *out << c.name;
}

const PreviewCase kPreviews[] = {
    // libjpeg passes the stray byte, and the library's reader met the block.
    {"stray_byte_then_a_damaged_block",
     [] {
         const QByteArray jpeg = Files::jpeg(16, 12);
         return jpeg.left(2) + QByteArray(1, '\0') + Files::app1(Files::damagedBlock()) + jpeg.mid(2);
     },
     nullptr},
    {"claims_65500_square_without_its_end_marker",
     [] {
         const QByteArray jpeg = Files::claimingSize(Files::jpeg(16, 12), 65500, 65500);
         return jpeg.left(jpeg.size() - 2);
     },
     "ends before its end-of-image marker"},
    {"damaged_block_behind_a_zero_length_segment",
     [] {
         const QByteArray zeroLength("\xFF\xE1\x00\x00", 4);
         return Files::afterStart(Files::jpeg(16, 12), zeroLength + Files::app1(Files::damagedBlock()));
     },
     "whose length is less than its length field"},
    {"claims_65500_square", [] { return Files::claimingSize(Files::jpeg(16, 12), 65500, 65500); }, "more than the"},
};

class RawPreviewDoor : public ::testing::TestWithParam<PreviewCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(RawPreviewDoor, ReadsWithoutTheBlockOrRefusesThePreview)
{
    const PreviewCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("preview.dng"));
    ASSERT_TRUE(writeAll(path, dng(c.preview())));
    const BoundedDecode preview = boundedDecode(path, true, 300);
    if (c.reason) {
        EXPECT_TRUE(preview.refused()) << preview;
        EXPECT_TRUE(preview.fileError.contains(QLatin1String("its JPEG preview cannot be read"))) << preview;
        EXPECT_TRUE(preview.fileError.contains(QLatin1String(c.reason))) << preview;
    } else {
        EXPECT_TRUE(preview.finished && preview.read) << preview;
        EXPECT_EQ(preview.size, cv::Size(16, 12)) << preview;
        // The block the picture carries is LibRaw's own, of the camera
        // (the preview does not begin with one), never the damaged one; the
        // main directory holds only the orientation the program read.
        const Bitmap bitmap(Loader::loadBitmap(path, true));
        ASSERT_TRUE(bitmap);
        FITAG* tag = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", &tag) && tag);
        const QByteArray block(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                               int(FreeImage_GetTagLength(tag)));
        EXPECT_FALSE(block.contains(Files::damagedBlock()));
        EXPECT_TRUE(block.contains(QByteArray("Brivane")));
        EXPECT_LE(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap.get()), 1u);
    }
    // The raw data develops as ever.
    const BoundedDecode full = boundedDecode(path, false, 300);
    EXPECT_TRUE(full.finished && full.read) << full;
    EXPECT_EQ(full.size, cv::Size(56, 40)) << full;
}

INSTANTIATE_TEST_SUITE_P(Previews, RawPreviewDoor, ::testing::ValuesIn(kPreviews), caseName<PreviewCase>);

// ------------------------------------------------------- turned once

// A block holding the orientation alone, as a SHORT.
QByteArray orientationBlock(std::uint16_t orientation)
{
    return Files::kSignature + Files::kBigEndianHeader
        + Files::directory({{0x0112, 3, 1, quint32(orientation) << 16}});
}

// A JFIF preview with the block after its JFIF segment (LibRaw then puts its
// own in front), or without one when `orientation` is 0.
QByteArray jfifPreview(std::uint16_t orientation)
{
    const QByteArray jpeg = Files::jpeg(16, 12);
    if (!orientation)
        return jpeg;
    const int tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return jpeg.left(tables) + Files::app1(orientationBlock(orientation)) + jpeg.mid(tables);
}

struct TurnCase {
    const char* name;
    std::uint16_t rawOrientation;
    std::uint16_t previewOrientation; // 0: the preview has no block
    int turn;                         // the one turn expected
};

void PrintTo(const TurnCase& c, std::ostream* out)
{
    *out << c.name;
}

const TurnCase kTurns[] = {
    {"both_3", 3, 3, 3},
    {"both_2", 2, 2, 2},
    {"both_4", 4, 4, 4},
    {"both_6", 6, 6, 6},
    {"raw_1_preview_3", 1, 3, 3},
    {"raw_3_preview_without_a_block", 3, 0, 3},
    {"raw_8_preview_without_a_block", 8, 0, 8},
};

// The 16 x 12 preview as stored, turned by `orientation` (1 to 8) with
// OpenCV.
cv::Mat turned(const cv::Mat& stored, int orientation)
{
    cv::Mat out;
    switch (orientation) {
    case 2: cv::flip(stored, out, 1); break;
    case 3: cv::rotate(stored, out, cv::ROTATE_180); break;
    case 4: cv::flip(stored, out, 0); break;
    case 6: cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE); break;
    case 8: cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: out = stored.clone(); break;
    }
    return out;
}

class RawPreviewTurn : public ::testing::TestWithParam<TurnCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(RawPreviewTurn, TurnedOnceByTheLastOrientation)
{
    const TurnCase& c = GetParam();
    const QString stored = m_dir.path(QStringLiteral("stored.jpg"));
    ASSERT_TRUE(writeAll(stored, Files::jpeg(16, 12)));
    Vesk::ImageFileDecodeOptions options;
    options.preview = true;
    const cv::Mat plain = Loader::decodeImageFile(stored, options).image;
    ASSERT_FALSE(plain.empty());

    const QString path = m_dir.path(QStringLiteral("turned.dng"));
    ASSERT_TRUE(writeAll(path, dng(jfifPreview(c.previewOrientation), c.rawOrientation)));
    const cv::Mat preview = Loader::decodeImageFile(path, options).image;
    ASSERT_FALSE(preview.empty());
    const cv::Mat expected = turned(plain, c.turn);
    ASSERT_EQ(preview.size(), expected.size());
    EXPECT_EQ(cv::norm(preview, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Orientations, RawPreviewTurn, ::testing::ValuesIn(kTurns), caseName<TurnCase>);

} // namespace
