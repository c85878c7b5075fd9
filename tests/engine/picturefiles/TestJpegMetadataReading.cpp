// The metadata the program reads of a JPEG stream itself (the JPEG library
// keeps no segment), given to the picture as the image library's JPEG reader
// gave it: where a stream holds several segments of a kind, the later one
// counts, as it did for that reader (the EXIF block and its orientation, the
// XMP packet, the JFIF resolution, the Adobe colour transform, which libjpeg
// reads itself); the XMP and orientation forms that reader took; the
// Photoshop segments read up to their bound; restart markers are no data in
// the capacity check.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegStreamWalk.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QtEndian>

#include <ostream>

using namespace TestSupport;
namespace Files = ExifBlockFiles;
namespace Loader = Vesk::ImageFileLoader;

namespace {

using Files::segment;

// The JPEG stream with `segments` right before its first table (after the
// segments its writer put first: the JFIF segment).
QByteArray beforeTables(const QByteArray& jpeg, const QByteArray& segments)
{
    const int tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return jpeg.left(tables) + segments + jpeg.mid(tables);
}

// A block of the camera's make and one Orientation entry (its type and the
// value field as written), or none when `type` is 0 and `field` is 0.
QByteArray block(const char* make, quint32 type, quint32 field)
{
    const QByteArray name = QByteArray(make) + '\0';
    const quint32 nameAt = 8 + quint32(Files::directoryBytes(type || field ? 2 : 1));
    const Files::Entry makeEntry{0x010F, 2, quint32(name.size()), nameAt};
    if (!type && !field)
        return Files::kSignature + Files::kBigEndianHeader + Files::directory({makeEntry}) + name;
    return Files::kSignature + Files::kBigEndianHeader + Files::directory({makeEntry, {0x0112, type, 1, field}}) + name;
}

QByteArray shortOrientation(const char* make, quint16 value)
{
    return block(make, 3, quint32(value) << 16);
}

const QByteArray kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);

QByteArray jfif(unsigned dotsPerInch)
{
    return segment(0xE0, QByteArray("JFIF\0\x01\x01\x01", 8) + char(dotsPerInch >> 8) + char(dotsPerInch & 0xFF)
                             + char(dotsPerInch >> 8) + char(dotsPerInch & 0xFF) + QByteArray(2, '\0'));
}

int orientationTag(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return -1;
    return *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
}

// A 16 x 12 picture with `segments` after its start marker.
QByteArray withSegments(const QByteArray& segments)
{
    return Files::afterStart(Files::jpeg(16, 12), segments);
}

struct ReadingCase {
    const char* name;
    QByteArray (*bytes)();
    cv::Size size;              // as read: turned by the orientation given
    int orientation;            // the tag given; -1 none
    QByteArray (*exif)();       // the block given; null: none
    QByteArray xmp;             // the packet given; "(none)": none
    unsigned dotsPerMetre;      // the resolution, full, preview and header alike
};

