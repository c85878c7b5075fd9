// JPEG pixels decoded by libjpeg through the loader's own door, which keeps
// no segment and hears every warning. Files that reached the image library's
// readers by a door the program did not watch: a segment whose marker
// libjpeg does not know, spanning an EXIF block that the library's reader
// then parsed (the process ended, or filled gigabytes), a segment length
// below 2; a scan cut short after a harmless warning, which the library's
// reader passed on as a half-grey picture because libjpeg told it only its
// first warning. Each is refused with its reason, read in a process of its
// own with its memory bounded; the whole files of the same kinds read. And
// every kind of stream decodes to the pixels the library's reader gave.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegDecoder.h"
#include "picturefiles/JpegStreamWalk.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QByteArray>

#include <ostream>

using namespace TestSupport;
namespace Files = ExifBlockFiles;
namespace Loader = Vesk::ImageFileLoader;

namespace {

using Files::segment;

// ---------------------------------------------- markers libjpeg does not know

// A segment of a marker libjpeg does not know, whose length spans an APP1
// segment holding `block`: the walk passes over the marker's length,
// libjpeg (through the library's reader, which let its "unknown marker"
// error pass) read on after the marker code and met the block.
QByteArray spanning(unsigned marker, const QByteArray& block)
{
    return segment(marker, Files::app1(block));
}

// A 64 x 64 picture with such a segment over a damaged block after its
// start marker.
QByteArray overADamagedBlock(unsigned marker)
{
    return Files::afterStart(Files::jpeg(64, 64), spanning(marker, Files::damagedBlock()));
}

// ... with a segment whose length field holds `length`, below 2.
QByteArray withLength(char length)
{
    return Files::afterStart(Files::jpeg(64, 64),
                             QByteArray("\xFF\xE1\x00", 3) + length + Files::app1(Files::damagedBlock()));
}

struct UnknownMarkerCase {
    const char* name;
    QByteArray (*bytes)();
    const char* reason;
};

void PrintTo(const UnknownMarkerCase& c, std::ostream* out)
{
    *out << c.name;
}

const UnknownMarkerCase kUnknownMarkers[] = {
    {"f0_over_a_damaged_block", [] { return overADamagedBlock(0xF0); }, "Unsupported marker type 0xf0"},
    {"05_over_a_damaged_block", [] { return overADamagedBlock(0x05); }, "Unsupported marker type 0x05"},
    {"de_over_a_damaged_block", [] { return overADamagedBlock(0xDE); }, "Unsupported marker type 0xde"},
    {"df_over_a_damaged_block", [] { return overADamagedBlock(0xDF); }, "Unsupported marker type 0xdf"},
    {"f7_over_a_damaged_block", [] { return overADamagedBlock(0xF7); }, "Unsupported marker type 0xf7"},
    {"f0_between_progressive_scans",
     [] { return Files::beforeSecondScan(Files::jpeg(64, 64, true), spanning(0xF0, Files::damagedBlock())); },
     "Unsupported marker type 0xf0"},
    // The hidden block's thumbnail claims 65500 x 65500 pixels: gigabytes
    // for a few kilobytes.
    {"f0_over_a_thumbnail_bomb",
     [] {
         const QByteArray bomb = Files::claimingSize(Files::jpeg(8, 8), 65500, 65500);
         return Files::afterStart(Files::jpeg(64, 64), spanning(0xF0, Files::wholeBlock(bomb)));
     },
     "Unsupported marker type 0xf0"},
    // A million of them, which opened as the picture: one error now.
    {"a_million_f0_segments",
     [] {
         QByteArray markers;
         markers.reserve(4000000);
         for (int i = 0; i < 1000000; ++i)
             markers += QByteArray("\xFF\xF0\x00\x02", 4);
         return Files::afterStart(Files::jpeg(64, 64), markers);
     },
     "Unsupported marker type 0xf0"},
    // A length field that counts less than itself: the walk cannot pass
    // the segment, and says so rather than that the file ends early.
    {"length_0", [] { return withLength(0); }, "(marker 0xe1 at byte 2) whose length is less than its length field"},
    {"length_1", [] { return withLength(1); }, "(marker 0xe1 at byte 2) whose length is less than its length field"},
};

class UnknownMarker : public ::testing::TestWithParam<UnknownMarkerCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(UnknownMarker, IsRefusedWithLibjpegsReason)
{
    const UnknownMarkerCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("unknown marker.jpg"));
    ASSERT_TRUE(writeAll(path, c.bytes()));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 300);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, UnknownMarker, ::testing::ValuesIn(kUnknownMarkers), caseName<UnknownMarkerCase>);

