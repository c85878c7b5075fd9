// Writes the seeds of fuzz_picture_file_decode into <dir>: each seed is one
// byte, then a whole small picture file, and each file is written twice,
// with the byte of its own format's name and with the preview byte (0x80,
// named .jpg). The files come from three places:
//  - FreeImage writes a small gradient in every format it writes: in the
//    first kind of bitmap the format takes (24-bit, 32-bit, palette, grey,
//    one bit), then as 16-bit RGB and as float RGB where it takes those, and
//    with a few coding options (progressive JPEG, interlaced PNG, TIFF
//    codings, run-length TGA and BMP, EXR codings, lossless WebP and JPEG
//    XR; Debian 12's FreeImage writes no JPEG XR at all);
//  - byte-by-byte files for the formats FreeImage only reads: the loader
//    tests' own (tests/engine/picturefiles/OtherPictureFiles.h), and a PICT
//    of each pixel kind and an MNG holding a PNG, made here;
//  - the repository's small files: tests/data/imghdr, the BMP files of
//    tests/data/bmp, the camera JPEGs of tests/data, and the seeds of the
//    capacity, Radiance and OpenEXR fuzzers.
// Files over the fuzzer's length cap (-max_len=65536) are left out; that
// leaves PhotoCD without a seed (its base picture starts at 192 KB). Each
// file is listed with the format FreeImage finds in it and, for the files
// made here, the size FreeImage reads.

#include "OtherPictureFiles.h"
#include "PictureDecodeNames.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef BRIVANE_SOURCE_DIR
#error "BRIVANE_SOURCE_DIR names the repository the seeds are taken from"
#endif

namespace {

using OtherPictureFiles::putBe16;
using OtherPictureFiles::putBe32;

constexpr int kMaxInput = 65536; // the fuzzer's -max_len, the name byte included

QString s_dir;
int s_written = 0; // seed files
int s_files = 0;   // picture files, each written as two seeds
int s_decoded = 0; // of those, the ones FreeImage was asked to read
int s_read = 0;    // and the ones it read

struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

int nameIndex(const char* name)
{
    for (unsigned i = 0; i < PictureDecodeNames::kCount; ++i)
        if (std::strcmp(PictureDecodeNames::kNames[i], name) == 0)
            return int(i);
    return -1;
}

// The fuzzer's name for a FreeImage format, or -1 when it has none (the
// Netpbm kinds all go by "pbm": their content names them).
int nameIndexOf(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
        return nameIndex("pbm");
    default:
        break;
    }
    for (unsigned i = 0; i < PictureDecodeNames::kCount; ++i) {
        const QByteArray file = QByteArray("seed.") + PictureDecodeNames::kNames[i];
        if (FreeImage_GetFIFFromFilename(file.constData()) == format)
            return int(i);
    }
    return -1;
}

// What FreeImage makes of the file: the format its content names (else its
// name's), and the picture's size when `decode` asks FreeImage to read it.
// Files this program did not write are only named: FreeImage's own readers
// fault on some of the repository's hostile seeds, which the loader's checks
// keep from them. A check on the seeds, not a part of them.
QByteArray describe(const QByteArray& file, int name, bool decode)
{
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.constData())),
                                            DWORD(file.size()));
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    QByteArray text = QByteArray(format == FIF_UNKNOWN ? "by name " : "");
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename((QByteArray("seed.") + PictureDecodeNames::kNames[name]).constData());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        text = "not known";
    } else {
        text += FreeImage_GetFormatFromFIF(format);
        if (decode) {
            ++s_decoded;
            const Bitmap bitmap(FreeImage_LoadFromMemory(format, memory, 0));
            if (bitmap) {
                text += " " + QByteArray::number(FreeImage_GetWidth(bitmap.get())) + "x"
                    + QByteArray::number(FreeImage_GetHeight(bitmap.get()));
                ++s_read;
            } else {
                text += ", not decoded";
            }
        }
    }
    FreeImage_CloseMemory(memory);
    return text;
}

