// A picture's own ICC profile where the image library loses it: JPEG files
// turned by their EXIF orientation, the iCCP chunk of PNG files, 16-bit
// pictures with alpha, and TIFF files with EXIF data, whose profile the
// library's TIFF reader copies from memory libtiff has freed; and the reader
// of a PNG file's iCCP chunk.
//
// Outside the address sanitizer (which reports such a read itself), the test
// program stands in front of the C library's free (it exports its own, so
// the libraries' calls land here first): every freed block is overwritten
// and held back from reuse for a while, as the sanitizer holds it. Without
// that, the C library hands a freed profile's block straight back to
// libtiff when it reads the same directory again a moment later, with the
// same profile in it, and a copy read from the freed block comes out right.

#include "TestImageFileLoaderSupport.h"

#include "ExifBlock.h"
#include "IptcFiles.h"
#include "PictureClaims.h"
#include "SpecialFiles.h"
#include "StreamCapture.h"

#include "picturefiles/FileIccProfile.h"
#include "picturefiles/ImageFileLoader.h"

#include <lcms2.h>
#include <zlib.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include <malloc.h>

#if !defined(__SANITIZE_ADDRESS__)
// The C library's own free, under the name it exports beside "free".
extern "C" void __libc_free(void* block);

namespace {

// Freed blocks held back: the latest kHeldBlocks of them, kHeldBytes at most
// in all, the oldest given back first. A read of a block freed a few dozen
// frees earlier reads kFreedByte. Guarded by g_heldLock (a spin lock: free
// may be called from any thread, and must not allocate).
constexpr std::size_t kHeldBlocks = 4096;
constexpr std::size_t kHeldBytes = std::size_t(64) << 20;
constexpr unsigned char kFreedByte = 0xA5;
void* g_held[kHeldBlocks];
std::size_t g_heldSizes[kHeldBlocks];
std::size_t g_oldest = 0;
std::size_t g_heldCount = 0;
std::size_t g_heldTotal = 0;
std::atomic_flag g_heldLock = ATOMIC_FLAG_INIT;

} // namespace

// Defined under the C library's name; declared under another, so that it
// meets none of the C++ declarations of free.
extern "C" __attribute__((visibility("default"))) void holdBackFreedBlock(void* block) __asm__("free");

void holdBackFreedBlock(void* block)
{
    if (!block)
        return;
    const std::size_t size = malloc_usable_size(block);
    std::memset(block, kFreedByte, size);
    if (size > kHeldBytes) {
        __libc_free(block);
        return;
    }
    while (g_heldLock.test_and_set(std::memory_order_acquire)) {
    }
    while (g_heldCount == kHeldBlocks || g_heldTotal + size > kHeldBytes) {
        __libc_free(g_held[g_oldest]);
        g_heldTotal -= g_heldSizes[g_oldest];
        g_oldest = (g_oldest + 1) % kHeldBlocks;
        --g_heldCount;
    }
    const std::size_t slot = (g_oldest + g_heldCount) % kHeldBlocks;
    g_held[slot] = block;
    g_heldSizes[slot] = size;
    g_heldTotal += size;
    ++g_heldCount;
    g_heldLock.clear(std::memory_order_release);
}
#endif

using namespace TestSupport;
using Vesk::ImageFileDecodeOptions;
namespace Loader = Vesk::ImageFileLoader;
namespace FileIccProfile = Vesk::FileIccProfile;