// ------------------------------------- every warning heard, not the first only

// A 640 x 427 JPEG file: its first scan cut to half, and its end marker
// after it, when `cut`; with one harmless warning before the scan.
enum class Warning { None, StrayByte, JfifVersion2, ScanHeaderSe62 };

QByteArray withWarning(QByteArray jpeg, Warning warning)
{
    switch (warning) {
    case Warning::None:
        break;
    case Warning::StrayByte: { // "Corrupt JPEG data: 1 extraneous bytes before marker 0xdb"
        const int tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
        jpeg.insert(tables, '\0');
        break;
    }
    case Warning::JfifVersion2: { // "Warning: unknown JFIF revision number 2.01"
        const int jfif = jpeg.indexOf(QByteArray("JFIF\0", 5));
        jpeg[jfif + 5] = '\x02';
        jpeg[jfif + 6] = '\x01';
        break;
    }
    case Warning::ScanHeaderSe62: { // "Invalid SOS parameters for sequential JPEG"
        const int scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        const int length = (uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]);
        jpeg[scan + 2 + length - 2] = '\x3E';
        break;
    }
    }
    return jpeg;
}

QByteArray scanCutToHalf(const QByteArray& jpeg)
{
    const int scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int data = scan + 2 + ((uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]));
    const int end = jpeg.size() - 2;
    return jpeg.left(data + (end - data) / 2) + QByteArray("\xFF\xD9", 2);
}

struct WarningCase {
    const char* name;
    Warning warning;
};

void PrintTo(const WarningCase& c, std::ostream* out)
{
    *out << c.name;
}

const WarningCase kWarnings[] = {
    {"no_warning_before", Warning::None},
    {"stray_byte_before_a_segment", Warning::StrayByte},
    {"jfif_version_2_01", Warning::JfifVersion2},
    {"baseline_scan_header_se_62", Warning::ScanHeaderSe62},
};

class WarningBeforeDamage : public ::testing::TestWithParam<WarningCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(WarningBeforeDamage, TheCutScanIsRefusedTheWholeFileReads)
{
    const QByteArray whole = withWarning(Files::jpeg(640, 427), GetParam().warning);
    const QString cutPath = m_dir.path(QStringLiteral("cut.jpg"));
    const QString wholePath = m_dir.path(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writeAll(cutPath, scanCutToHalf(whole)));
    ASSERT_TRUE(writeAll(wholePath, whole));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode cut = boundedDecode(cutPath, preview);
        EXPECT_TRUE(cut.refused()) << cut;
        EXPECT_TRUE(cut.fileError.contains(QLatin1String("premature end of data segment"))) << cut;
        const BoundedDecode read = boundedDecode(wholePath, preview);
        EXPECT_TRUE(read.finished && read.read) << read;
        EXPECT_EQ(read.size, cv::Size(640, 427)) << read;
    }
}

