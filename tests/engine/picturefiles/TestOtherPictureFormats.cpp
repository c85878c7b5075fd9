// The other formats FreeImage reads. The loader takes a file's format from
// its content whatever the file is called (a Photoshop file named
// "photo.jpg" is read as Photoshop), and from its name when the content
// says nothing (the program opens any file named at start). A damaged or
// hostile file of any of them is refused with its reason, each read in a
// process of its own with its memory bounded and a time limit, instead of
// hanging, crashing, filling gigabytes or opening as a blank picture; a
// whole file of each kind the loader takes still reads, as other programs
// write them where there are such files here. Also TIFF files with an IPTC
// block, which FreeImage's TIFF reader reads past.

#include "BoundedDecode.h"
#include "CaseName.h"
#include "OtherPictureFiles.h"
#include "TestImageFileLoaderSupport.h"

#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/PictureFileCapacity.h"
#include "picturefiles/PictureSizeLimit.h"

#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace OtherPictureFiles;
using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;
namespace Capacity = Vesk::PictureFileCapacity;

namespace {

// A reader that never returns fails its row after this long.
constexpr int kTimeLimitMs = 20000;

// ----------------------------------------------------- files the rows make

QByteArray psd(int compression)
{
    QByteArray b("8BPS", 4);
    putBe16(b, 1);
    b.append(QByteArray(6, '\0'));
    putBe16(b, 3); // channels
    putBe32(b, 1000);
    putBe32(b, 1000);
    putBe16(b, 8);
    putBe16(b, 3); // RGB
    putBe32(b, 0); // colour mode data, image resources, layers
    putBe32(b, 0);
    putBe32(b, 0);
    putBe16(b, std::uint32_t(compression));
    return b + QByteArray(100, '\0');
}

// An icon directory of one 64 x 64 32-bit bitmap that ends after its header.
QByteArray iconCut()
{
    QByteArray b;
    putLe16(b, 0);
    putLe16(b, 1);
    putLe16(b, 1);
    b.append(char(64)).append(char(64)).append(char(0)).append(char(0));
    putLe16(b, 1);
    putLe16(b, 32);
    putLe32(b, 40 + 64 * 64 * 4 + 64 * 8);
    putLe32(b, 22);
    putLe32(b, 40);
    putLe32(b, 64);
    putLe32(b, 128);
    putLe16(b, 1);
    putLe16(b, 32);
    return b + QByteArray(24, '\0');
}

QByteArray pngStyleChunk(const char* type, const QByteArray& data)
{
    return PictureClaims::pngChunk(type, data);
}

// A JNG file holding a progressive JPEG that claims 10900 x 10900 pixels.
QByteArray jngProgressive()
{
    PictureClaims::JpegSpec spec;
    spec.progressive = true;
    const QByteArray jpeg = PictureClaims::claimingSize(PictureClaims::jpegFile(spec), 10900, 10900);
    QByteArray header;
    putBe32(header, 10900);
    putBe32(header, 10900);
    header.append("\x0a\x08\x08\x00\x00\x00\x00\x00", 8);
    return QByteArray("\x8bJNG\r\n\x1a\n", 8) + pngStyleChunk("JHDR", header) + pngStyleChunk("JDAT", jpeg)
        + pngStyleChunk("IEND", QByteArray());
}

// An MNG file whose first picture claims 6000 x 6000 16-bit RGBA pixels and
// holds a kilobyte of image data.
QByteArray mngTinyImageData()
{
    QByteArray frame;
    putBe32(frame, 6000);
    putBe32(frame, 6000);
    QByteArray image = frame;
    image.append("\x10\x06\x00\x00\x00", 5);
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngStyleChunk("MHDR", frame + QByteArray(20, '\0'))
        + pngStyleChunk("IHDR", image) + pngStyleChunk("IDAT", PictureClaims::zlibStream(QByteArray(1000, '\0')))
        + pngStyleChunk("IEND", QByteArray()) + pngStyleChunk("MEND", QByteArray());
}

QByteArray tgaHeader(int width, int height, int type)
{
    QByteArray b = tga(width, height, type == 10).left(18);
    b[2] = char(type);
    return b;
}

// A 100 x 100 run-length Targa file with the packets of its first 50 rows.
QByteArray tgaHalfTheRows()
{
    QByteArray b = tgaHeader(100, 100, 10);
    for (int y = 0; y < 50; ++y) {
        b.append(char(99));
        b.append(QByteArray(300, '\x33'));
    }
    return b;
}

// A 4 x 2 Dr. Halo picture with 2000 row ends before its runs.
QByteArray cutRowsBelow()
{
    QByteArray b = cut(4, 2).left(8);
    for (int i = 0; i < 2000; ++i)
        b.append("\x00\x00\x00", 3);
    return b + QByteArray("\x84\x55\x84\x55", 4);
}

// A DirectDraw surface named .dds without the surface's header: a height
// of 65536 rows, a width of all ones, every pixel-format flag.
QByteArray notADirectDrawSurface()
{
    QByteArray b(133, '\0');
    b[14] = '\x01';
    b[16] = b[17] = b[18] = b[19] = '\xff';
    b[80] = '\xff';
    return b;
}

// A PBM (packed) IFF picture of 4 x 4 whose runs repeat 176 bytes a row.
QByteArray iffPackedRunPastItsRow()
{
    QByteArray body;
    for (int y = 0; y < 4; ++y)
        body.append("\x81\x11", 2);
    return iffForm("PBM ", iffChunk("BMHD", iffBitmapHeader(4, 4, 8, 1)) + iffChunk("BODY", body));
}

// A form of 616 bytes whose chunk claims 4 GB less 64 KB.
QByteArray iffChunkPastTheEnd()
{
    QByteArray b("FORM", 4);
    putBe32(b, 0x268);
    b.append("ILBMJUNK", 8);
    putBe32(b, 0xFFFF0000);
    return b + QByteArray(16, '\0');
}

// ------------------------------------------------------------ hostile rows

struct HostileCase {
    std::string name;
    const char* file; // the name FreeImage falls back on
    std::function<QByteArray()> bytes;
    const char* reason; // words of the refusal
};

std::vector<HostileCase> hostileCases()
{
    const char* pict = "Macintosh PICT pictures are not read";
    const char* photoshop = "Photoshop (PSD) pictures are not read";
    const char* mng = "MNG and JNG pictures are not read";
    return {
        // X11 bitmaps, whose reader reads its last character for ever.
        {"xbm_values_run_short", "x.jpg",
         [] {
             return QByteArray("#define x_width 16\n#define x_height 16\nstatic char x_bits[] = {\n0x00, 0x0\n");
         },
         "the XBM file ends after 2 of the 32 values"},
        {"xbm_declaration_without_values", "bits.jpg", [] { return xbm(16, 16, 0); },
         "the XBM file ends after 0 of the 32 values"},
        {"xbm_x10_values_run_short", "short.xbm", [] { return xbm(16, 16, 3, true); },
         "the XBM file ends after 3 of the 16 values"},
        {"xbm_size_defined_again", "again.jpg",
         [] {
             return QByteArray("#define x_width 16\n#define x_height 16\n#define x_width 10000\n"
                               "#define x_height 10000\nstatic char x_bits[] = {\n0x00 };\n");
         },
         "ends after 1 of the 12500000 values"},
        {"xbm_header_line_of_512_characters", "long.jpg",
         [] {
             return QByteArray("#define x_width 80\n#define x_height 16\nstatic char x_bits[] = {")
                 + QByteArray(512 - 24, ' ') + QByteArray("\n0x00 };\n");
         },
         "a line of the XBM file's header is longer than 511 characters"},
        // Formats that are not read.
        // Refused as empty before any reader, the PICT reader (which reads on
        // past the end of it without end) included.
        {"pict_empty_named_pct", "empty.pct", [] { return QByteArray(); }, "The file is empty"},
        {"pict_600_zero_bytes_named_pct", "zeros.pct", [] { return QByteArray(600, '\0'); }, pict},
        {"psd_run_length_cut", "layers.jpg", [] { return psd(1); }, photoshop},
        {"psd_uncompressed_cut", "flat.jpg", [] { return psd(0); }, photoshop},
        {"ico_bitmap_cut", "icon.jpg", iconCut, "Windows icons (ICO) are not read"},
        {"jng_progressive_claim", "jng.jpg", jngProgressive, mng},
        {"mng_tiny_image_data", "animation.jpg", mngTinyImageData, mng},
        {"jxr_header_only", "xr.jpg", [] { return QByteArray("II\xbc\x01\x08\x00\x00\x00", 8) + QByteArray(200, '\0'); },
         "JPEG XR pictures are not read"},
        // Targa
        {"tga_uncompressed_cut", "cut.jpg", [] { return tgaHeader(5000, 5000, 2) + QByteArray(10, '\0'); },
         "the TGA pixel data holds 10 bytes, fewer than the 75000000 bytes"},
        {"tga_run_length_rows_short", "rle.jpg", [] { return tgaHeader(5000, 5000, 10) + QByteArray(10, '\0'); },
         "fewer than a 3-byte pixel for each of its 5000 rows"},
        {"tga_run_length_packets_end_early", "packets.jpg", tgaHalfTheRows,
         "the TGA run-length data ends after 5000 of the 10000 pixels"},
        {"tga_postage_stamp_larger_than_its_data", "stamp.tga", [] { return tgaWithStamp(200, 10); },
         "the TGA postage stamp holds 505 bytes, fewer than the 120000 bytes a 200 x 200 picture"},
        // PCX
        {"pcx_run_length_cut", "paint.jpg", [] { return pcx(64, 64).left(300); },
         "the PCX run-length data ends after"},
        {"pcx_rows_wider_than_the_picture", "wide.jpg", [] { return pcxGreyRows(4, 4, 4000); },
         "4000 bytes a row do not fit its 4 x 4 picture"},
        // Sun raster
        {"ras_uncompressed_cut", "sun.jpg", [] { return rasHeader(5000, 5000, 24, 1, 0, 0, 0) + QByteArray(10, '\0'); },
         "the Sun raster pixel data holds 10 bytes"},
        {"ras_run_length_cut", "sunrle.jpg", [] { return rasRunLength(64, 64).left(500); },
         "the Sun raster run-length data ends after"},
        {"ras_colour_map_for_24_bits", "map.jpg",
         [] { return rasHeader(4, 4, 24, 1, 1, 30, 48) + QByteArray(30 + 48, '\x11'); },
         "colour map for its 24-bit pixels"},
        {"ras_type_unknown", "type.jpg", [] { return rasHeader(10000, 10000, 24, 7, 0, 0, 0) + QByteArray(64, '\0'); },
         "Sun raster pictures of type 7 are not read"},
        // SGI
        {"sgi_verbatim_cut", "sgi.jpg", [] { return sgiHeader(5000, 5000, 3, false) + QByteArray(10, '\0'); },
         "the SGI pixel data holds 10 bytes"},
        // DirectDraw surfaces
        {"dds_uncompressed_cut", "surface.jpg", [] { return dds(5000, 5000, false).left(128); },
         "the DirectDraw surface's pixel data holds 0 bytes"},
        {"dds_dxt1_cut", "blocks.jpg", [] { return dds(5000, 5000, true).left(1000); },
         "the DirectDraw surface's pixel data holds 872 bytes"},
        {"dds_named_without_its_header", "texture.dds", notADirectDrawSurface,
         "no DirectDraw surface header of the layout"},
        // IFF
        {"iff_file_cut_in_its_body", "amiga.jpg", [] { return ilbm(64, 64, true).left(2000); },
         "an IFF chunk of 13824 bytes runs past the end of the file"},
        {"iff_body_short", "short.jpg", [] { return ilbm(64, 64, true, 2000); },
         "the IFF picture data ends after 9 of the 64 rows"},
        {"iff_chunk_past_the_end", "chunks.jpg", iffChunkPastTheEnd, "runs past the end of the file"},
        {"iff_packed_run_past_its_row", "packed.jpg", iffPackedRunPastItsRow, "runs past the end of its row"},
        // Dr. Halo, Koala, PhotoCD, WBMP: by their names
        {"cut_rows_below_the_picture", "halo.cut", cutRowsBelow, "holds more rows than its 4 x 2 picture"},
        {"koala_cut", "c64.jpg", [] { return koala().left(500); }, "the Koala file holds 500 bytes"},
        {"photocd_cut", "scan.pcd", [] { return photoCd().left(100000); }, "the PhotoCD file holds 100000 bytes"},
        {"wbmp_extension_header_cut", "phone.wbmp", [] { return QByteArray("\x00\x80", 2); },
         "WBMP extension headers are not read"},
        {"wbmp_rows_cut", "rows.wbmp", [] { return wbmp(64, 64, 10); }, "the WBMP pixel data holds 80 bytes"},
        // XPM
        {"xpm_rows_shorter_than_their_pixels", "pixmap.jpg", [] { return xpm(16, 16, 2); },
         "XPM row 1 holds 2 characters, fewer than the 16"},
    };
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, IsRefusedWithTheReasonInBoundedMemoryAndTime)
{
    const HostileCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const QByteArray bytes = c.bytes();
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 400, kTimeLimitMs);
        ASSERT_TRUE(d.refused()) << bytes.size() << " bytes: " << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d.fileError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(hostileCases()), caseName<HostileCase>);

