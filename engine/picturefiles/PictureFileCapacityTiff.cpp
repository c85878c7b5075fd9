// The TIFF half of PictureFileCapacity: the first directory of a classic or
// BigTIFF file (the page FreeImage loads), read through TiffFirstDirectory,
// and its strip or tile tables, read in batches through the file window.

#include "picturefiles/ByteRangeUnion.h"
#include "picturefiles/JpegMarkerWalk.h"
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
    kOldJpeg = 6,
    kJpeg = 7,
    kAdobeDeflate = 8,
    kNext = 32766,
    kCcittRleW = 32771,
    kPackBits = 32773,
    kThunderScan = 32809,
    kPixarFilm = 32908,
    kPixarLog = 32909,
    kDeflate = 32946,
    kJbig = 34661,
    kSgiLog = 34676,
    kSgiLog24 = 34677,
    kLerc = 34887,
    kLzma = 34925,
    kZstd = 50000,
    kWebp = 50001,
};

constexpr Bytes kPhotometricYCbCr = 6;
constexpr Bytes kPhotometricLogL = 32844;
constexpr Bytes kPhotometricLogLuv = 32845;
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
// LZMA in libtiff is an .xz stream (a bare LZMA or LZMA2 stream is not
// read) of LZMA2 chunks. Its range coder codes every decision with an
// 11-bit probability that moves 1/32 of the way towards 0 or 2048 after
// each use, so a probability stays between 31 and 2017 of 2048, and a
// decision costs at least log2(2048 / 2017) = 0.0220 bits. The cheapest
// bytes are a repeat of the last match at the longest length, 273 bytes:
// 4 decisions say "a match, a repeated one, of the last distance, not a
// single byte", 2 + 8 give the longest length: 14 decisions, 0.308 bits,
// so at most 886 bytes a bit, 7,089 bytes a byte. And every chunk of
// LZMA2 regenerates at most 2 MiB and takes 9 bytes besides that: a 5-byte
// header, and the 4 bytes by which the range coder's output exceeds what
// it codes (5 bytes start it, and it keeps 24 bits of range). So 2 MiB
// take at least 9 + 2 MiB / 7,089 = 305 bytes: 6,880 to 1, here rounded
// up. xz reaches 6,853 to 1 on a flat picture at every preset, and
// libtiff 6,830 to 1 for a flat 10000 x 10000 picture in one strip.
constexpr Bytes kLzmaBestRatio = 6900;
// LogLuv as libtiff codes it (SGILOG): each row of each byte plane of the
// pixels (4 planes of 32-bit LogLuv, 2 of 16-bit LogL) on its own, in runs
// of 2 to 129 equal bytes in 2 bytes (a count, the byte) or in literal
// bytes after a count; a run that would pass the row's end is cut there.
constexpr Bytes kLogLuvRunPixels = 129;
constexpr Bytes kLogLuvRunBytes = 2;
// ThunderScan (4-bit grey): a byte holds a 2-bit code and 6 bits, at most
// a run of 63 pixels; each row is decoded on its own (libtiff fails on a row
// its codes leave short or overfill).
constexpr Bytes kThunderScanRunPixels = 63;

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

// Why TIFF pictures of `compression` are not read, for the codings that can
// describe a picture of any size in a few bytes (or that the library cannot
// read at all); empty for the others.
QString unboundedCoding(Bytes compression)
{
    switch (compression) {
    case kLerc:
        return QStringLiteral("LERC-coded TIFF pictures are not read: LERC stores a raster of one value as its "
                              "header alone, a few dozen bytes whatever the raster's size, so nothing in the file "
                              "bounds the picture the image library would allocate for it");
    case kWebp:
        return QStringLiteral("WebP-coded TIFF pictures are not read: WebP's lossless coding stores a picture of "
                              "one colour in a few bytes whatever its size, so nothing in the file bounds the "
                              "picture the image library would allocate for it");
    case kJbig:
        return QStringLiteral("JBIG-coded TIFF pictures are not read: JBIG's arithmetic coding gives a row like "
                              "the one above it a small fraction of a bit, so a few bytes can describe a picture "
                              "of any size");
    case kNext:
        return QStringLiteral("NeXT-coded TIFF pictures are not read: the coding holds only 2-bit grey pictures, "
                              "which the image library does not read, and leaves every row its data does not "
                              "reach white without a word");
    default:
        return QString();
    }
}

// What the frame header of a JPEG strip or tile says of its coding.
enum class JpegCoding {
    kHuffman,      // baseline, extended or progressive: a floor of bits a block
    kArithmetic,   // no floor
    kLossless,     // not decoded by the JPEG library here
    kHierarchical, // not decoded by the JPEG library here
    kNoFrame,      // no frame before the scan or the end: the JPEG library fails on it
    kNotFound,     // no frame among the bytes searched
};

// Bytes of a JPEG strip or tile searched for its frame header: in a TIFF
// file only tables (at most about 3 KB of them) come before it.
constexpr Bytes kJpegFrameSearchBytes = 8 * 1024;

