// Identification of a raw file: signatures, headerless sizes, names, the
// visible area, maker defaults and the finishing rules.

#include "raw/RawDecoderCore.h"
#include "raw/RawParseSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Vesk {

namespace {

using RawParse::setText;

// Works out which camera wrote a raw file and how its data must be read, leaving the answer in the
// decoder's own fields. The identification clears those fields, matches the first 32 bytes against
// known signatures and falls back to the exact file size. The chosen parser fills in names, sizes
// and offsets, and the names are then brought to one spelling, because the later rules compare
// them as plain text. DNG files next take their own path while others go through maker and camera
// rules, and both meet in finishing checks that derive missing values. Problems are reported
// through notRaw, which the code mostly runs on from.
struct HeaderlessRaw {
    std::int32_t size;
    const char* make;
    const char* model;
    bool companionJpeg;   // the metadata lies in a companion JPEG
};

// Files that carry no header, known by their size alone.
const HeaderlessRaw headerlessRawTable[87] = {
    {62464, "Kodak", "DC20", false},
    {124928, "Kodak", "DC20", false},
    {1652736, "Kodak", "DCS200", false},
    {4159302, "Kodak", "C330", false},
    {4162462, "Kodak", "C330", false},
    {460800, "Kodak", "C603v", false},
    {614400, "Kodak", "C603v", false},
    {6163328, "Kodak", "C603", false},
    {6166488, "Kodak", "C603", false},
    {9116448, "Kodak", "C603y", false},
    {311696, "ST Micro", "STV680 VGA", false},
    {787456, "Creative", "PC-CAM 600", false},
    {1138688, "Minolta", "RD175", false},
    {3840000, "Foculus", "531C", false},
    {307200, "Generic", "640x480", false},
    {786432, "AVT", "F-080C", false},
    {1447680, "AVT", "F-145C", false},
    {1920000, "AVT", "F-201C", false},
    {5067304, "AVT", "F-510C", false},
    {5067316, "AVT", "F-510C", false},
    {10134608, "AVT", "F-510C", false},
    {10134620, "AVT", "F-510C", false},
    {16157136, "AVT", "F-810C", false},
    {1409024, "Sony", "XCD-SX910CR", false},
    {2818048, "Sony", "XCD-SX910CR", false},
    {3884928, "Micron", "2010", false},
    {6624000, "Pixelink", "A782", false},
    {13248000, "Pixelink", "A782", false},
    {6291456, "RoverShot", "3320AF", false},
    {6553440, "Canon", "PowerShot A460", false},
    {6653280, "Canon", "PowerShot A530", false},
    {6573120, "Canon", "PowerShot A610", false},
    {9219600, "Canon", "PowerShot A620", false},
    {9243240, "Canon", "PowerShot A470", false},
    {10341600, "Canon", "PowerShot A720 IS", false},
    {10383120, "Canon", "PowerShot A630", false},
    {12945240, "Canon", "PowerShot A640", false},
    {15636240, "Canon", "PowerShot A650", false},
    {5298000, "Canon", "PowerShot SD300", false},
    {7710960, "Canon", "PowerShot S3 IS", false},
    {15467760, "Canon", "PowerShot SX110 IS", false},
    {15534576, "Canon", "PowerShot SX120 IS", false},
    {18653760, "Canon", "PowerShot SX20 IS", false},
    {19131120, "Canon", "PowerShot SX220 HS", false},
    {21936096, "Canon", "PowerShot SX30 IS", false},
    {5939200, "OLYMPUS", "C770UZ", false},
    {1581060, "NIKON", "E900", true},
    {2465792, "NIKON", "E950", true},
    {2940928, "NIKON", "E2100", true},
    {4771840, "NIKON", "E990", true},
    {4775936, "NIKON", "E3700", true},
    {5869568, "NIKON", "E4300", true},
    {5865472, "NIKON", "E4500", true},
    {7438336, "NIKON", "E5000", true},
    {8998912, "NIKON", "COOLPIX S6", true},
    {1976352, "CASIO", "QV-2000UX", true},
    {3217760, "CASIO", "QV-3*00EX", true},
    {6218368, "CASIO", "QV-5700", true},
    {6054400, "CASIO", "QV-R41", true},
    {7530816, "CASIO", "QV-R51", true},
    {7684000, "CASIO", "QV-4000", true},
    {2937856, "CASIO", "EX-S20", true},
    {4948608, "CASIO", "EX-S100", true},
    {7542528, "CASIO", "EX-Z50", true},
    {7562048, "CASIO", "EX-Z500", true},
    {7753344, "CASIO", "EX-Z55", true},
    {7816704, "CASIO", "EX-Z60", true},
    {10843712, "CASIO", "EX-Z75", true},
    {10834368, "CASIO", "EX-Z750", true},
    {12310144, "CASIO", "EX-Z850", true},
    {12489984, "CASIO", "EX-Z8", true},
    {15499264, "CASIO", "EX-Z1050", true},
    {7426656, "CASIO", "EX-P505", true},
    {9313536, "CASIO", "EX-P600", true},
    {10979200, "CASIO", "EX-P700", true},
    {3178560, "PENTAX", "Optio S", true},
    {4841984, "PENTAX", "Optio S", true},
    {6114240, "PENTAX", "Optio S4", true},
    {10702848, "PENTAX", "Optio 750Z", true},
    {15980544, "AGFAPHOTO", "DC-833m", true},
    {16098048, "SAMSUNG", "S85", true},
    {16215552, "SAMSUNG", "S85", true},
    {20487168, "SAMSUNG", "WB550", true},
    {24000000, "SAMSUNG", "WB550", true},
    {12582980, "Sinar", "", false},
    {33292868, "Sinar", "", false},
    {44390468, "Sinar", "", false},
};

// The search is case-sensitive, so both spellings of a maker are listed where files use both. A
// match replaces the whole make by the entry: "NIKON CORPORATION" becomes "NIKON". Order counts,
// since "Konica" stands after "Minolta" and would win for a make that holds both.
const char* const makerNameList[17] = {
    "Canon", "NIKON", "EPSON", "KODAK", "Kodak", "OLYMPUS", "PENTAX", "MINOLTA", "Minolta",
    "Konica", "CASIO", "Sinar", "Phase One", "SAMSUNG", "Mamiya", "MOTOROLA", "LEICA",
};

// Ends the text in place at the first occurrence of the marker, which goes too; without a match
// the text stays as it is.
void cutAt(char* text, const char* marker)
{
    if (char* at = std::strstr(text, marker))
        *at = '\0';
}

// The length is tested before the last character is looked at, so an empty or all-blank text ends
// as an empty one without a read in front of the buffer.
void trimTrailingBlanks(char* text)
{
    std::size_t length = std::strlen(text);
    while (length && text[length - 1] == ' ')
        text[--length] = '\0';
}

// Source and target overlap, hence memmove, and the extra byte carries the terminator along. The
// caller must already know that the text has at least `length` characters.
void removePrefix(char* text, std::size_t length)
{
    std::memmove(text, text + length, std::strlen(text + length) + 1);
}

} // namespace

