#include "picturefiles/ImageLibraryFile.h"

#include "picturefiles/TiffFirstDirectory.h"

#include "RegularFile.h"

#include <FreeImage.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Vesk {
namespace ImageLibraryFile {

namespace {

constexpr unsigned kIptcTag = 33723;
// A tag number that names nothing, next to it so that the directory stays
// in the order of its tags: neither libtiff nor FreeImage reads anything
// from an entry of it but its own bytes.
constexpr unsigned kHiddenTag = 33724;

// The IPTC-NAA entry of the first directory, as the directory holds it.
struct IptcEntry {
    long long at = -1; // where the entry lies in the file; -1: none
    bool little = true;
    bool big = false; // BigTIFF: 8-byte counts and value fields
    unsigned type = 0;
    std::uint64_t count = 0;
    unsigned char value[8] = {}; // the value field: the data, or its offset
};

// Where the entry lies, and the bytes that replace its tag number.
struct IptcPatch {
    long long at = -1;
    unsigned char bytes[10] = {};
    std::size_t length = 0;
};

std::uint64_t readNumber(const unsigned char* p, int size, bool little)
{
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= std::uint64_t(p[little ? i : size - 1 - i]) << (8 * i);
    return value;
}

void writeNumber(unsigned char* p, std::uint64_t value, int size, bool little)
{
    for (int i = 0; i < size; ++i)
        p[little ? i : size - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
}

// Exactly `count` bytes at `offset` of the open file.
bool readAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// The entry in the first directory of the TIFF file open at `fd`, read
// through the descriptor the library then reads; the first of its tag among
// the first 65535 entries.
IptcEntry findIptcEntry(int fd)
{
    IptcEntry found;
    TiffFirstDirectory directory(
        [fd](std::uint64_t offset, unsigned char* out, std::size_t count) { return readAt(fd, offset, out, count); });
    std::vector<TiffFirstDirectory::Entry> entries;
    if (!directory.open() || !directory.firstOf({kIptcTag}, 0xFFFF, &entries) || !entries[0].present)
        return found;
    const TiffFirstDirectory::Entry& entry = entries[0];
    found.at = static_cast<long long>(entry.at);
    found.little = directory.littleEndian();
    found.big = directory.bigTiff();
    found.type = entry.type;
    found.count = entry.count;
    std::memcpy(found.value, entry.field, sizeof found.value);
    return found;
}

IptcPatch findIptcPatch(int fd)
{
    IptcPatch patch;
    const IptcEntry entry = findIptcEntry(fd);
    if (entry.at < 0)
        return patch;
    patch.at = entry.at;
    patch.length = 2;
    writeNumber(patch.bytes, kHiddenTag, 2, entry.little);
    return patch;
}

struct PatchedFile {
    std::FILE* file = nullptr;
    IptcPatch patch;
};

unsigned DLL_CALLCONV readPatched(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* f = static_cast<PatchedFile*>(handle);
    const long long start = ftello(f->file);
    const std::size_t got = size ? std::fread(buffer, 1, std::size_t(size) * count, f->file) : 0;
    if (start >= 0 && f->patch.at >= 0) {
        // The part of the patch that falls in the bytes just read.
        const long long from = std::max(start, f->patch.at);
        const long long to = std::min(start + static_cast<long long>(got),
                                      f->patch.at + static_cast<long long>(f->patch.length));
        if (from < to)
            std::memcpy(static_cast<unsigned char*>(buffer) + (from - start), f->patch.bytes + (from - f->patch.at),
                        std::size_t(to - from));
    }
    return size ? unsigned(got / size) : 0;
}

unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV seekPatched(fi_handle handle, long offset, int origin)
{
    return fseeko(static_cast<PatchedFile*>(handle)->file, offset, origin);
}

long DLL_CALLCONV tellPatched(fi_handle handle)
{
    return long(ftello(static_cast<PatchedFile*>(handle)->file));
}

} // namespace

QByteArray tiffIptcBlock(int fd)
{
    const IptcEntry entry = findIptcEntry(fd);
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
    if (entry.at < 0 || entry.count == 0)
        return QByteArray();
    const std::uint64_t bytes
        = entry.count > kIptcBlockBound / unit ? kIptcBlockBound : std::min(entry.count * unit, kIptcBlockBound);
    const std::uint64_t inlineBytes = entry.big ? 8 : 4;
    if (entry.count <= inlineBytes / unit)
        return QByteArray(reinterpret_cast<const char*>(entry.value), int(bytes));
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_size < 0)
        return QByteArray();
    const std::uint64_t offset = readNumber(entry.value, int(inlineBytes), entry.little);
    const std::uint64_t fileSize = std::uint64_t(status.st_size);
    if (offset >= fileSize)
        return QByteArray();
    // A block cut short by the end of the file gives what lies in it.
    QByteArray block(int(std::min(bytes, fileSize - offset)), '\0');
    if (!readAt(fd, offset, reinterpret_cast<unsigned char*>(block.data()), std::size_t(block.size())))
        return QByteArray();
    return block;
}

long long iptcEntryOffset(const QString& path)
{
    const Platform::Descriptor descriptor = Platform::openRegularFile(QFile::encodeName(path).constData());
    return descriptor.valid() ? findIptcPatch(descriptor.get()).at : -1;
}

FIBITMAP* load(int format, const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT fif = static_cast<FREE_IMAGE_FORMAT>(format);
    if (fif != FIF_TIFF)
        return FreeImage_Load(fif, name.constData(), flags);
    Platform::Descriptor descriptor = Platform::openRegularFile(name.constData());
    if (!descriptor.valid())
        return nullptr;
    PatchedFile file;
    file.patch = findIptcPatch(descriptor.get());
    file.file = fdopen(descriptor.get(), "rb");
    if (!file.file)
        return nullptr;
    descriptor.release(); // the stream owns it now
    FreeImageIO io{readPatched, writeNothing, seekPatched, tellPatched};
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&file), flags);
    std::fclose(file.file);
    return bitmap;
}

} // namespace ImageLibraryFile
} // namespace Vesk
