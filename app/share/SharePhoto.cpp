#include "SharePhoto.h"

#include "algorithms/PictureFileWriter.h"
#include "picturefiles/FreeImageBitmap.h"
#include "picturefiles/ImageLibraryFile.h"

#include "ReadOnlyFile.h"
#include "RegularFile.h"

#include <QByteArray>
#include <QFile>

namespace {

constexpr int kLongSide = 1600;

} // namespace

namespace SharePhoto {

QSize uploadSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return {0, 0};
    if (w <= kLongSide && h <= kLongSide)
        return {w, h};
    if (w < h)
        return {static_cast<int>(double(w) / h * kLongSide), kLongSide};
    return {kLongSide, static_cast<int>(double(h) / w * kLongSide)};
}

Outcome prepareForUpload(const QString& photoPath, const QString& srgbProfilePath)
{
    Outcome outcome;
    // Opened once, as a regular file only: a pipe in its place would keep
    // the upload waiting for a writer. The picture and its IPTC block come
    // from that one open file.
    const Platform::ReadOnlyFile photo = Platform::ReadOnlyFile::open(photoPath);
    Vesk::FreeImageBitmap loaded(Vesk::ImageLibraryFile::load(FIF_JPEG, photo, JPEG_DEFAULT));
    if (!loaded)
        return outcome;
    outcome.loaded = true;
    const QSize size = uploadSize(static_cast<int>(FreeImage_GetWidth(loaded.get())),
                                  static_cast<int>(FreeImage_GetHeight(loaded.get())));
    if (size.isEmpty())
        return outcome;
    Vesk::FreeImageBitmap scaled(FreeImage_Rescale(loaded.get(), size.width(), size.height(), FILTER_BILINEAR));
    if (!scaled)
        return outcome;

    QByteArray srgb;
    QFile profile(srgbProfilePath);
    if (Platform::openRegularFile(profile))
        srgb = profile.readAll();
    Vesk::PictureFileRequest request;
    request.path = photoPath;
    request.format = Vesk::PictureFormat::Jpeg;
    request.flags = JPEG_QUALITYGOOD;
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(loaded.get());
    if (embedded && embedded->data && embedded->size > 0) {
        request.convertFrom = QByteArray(static_cast<const char*>(embedded->data), static_cast<int>(embedded->size));
        request.convertTo = srgb;
    }
    request.profile = srgb;
    request.profileOnlyWhenConverted = true;
    // The captions go out as the saved photo holds them: the library's tags
    // of them lack the character set, and its writer would write the
    // keywords last first.
    request.iptcBlock = Vesk::ImageLibraryFile::jpegIptcBlock(photo);
    // Only its owner reads the picture on its way out.
    request.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A failed save leaves the picture the main window saved. What of its
    // metadata the copy cannot carry the main window's save could not
    // either, and its log has said so: the outcome's list is not repeated.
    const Vesk::PictureWriteOutcome written = Vesk::writePictureFile(scaled.get(), request);
    outcome.converted = written.converted;
    if (!written.written())
        return outcome;
    outcome.size = size;
    outcome.written = true;
    return outcome;
}

} // namespace SharePhoto
