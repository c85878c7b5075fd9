#include "picturefiles/CameraRawFile.h"

// First: FreeImage's header leaves INT64 to LibRaw's when that came before.
#include <libraw/libraw.h>

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/FreeImageHeaderOnly.h"
#include "picturefiles/ImageLibraryMessages.h"
#include "picturefiles/JpegPictureFile.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureSizeLimit.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Vesk {
namespace CameraRawFile {

namespace {

const JpegDecoder::Names kPreview{QStringLiteral("the camera raw file's JPEG preview"),
                                  QStringLiteral("the camera raw file's JPEG preview's scan data")};

// What LibRaw's reading of a file comes to, in the words the image library's
// raw reader used, for the loader's reasons and the log.
void say(const char* message)
{
    ImageLibraryMessages::report(FIF_RAW, message);
}

// LibRaw's reading of the open file. Reads are served from a buffer: LibRaw
// takes many of its numbers a byte or a few at a time. A read that finds
// fewer bytes than it asks for is noted, and the rest of what it asked for
// is zeros: LibRaw does not check the count where it reads a preview whole,
// nor in many of its parsers.
class FileStream : public LibRaw_abstract_datastream {
public:
    explicit FileStream(const Platform::ReadOnlyFile& file)
        : m_file(file)
        , m_size(file.size())
    {
    }

    // From now on, whether a read falls short.
    void watchReads() { m_shortRead = false; }
    bool readFellShort() const { return m_shortRead; }

    int valid() override { return m_file.isOpen() ? 1 : 0; }

    int read(void* out, size_t size, size_t count) override
    {
        if (size == 0 || count == 0 || count > SIZE_MAX / size)
            return 0;
        const std::size_t wanted = size * count;
        std::size_t got = 0;
        auto* bytes = static_cast<unsigned char*>(out);
        while (got < wanted && m_position < m_size) {
            if (m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength) {
                const std::size_t n
                    = std::min<std::size_t>(wanted - got, std::size_t(m_bufferStart + m_bufferLength - m_position));
                std::memcpy(bytes + got, m_buffer.data() + (m_position - m_bufferStart), n);
                got += n;
                m_position += n;
                continue;
            }
            if (wanted - got >= kBufferBytes) {
                const std::int64_t n = m_file.readAt(m_position, bytes + got, wanted - got);
                if (n <= 0)
                    break;
                got += std::size_t(n);
                m_position += std::uint64_t(n);
                continue;
            }
            if (!fill())
                break;
        }
        if (got < wanted) {
            // What LibRaw goes on with anyway, from a file cut short, is
            // zeros rather than whatever its buffer held.
            std::memset(bytes + got, 0, wanted - got);
            m_shortRead = true;
        }
        return int(got / size);
    }

    int seek(INT64 offset, int whence) override
    {
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = std::int64_t(m_position);
        else if (whence == SEEK_END)
            base = std::int64_t(m_size);
        else if (whence != SEEK_SET)
            return -1;
        const std::int64_t target = base + offset;
        m_position = std::uint64_t(std::clamp<std::int64_t>(target, 0, std::int64_t(m_size)));
        return 0;
    }

    INT64 tell() override { return INT64(m_position); }
    INT64 size() override { return INT64(m_size); }

    int get_char() override
    {
        unsigned char c = 0;
        return read(&c, 1, 1) == 1 ? c : -1;
    }

    // A line, as fgets reads it; the rest of the buffer zeros.
    char* gets(char* text, int length) override
    {
        if (length <= 0)
            return nullptr;
        std::memset(text, 0, std::size_t(length));
        int i = 0;
        while (i < length - 1) {
            const int c = get_char();
            if (c < 0)
                break;
            text[i++] = char(c);
            if (c == '\n')
                break;
        }
        if (i == 0)
            return nullptr;
        text[i] = '\0';
        return text;
    }

