#include "picturefiles/ExifBlockScreen.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <cstring>

namespace Vesk {
namespace ExifBlockScreen {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr unsigned kLongType = 4;
constexpr unsigned kSignedShortType = 8;
constexpr unsigned kSignedLongType = 9;

// The TIFF structure of a block, at [start, start + size) of the file, its
// numbers read in its byte order through the window.
class TiffNumbers {
public:
    TiffNumbers(PictureFileWindow& window, std::uint64_t start, std::uint64_t size)
        : m_window(window)
        , m_start(start)
        , m_size(size)
    {
    }

    std::uint64_t size() const { return m_size; }

    // Reads the header; false when it is not a TIFF header.
    bool header()
    {
        const unsigned char* h = bytes(0, 8);
        if (!h)
            return false;
        m_little = h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0;
        const bool big = h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42;
        return m_little || big;
    }

    // The bytes at `offset` of the structure, null unless all lie in it.
    const unsigned char* bytes(std::uint64_t offset, std::size_t count)
    {
        if (offset > m_size || m_size - offset < count)
            return nullptr;
        return m_window.exactly(m_start + offset, count);
    }

    std::uint32_t u16(const unsigned char* p) const
    {
        return m_little ? FileByteOrder::le16(p) : FileByteOrder::be16(p);
    }
    std::uint32_t u32(const unsigned char* p) const
    {
        return m_little ? FileByteOrder::le32(p) : FileByteOrder::be32(p);
    }

private:
    PictureFileWindow& m_window;
    std::uint64_t m_start;
    std::uint64_t m_size;
    bool m_little = false;
};

// The first directory of a block: where it lies and how many entries it
// has; false when the block is not whole.
bool firstDirectory(TiffNumbers& numbers, std::uint64_t* at, std::uint64_t* entries)
{
    if (!numbers.header())
        return false;
    const unsigned char* firstAt = numbers.bytes(4, 4);
    if (!firstAt)
        return false;
    const std::uint64_t first = numbers.u32(firstAt);
    const unsigned char* count = numbers.bytes(first, 2);
    if (!count)
        return false;
    *at = first;
    *entries = numbers.u16(count);
    return numbers.bytes(first + 2 + 12 * *entries, 4) != nullptr; // the link to the next
}

} // namespace

Reading read(PictureFileWindow& window, std::uint64_t tiff, std::uint64_t length)
{
    Reading reading;
    if (length < 8 || tiff > window.size() || window.size() - tiff < length)
        return reading;
    TiffNumbers numbers(window, tiff, length);
    std::uint64_t first = 0;
    std::uint64_t entries = 0;
    if (!firstDirectory(numbers, &first, &entries))
        return reading;
    reading.whole = true;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* entry = numbers.bytes(first + 2 + 12 * i, 12);
        if (!entry || numbers.u16(entry) != kOrientationTag || numbers.u32(entry + 4) < 1)
            continue;
        // One value lies in the entry's value field, in its first bytes.
        const unsigned type = numbers.u16(entry + 2);
        std::uint32_t value = 0;
        if (type == kShortType || type == kSignedShortType)
            value = numbers.u16(entry + 8);
        else if (type == kLongType || type == kSignedLongType)
            value = numbers.u32(entry + 8);
        else
            continue;
        reading.hasOrientation = true;
        reading.orientationValue = value;
        reading.orientation = value >= 1 && value <= 8 ? int(value) : 0;
    }
    return reading;
}

WebpExif webpFile(const Platform::ReadOnlyFile& file)
{
    WebpExif exif;
    if (!file.isOpen())
        return exif;
    PictureFileWindow window(file);
    const unsigned char* head = window.exactly(0, 12);
    if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return exif;
    // A chunk past what the RIFF header claims, or past the end of the file,
    // is not whole, whichever of the two libwebp goes by.
    const std::uint64_t end = std::min<std::uint64_t>(window.size(), 8 + std::uint64_t(FileByteOrder::le32(head + 4)));
    std::uint64_t at = 12;
    bool seen = false;
    while (at + 8 <= window.size()) {
        const unsigned char* chunk = window.exactly(at, 8);
        if (!chunk)
            break;
        const bool exifChunk = std::memcmp(chunk, "EXIF", 4) == 0;
        const std::uint64_t length = FileByteOrder::le32(chunk + 4);
        const std::uint64_t data = at + 8;
        const unsigned char* signature = exifChunk ? window.exactly(data, sizeof kExifSignature) : nullptr;
        const bool withSignature
            = signature && std::memcmp(signature, kExifSignature, sizeof kExifSignature) == 0;
        if (withSignature)
            exif.hidden.push_back(data);
        // libwebp's mux, which the library's reader builds from the whole
        // file, refuses a file of two EXIF chunks, as the format allows one;
        // dwebp and other readers read it, and so does the program, by the
        // first. The others are shown as chunks of a kind nobody knows
        // ("XXIF"), which the mux keeps aside.
        if (exifChunk && seen)
            exif.hidden.push_back(at);
        // The first chunk is the file's, as libwebp's mux gives it to the
        // library's reader (the format allows one).
        if (exifChunk && !seen && data <= end && end - data >= length) {
            const std::uint64_t skip = withSignature ? sizeof kExifSignature : 0;
            const Reading block = length >= skip ? read(window, data + skip, length - skip) : Reading();
            if (block.whole) {
                exif.hasBlock = true;
                exif.withSignature = withSignature;
                exif.block = data;
                exif.length = length;
                exif.reading = block;
            }
        }
        seen = seen || exifChunk;
        at = data + length + (length & 1); // chunks are padded to an even length
    }
    return exif;
}

void cover(const Hidden& sortedHidden, std::uint64_t offset, unsigned char* bytes, std::size_t count)
{
    const std::uint64_t from = offset > 0 ? offset - 1 : 0; // a signature whose second byte is the first read
    for (auto it = std::lower_bound(sortedHidden.begin(), sortedHidden.end(), from);
         it != sortedHidden.end() && *it < offset + count; ++it) {
        for (std::size_t i = 0; i < sizeof kHiddenSignature; ++i) {
            const std::uint64_t at = *it + i;
            if (at >= offset && at < offset + count)
                bytes[at - offset] = kHiddenSignature[i];
        }
    }
}

} // namespace ExifBlockScreen
} // namespace Vesk
