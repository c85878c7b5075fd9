// Pictures the loader refuses with a reason rather than read: files whose
// header claims more pixels than the loader reads, of every format FreeImage
// reads, and files whose picture the library could not wholly decode (cut
// short, damaged), which it would otherwise hand back filled in grey or
// black as if they were good. Each hostile file is read in a process of its
// own with its memory bounded (BoundedDecode.h), so that a reader that
// allocates what the header claims fails its row instead of the machine.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "PictureClaims.h"
#include "SceneTestSupport.h"

#include "scene/CBase.h"
#include "scene/CLog.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryMessages.h"

#include <opencv2/core.hpp>

#include <zlib.h>

#include <QtEndian>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;

namespace {

// ------------------------------------------------------------ file bytes

QByteArray le16(quint32 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(static_cast<quint16>(v), b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray be16(quint32 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(static_cast<quint16>(v), b.data());
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray bytesOf(const char* text)
{
    return QByteArray(text);
}

// An uncompressed TIFF, little-endian with its directory first (as scanners
// and some cameras write it), of `samples` samples of `bits` bits a pixel
// (`sampleFormat` 1 unsigned, 3 float) in one strip that claims the whole
// picture; `data` is what the file holds of it.
QByteArray tiffFile(quint32 width, quint32 height, int bits, int samples, int sampleFormat, const QByteArray& data,
                    bool privateTag = false, quint32 compression = 1)
{
    const int entries = privateTag ? 12 : 11;
    const quint32 directoryEnd = 8 + 2 + quint32(entries) * 12 + 4;
    // Arrays of more than two shorts lie after the directory.
    const quint32 arrayBytes = samples > 2 ? quint32(samples) * 2 : 0;
    const quint32 bitsAt = directoryEnd;
    const quint32 formatsAt = directoryEnd + arrayBytes;
    const quint32 privateAt = formatsAt + arrayBytes;
    const quint32 stripAt = privateAt + (privateTag ? 8 : 0);
    auto shorts = [&](quint32 value, quint32 at) {
        return samples > 2 ? le32(at) : le16(value) + le16(samples == 2 ? value : 0);
    };
    auto entry = [](quint32 tag, quint32 type, quint32 count, const QByteArray& value) {
        return le16(tag) + le16(type) + le32(count) + value;
    };
    const quint64 claimed = quint64(width) * height * quint64(samples) * quint64(bits) / 8;
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(quint32(entries));
    tiff += entry(256, 4, 1, le32(width));
    tiff += entry(257, 4, 1, le32(height));
    tiff += entry(258, 3, quint32(samples), shorts(quint32(bits), bitsAt));
    tiff += entry(259, 3, 1, le16(compression) + le16(0));            // 1: none
    tiff += entry(262, 3, 1, le16(samples >= 3 ? 2 : 1) + le16(0));   // RGB or grey
    tiff += entry(273, 4, 1, le32(stripAt));
    tiff += entry(277, 3, 1, le16(quint32(samples)) + le16(0));
    tiff += entry(278, 4, 1, le32(height));
    tiff += entry(279, 4, 1,
                  le32(compression == 1 ? quint32(std::min<quint64>(claimed, 0xFFFFFFFFu)) : quint32(data.size())));
    tiff += entry(284, 3, 1, le16(1) + le16(0));                      // samples interleaved
    tiff += entry(339, 3, quint32(samples), shorts(quint32(sampleFormat), formatsAt));
    if (privateTag) // a maker's own tag, unknown to libtiff
        tiff += entry(65000, 7, 8, le32(privateAt));
    tiff += le32(0);
    for (int n = 0; samples > 2 && n < samples; ++n)
        tiff += le16(quint32(bits));
    for (int n = 0; samples > 2 && n < samples; ++n)
        tiff += le16(quint32(sampleFormat));
    if (privateTag)
        tiff += QByteArray("MAKER\0\0\0", 8);
    return tiff + data;
}

QByteArray bmpFile(quint32 width, quint32 height, int bits, const QByteArray& data)
{
    const quint32 offset = 14 + 40;
    return QByteArray("BM") + le32(offset + quint32(data.size())) + le32(0) + le32(offset) + le32(40) + le32(width)
        + le32(height) + le16(1) + le16(quint32(bits)) + le32(0) + le32(quint32(data.size())) + le32(2835)
        + le32(2835) + le32(0) + le32(0) + data;
}

// A 32-bit BMP file with a 124-byte header, 64 bytes of its pixels.
QByteArray bmpV5File(qint32 width, qint32 height)
{
    PictureClaims::BmpLongHeader h;
    h.width = width;
    h.height = height;
    h.bits = 32;
    h.compression = 3;
    h.pixels = QByteArray(64, '\0');
    return PictureClaims::bmpFile(h);
}

using PictureClaims::pngChunk;

QByteArray deflated(const QByteArray& bytes)
{
    return PictureClaims::zlibStream(bytes);
}

QByteArray pngFile(quint32 width, quint32 height, int depth, int colourType, const QByteArray& idat)
{
    const QByteArray header = be32(width) + be32(height) + char(depth) + char(colourType) + QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat)
        + pngChunk("IEND", QByteArray());
}

// A GIF whose logical screen and first frame have the given sizes; the frame
// holds one pixel's worth of data.
QByteArray gifFile(quint32 screenWidth, quint32 screenHeight, quint32 frameWidth, quint32 frameHeight)
{
    return QByteArray("GIF89a") + le16(screenWidth) + le16(screenHeight) + QByteArray("\x80\0\0", 3)
        + QByteArray("\0\0\0\xff\xff\xff", 6) + ',' + le16(0) + le16(0) + le16(frameWidth) + le16(frameHeight)
        + QByteArray("\0\x02\x02\x44\x01\0;", 7);
}

// Writes `height` and `width` into the first frame header of a JPEG file.
QByteArray withFrameSize(QByteArray jpeg, quint32 width, quint32 height)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            jpeg.replace(i + 5, 2, be16(height));
            jpeg.replace(i + 7, 2, be16(width));
            return jpeg;
        }
    }
    return QByteArray();
}

