// The scan data of JPEG files that libjpeg decodes into made-up pixels
// without a fatal error, each made from a real photo or by hand: a Huffman
// code that decodes to nothing (which libjpeg-turbo's fast path takes for a
// zero without a word, and which libjpeg's own file source, handing it 4 KB
// at a time, hears), scans that add nothing (a flood of them costs a pass
// over the whole picture each), a component no scan codes, a refinement
// scan with nothing before it to refine. Each is refused with its reason,
// full and for a preview, read in a process of its own with its memory
// bounded; the scripts encoders write read.

#include "TestImageFileLoaderSupport.h"

#include "BoundedDecode.h"
#include "CaseName.h"
#include "ExifBlockFiles.h"

#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegDecoder.h"
#include "picturefiles/JpegStreamWalk.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QByteArray>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

using namespace TestSupport;
using ExifBlockFiles::beforeEnd;
using ExifBlockFiles::segment;

namespace {

// ------------------------------------------------------- writing streams

// A scan of a script: its components (indices from 0), its band and its
// point transform.
struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
};

// The Nikon photo at `width` x `height`, top row first, red-green-blue.
std::vector<JSAMPLE> photo(int width, int height)
{
    const Bitmap loaded(FreeImage_Load(FIF_JPEG, testData(QStringLiteral("nikon_d100_400x266.jpg")).toUtf8(), 0));
    const Bitmap scaled(loaded ? FreeImage_Rescale(loaded.get(), width, height, FILTER_BILINEAR) : nullptr);
    std::vector<JSAMPLE> rgb;
    if (!scaled)
        return rgb;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(scaled.get(), height - 1 - y);
        for (int x = 0; x < width; ++x, row += 3)
            rgb.insert(rgb.end(), {row[FI_RGBA_RED], row[FI_RGBA_GREEN], row[FI_RGBA_BLUE]});
    }
    return rgb;
}

struct Encoding {
    int width = 264;
    int height = 176;
    bool optimise = false;
    bool cmyk = false;
    bool progressive = false;  // libjpeg's own progressive script
    std::vector<Scan> script;  // when not empty
};

