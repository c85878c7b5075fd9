#include "picturefiles/FileIccProfile.h"

#include "picturefiles/BmpHeaders.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"
#include "ReadOnlyFileDevice.h"

#include <FreeImage.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace Vesk {
namespace FileIccProfile {

namespace {

// A PNG file's bytes as libpng asks for them, a chunk's header and its data
// apart, read from the file a buffer at a time (never mapped: a file cut
// short while it is read, a copy still being written, would end the program
// with SIGBUS at the first page past its new end). Nothing past the size
// the file had when it was opened is read.
struct PngBytes {
    QIODevice* file;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* bytes = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (bytes->file->read(reinterpret_cast<char*>(out), static_cast<qint64>(length)) != static_cast<qint64>(length))
        png_error(png, "file cut short");
}

// libpng's own handlers would print to the standard error; a damaged file
// only means that it has no profile to give.
[[noreturn]] void leavePngRead(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// The chunks before the pixel data read by libpng, and the iCCP profile it
// kept (libpng's until the read structures are destroyed). libpng leaves this
// frame by longjmp on a damaged file, so only plain data lives in it.
bool readIccpChunk(png_structp png, png_infop info, PngBytes* bytes, png_bytep* profile, png_uint_32* length,
                   int* colourType)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, bytes, readPngBytes);
    png_set_sig_bytes(png, 8); // read and checked already
    // The picture's size is FreeImage's business: a large one has its profile
    // read all the same.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Bounds what a compressed chunk may inflate to.
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(kMaxProfileBytes));
    // libpng would use a profile whose chunk fails its CRC; damaged anywhere,
    // it is better not used: the picture then stays as it is.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
    // Every other chunk is skipped unread: text chunks can be large, and
    // none of them matters here.
    static const png_byte iccp[] = "iCCP";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, iccp, 1);
    png_read_info(png, info);
    *colourType = png_get_color_type(png, info);
    png_charp name = nullptr;
    int compression = 0;
    return png_get_iCCP(png, info, &name, &compression, profile, length) != 0;
}

// Whether `profile` describes RGB pixels: the data colour space of its header.
bool isRgbProfile(const unsigned char* profile, png_uint_32 length)
{
    constexpr png_uint_32 kHeaderBytes = 128;
    return profile && length > kHeaderBytes && std::memcmp(profile + 16, "RGB ", 4) == 0;
}

} // namespace

QByteArray pngProfile(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen())
        return QByteArray();
    Platform::ReadOnlyFileDevice device(file);
    png_byte signature[8];
    if (device.read(reinterpret_cast<char*>(signature), 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return QByteArray();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePngRead, ignorePngWarning);
    if (!png)
        return QByteArray();
    png_infop info = png_create_info_struct(png);
    QByteArray profile;
    if (info) {
        PngBytes bytes{&device};
        png_bytep chunk = nullptr;
        png_uint_32 length = 0;
        int colourType = 0;
        if (readIccpChunk(png, info, &bytes, &chunk, &length, &colourType) && (colourType & PNG_COLOR_MASK_COLOR)
            && isRgbProfile(chunk, length))
            profile = QByteArray(reinterpret_cast<const char*>(chunk), static_cast<int>(length));
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return profile;
}

QByteArray pngProfile(const QString& path)
{
    return pngProfile(Platform::ReadOnlyFile::open(path));
}

QByteArray jpegProfile(const Platform::ReadOnlyFile& file, const JpegStreamWalk& stream)
{
    QByteArray profile;
    for (const JpegStreamWalk::Range& piece : stream.profile()) {
        if (std::uint64_t(profile.size()) + piece.length > std::uint64_t(kMaxProfileBytes))
            return QByteArray();
        const QByteArray bytes = file.readBytes(piece.at, piece.length);
        if (std::uint64_t(bytes.size()) != piece.length)
            return QByteArray();
        profile += bytes;
    }
    return profile;
}

QByteArray jpegProfile(const Platform::ReadOnlyFile& file)
{
    return jpegProfile(file, JpegStreamWalk::walkFile(file));
}

QByteArray jpegProfile(const QString& path)
{
    return jpegProfile(Platform::ReadOnlyFile::open(path));
}

QByteArray bmpProfile(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen())
        return QByteArray();
    PictureFileWindow window(file);
    const BmpHeaders headers = BmpHeaders::read(window);
    if (!headers.valid || headers.infoBytes < 124 || headers.colourSpace != BmpHeaders::kEmbeddedProfile
        || headers.profileBytes == 0 || headers.profileBytes > std::uint32_t(kMaxProfileBytes))
        return QByteArray();
    const std::uint64_t at = std::uint64_t(BmpHeaders::kFileHeaderBytes) + headers.profileOffset;
    if (at > file.size() || file.size() - at < headers.profileBytes)
        return QByteArray();
    const QByteArray profile = file.readBytes(at, headers.profileBytes);
    if (!isRgbProfile(reinterpret_cast<const unsigned char*>(profile.constData()), png_uint_32(profile.size())))
        return QByteArray();
    return profile;
}

QByteArray bmpProfile(const QString& path)
{
    return bmpProfile(Platform::ReadOnlyFile::open(path));
}

void restoreFileProfile(FIBITMAP* bitmap, int format, const Platform::ReadOnlyFile& file)
{
    if (!bitmap)
        return;
    const FIICCPROFILE* own = FreeImage_GetICCProfile(bitmap);
    if (own && own->data && own->size > 0)
        return;
    QByteArray profile;
    if (format == FIF_PNG)
        profile = pngProfile(file);
    else if (format == FIF_BMP)
        profile = bmpProfile(file);
    if (!profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, profile.data(), profile.size());
}

} // namespace FileIccProfile
} // namespace Vesk
