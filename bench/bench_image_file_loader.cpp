// Decoding speed of the importer's file loader: a 24-megapixel JPEG with and
// without an embedded profile to convert, upright and turned by its EXIF
// orientation (whose profile is read again from the file's header), one of
// fine noise as a camera's (its coded data of every byte value, 0xFF among
// them, and of a camera file's size), a PNG
// whose profile is read from its iCCP chunk, a PNG of 256 colours (converted
// to 24 bits on the way), a 16-bit TIFF, a float OpenEXR
// file (half and 32-bit samples, and one with overscan: its data window
// reaches past the display window) loaded as float and tone-mapped for a
// preview, a Radiance file stored in the usual row order and as columns, a
// GIF of 256 colours and a JPEG 2000 file; and the two profile reads on their
// own; and the check that a file can hold the picture its header claims,
// which runs before every load, on its own (for a GIF it walks the frame's
// LZW codes, for JPEG 2000 the codestream's tile-parts), and the walk of a
// JPEG file's segments and scans to its end marker, which runs before every
// JPEG decode.
//
//   build/release/bin/bench_image_file_loader

#include "ExifBlock.h"

#include "picturefiles/FileIccProfile.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/PictureFileCapacity.h"

#include <FreeImage.h>
#include <ImfRgbaFile.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

QTemporaryDir* g_dir = nullptr;

QString file(const char* name)
{
    return g_dir->filePath(QString::fromLatin1(name));
}

bool save(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    return FreeImage_Save(format, bitmap, name.constData(), flags) != FALSE;
}

// A smooth picture with some texture, so that JPEG sizes are realistic.
FIBITMAP* makePicture(int width, int height)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<BYTE>((x * 255) / width);
            row[3 * x + 1] = static_cast<BYTE>((y * 255) / height);
            row[3 * x + 2] = static_cast<BYTE>(((x ^ y) & 31) + 100);
        }
    }
    return bitmap;
}

