/*
 * Turns samples into an adaptive interval code. encodeSmalSegment splits each difference into
 * three symbols and hands them, low bits first, to one IntervalWriter, which narrows a shared
 * interval and then adapts that symbol's table. Tables, predictors and interval start afresh in
 * each call, so a segment does not depend on the one before.
 */
#include "SmalEncoder.h"

namespace RawTestKit {

namespace {

class IntervalWriter {
public:
    IntervalWriter() : m_low(8, 0) {}

    // Narrows the interval to the bin `symbol` of table `h`, adapts the
    // table as the reader does, and renormalises. False for an empty bin.
    bool put(unsigned char* h, int lastBin, int symbol)
    {
        if (symbol < 0 || symbol > lastBin)
            return false;
        const int scale = m_high >> 4;
        // Bounds descend as symbols rise, so symbol 0 takes the top of the interval. At the start
        // m_high 255 gives scale 15; symbol 0 with bound 55 gets low 206 and width 49, which two
        // shifts bring to 196.
        const int low = h[symbol + 5] * scale >> 2;
        const int upper = symbol > 0 ? h[symbol + 4] * scale >> 2 : m_high;
        if (upper <= low)
            return false;
        add(static_cast<unsigned>(low));
        m_high = upper - low;
        int shift = 0;
        while ((m_high << shift) < 128)
            ++shift;
        m_high <<= shift;
        m_low.insert(m_low.end(), static_cast<std::size_t>(shift), 0);

        int next = h[1];
        // Once the count passes its limit, the next bin in turn becomes the one that gives up
        // width, with a quarter of its width as the new limit.
        if (++h[2] > h[3]) {
            next = (next + 1) & h[0];
            h[3] = static_cast<unsigned char>((h[next + 4] - h[next + 5]) >> 2);
            h[2] = 1;
        }
        // Moving the bounds between the two bins widens the coded symbol by one at the cost of bin
        // h[1]; a donor of width 1 is left alone so that it does not vanish.
        if (h[h[1] + 4] - h[h[1] + 5] > 1) {
            if (symbol < h[1]) {
                for (int i = symbol; i < h[1]; ++i)
                    --h[i + 5];
            } else if (next <= symbol) {
                for (int i = h[1]; i < symbol; ++i)
                    ++h[i + 5];
            }
        }
        h[1] = static_cast<unsigned char>(next);
        return true;
    }

    // The low end's bits with a zero after every eight one-bits, packed most
    // significant first.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        int ones = 0;
        int filled = 0;
        unsigned current = 0;
        auto emit = [&](unsigned bit) {
            current = (current << 1) | bit;
            if (++filled == 8) {
                out.push_back(static_cast<std::uint8_t>(current));
                current = 0;
                filled = 0;
            }
        };
        for (std::uint8_t bit : m_low) {
            emit(bit);
            ones = bit ? ones + 1 : 0;
            if (ones == 8) {
                emit(0);
                ones = 0;
            }
        }
        while (filled)
            emit(0);
        return out;
    }

private:
    void add(unsigned value)
    {
        unsigned long long carry = value;
        for (std::size_t i = m_low.size(); i-- > 0 && carry;) {
            carry += m_low[i];
            m_low[i] = static_cast<std::uint8_t>(carry & 1);
            carry >>= 1;
        }
    }

    std::vector<std::uint8_t> m_low;   // the interval's low end, one bit a byte
    int m_high = 255;
};

} // namespace

bool isSmalHoleRow(int row, int rawHeight, unsigned holeMask)
{
    // Adding 8 lifts the negative remainder C++ gives: row 0 of 12 yields -4, then bit 4.
    const int bit = ((row - rawHeight) % 8 + 8) % 8;
    return (holeMask >> bit) & 1;
}

std::vector<std::uint8_t> encodeSmalSegment(const std::vector<std::uint8_t>& frame, int rawWidth, int rawHeight,
                                            std::int64_t startSample, std::int64_t endSample, unsigned holeMask)
{
    // Slots 0 to 3 hold the index mask, the bin giving up width, a symbol count and its limit;
    // from slot 4 on the bounds descend, bin s lying between slots s + 5 and s + 4.
    unsigned char tables[3][13] = {
        {7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
        {7, 7, 0, 0, 63, 55, 47, 39, 31, 23, 15, 7, 0},
        {3, 3, 0, 0, 63, 47, 31, 15, 0},
    };
    const int lastBin[3] = {7, 7, 3};
    IntervalWriter writer;
    unsigned char predictor[2] = {0, 0};
    for (std::int64_t p = startSample; p < endSample; ++p) {
        const unsigned char sample = frame[static_cast<std::size_t>(p)];
        const unsigned diff = static_cast<unsigned>(sample - predictor[p & 1]) & 0xFF;
        // Magnitudes up to 127 are sent as they are; larger differences as
        // the negation of 256 minus them, with 0x80 as a negated zero.
        const bool negative = diff >= 0x80;
        // Sample 5 after predictor 8 gives diff 253, so magnitude 3 and symbols 7, 0, 0.
        const unsigned magnitude = negative ? (0x100 - diff) & 0x7F : diff;
        const int symbols[3] = {static_cast<int>((magnitude & 3) | (negative ? 4 : 0)),
                                static_cast<int>((magnitude >> 2) & 7), static_cast<int>(magnitude >> 5)};
        for (int s = 0; s < 3; ++s)
            if (!writer.put(tables[s], lastBin[s], symbols[s]))
                return {};
        predictor[p & 1] = sample;
        // With the loop's own step this is a jump of three: in a hole row sample 4 is followed by
        // 7, then 8.
        if (!(p & 1) && isSmalHoleRow(static_cast<int>(p / rawWidth), rawHeight, holeMask))
            p += 2;
    }
    std::vector<std::uint8_t> out(1, 0);
    const std::vector<std::uint8_t> code = writer.bytes();
    out.insert(out.end(), code.begin(), code.end());
    out.resize(out.size() + 32, 0);
    return out;
}

} // namespace RawTestKit