// -------------------------------------------------------- files that read

struct WholeCase {
    std::string name;
    const char* file;
    std::function<QByteArray()> bytes;
    cv::Size size;
    cv::Size previewSize;
    bool gradient; // the sample() gradient, in 24 bits
};

QByteArray savedBytes(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags = 0)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved"));
    if (!save(format, bitmap, path, flags))
        return QByteArray();
    return readAll(path);
}

Bitmap gradient(int width, int height)
{
    return makeRgb8(width, height, [](int x, int y, BYTE* r, BYTE* g, BYTE* b) {
        *r = sample(x, y, 0);
        *g = sample(x, y, 1);
        *b = sample(x, y, 2);
    });
}

QByteArray dataFile(const char* name)
{
    return readAll(testData(QString::fromLatin1(name)));
}

std::vector<WholeCase> wholeCases()
{
    const cv::Size small(16, 12);
    return {
        {"tga_uncompressed", "whole.tga", [] { return tga(16, 12, false); }, small, small, true},
        {"tga_run_length_named_jpg", "whole.jpg", [] { return tga(16, 12, true); }, small, small, true},
        {"tga_run_length_by_freeimage", "saved.tga",
         [] { return savedBytes(FIF_TARGA, gradient(16, 12).get(), TARGA_SAVE_RLE); }, small, small, true},
        {"tga_postage_stamp_that_fits", "stamp.tga", [] { return tgaWithStamp(2, 12); }, {4, 4}, {4, 4}, true},
        // A colour map before the pixels, which the reader reads for 8 bits.
        {"tga_colour_mapped_by_freeimage", "palette.tga",
         [] { return savedBytes(FIF_TARGA, Bitmap(FreeImage_ColorQuantize(gradient(16, 12).get(), FIQ_WUQUANT)).get()); },
         small, small, false},
        {"tga_colour_mapped_run_length_by_freeimage", "palette_rle.tga",
         [] {
             return savedBytes(FIF_TARGA, Bitmap(FreeImage_ColorQuantize(gradient(16, 12).get(), FIQ_WUQUANT)).get(),
                               TARGA_SAVE_RLE);
         },
         small, small, false},
        {"tga_32bit_run_length_by_freeimage", "alpha_rle.tga",
         [] { return savedBytes(FIF_TARGA, Bitmap(FreeImage_ConvertTo32Bits(gradient(16, 12).get())).get(), TARGA_SAVE_RLE); },
         small, small, true},
        {"pcx_run_length", "whole.pcx", [] { return pcx(16, 12); }, small, small, true},
        {"ras_by_another_program", "python.ras", [] { return dataFile("imghdr/python.ras"); }, {16, 16}, {16, 16},
         false},
        {"ras_run_length", "whole.ras", [] { return rasRunLength(16, 12); }, small, small, true},
        {"sgi_by_another_program", "python.sgi", [] { return dataFile("imghdr/python.sgi"); }, {16, 16}, {16, 16},
         false},
        {"sgi_run_length", "whole.sgi", [] { return sgiRunLength(16, 12); }, small, small, true},
        {"sgi_verbatim", "verbatim.sgi", [] { return sgiVerbatim(16, 12); }, small, small, true},
        {"dds_uncompressed", "whole.dds", [] { return dds(16, 12, false); }, small, small, true},
        {"dds_dxt1", "blocks.dds", [] { return dds(16, 12, true); }, small, small, false},
        {"iff_ilbm_plain", "plain.iff", [] { return ilbm(16, 12, false); }, small, small, true},
        {"iff_ilbm_run_length", "runs.iff", [] { return ilbm(16, 12, true); }, small, small, true},
        {"iff_packed_run_length", "packed.lbm", [] { return packedIff(15, 12); }, {15, 12}, {15, 12}, false},
        {"koala", "picture.koa", koala, {320, 200}, {320, 200}, false},
        {"photocd_base_and_preview", "scan.pcd", photoCd, {768, 512}, {384, 256}, false},
        {"wbmp", "whole.wbmp", [] { return wbmp(16, 12, 12); }, small, small, false},
        {"wbmp_by_freeimage", "saved.wbmp",
         [] { return savedBytes(FIF_WBMP, Bitmap(FreeImage_Threshold(gradient(16, 12).get(), 128)).get()); }, small,
         small, false},
        {"xpm", "whole.xpm", [] { return xpm(16, 12, 16); }, small, small, false},
        {"xpm_by_freeimage", "saved.xpm", [] { return savedBytes(FIF_XPM, gradient(16, 12).get()); }, small, small,
         true},
        {"xbm_by_another_program", "python.xbm", [] { return dataFile("imghdr/python.xbm"); }, {16, 16}, {16, 16},
         false},
        {"xbm", "whole.xbm", [] { return xbm(16, 12, 24); }, small, small, false},
        {"xbm_x10_padded_rows", "x10.xbm", [] { return xbm(9, 12, 12, true); }, {9, 12}, {9, 12}, false},
        {"xbm_upper_case_values_named_jpg", "upper.jpg",
         [] {
             return QByteArray("#define up_width 8\n#define up_height 2\nstatic unsigned char up_bits[] = {\n"
                               "0XAB,0x0c};\n");
         },
         {8, 2}, {8, 2}, false},
        {"cut", "whole.cut", [] { return cut(16, 12); }, small, small, false},
        {"webp_by_another_program", "python.webp", [] { return dataFile("imghdr/python.webp"); }, {16, 16},
         {16, 16}, false},
        {"jpeg2000_codestream_by_freeimage", "saved.j2k",
         [] { return savedBytes(FIF_J2K, gradient(64, 48).get(), J2K_DEFAULT); }, {64, 48}, {64, 48}, false},
        {"jpeg2000_file_by_freeimage", "saved.jp2", [] { return savedBytes(FIF_JP2, gradient(64, 48).get()); },
         {64, 48}, {64, 48}, false},
    };
}

