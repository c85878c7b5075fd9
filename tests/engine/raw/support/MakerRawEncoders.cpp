/*
 * Turns chosen samples or differences into the packed codes of several camera makers, so that a
 * decoder can be checked against known values. Each encoder stands alone, though some share
 * differenceCategory for the size of a difference and putDifference for its code and bits.
 * TreeSource supplies Huffman codes as counts per length, and encodeNikonData takes differences in
 * the row order alternatingDifferences produces. Several encoders mirror the reader's prediction
 * state and throw when a value cannot be coded exactly, rather than storing a near one.
 */
#include "MakerRawEncoders.h"

#include <stdexcept>

namespace RawTestKit {

// Counts the bits of the magnitude: 0 gives 0, 1 gives 1, -5 gives 3 and 255 gives 8.
int differenceCategory(int diff)
{
    int magnitude = diff < 0 ? -diff : diff;
    int category = 0;
    while (magnitude) {
        ++category;
        magnitude >>= 1;
    }
    return category;
}

// Writes the category's code, then that many bits. A negative difference is stored as diff +
// 2^category - 1, so its top bit is clear: -5 becomes 2, written 010. A category without a code
// throws before anything is written.
void putDifference(RawBitWriter& writer, const HuffmanCode& code, int diff)
{
    const int category = differenceCategory(diff);
    const auto symbol = static_cast<std::uint8_t>(category);
    if (code.length(symbol) == 0)
        throw std::invalid_argument("no code for this difference");
    writer.put(code.code(symbol), code.length(symbol));
    if (category)
        writer.put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << category) - 1), category);
}

// Entry n of counts says how many codes have n + 1 bits, so counts of 0, 1, 5 give the lengths 2,
// 3, 3, 3, 3, 3. They are paired with the symbols in order; symbols past the last length are
// dropped, and there must be at least as many symbols as lengths.
HuffmanCode TreeSource::code() const
{
    std::vector<int> lengths;
    for (int n = 0; n < 16; ++n) {
        for (int k = 0; k < counts[static_cast<std::size_t>(n)]; ++k)
            lengths.push_back(n + 1);
    }
    std::vector<std::uint8_t> used(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(lengths.size()));
    return HuffmanCode(lengths, used);
}

// Predicts each sample from the one two columns back, so the two colours of a row never mix. The
// first two columns have no such neighbour and use the value two rows up, with `vertical` seeding
// rows 0 and 1. If vertical[0] is 100 and row 0 starts 110, x, 115, columns 0 and 2 give 10 and 5,
// and row 2 then starts from 110.
std::vector<int> alternatingDifferences(const std::vector<int>& values, int width, int height, const int vertical[4])
{
    int v[2][2] = {{vertical[0], vertical[1]}, {vertical[2], vertical[3]}};
    std::vector<int> diffs;
    for (int row = 0; row < height; ++row) {
        int h[2] = {};
        for (int col = 0; col < width; ++col) {
            const int value = values[static_cast<std::size_t>(row * width + col)];
            // A reference, so that the assignment below updates whichever predictor was used. The
            // difference has to be taken before that.
            int& pred = col < 2 ? v[row & 1][col] : h[col & 1];
            diffs.push_back(value - pred);
            pred = value;
            // Columns 0 and 1 only updated the vertical predictor; this starts the horizontal
            // chain that columns 2 and 3 read.
            h[col & 1] = value;
        }
    }
    return diffs;
}

