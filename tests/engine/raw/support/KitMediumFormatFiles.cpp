/*
 * Builds small raw files in several container formats, each returned with the samples a decoder
 * should produce from it. Each builder makes its frame from an arithmetic pattern, codes it, wraps
 * it in a container and fills a KitFile. Where decoding alters the samples, by a curve, lost low
 * bits or filled holes, `expected` is put through the same change. The byte helpers differ in use:
 * BigEndianBytes and putLittle write at given offsets, while LittleEndianBytes appends, so there
 * the order of calls is the file's layout. foveonSdFile and foveonDpFile share one container
 * writer.
 */
#include "KitMediumFormatFiles.h"

#include "LosslessJpegEncoder.h"
#include "RawBitWriter.h"
#include "SmalEncoder.h"
#include "TiffWriter.h"

#include <algorithm>

#include <cstring>

namespace RawTestKit {

namespace {

// Big-endian bytes placed at chosen offsets.
struct BigEndianBytes {
    std::vector<std::uint8_t> v;
    // Writing past the end fills the gap with zeros, so the blocks of a file can be placed in any
    // order; the buffer never shrinks.
    void grow(std::size_t end)
    {
        if (v.size() < end)
            v.resize(end, 0);
    }
    void u16(std::size_t at, unsigned value)
    {
        grow(at + 2);
        v[at] = static_cast<std::uint8_t>(value >> 8);
        v[at + 1] = static_cast<std::uint8_t>(value);
    }
    void u32(std::size_t at, std::uint32_t value)
    {
        u16(at, value >> 16);
        u16(at + 2, value & 0xFFFF);
    }
    // The float's bit pattern is written as it stands in memory, as a 32-bit word: 100.0f gives
    // the bytes 42 C8 00 00.
    void f32(std::size_t at, float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(at, bits);
    }
    void put(std::size_t at, const std::vector<std::uint8_t>& bytes)
    {
        grow(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

// Over the 32 x 24 frame the values stay between 1000 and 11720, so adding the curve's 100 cannot
// overflow 16 bits.
std::uint16_t phaseOneSample(int row, int column)
{
    return static_cast<std::uint16_t>(1000 + 97 * column + 331 * row + ((row + column) % 3) * 50);
}

} // namespace

// The file is laid out at fixed places: header at 0, directory at 0x40 with entries from 0x48,
// calibration block at 0x400 and pixel data at 0x800. Even twelve entries end at 0x108, well
// before the calibration block. `compressed` chooses between the two pixel codings and adds the
// table of row offsets.
KitFile phaseOneFile(bool compressed)
{
    const int W = 32, H = 24;
    const unsigned keyA = 0x1357, keyB = 0x2468;
    KitFile kit;
    kit.rawWidth = W;
    kit.rawHeight = H;
    BigEndianBytes f;
    f.put(0, {'M', 'M', 'M', 'M'});
    f.u32(4, 0x52617700);
    f.u32(8, 0x40);     // directory

    // Calibration block at 0x400: a defective pixel (type 129) at column 9,
    // row 7, and a whole-frame curve that adds 100 (record 0x41A).
    const std::size_t meta = 0x400;
    f.u16(meta, 0x4D4D);
    // The word at meta + 8 says where the record count lies. The records follow 8 bytes after it,
    // 12 bytes each: type, length and offset, with offsets counted from the start of the block,
    // not of the file.
    f.u32(meta + 8, 16);
    f.u32(meta + 16, 2);
    f.u32(meta + 24, 0x400);
    f.u32(meta + 28, 8);
    f.u32(meta + 32, 0x100);
    f.u32(meta + 36, 0x41A);
    f.u32(meta + 40, 16);
    f.u32(meta + 44, 0x120);
    f.u16(meta + 0x100, 9);
    f.u16(meta + 0x102, 7);
    f.u16(meta + 0x104, 129);
    f.f32(meta + 0x120, 100.0f);
    const std::size_t metaLength = 0x140;

    const std::size_t data = 0x800;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(W) * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            words[static_cast<std::size_t>(r) * W + c] = phaseOneSample(r, c);
    std::size_t strips = 0;
    if (!compressed) {
        // Format 1: the loader undoes w0 = (x & 0x5555) | (y & 0xAAAA),
        // w1 = (y & 0x5555) | (x & 0xAAAA) with x = w0 ^ a, y = w1 ^ b.
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
            const unsigned w0 = words[i], w1 = words[i + 1];
            // The pair trades its odd-numbered bits before the keys are applied. The first two
            // samples, 0x03E8 and 0x047B, give x = 0x016A and y = 0x06F9, stored as 0x123D and
            // 0x2291.
            const unsigned x = (w0 & 0x5555) | (w1 & 0xAAAA);
            const unsigned y = (w1 & 0x5555) | (w0 & 0xAAAA);
            f.u16(data + 2 * i, x ^ keyA);
            f.u16(data + 2 * i + 2, y ^ keyB);
        }
    } else {
        // Every group of eight columns gives both parities the 14-bit length
        // (five zeros, then 0: the ninth table entry): 16-bit literals.
        // Samples are stored divided by 4, which the loader multiplies back.
        strips = data + words.size() * 4 + 64;
        // A row takes 6 bytes of lengths and 64 of literals, 72 after padding and 80 with its zero
        // tail. All 24 rows need 1920 bytes and so end before the offset table, which begins 3136
        // bytes into the data.
        std::size_t at = data;
        for (int r = 0; r < H; ++r) {
            // Row offsets count from the start of the pixel data.
            f.u32(strips + 4 * static_cast<std::size_t>(r), static_cast<std::uint32_t>(at - data));
            RawBitWriter bits;
            for (int c = 0; c < W; ++c) {
                if ((c & 7) == 0) {
                    bits.put(0, 6);
                    bits.put(0, 6);
                }
                bits.put(words[static_cast<std::size_t>(r) * W + c] / 4, 16);
            }
            bits.flushWithZeros();
            std::vector<std::uint8_t> row = bits.bytes();
            while (row.size() % 4)
                row.push_back(0);
            row.insert(row.end(), 8, 0);
            f.put(at, row);
            at += row.size();
        }
        // Storing a quarter of each sample loses its low two bits, so the expected value loses
        // them too: 1147 is stored as 286 and comes back as 1144.
        for (std::uint16_t& w : words)
            w = static_cast<std::uint16_t>(w / 4 * 4);
    }

    struct Entry {
        std::uint32_t tag, length, value;
    };
    // The values of 0x10F, 0x110 and 0x21C are offsets from the start of the file. 0x112 carries
    // both keys in one word, keyA in the upper half.
    std::vector<Entry> entries = {
        {0x100, 4, 0},
        {0x108, 4, static_cast<std::uint32_t>(W)},
        {0x109, 4, static_cast<std::uint32_t>(H)},
        {0x10A, 4, 0},
        {0x10B, 4, 0},
        {0x10C, 4, static_cast<std::uint32_t>(W)},
        {0x10D, 4, static_cast<std::uint32_t>(H)},
        {0x10E, 4, compressed ? 3u : 1u},
        {0x10F, 4, static_cast<std::uint32_t>(data)},
        {0x110, static_cast<std::uint32_t>(metaLength), static_cast<std::uint32_t>(meta)},
        {0x112, 4, keyA << 16 | keyB},
    };
    if (compressed)
        entries.push_back({0x21C, 4, static_cast<std::uint32_t>(strips)});
    f.u32(0x40, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries are 16 bytes each and begin 8 bytes after the count at 0x40.
        const std::size_t e = 0x48 + 16 * i;
        f.u32(e, entries[i].tag);
        f.u32(e + 4, 4);
        f.u32(e + 8, entries[i].length);
        f.u32(e + 12, entries[i].value);
    }
    f.grow(f.v.size() + 64);

    // What the calibration pass leaves: the defect rebuilt from its
    // neighbours is checked by the tests on its own; here every sample gets
    // the curve's 100.
    kit.expected = words;
    for (std::uint16_t& w : kit.expected)
        w = static_cast<std::uint16_t>(w + 100);
    kit.bytes = f.v;
    return kit;
}

namespace {

// Grows only at its end, so v.size() is the offset of whatever is written next; the container
// writer relies on this to note where its sections start.
struct LittleEndianBytes {
    std::vector<std::uint8_t> v;
    void u16(unsigned value)
    {
        v.push_back(static_cast<std::uint8_t>(value));
        v.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void text(const char* t)
    {
        while (*t)
            v.push_back(static_cast<std::uint8_t>(*t++));
    }
    void padTo(std::size_t size)
    {
        if (v.size() < size)
            v.resize(size, 0);
    }
};

// The leaf index of pixel (r, c), colour k: any of the sixteen.
int foveonLeaf(int r, int c, int k)
{
    return (r * 5 + c * 3 + k * 7 + (r * c) % 4) % 16;
}

// A Foveon file with a maker and model in its property section and one image
// section of `kind`, its payload following the section's 28-byte header.
std::vector<std::uint8_t> foveonContainer(const char* model, std::uint32_t kind, int width, int height,
                                          const std::vector<std::uint8_t>& payload)
{
    LittleEndianBytes f;
    f.text("FOVb");
    f.padTo(0x40);
    const std::size_t prop = f.v.size();
    const char* texts[4] = {"CAMMANUF", "SIGMA", "CAMMODEL", model};
    f.text("SECP");
    f.u32(0);
    f.u32(2);
    f.u32(0);
    f.u32(0);
    f.u32(0);
    // Text offsets count 16-bit characters, not bytes, from the end of this offset list, with one
    // closing zero per text. The first three texts have 8, 5 and 8 characters, so the offsets are
    // 0, 9, 15 and 24.
    std::uint32_t at = 0;
    for (const char* t : texts) {
        f.u32(at);
        at += static_cast<std::uint32_t>(std::strlen(t)) + 1;
    }
    for (const char* t : texts) {
        for (const char* c = t; *c; ++c)
            f.u16(static_cast<unsigned char>(*c));
        f.u16(0);
    }
    const std::size_t propLength = f.v.size() - prop;
    // Rounds up to the next multiple of 16, where the image section then starts.
    f.padTo((f.v.size() + 15) / 16 * 16);

    const std::size_t image = f.v.size();
    f.text("SECI");
    f.u32(0);
    f.u32(0);
    f.u32(kind);
    f.u32(static_cast<std::uint32_t>(width));
    f.u32(static_cast<std::uint32_t>(height));
    f.u32(0);
    f.v.insert(f.v.end(), payload.begin(), payload.end());
    // These zeros are added before the length is taken, so they count as part of the image
    // section.
    f.padTo(f.v.size() + 64);
    const std::size_t imageLength = f.v.size() - image;

    const std::size_t directory = f.v.size();
    f.text("SECd");
    f.u32(0);
    f.u32(2);
    f.u32(static_cast<std::uint32_t>(prop));
    f.u32(static_cast<std::uint32_t>(propLength));
    f.text("PROP");
    f.u32(static_cast<std::uint32_t>(image));
    f.u32(static_cast<std::uint32_t>(imageLength));
    f.text("IMAG");
    // The file's last four bytes locate the directory, which means nothing may follow them.
    f.u32(static_cast<std::uint32_t>(directory));
    return f.v;
}

} // namespace

KitFile foveonSdFile(bool packed)
{
    // 26 columns of three 4-bit codes: 312 bits a row, so a row never ends
    // on a word boundary (where the loader would skip a word).
    const int W = 26, H = 22;
    KitFile kit;
    kit.rawWidth = W;
    kit.rawHeight = H;
    // The sixteen steps run from -185 to 370 in units of 37; a leaf index selects one of them.
    std::int16_t differences[16];
    for (int i = 0; i < 16; ++i)
        differences[i] = static_cast<std::int16_t>((i - 5) * 37);

    LittleEndianBytes f;
    for (int i = 0; i < 1024; ++i)
        f.u16(static_cast<std::uint16_t>(i < 16 ? differences[i] : 0));
    // In the unpacked form a second table follows: each word holds a code's length in its top five
    // bits and the code in its low ones. Code 5 is 0x20000005, and each code equals its leaf
    // index.
    if (!packed) {
        // Codes 0..15 of length 4; the other entries (length 0) never match.
        for (int i = 0; i < 1024; ++i)
            f.u32(i < 16 ? (4u << 27 | static_cast<unsigned>(i)) : 0u);
    }
    kit.expected.assign(static_cast<std::size_t>(W) * H * 3, 0);
    for (int r = 0; r < H; ++r) {
        // Sums restart at 0 in every row. In the unpacked form each row also starts on a new
        // 32-bit word, its 39 bytes being padded to 40.
        int predictor[3] = {0, 0, 0};
        RawBitWriter bits;
        for (int c = 0; c < W; ++c) {
            // The packed form puts the three indices in 10-bit fields, the first colour highest.
            // The first pixel has 0, 7 and 14, so its word is 14 + 7 * 1024 = 7182.
            const int leaf[3] = {foveonLeaf(r, c, 0), foveonLeaf(r, c, 1), foveonLeaf(r, c, 2)};
            if (packed)
                f.u32(static_cast<std::uint32_t>(leaf[2] | leaf[1] << 10 | leaf[0] << 20));
            for (int k = 0; k < 3; ++k) {
                if (!packed)
                    bits.put(static_cast<std::uint32_t>(leaf[k]), 4);
                // The running sum is signed but kept as 16 bits, so a negative one wraps: the
                // first pixel's -185 is expected as 65351.
                predictor[k] += differences[leaf[k]];
                kit.expected[(static_cast<std::size_t>(r) * W + c) * 3 + k] = static_cast<std::uint16_t>(predictor[k]);
            }
        }
        if (!packed) {
            // Most significant bit first within 32-bit words, whose bytes
            // are read most significant first too.
            bits.flushWithZeros();
            std::vector<std::uint8_t> row = bits.bytes();
            while (row.size() % 4)
                row.push_back(0);
            f.v.insert(f.v.end(), row.begin(), row.end());
        }
    }
    kit.bytes = foveonContainer("SD9", packed ? 5 : 6, W, H, f.v);
    return kit;
}

namespace {

// Difference categories 0..12 as prefix codes of 2 to 8 bits.
struct DpCode {
    int length;
    unsigned bits;
};
// No code is the beginning of another: after the first two, each pair of codes has one more
// leading 1 than the pair before. foveonDpFile writes this same table into the file, so coder and
// file cannot disagree.
const DpCode kDpCodes[13] = {{2, 0x0},  {2, 0x1},  {3, 0x4},  {3, 0x5},  {4, 0xC},  {4, 0xD},  {5, 0x1C},
                             {5, 0x1D}, {6, 0x3C}, {6, 0x3D}, {7, 0x7C}, {7, 0x7D}, {8, 0xFC}};

// Writes a category, the number of bits in the difference's magnitude, and then that many bits.
// Negative values are shifted up by 2^category - 1: 5 is category 3 and bits 101, -5 is category 3
// and bits 010. A difference of 0 has no extra bits. The magnitude must stay below 4096, as the
// table ends at category 12.
void putDifference(RawBitWriter& bits, int diff)
{
    int category = 0;
    while ((diff < 0 ? -diff : diff) >= (1 << category))
        ++category;
    bits.put(kDpCodes[category].bits, kDpCodes[category].length);
    if (category)
        bits.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << category) - 1 : diff), category);
}

} // namespace

KitFile foveonDpFile()
{
    const int W = 24, H = 22;
    KitFile kit;
    kit.rawWidth = W;
    kit.rawHeight = H;
    kit.expected.assign(static_cast<std::size_t>(W) * H * 3, 0);
    std::vector<std::uint8_t> planes[3];
    for (int c = 0; c < 3; ++c) {
        RawBitWriter bits;
        // The first two columns are predicted from the row two above, the same column, starting at
        // 512; all others from the sample two columns to the left. Each colour plane is coded on
        // its own with fresh predictors.
        long vertical[2][2] = {{512, 512}, {512, 512}};
        long horizontal[2] = {0, 0};
        for (int r = 0; r < H; ++r) {
            for (int col = 0; col < W; ++col) {
                const long sample = 300 + 40 * c + 23 * col + 17 * r + ((r * 7 + col * 3 + c) % 9) * 150;
                kit.expected[(static_cast<std::size_t>(r) * W + col) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint16_t>(sample);
                // This must be a reference: assigning the sample through it updates the vertical
                // predictor in the first two columns. `horizontal` is then set as well, because
                // columns 2 and 3 are predicted from columns 0 and 1.
                long& predictor = col < 2 ? vertical[r & 1][col] : horizontal[col & 1];
                putDifference(bits, static_cast<int>(sample - predictor));
                predictor = sample;
                horizontal[col & 1] = sample;
            }
        }
        bits.flushWithZeros();
        planes[c] = bits.bytes();
        planes[c].resize(planes[c].size() + 8, 0);
    }
    std::vector<std::uint8_t> payload(8, 0);
    // Codes are stored as a length and a byte with the code at its top: length 3 and bits 101
    // become 3 and 0xA0. A pair of zeros ends the list.
    for (const DpCode& code : kDpCodes) {
        payload.push_back(static_cast<std::uint8_t>(code.length));
        payload.push_back(static_cast<std::uint8_t>(code.bits << (8 - code.length)));
    }
    payload.push_back(0);
    payload.push_back(0);
    for (const auto& plane : planes)
        for (int b = 0; b < 4; ++b)
            payload.push_back(static_cast<std::uint8_t>(plane.size() >> (8 * b)));
    // The fields so far fill exactly 48 bytes: 8 of zeros, 26 of codes, 2 to end them and 12 of
    // plane sizes.
    std::size_t at = 48;
    for (const auto& plane : planes) {
        payload.resize(at, 0);
        payload.insert(payload.end(), plane.begin(), plane.end());
        // Only the planes' sizes are stored, not their offsets, so each plane must start at the
        // next multiple of 16. A plane of 100 bytes at 48 puts the following one at 160.
        at = (at + plane.size() + 15) / 16 * 16;
    }
    kit.bytes = foveonContainer("DP2", 30, W, H, payload);
    return kit;
}

namespace {

// Overwrites bytes in place and extends the buffer with zeros only when the value reaches past its
// end.
void putLittle(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value, int size)
{
    if (v.size() < at + static_cast<std::size_t>(size))
        v.resize(at + static_cast<std::size_t>(size), 0);
    for (int b = 0; b < size; ++b)
        v[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Leaves out the smallest and the largest and halves the sum of the other two, rounding down: 10,
// 20, 31 and 90 give 51 >> 1 = 25.
int smalMedian4(int a, int b, int c, int d)
{
    return (a + b + c + d - std::min(std::min(a, b), std::min(c, d)) - std::max(std::max(a, b), std::max(c, d))) >> 1;
}

} // namespace

// Version 6 stores the frame as one segment; any other value takes the layout of two segments
// divided at row 12, and hole rows are asked for only with 9. `expected` then repeats the reader's
// filling of those holes.
KitFile smalFile(int version)
{
    const int W = 32, H = 24;
    KitFile kit;
    kit.rawWidth = W;
    kit.rawHeight = H;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(W) * H);
    // Some sums pass 255 and wrap in the cast. That does no harm, since the coded data and
    // `expected` both come from the wrapped frame.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            frame[static_cast<std::size_t>(r) * W + c] =
                static_cast<std::uint8_t>(60 + 3 * c + 2 * r + ((r * 5 + c * 3) % 7) * 9 + ((c / 8 + r / 6) % 2) * 70);
    const unsigned holes = version == 9 ? 0x01 : 0;
    std::vector<std::uint8_t> bytes;
    if (version == 6) {
        const std::vector<std::uint8_t> segment = encodeSmalSegment(frame, W, H, 0, W * H, 0);
        // An empty segment counts as a failed encoding, and the caller gets a default KitFile.
        if (segment.empty())
            return {};
        bytes.assign(32, 0);
        bytes[2] = 6;
        putLittle(bytes, 12, H, 2);
        putLittle(bytes, 14, W, 2);
        putLittle(bytes, 16, 32, 2);
        bytes.insert(bytes.end(), segment.begin(), segment.end());
        // The header holds the size of the whole file, so it is written after the segment has been
        // added.
        putLittle(bytes, 8, static_cast<std::uint32_t>(bytes.size()), 4);
    } else {
        const std::int64_t split = 12 * W;
        const std::vector<std::uint8_t> first = encodeSmalSegment(frame, W, H, 0, split, holes);
        const std::vector<std::uint8_t> second = encodeSmalSegment(frame, W, H, split, W * H, holes);
        if (first.empty() || second.empty())
            return {};
        const std::uint32_t data = 128;
        bytes.assign(data, 0);
        bytes[2] = 9;
        putLittle(bytes, 7, data, 4);
        putLittle(bytes, 11, H, 2);
        putLittle(bytes, 13, W, 2);
        putLittle(bytes, 67, 96, 4);
        bytes[71] = 2;
        bytes[78] = static_cast<std::uint8_t>(holes);
        putLittle(bytes, 88, static_cast<std::uint32_t>(first.size() + second.size()), 4);
        // The segment table at byte 96 has 8 bytes per segment: its first sample, then its offset
        // from the start of the data. The second segment begins at sample 384, right behind the
        // bytes of the first.
        putLittle(bytes, 96, 0, 4);
        putLittle(bytes, 100, 0, 4);
        putLittle(bytes, 104, static_cast<std::uint32_t>(split), 4);
        putLittle(bytes, 108, static_cast<std::uint32_t>(first.size()), 4);
        bytes.insert(bytes.end(), first.begin(), first.end());
        bytes.insert(bytes.end(), second.begin(), second.end());
        putLittle(bytes, 3, static_cast<std::uint32_t>(bytes.size()), 4);
    }
    kit.bytes = bytes;

    // The samples the reader passes over in a hole row stay 0; the rows from
    // 2 to the height less 2 are then filled from their neighbours.
    kit.expected.assign(frame.begin(), frame.end());
    auto at = [&](int r, int c) -> std::uint16_t& { return kit.expected[static_cast<std::size_t>(r) * W + c]; };
    // All hole rows are cleared before any is filled, because filling reads rows above and below
    // that may be hole rows themselves.
    for (int r = 0; r < H; ++r) {
        if (!isSmalHoleRow(r, H, holes))
            continue;
        for (int c = 0; c < W; ++c)
            if (c % 4 == 1 || c % 4 == 2)
                at(r, c) = 0;
    }
    for (int r = 2; r < H - 2; ++r) {
        if (!isSmalHoleRow(r, H, holes))
            continue;
        // These columns take the median of their four diagonal neighbours. This loop comes first,
        // so each row's columns 1, 5, 9 and so on are done before its columns 2, 6, 10.
        for (int c = 1; c < W - 1; c += 4)
            at(r, c) = static_cast<std::uint16_t>(
                smalMedian4(at(r - 1, c - 1), at(r - 1, c + 1), at(r + 1, c - 1), at(r + 1, c + 1)));
        for (int c = 2; c < W - 2; c += 4) {
            // The samples two rows away are of use only if those rows were stored in full;
            // otherwise the mean of the two known samples in the same row stands in. Column 30
            // keeps its 0, as its right neighbour would lie outside the frame.
            if (isSmalHoleRow(r - 2, H, holes) || isSmalHoleRow(r + 2, H, holes))
                at(r, c) = static_cast<std::uint16_t>((at(r, c - 2) + at(r, c + 2)) >> 1);
            else
                at(r, c) = static_cast<std::uint16_t>(
                    smalMedian4(at(r, c - 2), at(r, c + 2), at(r - 2, c), at(r + 2, c)));
        }
    }
    return kit;
}

// Takes the JPEG header from one encoder and writes the scan by hand, because the scan's order of
// bits and bytes differs from ordinary JPEG.
KitFile hasselbladFile()
{
    const int W = 32, H = 24;
    KitFile kit;
    kit.rawWidth = W;
    kit.rawHeight = H;
    kit.expected.resize(static_cast<std::size_t>(W) * H);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            kit.expected[static_cast<std::size_t>(r) * W + c] =
                static_cast<std::uint16_t>(0x8000 - 2500 + 131 * c + 97 * r + ((r * 3 + c * 5) % 11) * 300);

    // The frame header only: its size is what identification reads.
    LjpegEncodeOptions options;
    options.precision = 16;
    // The zeros only serve to get a valid header for this frame size; everything from the "scan"
    // segment on is dropped and replaced by the bits coded below.
    const LjpegStream stream = encodeLosslessJpeg(std::vector<std::uint16_t>(static_cast<std::size_t>(W) * H, 0), W, H,
                                                  options);
    std::size_t scan = 0;
    for (const auto& segment : stream.segments)
        if (segment.name == "scan")
            scan = segment.begin;
    std::vector<std::uint8_t> data(stream.bytes.begin(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(scan));

    const HuffmanCode code = HuffmanCode::losslessDefault();
    auto category = [](int diff) {
        int length = 0;
        while ((diff < 0 ? -diff : diff) >= (1 << length))
            ++length;
        return static_cast<std::uint8_t>(length);
    };
    RawBitWriter bits;
    for (int r = 0; r < H; ++r) {
        // Even and odd columns each have their own predictor, and both restart at 0x8000 in every
        // row.
        int predictor[2] = {0x8000, 0x8000};
        for (int c = 0; c < W; c += 2) {
            int diff[2];
            for (int i = 0; i < 2; ++i) {
                const int sample = kit.expected[static_cast<std::size_t>(r) * W + c + i];
                diff[i] = sample - predictor[i];
                predictor[i] = sample;
            }
            // Both category codes of a pair come first, then both sets of extra bits. The first
            // pair differs by -2500 and -869, so categories 12 and 10 are followed by 1595 in 12
            // bits and 154 in 10.
            for (int d : diff)
                bits.put(code.code(category(d)), code.length(category(d)));
            for (int d : diff)
                if (const int length = category(d))
                    bits.put(static_cast<std::uint32_t>(d < 0 ? d + (1 << length) - 1 : d), length);
        }
    }
    bits.flushWithZeros();
    // The back's reader takes 32-bit little-endian words.
    std::vector<std::uint8_t> words = bits.bytes();
    // The length must be a multiple of 4 for the swaps below to stay in range: 5 bytes become 8,
    // plus 16 of zeros.
    words.resize((words.size() + 3) / 4 * 4 + 16, 0);
    for (std::size_t i = 0; i < words.size(); i += 4) {
        // Reversing the four bytes lets a little-endian read give back the word with its first
        // written bit on top.
        std::swap(words[i], words[i + 3]);
        std::swap(words[i + 1], words[i + 2]);
    }
    data.insert(data.end(), words.begin(), words.end());

    TiffWriter tiff;
    const int ifd = tiff.addIfd();
    tiff.addAscii(ifd, 271, "Hasselblad");
    tiff.addAscii(ifd, 272, "H3D Kit");
    tiff.addShort(ifd, 259, {7});
    tiff.addData(ifd, 273, 279, data);
    kit.bytes = tiff.build();
    return kit;
}

} // namespace RawTestKit
