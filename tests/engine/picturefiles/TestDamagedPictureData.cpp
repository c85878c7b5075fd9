// Pictures whose coded data cannot make the picture their header claims,
// which the image library hands back without a word, the missing pixels made
// up: GIF frames whose LZW codes end early or go wrong, CCITT fax TIFFs of
// junk, JPEG 2000 codestreams whose tiles are missing. Each is refused with
// its reason, read in a process of its own with its memory bounded
// (BoundedDecode.h). Files of the same kinds as real writers make them read,
// with the pixels the library decodes. And JPEG files whose EXIF block the
// library's reader cannot read safely: their picture comes without it.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"
#include "KitDng.h"
#include "PictureClaims.h"

#include "picturefiles/ImageFileLoader.h"

#include <opencv2/core.hpp>

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;

namespace {

constexpr quint32 kSide = 10900;

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// `count` bytes from a fixed seed.
QByteArray noise(int count, quint32 seed)
{
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
        b = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

// ------------------------------------------------------------------- GIF

// The parts of a GIF file around its first frame's LZW data: everything up
// to and with the minimum code size byte, the data of its sub-blocks, and
// what follows their end.
struct GifFrame {
    int descriptorAt = -1; // the ',' of the image descriptor
    QByteArray head;
    QByteArray data;
    QByteArray tail;
};

GifFrame firstFrame(const QByteArray& gif)
{
    GifFrame frame;
    int at = 13;
    if (uchar(gif[10]) & 0x80)
        at += 3 * (2 << (uchar(gif[10]) & 7));
    auto skipBlocks = [&](QByteArray* into) {
        while (at < gif.size() && gif[at] != '\0') {
            const int length = uchar(gif[at]);
            if (into)
                into->append(gif.mid(at + 1, length));
            at += 1 + length;
        }
        at += 1;
    };
    while (at < gif.size() && gif[at] == '!') {
        at += 2;
        skipBlocks(nullptr);
    }
    if (at >= gif.size() || gif[at] != ',')
        return frame;
    frame.descriptorAt = at;
    const uchar flags = uchar(gif[at + 9]);
    at += 10;
    if (flags & 0x80)
        at += 3 * (2 << (flags & 7));
    frame.head = gif.left(at + 1);
    at += 1;
    skipBlocks(&frame.data);
    frame.tail = gif.mid(at);
    return frame;
}

QByteArray subBlocks(const QByteArray& data)
{
    QByteArray out;
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0');
}

QByteArray withFrameData(const QByteArray& gif, const QByteArray& data)
{
    const GifFrame frame = firstFrame(gif);
    return frame.head + subBlocks(data) + frame.tail;
}

QByteArray withFrameSize(QByteArray gif, quint32 width, quint32 height)
{
    const int at = firstFrame(gif).descriptorAt;
    qToLittleEndian(quint16(width), gif.data() + at + 5);
    qToLittleEndian(quint16(height), gif.data() + at + 7);
    return gif;
}

QByteArray withMinimumCodeSize(QByteArray gif, int size)
{
    gif[firstFrame(gif).head.size() - 1] = char(size);
    return gif;
}

// LZW codes as FreeImage's reader takes them, written one at a time: the
// code width follows the table the reader builds, each code after the first
// adding an entry until it holds 4096. The codes of single pixels (literal
// codes) make a valid stream of any picture; any other code can be put
// among them.
class GifCodeWriter {
public:
    explicit GifCodeWriter(unsigned minimumCodeSize)
        : m_minimum(minimumCodeSize)
    {
        clear();
    }

    void clear()
    {
        put(1u << m_minimum);
        m_bits = m_minimum + 1;
        m_next = (1u << m_minimum) + 2;
        m_first = true;
    }

    // The code of one pixel; a clear code first when the table is nearly
    // full, as writers do.
    void pixel(unsigned value)
    {
        if (m_next >= 4000)
            clear();
        code(value);
    }

    // Any code, taken as the reader takes it.
    void code(unsigned value)
    {
        put(value);
        if (!m_first && m_next < 4096)
            ++m_next;
        m_first = false;
        if (m_next == (1u << m_bits) && m_bits < 12)
            ++m_bits;
    }

    // The first code the table does not hold yet (the next free entry is
    // valid: the previous string and its first pixel).
    unsigned unknownCode() const { return m_next + 1; }

    QByteArray end()
    {
        put((1u << m_minimum) + 1);
        if (m_held > 0)
            m_bytes.append(char(m_acc & 0xFF));
        return m_bytes;
    }

private:
    void put(unsigned value)
    {
        m_acc |= std::uint32_t(value) << m_held;
        m_held += m_bits ? m_bits : m_minimum + 1;
        while (m_held >= 8) {
            m_bytes.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_held -= 8;
        }
    }

    unsigned m_minimum;
    unsigned m_bits = 0;
    unsigned m_next = 0;
    bool m_first = true;
    std::uint32_t m_acc = 0;
    unsigned m_held = 0;
    QByteArray m_bytes;
};

// The two-colour pixel `i` of the frames below: runs of seven.
unsigned stripes(int i)
{
    return unsigned(i / 7 % 2);
}

// A 200 x 200 frame whose codes give every pixel but for a code the table
// does not hold yet, 100 pixels before its end (in its last row).
QByteArray unknownCodeInTheLastRow()
{
    GifCodeWriter codes(2);
    for (int i = 0; i < 200 * 200; ++i) {
        if (i == 200 * 200 - 100)
            codes.code(codes.unknownCode());
        codes.pixel(stripes(i));
    }
    return PictureClaims::gifFile(200, 200, 200, 200, codes.end());
}

// A 65000 x 2 frame whose codes end after 65,001 of its pixels: the whole
// second row but one pixel never coded.
QByteArray codesEndAfterARowAndAPixel()
{
    GifCodeWriter codes(2);
    for (int i = 0; i < 65001; ++i)
        codes.pixel(stripes(i));
    return PictureClaims::gifFile(65000, 2, 65000, 2, codes.end());
}

// A textured picture in 256 colours as FreeImage writes it.
QByteArray freeImageGif(int width, int height)
{
    Bitmap palette(FreeImage_ColorQuantize(texturedPicture(width, height).get(), FIQ_WUQUANT));
    return encoded(palette.get(), FIF_GIF);
}

// An 11 x 11 icon in four colours, a grey box around a cross, as Pillow 9.4
// writes it (GIF89a, a graphic control extension, minimum code size 8),
// with its last byte, the trailer, cut: the file ends right after the empty
// block that closes its frame's data, as icons that shipped with an editor
// for years end. 95 bytes.
const unsigned char kIconWithoutTrailer[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0b, 0x00, 0x0b, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0x00, 0x00, 0x80, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00,
    0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x0b, 0x00, 0x00, 0x08, 0x31, 0x00, 0x05, 0x08,
    0x1c, 0x48, 0x50, 0x60, 0x80, 0x83, 0x08, 0x11, 0x1a, 0x2c, 0xb8, 0x50, 0x40, 0x80, 0x81, 0x03,
    0x06, 0x3e, 0x74, 0x08, 0x51, 0xe2, 0x42, 0x00, 0x00, 0x06, 0x60, 0xa4, 0xc8, 0x51, 0x40, 0xc4,
    0x86, 0x13, 0x3d, 0x5a, 0xec, 0x48, 0x70, 0x62, 0xc2, 0x93, 0x0c, 0x19, 0x06, 0x04, 0x00};

QByteArray iconWithoutTrailer()
{
    return QByteArray(reinterpret_cast<const char*>(kIconWithoutTrailer), int(sizeof kIconWithoutTrailer));
}

// The icon as ImageMagick 6.9.11 reads it (`convert icon.gif txt:-`), top
// row first: w white, g grey (128, 128, 128), k black, n navy (0, 0, 128).
cv::Mat iconAsImageMagickReadsIt()
{
    static const char* const kRows[] = {
        "wwwwwwwwwww", "wgggggggggw", "wgwwwwwwwgw", "wgwwwnwwwgw", "wgwwwnwwwgw", "wgwkknkkwgw",
        "wgwwwnwwwgw", "wgwwwnwwwgw", "wgwwwwwwwgw", "wgggggggggw", "wwwwwwwwwww",
    };
    cv::Mat picture(11, 11, CV_8UC3);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            switch (kRows[y][x]) {
            case 'w': picture.at<cv::Vec3b>(y, x) = cv::Vec3b(255, 255, 255); break;
            case 'g': picture.at<cv::Vec3b>(y, x) = cv::Vec3b(128, 128, 128); break;
            case 'k': picture.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 0, 0); break;
            default: picture.at<cv::Vec3b>(y, x) = cv::Vec3b(128, 0, 0); break; // navy, blue first
            }
        }
    }
    return picture;
}

