#include "picturefiles/JpegDecoder.h"

#include "picturefiles/FreeImageHeaderOnly.h"
#include "picturefiles/ImageLibraryMessages.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureFileCapacity.h"
#include "picturefiles/PictureSizeLimit.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace Vesk {
namespace JpegDecoder {

namespace {

// The file is read this much at a time.
constexpr std::size_t kInputBytes = 64 * 1024;
// libjpeg is handed the buffer this much at a time. libjpeg-turbo decodes an
// MCU of Huffman-coded blocks on a fast path only when its source holds 512
// bytes for each block of the MCU, and on that path a code that decodes to
// nothing is taken for a zero without a word: damaged scan data would come
// back as made-up pixels. Handed fewer, it decodes every block on its
// careful path, which warns of every bad code (for whole photos the cost is
// a few per cent of the decode; the pixels are the same).
constexpr std::size_t kHandedBytes = 511;
// A damaged stream can warn for every block: the collector and the log hear
// the first this many warnings of a decode, and the one that says pixels were
// made up, which ends the decode.
constexpr int kMostLoggedWarnings = 20;

// The state of one decode. libjpeg's callbacks leave by longjmp to load(),
// over the frames of libjpeg and of decodeStream(), which therefore hold no
// object of their own that needs its destructor: what needs one lives here,
// in load()'s frame, and is released when load() returns.
struct Decode {
    jpeg_decompress_struct cinfo{}; // mem null until jpeg_create_decompress: destroy is safe
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    std::jmp_buf failed;

    const Platform::ReadOnlyFile* file = nullptr;
    std::uint64_t position = 0; // of the byte after the buffer's last
    bool startOfFile = true;
    std::vector<JOCTET> buffer; // kInputBytes
    // The buffer's bytes not yet handed to libjpeg.
    const JOCTET* unhanded = nullptr;
    std::size_t unhandedBytes = 0;
    std::vector<JSAMPLE> cmykRow;

    FIBITMAP* bitmap = nullptr; // until it is handed over
    bool decoded = false;       // the bitmap is whole
    int warnings = 0;
    // Why the decode stopped: libjpeg's words, or the loader's.
    char libraryReason[JMSG_LENGTH_MAX] = {};
    QString refusal;
};

Decode& decodeOf(j_common_ptr cinfo)
{
    return *static_cast<Decode*>(cinfo->client_data);
}

void stop(Decode& decode)
{
    std::longjmp(decode.failed, 1);
}

void errorExit(j_common_ptr cinfo)
{
    Decode& decode = decodeOf(cinfo);
    cinfo->err->format_message(cinfo, decode.libraryReason);
    ImageLibraryMessages::report(FIF_JPEG, decode.libraryReason);
    stop(decode);
}

// Warnings (level -1) are heard one and all; traces (above 0) are not.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    Decode& decode = decodeOf(cinfo);
    ++cinfo->err->num_warnings;
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    const bool lost = ImageLibraryMessages::meansLostPixels(QString::fromLatin1(text));
    if (decode.warnings++ < kMostLoggedWarnings || lost)
        ImageLibraryMessages::report(FIF_JPEG, text);
    if (lost) {
        // The rest of the picture would be made up: a damaged picture is
        // refused with what damaged it.
        std::memcpy(decode.libraryReason, text, sizeof text);
        stop(decode);
    }
}

void outputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    ImageLibraryMessages::report(FIF_JPEG, text);
}

// The source manager: the open file, read from its start.
void initSource(j_decompress_ptr cinfo)
{
    decodeOf(reinterpret_cast<j_common_ptr>(cinfo)).startOfFile = true;
}

// The next kHandedBytes of the buffer, read from the file when it is used
// up.
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    Decode& decode = decodeOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (decode.unhandedBytes == 0) {
        const std::int64_t got = decode.file->readAt(decode.position, decode.buffer.data(), kInputBytes);
        if (got < 0)
            ERREXIT(cinfo, JERR_FILE_READ);
        std::size_t bytes = std::size_t(got);
        if (bytes == 0) {
            if (decode.startOfFile)
                ERREXIT(cinfo, JERR_INPUT_EMPTY);
            // As libjpeg's own sources do: an end marker where the file
            // ends, with the warning that pixels may be missing.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            decode.buffer[0] = JOCTET(0xFF);
            decode.buffer[1] = JOCTET(JPEG_EOI);
            bytes = 2;
        }
        decode.position += std::uint64_t(got);
        decode.unhanded = decode.buffer.data();
        decode.unhandedBytes = bytes;
        decode.startOfFile = false;
    }
    const std::size_t handed = std::min(decode.unhandedBytes, kHandedBytes);
    decode.source.next_input_byte = decode.unhanded;
    decode.source.bytes_in_buffer = handed;
    decode.unhanded += handed;
    decode.unhandedBytes -= handed;
    return TRUE;
}