std::vector<std::uint8_t> encodeNikonData(const std::vector<int>& diffs, int width,
                                          const std::vector<const TreeSource*>& treeOfRow)
{
    RawBitWriter writer;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        // The tree is chosen by row, so treeOfRow needs an entry for each row, and the code may
        // change partway down the frame.
        const TreeSource& tree = *treeOfRow[i / static_cast<std::size_t>(width)];
        const HuffmanCode code = tree.code();
        const int diff = diffs[i];
        bool done = false;
        for (std::size_t s = 0; s < tree.symbols.size() && !done; ++s) {
            const std::uint8_t symbol = tree.symbols[s];
            if (code.length(symbol) == 0)
                continue;
            // A symbol's low four bits give the length of the difference and its high four bits
            // how many low bits are left out. The first symbol in the tree that reproduces the
            // difference exactly is used.
            const int length = symbol & 15;
            const int shift = symbol >> 4;
            if (shift == 0) {
                if (differenceCategory(diff) != length)
                    continue;
                writer.put(code.code(symbol), code.length(symbol));
                if (length)
                    writer.put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << length) - 1), length);
                done = true;
            } else {
                // Decoded: ((plain * 2 + 1) << shift) >> 1, less 2^length
                // when its top bit is clear.
                const int stored = diff > 0 ? diff : diff + (1 << length);
                if (stored < 0 || stored >= (1 << length))
                    continue;
                // The top bit carries the sign. With length 5, a difference of 5 would be stored
                // as 5 with that bit clear and come back as 5 - 32 = -27, so the symbol is
                // rejected.
                if ((diff > 0) != (stored >= (1 << (length - 1))))
                    continue;
                const int unit = 1 << (shift - 1);
                // The reader puts a 1 and then zeros in place of the dropped bits, so only such
                // values survive. For length 5 and shift 2, 22 is 10110: it ends in 10, is sent as
                // 101, and returns as (11 << 2) >> 1 = 22.
                if (stored % unit != 0 || ((stored / unit) & 1) == 0)
                    continue;
                writer.put(code.code(symbol), code.length(symbol));
                writer.put(static_cast<std::uint32_t>(stored >> shift), length - shift);
                done = true;
            }
        }
        if (!done)
            throw std::invalid_argument("difference not representable in this tree");
    }
    writer.flushWithZeros();
    std::vector<std::uint8_t> bytes = writer.bytes();
    // The zeros leave room for a reader that fetches beyond the last code.
    bytes.insert(bytes.end(), 8, 0);
    return bytes;
}

// Lays out a 16-bit count field, 12 zero bytes, one 16-bit code per symbol and one length byte per
// symbol. Thirteen symbols take 2 + 12 + 26 + 13 = 53 bytes. Symbols from 0 up to symbolCount must
// all have codes, and the byte order affects only the 16-bit fields.
std::vector<std::uint8_t> pentaxCodeTable(const HuffmanCode& code, int symbolCount, bool bigEndian)
{
    std::vector<std::uint8_t> bytes;
    auto put16 = [&](unsigned v) {
        if (bigEndian) {
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            bytes.push_back(static_cast<std::uint8_t>(v));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(v));
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    put16(static_cast<unsigned>(symbolCount + 4));
    bytes.insert(bytes.end(), 12, 0);
    for (int s = 0; s < symbolCount; ++s) {
        const int length = code.length(static_cast<std::uint8_t>(s));
        if (length == 0 || length > 12)
            throw std::invalid_argument("Pentax codes are 1 to 12 bits");
        // Codes are aligned to the top of 12 bits: the 3-bit code 101 is stored as 0xA00.
        put16(code.code(static_cast<std::uint8_t>(s)) << (12 - length));
    }
    for (int s = 0; s < symbolCount; ++s)
        bytes.push_back(static_cast<std::uint8_t>(code.length(static_cast<std::uint8_t>(s))));
    return bytes;
}

// Takes running sums, not differences: each target is coded as its change from the previous one,
// starting at 0. Changes must stay within 17 bits, the largest category in the table.
std::vector<std::uint8_t> encodeArw1(const std::vector<int>& sumsInVisitOrder)
{
    static const std::uint16_t kCodes[18] = {0xF11, 0xF10, 0xE0F, 0xD0E, 0xC0D, 0xB0C, 0xA0B, 0x90A, 0x809,
                                             0x708, 0x607, 0x506, 0x405, 0x304, 0x303, 0x300, 0x202, 0x201};
    std::uint32_t codeOf[18] = {};
    int lengthOf[18] = {};
    std::uint32_t start = 0;
    for (const std::uint16_t entry : kCodes) {
        const int length = entry >> 8;
        // Each entry holds a length in its high byte and a category in its low byte. Codes are
        // handed out in table order from a 15-bit space, so the order matters: the first two
        // entries get 0 and 1 in 15 bits, and the third starts at 2, which is 1 in 14 bits. The
        // lengths fill the space exactly.
        codeOf[entry & 0xFF] = start >> (15 - length);
        lengthOf[entry & 0xFF] = length;
        start += 32768u >> length;
    }
    RawBitWriter writer;
    int sum = 0;
    for (const int target : sumsInVisitOrder) {
        const int diff = target - sum;
        const int category = differenceCategory(diff);
        writer.put(codeOf[category], lengthOf[category]);
        if (category)
            writer.put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << category) - 1), category);
        sum = target;
    }
    writer.flushWithZeros();
    std::vector<std::uint8_t> bytes = writer.bytes();
    bytes.insert(bytes.end(), 8, 0);
    return bytes;
}