QByteArray jpegClaiming(int flags, quint32 width, quint32 height)
{
    Bitmap picture = texturedPicture(16, 16);
    return withFrameSize(encoded(picture.get(), FIF_JPEG, flags), width, height);
}

// An 8 x 8 progressive CMYK JPEG as libjpeg writes it (jpeg_simple_progression,
// an Adobe marker): FreeImage has no writer for CMYK.
QByteArray progressiveCmykJpeg()
{
    return QByteArray::fromHex(
        "ffd8ffee000e41646f626500640000000000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f"
        "141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffc200140800080008"
        "044311004d11005911004b1100ffc40014000100000000000000000000000000000006ffda000e0443004d0059004b00"
        "0000012854b98fffc4001510010100000000000000000000000000000004ffda000801430001050299ffc40015100101"
        "00000000000000000000000000000004ffda0008014d0001050299ffc400151001010000000000000000000000000000"
        "0004ffda000801590001050299ffc4001510010100000000000000000000000000000004ffda0008014b0001050299ff"
        "c40014100100000000000000000000000000000000ffda0008014300063f027fffc40014100100000000000000000000"
        "000000000000ffda0008014d00063f027fffc40014100100000000000000000000000000000000ffda0008015900063f"
        "027fffc40014100100000000000000000000000000000000ffda0008014b00063f027fffc40015100101000000000000"
        "00000000000000000041ffda0008014300013f2187ffc4001510010100000000000000000000000000000041ffda0008"
        "014d00013f2187ffc4001510010100000000000000000000000000000041ffda0008015900013f2187ffc40015100101"
        "00000000000000000000000000000041ffda0008014b00013f2187ffda000e0443004d0059004b000000105fffc40014"
        "100100000000000000000000000000000000ffda0008014300013f103fffc40014100100000000000000000000000000"
        "000000ffda0008014d00013f103fffc40014100100000000000000000000000000000000ffda0008015900013f103fff"
        "c40014100100000000000000000000000000000000ffda0008014b00013f103fffd9");
}