void save(const QString& label, int name, const QByteArray& file, bool decode = true)
{
    if (name < 0)
        return;
    if (file.isEmpty()) {
        std::printf("%-40s not written\n", qPrintable(label));
        return;
    }
    if (file.size() + 1 > kMaxInput) {
        std::printf("%-40s skipped: %d bytes\n", qPrintable(label), int(file.size()));
        return;
    }
    const struct
    {
        const char* suffix;
        char first;
    } seeds[] = {{"", char(name)}, {".preview", char(PictureDecodeNames::kPreview)}};
    for (const auto& seed : seeds) {
        QFile out(QDir(s_dir).filePath(label + QLatin1String(seed.suffix)));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            continue;
        }
        out.write(&seed.first, 1);
        out.write(file);
        ++s_written;
    }
    ++s_files;
    std::printf("%-40s %-5s %6d bytes, FreeImage: %s\n", qPrintable(label), PictureDecodeNames::kNames[name],
                int(file.size()), describe(file, name, decode).constData());
}

// ------------------------------------------------ written with FreeImage

// The sizes of the written pictures: the first, unless the format refuses
// it (icons want a square, JPEG 2000 and JPEG XR at least 32 pixels a side).
struct Size
{
    int width;
    int height;
};
constexpr Size kSizes[] = {{16, 12}, {32, 32}};

// A gradient with some colour in every channel, as a 24-bit bitmap.
Bitmap gradient24(Size size = kSizes[0])
{
    Bitmap bitmap(FreeImage_Allocate(size.width, size.height, 24));
    if (!bitmap)
        return bitmap;
    for (int y = 0; y < size.height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < size.width; ++x) {
            line[3 * x + FI_RGBA_RED] = BYTE(x * 255 / (size.width - 1));
            line[3 * x + FI_RGBA_GREEN] = BYTE(y * 255 / (size.height - 1));
            line[3 * x + FI_RGBA_BLUE] = BYTE((x * y + 40) & 0xFF);
        }
    }
    return bitmap;
}

// A kind of bitmap, made from the 24-bit gradient.
struct BitmapKind
{
    const char* label;
    FREE_IMAGE_TYPE type;
    Bitmap (*make)(FIBITMAP* rgb24);
};

// The kinds tried for a format, in order; the first it writes is its seed.
constexpr BitmapKind kIntegerKinds[] = {
    {"rgb24", FIT_BITMAP, [](FIBITMAP* rgb) { return Bitmap(FreeImage_Clone(rgb)); }},
    {"rgba32", FIT_BITMAP, [](FIBITMAP* rgb) { return Bitmap(FreeImage_ConvertTo32Bits(rgb)); }},
    {"palette8", FIT_BITMAP, [](FIBITMAP* rgb) { return Bitmap(FreeImage_ColorQuantize(rgb, FIQ_WUQUANT)); }},
    {"grey8", FIT_BITMAP, [](FIBITMAP* rgb) { return Bitmap(FreeImage_ConvertToGreyscale(rgb)); }},
    {"mono1", FIT_BITMAP, [](FIBITMAP* rgb) { return Bitmap(FreeImage_Threshold(rgb, 128)); }},
};

// Written besides the first kind where the format takes them.
constexpr BitmapKind kDeepKinds[] = {
    {"rgb16", FIT_RGB16, [](FIBITMAP* rgb) { return Bitmap(FreeImage_ConvertToType(rgb, FIT_RGB16)); }},
    {"rgbf", FIT_RGBF, [](FIBITMAP* rgb) { return Bitmap(FreeImage_ConvertToRGBF(rgb)); }},
};

bool takes(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    if (!FreeImage_FIFSupportsExportType(format, type))
        return false;
    return type != FIT_BITMAP || FreeImage_FIFSupportsExportBPP(format, int(FreeImage_GetBPP(bitmap)));
}