// The stripes as a 200 x 200 picture of the two colours of
// PictureClaims::gifFile (0 black, 1 white).
cv::Mat stripesPicture()
{
    cv::Mat picture(200, 200, CV_8UC3);
    for (int i = 0; i < 200 * 200; ++i)
        picture.at<cv::Vec3b>(i / 200, i % 200) = stripes(i) ? cv::Vec3b(255, 255, 255) : cv::Vec3b(0, 0, 0);
    return picture;
}

// A 200 x 200 file of the stripes followed by a second frame of that size
// whose codes give `secondPixels` pixels of the stripes the other way
// round, the file ending right after it without the trailer: an animation
// that ends after its last frame.
QByteArray twoFramesWithoutTrailer(int secondPixels)
{
    GifCodeWriter first(2);
    for (int i = 0; i < 200 * 200; ++i)
        first.pixel(stripes(i));
    GifCodeWriter second(2);
    for (int i = 0; i < secondPixels; ++i)
        second.pixel(1 - stripes(i));
    QByteArray gif = PictureClaims::gifFile(200, 200, 200, 200, first.end());
    gif.chop(1); // the trailer
    return gif + QByteArray("\x2C\0\0\0\0\xC8\0\xC8\0\0\x02", 11) + subBlocks(second.end());
}

// ------------------------------------------------------------------ TIFF

// A one-bit TIFF of `width` x `height` in one strip coded as `compression`
// (4: CCITT group 4), whose strip is `data`.
QByteArray faxTiff(quint32 width, quint32 height, unsigned compression, const QByteArray& data)
{
    using PictureClaims::TiffField;
    using PictureClaims::kTiffLong;
    using PictureClaims::kTiffShort;
    return PictureClaims::tiffFile({{256, kTiffLong, {width}},
                                    {257, kTiffLong, {height}},
                                    {258, kTiffShort, {1}},
                                    {259, kTiffShort, {compression}},
                                    {262, kTiffShort, {0}},
                                    {273, kTiffLong, {PictureClaims::tiffDataAt(false)}},
                                    {277, kTiffShort, {1}},
                                    {278, kTiffLong, {height}},
                                    {279, kTiffLong, {std::uint64_t(data.size())}}},
                                   data);
}

// ----------------------------------------------------------- JPEG 2000

// `codestream` (a bare one, or inside a JP2 file) claiming `width` x `height`
// in its SIZ segment, its tiles kept as they were; a JP2 file's image header
// says the same.
QByteArray claimingSize(QByteArray file, quint32 width, quint32 height)
{
    const int siz = file.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
    file.replace(siz + 8, 8, be32(width) + be32(height));
    const int header = file.indexOf(QByteArray("ihdr"));
    if (header >= 0)
        file.replace(header + 4, 8, be32(height) + be32(width));
    return file;
}

QByteArray freeImageJpeg2000(FREE_IMAGE_FORMAT format)
{
    return encoded(texturedPicture(64, 64).get(), format);
}

// ------------------------------------------------------- the hostile files

struct DamagedCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    const char* words; // in the reason
};