// A JPEG 2000 codestream: SIZ of a three-component 8-bit picture, a default
// coding style, and one empty tile.
QByteArray jpeg2000Codestream(quint32 width, quint32 height)
{
    QByteArray siz = be16(0) + be32(width) + be32(height) + be32(0) + be32(0) + be32(width) + be32(height)
        + be32(0) + be32(0) + be16(3) + QByteArray::fromHex("070101070101070101");
    return QByteArray::fromHex("ff4fff51") + be16(quint32(siz.size()) + 2) + siz
        + QByteArray::fromHex("ff52000c0000000100050404000000ff5c00044000ff90000a0000000000000e0001ff930000ffd9");
}

QByteArray jp2Box(const char* type, const QByteArray& content)
{
    return be32(quint32(content.size()) + 8) + QByteArray(type, 4) + content;
}

// A JP2 file whose image header claims `width` x `height` and whose
// codestream claims `codestreamWidth` x `codestreamHeight`.
QByteArray jp2File(quint32 width, quint32 height, quint32 codestreamWidth, quint32 codestreamHeight)
{
    const QByteArray ihdr = be32(height) + be32(width) + be16(3) + QByteArray::fromHex("07070000");
    return jp2Box("jP  ", QByteArray::fromHex("0d0a870a")) + jp2Box("ftyp", QByteArray("jp2 \0\0\0\0jp2 ", 12))
        + jp2Box("jp2h", jp2Box("ihdr", ihdr) + jp2Box("colr", QByteArray::fromHex("01000000000010")))
        + jp2Box("jp2c", jpeg2000Codestream(codestreamWidth, codestreamHeight));
}

QByteArray jp2File(quint32 width, quint32 height)
{
    return jp2File(width, height, width, height);
}

// A WBMP multi-byte integer.
QByteArray wbmpInteger(quint32 value)
{
    QByteArray out(1, char(value & 0x7F));
    for (value >>= 7; value; value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

// The text before the pixels of a JPEG: what a cut keeps at least.
int jpegScanStart(const QByteArray& jpeg)
{
    return jpeg.indexOf(QByteArray("\xFF\xDA", 2));
}

// The file cut in the middle of its first scan's entropy-coded data, its end
// marker put back so that it looks whole: libjpeg then finds the marker
// where data should be.
QByteArray cutInItsScan(const QByteArray& jpeg)
{
    const int scan = jpegScanStart(jpeg);
    int cut = scan + (jpeg.size() - scan) / 2;
    while (uchar(jpeg[cut - 1]) == 0xFF)
        --cut;
    return jpeg.left(cut) + QByteArray("\xFF\xD9", 2);
}

// ------------------------------------------------------------ fixtures

const char kTooLarge[] = "more than the 120000000 pixels that can be read";

QString sizeReason(quint32 width, quint32 height)
{
    return QStringLiteral("the picture is %1 x %2 pixels, %3").arg(width).arg(height).arg(QLatin1String(kTooLarge));
}

class LoaderLimitsTest : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = m_dir.path(QString::fromLatin1(name));
        EXPECT_FALSE(bytes.isEmpty()) << name;
        EXPECT_TRUE(writeAll(path, bytes)) << name;
        return path;
    }

    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
};

// ------------------------------------------- pictures larger than the limit

struct OversizedCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    quint32 width;
    quint32 height;
};

