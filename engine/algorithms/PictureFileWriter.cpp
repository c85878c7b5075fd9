#include "algorithms/PictureFileWriter.h"

#include "algorithms/ExifOrientation.h"
#include "algorithms/ExifWalk.h"
#include "algorithms/JpegSegmentInsertion.h"
#include "algorithms/PixelBuffer.h"
#include "algorithms/SavedPictureMetadata.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/IptcMetadata.h"

#include "ReadOnlyFile.h"
#include "RegularFile.h"
#include "TemporaryTargetFile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace Vesk {

namespace {

FREE_IMAGE_FORMAT freeImageFormat(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return FIF_JPEG;
    case PictureFormat::Bmp: return FIF_BMP;
    case PictureFormat::Png: return FIF_PNG;
    case PictureFormat::Tiff: return FIF_TIFF;
    case PictureFormat::Unknown: break;
    }
    return FIF_UNKNOWN;
}

// A colour transform between two profiles given by their bytes; none when
// either is missing or does not open.
class ColourTransform {
public:
    ColourTransform(const QByteArray& from, const QByteArray& to, cmsUInt32Number outputType, int intent)
    {
        if (from.isEmpty() || to.isEmpty())
            return;
        cmsHPROFILE source = cmsOpenProfileFromMem(from.constData(), static_cast<cmsUInt32Number>(from.size()));
        cmsHPROFILE target = cmsOpenProfileFromMem(to.constData(), static_cast<cmsUInt32Number>(to.size()));
        if (source && target)
            // No cache: rows are transformed in parallel through one
            // transform, with the same output as one thread.
            m_transform = cmsCreateTransform(source, TYPE_BGR_8, target, outputType,
                                             static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE);
        if (source)
            cmsCloseProfile(source);
        if (target)
            cmsCloseProfile(target);
    }
    ~ColourTransform()
    {
        if (m_transform)
            cmsDeleteTransform(m_transform);
    }
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    explicit operator bool() const { return m_transform != nullptr; }
    void apply(const void* input, void* output, int pixels) const
    {
        cmsDoTransform(m_transform, input, output, static_cast<cmsUInt32Number>(pixels));
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
};

bool isExifModel(FREE_IMAGE_MDMODEL model)
{
    return model == FIMD_EXIF_MAIN || model == FIMD_EXIF_EXIF || model == FIMD_EXIF_GPS
        || model == FIMD_EXIF_MAKERNOTE || model == FIMD_EXIF_INTEROP || model == FIMD_EXIF_RAW;
}

void cloneMetadataWithoutExif(FIBITMAP* from, FIBITMAP* to, FREE_IMAGE_FORMAT format)
{
    static const FREE_IMAGE_MDMODEL models[]
        = {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_GEOTIFF, FIMD_ANIMATION, FIMD_CUSTOM};
    for (FREE_IMAGE_MDMODEL model : models) {
        if (isExifModel(model) || (model == FIMD_IPTC && format == FIF_TIFF))
            continue;
        FITAG* tag = nullptr;
        FIMETADATA* walk = FreeImage_FindFirstMetadata(model, from, &tag);
        if (!walk)
            continue;
        do {
            FreeImage_SetMetadata(model, to, FreeImage_GetTagKey(tag), tag);
        } while (FreeImage_FindNextMetadata(walk, &tag));
        FreeImage_FindCloseMetadata(walk);
    }
}

// Copies the source's metadata into the target; returns the source's IPTC
// block as its file holds it (a JPEG or TIFF source's; empty for others).
// What of the block lay past the part read is added to `leftOut` where a
// JPEG file, which carries the block, is written.
QByteArray copyMetadata(const PictureFileRequest& request, FIBITMAP* target, FREE_IMAGE_FORMAT format,
                        QStringList& leftOut)
{
    if (request.metadataSources.isEmpty())
        return QByteArray();
    const QStringList parts = request.metadataSources.split(QLatin1Char(';'));
    // Opened once, and everything below reads that one open file: a file
    // put in the name's place meanwhile (or a pipe, which would keep the
    // save waiting for a writer) is never what FreeImage reads.
    const Platform::ReadOnlyFile source = Platform::ReadOnlyFile::open(parts.size() > 1 ? parts.at(1) : parts.at(0));
    if (!source.isOpen())
        return QByteArray();
    FREE_IMAGE_FORMAT sourceFormat = FREE_IMAGE_FORMAT(ImageLibraryFile::fileType(source));
    if (sourceFormat == FIF_UNKNOWN)
        sourceFormat = FreeImage_GetFIFFromFilename(QFile::encodeName(source.name()).constData());
    if (sourceFormat == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(sourceFormat)
        || !ImageFileLoader::formatRefusal(sourceFormat).isEmpty())
        return QByteArray();
    int flags = sourceFormat == FIF_PCD ? PCD_BASEDIV16 : sourceFormat == FIF_RAW ? RAW_PREVIEW : 0;
    // Only the metadata is wanted: skip decoding the pixels where the
    // plug-in can.
    if (FreeImage_FIFSupportsNoPixels(sourceFormat))
        flags |= FIF_LOAD_NOPIXELS;
    // Through the loader's way in: FreeImage's TIFF reader reads past the
    // end of a file's IPTC block, and would copy what lies there into the
    // saved file. The block is read here instead, every length checked, and
    // given to the picture as FreeImage gives a JPEG file's.
    const FreeImageBitmap from(ImageLibraryFile::load(sourceFormat, source, flags));
    if (!from)
        return QByteArray();
    QByteArray iptc;
    std::uint64_t pastBound = 0;
    if (sourceFormat == FIF_JPEG)
        iptc = ImageLibraryFile::jpegIptcBlock(source, &pastBound);
    if (sourceFormat == FIF_TIFF) {
        iptc = ImageLibraryFile::tiffIptcBlock(source, &pastBound);
        Iptc::setMetadata(from.get(), Iptc::readDatasets(iptc));
    }
    if (pastBound > 0 && format == FIF_JPEG)
        leftOut << QStringLiteral("the last %1 bytes of the source's IPTC block, past the first %2 bytes that are read")
                       .arg(pastBound)
                       .arg(ImageLibraryFile::kIptcBlockBound);
    if (request.metadata == MetadataCopy::ExifIntoJpegOnly && format != FIF_JPEG) {
        cloneMetadataWithoutExif(from.get(), target, format);
        return iptc;
    }
    FreeImage_CloneMetadata(target, from.get());
    // The loader turned the picture by its orientation (JPEG, a camera raw
    // file's preview, WebP): the saved pixels are upright.
    if (sourceFormat == FIF_JPEG || sourceFormat == FIF_RAW || sourceFormat == FIF_WEBP)
        resetExifOrientation(target);
    return iptc;
}

// FreeImage's file access, through the temporary file's own descriptor.
// FreeImage's plug-ins do not all pass a failed write on (libtiff only
// prints "Write error", and the PNG and TIFF savers return true whatever
// their writes did), so the first failure is kept here and decides the
// save, whatever FreeImage answers.
class TemporaryFileAccess {
public:
    explicit TemporaryFileAccess(Platform::TemporaryTargetFile& file)
        : m_file(file)
    {
    }

