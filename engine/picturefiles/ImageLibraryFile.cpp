#include "picturefiles/ImageLibraryFile.h"

#include "picturefiles/BmpLibraryView.h"
#include "picturefiles/ExifBlockScreen.h"
#include "picturefiles/FileByteOrder.h"
#include "picturefiles/FileIccProfile.h"
#include "picturefiles/GifLibraryView.h"
#include "picturefiles/JpegLibraryStream.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/PictureFileCapacity.h"
#include "picturefiles/PictureSizeLimit.h"
#include "picturefiles/PictureFileWindow.h"
#include "picturefiles/TiffFirstDirectory.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>


namespace Vesk {
namespace ImageLibraryFile {

namespace {

constexpr unsigned kIptcTag = 33723;
constexpr unsigned kIccTag = 34675;

using Entry = TiffFirstDirectory::Entry;

// Where an entry lies, and the bytes that replace its tag number.
struct TagPatch {
    long long at = -1;
    unsigned char bytes[2] = {};
};

// The entries of `tags` in the first directory of the TIFF file: the first
// of each tag among the first 65535 entries, in the order of `tags` (absent:
// not present); `*little` says the file's byte order.
std::vector<Entry> findEntries(const Platform::ReadOnlyFile& file, const std::vector<unsigned>& tags, bool* little)
{
    TiffFirstDirectory directory([&file](std::uint64_t offset, unsigned char* out, std::size_t count) {
        return file.readExactly(offset, out, count);
    });
    std::vector<Entry> entries;
    if (!directory.open() || !directory.firstOf(tags, 0xFFFF, &entries))
        return std::vector<Entry>(tags.size());
    *little = directory.littleEndian();
    return entries;
}

Entry findEntry(const Platform::ReadOnlyFile& file, unsigned tag)
{
    bool little = true;
    return findEntries(file, {tag}, &little).front();
}

TagPatch patchHiding(const Entry& entry, unsigned hiddenTag, bool little)
{
    TagPatch patch;
    if (!entry.present)
        return patch;
    patch.at = static_cast<long long>(entry.at);
    patch.bytes[little ? 0 : 1] = static_cast<unsigned char>(hiddenTag);
    patch.bytes[little ? 1 : 0] = static_cast<unsigned char>(hiddenTag >> 8);
    return patch;
}

// The bytes of an entry of one-byte values (BYTE or UNDEFINED) that lie in
// the file, at most `bound` of them; empty when there are more, when the
// entry is of another type, or when the file does not hold them all.
QByteArray entryBytes(const Platform::ReadOnlyFile& file, const Entry& entry, std::uint64_t bound)
{
    if (!entry.present || (entry.type != 1 && entry.type != 7) || entry.count == 0 || entry.count > bound)
        return QByteArray();
    return file.readBytes(entry.valuesAt, entry.count);
}

// FreeImage's reading of the open file: a position of its own, small reads
// served from a buffer as the C library's streams serve them (the readers
// ask for a few bytes at a time), and the patches laid over the bytes they
// cover.
class FileAccess {
public:
    explicit FileAccess(const Platform::ReadOnlyFile& file) : m_file(file) {}