QByteArray saveToMemory(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray file;
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(memory, &data, &size))
            file = QByteArray(reinterpret_cast<const char*>(data), int(size));
    }
    FreeImage_CloseMemory(memory);
    return file;
}

// The file FreeImage writes of that kind, at the first size it takes; empty
// when it takes none.
QByteArray written(FREE_IMAGE_FORMAT format, const BitmapKind& kind, int flags)
{
    for (const Size size : kSizes) {
        const Bitmap rgb = gradient24(size);
        const Bitmap bitmap = rgb ? kind.make(rgb.get()) : Bitmap();
        if (!bitmap || !takes(format, bitmap.get()))
            return QByteArray();
        QByteArray file = saveToMemory(format, bitmap.get(), flags);
        if (!file.isEmpty())
            return file;
    }
    return QByteArray();
}

QString formatLabel(FREE_IMAGE_FORMAT format)
{
    return QString::fromLatin1(FreeImage_GetFormatFromFIF(format)).toLower();
}

// The first integer kind the format writes, and the file, with `flags`.
QByteArray firstIntegerFile(FREE_IMAGE_FORMAT format, int flags, QString* kindLabel)
{
    for (const BitmapKind& kind : kIntegerKinds) {
        const QByteArray file = written(format, kind, flags);
        if (!file.isEmpty()) {
            *kindLabel = QLatin1String(kind.label);
            return file;
        }
    }
    return QByteArray();
}

void writeFreeImageSeeds()
{
    for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
        const auto format = FREE_IMAGE_FORMAT(i);
        const int name = nameIndexOf(format);
        if (name < 0 || !FreeImage_FIFSupportsWriting(format))
            continue;
        if (FreeImage_FIFSupportsExportType(format, FIT_BITMAP)) {
            QString kind = QStringLiteral("any");
            const QByteArray file = firstIntegerFile(format, 0, &kind);
            save(QStringLiteral("written_%1_%2").arg(formatLabel(format), kind), name, file);
        }
        for (const BitmapKind& deep : kDeepKinds)
            if (FreeImage_FIFSupportsExportType(format, deep.type))
                save(QStringLiteral("written_%1_%2").arg(formatLabel(format), QLatin1String(deep.label)), name,
                     written(format, deep, 0));
    }

    struct Option
    {
        FREE_IMAGE_FORMAT format;
        int flags;
        const char* label;
        bool deep; // written from float RGB
    };
    const Option options[] = {
        {FIF_JPEG, JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_420, "progressive", false},
        {FIF_JPEG, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444 | JPEG_OPTIMIZE, "superb_444", false},
        {FIF_PNG, PNG_INTERLACED | PNG_Z_BEST_COMPRESSION, "interlaced", false},
        {FIF_TIFF, TIFF_LZW, "lzw", false},
        {FIF_TIFF, TIFF_PACKBITS, "packbits", false},
        {FIF_TIFF, TIFF_ADOBE_DEFLATE, "deflate", false},
        {FIF_TIFF, TIFF_JPEG, "jpeg", false},
        {FIF_TARGA, TARGA_SAVE_RLE, "rle", false},
        {FIF_WEBP, WEBP_LOSSLESS, "lossless", false},
        {FIF_JXR, JXR_LOSSLESS, "lossless", false},
        {FIF_EXR, EXR_FLOAT | EXR_NONE, "float_none", true},
        {FIF_EXR, EXR_PIZ, "piz", true},
        {FIF_EXR, EXR_B44, "b44", true},
        {FIF_TIFF, TIFF_NONE, "float_none", true},
    };
    for (const Option& option : options) {
        if (!FreeImage_FIFSupportsWriting(option.format))
            continue;
        const QString label = QStringLiteral("written_%1_%2").arg(formatLabel(option.format),
                                                                  QLatin1String(option.label));
        if (option.deep) {
            save(label, nameIndexOf(option.format), written(option.format, kDeepKinds[1], option.flags));
        } else {
            QString kind;
            save(label, nameIndexOf(option.format), firstIntegerFile(option.format, option.flags, &kind));
        }
    }

    // Run-length BMP is written from a palette only. FreeImage ends the last
    // row with an end of line before the end of the bitmap, which its own
    // reader refuses and the loader shows it as the end of the bitmap
    // (BmpLibraryView.h); without it the library reads the file by itself.
    // Both forms are seeds.
    const Bitmap palette(FreeImage_ColorQuantize(gradient24().get(), FIQ_WUQUANT));
    QByteArray rle = palette ? saveToMemory(FIF_BMP, palette.get(), BMP_SAVE_RLE) : QByteArray();
    save(QStringLiteral("written_bmp_rle8_last_row_ended"), nameIndex("bmp"), rle);
    if (rle.endsWith(QByteArray("\0\0\0\1", 4)))
        rle.remove(rle.size() - 4, 2);
    save(QStringLiteral("written_bmp_rle8"), nameIndex("bmp"), rle);
}