    FreeImageIO* io() { return &m_io; }
    fi_handle handle() { return this; }
    bool failed() const { return m_failed; }

    // Puts `segment` (one or several segments) into the JPEG stream
    // FreeImage writes at `place` (JpegSegmentInsertion.h). FreeImage's JPEG
    // writer writes its stream from start to end (libjpeg's buffers;
    // measured: no seek, no read), so every byte after a segment's place
    // lies the segment's size further on in the file than in the stream; a
    // seek before the segments are in is refused. Nothing for an empty one.
    void insertJpegSegment(const QByteArray& segment, JpegSegmentInsertion::Place place)
    {
        if (segment.isEmpty())
            return;
        if (!m_insertion)
            m_insertion.emplace();
        m_insertion->add(segment, place);
    }
    // At the end of the stream: false when a segment was to go in and did
    // not (the stream did not read as a JPEG file's).
    bool finishInsertion()
    {
        if (!m_insertion)
            return true;
        QByteArray rest;
        m_insertion->finish(rest);
        writeFile(rest.constData(), std::size_t(rest.size()));
        return m_insertion->inserted();
    }

private:
    static TemporaryFileAccess& of(fi_handle handle) { return *static_cast<TemporaryFileAccess*>(handle); }

    // The file's bytes at the position of the stream's next byte; a failed
    // write is kept and nothing more is written.
    void writeFile(const char* data, std::size_t bytes)
    {
        if (!m_failed && bytes && !m_file.writeAt(m_position + m_inserted, data, bytes))
            m_failed = true;
    }