// Files of a few hundred bytes or less claiming pictures of 121 megapixels
// and more, 1.5 to 20 GB once decoded.
const OversizedCase kOversized[] = {
    {"tiff_16bit_header_only", "claims.tif", [] { return tiffFile(11000, 11000, 16, 3, 1, QByteArray(24, '\0')); },
     11000, 11000},
    {"tiff_float_rgba", "claims_float.tif", [] { return tiffFile(11000, 11000, 32, 4, 3, QByteArray()); }, 11000,
     11000},
    {"jpeg_baseline", "claims.jpg", [] { return jpegClaiming(JPEG_QUALITYGOOD, 11000, 11000); }, 11000, 11000},
    {"jpeg_progressive", "claims_progressive.jpg",
     [] { return jpegClaiming(JPEG_QUALITYGOOD | JPEG_PROGRESSIVE, 16000, 16000); }, 16000, 16000},
    {"jpeg_progressive_cmyk", "claims_cmyk.jpg", [] { return withFrameSize(progressiveCmykJpeg(), 16000, 16000); },
     16000, 16000},
    {"png_16bit_rgba", "claims.png", [] { return pngFile(11000, 11000, 16, 6, deflated(QByteArray(64, '\0'))); },
     11000, 11000},
    {"bmp_32bit_header_only", "claims.bmp", [] { return bmpFile(11000, 11000, 32, QByteArray(64, '\0')); }, 11000,
     11000},
    // The image library's reader refuses these headers, which it is then
    // shown as the one it reads: their size is read all the same.
    {"bmp_v5_header_only", "claims_v5.bmp", [] { return bmpV5File(11000, 11000); }, 11000, 11000},
    {"bmp_v5_top_down_header_only", "claims_top_down.bmp", [] { return bmpV5File(11000, -11000); }, 11000, 11000},
    {"gif_frame", "claims.gif", [] { return gifFile(16, 16, 11000, 11000); }, 11000, 11000},
    // The format is taken from the content, whatever the name says.
    {"ppm_16bit_named_jpg", "claims_ppm.jpg", [] { return bytesOf("P6\n11000 11000\n65535\n") + QByteArray(64, 0); },
     11000, 11000},
    {"pfm", "claims.pfm", [] { return bytesOf("PF\n11000 11000\n-1.0\n") + QByteArray(64, 0); }, 11000, 11000},
    {"targa", "claims.tga",
     [] {
         return QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0", 12) + le16(11000) + le16(11000) + QByteArray("\x18\x20", 2)
             + QByteArray(64, '\0');
     },
     11000, 11000},
    {"photoshop", "claims.psd",
     [] {
         return QByteArray("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14) + be32(11000) + be32(11000) + be16(8) + be16(3)
             + QByteArray(64, '\0');
     },
     11000, 11000},
    // Formats whose FreeImage reader cannot read a header alone.
    {"mng_first_png", "claims.mng",
     [] {
         const QByteArray frame = be32(16) + be32(16) + be32(1) + be32(1) + be32(1) + be32(1) + be32(0);
         return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", frame)
             + pngFile(11000, 11000, 8, 2, deflated(QByteArray(64, '\0'))).mid(8) + pngChunk("MEND", QByteArray());
     },
     11000, 11000},
    {"iff_ilbm", "claims.iff",
     [] {
         const QByteArray bmhd = be16(11000) + be16(11000) + QByteArray(4, '\0')
             + QByteArray("\x08\0\0\0\0\0\x01\x01", 8) + be16(11000) + be16(11000);
         const QByteArray chunks = QByteArray("BMHD") + be32(quint32(bmhd.size())) + bmhd + QByteArray("BODY")
             + be32(16) + QByteArray(16, '\0');
         return QByteArray("FORM") + be32(quint32(chunks.size()) + 4) + QByteArray("ILBM") + chunks;
     },
     11000, 11000},
    {"sgi", "claims.sgi",
     [] {
         return be16(474) + QByteArray("\0\x01", 2) + be16(3) + be16(11000) + be16(11000) + be16(3) + be32(0)
             + be32(255) + QByteArray(600, '\0');
     },
     11000, 11000},
    {"dds", "claims.dds",
     [] {
         return QByteArray("DDS ") + le32(124) + le32(0x100F) + le32(11000) + le32(11000) + QByteArray(56, '\0')
             + le32(32) + le32(0x40) + le32(0) + le32(32) + le32(0xFF0000) + le32(0xFF00) + le32(0xFF)
             + le32(0xFF000000) + QByteArray(120, '\0');
     },
     11000, 11000},
    {"wbmp", "claims.wbmp",
     [] { return QByteArray(2, '\0') + wbmpInteger(60000) + wbmpInteger(60000) + QByteArray(16, '\0'); }, 60000,
     60000},
    // FreeImage's XBM reader never returns from a file that ends before its
    // bits: refused for its size, it is never started.
    {"xbm", "claims.xbm",
     [] { return bytesOf("#define x_width 60000\n#define x_height 60000\nstatic char x_bits[] = {\n0x00 };\n"); },
     60000, 60000},
    {"jpeg2000_codestream", "claims.j2k", [] { return jpeg2000Codestream(11000, 11000); }, 11000, 11000},
    {"jpeg2000_jp2", "claims.jp2", [] { return jp2File(11000, 11000); }, 11000, 11000},
    // Sides whose product passes 63 bits: compared with the codestream's
    // as unsigned numbers (found by the decode fuzzer).
    {"jpeg2000_jp2_header_of_sides_near_2_to_the_32", "sides.jp2",
     [] { return jp2File(0xFFFFFFDFu, 0xF7FFFFDFu, 64, 64); }, 0xFFFFFFDFu, 0xF7FFFFDFu},
};

class OversizedPicture : public LoaderLimitsTest, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedPicture, IsRefusedForItsSizeFullAndPreview)
{
    const OversizedCase& c = GetParam();
    const QString path = write(c.file, c.bytes());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_EQ(d.fileError.toStdString(),
                  QStringLiteral("Can not load image:%1: %2").arg(path, sizeReason(c.width, c.height)).toStdString())
            << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OversizedPicture, ::testing::ValuesIn(kOversized), caseName<OversizedCase>);

