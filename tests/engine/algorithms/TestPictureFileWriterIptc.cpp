// A TIFF file's IPTC captions, keywords, by-line and copyright reach the
// JPEG file saved from it, as a JPEG file's do: whatever type and byte order
// the file's writer gave the block, and from TIFF files made of real photos
// with their own captions. A damaged block gives what was whole in it and
// nothing past it; a block more than a JPEG file holds never costs the
// save. TIFF files saved still carry no IPTC block, which FreeImage's TIFF
// writer cuts short.

#include "algorithms/PictureFileWriter.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"
#include "CaseName.h"
#include "FileBytes.h"
#include "IptcFiles.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace IptcFiles;
using Vesk::FreeImageBitmap;
using Vesk::PictureFileRequest;
using Vesk::PictureFormat;

namespace {

const QString DataDir = QStringLiteral(BRIVANE_TEST_DATA_DIR);

FreeImageBitmap loadFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return FreeImageBitmap(FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0));
}

// Saves a small picture with the metadata of `source` to `path` in `format`.
bool saveWithMetadataOf(const QString& source, const QString& path, PictureFormat format,
                        Vesk::MetadataCopy copy = Vesk::MetadataCopy::Everything)
{
    PictureFileRequest request;
    request.path = path;
    request.format = format;
    request.metadataSources = source;
    request.metadata = copy;
    const Vesk::PictureWriteOutcome outcome = Vesk::writePictureFile(cv::Mat(6, 10, CV_8UC3, cv::Scalar(40, 90, 160)),
                                                                     request);
    EXPECT_TRUE(outcome.written()) << outcome.error.toStdString();
    return outcome.written();
}

struct SourceCase {
    std::string name;
    unsigned type;
    bool bigEndian;
    bool bigTiff;
    Vesk::MetadataCopy copy;
};