    // As fwrite: how many whole items were written. A failed write is kept
    // and nothing more is written, but it is answered as done, so that the
    // plug-in ends the normal way: FreeImage's JPEG writer does not free
    // its buffers on its failure road, and libtiff only prints a failure.
    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        TemporaryFileAccess& self = of(handle);
        const size_t bytes = size_t(size) * count;
        if (self.m_insertion && !self.m_insertion->passing()) {
            QByteArray out;
            self.m_insertion->take(static_cast<const char*>(buffer), bytes, out);
            self.writeFile(out.constData(), std::size_t(out.size()));
            self.m_inserted += qint64(out.size()) - qint64(bytes);
        } else {
            self.writeFile(static_cast<const char*>(buffer), bytes);
        }
        self.m_position += qint64(bytes);
        return count;
    }

    // As fread: how many whole items were read; the position moves by the
    // bytes read.
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        TemporaryFileAccess& self = of(handle);
        if (size == 0 || count == 0)
            return 0;
        const qint64 n = self.m_file.readAt(self.m_position + self.m_inserted, static_cast<char*>(buffer),
                                            size_t(size) * count);
        if (n <= 0)
            return 0;
        self.m_position += n;
        return unsigned(n / size);
    }

    // As fseek: 0, or -1 (position unchanged) for a place before the start.
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin)
    {
        TemporaryFileAccess& self = of(handle);
        if (self.m_insertion && !self.m_insertion->passing())
            return -1;
        qint64 base = 0;
        if (origin == SEEK_CUR) {
            base = self.m_position;
        } else if (origin == SEEK_END) {
            base = self.m_file.size();
            if (base < 0)
                return -1;
            base -= self.m_inserted;
        } else if (origin != SEEK_SET) {
            return -1;
        }
        if (base + offset < 0)
            return -1;
        self.m_position = base + offset;
        return 0;
    }

    static long DLL_CALLCONV tell(fi_handle handle) { return long(of(handle).m_position); }

    Platform::TemporaryTargetFile& m_file;
    FreeImageIO m_io{&TemporaryFileAccess::read, &TemporaryFileAccess::write, &TemporaryFileAccess::seek,
                     &TemporaryFileAccess::tell};
    qint64 m_position = 0; // in the stream FreeImage writes
    bool m_failed = false;
    std::optional<JpegSegmentInsertion> m_insertion;
    qint64 m_inserted = 0; // how much further on the stream's next byte lies in the file
};

constexpr char kExifRawKey[] = "ExifRaw";
constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
// The most bytes one JPEG marker segment holds: 65535 less its length field.
constexpr DWORD kMostSegmentBytes = 65533;

// An IFD of an EXIF block, as the log names it.
QString ifdName(Exif::Ifd ifd, unsigned chain)
{
    switch (ifd) {
    case Exif::Ifd::Exif: return QStringLiteral("Exif directory");
    case Exif::Ifd::Gps: return QStringLiteral("GPS directory");
    case Exif::Ifd::Interop: return QStringLiteral("interoperability directory");
    case Exif::Ifd::Main:
    case Exif::Ifd::Thumbnail: break;
    }
    return chain == 0 ? QStringLiteral("first directory (IFD0)")
        : chain == 1  ? QStringLiteral("thumbnail directory (IFD1)")
                      : QStringLiteral("directory IFD%1").arg(chain);
}

// What of a block lies past its end, to be followed by where: "whose GPS
// directory lies", "whose GPS directory has the value of its tag 0x0006".
QString outsideName(const Exif::Outside& outside)
{
    const QString ifd = ifdName(outside.ifd, outside.chain);
    if (!outside.value)
        return QStringLiteral("whose %1 lies").arg(ifd);
    return QStringLiteral("whose %1 has the value of its tag 0x%2")
        .arg(ifd)
        .arg(outside.tag, 4, 16, QLatin1Char('0'));
}

