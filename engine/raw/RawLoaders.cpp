// The loaders shared by many formats: bit-packed, 16-bit, 8-bit, DNG,
// lossless JPEG and a few small layouts. Every store goes through a bounds
// test; every row read checks the bytes it got.

#include "raw/RawDecoderCore.h"
#include "raw/RawLoaderData.h"
#include "raw/RawMakerLoaderSupport.h"

#include <algorithm>
#include <new>

namespace Vesk {

using RawMakerLoaders::allocateOrFail;

void RawDecoder::empty_load_raw()
{
}

// Keeps the unread bits at the bottom of a 64-bit buffer, counted in validBits. Each sample
// subtracts its depth from the count, refills while the count is negative, then takes the bits
// just above those left. loadFlags changes the path: bit 0 adds a control byte after ten samples,
// bit 1 interlaces, bit 2 seeks for the second field, bits 3 and 4 set the refill size and the
// bits from 6 up swap columns.
void RawDecoder::bitpacked_load_raw()
{
    const int bps = bitsPerSample;
    // The 64-bit buffer holds a sample of up to 32 bits next to a refill.
    if (bps < 1 || bps > 32)
        failCorruptData();
    // The same layout as checkRawData counts with; the two must agree, or the check would no
    // longer be a lower bound of what is read here.
    const PackedRowLayout layout = packedRowLayout(rawWidth, width, bps);
    std::int64_t bwide = layout.bytes;
    const std::int64_t pwide = layout.samples;
    // Bits left over at the end of a row. It is negative when rounding down to whole bytes cuts
    // the last sample: 101 samples of 12 bits are 1212 bits, but 151 bytes hold 1208, which gives
    // -4.
    const std::int64_t rbits = bwide * 8 - pwide * bps;
    // Ten 12-bit samples take 15 bytes and the control byte makes 16. This comes after rbits,
    // because the control bytes never enter the bit buffer; the wider row only serves to find the
    // second field.
    if (loadFlags & 1)
        bwide = bwide * 16 / 15;
    // Refill size in bits: 8, 16, 24 or 32. The bytes of one refill enter lowest first, so a
    // 16-bit refill reads a little-endian word.
    const int bite = 8 + static_cast<int>(loadFlags & 24);
    const std::int64_t half = (rawHeight + 1) / 2;
    // Changes the order of columns within a group when storing: a value of 1 swaps columns 0 and
    // 1, 2 and 3, and so on.
    const std::uint32_t columnXor = loadFlags >> 6;

    std::uint64_t bitBuffer = 0;
    std::int64_t validBits = 0;
    for (std::int64_t stored = 0; stored < rawHeight; ++stored) {
        std::int64_t row = stored;
        if (loadFlags & 2) {
            // The file holds the even rows first, then the odd ones. With rawHeight 5, half is 3
            // and the stored rows 0 to 4 go to rows 0, 2, 4, 1, 3.
            row = stored % half * 2 + stored / half;
            // Row 1 is the first of the second field, so this happens once. The buffer is emptied
            // because its bits belong to the place before the seek.
            if (row == 1 && (loadFlags & 4)) {
                validBits = 0;
                bitBuffer = 0;
                if (compression) {
                    const std::int64_t at = dataOffset + half * bwide;
                    // Rounded up to the next multiple of 2048: a field that ends at 5000 puts the
                    // second one at 6144.
                    seek((at + 2047) / 2048 * 2048);
                } else {
                    seek(static_cast<std::int64_t>(stream ? stream->size : 0) / 2 / 4 * 4);
                }
            }
        }
        for (std::int64_t column = 0; column < pwide; ++column) {
            validBits -= bps;
            while (validBits < 0) {
                bitBuffer <<= bite;
                for (int i = 0; i < bite; i += 8) {
                    const int byte = stream ? stream->readByte() : -1;
                    // Bytes are only taken when the sample needs them (the
                    // last byte of a word holds its first bits): data that
                    // ends here is cut short.
                    if (byte < 0)
                        failCorruptData();
                    bitBuffer |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(byte) << i);
                }
                validBits += bite;
            }
            // Padding that is negative can leave more bits than the buffer
            // holds above the sample.
            if (validBits + bps > 64)
                failCorruptData();
            // The left shift drops the bits of earlier samples, the right shift drops the unread
            // ones below. At 12 bits with 8-bit refills the first sample loads two bytes and
            // leaves validBits at 4, so the shifts are 48 and 52.
            const unsigned value = static_cast<unsigned>(bitBuffer << (64 - bps - validBits) >> (64 - bps));
            storeRaw(row, static_cast<std::int64_t>(static_cast<std::uint64_t>(column) ^ columnXor), value);
            // The control byte is read straight from the stream, past the bit buffer. A value
            // above zero within the left margin and picture columns means damaged data; the end of
            // the file is let through here and caught by the next refill.
            if ((loadFlags & 1) && column % 10 == 9) {
                const int extra = stream ? stream->readByte() : -1;
                if (extra > 0 && column < leftMargin + width)
                    failCorruptData();
            }
        }
        // Charges the padding to the next sample, whose refills then read through it. A negative
        // rbits hands bits back instead, so the next row starts inside the last byte read.
        validBits -= rbits;
    }
}

