// Writes the seeds of the raw fuzzers with the decoder tests' kit: lossless
// JPEG streams (every predictor, 1 to 4 components, restarts, two tables)
// into <dir>/ljpeg, and one input per shared loader into <dir>/loaders (the
// 24-byte header that fuzz_raw_loaders reads, then the data), and small TIFF
// and DNG files into <dir>/identify, and the kit's whole raw files (every
// kind the decoder develops) into <dir>/decode.

#include "KitMediumFormatFiles.h"
#include "KitRawFiles.h"
#include "LosslessJpegEncoder.h"
#include "MakerRawEncoders.h"
#include "RawPackers.h"
#include "TiffWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace RawTestKit;

namespace {

std::string s_dir;

void save(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* file = std::fopen((s_dir + "/" + name).c_str(), "wb");
    if (!file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void writeJpegSeeds()
{
    int n = 0;
    for (int predictor = 1; predictor <= 7; ++predictor) {
        for (int comps = 1; comps <= 4; ++comps) {
            LjpegEncodeOptions options;
            options.predictor = predictor;
            options.components = comps;
            options.precision = 8 + (predictor * 3 + comps) % 9;
            options.restartInterval = predictor % 3 == 0 ? 6 : 0;
            options.secondTable = comps > 1 && predictor % 2;
            std::vector<std::uint16_t> samples(6 * 5 * static_cast<std::size_t>(comps));
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::uint16_t>((i * 37 + predictor) % (1u << options.precision));
            save("ljpeg/seed" + std::to_string(n++), encodeLosslessJpeg(samples, 6, 5, options).bytes);
        }
    }
}

// Loader numbers as fuzz_raw_loaders orders them.
enum {
    DngLossless = 5, Ljpeg = 6, Leaf = 7, Sinar = 8, Minolta = 11,
    Arw1 = 18, Kodak262 = 24, Cfa65000 = 25, LoaderCount = 28
};

void writeLoaderSeeds()
{
    for (int loader = 0; loader < LoaderCount; ++loader) {
        // Frame 16 x 4, visible 12 x 3 at (1, 2), 12 bits, little-endian.
        std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(loader), 16, 0, 4, 12, 3, 2, 1, 12, 1, 0, 0,
                                          1, 0x84, 2, 0, 0, 4, 2, 0, 0x0F, 0xFF, 0, 1};
        std::vector<std::uint8_t> data;
        if (loader == DngLossless || loader == Ljpeg) {
            seed[13] = 8;
            seed[14] = 2;
            LjpegEncodeOptions options;
            options.components = 2;
            options.padOneComponentFrame = loader != DngLossless;
            std::vector<std::uint16_t> samples(16 * 4);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::uint16_t>(i * 50);
            data = encodeLosslessJpeg(samples, loader == DngLossless ? 4 : 8, loader == DngLossless ? 2 : 4, options)
                       .bytes;
            if (loader == DngLossless) {
                std::vector<std::uint8_t> table;
                for (int k = 0; k < 4; ++k)
                    appendU32(table, 16, false);
                data.insert(data.begin(), table.begin(), table.end());
                seed[9] |= 16;   // DNG 1.4
            }
        } else if (loader == Leaf || loader == Sinar) {
            for (int k = 0; k < 4; ++k)
                appendU32(data, 16, false);
            for (int i = 0; i < 16 * 4 * 4; ++i)
                appendU16(data, static_cast<unsigned>(i * 13), false);
        } else if (loader == Arw1) {
            std::vector<int> sums;
            for (int i = 0; i < 16 * 4; ++i)
                sums.push_back(i * 61 % 4096);
            data = encodeArw1(sums);
        } else if (loader == Kodak262) {
            std::vector<int> values;
            for (int i = 0; i < 16 * 4; ++i)
                values.push_back(i * 37 % 256);
            data = encodeKodak262(values, 16, 4, 0);
        } else if (loader == Cfa65000) {
            std::vector<int> diffs;
            for (int i = 0; i < 12; ++i)
                diffs.push_back(i * 3 - 10);
            for (int row = 0; row < 3; ++row) {
                const std::vector<std::uint8_t> block = encodeKodak65000Differences(diffs);
                data.insert(data.end(), block.begin(), block.end());
            }
        } else if (loader == Minolta) {
            // Two lines of the 1481 it needs: whole inputs would slow every run.
            data.resize(2 * 768);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>(i * 7);
        } else {
            for (int i = 0; i < 16 * 4 * 4; ++i)
                data.push_back(static_cast<std::uint8_t>(i * 29));
        }
        seed.insert(seed.end(), data.begin(), data.end());
        save("loaders/seed" + std::to_string(loader), seed);
    }
}

void writeIdentifySeeds()
{
    int n = 0;
    {
        // A Sony directory with a scrambled private block (a directory
        // whose one entry, the multipliers, lies in the block).
        TiffWriter tiff;
        const int ifd = tiff.addIfd();
        tiff.addAscii(ifd, 271, "SONY");
        tiff.addLong(ifd, 29217, {0x5A17C0DE});
        std::vector<std::uint8_t> block;
        appendU16(block, 1, false);
        appendU16(block, 29443, false);
        appendU16(block, 3, false);
        appendU32(block, 4, false);
        appendU32(block, 0, false);
        appendU32(block, 0, false);
        block.resize(28, 4);
        SonyKeyStream(0x5A17C0DE).apply(block.data(), block.size());
        tiff.addData(ifd, 29184, 29185, block);
        save("identify/sony_private" + std::to_string(n++), tiff.build());
    }
    for (bool big : {false, true}) {
        for (int bits : {12, 16}) {
            TiffWriter tiff(big);
            const int ifd = tiff.addIfd();
            tiff.addAscii(ifd, 271, "Canon");
            tiff.addAscii(ifd, 272, "Canon EOS 5D");
            tiff.addLong(ifd, 256, {64});
            tiff.addLong(ifd, 257, {32});
            tiff.addShort(ifd, 258, {static_cast<std::uint16_t>(bits)});
            tiff.addShort(ifd, 259, {1});
            tiff.addShort(ifd, 274, {6});
            tiff.addData(ifd, 273, 279, std::vector<std::uint8_t>(64 * 32 * bits / 8, 0x55));
            const int exif = tiff.addSubIfd(ifd, 34665);
            tiff.addRational(exif, 33434, {{1, 250}});
            tiff.addAscii(exif, 36867, "2020:01:02 03:04:05");
            save("identify/tiff" + std::to_string(n++), tiff.build());
        }
        TiffWriter dng(big);
        const int main = dng.addIfd();
        dng.addRaw(main, 50706, 1, 4, {1, 4, 0, 0});
        dng.addAscii(main, 271, "Maker");
        dng.addSignedRational(main, 50721, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}});
        dng.addRational(main, 50728, {{1, 2}, {1, 1}, {4, 5}});
        const int raw = dng.addSubIfd(main, 330);
        dng.addLong(raw, 256, {64});
        dng.addLong(raw, 257, {32});
        dng.addShort(raw, 258, {16});
        dng.addShort(raw, 259, {7});
        dng.addRaw(raw, 33422, 1, 4, {0, 1, 1, 2});
        dng.addShort(raw, 50713, {2, 2});
        dng.addLong(raw, 50714, {64, 65, 66, 67});
        dng.addLong(raw, 50829, {2, 2, 30, 62});
        dng.addLong(raw, 50830, {0, 0, 32, 2});
        dng.addShort(raw, 50712, {0, 100, 400, 900});
        LjpegEncodeOptions options;
        options.components = 2;
        options.padOneComponentFrame = false;
        std::vector<std::uint16_t> samples(64 * 32, 100);
        dng.addData(raw, 273, 279, encodeLosslessJpeg(samples, 32, 32, options).bytes);
        save("identify/dng" + std::to_string(n++), dng.build());
    }
}

} // namespace