// The bitmap's raw EXIF block taken off it while FreeImage's JPEG writer
// writes the file, and given back afterwards: that writer cuts a block of
// more than 65504 bytes over two APP1 segments, which readers take for a
// broken block (the entries past the cut point nowhere), so the block goes
// in through our own segment. The bitmap is the caller's to use again.
class ExifSetAside {
public:
    explicit ExifSetAside(FIBITMAP* bitmap)
        : m_bitmap(bitmap)
    {
        FITAG* tag = nullptr;
        if (!FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, kExifRawKey, &tag) || !tag)
            return;
        m_tag = FreeImage_CloneTag(tag);
        if (m_tag)
            FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, kExifRawKey, nullptr);
    }
    ~ExifSetAside()
    {
        if (!m_tag)
            return;
        FreeImage_SetMetadata(FIMD_EXIF_RAW, m_bitmap, kExifRawKey, m_tag);
        FreeImage_DeleteTag(m_tag);
    }
    ExifSetAside(const ExifSetAside&) = delete;
    ExifSetAside& operator=(const ExifSetAside&) = delete;

    // The block as the APP1 segment that carries it whole, as FreeImage's
    // writer wrote a block of one segment: its marker, its length and the
    // block's bytes as they are. Empty without a block, or for one that no
    // segment carries whole, which is then added to `leftOut`.
    QByteArray segment(QStringList& leftOut) const
    {
        const auto* block = m_tag ? static_cast<const char*>(FreeImage_GetTagValue(m_tag)) : nullptr;
        const DWORD length = m_tag ? FreeImage_GetTagLength(m_tag) : 0;
        if (!block || length == 0)
            return QByteArray();
        // Readers find the block by its signature; FreeImage's writer left
        // out a block without it too.
        if (length < sizeof kExifSignature || std::memcmp(block, kExifSignature, sizeof kExifSignature) != 0) {
            leftOut << QStringLiteral("the EXIF block, which does not start with the EXIF signature");
            return QByteArray();
        }
        if (length > kMostSegmentBytes) {
            leftOut << QStringLiteral("the EXIF block of %1 bytes, more than the %2 one JPEG segment holds")
                           .arg(length)
                           .arg(kMostSegmentBytes);
            return QByteArray();
        }
        const DWORD field = length + 2;
        QByteArray segment;
        segment.reserve(int(length) + 4);
        segment.append(char(0xFF)).append(char(0xE1)).append(char(field >> 8)).append(char(field & 0xFF));
        segment.append(block, int(length));
        // A block whose offsets lead past its end is the first part of one a
        // writer split over segments (exiftool does, past 65533 bytes), which
        // the loader read from its first segment alone: written as if whole,
        // its readers find the parts past the cut missing or wrong ("Bad
        // offset for GPS GPSAltitude"), and nothing says what was lost.
        const std::optional<Exif::Tiff> tiff
            = Exif::tiffOf(reinterpret_cast<unsigned char*>(segment.data()) + 4, std::size_t(length));
        if (!tiff) {
            leftOut << QStringLiteral("the EXIF block of %1 bytes, which does not hold a TIFF header and a first "
                                      "directory offset within it")
                           .arg(length);
            return QByteArray();
        }
        if (const std::optional<Exif::Outside> outside = Exif::firstOutside(*tiff)) {
            leftOut << QStringLiteral("the EXIF block of %1 bytes, %2 past the block's end (a block cut short)")
                           .arg(length)
                           .arg(outsideName(*outside));
            return QByteArray();
        }
        return segment;
    }

private:
    FIBITMAP* m_bitmap;
    FITAG* m_tag = nullptr;
};

// What stops a picture before any work: a picture that is not usable, or a
// request without a format.
std::optional<PictureWriteResult> refusal(bool usable, const PictureFileRequest& request)
{
    if (!usable)
        return PictureWriteResult::UnusablePicture;
    if (request.format == PictureFormat::Unknown)
        return PictureWriteResult::NoFormat;
    return std::nullopt;
}

