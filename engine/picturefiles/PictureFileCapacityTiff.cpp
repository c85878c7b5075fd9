// The TIFF half of PictureFileCapacity: the first directory of a classic or
// BigTIFF file (the page FreeImage loads), read through TiffFirstDirectory,
// and its strip or tile tables, read in batches through the file window.

#include "picturefiles/PictureFileCapacityDetail.h"
#include "picturefiles/PictureFileWindow.h"
#include "picturefiles/TiffFirstDirectory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vesk {
namespace PictureFileCapacity {
namespace Capacity {

namespace {

// libtiff refuses a directory of more entries ("Sanity check on directory
// count failed"), before it allocates anything for the picture.
constexpr Bytes kMaxDirectoryEntries = 4096;

enum Tag : unsigned {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kYCbCrSubsampling = 530,
};

enum Compression : Bytes {
    kNone = 1,
    kCcittRle = 2,
    kCcittFax3 = 3,
    kCcittFax4 = 4,
    kLzw = 5,
    kJpeg = 7,
    kAdobeDeflate = 8,
    kCcittRleW = 32771,
    kPackBits = 32773,
    kPixarFilm = 32908,
    kPixarLog = 32909,
    kDeflate = 32946,
    kLzma = 34925,
    kZstd = 50000,
};

constexpr Bytes kPhotometricYCbCr = 6;
constexpr Bytes kPlanarSeparate = 2;

// PackBits: a run of 128 bytes repeated from one, in two bytes.
constexpr Bytes kPackBitsBestRatio = 64;
// LZW as libtiff decodes it: codes of 9 to 12 bits, a table that libtiff
// lets grow to 5119 entries (1024 beyond 12 bits, for old writers), every
// entry at most one byte longer than an earlier one: at most 5120 bytes for
// 9 bits. 5120 * 8 / 9 is 4551.
constexpr Bytes kLzwBytesPerCode = 5120;
constexpr Bytes kLzwCodeBits = 9;
// Zstandard: every block, whatever its type, regenerates at most 128 KiB
// and takes a 3-byte header and at least one byte (a run-length block).
constexpr Bytes kZstdBestRatio = 128 * 1024 / 4;
// LZMA in libtiff is an .xz stream of LZMA2 chunks: a compressed chunk
// regenerates at most 2 MiB and takes at least a 5-byte header and the
// 5 bytes that start its range decoder.
constexpr Bytes kLzmaBestRatio = 2 * 1024 * 1024 / 10;

using Entry = TiffFirstDirectory::Entry;

// The fields of the first directory that the check reads.
class TiffFields {
public:
    explicit TiffFields(PictureFileWindow& file);

    // Reads the header and the fields; false when the file is not a TIFF
    // file this check understands.
    bool read();

