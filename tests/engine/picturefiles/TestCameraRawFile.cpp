// A camera raw file's preview read by LibRaw and decoded through the JPEG
// door, whatever its bytes: a preview whose stray byte or zero-length
// segment put a damaged EXIF block where the image library's JPEG reader
// parsed it, one without its end marker that claims 65500 x 65500 pixels
// (4 GB for a preview) are read without the block or refused with the
// reason, and the raw data still develops for a full load. A preview is
// turned once, by the last orientation its stream holds: LibRaw's own EXIF
// block in front of a preview that begins without one (the raw file's
// orientation), then the preview's own.
//
// A preview that LibRaw cannot read at all (one that lies well past the end
// of the file, a JPEG header libjpeg finds fatal as LibRaw reads it) is
// passed over for the raw data, developed at 8 bits, and the log says why;
// LibRaw's own word of data it found corrupt reaches the log, with the
// file's name, rather than the standard error stream.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"
#include "KitDng.h"

#include "StreamCapture.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryMessages.h"

#include <FreeImage.h>

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QStringList>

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

// ------------------------------------------- previews LibRaw cannot read

// What the image library's message hook passes on to the engine log while
// the object lives.
class LibraryMessages {
public:
    LibraryMessages()
    {
        heard().clear();
        Vesk::ImageLibraryMessages::setReceiver(&hear);
    }
    ~LibraryMessages() { Vesk::ImageLibraryMessages::setReceiver(nullptr); }

    // The messages that hold every one of `parts`.
    QStringList holding(const QStringList& parts) const
    {
        QStringList found;
        for (const QString& message : heard()) {
            bool all = true;
            for (const QString& part : parts)
                all = all && message.contains(part);
            if (all)
                found << message;
        }
        return found;
    }

private:
    static QStringList& heard()
    {
        static QStringList messages;
        return messages;
    }
    static void hear(int, const char* message) { heard() << QString::fromLocal8Bit(message); }
};

// A kit DNG whose preview strip (the main directory's StripOffsets and
// StripByteCounts, LONG entries) is moved by `move`, given the file's size
// and the strip's offset and length.
using StripMove = void (*)(quint32 size, quint32* offset, quint32* length);

QByteArray movedPreview(StripMove move)
{
    QByteArray bytes = dng(Files::jpeg(16, 12));
    const auto le32At = [&](int at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
            | quint32(quint8(bytes[at + 3])) << 24;
    };
    const int main = int(le32At(4));
    const int entries = quint8(bytes[main]) | quint8(bytes[main + 1]) << 8;
    int offsetAt = -1;
    int lengthAt = -1;
    for (int i = 0; i < entries; ++i) {
        const int entry = main + 2 + 12 * i;
        const int tag = quint8(bytes[entry]) | quint8(bytes[entry + 1]) << 8;
        if (tag == 273)
            offsetAt = entry + 8;
        if (tag == 279)
            lengthAt = entry + 8;
    }
    if (offsetAt < 0 || lengthAt < 0)
        return QByteArray();
    quint32 offset = le32At(offsetAt);
    quint32 length = le32At(lengthAt);
    move(quint32(bytes.size()), &offset, &length);
    bytes.replace(offsetAt, 4, Files::le32(offset));
    bytes.replace(lengthAt, 4, Files::le32(length));
    return bytes;
}

// A 16 x 12 JPEG preview whose frame header is changed by `change` (`frame`
// is where its marker lies).
QByteArray changedFrame(void (*change)(QByteArray& jpeg, int frame))
{
    QByteArray jpeg = Files::jpeg(16, 12);
    const int frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    change(jpeg, frame);
    return dng(jpeg);
}

struct UnreadPreviewCase {
    const char* name;
    QByteArray (*file)();
    const char* why; // in the log's word of the preview not used
};

void PrintTo(const UnreadPreviewCase& c, std::ostream* out)
{
    *out << c.name;
}

