// The picture writer's files: FreeImage writes them through I/O functions
// of ours, which must give the very bytes FreeImage writes to a path, and
// must see every failed write. A disk that fills up anywhere in the file
// (from the first byte to the last), a write that fails with an I/O error,
// or a sync that fails: the save fails with the system's text for it, the
// earlier file stays byte for byte, and no temporary file is left. And a
// metadata source holding an EXIF block the library's reader cannot read
// safely, wherever its readers meet it, gives a saved picture without it.
// A JPEG file carries the picture's EXIF block whole in one segment, or
// not at all, and the outcome names what it left out; an ordinary block
// is written as the image library's JPEG writer wrote it.

#include "algorithms/PictureFileWriter.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageFileLoader.h"
#include "ExifBlock.h"
#include "ExifBlockFiles.h"
#include "FileBytes.h"
#include "IptcFiles.h"
#include "KitDng.h"
#include "SavedExif.h"
#include "SpecialFiles.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <opencv2/core.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using Vesk::FreeImageBitmap;
using Vesk::PictureFileRequest;
using Vesk::PictureFormat;
using Vesk::PictureWriteResult;

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A picture that compresses to something of a size: smooth gradients with
// noise of a fixed seed over them.
cv::Mat testPicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG noise(20240601);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = noise.uniform(0, 48);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>((x * 255 / width + n) & 255),
                                                    static_cast<uchar>((y * 255 / height + n) & 255),
                                                    static_cast<uchar>((x + y + 3 * n) & 255));
        }
    }
    return picture;
}

struct FormatCase {
    const char* name;
    PictureFormat format;
    bool sixteenBit;
    int flags;
    const char* ending;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each format the program writes, 16 bits where it takes them, with the
// flags the program's writers give it.
const FormatCase formatCases[] = {
    {"Jpeg", PictureFormat::Jpeg, false, JPEG_QUALITYSUPERB, ".jpg"},
    {"Png8", PictureFormat::Png, false, 0, ".png"},
    {"Png16", PictureFormat::Png, true, 0, ".png"},
    {"Bmp", PictureFormat::Bmp, false, 0, ".bmp"},
    {"Tiff8", PictureFormat::Tiff, false, 0, ".tif"},
    {"Tiff16", PictureFormat::Tiff, true, TIFF_NONE, ".tif"},
};

PictureFileRequest requestFor(const FormatCase& format, const QString& path)
{
    PictureFileRequest request;
    request.path = path;
    request.format = format.format;
    request.sixteenBit = format.sixteenBit;
    request.flags = format.flags;
    return request;
}

// The room and the failure lifted when a case ends.
struct DiskFailure {
    DiskFailure(qint64 room, int error, int syncError)
    {
        Vesk::setTemporaryFileRoomForTests(room, error);
        Vesk::setTemporaryFileSyncFailureForTests(syncError);
    }
    ~DiskFailure()
    {
        Vesk::setTemporaryFileRoomForTests(-1, ENOSPC);
        Vesk::setTemporaryFileSyncFailureForTests(0);
    }
    DiskFailure(const DiskFailure&) = delete;
    DiskFailure& operator=(const DiskFailure&) = delete;
};

// Where the disk fills up, from the size of the whole file.
struct RoomCase {
    const char* name;
    qint64 (*room)(qint64 fileSize);
    int error;
};

void PrintTo(const RoomCase& c, std::ostream* out)
{
    *out << c.name;
}

const RoomCase roomCases[] = {
    {"NoRoomAtAll", [](qint64) { return qint64(0); }, ENOSPC},
    {"RoomForAFewHundredBytes", [](qint64) { return qint64(300); }, ENOSPC},
    {"FullMidFile", [](qint64 size) { return size / 2; }, ENOSPC},
    {"OneByteShortOfTheEnd", [](qint64 size) { return size - 1; }, ENOSPC},
    {"InputOutputErrorMidFile", [](qint64 size) { return size / 3; }, EIO},
};

class PictureSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(elsewhere.isValid());
    }

    QTemporaryDir folder;    // the target's
    QTemporaryDir elsewhere; // the same picture written whole, for its size
    const cv::Mat picture = testPicture(320, 240);
    // The user's earlier file, about as large as a saved photo of this size,
    // with a head no picture format starts with.
    const QByteArray earlier = QByteArray(200000, 'e').replace(0, 5, "EARLY");
};

class PictureOnAFullDisk : public PictureSave,
                           public ::testing::WithParamInterface<std::tuple<FormatCase, RoomCase>> {};