const DamagedCase kDamaged[] = {
    // 44 KB: enough data for 10900 x 10900 at LZW's best, whose first codes
    // are the clear code and the end code (3 bits each at code size 2).
    {"gif_lzw_ends_at_once", "ends_at_once.gif",
     [] { return PictureClaims::gifFile(kSide, kSide, kSide, kSide, QByteArray(1, '\x2C') + QByteArray(45056, '\0')); },
     "the first GIF frame's LZW data gives its end code after 0 of its 10900 x 10900 pixels"},
    // The same amount of noise: a code beyond the table comes at once.
    {"gif_lzw_noise", "noise.gif",
     [] { return PictureClaims::gifFile(kSide, kSide, kSide, kSide, noise(45056, 7)); }, "does not hold yet, after"},
    // A whole picture's codes under a frame one row taller.
    {"gif_frame_claims_a_row_more", "row_more.gif", [] { return withFrameSize(freeImageGif(120, 80), 120, 81); },
     "gives its end code after 9600 of its 120 x 81 pixels"},
    // The data cut in the middle, its sub-blocks ended and the trailer kept.
    {"gif_lzw_data_cut_in_the_frame", "data_cut.gif",
     [] {
         const QByteArray whole = freeImageGif(120, 80);
         return withFrameData(whole, firstFrame(whole).data.left(firstFrame(whole).data.size() / 2));
     },
     "the first GIF frame's LZW data ends after"},
    // A code not in the table yet is damage also in the last row, and a
    // frame a row or more short is never let through.
    {"gif_unknown_code_100_pixels_before_the_end", "unknown_code_last_row.gif", unknownCodeInTheLastRow,
     "does not hold yet, after 39900 of its 200 x 200 pixels"},
    {"gif_65000x2_codes_end_after_65001_pixels", "a_row_short.gif", codesEndAfterARowAndAPixel,
     "gives its end code after 65001 of its 65000 x 2 pixels"},
    // The codes of 120 x 80 pixels under a frame of 71 x 136 (9656): 56
    // pixels short, less than a row, which no writer's rounding explains.
    {"gif_56_pixels_short_less_than_a_row", "short.gif", [] { return withFrameSize(freeImageGif(120, 80), 71, 136); },
     "gives its end code after 9600 of its 71 x 136 pixels"},
    // 8 pixels short (1201 x 8 is 9608): one more than a writer's rounding.
    {"gif_8_pixels_short", "short_8.gif", [] { return withFrameSize(freeImageGif(120, 80), 1201, 8); },
     "gives its end code after 9600 of its 1201 x 8 pixels"},
    {"gif_minimum_code_size_12", "code_size_12.gif", [] { return withMinimumCodeSize(freeImageGif(120, 80), 12); },
     "LZW minimum code size is 12, outside the 2 to 11"},
    // A file that ends without its trailer is shown one only right after a
    // whole frame (see GifWithoutTrailer below): one cut inside its frame
    // fails in the library's words, also where all it lacks besides the
    // trailer is the empty block that closes the frame's data; so does an
    // animation whose last frame's codes end half way.
    {"gif_icon_cut_in_its_frame_without_trailer", "icon_cut.gif", [] { return iconWithoutTrailer().left(70); },
     "EOF reading sub-block"},
    {"gif_icon_without_its_frames_empty_block_and_trailer", "icon_unclosed.gif",
     [] { return iconWithoutTrailer().left(int(sizeof kIconWithoutTrailer) - 1); }, "EOF reading sub-block"},
    {"gif_last_frame_codes_end_half_way_without_trailer", "last_frame_short.gif",
     [] { return twoFramesWithoutTrailer(200 * 100); }, "EOF reading blocks"},
    // 1.5 KB of junk as a group 4 fax strip (one bit a row is all CCITT
    // needs): libtiff decodes every row it can and fills the rest. (Group 3
    // junk fails at the end of its data, and FreeImage says so.)
    {"tiff_group4_junk", "junk_g4.tif", [] { return faxTiff(kSide, kSide, 4, noise(1500, 5)); }, "Fax4Decode: "},
    // A 64 x 64 picture in one tile, whose size was rewritten to 6000 x 6000:
    // 94 x 94 tiles of 64 x 64, one of them in the file.
    {"j2k_tiles_missing", "tiles_missing.j2k", [] { return claimingSize(freeImageJpeg2000(FIF_J2K), 6000, 6000); },
     "the JPEG 2000 codestream holds data for 1 of the 8836 tiles (94 x 94 tiles of 64 x 64 pixels) of its 6000 x "
     "6000 picture"},
    {"jp2_tiles_missing", "tiles_missing.jp2", [] { return claimingSize(freeImageJpeg2000(FIF_JP2), 6000, 6000); },
     "holds data for 1 of the 8836 tiles"},
};

class DamagedPictureData : public ::testing::TestWithParam<DamagedCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(DamagedPictureData, IsRefusedWithItsReason)
{
    const DamagedCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_TRUE(d.fileError.startsWith(QStringLiteral("Can not load image:%1: ").arg(path))) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.words))) << d.fileError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedPictureData, ::testing::ValuesIn(kDamaged), caseName<DamagedCase>);

// ------------------------------------------------- what real writers make

// The picture FreeImage itself decodes from the file, as the loader's 8-bit
// blue-green-red image.
cv::Mat libraryPicture(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    Bitmap loaded(FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0));
    if (!loaded)
        return cv::Mat();
    Bitmap rgb(FreeImage_ConvertTo24Bits(loaded.get()));
    cv::Mat image(int(FreeImage_GetHeight(rgb.get())), int(FreeImage_GetWidth(rgb.get())), CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        std::memcpy(image.ptr(y), rowFromTop<BYTE>(rgb.get(), y), size_t(image.cols) * 3);
    return image;
}

struct WrittenCase {
    const char* name;
    QString (*file)(ScratchDirectory&); // the file, copied or written into the folder
    cv::Size size;
};

QString written(ScratchDirectory& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.path(QString::fromLatin1(name));
    return writeAll(path, bytes) ? path : QString();
}

QString fromTestData(ScratchDirectory&, const char* name)
{
    return testData(QString::fromLatin1(name));
}

// A thresholded photograph as FreeImage writes it with `flags` (a fax coding).
QByteArray freeImageFax(int flags)
{
    const QByteArray photo = QFile::encodeName(testData(QStringLiteral("nikon_d100_400x266.jpg")));
    Bitmap loaded(FreeImage_Load(FIF_JPEG, photo.constData(), 0));
    // Pixels only: FreeImage reads the camera's EXIF block back from a TIFF
    // file beyond its end (an over-read of its own, not the subject here).
    for (int model = FIMD_COMMENTS; model <= FIMD_EXIF_RAW; ++model)
        FreeImage_SetMetadata(FREE_IMAGE_MDMODEL(model), loaded.get(), nullptr, nullptr);
    Bitmap twoLevels(FreeImage_Threshold(loaded.get(), 110));
    return encoded(twoLevels.get(), FIF_TIFF, flags);
}