// The decode itself stops at the warning, whoever reads through it: the
// library file's own load, which has no loader's collector to weigh what
// libjpeg said, gives no half made-up picture either.
TEST_P(WarningBeforeDamage, TheDecodeItselfStopsAtTheCut)
{
    const QByteArray cut = scanCutToHalf(withWarning(Files::jpeg(640, 427), GetParam().warning));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::inMemory(cut, QStringLiteral("cut.jpg"));
    for (int flags : {JPEG_EXIFROTATE, JPEG_FAST | JPEG_EXIFROTATE}) {
        SCOPED_TRACE(flags);
        QString refusal;
        const Bitmap bitmap(Vesk::ImageLibraryFile::load(FIF_JPEG, file, flags, &refusal));
        EXPECT_FALSE(bitmap);
        EXPECT_TRUE(refusal.contains(QLatin1String("premature end of data segment"))) << qPrintable(refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Warnings, WarningBeforeDamage, ::testing::ValuesIn(kWarnings), caseName<WarningCase>);

// ------------------------------------------- the frame the walk found

// A walk of another stream than the one decoded, as when the file changed
// between the two reads: its capacity check was made for a 64 x 48 frame,
// and the stream decoded claims 4000 x 4000 over the same few kilobytes.
// Refused before libjpeg allocates anything for it.
TEST(JpegDecoder, RefusesAFrameItsWalkDidNotFind)
{
    FreeImageSession session;
    const QByteArray walked = Files::jpeg(64, 48);
    const Platform::ReadOnlyFile walkedFile = Platform::ReadOnlyFile::inMemory(walked, QStringLiteral("a.jpg"));
    const Platform::ReadOnlyFile decodedFile = Platform::ReadOnlyFile::inMemory(
        Files::claimingSize(walked, 4000, 4000), QStringLiteral("a.jpg"));
    const Vesk::JpegStreamWalk walk = Vesk::JpegStreamWalk::walkFile(walkedFile);
    ASSERT_TRUE(walk.complete);
    for (int flags : {0, FIF_LOAD_NOPIXELS}) {
        SCOPED_TRACE(flags);
        QString reason;
        const Bitmap bitmap(Vesk::JpegDecoder::load(
            decodedFile, walk, flags, {QStringLiteral("the JPEG file"), QStringLiteral("the JPEG scan data")}, &reason));
        EXPECT_FALSE(bitmap);
        EXPECT_EQ(reason, QStringLiteral("the JPEG file's frame header is not the one its segments lead to"));
    }
}

// -------------------------------------------------------- no segment kept

// 700 comments of 65,533 bytes (46 MB) before the frame: a reader that keeps
// the segments it meets (the library's reader kept every APPn and COM
// segment) holds them all at once, far over the bound; libjpeg through the
// loader's door passes them by.
TEST(JpegDecoder, KeepsNoSegment)
{
    FreeImageSession session;
    ScratchDirectory dir{false};
    const QByteArray comment = segment(0xFE, QByteArray(65533, 'c'));
    QByteArray comments;
    comments.reserve(700 * comment.size());
    for (int i = 0; i < 700; ++i)
        comments += comment;
    const QString path = dir.path(QStringLiteral("comments.jpg"));
    ASSERT_TRUE(writeAll(path, Files::afterStart(Files::jpeg(64, 48), comments)));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 24);
        EXPECT_TRUE(d.finished && d.read) << d;
        EXPECT_EQ(d.size, cv::Size(64, 48)) << d;
    }
}

// ------------------------------------------- the library's reader's pixels