// LibRaw reads up to 16 KB past the end of the file for a preview (the rows
// below show the stream's zeros there refused); a preview that lies further
// out it does not read at all, and the raw data were then developed by a
// LibRaw that had given the file up. LibRaw reads a JPEG preview's header
// with libjpeg; one that libjpeg finds fatal it drops without a word.
const UnreadPreviewCase kUnreadPreviews[] = {
    {"offset_17_kb_past_the_end",
     [] { return movedPreview([](quint32 size, quint32* offset, quint32*) { *offset = size + 17000; }); },
     "runs past the end of the file"},
    {"offset_1_mb_past_the_end",
     [] { return movedPreview([](quint32 size, quint32* offset, quint32*) { *offset = size + (1u << 20); }); },
     "runs past the end of the file"},
    {"offset_2_31", [] { return movedPreview([](quint32, quint32* offset, quint32*) { *offset = 1u << 31; }); },
     "runs past the end of the file"},
    {"length_17_kb_past_the_end",
     [] {
         return movedPreview(
             [](quint32 size, quint32* offset, quint32* length) { *length = size - *offset + 17000; });
     },
     "runs past the end of the file"},
    {"length_1_mb_past_the_end",
     [] { return movedPreview([](quint32, quint32*, quint32* length) { *length = 1u << 20; }); },
     "runs past the end of the file"},
    {"length_ffffffff", [] { return movedPreview([](quint32, quint32*, quint32* length) { *length = 0xFFFFFFFFu; }); },
     "runs past the end of the file"},
    {"offset_and_length_past_2_32",
     [] { return movedPreview([](quint32, quint32* offset, quint32* length) { *length = 0u - *offset + 16; }); },
     "runs past the end of the file"},
    {"marker_ff_f0_before_the_frame",
     [] {
         return changedFrame(
             [](QByteArray& jpeg, int frame) { jpeg.insert(frame, QByteArray("\xFF\xF0\x00\x02", 4)); });
     },
     "LibRaw cannot read its JPEG header"},
    {"frame_of_12_bit_samples", [] { return changedFrame([](QByteArray& jpeg, int frame) { jpeg[frame + 4] = 12; }); },
     "LibRaw cannot read its JPEG header"},
    {"frame_of_height_0",
     [] { return changedFrame([](QByteArray& jpeg, int frame) { jpeg.replace(frame + 5, 2, Files::be16(0)); }); },
     "LibRaw cannot read its JPEG header"},
};

class UnreadRawPreview : public ::testing::TestWithParam<UnreadPreviewCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(UnreadRawPreview, DevelopsTheRawDataAndLogsWhy)
{
    const UnreadPreviewCase& c = GetParam();
    const QByteArray bytes = c.file();
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QStringLiteral("unread preview.dng"));
    ASSERT_TRUE(writeAll(path, bytes));
    LibraryMessages messages;
    Vesk::ImageFileDecodeOptions options;
    options.preview = true;
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, options);
    EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
    // LibRaw's development of the whole 64 x 48 frame.
    EXPECT_EQ(result.image.size(), cv::Size(64, 48));
    EXPECT_EQ(messages.holding({path, QStringLiteral("preview is not used"), QString::fromLatin1(c.why)}).size(), 1)
        << messages.holding({}).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Previews, UnreadRawPreview, ::testing::ValuesIn(kUnreadPreviews),
                         caseName<UnreadPreviewCase>);

// Guards: a preview LibRaw does read, within its 16 KB past the end of the
// file, is the stream's zeros there, refused for the preview as it was.
TEST(RawPreviewWithinLibRawsSlack, IsRefusedAsRunningPastTheEnd)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const StripMove moves[] = {
        [](quint32 size, quint32* offset, quint32*) { *offset = size; },
        [](quint32 size, quint32* offset, quint32* length) { *length = size - *offset + 1; },
    };
    for (const StripMove move : moves) {
        const QString path = dir.path(QStringLiteral("slack.dng"));
        ASSERT_TRUE(writeAll(path, movedPreview(move)));
        Vesk::ImageFileDecodeOptions options;
        options.preview = true;
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, options);
        EXPECT_TRUE(result.image.empty());
        EXPECT_TRUE(
            result.fileError.endsWith(QLatin1String("its preview cannot be read: it runs past the end of the file")))
            << result.fileError.toStdString();
    }
}

// LibRaw's word of the NIKON D70 sample's raw data (cut down to a few
// bytes) reaches the log with the file's name, and nothing of it the
// standard error stream, where LibRaw printed it as "unknown file".
TEST(LibRawDataErrors, ReachTheLogWithTheFilesName)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    const QString path = dir.path(QStringLiteral("D70 shot.nef"));
    ASSERT_TRUE(QFile::copy(testData(QStringLiteral("raw/Nikon.nef")), path));
    LibraryMessages messages;
    QString printed;
    {
        StreamCapture standardError(stderr);
        Vesk::ImageFileDecodeOptions options;
        options.preview = true;
        Loader::decodeImageFile(path, options);
        printed = standardError.text();
    }
    const QString word = QStringLiteral("LibRaw : %1: data corrupted at byte").arg(path);
    EXPECT_EQ(messages.holding({word}).size(), 1) << messages.holding({}).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("corrupted"), Qt::CaseInsensitive)) << printed.toStdString();
}

} // namespace
