/*
 * Wraps coded Canon pixel data in complete files, built in memory. canonCrwFile takes the output
 * of encodeCrw, fills in its header and appends the heap's records and directory. The two other
 * kinds of file share canonTiffRaw: canonMosaicFile and canonSmallRawFile reorder their pixels
 * slice by slice, code them as a lossless JPEG and hand it over with the slice widths and colour
 * words. Those widths have to describe the same cut as the reordering loops, or the picture comes
 * back shuffled.
 */
#include "KitCanonFiles.h"

#include "CanonRawEncoders.h"
#include "LosslessJpegEncoder.h"
#include "PutLittleEndian.h"
#include "TiffWriter.h"

#include <algorithm>

namespace RawTestKit {

std::vector<std::uint8_t> canonCrwFile(const std::vector<std::uint16_t>& samples, int width, int height, int set,
                                       bool lowBits, const std::string& model)
{
    // The code's reader starts at byte 540 (the low bits at 26), so the
    // heap's own records go after the data, and the heap starts at 26.
    std::vector<std::uint8_t> file = encodeCrw(samples, width, height, set, lowBits);
    const std::uint32_t heap = 26;
    file[0] = 'I';
    file[1] = 'I';
    // The value 26 fits one byte, so only the lowest is set here; bytes 3 to 5 stay as encodeCrw
    // left them.
    file[2] = heap;
    const char signature[] = "HEAPCCDR";
    std::copy(signature, signature + 8, file.begin() + 6);

    struct Record {
        std::uint16_t type;
        std::vector<std::uint8_t> data;
    };
    std::vector<Record> records;
    {
        Record names{0x080A, {}};
        // The terminators are added as single characters because a zero inside a string literal
        // would end the text early.
        const std::string text = std::string("Canon") + '\0' + model + '\0';
        names.data.assign(text.begin(), text.end());
        records.push_back(names);
    }
    {
        Record size{0x1031, {}};
        put16(size.data, 0);
        put16(size.data, static_cast<unsigned>(width));
        put16(size.data, static_cast<unsigned>(height));
        records.push_back(size);
    }
    {
        Record table{0x1835, {}};
        put32(table.data, static_cast<std::uint32_t>(set));
        records.push_back(table);
    }
    std::vector<std::uint32_t> offsets;
    for (const Record& r : records) {
        // Offsets in the heap count from its start, not the file's, and each must be taken before
        // its record is appended.
        offsets.push_back(static_cast<std::uint32_t>(file.size()) - heap);
        file.insert(file.end(), r.data.begin(), r.data.end());
    }
    const std::uint32_t directory = static_cast<std::uint32_t>(file.size()) - heap;
    put16(file, static_cast<unsigned>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        put16(file, records[i].type);
        put32(file, static_cast<std::uint32_t>(records[i].data.size()));
        put32(file, offsets[i]);
    }
    // The last four bytes of the file say where the directory begins, so nothing may be appended
    // after them.
    put32(file, directory);
    return file;
}

std::vector<std::uint8_t> canonTiffRaw(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint16_t>& slices,
                                       const std::string& model, std::uint32_t id,
                                       const std::vector<std::uint16_t>& colour)
{
    auto build = [&](std::uint32_t colourOffset) {
        std::vector<std::uint8_t> note;
        // The note is a small directory: a count of 2 bytes, two entries of 12 and a closing 4, so
        // 30 bytes in all. The colour words follow at once, which is where the 30 in the search
        // and in the second build comes from.
        put16(note, 2);
        put16(note, 0x10);
        put16(note, 4);
        put32(note, 1);
        put32(note, id);
        put16(note, 0x4001);
        put16(note, 3);
        put32(note, 582);
        put32(note, colourOffset);
        put32(note, 0);
        std::vector<std::uint16_t> words(582, 0);
        // Longer colour data is cut at 582 words and shorter data is followed by zeros, so the
        // note has the same size for every input.
        std::copy(colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(colour.size(), 582)),
                  words.begin());
        for (std::uint16_t v : words)
            put16(note, v);
        TiffWriter tiff;
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "Canon");
        tiff.addAscii(ifd, 272, "Canon " + model);
        const int exif = tiff.addSubIfd(ifd, 34665);
        tiff.addRaw(exif, 37500, 7, static_cast<std::uint32_t>(note.size()), note);
        const int raw = tiff.addIfd();
        tiff.addShort(raw, 259, {6});
        // An empty list leaves the slice tag out altogether.
        if (!slices.empty())
            tiff.addShort(raw, 50752, slices);
        tiff.addData(raw, 273, 279, jpeg);
        return std::make_pair(tiff.build(), note);
    };
    // The note's place in the file gives its out-of-line offset; the second
    // build has the same layout.
    const auto first = build(0);
    // The first match wins, so nothing ahead of the note may repeat its 30 directory bytes.
    const auto at = std::search(first.first.begin(), first.first.end(), first.second.begin(), first.second.begin() + 30);
    const auto noteStart = static_cast<std::uint32_t>(at - first.first.begin());
    return build(noteStart + 30).first;
}