// The limit is on the pixels: a picture of exactly that many reads, the
// first row more is refused. The picture is an 8-bit palette PNG, which the
// loader converts to 24 bits; converted in one piece, the library's bitmap,
// its 24-bit copy and the image together (840 MB) would not fit the bound.
TEST_F(LoaderLimitsTest, APictureAtTheLimitReadsAndOneRowMoreIsRefused)
{
    const quint32 width = 12000;
    auto palettePng = [&](quint32 height) {
        // Rows of palette indices 0 to 3, deflated row by row.
        QByteArray row(int(width) + 1, '\0'); // filter byte 0, then the indices
        for (quint32 x = 0; x < width; ++x)
            row[int(x) + 1] = char((x / 1000) & 3);
        z_stream z{};
        deflateInit(&z, 1);
        QByteArray idat;
        char out[1 << 16];
        for (quint32 y = 0; y < height; ++y) {
            z.next_in = reinterpret_cast<Bytef*>(row.data());
            z.avail_in = uInt(row.size());
            do {
                z.next_out = reinterpret_cast<Bytef*>(out);
                z.avail_out = sizeof out;
                deflate(&z, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
                idat.append(out, int(sizeof out - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        const QByteArray header = be32(width) + be32(height) + char(8) + char(3) + QByteArray(3, '\0');
        const QByteArray palette = QByteArray::fromHex("ff000000ff000000ff808080"); // red, green, blue, grey
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("PLTE", palette)
            + pngChunk("IDAT", idat) + pngChunk("IEND", QByteArray());
    };
    const QString atTheLimit = write("at_the_limit.png", palettePng(10000));
    const QString overIt = write("one_row_over.png", palettePng(10001));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode read = boundedDecode(atTheLimit, preview, 600);
        EXPECT_TRUE(read.finished && read.read) << read;
        EXPECT_EQ(read.size, cv::Size(12000, 10000)) << read;
        const BoundedDecode refused = boundedDecode(overIt, preview, 600);
        EXPECT_TRUE(refused.refused()) << refused;
        EXPECT_TRUE(refused.fileError.endsWith(sizeReason(12000, 10001))) << refused;
    }
}

// ------------------------------------- pictures the library could not wholly decode

struct DamagedCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    const char* words; // the library's words in the reason
};

QByteArray texturedJpeg(int flags)
{
    Bitmap picture = texturedPicture(64, 48);
    return encoded(picture.get(), FIF_JPEG, flags | JPEG_QUALITYGOOD);
}

QByteArray rgb16Rows(int bytes)
{
    QByteArray data(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        data[i] = char(i * 7);
    return data;
}

const DamagedCase kDamaged[] = {
    // Found whole by its end marker, filled in grey by libjpeg.
    {"jpeg_cut_in_its_scan", "cut_scan.jpg", [] { return cutInItsScan(texturedJpeg(0)); },
     "premature end of data segment"},
    {"jpeg_progressive_cut_in_a_scan", "cut_scan_progressive.jpg",
     [] { return cutInItsScan(texturedJpeg(JPEG_PROGRESSIVE)); }, "premature end"},
    {"jpeg_cut_short", "cut_short.jpg",
     [] {
         const QByteArray whole = texturedJpeg(0);
         return whole.left(jpegScanStart(whole) + 40);
     },
     "the JPEG file ends before its end-of-image marker"},
    // A strip that lies past the end is refused before the library reads
    // the file (PictureFileCapacity.h) ...
    {"tiff_strip_past_the_end", "strip_missing.tif", [] { return tiffFile(300, 200, 16, 3, 1, QByteArray()); },
     "lies past the end of the file"},
    {"tiff_strip_cut_short", "strip_cut.tif", [] { return tiffFile(300, 200, 16, 3, 1, rgb16Rows(300 * 100 * 6)); },
     "lies past the end of the file"},
    // ... one whose compressed data is damaged is not: libtiff cannot
    // decode it, FreeImage says so once and gives the picture black.
    {"tiff_deflated_strip_damaged", "strip_damaged.tif",
     [] { return tiffFile(300, 200, 16, 3, 1, rgb16Rows(4000), false, 8); }, "Image may be incomplete"},
    // FreeImage returned nothing and said why, but the loader kept it to itself.
    {"png_cut_in_its_image_data", "cut.png",
     [] {
         Bitmap picture = texturedPicture(300, 200);
         const QByteArray whole = encoded(picture.get(), FIF_PNG, 0);
         return whole.left(whole.size() / 2);
     },
     "invalid or corrupted PNG file"},
    // Too little image data for the picture even at deflate's best: refused
    // before the library reads it (PictureFileCapacity.h).
    {"png_16bit_rgba_one_tiny_idat", "tiny_idat.png",
     [] { return pngFile(300, 200, 16, 6, deflated(QByteArray(16, '\0'))); }, "fewer than the"},
    // Enough of it, but it ends early: libpng's words.
    {"png_16bit_rgba_short_idat", "short_idat.png",
     [] {
         // The first 20 of 200 rows, unfiltered, of samples that do not
         // compress.
         QByteArray rows;
         quint32 state = 12345;
         for (int row = 0; row < 20; ++row) {
             rows += '\0';
             for (int i = 0; i < 300 * 8; ++i)
                 rows += char((state = state * 1103515245u + 12345u) >> 24);
         }
         return pngFile(300, 200, 16, 6, deflated(rows));
     },
     "Not enough image data"},
    {"gif_cut_in_its_image_data", "cut.gif",
     [] {
         Bitmap picture = texturedPicture(300, 200);
         Bitmap palette(FreeImage_ColorQuantize(picture.get(), FIQ_WUQUANT));
         const QByteArray whole = encoded(palette.get(), FIF_GIF, 0);
         return whole.left(whole.size() / 2);
     },
     "EOF reading sub-block"},
    {"bmp_run_length_cut", "cut_rle.bmp",
     [] {
         Bitmap picture = texturedPicture(300, 200);
         Bitmap grey(FreeImage_ConvertTo8Bits(picture.get()));
         const QByteArray whole = encoded(grey.get(), FIF_BMP, BMP_SAVE_RLE);
         return whole.left(whole.size() / 2);
     },
     "Error encountered while decoding RLE8 BMP data"},
};

class DamagedPicture : public LoaderLimitsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPicture, IsRefusedWithTheLibrarysWords)
{
    const DamagedCase& c = GetParam();
    const QString path = write(c.file, c.bytes());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_TRUE(d.fileError.startsWith(QStringLiteral("Can not load image:%1: ").arg(path))) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.words), Qt::CaseInsensitive)) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedPicture, ::testing::ValuesIn(kDamaged), caseName<DamagedCase>);

