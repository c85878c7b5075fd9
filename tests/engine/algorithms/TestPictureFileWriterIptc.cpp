// A TIFF file's IPTC captions, keywords, by-line and copyright reach the
// JPEG file saved from it, as a JPEG file's do: whatever type and byte order
// the file's writer gave the block, and from TIFF files made of real photos
// with their own captions. A damaged block gives what was whole in it and
// nothing past it; a block longer than a JPEG segment holds comes whole,
// over several, and one more than a JPEG file's reader reads never costs
// the save. TIFF files saved still carry no IPTC block, which FreeImage's TIFF
// writer cuts short. Of a JPEG or TIFF source, other programs read in the
// saved JPEG file what they read in the source: its character set, its
// record version, its keywords in their order; and the file's other
// metadata is what the save writes without the block.

#include "algorithms/PictureFileWriter.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"
#include "ReadOnlyFile.h"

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

// 26 bytes, 34 x 30005, 28365 and 11: 1048572 bytes, within the megabyte
// read. Written after the record version (7 bytes), the headline of 28365
// bytes no longer fits the megabyte less the resource's header (12 bytes);
// the credit after it still does.
std::vector<Dataset> headlinePastASavedBlock()
{
    std::vector<Dataset> datasets = {{2, 25, "harbour"}, {2, 80, "Ann Smith"}};
    for (int i = 0; i < 34; ++i)
        datasets.push_back({2, 25, QByteArray(30000, char('a' + i % 26))});
    datasets.push_back({2, 105, QByteArray(28360, 'h')});
    datasets.push_back({2, 110, "credit"});
    return datasets;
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
    const std::vector<Dataset> pastTheBound = headlinePastASavedBlock();
    std::vector<Dataset> pastTheBoundWritten = pastTheBound;
    pastTheBoundWritten.erase(pastTheBoundWritten.end() - 2); // the headline
    return {
        {"caption_past_the_block", undefinedEntry(whole + QByteArray("\x1c\x02\x78\x00\x28", 5) + "cut"), two},
        {"block_past_the_end_of_the_file", pastTheFile, two},
        {"count_of_four_gigabytes", longs, two},
        {"extended_length_past_the_block",
         undefinedEntry(whole + extendedDataset(2, 120, 4, 0x7FFFFFFF, "cut") + dataset(2, 105, "lost")), two},
        {"header_cut_short", undefinedEntry(whole + QByteArray("\x1c\x02\x78", 3)), two},
        // More than a JPEG file's one segment holds: all of it, over two.
        {"more_than_a_jpeg_segment_holds",
         undefinedEntry(whole + dataset(2, 120, QByteArray(32000, 'c')) + dataset(2, 105, QByteArray(32000, 'h'))
                        + dataset(2, 115, QByteArray(2000, 's')) + dataset(2, 110, "credit")),
         {two[0], two[1], {2, 120, QByteArray(32000, 'c')}, {2, 105, QByteArray(32000, 'h')},
          {2, 115, QByteArray(2000, 's')}, {2, 110, "credit"}}},
        // A block within the bound that the standard's record version takes
        // past the run a JPEG file's reader reads: what fits, in order.
        {"more_than_a_jpeg_holds", undefinedEntry(blockOf(pastTheBound)), pastTheBoundWritten},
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
    // The blocks have no record version: the standard's comes first, then
    // the datasets in their order.
    std::vector<Dataset> expected = {{2, 0, QByteArray("\x00\x04", 2)}};
    expected.insert(expected.end(), c.whole.begin(), c.whole.end());
    EXPECT_EQ(jpegIptcDatasets(fileBytes(jpeg)), expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TiffSourceDamagedIptc, ::testing::ValuesIn(damagedCases()),
                         caseName<DamagedCase>);

// ------------------------------------------------- text in any language

enum class Source { Jpeg, Tiff };

struct TextCase {
    std::string name; // also the source file's name
    Source source;
    std::vector<Dataset> datasets;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

// The source file: a JPEG file with the block in its APP13 segment, or a
// TIFF file with it in an entry of 32-bit values of a big-endian file, as
// Photoshop writes it.
QByteArray sourceFile(Source source, const std::vector<Dataset>& datasets)
{
    return source == Source::Jpeg ? jpegWithDatasets(datasets) : tiffWithDatasets(datasets);
}

class SourceText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SourceText, ReadsInTheSavedJpegAsInTheSource)
{
    const TextCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QString::fromStdString(c.name) + (c.source == Source::Jpeg ? ".jpg" : ".tif"));
    ASSERT_TRUE(writeBytes(source, sourceFile(c.source, c.datasets)));
    const QString jpeg = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(saveWithMetadataOf(source, jpeg, PictureFormat::Jpeg, Vesk::MetadataCopy::ExifIntoJpegOnly));
    const ReadText said = readText(c.datasets);
    ASSERT_FALSE(said.caption.isEmpty());
    EXPECT_EQ(readJpegText(fileBytes(jpeg)), said);
    if (said.characterSet == utf8CharacterSet())
        expectUtf8Captions(fileBytes(jpeg));
}

// Latin-1 text without a character set, whose bytes stay as they were
// (the record version 2 is FreeImage's own too, which it always wrote).
std::vector<Dataset> latin1Caption()
{
    return {{2, 0, QByteArray("\x00\x02", 2)}, {2, 120, "Caf\xe9 au port"}, {2, 25, "caf\xe9"}};
}

std::vector<Dataset> keywordsWithoutCharacterSet()
{
    return {{2, 0, QByteArray("\x00\x04", 2)}, {2, 120, "Harbour"}, {2, 25, "cups"}, {2, 25, "colour"},
            {2, 25, "zebra"}};
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SourceText,
    ::testing::Values(TextCase{"jpeg_utf8_caption_and_keywords", Source::Jpeg, utf8CaptionDatasets()},
                      TextCase{"tiff_utf8_caption_and_keywords", Source::Tiff, utf8CaptionDatasets()},
                      TextCase{"jpeg_keywords_in_their_order", Source::Jpeg, keywordsWithoutCharacterSet()},
                      TextCase{"tiff_keywords_in_their_order", Source::Tiff, keywordsWithoutCharacterSet()},
                      // Guards: FreeImage's writer carried these as they were.
                      TextCase{"jpeg_latin1_caption_record_version_2", Source::Jpeg, latin1Caption()},
                      TextCase{"tiff_latin1_caption_record_version_2", Source::Tiff, latin1Caption()}),
    caseName<TextCase>);

// ------------------------------------------- more than one segment holds

struct LongBlockCase {
    std::string name; // also the source file's name
    Source source;
    std::vector<Dataset> datasets; // in the order a saved file has them
    int segments;                  // of the saved file
};

void PrintTo(const LongBlockCase& c, std::ostream* out)
{
    *out << c.name;
}

// The character set, the record version, a caption of 32767 bytes and a
// headline of `headline` bytes: 65506 bytes of datasets with 32714, the
// most one segment holds.
std::vector<Dataset> captionAndHeadline(int headline)
{
    return {{1, 90, utf8CharacterSet()},
            {2, 0, QByteArray("\x00\x04", 2)},
            {2, 120, QByteArray(32767, 'c')},
            {2, 105, QByteArray(headline, 'h')}};
}

class LongSourceIptc : public ::testing::TestWithParam<LongBlockCase> {};

// A block longer than a JPEG segment holds (a JPEG source's over several
// segments, as exiftool writes it) saved as the save node and the batch
// save it: every dataset in the saved file, in its order, over as many
// segments as it takes, read whole by other programs and by our reader.
TEST_P(LongSourceIptc, ReachesTheSavedJpegWholeAndInOrder)
{
    const LongBlockCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QString::fromStdString(c.name) + (c.source == Source::Jpeg ? ".jpg" : ".tif"));
    ASSERT_TRUE(writeBytes(source, sourceFile(c.source, c.datasets)));
    if (c.source == Source::Jpeg) {
        ASSERT_EQ(jpegIptcDatasets(fileBytes(source)), c.datasets);
    }
    const QString jpeg = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(saveWithMetadataOf(source, jpeg, PictureFormat::Jpeg, Vesk::MetadataCopy::ExifIntoJpegOnly));
    const QByteArray saved = fileBytes(jpeg);
    EXPECT_EQ(jpegIptcDatasets(saved), c.datasets);
    EXPECT_EQ(int(jpegApp13Segments(saved).size()), c.segments);
    const QByteArray block = Vesk::ImageLibraryFile::jpegIptcBlock(Platform::ReadOnlyFile::open(jpeg));
    EXPECT_EQ(block, blockOf(c.datasets));
    EXPECT_TRUE(loadFile(jpeg));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LongSourceIptc,
    ::testing::Values(
        // A caption of 30 KB and 40 keywords of 1 KB.
        LongBlockCase{"jpeg_long_caption_keywords_first", Source::Jpeg, longCaptionDatasets(true), 2},
        LongBlockCase{"jpeg_long_caption_caption_first", Source::Jpeg, longCaptionDatasets(false), 2},
        LongBlockCase{"tiff_long_caption_keywords_first", Source::Tiff, longCaptionDatasets(true), 2},
        LongBlockCase{"jpeg_a_byte_into_a_second_segment", Source::Jpeg, captionAndHeadline(32716), 2},
        // Guard: what one segment holds stays one segment.
        LongBlockCase{"jpeg_one_segment_full", Source::Jpeg, captionAndHeadline(32714), 1}),
    caseName<LongBlockCase>);