std::string fullDiskName(const ::testing::TestParamInfo<std::tuple<FormatCase, RoomCase>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class PictureFormats : public PictureSave, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

TEST_P(PictureOnAFullDisk, FailsAndKeepsTheEarlierFile)
{
    const FormatCase& format = std::get<0>(GetParam());
    const RoomCase& room = std::get<1>(GetParam());
    const QString whole = elsewhere.filePath(QStringLiteral("whole") + format.ending);
    ASSERT_TRUE(Vesk::writePictureFile(picture, requestFor(format, whole)).written());
    const qint64 size = QFileInfo(whole).size();
    ASSERT_GT(size, 1000);

    const QString target = folder.filePath(QStringLiteral("picture") + format.ending);
    ASSERT_TRUE(writeBytes(target, earlier));
    Vesk::PictureWriteOutcome outcome;
    {
        DiskFailure failure(room.room(size), room.error, 0);
        outcome = Vesk::writePictureFile(picture, requestFor(format, target));
    }
    EXPECT_EQ(outcome.result, PictureWriteResult::NotWritten);
    EXPECT_EQ(outcome.error, systemText(room.error));
    EXPECT_TRUE(fileBytes(target) == earlier) << "the earlier file changed";
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("picture") + format.ending});

    // The same save with room enough replaces it.
    EXPECT_TRUE(Vesk::writePictureFile(picture, requestFor(format, target)).written());
    EXPECT_EQ(fileBytes(target), fileBytes(whole));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureOnAFullDisk,
                         ::testing::Combine(::testing::ValuesIn(formatCases), ::testing::ValuesIn(roomCases)),
                         fullDiskName);

// The whole file was written, but the disk does not take it for good.
TEST_P(PictureFormats, AFailedSyncKeepsTheEarlierFile)
{
    const QString target = folder.filePath(QStringLiteral("picture") + GetParam().ending);
    ASSERT_TRUE(writeBytes(target, earlier));
    Vesk::PictureWriteOutcome outcome;
    {
        DiskFailure failure(-1, 0, EIO);
        outcome = Vesk::writePictureFile(picture, requestFor(GetParam(), target));
    }
    EXPECT_EQ(outcome.result, PictureWriteResult::NotWritten);
    EXPECT_EQ(outcome.error, systemText(EIO));
    EXPECT_TRUE(fileBytes(target) == earlier);
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("picture") + GetParam().ending});
}