void RawDecoder::unpacked16_load_raw()
{
    // The smallest depth whose range reaches whiteLevel: 16383 gives 14 bits. At 16 the test below
    // can never fail, as a 16-bit sample shifted by 16 is zero.
    int bits = 1;
    while (bits < 16 && (std::uint64_t(1) << bits) < whiteLevel)
        ++bits;
    // The whole frame is read straight into rawImage, without storeRaw's test of each sample, so
    // its size is checked once here.
    if (rawImage.size() < static_cast<std::size_t>(rawWidth) * rawHeight)
        failOutOfMemory("unpacked16_load_raw()");
    read_u16_array(rawImage.data(), static_cast<std::int64_t>(rawWidth) * rawHeight);
    for (int row = 0; row < rawHeight; ++row) {
        for (int col = 0; col < rawWidth; ++col) {
            std::uint16_t& sample = raw(row, col);
            // loadFlags is a plain shift count in this loader, not a set of flags; a count of 16
            // or more would leave no bits of the sample.
            sample = loadFlags >= 16 ? 0 : static_cast<std::uint16_t>(sample >> loadFlags);
            // Only the visible picture is held to the depth; masked borders may exceed it. A
            // position above or left of the picture is negative and turns into a huge unsigned
            // number, so one comparison covers both sides.
            if ((sample >> bits) && static_cast<unsigned>(row - topMargin) < height
                && static_cast<unsigned>(col - leftMargin) < width)
                failCorruptData();
        }
    }
}

void RawDecoder::eight_bit_load_raw()
{
    std::vector<unsigned char> line;
    allocateOrFail(*this, line, rawWidth, "eight_bit_load_raw()");
    for (int row = 0; row < rawHeight; ++row) {
        if (stream->readItems(line.data(), 1, rawWidth) < rawWidth)
            failCorruptData();
        for (int col = 0; col < rawWidth; ++col)
            storeRaw(row, col, toneCurve[line[static_cast<std::size_t>(col)]]);
    }
    // Samples are stored through the tone curve, so the white level is what the largest byte maps
    // to.
    whiteLevel = toneCurve[255];
}