// The photo as libjpeg writes it.
QByteArray encoded(const Encoding& e)
{
    const std::vector<JSAMPLE> rgb = photo(e.width, e.height);
    if (rgb.empty())
        return QByteArray();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(e.width);
    cinfo.image_height = JDIMENSION(e.height);
    cinfo.input_components = e.cmyk ? 4 : 3;
    cinfo.in_color_space = e.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.optimize_coding = e.optimise ? TRUE : FALSE;
    if (e.progressive)
        jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> script;
    for (const Scan& s : e.script) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(s.components.size());
        for (std::size_t i = 0; i < s.components.size(); ++i)
            info.component_index[i] = s.components[i];
        info.Ss = s.ss;
        info.Se = s.se;
        info.Ah = s.ah;
        info.Al = s.al;
        script.push_back(info);
    }
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(e.width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const JSAMPLE* from = &rgb[std::size_t(cinfo.next_scanline) * e.width * 3];
        for (int x = 0; x < e.width; ++x) {
            if (e.cmyk) {
                // Adobe's inverted CMYK, as photo editors write it.
                for (int c = 0; c < 3; ++c)
                    row[std::size_t(4 * x + c)] = from[3 * x + c];
                row[std::size_t(4 * x + 3)] = 255;
            } else {
                for (int c = 0; c < 3; ++c)
                    row[std::size_t(3 * x + c)] = from[3 * x + c];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    std::free(out);
    return bytes;
}

// A marker segment of the stream; a scan's takes in its coded data.
struct Piece {
    unsigned marker;
    int at;  // its 0xFF
    int end; // the next marker's 0xFF
};

std::vector<Piece> piecesOf(const QByteArray& jpeg)
{
    std::vector<Piece> pieces;
    int at = 2; // past SOI
    while (at + 1 < jpeg.size()) {
        const unsigned marker = uchar(jpeg[at + 1]);
        if (marker == 0xD9) {
            pieces.push_back({marker, at, at + 2});
            break;
        }
        int end = at + 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
        if (marker == 0xDA) {
            // On to the next marker but a stuffed zero or a restart marker.
            while (end + 1 < jpeg.size()
                   && !(uchar(jpeg[end]) == 0xFF && jpeg[end + 1] != 0
                        && !(uchar(jpeg[end + 1]) >= 0xD0 && uchar(jpeg[end + 1]) <= 0xD7)))
                ++end;
        }
        pieces.push_back({marker, at, end});
        at = end;
    }
    return pieces;
}

// The stream without the pieces `drop` picks.
QByteArray without(const QByteArray& jpeg, const std::function<bool(const QByteArray&, const Piece&)>& drop)
{
    QByteArray kept = jpeg.left(2);
    for (const Piece& piece : piecesOf(jpeg))
        if (!drop(jpeg, piece))
            kept += jpeg.mid(piece.at, piece.end - piece.at);
    return kept;
}

// Of a scan's header: its first component's identifier, its band's start
// and its Ah.
int firstComponent(const QByteArray& jpeg, const Piece& scan)
{
    return uchar(jpeg[scan.at + 5]);
}

int bandStart(const QByteArray& jpeg, const Piece& scan)
{
    return uchar(jpeg[scan.at + 5 + 2 * uchar(jpeg[scan.at + 4])]);
}

int successiveHigh(const QByteArray& jpeg, const Piece& scan)
{
    return uchar(jpeg[scan.at + 7 + 2 * uchar(jpeg[scan.at + 4])]) >> 4;
}

// The first DHT segment dropped: libjpeg-turbo then decodes with the
// standard table in its place.
QByteArray withoutFirstHuffmanTable(const QByteArray& jpeg)
{
    bool dropped = false;
    return without(jpeg, [&dropped](const QByteArray&, const Piece& p) {
        if (p.marker != 0xC4 || dropped)
            return false;
        dropped = true;
        return true;
    });
}

// A Huffman table (class 0 DC, 1 AC) of one symbol, whose code is a single
// 0 bit.
QByteArray oneSymbolTable(int tableClass, int slot, unsigned char symbol)
{
    QByteArray data(18, '\0');
    data[0] = char(tableClass << 4 | slot);
    data[1] = 1; // one code of one bit
    data[17] = char(symbol);
    return segment(0xC4, data);
}

// The header of a scan of one component, with its DC and AC tables'
// slots in `tables`.
QByteArray scanHeader(int component, int tables, int ss, int se, int ah, int al)
{
    const char data[] = {1, char(component), char(tables), char(ss), char(se), char(ah << 4 | al)};
    return segment(0xDA, QByteArray(data, sizeof data));
}

// `count` AC scans of the luma (1 to 63, no point transform) whose coded
// data is one end-of-band run of 32,767 blocks under a table of that one
// symbol (EOB14, slot 3): nothing a scan before them had not coded.
QByteArray emptyLumaScans(int count)
{
    QByteArray scans = oneSymbolTable(1, 3, 0xE0);
    for (int i = 0; i < count; ++i)
        scans += scanHeader(1, 0x03, 1, 63, 0, 0) + QByteArray("\x7F\xFF\x00", 3); // 0, 14 ones, fill
    return scans;
}

// A 16 x 16 progressive stream of three components sampled 1 x 1 (four
// blocks each), every coefficient zero, and its first `count` scans of
// this script: each component's DC begun at bit 13 and refined bit by bit,
// then each AC coefficient of each component alike. Every scan codes a bit
// no scan before it coded; libjpeg reads them all without a word.
QByteArray everyBitItsOwnScan(int count)
{
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    jpeg += segment(0xC2, QByteArray("\x08\x00\x10\x00\x10\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 15));
    jpeg += oneSymbolTable(0, 0, 0x00); // DC difference of category 0
    jpeg += oneSymbolTable(1, 0, 0x20); // EOB2: a run of 4 + 2 bits
    int written = 0;
    auto scan = [&](int component, int k, int ah, int al) {
        if (written++ >= count)
            return;
        // DC: a 0 bit (or the refined bit) for each of the four blocks;
        // AC: the run's code and its two bits 00, for all four. Fill 1s.
        jpeg += scanHeader(component, 0x00, k, k, ah, al) + QByteArray(1, k == 0 ? '\x0F' : '\x1F');
    };
    for (int k = 0; k < 64; ++k) {
        for (int component = 1; component <= 3; ++component) {
            scan(component, k, 0, 13);
            for (int al = 12; al >= 0; --al)
                scan(component, k, al + 1, al);
        }
    }
    return jpeg + QByteArray("\xFF\xD9", 2);
}

// ----------------------------------------------- what libjpeg's sources say

struct Heard {
    bool badHuffmanCode = false;
    int warnings = 0;
    bool failed = false;
};

struct Listener {
    jpeg_error_mgr errors;
    std::jmp_buf failed;
    Heard heard;
};

void hearWarning(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    Listener* listener = reinterpret_cast<Listener*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    ++listener->heard.warnings;
    if (QByteArray(text).contains("bad Huffman code"))
        listener->heard.badHuffmanCode = true;
}

void hearFailure(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Listener*>(cinfo->err)->failed, 1);
}

// What libjpeg says of `jpeg` when it reads it from a file (its stdio
// source, as djpeg does: 4 KB at a time), or from memory (all of it at
// once, as the loader handed it 64 KB at a time).
Heard heardFrom(const QByteArray& jpeg, bool fromFile)
{
    Listener listener;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&listener.errors);
    listener.errors.emit_message = hearWarning;
    listener.errors.error_exit = hearFailure;
    std::FILE* file = nullptr;
    std::vector<JSAMPLE> row;
    if (setjmp(listener.failed)) {
        listener.heard.failed = true;
    } else {
        jpeg_create_decompress(&cinfo);
        if (fromFile) {
            file = std::tmpfile();
            std::fwrite(jpeg.constData(), 1, std::size_t(jpeg.size()), file);
            std::rewind(file);
            jpeg_stdio_src(&cinfo, file);
        } else {
            jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                         static_cast<unsigned long>(jpeg.size()));
        }
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        row.resize(std::size_t(cinfo.output_width) * cinfo.output_components);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    if (file)
        std::fclose(file);
    return listener.heard;
}

// The photo, optimised, with the first byte of its scan data from the
// middle on whose change libjpeg's file source hears as a bad Huffman code
// while its memory source, all on the fast path, hears nothing.
QByteArray oneScanByteChanged()
{
    const QByteArray whole = encoded({264, 176, true, false, false, {}});
    const std::vector<Piece> pieces = piecesOf(whole);
    for (const Piece& p : pieces) {
        if (p.marker != 0xDA)
            continue;
        for (int at = (p.at + p.end) / 2; at < p.end - 1; ++at) {
            QByteArray changed = whole;
            changed[at] = char(uchar(changed[at]) ^ 0x55);
            if (uchar(changed[at]) == 0xFF || uchar(changed[at - 1]) == 0xFF)
                continue;
            if (heardFrom(changed, true).badHuffmanCode && heardFrom(changed, false).warnings == 0)
                return changed;
        }
    }
    return QByteArray();
}

// ------------------------------------------------------------------ rows

struct RefusalCase {
    const char* name;
    QByteArray (*bytes)();
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Scripts: libjpeg's (the progressive one ten scans), and these.
std::vector<Scan> eachComponentOnItsOwn(bool progressive)
{
    if (!progressive)
        return {{{0}, 0, 63, 0, 0}, {{1}, 0, 63, 0, 0}, {{2}, 0, 63, 0, 0}};
    return {{{0}, 0, 0, 0, 0},  {{1}, 0, 0, 0, 0},  {{2}, 0, 0, 0, 0},
            {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
}

const RefusalCase kRefusals[] = {
    // Damaged Huffman-coded data that djpeg hears and the fast path did not.
    {"optimised_baseline_one_scan_byte_changed", [] { return oneScanByteChanged(); }, "bad Huffman code"},
    {"optimised_baseline_without_its_first_huffman_table",
     [] { return withoutFirstHuffmanTable(encoded({264, 176, true, false, false, {}})); }, "bad Huffman code"},
    {"optimised_cmyk_without_its_first_huffman_table",
     [] { return withoutFirstHuffmanTable(encoded({264, 176, true, true, false, {}})); }, "bad Huffman code"},
    // Scans that add nothing: libjpeg ran through the picture for each.
    {"empty_luma_scans_after_the_last",
     [] { return beforeEnd(encoded({400, 266, false, false, true, {}}), emptyLumaScans(3)); },
     "the JPEG file's scan 11 codes no coefficient bit that the scans before it did not code"},
    {"more_scans_than_any_encoder_writes", [] { return everyBitItsOwnScan(1001); },
     "the JPEG file holds 1001 scans, more than any encoder writes (1000 at the most)"},
    // Components libjpeg filled in without a word.
    {"sequential_without_its_2nd_and_3rd_scans",
     [] {
         Encoding e;
         e.script = eachComponentOnItsOwn(false);
         return without(encoded(e), [](const QByteArray& jpeg, const Piece& p) {
             return p.marker == 0xDA && firstComponent(jpeg, p) != 1;
         });
     },
     "the JPEG file's component 2 is coded by no scan"},
    {"progressive_without_its_third_components_scans",
     [] {
         Encoding e;
         e.script = eachComponentOnItsOwn(true);
         return without(encoded(e), [](const QByteArray& jpeg, const Piece& p) {
             return p.marker == 0xDA && firstComponent(jpeg, p) == 3;
         });
     },
     "the JPEG file's component 3 has no scan that begins its DC coefficients"},
    // A refinement scan with no first scan of its band before it.
    {"progressive_without_its_first_luma_ac_scan",
     [] {
         bool dropped = false;
         return without(encoded({264, 176, false, false, true, {}}), [&dropped](const QByteArray& jpeg, const Piece& p) {
             if (dropped || p.marker != 0xDA || firstComponent(jpeg, p) != 1 || bandStart(jpeg, p) == 0
                 || successiveHigh(jpeg, p) != 0)
                 return false;
             dropped = true;
             return true;
         });
     },
     "Inconsistent progression sequence"},
};

class ScanDataRefused : public ::testing::TestWithParam<RefusalCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(ScanDataRefused, WithItsReason)
{
    const RefusalCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = m_dir.path(QStringLiteral("scans.jpg"));
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 200);
        EXPECT_TRUE(d.refused()) << d;
        EXPECT_TRUE(d.fileError.contains(QLatin1String(c.reason))) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScanDataRefused, ::testing::ValuesIn(kRefusals), caseName<RefusalCase>);

// The damaged files are what they claim: djpeg hears their bad codes.
TEST(ScanDataFixtures, DjpegHearsTheBadHuffmanCodes)
{
    FreeImageSession session;
    for (const RefusalCase& c : kRefusals) {
        if (QByteArray(c.reason) != "bad Huffman code")
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(heardFrom(c.bytes(), true).badHuffmanCode);
    }
}

struct ScriptCase {
    const char* name;
    QByteArray (*bytes)();
    cv::Size size;
};

void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.name;
}

// One scan for each coefficient of the luma, the chroma's AC in one each.
std::vector<Scan> lumaCoefficientByCoefficient()
{
    std::vector<Scan> script{{{0, 1, 2}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k)
        script.push_back({{0}, k, k, 0, 0});
    script.push_back({{1}, 1, 63, 0, 0});
    script.push_back({{2}, 1, 63, 0, 0});
    return script;
}

// Successive approximation over bands, as optimising encoders split it.
std::vector<Scan> successiveApproximation()
{
    return {{{0, 1, 2}, 0, 0, 0, 1}, {{0}, 1, 2, 0, 2},  {{0}, 3, 63, 0, 2}, {{1}, 1, 63, 0, 1},
            {{2}, 1, 63, 0, 1},      {{0}, 1, 63, 2, 1}, {{0}, 1, 63, 1, 0}, {{0, 1, 2}, 0, 0, 1, 0},
            {{1}, 1, 63, 1, 0},      {{2}, 1, 63, 1, 0}};
}

const ScriptCase kScripts[] = {
    {"libjpegs_progressive_script", [] { return encoded({400, 266, false, false, true, {}}); }, {400, 266}},
    {"one_scan_for_each_luma_coefficient",
     [] {
         Encoding e;
         e.script = lumaCoefficientByCoefficient();
         return encoded(e);
     },
     {264, 176}},
    {"successive_approximation_over_bands",
     [] {
         Encoding e;
         e.optimise = true;
         e.script = successiveApproximation();
         return encoded(e);
     },
     {264, 176}},
    {"sequential_one_scan_for_each_component",
     [] {
         Encoding e;
         e.script = eachComponentOnItsOwn(false);
         return encoded(e);
     },
     {264, 176}},
    {"as_many_scans_as_any_encoder_writes", [] { return everyBitItsOwnScan(1000); }, {16, 16}},
};

class ScanScriptsRead : public ::testing::TestWithParam<ScriptCase> {
protected:
    FreeImageSession m_session;
    ScratchDirectory m_dir{false};
};

TEST_P(ScanScriptsRead, Whole)
{
    const ScriptCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(heardFrom(bytes, false).warnings, 0);
    const QString path = m_dir.path(QStringLiteral("script.jpg"));
    ASSERT_TRUE(writeAll(path, bytes));
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full");
        const BoundedDecode d = boundedDecode(path, preview, 200);
        EXPECT_TRUE(d.finished && d.read) << d;
        EXPECT_EQ(d.size, c.size) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScanScriptsRead, ::testing::ValuesIn(kScripts), caseName<ScriptCase>);

} // namespace