    // Entries whose tag numbers the library is not shown.
    std::vector<TagPatch> patches;
    // A BMP or GIF file is read as this view of it shows it, when it is
    // given.
    const BmpLibraryView* bmpView = nullptr;
    const GifLibraryView* gifView = nullptr;
    // A JPEG file is shown as this walk of it says (JpegLibraryStream.h).
    const JpegLibraryStream* jpeg = nullptr;
    // EXIF blocks of a WebP file the library is not shown, sorted.
    ExifBlockScreen::Hidden hiddenExif;
    // Screens every read that holds a whole JPEG stream after its first two
    // bytes as that stream: LibRaw reads the JPEG preview of a camera raw
    // file in one read (and writes a start marker over its first two bytes,
    // whatever the file holds there), which the raw reader then loads as a
    // picture with its metadata.
    bool screenJpegReads = false;
    // Whether the raw reader decodes such a preview into pixels: then the
    // preview must pass the size limit and the capacity check first.
    bool previewPixels = false;
    // Why a preview was refused; the file then ends for the library, so
    // that the raw reader does not turn to developing the raw data instead.
    QString refusal;
    // The last stream screened, with the metadata the raw reader's JPEG
    // reader would have read of it.
    bool screened = false;
    JpegLibraryStream preview;

    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        return static_cast<FileAccess*>(handle)->read(static_cast<unsigned char*>(buffer), size, count);
    }

    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin)
    {
        auto* self = static_cast<FileAccess*>(handle);
        long long base = 0;
        if (origin == SEEK_CUR)
            base = static_cast<long long>(self->m_position);
        else if (origin == SEEK_END)
            base = static_cast<long long>(self->sourceSize());
        else if (origin != SEEK_SET)
            return -1;
        if (base + offset < 0)
            return -1;
        self->m_position = static_cast<std::uint64_t>(base + offset);
        return 0;
    }

    static long DLL_CALLCONV tell(fi_handle handle)
    {
        return long(static_cast<FileAccess*>(handle)->m_position);
    }

    static unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

private:
    std::uint64_t sourceSize() const
    {
        return bmpView ? bmpView->size() : gifView ? gifView->size() : m_file.size();
    }

    std::int64_t readSource(std::uint64_t at, unsigned char* out, std::size_t count) const
    {
        if (bmpView)
            return bmpView->readAt(at, out, count);
        return gifView ? gifView->readAt(at, out, count) : m_file.readAt(at, out, count);
    }

    // Reads of fewer bytes than a block are served from a buffer, one read
    // of the file serving a whole run of headers or small rows; larger ones
    // go straight into the reader's memory, as the C library's streams
    // take them.
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::size_t kBlockBytes = 4096;

    // As fread: the whole items read; the position moves by the bytes read.
    unsigned read(unsigned char* out, unsigned size, unsigned count)
    {
        if (size == 0 || count == 0 || !refusal.isEmpty())
            return 0;
        const std::size_t wanted = std::size_t(size) * count;
        const std::uint64_t start = m_position;
        std::size_t got = 0;
        while (got < wanted) {
            const std::uint64_t at = start + got;
            if (at >= m_bufferStart && at < m_bufferStart + m_bufferLength) {
                const std::size_t n = std::min<std::size_t>(wanted - got, m_bufferStart + m_bufferLength - at);
                std::memcpy(out + got, m_buffer.data() + (at - m_bufferStart), n);
                got += n;
                continue;
            }
            if (wanted - got >= kBlockBytes) {
                const std::int64_t n = readSource(at, out + got, wanted - got);
                if (n <= 0)
                    break;
                got += std::size_t(n);
                continue;
            }
            if (m_buffer.empty())
                m_buffer.resize(kBufferBytes);
            const std::int64_t n = readSource(at, m_buffer.data(), kBufferBytes);
            m_bufferStart = at;
            m_bufferLength = n > 0 ? std::size_t(n) : 0;
            if (n <= 0)
                break;
        }
        m_position = start + got;
        for (const TagPatch& patch : patches) {
            if (patch.at < 0)
                continue;
            // The part of the patch that falls in the bytes just read.
            const long long from = std::max(static_cast<long long>(start), patch.at);
            const long long to = std::min(static_cast<long long>(start + got),
                                          patch.at + static_cast<long long>(sizeof patch.bytes));
            if (from < to)
                std::memcpy(out + (from - static_cast<long long>(start)), patch.bytes + (from - patch.at),
                            std::size_t(to - from));
        }
        if (jpeg)
            jpeg->cover(start, out, got);
        ExifBlockScreen::cover(hiddenExif, start, out, got);
        if (screenJpegReads && got >= 4 && out[2] == 0xFF)
            screenJpegRead(start, out, got);
        return unsigned(got / size);
    }

