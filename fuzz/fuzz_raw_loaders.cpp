// Runs one of the raw loaders (shared or a maker's), then the black level, dead pixel,
// scaling and green merge steps, on fuzzed data (Canon's loaders too). The first 24 bytes choose
// the loader, the frame and visible sizes, the bit depth, the byte order,
// the loader options and the layout; the rest is the data.

#include "raw/RawDecoderCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace Vesk;

namespace {

const RawDecoder::Loader kLoaders[] = {
    &RawDecoder::bitpacked_load_raw,   &RawDecoder::unpacked16_load_raw,  &RawDecoder::eight_bit_load_raw,
    &RawDecoder::nokia_load_raw,       &RawDecoder::packed_dng_load_raw,  &RawDecoder::dng_lossless_load_raw,
    &RawDecoder::ljpeg_load_raw,       &RawDecoder::leaf_hdr_load_raw,    &RawDecoder::sinar_4shot_load_raw,
    &RawDecoder::imacon_rgb_load_raw,  &RawDecoder::rollei_10bit_load_raw, &RawDecoder::minolta_rd_load_raw,
    &RawDecoder::empty_load_raw,
    // The makers' loaders (from 13 on).
    &RawDecoder::nikon_nef_load_raw,   &RawDecoder::pentax_huff_load_raw,  &RawDecoder::olympus_orf_load_raw,
    &RawDecoder::panasonic_packed_load_raw, &RawDecoder::sony_srf_load_raw, &RawDecoder::sony_arw1_load_raw,
    &RawDecoder::sony_arw2_load_raw,   &RawDecoder::quicktake_load_raw,    &RawDecoder::kodak_rdc_load_raw,
    &RawDecoder::dc120_load_raw,       &RawDecoder::kodak_yrgb_load_raw,   &RawDecoder::kodak_262_load_raw,
    &RawDecoder::kodak_cfa65000_load_raw, &RawDecoder::kodak_65000_ycc_load_raw,
    &RawDecoder::kodak_65000_rgb_load_raw,
    // Canon's own formats (from 28 on).
    &RawDecoder::canon_crw_load_raw,   &RawDecoder::canon_ycc_load_raw,    &RawDecoder::canon_ps600_load_raw,
    // Medium-format backs, SMaL and Foveon (from 31 on).
    &RawDecoder::phase_one_load_raw_u, &RawDecoder::phase_one_load_raw_c,  &RawDecoder::hasselblad_ljpeg_load_raw,
    &RawDecoder::smal6_load_raw,       &RawDecoder::smal9_load_raw,        &RawDecoder::foveon_tree_load_raw,
    &RawDecoder::foveon_huff_load_raw,
};
constexpr int kLoaderCount = static_cast<int>(sizeof kLoaders / sizeof kLoaders[0]);
const std::uint32_t kPatterns[] = {0x94949494, 0xB4B4B4B4, 0x16161616, 0x61616161, 0, 1, 2, 0xE1E4E1E4};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t headerSize = 24;
    if (size < headerSize)
        return 0;
    const uint8_t* h = data;
    auto decoder = std::make_unique<RawDecoder>();
    RawDecoder& d = *decoder;
    d.limits.maximumFramePixels = 1 << 18;
    d.ownedStream = MemoryStream::fromBytes(data + headerSize, size - headerSize);
    d.stream = d.ownedStream.get();
    d.dataError = -1;

    const bool minolta = h[0] % kLoaderCount == 11;
    d.loadRaw = kLoaders[h[0] % kLoaderCount];
    d.rawWidth = static_cast<std::uint16_t>(minolta ? 1534 : (h[1] | (h[2] & 7) << 8) % 600 + 1);
    d.rawHeight = static_cast<std::uint16_t>(minolta ? 986 : h[3] % 64 + 1);
    d.width = static_cast<std::uint16_t>(h[4] % (d.rawWidth + 1));
    d.height = static_cast<std::uint16_t>(h[5] % (d.rawHeight + 1));
    d.leftMargin = static_cast<std::uint16_t>(h[6] % (d.rawWidth - d.width + 1));
    d.topMargin = static_cast<std::uint16_t>(h[7] % (d.rawHeight - d.height + 1));
    d.bitsPerSample = h[8] % 34;
    d.byteOrder = (h[9] & 1) ? 0x4949 : 0x4D4D;
    d.loadFlags = static_cast<std::uint32_t>(h[10] | h[11] << 8);
    d.samplesPerPixel = h[12] % 6;
    d.tileWidth = (h[13] & 0x80) ? 0x7FFFFFFF : h[13] % 32;
    d.tileLength = (h[14] & 0x80) ? 0x7FFFFFFF : h[14] % 32;
    d.cfaPattern = kPatterns[h[15] % 8];
    d.colorCount = (h[9] & 2) ? 4 : ((h[9] & 4) ? 1 : 3);
    d.sliceDescription[0] = h[16] % 4;
    d.sliceDescription[1] = static_cast<std::uint16_t>(h[17] * 3);
    d.sliceDescription[2] = static_cast<std::uint16_t>(h[18] * 3);
    d.dataOffset = h[19] % 64;
    d.metaOffset = h[19] * 7 % 64;
    d.kodakBitsPerPixel = (h[23] & 8) ? 243 : 0;
    d.whiteLevel = static_cast<std::uint32_t>(h[20] << 8 | h[21]);
    d.dngVersion = (h[9] & 8) ? 0x01000000u : ((h[9] & 16) ? 0x01040000u : 0u);
    d.rawCount = h[22] % 3 + 1;
    d.zeroIsBad = h[23] & 1;
    d.fujiWidth = (h[23] & 2) ? static_cast<std::uint16_t>(h[23] >> 2) : 0;
    d.fujiLayout = (h[23] >> 7) & 1;
    d.cameraMultipliers[0] = (h[23] & 4) ? -1.0f : 1.0f;
    d.cameraMultipliers[2] = 1.0f;
    d.compression = h[22] & 0x80;
    if (d.loadRaw == &RawDecoder::canon_ps600_load_raw)
        d.blackCorrection = &RawDecoder::ps600_correct;
    if (d.loadRaw == &RawDecoder::canon_crw_load_raw)
        d.compression = h[22] % 4;
    for (float& m : d.ycbcrMultipliers)
        m = 1024;
    // Phase One: the key, row offsets and black pairs, and the calibration
    // block (the whole input) that the visible copy applies.
    d.phaseOneInfo.format = h[22] % 6;
    d.phaseOneInfo.keyOffset = h[17] % 64;
    d.phaseOneInfo.blackOffset = (h[16] & 4) ? h[18] % 64 : 0;
    d.phaseOneInfo.splitColumn = h[4];
    d.phaseOneInfo.black = h[21] % 16;
    d.phaseOneInfo.tag21a = h[20];
    d.stripOffset = h[18] % 64;
    d.metaLength = (h[16] & 8) ? static_cast<int>(size - headerSize) : 0;
    // Foveon: a model number below 14 skips a word at row starts.
    std::snprintf(d.model, sizeof d.model, "SD%d", h[13] % 20);

    d.runProtected([&] {
        d.allocateFrame();
        d.stream->position = d.dataOffset;
        d.loadRawData();
        d.copyVisiblePixels();
        if (d.zeroIsBad)
            d.fillZeroPixels();
        d.scale_colors();
        d.pre_interpolate();
    });
    return 0;
}