// Must run before any loader, since it picks loadRaw and the sizes and offsets that go with it.
// Apart from the size floor, the code carries on after a call to notRaw, so one file can meet
// several of those calls.
void RawDecoder::identifyRawFormat()
{
    // 1. Reset everything that an earlier file could have left.
    flip = tiffFlip = -1;
    // All ones means that no pattern has been set yet. Zero cannot serve for that, because further
    // down it stands for data without a mosaic.
    cfaPattern = 0xFFFFFFFFu;
    rawWidth = rawHeight = fujiWidth = 0;
    fujiLayout = 0;
    width = height = topMargin = leftMargin = 0;
    whiteLevel = 0;
    uniqueId = 0;
    isoSpeed = shutter = aperture = focalLength = 0;
    thumbOffset = thumbLength = dataOffset = 0;
    bitsPerSample = compression = samplesPerPixel = 0;
    loadFlags = 0;
    dngVersion = 0;
    timestamp = 0;
    blackLevel = 0;
    isFoveon = 0;
    dataError = 0;
    zeroIsBad = 0;
    tileWidth = tileLength = 0;
    make[0] = model[0] = model2[0] = artist[0] = description[0] = colorDescription[0] = '\0';
    for (TiffIfd& record : tiffIfds)
        record = TiffIfd();
    ifdCount = 0;
    m_tiffReads = 0;
    m_mosBlocks = 0;
    std::fill(std::begin(channelBlack), std::end(channelBlack), 0u);
    std::memset(maskedAreas, 0, sizeof maskedAreas);
    std::memset(sliceDescription, 0, sizeof sliceDescription);
    exifCfaPattern = 0;
    profileOffset = profileLength = kodakBitsPerPixel = shotOrder = metaOffset = 0;
    ciffOffset = ciffLength = 0;
    sizeOverflow = false;
    loadRaw = nullptr;
    preCopyCorrection = blackCorrection = nullptr;
    pixelAspect = 1.0;
    // One frame is assumed until a parser says otherwise; the Fuji branch below raises this to 2
    // when a second directory exists.
    rawCount = 1;
    notRawReason.clear();
    rawColor = 1;
    colorCount = 3;
    // The starting values are neutral: camera multipliers 0, 1, 0, 0, pre-multipliers 1, 1, 1, 0,
    // and a colour matrix that is the identity for the first three channels and zero for the
    // fourth.
    for (int i = 0; i < 4; ++i) {
        cameraMultipliers[i] = i == 1 ? 1.0f : 0.0f;
        preMultipliers[i] = i < 3 ? 1.0f : 0.0f;
        for (int row = 0; row < 3; ++row) {
            embeddedColorMatrix[row][i] = 0;
            rgbFromCamera[row][i] = i == row ? 1.0f : 0.0f;
        }
    }
    // An identity curve lets loaders send samples through it without changing them, unless a
    // parser or rule puts another curve in its place.
    for (std::size_t i = 0; i < toneCurve.size(); ++i)
        toneCurve[i] = static_cast<std::uint16_t>(i);

    // 2. Head.
    seek(0);
    // The marks 0x4949 and 0x4D4D consist of two equal bytes, so they come out the same whatever
    // byte order was in force before. The four bytes after them are then read as a header length,
    // which matters to the HEAPCCDR branch.
    byteOrder = static_cast<std::uint16_t>(read_u16());
    const unsigned headerLength = read_u32();
    seek(0);
    // The 33rd byte is never filled and stays zero, so the strcmp tests below always find an end.
    // A file shorter than 32 bytes leaves zeros behind its last byte.
    unsigned char head[33] = {};
    stream->readItems(head, 1, 32);
    const std::int64_t fileLength = stream->size;
    std::int64_t tableSize = fileLength;

    // 3. Size floor.
    if (fileLength < limits.minimumFileSize) {
        notRaw(QStringLiteral("the file is %1 bytes long, shorter than the %2 bytes below which nothing is read "
                              "as camera raw")
                   .arg(fileLength)
                   .arg(limits.minimumFileSize));
        // This is the only exit before the end. The orientation step is not reached, so the -1 put
        // into flip above is not turned into 0 here.
        return;
    }

    // 4. Signatures.
    const auto startsWith = [&](const char* text, std::size_t at = 0) {
        // There is no bounds check, so offset plus text length must stay within the 32 bytes read.
        // "ARECOYK" at 25 uses them to the last one: 25 + 7 = 32.
        return std::memcmp(head + at, text, std::strlen(text)) == 0;
    };
    // This search comes before the byte order test because a file that starts with an ordinary
    // TIFF header can carry the mark a little further in, and the TIFF branch would otherwise
    // claim it.
    int marker = find_bytes(head, reinterpret_cast<const unsigned char*>("MMMM"));
    if (marker < 0)
        marker = find_bytes(head, reinterpret_cast<const unsigned char*>("IIII"));
    bool signature = true;
    if (marker >= 0) {
        parse_phase_one_header(marker);
        // At position 0 the mark itself opens the file and there is no TIFF header to follow.
        // Further in, the directories are read as well, and a loader is picked from them only if
        // that succeeds.
        if (marker > 0 && read_tiff_chain(0))
            select_tiff_loader();
    } else if (byteOrder == 0x4949 || byteOrder == 0x4D4D) {
        if (startsWith("HEAPCCDR", 6)) {
            // The header length is an unsigned 32-bit number from the file, so it is capped to fit
            // the signed field.
            dataOffset = ciffOffset = static_cast<int>(std::min<std::int64_t>(headerLength, INT32_MAX));
            // A header length beyond the end of the file would give a negative length, which
            // becomes 0. With a 26-byte header in a file of 5000000 bytes the result is 4999974.
            ciffLength = static_cast<int>(std::max<std::int64_t>(0, fileLength - headerLength));
            parse_crw_heap(headerLength, fileLength - headerLength);
        } else if (read_tiff_chain(0)) {
            select_tiff_loader();
        }
    } else if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 && startsWith("Exif", 6)) {
        seek(4);
        // The segment length counts from byte 4, so the sum is the position just after the Exif
        // segment: a length of 4096 gives 4100. If 0xFF stands there, another JPEG marker follows
        // and the file is treated as a plain JPEG. Otherwise the TIFF data inside the segment is
        // read, which starts at byte 12.
        dataOffset = 4 + static_cast<int>(read_u16());
        seek(dataOffset);
        if (stream->readByte() != 0xFF)
            read_tiff_chain(12);
    } else if (startsWith("ARECOYK", 25)) {
        setText(make, sizeof make, "Contax");
        setText(model, sizeof model, "N Digital");
        seek(33);
        read_capture_time(true);
        seek(60);
        // The index expression turns 0, 1, 2, 3 into 0, 1, 3, 2, so the third value in the file
        // lands in slot 3 and the fourth in slot 2.
        for (int c = 0; c < 4; ++c)
            cameraMultipliers[c ^ (c >> 1)] = static_cast<float>(read_u32());
    } else if (!std::strcmp(reinterpret_cast<const char*>(head), "PXN")) {
        setText(make, sizeof make, "Logitech");
        setText(model, sizeof model, "Fotoman Pixtura");
    } else if (!std::strcmp(reinterpret_cast<const char*>(head), "qktk")) {
        setText(make, sizeof make, "Apple");
        setText(model, sizeof model, "QuickTake 100");
        loadRaw = &RawDecoder::quicktake_load_raw;
    } else if (!std::strcmp(reinterpret_cast<const char*>(head), "qktn")) {
        setText(make, sizeof make, "Apple");
        setText(model, sizeof model, "QuickTake 150");
        loadRaw = &RawDecoder::kodak_rdc_load_raw;
    } else if (startsWith("FUJIFILM")) {
        seek(84);
        thumbOffset = static_cast<int>(read_u32());
        thumbLength = static_cast<int>(read_u32());
        seek(92);
        parse_fuji_raf_dir(read_u32());
        if (thumbOffset > 120) {
            seek(120);
            const unsigned second = read_u32();
            // A non-zero offset at 120 means a second directory, and so a second frame. That
            // directory is parsed after the first, and just when the second shot was asked for.
            rawCount += second != 0;
            if (rawCount == 2 && shotSelect)
                parse_fuji_raf_dir(second);
        }
        loadRaw = &RawDecoder::unpacked16_load_raw;
        // The data offset has to come from the same shot as the directory read above: position 128
        // belongs to the second, 100 to the first.
        seek(shotSelect > 0 ? 128 : 100);
        dataOffset = static_cast<int>(read_u32());
        read_tiff_chain(dataOffset);
        read_tiff_chain(static_cast<std::int64_t>(thumbOffset) + 12);
        // Skipping 12 bytes passes the JPEG and Exif headers of the embedded preview, as in the
        // Exif branch above, so this is where its TIFF header starts.
        tiffHeaderOffset = thumbOffset + 12;
        select_tiff_loader();
    } else if (startsWith("RIFF")) {
        seek(0);
        parse_riff_chunk();
    } else if (!std::memcmp(head, "\x00\x01\x00\x01\x00\x40", 6)) {
        seek(6);
        stream->readText(make, 8);
        stream->readText(model, 8);
        stream->readText(model2, 16);
        // The three fields have fixed widths of 8, 8 and 16 characters and may fill them
        // completely, so the terminators go right behind them.
        make[8] = model[8] = model2[16] = '\0';
        dataOffset = static_cast<int>(read_u16());
        read_u16();
        rawWidth = static_cast<std::uint16_t>(read_u16());
        rawHeight = static_cast<std::uint16_t>(read_u16());
        loadRaw = &RawDecoder::nokia_load_raw;
        cfaPattern = 0x61616161;
    } else if (startsWith("NOKIARAW")) {
        setText(make, sizeof make, "NOKIA");
        setText(model, sizeof model, "X2");
        byteOrder = 0x4949;
        seek(300);
        std::int64_t offset = read_u32();
        const std::int64_t size = read_u32();
        width = static_cast<std::uint16_t>(read_u16());
        height = static_cast<std::uint16_t>(read_u16());
        // The picture is found by counting back from the end of the block. Four pixels take five
        // bytes, so 4000 x 3000 pixels have rows of 5000 bytes and fill the last 15000000. The sum
        // is done in 64 bits, and a result outside the int range becomes -1.
        offset += size - static_cast<std::int64_t>(width * 5 / 4) * height;
        dataOffset = offset < INT32_MIN || offset > INT32_MAX ? -1 : static_cast<int>(offset);
        loadRaw = &RawDecoder::nokia_load_raw;
        cfaPattern = 0x61616161;
    } else if (startsWith("ARRI")) {
        byteOrder = 0x4949;
        seek(20);
        const unsigned w = read_u32();
        const unsigned h = read_u32();
        if (w > 0xFFFF || h > 0xFFFF)
            sizeOverflow = true;
        // The casts keep the low 16 bits, so a width of 65636 would turn into a believable 100.
        // The flag raised before them makes the finishing checks reject the file.
        width = static_cast<std::uint16_t>(w);
        height = static_cast<std::uint16_t>(h);
        setText(make, sizeof make, "ARRI");
        seek(668);
        stream->readText(model, 64);
        model[63] = '\0';
        dataOffset = 4096;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 88;
        cfaPattern = 0x61616161;
    } else if (startsWith("RED1", 4)) {
        setText(make, sizeof make, "RED");
        setText(model, sizeof model, "ONE");
        parse_red_header();
        loadRaw = &RawDecoder::unavailable_jasper_load_raw;
        buildInverseGammaCurve(4095, 1 / 2.4, 12.92);
        cfaPattern = 0x49494949;
    } else if (startsWith("DSC-Image")) {
        parse_rollei_header();
    } else if (startsWith("PWAD")) {
        parse_sinar_ia();
    } else if (!std::memcmp(head, "\0MRM", 4)) {
        parse_minolta_mrw(0);
    } else if (startsWith("FOVb")) {
        parse_foveon_sections();
    } else if (startsWith("CI")) {
        parse_cine_header();
    } else {
        // From here tableSize still equals the file length, and stays so for the camera rules;
        // after a matched signature it is set to 0. A table entry counts only when its size is
        // equal to the byte.
        signature = false;
        for (const HeaderlessRaw& row : headerlessRawTable) {
            if (row.size != tableSize)
                continue;
            setText(make, sizeof make, row.make);
            setText(model, sizeof model, row.model);
            if (row.companionJpeg)
                parse_external_jpeg();
        }
    }
    // Rules keyed on a file size apply only to files without a header.
    if (signature)
        tableSize = 0;

    // 5. Fallbacks.
    if (!make[0])
        parse_smal_header(0, fileLength);
    if (!make[0]) {
        // The flag merely picks the wording here: a signature can match without its parser finding
        // a maker.
        if (signature)
            notRaw(QStringLiteral("no camera is named in it"));
        else
            notRaw(QStringLiteral("no camera raw format is recognised in it (raw files without a header are "
                                  "recognised by their exact size, and no camera's files are %1 bytes long)")
                       .arg(fileLength));
        parse_jpeg_markers();
    }

    // 6. Names.
    // Every entry is looked for in the make as the file gave it; the last
    // one found wins.
    char givenMake[64];
    // The loop below overwrites make as it goes, so it has to search a copy.
    std::memcpy(givenMake, make, sizeof givenMake);
    givenMake[63] = '\0';
    for (const char* maker : makerNameList) {
        if (std::strstr(givenMake, maker))
            setText(make, sizeof make, maker);
    }
    // Every body sold as Konica Minolta is a Minolta design that the Minolta
    // rules and colours describe; "Konica" alone would leave it unread.
    if (std::strstr(givenMake, "Konica") && std::strstr(givenMake, "Minolta"))
        setText(make, sizeof make, "Minolta");
    // At most one marker is cut. The test wants the capital spelling, so the "Kodak" entries of
    // the size table pass by untouched.
    if (!std::strncmp(make, "KODAK", 5)) {
        if (std::strstr(model, " DIGITAL CAMERA"))
            cutAt(model, " DIGITAL CAMERA");
        else if (std::strstr(model, " Digital Camera"))
            cutAt(model, " Digital Camera");
        else
            cutAt(model, "FILE VERSION");
    }
    make[63] = model[63] = '\0';
    trimTrailingBlanks(make);
    trimTrailingBlanks(model);
    const std::size_t makeLength = std::strlen(make);
    // Both names must be trimmed by now, as a blank left at the end of make would spoil the match.
    // "Canon PowerShot G5" from "Canon" becomes "PowerShot G5"; the required space keeps a model
    // that merely begins with the same letters whole.
    if (makeLength && !strncasecmp(model, make, makeLength) && model[makeLength] == ' ')
        removePrefix(model, makeLength + 1);
    if (!std::strncmp(model, "FinePix ", 8))
        removePrefix(model, 8);
    if (!std::strncmp(model, "Digital Camera ", 15))
        removePrefix(model, 15);
    description[511] = '\0';
    artist[63] = make[63] = model[63] = model2[63] = '\0';

    if (rawCount) {
        // 8. Visible size.
        if (!height)
            height = rawHeight;
        if (!width)
            width = rawWidth;
        // The margins are left alone, so these cuts fall on the right and bottom edges: here 40
        // columns and 8 rows. The tests run in sequence on the current values, so a size changed
        // by one of them is what the next one sees.
        if (height == 2624 && width == 3936) {
            height = 2616;
            width = 3896;
        }
        if (height == 3136 && width == 4864) {
            height = 3124;
            width = 4688;
            cfaPattern = 0x16161616;
        }
        if (width == 4352 && (!std::strcmp(model, "K-r") || !std::strcmp(model, "K-x"))) {
            width = 4308;
            cfaPattern = 0x16161616;
        }
        // The left margin of 10 and the width of 4950 add up to 4960, the smallest width that
        // passes the test, so the visible area cannot overrun the frame on the right.
        if (width >= 4960 && !std::strcmp(model, "K-5")) {
            leftMargin = 10;
            width = 4950;
            cfaPattern = 0x16161616;
        }
        if (width == 4736 && !std::strcmp(model, "K-7")) {
            height = 3122;
            width = 4684;
            cfaPattern = 0x16161616;
            topMargin = 2;
        }
        if (width == 7424 && !std::strcmp(model, "645D")) {
            height = 5502;
            width = 7328;
            cfaPattern = 0x61616161;
            topMargin = 29;
            leftMargin = 48;
        }
        if (height == 3014 && width == 4096)
            width = 4014;

        const bool dng = dngVersion != 0;
        if (dng) {
            // 9. DNG files bring their own colours and skip the tables.
            if (cfaPattern == 0xFFFFFFFFu)
                cfaPattern = 0;
            // The sample count has two meanings. With a mosaic each pixel holds one colour, so
            // several samples mean several frames; without one they are the colours of a single
            // pixel.
            if (cfaPattern)
                rawCount = samplesPerPixel;
            else
                colorCount = samplesPerPixel;
            // Other compression values keep whatever loader was chosen while the directories were
            // read; if there is none, the missing-reader check below reports it.
            if (compression == 1)
                loadRaw = &RawDecoder::packed_dng_load_raw;
            if (compression == 7)
                loadRaw = &RawDecoder::dng_lossless_load_raw;
        } else {
            // 10. Maker defaults.
            if (!std::strcmp(make, "Canon"))
                loadRaw = startsWith("HEAPCCDR", 6) ? &RawDecoder::canon_crw_load_raw : &RawDecoder::ljpeg_load_raw;
            if (!std::strcmp(make, "NIKON")) {
                if (!loadRaw)
                    loadRaw = &RawDecoder::bitpacked_load_raw;
                // The model has lost its maker prefix by now, so the first letter can be tested.
                // Without a data offset the flags gain 2 and 4, otherwise just 2.
                if (model[0] == 'E')
                    loadFlags |= 2u | (dataOffset ? 0u : 4u);
            }
            if (!std::strcmp(make, "CASIO")) {
                loadRaw = &RawDecoder::bitpacked_load_raw;
                // This is 3967. Being non-zero, it stops the finishing step from deriving a higher
                // level, such as 4095 for 12 bits.
                whiteLevel = 0xF7F;
            }
            // 11. Per-camera rules.
            apply_camera_rules(tableSize, head, fileLength);

            // 12 a-d.
            if (!model[0])
                std::snprintf(model, sizeof model, "%dx%d", width, height);
            // This has to follow the camera rules, which may set a pattern themselves.
            if (cfaPattern == 0xFFFFFFFFu)
                cfaPattern = 0x94949494;
            if (rawColor)
                lookup_camera_colors(make, model);
            // This is a second try under a fixed name, made if rawColor is still set after the
            // lookup by the file's own make and model.
            if (loadRaw == &RawDecoder::kodak_rdc_load_raw && rawColor)
                lookup_camera_colors("Apple", "QuickTake");
        }

        // 12 e-k.
        if (fujiWidth) {
            // On entry fujiWidth merely marks a sensor whose pixels lie diagonally; its real value
            // is worked out here. With layout 0, 4000 x 3000 gives 4000 >> 1 = 2000, then a turned
            // width of 3000 + 2000 = 5000 and a height of 4999. The other layout halves the height
            // instead of the width.
            fujiWidth = static_cast<std::uint16_t>(width >> (fujiLayout ? 0 : 1));
            if (!(fujiWidth & 1))
                cfaPattern = 0x49494949;
            const int turnedWidth = (height >> (fujiLayout ? 1 : 0)) + fujiWidth;
            if (turnedWidth > 0xFFFF)
                sizeOverflow = true;
            width = static_cast<std::uint16_t>(turnedWidth);
            height = static_cast<std::uint16_t>(width - 1);
            pixelAspect = 1;
        } else {
            // Some branches give just the visible size and leave the raw frame at 0, so the frame
            // is raised to at least that size.
            rawHeight = std::max(rawHeight, height);
            rawWidth = std::max(rawWidth, width);
        }
        // Zero means that the file gave no depth. The assumed 12 bits lead to a white level of (1
        // << 12) - 1 = 4095. Depths of 32 and more take all ones instead, because shifting a
        // 32-bit value that far is undefined.
        if (!bitsPerSample)
            bitsPerSample = 12;
        // A negative bit depth from the file describes no data at all.
        if (bitsPerSample < 0)
            notRaw(QStringLiteral("its raw data has %1 bits a sample").arg(bitsPerSample));
        else if (!whiteLevel)
            whiteLevel = bitsPerSample >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << bitsPerSample) - 1;
        const QString makeAndModel = QStringLiteral("%1 %2").arg(QString::fromLatin1(make), QString::fromLatin1(model));
        if (!loadRaw)
            notRaw(QStringLiteral("the decoder has no reader for the raw data of this %1 file").arg(makeAndModel));
        // A picture narrower than the demosaic's window is as unusable as a
        // low one, and sizes that wrapped or overreach the frame would make
        // every later step read outside it.
        if (sizeOverflow)
            notRaw(QStringLiteral("a size of its raw picture does not fit in 16 bits"));
        if (width < 22 || height < 22)
            notRaw(QStringLiteral("its raw picture is %1 x %2 pixels, smaller than the 22 x 22 that can be developed")
                       .arg(width)
                       .arg(height));
        // These two loaders are real pointers and so pass the null test above; they have to be
        // recognised by address.
        if (loadRaw == &RawDecoder::unavailable_jasper_load_raw || loadRaw == &RawDecoder::unavailable_jpeg_load_raw) {
            const bool jasper = loadRaw == &RawDecoder::unavailable_jasper_load_raw;
            std::fprintf(stderr, "%s: You must link dcraw with %s!!\n", fileName.toLocal8Bit().constData(),
                         jasper ? "libjasper" : "libjpeg");
            notRaw(QStringLiteral("its raw data is coded as %1, which the decoder does not read")
                       .arg(jasper ? QStringLiteral("JPEG 2000") : QStringLiteral("lossy JPEG")));
        }
        if (!colorDescription[0])
            setText(colorDescription, sizeof colorDescription, colorCount == 3 ? "RGBG" : "GMCY");
        // This matters for the diagonal layout, whose branch leaves the raw frame alone; the other
        // branch has already raised it.
        if (!rawHeight)
            rawHeight = height;
        if (!rawWidth)
            rawWidth = width;
        // Rows may overreach the frame by up to 7, columns not at all: with 3000 rows in both
        // sizes, a top margin of 7 passes and 8 fails. Diagonal sensors are left out because their
        // turned size does not describe the stored frame.
        if (!fujiWidth && (static_cast<int>(topMargin) + height > rawHeight + 7 || static_cast<int>(leftMargin) + width > rawWidth))
            notRaw(QStringLiteral("its visible picture of %1 x %2 pixels at (%3, %4) does not fit in its raw frame of "
                                  "%5 x %6")
                       .arg(width)
                       .arg(height)
                       .arg(leftMargin)
                       .arg(topMargin)
                       .arg(rawWidth)
                       .arg(rawHeight));
        // This comes after the last place that sets the pattern or the colour count; data without
        // a mosaic is passed over.
        if (cfaPattern && colorCount == 3)
            cfaPattern = markSecondGreen(cfaPattern);

        // A rawColor that is still set means no colours were found for the camera. That earns a
        // warning and does not reject the file.
        if (rawCount && rawColor) {
            const QString warning = QStringLiteral("%1: no colour matrix for %2 %3; colours are the camera's own")
                                        .arg(fileName, QString::fromLatin1(make), QString::fromLatin1(model));
            std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
            reporter.reportWarning(warning);
        }
    }

    // 13. Orientation.
    if (flip == -1)
        flip = tiffFlip;
    // Both fields start at -1, so -1 at this point means that neither was set. A value in flip
    // takes precedence over tiffFlip, and 0 is the last resort.
    if (flip == -1)
        flip = 0;
}

} // namespace Vesk