const WrittenCase kWritten[] = {
    {"gif_imagemagick_interlaced",
     [](ScratchDirectory& d) { return fromTestData(d, "gif/imagemagick_interlaced.gif"); }, {96, 64}},
    {"gif_imagemagick_three_frames",
     [](ScratchDirectory& d) { return fromTestData(d, "gif/imagemagick_three_frames.gif"); }, {96, 64}},
    {"gif_pillow_interlaced", [](ScratchDirectory& d) { return fromTestData(d, "gif/pillow_interlaced.gif"); },
     {96, 64}},
    {"gif_pillow_transparent", [](ScratchDirectory& d) { return fromTestData(d, "gif/pillow_transparent.gif"); },
     {96, 64}},
    {"gif_giflib", [](ScratchDirectory& d) { return fromTestData(d, "gif/giflib_gifbuild.gif"); }, {96, 64}},
    {"gif_python", [](ScratchDirectory& d) { return fromTestData(d, "imghdr/python.gif"); }, {16, 16}},
    {"gif_freeimage", [](ScratchDirectory& d) { return written(d, "freeimage.gif", freeImageGif(301, 203)); },
     {301, 203}},
    // The codes of single pixels that the rows above are made of, whole.
    {"gif_literal_codes",
     [](ScratchDirectory& d) {
         GifCodeWriter codes(2);
         for (int i = 0; i < 200 * 200; ++i)
             codes.pixel(stripes(i));
         return written(d, "literal.gif", PictureClaims::gifFile(200, 200, 200, 200, codes.end()));
     },
     {200, 200}},
    // One colour: the longest codes LZW makes, and the fewest.
    {"gif_flat_imagemagick",
     [](ScratchDirectory& d) { return fromTestData(d, "gif/imagemagick_flat_3000x2000.gif"); }, {3000, 2000}},
    {"gif_flat_pillow", [](ScratchDirectory& d) { return fromTestData(d, "gif/pillow_flat_3000x2000.gif"); },
     {3000, 2000}},
    {"gif_flat_freeimage",
     [](ScratchDirectory& d) {
         Bitmap flat(FreeImage_ColorQuantize(makeSolidRgb8(3000, 2000, 51, 102, 170).get(), FIQ_WUQUANT));
         return written(d, "flat.gif", encoded(flat.get(), FIF_GIF));
     },
     {3000, 2000}},
    // The codes of 120 x 80 pixels under a frame of 739 x 13 (9607): the 7
    // pixels a writer's rounding could leave out are left at colour 0, and
    // the frame reads.
    {"gif_7_pixels_short",
     [](ScratchDirectory& d) { return written(d, "short_7.gif", withFrameSize(freeImageGif(120, 80), 739, 13)); },
     {739, 13}},
    {"tiff_group4_libtiff", [](ScratchDirectory& d) { return fromTestData(d, "fax/libtiff_tiffcp_g4.tif"); },
     {200, 133}},
    {"tiff_group3_2d_libtiff", [](ScratchDirectory& d) { return fromTestData(d, "fax/libtiff_tiffcp_g3_2d.tif"); },
     {200, 133}},
    {"tiff_group4_imagemagick", [](ScratchDirectory& d) { return fromTestData(d, "fax/imagemagick_group4.tif"); },
     {200, 133}},
    {"tiff_group4_pillow", [](ScratchDirectory& d) { return fromTestData(d, "fax/pillow_group4.tif"); }, {200, 133}},
    {"tiff_group4_freeimage",
     [](ScratchDirectory& d) { return written(d, "freeimage_g4.tif", freeImageFax(TIFF_CCITTFAX4)); }, {400, 266}},
    {"tiff_group3_freeimage",
     [](ScratchDirectory& d) { return written(d, "freeimage_g3.tif", freeImageFax(TIFF_CCITTFAX3)); }, {400, 266}},
    {"j2k_openjpeg", [](ScratchDirectory& d) { return fromTestData(d, "jpeg2000/openjpeg_opj_compress.j2k"); },
     {96, 64}},
    // Six tiles of 32 x 32.
    {"jp2_openjpeg_tiles",
     [](ScratchDirectory& d) { return fromTestData(d, "jpeg2000/openjpeg_opj_compress_tiles.jp2"); }, {96, 64}},
    {"j2k_freeimage", [](ScratchDirectory& d) { return written(d, "freeimage.j2k", freeImageJpeg2000(FIF_J2K)); },
     {64, 64}},
    {"jp2_freeimage", [](ScratchDirectory& d) { return written(d, "freeimage.jp2", freeImageJpeg2000(FIF_JP2)); },
     {64, 64}},
};

class WrittenPicture : public ::testing::TestWithParam<WrittenCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(WrittenPicture, ReadsWithTheLibrarysPixels)
{
    const WrittenCase& c = GetParam();
    const QString path = c.file(m_dir);
    ASSERT_FALSE(path.isEmpty());
    const cv::Mat expected = libraryPicture(path);
    ASSERT_EQ(expected.size(), c.size);
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{preview});
        EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
        ASSERT_EQ(result.image.size(), c.size);
        ASSERT_EQ(result.image.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(result.image, expected, cv::NORM_INF), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WrittenPicture, ::testing::ValuesIn(kWritten), caseName<WrittenCase>);

// ------------------------------------------- GIF files without their trailer

// Files that end right after a whole frame, without the trailer byte that
// closes a GIF file, which the image library refuses by itself ("EOF
// reading blocks") and ImageMagick and Pillow read: they read, with their
// first frame's pixels.
struct TrailerlessCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    cv::Mat (*picture)(); // the first frame, blue-green-red
};

const TrailerlessCase kTrailerless[] = {
    {"icon_11x11_ends_after_its_frame", "icon.gif", iconWithoutTrailer, iconAsImageMagickReadsIt},
    {"two_frames_end_after_the_last", "two_frames.gif", [] { return twoFramesWithoutTrailer(200 * 200); },
     stripesPicture},
    {"imagemagick_three_frames_trailer_cut", "three_frames.gif",
     [] {
         const QByteArray whole = readAll(testData(QStringLiteral("gif/imagemagick_three_frames.gif")));
         return whole.left(whole.size() - 1);
     },
     [] { return libraryPicture(testData(QStringLiteral("gif/imagemagick_three_frames.gif"))); }},
};

class GifWithoutTrailer : public ::testing::TestWithParam<TrailerlessCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(GifWithoutTrailer, ReadsItsFirstFrame)
{
    const TrailerlessCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    const QByteArray bytes = c.bytes();
    ASSERT_TRUE(bytes.endsWith('\0')); // the empty block that closes the frame's data
    ASSERT_TRUE(writeAll(path, bytes));
    const cv::Mat expected = c.picture();
    ASSERT_FALSE(expected.empty());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, ImageFileDecodeOptions{preview});
        EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
        ASSERT_EQ(result.image.size(), expected.size());
        ASSERT_EQ(result.image.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(result.image, expected, cv::NORM_INF), 0);

        QString reason;
        const Bitmap bitmap(Loader::loadBitmap(path, preview, reason));
        ASSERT_TRUE(bitmap) << reason.toStdString();
        EXPECT_EQ(int(FreeImage_GetWidth(bitmap.get())), expected.cols);
        EXPECT_EQ(int(FreeImage_GetHeight(bitmap.get())), expected.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GifWithoutTrailer, ::testing::ValuesIn(kTrailerless), caseName<TrailerlessCase>);

// ------------------------------------------------ damaged EXIF blocks