// --------------------------------------- what undamaged files say refuses nothing

// libjpeg warns of bytes between two segments, which some cameras leave;
// libtiff of tags it does not know, which every maker adds.
TEST_F(LoaderLimitsTest, WarningsAboutUndamagedFilesRefuseNothing)
{
    const QByteArray jpeg = texturedJpeg(0);
    const int tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(tables, 0);
    const QString extraneous = write("extraneous_bytes.jpg", jpeg.left(tables) + QByteArray("\0\x01\x02", 3)
                                                                 + jpeg.mid(tables));
    {
        // The file makes libjpeg speak ...
        Vesk::ImageLibraryMessages::Collector messages;
        const QByteArray name = QFile::encodeName(extraneous);
        Bitmap loaded(FreeImage_Load(FIF_JPEG, name.constData(), 0));
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(messages.firstMessage().contains(QLatin1String("extraneous bytes")))
            << messages.firstMessage().toStdString();
    }
    const QString privateTag = write("private_tag.tif", tiffFile(30, 20, 16, 3, 1, rgb16Rows(30 * 20 * 6), true));
    for (bool preview : {false, true}) {
        // ... and the picture reads all the same, as does the TIFF.
        const ImageFileDecodeOptions options{preview};
        const Vesk::ImageFileDecodeResult jpegRead = Loader::decodeImageFile(extraneous, options);
        EXPECT_EQ(jpegRead.image.size(), cv::Size(64, 48));
        EXPECT_TRUE(jpegRead.fileError.isEmpty()) << jpegRead.fileError.toStdString();
        const Vesk::ImageFileDecodeResult tiffRead = Loader::decodeImageFile(privateTag, options);
        EXPECT_EQ(tiffRead.image.size(), cv::Size(30, 20));
        EXPECT_TRUE(tiffRead.fileError.isEmpty()) << tiffRead.fileError.toStdString();
    }
}