// Packs 16 values into 128 bits: two 11-bit extremes, their two 4-bit positions and 14 offsets of
// 7 bits from the minimum. imax and imin must differ, because a fifteenth offset would run past
// the block.
std::vector<std::uint8_t> encodeArw2Block(const std::vector<int>& values, int imax, int imin)
{
    const int max = values[static_cast<std::size_t>(imax)];
    const int min = values[static_cast<std::size_t>(imin)];
    int shift = 0;
    // Picks the smallest shift whose 7-bit offsets span the range: a range of 300 passes 128 and
    // 256 and stops at shift 2.
    while (shift < 4 && max - min >= (128 << shift))
        ++shift;
    std::vector<std::uint8_t> block(16, 0);
    auto putBits = [&](std::uint32_t value, int at, int count) {
        for (int k = 0; k < count; ++k) {
            // Fields fill each byte from its lowest bit and may cross into the next byte.
            if ((value >> k) & 1)
                block[static_cast<std::size_t>((at + k) >> 3)] |= static_cast<std::uint8_t>(1 << ((at + k) & 7));
        }
    };
    putBits(static_cast<std::uint32_t>(max), 0, 11);
    putBits(static_cast<std::uint32_t>(min), 11, 11);
    putBits(static_cast<std::uint32_t>(imax), 22, 4);
    putBits(static_cast<std::uint32_t>(imin), 26, 4);
    int bit = 30;
    for (int i = 0; i < 16; ++i) {
        if (i == imax || i == imin)
            continue;
        const int offset = values[static_cast<std::size_t>(i)] - min;
        // With shift 2 an offset of 20 is stored as 5, while 21 would lose a bit and throws.
        if (offset < 0 || offset % (1 << shift) != 0 || (offset >> shift) > 0x7F)
            throw std::invalid_argument("value not exact for the block's shift");
        putBits(static_cast<std::uint32_t>(offset >> shift), bit, 7);
        bit += 7;
    }
    return block;
}

namespace {

// Writes bits where the Panasonic reader takes them: a counter running down
// through 16 KB buffers, each read as 16-bit little-endian words at
// (counter / 8) xor 0x3FF0.
class PanasonicWriter {
public:
    // `split` is the point at which each 16 KB buffer is cut when written out; it must not exceed
    // 0x4000.
    explicit PanasonicWriter(unsigned split) : m_split(split) {}

    void put(unsigned value, int count)
    {
        // Zero means both not started and buffer full. Each sample block takes exactly 128 bits,
        // so the counter reaches zero between blocks and no field straddles two buffers.
        if (m_counter == 0) {
            flush();
            // One byte more than is output, so that byte + 1 below stays inside the buffer.
            m_buffer.assign(0x4001, 0);
        }
        m_counter = (m_counter - static_cast<unsigned>(count)) & 0x1FFFF;
        // The exclusive or reverses the order of the 16-byte groups but not of the bytes in them.
        // The first 8-bit field moves the counter to 0x1FFF8, which is byte 0x3FFF and lands at
        // 0x000F; the next goes to 0x000E.
        const unsigned byte = (m_counter >> 3) ^ 0x3FF0;
        for (int k = 0; k < count; ++k) {
            const unsigned bit = (m_counter & 7) + static_cast<unsigned>(k);
            if ((value >> k) & 1)
                m_buffer[byte + bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
        }
    }

    std::vector<std::uint8_t> finish()
    {
        flush();
        return m_out;
    }

private:
    void flush()
    {
        if (m_buffer.empty())
            return;
        // The part after the split goes out first, then the part before it. A buffer that is only
        // partly used is still written as a full 16 KB.
        m_out.insert(m_out.end(), m_buffer.begin() + m_split, m_buffer.begin() + 0x4000);
        m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + m_split);
        m_buffer.clear();
    }