    // The bytes of one read, when they hold a whole JPEG stream past their
    // first two: shown as a JPEG file is, and, when the library is to decode
    // them into pixels, refused for a picture larger than the loader reads or
    // than the stream can hold. A refused stream is shown without its frame
    // marker, so that the JPEG library fails on it before it allocates
    // anything.
    void screenJpegRead(std::uint64_t start, unsigned char* out, std::size_t count)
    {
        if (!m_window)
            m_window = std::make_unique<PictureFileWindow>(m_file);
        const JpegLibraryStream stream = JpegLibraryStream::walk(*m_window, start + 2, start + count);
        // Raw data read in one piece could look like a stream here and there;
        // a preview's segments follow one another from its start (or its
        // start marker is in the file).
        const bool startMarker = out[0] == 0xFF && out[1] == JpegMarkers::kStartOfImage;
        if (!stream.complete || !(startMarker || (stream.frameMarker && stream.contiguousHeader && stream.scanned)))
            return;
        stream.cover(start, out, count);
        screened = true;
        preview = stream;
        if (!previewPixels || !stream.dctFrame())
            return;
        QString reason = pictureSizeRefusal(stream.width, stream.height, largestPicturePixels());
        if (reason.isEmpty())
            reason = PictureFileCapacity::jpegStreamShortfall(*m_window, start + 2, start + count,
                                                              QStringLiteral("the camera raw file's JPEG preview"));
        if (reason.isEmpty())
            return;
        refusal = QStringLiteral("its JPEG preview cannot be read: %1").arg(reason);
        out[stream.frameCodeAt - start] = JpegLibraryStream::kShownMarker;
    }

    const Platform::ReadOnlyFile& m_file;
    std::uint64_t m_position = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
    std::unique_ptr<PictureFileWindow> m_window; // for screenJpegReads
};

FreeImageIO fileAccessIo()
{
    return FreeImageIO{FileAccess::read, FileAccess::writeNothing, FileAccess::seek, FileAccess::tell};
}

// A BMP file through its view (BmpLibraryView.h): the header the reader
// reads, and the last row's end it does not fail on.
FIBITMAP* loadBmp(const Platform::ReadOnlyFile& file, int flags)
{
    const BmpLibraryView view(file, (flags & FIF_LOAD_NOPIXELS) == 0);
    FileAccess access(file);
    if (view.reshaped())
        access.bmpView = &view;
    FreeImageIO io = fileAccessIo();
    return FreeImage_LoadFromHandle(FIF_BMP, &io, static_cast<fi_handle>(&access), flags);
}

// A GIF file through its view (GifLibraryView.h): the trailer a file that
// ends right after a whole frame lacks.
FIBITMAP* loadGif(const Platform::ReadOnlyFile& file, int flags)
{
    const GifLibraryView view(file);
    FileAccess access(file);
    if (view.reshaped())
        access.gifView = &view;
    FreeImageIO io = fileAccessIo();
    return FreeImage_LoadFromHandle(FIF_GIF, &io, static_cast<fi_handle>(&access), flags);
}

} // namespace

QByteArray tiffIptcBlock(const Platform::ReadOnlyFile& file, std::uint64_t* pastBound)
{
    if (pastBound)
        *pastBound = 0;
    if (!file.isOpen())
        return QByteArray();
    const Entry entry = findEntry(file, kIptcTag);
    // The block is a stream of bytes whatever type the entry gives it:
    // writers call it UNDEFINED, BYTE or (Photoshop) LONG, and store the
    // stream's bytes in their order in either byte order of file.
    std::uint64_t unit = 0;
    switch (entry.type) {
    case 1: // BYTE
    case 7: // UNDEFINED
        unit = 1;
        break;
    case 4: // LONG
        unit = 4;
        break;
    default: return QByteArray();
    }
    if (!entry.present || entry.count == 0)
        return QByteArray();
    const std::uint64_t bytes
        = entry.count > kIptcBlockBound / unit ? kIptcBlockBound : std::min(entry.count * unit, kIptcBlockBound);
    // A block cut short by the end of the file gives what lies in it.
    if (entry.valuesAt >= file.size())
        return QByteArray();
    const std::uint64_t inFile = file.size() - entry.valuesAt;
    if (pastBound) {
        const std::uint64_t whole = entry.count > inFile / unit ? inFile : entry.count * unit;
        *pastBound = whole > kIptcBlockBound ? whole - kIptcBlockBound : 0;
    }
    return file.readBytes(entry.valuesAt, std::min(bytes, inFile));
}