// The steps after the pixels: profile, metadata, encoding into the
// temporary file and the replacement of the target.
void finish(FIBITMAP* bitmap, const PictureFileRequest& request, PictureWriteOutcome& outcome)
{
    outcome.result = PictureWriteResult::NotWritten;
    // A folder of that name is never replaced.
    if (QFileInfo(request.path).isDir())
        return;
    Platform::TemporaryTargetFile temporary(request.path);
    if (!temporary.valid()) {
        outcome.result = PictureWriteResult::NoTemporaryFile;
        outcome.error = temporary.errorString();
        return;
    }
    const FREE_IMAGE_FORMAT format = freeImageFormat(request.format);
    if (!request.profile.isEmpty() && (outcome.converted || !request.profileOnlyWhenConverted)) {
        QByteArray profile = request.profile; // FreeImage takes a writable block and copies it
        FreeImage_CreateICCProfile(bitmap, profile.data(), profile.size());
    }
    QStringList leftOut;
    const QByteArray iptc = request.metadataSources.isEmpty() ? request.iptcBlock
                                                              : copyMetadata(request, bitmap, format, leftOut);
    // FreeImage's JPEG writer cannot write the source's IPTC block as it
    // was (IptcMetadata.h): ours goes into the file in place of its own,
    // over as many segments as it takes.
    std::size_t datasetsLeftOut = 0;
    const QByteArray iptcSegment
        = format == FIF_JPEG ? Iptc::jpegSegment(Iptc::readDatasets(iptc), &datasetsLeftOut) : QByteArray();
    if (datasetsLeftOut > 0)
        leftOut << QStringLiteral("%1 of the IPTC block, past the %2 bytes a saved block holds")
                       .arg(datasetsLeftOut == 1 ? QStringLiteral("a dataset")
                                                 : QStringLiteral("%1 datasets").arg(datasetsLeftOut))
                       .arg(ImageLibraryFile::kIptcBlockBound);
    if (!iptcSegment.isEmpty())
        FreeImage_SetMetadata(FIMD_IPTC, bitmap, nullptr, nullptr);
    // The metadata was the opened file's (or the bitmap's own): its size
    // and thumbnail must not claim another picture than the one saved.
    fitMetadataToPicture(bitmap);
    // After the orientation's reset and the fit, which rewrite the block.
    std::optional<ExifSetAside> exif;
    if (format == FIF_JPEG)
        exif.emplace(bitmap);
    if (request.permissions)
        temporary.setPermissions(*request.permissions);
    TemporaryFileAccess access(temporary);
    access.insertJpegSegment(iptcSegment, JpegSegmentInsertion::Place::AfterHeaders);
    if (exif)
        access.insertJpegSegment(exif->segment(leftOut), JpegSegmentInsertion::Place::BeforeTables);
    const bool encoded = FreeImage_SaveToHandle(format, bitmap, access.io(), access.handle(), request.flags);
    // A file without the captions it was to carry is not written.
    const bool complete = access.finishInsertion();
    if (access.failed()) {
        outcome.error = temporary.errorString();
        return;
    }
    if (!encoded || !complete)
        return;
    if (!temporary.commit(request.beforeReplace)) {
        outcome.error = temporary.errorString();
        return;
    }
    outcome.result = PictureWriteResult::Written;
    outcome.metadataLeftOut = leftOut;
}

} // namespace

PictureFormat pictureFormatForPath(const QString& path, Qt::CaseSensitivity endingCase)
{
    const auto endsWith = [&](const char* ending) { return path.endsWith(QLatin1String(ending), endingCase); };
    if (endsWith(".jpg") || endsWith(".jpeg"))
        return PictureFormat::Jpeg;
    if (endsWith(".bmp"))
        return PictureFormat::Bmp;
    if (endsWith(".png"))
        return PictureFormat::Png;
    if (endsWith(".tif") || endsWith(".tiff"))
        return PictureFormat::Tiff;
    return PictureFormat::Unknown;
}

int jpegQualityFlags(int quality)
{
    switch (quality) {
    case 0: return JPEG_QUALITYNORMAL;
    case 1: return JPEG_QUALITYGOOD;
    case 2: return JPEG_QUALITYSUPERB;
    default: return JPEG_DEFAULT;
    }
}

QString profileFileName(int colourSpace)
{
    switch (colourSpace) {
    case 1: return QStringLiteral("AdobeRGB.icc");
    case 2: return QStringLiteral("Prophoto.icc");
    default: return QStringLiteral("sRGB.icc");
    }
}

QByteArray readProfileFile(const QString& name)
{
    QFile file(QDir::current().filePath(name));
    if (!Platform::openRegularFile(file))
        return QByteArray();
    return file.readAll();
}

