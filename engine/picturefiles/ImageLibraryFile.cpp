#include "picturefiles/ImageLibraryFile.h"

#include "picturefiles/BmpLibraryView.h"
#include "picturefiles/CameraRawFile.h"
#include "picturefiles/ExifBlockScreen.h"
#include "picturefiles/FileByteOrder.h"
#include "picturefiles/FileIccProfile.h"
#include "picturefiles/GifLibraryView.h"
#include "picturefiles/JpegPictureFile.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureMetadataTags.h"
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
    // EXIF blocks of a WebP file the library is not shown, sorted.
    ExifBlockScreen::Hidden hiddenExif;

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
        if (size == 0 || count == 0)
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
        ExifBlockScreen::cover(hiddenExif, start, out, got);
        return unsigned(got / size);
    }

    const Platform::ReadOnlyFile& m_file;
    std::uint64_t m_position = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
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
    for (const JpegStreamWalk::Range& segment : JpegStreamWalk::walkFile(file).photoshop)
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

// A JPEG file, through the JPEG door (JpegPictureFile.h).
FIBITMAP* loadJpegFile(const Platform::ReadOnlyFile& file, int flags, const JpegStreamWalk& walk, QString* refusal)
{
    QString reason;
    const JpegDecoder::Names names{QStringLiteral("the JPEG file"), QStringLiteral("the JPEG scan data")};
    FIBITMAP* bitmap = JpegPictureFile::load(file, walk, flags, names, &reason);
    if (!bitmap && refusal)
        *refusal = reason;
    return bitmap;
}

// A WebP file's EXIF block as the JPEG writer and the metadata copy take it:
// with its signature, which a block in the WebP format's own form lacks.
QByteArray webpExifBlock(const Platform::ReadOnlyFile& file, const ExifBlockScreen::WebpExif& exif)
{
    if (!exif.hasBlock || exif.length > std::uint64_t(PictureMetadataTags::kMostExifBytes))
        return QByteArray();
    const QByteArray data = file.readBytes(exif.block, exif.length);
    if (data.isEmpty() || exif.withSignature)
        return data;
    return QByteArray(reinterpret_cast<const char*>(ExifBlockScreen::kExifSignature),
                      int(sizeof ExifBlockScreen::kExifSignature))
        + data;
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
        return loadJpegFile(file, flags, JpegStreamWalk::walkFile(file), refusal);
    if (fif == FIF_RAW)
        return CameraRawFile::load(file, flags, refusal);
    FileAccess access(file);
    FreeImageIO io = fileAccessIo();
    if (fif != FIF_TIFF) {
        // A WebP file's EXIF chunks are read by the program; the picture is
        // turned by its orientation as a JPEG file's is.
        ExifBlockScreen::WebpExif webp;
        if (fif == FIF_WEBP) {
            webp = ExifBlockScreen::webpFile(file);
            access.hiddenExif = webp.hidden;
            std::sort(access.hiddenExif.begin(), access.hiddenExif.end());
        }
        FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&access), flags);
        if (bitmap && webp.hasBlock) {
            if (FreeImage_HasPixels(bitmap)) {
                bitmap = PictureMetadataTags::turnedUpright(bitmap, webp.reading.orientation);
                if (!bitmap)
                    return nullptr;
            }
            PictureMetadataTags::giveExif(bitmap, webpExifBlock(file, webp), webp.reading.hasOrientation,
                                          webp.reading.orientationValue);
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

FIBITMAP* loadJpeg(const Platform::ReadOnlyFile& file, int flags, const JpegStreamWalk& walk, QString* refusal)
{
    if (!file.isOpen())
        return nullptr;
    return loadJpegFile(file, flags, walk, refusal);
}

FIBITMAP* load(int format, const QString& path, int flags)
{
    return load(format, Platform::ReadOnlyFile::open(path), flags);
}

} // namespace ImageLibraryFile
} // namespace Vesk