void PrintTo(const SourceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TiffSourceIptc : public ::testing::TestWithParam<SourceCase> {};

TEST_P(TiffSourceIptc, ReachesTheSavedJpegButNoSavedTiff)
{
    const SourceCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("captioned.tif"));
    ASSERT_TRUE(writeBytes(source, captionedTiff(c.type, c.bigEndian, c.bigTiff)));

    const QString jpeg = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(saveWithMetadataOf(source, jpeg, PictureFormat::Jpeg, c.copy));
    const FreeImageBitmap saved = loadFile(jpeg);
    expectCaptions(fileBytes(jpeg), saved.get());

    // The save node's and the batch's copy leaves it out of TIFF files.
    if (c.copy == Vesk::MetadataCopy::ExifIntoJpegOnly) {
        const QString tiff = dir.filePath(QStringLiteral("saved.tif"));
        ASSERT_TRUE(saveWithMetadataOf(source, tiff, PictureFormat::Tiff, c.copy));
        EXPECT_EQ(Vesk::ImageLibraryFile::iptcEntryOffset(tiff), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TiffSourceIptc,
    ::testing::Values(
        SourceCase{"undefined_little_endian", kUndefined, false, false, Vesk::MetadataCopy::ExifIntoJpegOnly},
        // Photoshop's: 32-bit values in a big-endian file.
        SourceCase{"long_big_endian", kLong, true, false, Vesk::MetadataCopy::ExifIntoJpegOnly},
        SourceCase{"byte_bigtiff", kByte, false, true, Vesk::MetadataCopy::ExifIntoJpegOnly},
        SourceCase{"long_little_endian_everything", kLong, false, false, Vesk::MetadataCopy::Everything}),
    caseName<SourceCase>);

// ------------------------------------------------------------ real photos

struct PhotoCase {
    std::string name;
    const char* photo;
    unsigned type;
};

void PrintTo(const PhotoCase& c, std::ostream* out)
{
    *out << c.name;
}

class PhotoTiffIptc : public ::testing::TestWithParam<PhotoCase> {};

// The picture saved from the TIFF file carries the IPTC tags and datasets
// the picture saved from the photo itself carries.
TEST_P(PhotoTiffIptc, ReachesTheSavedJpegAsThePhotosOwnDoes)
{
    const PhotoCase& c = GetParam();
    const QString photo = DataDir + QLatin1Char('/') + QLatin1String(c.photo);
    ASSERT_FALSE(jpegIptcDatasets(fileBytes(photo)).empty());
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("photo.tif"));
    // The photo's own IPTC block, as its APP13 segment holds it.
    ASSERT_TRUE(writeBytes(tiff, photoAsTiff(photo, c.type, blockOf(jpegIptcDatasets(fileBytes(photo))))));
    ASSERT_GE(Vesk::ImageLibraryFile::iptcEntryOffset(tiff), 0);

    const QString fromPhoto = dir.filePath(QStringLiteral("from_photo.jpg"));
    const QString fromTiff = dir.filePath(QStringLiteral("from_tiff.jpg"));
    ASSERT_TRUE(saveWithMetadataOf(photo, fromPhoto, PictureFormat::Jpeg));
    ASSERT_TRUE(saveWithMetadataOf(tiff, fromTiff, PictureFormat::Jpeg));
    const FreeImageBitmap expected = loadFile(fromPhoto);
    const FreeImageBitmap saved = loadFile(fromTiff);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(iptcTags(expected.get()).empty());
    EXPECT_EQ(iptcTags(saved.get()), iptcTags(expected.get()));
    EXPECT_EQ(jpegIptcDatasets(fileBytes(fromTiff)), jpegIptcDatasets(fileBytes(fromPhoto)));
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoTiffIptc,
                         ::testing::Values(PhotoCase{"kde_by_line_and_dates", "kde_FallenLeaf_2560x1600.jpg", kLong},
                                           PhotoCase{"nikon_caption", "nikon_d100_400x266.jpg", kUndefined}),
                         caseName<PhotoCase>);

// --------------------------------------------------------- damaged blocks

struct DamagedCase {
    std::string name;
    IptcEntry entry;
    std::vector<Dataset> whole; // of record 2, what the saved file carries
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

IptcEntry undefinedEntry(const QByteArray& block)
{
    IptcEntry entry;
    entry.block = block;
    return entry;
}

std::vector<DamagedCase> damagedCases()
{
    const std::vector<Dataset> two = {{2, 25, "harbour"}, {2, 80, "Ann Smith"}};
    const QByteArray whole = blockOf(two);
    IptcEntry pastTheFile = undefinedEntry(whole + dataset(2, 120, "Harbour at dusk").left(12));
    pastTheFile.count = 4000; // the file ends inside the caption
    IptcEntry longs = undefinedEntry(whole + QByteArray("\x1c\x02\x78\x00\x28", 5) + "cut");
    longs.type = kLong;
    longs.count = 0x40000000; // a block of four gigabytes
    return {
        {"caption_past_the_block", undefinedEntry(whole + QByteArray("\x1c\x02\x78\x00\x28", 5) + "cut"), two},
        {"block_past_the_end_of_the_file", pastTheFile, two},
        {"count_of_four_gigabytes", longs, two},
        {"extended_length_past_the_block",
         undefinedEntry(whole + extendedDataset(2, 120, 4, 0x7FFFFFFF, "cut") + dataset(2, 105, "lost")), two},
        {"header_cut_short", undefinedEntry(whole + QByteArray("\x1c\x02\x78", 3)), two},
        // More than a JPEG file's one segment holds: what fits, in order.
        {"more_than_a_jpeg_holds",
         undefinedEntry(whole + dataset(2, 120, QByteArray(32000, 'c')) + dataset(2, 105, QByteArray(32000, 'h'))
                        + dataset(2, 115, QByteArray(2000, 's')) + dataset(2, 110, "credit")),
         {two[0], two[1], {2, 120, QByteArray(32000, 'c')}, {2, 105, QByteArray(32000, 'h')}, {2, 110, "credit"}}},
    };
}

class TiffSourceDamagedIptc : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(TiffSourceDamagedIptc, GivesWhatWasWholeAndNothingPastIt)
{
    const DamagedCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("damaged.tif"));
    ASSERT_TRUE(writeBytes(source, tiffWithIptc(c.entry)));
    const QString jpeg = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(saveWithMetadataOf(source, jpeg, PictureFormat::Jpeg));
    std::vector<Dataset> written = jpegIptcDatasets(fileBytes(jpeg));
    // FreeImage writes a record version of its own, and the datasets in an
    // order of its own.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().number, 0u);
    written.erase(written.begin());
    std::vector<Dataset> expected = c.whole;
    const auto byNumber = [](const Dataset& a, const Dataset& b) {
        return a.number != b.number ? a.number < b.number : a.value < b.value;
    };
    std::sort(written.begin(), written.end(), byNumber);
    std::sort(expected.begin(), expected.end(), byNumber);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TiffSourceDamagedIptc, ::testing::ValuesIn(damagedCases()),
                         caseName<DamagedCase>);

} // namespace