// A 16 x 12 JPEG file with an APP1 segment of "Exif", two zero bytes and
// `tiff` right after its start marker.
QByteArray jpegWithExif(const QByteArray& tiff)
{
    const QByteArray jpeg = encoded(texturedPicture(16, 12).get(), FIF_JPEG);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A big-endian directory of entries (tag, type, count, value) and its link.
QByteArray directory(const std::vector<std::array<quint32, 4>>& entries, quint32 next = 0)
{
    QByteArray b = be16(quint16(entries.size()));
    for (const auto& e : entries)
        b += be16(quint16(e[0])) + be16(quint16(e[1])) + be32(e[2]) + be32(e[3]);
    return b + be32(next);
}

const QByteArray kBigEndianHeader("MM\0*\0\0\0\x08", 8);
// Orientation 6 (turned a quarter clockwise): a 16 x 12 picture reads 12 x 16.
const std::array<quint32, 4> kTurned{0x0112, 3, 1, 6u << 16};

struct ExifCase {
    const char* name;
    QByteArray (*tiff)();
    cv::Size size; // as read: turned when the block is read
};

const ExifCase kExif[] = {
    // The library's reader reads the entries the first directory claims
    // without a look at the block's end: these ended the program.
    {"first_directory_claims_65535_entries",
     [] { return kBigEndianHeader + be16(0xFFFF) + QByteArray(24, '\0'); }, {16, 12}},
    {"first_directory_at_offset_0", [] { return QByteArray("MM\0*\0\0\0\0", 8) + directory({kTurned}); },
     {16, 12}},
    {"little_endian_directory_past_the_block",
     [] { return QByteArray("II*\0\x08\0\0\0\xFF\x7F", 10) + QByteArray(20, '\0'); }, {16, 12}},
    // Guard: a directory whose last entry and link run a few bytes past the
    // block never ended the program; it is not whole all the same, and is
    // hidden with the others.
    {"guard_first_directory_one_entry_short",
     [] { return kBigEndianHeader + directory({kTurned, kTurned}).left(2 + 12 + 4); }, {16, 12}},
    // What the reader checks by itself keeps the block, and its orientation.
    {"whole_block", [] { return kBigEndianHeader + directory({kTurned}); }, {12, 16}},
    {"exif_directory_claims_65535_entries",
     [] { return kBigEndianHeader + directory({kTurned, {0x8769, 4, 1, 38}}) + be16(0xFFFF) + QByteArray(16, '\0'); },
     {12, 16}},
    {"value_past_the_block", [] { return kBigEndianHeader + directory({kTurned, {0x010F, 2, 100, 5000}}); },
     {12, 16}},
};

class DamagedExifBlock : public ::testing::TestWithParam<ExifCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(DamagedExifBlock, LeavesThePictureWithoutIt)
{
    const ExifCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("exif.jpg"));
    ASSERT_TRUE(writeAll(path, jpegWithExif(c.tiff())));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.finished && d.read) << d;
        EXPECT_EQ(d.size, c.size) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, DamagedExifBlock, ::testing::ValuesIn(kExif), caseName<ExifCase>);

// ------------------------------------------ EXIF blocks met by other doors

// The damaged block where the library's readers meet it other than in a
// JPEG file's APP1 segments before the first scan: between the scans of a
// progressive file and after its last scan (libjpeg keeps the markers it
// meets while it reads the scans, and the JPEG reader reads them after),
// in the thumbnail of a whole block or of a JFIF extension segment (loaded
// as a JPEG picture from memory, its own blocks read the same way), in a
// WebP file's EXIF chunk, and in the JPEG preview of a camera raw file. Each ended the program, read full and
// for a preview; each picture now comes without the damaged block, a whole
// block around it keeping its orientation. The guards: a whole block in
// each place keeps its orientation, as it always did.

// A kit DNG of 64 x 48 samples (56 x 40 as the raw decoder develops it)
// whose JPEG preview (16 x 12) is `preview`, which the library loads.
QByteArray dngWithPreview(const QByteArray& preview)
{
    const std::vector<std::uint8_t> bytes
        = RawTestKit::kitDngWithPreview(std::vector<std::uint8_t>(preview.begin(), preview.end()));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

struct ExifDoorCase {
    const char* name;
    const char* file; // written under this name; its content decides how it is read
    QByteArray (*bytes)();
    cv::Size full;    // as read: turned when a whole block around the damaged one is read
    cv::Size preview;
};

void PrintTo(const ExifDoorCase& c, std::ostream* out)
{
    *out << c.name;
}

namespace Files = ExifBlockFiles;

const ExifDoorCase kExifDoors[] = {
    {"progressive_block_between_scans", "between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::damagedBlock())); },
     {16, 12}, {16, 12}},
    {"progressive_block_after_the_last_scan", "after.jpg",
     [] { return Files::beforeEnd(Files::jpeg(16, 12, true), Files::app1(Files::damagedBlock())); }, {16, 12},
     {16, 12}},
    {"thumbnail_carries_the_block", "thumbnail.jpg",
     [] { return Files::jpegWithBlock(Files::blockWithThumbnailBlock(Files::damagedBlock())); }, {12, 16},
     {12, 16}},
    {"thumbnails_thumbnail_carries_the_block", "nested.jpg",
     [] {
         const QByteArray inner = Files::afterStart(Files::jpeg(8, 6),
                                                    Files::app1(Files::blockWithThumbnailBlock(Files::damagedBlock())));
         return Files::jpegWithBlock(Files::wholeBlock(inner));
     },
     {12, 16}, {12, 16}},
    // Four levels of thumbnails: the block at the bottom lies deeper than
    // the walk goes, and is hidden unread.
    {"thumbnails_four_deep_carry_the_block", "deep.jpg",
     [] { return Files::jpegWithBlock(Files::blockNested(Files::damagedBlock(), 3)); }, {12, 16}, {12, 16}},
    // The JPEG reader loads a JFIF extension's thumbnail as a picture too.
    {"jfif_thumbnail_carries_the_block", "jfif.jpg",
     [] {
         return Files::afterStart(Files::jpeg(16, 12),
                                  Files::jfifThumbnail(Files::jpegWithBlock(Files::damagedBlock())));
     },
     {16, 12}, {16, 12}},
    // Five levels of JFIF thumbnails: the walk hides the thumbnail that lies
    // deeper than it goes, which the reader would have loaded as well.
    {"jfif_thumbnails_five_deep_carry_the_block", "deep jfif.jpg",
     [] {
         QByteArray nested = Files::jpegWithBlock(Files::damagedBlock());
         for (int level = 0; level < 4; ++level)
             nested = Files::afterStart(Files::jpeg(8, 6), Files::jfifThumbnail(nested));
         return Files::afterStart(Files::jpeg(16, 12), Files::jfifThumbnail(nested));
     },
     {16, 12}, {16, 12}},
    {"progressive_thumbnail_block_between_scans", "thumbnail scans.jpg",
     [] {
         return Files::jpegWithBlock(Files::wholeBlock(
             Files::beforeSecondScan(Files::jpeg(8, 6, true), Files::app1(Files::damagedBlock()))));
     },
     {12, 16}, {12, 16}},
    // The thumbnail's offset and length add up past 2^32: the library's
    // reader, which checked them against the block's end in 32 bits, never
    // meets the block, and its first directory keeps the orientation.
    {"thumbnail_offset_and_length_past_2_32", "wraps.jpg",
     [] { return Files::jpegWithBlock(Files::wholeBlock(Files::jpeg(8, 6), 0xFFFFFFF0u, 0x20)); }, {12, 16},
     {12, 16}},
    // Thumbnails that claim 65500 x 65500 pixels in a few bytes, which the
    // library decoded at that size outside the loader's limits (gigabytes,
    // then the whole photo refused with the thumbnail's message), an EXIF
    // thumbnail cut short (the photo refused with "Premature end of JPEG
    // file"): the library decodes no thumbnail.
    {"exif_thumbnail_claims_65500_square", "bomb.jpg",
     [] { return Files::jpegWithBlock(Files::wholeBlock(Files::claimingSize(Files::jpeg(8, 8), 65500, 65500))); },
     {12, 16}, {12, 16}},
    {"jfif_thumbnail_claims_65500_square", "jfif bomb.jpg",
     [] {
         return Files::afterStart(Files::jpeg(16, 12),
                                  Files::jfifThumbnail(Files::claimingSize(Files::jpeg(8, 8), 65500, 65500)));
     },
     {16, 12}, {16, 12}},
    {"progressive_thumbnail_bomb_between_scans", "scans bomb.jpg",
     [] {
         return Files::beforeSecondScan(
             Files::jpeg(16, 12, true),
             Files::app1(Files::wholeBlock(Files::claimingSize(Files::jpeg(8, 8), 30000, 30000))));
     },
     {12, 16}, {12, 16}},
    {"webp_chunk_thumbnail_bomb", "bomb.webp",
     [] { return Files::webpWithExifChunk(Files::wholeBlock(Files::claimingSize(Files::jpeg(8, 8), 65500, 65500))); },
     {12, 16}, {12, 16}},
    {"exif_thumbnail_cut_short", "cut thumbnail.jpg",
     [] {
         const QByteArray thumbnail = Files::jpeg(8, 8);
         return Files::jpegWithBlock(Files::wholeBlock(thumbnail.left(thumbnail.size() / 2)));
     },
     {12, 16}, {12, 16}},
    {"webp_exif_chunk", "chunk.webp", [] { return Files::webpWithExifChunk(Files::damagedBlock()); }, {16, 12},
     {16, 12}},
    {"webp_named_jpg", "chunk.jpg", [] { return Files::webpWithExifChunk(Files::damagedBlock()); }, {16, 12},
     {16, 12}},
    {"webp_thumbnail_carries_the_block", "chunk thumbnail.webp",
     [] { return Files::webpWithExifChunk(Files::blockWithThumbnailBlock(Files::damagedBlock())); }, {12, 16},
     {12, 16}},
    {"raw_preview_carries_the_block", "preview.dng",
     [] { return dngWithPreview(Files::jpegWithBlock(Files::damagedBlock())); }, {56, 40}, {16, 12}},
    // Guards: a whole block in each place, turned by its orientation.
    {"guard_progressive_whole_block_between_scans", "whole between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }, {12, 16},
     {12, 16}},
    {"guard_progressive_whole_block_after_the_last_scan", "whole after.jpg",
     [] { return Files::beforeEnd(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }, {12, 16},
     {12, 16}},
    {"guard_thumbnail_with_a_whole_block", "whole thumbnail.jpg",
     [] { return Files::jpegWithBlock(Files::blockWithThumbnailBlock(Files::wholeBlock())); }, {12, 16}, {12, 16}},
    // A thumbnail that runs past the block, the reader passes by itself.
    {"guard_thumbnail_past_the_block", "thumbnail past.jpg",
     [] {
         const QByteArray thumbnail = Files::jpeg(8, 6);
         return Files::jpegWithBlock(Files::wholeBlock(thumbnail, 0, quint32(thumbnail.size()) + 100));
     },
     {12, 16}, {12, 16}},
    {"guard_webp_whole_exif_chunk", "whole chunk.webp", [] { return Files::webpWithExifChunk(Files::wholeBlock()); },
     {12, 16}, {12, 16}},
    {"guard_jfif_thumbnail_with_a_whole_block", "whole jfif.jpg",
     [] {
         return Files::afterStart(Files::jpeg(16, 12), Files::jfifThumbnail(Files::jpegWithBlock(Files::wholeBlock())));
     },
     {16, 12}, {16, 12}},
    {"guard_raw_preview_whole_block", "whole preview.dng",
     [] { return dngWithPreview(Files::jpegWithBlock(Files::wholeBlock())); }, {56, 40}, {12, 16}},
};

class ExifBlockDoor : public ::testing::TestWithParam<ExifDoorCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(ExifBlockDoor, ReadsWithoutTheDamagedBlock)
{
    const ExifDoorCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview);
        EXPECT_TRUE(d.finished && d.read) << d;
        EXPECT_EQ(d.size, preview ? c.preview : c.full) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, ExifBlockDoor, ::testing::ValuesIn(kExifDoors), caseName<ExifDoorCase>);

// Guards: the whole blocks keep their metadata, the camera's make and the
// orientation, read in this process from a JPEG file's segments between and
// after the scans and from a WebP file's chunk.
struct KeptBlockCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
};