    // One number, as fscanf reads it: the blanks before it and its text.
    int scanf_one(const char* format, void* value) override
    {
        char text[64] = {};
        const std::uint64_t start = m_position;
        const int n = read(text, 1, sizeof text - 1);
        text[n] = '\0';
        const int result = std::sscanf(text, format, value);
        int end = 0;
        while (end < n && std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        while (end < n && text[end] != '\0' && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        m_position = start + std::uint64_t(result > 0 ? end : 0);
        return result;
    }

    int eof() override { return m_position >= m_size ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    bool fill()
    {
        if (m_buffer.empty())
            m_buffer.resize(kBufferBytes);
        const std::int64_t n = m_file.readAt(m_position, m_buffer.data(), kBufferBytes);
        m_bufferStart = m_position;
        m_bufferLength = n > 0 ? std::size_t(n) : 0;
        return m_bufferLength > 0;
    }

    const Platform::ReadOnlyFile& m_file;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
    bool m_shortRead = false;
};

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// LibRaw and the file it reads.
struct Reading {
    explicit Reading(const Platform::ReadOnlyFile& file)
        : file(file)
        , stream(file)
    {
    }
    const Platform::ReadOnlyFile& file;
    FileStream stream;
    std::unique_ptr<LibRaw> raw;
};

// Opens the file as the library's raw reader opened it: the first shot, the
// camera's white balance and colour matrix, at full size.
bool open(Reading& reading)
{
    reading.raw.reset(new (std::nothrow) LibRaw);
    if (!reading.raw) {
        say("Memory allocation failed");
        return false;
    }
    libraw_output_params_t& params = reading.raw->imgdata.params;
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = 0;
    if (reading.raw->open_datastream(&reading.stream) != LIBRAW_SUCCESS) {
        say("LibRaw : failed to open input stream (unknown format)");
        return false;
    }
    return true;
}

// The raw data developed as the library's raw reader developed it: at 16
// bits on a linear curve, or at 8 bits on the BT.709 curve; no automatic
// brightening, white balance from the whole picture, AHD demosaicing.
FreeImageBitmap develop(LibRaw& raw, int bits)
{
    libraw_output_params_t& params = raw.imgdata.params;
    params.output_bps = bits;
    params.gamm[0] = bits == 16 ? 1 : 1 / 2.222;
    params.gamm[1] = bits == 16 ? 1 : 4.5;
    params.no_auto_bright = 1;
    params.use_auto_wb = 1;
    params.user_qual = 3;
    if (raw.unpack() != LIBRAW_SUCCESS) {
        say("LibRaw : failed to unpack data");
        return nullptr;
    }
    if (raw.dcraw_process() != LIBRAW_SUCCESS) {
        say("LibRaw : failed to process data");
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int colours = 0;
    int depth = 0;
    raw.get_mem_image_format(&width, &height, &colours, &depth);
    if (colours != 3) {
        say("LibRaw : only 3-color images supported");
        return nullptr;
    }
    FreeImageBitmap bitmap(depth == 16 ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                       : FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
    if (!bitmap) {
        say("Memory allocation failed");
        return nullptr;
    }
    // 8-bit samples go in the library's blue-green-red order, 16-bit ones
    // in its red-green-blue order.
    const int bgr = depth == 16 ? 0 : 1;
    if (raw.copy_mem_image(FreeImage_GetBits(bitmap.get()), int(FreeImage_GetPitch(bitmap.get())), bgr)
        != LIBRAW_SUCCESS) {
        say("LibRaw : failed to copy data into dib");
        return nullptr;
    }
    FreeImage_FlipVertical(bitmap.get()); // LibRaw gives the top row first
    return bitmap;
}

// A bitmap preview (LibRaw's PPM thumbnails): 8- or 16-bit samples, three
// colours or one, top row first.
FreeImageBitmap bitmapPreview(const libraw_processed_image_t& image, QString* refusal)
{
    const unsigned width = image.width;
    const unsigned height = image.height;
    const unsigned colours = image.colors;
    const unsigned bytes = image.bits / 8;
    const std::uint64_t needed = std::uint64_t(width) * height * colours * bytes;
    QString why = pictureSizeRefusal(width, height, largestPicturePixels());
    if (why.isEmpty() && ((colours != 1 && colours != 3) || (bytes != 1 && bytes != 2)))
        why = QStringLiteral("its preview has %1 colours of %2 bits, which make no picture here")
                  .arg(colours)
                  .arg(image.bits);
    if (why.isEmpty() && (width == 0 || height == 0 || image.data_size < needed))
        why = QStringLiteral("its preview holds %1 bytes, too few for its %2 x %3 pixels")
                  .arg(image.data_size)
                  .arg(width)
                  .arg(height);
    if (!why.isEmpty()) {
        *refusal = QStringLiteral("its preview cannot be read: %1").arg(why);
        return nullptr;
    }
    FreeImageBitmap bitmap(bytes == 2 ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                      : FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
    if (!bitmap) {
        *refusal = QStringLiteral("its preview cannot be read: there is not enough memory for it");
        return nullptr;
    }
    for (unsigned y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        if (bytes == 2) {
            const auto* from = reinterpret_cast<const std::uint16_t*>(image.data) + std::size_t(y) * width * colours;
            auto* to = reinterpret_cast<FIRGB16*>(row);
            for (unsigned x = 0; x < width; ++x, from += colours) {
                to[x].red = from[0];
                to[x].green = from[colours == 3 ? 1 : 0];
                to[x].blue = from[colours == 3 ? 2 : 0];
            }
        } else {
            const unsigned char* from = image.data + std::size_t(y) * width * colours;
            auto* to = reinterpret_cast<RGBTRIPLE*>(row);
            for (unsigned x = 0; x < width; ++x, from += colours) {
                to[x].rgbtRed = from[0];
                to[x].rgbtGreen = from[colours == 3 ? 1 : 0];
                to[x].rgbtBlue = from[colours == 3 ? 2 : 0];
            }
        }
    }
    return bitmap;
}

// The embedded preview: whether the file has one, its picture (with
// FIF_LOAD_NOPIXELS a JPEG preview's header and metadata only; a bitmap
// preview then gives nothing), or why it was refused.
struct Preview {
    bool present = false;
    FreeImageBitmap bitmap;
    QString refusal;
};

Preview embeddedPreview(Reading& reading, int flags)
{
    Preview preview;
    LibRaw& raw = *reading.raw;
    reading.stream.watchReads();
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
        return preview; // none, or none that LibRaw reads
    preview.present = true;
    if (reading.stream.readFellShort()) {
        preview.refusal = QStringLiteral("its preview cannot be read: it runs past the end of the file");
        return preview;
    }
    int error = 0;
    const ProcessedImage thumb(raw.dcraw_make_mem_thumb(&error));
    if (!thumb) {
        say("LibRaw : failed to run dcraw_make_mem_thumb");
        preview.present = false; // as none: the raw data develops instead
        return preview;
    }
    if (thumb->type == LIBRAW_IMAGE_BITMAP) {
        if ((flags & FIF_LOAD_NOPIXELS) != FIF_LOAD_NOPIXELS)
            preview.bitmap = bitmapPreview(*thumb, &preview.refusal);
        return preview;
    }
    const Platform::ReadOnlyFile jpeg = Platform::ReadOnlyFile::inMemory(
        QByteArray(reinterpret_cast<const char*>(thumb->data), int(thumb->data_size)), reading.file.name());
    const JpegStreamWalk walk = JpegStreamWalk::walkFile(jpeg);
    QString why;
    if (walk.badLength)
        why = QStringLiteral("%1 has a segment (marker 0x%2 at byte %3) whose length is less than its length field")
                  .arg(kPreview.stream)
                  .arg(walk.badLengthMarker, 2, 16, QLatin1Char('0'))
                  .arg(walk.badLengthAt);
    else if (!walk.complete)
        why = QStringLiteral("%1 ends before its end-of-image marker").arg(kPreview.stream);
    else
        preview.bitmap.reset(JpegPictureFile::load(jpeg, walk, (flags & FIF_LOAD_NOPIXELS) | JPEG_EXIFROTATE,
                                                   kPreview, &why));
    if (!preview.bitmap)
        preview.refusal = QStringLiteral("its JPEG preview cannot be read: %1").arg(why);
    return preview;
}

} // namespace

bool frameSize(const Platform::ReadOnlyFile& file, unsigned* width, unsigned* height)
{
    if (!file.isOpen())
        return false;
    try {
        Reading reading(file);
        if (!open(reading))
            return false;
        *width = reading.raw->imgdata.sizes.width;
        *height = reading.raw->imgdata.sizes.height;
        return true;
    } catch (...) {
        return false;
    }
}

FIBITMAP* load(const Platform::ReadOnlyFile& file, int flags, QString* refusal)
{
    if (!file.isOpen())
        return nullptr;
    try {
        Reading reading(file);
        if (!open(reading))
            return nullptr;
        LibRaw& raw = *reading.raw;
        const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS;
        const bool preview = (flags & RAW_PREVIEW) == RAW_PREVIEW;
        FreeImageBitmap bitmap;
        if (headerOnly) {
            const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
            bitmap.reset(FreeImage_AllocateHeaderT(TRUE, FIT_RGB16, sizes.width, sizes.height, 8, 0, 0, 0));
        } else if (preview) {
            Preview embedded = embeddedPreview(reading, flags);
            if (!embedded.refusal.isEmpty()) {
                if (refusal)
                    *refusal = embedded.refusal;
                return nullptr;
            }
            bitmap = embedded.present ? std::move(embedded.bitmap) : develop(raw, 8);
        } else {
            bitmap = develop(raw, 16);
        }
        if (!bitmap)
            return nullptr;
        if (raw.imgdata.color.profile)
            FreeImage_CreateICCProfile(bitmap.get(), raw.imgdata.color.profile,
                                       long(raw.imgdata.color.profile_length));
        // The preview's metadata, as the program read it, for a picture that
        // is not the preview.
        if (!preview) {
            const Preview metadata = embeddedPreview(reading, FIF_LOAD_NOPIXELS);
            if (metadata.bitmap)
                FreeImage_CloneMetadata(bitmap.get(), metadata.bitmap.get());
        }
        return bitmap.release();
    } catch (...) {
        say("LibRaw : failed to read the file");
        return nullptr;
    }
}

} // namespace CameraRawFile
} // namespace Vesk