QByteArray jpegIptcBlock(const Platform::ReadOnlyFile& file, std::uint64_t* pastBound)
{
    static const char kResourceSignature[] = "8BIM";
    constexpr unsigned kIptcResource = 0x0404;
    if (pastBound)
        *pastBound = 0;
    if (!file.isOpen())
        return QByteArray();
    // The resources of the Photoshop segments, one run (a segment cut short
    // by the end of the file gives what lies in it).
    QByteArray run;
    for (const JpegLibraryStream::Range& segment : JpegLibraryStream::walkFile(file).photoshop)
        run += file.readBytes(segment.at, segment.length);
    // Each resource: its signature, its number, its name (a length byte
    // and the bytes, padded to an even count), the size of its data (32
    // bits) and the data, padded to an even count.
    const auto* bytes = reinterpret_cast<const unsigned char*>(run.constData());
    const std::size_t end = std::size_t(run.size());
    std::size_t at = 0;
    while (end - at >= 8 && std::memcmp(bytes + at, kResourceSignature, 4) == 0) {
        const unsigned id = FileByteOrder::be16(bytes + at + 4);
        const std::size_t nameBytes = 1 + std::size_t(bytes[at + 6]);
        const std::size_t sizeAt = at + 6 + nameBytes + (nameBytes & 1);
        if (sizeAt > end || end - sizeAt < 4)
            break;
        const std::size_t dataAt = sizeAt + 4;
        const std::uint64_t size = FileByteOrder::be32(bytes + sizeAt);
        if (id == kIptcResource) {
            // A resource that goes on past the run read: the segments hold
            // more than the bound (or claim more than they hold).
            if (pastBound && std::uint64_t(run.size()) >= kIptcBlockBound && size > end - dataAt)
                *pastBound = size - (end - dataAt);
            return run.mid(int(dataAt), int(std::min<std::uint64_t>(size, end - dataAt)));
        }
        if (size + (size & 1) > end - dataAt)
            break;
        at = dataAt + std::size_t(size + (size & 1));
    }
    return QByteArray();
}

long long iptcEntryOffset(const QString& path)
{
    const Entry entry = findEntry(Platform::ReadOnlyFile::open(path), kIptcTag);
    return entry.present ? static_cast<long long>(entry.at) : -1;
}

int fileType(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen())
        return FIF_UNKNOWN;
    FileAccess access(file);
    FreeImageIO io = fileAccessIo();
    return FreeImage_GetFileTypeFromHandle(&io, static_cast<fi_handle>(&access), 0);
}