// ------------------------------------------------------- made by hand

// PackBits as literal runs only (at most 128 bytes each).
QByteArray packBitsLiteral(const QByteArray& row)
{
    QByteArray packed;
    for (int at = 0; at < row.size(); at += 128) {
        const int n = std::min(128, int(row.size()) - at);
        packed.append(char(n - 1)).append(row.mid(at, n));
    }
    return packed;
}

void putRect(QByteArray& b, int width, int height)
{
    putBe16(b, 0);
    putBe16(b, 0);
    putBe16(b, std::uint32_t(height));
    putBe16(b, std::uint32_t(width));
}

// A version 2 PICT file (the 512-byte file header, then QuickDraw opcodes)
// holding one picture of `width` x `height`: an 8-bit picture with its
// colour table (PackBitsRect), or 32-bit pixels coded a component at a time
// (DirectBitsRect, pack type 4). Rows of 8 bytes or more are PackBits-coded
// with a one-byte count, as QuickDraw writes them for rows up to 250 bytes.
QByteArray pict(int width, int height, bool direct)
{
    using OtherPictureFiles::sample;
    QByteArray b(512, '\0');
    putBe16(b, 0); // the picture's size, which version 2 leaves unused
    putRect(b, width, height);
    putBe16(b, 0x0011); // version
    putBe16(b, 0x02FF);
    putBe16(b, 0x0C00); // header: extended version 2, 72 dpi
    putBe16(b, 0xFFFE);
    putBe16(b, 0);
    putBe32(b, 0x00480000);
    putBe32(b, 0x00480000);
    putRect(b, width, height);
    putBe32(b, 0);
    putBe16(b, 0x001E); // default highlight
    putBe16(b, 0x0001); // clip region: its rectangle alone
    putBe16(b, 10);
    putRect(b, width, height);

    const int rowBytes = direct ? width * 4 : width;
    putBe16(b, direct ? 0x009A : 0x0098);
    if (direct)
        putBe32(b, 0x000000FF); // the base address a direct pixel map carries
    putBe16(b, std::uint32_t(0x8000 | rowBytes));
    putRect(b, width, height);
    putBe16(b, 0);                    // pixel map version
    putBe16(b, direct ? 4 : 0);       // pack type
    putBe32(b, 0);                    // pack size
    putBe32(b, 0x00480000);           // resolution
    putBe32(b, 0x00480000);
    putBe16(b, direct ? 16 : 0);      // pixel type: direct RGB or indexed
    putBe16(b, direct ? 32 : 8);      // pixel size
    putBe16(b, direct ? 3 : 1);       // components
    putBe16(b, 8);                    // component size
    putBe32(b, 0);                    // plane bytes, table handle, reserved
    putBe32(b, 0);
    putBe32(b, 0);
    if (!direct) {
        putBe32(b, 0); // colour table: seed, flags, entries less one
        putBe16(b, 0);
        putBe16(b, 255);
        for (int i = 0; i < 256; ++i) {
            putBe16(b, std::uint32_t(i));
            putBe16(b, std::uint32_t(i * 257));
            putBe16(b, std::uint32_t((255 - i) * 257));
            putBe16(b, std::uint32_t(((i * 5) & 0xFF) * 257));
        }
    }
    putRect(b, width, height); // source
    putRect(b, width, height); // destination
    putBe16(b, 0);             // copy mode
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        if (direct) {
            for (int c = 0; c < 3; ++c)
                for (int x = 0; x < width; ++x)
                    row.append(char(sample(x, y, c)));
        } else {
            for (int x = 0; x < width; ++x)
                row.append(char(sample(x, y, 1)));
        }
        if (rowBytes < 8) {
            b.append(row.leftJustified(rowBytes, '\0'));
        } else {
            const QByteArray packed = packBitsLiteral(row);
            b.append(char(packed.size())).append(packed);
        }
    }
    if (b.size() & 1)
        b.append('\0'); // opcodes start on even bytes
    putBe16(b, 0x00FF); // end of picture
    return b;
}