// The containers that are not TIFF and the makers' notes (raw_container_seeds.cpp).
void writeRawContainerSeeds(const std::string& dir);

// The loaders of SMaL, Hasselblad and Foveon data (31 on in the loader
// fuzzer's list) over the kit's whole files or their image payloads.
void writeMediumFormatLoaderSeeds()
{
    auto seed = [](int loader, int width, int height, int pattern, int flags, int model,
                   const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> s = {static_cast<std::uint8_t>(loader), static_cast<std::uint8_t>(width - 1), 0,
                                       static_cast<std::uint8_t>(height - 1), static_cast<std::uint8_t>(width),
                                       static_cast<std::uint8_t>(height), 0, 0, 8, 1,
                                       static_cast<std::uint8_t>(flags), 0, 1, static_cast<std::uint8_t>(model), 0,
                                       static_cast<std::uint8_t>(pattern), 0, 0, 0, 0, 0, 0xFF, 0, 0};
        s.insert(s.end(), data.begin(), data.end());
        return s;
    };
    auto from = [](const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& mark, std::size_t skip) {
        const auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
        if (at == bytes.end())
            return std::vector<std::uint8_t>();
        return std::vector<std::uint8_t>(at + static_cast<std::ptrdiff_t>(skip), bytes.end());
    };
    save("loaders/smal6", seed(34, 32, 24, 0, 0, 0, smalFile(6).bytes));
    save("loaders/smal9", seed(35, 32, 24, 0, 0, 0, smalFile(9).bytes));
    save("loaders/hasselblad", seed(33, 32, 24, 0, 0, 0, from(hasselbladFile().bytes, {0xFF, 0xD8}, 0)));
    save("loaders/foveon_tree", seed(36, 26, 22, 4, 0, 9, from(foveonSdFile(false).bytes, {'S', 'E', 'C', 'I'}, 28)));
    save("loaders/foveon_packed", seed(36, 26, 22, 4, 1, 9, from(foveonSdFile(true).bytes, {'S', 'E', 'C', 'I'}, 28)));
    save("loaders/foveon_dp", seed(37, 24, 22, 4, 0, 9, from(foveonDpFile().bytes, {'S', 'E', 'C', 'I'}, 28)));
}