std::vector<std::uint8_t> canonMosaicFile(const std::vector<std::uint16_t>& frame, int width, int height,
                                          int sliceWidth, const std::string& model, std::uint32_t id)
{
    // The JPEG holds the slices one after the other, each row by row.
    std::vector<std::uint16_t> stream;
    // With a width of 10 and slices of 6, columns 0..5 of every row come first, then columns 6..9
    // of every row.
    for (int start = 0; start < width; start += sliceWidth) {
        const int end = std::min(width, start + sliceWidth);
        for (int row = 0; row < height; ++row)
            for (int col = start; col < end; ++col)
                stream.push_back(frame[static_cast<std::size_t>(row) * width + col]);
    }
    LjpegEncodeOptions options;
    options.components = 2;
    options.padOneComponentFrame = false;
    // Two neighbouring samples share one JPEG column as its two components, so the width must be
    // even.
    const std::vector<std::uint8_t> jpeg = encodeLosslessJpeg(stream, width / 2, height, options).bytes;
    std::vector<std::uint16_t> colour(30, 0);
    colour[25] = 2000;   // after 50 bytes: red, green, green, blue
    colour[26] = 1000;
    colour[27] = 1001;
    colour[28] = 1500;
    // The tag declares one full slice and a last one, so the loop above must have made two:
    // sliceWidth has to be at least half the width and less than all of it.
    return canonTiffRaw(jpeg,
                        {1, static_cast<std::uint16_t>(sliceWidth), static_cast<std::uint16_t>(width - sliceWidth)},
                        model, id, colour);
}

CanonSmallRaw canonSmallRawFile(int width, int height)
{
    CanonSmallRaw out;
    out.width = width;
    out.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    out.luma.assign(pixels, 0);
    out.cb.assign(pixels, 0);
    out.cr.assign(pixels, 0);
    // Two slices: the left half of every row, then the right half. Each
    // slice's units run row by row.
    const int half = width / 2;
    std::vector<std::uint16_t> units;
    for (int start : {0, half}) {
        for (int row = 0; row < height; ++row) {
            // A unit covers two columns and must not cross a slice's edge, so half the width has
            // to be even and the width a multiple of 4.
            for (int col = start; col < start + half; col += 2) {
                const int y0 = 3000 + 41 * col + 29 * row + ((row * 3 + col) % 5) * 200;
                const int y1 = y0 + 7 + (col % 3) * 60;
                const int cb = ((col * 7 + row * 3) % 11) * 35 - 180;
                const int cr = 150 - ((col * 5 + row) % 9) * 40;
                const std::size_t at = static_cast<std::size_t>(row) * width + col;
                out.luma[at] = y0;
                out.luma[at + 1] = y1;
                out.cb[at] = cb;
                out.cr[at] = cr;
                units.push_back(static_cast<std::uint16_t>(y0));
                units.push_back(static_cast<std::uint16_t>(y1));
                // Chroma is signed and is stored around 16384, the middle of the 15-bit range: the
                // first unit's -180 and 150 become 16204 and 16534.
                units.push_back(static_cast<std::uint16_t>(cb + 16384));
                units.push_back(static_cast<std::uint16_t>(cr + 16384));
            }
        }
    }
    LjpegEncodeOptions options;
    options.precision = 15;
    options.components = 4;
    options.srawSampling = 0x21;
    options.padOneComponentFrame = false;
    // One JPEG column is one unit of four components and stands for two pixels, hence half the
    // width.
    const std::vector<std::uint8_t> jpeg = encodeLosslessJpeg(units, width / 2, height, options).bytes;
    // A slice holds twice its columns in JPEG samples.
    std::vector<std::uint16_t> colour(50, 0);
    colour[25] = 2000;
    colour[26] = 1000;
    colour[27] = 1000;
    colour[28] = 1500;
    for (int c = 0; c < 4; ++c)
        colour[40 + c] = 1024;   // 22 bytes on: the small-raw multipliers
    out.bytes = canonTiffRaw(jpeg, {1, static_cast<std::uint16_t>(half * 2), static_cast<std::uint16_t>(half * 2)},
                             "EOS Kit", 0x80000285, colour);
    return out;
}

} // namespace RawTestKit