// The camera photos of the test data read as they are, upright by their EXIF
// orientation, with nothing to say.
TEST_F(LoaderLimitsTest, RealPhotosRead)
{
    struct Photo {
        const char* file;
        cv::Size size;
    };
    const Photo photos[] = {{"nikon_d100_400x266.jpg", {400, 266}},
                            {"kart_green_400x266.jpg", {400, 266}},
                            {"iphone_orientation6_48x48.jpg", {48, 48}},
                            {"kde_FallenLeaf_2560x1600.jpg", {2560, 1600}}};
    for (const Photo& photo : photos) {
        for (bool preview : {false, true}) {
            SCOPED_TRACE(std::string(photo.file) + (preview ? " preview" : " full"));
            const Vesk::ImageFileDecodeResult result
                = Loader::decodeImageFile(testData(QString::fromLatin1(photo.file)), ImageFileDecodeOptions{preview});
            EXPECT_EQ(result.image.size(), photo.size);
            EXPECT_EQ(result.image.type(), CV_8UC3);
            EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
        }
    }
}

// --------------------------------------------- each decode hears its own file

// The importer reads several files side by side: a damaged file on one
// thread is refused, and a good one read meanwhile on another is not, however
// the library's messages about them interleave.
TEST_F(LoaderLimitsTest, DecodesSideBySideEachHearTheirOwnFile)
{
    const QString good = write("good.jpg", texturedJpeg(0));
    const QString damaged = write("damaged.jpg", cutInItsScan(texturedJpeg(0)));
    std::atomic<int> goodRead{0};
    std::atomic<int> damagedRefused{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Half the threads start with the damaged file.
                for (const QString& path : (t % 2) ? QStringList{damaged, good} : QStringList{good, damaged}) {
                    const Vesk::ImageFileDecodeResult result
                        = Loader::decodeImageFile(path, ImageFileDecodeOptions{true});
                    if (path == good && !result.image.empty() && result.fileError.isEmpty())
                        ++goodRead;
                    if (path == damaged && result.image.empty()
                        && result.fileError.contains(QLatin1String("premature end of data segment")))
                        ++damagedRefused;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(goodRead.load(), kThreads * kRounds);
    EXPECT_EQ(damagedRefused.load(), kThreads * kRounds);
}

// With an engine instance running, the library's messages reach its log as
// they always did, and the decode still hears them.
TEST(LoaderMessages, ReachTheEngineLogAndTheDecode)
{
    QTemporaryDir dir;
    Vesk::CBase* base = Vesk_CreateBase(dir.filePath(QStringLiteral("engine.cfg")), {}, QString());
    base->getLog()->enableDefaultOutput(false);
    LogRecorder log;
    base->getLog()->addListener(&log);
    base->initialise(nullptr);

    const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
    {
        Bitmap picture = texturedPicture(64, 48);
        ASSERT_TRUE(writeAll(path, cutInItsScan(encoded(picture.get(), FIF_JPEG, JPEG_QUALITYGOOD))));
    }
    const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{false});
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(result.fileError.toStdString(),
              QStringLiteral("Can not load image:%1: Corrupt JPEG data: premature end of data segment")
                  .arg(path)
                  .toStdString());
    EXPECT_TRUE(log.contains(QStringLiteral("Corrupt JPEG data: premature end of data segment")));
    EXPECT_TRUE(log.contains(QStringLiteral("\tJPEG Format")));

    base->getLog()->removeListener(&log);
    Vesk_ReleaseBase(base);
}

// -------------------------------------------------- one picture held at a time

// Bitmaps of other depths become 24-bit images a band of rows at a time;
// every row lands where the conversion of the whole picture put it.
struct DepthCase {
    const char* name;
    FIBITMAP* (*convert)(FIBITMAP*);
};

const DepthCase kDepths[] = {
    {"palette_1bit", [](FIBITMAP* b) { return FreeImage_Threshold(b, 100); }},
    {"palette_4bit", [](FIBITMAP* b) { return FreeImage_ConvertTo4Bits(b); }},
    {"palette_8bit", [](FIBITMAP* b) { return FreeImage_ColorQuantize(b, FIQ_WUQUANT); }},
    {"grey_8bit", [](FIBITMAP* b) { return FreeImage_ConvertToGreyscale(b); }},
    {"rgb565", [](FIBITMAP* b) { return FreeImage_ConvertTo16Bits565(b); }},
    {"rgba_32bit", [](FIBITMAP* b) { return FreeImage_ConvertTo32Bits(b); }},
    {"rgb_16bit_preview", [](FIBITMAP* b) { return FreeImage_ConvertToRGB16(b); }},
};

class ConvertedDepth : public ::testing::TestWithParam<DepthCase> {
protected:
    FreeImageSession m_session;
};

TEST_P(ConvertedDepth, RowsLandWhereTheWholeConversionPutsThem)
{
    // 701 pixels a row (2103 bytes at 24 bits): bands of 498 rows, the last
    // one short.
    Bitmap picture = texturedPicture(701, 1103);
    Bitmap bitmap(GetParam().convert(picture.get()));
    ASSERT_TRUE(bitmap);
    const cv::Mat image = Loader::convertBitmapToImage(bitmap.get(), 0, true);
    ASSERT_EQ(image.size(), cv::Size(701, 1103));
    Bitmap whole(FreeImage_ConvertTo24Bits(bitmap.get()));
    ASSERT_TRUE(whole);
    int differing = 0;
    for (int y = 0; y < image.rows; ++y)
        if (std::memcmp(image.ptr(y), rowFromTop<BYTE>(whole.get(), y), 701 * 3) != 0)
            ++differing;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ConvertedDepth, ::testing::ValuesIn(kDepths), caseName<DepthCase>);

} // namespace