namespace {

QByteArray iccProfile(const char* name)
{
    return readAll(testData(QStringLiteral("icc/") + QString::fromLatin1(name)));
}

// --------------------------------------------- the loader converts the profile

// The fixture: 32 x 16 pixels, mid grey on the left half (18 levels lighter
// once out of ProPhoto's gamma 1.8) and a saturated orange on the right (out
// of Adobe RGB or ProPhoto, its red and blue move by 20 levels or more).
constexpr int kFixtureWidth = 32;
constexpr int kFixtureHeight = 16;
constexpr BYTE kGrey[3] = {128, 128, 128};
constexpr BYTE kOrange[3] = {220, 140, 40};

// TiffWithExif: as FreeImage writes it, with an EXIF directory added, as
// cameras, raw converters and image editors write their TIFF files.
// BmpEmbedded: a BMP file with a 124-byte header and the profile after its
// pixels, as ImageMagick and GIMP write a picture's profile.
enum class Container { Jpeg, Png, Tiff, TiffWithExif, BmpEmbedded };

constexpr std::uint32_t kEmbeddedProfile = 0x4D424544; // "MBED"
constexpr std::uint32_t kLinkedProfile = 0x4C494E4B;   // "LINK"

// The fixture as FreeImage writes a BMP file, with a 124-byte header of the
// colour space `colourSpace` and `profile` after the pixels.
QByteArray bmpWithProfile(FIBITMAP* fixture, std::uint32_t colourSpace, const QByteArray& profile)
{
    PictureClaims::BmpLongHeader h = PictureClaims::longHeaderOf(encoded(fixture, FIF_BMP));
    h.colourSpace = colourSpace;
    h.profile = profile;
    return PictureClaims::bmpFile(h);
}

struct FileProfileCase {
    const char* name;
    Container container;
    FREE_IMAGE_TYPE samples; // FIT_BITMAP (24 bits), FIT_RGB16 or FIT_RGBA16
    int orientation;         // the EXIF orientation a JPEG carries
    const char* profile;     // under tests/data/icc
    bool preview;
    cv::Size size;           // as decoded, turned upright
    cv::Point grey, orange;  // where the two halves' middles land once turned
};

// The fixture with `samples`, 16-bit values being the 8-bit ones times 257.
Bitmap makeFixture(FREE_IMAGE_TYPE samples)
{
    Bitmap bitmap(samples == FIT_BITMAP ? FreeImage_Allocate(kFixtureWidth, kFixtureHeight, 24)
                                        : FreeImage_AllocateT(samples, kFixtureWidth, kFixtureHeight));
    for (int y = 0; y < kFixtureHeight; ++y) {
        for (int x = 0; x < kFixtureWidth; ++x) {
            const BYTE* c = x < kFixtureWidth / 2 ? kGrey : kOrange;
            if (samples == FIT_BITMAP) {
                BYTE* p = rowFromTop<BYTE>(bitmap.get(), y) + 3 * x;
                p[FI_RGBA_RED] = c[0];
                p[FI_RGBA_GREEN] = c[1];
                p[FI_RGBA_BLUE] = c[2];
            } else if (samples == FIT_RGB16) {
                rowFromTop<FIRGB16>(bitmap.get(), y)[x]
                    = FIRGB16{WORD(c[0] * 257), WORD(c[1] * 257), WORD(c[2] * 257)};
            } else {
                // Half transparent: the alpha must neither stop nor colour the conversion.
                rowFromTop<FIRGBA16>(bitmap.get(), y)[x]
                    = FIRGBA16{WORD(c[0] * 257), WORD(c[1] * 257), WORD(c[2] * 257), 32768};
            }
        }
    }
    return bitmap;
}

// Little CMS's own sRGB value of an 8-bit colour of `profile`, in 16 bits and
// blue-green-red order.
cv::Vec3d referenceSrgb(const QByteArray& profile, const BYTE rgb[3])
{
    const QByteArray srgb = iccProfile("sRGB.icc");
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE target = cmsOpenProfileFromMem(srgb.constData(), cmsUInt32Number(srgb.size()));
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_16, target, TYPE_BGR_16, INTENT_PERCEPTUAL, 0);
    const cmsUInt16Number in[3] = {cmsUInt16Number(rgb[0] * 257), cmsUInt16Number(rgb[1] * 257),
                                   cmsUInt16Number(rgb[2] * 257)};
    cmsUInt16Number out[3] = {};
    if (transform)
        cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    return cv::Vec3d(out[0], out[1], out[2]);
}

// `tiff` with an EXIF directory (its version alone) that the first
// directory points to.
QByteArray withExifDirectory(QByteArray tiff)
{
    using namespace IptcFiles;
    const bool be = tiff.startsWith("MM");
    if (tiff.size() & 1)
        tiff.append('\0');
    const std::uint64_t exifAt = std::uint64_t(tiff.size());
    putNumber(tiff, 1, 2, be);
    putNumber(tiff, 0x9000, 2, be); // ExifVersion
    putNumber(tiff, kUndefined, 2, be);
    putNumber(tiff, 4, 4, be);
    tiff.append("0230", 4);
    putNumber(tiff, 0, 4, be); // no next directory
    QByteArray pointer;
    putNumber(pointer, exifAt, 4, be);
    return withTiffEntry(tiff, 34665, kLong, pointer);
}

