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

void say(const QString& message)
{
    say(message.toLocal8Bit().constData());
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

    // From now on, whether a read falls short, and how many bytes of the
    // file the reads are given.
    void watchReads()
    {
        m_shortRead = false;
        m_bytesGiven = 0;
    }
    bool readFellShort() const { return m_shortRead; }
    std::uint64_t bytesGiven() const { return m_bytesGiven; }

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
        m_bytesGiven += got;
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
    std::uint64_t m_bytesGiven = 0;
};

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// The most pixels of a raw frame that one byte of raw data the file holds
// is taken to make (develop above).
constexpr std::uint64_t kMostPixelsAByte = 1024;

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

// LibRaw's own word of raw data it found corrupt, or of the end of the file
// met in them, and of memory it could not have: by default printed on the
// standard error stream ("unknown file: Unexpected end of file", our stream
// having no name for LibRaw), where nobody reads it. The log hears it, with
// the file's name.
void dataError(void* data, const char*, const int offset)
{
    const Reading& reading = *static_cast<const Reading*>(data);
    say(offset < 0 ? QStringLiteral("LibRaw : %1: unexpected end of file").arg(reading.file.name())
                   : QStringLiteral("LibRaw : %1: data corrupted at byte %2").arg(reading.file.name()).arg(offset));
}

void memoryError(void* data, const char*, const char* where)
{
    const Reading& reading = *static_cast<const Reading*>(data);
    say(QStringLiteral("LibRaw : %1: out of memory in %2")
            .arg(reading.file.name(), QString::fromLatin1(where ? where : "LibRaw")));
}

// What LibRaw's error code `code` says, for a reason.
QString libRawWords(int code)
{
    return QString::fromLatin1(libraw_strerror(code));
}

// Opens the file as the library's raw reader opened it: the first shot, the
// camera's white balance and colour matrix, at full size. `*refusal` says
// why it could not.
bool open(Reading& reading, QString* refusal)
{
    reading.raw.reset(new (std::nothrow) LibRaw);
    if (!reading.raw) {
        say("Memory allocation failed");
        *refusal = QStringLiteral("there is not enough memory to read it");
        return false;
    }
    reading.raw->set_dataerror_handler(&dataError, &reading);
    reading.raw->set_memerror_handler(&memoryError, &reading);
    libraw_output_params_t& params = reading.raw->imgdata.params;
    params.shot_select = 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.half_size = 0;
    reading.stream.watchReads();
    const int opened = reading.raw->open_datastream(&reading.stream);
    if (opened != LIBRAW_SUCCESS) {
        say("LibRaw : failed to open input stream (unknown format)");
        if (opened == LIBRAW_FILE_UNSUPPORTED)
            *refusal = QStringLiteral("LibRaw does not read it as camera raw (unknown format)");
        else if (reading.stream.readFellShort())
            *refusal = QStringLiteral("LibRaw cannot read it: its header runs past the end of the file");
        else
            *refusal = QStringLiteral("LibRaw cannot read it (%1)").arg(libRawWords(opened));
        return false;
    }
    return true;
}

