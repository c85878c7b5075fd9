// The least each raw loader reads from the file for a whole frame, one row
// of the table a loader, and the check made with it before the frame is
// allocated (RawLoaderData.h).

#include "raw/RawLoaderData.h"

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <climits>

namespace Vesk {

namespace {

// The samples a loader decodes, as its ratio counts them.
enum class Counted {
    Frame,        // rawWidth x rawHeight: the raw frame with its masked borders
    FrameRows,    // rawWidth x height: the picture's rows at the raw width
    Picture,      // width x height pixels
    FrameValues,  // rawWidth x rawHeight x samplesPerPixel values
};

// Where the loader finds them.
enum class Road {
    // In one pass from dataOffset on, no byte read twice.
    FromDataOffset,
    // From a place the format fixes, somewhere in the file.
    AnywhereInFile,
    // In strips or tiles at offsets that a table gives: the table lies in
    // the file, every strip holds its samples before the end of the file,
    // and the file holds all strips side by side (no camera writes strips
    // that share their bytes; a table of zeros would otherwise fill any
    // frame from one strip).
    StripTable,
    // DNG lossless data: a table of tiles when the file is tiled, else one
    // stream from dataOffset.
    TilesOrStream,
};

// The file's bits per sample in place of a fixed count.
constexpr int kFileDepth = -1;
// The bit-packed rows of packedRowLayout.
constexpr int kPackedRow = -2;

struct LoaderData {
    RawDecoder::Loader loader;
    // At least `bits` bits of the file for every `per` samples.
    int bits;
    int per;
    Counted counted;
    Road road;
};

// The loaders of RawLoaders.cpp and of the makers' files. A loader missing here
// has no sound ratio and is never refused by the check: the SMaL interval
// coder can code a sample in a fraction of a bit that its adaptation sets.
// The loaders that identification refuses (the empty loader, the codecs the
// system does not carry) never reach the check.
const LoaderData kLoaderData[] = {
    // Uncompressed and packed samples: exactly their packing.
    {&RawDecoder::bitpacked_load_raw, kPackedRow, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::unpacked16_load_raw, 16, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::eight_bit_load_raw, 8, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::nokia_load_raw, 10, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::packed_dng_load_raw, kFileDepth, 1, Counted::FrameValues, Road::FromDataOffset},
    {&RawDecoder::rollei_10bit_load_raw, 10, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::sony_srf_load_raw, 16, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::phase_one_load_raw_u, 16, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::imacon_rgb_load_raw, 48, 1, Counted::Picture, Road::FromDataOffset},
    // Two rows of luma and one row of chroma pairs in three bytes a column.
    {&RawDecoder::kodak_yrgb_load_raw, 12, 1, Counted::FrameRows, Road::FromDataOffset},
    // Blocks of 16 samples in 16 bytes.
    {&RawDecoder::sony_arw2_load_raw, 8, 1, Counted::FrameRows, Road::FromDataOffset},
    // 1120 bytes a row for the PowerShot 600's 896 samples.
    {&RawDecoder::canon_ps600_load_raw, 10, 1, Counted::FrameRows, Road::FromDataOffset},
    // The DC120's 848-byte rows for its 848 columns.
    {&RawDecoder::dc120_load_raw, 8, 1, Counted::Picture, Road::FromDataOffset},
    // The RD175's 1481 lines of 768 bytes for its 1534 x 986 picture: just
    // over 6 bits a pixel.
    {&RawDecoder::minolta_rd_load_raw, 6, 1, Counted::Picture, Road::FromDataOffset},
    {&RawDecoder::leaf_hdr_load_raw, 16, 1, Counted::Frame, Road::StripTable},
    // Four whole frames of 16-bit words.
    {&RawDecoder::sinar_4shot_load_raw, 16, 1, Counted::Frame, Road::StripTable},

    // Codes of the loaders' own fixed tables: the shortest code with the
    // difference bits its symbol reads.
    // Nikon: the cheapest symbol of the six trees (a 5-bit code for a
    // difference of no bits, or shorter codes with longer differences).
    {&RawDecoder::nikon_nef_load_raw, 5, 1, Counted::FrameRows, Road::FromDataOffset},
    // Sony ARW1: 3 bits a code; a frame of odd height codes only the even
    // rows, about half the frame.
    {&RawDecoder::sony_arw1_load_raw, 3, 2, Counted::Frame, Road::FromDataOffset},
    // Kodak 262: a 2-bit code for a difference of no bits, in strips of 32
    // rows.
    {&RawDecoder::kodak_262_load_raw, 2, 1, Counted::Frame, Road::StripTable},
    // Canon CRW: a block of 64 samples takes at least the first
    // coefficient's shortest code with its bits and the end-of-block code,
    // 13 bits in the cheapest of the three table sets; the data starts at a
    // fixed place (540, after the low bits when there are any).
    {&RawDecoder::canon_crw_load_raw, 13, 64, Counted::Frame, Road::AnywhereInFile},
    // Olympus: 3 bits of sign and low bits, a code of at least 1 bit and at
    // least 2 magnitude bits a sample.
    {&RawDecoder::olympus_orf_load_raw, 6, 1, Counted::FrameRows, Road::FromDataOffset},
    // Panasonic: 8 bits a sample and four 2-bit shifts a block of 14.
    {&RawDecoder::panasonic_packed_load_raw, 120, 14, Counted::FrameRows, Road::FromDataOffset},
    // QuickTake 100: 4 bits a green, 2 bits a red or blue.
    {&RawDecoder::quicktake_load_raw, 3, 1, Counted::Picture, Road::FromDataOffset},
    // The radial code: one code of at least 1 bit for a run of up to eight
    // steps of four samples.
    {&RawDecoder::kodak_rdc_load_raw, 1, 32, Counted::Picture, Road::FromDataOffset},
    // Kodak 65000: a 4-bit length for every value, three values a colour
    // pixel, three values for two luma/chroma pixels.
    {&RawDecoder::kodak_cfa65000_load_raw, 4, 1, Counted::Picture, Road::FromDataOffset},
    {&RawDecoder::kodak_65000_ycc_load_raw, 6, 1, Counted::Picture, Road::FromDataOffset},
    {&RawDecoder::kodak_65000_rgb_load_raw, 12, 1, Counted::Picture, Road::FromDataOffset},
    // Phase One: two bits for every eight columns at the least (a length
    // code of one bit for each parity, which may keep a length of no bits).
    {&RawDecoder::phase_one_load_raw_c, 2, 8, Counted::Frame, Road::StripTable},
    // Foveon code trees: a branch (one bit) at least for each of the three
    // layers; the packed form takes 32 bits a pixel.
    {&RawDecoder::foveon_tree_load_raw, 3, 1, Counted::Picture, Road::FromDataOffset},

    // Huffman codes whose tables come from the file: one bit a code at the
    // least (a code the table does not hold ends the decode).
    {&RawDecoder::ljpeg_load_raw, 1, 1, Counted::Frame, Road::FromDataOffset},
    {&RawDecoder::dng_lossless_load_raw, 1, 1, Counted::Frame, Road::TilesOrStream},
    {&RawDecoder::pentax_huff_load_raw, 1, 1, Counted::Frame, Road::FromDataOffset},
    // Luma and chroma: at least one value a pixel.
    {&RawDecoder::canon_ycc_load_raw, 1, 1, Counted::Picture, Road::FromDataOffset},
    {&RawDecoder::hasselblad_ljpeg_load_raw, 1, 1, Counted::Frame, Road::FromDataOffset},
    // Three planes, each a code a pixel; the planes' offsets may coincide,
    // so one plane is counted.
    {&RawDecoder::foveon_huff_load_raw, 1, 1, Counted::Picture, Road::FromDataOffset},
};

const LoaderData* dataOf(RawDecoder::Loader loader)
{
    for (const LoaderData& row : kLoaderData) {
        if (row.loader == loader)
            return &row;
    }
    return nullptr;
}

// A table of strip offsets (32-bit each) as a loader walks it: plane by
// plane, row of strips by row, strip by strip across.
struct StripTable {
    std::int64_t at = 0;          // the first entry
    bool bigEndian = false;
    std::int64_t base = 0;        // added to every entry
    std::int64_t planes = 1;
    std::int64_t stripWidth = 0;  // samples
    std::int64_t stripHeight = 0; // rows
    std::int64_t frameWidth = 0;
    std::int64_t frameHeight = 0;