// The Phase One loaders (31 and 32 in the loader fuzzer's list). The kit's
// files keep their data and calibration block beyond the 64 bytes the
// fuzzer's offsets reach, so the seeds move them: the calibration header at
// 2, the key at 16, the row-offset table at 20 and the data base at 46 (one
// header byte, 46, gives both the data offset and the calibration offset 2).
// The kit's calibration records are kept; `extra` adds a flat field, a
// quadrant table and a split curve to them.
namespace {

std::uint32_t bigU32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    if (at + 4 > b.size())
        return 0;
    return static_cast<std::uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

void putU16(std::vector<std::uint8_t>& b, std::size_t at, unsigned value)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(value >> 8);
    b[at + 1] = static_cast<std::uint8_t>(value);
}

void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value)
{
    putU16(b, at, value >> 16);
    putU16(b, at + 2, value & 0xFFFF);
}

void putF32(std::vector<std::uint8_t>& b, std::size_t at, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(b, at, bits);
}

std::vector<std::uint8_t> phaseOneLoaderSeed(bool compressed, int format, bool blacks, bool extra)
{
    const std::vector<std::uint8_t> kit = phaseOneFile(compressed).bytes;
    // The kit's directory: 16-byte entries (tag, type, length, value) at 0x48.
    std::uint32_t width = 0, height = 0, data = 0, meta = 0, key = 0, strips = 0;
    const std::uint32_t entries = bigU32(kit, 0x40);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = 0x48 + 16 * static_cast<std::size_t>(i);
        const std::uint32_t value = bigU32(kit, e + 12);
        switch (bigU32(kit, e)) {
        case 0x108: width = value; break;
        case 0x109: height = value; break;
        case 0x10F: data = value; break;
        case 0x110: meta = value; break;
        case 0x112: key = value; break;
        case 0x21C: strips = value; break;
        default: break;
        }
    }
    const std::size_t metaBase = 2, keyAt = 16, stripAt = 20, dataBase = 46;
    std::vector<std::uint8_t> s(dataBase, 0);
    putU32(s, keyAt, key);
    if (!compressed) {
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 2;
        s.insert(s.end(), kit.begin() + data, kit.begin() + static_cast<std::ptrdiff_t>(data + bytes));
    } else {
        // Rows after the offset table, offsets from the data base.
        const std::size_t rowsAt = std::max<std::size_t>(stripAt + 4 * static_cast<std::size_t>(height), dataBase);
        s.resize(rowsAt, 0);
        for (std::uint32_t r = 0; r < height; ++r)
            putU32(s, stripAt + 4 * r, static_cast<std::uint32_t>(bigU32(kit, strips + 4 * r) + rowsAt - dataBase));
        s.insert(s.end(), kit.begin() + data, kit.begin() + strips);
    }

    // The calibration block: the kit's records, their data copied after the
    // directory, every offset counted from metaBase.
    const std::uint32_t kitDirectory = meta + bigU32(kit, meta + 8);
    const std::uint32_t kitRecords = bigU32(kit, kitDirectory);
    struct Record {
        std::uint32_t tag;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < kitRecords; ++i) {
        const std::size_t r = kitDirectory + 8 + 12 * static_cast<std::size_t>(i);
        const std::uint32_t length = bigU32(kit, r + 4);
        const std::size_t from = meta + bigU32(kit, r + 8);
        records.push_back({bigU32(kit, r), std::vector<std::uint8_t>(kit.begin() + static_cast<std::ptrdiff_t>(from),
                                                                     kit.begin() + static_cast<std::ptrdiff_t>(from + length))});
    }
    if (extra) {
        // Flat field of 16 x 12 tiles over the frame (two colours, words).
        std::vector<std::uint8_t> flat;
        const unsigned header[8] = {0, 0, width, height, 16, 12, 0, 0};
        for (int k = 0; k < 8; ++k)
            putU16(flat, 2 * static_cast<std::size_t>(k), header[k]);
        for (int k = 0; k < 6; ++k)
            putU16(flat, 16 + 2 * static_cast<std::size_t>(k), 32768 + 1024 * static_cast<unsigned>(k));
        records.push_back({0x410, flat});
        // Quadrant table: two x entries in one tile column.
        std::vector<std::uint8_t> quadrant(64, 0);
        putU32(quadrant, 4, 2);
        putU32(quadrant, 12, 1);
        putU16(quadrant, 36, 0xFF);
        putF32(quadrant, 38, 0.01f);
        putF32(quadrant, 42, 0.02f);
        putU16(quadrant, 46, 1000);
        putU16(quadrant, 48, 30000);
        records.push_back({0x412, quadrant});
        // Split curve: 4 bytes skipped, then eight floats (1 + x).
        std::vector<std::uint8_t> curve(36, 0);
        putF32(curve, 4 + 4, 1.0f);
        records.push_back({0x419, curve});
    }
    const std::size_t directory = s.size();
    putU16(s, metaBase, 0x4D4D);
    putU32(s, metaBase + 8, static_cast<std::uint32_t>(directory - metaBase));
    putU32(s, directory, static_cast<std::uint32_t>(records.size()));
    putU32(s, directory + 4, 0);
    std::size_t at = directory + 8 + 12 * records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t r = directory + 8 + 12 * i;
        putU32(s, r, records[i].tag);
        putU32(s, r + 4, static_cast<std::uint32_t>(records[i].bytes.size()));
        putU32(s, r + 8, static_cast<std::uint32_t>(at - metaBase));
        s.resize(at);
        s.insert(s.end(), records[i].bytes.begin(), records[i].bytes.end());
        at = s.size();
    }

    // Loader, frame and visible size (split column = width), 16 bits,
    // big-endian, one sample a pixel, the first pattern; calibration on,
    // blacks from the offset table when asked; white 0xFFF0, black 0,
    // tag 0x21a = 0xFF.
    std::vector<std::uint8_t> seed = {
        static_cast<std::uint8_t>(compressed ? 32 : 31), static_cast<std::uint8_t>(width - 1),
        static_cast<std::uint8_t>(((width - 1) >> 8) & 7), static_cast<std::uint8_t>(height - 1),
        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height), 0, 0, 16, 0, 0, 0, 1, 0, 0, 0,
        static_cast<std::uint8_t>(blacks ? 12 : 8), static_cast<std::uint8_t>(keyAt), static_cast<std::uint8_t>(stripAt),
        static_cast<std::uint8_t>(dataBase), 0xFF, 0xF0, static_cast<std::uint8_t>(format), 0};
    seed.insert(seed.end(), s.begin(), s.end());
    return seed;
}

} // namespace