class FileProfileTest : public ::testing::TestWithParam<FileProfileCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
};

TEST_P(FileProfileTest, ReadsTheReferenceColour)
{
    const FileProfileCase& c = GetParam();
    const QByteArray profile = iccProfile(c.profile);
    ASSERT_FALSE(profile.isEmpty());
    Bitmap bitmap = makeFixture(c.samples);
    FreeImage_CreateICCProfile(bitmap.get(), const_cast<char*>(profile.constData()), profile.size());
    QString path;
    if (c.container == Container::Jpeg) {
        ExifBlock::attach(bitmap.get(), ExifBlock::withOrientation(c.orientation));
        path = m_dir.path("turned.jpg");
        // Full chroma resolution, so that the halves keep their colours.
        ASSERT_TRUE(save(FIF_JPEG, bitmap.get(), path, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444));
    } else if (c.container == Container::BmpEmbedded) {
        path = m_dir.path("profiled.bmp");
        ASSERT_TRUE(writeAll(path, bmpWithProfile(makeFixture(FIT_BITMAP).get(), kEmbeddedProfile, profile)));
    } else {
        path = m_dir.path(c.container == Container::Png ? "profiled.png" : "profiled.tif");
        ASSERT_TRUE(save(c.container == Container::Png ? FIF_PNG : FIF_TIFF, bitmap.get(), path));
        if (c.container == Container::TiffWithExif) {
            ASSERT_TRUE(writeAll(path, withExifDirectory(readAll(path))));
        }
    }

    ImageFileDecodeOptions options;
    options.preview = c.preview;
    options.loadFull = true;
    const cv::Mat image = Loader::decodeImageFile(path, options).image;
    const bool deep = c.samples != FIT_BITMAP && !c.preview;
    ASSERT_EQ(image.type(), deep ? CV_16UC3 : CV_8UC3);
    ASSERT_EQ(image.size(), c.size);

    // Tolerances, in 16-bit units. A 16-bit result went through the same
    // transform as the reference: a unit or two of rounding. An 8-bit one went
    // through Little CMS's 8-bit tables: within 1 level. JPEG at best quality
    // keeps the flat halves within a level or two, which the conversion out of
    // a wide gamut can stretch: within 3 levels (the unconverted values lie 5
    // to 40 levels away).
    const double tolerance = c.container == Container::Jpeg ? 3 * 257.0 : deep ? 2.0 : 257.0;
    const double scale = deep ? 1.0 : 257.0;
    const struct {
        const char* name;
        cv::Point at;
        const BYTE* colour;
    } patches[] = {{"grey", c.grey, kGrey}, {"orange", c.orange, kOrange}};
    for (const auto& patch : patches) {
        SCOPED_TRACE(patch.name);
        const cv::Vec3d expected = referenceSrgb(profile, patch.colour);
        cv::Vec3d got;
        for (int channel = 0; channel < 3; ++channel)
            got[channel] = scale
                * (deep ? image.at<cv::Vec3w>(patch.at)[channel] : image.at<cv::Vec3b>(patch.at)[channel]);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[channel], expected[channel], tolerance) << "channel " << channel;
    }
}

// The fixture's halves once turned: orientation 3 turns by half a turn, 6
// clockwise and 8 anticlockwise by a quarter.
const cv::Size kUpright(kFixtureWidth, kFixtureHeight);
const cv::Size kOnItsSide(kFixtureHeight, kFixtureWidth);