// ------------------------------------------------ what a save leaves out

struct LeftOutCase {
    std::string name; // also the source file's name
    Source source;
    std::vector<Dataset> datasets;
    QString leftOut; // how the outcome starts to name what the file lacks; empty: nothing
};

void PrintTo(const LeftOutCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<LeftOutCase> leftOutCases()
{
    const std::vector<Dataset> large = twoMegabyteDatasets();
    const qint64 bytes = blockOf(large).size();
    const qint64 bound = qint64(Vesk::ImageLibraryFile::kIptcBlockBound);
    const auto pastTheBound = [](qint64 past) {
        return QStringLiteral("the last %1 bytes of the source's IPTC block").arg(past);
    };
    return {
        // A JPEG file's megabyte is of its run of resources, the first 12
        // bytes the resource's header; a TIFF file's of its entry, whose
        // 32-bit values pad the block to a multiple of four.
        {"jpeg_source_of_two_megabytes", Source::Jpeg, large, pastTheBound(bytes - (bound - 12))},
        {"tiff_source_of_two_megabytes", Source::Tiff, large, pastTheBound((bytes + 3) / 4 * 4 - bound)},
        {"tiff_source_whose_headline_a_saved_block_cannot_hold", Source::Tiff, headlinePastASavedBlock(),
         QStringLiteral("a dataset of the IPTC block")},
        // Guard: more than a segment holds, but all of it is saved.
        {"jpeg_long_caption", Source::Jpeg, longCaptionDatasets(true), QString()},
    };
}

class IptcLeftOut : public ::testing::TestWithParam<LeftOutCase> {};

// The picture is saved with what was read and fits, and the outcome names
// what the file lacks.
TEST_P(IptcLeftOut, IsNamedByTheSave)
{
    const LeftOutCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QString::fromStdString(c.name) + (c.source == Source::Jpeg ? ".jpg" : ".tif"));
    ASSERT_TRUE(writeBytes(source, sourceFile(c.source, c.datasets)));
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("saved.jpg"));
    request.format = PictureFormat::Jpeg;
    request.metadataSources = source;
    request.metadata = Vesk::MetadataCopy::ExifIntoJpegOnly;
    const Vesk::PictureWriteOutcome outcome
        = Vesk::writePictureFile(cv::Mat(6, 10, CV_8UC3, cv::Scalar(40, 90, 160)), request);
    ASSERT_TRUE(outcome.written()) << outcome.error.toStdString();
    const std::vector<Dataset> saved = jpegIptcDatasets(fileBytes(request.path));
    ASSERT_FALSE(saved.empty());
    if (c.leftOut.isEmpty()) {
        EXPECT_EQ(outcome.metadataLeftOut, QStringList());
        EXPECT_EQ(saved, c.datasets);
        return;
    }
    ASSERT_EQ(outcome.metadataLeftOut.size(), 1) << outcome.metadataLeftOut.join(" | ").toStdString();
    EXPECT_TRUE(outcome.metadataLeftOut.front().startsWith(c.leftOut)) << outcome.metadataLeftOut.front().toStdString();
    // Fewer of the source's datasets (the record version may be the
    // save's own).
    const auto carried = [](const std::vector<Dataset>& datasets) {
        return std::count_if(datasets.begin(), datasets.end(), [](const Dataset& d) { return d.number != 0; });
    };
    EXPECT_LT(carried(saved), carried(c.datasets));
}

