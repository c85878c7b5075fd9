#include "PictureHeaderSize.h"

#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageFileLoader.h"
#include "picturefiles/ImageLibraryFile.h"
#include "picturefiles/JpegStreamWalk.h"
#include "picturefiles/PictureFileCapacity.h"

#include "ReadOnlyFile.h"
#include "RegularFile.h"

#include <FreeImage.h>

#include <QFile>
#include <QImageReader>

#include <memory>

namespace {

// The format the engine's loader would take: by content, else by name.
FREE_IMAGE_FORMAT loaderFormat(const QByteArray& name)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(name.constData());
    return format;
}

QSize readerSize(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QSize();
    return size;
}

// The orientations that swap rows and columns swap the size the import
// reports: it turns the picture by its EXIF orientation.
QSize upright(QSize size, int orientation)
{
    if (orientation >= 5 && orientation <= 8)
        size.transpose();
    return size;
}

// A JPEG file's size from the loader's one walk of it: its first frame and
// its EXIF orientation, as the loader reads them. None when the walk does
// not reach the end marker (the import refuses the file).
QSize jpegSize(const QString& path)
{
    const Vesk::JpegStreamWalk walk = Vesk::JpegStreamWalk::walkFile(Platform::ReadOnlyFile::open(path));
    if (!walk.complete || !walk.dctFrame() || walk.width == 0 || walk.height == 0)
        return QSize();
    return upright(QSize(int(walk.width), int(walk.height)), walk.orientation);
}

// A WebP file's size as the engine's loader reads its header, the
// orientation read by the loader itself (no library's metadata reader meets
// the file).
QSize webpSize(const QString& path)
{
    Vesk::FreeImageBitmap bitmap(Vesk::ImageLibraryFile::load(FIF_WEBP, path, FIF_LOAD_NOPIXELS));
    if (!bitmap)
        return QSize();
    const QSize size(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get())));
    if (size.isEmpty())
        return QSize();
    FITAG* orientation = nullptr;
    if (FreeImage_HasPixels(bitmap.get())
        || !FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap.get(), "Orientation", &orientation) || !orientation
        || FreeImage_GetTagLength(orientation) < 2)
        return size;
    return upright(size, *static_cast<const WORD*>(FreeImage_GetTagValue(orientation)));
}

QSize freeImageHeaderSize(const QByteArray& name, FREE_IMAGE_FORMAT format)
{
    if (!FreeImage_FIFSupportsNoPixels(format))
        return QSize();
    // The readers of some formats follow their headers' numbers already
    // when they read only those: a file the loader refuses is not given to
    // them here either (the import then says why).
    const QString path = QFile::decodeName(name);
    if (!Vesk::ImageFileLoader::formatRefusal(format).isEmpty()
        || !Vesk::PictureFileCapacity::shortfall(path, format).isEmpty())
        return QSize();
    Vesk::FreeImageBitmap bitmap(Vesk::ImageLibraryFile::load(format, path, FIF_LOAD_NOPIXELS));
    if (!bitmap)
        return QSize();
    const QSize size(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get())));
    return size.isEmpty() ? QSize() : size;
}

} // namespace

QSize pictureHeaderSize(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // FreeImage and Qt's readers open the file the ordinary way: a pipe in
    // its place would keep the window waiting for a writer.
    if (!Platform::openRegularFile(name.constData()).valid())
        return QSize();
    const FREE_IMAGE_FORMAT format = loaderFormat(name);
    switch (format) {
    case FIF_UNKNOWN:
    case FIF_RAW: // the import reports the embedded preview's size
    case FIF_PCD: // read at a sixteenth of its size for thumbnails
    case FIF_HDR:
    case FIF_EXR:
        return QSize();
    default:
        break;
    }
    if (!FreeImage_FIFSupportsReading(format))
        return QSize();
    // FreeImage takes a GIF's first frame at the frame's own size, which Qt
    // may report as the larger logical screen: FreeImage answers first.
    if (format == FIF_GIF) {
        const QSize size = freeImageHeaderSize(name, format);
        if (size.isValid())
            return size;
    }
    switch (format) {
    case FIF_JPEG:
        return jpegSize(path);
    case FIF_WEBP:
        return webpSize(path);
    case FIF_PNG:
    case FIF_TIFF:
    case FIF_BMP:
    case FIF_GIF: {
        const QSize size = readerSize(path);
        if (size.isValid())
            return size;
        break;
    }
    default:
        break;
    }
    // QImageReader has no reader for the format here (TIFF without Qt's
    // image-format plug-ins, TGA, ...).
    return freeImageHeaderSize(name, format);
}