    std::int64_t across() const { return (frameWidth + stripWidth - 1) / stripWidth; }
    std::int64_t down() const { return (frameHeight + stripHeight - 1) / stripHeight; }
};

// The table of the loader in use; false when the file has none (DNG
// lossless data that is not tiled).
bool stripTableOf(const RawDecoder& d, StripTable& table)
{
    table.at = d.dataOffset;
    table.bigEndian = d.byteOrder == 0x4D4D;
    table.frameWidth = d.rawWidth;
    table.frameHeight = d.rawHeight;
    table.stripWidth = d.rawWidth;
    if (d.loadRaw == &RawDecoder::kodak_262_load_raw) {
        table.bigEndian = true;
        table.stripHeight = 32;
    } else if (d.loadRaw == &RawDecoder::leaf_hdr_load_raw) {
        table.planes = d.cfaPattern == 0 ? d.samplesPerPixel : std::min(d.samplesPerPixel, 1);
        table.stripHeight = d.tileLength;
    } else if (d.loadRaw == &RawDecoder::sinar_4shot_load_raw) {
        table.planes = 4;
        table.stripHeight = d.rawHeight;
    } else if (d.loadRaw == &RawDecoder::phase_one_load_raw_c) {
        table.at = d.stripOffset;
        table.base = d.dataOffset;
        table.stripHeight = 1;
    } else if (d.loadRaw == &RawDecoder::dng_lossless_load_raw) {
        if (d.tileLength >= INT_MAX)
            return false;
        table.stripWidth = d.tileWidth;
        table.stripHeight = d.tileLength;
    }
    // Sizes the loaders refuse at once; counted as one-sample strips here.
    table.stripWidth = std::max<std::int64_t>(table.stripWidth, 1);
    table.stripHeight = std::max<std::int64_t>(table.stripHeight, 1);
    table.planes = std::max<std::int64_t>(table.planes, 0);
    return true;
}

std::uint32_t wordAt(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

// Least bytes of `samples` samples on `rows` rows at `bits` bits for every
// `per`, less a byte a row for padding and groups that span rows.
std::int64_t leastBytes(std::int64_t samples, std::int64_t rows, std::int64_t bits, std::int64_t per)
{
    const std::int64_t bytes = samples / per * bits / 8;
    return std::max<std::int64_t>(bytes - rows, 0);
}

RawDataCheck checkStrips(const RawDecoder& d, const LoaderData& data, const StripTable& table)
{
    RawDataCheck check;
    const std::int64_t size = d.stream->size;
    const std::int64_t perPlane = table.across() * table.down();
    const std::int64_t entries = table.planes * perPlane;
    if (entries <= 0) {
        // Nothing would be read: the frame would be left blank.
        check.fits = false;
        check.reason = QStringLiteral("its raw data has no strips to read");
        return check;
    }
    if (table.at < 0 || table.at > size || (size - table.at) / 4 < entries) {
        check.fits = false;
        check.reason = QStringLiteral("the table of its %1 raw data strips lies past the end of the file").arg(entries);
        return check;
    }
    const unsigned char* bytes = d.stream->bytes();
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::int64_t k = i % perPlane;
        const std::int64_t top = k / table.across() * table.stripHeight;
        const std::int64_t left = k % table.across() * table.stripWidth;
        const std::int64_t rows = std::min(table.stripHeight, table.frameHeight - top);
        const std::int64_t columns = std::min(table.stripWidth, table.frameWidth - left);
        const std::int64_t start = table.base + wordAt(bytes + table.at + 4 * i, table.bigEndian);
        const std::int64_t least = leastBytes(rows * columns, rows, data.bits, data.per);
        if (start < 0 || start >= size || size - start < least) {
            check.fits = false;
            check.reason = QStringLiteral("raw data strip %1 of %2 lies past the end of the file").arg(i + 1).arg(entries);
            return check;
        }
        total += least;
    }
    if (total > size) {
        check.fits = false;
        check.reason = QStringLiteral("the file holds %1 bytes, fewer than the %2 that the %3 raw data strips of its "
                                      "%4 x %5 frame need at the least")
                           .arg(size)
                           .arg(total)
                           .arg(entries)
                           .arg(table.frameWidth)
                           .arg(table.frameHeight);
    }
    return check;
}

} // namespace

PackedRowLayout packedRowLayout(int rawWidth, int width, int bitsPerSample)
{
    PackedRowLayout layout;
    if (bitsPerSample < 1)
        return layout;
    if (static_cast<std::int64_t>(rawWidth) * 8 >= static_cast<std::int64_t>(width) * bitsPerSample) {
        layout.bytes = rawWidth;
        layout.samples = static_cast<std::int64_t>(rawWidth) * 8 / bitsPerSample;
    } else {
        layout.samples = rawWidth;
        layout.bytes = static_cast<std::int64_t>(rawWidth) * bitsPerSample / 8;
    }
    return layout;
}

RawDataCheck checkRawData(const RawDecoder& d)
{
    RawDataCheck check;
    const LoaderData* data = d.stream ? dataOf(d.loadRaw) : nullptr;
    if (!data)
        return check;

    Road road = data->road;
    if (road == Road::StripTable || road == Road::TilesOrStream) {
        StripTable table;
        if (stripTableOf(d, table))
            return checkStrips(d, *data, table);
        road = Road::FromDataOffset;
    }

    std::int64_t width = d.rawWidth;
    std::int64_t height = d.rawHeight;
    std::int64_t values = 1;
    switch (data->counted) {
    case Counted::Frame:
        break;
    case Counted::FrameRows:
        height = d.height;
        break;
    case Counted::Picture:
        width = d.width;
        height = d.height;
        break;
    case Counted::FrameValues:
        values = std::max(d.samplesPerPixel, 1);
        break;
    }
    std::int64_t needed = 0;
    if (data->bits == kPackedRow) {
        const PackedRowLayout layout = packedRowLayout(d.rawWidth, d.width, d.bitsPerSample);
        const std::int64_t rowBits = std::min(layout.bytes * 8, layout.samples * d.bitsPerSample);
        // Interlaced rows whose second field starts at the middle of the
        // file: only the first field is read from dataOffset on.
        std::int64_t rows = height;
        if ((d.loadFlags & 6) == 6 && !d.compression)
            rows = (height + 1) / 2;
        needed = leastBytes(rows * rowBits, rows, 1, 1);
    } else {
        const std::int64_t bits = data->bits == kFileDepth ? std::max(d.bitsPerSample, 1) : data->bits;
        needed = leastBytes(width * height * values, height, bits, data->per);
    }

    const std::int64_t size = d.stream->size;
    std::int64_t held = size;
    if (road == Road::FromDataOffset)
        held = d.dataOffset < 0 || d.dataOffset > size ? 0 : size - d.dataOffset;
    if (held < needed) {
        check.fits = false;
        check.reason = QStringLiteral("the file holds %1 bytes of camera raw data, fewer than the %2 that its "
                                      "%3 x %4 frame needs at the least")
                           .arg(held)
                           .arg(needed)
                           .arg(width)
                           .arg(height);
    }
    return check;
}

} // namespace Vesk