void PrintTo(const ReadingCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReadingCase kReadings[] = {
    // Two EXIF blocks: the later is the picture's, its orientation turns it.
    {"two_exif_blocks_the_later_counts",
     [] { return withSegments(Files::app1(shortOrientation("A", 3)) + Files::app1(shortOrientation("B", 6))); },
     {12, 16}, 6, [] { return shortOrientation("B", 6); }, "(none)", 2835},
    // A later block without the entry leaves the earlier one's orientation.
    {"a_later_block_without_orientation",
     [] { return withSegments(Files::app1(shortOrientation("A", 6)) + Files::app1(block("B", 0, 0))); },
     {12, 16}, 6, [] { return block("B", 0, 0); }, "(none)", 2835},
    // The orientation as a LONG, which the library's reader read: turned.
    {"orientation_long_6", [] { return Files::jpegWithBlock(block("A", 4, 6)); }, {12, 16}, 6,
     [] { return block("A", 4, 6); }, "(none)", 2835},
    // Values that name no turn: not turned, but given, so that a save sets
    // them to 1 over the pixels it writes as they are.
    {"orientation_9", [] { return Files::jpegWithBlock(shortOrientation("A", 9)); }, {16, 12}, 9,
     [] { return shortOrientation("A", 9); }, "(none)", 2835},
    {"orientation_long_0", [] { return Files::jpegWithBlock(block("A", 4, 0)); }, {16, 12}, 0,
     [] { return block("A", 4, 0); }, "(none)", 2835},
    // A LONG past the range of the SHORT the tag is given as: no turn, not
    // the 1 its low half would read as.
    {"orientation_long_65537", [] { return Files::jpegWithBlock(block("A", 4, 65537)); }, {16, 12}, 0,
     [] { return block("A", 4, 65537); }, "(none)", 2835},
    // An entry of type 0 is no orientation: the main directory holds
    // nothing the library's reader would have made of it.
    {"orientation_of_type_0", [] { return Files::jpegWithBlock(block("A", 0, 6u << 16)); }, {16, 12}, -1,
     [] { return block("A", 0, 6u << 16); }, "(none)", 2835},
    {"two_xmp_packets_the_later_counts",
     [] { return withSegments(Files::app1(kXmpSignature + "<a/>") + Files::app1(kXmpSignature + "<b/>")); },
     {16, 12}, -1, nullptr, "<b/>", 2835},
    // An empty XMP segment (its signature alone), which that reader passed
    // over: the packet before it stays.
    {"xmp_then_an_empty_xmp_segment",
     [] { return withSegments(Files::app1(kXmpSignature + "<a/>") + Files::app1(kXmpSignature)); },
     {16, 12}, -1, nullptr, "<a/>", 2835},
    // That reader compared the signature without its closing byte.
    {"xmp_signature_closing_byte_not_zero",
     [] { return withSegments(Files::app1(kXmpSignature.left(28) + "x<a/>")); }, {16, 12}, -1, nullptr, "<a/>",
     2835},
    {"two_jfif_segments_the_later_counts", [] { return beforeTables(Files::jpeg(16, 12), jfif(300)); }, {16, 12}, -1,
     nullptr, "(none)", 11811},
    // libjpeg reads a progressive stream whole before the resolution is
    // taken, a sequential one only up to its scan.
    {"progressive_jfif_after_the_first_scan",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), jfif(300)); }, {16, 12}, -1, nullptr, "(none)",
     11811},
    {"baseline_jfif_after_the_scan", [] { return Files::beforeEnd(Files::jpeg(16, 12), jfif(300)); }, {16, 12}, -1,
     nullptr, "(none)", 2835},
};

class LaterSegmentCounts : public ::testing::TestWithParam<ReadingCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(LaterSegmentCounts, AsTheLibrarysReaderGaveIt)
{
    const ReadingCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("metadata.jpg"));
    ASSERT_TRUE(writeAll(path, c.bytes()));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode == 0 ? "full" : mode == 1 ? "preview" : "header");
        const Bitmap bitmap(mode == 2 ? Vesk::ImageLibraryFile::load(FIF_JPEG, path, FIF_LOAD_NOPIXELS)
                                      : Loader::loadBitmap(path, mode == 1));
        ASSERT_TRUE(bitmap);
        if (mode != 2) {
            EXPECT_EQ(cv::Size(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))),
                      c.size);
        }
        EXPECT_EQ(orientationTag(bitmap.get()), c.orientation);
        // The one tag of the block the program gives, and nothing else.
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap.get()), c.orientation >= 0 ? 1u : 0u);
        EXPECT_EQ(tagValue(bitmap.get(), FIMD_EXIF_RAW, "ExifRaw"), c.exif ? c.exif() : QByteArray("(none)"));
        EXPECT_EQ(tagValue(bitmap.get(), FIMD_XMP, "XMLPacket"), c.xmp);
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(bitmap.get()), c.dotsPerMetre);
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(bitmap.get()), c.dotsPerMetre);
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, LaterSegmentCounts, ::testing::ValuesIn(kReadings), caseName<ReadingCase>);

// The Adobe segment's colour transform, which libjpeg reads itself: of two,
// the later decides whether three components are YCbCr or RGB.
QByteArray adobe(char transform)
{
    return segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0", 11) + transform);
}

QByteArray pixelsOf(const QString& path)
{
    const Bitmap bitmap(Loader::loadBitmap(path, false));
    if (!bitmap)
        return QByteArray();
    QByteArray pixels;
    for (unsigned y = 0; y < FreeImage_GetHeight(bitmap.get()); ++y)
        pixels += QByteArray(reinterpret_cast<const char*>(FreeImage_GetScanLine(bitmap.get(), y)),
                             int(FreeImage_GetLine(bitmap.get())));
    return pixels;
}