// An MNG file holding one PNG (the chunks FreeImage wrote, without the PNG
// signature), after a frame header of the PNG's size.
QByteArray mngOf(const QByteArray& png)
{
    static const char kPngSignature[] = "\x89PNG\r\n\x1A\n";
    if (png.size() < 33 || !png.startsWith(QByteArray(kPngSignature, 8)))
        return QByteArray();
    QByteArray header = png.mid(16, 8); // IHDR's width and height
    putBe32(header, 1);                // ticks a second
    putBe32(header, 0);                // layers, frames, play time: unspecified
    putBe32(header, 0);
    putBe32(header, 0);
    putBe32(header, 1); // simplicity profile: valid, nothing further claimed
    return QByteArray("\x8AMNG\r\n\x1A\n", 8) + PictureClaims::pngChunk("MHDR", header) + png.mid(8)
        + PictureClaims::pngChunk("MEND", QByteArray());
}

void writeHandMadeSeeds()
{
    using namespace OtherPictureFiles;
    save(QStringLiteral("made_tga_rle"), nameIndex("tga"), tga(8, 6, true));
    save(QStringLiteral("made_tga_with_stamp"), nameIndex("tga"), tgaWithStamp(2, 12));
    save(QStringLiteral("made_pcx_24bit"), nameIndex("pcx"), pcx(8, 6));
    save(QStringLiteral("made_pcx_grey"), nameIndex("pcx"), pcxGreyRows(8, 6, 8));
    save(QStringLiteral("made_ras_rle"), nameIndex("ras"), rasRunLength(8, 6));
    save(QStringLiteral("made_sgi_rle"), nameIndex("sgi"), sgiRunLength(8, 6));
    save(QStringLiteral("made_sgi_verbatim"), nameIndex("sgi"), sgiVerbatim(8, 6));
    save(QStringLiteral("made_dds_bgra"), nameIndex("dds"), dds(8, 8, false));
    save(QStringLiteral("made_dds_dxt1"), nameIndex("dds"), dds(8, 8, true));
    save(QStringLiteral("made_iff_ilbm_byterun"), nameIndex("iff"), ilbm(8, 6, true));
    save(QStringLiteral("made_iff_ilbm_plain"), nameIndex("iff"), ilbm(8, 6, false));
    save(QStringLiteral("made_iff_packed"), nameIndex("iff"), packedIff(8, 6));
    save(QStringLiteral("made_koala"), nameIndex("koa"), koala());
    save(QStringLiteral("made_wbmp"), nameIndex("wbmp"), wbmp(16, 8, 8));
    save(QStringLiteral("made_xbm"), nameIndex("xbm"), xbm(16, 8, 16));
    save(QStringLiteral("made_xbm_x10"), nameIndex("xbm"), xbm(16, 8, 8, true));
    save(QStringLiteral("made_xpm"), nameIndex("xpm"), xpm(8, 6, 8));
    save(QStringLiteral("made_cut"), nameIndex("cut"), cut(8, 6));
    save(QStringLiteral("made_pcd"), nameIndex("pcd"), photoCd()); // over the cap: reported, not written
    save(QStringLiteral("made_pict_indexed"), nameIndex("pct"), pict(16, 6, false));
    save(QStringLiteral("made_pict_indexed_unpacked"), nameIndex("pct"), pict(4, 3, false));
    save(QStringLiteral("made_pict_direct"), nameIndex("pct"), pict(8, 6, true));
    const Bitmap bitmap = gradient24();
    if (bitmap)
        save(QStringLiteral("made_mng_one_png"), nameIndex("mng"), mngOf(saveToMemory(FIF_PNG, bitmap.get(), 0)));
}