JpegCoding codingOfFrame(unsigned marker)
{
    switch (marker) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
        return JpegCoding::kHuffman;
    case 0xC9:
    case 0xCA:
        return JpegCoding::kArithmetic;
    case 0xC3:
    case 0xCB:
        return JpegCoding::kLossless;
    default: // C5 to C7, CD to CF: differential frames
        return JpegCoding::kHierarchical;
    }
}

// The coding of the JPEG stream of `length` bytes at `at`, found as the
// JPEG library finds its frame: after the start of the image, passing over
// bytes that are not a marker, fill bytes, markers without a length and the
// table and application segments by their lengths.
JpegCoding jpegCodingAt(PictureFileWindow& file, Bytes at, Bytes length)
{
    const Bytes end = std::min(add(at, length), file.size());
    const Bytes searchEnd = std::min(end, add(at, kJpegFrameSearchBytes));
    // Where the search runs out of bytes: the frame may lie beyond them.
    const JpegCoding ranOut = searchEnd < end ? JpegCoding::kNotFound : JpegCoding::kNoFrame;
    JpegMarkerWalk walk(file, at, searchEnd);
    if (!walk.startOfImage())
        return JpegCoding::kNoFrame;
    JpegSegment segment;
    for (;;) {
        const JpegStep step = walk.nextSegment(segment);
        if (step == JpegStep::EndOfImage)
            return JpegCoding::kNoFrame;
        if (step == JpegStep::RanOut && segment.marker == 0)
            return ranOut;
        const unsigned marker = segment.marker;
        if (JpegMarkers::isStartOfFrame(marker))
            return codingOfFrame(marker);
        const bool tables = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDC || marker == 0xDD
            || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
        if (!tables)
            return JpegCoding::kNoFrame; // a scan before a frame, or a marker it does not know
        if (step == JpegStep::RanOut)
            return ranOut;
        if (step == JpegStep::BadLength)
            return JpegCoding::kNoFrame;
        if (!walk.passSegment(segment))
            return ranOut;
    }
}

