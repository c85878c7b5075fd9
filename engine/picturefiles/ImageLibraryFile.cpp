#include "picturefiles/ImageLibraryFile.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace Vesk {
namespace ImageLibraryFile {

namespace {

constexpr unsigned kIptcTag = 33723;
// A tag number that names nothing, next to it so that the directory stays
// in the order of its tags: neither libtiff nor FreeImage reads anything
// from an entry of it but its own bytes.
constexpr unsigned kHiddenTag = 33724;

// The IPTC-NAA entry of the first directory: where it lies, and the bytes
// that replace its tag number.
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
// through the descriptor the library then reads.
IptcPatch findIptcPatch(int fd)
{
    IptcPatch patch;
    unsigned char head[16];
    if (!readAt(fd, 0, head, 8))
        return patch;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return patch;
    const unsigned version = unsigned(readNumber(head + 2, 2, little));
    const bool big = version == 43;
    if ((version != 42 && !big) || (big && !readAt(fd, 8, head + 8, 8)))
        return patch;
    const std::uint64_t directory = big ? readNumber(head + 8, 8, little) : readNumber(head + 4, 4, little);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    unsigned char countField[8];
    if (!readAt(fd, directory, countField, std::size_t(countBytes)))
        return patch;
    const std::uint64_t entries = readNumber(countField, countBytes, little);
    for (std::uint64_t i = 0; i < entries && i < 0xFFFF; ++i) {
        const std::uint64_t at = directory + std::uint64_t(countBytes) + i * std::uint64_t(entryBytes);
        unsigned char entry[20];
        if (!readAt(fd, at, entry, std::size_t(entryBytes)))
            return patch;
        if (readNumber(entry, 2, little) != kIptcTag)
            continue;
        patch.at = static_cast<long long>(at);
        patch.length = 2;
        writeNumber(patch.bytes, kHiddenTag, 2, little);
        return patch;
    }
    return patch;
}

// FreeImage's reading of the open file: a position of its own, small reads
// served from a buffer as the C library's streams serve them (the readers
// ask for a few bytes at a time), and the patch laid over the bytes it
// covers.
class FileAccess {
public:
    explicit FileAccess(const Platform::ReadOnlyFile& file) : m_file(file) {}

    IptcPatch patch;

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
            base = static_cast<long long>(self->m_file.size());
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
                const std::int64_t n = m_file.readAt(at, out + got, wanted - got);
                if (n <= 0)
                    break;
                got += std::size_t(n);
                continue;
            }
            if (m_buffer.empty())
                m_buffer.resize(kBufferBytes);
            const std::int64_t n = m_file.readAt(at, m_buffer.data(), kBufferBytes);
            m_bufferStart = at;
            m_bufferLength = n > 0 ? std::size_t(n) : 0;
            if (n <= 0)
                break;
        }
        m_position = start + got;
        if (patch.at >= 0) {
            // The part of the patch that falls in the bytes just read.
            const long long from = std::max(static_cast<long long>(start), patch.at);
            const long long to = std::min(static_cast<long long>(start + got),
                                          patch.at + static_cast<long long>(patch.length));
            if (from < to)
                std::memcpy(out + (from - static_cast<long long>(start)), patch.bytes + (from - patch.at),
                            std::size_t(to - from));
        }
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

} // namespace

long long iptcEntryOffset(const QString& path)
{
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::open(path);
    return file.isOpen() ? findIptcPatch(file.descriptor()).at : -1;
}

int fileType(const Platform::ReadOnlyFile& file)
{
    if (!file.isOpen())
        return FIF_UNKNOWN;
    FileAccess access(file);
    FreeImageIO io = fileAccessIo();
    return FreeImage_GetFileTypeFromHandle(&io, static_cast<fi_handle>(&access), 0);
}

FIBITMAP* load(int format, const Platform::ReadOnlyFile& file, int flags)
{
    if (!file.isOpen())
        return nullptr;
    const FREE_IMAGE_FORMAT fif = static_cast<FREE_IMAGE_FORMAT>(format);
    FileAccess access(file);
    if (fif == FIF_TIFF)
        access.patch = findIptcPatch(file.descriptor());
    FreeImageIO io = fileAccessIo();
    return FreeImage_LoadFromHandle(fif, &io, static_cast<fi_handle>(&access), flags);
}

FIBITMAP* load(int format, const QString& path, int flags)
{
    return load(format, Platform::ReadOnlyFile::open(path), flags);
}

} // namespace ImageLibraryFile
} // namespace Vesk