INSTANTIATE_TEST_SUITE_P(
    Cases, FileProfileTest,
    ::testing::Values(
        FileProfileCase{"jpeg_orientation_6", Container::Jpeg, FIT_BITMAP, 6, "ProPhotoRGB.icc", false, kOnItsSide,
                        {7, 8}, {7, 24}},
        FileProfileCase{"jpeg_orientation_6_preview", Container::Jpeg, FIT_BITMAP, 6, "AdobeRGB1998.icc", true,
                        kOnItsSide, {7, 8}, {7, 24}},
        FileProfileCase{"jpeg_orientation_3", Container::Jpeg, FIT_BITMAP, 3, "AdobeRGB1998.icc", false, kUpright,
                        {23, 7}, {7, 7}},
        FileProfileCase{"jpeg_orientation_3_preview", Container::Jpeg, FIT_BITMAP, 3, "ProPhotoRGB.icc", true,
                        kUpright, {23, 7}, {7, 7}},
        FileProfileCase{"jpeg_orientation_8", Container::Jpeg, FIT_BITMAP, 8, "ProPhotoRGB.icc", false, kOnItsSide,
                        {8, 23}, {8, 7}},
        FileProfileCase{"png_8bit", Container::Png, FIT_BITMAP, 1, "AdobeRGB1998.icc", false, kUpright, {8, 8},
                        {24, 8}},
        FileProfileCase{"png_8bit_preview", Container::Png, FIT_BITMAP, 1, "ProPhotoRGB.icc", true, kUpright, {8, 8},
                        {24, 8}},
        FileProfileCase{"png_16bit", Container::Png, FIT_RGB16, 1, "ProPhotoRGB.icc", false, kUpright, {8, 8},
                        {24, 8}},
        FileProfileCase{"png_16bit_preview", Container::Png, FIT_RGB16, 1, "AdobeRGB1998.icc", true, kUpright,
                        {8, 8}, {24, 8}},
        FileProfileCase{"png_16bit_rgba", Container::Png, FIT_RGBA16, 1, "ProPhotoRGB.icc", false, kUpright, {8, 8},
                        {24, 8}},
        FileProfileCase{"tiff_16bit_rgba", Container::Tiff, FIT_RGBA16, 1, "ProPhotoRGB.icc", false, kUpright,
                        {8, 8}, {24, 8}},
        FileProfileCase{"tiff_16bit_rgba_preview", Container::Tiff, FIT_RGBA16, 1, "AdobeRGB1998.icc", true,
                        kUpright, {8, 8}, {24, 8}},
        // The image library copies the profile of a TIFF file with EXIF data
        // from memory its TIFF reader has freed by then.
        FileProfileCase{"tiff_exif_8bit", Container::TiffWithExif, FIT_BITMAP, 1, "AdobeRGB1998.icc", false,
                        kUpright, {8, 8}, {24, 8}},
        FileProfileCase{"tiff_exif_8bit_preview", Container::TiffWithExif, FIT_BITMAP, 1, "ProPhotoRGB.icc", true,
                        kUpright, {8, 8}, {24, 8}},
        FileProfileCase{"tiff_exif_16bit", Container::TiffWithExif, FIT_RGB16, 1, "ProPhotoRGB.icc", false,
                        kUpright, {8, 8}, {24, 8}},
        FileProfileCase{"tiff_exif_16bit_rgba_preview", Container::TiffWithExif, FIT_RGBA16, 1,
                        "AdobeRGB1998.icc", true, kUpright, {8, 8}, {24, 8}},
        // The image library's BMP reader reads no 124-byte header.
        FileProfileCase{"bmp_v5_embedded", Container::BmpEmbedded, FIT_BITMAP, 1, "AdobeRGB1998.icc", false,
                        kUpright, {8, 8}, {24, 8}},
        FileProfileCase{"bmp_v5_embedded_preview", Container::BmpEmbedded, FIT_BITMAP, 1, "ProPhotoRGB.icc", true,
                        kUpright, {8, 8}, {24, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- the PNG profile reader

// A PNG file with `chunk` (type and data) put right after its header chunk.
QByteArray withChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data, bool goodCrc = true)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((length >> shift) & 0xFF);
    const QByteArray body = type + data;
    chunk += body;
    quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    if (!goodCrc)
        crc ^= 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xFF);
    constexpr int kAfterHeader = 8 + 25; // signature, then IHDR with its length, type and CRC
    return png.left(kAfterHeader) + chunk + png.mid(kAfterHeader);
}

// The data of an iCCP chunk carrying `profile`.
QByteArray iccpData(const QByteArray& profile)
{
    uLongf packedSize = compressBound(uLong(profile.size()));
    QByteArray packed(int(packedSize), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(profile.constData()),
              uLong(profile.size()), Z_BEST_COMPRESSION);
    packed.resize(int(packedSize));
    return QByteArray("ICC profile\0\0", 13) + packed; // name, its end, deflate
}

QByteArray greyProfile()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grey, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(grey, bytes.data(), &size);
    cmsCloseProfile(grey);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// A real RGB profile whose header claims, and whose body fills, more than the
// reader takes: mostly zeros, so the chunk is small but inflates past the bound.
QByteArray oversizedProfile()
{
    QByteArray profile = iccProfile("AdobeRGB1998.icc");
    const quint32 size = quint32(FileIccProfile::kMaxProfileBytes) + (1u << 20);
    profile.resize(int(size));
    for (int i = 0; i < 4; ++i)
        profile[i] = char((size >> (24 - 8 * i)) & 0xFF);
    return profile;
}

enum class PngFault { None, NoChunk, GreyProfile, GreyPicture, CutInsideChunk, BadCrc, Oversized };

struct PngReaderCase {
    const char* name;
    PngFault fault;
};

class PngProfileReader : public ::testing::TestWithParam<PngReaderCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(PngProfileReader, GivesOnlyAWholeRgbProfile)
{
    const PngReaderCase& c = GetParam();
    const QByteArray adobe = iccProfile("AdobeRGB1998.icc");
    const bool greyPicture = c.fault == PngFault::GreyPicture;
    Bitmap bitmap = makeFixture(FIT_BITMAP);
    if (greyPicture)
        bitmap.reset(FreeImage_ConvertToGreyscale(bitmap.get()));
    const QString plainPath = m_dir.path("plain.png");
    ASSERT_TRUE(save(FIF_PNG, bitmap.get(), plainPath));
    const QByteArray plain = readAll(plainPath);

    QByteArray file;
    switch (c.fault) {
    case PngFault::None:
    case PngFault::GreyPicture:
        file = withChunk(plain, "iCCP", iccpData(adobe));
        break;
    case PngFault::NoChunk:
        file = plain;
        break;
    case PngFault::GreyProfile:
        file = withChunk(plain, "iCCP", iccpData(greyProfile()));
        break;
    case PngFault::CutInsideChunk:
        file = withChunk(plain, "iCCP", iccpData(adobe)).left(8 + 25 + 8 + 200);
        break;
    case PngFault::BadCrc:
        file = withChunk(plain, "iCCP", iccpData(adobe), false);
        break;
    case PngFault::Oversized:
        file = withChunk(plain, "iCCP", iccpData(oversizedProfile()));
        break;
    }
    const QString path = m_dir.path("made.png");
    ASSERT_TRUE(writeAll(path, file));

    const QByteArray read = FileIccProfile::pngProfile(path);
    if (c.fault == PngFault::None)
        EXPECT_EQ(read, adobe);
    else
        EXPECT_TRUE(read.isEmpty()) << read.size();
}

INSTANTIATE_TEST_SUITE_P(Cases, PngProfileReader,
                         ::testing::Values(PngReaderCase{"rgb_profile", PngFault::None},
                                           PngReaderCase{"no_chunk", PngFault::NoChunk},
                                           PngReaderCase{"grey_profile_on_colour", PngFault::GreyProfile},
                                           PngReaderCase{"rgb_profile_on_grey", PngFault::GreyPicture},
                                           PngReaderCase{"cut_inside_the_chunk", PngFault::CutInsideChunk},
                                           PngReaderCase{"bad_crc", PngFault::BadCrc},
                                           PngReaderCase{"inflates_past_the_bound", PngFault::Oversized}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture whose profile is refused loads all the same, unconverted.
TEST(FileProfile, ARefusedPngProfileLeavesThePixels)
{
    FreeImageSession session;
    ScratchDirectory dir(true);
    Bitmap bitmap = makeFixture(FIT_BITMAP);
    const QString plainPath = dir.path("plain.png");
    ASSERT_TRUE(save(FIF_PNG, bitmap.get(), plainPath));
    const QString path = dir.path("grey_profile.png");
    ASSERT_TRUE(writeAll(path, withChunk(readAll(plainPath), "iCCP", iccpData(greyProfile()))));

    const cv::Mat image = Loader::decodeImageFile(path, ImageFileDecodeOptions{}).image;
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.at<cv::Vec3b>(8, 24), cv::Vec3b(kOrange[2], kOrange[1], kOrange[0]));
}

// ------------------------------------------------- BMP profiles not taken

// The loader reads a BMP file's profile itself (the image library's BMP
// reader reads no 124-byte header, where it is; the rows above). A profile
// that is not taken leaves the pixels as the file has them: one named by a
// file name (even of a real profile: a name from a picture file does not
// decide what is read), one that runs past the end of the file, one that is
// not of RGB, one in a header too short to place it.
struct BmpUntakenCase {
    const char* name;
    QByteArray (*bytes)(FIBITMAP* fixture);
};

QByteArray linkedProfile(FIBITMAP* fixture)
{
    const QByteArray name = QFile::encodeName(testData(QStringLiteral("icc/AdobeRGB1998.icc")));
    return bmpWithProfile(fixture, kLinkedProfile, name + QByteArray(1, '\0'));
}

QByteArray profileCutShort(FIBITMAP* fixture)
{
    const QByteArray whole = bmpWithProfile(fixture, kEmbeddedProfile, iccProfile("AdobeRGB1998.icc"));
    return whole.left(whole.size() - 100);
}

QByteArray v4EmbeddedProfile(FIBITMAP* fixture)
{
    // A 108-byte header has no fields that place a profile.
    PictureClaims::BmpLongHeader h = PictureClaims::longHeaderOf(encoded(fixture, FIF_BMP));
    h.infoBytes = 108;
    h.colourSpace = kEmbeddedProfile;
    return PictureClaims::bmpFile(h) + iccProfile("AdobeRGB1998.icc");
}

class BmpProfileNotTaken : public ::testing::TestWithParam<BmpUntakenCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{true};
};

TEST_P(BmpProfileNotTaken, LeavesThePixels)
{
    const BmpUntakenCase& c = GetParam();
    const QString path = m_dir.path("untaken.bmp");
    ASSERT_TRUE(writeAll(path, c.bytes(makeFixture(FIT_BITMAP).get())));
    EXPECT_TRUE(FileIccProfile::bmpProfile(path).isEmpty());
    const cv::Mat image = Loader::decodeImageFile(path, ImageFileDecodeOptions{}).image;
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.at<cv::Vec3b>(8, 8), cv::Vec3b(kGrey[2], kGrey[1], kGrey[0]));
    EXPECT_EQ(image.at<cv::Vec3b>(8, 24), cv::Vec3b(kOrange[2], kOrange[1], kOrange[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpProfileNotTaken,
    ::testing::Values(
        BmpUntakenCase{"linked_by_a_file_name", linkedProfile},
        BmpUntakenCase{"embedded_past_the_end_of_the_file", profileCutShort},
        BmpUntakenCase{"embedded_grey_profile",
                       [](FIBITMAP* fixture) { return bmpWithProfile(fixture, kEmbeddedProfile, greyProfile()); }},
        BmpUntakenCase{"embedded_in_a_v4_header", v4EmbeddedProfile}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- the TIFF profile entry

// The profile of a TIFF file's first directory is read by the loader, not
// by the image library: what a bitmap carries must be what the library
// gives a file without EXIF data (whose profile it reads safely), entry by
// entry.
struct TiffProfileCase {
    const char* name;
    unsigned type;
    int bytes;       // of the profile; the real sRGB profile when 0
    int cutBy;       // bytes of the profile past the end of the file
    bool expected;   // whether the bitmap carries a profile
};

class TiffProfileEntry : public ::testing::TestWithParam<TiffProfileCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(TiffProfileEntry, GivesTheBitmapWhatTheLibraryReads)
{
    const TiffProfileCase& c = GetParam();
    using namespace IptcFiles;
    const QByteArray profile = c.bytes ? QByteArray(c.bytes, '\x5A') : iccProfile("sRGB.icc");
    Bitmap tiny(FreeImage_Allocate(2, 2, 24));
    const QString written = m_dir.path("written.tif");
    ASSERT_TRUE(save(FIF_TIFF, tiny.get(), written));
    for (const bool exif : {false, true}) {
        SCOPED_TRACE(exif ? "with EXIF" : "without EXIF");
        // The profile last, so that cutting the file cuts it.
        const QByteArray base = exif ? withExifDirectory(readAll(written)) : readAll(written);
        const QByteArray whole = withTiffEntry(base, 34675, c.type, profile);
        const QString path = m_dir.path(exif ? "exif.tif" : "plain.tif");
        ASSERT_TRUE(writeAll(path, whole.left(whole.size() - c.cutBy)));
        Bitmap loaded(Loader::loadBitmap(path, false));
        ASSERT_TRUE(loaded);
        const FIICCPROFILE* carried = FreeImage_GetICCProfile(loaded.get());
        const QByteArray got = carried && carried->size > 0
            ? QByteArray(static_cast<const char*>(carried->data), int(carried->size))
            : QByteArray();
        EXPECT_EQ(got.isEmpty(), !c.expected);
        if (!exif) {
            // The library's own reading of the file without EXIF data.
            Bitmap own(FreeImage_Load(FIF_TIFF, QFile::encodeName(path).constData(), 0));
            ASSERT_TRUE(own);
            const FIICCPROFILE* theirs = FreeImage_GetICCProfile(own.get());
            EXPECT_EQ(got, theirs && theirs->size > 0
                               ? QByteArray(static_cast<const char*>(theirs->data), int(theirs->size))
                               : QByteArray());
        } else if (c.expected) {
            EXPECT_EQ(got, profile);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TiffProfileEntry,
    ::testing::Values(TiffProfileCase{"undefined", IptcFiles::kUndefined, 0, 0, true},
                      TiffProfileCase{"byte", IptcFiles::kByte, 0, 0, true},
                      TiffProfileCase{"in_the_entry", IptcFiles::kUndefined, 4, 0, true},
                      TiffProfileCase{"past_the_end_of_the_file", IptcFiles::kUndefined, 0, 100, false},
                      TiffProfileCase{"of_longs", IptcFiles::kLong, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The entries the loader hides from the library make libtiff warn of
// unknown fields: those warnings are the loader's doing, not the file's,
// and do not reach the standard error stream; the file's own still do.
TEST(FileProfile, HiddenTiffEntriesRaiseNoWarning)
{
    FreeImageSession session;
    ScratchDirectory dir(false);
    using namespace IptcFiles;
    Bitmap tiny(FreeImage_Allocate(2, 2, 24));
    const QString written = dir.path("written.tif");
    ASSERT_TRUE(save(FIF_TIFF, tiny.get(), written));
    QByteArray file = withTiffEntry(readAll(written), 34675, kUndefined, iccProfile("sRGB.icc"));
    file = withIptcEntry(file, kUndefined, blockOf({Dataset{2, 120, "A caption"}}));
    file = withTiffEntry(file, 65000, kUndefined, QByteArray("a field of its own"));
    const QString path = dir.path("hidden.tif");
    ASSERT_TRUE(writeAll(path, file));
    StreamCapture errors(stderr);
    Bitmap loaded(Loader::loadBitmap(path, false));
    const QString printed = errors.text();
    ASSERT_TRUE(loaded);
    EXPECT_NE(FreeImage_GetICCProfile(loaded.get())->size, 0);
    EXPECT_TRUE(printed.contains(QLatin1String("65000"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("33724"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("34676"))) << printed.toStdString();
}

// Neither reader waits on a named pipe in place of the picture.
TEST(FileProfile, ReadersLeaveAPipeAlone)
{
    ScratchDirectory dir(false);
    const QString pipe = dir.path(QStringLiteral("photo"));
    ASSERT_TRUE(SpecialFiles::make(SpecialFiles::Kind::Fifo, pipe));
    FreeImageSession session;
    QByteArray png("x"), jpeg("x"), bmp("x");
    ASSERT_TRUE(SpecialFiles::readUnlessStuck(pipe, [&] {
        png = FileIccProfile::pngProfile(pipe);
        jpeg = FileIccProfile::jpegProfile(pipe);
        bmp = FileIccProfile::bmpProfile(pipe);
    }));
    EXPECT_TRUE(png.isEmpty());
    EXPECT_TRUE(jpeg.isEmpty());
    EXPECT_TRUE(bmp.isEmpty());
}

} // namespace
