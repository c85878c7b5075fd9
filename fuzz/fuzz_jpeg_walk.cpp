// The program's walk of a JPEG stream (JpegStreamWalk.h) against libjpeg's
// own reading of it, as the image library's JPEG reader ran it: every
// APPn and COM segment kept (jpeg_save_markers), the header read and the
// decompression started, and the metadata taken from the segments libjpeg
// met by then. The program gives a picture what that reader gave it, read by
// the walk, while libjpeg, which decodes the pixels, keeps no segment: the
// two must meet the same segments. For every stream the walk takes whole
// (its end marker reached) and libjpeg starts without an error, they must
// agree on the frame's size, the last comment, the last XMP packet, the ICC
// profile, the last whole EXIF block and its orientation, and the JFIF
// resolution; any difference is a finding.
//
// Then libjpeg reads the stream to its end. A stream it reads whole without
// a warning that the walk does not take whole (no end marker met, a bad
// length) is a finding: the walk would refuse a good stream. And the
// program's decoder (JpegDecoder.h) runs on every stream the walk takes
// whole, through its own source and error managers, for the picture or (by
// the last byte) for its header alone: it must not fail on such a good
// stream unless the walk found its scans refusable (more than any encoder
// writes, one that adds nothing, a component none codes), and a picture it
// gives has libjpeg's size. The input is the stream.

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/JpegDecoder.h"
#include "picturefiles/JpegStreamWalk.h"

#include "ReadOnlyFile.h"

#include <FreeImage.h>

#include <QByteArray>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// libjpeg's error leaves by longjmp; warnings are counted.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int warnings = 0;
};

void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++reinterpret_cast<Errors*>(cinfo->err)->warnings;
}

// What the library's reader made of the segments libjpeg kept.
struct Reading {
    bool hasComment = false;
    QByteArray comment;
    bool hasXmp = false;
    QByteArray xmp;
    QByteArray profile;
    bool hasExif = false;
    QByteArray exif;
    bool hasOrientation = false;
    std::uint32_t orientation = 0;
    unsigned width = 0;
    unsigned height = 0;
    bool sawJfif = false;
    unsigned densityUnit = 0;
    unsigned xDensity = 0;
    unsigned yDensity = 0;
    // The decompression started; every row read and the end marker met
    // without a warning.
    bool started = false;
    bool wholeAndSilent = false;
};

std::uint32_t number(const unsigned char* p, int bytes, bool little)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = little ? value | (std::uint32_t(p[i]) << (8 * i)) : (value << 8) | p[i];
    return value;
}

// An EXIF block ("Exif\0\0" and a TIFF structure) is whole when its header
// and its first directory (count, entries, link) lie in it; its
// orientation is the last Orientation entry of that directory of a SHORT or
// LONG type (or their signed kinds), its first value.
bool wholeBlock(const QByteArray& block, bool* hasOrientation, std::uint32_t* orientation)
{
    const auto* tiff = reinterpret_cast<const unsigned char*>(block.constData()) + 6;
    const std::uint64_t size = std::uint64_t(block.size()) - 6;
    if (size < 8)
        return false;
    const bool little = std::memcmp(tiff, "II*\0", 4) == 0;
    if (!little && std::memcmp(tiff, "MM\0*", 4) != 0)
        return false;
    const std::uint64_t first = number(tiff + 4, 4, little);
    if (first > size || size - first < 2)
        return false;
    const std::uint64_t entries = number(tiff + first, 2, little);
    if (size - first - 2 < 12 * entries + 4)
        return false;
    *hasOrientation = false;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const unsigned char* entry = tiff + first + 2 + 12 * i;
        if (number(entry, 2, little) != 0x0112 || number(entry + 4, 4, little) < 1)
            continue;
        const std::uint32_t type = number(entry + 2, 2, little);
        if (type == 3 || type == 8) {
            *hasOrientation = true;
            *orientation = number(entry + 8, 2, little);
        } else if (type == 4 || type == 9) {
            *hasOrientation = true;
            *orientation = number(entry + 8, 4, little);
        }
    }
    return true;
}

// The ICC profile as the library's reader put its pieces together: the
// count of the first piece, every number from 1 to it once, no piece empty
// of them all.
QByteArray profileOf(j_decompress_ptr cinfo)
{
    QByteArray pieces[256];
    bool present[256] = {};
    int count = 0;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, "ICC_PROFILE\0", 12) != 0)
            continue;
        if (count == 0)
            count = m->data[13];
        else if (count != m->data[13])
            return QByteArray();
        const int number = m->data[12];
        if (number <= 0 || number > count || present[number])
            return QByteArray();
        present[number] = true;
        pieces[number] = QByteArray(reinterpret_cast<const char*>(m->data) + 14, int(m->data_length) - 14);
    }
    QByteArray profile;
    for (int number = 1; number <= count; ++number) {
        if (!present[number])
            return QByteArray();
        profile += pieces[number];
    }
    return profile;
}

