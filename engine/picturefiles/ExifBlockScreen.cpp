#include "picturefiles/ExifBlockScreen.h"

#include "picturefiles/FileByteOrder.h"
#include "picturefiles/JpegMarkerWalk.h"
#include "picturefiles/PictureFileWindow.h"

#include "ReadOnlyFile.h"

#include <algorithm>
#include <cstring>

namespace Vesk {
namespace ExifBlockScreen {

namespace {

constexpr unsigned char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
// A JFIF extension segment (APP0) of a JPEG thumbnail: "JFXX", a zero byte
// and the extension code 0x10, the thumbnail's stream after them.
constexpr unsigned char kJpegThumbnailExtension[6] = {'J', 'F', 'X', 'X', 0, 0x10};
constexpr unsigned kApp0 = 0xE0;
constexpr unsigned kApp1 = 0xE1;
constexpr unsigned kThumbnailOffsetTag = 0x0201; // JPEGInterchangeFormat
constexpr unsigned kThumbnailLengthTag = 0x0202; // JPEGInterchangeFormatLength

// The depth of thumbnails within thumbnails walked (the file's own stream
// is at 0): in a stream this deep, every EXIF block and JFIF thumbnail is
// hidden unread, so that the library loads no deeper one. A camera's
// thumbnail holds no thumbnail of its own: only a file made for it nests
// them, and the library loads each level as a picture.
constexpr int kDeepestThumbnail = 3;

// A TIFF structure at `start` of the file whose bytes end at `end`, its
// numbers read in its byte order through the window.
class TiffNumbers {
public:
    TiffNumbers(PictureFileWindow& window, std::uint64_t start, std::uint64_t end)
        : m_window(window)
        , m_start(start)
        , m_size(end - start)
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

