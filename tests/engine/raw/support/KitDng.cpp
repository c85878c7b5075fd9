/*
 * Writes a small little-endian DNG front to back: header, main directory, raw directory, pixel
 * blocks, then the optional preview. A directory has to be written before the place of what it
 * points to is known, so writeKitDng stores zeros as offsets and patches them once the target's
 * position is reached. writeIfd reports where each value landed and indexOfTag finds the tag's
 * place in that list; this works because both sort the entries the same way. declareKitDngSize
 * edits a finished file in place.
 */
#include "KitDng.h"

#include "LosslessJpegEncoder.h"
#include "PutLittleEndian.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace RawTestKit {

namespace {

// `count` is in units of the type, not in bytes: one rational counts 1 and has 8 bytes. `bytes`
// holds the value already in file order.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> bytes;
};

// Overwrites four bytes that must already exist; it never grows `out`.
void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Entry shorts(std::uint16_t tag, const std::vector<unsigned>& values)
{
    Entry e{tag, 3, static_cast<std::uint32_t>(values.size()), {}};
    for (unsigned v : values)
        put16(e.bytes, v);
    return e;
}

Entry longs(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    Entry e{tag, 4, static_cast<std::uint32_t>(values.size()), {}};
    for (std::uint32_t v : values)
        put32(e.bytes, v);
    return e;
}

Entry bytes(std::uint16_t tag, const std::vector<std::uint8_t>& values)
{
    return {tag, 1, static_cast<std::uint32_t>(values.size()), values};
}

// The closing zero is part of the value and of its count, as TIFF requires: "abc" counts 4.
Entry ascii(std::uint16_t tag, const std::string& text)
{
    std::vector<std::uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(b.size()), b};
}

// Every value gets the denominator 1000000, which keeps six decimals: -1.5 becomes -1500000 /
// 1000000, the numerator in two's complement.
Entry signedRationals(std::uint16_t tag, const std::vector<double>& values)
{
    Entry e{tag, 10, static_cast<std::uint32_t>(values.size()), {}};
    for (double v : values) {
        put32(e.bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 1000000))));
        put32(e.bytes, 1000000);
    }
    return e;
}

// The numerator is unsigned, so values must not be negative and must stay below about 4294, where
// a million times the value outgrows 32 bits.
Entry rationals(std::uint16_t tag, const std::vector<double>& values)
{
    Entry e{tag, 5, static_cast<std::uint32_t>(values.size()), {}};
    for (double v : values) {
        put32(e.bytes, static_cast<std::uint32_t>(std::lround(v * 1000000)));
        put32(e.bytes, 1000000);
    }
    return e;
}

// Writes a directory at the end of `out`; returns, per entry, where its value
// (or the offset of its value) lies, so pointers can be patched later.
std::vector<std::size_t> writeIfd(std::vector<std::uint8_t>& out, std::vector<Entry> entries)
{
    // TIFF wants the entries in ascending order of tag. The vector is a copy, so the caller's list
    // keeps its own order, and a tag may appear only once for indexOfTag to agree with this order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::size_t start = out.size();
    put16(out, static_cast<unsigned>(entries.size()));
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. With 3 entries that
    // makes 42 bytes, so the first long value lies at start + 42.
    const std::size_t dataStart = start + 2 + entries.size() * 12 + 4;
    std::vector<std::uint8_t> data;
    std::vector<std::size_t> valueAt;
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // TIFF keeps a value of up to four bytes inside the entry itself, filled up with zeros.
        // One short fits; three shorts take 6 bytes and go to the data area.
        if (e.bytes.size() <= 4) {
            valueAt.push_back(out.size());
            std::vector<std::uint8_t> v = e.bytes;
            v.resize(4, 0);
            out.insert(out.end(), v.begin(), v.end());
        } else {
            // The offset counts from byte 0 of `out`, so `out` must hold the file from its very
            // beginning.
            const std::size_t at = dataStart + data.size();
            valueAt.push_back(at);
            put32(out, static_cast<std::uint32_t>(at));
            data.insert(data.end(), e.bytes.begin(), e.bytes.end());
            // An odd-sized value gets a filler byte so that the next one starts at an even offset;
            // the entry's count does not include it.
            if (data.size() & 1)
                data.push_back(0);
        }
    }
    // A link of zero ends the chain of directories. The raw directory is reached through tag 330
    // of the main one instead.
    put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    // Sorted order is what the caller indexes by tag.
    return valueAt;
}

// Gives the position of a tag in the list that writeIfd returned for the same entries. A missing
// tag throws, since patching at a wrong place would damage the file silently.
std::size_t indexOfTag(std::vector<Entry> entries, std::uint16_t tag)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].tag == tag)
            return i;
    }
    throw std::logic_error("tag not written");
}

} // namespace