// Four 10-bit samples take five bytes: the first four hold the upper eight bits of each, the fifth
// holds the four pairs of low bits, first sample lowest. With d[0] = 0x80 and d[4] = 0x02 the
// first sample is 512 + 2 = 514.
void RawDecoder::nokia_load_raw()
{
    const int dwide = rawWidth * 5 / 4;
    std::vector<unsigned char> data;
    std::vector<unsigned char> ordered;
    // Whole groups of four and of five past the row's bytes read as zeros.
    allocateOrFail(*this, data, static_cast<std::size_t>(dwide) + 8, "nokia_load_raw()");
    allocateOrFail(*this, ordered, static_cast<std::size_t>(dwide) + 8, "nokia_load_raw()");
    for (int row = 0; row < rawHeight; ++row) {
        if (stream->readItems(data.data(), 1, dwide) < dwide)
            failCorruptData();
        if (byteOrder == 0x4949) {
            // k ^ 3 reverses each group of four bytes: 0, 1, 2, 3 are taken from 3, 2, 1, 0. For
            // the last group it can reach up to three bytes past the row, which the extra 8 bytes
            // cover.
            for (int k = 0; k < dwide; ++k)
                ordered[static_cast<std::size_t>(k)] = data[static_cast<std::size_t>(k ^ 3)];
        } else {
            std::copy(data.begin(), data.begin() + dwide, ordered.begin());
        }
        const unsigned char* d = ordered.data();
        for (int col = 0; col < rawWidth; col += 4, d += 5) {
            for (int k = 0; k < 4 && col + k < rawWidth; ++k)
                storeRaw(row, col + k, d[k] << 2 | ((d[4] >> (2 * k)) & 3));
        }
    }
    whiteLevel = 1023;
}

// Stores one pixel from a decoded row and moves the caller's cursor past it. The cursor moves even
// when the pixel lies outside the frame, so the pixels after it stay in step, and it stops at
// `end` when the row is short. A filled rawImage means mosaic data; an empty one sends the
// channels to the picture.
void RawDecoder::dng_store_pixel(int row, int column, const std::uint16_t*& cursor, const std::uint16_t* end)
{
    if (!rawImage.empty()) {
        if (row < rawHeight && column < rawWidth && row >= 0 && column >= 0 && cursor < end)
            raw(row, column) = toneCurve[*cursor];
        cursor += std::min<std::ptrdiff_t>(std::max(rawCount, 1), end - cursor);
    } else {
        const int channels = std::min(samplesPerPixel, 4);
        if (row < height && column < width && row >= 0 && column >= 0) {
            std::uint16_t* target = pixel(row, column);
            for (int c = 0; c < channels && cursor + c < end; ++c)
                target[c] = toneCurve[cursor[c]];
        }
        cursor += std::min<std::ptrdiff_t>(std::max(samplesPerPixel, 1), end - cursor);
    }
}

void RawDecoder::packed_dng_load_raw()
{
    // Values index the 16-bit tone curve.
    if (bitsPerSample < 1 || bitsPerSample > 16 || samplesPerPixel < 1)
        failCorruptData();
    const std::int64_t count = static_cast<std::int64_t>(rawWidth) * samplesPerPixel;
    // A row can never be longer than the data left; checked before the
    // buffer is made.
    if (count * bitsPerSample > (stream->bytesLeft() + 8) * 8) {
        stream->endOfFile = true;
        failCorruptData();
    }
    std::vector<std::uint16_t> values;
    allocateOrFail(*this, values, static_cast<std::size_t>(count), "packed_dng_load_raw()");
    for (int row = 0; row < rawHeight; ++row) {
        if (bitsPerSample == 16) {
            read_u16_array(values.data(), count);
        } else {
            bitReader.read(-1);
            for (std::int64_t i = 0; i < count; ++i)
                values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(bitReader.read(bitsPerSample));
        }
        const std::uint16_t* cursor = values.data();
        const std::uint16_t* end = values.data() + values.size();
        for (int col = 0; col < rawWidth; ++col)
            dng_store_pixel(row, col, cursor, end);
    }
}