    unsigned m_split;
    unsigned m_counter = 0;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint8_t> m_out;
};

// One predictor for each column parity. nonzero stays 0 until that parity has had a full 12-bit
// value, and until then no differences can be coded for it.
struct PanasonicState {
    int pred[2] = {};
    int nonzero[2] = {};
};

// The 8- (and 4-) bit fields that code `target` at block position i, or
// false when the state and shift cannot reach it.
bool panasonicFields(PanasonicState& state, int i, int shift, int target, std::vector<std::pair<unsigned, int>>& fields)
{
    int& p = state.pred[i & 1];
    if (state.nonzero[i & 1]) {
        // A zero byte means unchanged, which is why the offset below has to be above zero.
        if (target == p) {
            fields.push_back({0, 8});
            return true;
        }
        // Bytes 1 to 255 step up from a base below the predictor: at shift 0, with a predictor of
        // 200, the base is 72 and a target of 210 is sent as 138. When the base would be negative,
        // or at shift 4, only the predictor's low bits remain, so 1000 at shift 4 gives a base of
        // 8.
        int base = p - (0x80 << shift);
        if (base < 0 || shift == 4)
            base &= (1 << shift) - 1;
        const int offset = target - base;
        if (offset <= 0 || offset % (1 << shift) != 0 || (offset >> shift) > 255)
            return false;
        fields.push_back({static_cast<unsigned>(offset >> shift), 8});
        p = target;
        return true;
    }
    const int z = target >> 4;
    if (z > 255)
        return false;
    // Up to position 11 a zero high byte is not followed by the low four bits, so values 1 to 15
    // cannot be sent there. Positions 12 and 13 always carry them, which keeps the block at 128
    // bits.
    if (z == 0 && i <= 11) {
        if (target != p)
            return false;
        fields.push_back({0, 8});
        return true;
    }
    fields.push_back({static_cast<unsigned>(z), 8});
    fields.push_back({static_cast<unsigned>(target & 15), 4});
    state.nonzero[i & 1] = z;
    p = target;
    return true;
}

} // namespace

std::vector<std::uint8_t> encodePanasonic(const std::vector<int>& samples, unsigned split)
{
    if (samples.size() % 14 != 0)
        throw std::invalid_argument("Panasonic rows hold blocks of 14 samples");
    PanasonicWriter writer(split);
    static const int kShifts[4] = {0, 1, 2, 4};
    for (std::size_t block = 0; block < samples.size(); block += 14) {
        // Predictors start from zero in every block, so blocks can be decoded independently.
        PanasonicState state;
        int i = 0;
        while (i < 14) {
            // Only positions 0 and 1 come this way, always at shift 0. From position 2 on, the
            // loop advances in groups that start at 2, 5, 8 and 11.
            if (i % 3 != 2) {
                std::vector<std::pair<unsigned, int>> fields;
                if (!panasonicFields(state, i, 0, samples[block + static_cast<std::size_t>(i)], fields))
                    throw std::invalid_argument("Panasonic sample not representable");
                for (const auto& field : fields)
                    writer.put(field.first, field.second);
                ++i;
                continue;
            }
            // A shift code for positions i .. i + 2 (within the block).
            const int end = std::min(i + 3, 14);
            bool done = false;
            for (int code = 0; code < 4 && !done; ++code) {
                // The predictors change while a shift is tried, so each attempt works on a copy,
                // kept only if the whole group fits. Lower shifts are tried first.
                PanasonicState trial = state;
                std::vector<std::pair<unsigned, int>> fields{{static_cast<unsigned>(code), 2}};
                bool fits = true;
                for (int k = i; k < end && fits; ++k) {
                    if (k > i && k % 3 == 2)
                        break;
                    fits = panasonicFields(trial, k, kShifts[code], samples[block + static_cast<std::size_t>(k)], fields);
                }
                if (fits) {
                    for (const auto& field : fields)
                        writer.put(field.first, field.second);
                    state = trial;
                    done = true;
                }
            }
            if (!done)
                throw std::invalid_argument("Panasonic group not representable");
            i = end;
        }
    }
    return writer.finish();
}