// What FreeImage writes through our functions is what it writes to a path
// itself, byte for byte (TIFF's writer seeks back into its header), and it
// reads back as the picture it was.
TEST_P(PictureFormats, WritesWhatFreeImageWritesToAPath)
{
    const FormatCase& format = GetParam();
    const int width = picture.cols;
    const int height = picture.rows;
    FreeImageBitmap bitmap(format.sixteenBit ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                             : FreeImage_Allocate(width, height, 24));
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const cv::Vec3b& bgr = picture.at<cv::Vec3b>(y, x);
            if (format.sixteenBit) {
                auto* out = reinterpret_cast<FIRGB16*>(line) + x;
                out->red = WORD(bgr[2] * 257);
                out->green = WORD(bgr[1] * 257);
                out->blue = WORD(bgr[0] * 257);
            } else {
                line[3 * x + FI_RGBA_BLUE] = bgr[0];
                line[3 * x + FI_RGBA_GREEN] = bgr[1];
                line[3 * x + FI_RGBA_RED] = bgr[2];
            }
        }
    }
    const QString ours = folder.filePath(QStringLiteral("ours") + format.ending);
    const QString byPath = folder.filePath(QStringLiteral("by-path") + format.ending);
    ASSERT_TRUE(Vesk::writePictureFile(bitmap.get(), requestFor(format, ours)).written());
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(QFile::encodeName(byPath).constData());
    ASSERT_TRUE(FreeImage_Save(fif, bitmap.get(), QFile::encodeName(byPath).constData(), format.flags));
    const QByteArray written = fileBytes(ours);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written == fileBytes(byPath)) << "the files differ";

    const FreeImageBitmap loaded(FreeImage_Load(fif, QFile::encodeName(ours).constData(), 0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FreeImage_GetWidth(loaded.get()), unsigned(width));
    EXPECT_EQ(FreeImage_GetHeight(loaded.get()), unsigned(height));
    EXPECT_EQ(FreeImage_GetImageType(loaded.get()), FreeImage_GetImageType(bitmap.get()));
    if (format.format != PictureFormat::Jpeg) {
        // Lossless: every row as it was.
        const size_t row = size_t(width) * (format.sixteenBit ? 6 : 3);
        for (int y = 0; y < height; ++y) {
            const BYTE* back = FreeImage_GetScanLine(loaded.get(), y);
            ASSERT_EQ(std::memcmp(back, FreeImage_GetScanLine(bitmap.get(), y), row), 0) << "row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormats, ::testing::ValuesIn(formatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

namespace {

// Makes a folder the current one while it lives: profile files are read
// from the current folder.
struct InFolder {
    explicit InFolder(const QString& path) : previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(previous); }
    QString previous;
};

// A named pipe where a profile file or the metadata's source should be is
// none, at once: no writer is waited for, and the picture is written.
TEST(PictureFileWriterPipes, AProfileFileThatIsAPipeReadsAsNone)
{
    QTemporaryDir dir;
    InFolder in(dir.path());
    const QString pipe = dir.filePath(QStringLiteral("AdobeRGB.icc"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    QByteArray profile = "unread";
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(
        pipe, [&] { profile = Vesk::readProfileFile(QStringLiteral("AdobeRGB.icc")); }));
    EXPECT_TRUE(profile.isEmpty());
}

TEST(PictureFileWriterPipes, AMetadataSourceThatIsAPipeGivesNoMetadata)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("source.jpg"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("out.png"));
    request.format = PictureFormat::Png;
    request.metadataSources = pipe;
    Vesk::PictureWriteOutcome outcome;
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(
        pipe, [&] { outcome = Vesk::writePictureFile(testPicture(16, 8), request); }));
    EXPECT_TRUE(outcome.written()) << outcome.error.toStdString();
}

// A TIFF source with an IPTC caption, as FreeImage writes it: FreeImage's
// TIFF reader reads four times the block, past its end, and copied what it
// found there into the saved JPEG. The source's other metadata still comes.
// (FreeImage's TIFF writer stores the first quarter of the block: the record
// version and the start of the caption's header, whose length runs past
// the block; the version is all that is whole.)
TEST(PictureFileWriterMetadata, ATiffSourceGivesNoIptcReadPastItsBlock)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.tif"));
    {
        Vesk::FreeImageBitmap bitmap(FreeImage_Allocate(8, 8, 24));
        ASSERT_TRUE(bitmap);
        const char caption[] = "Harbour at dusk, three exposures";
        FITAG* tag = FreeImage_CreateTag();
        FreeImage_SetTagKey(tag, "Caption-Abstract");
        FreeImage_SetTagID(tag, 0x0278);
        FreeImage_SetTagType(tag, FIDT_ASCII);
        FreeImage_SetTagLength(tag, sizeof caption);
        FreeImage_SetTagCount(tag, sizeof caption);
        FreeImage_SetTagValue(tag, caption);
        FreeImage_SetMetadata(FIMD_IPTC, bitmap.get(), "Caption-Abstract", tag);
        FreeImage_DeleteTag(tag);
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), "Comment", "kept");
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap.get(), QFile::encodeName(source).constData(), 0));
    }
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("out.jpg"));
    request.format = PictureFormat::Jpeg;
    request.metadataSources = source;
    const Vesk::PictureWriteOutcome outcome = Vesk::writePictureFile(testPicture(16, 8), request);
    ASSERT_TRUE(outcome.written()) << outcome.error.toStdString();
    Vesk::FreeImageBitmap saved(FreeImage_Load(FIF_JPEG, QFile::encodeName(request.path).constData(), 0));
    ASSERT_TRUE(saved);
    FITAG* caption = nullptr;
    EXPECT_FALSE(FreeImage_GetMetadata(FIMD_IPTC, saved.get(), "Caption-Abstract", &caption));
    EXPECT_LE(FreeImage_GetMetadataCount(FIMD_IPTC, saved.get()), 1u);
    const std::vector<IptcFiles::Dataset> written = IptcFiles::jpegIptcDatasets(fileBytes(request.path));
    for (const IptcFiles::Dataset& dataset : written)
        EXPECT_EQ(dataset.number, 0u) << dataset; // the record version
}

// A save's metadata source whose EXIF block the image library's reader
// cannot read safely, met where its readers meet blocks: between the scans
// of a progressive JPEG file or after its last scan, in the thumbnail of a
// whole block, in a WebP file's EXIF chunk. Each ended the program while the
// save copied the source's metadata; the picture is now saved without the
// damaged block, and a whole block around it still gives the saved file the
// camera's make. The guards: a whole block in those places is copied as it
// always was, and a camera raw file's JPEG preview.
struct ExifSourceCase {
    const char* name;
    const char* file; // the source's name; its content decides how it is read
    QByteArray (*bytes)();
    bool makeCopied;
};