// Walks the tiles left to right, then down. A tiled file has a table of 32-bit offsets, and the
// stream stands on the next entry at the top of the loop. A tileLength of 0x7FFFFFFF means no
// table: the one stream is decoded where the file already stands, and adding that length to
// tileRow ends the loop.
void RawDecoder::dng_lossless_load_raw()
{
    if (tileWidth < 1 || tileLength < 1)
        failCorruptData();
    std::int64_t tileRow = 0;
    std::int64_t tileColumn = 0;
    while (tileRow < rawHeight) {
        const std::int64_t saved = stream->position;
        if (tileLength < 0x7FFFFFFF)
            seek(read_u32());
        LjpegHeader header;
        // A tile without a readable start ends the loop and leaves the remaining tiles unwritten;
        // only headers cut off by the end of the file count as corrupt.
        if (!ljpeg_start(header, false)) {
            if (header.cutShort)
                failCorruptData();
            break;
        }
        // Counts the dng_store_pixel calls a JPEG line needs. In mosaic data every component is a
        // column of its own, so 128 wide with 2 components gives 256; otherwise the components of
        // one position form one pixel. Each call skips rawCount values, hence the division.
        std::int64_t samples = header.wide;
        if (cfaPattern)
            samples *= header.clrs;
        samples /= std::max(rawCount, 1);
        const std::uint16_t* lineEnd = nullptr;
        std::int64_t row = 0;
        std::int64_t col = 0;
        for (int line = 0; line < header.high; ++line) {
            const std::uint16_t* cursor = ljpeg_decode_row(line, header);
            lineEnd = cursor + static_cast<std::size_t>(header.wide) * header.clrs;
            for (std::int64_t k = 0; k < samples; ++k) {
                const std::int64_t r = tileRow + row;
                const std::int64_t c = tileColumn + col;
                if (r <= 0xFFFF && c <= 0xFFFF)
                    dng_store_pixel(static_cast<int>(r), static_cast<int>(c), cursor, lineEnd);
                else
                    cursor += std::min<std::ptrdiff_t>(1, lineEnd - cursor);
                // Rows wrap at the tile's width, not at the JPEG line's: a line of 512 samples
                // fills two rows of a 256-wide tile. For this, row and col carry over from line to
                // line.
                if (++col >= tileWidth || col >= rawWidth) {
                    col = 0;
                    ++row;
                }
            }
        }
        // Back to the table, on the entry after this tile's; decoding has moved the stream
        // elsewhere.
        seek(saved + 4);
        tileColumn += tileWidth;
        if (tileColumn >= rawWidth) {
            tileColumn = 0;
            tileRow += tileLength;
        }
        ljpeg_free(header);
    }
}

void RawDecoder::ljpeg_load_raw()
{
    LjpegHeader header;
    if (!ljpeg_start(header, false)) {
        // A stream cut inside its headers is a truncated file, not a file
        // without data.
        if (header.cutShort)
            failCorruptData();
        return;
    }
    const std::int64_t jwide = static_cast<std::int64_t>(header.wide) * header.clrs;
    // Canon-style slices: sliceCount vertical strips of sliceWidth columns, then one last strip of
    // lastWidth, each stored whole before the next. A count of 0 means plain rows.
    const std::int64_t sliceCount = sliceDescription[0];
    const std::int64_t sliceWidth = sliceDescription[1];
    const std::int64_t lastWidth = sliceDescription[2];
    if (sliceCount) {
        // A slice of no width, or slices that leave part of the frame
        // uncovered, would misplace every sample silently.
        if (sliceWidth == 0 || lastWidth == 0 || sliceCount * sliceWidth + lastWidth < rawWidth)
            failCorruptData();
    }
    std::int64_t row = 0;
    std::int64_t col = 0;
    for (int line = 0; line < header.high; ++line) {
        const std::uint16_t* samples = ljpeg_decode_row(line, header);
        if (loadFlags & 1)
            row = (line & 1) ? height - 1 - line / 2 : line / 2;
        for (std::int64_t k = 0; k < jwide; ++k) {
            const unsigned value = toneCurve[samples[k]];
            if (sliceCount) {
                // Turns the sample's place in the stream into a place in its slice. With two
                // slices of 1000, a last one of 800 and 2000 lines, a slice holds 2000000 samples:
                // sample 2001005 is in slice 1 at remainder 1005, so row 1, column 1005. Sample
                // 4000900 falls in the last slice at remainder 900, so row 1, column 2100. Neither
                // divisor can be zero: zero widths are refused above, and header.high is at least
                // 1 inside this loop.
                std::int64_t i = line * jwide + k;
                const std::int64_t sliceArea = sliceWidth * header.high;
                std::int64_t slice = i / sliceArea;
                std::int64_t w = sliceWidth;
                if (slice >= sliceCount) {
                    slice = sliceCount;
                    w = lastWidth;
                }
                i -= slice * sliceArea;
                row = i / w;
                col = slice * sliceWidth + i % w;
            }
            // At this width a sliced frame is shifted two columns left: columns 0 and 1 go to 3982
            // and 3983 of the row above. For the first row that is row -1, which the test below
            // drops.
            if (rawWidth == 3984) {
                col -= 2;
                if (col < 0) {
                    col += 3984;
                    --row;
                }
            }
            if (row >= 0)
                storeRaw(row, col, value);
            if (++col >= rawWidth) {
                col = 0;
                ++row;
            }
        }
    }
    ljpeg_free(header);
}