// The raw data developed as the library's raw reader developed it: at 16
// bits on a linear curve, or at 8 bits on the BT.709 curve; no automatic
// brightening, white balance from the whole picture, AHD demosaicing. Raw
// data that LibRaw read past the end of the file are refused: the stream
// gave it zeros there, which it develops as readily as the photo (a flat
// grey or black picture, or noise, of the frame's full size). So are raw
// data LibRaw hardly read at all: where its decoder finds no data where the
// file says they lie (a DNG whose lossless JPEG tiles were cut away), it
// stops without an error and leaves the frame black.
FreeImageBitmap develop(Reading& reading, int bits, QString* refusal)
{
    LibRaw& raw = *reading.raw;
    libraw_output_params_t& params = raw.imgdata.params;
    params.output_bps = bits;
    params.gamm[0] = bits == 16 ? 1 : 1 / 2.222;
    params.gamm[1] = bits == 16 ? 1 : 4.5;
    params.no_auto_bright = 1;
    params.use_auto_wb = 1;
    params.user_qual = 3;
    reading.stream.watchReads();
    const int unpacked = raw.unpack();
    const bool cutShort = reading.stream.readFellShort();
    if (unpacked != LIBRAW_SUCCESS || cutShort) {
        say("LibRaw : failed to unpack data");
        *refusal = cutShort ? QStringLiteral("its raw data run past the end of the file")
                            : QStringLiteral("LibRaw cannot unpack its raw data (%1)").arg(libRawWords(unpacked));
        return nullptr;
    }
    // No camera's coding, run-length modes and all, packs a kilobyte of
    // real pixels into one byte.
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const std::uint64_t pixels = std::uint64_t(sizes.raw_width) * sizes.raw_height;
    if (reading.stream.bytesGiven() * kMostPixelsAByte < pixels) {
        *refusal = QStringLiteral("its raw data are not in the file: LibRaw read %1 bytes of them for %2 x %3 pixels")
                       .arg(reading.stream.bytesGiven())
                       .arg(sizes.raw_width)
                       .arg(sizes.raw_height);
        return nullptr;
    }
    const int processed = raw.dcraw_process();
    if (processed != LIBRAW_SUCCESS) {
        say("LibRaw : failed to process data");
        *refusal = QStringLiteral("LibRaw cannot develop its raw data (%1)").arg(libRawWords(processed));
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int colours = 0;
    int depth = 0;
    raw.get_mem_image_format(&width, &height, &colours, &depth);
    if (colours != 3) {
        say("LibRaw : only 3-color images supported");
        *refusal = QStringLiteral("its raw data develop into %1 colours, not the three of a picture here").arg(colours);
        return nullptr;
    }
    FreeImageBitmap bitmap(depth == 16 ? FreeImage_AllocateT(FIT_RGB16, width, height)
                                       : FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
    if (!bitmap) {
        say("Memory allocation failed");
        *refusal = QStringLiteral("there is not enough memory for its %1 x %2 pixels").arg(width).arg(height);
        return nullptr;
    }
    // 8-bit samples go in the library's blue-green-red order, 16-bit ones
    // in its red-green-blue order.
    const int bgr = depth == 16 ? 0 : 1;
    if (raw.copy_mem_image(FreeImage_GetBits(bitmap.get()), int(FreeImage_GetPitch(bitmap.get())), bgr)
        != LIBRAW_SUCCESS) {
        say("LibRaw : failed to copy data into dib");
        *refusal = QStringLiteral("LibRaw cannot hand over its developed picture");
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

// The embedded preview: whether the file has one that LibRaw reads, its
// picture (with FIF_LOAD_NOPIXELS a JPEG preview's header and metadata only;
// a bitmap preview then gives nothing), or why it was refused. A preview
// that LibRaw cannot read is as none: `unread` says why, for the log, and
// `recycled` whether LibRaw gave up the file in failing (it must be opened
// anew for the raw data).
struct Preview {
    bool present = false;
    FreeImageBitmap bitmap;
    QString refusal;
    QString unread;
    bool recycled = false;
};

// Why LibRaw's reading of a JPEG preview's header failed, as far as the
// program can tell: the bytes LibRaw read of it (`thumbnail`) walked, and
// their header read by the JPEG door, which says what libjpeg found (LibRaw
// keeps that to itself).
QString unreadHeader(const Reading& reading, const libraw_thumbnail_t& thumbnail)
{
    const QString why = QStringLiteral("LibRaw cannot read its JPEG header");
    if (!thumbnail.thumb || thumbnail.tlength < 2 || static_cast<unsigned char>(thumbnail.thumb[0]) != 0xFF
        || static_cast<unsigned char>(thumbnail.thumb[1]) != 0xD8)
        return QStringLiteral("%1, which does not begin with a start-of-image marker").arg(why);
    const Platform::ReadOnlyFile jpeg = Platform::ReadOnlyFile::inMemory(
        QByteArray(thumbnail.thumb, int(thumbnail.tlength)), reading.file.name());
    const JpegStreamWalk walk = JpegStreamWalk::walkFile(jpeg);
    if (!walk.complete)
        return why;
    QString door;
    const FreeImageBitmap header(JpegPictureFile::load(jpeg, walk, FIF_LOAD_NOPIXELS, kPreview, &door));
    return header || door.isEmpty() ? why : QStringLiteral("%1: %2").arg(why, door);
}

Preview embeddedPreview(Reading& reading, int flags)
{
    Preview preview;
    LibRaw& raw = *reading.raw;
    reading.stream.watchReads();
    // LibRaw 0.20 tells a file without a preview (LIBRAW_NO_THUMBNAIL,
    // returned before it reads anything) from one whose preview it cannot
    // read: one that lies more than its slack (16 KB) past the end of the
    // file (an input/output error), of a kind it has no reader for
    // (LIBRAW_UNSUPPORTED_THUMBNAIL), or whose reading threw. A failure
    // other than the first recycles LibRaw.
    const int unpacked = raw.unpack_thumb();
    if (unpacked == LIBRAW_NO_THUMBNAIL)
        return preview;
    if (unpacked != LIBRAW_SUCCESS) {
        preview.recycled = true;
        preview.unread = unpacked == LIBRAW_IO_ERROR
            ? QStringLiteral("LibRaw finds that it runs past the end of the file")
            : QStringLiteral("LibRaw cannot read it (%1)").arg(libRawWords(unpacked));
        return preview;
    }
    // Within the slack LibRaw reads what there is and takes it: the rest
    // of it is the stream's zeros.
    if (reading.stream.readFellShort()) {
        preview.present = true;
        preview.refusal = QStringLiteral("its preview cannot be read: it runs past the end of the file");
        return preview;
    }
    // LibRaw reads a JPEG preview's header with libjpeg as it unpacks it.
    // Where libjpeg finds the header fatal (a marker it does not know before
    // the frame, 12-bit samples, no height), LibRaw still returns success
    // but leaves the preview's format unknown, and would make no picture
    // of it (LIBRAW_UNSUPPORTED_THUMBNAIL).
    const libraw_thumbnail_t& thumbnail = raw.imgdata.thumbnail;
    if (thumbnail.tformat == LIBRAW_THUMBNAIL_UNKNOWN) {
        // Asked for the metadata alone, nobody is told.
        preview.unread = (flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS ? QStringLiteral("LibRaw cannot read it")
                                                                          : unreadHeader(reading, thumbnail);
        return preview;
    }
    int error = 0;
    const ProcessedImage thumb(raw.dcraw_make_mem_thumb(&error));
    if (!thumb) {
        say("LibRaw : failed to run dcraw_make_mem_thumb");
        preview.unread = QStringLiteral("LibRaw cannot make a picture of it (%1)").arg(libRawWords(error));
        return preview;
    }
    preview.present = true;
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

// The load of an open file; `*refusal` says why it gives nothing.
FIBITMAP* loadOpen(const Platform::ReadOnlyFile& file, int flags, QString* refusal)
{
    std::unique_ptr<Reading> reading(new Reading(file));
    if (!open(*reading, refusal))
        return nullptr;
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS;
    const bool preview = (flags & RAW_PREVIEW) == RAW_PREVIEW;
    FreeImageBitmap bitmap;
    if (headerOnly) {
        const libraw_image_sizes_t& sizes = reading->raw->imgdata.sizes;
        bitmap.reset(FreeImage_AllocateHeaderT(TRUE, FIT_RGB16, sizes.width, sizes.height, 8, 0, 0, 0));
        if (!bitmap)
            *refusal = QStringLiteral("there is not enough memory for its picture's header");
    } else if (preview) {
        Preview embedded = embeddedPreview(*reading, flags);
        if (!embedded.refusal.isEmpty()) {
            *refusal = embedded.refusal;
            return nullptr;
        }
        if (embedded.present) {
            bitmap = std::move(embedded.bitmap);
        } else {
            // No preview, or none that LibRaw reads: the photo is whole, and
            // the raw data show it, as they did before previews were read
            // through the JPEG door.
            if (!embedded.unread.isEmpty())
                say(QStringLiteral("%1: the camera raw file's preview is not used, its raw data are developed "
                                   "instead: %2")
                        .arg(file.name(), embedded.unread));
            if (embedded.recycled) {
                reading.reset(new Reading(file));
                if (!open(*reading, refusal))
                    return nullptr;
            }
            bitmap = develop(*reading, 8, refusal);
        }
    } else {
        bitmap = develop(*reading, 16, refusal);
    }
    if (!bitmap)
        return nullptr;
    LibRaw& raw = *reading->raw;
    if (raw.imgdata.color.profile)
        FreeImage_CreateICCProfile(bitmap.get(), raw.imgdata.color.profile, long(raw.imgdata.color.profile_length));
    // The preview's metadata, as the program read it, for a picture that is
    // not the preview.
    if (!preview) {
        const Preview metadata = embeddedPreview(*reading, FIF_LOAD_NOPIXELS);
        if (metadata.bitmap)
            FreeImage_CloneMetadata(bitmap.get(), metadata.bitmap.get());
    }
    return bitmap.release();
}

} // namespace

bool frameSize(const Platform::ReadOnlyFile& file, unsigned* width, unsigned* height)
{
    if (!file.isOpen())
        return false;
    try {
        Reading reading(file);
        QString refusal;
        if (!open(reading, &refusal))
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
    QString why;
    FIBITMAP* bitmap = nullptr;
    if (!file.isOpen())
        why = QStringLiteral("the file is not open");
    else
        try {
            bitmap = loadOpen(file, flags, &why);
        } catch (const std::bad_alloc&) {
            say("Memory allocation failed");
            why = QStringLiteral("there is not enough memory to read it");
        } catch (...) {
            say("LibRaw : failed to read the file");
            why = QStringLiteral("LibRaw failed to read it");
        }
    if (!bitmap && refusal)
        *refusal = why.isEmpty() ? QStringLiteral("LibRaw cannot read it") : why;
    return bitmap;
}

} // namespace CameraRawFile
} // namespace Vesk