void PrintTo(const ExifSourceCase& c, std::ostream* out)
{
    *out << c.name;
}

QByteArray dngWithPreview(const QByteArray& preview)
{
    const std::vector<std::uint8_t> bytes
        = RawTestKit::kitDngWithPreview(std::vector<std::uint8_t>(preview.begin(), preview.end()));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

namespace Files = ExifBlockFiles;

const ExifSourceCase kExifSources[] = {
    {"progressive_block_between_scans", "between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::damagedBlock())); }, false},
    {"progressive_block_after_the_last_scan", "after.jpg",
     [] { return Files::beforeEnd(Files::jpeg(16, 12, true), Files::app1(Files::damagedBlock())); }, false},
    {"thumbnail_carries_the_block", "thumbnail.jpg",
     [] { return Files::jpegWithBlock(Files::blockWithThumbnailBlock(Files::damagedBlock())); }, true},
    {"webp_exif_chunk", "chunk.webp", [] { return Files::webpWithExifChunk(Files::damagedBlock()); }, false},
    {"guard_progressive_whole_block_between_scans", "whole between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }, true},
    {"guard_progressive_whole_block_after_the_last_scan", "whole after.jpg",
     [] { return Files::beforeEnd(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }, true},
    {"guard_webp_whole_exif_chunk", "whole chunk.webp", [] { return Files::webpWithExifChunk(Files::wholeBlock()); },
     true},
    // The save reads a camera raw source's header alone, which the library's
    // raw reader gives without the preview's metadata: it never met the
    // block there.
    {"guard_raw_preview_carries_the_block", "preview.dng",
     [] { return dngWithPreview(Files::jpegWithBlock(Files::damagedBlock())); }, false},
};

class PictureFileWriterExifSource : public ::testing::TestWithParam<ExifSourceCase> {};

// Writes `bytes` as the source `name` in `dir` and saves a 16 x 12 picture
// as "out.jpg" there with that source's metadata; the saved file's path, or
// an empty one when either failed.
QString savedWithMetadataOf(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString source = dir.filePath(QString::fromLatin1(name));
    QFile file(source);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    file.close();
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("out.jpg"));
    request.format = PictureFormat::Jpeg;
    request.metadataSources = source;
    const Vesk::PictureWriteOutcome outcome = Vesk::writePictureFile(testPicture(16, 12), request);
    return outcome.written() ? request.path : QString();
}

TEST_P(PictureFileWriterExifSource, SavesWithoutTheDamagedBlock)
{
    const ExifSourceCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = savedWithMetadataOf(dir, c.file, c.bytes());
    ASSERT_FALSE(path.isEmpty());
    const SavedExif saved = savedExif(path);
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(saved.make, c.makeCopied ? QStringLiteral("Brivane Kit") : QString());
}

INSTANTIATE_TEST_SUITE_P(Sources, PictureFileWriterExifSource, ::testing::ValuesIn(kExifSources),
                         [](const auto& info) { return std::string(info.param.name); });

// The payloads of the file's APP1 segments before its first scan but the
// XMP packet's: the EXIF block's segment, and whatever else a writer put
// there (the rest of a block it cut in two).
std::vector<QByteArray> exifSegmentPayloads(const QByteArray& file)
{
    std::vector<QByteArray> payloads;
    for (int at = 2; at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF;) {
        const unsigned marker = static_cast<unsigned char>(file[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const int length = (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
        const QByteArray payload = file.mid(at + 4, length - 2);
        if (marker == 0xE1 && !payload.startsWith("http://ns.adobe.com/xap/1.0/"))
            payloads.push_back(payload);
        at += 2 + length;
    }
    return payloads;
}

// "Exif\0\0" and a TIFF structure of `bytes` bytes in all, whose one entry,
// IFD0's ImageDescription, holds a text that fills the rest. The text lies
// last: a block cut short loses it (exiftool: "Bad offset for IFD0
// ImageDescription").
QByteArray describedBlock(int bytes)
{
    const int head = Files::kSignature.size() + Files::kBigEndianHeader.size() + Files::directoryBytes(1);
    const quint32 text = quint32(bytes - head);
    const quint32 textAt = quint32(head - Files::kSignature.size());
    QByteArray description(int(text) - 1, 'd');
    description.replace(0, 21, "Harbour at dusk, HDR ").append('\0');
    return Files::kSignature + Files::kBigEndianHeader + Files::directory({{0x010E, 2, text, textAt}})
        + description;
}

std::vector<BYTE> bytesOf(const QByteArray& block)
{
    return std::vector<BYTE>(block.begin(), block.end());
}

// The EXIF block of a camera photo of the test data, as its APP1 segment
// holds it.
QByteArray photoBlock(const char* name)
{
    return Files::exifBlockOf(fileBytes(QStringLiteral(BRIVANE_TEST_DATA_DIR "/") + QLatin1String(name)));
}

// How much of a block's TIFF structure the first of the segments exiftool
// splits it over holds: a whole segment, less the signature it repeats in
// each.
constexpr int kFirstSegmentTiff = 65533 - 6;

// The numbers of a big-endian block's TIFF structure (both photos' are),
// at `at` of it.
quint16 tiffShort(const QByteArray& block, int at)
{
    return qFromBigEndian<quint16>(block.constData() + Files::kSignature.size() + at);
}

quint32 tiffLong(const QByteArray& block, int at)
{
    return qFromBigEndian<quint32>(block.constData() + Files::kSignature.size() + at);
}

// Where the value field of the entry of `tag` of the IFD at `ifd` lies in
// the TIFF structure; -1 without one.
int valueFieldOf(const QByteArray& block, quint32 ifd, quint16 tag)
{
    for (int i = 0; i < tiffShort(block, int(ifd)); ++i) {
        const int entry = int(ifd) + 2 + 12 * i;
        if (tiffShort(block, entry) == tag)
            return entry + 8;
    }
    return -1;
}

// The IFD the entry of `tag` of the IFD at `ifd` points to.
quint32 subIfdOf(const QByteArray& block, quint32 ifd, quint16 tag)
{
    const int field = valueFieldOf(block, ifd, tag);
    return field < 0 ? 0 : tiffLong(block, field);
}

// `block` with the `bytes` bytes at `from` of its TIFF structure (an IFD, a
// value) moved past what the first of exiftool's segments holds, and the
// value field at `field` pointing there. What lies between is filled with
// bytes that are not zeros, as a long text or maker note fills it (zeros
// the save's fit to the picture drops from the block's end).
QByteArray movedPastTheFirstSegment(QByteArray block, int field, int from, int bytes)
{
    if (field < 0 || from <= 0 || bytes <= 0)
        return QByteArray();
    const int past = kFirstSegmentTiff + 64;
    const QByteArray moved = block.mid(Files::kSignature.size() + from, bytes);
    block.append(QByteArray(Files::kSignature.size() + past - block.size(), 'f'));
    block.append(moved);
    qToBigEndian(quint32(past), block.data() + Files::kSignature.size() + field);
    return block;
}

// An IFD's table, its link included, in bytes.
int ifdBytes(const QByteArray& block, quint32 ifd)
{
    return Files::directoryBytes(tiffShort(block, int(ifd)));
}

// The iPhone photo's block with its GPS IFD past the first segment.
QByteArray gpsDirectoryPastTheFirstSegment()
{
    const QByteArray block = photoBlock("iphone_orientation6_48x48.jpg");
    const quint32 gps = subIfdOf(block, tiffLong(block, 4), 0x8825);
    return movedPastTheFirstSegment(block, valueFieldOf(block, tiffLong(block, 4), 0x8825), int(gps),
                                    ifdBytes(block, gps));
}

// ... its GPS IFD in it, but GPSAltitude's value (a RATIONAL) past it.
QByteArray gpsAltitudePastTheFirstSegment()
{
    const QByteArray block = photoBlock("iphone_orientation6_48x48.jpg");
    const int field = valueFieldOf(block, subIfdOf(block, tiffLong(block, 4), 0x8825), 0x0006);
    return movedPastTheFirstSegment(block, field, field < 0 ? -1 : int(tiffLong(block, field)), 8);
}

// The Nikon photo's block with its Exif IFD past the first segment.
QByteArray exifDirectoryPastTheFirstSegment()
{
    const QByteArray block = photoBlock("nikon_d100_400x266.jpg");
    const quint32 exif = subIfdOf(block, tiffLong(block, 4), 0x8769);
    return movedPastTheFirstSegment(block, valueFieldOf(block, tiffLong(block, 4), 0x8769), int(exif),
                                    ifdBytes(block, exif));
}

// ... with its interoperability IFD past it.
QByteArray interopDirectoryPastTheFirstSegment()
{
    const QByteArray block = photoBlock("nikon_d100_400x266.jpg");
    const quint32 exif = subIfdOf(block, tiffLong(block, 4), 0x8769);
    const quint32 interop = subIfdOf(block, exif, 0xA005);
    return movedPastTheFirstSegment(block, valueFieldOf(block, exif, 0xA005), int(interop),
                                    ifdBytes(block, interop));
}

// A JPEG file (16 x 12) with `block` over two APP1 segments, as exiftool
// writes a block of more than a segment: each segment with the signature,
// the first one full.
QByteArray jpegWithBlockSplitInTwo(const QByteArray& block)
{
    const QByteArray tiff = block.mid(Files::kSignature.size());
    if (tiff.size() <= kFirstSegmentTiff)
        return QByteArray();
    return Files::afterStart(Files::jpeg(16, 12), Files::app1(Files::kSignature + tiff.left(kFirstSegmentTiff))
                                                      + Files::app1(Files::kSignature + tiff.mid(kFirstSegmentTiff)));
}

enum class ExifSource { JpegFile, JpegFileSplitInTwo, WebpFile, Bitmap };

struct SavedExifCase {
    const char* name;
    ExifSource source;
    QByteArray (*block)();
    // What the outcome names as left out, which the file then lacks; none:
    // the block is saved whole.
    const char* leftOut;
};

void PrintTo(const SavedExifCase& c, std::ostream* out)
{
    *out << c.name;
}

const SavedExifCase kSavedExifCases[] = {
    // The largest block the library's writer wrote in one segment.
    {"jpeg_source_65504_bytes", ExifSource::JpegFile, [] { return describedBlock(65504); }, nullptr},
    // The library's writer cut these after 65504 bytes, over two segments.
    {"jpeg_source_65505_bytes", ExifSource::JpegFile, [] { return describedBlock(65505); }, nullptr},
    {"jpeg_source_65533_bytes_the_most_a_segment_holds", ExifSource::JpegFile, [] { return describedBlock(65533); },
     nullptr},
    {"webp_source_65520_bytes", ExifSource::WebpFile, [] { return describedBlock(65520); }, nullptr},
    // No segment holds these whole (a WebP file's chunk holds any length).
    {"bitmap_65534_bytes", ExifSource::Bitmap, [] { return describedBlock(65534); }, "the EXIF block of 65534 bytes"},
    {"bitmap_a_megabyte", ExifSource::Bitmap, [] { return describedBlock(1 << 20); },
     "the EXIF block of 1048576 bytes"},
    {"bitmap_without_the_signature", ExifSource::Bitmap, [] { return describedBlock(2000).mid(6); },
     "the EXIF block, which does not start with the EXIF signature"},
    // The loader reads the first of the segments exiftool split a block
    // over: a camera photo's block with what it points to past the cut.
    // Saved as if whole, readers found nothing there ("Bad offset for GPS
    // GPSAltitude") and the log said nothing.
    {"gps_directory_past_the_first_segment", ExifSource::JpegFileSplitInTwo, gpsDirectoryPastTheFirstSegment,
     "the EXIF block of 65533 bytes, whose GPS directory lies past the block's end"},
    {"gps_altitude_past_the_first_segment", ExifSource::JpegFileSplitInTwo, gpsAltitudePastTheFirstSegment,
     "the EXIF block of 65533 bytes, whose GPS directory has the value of its tag 0x0006 past the block's end"},
    {"exif_directory_past_the_first_segment", ExifSource::JpegFileSplitInTwo, exifDirectoryPastTheFirstSegment,
     "the EXIF block of 65533 bytes, whose Exif directory lies past the block's end"},
    {"interoperability_directory_past_the_first_segment", ExifSource::JpegFileSplitInTwo,
     interopDirectoryPastTheFirstSegment,
     "the EXIF block of 65533 bytes, whose interoperability directory lies past the block's end"},
    // A bitmap's block whose first directory claims 65535 entries in a few
    // dozen bytes (the loader gives none such to a picture).
    {"bitmap_first_directory_past_its_end", ExifSource::Bitmap, [] { return QByteArray(Files::damagedBlock()); },
     "the EXIF block of 40 bytes, whose first directory (IFD0) lies past the block's end"},
    {"bitmap_without_a_tiff_header", ExifSource::Bitmap,
     [] { return describedBlock(2000).replace(6, 2, "XX"); },
     "the EXIF block of 2000 bytes, which does not hold a TIFF header and a first directory offset within it"},
};

class SavedExifBlock : public ::testing::TestWithParam<SavedExifCase> {};

TEST_P(SavedExifBlock, IsWholeInOneSegmentOrNamedAsLeftOut)
{
    const SavedExifCase& c = GetParam();
    const QByteArray block = c.block();
    QTemporaryDir dir;
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("saved.jpg"));
    request.format = PictureFormat::Jpeg;
    Vesk::PictureWriteOutcome outcome;
    if (c.source == ExifSource::Bitmap) {
        FreeImageBitmap bitmap(FreeImage_Allocate(16, 12, 24));
        ASSERT_TRUE(bitmap);
        ExifBlock::attach(bitmap.get(), bytesOf(block));
        outcome = Vesk::writePictureFile(bitmap.get(), request);
        // The caller's bitmap keeps its block.
        FITAG* kept = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", &kept) && kept);
        EXPECT_EQ(FreeImage_GetTagLength(kept), DWORD(block.size()));
    } else {
        const bool webp = c.source == ExifSource::WebpFile;
        const QString source = dir.filePath(webp ? QStringLiteral("source.webp") : QStringLiteral("source.jpg"));
        const QByteArray file = webp ? Files::webpWithExifChunk(block)
            : c.source == ExifSource::JpegFileSplitInTwo ? jpegWithBlockSplitInTwo(block)
                                                         : Files::jpegWithBlock(block);
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(writeBytes(source, file));
        request.metadataSources = source;
        outcome = Vesk::writePictureFile(testPicture(16, 12), request);
    }
    ASSERT_TRUE(outcome.written()) << outcome.error.toStdString();
    const std::vector<QByteArray> saved = exifSegmentPayloads(fileBytes(request.path));
    if (!c.leftOut) {
        // The block needs none of the save's edits: no size, no thumbnail,
        // no orientation.
        ASSERT_EQ(saved.size(), 1u) << "EXIF segments";
        EXPECT_EQ(saved.front().size(), block.size());
        EXPECT_TRUE(saved.front() == block) << "the block differs";
        EXPECT_EQ(outcome.metadataLeftOut, QStringList());
        // The program's own reader takes the saved block back whole.
        const FreeImageBitmap reread(Vesk::ImageFileLoader::loadBitmap(request.path, false));
        ASSERT_TRUE(reread);
        FITAG* raw = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_RAW, reread.get(), "ExifRaw", &raw) && raw);
        EXPECT_TRUE(QByteArray(static_cast<const char*>(FreeImage_GetTagValue(raw)), int(FreeImage_GetTagLength(raw)))
                    == block)
            << "the block read back differs";
        return;
    }
    EXPECT_EQ(saved.size(), 0u) << "EXIF segments";
    ASSERT_EQ(outcome.metadataLeftOut.size(), 1);
    EXPECT_TRUE(outcome.metadataLeftOut.front().startsWith(QLatin1String(c.leftOut)))
        << outcome.metadataLeftOut.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Blocks, SavedExifBlock, ::testing::ValuesIn(kSavedExifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Guard: a bitmap with an ordinary block, a comment, an XMP packet and a
// profile is saved byte for byte as the image library's JPEG writer writes
// the same bitmap itself, its EXIF segment where that writer puts it.
struct LibraryExifCase {
    const char* name;
    QByteArray (*block)();
};

void PrintTo(const LibraryExifCase& c, std::ostream* out)
{
    *out << c.name;
}

// The EXIF block of the camera photo of the test data, with its thumbnail.
QByteArray cameraBlock()
{
    return photoBlock("nikon_d100_400x266.jpg");
}

const LibraryExifCase kLibraryExifCases[] = {
    {"camera_block", cameraBlock},
    {"orientation_block", [] { return QByteArray(ExifBlockFiles::wholeBlock()); }},
    {"65504_bytes", [] { return describedBlock(65504); }},
};

class SavedExifAsTheLibraryWroteIt : public ::testing::TestWithParam<LibraryExifCase> {};

TEST_P(SavedExifAsTheLibraryWroteIt, ByteForByte)
{
    const QByteArray block = GetParam().block();
    ASSERT_GT(block.size(), 6);
    const QByteArray profile = fileBytes(QStringLiteral(BRIVANE_TEST_DATA_DIR "/icc/AdobeRGB1998.icc"));
    ASSERT_FALSE(profile.isEmpty());
    FreeImageBitmap bitmap(FreeImage_Allocate(40, 30, 24));
    ASSERT_TRUE(bitmap);
    ExifBlock::attach(bitmap.get(), bytesOf(block));
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), "Comment", "three exposures");
    const char xmp[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>Harbour</dc:title></x:xmpmeta>";
    FreeImage_SetMetadataKeyValue(FIMD_XMP, bitmap.get(), "XMLPacket", xmp);
    QTemporaryDir dir;
    PictureFileRequest request;
    request.path = dir.filePath(QStringLiteral("saved.jpg"));
    request.format = PictureFormat::Jpeg;
    request.flags = JPEG_QUALITYGOOD;
    request.profile = profile;
    const Vesk::PictureWriteOutcome outcome = Vesk::writePictureFile(bitmap.get(), request);
    ASSERT_TRUE(outcome.written()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.metadataLeftOut, QStringList());

    // The bitmap as the save left it (its profile, its block fitted to it).
    FIMEMORY* memory = FreeImage_OpenMemory();
    ASSERT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory, request.flags));
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    const QByteArray expected(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    ASSERT_EQ(exifSegmentPayloads(expected).size(), 1u);
    EXPECT_TRUE(fileBytes(request.path) == expected) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(Blocks, SavedExifAsTheLibraryWroteIt, ::testing::ValuesIn(kLibraryExifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The saved picture's orientation: the loader turned the source's picture
// upright by the orientation it read (a JPEG file's, a WebP file's in either
// form of its EXIF chunk), so the saved block says 1, written as its entry's
// own type; a value that names no turn (9, a LONG 0), over pixels the loader
// left as they were, is 1 in the saved file too, as the library's reader
// made it. Before, a LONG kept "Rotate 90 CW" over unturned pixels, a WebP
// file's 6 stayed over unturned pixels and a TIFF-first chunk was not read.
QByteArray bigEndianBlock(quint32 type, quint32 field)
{
    return Files::kSignature + Files::kBigEndianHeader + Files::directory({{0x0112, type, 1, field}});
}

// The first value of IFD0's Orientation entry of a big-endian EXIF block,
// as its type stores it; -1 without one.
long long orientationIn(const QByteArray& block)
{
    const auto u16 = [&](int at) { return (uchar(block[at]) << 8) | uchar(block[at + 1]); };
    if (!block.startsWith(Files::kSignature) || block.mid(6, 4) != QByteArray("MM\0*", 4) || block.size() < 16)
        return -1;
    const int first = 6 + int(qFromBigEndian<quint32>(block.constData() + 10));
    for (int i = 0; first + 2 + 12 * (i + 1) <= block.size() && i < u16(first); ++i) {
        const int entry = first + 2 + 12 * i;
        if (u16(entry) != 0x0112)
            continue;
        return u16(entry + 2) == 4 ? (long long)qFromBigEndian<quint32>(block.constData() + entry + 8)
                                   : (long long)u16(entry + 8);
    }
    return -1;
}

struct OrientationCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
};

const OrientationCase kOrientations[] = {
    {"jpeg_long_6", "long.jpg", [] { return Files::jpegWithBlock(bigEndianBlock(4, 6)); }},
    {"jpeg_short_9", "nine.jpg", [] { return Files::jpegWithBlock(bigEndianBlock(3, 9u << 16)); }},
    {"jpeg_long_0", "zero.jpg", [] { return Files::jpegWithBlock(bigEndianBlock(4, 0)); }},
    {"webp_chunk_with_signature_6", "signed.webp",
     [] { return Files::webpWithExifChunk(bigEndianBlock(3, 6u << 16)); }},
    {"webp_chunk_in_its_own_form_6", "tiff first.webp",
     [] { return Files::webpWithExifChunk(bigEndianBlock(3, 6u << 16).mid(Files::kSignature.size())); }},
    // The library's reader refused a file of two chunks: the copy had no
    // EXIF block.
    {"webp_two_chunks_the_first_6", "two chunks.webp",
     [] { return Files::webpWithExifChunks({bigEndianBlock(3, 6u << 16), bigEndianBlock(3, 8u << 16)}); }},
};

class SavedOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(SavedOrientation, IsOneOverTheSavedPixels)
{
    const OrientationCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = savedWithMetadataOf(dir, c.file, c.bytes());
    ASSERT_FALSE(path.isEmpty());
    const std::vector<QByteArray> blocks = exifSegmentPayloads(fileBytes(path));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(orientationIn(blocks.front()), 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, SavedOrientation, ::testing::ValuesIn(kOrientations),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