// Reads plane after plane, each in strips of tileLength rows. Mosaic data has at most one plane
// and goes straight into rawImage; full colour passes through `line`, which drops the margins,
// into channel c of the picture.
void RawDecoder::leaf_hdr_load_raw()
{
    if (tileLength < 1)
        failCorruptData();
    const bool fullColour = cfaPattern == 0;
    std::vector<std::uint16_t> line;
    if (fullColour)
        allocateOrFail(*this, line, rawWidth, "leaf_hdr_load_raw()");
    std::int64_t table = dataOffset;
    const int planes = fullColour ? samplesPerPixel : std::min(samplesPerPixel, 1);
    for (int c = 0; c < planes; ++c) {
        for (int r = 0; r < rawHeight; ++r) {
            // The table position runs on across planes, so the entries lie plane by plane: 100
            // rows in strips of 32 use four entries a plane, at rows 0, 32, 64 and 96.
            // stripTableOf counts them the same way.
            if (r % tileLength == 0) {
                seek(table);
                table += 4;
                seek(read_u32());
            }
            if (!fullColour) {
                if (rawImage.size() < static_cast<std::size_t>(r + 1) * rawWidth)
                    failCorruptData();
                read_u16_array(&raw(r, 0), rawWidth);
                continue;
            }
            read_u16_array(line.data(), rawWidth);
            const unsigned visibleRow = static_cast<unsigned>(r - topMargin);
            // A picture pixel has four channels; further planes are read but not stored.
            if (visibleRow < height && c < 4) {
                for (int col = 0; col < width && col + leftMargin < rawWidth; ++col)
                    pixel(static_cast<int>(visibleRow), col)[c] = line[static_cast<std::size_t>(col + leftMargin)];
            }
        }
    }
    if (fullColour) {
        whiteLevel = 0xFFFF;
        rawColor = 1;
    }
}