void setTemporaryFileRoomForTests(qint64 bytes, int error)
{
    Platform::TemporaryTargetFile::setRoomForTests(bytes, error);
}

void setTemporaryFileSyncFailureForTests(int error)
{
    Platform::TemporaryTargetFile::setSyncFailureForTests(error);
}

PictureWriteOutcome writePictureFile(const cv::Mat& picture, const PictureFileRequest& request)
{
    PictureWriteOutcome outcome;
    if (const auto refused = refusal(!picture.empty() && picture.dims == 2 && picture.type() == CV_8UC3, request)) {
        outcome.result = *refused;
        return outcome;
    }
    const bool sixteen
        = request.sixteenBit && (request.format == PictureFormat::Tiff || request.format == PictureFormat::Png);

    const int width = picture.cols;
    const int height = picture.rows;
    // The bitmap is a header over our own buffer: FreeImage's own
    // allocation would clear the whole picture before we fill it. Rows are
    // stored bottom-up, as FreeImage reads them.
    const unsigned bpp = sixteen ? 48 : 24;
    const std::size_t pitch = ((std::size_t(width) * bpp + 31) / 32) * 4;
    PixelBuffer pixels(pitch * std::size_t(height));
    const FreeImageBitmap bitmap(
        pixels.data() ? FreeImage_ConvertFromRawBitsEx(FALSE, pixels.data(), sixteen ? FIT_RGB16 : FIT_BITMAP, width,
                                                       height, static_cast<int>(pitch), bpp,
                                                       sixteen ? 0 : FI_RGBA_RED_MASK, sixteen ? 0 : FI_RGBA_GREEN_MASK,
                                                       sixteen ? 0 : FI_RGBA_BLUE_MASK, FALSE)
                      : nullptr);
    if (!bitmap) {
        outcome.result = PictureWriteResult::OutOfMemory;
        return outcome;
    }

    const ColourTransform transform(request.convertFrom, request.convertTo, sixteen ? TYPE_RGB_16 : TYPE_BGR_8,
                                    request.intent);
    FIBITMAP* dib = bitmap.get();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = picture.ptr<unsigned char>(y);
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        if (transform) {
            transform.apply(row, line, width);
        } else if (sixteen) {
            // 257 x v spreads 0..255 over the whole 16-bit range: white is
            // 65535, as the colour transform makes it too.
            auto* out = reinterpret_cast<FIRGB16*>(line);
            for (int x = 0; x < width; ++x) {
                out[x].red = static_cast<WORD>(row[3 * x + 2] * 257);
                out[x].green = static_cast<WORD>(row[3 * x + 1] * 257);
                out[x].blue = static_cast<WORD>(row[3 * x] * 257);
            }
        } else {
            std::memcpy(line, row, static_cast<std::size_t>(width) * 3);
        }
    }
    outcome.converted = static_cast<bool>(transform);
    finish(dib, request, outcome);
    return outcome;
}

PictureWriteOutcome writePictureFile(FIBITMAP* bitmap, const PictureFileRequest& request)
{
    PictureWriteOutcome outcome;
    if (const auto refused = refusal(bitmap && FreeImage_HasPixels(bitmap), request)) {
        outcome.result = *refused;
        return outcome;
    }
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 24) {
        const ColourTransform transform(request.convertFrom, request.convertTo, TYPE_BGR_8, request.intent);
        if (transform) {
            const int width = static_cast<int>(FreeImage_GetWidth(bitmap));
            const int height = static_cast<int>(FreeImage_GetHeight(bitmap));
            // Row by row through a copy: the transform's input and output
            // are kept apart.
            std::vector<unsigned char> row(std::size_t(width) * 3);
            for (int y = 0; y < height; ++y) {
                BYTE* line = FreeImage_GetScanLine(bitmap, y);
                std::memcpy(row.data(), line, row.size());
                transform.apply(row.data(), line, width);
            }
            outcome.converted = true;
        }
    }
    // A copy of a picture may carry its source's profile along: it must not
    // claim a profile its pixels no longer (or never) had.
    FreeImage_DestroyICCProfile(bitmap);
    finish(bitmap, request, outcome);
    return outcome;
}

} // namespace Vesk