void PrintTo(const KeptBlockCase& c, std::ostream* out)
{
    *out << c.name;
}

const KeptBlockCase kKeptBlocks[] = {
    {"guard_progressive_between_scans", "between.jpg",
     [] { return Files::beforeSecondScan(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }},
    {"guard_progressive_after_the_last_scan", "after.jpg",
     [] { return Files::beforeEnd(Files::jpeg(16, 12, true), Files::app1(Files::wholeBlock())); }},
    {"guard_webp_chunk", "chunk.webp", [] { return Files::webpWithExifChunk(Files::wholeBlock()); }},
};

class KeptExifBlock : public ::testing::TestWithParam<KeptBlockCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(KeptExifBlock, KeepsTheMakeAndOrientation)
{
    const KeptBlockCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, c.bytes()));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const Bitmap bitmap(Loader::loadBitmap(path, preview));
        ASSERT_TRUE(bitmap);
        // The block as the file holds it, the make in it, for the JPEG
        // writer; its orientation as the one tag the program reads.
        FITAG* tag = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", &tag) && tag);
        const QByteArray raw(static_cast<const char*>(FreeImage_GetTagValue(tag)), int(FreeImage_GetTagLength(tag)));
        EXPECT_EQ(raw, Files::wholeBlock());
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Orientation", &tag) && tag);
        EXPECT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(tag)), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, KeptExifBlock, ::testing::ValuesIn(kKeptBlocks), caseName<KeptBlockCase>);

} // namespace