// Skipped bytes beyond the buffer are not read at all.
void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    Decode& decode = decodeOf(reinterpret_cast<j_common_ptr>(cinfo));
    std::size_t skip = std::size_t(count);
    if (skip <= decode.source.bytes_in_buffer) {
        decode.source.next_input_byte += skip;
        decode.source.bytes_in_buffer -= skip;
        return;
    }
    skip -= decode.source.bytes_in_buffer;
    decode.source.next_input_byte = nullptr;
    decode.source.bytes_in_buffer = 0;
    if (skip <= decode.unhandedBytes) {
        decode.unhanded += skip;
        decode.unhandedBytes -= skip;
        return;
    }
    decode.position += skip - decode.unhandedBytes;
    decode.unhanded = nullptr;
    decode.unhandedBytes = 0;
}

void termSource(j_decompress_ptr) {}

bool arithmeticFrame(unsigned marker)
{
    return marker >= 0xC9 && marker <= 0xCF && marker != 0xCC;
}

// dots a metre, as the library's reader turns JFIF units into them
void setDensity(FIBITMAP* bitmap, unsigned unit, unsigned x, unsigned y)
{
    if (unit == 1) {
        FreeImage_SetDotsPerMeterX(bitmap, unsigned(float(x) / 0.0254000 + 0.5));
        FreeImage_SetDotsPerMeterY(bitmap, unsigned(float(y) / 0.0254000 + 0.5));
    } else if (unit == 2) {
        FreeImage_SetDotsPerMeterX(bitmap, x * 100);
        FreeImage_SetDotsPerMeterY(bitmap, y * 100);
    }
}

// Whether libjpeg's frame header is the walk's first frame: the size,
// components and coding the checks below were made for.
bool sameFrame(const jpeg_decompress_struct& cinfo, const JpegStreamWalk& walk)
{
    return walk.frameMarker != 0 && walk.frameHeader.size() >= 6 && cinfo.image_width == walk.width
        && cinfo.image_height == walk.height && unsigned(cinfo.num_components) == walk.frameHeader[5]
        && bool(cinfo.progressive_mode) == walk.progressiveFrame()
        && bool(cinfo.arith_code) == arithmeticFrame(walk.frameMarker);
}

// Why the frame's scans make no picture of the stream's own data: a flood of
// them, one that adds nothing to the ones before it, a component none codes.
// Empty when they make one.
QString scanRefusal(const JpegStreamWalk& walk, const QString& what)
{
    if (!walk.scansRefused())
        return QString();
    if (walk.scans > JpegStreamWalk::kMostScans)
        return QStringLiteral("%1 holds %2 scans, more than any encoder writes (%3 at the most)")
            .arg(what)
            .arg(walk.scans)
            .arg(JpegStreamWalk::kMostScans);
    if (walk.idleScan != 0)
        return QStringLiteral("%1's scan %2 codes no coefficient bit that the scans before it did not code")
            .arg(what)
            .arg(walk.idleScan);
    return walk.progressiveFrame()
        ? QStringLiteral("%1's component %2 has no scan that begins its DC coefficients")
              .arg(what)
              .arg(walk.uncodedComponent)
        : QStringLiteral("%1's component %2 is coded by no scan").arg(what).arg(walk.uncodedComponent);
}

// Why the picture is not decoded, before anything is allocated for it;
// empty when it is.
QString refusalBeforePixels(const Decode& decode, const JpegStreamWalk& walk, const Names& names)
{
    const QString& what = names.stream;
    const jpeg_decompress_struct& cinfo = decode.cinfo;
    if (!sameFrame(cinfo, walk))
        return QStringLiteral("%1's frame header is not the one its segments lead to").arg(what);
    QString reason = pictureSizeRefusal(cinfo.image_width, cinfo.image_height, largestPicturePixels());
    if (reason.isEmpty())
        reason = PictureFileCapacity::jpegShortfall(walk, decode.file->size(), what, names.scanData);
    if (reason.isEmpty())
        reason = scanRefusal(walk, what);
    if (reason.isEmpty() && cinfo.output_components != 1 && cinfo.output_components != 3
        && !(cinfo.output_components == 4 && cinfo.out_color_space == JCS_CMYK))
        reason = QStringLiteral("%1 holds %2 colour components, which make no picture here")
                     .arg(what)
                     .arg(cinfo.output_components);
    return reason;
}

// The rows, top row first, into the bitmap (which stores the bottom row
// first), in its blue-green-red order.
void readRows(Decode& decode, FIBITMAP* bitmap, JSAMPROW cmykRow)
{
    jpeg_decompress_struct& cinfo = decode.cinfo;
    const unsigned width = cinfo.output_width;
    while (cinfo.output_scanline < cinfo.output_height) {
        BYTE* target = FreeImage_GetScanLine(bitmap, cinfo.output_height - cinfo.output_scanline - 1);
        if (cmykRow) {
            jpeg_read_scanlines(&cinfo, &cmykRow, 1);
            const JSAMPLE* cmyk = cmykRow;
            for (unsigned x = 0; x < width; ++x, cmyk += 4, target += 3) {
                const unsigned k = cmyk[3];
                target[FI_RGBA_RED] = BYTE(k * cmyk[0] / 255);
                target[FI_RGBA_GREEN] = BYTE(k * cmyk[1] / 255);
                target[FI_RGBA_BLUE] = BYTE(k * cmyk[2] / 255);
            }
            continue;
        }
        JSAMPROW row = target;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cinfo.output_components == 3) {
            for (unsigned x = 0; x < width; ++x, target += 3)
                std::swap(target[0], target[2]);
        }
    }
}