TEST(JpegMetadataReading, TheLaterAdobeSegmentDecidesTheColours)
{
    FreeImageSession session;
    ScratchDirectory dir{false};
    // Without its JFIF segment, which tells libjpeg YCbCr whatever follows.
    const QByteArray written = Files::jpeg(16, 12);
    const int tables = written.indexOf(QByteArray("\xFF\xDB", 2));
    const QByteArray plain = written.left(2) + written.mid(tables);
    const QString plainPath = dir.path(QStringLiteral("plain.jpg"));
    const QString yccLast = dir.path(QStringLiteral("ycc last.jpg"));
    const QString rgbLast = dir.path(QStringLiteral("rgb last.jpg"));
    ASSERT_TRUE(writeAll(plainPath, plain));
    ASSERT_TRUE(writeAll(yccLast, beforeTables(plain, adobe(0) + adobe(1))));
    ASSERT_TRUE(writeAll(rgbLast, beforeTables(plain, adobe(1) + adobe(0))));
    const QByteArray expected = pixelsOf(plainPath);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(pixelsOf(yccLast), expected);
    const QByteArray asRgb = pixelsOf(rgbLast);
    ASSERT_FALSE(asRgb.isEmpty());
    EXPECT_NE(asRgb, expected);
}

// The Photoshop segments' run is read up to a megabyte: a 1.5 MB IPTC
// resource over 24 segments gives its first megabyte less the resource's
// header, and the walk counts what lay past it.
TEST(JpegMetadataReading, PhotoshopSegmentsReadUpToTheirBound)
{
    FreeImageSession session;
    ScratchDirectory dir{false};
    constexpr int kResourceBytes = 1536 * 1024;
    QByteArray resource = QByteArray("8BIM\x04\x04\0\0", 8);
    resource += QByteArray(4, '\0');
    qToBigEndian(quint32(kResourceBytes), resource.data() + 8);
    resource += QByteArray(kResourceBytes, '\x1C');
    QByteArray segments;
    const QByteArray signature("Photoshop 3.0\0", 14);
    for (int at = 0; at < resource.size(); at += 65000)
        segments += segment(0xED, signature + resource.mid(at, 65000));
    const QString path = dir.path(QStringLiteral("captions.jpg"));
    ASSERT_TRUE(writeAll(path, Files::afterStart(Files::jpeg(16, 12), segments)));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    const std::uint64_t bound = Vesk::JpegStreamWalk::kPhotoshopBytesBound;
    EXPECT_EQ(std::uint64_t(Vesk::ImageLibraryFile::jpegIptcBlock(file).size()), bound - 12);
    const Vesk::JpegStreamWalk walk = Vesk::JpegStreamWalk::walkFile(file);
    EXPECT_EQ(walk.photoshopBytes, bound);
    EXPECT_EQ(walk.photoshopBytesPast, std::uint64_t(resource.size()) - bound);
}

// A frame of 2000 x 2000 pixels needs 23,437 bytes of Huffman-coded data at
// least; a scan of 100 data bytes among 20,000 restart markers (40,000
// bytes) does not hold them: the markers are no data.
TEST(JpegMetadataReading, RestartMarkersAreNoScanData)
{
    FreeImageSession session;
    ScratchDirectory dir{false};
    const QByteArray jpeg = Files::claimingSize(Files::jpeg(16, 16), 2000, 2000);
    const int scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int data = scan + 2 + ((uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]));
    QByteArray restarts;
    for (int i = 0; i < 20000; ++i) {
        restarts += '\xFF';
        restarts += char(0xD0 + (i & 7));
    }
    const QString path = dir.path(QStringLiteral("restarts.jpg"));
    ASSERT_TRUE(writeAll(path, jpeg.left(data) + QByteArray(100, '\x55') + restarts + QByteArray("\xFF\xD9", 2)));
    const BoundedDecode d = boundedDecode(path, false, 300);
    EXPECT_TRUE(d.refused()) << d;
    EXPECT_TRUE(d.fileError.contains(QLatin1String("the JPEG scan data holds 100 bytes"))) << qPrintable(d.fileError);
}

} // namespace
