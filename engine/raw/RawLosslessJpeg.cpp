// Huffman tables, the lossless JPEG reader and the 64-bit bit reader of the
// raw decoder.

#include "raw/RawDecoderCore.h"

#include <algorithm>
#include <new>

namespace Vesk {

std::vector<std::uint16_t> RawDecoder::make_decoder(const unsigned char*& cursor, const unsigned char* end)
{
    int counts[17] = {};
    for (int n = 1; n <= 16; ++n) {
        if (cursor >= end)
            break;
        counts[n] = *cursor++;
    }
    int longest = 0;
    for (int n = 1; n <= 16; ++n) {
        if (counts[n])
            longest = n;
    }
    std::vector<std::uint16_t> table;
    try {
        table.assign((std::size_t(1) << longest) + 1, 0);
    } catch (const std::bad_alloc&) {
        failOutOfMemory("make_decoder()");
    }
    table[0] = static_cast<std::uint16_t>(longest);
    const std::size_t last = std::size_t(1) << longest;
    std::size_t h = 1;
    for (int n = 1; n <= longest; ++n) {
        for (int i = 0; i < counts[n]; ++i) {
            // Counts that promise more symbols than the segment holds stop at
            // its end; the rest of the table stays empty.
            if (cursor >= end)
                return table;
            const std::uint16_t entry = static_cast<std::uint16_t>(n << 8 | *cursor++);
            for (std::size_t j = 0; j < (std::size_t(1) << (longest - n)) && h <= last; ++j)
                table[h++] = entry;
        }
    }
    return table;
}

bool RawDecoder::ljpeg_start(LjpegHeader& header, bool infoOnly)
{
    header = LjpegHeader();
    header.restart = 0x7FFFFFFF;
    if (!stream)
        return false;

    unsigned char start[2] = {};
    if (stream->readItems(start, 1, 2) < 2) {
        header.cutShort = true;
        return false;
    }
    if (start[1] != 0xD8)
        return false;

    // Grows to the longest segment met (at most 65,533 bytes); the fields
    // read from fixed places lie in the first 520 bytes.
    std::vector<unsigned char> data(520);
    int tag = 0;
    do {
        unsigned char head[4];
        if (stream->readItems(head, 1, 4) < 4) {
            header.cutShort = true;
            return false;
        }
        tag = head[0] << 8 | head[1];
        const int length = (head[2] << 8 | head[3]) - 2;
        if (tag <= 0xFF00 || length < 0)
            return false;
        if (static_cast<std::size_t>(length) > data.size())
            data.resize(static_cast<std::size_t>(length));
        std::fill(data.begin(), data.begin() + 520, 0);
        if (stream->readItems(data.data(), 1, length) < length) {
            header.cutShort = true;
            return false;
        }
        switch (tag) {
        case 0xFFC3:
            header.sraw = ((data[7] >> 4) * (data[7] & 15) - 1) & 3;
            [[fallthrough]];
        case 0xFFC0:
            header.bits = data[0];
            header.high = data[1] << 8 | data[2];
            header.wide = data[3] << 8 | data[4];
            header.clrs = data[5] + header.sraw;
            if (length == 9 && !dngVersion)
                stream->readByte();
            break;
        case 0xFFC4:
            if (infoOnly)
                break;
            {
                const unsigned char* cursor = data.data();
                const unsigned char* end = data.data() + length;
                while (cursor < end) {
                    const int id = *cursor++;
                    if (id >= 4)
                        break;
                    header.owned[id] = make_decoder(cursor, end);
                    header.huff[id] = &header.owned[id];
                }
            }
            break;
        case 0xFFDA: {
            const int n = data[0];
            header.psv = data[1 + 2 * n];
            header.bits -= data[3 + 2 * n] & 15;
            break;
        }
        case 0xFFDD:
            header.restart = data[0] << 8 | data[1];
            // An interval of 0 means no restarts at all.
            if (header.restart == 0)
                header.restart = 0x7FFFFFFF;
            break;
        default:
            break;
        }
    } while (tag != 0xFFDA);

    if (header.high < 1 || header.wide < 1 || header.bits < 1 || header.bits > 16 || header.clrs < 1
        || header.clrs > 6)
        return false;
    if (infoOnly)
        return true;

    for (int c = 1; c < 6; ++c) {
        if (!header.huff[c])
            header.huff[c] = header.huff[c - 1];
    }
    if (header.sraw) {
        for (int c = 2; c < 6; ++c)
            header.huff[c] = header.huff[1];
        for (int c = 1; c <= header.sraw; ++c)
            header.huff[c] = header.huff[0];
    }
    for (int c = 0; c < header.clrs; ++c) {
        if (!header.huff[c])
            return false;   // the scan uses a table the stream never defined
    }
    try {
        header.row.assign(static_cast<std::size_t>(header.wide) * header.clrs * 2, 0);
    } catch (const std::bad_alloc&) {
        failOutOfMemory("ljpeg_start()");
    }
    zeroAfterFF = true;
    return true;
}

void RawDecoder::ljpeg_free(LjpegHeader& header)
{
    for (auto& table : header.owned)
        std::vector<std::uint16_t>().swap(table);
    for (auto& h : header.huff)
        h = nullptr;
    std::vector<std::uint16_t>().swap(header.row);
}

int RawDecoder::ljpeg_read_diff(const std::vector<std::uint16_t>& table)
{
    const int longest = table[0];
    if (longest == 0) {
        // A table without a single code cannot describe any data.
        failCorruptData();
    }
    const int length = static_cast<int>(bitReader.read(longest, table.data() + 1));
    if (length == 16 && (dngVersion == 0 || dngVersion >= 0x1010000))
        return -32768;
    if (length == 0)
        return 0;
    int value = static_cast<int>(bitReader.read(length));
    if ((value & (1 << (length - 1))) == 0)
        value -= (1 << length) - 1;
    return value;
}

std::uint16_t* RawDecoder::ljpeg_decode_row(int rowIndex, LjpegHeader& header)
{
    const int wide = header.wide;
    const int clrs = header.clrs;
    if (static_cast<std::int64_t>(rowIndex) * wide % header.restart == 0) {
        for (int& p : header.vpred)
            p = 1 << (header.bits - 1);
        if (rowIndex) {
            stream->position -= 2;
            unsigned mark = 0;
            int c;
            do {
                c = stream->readByte();
                mark = (mark << 8) + static_cast<unsigned>(c);
            } while (c >= 0 && (mark & 0xFFF0) != 0xFFD0);
        }
        bitReader.read(-1);
    }
    const std::size_t lineSize = static_cast<std::size_t>(wide) * clrs;
    std::uint16_t* line = header.row.data() + (rowIndex & 1) * lineSize;
    const std::uint16_t* previous = header.row.data() + ((rowIndex + 1) & 1) * lineSize;

    int samePixel = 0;
    for (int col = 0; col < wide; ++col) {
        for (int c = 0; c < clrs; ++c) {
            const std::size_t at = static_cast<std::size_t>(col) * clrs + c;
            const int diff = ljpeg_read_diff(*header.huff[c]);
            int pred;
            if (header.sraw && c <= header.sraw && (col || c))
                pred = samePixel;
            else if (col)
                pred = line[at - clrs];
            else {
                pred = header.vpred[c];
                header.vpred[c] += diff;
            }
            if (rowIndex && col) {
                const int above = previous[at];
                const int aboveLeft = previous[at - clrs];
                switch (header.psv) {
                case 1: break;
                case 2: pred = above; break;
                case 3: pred = aboveLeft; break;
                case 4: pred = pred + above - aboveLeft; break;
                case 5: pred = pred + ((above - aboveLeft) >> 1); break;
                case 6: pred = above + ((pred - aboveLeft) >> 1); break;
                case 7: pred = (pred + above) >> 1; break;
                default: pred = 0;
                }
            }
            const std::uint16_t sample = static_cast<std::uint16_t>(pred + diff);
            line[at] = sample;
            if (sample >> header.bits)
                failCorruptData();
            if (c <= header.sraw)
                samePixel = sample;
        }
    }
    return line;
}

unsigned RawDecoder::phase_one_bits(int count, const std::uint16_t* table)
{
    if (count == 0)
        return 0;
    // The loaders ask for at most 16 bits; more would not fit after one
    // refill of the 64-bit buffer.
    if (count < 0 || count > 32)
        failCorruptData();
    if (phaseOneValidBits < count) {
        const std::int64_t available = stream ? std::min<std::int64_t>(stream->bytesLeft(), 4) : 0;
        phaseOneBuffer = phaseOneBuffer << 32 | read_u32();
        phaseOneValidBits += 32;
        if (phaseOneMissingTop > 0)
            phaseOneMissingTop += 32;
        if (available < 4) {
            // Bytes past the end read as ones. In file order "II" the bytes
            // that are there are the low ones of the word, so the missing
            // bits come first; otherwise they come last.
            const int top = byteOrder == 0x4949 ? 32 : 32 - 8 * static_cast<int>(available);
            phaseOneMissingTop = std::max(phaseOneMissingTop, top);
        }
    }
    // Shifts of 64 or more give 0; valid bits stay within 0..63 here.
    const int up = 64 - phaseOneValidBits;
    const std::uint64_t aligned = (up >= 64 || up < 0) ? 0 : phaseOneBuffer << up;
    unsigned value = static_cast<unsigned>(aligned >> (64 - count));
    const int peeked = phaseOneValidBits - count;
    int used = count;
    if (table) {
        used = table[value] >> 8;
        value = table[value] & 0xFF;
        // A code the table does not hold: the data is not what the table
        // describes. Taking no bits here would let a few bytes fill a frame
        // of any size.
        if (used == 0)
            failCorruptData();
    }
    phaseOneValidBits -= used;
    // Bits taken from beyond the end of the data, or no code at all among
    // bits that reach beyond it: the data was cut short.
    if (phaseOneValidBits < phaseOneMissingTop || (used == 0 && peeked < phaseOneMissingTop))
        failCorruptData();
    return value;
}

void RawDecoder::resetPhaseOneBits()
{
    phaseOneBuffer = 0;
    phaseOneValidBits = 0;
    phaseOneMissingTop = 0;
}

} // namespace Vesk