class WholeFile : public ::testing::TestWithParam<WholeCase> {
protected:
    FreeImageSession m_session;
};

TEST_P(WholeFile, ReadsAtItsSize)
{
    const WholeCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    const int format = Loader::contentType(path);
    EXPECT_EQ(Capacity::shortfall(path, format), QString());
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        ImageFileDecodeOptions options;
        options.preview = preview;
        const Vesk::ImageFileDecodeResult result = Loader::decodeImageFile(path, options);
        EXPECT_TRUE(result.fileError.isEmpty()) << result.fileError.toStdString();
        ASSERT_FALSE(result.image.empty());
        EXPECT_EQ(result.image.size(), preview ? c.previewSize : c.size);
        if (c.gradient && result.image.type() == CV_8UC3) {
            // Where the reader puts what it reads: a pixel inside the picture.
            const cv::Vec3b pixel = result.image.at<cv::Vec3b>(2, 3);
            EXPECT_EQ(pixel, cv::Vec3b(sample(3, 2, 2), sample(3, 2, 1), sample(3, 2, 0)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WholeFile, ::testing::ValuesIn(wholeCases()), caseName<WholeCase>);

// ----------------------------------------------------- TIFF and its IPTC

// A TIFF file saved by FreeImage with the metadata of the Nikon photo: its
// IPTC block (the record version and a caption) as FreeImage writes it.
QByteArray tiffWithFreeImagesIptc()
{
    const QString jpeg = testData(QStringLiteral("nikon_d100_400x266.jpg"));
    Bitmap photo(FreeImage_Load(FIF_JPEG, QFile::encodeName(jpeg).constData(), 0));
    if (!photo || FreeImage_GetMetadataCount(FIMD_IPTC, photo.get()) == 0)
        return QByteArray();
    return savedBytes(FIF_TIFF, photo.get());
}

// A 2 x 2 TIFF file whose IPTC block of 16 bytes, 32-bit values as
// Photoshop stores it, ends inside a caption that claims 40 bytes: more
// than the block holds, less than four times it.
QByteArray tiffWithLongIptc()
{
    QByteArray iptc("\x1c\x02\x00\x00\x02\x00\x02\x1c\x02\x78\x00\x28", 12);
    iptc.append(QByteArray(4, 'c'));
    std::vector<std::uint64_t> words;
    for (int i = 0; i < iptc.size(); i += 4)
        words.push_back(std::uint64_t(static_cast<unsigned char>(iptc[i]))
                        | std::uint64_t(static_cast<unsigned char>(iptc[i + 1])) << 8
                        | std::uint64_t(static_cast<unsigned char>(iptc[i + 2])) << 16
                        | std::uint64_t(static_cast<unsigned char>(iptc[i + 3])) << 24);
    using PictureClaims::TiffField;
    const std::vector<TiffField> fields = {
        {256, PictureClaims::kTiffShort, {2}},     {257, PictureClaims::kTiffShort, {2}},
        {258, PictureClaims::kTiffShort, {8, 8, 8}}, {259, PictureClaims::kTiffShort, {1}},
        {262, PictureClaims::kTiffShort, {2}},     {273, PictureClaims::kTiffLong, {8}},
        {277, PictureClaims::kTiffShort, {3}},     {278, PictureClaims::kTiffShort, {2}},
        {279, PictureClaims::kTiffLong, {12}},     {33723, PictureClaims::kTiffLong, words},
    };
    return PictureClaims::tiffFile(fields, QByteArray(12, '\x40'));
}

// The Nikon photo as FreeImage decodes it, which the TIFF file holds.
Bitmap nikonPixels()
{
    const QString jpeg = testData(QStringLiteral("nikon_d100_400x266.jpg"));
    return Bitmap(FreeImage_Load(FIF_JPEG, QFile::encodeName(jpeg).constData(), 0));
}

Bitmap greyPixels()
{
    return makeSolidRgb8(2, 2, 0x40, 0x40, 0x40);
}

struct IptcCase {
    std::string name;
    std::function<QByteArray()> bytes;
    cv::Size size;
    std::function<Bitmap()> pixels; // what the file's strips hold
};

class TiffWithIptc : public ::testing::TestWithParam<IptcCase> {
protected:
    FreeImageSession m_session;
};

// FreeImage's TIFF reader parses four times the IPTC block libtiff hands it,
// and copies a dataset that runs past the block from beyond it; the loader
// shows the library no IPTC block, and the picture reads as before.
TEST_P(TiffWithIptc, ReadsWithoutTheLibraryReadingPastTheBlock)
{
    const IptcCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iptc.tif"));
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeAll(path, bytes));
    ASSERT_GE(Vesk::ImageLibraryFile::iptcEntryOffset(path), 0);
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 400, kTimeLimitMs);
        ASSERT_TRUE(d.read) << d;
        EXPECT_EQ(d.size, c.size);
    }
    // The picture as FreeImage reads it from the file, every pixel, without
    // its IPTC.
    Bitmap loaded(Vesk::ImageLibraryFile::load(FIF_TIFF, path, 0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_IPTC, loaded.get()), 0u);
    const Bitmap expected = c.pixels();
    ASSERT_EQ(FreeImage_GetWidth(loaded.get()), FreeImage_GetWidth(expected.get()));
    ASSERT_EQ(FreeImage_GetHeight(loaded.get()), FreeImage_GetHeight(expected.get()));
    ASSERT_EQ(FreeImage_GetBPP(loaded.get()), FreeImage_GetBPP(expected.get()));
    for (unsigned y = 0; y < FreeImage_GetHeight(loaded.get()); ++y)
        ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(loaded.get(), int(y)), FreeImage_GetScanLine(expected.get(), int(y)),
                              FreeImage_GetLine(loaded.get())),
                  0)
            << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Files, TiffWithIptc,
                         ::testing::Values(IptcCase{"saved_by_freeimage", tiffWithFreeImagesIptc, {400, 266},
                                                    nikonPixels},
                                           IptcCase{"caption_past_the_block", tiffWithLongIptc, {2, 2}, greyPixels}),
                         caseName<IptcCase>);

// ------------------------------------------------------------ the limit

// Inverted OpenEXR windows give negative sides; their product must not be
// taken (it passes 64 bits for sides of a few billion), and no such
// "picture" is too large: other checks refuse it.
TEST(PictureSizeLimit, SidesBelowOneAreNeverTooLargeAndNeverMultiplied)
{
    const std::int64_t limit = Vesk::largestPicturePixels();
    EXPECT_EQ(Vesk::pictureSizeRefusal(-3452067463LL, -3451936469LL, limit), QString());
    EXPECT_EQ(Vesk::pictureSizeRefusal(0, 5, limit), QString());
    EXPECT_FALSE(Vesk::pictureSizeRefusal(limit, 2, limit).isEmpty());
}

} // namespace