// Why TIFF strips or tiles of JPEG of `coding` are not read; empty for
// the codings that are.
QString jpegCodingRefusal(JpegCoding coding, const QString& chunkName, Bytes index)
{
    QString kind;
    QString why;
    switch (coding) {
    case JpegCoding::kArithmetic:
        kind = QStringLiteral("arithmetic-coded JPEG");
        why = QStringLiteral("arithmetic coding spends a small fraction of a bit on a block, and the JPEG library "
                             "reads data that ends early as blank blocks without a word, so a few hundred bytes "
                             "pass for a picture of any size");
        break;
    case JpegCoding::kLossless:
        kind = QStringLiteral("lossless JPEG");
        why = QStringLiteral("the JPEG library here does not decode lossless JPEG");
        break;
    case JpegCoding::kHierarchical:
        kind = QStringLiteral("hierarchical JPEG");
        why = QStringLiteral("the JPEG library does not decode hierarchical JPEG");
        break;
    case JpegCoding::kNotFound:
        kind = QStringLiteral("JPEG without a frame header in their first %1 KiB").arg(kJpegFrameSearchBytes / 1024);
        why = QStringLiteral("how they are coded, and so how few bytes could hold them, cannot be told");
        break;
    default:
        return QString();
    }
    return QStringLiteral("TIFF %1s of %2 are not read: %3 (%1 %4 is one)").arg(chunkName, kind, why).arg(index);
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

    const QString unbounded = unboundedCoding(compression);
    if (!unbounded.isEmpty())
        return unbounded;
    // libtiff decodes LogLuv codings by the photometric interpretation, and
    // ThunderScan only at 4 bits a pixel; it refuses any other, after the
    // image library has allocated the picture.
    if ((compression == kSgiLog || compression == kSgiLog24) && photometric != kPhotometricLogL
        && photometric != kPhotometricLogLuv) {
        return QStringLiteral("the TIFF file's LogLuv coding holds pixels of photometric interpretation %1, "
                              "where it can hold only LogLuv or LogL ones")
            .arg(photometric);
    }
    if (compression == kThunderScan && bits != 4)
        return QStringLiteral("the TIFF file's ThunderScan coding holds %1-bit samples, where it can hold only "
                              "4-bit ones")
            .arg(bits);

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
    // The rows of the chunk `index`: tiles are whole; the last strip of a
    // plane holds the rows that are left.
    auto chunkRows = [&](Bytes index) {
        return tiled ? chunkHeight : std::min(chunkHeight, height - (index % chunksPerPlane) * chunkHeight);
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
    // (a plane), and gives it the rest of the file; and it takes a single
    // strip's count of 0 for no count at all (not a single tile's).
    bool counted = counts.present;
    if (counted && !tiled && chunks == 1) {
        std::vector<Bytes> only;
        counted = !directory.values(counts, 0, 1, only) || only[0] != 0;
    }
    if (counted && counts.count < chunks && !uncompressed) {
        return QStringLiteral("the TIFF file gives the byte counts of %1 of the %2 %3s of its %4 x %5 picture")
            .arg(counts.count)
            .arg(chunks)
            .arg(chunkName)
            .arg(width)
            .arg(height);
    }
    // The bytes the chunks hold, each counted once: a table may point any
    // number of strips or tiles at the same bytes, which libtiff then decodes
    // again for each of them, but the file holds them only once.
    ByteRangeUnion chunkBytes;
    Bytes summed = 0; // the same bytes counted for every chunk, to tell whether any are shared
    Bytes firstData = kMany;
    Bytes total = 0;
    Bytes codedRows = 0; // the rows of all chunks, each as wide as a chunk
    bool huffmanJpeg = true;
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
            const Bytes rows = chunkRows(index);
            const Bytes decoded = decodedBytes(tileWidth, rows);
            total = add(total, decoded);
            codedRows = add(codedRows, rows);
            // An uncompressed chunk is read at its decoded size, whatever
            // its byte count says (libtiff recomputes a count that looks
            // wrong).
            const Bytes length = uncompressed ? decoded : counted ? lengths[i] : 0;
            const Bytes at = where[i];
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
            chunkBytes.add(at, length);
            summed = add(summed, length);
            firstData = std::min(firstData, at);
            // Every strip or tile is a JPEG stream of its own, and the one
            // floor is that of Huffman coding.
            if (compression == kJpeg) {
                const JpegCoding coding = jpegCodingAt(file, at, counted ? length : file.size() - at);
                const QString refusal = jpegCodingRefusal(coding, chunkName, index);
                if (!refusal.isEmpty())
                    return refusal;
                huffmanJpeg = huffmanJpeg && coding == JpegCoding::kHuffman;
            }
        }
    }
    // Without byte counts every offset lies inside the file, and the one
    // strip has the rest of it.
    Bytes held = counted || uncompressed ? chunkBytes.bytes() : file.size() - firstData;
    QString what = QStringLiteral("the TIFF %1 data").arg(chunkName);
    if ((counted || uncompressed) && held < summed)
        what += QStringLiteral(" (each byte counted once, however many %1s point at it)").arg(chunkName);
    if (uncompressed) {
        // Every decoded byte is a byte of the file.
        if (held >= total)
            return QString();
        return tooFew(what, held, total, width, height, QStringLiteral(" uncompressed"));
    }

    Bytes needed = 0;
    QString how;
    // `decoded` bytes coded at `coding`'s best ratio.
    auto atBestRatio = [&](const QString& coding, Bytes ratio, Bytes decoded) {
        needed = decoded / ratio;
        how = bestRatio(coding, ratio);
    };
    auto blocks = [](Bytes columns, Bytes rows) { return multiply(ceilDivide(columns, 8), ceilDivide(rows, 8)); };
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
    case kSgiLog:
    case kSgiLog24:
        if (separate)
            return QString();
        if (photometric == kPhotometricLogL || compression == kSgiLog) {
            // LogL whatever the coding's number says, LogLuv in SGILOG.
            const Bytes bytePlanes = photometric == kPhotometricLogL ? 2 : 4;
            needed = multiply(codedRows, multiply(bytePlanes * kLogLuvRunBytes,
                                                  ceilDivide(tileWidth, kLogLuvRunPixels)));
            how = QStringLiteral(" (two bytes for every run of up to %1 pixels of each of the %2 byte planes of "
                                 "a row)")
                      .arg(kLogLuvRunPixels)
                      .arg(bytePlanes);
        } else {
            // 24-bit LogLuv is not compressed at all.
            needed = multiply(codedRows, multiply(tileWidth, 3));
            how = QStringLiteral(" (3 bytes a pixel)");
        }
        break;
    case kThunderScan:
        // libtiff decodes a ThunderScan row as wide as the picture, also in
        // a tile.
        if (tiled)
            return QString();
        needed = multiply(codedRows, ceilDivide(width, kThunderScanRunPixels));
        how = QStringLiteral(" (a byte for every run of up to %1 pixels of a row)").arg(kThunderScanRunPixels);
        break;
    case kJpeg: {
        // One bit a block, as the JPEG check of PictureFileCapacity.cpp
        // explains, counting the blocks of the whole picture without the
        // padding each strip or tile adds; YCbCr chroma subsampled.
        if (!huffmanJpeg)
            return QString(); // a strip the JPEG library fails on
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
    case kOldJpeg:
        // libtiff reads old-style JPEG only when it is Huffman-coded (an
        // arithmetic-coded frame is an unknown marker to it): one bit at
        // least for every block of a component at the picture's full
        // resolution, which every frame has. Its data may lie outside the
        // strips the directory names (in the stream the JPEGInterchangeFormat
        // field points to), so the whole file is what must hold them.
        held = file.size();
        needed = blocks(width, height) / 8;
        what = QStringLiteral("the TIFF file");
        how = QStringLiteral(" (one bit for every 8 x 8 block of its full-resolution component)");
        break;
    default:
        // Codings that libtiff does not read: it says so itself.
        return QString();
    }
    if (held >= needed)
        return QString();
    return tooFew(what, held, needed, width, height, how);
}

} // namespace Capacity
} // namespace PictureFileCapacity
} // namespace Vesk