// 2048 x 1024 half RGB shown of a data window 64 pixels larger on each side,
// written by OpenEXR (PIZ, as FreeImage writes its files).
bool writeOverscan(const QString& path)
{
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(2047, 1023));
    const Imath::Box2i data(Imath::V2i(-64, -64), Imath::V2i(2111, 1087));
    const int width = 2176;
    const int height = 1152;
    std::vector<Imf::Rgba> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = Imf::Rgba(0.001f * (x + 1), 0.01f * (y + 1), 1.0f);
    try {
        const QByteArray name = QFile::encodeName(path);
        Imf::RgbaOutputFile out(name.constData(), display, data, Imf::WRITE_RGB);
        out.setFrameBuffer(Imf::ComputeBasePointer(pixels.data(), data), 1, width);
        out.writePixels(height);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The picture with noise of a fixed seed over it, up to 47 levels a sample:
// a JPEG file of it has a camera file's size (some 7.5 MB at 24 megapixels)
// and coded data of every byte value.
FIBITMAP* withNoise(FIBITMAP* picture)
{
    FIBITMAP* noisy = FreeImage_Clone(picture);
    std::uint32_t seed = 12345;
    for (unsigned y = 0; y < FreeImage_GetHeight(noisy); ++y) {
        BYTE* row = FreeImage_GetScanLine(noisy, int(y));
        for (unsigned x = 0; x < 3 * FreeImage_GetWidth(noisy); ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<BYTE>(row[x] + ((seed >> 24) % 48));
        }
    }
    return noisy;
}

bool prepare(const char* program)
{
    FIBITMAP* picture = makePicture(6000, 4000);
    bool ok = save(FIF_JPEG, picture, file("plain.jpg"), JPEG_QUALITYGOOD);
    ok = ok && save(FIF_JPEG, picture, file("progressive.jpg"), JPEG_QUALITYGOOD | JPEG_PROGRESSIVE);
    FIBITMAP* noisy = withNoise(picture);
    ok = ok && save(FIF_JPEG, noisy, file("noisy.jpg"), JPEG_QUALITYGOOD);
    FreeImage_Unload(noisy);

    // The plain picture after 100,000 empty comments (400 KB of segments),
    // which the image library kept in a list walked from its start for each
    // new one.
    QFile plain(file("plain.jpg"));
    ok = ok && plain.open(QIODevice::ReadOnly);
    const QByteArray plainBytes = plain.readAll();
    QByteArray commented = plainBytes;
    commented.insert(2, QByteArray("\xFF\xFE\x00\x02", 4).repeated(100000));
    QFile comments(file("comments.jpg"));
    ok = ok && comments.open(QIODevice::WriteOnly) && comments.write(commented) == commented.size();
    comments.close();

    // The plain picture after 100,000 empty Photoshop segments (1.8 MB), each
    // of which the program's own reading of the IPTC block meets.
    QByteArray photoshopped = plainBytes;
    photoshopped.insert(2, QByteArray("\xFF\xED\x00\x10Photoshop 3.0\0", 18).repeated(100000));
    QFile photoshop(file("photoshop.jpg"));
    ok = ok && photoshop.open(QIODevice::WriteOnly) && photoshop.write(photoshopped) == photoshopped.size();
    photoshop.close();

    // The profiles are copied next to the program by the build.
    const QString bin = QFileInfo(QString::fromLocal8Bit(program)).absolutePath();
    ok = ok && QFile::copy(bin + QStringLiteral("/sRGB.icc"), file("sRGB.icc"));
    QFile prophoto(bin + QStringLiteral("/Prophoto.icc"));
    ok = ok && prophoto.open(QIODevice::ReadOnly);
    QByteArray profile = prophoto.readAll();
    FreeImage_CreateICCProfile(picture, profile.data(), profile.size());
    ok = ok && save(FIF_JPEG, picture, file("prophoto.jpg"), JPEG_QUALITYGOOD);
    ok = ok && save(FIF_PNG, picture, file("prophoto.png"), PNG_Z_BEST_SPEED);
    // Held upright by a quarter turn clockwise.
    ExifBlock::attach(picture, ExifBlock::withOrientation(6));
    ok = ok && save(FIF_JPEG, picture, file("prophoto_turned.jpg"), JPEG_QUALITYGOOD);

    // 256 colours: read through the conversion of other depths to 24 bits.
    FIBITMAP* palette = FreeImage_ColorQuantize(picture, FIQ_WUQUANT);
    ok = ok && palette && save(FIF_PNG, palette, file("palette.png"), PNG_Z_BEST_SPEED);
    ok = ok && palette && save(FIF_GIF, palette, file("palette.gif"), 0);
    FreeImage_Unload(palette);
    FIBITMAP* small = FreeImage_Rescale(picture, 2048, 1365, FILTER_BILINEAR);
    FreeImage_DestroyICCProfile(small);
    ok = ok && small && save(FIF_J2K, small, file("small.j2k"), 0);
    FreeImage_Unload(small);

    FIBITMAP* deep = FreeImage_ConvertToRGB16(picture);
    FreeImage_DestroyICCProfile(deep);
    ok = ok && save(FIF_TIFF, deep, file("deep.tif"), TIFF_NONE);
    FreeImage_Unload(deep);
    FreeImage_Unload(picture);

    FIBITMAP* hdr = FreeImage_AllocateT(FIT_RGBF, 2048, 1024);
    for (int y = 0; y < 1024; ++y) {
        FIRGBF* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(hdr, y));
        for (int x = 0; x < 2048; ++x)
            row[x] = FIRGBF{0.001f * (x + 1), 0.01f * (y + 1), 1.0f};
    }
    ok = ok && save(FIF_EXR, hdr, file("float.exr"), EXR_DEFAULT);
    ok = ok && save(FIF_EXR, hdr, file("float32.exr"), EXR_FLOAT | EXR_ZIP);
    ok = ok && save(FIF_HDR, hdr, file("rows.hdr"), 0);
    FreeImage_Unload(hdr);
    ok = ok && writeOverscan(file("overscan.exr"));
    // The same bytes with the scanlines named columns: a picture of 1024 x
    // 2048 whose scanlines run from the bottom, columns from the left.
    QFile rows(file("rows.hdr"));
    ok = ok && rows.open(QIODevice::ReadOnly);
    QByteArray bytes = rows.readAll();
    const int line = bytes.indexOf("-Y 1024 +X 2048\n");
    ok = ok && line > 0;
    bytes.replace(line, 15, "+X 1024 +Y 2048");
    QFile columns(file("columns.hdr"));
    ok = ok && columns.open(QIODevice::WriteOnly) && columns.write(bytes) == bytes.size();
    QDir::setCurrent(g_dir->path());
    return ok;
}