std::vector<double> srgbCameraMatrix()
{
    // Inverse of the linear sRGB-to-XYZ (D65) matrix with rows
    // (0.412453, 0.357580, 0.180423), (0.212671, 0.715160, 0.072169),
    // (0.019334, 0.119193, 0.950227).
    const double m[3][3] = {{0.412453, 0.357580, 0.180423},
                            {0.212671, 0.715160, 0.072169},
                            {0.019334, 0.119193, 0.950227}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    std::vector<double> inv(9);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // This is the inverse by cofactors. Swapping i and j in the row and column choice
            // transposes, and stepping the indices cyclically brings the alternating signs in by
            // itself. Element (0, 1) becomes (m[2][1] * m[0][2] - m[2][2] * m[0][1]) / det.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[static_cast<std::size_t>(i * 3 + j)] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    return inv;
}

std::vector<std::uint8_t> writeKitDng(const KitDngOptions& o)
{
    const int spp = o.fullColour ? 3 : 1;
    if (o.samples.size() != static_cast<std::size_t>(o.width) * o.height * spp)
        throw std::invalid_argument("sample count");
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
    put32(out, 8);

    // Tag 330 holds the raw directory's offset and stays 0 until this directory is written and its
    // end is known.
    std::vector<Entry> main = {
        bytes(50706, {1, 3, 0, 0}),
        ascii(271, o.make),
        ascii(272, o.model),
        shorts(274, {o.orientation}),
        longs(330, {0}),
        rationals(50728, o.asShotNeutral),
    };
    if (!o.colorMatrix.empty())
        main.push_back(signedRationals(50721, o.colorMatrix));
    const bool preview = !o.jpegPreview.empty();
    if (preview) {
        main.push_back(longs(254, {1})); // a reduced-resolution picture
        main.push_back(longs(256, {static_cast<std::uint32_t>(o.previewWidth)}));
        main.push_back(longs(257, {static_cast<std::uint32_t>(o.previewHeight)}));
        main.push_back(shorts(258, {8, 8, 8}));
        main.push_back(shorts(259, {7}));    // JPEG
        main.push_back(shorts(262, {6}));    // YCbCr
        main.push_back(longs(273, {0}));     // patched below
        main.push_back(shorts(277, {3}));
        main.push_back(longs(278, {static_cast<std::uint32_t>(o.previewHeight)}));
        main.push_back(longs(279, {static_cast<std::uint32_t>(o.jpegPreview.size())}));
    }
    const std::vector<std::size_t> mainValues = writeIfd(out, main);
    // The raw directory will start exactly at the present end of `out`, so nothing may be appended
    // between this line and the second writeIfd call.
    patch32(out, mainValues[indexOfTag(main, 330)], static_cast<std::uint32_t>(out.size()));

    // The pixel data, as strips or tiles, placed after the raw directory.
    std::vector<std::vector<std::uint8_t>> blocks;
    // Uncompressed samples form a single strip that holds the whole frame.
    if (!o.losslessTiles) {
        std::vector<std::uint8_t> plain;
        plain.reserve(o.samples.size() * 2);
        for (std::uint16_t v : o.samples)
            put16(plain, v);
        blocks.push_back(std::move(plain));
    } else {
        const int t = o.tileSize;
        // Tiles run left to right, then top to bottom, the order in which TIFF lists their
        // offsets. A frame 300 wide with tiles of 256 has two across.
        for (int ty = 0; ty < o.height; ty += t) {
            for (int tx = 0; tx < o.width; tx += t) {
                // Tiles past the frame's edge are padded by repeating edge samples.
                std::vector<std::uint16_t> tile(static_cast<std::size_t>(t) * t * spp);
                for (int y = 0; y < t; ++y) {
                    for (int x = 0; x < t; ++x) {
                        const int sy = std::min(ty + y, o.height - 1);
                        const int sx = std::min(tx + x, o.width - 1);
                        for (int c = 0; c < spp; ++c)
                            tile[(static_cast<std::size_t>(y) * t + x) * spp + c]
                                = o.samples[(static_cast<std::size_t>(sy) * o.width + sx) * spp + c];
                    }
                }
                LjpegEncodeOptions enc;
                enc.precision = 16;
                // A mosaic tile is coded as two components of half the width, so 256 columns
                // become 128 JPEG columns of two samples. The tile size must therefore be even.
                enc.components = o.fullColour ? 3 : 2;
                enc.padOneComponentFrame = false;
                const int wide = o.fullColour ? t : t / 2;
                blocks.push_back(encodeLosslessJpeg(tile, wide, t, enc).bytes);
            }
        }
    }

    std::vector<Entry> raw = {
        longs(254, {0}),
        longs(256, {static_cast<std::uint32_t>(o.width)}),
        longs(257, {static_cast<std::uint32_t>(o.height)}),
        shorts(258, std::vector<unsigned>(static_cast<std::size_t>(spp), 16)),
        shorts(259, {o.losslessTiles ? 7u : 1u}),
        shorts(262, {o.fullColour ? 34892u : 32803u}),
        shorts(277, {static_cast<unsigned>(spp)}),
        longs(50717, {o.whiteLevel}),
    };
    // The pattern is used only with exactly four values; with another count the single level
    // applies, and a single level of 0 writes no tag.
    if (o.blackLevels.size() == 4) {
        raw.push_back(shorts(50713, {2, 2}));
        raw.push_back(shorts(50714, {o.blackLevels[0], o.blackLevels[1], o.blackLevels[2], o.blackLevels[3]}));
    } else if (o.blackLevel) {
        raw.push_back(shorts(50714, {o.blackLevel}));
    }
    if (!o.fullColour) {
        raw.push_back(shorts(33421, {2, 2}));
        raw.push_back(bytes(33422, o.cfa));
        if (!o.planeColours.empty())
            raw.push_back(bytes(50710, o.planeColours));
        if (o.cfaLayout)
            raw.push_back(shorts(50711, {static_cast<unsigned>(o.cfaLayout)}));
    }
    std::vector<std::uint32_t> blockLengths;
    for (const auto& b : blocks)
        blockLengths.push_back(static_cast<std::uint32_t>(b.size()));
    std::uint16_t offsetTag = 273;
    if (o.losslessTiles) {
        raw.push_back(longs(322, {static_cast<std::uint32_t>(o.tileSize)}));
        raw.push_back(longs(323, {static_cast<std::uint32_t>(o.tileSize)}));
        // One zero per tile reserves room for the offsets, which are filled in as the tiles are
        // appended.
        raw.push_back(longs(324, std::vector<std::uint32_t>(blocks.size(), 0)));
        raw.push_back(longs(325, blockLengths));
        offsetTag = 324;
    } else {
        raw.push_back(longs(273, {0}));
        raw.push_back(longs(278, {static_cast<std::uint32_t>(o.height)}));
        raw.push_back(longs(279, blockLengths));
    }
    const std::vector<std::size_t> rawValues = writeIfd(out, raw);
    // This is the place of the first offset whether the list sits in the entry (a single block) or
    // out of line, so stepping by 4 bytes below suits both.
    const std::size_t offsetsAt = rawValues[indexOfTag(raw, offsetTag)];
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Each block starts at an even offset. The filler lies between blocks and is not in the
        // lengths written above.
        if (out.size() & 1)
            out.push_back(0);
        patch32(out, offsetsAt + 4 * i, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), blocks[i].begin(), blocks[i].end());
    }
    if (preview) {
        if (out.size() & 1)
            out.push_back(0);
        patch32(out, mainValues[indexOfTag(main, 273)], static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), o.jpegPreview.begin(), o.jpegPreview.end());
    }
    // Short files are filled up with zeros; longer ones are never cut.
    if (out.size() < o.minimumSize)
        out.resize(o.minimumSize, 0);
    return out;
}