// The decode itself, which libjpeg may leave by longjmp at any of its calls:
// the picture is decode.bitmap, whole when decode.decoded.
void decodeStream(Decode& decode, const JpegStreamWalk& walk, int flags, const Names& names)
{
    const QString& what = names.stream;
    jpeg_decompress_struct& cinfo = decode.cinfo;
    decode.source.init_source = initSource;
    decode.source.fill_input_buffer = fillInputBuffer;
    decode.source.skip_input_data = skipInputData;
    decode.source.resync_to_restart = jpeg_resync_to_restart;
    decode.source.term_source = termSource;
    decode.source.bytes_in_buffer = 0;
    decode.source.next_input_byte = nullptr;
    cinfo.src = &decode.source;
    // No jpeg_save_markers: libjpeg passes every APPn and COM segment over
    // (but for the JFIF and Adobe segments, whose values it reads itself).
    jpeg_read_header(&cinfo, TRUE);
    if ((flags & JPEG_ACCURATE) != JPEG_ACCURATE) {
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_calc_output_dimensions(&cinfo);
    decode.refusal = refusalBeforePixels(decode, walk, names);
    if (!decode.refusal.isEmpty())
        return;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    const int bits = cmyk ? 24 : 8 * cinfo.output_components;
    if ((flags & FIF_LOAD_NOPIXELS) == FIF_LOAD_NOPIXELS) {
        // The resolution libjpeg would have read by the end of a decode:
        // the walk read the segments it reads.
        decode.bitmap = FreeImage_AllocateHeader(TRUE, cinfo.output_width, cinfo.output_height, bits,
                                                 FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
        if (!decode.bitmap) {
            decode.refusal = QStringLiteral("there is not enough memory for %1's picture").arg(what);
            return;
        }
        if (walk.hasJfif)
            setDensity(decode.bitmap, walk.densityUnit, walk.xDensity, walk.yDensity);
        decode.decoded = true;
        return;
    }

    // A stream of several scans is read whole here.
    jpeg_start_decompress(&cinfo);
    decode.bitmap = FreeImage_Allocate(cinfo.output_width, cinfo.output_height, bits, FI_RGBA_RED_MASK,
                                       FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!decode.bitmap) {
        decode.refusal = QStringLiteral("there is not enough memory for %1's picture").arg(what);
        return;
    }
    if (cinfo.output_components == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(decode.bitmap);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    // What libjpeg read of the JFIF segments by now: for a stream of
    // several scans, all of them.
    setDensity(decode.bitmap, cinfo.density_unit, cinfo.X_density, cinfo.Y_density);
    if (cmyk)
        decode.cmykRow.resize(std::size_t(cinfo.output_width) * 4);
    readRows(decode, decode.bitmap, cmyk ? decode.cmykRow.data() : nullptr);
    // The rest of the stream to its end marker, whose warnings count too.
    jpeg_finish_decompress(&cinfo);
    decode.decoded = true;
}

} // namespace

FIBITMAP* load(const Platform::ReadOnlyFile& file, const JpegStreamWalk& walk, int flags, const Names& names,
               QString* reason)
{
    if (!file.isOpen()) {
        if (reason)
            *reason = QStringLiteral("%1 is not open").arg(names.stream);
        return nullptr;
    }
    Decode decode;
    decode.file = &file;
    decode.buffer.resize(kInputBytes);
    decode.cinfo.err = jpeg_std_error(&decode.errors);
    decode.errors.error_exit = errorExit;
    decode.errors.emit_message = emitMessage;
    decode.errors.output_message = outputMessage;
    // Set before jpeg_create_decompress, which keeps it and may already
    // fail (out of memory) through errorExit, which jumps to `failed`.
    decode.cinfo.client_data = &decode;
    if (!setjmp(decode.failed)) {
        jpeg_create_decompress(&decode.cinfo);
        decodeStream(decode, walk, flags, names);
    }
    jpeg_destroy_decompress(&decode.cinfo);
    if (decode.decoded)
        return std::exchange(decode.bitmap, nullptr);
    if (decode.bitmap)
        FreeImage_Unload(decode.bitmap);
    if (reason)
        *reason = decode.refusal.isEmpty() ? QString::fromLatin1(decode.libraryReason) : decode.refusal;
    return nullptr;
}

} // namespace JpegDecoder
} // namespace Vesk