void writePhaseOneLoaderSeeds()
{
    save("loaders/phase_one_u1", phaseOneLoaderSeed(false, 1, false, false));
    save("loaders/phase_one_u2_records", phaseOneLoaderSeed(false, 2, false, true));
    save("loaders/phase_one_u0", phaseOneLoaderSeed(false, 0, false, false));
    save("loaders/phase_one_c3", phaseOneLoaderSeed(true, 3, false, false));
    save("loaders/phase_one_c5_blacks", phaseOneLoaderSeed(true, 5, true, true));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: raw_fuzz_seeds <dir>\n");
        return 2;
    }
    s_dir = argv[1];
    mkdir(s_dir.c_str(), 0755);
    mkdir((s_dir + "/ljpeg").c_str(), 0755);
    mkdir((s_dir + "/loaders").c_str(), 0755);
    writeJpegSeeds();
    writeLoaderSeeds();
    writeMediumFormatLoaderSeeds();
    writePhaseOneLoaderSeeds();
    mkdir((s_dir + "/identify").c_str(), 0755);
    writeIdentifySeeds();
    writeRawContainerSeeds(s_dir);
    mkdir((s_dir + "/decode").c_str(), 0755);
    for (const KitRawFile& file : kitRawFiles()) {
        save("decode/" + file.name, file.bytes);
        save("identify/kit_" + file.name, file.bytes);
    }
    return 0;
}