bool declareKitDngSize(std::vector<std::uint8_t>& bytes, std::uint32_t side, std::uint32_t width,
                       std::uint32_t height)
{
    auto rewrite = [&](std::uint16_t tag, std::uint32_t to) {
        // The scan tries every byte position rather than walking the directories, and stops at the
        // first match. The main directory comes first, so a preview whose width or height equals
        // `side` would be changed in place of the raw frame.
        for (std::size_t i = 8; i + 12 < 4096 && i + 12 < bytes.size(); ++i) {
            const std::uint32_t value = std::uint32_t(bytes[i + 8]) | std::uint32_t(bytes[i + 9]) << 8
                | std::uint32_t(bytes[i + 10]) << 16 | std::uint32_t(bytes[i + 11]) << 24;
            if (bytes[i] == (tag & 0xFF) && bytes[i + 1] == (tag >> 8) && bytes[i + 2] == 4 && bytes[i + 3] == 0
                && value == side) {
                for (int b = 0; b < 4; ++b)
                    bytes[i + 8 + b] = static_cast<std::uint8_t>(to >> (8 * b));
                return true;
            }
        }
        return false;
    };
    // Both rewrites run before the results are combined, so a false return can leave one of the
    // two sizes already changed.
    const bool wide = rewrite(256, width);
    const bool high = rewrite(257, height);
    return wide && high;
}

std::vector<std::uint8_t> kitDngWithPreview(const std::vector<std::uint8_t>& preview)
{
    KitDngOptions o;
    o.width = 64;
    o.height = 48;
    o.colorMatrix = srgbCameraMatrix();
    o.samples.assign(std::size_t(o.width) * std::size_t(o.height), 3000);
    o.jpegPreview = preview;
    // The preview's size is only declared here; the stream itself is not checked against 16 x 12.
    o.previewWidth = 16;
    o.previewHeight = 12;
    return writeKitDng(o);
}

} // namespace RawTestKit