namespace {

// ------------------------------------- the library decodes pixels only

// No EXIF block reaches the image library's EXIF reader by any door: the
// tags that reader makes of a block (the camera's make, the EXIF, GPS,
// maker-note and interoperability directories) are never on the picture,
// which carries only the block as the file holds it and its orientation,
// read by the program. Before, a block whose first directory fitted was
// parsed by the library, which read past the block for a maker note whose
// directory lies beyond it, for an orientation entry of type 0, and for an
// EXIF directory that begins at the block's last byte, and the JPEG preview
// of a DNG file whose first two bytes in the file are not a start marker
// (LibRaw writes one over them as it reads) was not screened at all.
namespace Exif = ExifBlockFiles;

// The EXIF block of a camera photo of the test data.
QByteArray photoExifBlock(const char* name)
{
    return Exif::exifBlockOf(readAll(testData(QString::fromLatin1(name))));
}

// A FUJIFILM maker note whose directory lies 64 KB past the block.
QByteArray makerNotePastTheBlock()
{
    const QByteArray make("FUJIFILM\0", 9);
    const quint32 makeAt = 8 + quint32(Exif::directoryBytes(2));
    const quint32 exifAt = makeAt + quint32(make.size() + 1);
    const quint32 noteAt = exifAt + quint32(Exif::directoryBytes(1));
    QByteArray note = QByteArray("FUJIFILM", 8) + Exif::le32(0x10000);
    QByteArray tiff = Exif::kBigEndianHeader
        + Exif::directory({{0x010F, 2, quint32(make.size()), makeAt}, {0x8769, 4, 1, exifAt}}) + make + '\0'
        + Exif::directory({{0x927C, 7, quint32(note.size()), noteAt}}) + note;
    return Exif::kSignature + tiff;
}

// An orientation entry of type 0: no SHORT, so the picture is not turned.
QByteArray orientationOfTypeZero()
{
    return Exif::kSignature + Exif::kBigEndianHeader + Exif::directory({{0x0112, 0, 1, 6u << 16}});
}

// An EXIF directory pointer to the block's last byte.
QByteArray exifDirectoryAtTheLastByte()
{
    const QByteArray tiff = Exif::kBigEndianHeader + Exif::directory({{0x8769, 4, 1, 0}}) + QByteArray(3, '\0');
    QByteArray block = Exif::kSignature + tiff;
    block.replace(6 + 8 + 2 + 8, 4, Exif::be32(quint32(tiff.size() - 1)));
    return block;
}

// The JPEG preview of a DNG file, its first two bytes zero in the file.
QByteArray previewWithoutItsStartMarker(const QByteArray& jpeg)
{
    QByteArray preview = jpeg;
    preview[0] = '\0';
    preview[1] = '\0';
    return dngWithPreview(preview);
}

struct LibraryMeetsNoBlockCase {
    const char* name;
    const char* file;
    QByteArray (*bytes)();
    cv::Size size;   // as read (turned by a whole block's orientation 6)
    bool kept;       // the block is the picture's, as the file holds it
    QByteArray (*block)();
    bool previewOnly; // a camera raw file: the library reads its preview
};

void PrintTo(const LibraryMeetsNoBlockCase& c, std::ostream* out)
{
    *out << c.name;
}

const LibraryMeetsNoBlockCase kLibraryMeetsNoBlock[] = {
    {"whole_block_before_the_scans", "whole.jpg", [] { return Exif::jpegWithBlock(Exif::wholeBlock()); }, {12, 16},
     true, [] { return Exif::wholeBlock(); }, false},
    {"whole_block_between_scans", "between.jpg",
     [] { return Exif::beforeSecondScan(Exif::jpeg(16, 12, true), Exif::app1(Exif::wholeBlock())); }, {12, 16}, true,
     [] { return Exif::wholeBlock(); }, false},
    {"whole_block_after_the_last_scan", "after.jpg",
     [] { return Exif::beforeEnd(Exif::jpeg(16, 12, true), Exif::app1(Exif::wholeBlock())); }, {12, 16}, true,
     [] { return Exif::wholeBlock(); }, false},
    // The library loaded these thumbnails as pictures of their own, at the
    // size they claim.
    {"exif_thumbnail", "thumbnail.jpg", [] { return Exif::jpegWithBlock(Exif::wholeBlock(Exif::jpeg(8, 6))); },
     {12, 16}, true, [] { return Exif::wholeBlock(Exif::jpeg(8, 6)); }, false},
    {"jfif_thumbnail", "jfif.jpg",
     [] { return Exif::afterStart(Exif::jpeg(16, 12), Exif::jfifThumbnail(Exif::jpeg(8, 6))); }, {16, 12}, false,
     nullptr, false},
    {"maker_note_past_the_block", "maker note.jpg", [] { return Exif::jpegWithBlock(makerNotePastTheBlock()); },
     {16, 12}, true, makerNotePastTheBlock, false},
    {"orientation_of_type_0", "type 0.jpg", [] { return Exif::jpegWithBlock(orientationOfTypeZero()); }, {16, 12},
     true, orientationOfTypeZero, false},
    {"exif_directory_at_the_last_byte", "last byte.jpg",
     [] { return Exif::jpegWithBlock(exifDirectoryAtTheLastByte()); }, {16, 12}, true, exifDirectoryAtTheLastByte,
     false},
    {"webp_whole_chunk", "chunk.webp", [] { return Exif::webpWithExifChunk(Exif::wholeBlock()); }, {12, 16}, true,
     [] { return Exif::wholeBlock(); }, false},
    // The library's reader refused a WebP file of two EXIF chunks ("Failed to
    // create mux object from file"), which other readers read by the first.
    {"webp_two_exif_chunks_the_first_turns", "two chunks.webp",
     [] { return Exif::webpWithExifChunks({Exif::wholeBlock(), photoExifBlock("nikon_d100_400x266.jpg")}); },
     {12, 16}, true, [] { return Exif::wholeBlock(); }, false},
    {"webp_two_exif_chunks_the_second_does_not_turn", "second turned.webp",
     [] { return Exif::webpWithExifChunks({photoExifBlock("nikon_d100_400x266.jpg"), Exif::wholeBlock()}); },
     {16, 12}, true, [] { return photoExifBlock("nikon_d100_400x266.jpg"); }, false},
    {"webp_two_exif_chunks_of_camera_photos", "two photos.webp",
     [] {
         return Exif::webpWithExifChunks(
             {photoExifBlock("iphone_orientation6_48x48.jpg"), photoExifBlock("nikon_d100_400x266.jpg")});
     },
     {12, 16}, true, [] { return photoExifBlock("iphone_orientation6_48x48.jpg"); }, false},
    {"webp_three_exif_chunks_the_first_in_its_own_form", "three chunks.webp",
     [] {
         return Exif::webpWithExifChunks(
             {Exif::wholeBlock().mid(Exif::kSignature.size()), Exif::wholeBlock(), Exif::damagedBlock()});
     },
     {12, 16}, true, [] { return Exif::wholeBlock(); }, false},
    {"raw_preview_whole_block", "preview.dng",
     [] { return dngWithPreview(Exif::jpegWithBlock(Exif::wholeBlock())); }, {12, 16}, true,
     [] { return Exif::wholeBlock(); }, true},
    {"raw_preview_without_its_start_marker", "zero preview.dng",
     [] { return previewWithoutItsStartMarker(Exif::jpegWithBlock(Exif::wholeBlock())); }, {12, 16}, true,
     [] { return Exif::wholeBlock(); }, true},
    {"raw_preview_without_its_start_marker_damaged_block", "zero damaged.dng",
     [] { return previewWithoutItsStartMarker(Exif::jpegWithBlock(Exif::damagedBlock())); }, {16, 12}, false,
     nullptr, true},
};

class LibraryMeetsNoBlock : public ::testing::TestWithParam<LibraryMeetsNoBlockCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(LibraryMeetsNoBlock, ThePictureCarriesTheProgramsReading)
{
    const LibraryMeetsNoBlockCase& c = GetParam();
    const QString path = m_dir.path(QString::fromLatin1(c.file));
    ASSERT_TRUE(writeAll(path, c.bytes()));
    for (bool preview : {false, true}) {
        if (c.previewOnly && !preview)
            continue;
        SCOPED_TRACE(preview ? "preview" : "full");
        const Bitmap bitmap(Loader::loadBitmap(path, preview));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(cv::Size(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))), c.size);
        EXPECT_EQ(FreeImage_GetThumbnail(bitmap.get()), nullptr);
        FITAG* tag = nullptr;
        EXPECT_FALSE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Make", &tag));
        for (FREE_IMAGE_MDMODEL model : {FIMD_EXIF_EXIF, FIMD_EXIF_GPS, FIMD_EXIF_MAKERNOTE, FIMD_EXIF_INTEROP})
            EXPECT_EQ(FreeImage_GetMetadataCount(model, bitmap.get()), 0u) << "model " << int(model);
        const bool raw = FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap.get(), "ExifRaw", &tag) && tag;
        ASSERT_EQ(raw, c.kept);
        if (raw) {
            EXPECT_EQ(QByteArray(static_cast<const char*>(FreeImage_GetTagValue(tag)),
                                 int(FreeImage_GetTagLength(tag))),
                      c.block());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Doors, LibraryMeetsNoBlock, ::testing::ValuesIn(kLibraryMeetsNoBlock),
                         caseName<LibraryMeetsNoBlockCase>);