    const Entry& entry(unsigned tag) const;
    // The value `index` of `tag`, or `fallback` when the tag is absent or
    // its value cannot be read; a negative value also marks the directory
    // as one libtiff refuses, where libtiff does.
    Bytes value(unsigned tag, Bytes fallback, Bytes index = 0);
    // Values `first` to `first + count` of `entry` into `out`; false when the
    // file ends before them or one is negative (then so marked).
    bool values(const Entry& entry, Bytes first, Bytes count, std::vector<Bytes>& out);
    // Whether a value read was negative: libtiff refuses the file
    // ("Incorrect value").
    bool negative() const { return m_negative; }

private:
    TiffFirstDirectory m_directory;
    std::vector<unsigned> m_tags;
    std::vector<Entry> m_entries;
    bool m_negative = false;
};

TiffFields::TiffFields(PictureFileWindow& file)
    : m_directory([&file](std::uint64_t offset, unsigned char* out, std::size_t count) {
        const unsigned char* bytes = file.exactly(offset, count);
        if (!bytes)
            return false;
        std::memcpy(out, bytes, count);
        return true;
    })
    , m_tags({kImageWidth, kImageLength, kBitsPerSample, kCompression, kPhotometric, kStripOffsets,
              kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kPlanarConfiguration, kTileWidth, kTileLength,
              kTileOffsets, kTileByteCounts, kYCbCrSubsampling})
{
}

bool TiffFields::read()
{
    if (!m_directory.open() || m_directory.entryCount() == 0 || m_directory.entryCount() > kMaxDirectoryEntries)
        return false;
    // libtiff reads the whole directory or nothing: its last entry must be
    // there too.
    Entry last;
    return m_directory.firstOf(m_tags, kMaxDirectoryEntries, &m_entries)
        && m_directory.entry(m_directory.entryCount() - 1, &last);
}

const Entry& TiffFields::entry(unsigned tag) const
{
    static const Entry kAbsent;
    const auto at = std::find(m_tags.begin(), m_tags.end(), tag);
    return at == m_tags.end() || m_entries.empty() ? kAbsent : m_entries[std::size_t(at - m_tags.begin())];
}

Bytes TiffFields::value(unsigned tag, Bytes fallback, Bytes index)
{
    bool negative = false;
    std::uint64_t v = 0;
    if (m_directory.number(entry(tag), index, &v, &negative))
        return v;
    // libtiff refuses a file with a negative number but for these two,
    // which it ignores.
    m_negative = m_negative || (negative && tag != kPhotometric && tag != kYCbCrSubsampling);
    return fallback;
}

bool TiffFields::values(const Entry& e, Bytes first, Bytes count, std::vector<Bytes>& out)
{
    // Sequential reads: the window serves a table one window at a time.
    bool negative = false;
    if (m_directory.numbers(e, first, count, out, &negative))
        return true;
    m_negative = m_negative || negative;
    return false;
}

// Whether the JPEG stream of a strip or tile is Huffman-coded (baseline,
// extended or progressive): the only JPEG coding with a floor of bits a
// block (see PictureFileCapacity.cpp). Looks at its first kilobytes only.
bool huffmanJpegAt(PictureFileWindow& file, Bytes at)
{
    std::size_t available = 0;
    const unsigned char* p = file.bytesAt(at, 4096, &available);
    if (!p || available < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    std::size_t i = 2;
    while (i + 4 <= available) {
        if (p[i] != 0xFF)
            return false;
        const unsigned marker = p[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        i += 2 + ((std::size_t(p[i + 2]) << 8) | p[i + 3]);
    }
    return false;
}

} // namespace

QString tiffShortfall(PictureFileWindow& file)
{
    TiffFields directory(file);
    if (!directory.read())
        return QString();
    const Bytes width = directory.value(kImageWidth, 0);
    const Bytes height = directory.value(kImageLength, 0);
    const Bytes samples = directory.value(kSamplesPerPixel, 1);
    const Bytes bits = directory.value(kBitsPerSample, 1);
    const Bytes compression = directory.value(kCompression, kNone);
    const bool separate = directory.value(kPlanarConfiguration, 1) == kPlanarSeparate;
    const bool tiled = directory.entry(kTileWidth).present || directory.entry(kTileLength).present;
    const Bytes tileWidth = tiled ? directory.value(kTileWidth, 0) : width;
    const Bytes rowsPerStrip = std::min(directory.value(kRowsPerStrip, kMany), height);
    const Bytes chunkHeight = tiled ? directory.value(kTileLength, 0) : rowsPerStrip;
    const Bytes photometric = directory.value(kPhotometric, 0);
    if (directory.negative() || width == 0 || height == 0 || samples == 0 || bits == 0 || bits > 64)
        return QString(); // libtiff refuses these by itself
    if (tileWidth == 0 || chunkHeight == 0)
        return QString();
    // libtiff keeps strip and tile tables in one place: a tiled file may
    // name its table with either tag.
    const bool tileTables = tiled && directory.entry(kTileOffsets).present;
    const Entry& offsets = directory.entry(tileTables ? kTileOffsets : kStripOffsets);
    const Entry& counts = directory.entry(tiled && directory.entry(kTileByteCounts).present ? kTileByteCounts
                                                                                          : kStripByteCounts);
    if (!offsets.present || !TiffFirstDirectory::isNumber(offsets.type)
        || (counts.present && !TiffFirstDirectory::isNumber(counts.type)))
        return QString(); // libtiff reads no table of another type
    const QString chunkName = tiled ? QStringLiteral("tile") : QStringLiteral("strip");

    // Decoded bytes of a chunk `columns` wide and `rows` high, as libtiff
    // lays them out: packed rows; YCbCr subsampled into units of
    // h x v luma samples and one of each chroma (JPEG excepted, which
    // libtiff hands out as RGB).
    const Bytes planes = separate ? samples : 1;
    const Bytes chunkSamples = separate ? 1 : samples;
    Bytes unitWidth = 1;
    Bytes unitHeight = 1;
    if (photometric == kPhotometricYCbCr && !separate && samples == 3 && compression != kJpeg) {
        unitWidth = std::max<Bytes>(1, directory.value(kYCbCrSubsampling, 2, 0));
        unitHeight = std::max<Bytes>(1, directory.value(kYCbCrSubsampling, 2, 1));
    }
    auto decodedBytes = [&](Bytes columns, Bytes rows) {
        if (unitWidth == 1 && unitHeight == 1) {
            const Bytes rowBits = multiply(multiply(columns, chunkSamples), bits);
            return multiply(ceilDivide(rowBits, 8), rows);
        }
        const Bytes unitBits = multiply(unitWidth * unitHeight + 2, bits);
        const Bytes units = multiply(ceilDivide(columns, unitWidth), ceilDivide(rows, unitHeight));
        return ceilDivide(multiply(units, unitBits), 8);
    };
    const Bytes across = ceilDivide(width, tileWidth);
    const Bytes down = ceilDivide(height, chunkHeight);
    const Bytes chunksPerPlane = multiply(across, down);
    const Bytes chunks = multiply(chunksPerPlane, planes);
    // The bytes the chunk `index` decodes to: tiles are whole; the last
    // strip of a plane holds the rows that are left.
    auto chunkBytes = [&](Bytes index) {
        if (tiled)
            return decodedBytes(tileWidth, chunkHeight);
        const Bytes firstRow = (index % chunksPerPlane) * chunkHeight;
        return decodedBytes(width, std::min(chunkHeight, height - firstRow));
    };

    // Where each chunk lies; uncompressed chunks must be whole, compressed
    // ones as long as their byte counts say.
    if (offsets.count < chunks) {
        return QStringLiteral("the TIFF file places %1 of the %2 %3s of its %4 x %5 picture")
            .arg(offsets.count)
            .arg(chunks)
            .arg(chunkName)
            .arg(width)
            .arg(height);
    }
    const bool uncompressed = compression == kNone;
    // libtiff reads a file without byte counts only when it has one strip
    // (a plane), and gives it the rest of the file.
    const bool counted = counts.present;
    if (counted && counts.count < chunks && !uncompressed) {
        return QStringLiteral("the TIFF file gives the byte counts of %1 of the %2 %3s of its %4 x %5 picture")
            .arg(counts.count)
            .arg(chunks)
            .arg(chunkName)
            .arg(width)
            .arg(height);
    }
    Bytes held = 0;
    Bytes firstChunkAt = 0;
    Bytes firstData = kMany;
    Bytes total = 0;
    constexpr Bytes kBatch = 4096;
    std::vector<Bytes> where;
    std::vector<Bytes> lengths;
    for (Bytes first = 0; first < chunks; first += kBatch) {
        const Bytes batch = std::min(kBatch, chunks - first);
        if (!directory.values(offsets, first, batch, where)) {
            if (directory.negative())
                return QString();
            return QStringLiteral("the TIFF %1 offsets lie past the end of the file").arg(chunkName);
        }
        if (counted && !uncompressed && !directory.values(counts, first, batch, lengths)) {
            if (directory.negative())
                return QString();
            return QStringLiteral("the TIFF %1 byte counts lie past the end of the file").arg(chunkName);
        }
        for (Bytes i = 0; i < batch; ++i) {
            const Bytes index = first + i;
            const Bytes decoded = chunkBytes(index);
            total = add(total, decoded);
            // An uncompressed chunk is read at its decoded size, whatever
            // its byte count says (libtiff recomputes a count that looks
            // wrong).
            const Bytes length = uncompressed ? decoded : counted ? lengths[i] : 0;
            const Bytes at = where[i];
            if (index == 0)
                firstChunkAt = at;
            const bool pastTheEnd = uncompressed || counted
                ? length > 0 && (at >= file.size() || length > file.size() - at)
                : at >= file.size();
            if (pastTheEnd) {
                return QStringLiteral("TIFF %1 %2 (%3 bytes at byte %4) lies past the end of the file (%5 bytes)")
                    .arg(chunkName)
                    .arg(index)
                    .arg(length)
                    .arg(at)
                    .arg(file.size());
            }
            held = add(held, length);
            firstData = std::min(firstData, at);
        }
    }
    if (uncompressed)
        return QString(); // every chunk lies whole in the file
    if (!counted)
        held = file.size() - firstData; // every offset lies inside the file

    Bytes needed = 0;
    QString how;
    // `decoded` bytes coded at `coding`'s best ratio.
    auto atBestRatio = [&](const QString& coding, Bytes ratio, Bytes decoded) {
        needed = decoded / ratio;
        how = bestRatio(coding, ratio);
    };
    switch (compression) {
    case kLzw:
        needed = multiply(total, kLzwCodeBits) / (kLzwBytesPerCode * 8);
        how = bestRatio(QStringLiteral("LZW"), kLzwBytesPerCode * 8 / kLzwCodeBits);
        break;
    case kAdobeDeflate:
    case kDeflate:
        atBestRatio(QStringLiteral("deflate"), kDeflateBestRatio, total);
        break;
    case kPackBits:
        atBestRatio(QStringLiteral("PackBits"), kPackBitsBestRatio, total);
        break;
    case kZstd:
        atBestRatio(QStringLiteral("Zstandard"), kZstdBestRatio, total);
        break;
    case kLzma:
        atBestRatio(QStringLiteral("LZMA"), kLzmaBestRatio, total);
        break;
    case kPixarFilm:
    case kPixarLog:
        // Deflate over one 16-bit value a sample, whatever the samples
        // become when decoded.
        atBestRatio(QStringLiteral("deflate"), kDeflateBestRatio,
                    multiply(multiply(multiply(width, height), samples), 2));
        break;
    case kCcittRle:
    case kCcittFax3:
    case kCcittFax4:
    case kCcittRleW:
        // Two-dimensional coding gives a row like the one above it a single
        // bit (vertical mode, no change); nothing codes a row in less.
        if (bits != 1)
            return QString();
        needed = height / 8;
        how = QStringLiteral(" (one bit a row)");
        break;
    case kJpeg: {
        // One bit a block, as the JPEG check of PictureFileCapacity.cpp
        // explains, counting the blocks of the whole picture without the
        // padding each strip or tile adds; YCbCr chroma subsampled.
        if (!huffmanJpegAt(file, firstChunkAt))
            return QString();
        auto blocks = [](Bytes columns, Bytes rows) { return multiply(ceilDivide(columns, 8), ceilDivide(rows, 8)); };
        Bytes all = 0;
        if (photometric == kPhotometricYCbCr && samples == 3) {
            const Bytes h = std::max<Bytes>(1, directory.value(kYCbCrSubsampling, 2, 0));
            const Bytes v = std::max<Bytes>(1, directory.value(kYCbCrSubsampling, 2, 1));
            all = add(blocks(width, height), multiply(2, blocks(ceilDivide(width, h), ceilDivide(height, v))));
        } else {
            all = multiply(samples, blocks(width, height));
        }
        needed = all / 8;
        how = QStringLiteral(" (one bit for every 8 x 8 block of each component)");
        break;
    }
    default:
        // Old-style JPEG, LogLuv, JBIG, WebP, LERC and the rest: codings
        // without a simple floor, or that libtiff does not read.
        return QString();
    }
    if (held >= needed)
        return QString();
    return tooFew(QStringLiteral("the TIFF %1 data").arg(chunkName), held, needed, width, height, how);
}

} // namespace Capacity
} // namespace PictureFileCapacity
} // namespace Vesk