// Merges four exposures of the sensor, each moved by one column (bit 0 of the shot), one row (bit
// 1) or both. Each picture pixel is thus seen through four neighbouring places of the colour
// pattern, and each value goes to the channel of the filter it came through.
void RawDecoder::sinar_4shot_load_raw()
{
    // Swapping with an empty buffer gives the memory back before the picture is allocated; clear()
    // would keep it.
    LargeBuffer<std::uint16_t>().swap(rawImage);
    std::vector<std::uint16_t> line;
    try {
        image.assign(static_cast<std::size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        failOutOfMemory("sinar_4shot_load_raw()");
    }
    allocateOrFail(*this, line, rawWidth, "sinar_4shot_load_raw()");
    for (int shot = 0; shot < 4; ++shot) {
        seek(static_cast<std::int64_t>(dataOffset) + shot * 4);
        seek(read_u32());
        for (int row = 0; row < rawHeight; ++row) {
            read_u16_array(line.data(), rawWidth);
            const unsigned r = static_cast<unsigned>(row - topMargin - ((shot >> 1) & 1));
            if (r >= height)
                continue;
            for (int col = 0; col < rawWidth; ++col) {
                const unsigned c = static_cast<unsigned>(col - leftMargin - (shot & 1));
                if (c < width)
                    pixel(static_cast<int>(r), static_cast<int>(c))[patternColor(row, col)] = line[static_cast<std::size_t>(col)];
            }
        }
    }
    // Cleared only after the last patternColor call; from here on the data counts as full colour.
    cfaPattern = 0;
}

void RawDecoder::imacon_rgb_load_raw()
{
    std::vector<std::uint16_t> line;
    allocateOrFail(*this, line, static_cast<std::size_t>(width) * 3, "imacon_rgb_load_raw()");
    if (image.size() < static_cast<std::size_t>(width) * height * 4)
        failOutOfMemory("imacon_rgb_load_raw()");
    for (int row = 0; row < height; ++row) {
        read_u16_array(line.data(), static_cast<std::int64_t>(width) * 3);
        for (int col = 0; col < width; ++col) {
            for (int c = 0; c < 3; ++c)
                pixel(row, col)[c] = line[static_cast<std::size_t>(col) * 3 + c];
        }
    }
}

// Ten bytes hold eight samples as five big-endian words. The low 10 bits of each word are a sample
// for the first 5/8 of the frame, written at t; the five upper 6-bit parts join into 30 bits,
// three samples for the last 3/8, written at s. In a frame of 8000 samples, 1000 groups fill 0 to
// 4999 through t and 5000 to 7999 through s.
void RawDecoder::rollei_10bit_load_raw()
{
    const std::uint64_t capacity = static_cast<std::uint64_t>(rawWidth) * (rawHeight + 7u);
    std::uint64_t t = 0;
    std::uint64_t s = static_cast<std::uint64_t>(rawWidth) * rawHeight * 5 / 8;
    auto store = [&](std::uint64_t index, unsigned value) {
        if (index < capacity && index < rawImage.size())
            rawImage[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(value);
    };
    unsigned char p[10];
    // A group holds eight samples; the frame needs all of its groups.
    const std::uint64_t groups = static_cast<std::uint64_t>(rawWidth) * rawHeight / 8;
    std::uint64_t read = 0;
    // Stops once neither part can store any more: the surplus would be dropped.
    while ((t < capacity || s < capacity) && stream->readItems(p, 1, 10) == 10) {
        ++read;
        std::uint32_t accumulator = 0;
        for (int k = 0; k < 10; k += 2) {
            store(t++, ((p[k] << 8) | p[k + 1]) & 0x3FF);
            accumulator = (accumulator << 6) | (p[k] >> 2);
        }
        store(s++, (accumulator >> 20) & 0x3FF);
        store(s++, (accumulator >> 10) & 0x3FF);
        store(s++, accumulator & 0x3FF);
    }
    if (read < groups) {
        stream->endOfFile = true;
        failCorruptData();
    }
    whiteLevel = 0x3FF;
}

void RawDecoder::minolta_rd_load_raw()
{
    unsigned char p[768];
    for (int stored = 0; stored < 1481; ++stored) {
        if (stream->readItems(p, 1, 768) < 768)
            failCorruptData();
        int box = stored / 82;
        int row = stored % 82 * 12 + (box < 12 ? box | 1 : (box - 12) * 2);
        switch (stored) {
        case 1477:
        case 1479:
            continue;
        case 1476:
            row = 984;
            break;
        case 1480:
            row = 985;
            break;
        case 1478:
            row = 985;
            box = 1;
            break;
        default:
            break;
        }
        if (box < 12 && (box & 1)) {
            int target = row;
            // Even columns go to the odd row, odd columns to the even row above it. Columns
            // between two samples of the line take their sum, the others a doubled sample, so both
            // have the same scale: column 2 is p[0] + p[2], column 3 is p[1] * 2. Column 1 would
            // need p[-1], so it and column 1533 are filled after the loop from a single sample.
            for (int col = 0; col < 1533; ++col, target ^= 1) {
                if (col == 1)
                    continue;
                const unsigned value = ((col + 1) & 2) ? p[col / 2 - 1] + p[col / 2 + 1] : p[col / 2] * 2u;
                storeRaw(target, col, value);
            }
            storeRaw(row ^ 1, 1, p[1] * 2u);
            storeRaw(row ^ 1, 1533, p[765] * 2u);
        } else {
            for (int col = row & 1; col < 1534; col += 2)
                storeRaw(row, col, p[col / 2] * 2u);
        }
    }
    // The largest stored value: a byte doubled, or two bytes added, reaches 2 * 255.
    whiteLevel = 510;
}

} // namespace Vesk