// Codes strips of 32 rows that do not depend on each other, after a table of big-endian offsets.
// `base` is the position of that table in the file, so the offsets come out absolute.
std::vector<std::uint8_t> encodeKodak262(const std::vector<int>& values, int width, int height, std::uint32_t base)
{
    // One tree for each colour of the checkerboard. Both stop at category 9, so a prediction error
    // beyond 511 makes putDifference throw.
    const TreeSource trees[2] = {
        {{0, 1, 5, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{0, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    const HuffmanCode codes[2] = {trees[0].code(), trees[1].code()};
    // One more than the number of strips, since the last entry marks the end of the data: height
    // 64 gives 3 entries for 2 strips.
    const int strips = (height + 63) >> 5;
    std::vector<std::vector<std::uint8_t>> stripBytes;
    for (int first = 0; first < height; first += 32) {
        RawBitWriter writer;
        std::vector<int> pixel;
        for (int row = first; row < std::min(first + 32, height); ++row) {
            for (int col = 0; col < width; ++col) {
                const long i = static_cast<long>(pixel.size());
                const int chess = (row + col) & 1;
                // Indices count from the start of the strip, so a negative one lies above it. Even
                // squares average the two diagonal neighbours above, odd ones the samples two to
                // the left and two rows up. A missing neighbour is replaced by the other; with
                // neither, the sample two to the left serves, or 0 in the first two columns.
                long a = chess ? i - 2 : i - width - 1;
                long b = chess ? i - 2L * width : i - width + 1;
                if (col <= chess)
                    a = -1;
                if (a < 0)
                    a = b;
                if (b < 0)
                    b = a;
                if (a < 0 && col > 1)
                    a = b = i - 2;
                const int pred = a < 0 ? 0 : (pixel[static_cast<std::size_t>(a)] + pixel[static_cast<std::size_t>(b)]) >> 1;
                const int value = values[static_cast<std::size_t>(row * width + col)];
                putDifference(writer, codes[chess], value - pred);
                pixel.push_back(value);
            }
        }
        writer.flushWithZeros();
        stripBytes.push_back(writer.bytes());
        stripBytes.back().insert(stripBytes.back().end(), 8, 0);
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t at = base + static_cast<std::uint32_t>(strips) * 4;
    for (int s = 0; s < strips; ++s) {
        for (int k = 3; k >= 0; --k)
            bytes.push_back(static_cast<std::uint8_t>(at >> (8 * k)));
        if (s < static_cast<int>(stripBytes.size()))
            at += static_cast<std::uint32_t>(stripBytes[static_cast<std::size_t>(s)].size());
    }
    for (const auto& strip : stripBytes)
        bytes.insert(bytes.end(), strip.begin(), strip.end());
    return bytes;
}

std::vector<std::uint8_t> encodeKodak65000Differences(const std::vector<int>& values)
{
    // Rounds up to a multiple of four, so 5 values become 8 lengths; the added ones are zero and
    // take no data bits.
    const std::size_t m = (values.size() + 3) & ~std::size_t(3);
    std::vector<int> lengths(m, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        lengths[i] = differenceCategory(values[i]);
        if (lengths[i] > 12)
            throw std::invalid_argument("65000 differences hold 12 bits");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < m; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(lengths[i] | lengths[i + 1] << 4));
    // The reader takes 16 bits first when m mod 8 is 4, then 32 bits
    // whenever it holds fewer than the next length: that fixes the bytes
    // the block spans.
    int held = (m & 7) == 4 ? 16 : 0;
    // Four values of length 5 start with 16 bits held. Three leave 1, the fourth forces a 32-bit
    // load, and the data spans 2 + 4 = 6 bytes after the 2 length bytes.
    std::size_t total = held / 8;
    for (std::size_t i = 0; i < m; ++i) {
        if (held < lengths[i]) {
            held += 32;
            total += 4;
        }
        held -= lengths[i];
    }
    std::vector<std::uint8_t> bits(total * 8, 0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int length = lengths[i];
        const int v = values[i];
        // A zero value has length 0 and stores nothing.
        const std::uint32_t stored = static_cast<std::uint32_t>(v > 0 ? v : v + (1 << length) - 1);
        for (int k = 0; k < length; ++k)
            bits[at++] = static_cast<std::uint8_t>((stored >> k) & 1);
    }
    // Little-end-first bits in 16-bit words stored most significant byte first.
    for (std::size_t word = 0; word < total / 2; ++word) {
        unsigned value = 0;
        for (int k = 0; k < 16; ++k)
            value |= static_cast<unsigned>(bits[word * 16 + static_cast<std::size_t>(k)]) << k;
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::vector<std::uint8_t> encodeKodak65000Literal(const std::vector<int>& values, bool bigEndian)
{
    // The difference form never writes a length above 12, so a top nibble of 13 to 15 in the first
    // word can tell a literal block from it.
    if (values.empty() || (values[0] >> 8) <= 12)
        throw std::invalid_argument("a literal block starts with a value of 0xD00 or more");
    std::vector<int> padded = values;
    // Each group of 8 values becomes six 16-bit words, 12 bytes; a short last group is filled with
    // zeros.
    padded.resize((values.size() + 7) & ~std::size_t(7), 0);
    std::vector<std::uint8_t> bytes;
    for (std::size_t g = 0; g < padded.size(); g += 8) {
        const int* v = &padded[g];
        unsigned w[6];
        for (int j = 0; j < 6; ++j)
            w[j] = static_cast<unsigned>(v[2 + j]) & 0xFFF;
        // Values 2 to 7 fill the low 12 bits of the words. The first two are split over the free
        // top nibbles, the first in words 0, 2, 4 and the second in 1, 3, 5: 0xD25 leaves D, 2 and
        // 5.
        w[0] |= static_cast<unsigned>((v[0] >> 8) & 15) << 12;
        w[2] |= static_cast<unsigned>((v[0] >> 4) & 15) << 12;
        w[4] |= static_cast<unsigned>(v[0] & 15) << 12;
        w[1] |= static_cast<unsigned>((v[1] >> 8) & 15) << 12;
        w[3] |= static_cast<unsigned>((v[1] >> 4) & 15) << 12;
        w[5] |= static_cast<unsigned>(v[1] & 15) << 12;
        for (const unsigned word : w) {
            if (bigEndian) {
                bytes.push_back(static_cast<std::uint8_t>(word >> 8));
                bytes.push_back(static_cast<std::uint8_t>(word));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(word));
                bytes.push_back(static_cast<std::uint8_t>(word >> 8));
            }
        }
    }
    return bytes;
}

SonyKeyStream::SonyKeyStream(std::uint32_t key)
{
    for (int p = 0; p < 4; ++p) {
        key = key * 48828125u + 1u;
        m_ring[p] = key;
    }
    // This has to precede the loop, which reads the changed word from its first step. Slots 0 to
    // 126 are filled here; slot 127 gets its value in apply.
    m_ring[3] = m_ring[3] << 1 | (m_ring[0] ^ m_ring[2]) >> 31;
    for (int p = 4; p < 127; ++p)
        m_ring[p] = (m_ring[p - 4] ^ m_ring[p - 2]) << 1 | (m_ring[p - 3] ^ m_ring[p - 1]) >> 31;
}

// Combines the data with the key stream by exclusive or, so the same stream position both masks
// and unmasks. m_index carries on between calls, so the order and size of calls matter. A tail of
// fewer than four bytes is left unchanged.
void SonyKeyStream::apply(std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
        const unsigned at = m_index & 127;
        // Each word used replaces its own slot, made from the next slot and the one 65 ahead, so
        // the ring renews itself as it turns.
        m_ring[at] = m_ring[(m_index + 1) & 127] ^ m_ring[(m_index + 65) & 127];
        // The stream's words go out most significant byte first.
        for (int k = 0; k < 4; ++k)
            bytes[i + static_cast<std::size_t>(k)] ^= static_cast<std::uint8_t>(m_ring[at] >> (24 - 8 * k));
        ++m_index;
    }
}

} // namespace RawTestKit