// A camera raw file's JPEG preview that claims more than the loader reads,
// or more than its bytes can hold, is refused with the reason before the
// library decodes it (a DNG file whose preview claimed 65500 x 65500 took
// 4.2 GB for a preview); the raw data itself still develops.
struct RawPreviewClaimCase {
    const char* name;
    quint16 width;
    quint16 height;
    const char* reason;
};

void PrintTo(const RawPreviewClaimCase& c, std::ostream* out)
{
    *out << c.name;
}

const RawPreviewClaimCase kRawPreviewClaims[] = {
    {"claims_65500_square", 65500, 65500, "more than the"},
    {"claims_8000_square_in_a_few_bytes", 8000, 8000, "JPEG preview"},
};

class RawPreviewClaim : public ::testing::TestWithParam<RawPreviewClaimCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(RawPreviewClaim, RefusesThePreviewNotTheRawData)
{
    const RawPreviewClaimCase& c = GetParam();
    const QString path = m_dir.path(QStringLiteral("claims.dng"));
    ASSERT_TRUE(writeAll(path, dngWithPreview(Exif::claimingSize(Exif::jpeg(16, 12), c.width, c.height))));
    const BoundedDecode preview = boundedDecode(path, true);
    EXPECT_TRUE(preview.refused()) << preview;
    EXPECT_TRUE(preview.fileError.contains(QLatin1String("JPEG preview"))) << preview;
    EXPECT_TRUE(preview.fileError.contains(QLatin1String(c.reason))) << preview;
    const BoundedDecode full = boundedDecode(path, false);
    EXPECT_TRUE(full.finished && full.read) << full;
    EXPECT_EQ(full.size, cv::Size(56, 40)) << full;
}

INSTANTIATE_TEST_SUITE_P(Previews, RawPreviewClaim, ::testing::ValuesIn(kRawPreviewClaims),
                         caseName<RawPreviewClaimCase>);

// What the library's JPEG reader gave a picture of its comments, XMP packet
// and ICC profile, the program now reads, and gives as it did: the last
// comment and packet before the first scan (after it only where the stream
// has several scans), a profile in pieces put in their order, none of a
// piece given twice. And 100,000 empty comments, which the library kept in a
// list it walked from its start for each new one (a minute's decode), pass
// by as the one file they are.
using Exif::segment;

QByteArray profileOf(FIBITMAP* bitmap)
{
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap);
    return icc && icc->size > 0 ? QByteArray(static_cast<const char*>(icc->data), int(icc->size)) : QByteArray();
}

const QByteArray kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);

TEST(JpegMetadataReading, GivesWhatTheLibrarysReaderGave)
{
    FreeImageSession session;
    ScratchDirectory dir{false};
    const QByteArray baseline = Exif::jpeg(16, 12);
    const QByteArray profile = QByteArray(300, 'p') + QByteArray(200, 'q');
    const QByteArray first = segment(0xE2, QByteArray("ICC_PROFILE\0\x01\x02", 14) + profile.left(300));
    const QByteArray second = segment(0xE2, QByteArray("ICC_PROFILE\0\x02\x02", 14) + profile.mid(300));
    const QString path = dir.path(QStringLiteral("metadata.jpg"));
    ASSERT_TRUE(writeAll(path, Exif::beforeEnd(Exif::afterStart(baseline, segment(0xFE, "first") + second
                                                                           + segment(0xE1, kXmpSignature + "<a/>")
                                                                           + segment(0xFE, QByteArray("last\0x", 6))
                                                                           + first),
                                               segment(0xFE, "after the scan"))));
    for (bool preview : {false, true}) {
        const Bitmap bitmap(Loader::loadBitmap(path, preview));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(tagValue(bitmap.get(), FIMD_COMMENTS, "Comment"), QByteArray("last\0x\0", 7));
        EXPECT_EQ(tagValue(bitmap.get(), FIMD_XMP, "XMLPacket"), QByteArray("<a/>"));
        EXPECT_EQ(profileOf(bitmap.get()), profile);
    }
    // A progressive stream's segments after its first scan are read too; a
    // piece of the profile given twice makes none.
    const QString progressive = dir.path(QStringLiteral("progressive.jpg"));
    ASSERT_TRUE(writeAll(progressive, Exif::beforeEnd(Exif::afterStart(Exif::jpeg(16, 12, true), first + first),
                                                      segment(0xFE, "after the scans"))));
    const Bitmap read(Loader::loadBitmap(progressive, false));
    ASSERT_TRUE(read);
    EXPECT_EQ(tagValue(read.get(), FIMD_COMMENTS, "Comment"), QByteArray("after the scans\0", 16));
    EXPECT_TRUE(profileOf(read.get()).isEmpty());

    const QString many = dir.path(QStringLiteral("many.jpg"));
    QByteArray comments;
    for (int i = 0; i < 100000; ++i)
        comments += QByteArray("\xFF\xFE\x00\x02", 4);
    ASSERT_TRUE(writeAll(many, Exif::afterStart(baseline, comments + segment(0xFE, "the last"))));
    const BoundedDecode decoded = boundedDecode(many, false);
    EXPECT_TRUE(decoded.finished && decoded.read) << decoded;
    const Bitmap manyRead(Loader::loadBitmap(many, true));
    ASSERT_TRUE(manyRead);
    EXPECT_EQ(tagValue(manyRead.get(), FIMD_COMMENTS, "Comment"), QByteArray("the last\0", 9));
}

} // namespace
