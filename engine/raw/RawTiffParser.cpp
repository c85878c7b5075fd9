// TIFF directories of camera raw files: the main chain, sub-directories,
// EXIF, Kodak and Leaf metadata, DNG colour tags, and the choice of the raw
// directory and its loader.

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace Vesk {

namespace {

// Bytes per value for the TIFF field types 0 to 13, such as 2 for a short (type 3) and 8 for a
// rational (type 5).
const int kTypeSize[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

int typeSize(unsigned type)
{
    // Unknown types count as one byte, so the result is never 0 and callers may divide by it.
    return type < 14 ? kTypeSize[type] : 1;
}

// A real from the file as an integer: truncated, NaN and infinities as 0,
// clamped to the int range.
int realToInt(double value)
{
    // Converting NaN or a value outside the int range is undefined in C++. NaN would also slip
    // past both comparisons below, so it has to be caught first.
    if (!std::isfinite(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Offsets and sizes from the file kept in an int field: values beyond it
// become -1, which no read can use.
int offsetToInt(std::int64_t value)
{
    return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
}

// Counts one level of nesting for as long as it lives. The destructor undoes the count on each way
// out of a scope, exceptions included; a copy would undo it twice, hence the deleted copy
// operations.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

// Reads the scrambled private block of a Sony directory: `length` bytes at
// `offset` (as many as the file holds), unscrambled with the key stream
// started from `key`, hold a directory whose value offsets are file offsets;
// with the base at -`offset` they land in the copy of the block that the
// decoder reads meanwhile. The decoder returns
// to the file's stream afterwards, also when the directory ends the decode.
void readSonyPrivateBlock(RawDecoder& decoder, std::uint32_t offset, std::uint32_t length, std::uint32_t key)
{
    MemoryStream* file = decoder.stream;
    if (!file || offset >= static_cast<std::uint32_t>(std::max<std::int32_t>(file->size, 0)))
        return;
    // The check above guarantees `offset` is below the file size, so this subtraction cannot wrap.
    const std::size_t available = static_cast<std::size_t>(file->size) - offset;
    const std::size_t count = std::min<std::size_t>(length, available);
    std::vector<std::uint32_t> words;
    std::unique_ptr<MemoryStream> block;
    try {
        // Rounds up to whole words and zeroes the padding. The key stream below runs over whole
        // words only: of 10 bytes, held in 3 words, the first 8 are unscrambled and the last 2
        // stay as read.
        words.assign((count + 3) / 4, 0);
        std::memcpy(words.data(), file->bytes() + offset, count);
        decoder.sony_keystream_xor(words.data(), static_cast<std::int64_t>(count / 4), true, key);
        block = MemoryStream::fromBytes(reinterpret_cast<const unsigned char*>(words.data()), count);
    } catch (const std::bad_alloc&) {
        // A block that cannot be held is skipped.
        return;
    }
    if (!block)
        return;
    // Puts the file's stream back on return and on an exception. `restore` is declared after
    // `block`, so it is destroyed first and the decoder is not left pointing at a freed stream.
    struct StreamSwitch {
        RawDecoder& decoder;
        MemoryStream* file;
        ~StreamSwitch() { decoder.stream = file; }
    } restore{decoder, file};
    decoder.stream = block.get();
    // With the block taken from file offset 4800, an entry that points to file offset 5000 is
    // sought at 5000 - 4800 = 200 in the copy.
    decoder.read_tiff_directory(-static_cast<std::int64_t>(offset));
}

} // namespace

// Turns the green of the second row of each 2 x 2 group into colour 3, so that the two greens can
// be told apart. The pattern holds 2 bits per cell, first cell lowest: 0x94 (0, 1, 1, 2) becomes
// 0xB4 (0, 1, 3, 2).
std::uint32_t RawDecoder::markSecondGreen(std::uint32_t f)
{
    return f | (((((f >> 3) & 0x11111111u) | ((f & 0x22222222u) << 1)) & f) << 1);
}

// Reads one 12-byte entry, leaves the stream at its value and returns where the next entry begins.
// The caller must seek there after using the value, since reading it can lead anywhere in the
// file.
std::int64_t RawDecoder::read_tiff_entry(std::int64_t base, unsigned& tag, unsigned& type, unsigned& count)
{
    tag = read_u16();
    type = read_u16();
    count = read_u32();
    const std::int64_t next = static_cast<std::int64_t>(stream->position) + 4;
    // A value of up to 4 bytes sits in the entry itself; a longer one is replaced by its offset
    // from `base`. One short is read in place, one rational (8 bytes) is sought. The 64-bit
    // product keeps a huge count from wrapping to a small size.
    if (static_cast<std::uint64_t>(count) * typeSize(type) > 4)
        seek(base + read_u32());
    return next;
}

// Walks the linked directories from a TIFF header at `base`. It returns 0 if no byte order mark is
// found there, with `byteOrder` already overwritten, so callers that go on reading must save it
// first.
int RawDecoder::read_tiff_chain(std::int64_t base)
{
    // Only the first header tried is remembered; nested chains, such as one inside a JPEG, leave
    // it alone.
    if (tiffHeaderOffset == -1)
        tiffHeaderOffset = offsetToInt(base);
    seek(base);
    byteOrder = static_cast<std::uint16_t>(read_u16());
    if (byteOrder != 0x4949 && byteOrder != 0x4D4D)
        return 0;
    // The number after the byte order mark, 42 in standard TIFF, is passed over unchecked, so
    // headers with another number are read too.
    read_u16();
    // Relies on `read_tiff_directory` leaving the stream right behind its last entry, where the
    // offset of the next directory lies. An offset of 0 ends the chain, as does a directory that
    // reports a limit.
    while (const unsigned next = read_u32()) {
        seek(base + next);
        if (read_tiff_directory(base))
            break;
    }
    return 1;
}

void RawDecoder::read_linear_table(unsigned count)
{
    // With no entries the curve stays as it is.
    if (count == 0)
        return;
    // The curve has 4096 slots here. A shorter table is extended with its last entry: with 1024
    // entries, slots 1024 to 4095 repeat entry 1023, which then also becomes the white level.
    const unsigned n = std::min(count, 4096u);
    read_u16_array(toneCurve.data(), n);
    for (unsigned i = n; i < 4096; ++i)
        toneCurve[i] = toneCurve[n - 1];
    whiteLevel = toneCurve[4095];
}

void RawDecoder::read_capture_time(bool reversed)
{
    char text[20] = {};
    if (reversed) {
        // The text is stored last character first, so index 18 is filled first and index 0 last. A
        // read past the end gives a zero byte, which cuts the text and makes the parse below fail.
        for (int i = 19; i--;) {
            const int c = stream->readByte();
            text[i] = static_cast<char>(c < 0 ? 0 : c);
        }
    } else {
        stream->readText(text, 19);
    }
    text[19] = '\0';
    std::tm t = {};
    if (std::sscanf(text, "%d:%d:%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec)
        != 6)
        return;
    // `mktime` counts years from 1900 and months from 0, so 2005:07 becomes 105 and 6. A daylight
    // saving flag of -1 lets the library decide, and the time is taken as local time.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    // `mktime` returns -1 for a time it cannot express; `timestamp` then keeps its old value.
    if (seconds > 0)
        timestamp = static_cast<std::int64_t>(seconds);
}

void RawDecoder::romm_to_camera_matrix(const float (*romm)[3])
{
    // Each row adds up to about 1, so equal inputs stay equal and neutral tones are not tinted by
    // this step.
    static const float rimm[3][3] = {
        {2.034193f, -0.727420f, -0.306766f},
        {-0.228811f, 1.231729f, -0.002922f},
        {-0.008565f, -0.153273f, 1.161839f},
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += rimm[i][k] * romm[k][j];
            embeddedColorMatrix[i][j] = sum;
        }
    }
}

// Walks a list of named blocks from `position`: a marker, one unused word, a 40-byte name, a
// length, then the content. Names it knows are read in place, and the content is then walked as a
// list of its own. Values such as `flip` live in the decoder and carry over between levels, while
// `planes` and `frot` belong to one call.
void RawDecoder::read_mos_metadata(std::int64_t position, int depth)
{
    static const char* const backTypes[39] = {
        "", "DCB2", "Volare", "Cantare", "CMost", "Valeo 6", "Valeo 11", "Valeo 22", "Valeo 11p", "Valeo 17",
        "", "Aptus 17", "Aptus 22", "Aptus 75", "Aptus 65", "Aptus 54S", "Aptus 65S", "Aptus 75S", "AFi 5", "AFi 6",
        "AFi 7", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "AFi-II 12",
    };
    // Blocks inside blocks: a file that nests them deeper is not believed.
    if (depth >= 8)
        return;
    float romm[3][3];
    int planes = 0;
    int frot = 0;
    seek(position);
    // `m_mosBlocks` counts across the nested calls as well, which bounds the total work when
    // blocks overlap or repeat. It is tested first, so no marker is read once the limit is
    // reached.
    while (m_mosBlocks < 4096 && read_u32() == 0x504B5453) {
        ++m_mosBlocks;
        read_u32();
        char name[41] = {};
        stream->readText(name, 40);
        name[40] = '\0';
        const unsigned skip = read_u32();
        const std::int64_t from = stream->position;
        if (!std::strcmp(name, "JPEG_preview_data")) {
            thumbOffset = offsetToInt(from);
            thumbLength = offsetToInt(skip);
        }
        if (!std::strcmp(name, "icc_camera_profile")) {
            profileOffset = offsetToInt(from);
            profileLength = offsetToInt(skip);
        }
        if (!std::strcmp(name, "ShootObj_back_type")) {
            int i = -1;
            // A negative index leaves the model as it is.
            if (stream->scan("%d", &i) == 1 && i >= 0 && i < 39)
                std::snprintf(model, sizeof model, "%s", backTypes[i]);
        }
        if (!std::strcmp(name, "icc_camera_to_tone_matrix")) {
            for (int i = 0; i < 9; ++i) {
                const std::uint32_t bits = read_u32();
                float value;
                std::memcpy(&value, &bits, sizeof value);
                // Values that are not finite become 0 so that they cannot spread through the
                // matrix product.
                romm[i / 3][i % 3] = std::isfinite(value) ? value : 0.0f;
            }
            romm_to_camera_matrix(romm);
        }
        if (!std::strcmp(name, "CaptProf_color_matrix")) {
            for (int i = 0; i < 9; ++i) {
                float value = 0;
                stream->scan("%f", &value);
                romm[i / 3][i % 3] = std::isfinite(value) ? value : 0.0f;
            }
            romm_to_camera_matrix(romm);
        }
        if (!std::strcmp(name, "CaptProf_number_of_planes"))
            stream->scan("%d", &planes);
        if (!std::strcmp(name, "CaptProf_raw_data_rotation"))
            stream->scan("%d", &flip);
        // Four numbers describe the cells of a 2 x 2 group, and the cell holding 1 sets the turn.
        // `c ^ (c >> 1)` maps cells 0, 1, 2, 3 to 0, 1, 3, 2, which numbers them around the square
        // instead of row by row.
        if (!std::strcmp(name, "CaptProf_mosaic_pattern")) {
            for (int c = 0; c < 4; ++c) {
                int i = 0;
                stream->scan("%d", &i);
                if (i == 1)
                    frot = c ^ (c >> 1);
            }
        }
        if (!std::strcmp(name, "ImgProf_rotation_angle")) {
            int i = 0;
            stream->scan("%d", &i);
            // The angle is taken relative to the rotation known so far: 270 with a `flip` of 90
            // gives 180. The subtraction is done unsigned because file values could overflow a
            // signed one.
            flip = static_cast<int>(static_cast<unsigned>(i) - static_cast<unsigned>(flip));
        }
        // Used only while no white balance is set. Neutrals of 1000, 500, 1000 and 800 give
        // multipliers 2, 1 and 1.25; a zero neutral gives 0 instead of a division by zero.
        if (!std::strcmp(name, "NeutObj_neutrals") && cameraMultipliers[0] == 0) {
            int neutral[4] = {};
            for (int& n : neutral)
                stream->scan("%d", &n);
            for (int c = 0; c < 3; ++c)
                cameraMultipliers[c] = neutral[c + 1] ? static_cast<float>(neutral[0]) / neutral[c + 1] : 0.0f;
        }
        if (!std::strcmp(name, "Rows_data"))
            loadFlags = read_u32();
        // Content that does not begin with a block marker ends the nested call at once. The seek
        // after it goes by the stated length, wherever the nested reads stopped.
        read_mos_metadata(from, depth + 1);
        seek(from + skip);
    }
    if (planes) {
        static const std::uint8_t layouts[4] = {0x94, 0x61, 0x16, 0x49};
        // Quarter turns and the cell number are added and wrapped to four layouts: `flip` 90 and
        // `frot` 1 give index 2, byte 0x16. The unsigned mask also handles negative turns, -1
        // becoming 3. With any plane count other than 1 the pattern becomes 0, meaning no mosaic.
        const unsigned index = static_cast<unsigned>(flip / 90 + frot) & 3;
        cfaPattern = (planes == 1 ? 1u : 0u) * 0x01010101u * layouts[index];
    }
}

void RawDecoder::read_kodak_directory(std::int64_t base)
{
    // Indexed by `wbi`; the zeros at 4 and 5 mark settings without a tag, which the test below
    // skips.
    static const unsigned wbTags[7] = {64037, 64040, 64039, 64041, 0, 0, 64042};
    unsigned entries = read_u16();
    if (entries > 1024)
        return;
    // `wbi` selects which later tags hold the active white balance. At -2 the first test looks for
    // tag 2128, while the polynomial and the table lookup, which need `wbi` >= 0, are off.
    int wbi = -2;
    int temperature = 6500;
    float mul[3] = {1, 1, 1};
    while (entries--) {
        unsigned tag, type, len;
        const std::int64_t next = read_tiff_entry(base, tag, type, len);
        if (tag == 1020)
            wbi = static_cast<int>(read_tiff_int(static_cast<int>(type)));
        if (tag == 1021 && len == 72) {
            // This record gives the multipliers as reciprocals, so 1024 becomes 2.0. Resetting
            // `wbi` afterwards keeps the setting-based tags from replacing them unless a later
            // entry selects a setting again.
            seek(static_cast<std::int64_t>(stream->position) + 40);
            for (int c = 0; c < 3; ++c) {
                const unsigned v = read_u16();
                cameraMultipliers[c] = v ? 2048.0f / v : 0.0f;
            }
            wbi = -2;
        }
        if (tag == 2118)
            temperature = static_cast<int>(read_tiff_int(static_cast<int>(type)));
        if (static_cast<int>(tag) == 2130 + wbi) {
            for (float& m : mul)
                m = static_cast<float>(read_tiff_real(static_cast<int>(type)));
        }
        // Each colour has four coefficients of a cubic in temperature / 100: at the default 6500
        // they are weighted by 1, 65, 65² and 65³. `mul` and `temperature` must be known by now,
        // so this relies on their lower-numbered tags coming first.
        if (static_cast<int>(tag) == 2140 + wbi && wbi >= 0) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = 0; i < 4; ++i)
                    sum += read_tiff_real(static_cast<int>(type)) * std::pow(temperature / 100.0, i);
                cameraMultipliers[c] = static_cast<float>(2048.0 / (mul[c] * sum));
            }
        }
        if (tag == 2317)
            read_linear_table(len);
        if (tag == 6020)
            isoSpeed = static_cast<float>(read_tiff_int(static_cast<int>(type)));
        if (tag == 64013)
            wbi = stream->readByte();
        // The range test comes first because `wbi` is read from the file and would otherwise index
        // outside the table; it also rejects the -1 of a failed byte read.
        if (wbi >= 0 && wbi < 7 && wbTags[wbi] && tag == wbTags[wbi]) {
            for (int c = 0; c < 3; ++c)
                cameraMultipliers[c] = static_cast<float>(read_u32());
        }
        if (tag == 64019)
            width = static_cast<std::uint16_t>(read_tiff_int(static_cast<int>(type)));
        // Rounds an odd height up to even: 2047 becomes 2048, and 2048 stays.
        if (tag == 64020)
            height = static_cast<std::uint16_t>((read_tiff_int(static_cast<int>(type)) + 1) & ~1u);
        seek(next);
    }
}

void RawDecoder::read_exif_directory(std::int64_t base)
{
    // For these files, and only while fewer than three directory records exist, the EXIF picture
    // size is taken as the raw size.
    const bool kodak = !std::strncmp(make, "EASTMAN", 7) && ifdCount < 3;
    unsigned entries = read_u16();
    while (entries--) {
        unsigned tag, type, len;
        const std::int64_t save = read_tiff_entry(base, tag, type, len);
        switch (tag) {
        case 33434:
            shutter = static_cast<float>(read_tiff_real(static_cast<int>(type)));
            break;
        case 33437:
            aperture = static_cast<float>(read_tiff_real(static_cast<int>(type)));
            break;
        case 34855:
            isoSpeed = static_cast<float>(read_u16());
            break;
        case 36867:
        case 36868:
            read_capture_time(false);
            break;
        case 37377: {
            // The file stores the exposure time as a negative power of two: 7 means 2^-7, or 1/128
            // s. The limit keeps the result within a float, and NaN fails it too.
            const double e = -read_tiff_real(static_cast<int>(type));
            if (e < 128)
                shutter = static_cast<float>(std::pow(2.0, e));
            break;
        }
        case 37378:
            // The stored value is twice the base-2 logarithm of the f-number: 4 means 2^(4/2) =
            // f/4.
            aperture = static_cast<float>(std::pow(2.0, read_tiff_real(static_cast<int>(type)) / 2));
            break;
        case 37386:
            focalLength = static_cast<float>(read_tiff_real(static_cast<int>(type)));
            break;
        case 37500:
            read_maker_note(base, 0);
            break;
        case 40962:
            if (kodak)
                rawWidth = static_cast<std::uint16_t>(read_u32());
            break;
        case 40963:
            if (kodak)
                rawHeight = static_cast<std::uint16_t>(read_u32());
            break;
        case 41730:
            // The two 16-bit sizes are read as one word, so this accepts a 2 x 2 pattern only and
            // works in either byte order.
            if (read_u32() == 0x20002) {
                exifCfaPattern = 0;
                for (int c = 0; c < 8; c += 2) {
                    const int byte = stream->readByte();
                    // The multiplication repeats a cell in all four bytes, and the shift puts it
                    // at its 2-bit place. Cells 0, 1, 1, 2 give 0x94949494.
                    exifCfaPattern |= (static_cast<std::uint32_t>(byte < 0 ? 0xFF : byte) * 0x01010101u) << c;
                }
            }
            break;
        default:
            break;
        }
        // The cases leave the stream at different places, and the maker note is read from this one
        // too, so the position is set afresh for each entry.
        seek(save);
    }
}

// Reads one directory at the stream's position. Sizes and storage go into a `tiffIfds` record for
// `select_tiff_loader`; colour data is collected in locals and combined after the last entry,
// because the parts depend on one another. Returns 0 with the stream right behind the entries, or
// 1 if a limit or an implausible entry count stops it, which also ends the caller's loop over
// directories.
int RawDecoder::read_tiff_directory(std::int64_t base)
{
    // Ten records at most; directories that lead back into one another stop
    // at the same depth even where a nested read restores the count, and a
    // file reads at most 32 directories in all.
    if (ifdCount >= 10 || m_tiffDepth >= 10 || m_tiffReads >= 32)
        return 1;
    ++m_tiffReads;
    const DepthGuard guard(m_tiffDepth);
    // The slot is claimed before the entries are read, so nested directories get slots of their
    // own.
    int ifd = ifdCount++;
    unsigned entries = read_u16();
    if (entries > 512)
        return 1;

    // The pattern bytes and the plane colours come from separate tags, so both are kept here and
    // the pattern is rebuilt whenever either arrives.
    std::uint8_t cfaBytes[16] = {};
    int cfaCount = 16;
    std::uint8_t planeColors[4] = {0, 1, 2, 3};
    unsigned blackRepeat[2] = {1, 1};
    // The starting values are neutral: identity calibration, and balance and white of 1. A tag
    // that is absent therefore changes nothing in the final product.
    double colourMatrix[4][3] = {};
    double calibration[4][4] = {};
    double analogBalance[4] = {1, 1, 1, 1};
    double asShotNeutral[4] = {};
    double white[3] = {1, 1, 1};
    bool matrixGiven = false;
    for (int i = 0; i < 4; ++i)
        calibration[i][i] = 1;
    // The corner points of a five-segment curve; the ends are fixed at 0 and 4095 and tag 28688
    // fills in the four between.
    unsigned sonyCurve[6] = {0, 0, 0, 0, 0, 4095};
    unsigned sonyOffset = 0, sonyLength = 0, sonyKey = 0;
    unsigned imaconLength = 0;
    // Evaluated at each use because tags read in between can change `colorCount`; the clamp keeps
    // it within the four rows of the local arrays.
    auto colourRows = [&] { return std::clamp(colorCount, 0, 4); };
    auto integer = [&](unsigned type) { return read_tiff_int(static_cast<int>(type)); };
    auto real = [&](unsigned type) { return read_tiff_real(static_cast<int>(type)); };
    auto text = [&](char* destination, int size) {
        std::memset(destination, 0, static_cast<std::size_t>(size));
        stream->readText(destination, size);
        destination[size - 1] = '\0';
    };

    // Rebuilds `cfaPattern` from the pattern bytes and the plane colours;
    // a pattern that names a colour the planes do not hold is ignored.
    auto rebuildPattern = [&](int colourCount) {
        // Maps a colour code to its plane number, -1 for codes no plane holds. Callers pass at
        // most four colours, the size of `planeColors`.
        int index[8];
        std::fill(index, index + 8, -1);
        for (int c = 0; c < colourCount; ++c) {
            if (planeColors[c] > 7)
                return false;
            index[planeColors[c]] = c;
        }
        std::uint32_t pattern = 0;
        // Going from cell 15 down to 0 leaves cell 0 in the lowest two bits. Shorter patterns
        // repeat through the modulo: bytes 0, 1, 1, 2 with planes 0, 1, 2 give 0x94949494.
        for (int i = 15; i >= 0; --i) {
            const std::uint8_t value = cfaBytes[i % cfaCount];
            if (value > 7 || index[value] < 0)
                return false;
            pattern = (pattern << 2) | static_cast<std::uint32_t>(index[value]);
        }
        // The decoder is changed only once all 16 cells have been resolved, so a rejected pattern
        // leaves its earlier state whole.
        colorCount = colourCount;
        colorDescription[std::min(colourCount, 4)] = '\0';
        cfaPattern = pattern;
        return true;
    };

    while (entries--) {
        unsigned tag, type, len;
        const std::int64_t next = read_tiff_entry(base, tag, type, len);
        // Looked up again for each entry because tag 330 can move `ifd` to a new record midway.
        TiffIfd& record = tiffIfds[ifd];
        switch (tag) {
        case 5:
            record.width = static_cast<int>(read_u16());
            break;
        case 6:
            record.height = static_cast<int>(read_u16());
            break;
        case 7:
            record.width += static_cast<int>(read_u16());
            break;
        case 9:
            cfaPattern = read_u16();
            break;
        case 17:
        case 18:
            if (type == 3 && len == 1)
                cameraMultipliers[(tag - 17) * 2] = read_u16() / 256.0f;
            break;
        case 23:
            if (type == 3)
                isoSpeed = static_cast<float>(read_u16());
            break;
        case 36:
        case 37:
        case 38:
            cameraMultipliers[tag - 36] = static_cast<float>(read_u16());
            break;
        case 39:
            if (len >= 50 && cameraMultipliers[0] == 0) {
                seek(static_cast<std::int64_t>(stream->position) + 12);
                for (int c = 0; c < 3; ++c)
                    cameraMultipliers[c] = static_cast<float>(read_u16());
            }
            break;
        case 46:
            if (type == 7 && stream->bytesLeft() >= 2) {
                const std::int64_t at = stream->position;
                const int b0 = stream->readByte();
                const int b1 = stream->readByte();
                // FF D8 opens a JPEG stream; a block that starts otherwise is not taken as the
                // preview.
                if (b0 == 0xFF && b1 == 0xD8) {
                    thumbOffset = offsetToInt(at);
                    thumbLength = offsetToInt(len);
                }
            }
            break;
        case 2:
        case 256:
        case 61441:
            record.width = static_cast<int>(integer(type));
            break;
        case 3:
        case 257:
        case 61442:
            record.height = static_cast<int>(integer(type));
            break;
        case 258:
        case 61443:
            // The count of this tag is the number of samples per pixel, while the depth is taken
            // from the first value alone.
            record.samples = static_cast<int>(len & 7);
            record.bits = static_cast<int>(integer(type));
            break;
        case 259:
            record.compression = static_cast<int>(read_u16());
            break;
        case 262:
            record.photometric = static_cast<int>(read_u16());
            break;
        case 270:
            text(description, 512);
            break;
        case 271:
            text(make, 64);
            break;
        case 272:
            text(model, 64);
            break;
        case 280:
        case 273:
        case 513:
        case 61447:
            // Tag 280 has this meaning only with type 4. It also picks the loader and then shares
            // the offset handling of the other tags.
            if (tag == 280) {
                if (type != 4)
                    break;
                loadRaw = &RawDecoder::panasonic_packed_load_raw;
                loadFlags = 0x2008;
            }
            record.offset = offsetToInt(base + read_u32());
            // With no bit depth known yet, the offset is tried as a JPEG, whose header then
            // supplies the size, depth and sample count. This depends on the depth tag, 258,
            // coming before the offset tags.
            if (!record.bits && record.offset > 0) {
                seek(record.offset);
                LjpegHeader header;
                if (ljpeg_start(header, true)) {
                    record.compression = 6;
                    record.width = header.wide;
                    record.height = header.high;
                    record.bits = header.bits;
                    record.samples = header.clrs;
                    // With an even number of components, the JPEG width counts groups of samples:
                    // 1936 wide with 2 components is a row of 3872 samples.
                    if (!(header.sraw || (header.clrs & 1)))
                        record.width *= header.clrs;
                    const std::uint16_t savedOrder = byteOrder;
                    // An EXIF block at the start of a JPEG has its TIFF header 12 bytes in: 2 for
                    // the start marker, 2 for the segment marker, 2 for the length and 6 for the
                    // identifier. The chain overwrites `byteOrder` even when it finds no header,
                    // so it is put back for the remaining entries.
                    read_tiff_chain(static_cast<std::int64_t>(record.offset) + 12);
                    byteOrder = savedOrder;
                }
            }
            break;
        case 274:
            // The digits are indexed by the orientation's low three bits: 1 (upright) gives 0, 3
            // gives 3, 6 gives 6, and 8 wraps to index 0 and gives 5.
            record.flip = "50132467"[read_u16() & 7] - '0';
            break;
        case 277:
            record.samples = static_cast<int>(integer(type) & 7);
            break;
        case 279:
        case 514:
        case 61448:
            record.bytes = offsetToInt(read_u32());
            break;
        case 11:
        case 305: {
            char software[64];
            text(software, 64);
            // All but the last name are compared by their beginning, so a version number behind
            // them does not matter.
            if (!std::strncmp(software, "Adobe", 5) || !std::strncmp(software, "dcraw", 5)
                || !std::strncmp(software, "UFRaw", 5) || !std::strncmp(software, "Bibble", 6)
                || !std::strncmp(software, "Nikon Scan", 10) || !std::strcmp(software, "Digital Photo Professional"))
                notRaw(QStringLiteral("it was written by %1, which writes finished pictures, not camera raw data")
                           .arg(QString::fromLatin1(software).trimmed()));
            break;
        }
        case 291:
        case 50712:
            read_linear_table(len);
            break;
        case 306:
            read_capture_time(false);
            break;
        case 315:
            text(artist, 64);
            break;
        case 322:
            record.tileWidth = static_cast<int>(integer(type));
            break;
        case 323:
            record.tileLength = static_cast<int>(integer(type));
            break;
        case 324:
            // With several tiles the value is a list of offsets, and the place of that list is
            // kept. With a single tile it is the offset itself.
            record.offset = len > 1 ? stream->position : offsetToInt(read_u32());
            if (len == 4) {
                loadRaw = &RawDecoder::sinar_4shot_load_raw;
                rawCount = 5;
            }
            break;
        case 330:
            if (!std::strcmp(model, "DSLR-A100") && record.width == 3872) {
                loadRaw = &RawDecoder::sony_arw1_load_raw;
                dataOffset = offsetToInt(base + read_u32());
                // The entries that follow go into a fresh record, so the size gathered so far
                // stays as it is. The test keeps `ifd` within the ten records.
                if (ifdCount < 10)
                    ifd = ifdCount++;
                break;
            }
            for (unsigned i = 0; i < len; ++i) {
                // A nested directory moves the stream, so the place in the offset list is
                // remembered and the next offset is read 4 bytes on. A corrupt, huge count ends
                // early, when the nested read reports its limit.
                const std::int64_t at = stream->position;
                seek(base + read_u32());
                if (read_tiff_directory(base))
                    break;
                seek(at + 4);
            }
            break;
        case 400:
            std::snprintf(make, sizeof make, "Sarnoff");
            whiteLevel = 0xFFF;
            break;
        case 28688:
            for (int c = 1; c <= 4; ++c)
                sonyCurve[c] = (read_u16() >> 2) & 0xFFF;
            // Each segment doubles the slope of the one before: 1, 2, 4, 8, 16. With points at
            // 2000 and 2500, the first adds 2000 in all and the second 500 * 2 = 1000. A point
            // lower than its predecessor gives an empty segment.
            for (int i = 0; i < 5; ++i) {
                for (unsigned j = sonyCurve[i] + 1; j <= sonyCurve[i + 1]; ++j)
                    toneCurve[j] = static_cast<std::uint16_t>(toneCurve[j - 1] + (1u << i));
            }
            break;
        case 29184:
            sonyOffset = read_u32();
            break;
        case 29185:
            sonyLength = read_u32();
            break;
        case 29217:
            sonyKey = read_u32();
            break;
        case 29264:
            parse_minolta_mrw(stream->position);
            // A zero width makes the current raw area 0, so `select_tiff_loader` takes its size
            // from the directory records rather than from what was set before.
            rawWidth = 0;
            break;
        case 29443:
            for (int c = 0; c < 4; ++c)
                cameraMultipliers[c ^ (c < 2)] = static_cast<float>(read_u16());
            break;
        case 29459:
            for (float& m : cameraMultipliers)
                m = static_cast<float>(read_u16());
            // The two layouts are told apart by where the value 1024, the green reference, stands.
            // 2000, 1024, 1024, 1500 has both greens in the middle and becomes 2000, 1024, 1500,
            // 1024; otherwise green comes first and trades places with red.
            if (cameraMultipliers[1] == 1024 && cameraMultipliers[2] == 1024)
                std::swap(cameraMultipliers[2], cameraMultipliers[3]);
            else
                std::swap(cameraMultipliers[0], cameraMultipliers[1]);
            break;
        case 33405:
            text(model2, 64);
            break;
        case 33422:
        case 64777: {
            const int n = static_cast<int>(std::min(len, 16u));
            if (n == 0)
                break;
            std::uint8_t bytes[16] = {};
            stream->readItems(bytes, 1, n);
            // One bit per colour code found, so the number of set bits is the number of different
            // colours; clearing the lowest set bit each round counts them.
            unsigned seen = 0;
            bool valid = true;
            for (int i = 0; i < n; ++i) {
                if (bytes[i] > 7)
                    valid = false;
                else
                    seen |= 1u << bytes[i];
            }
            int distinct = 0;
            for (unsigned m = seen; m; m &= m - 1)
                ++distinct;
            // More than four colours, or colours above 7, cannot be indexed.
            if (!valid || distinct > 4)
                break;
            // The new bytes and planes are put in place for the rebuild. If it fails, these copies
            // bring back the last pair that may still combine with a later plane tag.
            std::uint8_t savedPlanes[4];
            std::memcpy(savedPlanes, planeColors, sizeof planeColors);
            std::uint8_t savedBytes[16];
            std::memcpy(savedBytes, cfaBytes, sizeof cfaBytes);
            const int savedCount = cfaCount;
            std::memcpy(cfaBytes, bytes, sizeof bytes);
            cfaCount = n;
            // Octal 070 means codes 3, 4 and 5: cyan, magenta and yellow. The default planes 0 to
            // 3 do not hold 4 and 5, so without this substitution the rebuild would reject the
            // pattern. Octal 072 below adds green, code 1.
            if (seen == 070) {
                const std::uint8_t planes[4] = {3, 4, 5, planeColors[3]};
                std::memcpy(planeColors, planes, sizeof planes);
            }
            if (seen == 072) {
                const std::uint8_t planes[4] = {5, 3, 4, 1};
                std::memcpy(planeColors, planes, sizeof planes);
            }
            if (!rebuildPattern(distinct)) {
                std::memcpy(planeColors, savedPlanes, sizeof planeColors);
                std::memcpy(cfaBytes, savedBytes, sizeof cfaBytes);
                cfaCount = savedCount;
            }
            break;
        }
        case 50710: {
            const int n = static_cast<int>(std::min(len, 4u));
            std::uint8_t savedPlanes[4];
            std::memcpy(savedPlanes, planeColors, sizeof planeColors);
            stream->readItems(planeColors, 1, n);
            if (!rebuildPattern(n))
                std::memcpy(planeColors, savedPlanes, sizeof planeColors);
            break;
        }
        case 33424:
        case 65024:
            seek(base + read_u32());
            read_kodak_directory(base);
            break;
        case 33434:
            shutter = static_cast<float>(real(type));
            break;
        case 33437:
            aperture = static_cast<float>(real(type));
            break;
        case 34303:
            std::snprintf(make, sizeof make, "Leaf");
            break;
        case 34306:
            for (int c = 0; c < 4; ++c) {
                const unsigned v = read_u16();
                // The values are reciprocal gains, so 2048 becomes 2.0, and `c ^ 1` swaps the
                // members of each pair: 0 with 1, 2 with 3.
                cameraMultipliers[c ^ 1] = v ? 4096.0f / v : 0.0f;
            }
            break;
        case 34307: {
            char head[8] = {};
            stream->readText(head, 7);
            if (!std::strncmp(head, "MATRIX", 6)) {
                colorCount = 4;
                rawColor = 0;
                // Each row of the text lists its columns in the order 1, 0, 3, 2.
                static const int columns[4] = {1, 0, 3, 2};
                for (int i = 0; i < 3; ++i) {
                    for (int c : columns) {
                        float value = 0;
                        stream->scan("%f", &value);
                        rgbFromCamera[i][c] = std::isfinite(value) ? value : 0.0f;
                    }
                }
            }
            break;
        }
        case 34310:
            read_mos_metadata(stream->position);
            std::snprintf(make, sizeof make, "Leaf");
            break;
        case 34665:
            seek(base + read_u32());
            read_exif_directory(base);
            break;
        case 34675:
        case 50831:
            profileOffset = stream->position;
            profileLength = offsetToInt(len);
            break;
        case 37122:
            kodakBitsPerPixel = static_cast<int>(read_u32());
            break;
        case 37386:
            focalLength = static_cast<float>(real(type));
            break;
        case 37393:
            shotOrder = static_cast<int>(integer(type));
            break;
        case 37400:
            rawColor = 0;
            for (int i = 0; i < 3; ++i) {
                // Each row starts with a value that is not used; it must still be read to reach
                // the three coefficients.
                real(type);
                for (int c = 0; c < 3; ++c) {
                    const double value = real(type);
                    rgbFromCamera[i][c] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
                }
            }
            break;
        case 46275:
            std::snprintf(make, sizeof make, "Imacon");
            dataOffset = stream->position;
            imaconLength = len;
            break;
        case 46279:
        case 46274:
            if (tag == 46279) {
                // Tag 46279 counts only after tag 46275 has given the data length; its fields also
                // begin 38 bytes later than those of tag 46274.
                if (!imaconLength)
                    break;
                seek(static_cast<std::int64_t>(stream->position) + 38);
            }
            {
                seek(static_cast<std::int64_t>(stream->position) + 40);
                const std::uint32_t frameWidth = read_u32();
                const std::uint32_t frameHeight = read_u32();
                const std::uint32_t left = read_u32() & 7;
                const std::uint32_t right = read_u32() & 7;
                const std::uint32_t top = read_u32() & 7;
                const std::uint32_t bottom = read_u32() & 7;
                const std::int64_t visibleWidth = static_cast<std::int64_t>(frameWidth) - left - right;
                const std::int64_t visibleHeight = static_cast<std::int64_t>(frameHeight) - top - bottom;
                // The sizes are kept in 16-bit fields, where larger or negative values would wrap.
                // They are checked in 64 bits before anything is stored.
                if (frameWidth > 0xFFFF || frameHeight > 0xFFFF || visibleWidth < 0 || visibleHeight < 0) {
                    sizeOverflow = true;
                    break;
                }
                rawWidth = static_cast<std::uint16_t>(frameWidth);
                rawHeight = static_cast<std::uint16_t>(frameHeight);
                leftMargin = static_cast<std::uint16_t>(left);
                topMargin = static_cast<std::uint16_t>(top);
                width = static_cast<std::uint16_t>(visibleWidth);
                height = static_cast<std::uint16_t>(visibleHeight);
                if (rawWidth == 7262) {
                    height = 5444;
                    width = 7244;
                    leftMargin = 7;
                }
                seek(static_cast<std::int64_t>(stream->position) + 52);
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t bits = read_u32();
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    cameraMultipliers[c] = std::isfinite(value) ? value : 0.0f;
                }
                seek(static_cast<std::int64_t>(stream->position) + 114);
                // Bit 7 and up count quarter turns, so 128 means 90 degrees.
                flip = static_cast<int>((read_u16() >> 7) * 90);
                // Six bytes per visible pixel means three 16-bit samples each, a full-colour
                // picture without a mosaic. It has no margins and is already turned, so a quarter
                // turn swaps the sides and `flip` is cleared to keep it from being turned twice.
                if (static_cast<std::int64_t>(width) * height * 6 == imaconLength) {
                    if (flip % 180 == 90)
                        std::swap(width, height);
                    rawWidth = width;
                    rawHeight = height;
                    topMargin = leftMargin = 0;
                    cfaPattern = 0;
                    flip = 0;
                }
                std::snprintf(model, sizeof model, "Ixpress %d-Mp",
                              static_cast<int>(static_cast<std::int64_t>(height) * width / 1000000));
                loadRaw = &RawDecoder::imacon_rgb_load_raw;
                // Must follow the size test above, which clears `cfaPattern` for full-colour data:
                // a pattern still set here means one 16-bit sample per pixel.
                if (cfaPattern) {
                    loadRaw = &RawDecoder::unpacked16_load_raw;
                    if (leftMargin & 1)
                        cfaPattern = 0x61616161;
                }
                whiteLevel = 0xFFFF;
            }
            break;
        case 50454:
        case 50455: {
            // The text is no longer than the file holds from here.
            const std::int64_t size = std::min<std::int64_t>(len, stream->bytesLeft());
            std::vector<char> textBlock;
            try {
                // The extra zero byte ends the text even if the block fills it to the last byte.
                textBlock.assign(static_cast<std::size_t>(size) + 1, '\0');
            } catch (const std::bad_alloc&) {
                break;
            }
            stream->readItems(textBlock.data(), 1, size);
            const char* line = textBlock.data();
            const char* end = textBlock.data() + size;
            while (line < end) {
                const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
                if (!lineEnd)
                    lineEnd = end;
                if (lineEnd - line > 8 && !std::strncmp(line, "Neutral ", 8)) {
                    // Copying the line stops `sscanf` at its end; otherwise it would skip the line
                    // break as white space and take missing numbers from the next line.
                    std::string copy(line + 8, lineEnd);
                    std::sscanf(copy.c_str(), "%f %f %f", &cameraMultipliers[0], &cameraMultipliers[1],
                                &cameraMultipliers[2]);
                }
                line = lineEnd + 1;
            }
            break;
        }
        case 50458:
            if (!make[0])
                std::snprintf(make, sizeof make, "Hasselblad");
            break;
        case 50459: {
            // The value is a small TIFF of its own, with its own byte order and offsets counted
            // from `p`. Restoring the count gives its records' slots back, so they do not compete
            // in `select_tiff_loader`, and the outer entries need the old byte order again.
            const std::uint16_t savedOrder = byteOrder;
            const int savedCount = ifdCount;
            const std::int64_t p = stream->position;
            byteOrder = static_cast<std::uint16_t>(read_u16());
            read_u16();
            seek(p + read_u32());
            read_tiff_directory(p);
            whiteLevel = 0xFFFF;
            ifdCount = savedCount;
            byteOrder = savedOrder;
            break;
        }
        case 50706: {
            unsigned version = 0;
            for (int i = 0; i < 4; ++i) {
                const int b = stream->readByte();
                version = version << 8 | static_cast<unsigned>(b < 0 ? 0xFF : b);
            }
            dngVersion = version;
            if (!make[0])
                std::snprintf(make, sizeof make, "DNG");
            rawCount = 1;
            break;
        }
        case 50711:
            if (integer(type) == 2) {
                fujiWidth = 1;
                cfaPattern = 0x49494949;
            }
            break;
        case 50713:
            blackRepeat[0] = read_u16();
            blackRepeat[1] = read_u16();
            break;
        case 61450:
        case 50714: {
            if (tag == 61450)
                blackRepeat[0] = blackRepeat[1] = 2;
            const int first = realToInt(real(type));
            blackLevel = static_cast<std::uint32_t>(first);
            // Without a usable mosaic pattern there are no cells to tell apart, so the first value
            // serves as the common level.
            if (cfaPattern == 0 || cfaPattern == 0xFFFFFFFFu)
                break;
            // Each `real` call takes the next value from the file, so the order of these lines is
            // the order of the data. A 2 x 2 repeat takes four values; one row of two columns with
            // 10 and 11 gives 10, 11, 10, 11.
            int d[4];
            d[0] = first;
            d[1] = blackRepeat[1] == 2 ? realToInt(real(type)) : d[0];
            d[2] = blackRepeat[0] == 2 ? realToInt(real(type)) : d[0];
            d[3] = blackRepeat[0] == 2 && blackRepeat[1] == 2 ? realToInt(real(type)) : d[1];
            // Without this the second green would overwrite the first one's level, since both
            // would carry colour 1. Pattern 0x94 becomes 0xB4, so cell 2 writes channel 3 and cell
            // 3 writes channel 2.
            if (colorCount == 3)
                cfaPattern = markSecondGreen(cfaPattern);
            for (int c = 0; c < 4; ++c)
                channelBlack[(cfaPattern >> (2 * c)) & 3] = static_cast<std::uint32_t>(d[c]);
            // The channels now hold the full level; leaving it here as well would count it twice.
            blackLevel = 0;
            break;
        }
        case 50715:
        case 50716: {
            if (len == 0)
                break;
            // Never more values than the file holds.
            const std::int64_t n = std::min<std::int64_t>(len, stream->bytesLeft() / typeSize(type) + 1);
            double sum = 0;
            for (std::int64_t i = 0; i < n; ++i)
                sum += real(type);
            // The average of the per-row or per-column offsets is added to the level already
            // there, with 0.5 for rounding: 256 with offsets 1 and 2 gives 258.
            blackLevel = static_cast<std::uint32_t>(realToInt(blackLevel + sum / len + 0.5));
            break;
        }
        case 50717:
            whiteLevel = integer(type);
            break;
        case 50718: {
            const double a = real(type);
            const double b = real(type);
            // A zero divisor gives 0, which the test below rejects, so the old aspect stays.
            const double aspect = b != 0 ? a / b : 0;
            if (std::isfinite(aspect) && aspect > 0)
                pixelAspect = aspect;
            break;
        }
        case 50721:
        case 50722:
            // The number of rows follows `colorCount`, so the plane tags must come before the
            // matrices. If both matrix tags are present, the one read later replaces the earlier.
            for (int i = 0; i < colourRows(); ++i) {
                for (double& v : colourMatrix[i])
                    v = real(type);
            }
            matrixGiven = true;
            break;
        case 50723:
        case 50724:
            for (int i = 0; i < colourRows(); ++i) {
                for (int j = 0; j < colourRows(); ++j)
                    calibration[i][j] = real(type);
            }
            break;
        case 50727:
            for (int c = 0; c < colourRows(); ++c)
                analogBalance[c] = real(type);
            break;
        case 50728:
            for (int c = 0; c < colourRows(); ++c)
                asShotNeutral[c] = real(type);
            break;
        case 50729: {
            static const double d65[3] = {0.950456, 1, 1.088754};
            white[0] = real(type);
            white[1] = real(type);
            // The file gives the x and y chromaticity of the white point, and x + y + z is 1. For
            // x 0.3127 and y 0.3290, z is 0.3583; divided by the D65 white, all three come to
            // about 0.329, so that light keeps the balance of the matrix.
            white[2] = 1 - white[0] - white[1];
            for (int c = 0; c < 3; ++c)
                white[c] /= d65[c];
            break;
        }
        case 50740:
            if (dngVersion)
                break;
            {
                // The same place is read twice, first by the Minolta parser and then as a
                // directory, hence the second seek. In a DNG file the tag is skipped.
                const std::int64_t p = base + read_u32();
                parse_minolta_mrw(p);
                seek(p);
                read_tiff_directory(base);
            }
            break;
        case 50752:
            read_u16_array(sliceDescription, 3);
            break;
        case 50829: {
            const std::int64_t top = integer(type);
            const std::int64_t left = integer(type);
            const std::int64_t bottom = integer(type);
            const std::int64_t right = integer(type);
            const std::int64_t h = bottom - top;
            const std::int64_t w = right - left;
            // Sizes that would wrap in 16 bits make the file unusable.
            if (top > 0xFFFF || left > 0xFFFF || h < 0 || h > 0xFFFF || w < 0 || w > 0xFFFF) {
                sizeOverflow = true;
                break;
            }
            // The borders are stored as top, left, bottom, right: 8, 16, 3008, 4016 gives a
            // picture of 4000 x 3000 behind margins of 16 and 8.
            topMargin = static_cast<std::uint16_t>(top);
            leftMargin = static_cast<std::uint16_t>(left);
            height = static_cast<std::uint16_t>(h);
            width = static_cast<std::uint16_t>(w);
            break;
        }
        case 50830: {
            // Eight areas of four borders at most; further values are left unread.
            const unsigned n = std::min(len, 32u);
            for (unsigned i = 0; i < n; ++i)
                maskedAreas[i / 4][i % 4] = integer(type);
            blackLevel = 0;
            break;
        }
        case 51009:
            metaOffset = stream->position;
            break;
        case 61440:
            read_tiff_directory(base);
            break;
        case 61446:
            // As with tag 29264, a zero side makes the current area 0, so a directory record
            // supplies the raw size.
            rawHeight = 0;
            loadRaw = &RawDecoder::bitpacked_load_raw;
            if (read_u32()) {
                cfaPattern = 0x16161616;
                loadFlags = 24;
            } else {
                loadFlags = 80;
            }
            break;
        case 61454:
            // Channel 1 is stored first, followed by channels 0 and 2.
            for (int c : {1, 0, 2})
                cameraMultipliers[c] = static_cast<float>(integer(type));
            break;
        case 64772:
            if (len >= 13) {
                seek(static_cast<std::int64_t>(stream->position) + 16);
                // The data position is the sum of two 32-bit fields, added in 64 bits so that it
                // cannot wrap before `offsetToInt` checks it.
                std::int64_t offset = read_u32();
                seek(static_cast<std::int64_t>(stream->position) + 28);
                offset += read_u32();
                dataOffset = offsetToInt(offset);
                loadRaw = &RawDecoder::bitpacked_load_raw;
            }
            break;
        case 65026:
            if (type == 2)
                text(model2, 64);
            break;
        default:
            break;
        }
        // Whatever a case read, sought or nested, the next entry starts at a known place.
        seek(next);
    }
    // `read_tiff_chain` reads the next directory's offset from here, so the position is kept and
    // set again before returning.
    const std::int32_t end = stream->position;

    // Offset, length and key come in three separate entries, so the block can be read only after
    // the loop. Its directory is read with the file's stream switched out.
    if (sonyLength)
        readSonyPrivateBlock(*this, sonyOffset, sonyLength, sonyKey);

    // DNG colours of this directory.
    const int n = colourRows();
    // Scales row `i` of the calibration by the gain of channel `i`, so both branches below see
    // calibration and balance combined.
    for (int i = 0; i < n; ++i) {
        for (double& v : calibration[i])
            v *= analogBalance[i];
    }
    if (matrixGiven) {
        double cameraFromXyz[4][3] = {};
        for (int c = 0; c < n; ++c) {
            for (int i = 0; i < 3; ++i) {
                // Camera from XYZ is balance times calibration times colour matrix, with each XYZ
                // column scaled by the white point.
                for (int j = 0; j < n; ++j)
                    cameraFromXyz[c][i] += calibration[c][j] * colourMatrix[j][i] * white[i];
            }
        }
        applyCameraXyzMatrix(cameraFromXyz);
    }
    // The file gives the camera's response to neutral, so the gain is its reciprocal: 0.5 becomes
    // 2. The fourth multiplier is cleared first and set again only for four colours.
    if (asShotNeutral[0] != 0) {
        cameraMultipliers[3] = 0;
        for (int c = 0; c < n; ++c)
            cameraMultipliers[c] = static_cast<float>(1 / asShotNeutral[c]);
    }
    // Without a matrix only the diagonal of the calibration is used. It is 1 by default, which
    // leaves the multipliers as they were.
    if (!matrixGiven) {
        for (int c = 0; c < n; ++c)
            preMultipliers[c] = static_cast<float>(preMultipliers[c] / calibration[c][c]);
    }
    stream->position = end;
    return 0;
}

// Runs after the directories are read. It takes the record with the largest picture, chooses the
// loader from compression, byte count and depth, and finally turns away pictures that look
// finished.
void RawDecoder::select_tiff_loader()
{
    int raw = -1;
    for (int i = 0; i < ifdCount; ++i) {
        const TiffIfd& record = tiffIfds[i];
        // Compression 6 with three samples is an ordinary colour JPEG, a preview that could
        // otherwise win by its size.
        if (record.compression == 6 && record.samples == 3)
            continue;
        if (record.width < 0 || record.height < 0 || record.width >= 65536 || record.height >= 65536)
            continue;
        // The comparison is strict, so among equal sizes the first record stays. It also starts
        // from a raw size set earlier: a smaller directory does not replace it, and `raw` then
        // remains -1.
        if (static_cast<std::int64_t>(record.width) * record.height
            > static_cast<std::int64_t>(rawWidth) * rawHeight) {
            rawWidth = static_cast<std::uint16_t>(record.width);
            rawHeight = static_cast<std::uint16_t>(record.height);
            bitsPerSample = record.bits;
            compression = record.compression;
            dataOffset = record.offset;
            tiffFlip = record.flip;
            samplesPerPixel = record.samples;
            tileWidth = record.tileWidth;
            tileLength = record.tileLength;
            raw = i;
        }
    }
    // No tiles means the whole picture counts as one tile, so loops that step by tile size run
    // once.
    if (!tileWidth)
        tileWidth = INT_MAX;
    if (!tileLength)
        tileLength = INT_MAX;
    // Going backwards lets the earliest directory with a rotation win, even over the chosen
    // record's own.
    for (int i = ifdCount; i--;) {
        if (tiffIfds[i].flip)
            tiffFlip = tiffIfds[i].flip;
    }
    // A loader picked while reading the tags, such as the one for tag 330, is kept.
    if (raw >= 0 && !loadRaw) {
        const TiffIfd& record = tiffIfds[raw];
        const std::int64_t frame = static_cast<std::int64_t>(rawWidth) * rawHeight;
        enum Step { ByDepth, Done };
        Step step = Done;
        switch (compression) {
        case 32767:
            // One byte per pixel fits the 16-byte blocks of 16 samples. If the byte count does not
            // match the stated depth either, the data has variable length and goes to the Huffman
            // loader with 8 more rows; an exact match means plain packed samples.
            if (record.bytes == frame) {
                bitsPerSample = 12;
                loadRaw = &RawDecoder::sony_arw2_load_raw;
                break;
            }
            if (static_cast<std::int64_t>(record.bytes) * 8 != frame * bitsPerSample) {
                rawHeight = static_cast<std::uint16_t>(rawHeight + 8);
                loadRaw = &RawDecoder::sony_arw1_load_raw;
                break;
            }
            loadFlags = 79;
            loadFlags += 1;
            step = ByDepth;
            break;
        case 0:
        case 1:
            // Eight bytes for five pixels means 1.6 bytes each, or 10 pixels in 16 bytes. That is
            // room for 12-bit samples, so the stated depth is overridden before the choice by
            // depth.
            if (static_cast<std::int64_t>(record.bytes) * 5 == frame * 8) {
                loadFlags = 81;
                bitsPerSample = 12;
            }
            step = ByDepth;
            break;
        case 32769:
            loadFlags += 1;
            step = ByDepth;
            break;
        case 32770:
        case 32773:
            step = ByDepth;
            break;
        case 6:
        case 7:
        case 99:
            loadRaw = &RawDecoder::ljpeg_load_raw;
            break;
        case 262:
            loadRaw = &RawDecoder::kodak_262_load_raw;
            break;
        // `loadRaw` stays empty for this compression, as it does for an unknown photometric value
        // under 65000 and for depths not listed below.
        case 32867:
            break;
        case 34713:
            loadRaw = &RawDecoder::nikon_nef_load_raw;
            break;
        case 34892:
            loadRaw = &RawDecoder::unavailable_jpeg_load_raw;
            break;
        case 65000:
            switch (record.photometric) {
            case 2:
                loadRaw = &RawDecoder::kodak_65000_rgb_load_raw;
                cfaPattern = 0;
                break;
            case 6:
                loadRaw = &RawDecoder::kodak_65000_ycc_load_raw;
                cfaPattern = 0;
                break;
            case 32803:
                loadRaw = &RawDecoder::kodak_cfa65000_load_raw;
                break;
            default:
                break;
            }
            break;
        case 65535:
            loadRaw = &RawDecoder::pentax_huff_load_raw;
            break;
        default:
            notRaw(QStringLiteral("its raw data is stored with TIFF compression %1, which the decoder does not read")
                       .arg(compression));
        }
        // Uses `bitsPerSample` as the cases above may have corrected it, so it has to come after
        // them.
        if (step == ByDepth) {
            switch (bitsPerSample) {
            case 8:
                loadRaw = &RawDecoder::eight_bit_load_raw;
                break;
            case 12:
                if (record.photometric == 2)
                    loadFlags = 6;
                loadRaw = &RawDecoder::bitpacked_load_raw;
                break;
            // 14-bit samples are read as whole 16-bit words, with the flags gathered above
            // cleared.
            case 14:
                loadFlags = 0;
                loadRaw = &RawDecoder::unpacked16_load_raw;
                break;
            case 16:
                loadRaw = &RawDecoder::unpacked16_load_raw;
                break;
            default:
                break;
            }
        }
    }
    // DNG files are exempt, since they may hold full-colour or 8-bit raw data. For others, three
    // samples per pixel or 8-bit depth points to a finished picture, apart from the listed depths,
    // compression, makes and `model2` text.
    if (!dngVersion && raw >= 0) {
        const TiffIfd& record = tiffIfds[raw];
        if ((samplesPerPixel == 3 && record.bytes && bitsPerSample != 14 && bitsPerSample != 2048
             && compression != 32770)
            || (bitsPerSample == 8 && !std::strstr(make, "KODAK") && !std::strstr(make, "Kodak")
                && !std::strstr(model2, "DEBUG RAW")))
            notRaw(QStringLiteral("its largest picture, %1 x %2 pixels of %3 samples of %4 bits, is a finished "
                                  "picture, not camera raw data")
                       .arg(rawWidth)
                       .arg(rawHeight)
                       .arg(samplesPerPixel)
                       .arg(bitsPerSample));
    }
}

} // namespace Vesk