// Streams of every kind the program meets, written by the image library:
// the loader's decode gives the bitmap its JPEG reader gave (its depth, its
// pixels, its resolution), full and for a preview. Only these well-formed
// streams meet the library's reader here, as the measure.
struct KindCase {
    const char* name;
    QByteArray (*bytes)();
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

// The picture of Files::picture as `bits` bits a pixel, saved with `flags`.
QByteArray saved(int bits, int flags, bool cmyk = false, unsigned dotsPerMetre = 0)
{
    Bitmap colour(FreeImage_Allocate(97, 61, 24));
    for (int y = 0; y < 61; ++y) {
        BYTE* row = FreeImage_GetScanLine(colour.get(), y);
        for (int x = 0; x < 97; ++x) {
            row[3 * x] = BYTE(x * 5 + y);
            row[3 * x + 1] = BYTE((x ^ y) * 7);
            row[3 * x + 2] = BYTE(y * 3 + (x & 7) * 20);
        }
    }
    Bitmap bitmap(bits == 8 ? FreeImage_ConvertToGreyscale(colour.get())
                  : bits == 32 ? FreeImage_ConvertTo32Bits(colour.get())
                               : FreeImage_Clone(colour.get()));
    if (cmyk)
        FreeImage_GetICCProfile(bitmap.get())->flags |= FIICC_COLOR_IS_CMYK;
    if (dotsPerMetre) {
        FreeImage_SetDotsPerMeterX(bitmap.get(), dotsPerMetre);
        FreeImage_SetDotsPerMeterY(bitmap.get(), dotsPerMetre);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory, flags) && FreeImage_AcquireMemory(memory, &data, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    return bytes;
}

const KindCase kKinds[] = {
    {"baseline_4_2_0", [] { return saved(24, JPEG_QUALITYGOOD); }},
    {"baseline_4_4_4", [] { return saved(24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444); }},
    {"baseline_4_2_2", [] { return saved(24, JPEG_QUALITYNORMAL | JPEG_SUBSAMPLING_422); }},
    {"progressive", [] { return saved(24, JPEG_PROGRESSIVE); }},
    {"optimised_huffman", [] { return saved(24, JPEG_OPTIMIZE); }},
    {"grey", [] { return saved(8, 0); }},
    {"cmyk_as_ycck", [] { return saved(32, 0, true); }},
    {"without_jfif_segment", [] { return saved(24, JPEG_BASELINE); }},
    {"resolution_300_dpi", [] { return saved(24, 0, false, 11811); }},
};

class DecodesAsTheLibraryDid : public ::testing::TestWithParam<KindCase> {
protected:
    FreeImageSession m_session;
};

TEST_P(DecodesAsTheLibraryDid, SamePixelsAndResolution)
{
    const QByteArray bytes = GetParam().bytes();
    ASSERT_FALSE(bytes.isEmpty());
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::inMemory(bytes, QStringLiteral("kind.jpg"));
    for (int flags : {0, JPEG_FAST}) {
        SCOPED_TRACE(flags);
        FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())),
                                                DWORD(bytes.size()));
        const Bitmap expected(FreeImage_LoadFromMemory(FIF_JPEG, memory, flags));
        FreeImage_CloseMemory(memory);
        QString refusal;
        const Bitmap decoded(Vesk::ImageLibraryFile::load(FIF_JPEG, file, flags, &refusal));
        ASSERT_TRUE(expected);
        ASSERT_TRUE(decoded) << qPrintable(refusal);
        ASSERT_EQ(FreeImage_GetBPP(decoded.get()), FreeImage_GetBPP(expected.get()));
        ASSERT_EQ(FreeImage_GetWidth(decoded.get()), FreeImage_GetWidth(expected.get()));
        ASSERT_EQ(FreeImage_GetHeight(decoded.get()), FreeImage_GetHeight(expected.get()));
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(decoded.get()), FreeImage_GetDotsPerMeterX(expected.get()));
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(decoded.get()), FreeImage_GetDotsPerMeterY(expected.get()));
        EXPECT_EQ(FreeImage_GetColorType(decoded.get()), FreeImage_GetColorType(expected.get()));
        const int line = int(FreeImage_GetLine(decoded.get()));
        for (unsigned y = 0; y < FreeImage_GetHeight(decoded.get()); ++y) {
            const auto* got = reinterpret_cast<const char*>(FreeImage_GetScanLine(decoded.get(), y));
            const auto* want = reinterpret_cast<const char*>(FreeImage_GetScanLine(expected.get(), y));
            ASSERT_EQ(QByteArray::fromRawData(got, line), QByteArray::fromRawData(want, line)) << "row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodesAsTheLibraryDid, ::testing::ValuesIn(kKinds), caseName<KindCase>);

} // namespace