void decode(benchmark::State& state, const char* name, bool preview)
{
    Vesk::ImageFileDecodeOptions options;
    options.preview = preview;
    options.loadFull = true;
    const QString path = file(name);
    for (auto _ : state) {
        cv::Mat image = Vesk::ImageFileLoader::decodeImageFile(path, options).image;
        if (image.empty())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.data);
    }
}

// The profile alone, as the loader reads it again from the file.
void readProfile(benchmark::State& state, QByteArray (*read)(const QString&), const char* name)
{
    const QString path = file(name);
    for (auto _ : state) {
        const QByteArray profile = read(path);
        if (profile.isEmpty())
            state.SkipWithError("no profile read");
        benchmark::DoNotOptimize(profile.constData());
    }
}

// The walk of a JPEG file to its end marker alone, as the loader runs it
// before every JPEG decode.
void endMarker(benchmark::State& state, const char* name)
{
    const QString path = file(name);
    for (auto _ : state) {
        const bool complete = Vesk::ImageFileLoader::jpegIsComplete(path);
        if (!complete)
            state.SkipWithError("no end marker");
        benchmark::DoNotOptimize(complete);
    }
}

// The capacity check alone (PictureFileCapacity.h), as the loader runs it.
void capacity(benchmark::State& state, const char* name, int format)
{
    const QString path = file(name);
    for (auto _ : state) {
        const QString refusal = Vesk::PictureFileCapacity::shortfall(path, format);
        if (!refusal.isEmpty())
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(refusal.constData());
    }
}

BENCHMARK_CAPTURE(decode, jpeg_24mp, "plain.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_prophoto_to_srgb, "prophoto.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_prophoto_turned_to_srgb, "prophoto_turned.jpg", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_preview, "plain.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_progressive, "progressive.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_progressive_preview, "progressive.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_100k_comments, "comments.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_100k_comments_preview, "comments.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_100k_photoshop, "photoshop.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_100k_photoshop_preview, "photoshop.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_noisy, "noisy.jpg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_noisy_preview, "noisy.jpg", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, jpeg_24mp_prophoto_turned_preview, "prophoto_turned.jpg", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, png_24mp_prophoto_to_srgb, "prophoto.png", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readProfile, jpeg_header, Vesk::FileIccProfile::jpegProfile, "prophoto_turned.jpg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readProfile, png_iccp, Vesk::FileIccProfile::pngProfile, "prophoto.png")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode, png_24mp_palette, "palette.png", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, gif_24mp, "palette.gif", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, j2k_3mp, "small.j2k", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, tiff_24mp_16bit, "deep.tif", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, exr_2mp_float, "float.exr", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, exr_2mp_drago_preview, "float.exr", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, exr_2mp_float32, "float32.exr", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, exr_2mp_overscan, "overscan.exr", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, hdr_2mp_rows, "rows.hdr", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, hdr_2mp_columns, "columns.hdr", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, hdr_2mp_columns_drago_preview, "columns.hdr", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(endMarker, jpeg_24mp, "plain.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(endMarker, jpeg_24mp_noisy, "noisy.jpg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, jpeg_24mp, "plain.jpg", FIF_JPEG)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, jpeg_24mp_progressive, "progressive.jpg", FIF_JPEG)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, png_24mp, "prophoto.png", FIF_PNG)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, tiff_24mp_16bit, "deep.tif", FIF_TIFF)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, gif_24mp, "palette.gif", FIF_GIF)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(capacity, j2k_3mp, "small.j2k", FIF_J2K)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    FreeImage_Initialise();
    QTemporaryDir dir;
    g_dir = &dir;
    if (!prepare(argv[0])) {
        std::fprintf(stderr, "bench_image_file_loader: could not write the test files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