INSTANTIATE_TEST_SUITE_P(Blocks, IptcLeftOut, ::testing::ValuesIn(leftOutCases()), caseName<LeftOutCase>);

// A JPEG file's segments before its first scan, but its IPTC segments
// (APP13): each whole, marker and length included; the markers of all, in
// their order; where the scan starts.
struct JpegHeader {
    std::vector<QByteArray> segments;
    std::vector<unsigned> markers;
    int scanAt = -1;
};

JpegHeader jpegHeader(const QByteArray& file)
{
    JpegHeader header;
    for (int at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF;) {
        const unsigned marker = static_cast<unsigned char>(file[at + 1]);
        header.markers.push_back(marker);
        if (marker == 0xDA) {
            header.scanAt = at;
            break;
        }
        const int length = int(getNumber(file, at + 2, 2, true));
        if (marker != 0xED)
            header.segments.push_back(file.mid(at, 2 + length));
        at += 2 + length;
    }
    return header;
}

// Guard: a camera's JPEG file with its EXIF, XMP, profile and Photoshop
// segment (an odd record version, a caption of spaces), saved with a
// profile: every segment but the IPTC one, and the picture, are what the
// save writes of the same file without its Photoshop segment, and the IPTC
// segment lies where FreeImage's writer put its own, after the profile and
// before the XMP and EXIF segments.
TEST(SavedJpegIptc, LeavesTheOtherMetadataAsTheSaveWritesIt)
{
    const QByteArray camera = fileBytes(DataDir + QStringLiteral("/nikon_d100_400x266.jpg"));
    ASSERT_FALSE(jpegIptcDatasets(camera).empty());
    const JpegHeader cameraHeader = jpegHeader(camera);
    ASSERT_GT(cameraHeader.scanAt, 0);
    QByteArray withoutIptc = camera.left(2);
    for (const QByteArray& segment : cameraHeader.segments)
        withoutIptc += segment;
    withoutIptc += camera.mid(cameraHeader.scanAt);
    ASSERT_TRUE(jpegIptcDatasets(withoutIptc).empty());

    QTemporaryDir dir;
    const QString sourceWith = dir.filePath(QStringLiteral("camera.jpg"));
    const QString sourceWithout = dir.filePath(QStringLiteral("camera_without_iptc.jpg"));
    ASSERT_TRUE(writeBytes(sourceWith, camera));
    ASSERT_TRUE(writeBytes(sourceWithout, withoutIptc));
    const QByteArray profile = fileBytes(DataDir + QStringLiteral("/icc/AdobeRGB1998.icc"));
    ASSERT_FALSE(profile.isEmpty());
    const auto save = [&](const QString& source, const QString& path) {
        PictureFileRequest request;
        request.path = path;
        request.format = PictureFormat::Jpeg;
        request.profile = profile;
        request.metadataSources = source;
        request.metadata = Vesk::MetadataCopy::ExifIntoJpegOnly;
        return Vesk::writePictureFile(cv::Mat(6, 10, CV_8UC3, cv::Scalar(40, 90, 160)), request).written();
    };
    ASSERT_TRUE(save(sourceWith, dir.filePath(QStringLiteral("with.jpg"))));
    ASSERT_TRUE(save(sourceWithout, dir.filePath(QStringLiteral("without.jpg"))));
    const QByteArray with = fileBytes(dir.filePath(QStringLiteral("with.jpg")));
    const QByteArray without = fileBytes(dir.filePath(QStringLiteral("without.jpg")));

    const JpegHeader saved = jpegHeader(with);
    const JpegHeader expected = jpegHeader(without);
    ASSERT_GT(saved.scanAt, 0);
    ASSERT_GT(expected.scanAt, 0);
    EXPECT_EQ(saved.segments, expected.segments);
    EXPECT_EQ(with.mid(saved.scanAt), without.mid(expected.scanAt));
    const std::vector<unsigned> first = {0xE0, 0xE2, 0xED, 0xE1, 0xE1};
    ASSERT_GE(saved.markers.size(), first.size());
    EXPECT_EQ(std::vector<unsigned>(saved.markers.begin(), saved.markers.begin() + 5), first);
    EXPECT_EQ(valuesOf(jpegIptcDatasets(with), 120), valuesOf(jpegIptcDatasets(camera), 120));
}

} // namespace