// ------------------------------------------------ files of the repository

// Each file of `folder` (after its first `skip` bytes), named by what
// FreeImage finds in it, else by `fallback`.
void writeFolderSeeds(const QString& prefix, const QString& folder, const char* fallback, int skip = 0)
{
    const QFileInfoList files = QDir(QLatin1String(BRIVANE_SOURCE_DIR "/") + folder)
                                    .entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        std::fprintf(stderr, "no files in %s\n", qPrintable(folder));
    for (const QFileInfo& info : files) {
        QFile in(info.filePath());
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray file = in.readAll().mid(skip);
        FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.constData())),
                                                DWORD(file.size()));
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
        FreeImage_CloseMemory(memory);
        const int byContent = format == FIF_UNKNOWN ? -1 : nameIndexOf(format);
        save(prefix + info.fileName(), byContent >= 0 ? byContent : nameIndex(fallback), file, false);
    }
}

void writeRepositorySeeds()
{
    writeFolderSeeds(QStringLiteral("imghdr_"), QStringLiteral("tests/data/imghdr"), "tif");
    // BMP files of the headers ImageMagick writes (and their readings in PNG).
    writeFolderSeeds(QStringLiteral("bmp_"), QStringLiteral("tests/data/bmp"), "bmp");
    for (const char* name : {"iphone_orientation6_48x48.jpg", "kart_green_400x266.jpg", "nikon_d100_400x266.jpg"}) {
        QFile in(QLatin1String(BRIVANE_SOURCE_DIR "/tests/data/") + QLatin1String(name));
        if (in.open(QIODevice::ReadOnly))
            save(QStringLiteral("data_") + QLatin1String(name), nameIndex("jpg"), in.readAll(), false);
        else
            std::fprintf(stderr, "cannot read tests/data/%s\n", name);
    }
    // The capacity fuzzer's seeds begin with its own choice of format.
    writeFolderSeeds(QStringLiteral("capacity_"), QStringLiteral("fuzz/seeds/picture_file_capacity"), "tif", 1);
    writeFolderSeeds(QStringLiteral("radiance_"), QStringLiteral("fuzz/seeds/radiance_layout"), "hdr");
    writeFolderSeeds(QStringLiteral("openexr_"), QStringLiteral("fuzz/seeds/openexr_picture"), "exr");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_decode_seeds <dir>\n");
        return 2;
    }
    s_dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(s_dir)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    FreeImage_Initialise();
    // FreeImage asks libtiff about every EXIF tag of a TIFF it reads, and
    // this libtiff reports each one it does not know on standard error: the
    // read-back check of the TIFF seeds would bury the list in that noise.
    // Whether a seed decodes is the check, not libtiff's words.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    writeFreeImageSeeds();
    writeHandMadeSeeds();
    writeRepositorySeeds();
    FreeImage_DeInitialise();
    std::printf("%d seeds of %d files in %s; FreeImage reads %d of the %d files written here\n", s_written, s_files,
                argv[1], s_read, s_decoded);
    return s_written > 0 ? 0 : 1;
}
