// The per-camera rules of identification: an ordered chain keyed on the
// model text, the make, the raw width, the headerless file size or the
// camera id. The first rule whose key matches applies and the chain ends.
//
// Canon raw-width rules whose visible area no source in the code states take
// it from the Canon geometry data. Rules whose values no source states keep
// their place in the chain (so that the order holds) and refuse the file with
// a message, rather than develop it out of alignment.

#include "raw/RawCanonGeometry.h"
#include "raw/RawDecoderCore.h"
#include "raw/RawParseSupport.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Vesk {

namespace {

using RawParse::setText;

// {raw width, raw height, left margin, top margin, change of width, change of height}
const short panasonicMarginTable[23][6] = {
    {3130, 1743, 4, 0, -6, 0},      {3130, 2055, 4, 0, -6, 0},      {3130, 2319, 4, 0, -6, 0},
    {3170, 2103, 18, 0, -42, 20},   {3170, 2367, 18, 13, -42, -21}, {3177, 2367, 0, 0, -1, 0},
    {3304, 2458, 0, 0, -1, 0},      {3330, 2463, 9, 0, -5, 0},      {3330, 2479, 9, 0, -17, 4},
    {3370, 1899, 15, 0, -44, 20},   {3370, 2235, 15, 0, -44, 20},   {3370, 2511, 15, 10, -44, -21},
    {3690, 2751, 3, 0, -8, -3},     {3710, 2751, 0, 0, -3, 0},      {3724, 2450, 0, 0, 0, -2},
    {3770, 2487, 17, 0, -44, 19},   {3770, 2799, 17, 15, -44, -19}, {3880, 2170, 6, 0, -6, 0},
    {4060, 3018, 0, 0, 0, -2},      {4290, 2391, 3, 0, -8, -1},     {4330, 2439, 17, 15, -44, -19},
    {4508, 2962, 0, 0, -3, -4},     {4508, 3330, 0, 0, -3, -6},
};

// Sends one message both to stderr and to the decoder's reporter. The temporary made by
// toLocal8Bit lives until the end of the fprintf statement, so its pointer must not be kept past
// that call.
void report(const RawDecoder& d, const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    d.reporter.reportWarning(text);
}

// A size computed by a rule, kept in a 16-bit field; values outside it make
// identification refuse the file.
std::uint16_t sizeValue(RawDecoder& d, long value)
{
    // The value arrives as a long so that a subtraction below zero is still visible here: a width
    // of 2 less 4 comes in as -2 and raises sizeOverflow, where a plain 16-bit store would wrap to
    // 65534. The flag is not cleared here, so one bad value among several is enough to mark the
    // frame.
    if (value < 0 || value > 0xFFFF) {
        d.sizeOverflow = true;
        return 0;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

// Runs one rule over the fields that identification has filled so far, changing them in place.
// Several rules add to or scale what they find (dataOffset, width, cameraMultipliers), so a second
// call on the same decoder would adjust twice. `tableSize` is the file size that the size rules
// compare and that some offsets are derived from, `head` must hold at least the first six bytes of
// the file, and `fileLength` serves the Panasonic loader test.
void RawDecoder::apply_camera_rules(std::int64_t tableSize, const unsigned char* head, std::int64_t fileLength)
{
    const bool canon = !std::strcmp(make, "Canon");
    auto is = [&](const char* text) { return !std::strcmp(model, text); };
    // `n` has to be the length of `text`. A prefix also matches longer names, as "D40" matches
    // "D40X", so a rule for the longer name has to stand earlier in the chain.
    auto prefix = [&](std::size_t n, const char* text) { return !std::strncmp(model, text, n); };
    auto makeIs = [&](const char* text) { return !std::strcmp(make, text); };
    // Height comes first, then width. The raw size and the margins are left as they were, so a
    // rule that needs them changed sets them itself.
    auto setSize = [&](long h, long w) {
        height = sizeValue(*this, h);
        width = sizeValue(*this, w);
    };
    auto setModel = [&](const char* text) { setText(model, sizeof model, text); };
    auto setMake = [&](const char* text) { setText(make, sizeof make, text); };
    // Reads rawWidth, so a rule that sets the raw width has to do so before calling this. The
    // PowerShot A5 with 992 leaves zeroIsBad as it was, while the A610 with 2672 turns it on.
    auto canonPackedTail = [&] {
        bitsPerSample = 10;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 40;
        if (rawWidth > 1600)
            zeroIsBad = 1;
    };
    // Takes the top and left margins off the visible size, and so must run once, after the last
    // change to either margin. Masked rows at the bottom or columns at the right are not covered;
    // a rule takes those off itself.
    auto marginSubtraction = [&] {
        height = sizeValue(*this, static_cast<long>(height) - topMargin);
        width = sizeValue(*this, static_cast<long>(width) - leftMargin);
    };
    // Four colours, two bits for each cell of a 2 x 2 block from the low end up, packed as
    // canonGeometry does below: 0xb4 is 10 11 01 00 in binary, which gives colours 0, 1 in the
    // first row and 3, 2 in the second.
    auto fourColourTail = [&] {
        colorCount = 4;
        cfaPattern = 0xb4b4b4b4;
    };
    auto nikonTenBitTail = [&] {
        bitsPerSample = 10;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 6;
    };
    // Replaces the loader and white level that the caller may have set already; the DiMAGE G rule
    // relies on this to turn its general 0xfff into 0x3df.
    auto konicaTail = [&] {
        loadRaw = &RawDecoder::unpacked16_load_raw;
        whiteLevel = 0x3df;
        byteOrder = 0x4d4d;
    };
    auto wb550Tail = [&] {
        setModel("WB550");
        byteOrder = 0x4d4d;
        loadRaw = &RawDecoder::unpacked16_load_raw;
        loadFlags = 6;
        whiteLevel = 0x3df;
    };
    auto kodakYrgbTail = [&] {
        cfaPattern = 0;
        loadRaw = &RawDecoder::kodak_yrgb_load_raw;
        buildInverseGammaCurve(255, 0, 3.875);
    };
    // The samples are taken to fill the end of the file, one byte each, so the data offset is the
    // file size less rawWidth x rawHeight. Both must be set before the call: for 2864 x 2152 the
    // frame takes 6163328 bytes, and whatever precedes it is the header.
    auto kodakEightBitTail = [&] {
        byteOrder = 0x4949;
        const std::int64_t offset = tableSize - static_cast<std::int64_t>(rawWidth) * rawHeight;
        // The difference is worked out in 64 bits and checked before it is narrowed. A file
        // shorter than its frame, or an offset too large for an int, gives -1.
        dataOffset = offset < 0 || offset > INT32_MAX ? -1 : static_cast<int>(offset);
        // With no bytes ahead of the samples there is no room for a stored curve, so one is
        // computed.
        if (offset == 0) {
            buildInverseGammaCurve(255, 0, 3.875);
        } else {
            seek(168);
            // Writes 256 entries through the raw pointer, so toneCurve must already be at least
            // that long.
            read_u16_array(toneCurve.data(), 256);
        }
        loadRaw = &RawDecoder::eight_bit_load_raw;
    };
    // A rule whose values no source states: the file is refused.
    auto unknownLayout = [&] {
        // Marks the file as not raw and also reports the file name, so that the user can tell
        // which file was refused. The calling rule has still matched, so no later rule gets a
        // chance to treat the file as something else.
        notRaw(QStringLiteral("the layout of the %1 %2's raw data is not known")
                   .arg(QString::fromLatin1(make), QString::fromLatin1(model)));
        report(*this, QStringLiteral("%1: camera layout unknown for %2 %3")
                          .arg(fileName, QString::fromLatin1(make), QString::fromLatin1(model)));
    };
    // The visible area and pattern of a Canon raw-width rule from the data.
    // Returns false (the whole frame kept) for a model the data lacks.
    auto canonGeometry = [&]() -> const CanonGeometry* {
        const CanonGeometry* g = findCanonGeometry(model);
        if (!g) {
            report(*this, QStringLiteral("%1: no layout for %2").arg(fileName, QString::fromLatin1(model)));
            return nullptr;
        }
        leftMargin = sizeValue(*this, g->left);
        topMargin = sizeValue(*this, g->top);
        // A positive size in the data is the visible size itself. Zero or a negative number is a
        // change to what remains of the raw frame after the margin: with a raw width of 3516, a
        // left margin of 42 and a width of -10, the result is 3516 - 42 - 10 = 3464. The height
        // works the same way with the top margin.
        width = sizeValue(*this, g->width > 0 ? g->width : static_cast<long>(rawWidth) - g->left + g->width);
        height = sizeValue(*this, g->height > 0 ? g->height : static_cast<long>(rawHeight) - g->top + g->height);
        // The data gives the pattern from the corner of the raw frame, while cfaPattern starts at
        // the visible corner, so an odd margin shifts the block by one cell. With colours 0, 1, 1,
        // 2, a left margin of 1 and a top margin of 0, the cells become 1, 0, 2, 1, which packs to
        // 0x61.
        std::uint32_t block = 0;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                block |= static_cast<std::uint32_t>(g->cfa[((r + g->top) & 1) * 2 + ((c + g->left) & 1)])
                         << ((r * 2 + c) * 2);
        // Copies the one-byte block into all four bytes of the word, 0x61 becoming 0x61616161. The
        // multiplication cannot carry, since the block is at most 0xff.
        cfaPattern = block * 0x01010101u;
        return g;
    };
    // Looks the colours up under a fixed body name when the camera id matches, whatever the model
    // text says. A rule may call it several times in a row, as the ids it passes differ and at
    // most one can match.
    auto canonId = [&](std::uint32_t id, const char* body) {
        if (uniqueId == id)
            lookup_camera_colors("Canon", body);
    };

    if (isFoveon) {
        // The two tests exclude each other, and a frame between them keeps its aspect. A frame of
        // 1000 rows by 2400 columns gets 0.5, since 2000 is less than 2400; one with more rows
        // than columns gets 2.
        if (height * 2 < width)
            pixelAspect = 0.5;
        if (height > width)
            pixelAspect = 2;
        cfaPattern = 0;
        // The matrix is read with colorCount values a row, and this one has rows of three, so
        // colorCount must be 3 by now.
        set_builtin_matrix(0);
    } else if (canon && bitsPerSample == 15) {
        // This rule has to stay ahead of the Canon raw-width rules, which would otherwise take
        // such a file by its width and give it a mosaic pattern. Two widths are trimmed, 3344 to
        // 3272 and 3872 to 3866; others stay.
        switch (width) {
        case 3344: width -= 72; break;
        case 3872: width -= 6; break;
        default: break;
        }
        cfaPattern = 0;
        loadRaw = &RawDecoder::canon_ycc_load_raw;
    } else if (is("PowerShot 600")) {
        setSize(613, 854);
        rawWidth = 896;
        pixelAspect = 607 / 628.0;
        colorCount = 4;
        // The bytes of this word are not all alike, so the pattern is not one 2 x 2 block
        // repeated, as canonGeometry would build it.
        cfaPattern = 0xe1e4e1e4;
        loadRaw = &RawDecoder::canon_ps600_load_raw;
        blackCorrection = &RawDecoder::ps600_correct;
    } else if (is("PowerShot A5") || is("PowerShot A5 Zoom")) {
        setSize(773, 960);
        rawWidth = 992;
        pixelAspect = 256 / 235.0;
        cfaPattern = 0x1e4e1e4e;
        colorCount = 4;
        canonPackedTail();
    } else if (is("PowerShot A50")) {
        setSize(968, 1290);
        rawWidth = 1320;
        cfaPattern = 0x1b4e4b1e;
        colorCount = 4;
        canonPackedTail();
    } else if (is("PowerShot Pro70")) {
        // The raw width is left as identification found it, so here canonPackedTail decides
        // zeroIsBad from the file's own value.
        setSize(1024, 1552);
        cfaPattern = 0x1e4b4e1b;
        colorCount = 4;
        canonPackedTail();
    } else if (is("PowerShot SD300") || is("PowerShot A460") || is("PowerShot A530")) {
        unknownLayout();
    } else if (is("PowerShot A610")) {
        // Two cameras share this layout, so the probe changes the name and nothing else. The
        // visible area starts at row 8 and ends at the last raw row, 8 + 1960 = 1968, and leaves
        // 2672 - 12 - 2616 = 44 columns unused at the right.
        if (canon_s2is_probe())
            setModel("S2 IS");
        setSize(1960, 2616);
        rawHeight = 1968;
        rawWidth = 2672;
        topMargin = 8;
        leftMargin = 12;
        canonPackedTail();
    } else if (is("PowerShot A620") || is("PowerShot A470") || is("PowerShot A720 IS") || is("PowerShot A630")
               || is("PowerShot A640") || is("PowerShot A650") || is("PowerShot S3 IS") || is("PowerShot SX110 IS")
               || is("PowerShot SX120 IS") || is("PowerShot SX20 IS")) {
        unknownLayout();
    } else if (is("PowerShot SX220 HS")) {
        setSize(3043, 4072);
        rawHeight = 3060;
        rawWidth = 4168;
        topMargin = 16;
        leftMargin = 92;
        // The masked area spans the rows of the visible image, 16 up to 16 + 3043 = 3059, and ends
        // at column 92, where the visible image begins. Its entry 1 keeps the value it had.
        maskedAreas[0][0] = 16;
        maskedAreas[0][2] = 3059;
        maskedAreas[0][3] = 92;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 8;
        zeroIsBad = 1;
    } else if (is("PowerShot SX30 IS")) {
        unknownLayout();
    } else if (is("PowerShot Pro90 IS")) {
        width = 1896;
        fourColourTail();
    } else if (canon && rawWidth == 2144) {
        // From here on most Canon files are told apart by raw width. The models named above never
        // reach these rules, so a width may recur: the A610 rule sets 2672 itself, and a different
        // 2672 camera is handled below.
        setSize(1550, 2088);
        topMargin = 8;
        leftMargin = 4;
        if (is("PowerShot G1"))
            fourColourTail();
    } else if (canon && (rawWidth == 2224 || rawWidth == 2376 || rawWidth == 2672)) {
        canonGeometry();
    } else if (canon && rawWidth == 3152) {
        // The visible area reaches the right edge of the raw frame, 64 + 3088 = 3152.
        setSize(2056, 3088);
        topMargin = 12;
        leftMargin = 64;
        canonId(0x80000170, "EOS 300D");
    } else if (canon && (rawWidth == 3160 || rawWidth == 3344)) {
        canonGeometry();
    } else if (is("EOS D2000C")) {
        cfaPattern = 0x61616161;
        // The black level is taken from entry 200 of the tone curve, which must therefore be
        // loaded before the rules run; a shorter curve gives 0.
        blackLevel = toneCurve.size() > 200 ? toneCurve[200] : 0;
    } else if (canon && rawWidth == 3516) {
        canonGeometry();
        canonId(0x80000189, "EOS 350D");
    } else if (canon && rawWidth == 3596) {
        canonGeometry();
    } else if (canon && rawWidth == 3744) {
        setSize(2760, 3684);
        topMargin = 16;
        leftMargin = 8;
        // The comparison is unsigned, so ids of the 0x80000000 form count as larger and take the
        // second pair of margins. The visible size is the same for both.
        if (uniqueId > 0x2720000u) {
            topMargin = 12;
            leftMargin = 52;
        }
    } else if (canon && rawWidth == 3944) {
        canonGeometry();
    } else if (canon && rawWidth == 3948) {
        topMargin = 18;
        leftMargin = 42;
        // Two rows go in addition to the top margin, so marginSubtraction brings the total to 20
        // rows and 42 columns.
        height = sizeValue(*this, static_cast<long>(height) - 2);
        canonId(0x80000236, "EOS 400D");
        canonId(0x80000254, "EOS 1000D");
        marginSubtraction();
    } else if (canon && (rawWidth == 3984 || rawWidth == 4104 || rawWidth == 4152 || rawWidth == 4160)) {
        canonGeometry();
    } else if (canon && rawWidth == 4312) {
        canonGeometry();
        canonId(0x80000176, "EOS 450D");
    } else if (canon && rawWidth == 4352) {
        canonGeometry();
        canonId(0x80000288, "EOS 1100D");
    } else if (canon && rawWidth == 4476) {
        canonGeometry();
    } else if (canon && rawWidth == 4480) {
        // The pattern word is the rule's own: when the data's colour at the
        // visible origin is not its first colour (green), the area starts
        // one row lower.
        if (canonGeometry() && (cfaPattern & 3) != 1) {
            // Moving the top down one row and shortening the height by one keeps the bottom edge
            // where it was.
            ++topMargin;
            height = sizeValue(*this, static_cast<long>(height) - 1);
        }
        // Has to come after the test, which looks at the pattern canonGeometry has just derived.
        // It is also set when the data has no entry for the model.
        cfaPattern = 0x49494949;
    } else if (canon && rawWidth == 4496) {
        canonGeometry();
    } else if (canon && rawWidth == 4832) {
        // One body has a deeper top margin than the others of this raw width. It must be chosen
        // before marginSubtraction, which takes 51 or 26 rows off the height accordingly.
        topMargin = uniqueId == 0x80000261u ? 51 : 26;
        leftMargin = 62;
        canonId(0x80000252, "EOS 500D");
        marginSubtraction();
    } else if (canon && rawWidth == 5108) {
        canonGeometry();
    } else if (canon && rawWidth == 5120) {
        // The width is fixed rather than reduced, so marginSubtraction is not used: 142 + 4916 =
        // 5058, which leaves 62 of the 5120 columns unused at the right.
        topMargin = 45;
        height = sizeValue(*this, static_cast<long>(height) - 45);
        leftMargin = 142;
        width = 4916;
    } else if (canon && rawWidth == 5280) {
        canonGeometry();
        canonId(0x80000301, "EOS 650D");
    } else if (canon && rawWidth == 5344) {
        topMargin = 51;
        leftMargin = 142;
        // This body replaces both margins and loses two more rows, 102 in all once
        // marginSubtraction has run at the end of the rule.
        if (uniqueId == 0x80000269u) {
            topMargin = 100;
            leftMargin = 126;
            height = sizeValue(*this, static_cast<long>(height) - 2);
            lookup_camera_colors("Canon", "EOS-1D X");
        }
        canonId(0x80000270, "EOS 550D");
        canonId(0x80000286, "EOS 600D");
        marginSubtraction();
    } else if (canon && (rawWidth == 5360 || rawWidth == 5712 || rawWidth == 5792 || rawWidth == 5920)) {
        canonGeometry();
    } else if (is("D1")) {
        // Scales the first and third white balance multipliers in place, by about 0.486 and 0.808.
        // The divisor is a float, since 256 / 527 in integers would be 0.
        cameraMultipliers[0] *= 256 / 527.0f;
        cameraMultipliers[2] *= 256 / 317.0f;
    } else if (is("D1X")) {
        width = sizeValue(*this, static_cast<long>(width) - 4);
        pixelAspect = 0.5;
    } else if (is("D40X") || is("D60") || is("D80") || is("D3000")) {
        // The exact D40X test has to precede the three-letter prefix rule for "D40" further down,
        // which would take one column off instead of three rows and four columns.
        height = sizeValue(*this, static_cast<long>(height) - 3);
        width = sizeValue(*this, static_cast<long>(width) - 4);
    } else if (is("D3") || is("D3S") || is("D700")) {
        width = sizeValue(*this, static_cast<long>(width) - 4);
        leftMargin = 2;
    } else if (is("D3100")) {
        width = sizeValue(*this, static_cast<long>(width) - 28);
        leftMargin = 6;
    } else if (is("D5000") || is("D90")) {
        width = sizeValue(*this, static_cast<long>(width) - 42);
    } else if (is("D5100") || is("D7000")) {
        width = sizeValue(*this, static_cast<long>(width) - 44);
    } else if (is("D3200") || is("D800") || is("D800E")) {
        width = sizeValue(*this, static_cast<long>(width) - 46);
    } else if (is("D4")) {
        width = sizeValue(*this, static_cast<long>(width) - 52);
        leftMargin = 2;
    } else if (prefix(3, "D40") || prefix(3, "D50") || prefix(3, "D70")) {
        // The three prefixes also fit D40X, D5000, D5100, D700 and D7000, so the exact rules for
        // those must stay above this one. What arrives here is a name such as "D70s".
        width = sizeValue(*this, static_cast<long>(width) - 1);
    } else if (is("D100")) {
        // The file may declare compression 34713 and yet hold plain packed samples; the probe
        // looks at the data to decide, and runs just for that declared value.
        if (compression == 34713 && !nikon_probe_compressed()) {
            // The raw width has to be computed before the width changes: a width of 3034 gives a
            // raw width of 3040 and then a width of 3037.
            rawWidth = sizeValue(*this, static_cast<long>(width) + 6);
            width = sizeValue(*this, static_cast<long>(width) + 3);
            loadFlags |= 1;
            loadRaw = &RawDecoder::bitpacked_load_raw;
        }
    } else if (is("D200")) {
        // One masked column at the left goes with a pattern word that is fixed here rather than
        // derived from the margin, so the two must be changed together.
        leftMargin = 1;
        width = sizeValue(*this, static_cast<long>(width) - 4);
        cfaPattern = 0x94949494;
    } else if (prefix(3, "D2H")) {
        leftMargin = 6;
        width = sizeValue(*this, static_cast<long>(width) - 14);
    } else if (prefix(3, "D2X")) {
        // One width has its own replacement, 3264 to 3232, a cut of 32 columns; others lose 8.
        width = width == 3264 ? 3232 : sizeValue(*this, static_cast<long>(width) - 8);
    } else if (prefix(4, "D300")) {
        // "D3000" also begins with these four letters, but its exact rule above has already taken
        // it.
        width = sizeValue(*this, static_cast<long>(width) - 32);
    } else if (prefix(9, "COOLPIX P")) {
        loadFlags = 24;
        cfaPattern = 0x94949494;
        // The prefix test has matched nine characters, so index 9 is at worst the terminating
        // zero. The level of 255 is set when the name goes on with a 7 and the ISO is 400 or more.
        if (model[9] == '7' && isoSpeed >= 400)
            blackLevel = 255;
    } else if (prefix(2, "1 ")) {
        height = sizeValue(*this, static_cast<long>(height) - 2);
    } else if (tableSize == 1581060) {
        setSize(963, 1287);
        rawWidth = 1632;
        whiteLevel = 0x3f4;
        // The four colours have to be set before set_builtin_matrix, which reads colorCount values
        // a row: matrix 3 has rows of four and would be read out of step with three.
        colorCount = 4;
        cfaPattern = 0x1e1e1e1e;
        set_builtin_matrix(3);
        // Multiplier 2 is not set and keeps its earlier value.
        preMultipliers[0] = 1.2085f;
        preMultipliers[1] = 1.0943f;
        preMultipliers[3] = 1.1103f;
        nikonTenBitTail();
    } else if (tableSize == 2465792) {
        setSize(1203, 1616);
        rawWidth = 2048;
        colorCount = 4;
        cfaPattern = 0x4b4b4b4b;
        lookup_camera_colors("NIKON", "E950");
        nikonTenBitTail();
    } else if (tableSize == 4771840) {
        setSize(1540, 2064);
        colorCount = 4;
        cfaPattern = 0xe1e1e1e1;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 6;
        // Files of this size come from more than one camera. Without a timestamp the model text is
        // not relied on and the data is probed; with one, the text stands as it is.
        if (!timestamp && nikon_e995_probe())
            setModel("E995");
        // Must follow the probe, which may have just set the name. Other cameras of this file size
        // get a different pattern and the fixed matrix, for which colorCount is already 4.
        if (!is("E995")) {
            cfaPattern = 0xb4b4b4b4;
            set_builtin_matrix(3);
            preMultipliers[0] = 1.196f;
            preMultipliers[1] = 1.246f;
            preMultipliers[2] = 1.018f;
        }
    } else if (is("E2100") && (timestamp || nikon_e2100_probe())) {
        setSize(1206, 1616);
        loadFlags = 30;
    } else if (is("E2100") || is("E2500")) {
        // An "E2100" gets here when it has no timestamp and the probe above said no, and is then
        // renamed and treated as an E2500.
        setModel("E2500");
        setSize(1204, 1616);
        colorCount = 4;
        cfaPattern = 0x4b4b4b4b;
    } else if (tableSize == 4775936) {
        setSize(1542, 2064);
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 30;
        // The result of the probe is not used here. The tests below look at the make and the
        // model, so they have to come after it.
        if (!timestamp)
            nikon_3700_probe();
        // Takes the number after the letter: "E3200" gives 3200 and gets this pattern, while
        // "E3700" does not.
        if (model[0] == 'E' && std::atoi(model + 1) < 3700)
            cfaPattern = 0x49494949;
        if (is("Optio 33WR")) {
            flip = 1;
            cfaPattern = 0x16161616;
        }
        if (make[0] == 'O') {
            // Two comparisons of the green samples, made over different offsets, compete, and the
            // one of larger magnitude wins. If the second wins, the packing flags change as well;
            // a tie keeps the first. The sign of the winner then selects the pattern: scores of -3
            // and 5 give flags 24 and leave the pattern alone, while -5 and 3 keep flags 30 and
            // set 0x61616161.
            int i = green_mismatch_score(12, 32, 1188864, 3576832);
            const int c = green_mismatch_score(12, 32, 2383920, 2387016);
            if (std::abs(i) < std::abs(c)) {
                i = c;
                loadFlags = 24;
            }
            if (i < 0)
                cfaPattern = 0x61616161;
        }
    } else if (tableSize == 5869568) {
        setSize(1710, 2288);
        cfaPattern = 0x16161616;
        // The probe may change the make, and the packing flags below depend on its first letter,
        // so this order must be kept.
        if (!timestamp && minolta_z2_probe()) {
            setMake("Minolta");
            setModel("DiMAGE Z2");
        }
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = make[0] == 'M' ? 30 : 6;
    } else if (is("E4500")) {
        setSize(1708, 2288);
        fourColourTail();
    } else if (tableSize == 7438336) {
        setSize(1924, 2576);
        fourColourTail();
    } else if (tableSize == 8998912) {
        setSize(2118, 2832);
        whiteLevel = 0xf83;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 30;
    } else if (makeIs("FUJIFILM")) {
        // The length test keeps model + 7 inside the text. The first seven characters are skipped,
        // so that "FinePixS2Pro" matches.
        if (std::strlen(model) >= 7 && !std::strcmp(model + 7, "S2Pro")) {
            setModel("S2Pro");
            setSize(2144, 2880);
            flip = 6;
        } else if (loadRaw != &RawDecoder::bitpacked_load_raw) {
            // The lower white level applies when the file holds two raw images and shotSelect is
            // not 0.
            whiteLevel = rawCount == 2 && shotSelect ? 0x2f00 : 0x3e00;
        }
        // Centres the visible area, with the margin rounded down to an even number so that the
        // colour pattern keeps its phase: 10 spare rows give (10 >> 2) << 1 = 4. A visible size
        // larger than the raw one counts as no spare. The size must be final by now, as it is for
        // the S2Pro above.
        topMargin = static_cast<std::uint16_t>((std::max(0, rawHeight - height) >> 2) << 1);
        leftMargin = static_cast<std::uint16_t>((std::max(0, rawWidth - width) >> 2) << 1);
        // Replaces the centred margin for this width; the visible columns then run from 34 to 3295
        // of the raw row.
        if (width == 3328) {
            width = 3262;
            leftMargin = 34;
        }
        if (is("X10") || is("X-S1"))
            cfaPattern = 0x16161616;
        if (is("X-Pro1")) {
            leftMargin = 0;
            cfaPattern = 2;
        }
        // Done last, because the margins above are worked out from the raw width of a single
        // image. A negative count is taken as 0, and a product beyond 65535 raises sizeOverflow.
        if (fujiLayout)
            rawWidth = sizeValue(*this, static_cast<long>(rawWidth) * std::max(rawCount, 0));
    } else if (is("RD175")) {
        setSize(986, 1534);
        dataOffset = 513;
        cfaPattern = 0x61616161;
        loadRaw = &RawDecoder::minolta_rd_load_raw;
    } else if (is("KD-400Z")) {
        setSize(1712, 2312);
        rawWidth = 2336;
        konicaTail();
    } else if (is("KD-510Z")) {
        rawWidth = 2624;
        setSize(1956, 2607);
        dataOffset += 14;
        cfaPattern = 0x61616161;
        konicaTail();
    } else if (!strcasecmp(make, "MINOLTA")) {
        // General values for this make, overwritten by the model families below where they differ.
        // The make is compared without regard to case.
        loadRaw = &RawDecoder::unpacked16_load_raw;
        whiteLevel = 0xfff;
        if (prefix(8, "DiMAGE A")) {
            if (is("DiMAGE A200"))
                cfaPattern = 0x49494949;
            bitsPerSample = 12;
            loadRaw = &RawDecoder::bitpacked_load_raw;
        } else if (prefix(5, "ALPHA") || prefix(5, "DYNAX") || prefix(6, "MAXXUM")) {
            char name[64];
            // Skips the family name and the space after it, seven characters for "MAXXUM " and six
            // for "ALPHA " or "DYNAX ", so that the three names of one body share a table entry:
            // "MAXXUM 7D" is looked up as "DYNAX 7D". The padding after the name does no harm, as
            // the table matches on a prefix. A name with nothing after the family gives an empty
            // rest.
            const std::size_t from = model[0] == 'M' ? 7 : 6;
            std::snprintf(name, sizeof name, "DYNAX %-10s", std::strlen(model) >= from ? model + from : "");
            lookup_camera_colors(make, name);
            loadRaw = &RawDecoder::bitpacked_load_raw;
        } else if (prefix(8, "DiMAGE G")) {
            // The digit after the prefix selects the size; a different character keeps the size
            // found earlier, and the lines that follow apply all the same.
            if (model[8] == '4') {
                setSize(1716, 2304);
            } else if (model[8] == '5') {
                rawWidth = 2624;
                setSize(1956, 2607);
            } else if (model[8] == '6') {
                setSize(2136, 2848);
            }
            dataOffset += 14;
            cfaPattern = 0x61616161;
            konicaTail();
        }
    } else if (is("*ist D")) {
        loadRaw = &RawDecoder::unpacked16_load_raw;
        dataError = -1;
    } else if (is("*ist DS")) {
        height = sizeValue(*this, static_cast<long>(height) - 2);
    } else if (is("Optio S")) {
        // 3178560 is 1540 x 2064, one byte for each sample, so a file of exactly this size is read
        // with the eight-bit loader. Other sizes use the packed loader and a wider raw row.
        if (tableSize == 3178560) {
            cameraMultipliers[0] *= 4;
            cameraMultipliers[2] *= 4;
            setSize(1540, 2064);
            loadRaw = &RawDecoder::eight_bit_load_raw;
        } else {
            setSize(1544, 2068);
            rawWidth = 3136;
            loadRaw = &RawDecoder::bitpacked_load_raw;
            whiteLevel = 0xf7c;
        }
    } else if (tableSize == 6114240 || is("Optio 750Z") || is("DC-833m")) {
        unknownLayout();
    } else if (prefix(3, "S85")) {
        setSize(2448, 3264);
        // 4896 is 2448 rows of two bytes, so the quotient is the number of samples in a raw row: a
        // file of 15980544 bytes gives 3264.
        rawWidth = sizeValue(*this, static_cast<long>(tableSize / 4896));
        byteOrder = 0x4d4d;
        loadRaw = &RawDecoder::unpacked16_load_raw;
    } else if (makeIs("SAMSUNG") && rawWidth == 4704) {
        topMargin = 8;
        height = sizeValue(*this, static_cast<long>(height) - 8);
        width = sizeValue(*this, static_cast<long>(width) - 16);
        leftMargin = 8;
        loadFlags = 32;
    } else if (makeIs("SAMSUNG") && rawWidth == 5632) {
        byteOrder = 0x4949;
        height = 3694;
        topMargin = 2;
        // The left margin grows with the sample depth while the right edge stays at column 5574:
        // 12 bits give a margin of 44 and a width of 5530, 14 bits give 46 and 5528.
        leftMargin = sizeValue(*this, 32L + bitsPerSample);
        width = sizeValue(*this, 5574L - leftMargin);
        if (bitsPerSample == 12)
            loadFlags = 80;
    } else if (is("EX1")) {
        byteOrder = 0x4949;
        height = sizeValue(*this, static_cast<long>(height) - 20);
        topMargin = 2;
        width = sizeValue(*this, static_cast<long>(width) - 6);
        // The width tested has already lost 6 columns, so the further cut applies to files that
        // came in wider than 3688. Those lose 30 rows and 52 columns in all.
        if (width > 3682) {
            height = sizeValue(*this, static_cast<long>(height) - 10);
            width = sizeValue(*this, static_cast<long>(width) - 46);
            topMargin = 8;
        }
    } else if (is("WB2000")) {
        byteOrder = 0x4949;
        height = sizeValue(*this, static_cast<long>(height) - 3);
        topMargin = 2;
        width = sizeValue(*this, static_cast<long>(width) - 10);
        // As for the EX1, the test sees the reduced width, so it holds for an incoming width above
        // 3728.
        if (width > 3718) {
            height = sizeValue(*this, static_cast<long>(height) - 28);
            width = sizeValue(*this, static_cast<long>(width) - 56);
            topMargin = 8;
        }
    } else if (tableSize == 20487168) {
        // The file size is exactly 2808 x 3648 samples of two bytes, with no header, and the next
        // rule's 24000000 is 3000 x 4000 in the same way.
        setSize(2808, 3648);
        wb550Tail();
    } else if (tableSize == 24000000) {
        setSize(3000, 4000);
        wb550Tail();
    } else if (is("STV680 VGA")) {
        setSize(484, 644);
        loadRaw = &RawDecoder::eight_bit_load_raw;
        flip = 2;
        cfaPattern = 0x16161616;
        blackLevel = 16;
    } else if (is("N95")) {
        topMargin = 2;
        // Counted from the raw height, so an earlier visible height has no influence.
        height = sizeValue(*this, static_cast<long>(rawHeight) - 2);
    } else if (is("531C")) {
        unknownLayout();
    } else if (is("640x480")) {
        setSize(480, 640);
        loadRaw = &RawDecoder::eight_bit_load_raw;
        buildInverseGammaCurve(255, 0.45, 4.5);
    } else if (is("F-080C") || is("F-145C") || is("F-201C")) {
        unknownLayout();
    } else if (is("F-510C")) {
        setSize(1958, 2588);
        loadRaw = tableSize < 7500000 ? &RawDecoder::eight_bit_load_raw : &RawDecoder::unpacked16_load_raw;
        // 5067304 is 1958 x 2588, the samples of one frame. The shift by 22 gives the bytes per
        // sample, 1 for a file just over 5067304 bytes and 2 for one just over 10134608, so the
        // remainder is the length of the header before the data.
        dataOffset = static_cast<int>(tableSize - (tableSize >> 22) * 5067304);
        whiteLevel = 0xfff0;
    } else if (is("F-810C") || is("XCD-SX910CR") || is("2010") || is("A782")) {
        unknownLayout();
    } else if (is("3320AF")) {
        setSize(1536, 2048);
        rawWidth = 2048;
        cfaPattern = 0x61616161;
        loadRaw = &RawDecoder::unpacked16_load_raw;
        whiteLevel = 0x3ff;
        // The position is 3145728 bytes in, half the length of a 1536 x 2048 frame of two-byte
        // samples, so the byte order is judged from image data and not from the start of the file.
        seek(0x300000);
        byteOrder = guess_sample_order();
        // The byte order found also tells two cameras apart: this one has masked rows and columns,
        // a higher white level and another make, and its model text is emptied.
        if (byteOrder == 0x4d4d) {
            topMargin = 16;
            height = sizeValue(*this, static_cast<long>(height) - 16);
            width = sizeValue(*this, static_cast<long>(width) - 28);
            leftMargin = 28;
            whiteLevel = 0xf5c0;
            setMake("ISG");
            model[0] = '\0';
        }
    } else if (makeIs("Hasselblad")) {
        // Only the general lossless JPEG loader is exchanged for the Hasselblad one; a file stored
        // in another way keeps its loader. The raw width then selects the visible area, and an
        // unlisted width keeps the one it has.
        if (loadRaw == &RawDecoder::ljpeg_load_raw)
            loadRaw = &RawDecoder::hasselblad_ljpeg_load_raw;
        if (rawWidth == 7262) {
            setSize(5444, 7248);
            topMargin = 4;
            leftMargin = 7;
            cfaPattern = 0x61616161;
        } else if (rawWidth == 7410) {
            setSize(5502, 7328);
            topMargin = 4;
            leftMargin = 41;
            cfaPattern = 0x61616161;
        } else if (rawWidth == 9044) {
            setSize(6716, 8964);
            topMargin = 8;
            leftMargin = 40;
            blackLevel += 256;
            loadFlags = 256;
            whiteLevel = 0x8101;
        } else if (rawWidth == 4090) {
            setModel("V96C");
            topMargin = 6;
            height = sizeValue(*this, static_cast<long>(height) - 6);
            leftMargin = 3;
            width = sizeValue(*this, static_cast<long>(width) - 10);
            cfaPattern = 0x61616161;
        }
    } else if (makeIs("Sinar")) {
        // A Photoshop header: its height and width are 32-bit fields at offset 14, height first,
        // so the two reads must stay in this order.
        if (!std::memcmp(head, "8BPS", 4)) {
            seek(14);
            // The cap of 65536 is one more than a 16-bit field holds, so an oversized value in the
            // file still raises sizeOverflow.
            height = sizeValue(*this, static_cast<long>(std::min<unsigned>(read_u32(), 0x10000)));
            width = sizeValue(*this, static_cast<long>(std::min<unsigned>(read_u32(), 0x10000)));
            cfaPattern = 0x61616161;
            dataOffset = 68;
        }
        // A loader chosen earlier, from the file's own description, takes precedence.
        if (!loadRaw)
            loadRaw = &RawDecoder::unpacked16_load_raw;
        whiteLevel = 0x3fff;
    } else if (makeIs("Leaf")) {
        whiteLevel = 0x3fff;
        // The white level depends on the sample depth in the JPEG header at the start of the data,
        // so the header is parsed here ahead of the decode. Data with no such header keeps 0x3fff.
        seek(dataOffset);
        LjpegHeader header;
        if (ljpeg_start(header, true) && header.bits == 15)
            whiteLevel = 0x1fff;
        if (samplesPerPixel > 1)
            cfaPattern = 0;
        // More than one sample per pixel, or tiles shorter than the frame, call for the tile
        // loader, and the raw width then becomes that of a tile. The size tests below use the
        // visible height and width, which this leaves alone.
        if (samplesPerPixel > 1 || tileLength < rawHeight) {
            loadRaw = &RawDecoder::leaf_hdr_load_raw;
            rawWidth = sizeValue(*this, tileWidth);
        }
        // Holds for a frame of 2048 x 2048, since both numbers then have just the one bit set. The
        // samples per pixel tell the two cameras of that size apart.
        if ((height | width) == 2048) {
            if (samplesPerPixel == 1) {
                cfaPattern = 1;
                setText(colorDescription, sizeof colorDescription, "RBTG");
                setModel("CatchLight");
                topMargin = 8;
                leftMargin = 18;
                setSize(2032, 2016);
            } else {
                setModel("DCB2");
                topMargin = 10;
                leftMargin = 16;
                setSize(2028, 2022);
            }
        } else if (height + width == 5204) {
            if (!model[0])
                setModel("Cantare");
            // The sum is the same in either orientation, so the sides are compared here. The
            // upright frame has the margins and the size exchanged, and a pattern turned to suit.
            if (width > height) {
                topMargin = 6;
                leftMargin = 32;
                setSize(2048, 3072);
                cfaPattern = 0x61616161;
            } else {
                topMargin = 32;
                leftMargin = 6;
                setSize(3072, 2048);
                cfaPattern = 0x16161616;
            }
            // Overrides the pattern chosen just above when the first multiplier is 0 or the model
            // begins with V.
            if (!cameraMultipliers[0] || model[0] == 'V')
                cfaPattern = 0;
            else
                rawCount = samplesPerPixel;
        } else if (width == 2116) {
            setModel("Valeo 6");
            topMargin = 30;
            leftMargin = 55;
            // Twice the margin comes off each direction, 60 for 30 and 110 for 55, which leaves
            // equal borders on opposite sides.
            height = sizeValue(*this, static_cast<long>(height) - 60);
            width = sizeValue(*this, static_cast<long>(width) - 110);
            cfaPattern = 0x49494949;
        } else if (width == 3171) {
            setModel("Valeo 6");
            topMargin = 24;
            leftMargin = 24;
            height = sizeValue(*this, static_cast<long>(height) - 48);
            width = sizeValue(*this, static_cast<long>(width) - 48);
            cfaPattern = 0x16161616;
        }
    } else if (makeIs("LEICA") || makeIs("Panasonic")) {
        // The packed format stores 7 samples in 8 bytes, so a raw width of 4060 takes 4640 bytes a
        // row. If the data after the offset holds as many such rows as the raw height, the file is
        // packed; the integer division ignores a tail shorter than a row. A raw width of 0 is
        // caught before it is used as divisor.
        const std::int64_t packedRow = static_cast<std::int64_t>(rawWidth) * 8 / 7;
        if (packedRow > 0 && (fileLength - dataOffset) / packedRow == rawHeight)
            loadRaw = &RawDecoder::panasonic_packed_load_raw;
        if (!loadRaw) {
            loadRaw = &RawDecoder::unpacked16_load_raw;
            loadFlags = 4;
        }
        zeroIsBad = 1;
        // Up to twelve more rows are shown, but never more than the raw frame has. The table's
        // height changes count from this result, so it must come first: 3000 of 3018 rows become
        // 3012, and the entry for 4060 x 3018 makes that 3010.
        height = static_cast<std::uint16_t>(std::min<int>(height + 12, rawHeight));
        for (const auto& row : panasonicMarginTable) {
            // Both raw dimensions must match. The loop goes on after a match, so each pair may
            // appear in the table once; a second entry would apply its changes on top of the
            // first.
            if (row[0] != rawWidth || row[1] != rawHeight)
                continue;
            leftMargin = static_cast<std::uint16_t>(row[2]);
            topMargin = static_cast<std::uint16_t>(row[3]);
            width = sizeValue(*this, static_cast<long>(width) + row[4]);
            height = sizeValue(*this, static_cast<long>(height) + row[5]);
        }
        static const unsigned char patterns[4] = {0x94, 0x61, 0x49, 0x16};
        // The pattern arrives as a number counted from 1, not as a packed word. An odd left margin
        // flips the low bit of the index, which exchanges columns, and an odd top margin flips the
        // next bit, which exchanges rows: 1 with margins 17 and 15 gives index 3 and so 0x16. The
        // final mask keeps the index inside the table for whatever value the file gave, and the
        // margins must be final before this.
        cfaPattern = 0x01010101u * patterns[((cfaPattern - 1) ^ (leftMargin & 1u) ^ (static_cast<unsigned>(topMargin) << 1)) & 3];
    } else if (is("C770UZ")) {
        setSize(1718, 2304);
        cfaPattern = 0x16161616;
        loadRaw = &RawDecoder::bitpacked_load_raw;
        loadFlags = 30;
    } else if (makeIs("OLYMPUS")) {
        // Rounds an odd height up to the next even one.
        height = sizeValue(*this, static_cast<long>(height) + (height & 1));
        cfaPattern = exifCfaPattern;
        if (width == 4100)
            width = 4096;
        if (width == 4080)
            width = 4056;
        // Remembered once, as the white levels below belong to the unpacked form of the file;
        // files with another loader keep the levels they came with.
        const bool unpacked = loadRaw == &RawDecoder::unpacked16_load_raw;
        if (unpacked)
            loadFlags = 4;
        bitsPerSample = 12;
        if (is("E-300") || is("E-500")) {
            width = sizeValue(*this, static_cast<long>(width) - 20);
            if (unpacked) {
                whiteLevel = 0xfc3;
                std::fill(std::begin(channelBlack), std::end(channelBlack), 0u);
            }
        } else if (is("E-330")) {
            width = sizeValue(*this, static_cast<long>(width) - 30);
            if (unpacked)
                whiteLevel = 0xf79;
        }
    } else if (is("N Digital")) {
        setSize(2047, 3072);
        cfaPattern = 0x61616161;
        dataOffset = 0x1a00;
        loadRaw = &RawDecoder::bitpacked_load_raw;
    } else if (is("DSC-F828")) {
        width = 3288;
        leftMargin = 5;
        dataOffset = 862144;
        loadRaw = &RawDecoder::sony_srf_load_raw;
        cfaPattern = 0x9c9c9c9c;
        colorCount = 4;
        setText(colorDescription, sizeof colorDescription, "RGBE");
    } else if (is("DSC-V3")) {
        width = 3109;
        leftMargin = 59;
        dataOffset = 787392;
        loadRaw = &RawDecoder::sony_srf_load_raw;
    } else if (makeIs("SONY") && rawWidth == 3984) {
        // The colours are looked up under this name whatever the model text says.
        lookup_camera_colors("SONY", "DSC-R1");
        width = 3925;
        byteOrder = 0x4d4d;
    } else if (makeIs("SONY") && rawWidth == 5504) {
        width = sizeValue(*this, static_cast<long>(width) - 8);
    } else if (makeIs("SONY") && rawWidth == 6048) {
        width = sizeValue(*this, static_cast<long>(width) - 24);
    } else if (is("DSLR-A100")) {
        if (width == 3880) {
            height = sizeValue(*this, static_cast<long>(height) - 1);
            // The raw width grows by one and the visible width then follows it, so the order of
            // these two lines matters.
            rawWidth = sizeValue(*this, static_cast<long>(rawWidth) + 1);
            width = rawWidth;
        } else {
            byteOrder = 0x4d4d;
            loadFlags = 2;
        }
        cfaPattern = 0x61616161;
    } else if (is("DSLR-A350")) {
        height = sizeValue(*this, static_cast<long>(height) - 4);
    } else if (is("PIXL")) {
        topMargin = 4;
        height = sizeValue(*this, static_cast<long>(height) - 4);
        leftMargin = 32;
        width = sizeValue(*this, static_cast<long>(width) - 32);
        buildInverseGammaCurve(255, 0, 7);
    } else if (is("C603v")) {
        setSize(480, 640);
        // 614400 bytes is 480 x 640 samples of two bytes. The size is tested first, so a smaller
        // file is never scored. A high score means two-byte samples from another sensor, which
        // gets its own name and loses three rows.
        if (tableSize >= 614400 && green_mismatch_score(16, 16, 3840, 5120) >= 25) {
            setModel("KAI-0340");
            height = sizeValue(*this, static_cast<long>(height) - 3);
            dataOffset = 3840;
            byteOrder = 0x4949;
            loadRaw = &RawDecoder::unpacked16_load_raw;
        } else {
            kodakYrgbTail();
        }
    } else if (is("C603y")) {
        setSize(2134, 2848);
        kodakYrgbTail();
    } else if (is("C603")) {
        setSize(2152, 2864);
        // The raw size has to be set before kodakEightBitTail, which counts the data offset back
        // from the end of the file with it.
        rawHeight = 2152;
        rawWidth = 2864;
        kodakEightBitTail();
    } else if (is("C330")) {
        setSize(1744, 2336);
        // The visible area leaves two raw rows below it (33 + 1744 = 1777 of 1779) and one column
        // at the right.
        rawHeight = 1779;
        rawWidth = 2338;
        topMargin = 33;
        leftMargin = 1;
        kodakEightBitTail();
    } else if (!strncasecmp(model, "EasyShare", 9)) {
        // Picks one of two fixed starts for the data, using the offset found earlier just to
        // choose between them.
        dataOffset = dataOffset < 0x15000 ? 0x15000 : 0x17000;
        loadRaw = &RawDecoder::bitpacked_load_raw;
    } else if (!strcasecmp(make, "KODAK")) {
        // A pattern with all bits set is replaced by a default. This has to precede the
        // single-colour models below, which set the pattern to 0 and must keep it.
        if (cfaPattern == 0xFFFFFFFFu)
            cfaPattern = 0x61616161;
        if (prefix(6, "NC2000") || is("EOSDCS3B") || is("EOSDCS1") || is("DCS420")) {
            width = sizeValue(*this, static_cast<long>(width) - 4);
            leftMargin = 2;
        } else if (prefix(7, "DCS460 ")) {
            // The name matched with a trailing space, so cutting at index 6 leaves "DCS460".
            // "DCS460A" does not match that prefix and has its own branch.
            model[6] = '\0';
            width = sizeValue(*this, static_cast<long>(width) - 4);
            leftMargin = 2;
        } else if (is("DCS460A")) {
            width = sizeValue(*this, static_cast<long>(width) - 4);
            leftMargin = 2;
            colorCount = 1;
            cfaPattern = 0;
        } else if (is("DCS660M")) {
            blackLevel = 214;
            colorCount = 1;
            cfaPattern = 0;
        } else if (is("DCS760M")) {
            colorCount = 1;
            cfaPattern = 0;
        }
        // Compares the name from its fifth character on, as in "DCS620X", after checking that it
        // has at least four.
        if (std::strlen(model) >= 4 && !std::strcmp(model + 4, "20X"))
            setText(colorDescription, sizeof colorDescription, "MYCY");
        // Must come before the "DC2" test, which then matches the shortened name and adds 513 to
        // this offset: 15424 + 513 = 15937.
        if (std::strstr(model, "DC25")) {
            setModel("DC25");
            dataOffset = 15424;
        }
        if (prefix(3, "DC2")) {
            rawHeight = height = 242;
            rawWidth = 512;
            width = 501;
            pixelAspect = (493.0 * 242) / (373.0 * 501);
            dataOffset += 513;
            // Set before the matrix for the same reason as with the size rules above: matrix 1
            // also has four values a row.
            colorCount = 4;
            cfaPattern = 0x8d8d8d8d;
            set_builtin_matrix(1);
            preMultipliers[1] = 1.179f;
            preMultipliers[2] = 1.209f;
            preMultipliers[3] = 1.036f;
            loadRaw = &RawDecoder::eight_bit_load_raw;
        } else if (is("40")) {
            setModel("DC40");
            setSize(512, 768);
            dataOffset = 1152;
            loadRaw = &RawDecoder::kodak_rdc_load_raw;
        } else if (std::strstr(model, "DC50")) {
            setModel("DC50");
            setSize(512, 768);
            dataOffset = 19712;
            loadRaw = &RawDecoder::kodak_rdc_load_raw;
        } else if (std::strstr(model, "DC120")) {
            setModel("DC120");
            setSize(976, 848);
            pixelAspect = 976 / 0.75 / 848;
            // Compression 7 stands for JPEG data here, which goes to a loader of its own; other
            // files use the DC120 loader.
            loadRaw = compression == 7 ? &RawDecoder::unavailable_jpeg_load_raw : &RawDecoder::dc120_load_raw;
        } else if (is("DCS200")) {
            setSize(1024, 1536);
            dataOffset = 79872;
            loadRaw = &RawDecoder::eight_bit_load_raw;
            blackLevel = 17;
        }
    } else if (is("Fotoman Pixtura")) {
        setSize(512, 768);
        dataOffset = 3632;
        loadRaw = &RawDecoder::kodak_rdc_load_raw;
        cfaPattern = 0x61616161;
        // This matrix has three values a row, so it relies on colorCount being 3 on entry.
        set_builtin_matrix(2);
    } else if (prefix(9, "QuickTake")) {
        // "QuickTake " is ten characters, so what follows them is replaced by "200" when the sixth
        // byte of the file is not 0. The length test makes sure that index 10 is within the text
        // or at its end.
        if (head[5] && std::strlen(model) >= 10)
            setText(model + 10, sizeof model - 10, "200");
        // The fields are read in file order from 544: height, width, four bytes that are skipped,
        // and a 16-bit value at 552 that decides where the data starts.
        seek(544);
        height = static_cast<std::uint16_t>(read_u16());
        width = static_cast<std::uint16_t>(read_u16());
        read_u32();
        dataOffset = read_u16() == 30 ? 738 : 736;
        // An upright image is stored lying down, so the sides are exchanged and the turn is
        // recorded in flip. Which way to turn comes from the two low bits of the value six bytes
        // before the data.
        if (height > width) {
            std::swap(height, width);
            seek(dataOffset - 6);
            flip = (read_u16() & 3) == 3 ? 6 : 5;
        }
        cfaPattern = 0x61616161;
    } else if (makeIs("Rollei") && !loadRaw) {
        // Reached when no loader has been chosen yet. An unlisted raw width keeps its size and
        // margins but still gets the pattern and the ten-bit loader.
        if (rawWidth == 1316) {
            setSize(1030, 1300);
            topMargin = 1;
            leftMargin = 6;
        } else if (rawWidth == 2568) {
            setSize(1960, 2560);
            topMargin = 2;
            leftMargin = 8;
        }
        cfaPattern = 0x16161616;
        loadRaw = &RawDecoder::rollei_10bit_load_raw;
    } else if (is("PC-CAM 600")) {
        setSize(768, 1024);
        dataOffset = 1024;
        cfaPattern = 0x49494949;
        loadRaw = &RawDecoder::eight_bit_load_raw;
    } else if (is("QV-2000UX")) {
        setSize(1208, 1632);
        // Uses the width just set, so the data starts at 2 x 1632 = 3264, two rows of one-byte
        // samples into the file.
        dataOffset = width * 2;
        loadRaw = &RawDecoder::eight_bit_load_raw;
    } else if (tableSize == 3217760) {
        // The file size is 1547 rows of 2080 one-byte samples, one row more than the visible
        // height.
        setSize(1546, 2070);
        rawWidth = 2080;
        loadRaw = &RawDecoder::eight_bit_load_raw;
    } else if (is("QV-4000")) {
        setSize(1700, 2260);
        loadRaw = &RawDecoder::unpacked16_load_raw;
        whiteLevel = 0xffff;
    } else if (is("QV-5700") || is("QV-R41") || is("QV-R51")) {
        unknownLayout();
    } else if (is("EX-S20")) {
        setSize(1208, 1620);
        rawWidth = 2432;
        flip = 3;
    } else if (is("EX-S100") || is("EX-Z50") || is("EX-Z500") || is("EX-Z55") || is("EX-Z60") || is("EX-Z75")
               || is("EX-Z750") || is("EX-Z850") || is("EX-Z8") || tableSize == 15499264 || is("EX-P505")
               || tableSize == 9313536 || is("EX-P700")) {
        // Two of the keys of this rule are file sizes, so a file can be refused here whatever its
        // model text says.
        unknownLayout();
    }
}

} // namespace Vesk