// libjpeg's reading as the library's reader ran it, then of the rows to the
// end marker; false when libjpeg fails before the decompression starts, or
// the picture is larger than a fuzzer's input should make it allocate.
bool libjpegReading(const std::uint8_t* data, std::size_t size, Reading& out)
{
    jpeg_decompress_struct cinfo;
    Errors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.emit_message = emitMessage;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.jump)) {
        // An error while the rows are read leaves the reading of the header.
        jpeg_destroy_decompress(&cinfo);
        return out.started;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (std::uint64_t(cinfo.image_width) * cinfo.image_height > (1u << 22)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.image_width;
    out.height = cinfo.image_height;
    out.sawJfif = cinfo.saw_JFIF_marker;
    out.densityUnit = cinfo.density_unit;
    out.xDensity = cinfo.X_density;
    out.yDensity = cinfo.Y_density;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const QByteArray bytes(reinterpret_cast<const char*>(m->data), int(m->data_length));
        if (m->marker == JPEG_COM) {
            out.hasComment = true;
            out.comment = bytes;
        } else if (m->marker == JPEG_APP0 + 1 && bytes.startsWith(QByteArray("Exif\0\0", 6))) {
            bool hasOrientation = false;
            std::uint32_t orientation = 0;
            if (wholeBlock(bytes, &hasOrientation, &orientation)) {
                out.hasExif = true;
                out.exif = bytes;
                if (hasOrientation) {
                    out.hasOrientation = true;
                    out.orientation = orientation;
                }
            }
        } else if (m->marker == JPEG_APP0 + 1 && bytes.size() > 29
                   && bytes.startsWith(QByteArray("http://ns.adobe.com/xap/1.0/"))) {
            out.hasXmp = true;
            out.xmp = bytes.mid(29);
        }
    }
    out.profile = profileOf(&cinfo);
    out.started = true;
    // libjpeg's own pool holds the row: an error leaves this frame by
    // longjmp, past any destructor.
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * JDIMENSION(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    out.wholeAndSilent = errors.warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The program's decode of a stream the walk took whole; `library` is
// libjpeg's reading of it, when libjpeg started it.
void decodeAsTheProgramDoes(const Platform::ReadOnlyFile& file, const Vesk::JpegStreamWalk& walk, bool headerOnly,
                            const Reading* library)
{
    static const bool initialised = [] {
        FreeImage_Initialise(FALSE);
        return true;
    }();
    (void)initialised;
    if (std::uint64_t(walk.width) * walk.height > (1u << 22))
        return; // more than a fuzzer's input should make it allocate
    QString reason;
    const Vesk::FreeImageBitmap bitmap(Vesk::JpegDecoder::load(
        file, walk, headerOnly ? FIF_LOAD_NOPIXELS : JPEG_FAST,
        {QStringLiteral("the JPEG file"), QStringLiteral("the JPEG scan data")}, &reason));
    if (!library)
        return;
    if (!bitmap && library->wholeAndSilent && !walk.scansRefused())
        __builtin_trap(); // a good stream the decoder refuses
    if (bitmap
        && (FreeImage_GetWidth(bitmap.get()) != library->width || FreeImage_GetHeight(bitmap.get()) != library->height))
        __builtin_trap();
}

QByteArray bytesOf(const Platform::ReadOnlyFile& file, const Vesk::JpegStreamWalk::Range& range)
{
    return range.length ? file.readBytes(range.at, range.length) : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const Platform::ReadOnlyFile file = Platform::ReadOnlyFile::inMemory(bytes, QStringLiteral("input.jpg"));
    if (size < 4 || std::memcmp(data, "\xFF\xD8", 2) != 0)
        return 0;
    const Vesk::JpegStreamWalk walk = Vesk::JpegStreamWalk::walkFile(file);
    Reading library;
    const bool libjpegStarts = libjpegReading(data, size, library);
    const bool walkedWhole = walk.complete && !walk.badLength;
    if (libjpegStarts && library.wholeAndSilent && !walkedWhole)
        __builtin_trap(); // a good stream the walk refuses
    if (walkedWhole)
        decodeAsTheProgramDoes(file, walk, data[size - 1] & 1, libjpegStarts ? &library : nullptr);
    if (!walkedWhole || !libjpegStarts)
        return 0; // the program refuses the stream, or libjpeg does

    if (walk.width != library.width || walk.height != library.height)
        __builtin_trap();
    if (walk.hasComment != library.hasComment || bytesOf(file, walk.comment) != library.comment)
        __builtin_trap();
    if (walk.hasXmp != library.hasXmp || bytesOf(file, walk.xmp) != library.xmp)
        __builtin_trap();
    QByteArray profile;
    for (const Vesk::JpegStreamWalk::Range& piece : walk.profile())
        profile += bytesOf(file, piece);
    if (profile != library.profile)
        __builtin_trap();
    if (walk.hasExif != library.hasExif || bytesOf(file, walk.exif) != library.exif)
        __builtin_trap();
    if (walk.hasOrientation != library.hasOrientation
        || (walk.hasOrientation && walk.orientationValue != library.orientation))
        __builtin_trap();
    if (walk.hasJfif != library.sawJfif
        || (walk.hasJfif
            && (walk.densityUnit != library.densityUnit || walk.xDensity != library.xDensity
                || walk.yDensity != library.yDensity)))
        __builtin_trap();
    return 0;
}