namespace {

// Sets a tag of the bitmap's metadata; false when the library refused it.
bool setTag(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key, WORD id, FREE_IMAGE_MDTYPE type,
            DWORD count, const void* value, DWORD length)
{
    FITAG* tag = FreeImage_CreateTag();
    if (!tag)
        return false;
    const bool set = FreeImage_SetTagKey(tag, key) && FreeImage_SetTagID(tag, id) && FreeImage_SetTagType(tag, type)
        && FreeImage_SetTagCount(tag, count) && FreeImage_SetTagLength(tag, length)
        && FreeImage_SetTagValue(tag, value) && FreeImage_SetMetadata(model, bitmap, key, tag);
    FreeImage_DeleteTag(tag);
    return set;
}

// The keys, numbers and types FreeImage's readers give these tags, which its
// JPEG writer and the program's metadata copy look for.
constexpr WORD kOrientationTag = 0x0112;
constexpr WORD kCommentMarker = 0xFE;
constexpr WORD kXmpMarker = 0xE1;
// An EXIF block larger than a JPEG segment holds could not be saved with a
// picture; none is taken.
constexpr std::uint64_t kMostExifBytes = 65533;

// The EXIF block as FreeImage's readers keep it ("ExifRaw": the block as the
// file holds it), and its orientation as the one tag of it the program reads.
void giveExif(FIBITMAP* bitmap, const Platform::ReadOnlyFile& file, std::uint64_t at, std::uint64_t length,
              int orientation)
{
    if (length > kMostExifBytes)
        return;
    const QByteArray block = file.readBytes(at, length);
    if (block.isEmpty())
        return;
    setTag(bitmap, FIMD_EXIF_RAW, "ExifRaw", 0, FIDT_BYTE, DWORD(block.size()), block.constData(),
           DWORD(block.size()));
    if (orientation) {
        const WORD value = WORD(orientation);
        setTag(bitmap, FIMD_EXIF_MAIN, "Orientation", kOrientationTag, FIDT_SHORT, 1, &value, sizeof value);
    }
}

// What FreeImage's JPEG reader gave a picture and the program uses, read by
// the program from the segments that reader would have read.
void giveJpegMetadata(FIBITMAP* bitmap, const Platform::ReadOnlyFile& file, const JpegLibraryStream& stream)
{
    QByteArray profile = FileIccProfile::jpegProfile(file, stream);
    if (!profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, profile.data(), long(profile.size()));
    if (stream.hasComment) {
        // A string with its terminating zero, as the reader keeps it.
        QByteArray text = file.readBytes(stream.comment.at, stream.comment.length);
        text.append('\0');
        setTag(bitmap, FIMD_COMMENTS, "Comment", kCommentMarker, FIDT_ASCII, DWORD(text.size()), text.constData(),
               DWORD(text.size()));
    }
    if (stream.hasXmp) {
        const QByteArray packet = file.readBytes(stream.xmp.at, stream.xmp.length);
        if (!packet.isEmpty())
            setTag(bitmap, FIMD_XMP, "XMLPacket", kXmpMarker, FIDT_ASCII, DWORD(packet.size()), packet.constData(),
                   DWORD(packet.size()));
    }
    if (stream.hasExif)
        giveExif(bitmap, file, stream.exif.at, stream.exif.length, stream.orientation);
}

// The picture turned upright by its EXIF orientation (1 to 8: how its rows
// and columns lie against the scene), as FreeImage's JPEG reader turns it
// with JPEG_EXIFROTATE. Takes the bitmap; null when the library could not
// make the turned one.
FIBITMAP* turnedUpright(FIBITMAP* bitmap, int orientation)
{
    // FreeImage's angles turn counter-clockwise.
    double angle = 0;
    bool mirrorRows = false;    // left and right
    bool mirrorColumns = false; // top and bottom, after the turn
    switch (orientation) {
    case 2: mirrorRows = true; break;
    case 3: angle = 180; break;
    case 4: mirrorColumns = true; break;
    case 5: angle = 90; mirrorColumns = true; break;  // the rows become the columns
    case 6: angle = -90; break;
    case 7: angle = -90; mirrorColumns = true; break; // and read from the far corner
    case 8: angle = 90; break;
    default: return bitmap;
    }
    if (angle != 0) {
        FIBITMAP* turned = FreeImage_Rotate(bitmap, angle);
        FreeImage_Unload(bitmap);
        if (!turned)
            return nullptr;
        bitmap = turned;
    }
    if ((mirrorRows && !FreeImage_FlipHorizontal(bitmap)) || (mirrorColumns && !FreeImage_FlipVertical(bitmap))) {
        FreeImage_Unload(bitmap);
        return nullptr;
    }
    return bitmap;
}

FIBITMAP* loadJpegStream(const Platform::ReadOnlyFile& file, int flags, const JpegLibraryStream& stream)
{
    FileAccess access(file);
    access.jpeg = &stream;
    FreeImageIO io = fileAccessIo();
    // The library is shown no EXIF block, so the picture is turned here.
    FIBITMAP* bitmap
        = FreeImage_LoadFromHandle(FIF_JPEG, &io, static_cast<fi_handle>(&access), flags & ~JPEG_EXIFROTATE);
    if (!bitmap)
        return nullptr;
    if ((flags & JPEG_EXIFROTATE) && FreeImage_HasPixels(bitmap)) {
        bitmap = turnedUpright(bitmap, stream.orientation);
        if (!bitmap)
            return nullptr;
    }
    giveJpegMetadata(bitmap, file, stream);
    return bitmap;
}

FIBITMAP* loadThroughAccess(FREE_IMAGE_FORMAT fif, const Platform::ReadOnlyFile& file, int flags, QString* refusal)
{
    if (!file.isOpen())
        return nullptr;
    if (fif == FIF_BMP)
        return loadBmp(file, flags);
    if (fif == FIF_GIF)
        return loadGif(file, flags);
    if (fif == FIF_JPEG)
        return loadJpegStream(file, flags, JpegLibraryStream::walkFile(file));
    FileAccess access(file);
    FreeImageIO io = fileAccessIo();
    // The formats whose readers parse EXIF blocks with the library's reader.
    // PNG's eXIf chunk it does not read, and a TIFF file's EXIF directory is
    // libtiff's to read.
    ExifBlockScreen::WebpExif webp;
    if (fif == FIF_WEBP) {
        webp = ExifBlockScreen::webpFile(file);
        access.hiddenExif = webp.hidden;
        std::sort(access.hiddenExif.begin(), access.hiddenExif.end());
    } else if (fif == FIF_RAW) {
        access.screenJpegReads = true;
        access.previewPixels = (flags & RAW_PREVIEW) == RAW_PREVIEW && (flags & FIF_LOAD_NOPIXELS) == 0;
    }
    if (fif != FIF_TIFF) {
        FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&access), flags);
        if (!access.refusal.isEmpty()) {
            if (bitmap)
                FreeImage_Unload(bitmap);
            if (refusal)
                *refusal = access.refusal;
            return nullptr;
        }
        if (bitmap && webp.hasBlock)
            giveExif(bitmap, file, webp.block, webp.length, webp.orientation);
        // The raw reader's preview, turned by its orientation and given its
        // EXIF block as the raw reader's JPEG reader turned it and gave it.
        if (bitmap && access.previewPixels && access.screened && FreeImage_HasPixels(bitmap)
            && FreeImage_GetWidth(bitmap) == access.preview.width
            && FreeImage_GetHeight(bitmap) == access.preview.height) {
            bitmap = turnedUpright(bitmap, access.preview.orientation);
            if (bitmap && access.preview.hasExif)
                giveExif(bitmap, file, access.preview.exif.at, access.preview.exif.length,
                         access.preview.orientation);
        }
        return bitmap;
    }
    bool little = true;
    const std::vector<Entry> hidden = findEntries(file, {kIptcTag, kIccTag}, &little);
    access.patches = {patchHiding(hidden[0], kHiddenIptcTag, little), patchHiding(hidden[1], kHiddenIccTag, little)};
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&access), flags);
    // The profile the library was not shown, read here; a profile libtiff
    // would not have read (past the end of the file, of another type) is
    // none here either.
    const QByteArray profile = entryBytes(file, hidden[1], std::uint64_t(FileIccProfile::kMaxProfileBytes));
    if (bitmap && !profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(profile.constData()), long(profile.size()));
    return bitmap;
}

} // namespace

FIBITMAP* load(int format, const Platform::ReadOnlyFile& file, int flags, QString* refusal)
{
    return loadThroughAccess(static_cast<FREE_IMAGE_FORMAT>(format), file, flags, refusal);
}

FIBITMAP* loadJpeg(const Platform::ReadOnlyFile& file, int flags, const JpegLibraryStream& stream)
{
    if (!file.isOpen())
        return nullptr;
    return loadJpegStream(file, flags, stream);
}

FIBITMAP* load(int format, const QString& path, int flags)
{
    return load(format, Platform::ReadOnlyFile::open(path), flags);
}

} // namespace ImageLibraryFile
} // namespace Vesk
