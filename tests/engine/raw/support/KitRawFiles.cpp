/*
 * Builds a list of named raw files in memory, in a fixed order, from samples computed by formula
 * and from the kit's format writers. Each DNG case starts from the options that dng() fills with a
 * mosaic from samples(), changes the fields that make it special and passes them to writeKitDng.
 * The TIFF and Canon cases compute their own data in place, while the medium-format ones come
 * whole from their writers.
 */
#include "KitRawFiles.h"

#include "KitCanonFiles.h"
#include "KitDng.h"
#include "KitMediumFormatFiles.h"
#include "LosslessJpegEncoder.h"
#include "TiffWriter.h"

namespace RawTestKit {

namespace {

// A smooth mosaic with some texture, so that every demosaic branch runs.
std::vector<std::uint16_t> samples(int width, int height, int channels)
{
    std::vector<std::uint16_t> out(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Values run from 4000 to 22000, so the cast to 16 bits loses nothing. The modulo
                // gives fine texture and the last term a checkerboard of 4 x 4 blocks: x = 4, y =
                // 0, c = 0 gives 4000 + 900 * 6 + 9000 = 18400.
                const int v = 4000 + 900 * ((x * 7 + y * 3 + c * 5) % 11) + ((x / 4 + y / 4) % 2) * 9000;
                out[(static_cast<std::size_t>(y) * width + x) * channels + c] = static_cast<std::uint16_t>(v);
            }
        }
    }
    return out;
}

// The sample buffer is sized here for one value per pixel, so a case that later changes the size
// or the channel count must refill it.
KitDngOptions dng(int width, int height)
{
    KitDngOptions o;
    o.width = width;
    o.height = height;
    o.samples = samples(width, height, 1);
    o.colorMatrix = srgbCameraMatrix();
    o.minimumSize = 0;
    return o;
}

} // namespace

// Every frame is at least 22 pixels each way: identification refuses
// smaller ones.
std::vector<KitRawFile> kitRawFiles()
{
    std::vector<KitRawFile> files;
    files.push_back({"plain.dng", writeKitDng(dng(32, 28))});
    {
        KitDngOptions o = dng(40, 36);
        o.losslessTiles = true;
        o.tileSize = 16;
        files.push_back({"ljpeg_tiles.dng", writeKitDng(o)});
    }
    {
        KitDngOptions o = dng(26, 24);
        o.fullColour = true;
        o.samples = samples(26, 24, 3);
        files.push_back({"full_colour.dng", writeKitDng(o)});
    }
    {
        KitDngOptions o = dng(32, 28);
        // The same four colour codes fill both lists, and the matrix grows to four rows of three,
        // one per colour, each summing to 1. The neutral needs four entries for the same reason.
        o.cfa = {3, 4, 5, 1};
        o.planeColours = {3, 4, 5, 1};
        o.colorMatrix = {0.5, 0.3, 0.2, 0.3, 0.4, 0.3, 0.2, 0.3, 0.5, 0.3, 0.5, 0.2};
        o.asShotNeutral = {1, 1, 1, 1};
        files.push_back({"four_colours.dng", writeKitDng(o)});
    }
    {
        KitDngOptions o = dng(24, 40);
        o.cfaLayout = 2;
        files.push_back({"fuji_layout.dng", writeKitDng(o)});
    }
    {
        KitDngOptions o = dng(32, 28);
        o.orientation = 6;
        o.blackLevel = 512;
        // The mosaic reaches 22000, so this file also holds samples above its white level.
        o.whiteLevel = 16383;
        files.push_back({"rotated_black.dng", writeKitDng(o)});
    }
    {
        KitDngOptions o = dng(32, 28);
        o.make = "NIKON";
        o.model = "D1X";
        files.push_back({"d1x.dng", writeKitDng(o)});
    }
    for (bool big : {false, true}) {
        // A plain TIFF directory of 12-bit samples from a camera the colour
        // table knows.
        TiffWriter tiff(big);
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "Canon");
        tiff.addAscii(ifd, 272, "Canon EOS 5D");
        tiff.addLong(ifd, 256, {32});
        tiff.addLong(ifd, 257, {24});
        tiff.addShort(ifd, 258, {12});
        tiff.addShort(ifd, 259, {1});
        tiff.addShort(ifd, 274, {3});
        // 32 x 24 samples of 12 bits take 1152 bytes, 48 a row. The i >> 5 term keeps the pattern
        // from repeating every 256 bytes.
        std::vector<std::uint8_t> data(32 * 24 * 12 / 8);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 5));
        tiff.addData(ifd, 273, 279, data);
        files.push_back({big ? "canon_big_endian.tif" : "canon.tif", tiff.build()});
    }
    // Only the bytes are kept from these writers; the expected frames they also return are
    // dropped, as this list carries inputs alone.
    files.push_back({"phase_one_uncompressed.iiq", phaseOneFile(false).bytes});
    files.push_back({"phase_one_compressed.iiq", phaseOneFile(true).bytes});
    files.push_back({"foveon_tree.x3f", foveonSdFile(false).bytes});
    files.push_back({"foveon_packed.x3f", foveonSdFile(true).bytes});
    files.push_back({"foveon_dp.x3f", foveonDpFile().bytes});
    files.push_back({"smal_v6.raw", smalFile(6).bytes});
    files.push_back({"smal_v9_holes.raw", smalFile(9).bytes});
    files.push_back({"hasselblad.3fr", hasselbladFile().bytes});
    {
        // Canon: CRW with and without low bits, a mosaic CR2 and a small raw.
        std::vector<std::uint16_t> ramp(128 * 24);
        // Five per column and 37 per row, cut to 10 bits: index 130 is column 2 of row 1 and gives
        // 47.
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<std::uint16_t>((i % 128 * 5 + i / 128 * 37) & 0x3FF);
        files.push_back({"canon.crw", canonCrwFile(ramp, 128, 24, 1, false)});
        std::vector<std::uint16_t> lowBits(256 * 256);
        for (std::size_t i = 0; i < lowBits.size(); ++i)
            lowBits[i] = static_cast<std::uint16_t>((i % 256 * 5 + i / 256 * 37) & 0xFFF);
        files.push_back({"canon_low_bits.crw", canonCrwFile(lowBits, 256, 256, 0, true)});
        std::vector<std::uint16_t> mosaic(96 * 24);
        for (std::size_t i = 0; i < mosaic.size(); ++i)
            mosaic[i] = static_cast<std::uint16_t>((i * 37 + i / 96 * 11) & 0xFFF);
        files.push_back({"canon_mosaic.cr2", canonMosaicFile(mosaic, 96, 24, 64)});
        files.push_back({"canon_small_raw.cr2", canonSmallRawFile(32, 24).bytes});
    }
    return files;
}

} // namespace RawTestKit