    // The bytes at `offset` of the structure; the caller keeps them within it.
    const unsigned char* bytes(std::uint64_t offset, std::size_t count)
    {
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

// Where a block's thumbnail lies in the file; empty when it has none the
// library loads.
struct Thumbnail {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Whether the TIFF structure of a block, at [tiff, end) of the file, may be
// given to the library's EXIF reader; `*thumbnail` is set to the thumbnail
// the reader would load from it.
bool tiffWhole(PictureFileWindow& window, std::uint64_t tiff, std::uint64_t end, Thumbnail* thumbnail)
{
    if (end < tiff + 8)
        return false;
    TiffNumbers numbers(window, tiff, end);
    if (!numbers.header())
        return false;
    const std::uint64_t size = numbers.size();
    // The first directory: its count, its entries and its link to the next,
    // which the reader reads as its count claims.
    const unsigned char* firstAt = numbers.bytes(4, 4);
    if (!firstAt)
        return false;
    const std::uint64_t first = numbers.u32(firstAt);
    if (first > size || size - first < 2)
        return false;
    const unsigned char* countBytes = numbers.bytes(first, 2);
    if (!countBytes)
        return false;
    const std::uint64_t entries = numbers.u16(countBytes);
    const std::uint64_t linkAt = first + 2 + 12 * entries;
    if (linkAt + 4 > size)
        return false;
    const unsigned char* link = numbers.bytes(linkAt, 4);
    if (!link)
        return false;
    // The second directory, the thumbnail's. The reader checks its count by
    // itself; of its entries, those that lie in the block are looked at.
    const std::uint64_t second = numbers.u32(link);
    if (second == 0 || second > size || size - second < 2)
        return true;
    const unsigned char* secondCount = numbers.bytes(second, 2);
    if (!secondCount)
        return false;
    const std::uint64_t lying = std::min<std::uint64_t>(numbers.u16(secondCount), (size - second - 2) / 12);
    int offsets = 0;
    int lengths = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    for (std::uint64_t i = 0; i < lying; ++i) {
        const unsigned char* entry = numbers.bytes(second + 2 + 12 * i, 12);
        if (!entry)
            return false;
        // The reader takes the entry's value field as the number, whatever
        // type the entry gives it.
        const unsigned tag = numbers.u16(entry);
        if (tag == kThumbnailOffsetTag) {
            ++offsets;
            offset = numbers.u32(entry + 8);
        } else if (tag == kThumbnailLengthTag) {
            ++lengths;
            length = numbers.u32(entry + 8);
        }
    }
    // Which of two the reader takes is its own affair: neither is passed.
    if (offsets > 1 || lengths > 1)
        return false;
    if (offsets == 0 || lengths == 0)
        return true;
    // The reader's own check, offset + length against the block's end, is
    // made in 32 bits: a sum past them would pass it.
    if (offset + length > 0xFFFFFFFFu)
        return false;
    if (length > 0 && offset + length <= size) {
        thumbnail->start = tiff + offset;
        thumbnail->end = tiff + offset + length;
    }
    return true;
}

bool walkJpegAt(PictureFileWindow& window, std::uint64_t at, std::uint64_t end, Hidden* hidden, int depth);

// The thumbnail at [start, end) of the file, at `depth`: the library loads it
// as a JPEG picture when it starts with the start marker.
void walkThumbnail(PictureFileWindow& window, std::uint64_t start, std::uint64_t end, Hidden* hidden, int depth)
{
    if (end <= start || end - start < 2)
        return;
    const unsigned char* soi = window.exactly(start, 2);
    if (soi && soi[0] == 0xFF && soi[1] == JpegMarkers::kStartOfImage)
        walkJpegAt(window, start + 2, end, hidden, depth);
}

// The block of `length` bytes at `block` (its signature, checked), in a
// stream whose bytes end at `end`: hidden when it is not whole, else its
// thumbnail walked.
void screenBlock(PictureFileWindow& window, std::uint64_t block, std::uint64_t length, std::uint64_t end,
                 Hidden* hidden, int depth)
{
    Thumbnail thumbnail;
    if (depth >= kDeepestThumbnail || length > end - block
        || !tiffWhole(window, block + sizeof kExifSignature, block + length, &thumbnail)) {
        hidden->push_back(block);
        return;
    }
    walkThumbnail(window, thumbnail.start, thumbnail.end, hidden, depth + 1);
}

// Whether the bytes at `at`, all before `end`, are `signature`.
template <std::size_t N>
bool signatureAt(PictureFileWindow& window, std::uint64_t at, std::uint64_t end, const unsigned char (&signature)[N])
{
    if (at >= end || end - at < N)
        return false; // the library reads end markers in its place
    const unsigned char* bytes = window.exactly(at, N);
    return bytes && std::memcmp(bytes, signature, N) == 0;
}

bool walkJpegAt(PictureFileWindow& window, std::uint64_t at, std::uint64_t end, Hidden* hidden, int depth)
{
    JpegMarkerWalk walk(window, at, end);
    for (;;) {
        const int marker = walk.nextMarker();
        if (marker < 0)
            return false;
        if (marker == int(JpegMarkers::kEndOfImage))
            return true;
        unsigned length = 0;
        if (!walk.segmentLength(length) || length < 2)
            return false;
        const std::uint64_t data = walk.position() + 2;
        const std::uint64_t streamEnd = std::min(end, window.size());
        if (hidden && marker == int(kApp1) && signatureAt(window, data, end, kExifSignature)) {
            screenBlock(window, data, length - 2, streamEnd, hidden, depth);
        } else if (hidden && marker == int(kApp0) && signatureAt(window, data, end, kJpegThumbnailExtension)) {
            // The JPEG reader loads this thumbnail too, and reads its blocks.
            if (depth >= kDeepestThumbnail)
                hidden->push_back(data);
            else
                walkThumbnail(window, data + sizeof kJpegThumbnailExtension,
                              std::min<std::uint64_t>(data + length - 2, streamEnd), hidden, depth + 1);
        }
        if (!walk.skipSegment(length))
            return false;
        if (marker == int(JpegMarkers::kStartOfScan) && !walk.passScan())
            return false;
    }
}

} // namespace

bool walkJpeg(PictureFileWindow& window, std::uint64_t at, std::uint64_t end, Hidden* hidden)
{
    return walkJpegAt(window, at, end, hidden, 0);
}

Hidden jpegFile(const Platform::ReadOnlyFile& file)
{
    Hidden hidden;
    if (!file.isOpen() || file.size() < 4)
        return hidden;
    PictureFileWindow window(file);
    walkJpeg(window, 2, window.size(), &hidden);
    return hidden;
}

Hidden webpFile(const Platform::ReadOnlyFile& file)
{
    Hidden hidden;
    if (!file.isOpen())
        return hidden;
    PictureFileWindow window(file);
    const unsigned char* head = window.exactly(0, 12);
    if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return hidden;
    // A chunk past what the RIFF header claims, or past the end of the file,
    // is not whole, whichever of the two libwebp goes by.
    const std::uint64_t end = std::min<std::uint64_t>(window.size(), 8 + std::uint64_t(FileByteOrder::le32(head + 4)));
    std::uint64_t at = 12;
    while (at + 8 <= window.size()) {
        const unsigned char* chunk = window.exactly(at, 8);
        if (!chunk)
            break;
        const bool exif = std::memcmp(chunk, "EXIF", 4) == 0;
        const std::uint64_t length = FileByteOrder::le32(chunk + 4);
        const std::uint64_t data = at + 8;
        if (exif && signatureAt(window, data, window.size(), kExifSignature))
            screenBlock(window, data, length, std::max(end, data), &hidden, 0);
        at = data + length + (length & 1); // chunks are padded to an even length
    }
    return hidden;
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
